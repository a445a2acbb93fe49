// What the controller does when what it relies on stops coming: the robot's own
// tracking reports (watchdog), the radio link's confirmations, and an output that
// takes nothing. Fake clock, fake tracking receive, recording radio. The output that
// takes nothing is a POSIX pipe: that test is in OutputFullTest.cpp.
#include <cstdint>
#include <cstdio>
#include <string>

#include "ControllerTestState.h"
#include "LoopDeadline.h"
#include "RadioLinkMonitor.h"
#include "RobotRadio.h"
#include "RobotStop.h"
#include "StatusScreen.h"
#include "TrackingWait.h"
#include "TrackingWatchdog.h"

namespace {

using fake_radio::callsStartingWith;

// One pass of the main loop as far as the robot's safety goes.
void mainLoopPass() {
  positionControlExec();
  trackingWatchdogExec();
  radioLinkExec();
}

std::string drawScreen() {
  testing::internal::CaptureStdout();
  printOnTerminal(0);
  return testing::internal::GetCapturedStdout();
}

class LossTest : public OneRobotCycleTest {
 protected:
  // Robot 0 far from its target, so the wheel law drives it.
  void SetUp() override {
    OneRobotCycleTest::SetUp();
    placeRobot(400, 400, 90);
  }
  // A frame in which the robot's particle is reported where it stands.
  void frameWithRobot() {
    transport.queueParticle(0, trackingClient.xPos[0], trackingClient.yPos[0]);
    mainLoopPass();
  }
  // A frame of another particle only: frame lines come, the robot is not in them.
  void frameWithoutRobot() {
    transport.queueParticle(5, 10.0, 10.0);
    mainLoopPass();
  }
  bool wheelsStoppedLast() const {
    return fake_radio::commandsOf(kAddress).left == 0 && fake_radio::commandsOf(kAddress).right == 0;
  }
};

// The robot is stopped once more than 450 ms passed without its report, whether
// bytes keep coming (other particles) or nothing comes at all, and it is driven
// again as soon as it is reported.
TEST_F(LossTest, UnseenFor450MsStopsTheWheelsAndASightingDrivesOn) {
  struct Row {
    const char* name;
    bool otherParticlesArrive;
  };
  for (const Row& row : {Row{"stream stalled", false}, Row{"only other particles", true}}) {
    SCOPED_TRACE(row.name);
    SetUp();
    frameWithRobot();
    ASSERT_FALSE(wheelsStoppedLast());
    for (int ms = 0; ms < 450; ms += 50) {
      clock.advanceMs(50);
      row.otherParticlesArrive ? frameWithoutRobot() : mainLoopPass();
    }
    EXPECT_FALSE(robotTrackingLost(0)) << "exactly 450 ms is not yet lost";
    clock.advanceMs(1);
    row.otherParticlesArrive ? frameWithoutRobot() : mainLoopPass();
    EXPECT_TRUE(robotTrackingLost(0));
    EXPECT_TRUE(wheelsStoppedLast());
    EXPECT_EQ(lspeed[0], 0);

    // Data keep coming without the robot: the cycle keeps the wheels at 0 and does
    // not judge an arrival from the stale pose.
    placeRobot(225, 175, 90);  // stale pose right on the target
    clock.advanceMs(100);
    frameWithoutRobot();
    EXPECT_TRUE(wheelsStoppedLast());
    EXPECT_EQ(targetReached[0], 0);

    placeRobot(400, 400, 90);
    clock.advanceMs(100);
    frameWithRobot();
    EXPECT_FALSE(robotTrackingLost(0));
    EXPECT_FALSE(wheelsStoppedLast()) << "control resumes by itself";
    TearDown();
  }
}

// The watchdog must never fire in normal running: any camera from 5 frames a second
// up reports the robot well within 450 ms, even with a frame dropped at 5 frames a
// second (400 ms), while a slower feed (or one that stops) trips it.
TEST_F(LossTest, FiresOnlyWhenFramesAreFurtherApartThan450Ms) {
  struct Row {
    int framePeriodMs;
    bool fires;
  };
  for (const Row& row : {Row{2, false}, Row{33, false}, Row{200, false}, Row{400, false},
                         Row{450, false}, Row{470, true}}) {
    SCOPED_TRACE(row.framePeriodMs);
    SetUp();
    bool fired = false;
    // Main-loop passes every 1 ms (the loop wakes at least every 20 ms), a frame
    // every framePeriodMs, over 3 s.
    for (int ms = 1; ms <= 3000; ++ms) {
      clock.advanceMs(1);
      if (ms % row.framePeriodMs == 0) {
        frameWithRobot();
      } else {
        trackingWatchdogExec();
      }
      fired = fired || robotTrackingLost(0);
    }
    EXPECT_EQ(fired, row.fires);
    TearDown();
  }
}

// Identification and calibration read the stream in their own phases: a robot seen
// there is seen, so the control cycle does not start by stopping it.
TEST_F(LossTest, ReportsReadInATimedPhaseCountAsSightings) {
  clock.advanceMs(400);
  transport.queueParticle(0, 400, 400);
  runTimedPhase(200, {});  // sees the robot at 400 ms, ends past 600 ms
  trackingWatchdogExec();
  EXPECT_FALSE(robotTrackingLost(0));
}

// The library reports delivery: the main loop asks it, without waiting, when the
// robot last confirmed; a lost link shows with how long since, and the next answer
// after it is back clears the alert.
TEST_F(LossTest, RadioSilenceIsShownFromTheLibrarysAnswerAndClearedWhenTheLinkConfirmsAgain) {
  frameWithRobot();
  drawScreen();
  fake_radio::setLinkDown(true);
  for (int k = 0; k < 3; ++k) {
    clock.advanceMs(250);
    frameWithRobot();
  }
  EXPECT_TRUE(callsStartingWith("waitForUpdate(").empty()) << "the main loop never waits on the link";
  std::string screen = drawScreen();
  EXPECT_NE(screen.find("Radio: robot 0 (address 3456) has not confirmed commands for 0.8 s "
                        "(0 timeouts)"),
            std::string::npos)
      << screen;

  fake_radio::setLinkDown(false);
  clock.advanceMs(250);
  frameWithRobot();
  screen = drawScreen();
  EXPECT_EQ(screen.find("Radio:"), std::string::npos) << screen;
  // The alert's line is erased, not left standing under the screen: the four lines
  // and one erased line.
  std::size_t lineEnds = 0;
  for (std::size_t at = screen.find("\r\n"); at != std::string::npos; at = screen.find("\r\n", at + 2))
    ++lineEnds;
  EXPECT_EQ(lineEnds, 5u) << screen;
}

// Three robots, only the first of which the radio reaches, driven for a second: the
// main loop makes no wait in any supervision, and what is known of each link
// follows from what the library can say.
TEST_F(LossTest, TheMainLoopNeverWaitsAndEachSupervisionKnowsWhatItsLibraryCanSay) {
  struct Row {
    RadioSupervision supervision;
    bool unconfirmed[3];     // radioLinkUnconfirmed after 1 s
    bool neverConfirmed[3];  // radioLinkNeverConfirmed
  };
  const Row rows[] = {
      // Only the query tells, and it says 3457 and 3458 never confirmed.
      {RadioSupervision::Reports, {false, true, true}, {false, true, true}},
      // No wait failed, so no alarm; nor has any wait confirmed yet.
      {RadioSupervision::WaitResult, {false, false, false}, {true, true, true}},
      // Nothing is known: no alarm, and no claim either way.
      {RadioSupervision::Off, {false, false, false}, {false, false, false}},
  };
  int addresses[3] = {3456, 3457, 3458};
  for (const Row& row : rows) {
    SCOPED_TRACE(static_cast<int>(row.supervision));
    SetUp();
    setRadioSupervision(row.supervision);
    numRobotsToControl = 3;
    for (int i = 0; i < 3; ++i) robotAddress[i] = initAddress[i] = addresses[i];
    ULONGLONG start64 = 0;
    updateTime(nullptr, nullptr, &start64);
    resetRadioLinkMonitor(start64);
    fake_radio::serveOnlyListed(true);
    setRobotAddresses(addresses, 1);  // only 3456 is reached
    fake_radio::calls().clear();
    for (int pass = 0; pass < 10; ++pass) {
      clock.advanceMs(100);
      frameWithRobot();
    }
    EXPECT_TRUE(callsStartingWith("waitForUpdate(").empty());
    ULONGLONG now64 = 0;
    updateTime(nullptr, nullptr, &now64);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(radioLinkUnconfirmed(addresses[i], now64, nullptr), row.unconfirmed[i]) << addresses[i];
      EXPECT_EQ(radioLinkNeverConfirmed(addresses[i]), row.neverConfirmed[i]) << addresses[i];
    }
  }
}

