// The operator's status screen, redrawn in place: the four lines of robot, target,
// rate and keys, then one line for each fault that holds the robot (its tracking
// lost, its radio link silent); with several robots, one line per further robot and
// its faults below.
//
// The main loop asks for the screen at a rate a person can read (StatusScreen.h); a
// draw formats the text and writes it only when it differs from the text last
// written, so an unchanged screen costs no system call.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "CourseCapacity.h"
#include "MotionState.h"
#include "PoseEstimator.h"
#include "PositionController.h"
#include "FrameAge.h"
#include "FrameRateWatch.h"
#include "RadioLinkMonitor.h"
#include "RobotBelief.h"
#include "StatusScreen.h"
#include "Terminal.h"
#include "TrackingWatchdog.h"

namespace {

// What one robot's lines show: what the controller believes of it, as the view and
// the telemetry read it, and the faults that hold it. Elapsed times are kept in the
// tenths of a second they are shown in, so they count as changed ten times a
// second, not every tick.
struct RobotShown {
  RobotBelief belief;
  bool trackingLost;
  ULONGLONG lostTenths;
  bool radioSilent;
  ULONGLONG silentTenths;
  unsigned int timeouts;
  RobotMotion motion;
  unsigned int motionCount;  // yields or turn-backs so far, as motion shows
  bool cameraOnly;           // its odometry disagreed with the camera
};

// What one draw shows: the robots firstId .. firstId + count - 1 and the rate.
struct ScreenShown {
  int firstId;
  unsigned int count;
  double freq;
  // The radio library reports no delivery: said once, under the first robot.
  bool unsupervised;
  // The tracking frames come too slowly or in bursts to steer by: said once, there.
  bool framesUnsteady;
  FrameTimingSummary frames;
  // Robots were stopped because the frame was too old by the time their commands
  // went out: said once, there, with what the radio calls of such a pass took.
  bool fallingBehind;
  ULONGLONG callsMs;
  RobotShown robots[kMaxRobots];
};

void collectRobot(int id, ULONGLONG now64, RobotShown* r) {
  *r = RobotShown{};
  const unsigned int robot = static_cast<unsigned int>(id);
  r->belief = describeRobot(robot, now64);
  // The heading --log-heading chose, as the log has it.
  r->belief.headingDeg = shownHeading(robot);
  r->trackingLost = robotTrackingLost(robot);
  if (r->trackingLost) r->lostTenths = tenthsShownFor(msSinceRobotSeen(robot, now64));
  ULONGLONG silentMs = 0;
  r->radioSilent = radioLinkUnconfirmed(r->belief.address, now64, &silentMs);
  if (r->radioSilent) {
    r->silentTenths = tenthsShownFor(silentMs);
    r->timeouts = radioLinkTimeouts(r->belief.address);
  }
  r->motion = robotMotion(robot);
  if (r->motion == RobotMotion::Yielding) r->motionCount = yieldCount(robot);
  if (r->motion == RobotMotion::TurningBack) r->motionCount = turnBackCount(robot);
  r->cameraOnly = poseEstimator().readsOdometry() && !odometryAgrees(robot);
}

int alertLines(const RobotShown& r) {
  return (r.trackingLost ? 1 : 0) + (r.radioSilent ? 1 : 0) + (r.motion != RobotMotion::Driving ? 1 : 0) +
         (r.cameraOnly ? 1 : 0);
}

// Which of eachAlert's lines a robot's block holds, one bit each.
unsigned alertKinds(const RobotShown& r) {
  return (r.trackingLost ? 1u : 0u) | (r.radioSilent ? 2u : 0u) | (r.motion == RobotMotion::Yielding ? 4u : 0u) |
         (r.motion == RobotMotion::TurningBack ? 8u : 0u) | (r.cameraOnly ? 16u : 0u);
}

// The screen's text. Each line's text is never cut: even DBL_MAX values printed
// with %f (about 313 characters each, at most six to a line) fit in a line's share.
const std::size_t kMaxLineSize = 2048;
const std::size_t kScreenSize = static_cast<std::size_t>(kStatusScreenLines) * kMaxLineSize;

class ScreenText {
 public:
  explicit ScreenText(char* buffer) : text_(buffer) { text_[0] = '\0'; }
  char* end() { return text_ + used_; }
  std::size_t room() const { return kScreenSize - used_; }
  // Keeps what the last snprintf at end() wrote, when it fit whole.
  void keep(int written) {
    if (written > 0 && static_cast<std::size_t>(written) < room()) used_ += static_cast<std::size_t>(written);
  }
  std::size_t length() const { return used_; }

