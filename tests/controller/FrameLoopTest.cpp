// The frame loop in fake time: one clock reading per pass, one control cycle per
// frame on the newest data, no robot moved by an old frame, and a radio call that
// hangs named and answered.
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "ClockSource.h"
#include "ControllerTestState.h"
#include "FrameAge.h"
#include "FrameCycle.h"
#include "InputWait.h"
#include "FrameLoop.h"
#include "RadioCallMark.h"
#include "RadioCallWatch.h"
#include "RadioLinkMonitor.h"
#include "Shutdown.h"
#include "StatusScreen.h"
#include "StdinPipe.h"
#include "Terminal.h"

namespace {

const int kSecondAddress = 3457;

// One frame as the tracking server sends it; particles (id, x, y).
struct Spot {
  int id;
  double x, y;
};
std::string frameText(int number, const std::vector<Spot>& spots) {
  std::string text = "$STEP_START\r\n$FRAMENUMBER," + std::to_string(number) + "\r\n";
  char line[96];
  for (const Spot& s : spots) {
    std::snprintf(line, sizeof line, "$PARTICLE,%d,%.2f,%.2f\r\n", s.id, s.x, s.y);
    text += line;
  }
  return text + "$STEP_STOP\r\n";
}

class FrameLoopTest : public OneRobotCycleTest {
 protected:
  void SetUp() override {
    OneRobotCycleTest::SetUp();
    // Reported where it stands, its heading stays: wheels 47, 61.
    placeRobot(125, 175, 315);
    // As a socket: a receive returns all that has come.
    transport.setCoalescing(true);
    // The loop's waits return at once: only the tests move the clock.
    input_wait::setWaitSource([this](input_wait::NativeSocket, bool, int) {
      return transport.wait(0);
    });
    ::testing::internal::CaptureStdout();  // the status screen
  }
  void TearDown() override {
    // The failures were written there too.
    const std::string out = ::testing::internal::GetCapturedStdout();
    if (HasFailure()) std::fputs(out.c_str(), stdout);
    OneRobotCycleTest::TearDown();
  }
  void addSecondRobot() {
    numRobotsToControl = 2;
    robotAddress[1] = initAddress[1] = kSecondAddress;
    targetX[1] = 425;
    targetY[1] = 325;
  }
  StdinPipe keys;
};

TEST_F(FrameLoopTest, APassReadsTheClockOnceWithOrWithoutAFrame) {
  // The clock reads of the loop itself; the fake radio's own reads (inside a call)
  // do not count.
  int reads = 0;
  clock_source::setMonotonicMillisSource([&] {
    if (radio_call_mark::current().operation == radio_call_mark::kNoCall) ++reads;
    return static_cast<std::int64_t>(clock.intervalTicks() / 10000);
  });
  FrameLoop loop(1);
  for (const bool withFrame : {true, false, true}) {
    SCOPED_TRACE(withFrame ? "a frame" : "no frame");
    if (withFrame) transport.queue(frameText(1, {{0, 125, 175}}));
    reads = 0;
    ASSERT_TRUE(loop.pass());
    EXPECT_EQ(reads, 1);
    clock.advanceMs(40);
  }
}

TEST_F(FrameLoopTest, OneCycleForEachFrameHoweverItIsCutIntoReceives) {
  const std::string frame = frameText(7, {{0, 125, 175}, {5, 300, 300}});
  struct Cut {
    const char* name;
    std::vector<std::size_t> at;  // where the frame is cut
    bool onePass;                 // all pieces arrive before the pass
  } cuts[] = {{"whole", {}, true},
              {"in three, one pass", {10, 40}, true},
              {"in three, a pass each", {10, 40}, false},
              {"cut in its last line", {frame.size() - 3}, false}};
  for (const Cut& cut : cuts) {
    SCOPED_TRACE(cut.name);
    fake_radio::calls().clear();
    FrameLoop loop(1);
    std::vector<std::string> pieces;
    std::size_t from = 0;
    for (const std::size_t at : cut.at) {
      pieces.push_back(frame.substr(from, at - from));
      from = at;
    }
    pieces.push_back(frame.substr(from));
    for (const std::string& piece : pieces) {
      transport.queue(piece);
      if (!cut.onePass) {
        ASSERT_TRUE(loop.pass());
      }
    }
    if (cut.onePass) {
      ASSERT_TRUE(loop.pass());
    }
    ASSERT_TRUE(loop.pass());  // nothing new: no command
    EXPECT_EQ(fake_radio::callsStartingWith("setLeftSpeed(3456,47)").size(), 1u);
    clock.advanceMs(40);
  }
}

TEST_F(FrameLoopTest, ABacklogOfTwentyFramesGivesOneCycleForTheNewest) {
  FrameLoop loop(1);
  for (int k = 0; k < 20; ++k) transport.queue(frameText(k + 1, {{0, 100.0 + k, 175}}));
  ASSERT_TRUE(loop.pass());
  EXPECT_EQ(fake_radio::callsStartingWith("setLeftSpeed(").size(), 1u);
  EXPECT_EQ(fake_radio::callsStartingWith("setRightSpeed(").size(), 1u);
  EXPECT_DOUBLE_EQ(trackingClient.xPos[0], 119.0);
  EXPECT_EQ(trackingClient.mFrameNumber, 20);
}

TEST_F(FrameLoopTest, TheWheelsGoOutOnceTheNewestFrameReportedTheRobotsBeforeTheRestIsParsed) {
  FrameLoop loop(1);
  transport.queue(frameText(1, {{0, 125, 175}, {5, 300, 300}}));
  ASSERT_TRUE(loop.pass());  // a stream that sends STEP_STOP
  std::vector<double> otherAtWheels;
  fake_radio::setHook([&](const std::string& call) {
    if (call.rfind("setLeftSpeed(", 0) == 0) otherAtWheels.push_back(trackingClient.xPos[5]);
  });
  clock.advanceMs(33);
  transport.queue(frameText(2, {{0, 126, 175}, {5, 310, 300}}));
  ASSERT_TRUE(loop.pass());
  EXPECT_EQ(otherAtWheels, std::vector<double>{300.0});  // particle 5's line came later
  EXPECT_DOUBLE_EQ(trackingClient.xPos[5], 310.0);      // and was parsed after them
}

TEST_F(FrameLoopTest, AFrameOlderThanTheLimitWhenItsCommandGoesOutMovesNoRobot) {
  addSecondRobot();
  // Robot 0's wheel commands take 400 ms, as the watcher's clock sees it.
  bool slow = true;
  fake_radio::setHook([&](const std::string& call) {
    if (!slow || call.rfind("setRightSpeed(3456,", 0) != 0) return;
    clock.advanceMs(400);
    radio_call_watch::observe(static_cast<std::int64_t>(clock.intervalTicks() / 10000));
  });
  FrameLoop loop(2);
  const std::vector<Spot> both = {{0, 125, 175}, {1, 325, 325}};
  transport.queue(frameText(1, both));
  ASSERT_TRUE(loop.pass());
  EXPECT_EQ(fake_radio::commandsOf(kAddress).left, 47);  // fresh when it went out
  EXPECT_EQ(fake_radio::commandsOf(kSecondAddress).left, 0);
  EXPECT_EQ(fake_radio::commandsOf(kSecondAddress).right, 0);
  EXPECT_EQ(lspeed[1], 0);
  ULONGLONG callsMs = 0;
  EXPECT_TRUE(controlFallingBehind(currTime64, &callsMs));
  EXPECT_GE(callsMs, 400u);

  // The calls are fast again: the next frame drives both.
  slow = false;
  clock.advanceMs(40);
  transport.queue(frameText(2, both));
  ASSERT_TRUE(loop.pass());
  EXPECT_GT(fake_radio::commandsOf(kSecondAddress).left, 0);
}

TEST_F(FrameLoopTest, TheFallingBehindLineNamesTheTimeTheCallsTake) {
  addSecondRobot();
  fake_radio::setHook([&](const std::string& call) {
    if (call.rfind("setRightSpeed(3456,", 0) != 0) return;
    clock.advanceMs(410);
    radio_call_watch::observe(static_cast<std::int64_t>(clock.intervalTicks() / 10000));
  });
  FrameLoop loop(2);
  transport.queue(frameText(1, {{0, 125, 175}, {1, 325, 325}}));
  ASSERT_TRUE(loop.pass());
  invalidateStatusScreen();
  ::testing::internal::GetCapturedStdout();
  ::testing::internal::CaptureStdout();
  printStatusScreen(2, currTime64 + 10 * 10000ULL);
  const std::string screen = ::testing::internal::GetCapturedStdout();
  ::testing::internal::CaptureStdout();
  EXPECT_NE(screen.find("Control is falling behind: radio calls take 410 ms a pass"), std::string::npos) << screen;
}

TEST_F(FrameLoopTest, LedsAndReadBacksGoOutOnlyWhenTheyCarrySomethingNew) {
  FrameLoop loop(1);
  // 30 frames a second for 1 s; the LED fades in (one level a frame), the robot
  // drives by the same frame values.
  const int frames = 30;
  for (int k = 0; k < frames; ++k) {
    transport.queue(frameText(k + 1, {{0, 125, 175}}));
    ASSERT_TRUE(loop.pass());
    clock.advanceMs(33);
  }
  EXPECT_EQ(fake_radio::callsStartingWith("setLeftSpeed(").size(), static_cast<std::size_t>(frames));
  EXPECT_EQ(fake_radio::callsStartingWith("setRed(").size(), static_cast<std::size_t>(frames));  // 1 .. 30
  EXPECT_EQ(fake_radio::callsStartingWith("setGreen(").size(), 1u);  // 0, once
  EXPECT_EQ(fake_radio::callsStartingWith("setBlue(").size(), 1u);
  EXPECT_EQ(fake_radio::callsStartingWith("disableObstacleAvoidance(").size(), 1u);
  EXPECT_LE(fake_radio::callsStartingWith("getAllProximity(").size(), 11u);  // every 100 ms
  EXPECT_EQ(fake_radio::callsStartingWith("getBatteryPercent(").size(), 1u);
  // The camera heading alone reads no odometry.
  EXPECT_TRUE(fake_radio::callsStartingWith("getOdomTheta(").empty());
}

TEST_F(FrameLoopTest, AStepWaitsForItsStopsOnlyWhenTheLibraryCannotReportThem) {
  struct Row {
    RadioSupervision supervision;
    std::size_t waits;
  } rows[] = {{RadioSupervision::Reports, 0}, {RadioSupervision::WaitResult, 1}, {RadioSupervision::Off, 1}};
  for (const Row& row : rows) {
    SCOPED_TRACE(static_cast<int>(row.supervision));
    setRadioSupervision(row.supervision);
    fake_radio::calls().clear();
    FrameLoop loop(1);
    targetReached[0] = 1;  // arrived: the next frame steps
    allRobsReachDestFirstTime = 1;
    transport.queue(frameText(1, {{0, 125, 175}}));
    ASSERT_TRUE(loop.pass());
    EXPECT_EQ(fake_radio::callsStartingWith("waitForUpdate(").size(), row.waits);
    EXPECT_EQ(fake_radio::calls().at(0), "setLeftSpeed(3456,0)");
    clock.advanceMs(40);
  }
}

TEST_F(FrameLoopTest, TheReportRateCountsFromTheFirstFrameOfControl) {
  // Reports that piled up while identification ran are not the control's.
  trackingClient.packetCount[0] = 300;
  FrameLoop loop(1);
  for (int k = 0; k < 36; ++k) {
    transport.queue(frameText(k + 1, {{0, 125, 175}}));
    ASSERT_TRUE(loop.pass());
    clock.advanceMs(33);
  }
  EXPECT_NEAR(controllerFreq, 30.0, 1.5);
}

TEST_F(FrameLoopTest, AHungCallIsNamedWithItsRobotAndHowLongItHasRun) {
  addSecondRobot();
  radio_call_watch::publishRobotAddresses(robotAddress, 2);
  std::vector<radio_call_watch::Hang> seen;
  // Robot 1's setLeftSpeed does not return for 2.5 s; the watcher looks every 20 ms.
  fake_radio::setHook([&](const std::string& call) {
    if (call.rfind("setLeftSpeed(3457,", 0) != 0) return;
    for (int ms = 0; ms < 2500; ms += radio_call_watch::kWatchPeriodMs) {
      clock.advanceMs(radio_call_watch::kWatchPeriodMs);
      seen.push_back(radio_call_watch::observe(static_cast<std::int64_t>(clock.intervalTicks() / 10000)));
    }
  });
  FrameLoop loop(2);
  transport.queue(frameText(1, {{0, 125, 175}, {1, 325, 325}}));
  ASSERT_TRUE(loop.pass());
  ASSERT_FALSE(seen.empty());
  for (const radio_call_watch::Hang& hang : seen) EXPECT_EQ(hang.hung, hang.forMs > 500) << hang.forMs;
  EXPECT_EQ(radio_call_watch::hangLine(seen.back()),
            "Radio: the radio library has not returned from setLeftSpeed for robot 1 (address 3457) for 2.5 s");
  // Returned: nothing hangs.
  EXPECT_FALSE(radio_call_watch::observe(static_cast<std::int64_t>(clock.intervalTicks() / 10000)).hung);
}

// q, or a shutdown signal, while a call hangs ends the process: no stop can be sent,
// and the closing lines say so for every robot. The watcher runs on the real clock.
TEST(RadioCallWatchDeathTest, QOrASignalDuringAHangEndsTheProgram) {
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  const auto hangWith = [](bool quit) {
    StdinPipe keys;
    if (quit) keys.write("q");
    shutdown_request::clearForTest();
    if (!quit) shutdown_request::requestForTest(15);
    int addresses[] = {3456, 3457};
    radio_call_watch::publishRobotAddresses(addresses, 2);
    radio_call_watch::start();
    {
      const radio_call_mark::Scope hang(3, 3457);  // setLeftSpeed
      std::this_thread::sleep_for(std::chrono::seconds(30));
    }
    std::_Exit(0);
  };
  EXPECT_EXIT(hangWith(true), ::testing::ExitedWithCode(radio_call_watch::kHungQuitStatus),
              "Robot 0 \\(address 3456\\): its stop could not be sent.*\n"
              "Robot 1 \\(address 3457\\): its stop could not be sent \\(the radio library has not returned from "
              "setLeftSpeed\\); it may still be moving");
  EXPECT_EXIT(hangWith(false), ::testing::ExitedWithCode(128 + 15), "may still be moving");
}

}  // namespace
