#include "SetUpCheck.h"

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "FrameTiming.h"
#include "MyTrackingClient.h"
#include "NetworkConnection.h"
#include "PositionController.h"
#include "RadioLinkMonitor.h"
#include "RobotRadio.h"
#include "TargetPoints.h"
#include "TrackingWait.h"
#include "Utility.h"

namespace {

const ULONGLONG kStreamWatchMs = 3000;  // the tracking stream is read this long
const ULONGLONG kLightWatchMs = 1000;   // after a robot's back light is switched on
const int kEdgeMarginPx = 20;           // a waypoint this close to the image edge is too close
const int kWaitSliceMs = 20;

// The tracking client of the check: the program's own reading of the stream, plus
// when each frame came and how many lines failed their checksum.
class StreamSurvey : public MyTrackingClient {
 public:
  // Set by readStream before each block of bytes, so frames that arrive in one receive share one
  // arrival time.
  ULONGLONG nowMs = 0;
  std::vector<FrameArrival> frames;
  unsigned int badChecksums = 0;

  void OnNMEAProcessMessage(CommunicationMessage* m, bool withchecksum) override {
    // The base class goes first because the entry below takes its number from mFrameNumber, which
    // belongs to that class.
    MyTrackingClient::OnNMEAProcessMessage(m, withchecksum);
    if (m->mCommand == "FRAMENUMBER") frames.push_back(FrameArrival{nowMs, mFrameNumber});
  }
  void OnNMEAProcessMessageChecksumError(CommunicationMessage*) override { ++badChecksums; }
};

// Reads the stream into the survey for ms [ms]. False when the server closed it.
bool readStream(StreamSurvey& survey, ULONGLONG ms) {
  static char buffer[2000];
  const ULONGLONG start = nowMilliseconds();
  for (;;) {
    const ULONGLONG now = nowMilliseconds();
    if (now - start >= ms) return true;
    const int n = ReceiveTCP(buffer);
    if (n == 0) return false;
    if (n > 0) {
      survey.nowMs = now;
      survey.processData(buffer, n);
      continue;
    }
    const ULONGLONG left = ms - (now - start);
    waitForTrackingInput(left < static_cast<ULONGLONG>(kWaitSliceMs) ? static_cast<int>(left) : kWaitSliceMs, false);
  }
}

// Whether the link confirmed what was sent to the robot: the one place that asks.
enum class Confirmation { Confirmed, NotConfirmed, Unknown };
Confirmation linkConfirmation(int address) {
  // The wait is made even when the link is unsupervised, but its result then says nothing about
  // delivery and is reported as Unknown.
  const int result = waitForUpdateChecked(address);
  if (!radioSupervised()) return Confirmation::Unknown;
  return result == 0 ? Confirmation::Confirmed : Confirmation::NotConfirmed;
}

struct Report {
  std::vector<std::string> problems;
  void row(const std::string& what, const std::string& result) {
    std::printf("%-22s %s\n", what.c_str(), result.c_str());
  }
  void problem(const std::string& text) { problems.push_back(text); }
};

// The attribute lets the compiler check the arguments against the format string. Results longer
// than 255 characters are cut off.
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* fmt, ...) {
  char text[256];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(text, sizeof text, fmt, args);
  va_end(args);
  return text;
}

// The particles reported since the serials in *seen were taken, as "id (x, y)", each
// marked "new" when it had never been reported before; *seen is brought up to date.
std::string particlesSince(const StreamSurvey& survey, std::vector<unsigned int>* seen) {
  // *seen needs kMaxParticles entries, 0 standing for never reported. If entry 3 is 0 and the
  // survey's serial is 7, the list gets "3 (210, 118) new" and the entry becomes 7; a second call
  // with the serial still 7 leaves particle 3 out.
  std::string list;
  for (int id = 0; id < MyTrackingClient::kMaxParticles; ++id) {
    const unsigned int serial = survey.reportSerial[id];
    unsigned int& before = (*seen)[static_cast<std::size_t>(id)];
    if (serial == before) continue;
    if (!list.empty()) list += ", ";
    list += std::to_string(id) + format(" (%.0f, %.0f)", survey.xPos[id], survey.yPos[id]) + (before == 0 ? " new" : "");
    before = serial;
  }
  return list.empty() ? "none" : list;
}

void checkStream(StreamSurvey& survey, bool connected, Report& r, std::vector<unsigned int>* seen) {
  if (!connected) return;
  const ULONGLONG start = nowMilliseconds();
  const bool open = readStream(survey, kStreamWatchMs);
  const FrameTimingSummary f = summariseFrames(survey.frames, start, kStreamWatchMs);
  r.row("frames", format("%u in 3 s (%.1f per second)", f.frames, f.fps));
  r.row("frame gaps", format("%u frame numbers skipped; longest time without a frame %llu ms", f.skipped,
                             static_cast<unsigned long long>(f.longestGapMs)));
  r.row("late or bursty", format("%u late (over twice the usual interval), %u in bursts", f.late, f.bursts));
  r.row("bad checksums", std::to_string(survey.badChecksums));
  r.row("particles", particlesSince(survey, seen));
  if (!open) r.problem("the tracking server closed the connection: restart it and check again");
  if (f.frames == 0) {
    r.problem("no frames from the tracking server in 3 s: check that the camera runs and the tracking "
              "server tracks (it connects but sends nothing)");
  } else if (f.fps < kMinSteadyFps) {
    r.problem(format("%.1f frames per second, below 10: the robot would steer on old positions; raise the "
                     "camera's frame rate or lower the tracker's load",
                     f.fps));
  }
  if (f.late > 0 || f.bursts > 0 || f.longestGapMs > 200) {
    r.problem("frames come late or in bursts: the tracker or the network holds them back; check the "
              "tracking computer's load and the connection");
  }
  if (survey.badChecksums > 0) {
    r.problem("lines with bad checksums: the stream is garbled; check the tracking server's output");
  }
}

