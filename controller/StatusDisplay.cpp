// The operator's four-line status screen, redrawn in place after every control cycle.
#include <cstdio>
#include <cstring>

#include "PositionController.h"

namespace {

// Four lines; even DBL_MAX values printed with %f (about 313 characters each, five
// of them) fit, so the text is never cut.
const std::size_t kScreenSize = 4096;

char lastScreen[kScreenSize];
bool lastScreenValid = false;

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

}  // namespace

void printOnTerminal(int id) {
  // The main loop redraws without pause; writing an unchanged screen again would only
  // flood the terminal (or the file standard output goes to).
  char screen[kScreenSize];
  const int length = formatScreen(screen, sizeof screen, id);
  if (length < 0) return;
  if (lastScreenValid && std::strcmp(screen, lastScreen) == 0) return;
  std::memcpy(lastScreen, screen, sizeof screen);
  lastScreenValid = true;

  // Not cleared: the new text overwrites the old in place. The fixed field widths
  // keep the columns still, but a value wider than its field (rotToTarget -104.26
  // after -94.43, say) would leave its last characters behind, showing a number
  // that was never computed; so the rest of each line is erased before its end.
  curPos(0, 0);
  const char* line = screen;
  while (const char* end = std::strstr(line, "\r\n")) {
    std::fwrite(line, 1, static_cast<std::size_t>(end - line), stdout);
    clearLineRest();
    std::fputs("\r\n", stdout);
    line = end + 2;
  }
  std::fflush(stdout);
}

void invalidateStatusScreen() { lastScreenValid = false; }
