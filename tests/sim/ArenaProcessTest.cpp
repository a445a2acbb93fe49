// arena-sim as a process: refusals, a port in use, a timed run, and a clean stop on
// SIGTERM. Every run is bounded by --duration or by the test's own deadline.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "RadioTestSupport.h"

namespace {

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
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (result_.out.find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() >= end || !pump(20)) return result_.out.find(text) != std::string::npos;
    }
    return true;
  }
  void signal(int sig) { kill(pid_, sig); }
  // Reads to the end of output and reaps the process, within the deadline.
  Result finish(int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end && pump(20)) {
    }
    int status = 0;
    for (;;) {
      const pid_t r = waitpid(pid_, &status, WNOHANG);
      if (r == pid_) {
        reaped_ = true;
        result_.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        break;
      }
      if (std::chrono::steady_clock::now() >= end) break;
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
  EXPECT_NE(lastLine(dir + "/t.csv").find(",end,501,"), std::string::npos);
  EXPECT_EQ(lastLine(dir + "/t.svg"), "</svg>");
}

TEST(ArenaProcess, SigtermEndsTheRunCleanlyWithTheVerdict) {
  const std::string dir = tempDir();
  Process p({"--port", "0", "--radio-port", std::to_string(radio_test::unusedUdpPort()), "--duration",
             "30", "--trace", dir + "/t.csv", "--svg", dir + "/t.svg"});
  ASSERT_TRUE(p.waitFor("radio address 3456\n", 5000));
  p.signal(SIGTERM);
  const Result r = p.finish(5000);
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("robot 3456 last commands: wheels 0 0, led 0 0 0"), std::string::npos) << r.out;
  EXPECT_NE(lastLine(dir + "/t.csv").find(",end,3456,320.00,250.00,0.0,0,0,0,0,0,0,0"), std::string::npos);
}

}  // namespace
