// The simulated radio base station: the table of every robot's commands and last
// sensor readings, and the background thread that, once per update cycle, reads the
// replies that have arrived and sends the next few served robots one command
// datagram each. A reply echoes the sequence of the datagram it answers, which is
// how the station learns which commands a robot has received. The library's plain
// functions are thin wrappers over the one instance. All members may be called from
// the program's thread while the background thread runs; one mutex guards the table.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "RadioDatagram.h"
#include "RadioSocket.h"
#include "SimulatedRadioStats.h"

namespace sim_radio {

// The 64-bit command sequence that a reply's 32-bit `sequence` field stands for,
// given the highest sequence sent to that robot on this link: the latest one at or
// below `lastSent` with those low 32 bits. False when the field lies ahead of
// `lastSent` (in serial-number order, up to 2^31 ahead) or before sequence 0: no
// datagram of this link can have carried it, so the reply must not confirm anything.
bool widenReplySequence(std::uint32_t field, std::uint64_t lastSent, std::uint64_t* out);

class RadioBaseStation {
 public:
  RadioBaseStation() = default;
  ~RadioBaseStation();
  RadioBaseStation(const RadioBaseStation&) = delete;
  RadioBaseStation& operator=(const RadioBaseStation&) = delete;

  // Opens the link to the simulator's radio port and starts serving these robots.
  // Already running: only the address list changes. 0 on success, 1 on failure.
  int start(const int* addresses, int count, std::uint16_t port, std::string* error);
  // Sends every served robot its current commands once more, stops the thread and
  // closes the link; safe when not running.
  void stop();
  // Address 0 is a placeholder for "no robot" and is not served.
  void setAddresses(const int* addresses, int count);

  void setLeft(int address, std::int8_t speed);
  void setRight(int address, std::int8_t speed);
  void setRed(int address, std::uint8_t value);
  void setGreen(int address, std::uint8_t value);
  void setBlue(int address, std::uint8_t value);
  void turnOnBackIR(int address);
  void setObstacleAvoidance(int address, bool on);

  void proximity(int address, unsigned int* values) const;
  int batteryPercent(int address) const;
  int odomTheta(int address) const;

  // 0 once the robot has acknowledged every command given for `address` before the
  // call (a reply covering the sequence it had then has arrived), 1 after `us`
  // microseconds, or at once when the address is not being served or the link is
  // not running (nothing would ever send it).
  int waitForUpdate(int address, int us);

  // Never blocks: getLastConfirmation of the library (RobotRadio.h) for `address`.
  int lastConfirmation(int address, unsigned int* sinceMs) const;

  LinkStats stats() const;

 private:
  struct Robot {
    // The robot's current commands; address and sequence are filled in when sent.
    radio_link::CommandDatagram commands;
    std::uint64_t commandSequence = 0;  // bumped by every setter
    // Both per link: the highest commandSequence handed to the socket, and the
    // highest one a reply from the robot has confirmed (never above the first).
    std::uint64_t sentSequence = 0;
    std::uint64_t acknowledgedSequence = 0;
    // Whether a reply on this link has answered one of its datagrams, and when the
    // last did [CLOCK_MONOTONIC ns].
    bool confirmedOnLink = false;
    std::int64_t confirmedNs = 0;
    unsigned int proximity[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    int batteryPercent = 0;  // 0 until the first reply: unknown
    int odomThetaDeg = 0;
    // What the robot side told an earlier link (a simulator since restarted,
    // perhaps) says nothing about the new one; the commands themselves are kept.
    void forgetLink() {
      for (unsigned int& v : proximity) v = 0;
      batteryPercent = 0;
      odomThetaDeg = 0;
      sentSequence = 0;
      acknowledgedSequence = 0;
      confirmedOnLink = false;
      confirmedNs = 0;
    }
  };

  template <typename Change>
  void change(int address, Change&& apply);
  bool isServedLocked(int address) const;
  void run();
  void drainReplies();
  void serveNextRobots();

  mutable std::mutex mutex_;
  std::condition_variable acknowledged_;  // a robot's acknowledgedSequence rose, or stop
  std::unordered_map<int, Robot> robots_;
  std::vector<int> served_;
  std::size_t nextRobot_ = 0;  // round-robin position in served_
  bool running_ = false;
  bool stopRequested_ = false;
  LinkStats stats_;
  std::thread thread_;
  // Used only by the background thread while it runs, and by start/stop around it.
  RadioSocket socket_;
};

}  // namespace sim_radio