 private:
  char* text_;
  std::size_t used_ = 0;
};

void formatFullBlock(ScreenText& t, int id, const RobotShown& shown, double freq) {
  const RobotBelief& r = shown.belief;
  t.keep(std::snprintf(t.end(), t.room(),
                       "Robot: id=%4d, address=%4d, x=%6.2f, y=%6.2f, theta=%6.2f, batt=%3d%%, "
                       "l=%+3d, r=%+3d\r\n"
                       "Target: x=%4d, y=%4d, dist=%7.2f, rotToTarget=%6.2f\r\n"
                       "Controller freq =%3.0f Hz\r\n"
                       "q=quit, space=reinit\r\n",
                       id, r.address, r.xPx, r.yPx, r.headingDeg, static_cast<int>(r.batteryPercent), r.left,
                       r.right, r.targetXPx, r.targetYPx, r.distPx, r.rotDeg, freq));
}

// A further robot in one line, within 100 columns while the values fit their
// fields (addresses up to 9999, coordinates below 1000 px): 97 at the widest.
void formatCompactLine(ScreenText& t, int id, const RobotShown& shown) {
  const RobotBelief& r = shown.belief;
  t.keep(std::snprintf(t.end(), t.room(),
                       "Robot %2d: addr=%4d x=%6.2f y=%6.2f th=%6.2f batt=%3d%% l=%+3d r=%+3d "
                       "to %4d,%4d dist=%7.2f\r\n",
                       id, r.address, r.xPx, r.yPx, r.headingDeg, static_cast<int>(r.batteryPercent), r.left,
                       r.right, r.targetXPx, r.targetYPx, r.distPx));
}

// Each alert line of robot id, as emit(key, text): key names the alert for as long
// as it lasts ("tracking_lost/3"), text is the line without its line end.
template <typename Emit>
void eachAlert(int id, const RobotShown& r, Emit emit) {
  char text[512];
  char key[48];
  const auto line = [&](const char* kind, int written) {
    if (written <= 0) return;
    std::snprintf(key, sizeof key, "%s/%d", kind, id);
    emit(key, text);
  };
  if (r.trackingLost) {
    line("tracking_lost",
         std::snprintf(text, sizeof text,
                       "Tracking lost: robot %d not seen for %.1f s; wheels stopped until it is seen again", id,
                       static_cast<double>(r.lostTenths) / 10.0));
  }
  if (r.radioSilent) {
    line("radio_silent", std::snprintf(text, sizeof text,
                                       "Radio: robot %d (address %d) has not confirmed commands for %.1f s "
                                       "(%u timeouts)",
                                       id, r.belief.address, static_cast<double>(r.silentTenths) / 10.0, r.timeouts));
  }
  if (r.motion == RobotMotion::Yielding) {
    line("yielding", std::snprintf(text, sizeof text, "Yielding: robot %d gives way to a robot ahead (%u times)", id,
                                   r.motionCount));
  }
  if (r.motion == RobotMotion::TurningBack) {
    line("turning_back", std::snprintf(text, sizeof text,
                                       "Heading lost: robot %d drove away from its target and is turned back toward "
                                       "it (%u times)",
                                       id, r.motionCount));
  }
  if (r.cameraOnly) {
    line("camera_only", std::snprintf(text, sizeof text,
                                      "Heading: robot %d's odometry did not turn with the camera; it steers by the "
                                      "camera heading alone",
                                      id));
  }
}

void formatAlerts(ScreenText& t, int id, const RobotShown& r) {
  eachAlert(id, r, [&t](const char*, const char* text) {
    t.keep(std::snprintf(t.end(), t.room(), "%s\r\n", text));
  });
}

const char kUnsupervisedText[] = "Radio link not supervised: commands are sent, none is confirmed";

int formatFramesUnsteady(char* out, std::size_t room, const FrameTimingSummary& f) {
  return std::snprintf(out, room,
                       "Tracking: %.1f frames/s, %u of %u in bursts (last 2 s): too slow or bursty to steer by",
                       f.fps, f.bursts, f.frames);
}

int formatFallingBehind(char* out, std::size_t room, ULONGLONG callsMs) {
  return std::snprintf(out, room, "Control is falling behind: radio calls take %llu ms a pass",
                       static_cast<unsigned long long>(callsMs));
}

// Lines others put on the screen (the MQTT client's), under the first robot.
std::vector<std::string> screenNotes;

// The first robot in full, then the others one line each while they fit, then the
// count of those left out.
void formatScreen(ScreenText& t, const ScreenShown& s) {
  formatFullBlock(t, s.firstId, s.robots[0], s.freq);
  formatAlerts(t, s.firstId, s.robots[0]);
  int lines = 4 + alertLines(s.robots[0]);
  for (const std::string& note : screenNotes) {
    t.keep(std::snprintf(t.end(), t.room(), "%s\r\n", note.c_str()));
    ++lines;
  }
  if (s.unsupervised) {
    t.keep(std::snprintf(t.end(), t.room(), "%s\r\n", kUnsupervisedText));
    ++lines;
  }
  if (!capacityLine().empty()) {
    t.keep(std::snprintf(t.end(), t.room(), "%s\r\n", capacityLine().c_str()));
    ++lines;
  }
  if (s.framesUnsteady) {
    char text[256];
    if (formatFramesUnsteady(text, sizeof text, s.frames) > 0) t.keep(std::snprintf(t.end(), t.room(), "%s\r\n", text));
    ++lines;
  }
  if (s.fallingBehind) {
    char text[128];
    if (formatFallingBehind(text, sizeof text, s.callsMs) > 0) t.keep(std::snprintf(t.end(), t.room(), "%s\r\n", text));
    ++lines;
  }
  unsigned int k = 1;
  for (; k < s.count; ++k) {
    const RobotShown& r = s.robots[k];
    const int summaryLine = k + 1 < s.count ? 1 : 0;
    if (lines + 1 + alertLines(r) + summaryLine > kStatusScreenLines) break;
    formatCompactLine(t, s.firstId + static_cast<int>(k), r);
    formatAlerts(t, s.firstId + static_cast<int>(k), r);
    lines += 1 + alertLines(r);
  }
  if (k == s.count) return;
  unsigned int lost = 0;
  unsigned int silent = 0;
  for (unsigned int m = k; m < s.count; ++m) {
    if (s.robots[m].trackingLost) ++lost;
    if (s.robots[m].radioSilent) ++silent;
  }
  t.keep(std::snprintf(t.end(), t.room(),
                       "... %u more robots not shown: %u with tracking lost, %u with the radio "
                       "silent\r\n",
                       s.count - k, lost, silent));
}

ScreenShown collected;
bool lastDrawnValid = false;
// The text last written holds an alert line (elapsed times that count up).
bool alertsShown = false;
char screenText[kScreenSize];
char lastScreenText[kScreenSize];
// Lines on the console from the last draw, so that lines no longer shown are erased.
int linesOnConsole = 0;

// Writes the text over the console's last screen; false when standard output did
// not take it all. Standard output that cannot take the screen now (a pipe nobody
// reads, a stalled remote terminal) must not hold up the control loop: the screen is
// skipped and drawn in full once the output takes it again. Not cleared: the new
// text overwrites the old in place, and the rest of each line is erased, since a
// value wider than its field (rotToTarget -104.26 after -94.43, say) would otherwise
// leave its last characters behind, showing a number that was never computed.
bool writeScreen(const char* text) {
  int lines = 0;
  for (const char* at = std::strstr(text, "\r\n"); at != nullptr; at = std::strstr(at + 2, "\r\n")) ++lines;
  if (!terminal::drawScreenInPlace(text, linesOnConsole)) {
    // Any part of the text may have gone out: all its lines may stand.
    if (lines > linesOnConsole) linesOnConsole = lines;
    return false;
  }
  linesOnConsole = lines;
  return true;
}

// Draws robots firstId .. firstId + count - 1 as they are at now64.
void drawScreen(int firstId, unsigned int count, ULONGLONG now64) {
  collected.firstId = firstId;
  collected.count = count;
  collected.freq = controllerFreq;
  collected.unsupervised = !radioSupervised();
  collected.framesUnsteady = framesUnsteady(now64, &collected.frames);
  collected.callsMs = 0;
  collected.fallingBehind = controlFallingBehind(now64, &collected.callsMs);
  for (unsigned int k = 0; k < count; ++k) {
    collectRobot(firstId + static_cast<int>(k), now64, &collected.robots[k]);
  }
  ScreenText text(screenText);
  formatScreen(text, collected);
  if (lastDrawnValid && std::strcmp(screenText, lastScreenText) == 0) return;
  if (!writeScreen(screenText)) {
    lastDrawnValid = false;
    return;
  }
  std::memcpy(lastScreenText, screenText, text.length() + 1);
  lastDrawnValid = true;
  alertsShown = false;
  for (unsigned int k = 0; k < count; ++k) alertsShown = alertsShown || alertLines(collected.robots[k]) > 0;
}

// The alert lines of the last whole screen, as kinds: the robots' and the run's own.
unsigned drawnKinds[kMaxRobots] = {};
unsigned drawnRunKinds = 0;
unsigned long alertLinesVersion = 0;

void noteAlertLines(const ScreenShown& s) {
  bool changed = false;
  for (unsigned int k = 0; k < s.count; ++k) {
    const unsigned kinds = alertKinds(s.robots[k]);
    changed = changed || drawnKinds[k] != kinds;
    drawnKinds[k] = kinds;
  }
  const unsigned run = (s.unsupervised ? 1u : 0u) | (s.framesUnsteady ? 2u : 0u) | (s.fallingBehind ? 4u : 0u);
  changed = changed || drawnRunKinds != run;
  drawnRunKinds = run;
  if (changed) ++alertLinesVersion;
}

unsigned int shownRobots(unsigned int numRobots) {
  if (numRobots == 0) return 1;
  return numRobots < static_cast<unsigned int>(kMaxRobots) ? numRobots
                                                            : static_cast<unsigned int>(kMaxRobots);
}

ULONGLONG lastRedraw64 = 0;
bool redrawnYet = false;
// A redraw was held back by the rate since the last one.
bool redrawHeldBack = false;
// How often an alert's elapsed time changes on screen [ms].
const ULONGLONG kAlertTickMs = 100;

}  // namespace

