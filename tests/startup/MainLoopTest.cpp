// The main loop's keys, driven at the seams: the scripted arena, the recording radio,
// fake time and a script of key samples.
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "InputWait.h"
#include "KeySource.h"
#include "MainLoop.h"
#include "MqttBridge.h"
#include "RemoteStop.h"
#include "RunConfig.h"
#include "SpinSweep.h"
#include "StartupFixture.h"

namespace {

using fake_radio::calls;

// The loop's passes that sample the keys, counted from 1 at each q sample (q is
// sampled before the space bar in a pass).
struct KeyScript {
  std::set<int> spacePasses;
  int quitPass = 0;
  // A stop latched as the loop begins and released at this pass (0: none).
  int stopLatchedUntilPass = 0;
};

// Both loops: one control cycle per frame (the default) and per receive (--cycle
// receive).
class MainLoopTest : public StartupTest, public ::testing::WithParamInterface<CycleMode> {
 protected:
  void SetUp() override {
    StartupTest::SetUp();
    runConfigForChange().cycle = GetParam();
  }
  void TearDown() override {
    runConfigForChange().cycle = CycleMode::Frame;
    key_source::setKeySampleSource({});
    StartupTest::TearDown();
  }

  // Starts the one robot, then runs the loop and the teardown with the keys of the
  // script; every wait of the loop also finds the keyboard readable. Returns the exit
  // status; callsBefore is the length of the call log when the loop began.
  int runWithKeys(const KeyScript& script) {
    oneSpinningRobot();
    int typed[1] = {3456};
    int status = -1;
    out = captureStdout([&] {
      if (startPositionController(typed, 1) != 0) return;
      input_wait::setWaitSource([this](input_wait::NativeSocket, bool watchKeyboard, int timeoutMs) {
        return transport.wait(timeoutMs) | (watchKeyboard ? input_wait::kKeyboardReadable : 0u);
      });
      key_source::setKeySampleSource([this, &script](char key) -> unsigned char {
        if (key == 'q') {
          if (++pass == script.stopLatchedUntilPass) remote_stop::release();
          return pass == script.quitPass ? 1 : 0;
        }
        return script.spacePasses.count(pass) != 0 ? 1 : 0;
      });
      if (script.stopLatchedUntilPass != 0) remote_stop::latch();
      callsBefore = calls().size();
      loopStartMs = clock.nowMs();
      reportsBefore = trackingClient.reportSerial[0];
      bool screenLeft = false;
      const RunEnd end = driveUntilStopped(1, &screenLeft);
      loopEndMs = clock.nowMs();
      robotReports = trackingClient.reportSerial[0] - reportsBefore;
      status = shutDown(typed, 1, end, screenLeft);
    });
    return status;
  }

  // The calls the loop and the teardown made.
  std::vector<std::string> loopCalls() const {
    return std::vector<std::string>(calls().begin() + static_cast<long>(callsBefore), calls().end());
  }

  // Identifications in the loop: each ends by handing the matched addresses to the
  // radio library.
  int identifications() const {
    int n = 0;
    for (const std::string& c : loopCalls()) n += c.rfind("setRobotAddresses(", 0) == 0 ? 1 : 0;
    return n;
  }