// --radio-supervision on with a library without the marker: the controller's own
// waits (a step's halt here) are all that tell, and a failed one raises the alarm
// with its timeout counted.
TEST_F(LossTest, WithTheWaitResultTrustedAFailedHaltRaisesTheAlarm) {
  setRadioSupervision(RadioSupervision::WaitResult);
  frameWithRobot();
  stopAllRobotWheels();  // confirmed
  EXPECT_FALSE(radioLinkNeverConfirmed(kAddress));
  fake_radio::setLinkDown(true);
  clock.advanceMs(900);
  frameWithRobot();
  ULONGLONG now64 = 0;
  updateTime(nullptr, nullptr, &now64);
  EXPECT_FALSE(radioLinkUnconfirmed(kAddress, now64, nullptr)) << "no wait has failed yet";
  stopAllRobotWheels();  // times out
  ULONGLONG forMs = 0;
  EXPECT_TRUE(radioLinkUnconfirmed(kAddress, now64, &forMs));
  EXPECT_EQ(forMs, 900u);
  EXPECT_EQ(radioLinkTimeouts(kAddress), 1u);
}

// Unsupervised, the screen says so once, whatever the number of robots, and shows no
// radio alarm: nothing the library says is known to mean anything.
TEST_F(LossTest, AnUnsupervisedLinkIsSaidOnceOnTheScreenAndRaisesNoAlarm) {
  setRadioSupervision(RadioSupervision::Off);
  numRobotsToControl = 3;
  for (int i = 0; i < 3; ++i) robotAddress[i] = initAddress[i] = 3456 + i;
  fake_radio::setLinkDown(true);
  clock.advanceMs(2000);
  ULONGLONG now64 = 0;
  updateTime(nullptr, nullptr, &now64);
  testing::internal::CaptureStdout();
  printStatusScreen(3, now64);
  const std::string screen = testing::internal::GetCapturedStdout();
  const std::string line = "Radio link not supervised: commands are sent, none is confirmed";
  const std::size_t at = screen.find(line);
  ASSERT_NE(at, std::string::npos) << screen;
  EXPECT_EQ(screen.find(line, at + 1), std::string::npos) << screen;
  EXPECT_EQ(screen.find("Radio:"), std::string::npos) << screen;
}

