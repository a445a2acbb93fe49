// The status screen of every robot: its bytes for three robots, the single robot's
// screen unchanged, the 40-line console's limit, drawing only on a change of what
// is shown, and the main loop's redraw rate.
#include <cstdio>
#include <string>
#include <vector>

#include "ControllerTestState.h"
#include "RadioLinkMonitor.h"
#include "ScreenBytes.h"
#include "StatusScreen.h"
#include "TrackingWatchdog.h"

namespace {

ULONGLONG now() {
  ULONGLONG t = 0;
  updateTime(nullptr, nullptr, &t);
  return t;
}

template <typename Draw>
std::string captured(Draw draw) {
  testing::internal::CaptureStdout();
  draw();
  return testing::internal::GetCapturedStdout();
}

std::string screenOf(unsigned int robots, ULONGLONG at) {
  return captured([&] { printStatusScreen(robots, at); });
}

// Robot i at (100 + i, 200 + i) heading 10 i, battery 90 - i, wheels +i and -i,
// target (225, 175) at 50.5 + i px and rotation -i.
void placeRobots(unsigned int count) {
  numRobotsToControl = count;
  for (unsigned int i = 0; i < count; ++i) {
    const int k = static_cast<int>(i);
    robotAddress[i] = 3456 + k;
    initAddress[i] = 3456 + k;
    trackingClient.xCenter[i] = 100 + k;
    trackingClient.yCenter[i] = 200 + k;
    trackingClient.estOrient[i] = 10 * k;
    batteryLevel[i] = 90 - i;
    lspeed[i] = k;
    rspeed[i] = -k;
    targetX[i] = 225;
    targetY[i] = 175;
    distToTarget[i] = 50.5 + k;
    rotToTarget[i] = -k;
  }
}

class AllRobotsScreenTest : public ControllerTest {
 protected:
  FakeClock clock;
  ULONGLONG start = 0;

