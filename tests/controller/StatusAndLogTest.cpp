// The status screen and the CSV log, byte for byte.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "ControllerTestState.h"
#include "MotionState.h"
#include "ScreenBytes.h"

namespace {

// Robot 0 at (312.5, 240) heading 90, battery 87 %, address 3456, wheels 47 and 61,
// target (425, 175) at 118.25 px and rotation -12.5.
void setWorkedExample() {
  numRobotsToControl = 1;
  robotAddress[0] = 3456;
  trackingClient.xCenter[0] = 312.5;
  trackingClient.yCenter[0] = 240;
  trackingClient.estOrient[0] = 90;
  batteryLevel[0] = 87;
  lspeed[0] = 47;
  rspeed[0] = 61;
  targetX[0] = 425;
  targetY[0] = 175;
  distToTarget[0] = 118.25;
  rotToTarget[0] = -12.5;
}

std::string drawScreen() {
  testing::internal::CaptureStdout();
  printOnTerminal(0);
  return testing::internal::GetCapturedStdout();
}

using StatusScreenTest = ControllerTest;

TEST_F(StatusScreenTest, DrawsTheFourLinesAfterTheCursorMove) {
  setWorkedExample();
  EXPECT_EQ(drawScreen(),
            cursorHome() +
                drawnLine("Robot: id=   0, address=3456, x=312.50, y=240.00, theta= 90.00, batt= 87%, "
                          "l=+47, r=+61") +
                drawnLine("Target: x= 425, y= 175, dist= 118.25, rotToTarget=-12.50") +
                drawnLine("Controller freq =  0 Hz") + drawnLine("q=quit, space=reinit"));
}

TEST_F(StatusScreenTest, SpeedSignsAndFrequencyField) {
  setWorkedExample();
  lspeed[0] = 0;
  rspeed[0] = -100;
  controllerFreq = 29.6;
  const std::string screen = drawScreen();
  EXPECT_NE(screen.find(drawnLine("l= +0, r=-100")), std::string::npos) << screen;
  EXPECT_NE(screen.find(drawnLine("Controller freq = 30 Hz")), std::string::npos) << screen;
}

TEST_F(StatusScreenTest, UnchangedScreenIsNotWrittenAgain) {
  setWorkedExample();
  const std::string first = drawScreen();
  EXPECT_EQ(drawScreen(), "");
  EXPECT_EQ(drawScreen(), "");

  rspeed[0] = 62;
  const std::string changed = drawScreen();
  EXPECT_EQ(changed.rfind(cursorHome(), 0), 0u);
  EXPECT_NE(changed.find(drawnLine("r=+62")), std::string::npos);
  EXPECT_EQ(drawScreen(), "");

  invalidateStatusScreen();  // something else wrote to the console
  EXPECT_EQ(drawScreen(), changed);
}

// Drawn over a screen whose rotation was one character wider, the line must not keep
// that character: "-94.43" over "-104.26" would otherwise read "-94.436".
TEST_F(StatusScreenTest, ANarrowerValueLeavesNothingOfTheWiderOneBehind) {
  setWorkedExample();
  rotToTarget[0] = -104.26;
  drawScreen();
  rotToTarget[0] = -94.43;
  EXPECT_NE(drawScreen().find(drawnLine("rotToTarget=-94.43")), std::string::npos);
}

TEST_F(StatusScreenTest, HugeValuesAreDrawnWhole) {
  setWorkedExample();
  trackingClient.xCenter[0] = 1.7976931348623157e308;
  trackingClient.yCenter[0] = -1.7976931348623157e308;
  distToTarget[0] = 1.7976931348623157e308;
  const std::string screen = drawScreen();
  EXPECT_NE(screen.find(drawnLine("q=quit, space=reinit")), std::string::npos);
  EXPECT_GT(screen.size(), 900u);
}

// The log is written to the working directory; each test runs in a fresh one.
class CsvLogTest : public ControllerTest {
 protected:
  void SetUp() override {
    ControllerTest::SetUp();
    ASSERT_NE(getcwd(oldDir_, sizeof oldDir_), nullptr);
    char pattern[] = "/tmp/controller-csv-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    ASSERT_EQ(chdir(dir_.c_str()), 0);
  }
  void TearDown() override {
    ControllerTest::TearDown();  // closes the log
    std::remove((dir_ + "/logFile.csv").c_str());
    rmdir((dir_ + "/logFile.csv").c_str());
    EXPECT_EQ(chdir(oldDir_), 0);
    rmdir(dir_.c_str());
  }
  static std::string readLog() {
    std::ifstream in("logFile.csv", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  char oldDir_[4096] = {};
  std::string dir_;
};

const char kHeader[] = "id,robX,robY,robTheta,targetX,targetY,targetDist,rotToTarget,l,r\n";

TEST_F(CsvLogTest, HeaderThenOneRowPerRobotPerCall) {
  setWorkedExample();
  numRobotsToControl = 2;
  robotAddress[1] = 77;
  lspeed[1] = -5;
  enableDebugToFile();
  EXPECT_EQ(printToFileFlag, 1);
  printDebugToFile();
  disableDebugToFile();
  EXPECT_EQ(printToFileFlag, 0);
  EXPECT_EQ(logFile, nullptr);
  EXPECT_EQ(readLog(), std::string(kHeader) +
                           "0,312.50,240.00, 90.00, 425, 175, 118.25,-12.50,+47,+61\n"
                           "1,  0.00,  0.00,  0.00,   0,   0,   0.00,  0.00, -5, +0\n");
  EXPECT_EQ(std::string(kHeader).size(), 65u);
}

TEST_F(CsvLogTest, SwitchingTwiceIsHarmlessAndReopeningEmptiesTheFile) {
  setWorkedExample();
  enableDebugToFile();
  printDebugToFile();
  enableDebugToFile();  // already on: keeps the open file and its rows
  disableDebugToFile();
  disableDebugToFile();  // already off
  EXPECT_EQ(readLog(), std::string(kHeader) + "0,312.50,240.00, 90.00, 425, 175, 118.25,-12.50,+47,+61\n");

  enableDebugToFile();  // a new log: the file is emptied
  disableDebugToFile();
  EXPECT_EQ(readLog(), kHeader);
}

// The law steers by the odometry-aided heading (45); the camera's estimate is 90.
TEST_F(CsvLogTest, LoggedHeadingChoosesTheSteeredOrTheCameraHeading) {
  const struct {
    LoggedHeading logged;
    const char* theta;
  } cases[] = {{LoggedHeading::Steered, " 45.00"}, {LoggedHeading::Camera, " 90.00"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.theta);
    setWorkedExample();
    setHeadingEstimator(HeadingEstimator::CameraWithOdometry);
    filteredTheta[0] = 45;
    setLoggedHeading(c.logged);
    enableDebugToFile();
    printDebugToFile();
    disableDebugToFile();
    EXPECT_EQ(readLog(), std::string(kHeader) + "0,312.50,240.00," + c.theta + ", 425, 175, 118.25,-12.50,+47,+61\n");
    invalidateStatusScreen();
    EXPECT_NE(drawScreen().find(std::string("theta=") + c.theta), std::string::npos);
    EXPECT_DOUBLE_EQ(controlHeading(0), 45.0) << "the law steers by the same heading either way";
  }
}

#ifndef _WIN32
// Rows come from the control loop, which a FIFO could hold up: it is refused at once
// instead of waiting for a reader.
TEST_F(CsvLogTest, AFifoIsRefusedWithOneLineThatSaysSo) {
  ASSERT_EQ(mkfifo("logFile.csv", 0600), 0);
  testing::internal::CaptureStderr();
  enableDebugToFile();
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(printToFileFlag, 0);
  EXPECT_EQ(logFile, nullptr);
  EXPECT_NE(said.find("logFile.csv: it is a FIFO"), std::string::npos) << said;
  EXPECT_NE(said.find("the run ends"), std::string::npos) << said;
  EXPECT_EQ(said.find('\n'), said.size() - 1);
}
#endif

TEST_F(CsvLogTest, UncreatableFileLeavesTheLogOffWithOneMessage) {
  ASSERT_EQ(mkdir("logFile.csv", 0700), 0);  // a directory cannot be opened for writing
  testing::internal::CaptureStderr();
  enableDebugToFile();
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(printToFileFlag, 0);
  EXPECT_EQ(logFile, nullptr);
  EXPECT_NE(said.find("logFile.csv"), std::string::npos);
  EXPECT_EQ(said.find('\n'), said.size() - 1);  // one line
  printDebugToFile();  // must not write through a null stream
  disableDebugToFile();
}

}  // namespace