ULONGLONG tenthsShownFor(ULONGLONG ms) {
  const ULONGLONG down = ms / 100;
  const ULONGLONG rest = ms % 100;
  if (rest != 50) return rest < 50 ? down : down + 1;
  // seconds * 1000 - ms, exactly: its sign says on which side of the half the
  // double lies.
  const double seconds = static_cast<double>(ms) / 1000.0;
  const double excess = std::fma(seconds, 1000.0, -static_cast<double>(ms));
  if (excess > 0.0) return down + 1;
  if (excess < 0.0) return down;
  return down % 2 == 0 ? down : down + 1;
}

void printOnTerminal(int id) {
  if (id < 0 || id >= kMaxRobots) return;
  ULONGLONG now64 = 0;
  updateTime(nullptr, nullptr, &now64);
  drawScreen(id, 1, now64);
}

void printStatusScreen(unsigned int numRobots, ULONGLONG now64) {
  drawScreen(0, shownRobots(numRobots), now64);
  noteAlertLines(collected);
}

unsigned long statusAlertLinesVersion() { return alertLinesVersion; }

void statusScreenExec(unsigned int numRobots, ULONGLONG now64) {
  // A clock set back makes the difference huge: the screen is redrawn.
  if (redrawnYet && diffTimeMilliseconds(lastRedraw64, now64) < kStatusRedrawPeriodMs) {
    redrawHeldBack = true;
    return;
  }
  statusScreenDrawNow(numRobots, now64);
}