  void SetUp() override {
    ControllerTest::SetUp();
    start = now();
    resetTrackingWatchdog(start);
    resetRadioLinkMonitor(start);
  }
  // Every robot seen and confirmed at the clock's now.
  void allWell(unsigned int count) {
    for (unsigned int i = 0; i < count; ++i) {
      ++trackingClient.reportSerial[i];
      waitForUpdateChecked(robotAddress[i]);
    }
    noteTrackingReports(now());
  }
};

TEST_F(AllRobotsScreenTest, ThreeRobotsAsBytes) {
  placeRobots(3);
  controllerFreq = 30.0;
  clock.advanceMs(1250);
  // Robot 1 not reported since the start: lost for 1.25 s. Robot 2's link never
  // confirmed since the start, and one ask timed out.
  ++trackingClient.reportSerial[0];
  ++trackingClient.reportSerial[2];
  noteTrackingReports(now());
  trackingWatchdogExec(now());
  waitForUpdateChecked(3456);
  waitForUpdateChecked(3457);
  fake_radio::setLinkDown(true);
  waitForUpdateChecked(3458);
  placeRobots(3);  // the watchdog stopped robot 1's wheels

  EXPECT_EQ(screenOf(3, now()),
            cursorHome() +
                drawnLine("Robot: id=   0, address=3456, x=100.00, y=200.00, theta=  0.00, batt= 90%, "
                          "l= +0, r= +0") +
                drawnLine("Target: x= 225, y= 175, dist=  50.50, rotToTarget=  0.00") +
                drawnLine("Controller freq = 30 Hz") + drawnLine("q=quit, space=reinit") +
                drawnLine("Robot  1: addr=3457 x=101.00 y=201.00 th= 10.00 batt= 89% l= +1 r= -1 "
                          "to  225, 175 dist=  51.50") +
                drawnLine("Tracking lost: robot 1 not seen for 1.2 s; wheels stopped until it is "
                          "seen again") +
                drawnLine("Robot  2: addr=3458 x=102.00 y=202.00 th= 20.00 batt= 88% l= +2 r= -2 "
                          "to  225, 175 dist=  52.50") +
                drawnLine("Radio: robot 2 (address 3458) has not confirmed commands for 1.2 s "
                          "(1 timeouts)"));
}

TEST_F(AllRobotsScreenTest, OneRobotIsTheSingleRobotScreenByteForByte) {
  placeRobots(1);
  controllerFreq = 29.6;
  clock.advanceMs(800);  // tracking lost and the radio silent: both alert lines
  trackingWatchdogExec(now());
  placeRobots(1);
  // Drawn once first, so that no longer screen of an earlier draw is erased below.
  captured([] { printOnTerminal(0); });
  invalidateStatusScreen();
  const std::string single = captured([] { printOnTerminal(0); });
  invalidateStatusScreen();
  EXPECT_EQ(screenOf(1, now()), single);
  EXPECT_NE(single.find("not seen for 0.8 s"), std::string::npos) << single;
  EXPECT_NE(single.find("commands for 0.8 s (0 timeouts)"), std::string::npos) << single;
}

// Sixty robots, every fifth with tracking lost and every seventh with a silent radio:
// the screen keeps to 39 lines of at most 100 columns and counts the rest.
TEST_F(AllRobotsScreenTest, WhatDoesNotFitTheConsoleIsCounted) {
  const unsigned int count = 60;
  placeRobots(count);
  clock.advanceMs(1000);
  for (unsigned int i = 0; i < count; ++i) {
    if (i % 5 != 0) ++trackingClient.reportSerial[i];
    if (i % 7 != 0) waitForUpdateChecked(robotAddress[i]);
  }
  noteTrackingReports(now());
  trackingWatchdogExec(now());
  placeRobots(count);

  const std::string screen = screenOf(count, now());
  // The lines without the cursor move and the erase sequences (the Windows body
  // writes neither into a file).
  const std::string erase = eraseRest();
  std::string text;
  std::size_t from = 0;
  for (std::size_t at = erase.empty() ? std::string::npos : screen.find(erase);
       at != std::string::npos; at = screen.find(erase, from)) {
    text += screen.substr(from, at - from);
    from = at + erase.size();
  }
  text += screen.substr(from);
  text.erase(0, cursorHome().size());
  int lines = 0;
  std::string last;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find("\r\n", at);
    ASSERT_NE(end, std::string::npos);
    last = text.substr(at, end - at);
    EXPECT_LE(last.size(), static_cast<std::size_t>(kConsoleColumns)) << last;
    ++lines;
    at = end + 2;
  }
  EXPECT_LE(lines, kStatusScreenLines);
  // Robot 0 takes 4 lines and 2 alerts, robots 1 .. 24 one line each and 7 alert
  // lines among them (lost: 5 10 15 20; silent: 7 14 21): 37 lines. Robot 25 and
  // its alert would leave no line for the count, which takes the 38th: 35 robots,
  // 25 .. 59, of which 7 lost (25 .. 55) and 5 silent (28 .. 56).
  EXPECT_EQ(lines, 38);
  EXPECT_NE(text.find("Robot 24:"), std::string::npos);
  EXPECT_EQ(text.find("Robot 25:"), std::string::npos);
  EXPECT_EQ(last, "... 35 more robots not shown: 7 with tracking lost, 5 with the radio silent");
}

TEST_F(AllRobotsScreenTest, DrawsOnlyWhenAShownValueChanges) {
  placeRobots(2);
  allWell(2);
  ASSERT_NE(screenOf(2, now()), "");
  struct Row {
    const char* change;
    void (*apply)();
    bool redrawn;
  } rows[] = {
      {"nothing", [] {}, false},
      {"below the shown precision", [] { trackingClient.xCenter[1] += 0.001; }, false},
      {"robot 1's x", [] { trackingClient.xCenter[1] += 0.01; }, true},
      {"rotation 0.0 to -0.0", [] { rotToTarget[0] = -0.0; }, true},
      {"-0.0 back to 0.0", [] { rotToTarget[0] = 0.0; }, true},
      {"the rate", [] { controllerFreq = 12.0; }, true},
      {"robot 1's battery", [] { batteryLevel[1] = 3; }, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.change);
    row.apply();
    EXPECT_EQ(screenOf(2, now()) != "", row.redrawn);
  }
}

