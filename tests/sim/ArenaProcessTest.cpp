// arena-sim as a process: refusals, a port in use, a timed run, a clean stop on
// SIGTERM, commands for an address it does not simulate, and a client flooding the
// tracking port. Every run is bounded by
// --duration or by the test's own deadline.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "LoopbackTcp.h"
#include "MonotonicClock.h"
#include "RadioDatagram.h"
#include "RadioTestSupport.h"

namespace {

using sim_radio::monotonicNowNs;

// A deadline `ms` milliseconds from now on the link's clock, which the tests share
// with arena-sim and the radio library.
std::int64_t deadlineIn(int ms) { return monotonicNowNs() + std::int64_t{ms} * 1000000; }

struct Result {
  int status = -1;  // exit status, or -1 when it did not exit in time
  std::string out;
  std::string err;
};

class Process {
 public:
  explicit Process(const std::vector<std::string>& args) {
    int out[2];
    int err[2];
    if (pipe(out) != 0 || pipe(err) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], 1);
      dup2(err[1], 2);
      close(out[0]);
      close(err[0]);
      std::vector<char*> argv;
      argv.push_back(const_cast<char*>(ARENA_SIM_PATH));
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(ARENA_SIM_PATH, argv.data());
      _exit(127);
    }
    close(out[1]);
    close(err[1]);
    out_ = out[0];
    err_ = err[0];
  }
  ~Process() {
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) close(out_);
    if (err_ >= 0) close(err_);
  }

  // Reads output until `text` appeared on stdout or the deadline passed.
  bool waitFor(const std::string& text, int timeoutMs) {
    const std::int64_t endNs = deadlineIn(timeoutMs);
    while (result_.out.find(text) == std::string::npos) {
      if (monotonicNowNs() >= endNs || !pump(20)) return result_.out.find(text) != std::string::npos;
    }
    return true;
  }
  void signal(int sig) { kill(pid_, sig); }
  const std::string& out() const { return result_.out; }
  pid_t pid() const { return pid_; }
  // Reads to the end of output and reaps the process, within the deadline.
  Result finish(int timeoutMs) {
    const std::int64_t endNs = deadlineIn(timeoutMs);
    while (monotonicNowNs() < endNs && pump(20)) {
    }
    int status = 0;
    for (;;) {
      const pid_t r = waitpid(pid_, &status, WNOHANG);
      if (r == pid_) {
        reaped_ = true;
        result_.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        break;
      }
      if (monotonicNowNs() >= endNs) break;
      poll(nullptr, 0, 10);
    }
    return result_;
  }

 private:
  // One poll over both pipes; false once both are at end of file.
  bool pump(int timeoutMs) {
    pollfd p[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
    if (outDone_ && errDone_) return false;
    if (poll(p, 2, timeoutMs) <= 0) return true;
    char buf[4096];
    for (int i = 0; i < 2; ++i) {
      if (!(p[i].revents & (POLLIN | POLLHUP))) continue;
      const ssize_t n = read(p[i].fd, buf, sizeof buf);
      if (n > 0) (i == 0 ? result_.out : result_.err).append(buf, static_cast<std::size_t>(n));
      else (i == 0 ? outDone_ : errDone_) = true;
    }
    return true;
  }

  pid_t pid_ = -1;
  int out_ = -1;
  int err_ = -1;
  bool outDone_ = false;
  bool errDone_ = false;
  bool reaped_ = false;
  Result result_;
};

Result run(const std::vector<std::string>& args, int timeoutMs = 10000) {
  Process p(args);
  return p.finish(timeoutMs);
}

std::string tempDir() {
  char pattern[] = "/tmp/arena-sim-test-XXXXXX";
  const char* dir = mkdtemp(pattern);
  return dir ? dir : "/tmp";
}

std::string lastLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::string last;
  while (std::getline(in, line)) last = line;
  return last;
}

// The tracking port arena-sim printed at start, or 0.
std::uint16_t trackingPort(const std::string& out) {
  const std::string key = "tracking server on 127.0.0.1 port ";
  const std::size_t at = out.find(key);
  return at == std::string::npos ? 0 : static_cast<std::uint16_t>(std::atoi(out.c_str() + at + key.size()));
}

// CPU time (user + system) the process has used so far, in seconds.
double cpuSeconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  std::getline(in, stat);
  // The command name in parentheses may hold spaces; the fields after it do not.
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::string field;
  double ticks = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i >= 14) ticks += std::stod(field);  // 14 utime, 15 stime
  }
  return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// A tracking client that sends as fast as it can from its own thread until stopped,
