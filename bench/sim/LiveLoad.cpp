// Load for measuring a running arena-sim: drives N robots through the simulated
// radio library (lights on, wheels turning, avoidance on every other one) and reads
// the tracking stream like a controller, for a given time.
//   arena_sim_load ROBOTS SECONDS [TRACKING_PORT]
// The radio port comes from ARENA_SIM_RADIO_PORT as for the library.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "MonotonicClock.h"
#include "RobotRadio.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: arena_sim_load ROBOTS SECONDS [TRACKING_PORT]\n");
    return 2;
  }
  const int robots = std::atoi(argv[1]);
  const double seconds = std::atof(argv[2]);
  const int port = argc > 3 ? std::atoi(argv[3]) : 3000;
  std::vector<int> addresses;
  for (int i = 0; i < robots; ++i) addresses.push_back(3456 + i);
  if (startCommunication(addresses.data(), robots) != 0) return 1;
  for (std::size_t i = 0; i < addresses.size(); ++i) {
    turnOnBackIR(addresses[i]);
    setLeftSpeed(addresses[i], 30);
    setRightSpeed(addresses[i], static_cast<signed char>(40 + i % 7));
    if (i % 2 == 0) enableObstacleAvoidance(addresses[i]);
    waitForUpdate(addresses[i], 100000);
  }
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return 1;
  long long bytes = 0;
  // Timed on the radio link's clock, the one the library and arena-sim read.
  const std::int64_t endNs = sim_radio::monotonicNowNs() + static_cast<std::int64_t>(seconds * 1e9);
  char buf[300];
  while (sim_radio::monotonicNowNs() < endNs) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) continue;
    const ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    bytes += n;
  }
  std::printf("read %lld bytes of tracking stream in %.1f s\n", bytes, seconds);
  close(fd);
  stopCommunication();
  return 0;
}