TEST_F(LossTest, TheScreenSaysTrackingIsLostAndForHowLong) {
  frameWithRobot();
  clock.advanceMs(1250);
  mainLoopPass();
  const std::string screen = drawScreen();
  EXPECT_NE(screen.find("Tracking lost: robot 0 not seen for 1.2 s; wheels stopped until "
                              "it is seen again"),
            std::string::npos)
      << screen;
}

// The main loop reads its clock once per pass and then asks the link, which stamps a
// confirmation with a later reading. However the clock moves inside the link's
// answer, a working link never shows as silent: not on the screen drawn with the
// pass's reading, not with a reading taken after the answer.
TEST_F(LossTest, AWorkingLinkNeverRaisesTheRadioAlarmWhateverOrderTheClockIsReadIn) {
  for (const std::int64_t msInsideTheAnswer : {0, 1, 7, 120}) {
    SCOPED_TRACE(msInsideTheAnswer);
    SetUp();
    fake_radio::setHook([&](const std::string& call) {
      if (call.rfind("waitForUpdate(", 0) == 0) clock.advanceMs(msInsideTheAnswer);
    });
    for (int pass = 0; pass < 40; ++pass) {
      clock.advanceMs(50);
      transport.queueParticle(0, trackingClient.xPos[0], trackingClient.yPos[0]);
      positionControlExec();
      ULONGLONG passNow64 = 0;
      updateTime(nullptr, nullptr, &passNow64);
      trackingWatchdogExec(passNow64);
      radioLinkExec(passNow64);
      ULONGLONG afterNow64 = 0;
      updateTime(nullptr, nullptr, &afterNow64);
      for (const ULONGLONG now64 : {passNow64, afterNow64}) {
        EXPECT_FALSE(radioLinkUnconfirmed(kAddress, now64, nullptr)) << "pass " << pass;
        testing::internal::CaptureStdout();
        printStatusScreen(1, now64);
        const std::string screen = testing::internal::GetCapturedStdout();
        ASSERT_EQ(screen.find("Radio:"), std::string::npos) << "pass " << pass << ": " << screen;
      }
    }
    EXPECT_EQ(radioLinkTimeouts(kAddress), 0u);
    fake_radio::setHook({});
  }
}