// then shuts its sending side down and keeps the connection open to be read.
class Flooder {
 public:
  explicit Flooder(std::uint16_t port) : fd_(connectLoopbackTcp(port)) {
    if (fd_ < 0) return;
    // The send timeout lets the thread see the stop even if the simulator stops
    // reading; the small send buffer keeps short what the simulator still has to
    // read through after the stop before it meets the end of the stream.
    const timeval tick{0, 100000};
    setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &tick, sizeof tick);
    const int sendBuffer = 64 * 1024;
    setsockopt(fd_, SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer);
    thread_ = std::thread([this] {
      const std::vector<char> chunk(64 * 1024, 'x');
      while (!stop_.load()) {
        const ssize_t n = send(fd_, chunk.data(), chunk.size(), MSG_NOSIGNAL);
        if (n > 0) sent_ += static_cast<std::uint64_t>(n);
        else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) break;
      }
      shutdown(fd_, SHUT_WR);
    });
  }
  ~Flooder() {
    stop();
    if (fd_ >= 0) close(fd_);
  }
  bool connected() const { return fd_ >= 0; }
  std::uint64_t sent() const { return sent_.load(); }
  void stop() {
    stop_.store(true);
    if (thread_.joinable()) thread_.join();
  }
  // Reads what the simulator sends until it closes the connection; false if it
  // has not closed it within the time.
  bool seesTheEnd(int timeoutMs) {
    const std::int64_t endNs = deadlineIn(timeoutMs);
    char buf[4096];
    while (monotonicNowNs() < endNs) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      const ssize_t n = recv(fd_, buf, sizeof buf, 0);
      if (n == 0 || (n < 0 && errno != EINTR)) return true;
    }
    return false;
  }

 private:
  int fd_;
  std::atomic<bool> stop_{false};
  std::atomic<std::uint64_t> sent_{0};
  std::thread thread_;
};

// Adds the frame numbers of the complete lines in `pending` and keeps a cut line.
void takeFrameNumbers(std::string* pending, std::set<long>* frames) {
  const std::string key = "$FRAMENUMBER,";
  std::size_t start = 0;
  for (std::size_t end; (end = pending->find('\n', start)) != std::string::npos; start = end + 1) {
    if (pending->compare(start, key.size(), key) == 0) {
      frames->insert(std::atol(pending->c_str() + start + key.size()));
    }
  }
  pending->erase(0, start);
}

