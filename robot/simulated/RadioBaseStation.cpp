#include "RadioBaseStation.h"

#include <algorithm>
#include <chrono>
#include <system_error>

#include "MonotonicClock.h"
#include "RadioDatagram.h"
#include "ThreadSignals.h"

namespace sim_radio {
namespace {

// Replies read per cycle at most, so a flood on the port cannot stall the sending.
constexpr int kMaxRepliesPerCycle = 256;

}  // namespace

bool widenReplySequence(std::uint32_t field, std::uint64_t lastSent, std::uint64_t* out) {
  // How far the field lies behind the last sequence sent, modulo 2^32. A reply can
  // only answer a datagram already sent, so a distance of 2^31 or more is read as
  // "ahead", as serial-number arithmetic does, rather than as one 4 billion
  // commands old.
  const std::uint32_t behind = static_cast<std::uint32_t>(lastSent) - field;
  if (behind >= (std::uint32_t{1} << 31) || behind > lastSent) return false;
  *out = lastSent - behind;
  return true;
}

RadioBaseStation::~RadioBaseStation() { stop(); }

int RadioBaseStation::start(const int* addresses, int count, std::uint16_t port,
                            std::string* error) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (running_) {
    // A second start only changes what is served; the link stays up.
    lock.unlock();
    setAddresses(addresses, count);
    return 0;
  }
  lock.unlock();

  if (!socket_.open(port, error)) return 1;

  lock.lock();
  stats_ = LinkStats{};
  nextRobot_ = 0;  // a new link serves from the head of its list
  // Commands given before the start are kept and sent; they must be acknowledged
  // anew on this link.
  for (auto& entry : robots_) entry.second.forgetLink();
  stopRequested_ = false;
  running_ = true;
  lock.unlock();
  setAddresses(addresses, count);

  try {
    const SignalsBlockedHere quiet;  // the thread starts with every signal blocked
    thread_ = std::thread(&RadioBaseStation::run, this);
  } catch (const std::system_error& e) {
    if (error) *error = std::string("radio thread: ") + e.what();
    lock.lock();
    running_ = false;
    lock.unlock();
    socket_.close();
    return 1;
  }
  return 0;
}

void RadioBaseStation::stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!running_) return;
    stopRequested_ = true;
  }
  if (thread_.joinable()) thread_.join();
  socket_.close();
  std::lock_guard<std::mutex> lock(mutex_);
  running_ = false;
}

void RadioBaseStation::setAddresses(const int* addresses, int count) {
  std::vector<int> served;
  if (addresses != nullptr) {
    for (int i = 0; i < count; ++i) {
      const int a = addresses[i];
      if (a == 0) continue;  // placeholder slot, no robot
      if (std::find(served.begin(), served.end(), a) == served.end()) served.push_back(a);
    }
  }
  std::lock_guard<std::mutex> lock(mutex_);
  for (int a : served) robots_[a];  // a robot served before any command gets defaults
  served_ = std::move(served);
}

template <typename Change>
void RadioBaseStation::change(int address, Change&& apply) {
  std::lock_guard<std::mutex> lock(mutex_);
  Robot& robot = robots_[address];
  apply(robot.commands);
  ++robot.commandSequence;
}

void RadioBaseStation::setLeft(int address, std::int8_t speed) {
  const std::int64_t now = monotonicNowNs();
  change(address, [&](radio_link::CommandDatagram& c) {
    c.left = speed;
    c.wheelSetMonotonicNs = now;
  });
}

void RadioBaseStation::setRight(int address, std::int8_t speed) {
  const std::int64_t now = monotonicNowNs();
  change(address, [&](radio_link::CommandDatagram& c) {
    c.right = speed;
    c.wheelSetMonotonicNs = now;
  });
}