  std::string out;
  size_t callsBefore = 0;
  std::int64_t loopStartMs = 0;
  std::int64_t loopEndMs = 0;
  // Reports of the robot's particle while the loop ran: one a frame.
  unsigned int reportsBefore = 0;
  unsigned int robotReports = 0;
  int pass = 0;
};

const std::vector<std::string> kFinalStop = {
    "setLeftSpeed(3456,0)", "setRightSpeed(3456,0)", "setRed(3456,0)",   "setGreen(3456,0)",
    "setBlue(3456,0)",      "waitForUpdate(3456,100000)", "stopCommunication()"};

std::vector<std::string> lastCalls(const std::vector<std::string>& all, size_t n) {
  return std::vector<std::string>(all.end() - static_cast<long>(std::min(n, all.size())), all.end());
}

// q and the space bar in the same pass: the identification runs to success first,
// then the loop ends, and the stop follows it with no control command between.
TEST_P(MainLoopTest, QAndSpaceInOnePassIdentifyThenStopTheRobotDarkBeforeTheLinkCloses) {
  EXPECT_EQ(runWithKeys({{3}, 3}), 0) << out;

  EXPECT_EQ(pass, 3);
  EXPECT_EQ(identifications(), 1);
  const std::vector<std::string> identificationEnd = {"setRobotAddresses(3456;1)", "turnOnBackIR(3456)",
                                                      "waitForUpdate(3456,100000)"};
  std::vector<std::string> expectedEnd = identificationEnd;
  expectedEnd.insert(expectedEnd.end(), kFinalStop.begin(), kFinalStop.end());
  EXPECT_EQ(lastCalls(loopCalls(), expectedEnd.size()), expectedEnd);
  EXPECT_NE(out.find("Robot 3456 stopped."), std::string::npos) << out;
}

// Held for several passes, the space bar identifies again in each of them (each run
// takes its 2.5 s of spin and settling); a pass without it drives on.
TEST_P(MainLoopTest, SpaceHeldForSeveralPassesIdentifiesInEachOfThem) {
  EXPECT_EQ(runWithKeys({{2, 3, 4}, 6}), 0) << out;

  EXPECT_EQ(identifications(), 3);
  EXPECT_GE(loopEndMs - loopStartMs, 3 * 2500);
  std::vector<std::string> all = loopCalls();
  EXPECT_EQ(lastCalls(all, kFinalStop.size()), kFinalStop);
  // Passes 5 and 6 ran the control cycle after the last identification.
  const auto lastIdentification = std::find(all.rbegin(), all.rend(), "setRobotAddresses(3456;1)");
  const std::vector<std::string> between(lastIdentification.base() + 2, all.end() - static_cast<long>(kFinalStop.size()));
  EXPECT_FALSE(between.empty());
}

// While a stop from the broker holds, the space bar starts no identification (it
// would spin the robots): it is refused with one line on the screen, however often
// it is pressed. Once the stop is released it identifies again.
TEST_P(MainLoopTest, SpaceBarRefusedWithOneLineWhileAStopIsLatched) {
  mqtt_bridge::Config config;
  config.host = "127.0.0.1";
  config.port = 9;  // nothing listens: the client keeps trying in the background
  config.addresses = {3456};
  std::string error;
  if (!mqtt_bridge::start(config, &error)) GTEST_SKIP() << error;
  EXPECT_EQ(runWithKeys({{2, 3, 4, 5, 6, 7, 8, 9, 10, 21}, 23, 20}), 0) << out;

  EXPECT_EQ(identifications(), 1);
  const std::string refused = "Space bar refused: the robots are stopped over MQTT; resume them first";
  bool shown = false;
  // Each screen is drawn from the top left.
  for (std::size_t at = out.find("\x1b[1;1H"); at != std::string::npos;) {
    const std::size_t next = out.find("\x1b[1;1H", at + 1);
    const std::string screen = out.substr(at, next == std::string::npos ? std::string::npos : next - at);
    const std::size_t first = screen.find(refused);
    if (first != std::string::npos) {
      shown = true;
      EXPECT_EQ(screen.find(refused, first + 1), std::string::npos) << screen;
    }
    at = next;
  }
  EXPECT_TRUE(shown) << out;
}

// --cycle receive keeps the loop of old: every receive with data runs the whole cycle
// with all its calls, so a frame that takes four receives (the robot and three still
// particles) gets four wheel commands and four LED colours; the default runs the
// control part once a frame and sends an LED level only when it changed.
TEST_P(MainLoopTest, WheelAndLedCommandsPerFrame) {
  const bool perReceive = GetParam() == CycleMode::Receive;
  // As a socket: a receive takes all that has come (in receives of 300 bytes under
  // --cycle receive, one per particle line here).
  transport.setCoalescing(!perReceive);
  for (int id = 5; id < 8; ++id) arena.particles.push_back({id, 0, {}, {{100.0 * id, 100}}});
  EXPECT_EQ(runWithKeys({{}, 200}), 0) << out;
  const double frames = robotReports;
  double wheels = 0;
  double reds = 0;
  for (const std::string& c : loopCalls()) {
    if (c.rfind("setLeftSpeed(3456,", 0) == 0) ++wheels;
    if (c.rfind("setRed(3456,", 0) == 0) ++reds;
  }
  ASSERT_GT(frames, 5.0);
  EXPECT_GE(wheels / frames, perReceive ? 3.5 : 0.5) << wheels << " over " << frames << " frames";
  EXPECT_LE(wheels / frames, perReceive ? 4.5 : 1.5) << wheels << " over " << frames << " frames";
  EXPECT_LE(reds / frames, perReceive ? 4.5 : 1.5) << reds << " over " << frames << " frames";
}

// At the end every robot's wheels stop before the first confirmation is waited for,
// so a robot following another is not left driving into it.
TEST_F(StartupTest, TheFinalStopReachesEveryRobotsWheelsBeforeAnyWait) {
  int addresses[3] = {3456, 3457, 3458};
  calls().clear();
  captureStdout([&] { shutDown(addresses, 3, RunEnd::Quit, true); });
  const auto firstWait = std::find_if(calls().begin(), calls().end(),
                                      [](const std::string& c) { return c.rfind("waitForUpdate(", 0) == 0; });
  ASSERT_NE(firstWait, calls().end());
  for (int a : addresses) {
    for (const char* wheel : {"setLeftSpeed(", "setRightSpeed("}) {
      const std::string stop = wheel + std::to_string(a) + ",0)";
      EXPECT_NE(std::find(calls().begin(), firstWait, stop), firstWait) << stop;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cycles, MainLoopTest, ::testing::Values(CycleMode::Frame, CycleMode::Receive),
                         [](const ::testing::TestParamInfo<CycleMode>& param) {
                           return param.param == CycleMode::Frame ? "PerFrame" : "PerReceive";
                         });

}  // namespace