ULONGLONG statusScreenMsUntilDue(ULONGLONG now64) {
  if (!redrawnYet) return 0;
  const ULONGLONG since = elapsedMilliseconds(lastRedraw64, now64);
  const ULONGLONG period = redrawHeldBack ? kStatusRedrawPeriodMs : alertsShown ? kAlertTickMs : 0;
  if (period == 0) return ~0ULL;
  return since >= period ? 0 : period - since;
}

void statusScreenDrawNow(unsigned int numRobots, ULONGLONG now64) {
  printStatusScreen(numRobots, now64);
  lastRedraw64 = now64;
  redrawnYet = true;
  redrawHeldBack = false;
}

void invalidateStatusScreen() { lastDrawnValid = false; }

void setStatusScreenNotes(const std::vector<std::string>& lines) {
  if (lines != screenNotes) screenNotes = lines;
}

void statusAlerts(unsigned int numRobots, ULONGLONG now64, std::vector<StatusAlert>* alerts) {
  alerts->clear();
  const unsigned int count = shownRobots(numRobots);
  RobotShown r;
  for (unsigned int k = 0; k < count && k < numRobots; ++k) {
    collectRobot(static_cast<int>(k), now64, &r);
    eachAlert(static_cast<int>(k), r, [alerts](const char* key, const char* text) {
      alerts->push_back(StatusAlert{key, text});
    });
  }
  if (!radioSupervised()) alerts->push_back(StatusAlert{"radio_unsupervised", kUnsupervisedText});
  FrameTimingSummary frames;
  char text[256];
  if (framesUnsteady(now64, &frames) && formatFramesUnsteady(text, sizeof text, frames) > 0) {
    alerts->push_back(StatusAlert{"frames_unsteady", text});
  }
  ULONGLONG callsMs = 0;
  if (controlFallingBehind(now64, &callsMs) && formatFallingBehind(text, sizeof text, callsMs) > 0) {
    alerts->push_back(StatusAlert{"control_behind", text});
  }
}