void RadioBaseStation::setRed(int address, std::uint8_t value) {
  change(address, [&](radio_link::CommandDatagram& c) { c.red = value; });
}
void RadioBaseStation::setGreen(int address, std::uint8_t value) {
  change(address, [&](radio_link::CommandDatagram& c) { c.green = value; });
}
void RadioBaseStation::setBlue(int address, std::uint8_t value) {
  change(address, [&](radio_link::CommandDatagram& c) { c.blue = value; });
}
void RadioBaseStation::turnOnBackIR(int address) {
  change(address, [&](radio_link::CommandDatagram& c) { c.backIR = true; });
}
void RadioBaseStation::setObstacleAvoidance(int address, bool on) {
  change(address, [&](radio_link::CommandDatagram& c) { c.obstacleAvoidance = on; });
}

void RadioBaseStation::proximity(int address, unsigned int* values) const {
  if (values == nullptr) return;
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = robots_.find(address);
  for (int i = 0; i < 8; ++i) values[i] = it == robots_.end() ? 0u : it->second.proximity[i];
}

int RadioBaseStation::batteryPercent(int address) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = robots_.find(address);
  return it == robots_.end() ? 0 : it->second.batteryPercent;
}

int RadioBaseStation::odomTheta(int address) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = robots_.find(address);
  return it == robots_.end() ? 0 : it->second.odomThetaDeg;
}

bool RadioBaseStation::isServedLocked(int address) const {
  return running_ && std::find(served_.begin(), served_.end(), address) != served_.end();
}

int RadioBaseStation::waitForUpdate(int address, int us) {
  // The bound is kept on the link's one clock. The condition variable only waits for
  // the time that is left, measured on that clock again after every wake-up, so its
  // own clock never decides when the bound has passed.
  const std::int64_t deadlineNs = monotonicNowNs() + std::int64_t{std::max(us, 0)} * 1000;
  std::unique_lock<std::mutex> lock(mutex_);
  if (!isServedLocked(address)) return 1;
  const std::uint64_t target = robots_[address].commandSequence;
  // The served list and the running flag can change only from the caller's own
  // thread, which is here, so neither needs watching while waiting. A lost command
  // or reply needs no handling here: every cycle resends the robot's current
  // commands, and the next reply that gets through confirms them.
  const auto confirmed = [&] { return robots_[address].acknowledgedSequence >= target; };
  while (!confirmed() && !stopRequested_) {
    const std::int64_t remainingNs = deadlineNs - monotonicNowNs();
    if (remainingNs <= 0) break;
    acknowledged_.wait_for(lock, std::chrono::nanoseconds(remainingNs));
  }
  return confirmed() ? 0 : 1;
}

int RadioBaseStation::lastConfirmation(int address, unsigned int* sinceMs) const {
  const std::int64_t now = monotonicNowNs();
  std::lock_guard<std::mutex> lock(mutex_);
  if (!isServedLocked(address)) return -1;
  const Robot& robot = robots_.at(address);
  if (!robot.confirmedOnLink) return -1;
  if (robot.acknowledgedSequence >= robot.commandSequence) return 1;
  if (sinceMs != nullptr) {
    const std::int64_t ms = std::max<std::int64_t>(now - robot.confirmedNs, 0) / 1000000;
    *sinceMs = static_cast<unsigned int>(std::min<std::int64_t>(ms, 0xFFFFFFFF));
  }
  return 0;
}

LinkStats RadioBaseStation::stats() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return stats_;
}

void RadioBaseStation::run() {
  std::int64_t nextCycleNs = monotonicNowNs();
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (stopRequested_) break;
    }
    drainReplies();
    serveNextRobots();
    nextCycleNs += kUpdatePeriodNs;
    // After a stall (a suspended process, a loaded machine) resume the rhythm from
    // now instead of sending the missed cycles in a burst.
    const std::int64_t now = monotonicNowNs();
    if (nextCycleNs < now - kUpdatePeriodNs) nextCycleNs = now;
    sleepUntilMonotonicNs(nextCycleNs);
  }
  // The last commands given (a final stop, say) go out once more before the link
  // closes, so a caller that did not wait for them does not lose them.
  std::size_t robots = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    robots = served_.size();
  }
  for (std::size_t sent = 0; sent < robots; sent += kRobotsPerCycle) serveNextRobots();
  std::lock_guard<std::mutex> lock(mutex_);
  acknowledged_.notify_all();
}