void checkWaypoints(const ProgramOptions& options, Report& r) {
  const std::vector<Waypoint>& points = options.waypointsGiven ? options.waypoints : defaultWaypoints();
  const ImageSize image = options.image;
  unsigned int nearEdge = 0;
  for (std::size_t k = 0; k < points.size(); ++k) {
    const Waypoint& w = points[k];
    // In a 640 pixel wide image x may be 20 .. 619: 19 is below the margin and 620 is not below
    // 640 - 20.
    if (w.x < kEdgeMarginPx || w.y < kEdgeMarginPx || w.x >= image.width - kEdgeMarginPx ||
        w.y >= image.height - kEdgeMarginPx) {
      ++nearEdge;
      r.problem("waypoint " + std::to_string(k) + " (" + std::to_string(w.x) + ", " + std::to_string(w.y) +
                ") is within 20 px of the image's edge: move it inward, a robot there touches the wall");
    }
  }
  r.row("waypoints", std::to_string(points.size()) + " in the " + std::to_string(image.width) + "x" +
                         std::to_string(image.height) + " image, " +
                         (nearEdge == 0 ? std::string("all with 20 px to spare")
                                    : std::to_string(nearEdge) + " within 20 px of the edge"));
}

void checkRobot(int address, StreamSurvey& survey, bool connected, Report& r, std::vector<unsigned int>* seen) {
  setLeftSpeed(address, 0);
  setRightSpeed(address, 0);
  setRed(address, 0);
  setGreen(address, 0);
  setBlue(address, 0);
  turnOnBackIR(address);
  // One wait after the six commands covers them together; the answer is not split up by command.
  const Confirmation confirmed = linkConfirmation(address);
  std::string result;
  switch (confirmed) {
    case Confirmation::Confirmed: result = "link confirmed"; break;
    case Confirmation::NotConfirmed: result = "link did NOT confirm"; break;
    case Confirmation::Unknown: result = "sent (the radio library cannot say whether it arrived)"; break;
  }
  // The battery is left out when the link did not confirm, since a figure for an unreachable robot
  // would mislead.
  if (confirmed != Confirmation::NotConfirmed) {
    result += "; battery " + std::to_string(getBatteryPercent(address)) + " %";
  }
  if (connected) {
    readStream(survey, kLightWatchMs);
    // Lists the particles reported since the last listing, not just this robot's. The lights of
    // robots checked earlier are not switched off in between, so theirs may appear too; the "new"
    // mark points to the one that has just lit up.
    result += "; particles seen with its back light on: " + particlesSince(survey, seen);
  }
  r.row("robot " + std::to_string(address), result);
  if (confirmed == Confirmation::NotConfirmed) {
    r.problem("radio address " + std::to_string(address) +
              " did not confirm the commands: check the address printed on the robot, that it is "
              "switched on and within radio range");
  }
}

}  // namespace

// addresses must hold numRobots entries, at most kMaxRobots, and the radio operations must already
// be installed, as main does before calling this.
int runSetUpCheck(const ProgramOptions& options, int* addresses, unsigned int numRobots) {
  Report r;
  std::printf("Pre-flight check (no wheel turns):\n");
  static StreamSurvey survey;
  std::vector<unsigned int> seen(MyTrackingClient::kMaxParticles, 0);
  // A copy, because OpenTCPConnection takes a writable char pointer.
  std::string host = options.trackerHost;
  const bool connected = OpenTCPConnection(options.trackerPort, &host[0]) == 0;
  r.row("tracking server", (connected ? "connected to " : "cannot connect to ") + host + " port " +
                               std::to_string(options.trackerPort));
  if (!connected) {
    r.problem("no tracking server at " + host + " port " + std::to_string(options.trackerPort) +
              ": start it first, or give its place with --tracker-host and --tracker-port");
  }
  checkStream(survey, connected, r, &seen);
  checkWaypoints(options, r);

  // The shared robot count and address tables are filled and the link monitor reset before the
  // link starts and the first command goes out.
  numRobotsToControl = numRobots;
  for (unsigned int i = 0; i < numRobots; ++i) initAddress[i] = robotAddress[i] = addresses[i];
  ULONGLONG now64 = 0;
  updateTime(nullptr, nullptr, &now64);
  resetRadioLinkMonitor(now64);
  startCommunication(addresses, static_cast<int>(numRobots));
  for (unsigned int i = 0; i < numRobots; ++i) checkRobot(addresses[i], survey, connected, r, &seen);
  stopCommunication();
  if (connected) CloseTCPConnection();

  if (r.problems.empty()) {
    std::printf("All is well.\n");
    std::fflush(stdout);
    return 0;
  }
  std::printf("Problems:\n");
  for (const std::string& p : r.problems) std::printf("- %s\n", p.c_str());
  std::fflush(stdout);
  return 1;
}
