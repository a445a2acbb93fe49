// The floor of the controller's cost: the least any controller of these robots must
// do per camera frame. It waits in poll() on the tracking connection, reads what
// arrived, and for every frame end (a STEP_STOP line) seen in the bytes of one wake
// sets the robot's wheels once through the same radio library as positioncontrol,
// so the library stamps the command exactly as it stamps the program's. Nothing is
// parsed, nothing drawn. The measurement tool runs it beside positioncontrol to
// give the program's cost as a ratio to this floor.
//
//   floor-controller --tracker-port N --address A
//
// The radio library finds arena-sim's radio port as it does for the program. SIGINT
// or SIGTERM ends the run; end of the tracking stream too.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "RobotRadio.h"

namespace {

volatile sig_atomic_t stopSignal = 0;
void onStopSignal(int) { stopSignal = 1; }

// Finds "$STEP_STOP" across reads: the match so far is kept between calls.
class FrameEndFinder {
 public:
  // Frame ends in [data, data + n).
  int count(const char* data, long n) {
    static const char kMarker[] = "$STEP_STOP";
    const int markerLength = static_cast<int>(sizeof kMarker - 1);
    int ends = 0;
    for (long i = 0; i < n; ++i) {
      if (data[i] == kMarker[matched_]) {
        if (++matched_ == markerLength) {
          ++ends;
          matched_ = 0;
        }
      } else {
        matched_ = data[i] == kMarker[0] ? 1 : 0;
      }
    }
    return ends;
  }

 private:
  int matched_ = 0;
};

int connectTracking(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (fd < 0) return -1;
  sockaddr_in address;
  std::memset(&address, 0, sizeof address);
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<unsigned short>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

int main(int argc, char** argv) {
  int port = 3000;
  int address = 0;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--tracker-port") == 0) port = std::atoi(argv[i + 1]);
    else if (std::strcmp(argv[i], "--address") == 0) address = std::atoi(argv[i + 1]);
  }
  if (address <= 0) {
    std::fprintf(stderr, "usage: floor-controller --tracker-port N --address A\n");
    return 2;
  }
  signal(SIGINT, onStopSignal);
  signal(SIGTERM, onStopSignal);

  const int fd = connectTracking(port);
  if (fd < 0) {
    std::fprintf(stderr, "floor-controller: no tracking server on port %d\n", port);
    return 1;
  }
  startCommunication(&address, 1);
  // The robot shows in the stream as it does for positioncontrol, so both read the
  // same bytes.
  turnOnBackIR(address);
  std::printf("floor running\n");
  std::fflush(stdout);

  FrameEndFinder frames;
  static char buffer[1 << 16];
  unsigned long answered = 0;
  while (stopSignal == 0) {
    pollfd p = {fd, POLLIN, 0};
    const int ready = poll(&p, 1, -1);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    const long n = static_cast<long>(recv(fd, buffer, sizeof buffer, 0));
    if (n <= 0) break;
    if (frames.count(buffer, n) == 0) continue;
    setLeftSpeed(address, 0);
    setRightSpeed(address, 0);
    ++answered;
  }
  stopCommunication();
  close(fd);
  std::printf("floor answered %lu frames\n", answered);
  return 0;
}