// Setting the system's time an hour either way mid-run moves no stop: the watchdog
// still stops the robot 450 ms after its last report, not before, and the step still
// comes after four whole seconds.
TEST_F(LossTest, ACalendarJumpOfAnHourMovesNoStop) {
  for (const std::int64_t jumpMs : {3600000LL, -3600000LL}) {
    SCOPED_TRACE(jumpMs);
    SetUp();
    frameWithRobot();
    clock.jumpCalendarMs(jumpMs);
    clock.advanceMs(450);
    mainLoopPass();
    EXPECT_FALSE(robotTrackingLost(0)) << "stopped early";
    clock.advanceMs(1);
    mainLoopPass();
    EXPECT_TRUE(robotTrackingLost(0)) << "stopped late";

    SetUp();
    const unsigned char startIndex = patternIndex[0];
    clock.jumpCalendarMs(jumpMs);
    clock.advanceMs(3999);
    frameWithRobot();
    EXPECT_EQ(patternIndex[0], startIndex) << "stepped early";
    clock.advanceMs(1);
    frameWithRobot();
    EXPECT_NE(patternIndex[0], startIndex) << "stepped late";
  }
}

// The main loop sleeps until the first check falls due: the watchdog 451 ms after
// the robot's last report (it stops at more than 450), the radio check 100 ms after
// the last, a redraw the rate held back at the end of its 100 ms, an alert's
// count every 100 ms; the radio check and the screen up to 40 ms late, when the next
// frame's pass runs them; never longer than kMaxIdleWaitMs.
TEST_F(LossTest, TheLoopWaitsUntilTheFirstCheckFallsDue) {
  ULONGLONG t = 0;
  const auto at = [&](ULONGLONG ms) { return t + ms * 10000; };
  frameWithRobot();
  updateTime(nullptr, nullptr, &t);
  resetRadioLinkMonitor(t);
  EXPECT_EQ(trackingWatchdogMsUntilDue(t), 451u);
  EXPECT_EQ(trackingWatchdogMsUntilDue(at(300)), 151u);
  EXPECT_EQ(trackingWatchdogMsUntilDue(at(451)), 0u);
  EXPECT_EQ(radioLinkMsUntilDue(at(40)), 60u);
  EXPECT_EQ(radioLinkMsUntilDue(at(110)), 0u);
  setRadioSupervision(RadioSupervision::WaitResult);
  EXPECT_EQ(radioLinkMsUntilDue(at(110)), ~0ULL) << "only a library that reports is asked";
  setRadioSupervision(RadioSupervision::Reports);

  testing::internal::CaptureStdout();
  statusScreenDrawNow(1, t);
  EXPECT_EQ(statusScreenMsUntilDue(at(10)), ~0ULL) << "nothing held back, no alert";
  statusScreenExec(1, at(10));  // held back by the rate
  EXPECT_EQ(statusScreenMsUntilDue(at(10)), 90u);
  EXPECT_EQ(statusScreenMsUntilDue(at(100)), 0u);
  EXPECT_EQ(msUntilNextCheck(at(10)), 90 + 40);
  statusScreenExec(1, at(100));
  EXPECT_EQ(statusScreenMsUntilDue(at(100)), ~0ULL);
  EXPECT_EQ(msUntilNextCheck(at(100)), 40) << "the radio check is due, and may wait a frame";
  EXPECT_EQ(msUntilFirstDue(0, 0, 0), 0) << "the watchdog waits for nothing";

  trackingWatchdogExec(at(460));  // the robot is lost: its alert counts up
  resetRadioLinkMonitor(at(460));
  statusScreenDrawNow(1, at(460));
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(trackingWatchdogMsUntilDue(at(460)), kNothingDueMs);
  EXPECT_EQ(statusScreenMsUntilDue(at(500)), 60u);
  EXPECT_EQ(msUntilFirstDue(kNothingDueMs, kNothingDueMs, kNothingDueMs), kMaxIdleWaitMs);
}

}  // namespace