TEST(ArenaProcess, BadCommandLinesExitWithStatusTwoAndSayWhy) {
  struct Row {
    std::vector<std::string> args;
    const char* message;
  } rows[] = {
      {{"--frobnicate"}, "arena-sim: unknown option '--frobnicate'"},
      {{"--robots"}, "arena-sim: --robots needs a value"},
      {{"--fps", "fast"}, "arena-sim: --fps needs a whole number, not 'fast'"},
      {{"--robots", "500"}, "arena-sim: --robots must be from 1 to 100, not 500"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.message);
    const Result r = run(row.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(row.message), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
  const Result help = run({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--expect-laps N"), std::string::npos);
}

// A second simulator started by mistake on ports a running one holds: it names the
// port, and leaves the files the running one writes alone.
TEST(ArenaProcess, APortInUseIsNamedAndLeavesTheFilesAlone) {
  for (const int type : {SOCK_STREAM, SOCK_DGRAM}) {
    const bool tracking = type == SOCK_STREAM;
    SCOPED_TRACE(tracking ? "tracking port taken" : "radio port taken");
    const int fd = socket(AF_INET, type, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    if (tracking) {
      ASSERT_EQ(listen(fd, 1), 0);
    }
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    const std::string taken = std::to_string(ntohs(addr.sin_port));
    const std::string dir = tempDir();
    const std::string running = "the running simulator's rows\n";
    for (const char* name : {"/t.csv", "/t.svg", "/l.csv"}) std::ofstream(dir + name) << running;
    const Result r = run({"--port", tracking ? taken : "0", "--radio-port",
                          tracking ? std::to_string(radio_test::unusedUdpPort()) : taken, "--duration", "1",
                          "--trace", dir + "/t.csv", "--svg", dir + "/t.svg", "--latency-csv",
                          dir + "/l.csv"});
    close(fd);
    EXPECT_EQ(r.status, 1);
    const std::string message = tracking ? "tracking port " + taken + " (127.0.0.1) is already in use"
                                         : "radio port " + taken + " is already in use";
    EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
    for (const char* name : {"/t.csv", "/t.svg", "/l.csv"}) {
      std::ifstream in(dir + name);
      std::stringstream text;
      text << in.rdbuf();
      EXPECT_EQ(text.str(), running) << name;
    }
  }
}

TEST(ArenaProcess, ATimedRunWritesTraceAndPictureAndJudgesTheLaps) {
  const std::string dir = tempDir();
  const Result r = run({"--port", "0", "--radio-port", std::to_string(radio_test::unusedUdpPort()),
                        "--robots", "2", "--address", "500", "--duration", "0.5",
                        "--expect-laps", "1", "--trace", dir + "/t.csv", "--svg", dir + "/t.svg"});
  EXPECT_EQ(r.status, 3);  // nobody drove, so no laps
  EXPECT_NE(r.out.find("radio address 500\nradio address 501\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("robot 501 last commands: wheels 0 0, led 0 0 0"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("expected 1 lap(s) per robot: NOT met"), std::string::npos) << r.out;
  // The last frame's rows end the trace, robot 501's last: no closing rows.
  const std::string last = lastLine(dir + "/t.csv");
  EXPECT_NE(last.find(",501,"), std::string::npos) << last;
  EXPECT_EQ(last.find("end"), std::string::npos) << last;
  EXPECT_EQ(lastLine(dir + "/t.svg"), "</svg>");
}

TEST(ArenaProcess, SigtermEndsTheRunCleanlyWithTheVerdict) {
  const std::string dir = tempDir();
  Process p({"--port", "0", "--radio-port", std::to_string(radio_test::unusedUdpPort()), "--duration",
             "30", "--trace", dir + "/t.csv", "--svg", dir + "/t.svg"});
  ASSERT_TRUE(p.waitFor("radio address 3456\n", 5000));
  // The signal goes once a frame has been traced: a capture writes its trace row
  // before it sends the frame, so a frame line on the stream means the row is there.
  const int reader = connectLoopbackTcp(trackingPort(p.out()));
  ASSERT_GE(reader, 0);
  std::string stream;
  const std::int64_t endNs = deadlineIn(5000);
  while (stream.find("$FRAMENUMBER,") == std::string::npos && monotonicNowNs() < endNs) {
    pollfd ready{reader, POLLIN, 0};
    if (poll(&ready, 1, 100) <= 0) continue;
    char buf[4096];
    const ssize_t n = recv(reader, buf, sizeof buf, 0);
    if (n <= 0) break;
    stream.append(buf, static_cast<std::size_t>(n));
  }
  ASSERT_NE(stream.find("$FRAMENUMBER,"), std::string::npos) << "no frame within 5 s";
  p.signal(SIGTERM);
  const Result r = p.finish(5000);
  close(reader);
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("robot 3456 last commands: wheels 0 0, led 0 0 0"), std::string::npos) << r.out;
  EXPECT_NE(lastLine(dir + "/t.csv").find(",3456,320.00,250.00,0.0,0,0,0,0,0,0,0"), std::string::npos);
}

// A controller given the wrong address sends about 125 datagrams a second for it.
// The log names each such address once, with the addresses that would answer, while
// the run goes on (so flushed, not held in the pipe's buffer); the counter still
// counts every datagram.
TEST(ArenaProcess, CommandsForAnUnknownAddressAreNamedOncePerAddress) {
  const std::string dir = tempDir();
  const std::uint16_t radioPort = radio_test::unusedUdpPort();
  Process sim({"--port", "0", "--radio-port", std::to_string(radioPort), "--robots", "2", "--duration",
               "30", "--trace", dir + "/t.csv", "--svg", dir + "/t.svg"});
  ASSERT_TRUE(sim.waitFor("radio address 3457\n", 5000));
  radio_test::UdpPeer library;
  std::uint32_t sequence = 0;
  for (const int address : {1234, 1234, 1234, 3456, 1234, 1235, 1234, 1235}) {
    radio_link::CommandDatagram command;
    command.address = address;
    command.sequence = ++sequence;
    const auto bytes = radio_link::encodeCommand(command);
    library.sendTo(radioPort, bytes.data(), bytes.size());
  }
  const std::string line1234 = "commands for unknown robot address 1234; robots here: 3456, 3457\n";
  const std::string line1235 = "commands for unknown robot address 1235; robots here: 3456, 3457\n";
  EXPECT_TRUE(sim.waitFor(line1235, 5000)) << sim.out();
  sim.signal(SIGTERM);
  const Result r = sim.finish(5000);
  EXPECT_EQ(r.status, 0);
  for (const std::string& line : {line1234, line1235}) {
    const std::size_t first = r.out.find(line);
    EXPECT_NE(first, std::string::npos) << r.out;
    EXPECT_EQ(r.out.find(line, first + 1), std::string::npos) << "named twice: " << r.out;
  }
  EXPECT_EQ(r.out.find("address 3456;"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("1 answered, 0 malformed, 7 for unknown robots"), std::string::npos) << r.out;
}

// Tracking clients never need to send; one that floods the port must not keep the
// loop reading. For 3 s of flood another client still gets its frames, the radio
// answers every command, and the simulator does not spin on the flood. When the
// flooder then ends its side, the simulator still notices and closes the connection.
TEST(ArenaProcess, AFloodingTrackingClientStarvesNeitherTheOtherClientsNorTheRadio) {
  const std::string dir = tempDir();
  const std::uint16_t radioPort = radio_test::unusedUdpPort();
  Process sim({"--port", "0", "--radio-port", std::to_string(radioPort), "--duration", "30", "--trace",
               dir + "/t.csv", "--svg", dir + "/t.svg"});
  ASSERT_TRUE(sim.waitFor("radio address 3456\n", 5000));
  const std::uint16_t port = trackingPort(sim.out());
  ASSERT_NE(port, 0) << sim.out();
  const int reader = connectLoopbackTcp(port);
  ASSERT_GE(reader, 0);
  Flooder flooder(port);
  ASSERT_TRUE(flooder.connected());
  radio_test::UdpPeer library;

  constexpr int kSeconds = 3;
  constexpr int kFps = 30;
  const std::int64_t endNs = deadlineIn(kSeconds * 1000);
  const double cpuAtStart = cpuSeconds(sim.pid());
  std::int64_t nextCommandNs = monotonicNowNs();
  std::uint32_t commandsSent = 0;
  std::uint32_t answered = 0;
  const auto takeReplies = [&] {
    radio_test::Datagram reply;
    while (library.pending() && library.receive(&reply, 0)) ++answered;
  };
  std::set<long> frames;
  std::string pending;
  char buf[4096];
  while (monotonicNowNs() < endNs) {
    if (monotonicNowNs() >= nextCommandNs) {
      radio_link::CommandDatagram command;
      command.address = 3456;
      command.sequence = ++commandsSent;
      const auto bytes = radio_link::encodeCommand(command);
      library.sendTo(radioPort, bytes.data(), bytes.size());
      nextCommandNs += 100000000;
    }
    pollfd p{reader, POLLIN, 0};
    if (poll(&p, 1, 10) > 0) {
      const ssize_t n = recv(reader, buf, sizeof buf, 0);
      ASSERT_GT(n, 0) << "the simulator closed the reading client";
      pending.append(buf, static_cast<std::size_t>(n));
      takeFrameNumbers(&pending, &frames);
    }
    takeReplies();
  }
  const double cpuUsed = cpuSeconds(sim.pid()) - cpuAtStart;
  radio_test::eventually([&] {
    takeReplies();
    return answered == commandsSent;
  }, 1000);

  // A loop held by the flood sends next to none; a busy machine still most of them.
  EXPECT_GE(frames.size(), static_cast<std::size_t>(kSeconds * kFps / 4))
      << "of " << kSeconds * kFps << " frames; " << flooder.sent() << " bytes flooded";
  EXPECT_EQ(answered, commandsSent);
  EXPECT_GT(flooder.sent(), 1000000u) << "the flood did not get going";
  // Generous: the bounded loop needs a few percent of a core, an unbounded one all of it.
  EXPECT_LT(cpuUsed, 0.5 * kSeconds) << "CPU seconds used during the flood";

  flooder.stop();
  EXPECT_TRUE(flooder.seesTheEnd(5000)) << "the simulator did not notice the flooder's end";
  close(reader);
  sim.signal(SIGTERM);
  const Result r = sim.finish(5000);
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("tracking: 2 client(s) served"), std::string::npos) << r.out;
}

}  // namespace
