// The main loop's receive: every byte the tracking socket holds, in large receives.
#include <cstring>
#include <functional>

#include "FrameAge.h"
#include "FrameCycle.h"
#include "FrameRateWatch.h"
#include "NetworkConnection.h"
#include "PositionController.h"
#include "RobotRecord.h"
#include "RunState.h"
#include "TrackingWatchdog.h"

namespace {

// 64 KiB is some 200 frames of one particle, 20 of 100 particles.
const int kDrainReceiveSize = 64 * 1024;
// A stream faster than the loop can parse must not hold the pass: at most this many
// bytes in one pass (a second of 100 particles at 30 frames a second).
const long kMaxBytesPerPass = 1024L * 1024L;
char drainBuffer[kDrainReceiveSize];

bool reportRateRestartPending = false;

}  // namespace

PassTime readPassTime() {
  PassTime pass;
  updateTime(&pass.utc, &pass.file, &pass.ticks);
  return pass;
}

void restartReportRate() { reportRateRestartPending = true; }

namespace {

// The frame (its FRAMENUMBER count) the control part last ran for.
unsigned int controlledFrameSerial = ~0u;

// The frame whose FRAMENUMBER the drain saw fed on its own (its frameSerial); each
// robot's report count then (its record's reportsAtFrameStart) tells what that frame
// has reported so far.
unsigned int startSeenOfFrame = ~0u;

void noteFrameStart() {
  startSeenOfFrame = trackingClient.frameSerial;
  for (unsigned int i = 0; i < numRobotsToControl; ++i) robotRecord(i).reportsAtFrameStart = trackingClient.reportSerial[i];
}

// Every controlled robot's particle has been reported in the frame now being read,
// which has not been steered by yet: its wheel commands need nothing more from it.
bool ownRobotsInOpenFrame() {
  if (startSeenOfFrame != trackingClient.frameSerial || trackingClient.frameSerial == controlledFrameSerial) return false;
  for (unsigned int i = 0; i < numRobotsToControl; ++i) {
    if (trackingClient.reportSerial[i] == robotRecord(i).reportsAtFrameStart) return false;
  }
  return numRobotsToControl > 0;
}

// Where the last frame of [data, data + n) begins: its FRAMENUMBER line, or 0.
int lastFrameStart(const char* data, int n) {
  static const char kMarker[] = "$FRAMENUMBER";
  const int length = static_cast<int>(sizeof kMarker - 1);
  for (int at = n - length; at >= 0; --at) {
    if (data[at] == '$' && std::memcmp(data + at, kMarker, static_cast<std::size_t>(length)) == 0) return at;
  }
  return 0;
}

}  // namespace

void noteFrameControlled() { controlledFrameSerial = trackingClient.frameSerial; }
void forgetControlledFrame() {
  controlledFrameSerial = ~0u;
  startSeenOfFrame = ~0u;
}

TrackingDrain drainTrackingSocket(const PassTime& pass, const std::function<void()>& steer) {
  TrackingDrain drain;
  const unsigned int endsBefore = trackingClient.frameEndSerial;
  const unsigned int messagesBefore = trackingClient.messageSerial;
  const unsigned int framesBefore = trackingClient.frameSerial;
  // A framed stream (one that sends STEP_STOP) can be steered by as soon as the
  // newest frame has reported every controlled robot, before the rest of its lines
  // are parsed.
  const bool framed = trackingClient.frameEndSerial != 0 && steer;
  for (long drained = 0; drained < kMaxBytesPerPass;) {
    const int received = ReceiveTrackingBytes(drainBuffer, kDrainReceiveSize);
    if (received == 0) {
      // No more positions will come: main stops the robots and ends the program.
      run_state::noteTrackingConnectionClosed();
      drain.closed = true;
      break;
    }
    if (received < 0) break;
    if (!drain.bytes && reportRateRestartPending) {
      // The reports counted so far came before the control began.
      reportRateRestartPending = false;
      trackingClient.resetPacketCount(0);
      controlFreqUpdateTime = pass.utc;
      controlFreqUpdateTimeF = pass.file;
      controlFreqUpdateTime64 = pass.ticks;
    }
    drain.bytes = true;
    drained += received;
    // A receive that did not fill the buffer took all there was: asking again would
    // only say so, one system call between the frame and its wheel commands. What
    // comes meanwhile wakes the next wait at once.
    const bool last = received < kDrainReceiveSize;
    if (!last || !framed) {
      trackingClient.processData(drainBuffer, received);
      if (last) break;
      continue;
    }
    // The frames before the newest at once, the newest line by line.
    int at = lastFrameStart(drainBuffer, received);
    if (at > 0) trackingClient.processData(drainBuffer, at);
    while (at < received) {
      const char* end = static_cast<const char*>(std::memchr(drainBuffer + at, '\n', static_cast<std::size_t>(received - at)));
      const int next = end != nullptr ? static_cast<int>(end - drainBuffer) + 1 : received;
      const unsigned int framesBeforeLine = trackingClient.frameSerial;
      trackingClient.processData(drainBuffer + at, next - at);
      at = next;
      if (trackingClient.frameSerial != framesBeforeLine) noteFrameStart();
      if (ownRobotsInOpenFrame()) {
        noteTrackingReports(pass.ticks);
        noteNewestFrame(pass.ticks);
        steer();
      }
    }
    break;
  }
  if (!drain.bytes) return drain;
  noteTrackingReports(pass.ticks);
  noteFramesArrived(pass.ticks, trackingClient.frameSerial - framesBefore, trackingClient.mFrameNumber);
  // A frame ends with its STEP_STOP; one already steered by is not steered by again.
  // A stream that has never sent one has no frame ends to wait for: whatever its
  // messages brought is the newest data.
  drain.newFrame = trackingClient.frameEndSerial != 0
                       ? trackingClient.frameEndSerial != endsBefore && trackingClient.frameSerial != controlledFrameSerial
                       : trackingClient.messageSerial != messagesBefore;
  if (drain.newFrame) noteNewestFrame(pass.ticks);
  return drain;
}
