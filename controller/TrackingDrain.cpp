// The main loop's receive: every byte the tracking socket holds, in large receives.
#include "FrameAge.h"
#include "FrameCycle.h"
#include "FrameRateWatch.h"
#include "NetworkConnection.h"
#include "PositionController.h"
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

TrackingDrain drainTrackingSocket(const PassTime& pass) {
  TrackingDrain drain;
  const unsigned int endsBefore = trackingClient.frameEndSerial;
  const unsigned int messagesBefore = trackingClient.messageSerial;
  const unsigned int framesBefore = trackingClient.frameSerial;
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
    trackingClient.processData(drainBuffer, received);
    // A receive that did not fill the buffer took all there was: asking again would
    // only say so, one system call between the frame and its wheel commands. What
    // comes meanwhile wakes the next wait at once.
    if (received < kDrainReceiveSize) break;
  }
  if (!drain.bytes) return drain;
  noteTrackingReports(pass.ticks);
  noteFramesArrived(pass.ticks, trackingClient.frameSerial - framesBefore, trackingClient.mFrameNumber);
  // A frame ends with its STEP_STOP. A stream that has never sent one has no frame
  // ends to wait for: whatever its messages brought is the newest data.
  drain.newFrame = trackingClient.frameEndSerial != 0 ? trackingClient.frameEndSerial != endsBefore
                                                      : trackingClient.messageSerial != messagesBefore;
  if (drain.newFrame) noteNewestFrame(pass.ticks);
  return drain;
}
