// The operator's status screen, redrawn in place after every control cycle: the four
// lines of robot, target, rate and keys, then one line for each fault that holds the
// robot (its tracking lost, its radio link silent).
#include <cstdio>
#include <cstring>

#include "PositionController.h"
#include "RadioLinkMonitor.h"
#include "Terminal.h"
#include "TrackingWatchdog.h"

namespace {

// Four lines and two alert lines; even DBL_MAX values printed with %f (about 313
// characters each, five of them) fit, so the text is never cut.
const std::size_t kScreenSize = 4096;

char lastScreen[kScreenSize];
bool lastScreenValid = false;
// Lines on the console from the last draw, so that alert lines no longer shown are
// erased.
int linesOnConsole = 0;

int formatScreen(char* out, std::size_t size, int id) {
  return std::snprintf(out, size,
                       "Robot: id=%4d, address=%4d, x=%6.2f, y=%6.2f, theta=%6.2f, batt=%3d%%, "
                       "l=%+3d, r=%+3d\r\n"
                       "Target: x=%4d, y=%4d, dist=%7.2f, rotToTarget=%6.2f\r\n"
                       "Controller freq =%3.0f Hz\r\n"
                       "q=quit, space=reinit\r\n",
                       id, robotAddress[id], trackingClient.xCenter[id], trackingClient.yCenter[id],
                       trackingClient.estOrient[id], static_cast<int>(batteryLevel[id]), lspeed[id],
                       rspeed[id], targetX[id], targetY[id], distToTarget[id], rotToTarget[id],
                       controllerFreq);
}

// Appends the alert lines of robot id at out + used; returns the new length.
std::size_t appendAlerts(char* out, std::size_t used, std::size_t size, int id) {
  ULONGLONG now64 = 0;
  updateTime(nullptr, nullptr, &now64);
  const unsigned int robot = static_cast<unsigned int>(id);
  if (robotTrackingLost(robot)) {
    const int n = std::snprintf(out + used, size - used,
                                "Tracking lost: robot %d not seen for %.1f s; wheels stopped "
                                "until it is seen again\r\n",
                                id, static_cast<double>(msSinceRobotSeen(robot, now64)) / 1000.0);
    if (n > 0 && static_cast<std::size_t>(n) < size - used) used += static_cast<std::size_t>(n);
  }
  ULONGLONG silentMs = 0;
  if (radioLinkUnconfirmed(robotAddress[id], now64, &silentMs)) {
    const int n = std::snprintf(out + used, size - used,
                                "Radio: robot %d (address %d) has not confirmed commands for "
                                "%.1f s (%u timeouts)\r\n",
                                id, robotAddress[id], static_cast<double>(silentMs) / 1000.0,
                                radioLinkTimeouts(robotAddress[id]));
    if (n > 0 && static_cast<std::size_t>(n) < size - used) used += static_cast<std::size_t>(n);
  }
  return used;
}

}  // namespace

void printOnTerminal(int id) {
  char screen[kScreenSize];
  const int length = formatScreen(screen, sizeof screen, id);
  if (length < 0) return;
  appendAlerts(screen, static_cast<std::size_t>(length), sizeof screen, id);
  // The main loop redraws without pause; writing an unchanged screen again would only
  // flood the terminal (or the file standard output goes to).
  if (lastScreenValid && std::strcmp(screen, lastScreen) == 0) return;

  // Standard output that cannot take the screen now (a pipe nobody reads, a stalled
  // remote terminal) must not hold up the control loop: the screen is skipped and
  // drawn in full once the output takes it again.
  terminal::beginNonBlockingOutput();
  // Not cleared: the new text overwrites the old in place. The fixed field widths
  // keep the columns still, but a value wider than its field (rotToTarget -104.26
  // after -94.43, say) would leave its last characters behind, showing a number
  // that was never computed; so the rest of each line is erased before its end.
  curPos(0, 0);
  int lines = 0;
  const char* line = screen;
  while (const char* end = std::strstr(line, "\r\n")) {
    std::fwrite(line, 1, static_cast<std::size_t>(end - line), stdout);
    clearLineRest();
    std::fputs("\r\n", stdout);
    line = end + 2;
    ++lines;
  }
  // Alert lines of the last draw that no longer hold.
  for (int k = lines; k < linesOnConsole; ++k) {
    clearLineRest();
    std::fputs("\r\n", stdout);
  }
  const bool drawn = terminal::endNonBlockingOutput();
  if (!drawn) {
    lastScreenValid = false;
    if (lines > linesOnConsole) linesOnConsole = lines;
    return;
  }
  std::memcpy(lastScreen, screen, sizeof screen);
  lastScreenValid = true;
  linesOnConsole = lines;
}

void invalidateStatusScreen() { lastScreenValid = false; }