void RadioBaseStation::drainReplies() {
  std::uint8_t buffer[radio_link::kMaxDatagramSize];
  bool raised = false;
  for (int i = 0; i < kMaxRepliesPerCycle; ++i) {
    const long n = socket_.receive(buffer, sizeof buffer);
    if (n < 0) break;
    // A datagram larger than the buffer arrives cut; its true size still fails the
    // length check, and only the bytes actually in the buffer are looked at.
    const std::size_t size = std::min(static_cast<std::size_t>(n), sizeof buffer);
    radio_link::SensorDatagram reply;
    const radio_link::DecodeError e =
        static_cast<std::size_t>(n) > sizeof buffer
            ? radio_link::DecodeError::badLength
            : radio_link::decodeSensors(buffer, size, &reply);
    std::lock_guard<std::mutex> lock(mutex_);
    ++stats_.received;
    if (e != radio_link::DecodeError::none) {
      ++stats_.malformed;
      continue;
    }
    if (!isServedLocked(reply.address)) {
      ++stats_.foreign;
      continue;
    }
    Robot& robot = robots_[reply.address];
    std::uint64_t answered = 0;
    if (!widenReplySequence(reply.sequence, robot.sentSequence, &answered)) {
      // Not an answer to anything this link sent: neither its readings nor its
      // confirmation can be trusted.
      ++stats_.unsent;
      continue;
    }
    for (int k = 0; k < 8; ++k) robot.proximity[k] = reply.proximity[k];
    robot.batteryPercent = reply.batteryPercent;
    robot.odomThetaDeg = reply.odomThetaDeg;
    ++stats_.accepted;
    // Every accepted reply answers a datagram that carried the robot's commands: the
    // link delivers, whether or not those commands were new.
    robot.confirmedOnLink = true;
    robot.confirmedNs = monotonicNowNs();
    // The datagram answered carried every command up to its sequence. A late reply
    // to an older datagram confirms nothing new.
    if (answered > robot.acknowledgedSequence) {
      robot.acknowledgedSequence = answered;
      ++stats_.acknowledged;
      raised = true;
    }
  }
  // One wake-up per cycle at most, after every reply waiting has been counted.
  if (raised) acknowledged_.notify_all();
}

void RadioBaseStation::serveNextRobots() {
  struct Pending {
    std::uint64_t sequence;
    radio_link::CommandDatagram datagram;
  };
  Pending pending[kRobotsPerCycle];
  std::size_t count = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    count = std::min(served_.size(), kRobotsPerCycle);
    for (std::size_t k = 0; k < count; ++k) {
      if (nextRobot_ >= served_.size()) nextRobot_ = 0;
      const int address = served_[nextRobot_++];
      const Robot& robot = robots_[address];
      Pending p{robot.commandSequence, robot.commands};
      p.datagram.address = address;
      // Only the low 32 bits travel; the robot side echoes them in its reply, from
      // which widenReplySequence recovers the full number.
      p.datagram.sequence = static_cast<std::uint32_t>(robot.commandSequence);
      pending[k] = p;
    }
  }
  // Sent outside the lock, so setters from the program's thread never wait on the
  // socket.
  bool handed[kRobotsPerCycle] = {};
  for (std::size_t i = 0; i < count; ++i) {
    const auto bytes = radio_link::encodeCommand(pending[i].datagram);
    handed[i] = socket_.send(bytes.data(), bytes.size());
  }
  std::lock_guard<std::mutex> lock(mutex_);
  for (std::size_t i = 0; i < count; ++i) {
    if (!handed[i]) {
      ++stats_.sendFailed;
      continue;
    }
    ++stats_.sent;
    Robot& robot = robots_[pending[i].datagram.address];
    if (pending[i].sequence > robot.sentSequence) robot.sentSequence = pending[i].sequence;
  }
}

}  // namespace sim_radio