// An alert's time counts as changed when its shown tenth does, not every millisecond.
TEST_F(AllRobotsScreenTest, AlertTimesRedrawByTheTenth) {
  placeRobots(1);
  clock.advanceMs(600);
  trackingWatchdogExec(now());
  placeRobots(1);
  const ULONGLONG t = now();
  const ULONGLONG ms = 10000;  // ticks
  EXPECT_NE(screenOf(1, t).find("for 0.6 s"), std::string::npos);
  EXPECT_EQ(screenOf(1, t + 40 * ms), "");  // 0.64 s: still 0.6
  const std::string later = screenOf(1, t + 51 * ms);
  EXPECT_NE(later.find("not seen for 0.7 s"), std::string::npos) << later;
}

// The MQTT client compares the alerts only when this version moves: when an alert
// line appears or clears for any robot, one the screen leaves out too, but not while
// a line's time counts up.
TEST_F(AllRobotsScreenTest, AlertLinesVersionMovesWhenALineAppearsOrClears) {
  const unsigned int count = 60;
  const unsigned int left = 50;  // below the screen's last line
  const ULONGLONG ms = 10000;    // ticks
  placeRobots(count);
  allWell(count);
  screenOf(count, now());
  const unsigned long calm = statusAlertLinesVersion();
  screenOf(count, now());
  EXPECT_EQ(statusAlertLinesVersion(), calm);

  clock.advanceMs(600);
  for (unsigned int i = 0; i < count; ++i) {
    if (i == left) continue;
    ++trackingClient.reportSerial[i];
    waitForUpdateChecked(robotAddress[i]);
  }
  noteTrackingReports(now());
  trackingWatchdogExec(now());
  const std::string lost = screenOf(count, now());
  EXPECT_EQ(lost.find("robot 50 not seen"), std::string::npos) << "robot 50 is shown";
  std::vector<StatusAlert> alerts;
  statusAlerts(count, now(), &alerts);
  std::vector<std::string> keys;
  for (const StatusAlert& a : alerts) keys.push_back(a.key);
  EXPECT_EQ(keys, (std::vector<std::string>{"tracking_lost/50", "radio_silent/50"}));
  const unsigned long appeared = statusAlertLinesVersion();
  EXPECT_NE(appeared, calm);
  screenOf(count, now() + 300 * ms);
  EXPECT_EQ(statusAlertLinesVersion(), appeared);

  allWell(count);
  trackingWatchdogExec(now());
  screenOf(count, now());
  EXPECT_NE(statusAlertLinesVersion(), appeared);
}

TEST_F(AllRobotsScreenTest, ShownTenthsAreWhatPrintfShows) {
  char printed[64];
  char fromTenths[64];
  for (ULONGLONG ms = 0; ms <= 200000; ++ms) {
    std::snprintf(printed, sizeof printed, "%.1f", static_cast<double>(ms) / 1000.0);
    std::snprintf(fromTenths, sizeof fromTenths, "%.1f", static_cast<double>(tenthsShownFor(ms)) / 10.0);
    ASSERT_STREQ(printed, fromTenths) << ms << " ms";
  }
}

// From the main loop the screen is redrawn at most every 100 ms, at the first pass
// that late; drawing now is never held back.
TEST_F(AllRobotsScreenTest, TheMainLoopRedrawsAtMostEvery100Ms) {
  placeRobots(1);
  allWell(1);
  const ULONGLONG ms = 10000;  // ticks
  const ULONGLONG t = now();
  const auto exec = [](ULONGLONG at) { return captured([&] { statusScreenExec(1, at); }); };
  ASSERT_NE(captured([&] { statusScreenDrawNow(1, t); }), "");
  lspeed[0] = 40;
  EXPECT_EQ(exec(t + 10 * ms), "");
  EXPECT_EQ(exec(t + 99 * ms), "");
  EXPECT_NE(exec(t + 100 * ms).find("l=+40"), std::string::npos);
  lspeed[0] = 41;
  EXPECT_EQ(exec(t + 180 * ms), "");
  EXPECT_NE(captured([&] { statusScreenDrawNow(1, t + 181 * ms); }).find("l=+41"), std::string::npos);
  // A clock set back does not hold the screen up.
  lspeed[0] = 42;
  EXPECT_NE(exec(t - 1000 * ms).find("l=+42"), std::string::npos);
}

}  // namespace
