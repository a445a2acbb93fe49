// The telemetry file: its header as the interface names it, one row per new report
// of a robot's particle with the frame it came in, the state column, and a bounded
// writer that drops (and counts) what does not fit rather than wait.
#include <unistd.h>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#endif

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "BackgroundWriter.h"
#include "ControllerTestState.h"
#include "RunOutputs.h"
#include "Telemetry.h"
#include "TrackingWatchdog.h"

namespace {

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string field(const std::string& row, int index) {
  std::istringstream in(row);
  std::string f;
  for (int k = 0; k <= index; ++k) std::getline(in, f, ',');
  return f;
}

class TelemetryTest : public OneRobotCycleTest {
 protected:
  void SetUp() override {
    OneRobotCycleTest::SetUp();
    char pattern[] = "/tmp/controller-telemetry-XXXXXX";
    const int fd = mkstemp(pattern);
    ASSERT_GE(fd, 0);
    close(fd);
    path_ = pattern;
  }
  void TearDown() override {
    telemetry::close();
    std::remove(path_.c_str());
    OneRobotCycleTest::TearDown();
  }
  void frameWithRobot(int frame, double x, double y) {
    transport.queue("$STEP_START\r\n$FRAMENUMBER," + std::to_string(frame) + "\r\n$PARTICLE,0," +
                    std::to_string(x) + "," + std::to_string(y) + "\r\n$STEP_STOP\r\n");
    positionControlExec();
  }
  std::string path_;
};

TEST_F(TelemetryTest, TheHeaderNamesEveryColumnWithItsUnit) {
  EXPECT_STREQ(telemetry::kHeader,
               "time_s,utc,frame,address,particle,state,x_px,y_px,heading_deg,heading_source,target,"
               "target_x_px,target_y_px,dist_px,rot_deg,left,right,red,green,blue,uncertainty_px");
}

TEST_F(TelemetryTest, ARowReadsAsTheBeliefItWasMadeOf) {
  RobotBelief b;
  b.address = 3456;
  b.frame = 812;
  b.state = RobotState::TurningBack;
  b.xPx = 312.5;
  b.yPx = 240;
  b.headingDeg = 90;
  b.headingFromOdometry = true;
  b.target = 2;
  b.targetXPx = 425;
  b.targetYPx = 325;
  b.distPx = 118.25;
  b.rotDeg = -12.5;
  b.left = -7;
  b.right = 61;
  b.green = 50;
  b.uncertaintyPx = 1.257;
  SYSTEMTIME utc{2026, 12, 5, 25, 16, 44, 13, 7};
  EXPECT_EQ(telemetry::formatRow(b, 27.0334, utc),
            "27.033,2026-12-25T16:44:13.007Z,812,3456,0,turning_back,312.50,240.00,90.00,odometry,2,425,325,"
            "118.25,-12.50,-7,61,0,50,0,1.26\n");
}

// A row per new report of the robot's particle, stamped with the frame it came in;
// a cycle whose data did not report the robot writes none.
TEST_F(TelemetryTest, OneRowPerNewReportWithItsFrame) {
  placeRobot(400, 400, 90);
  ASSERT_TRUE(telemetry::open(path_.c_str(), clock.intervalTicks()));
  clock.advanceMs(33);
  frameWithRobot(12, 400, 400);
  clock.advanceMs(33);
  cycleWithData();  // another particle only
  clock.advanceMs(34);
  frameWithRobot(13, 400, 398);
  telemetry::close();

  const std::vector<std::string> rows = linesOf(readFile(path_));
  ASSERT_EQ(rows.size(), 3u) << readFile(path_);
  EXPECT_EQ(rows[0], telemetry::kHeader);
  EXPECT_EQ(field(rows[1], 0), "0.033");
  EXPECT_EQ(field(rows[1], 1), "2026-01-01T00:00:00.033Z");
  EXPECT_EQ(field(rows[1], 2), "12");
  EXPECT_EQ(field(rows[1], 3), "3456");
  EXPECT_EQ(field(rows[1], 5), "driving");
  EXPECT_EQ(field(rows[1], 9), "camera");
  EXPECT_EQ(field(rows[1], 11) + "," + field(rows[1], 12), "225,175");
  EXPECT_EQ(field(rows[2], 0), "0.100");
  EXPECT_EQ(field(rows[2], 2), "13");
  EXPECT_NE(field(rows[2], 15), "0");  // the wheels the cycle sent
  EXPECT_EQ(telemetry::droppedRows(), 0u);
}

TEST_F(TelemetryTest, TheStateSaysWhyARobotIsNotDriving) {
  struct Case {
    const char* name;
    void (*arrange)(FakeClock&);
    const char* state;
  };
  const Case cases[] = {
      {"driving", [](FakeClock&) {}, "driving"},
      {"at its target", [](FakeClock&) { targetReached[0] = 1; }, "stopped"},
      {"to be identified again", [](FakeClock&) { identifyRobotParticlesFlag = 1; }, "identifying"},
      {"not seen for 0.5 s",
       [](FakeClock& c) {
         c.advanceMs(500);
         trackingWatchdogExec();
       },
       "tracking_lost"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    c.arrange(clock);
    ULONGLONG now64 = 0;
    updateTime(nullptr, nullptr, &now64);
    EXPECT_STREQ(robotStateName(describeRobot(0, now64).state), c.state);
  }
}

// A robot identified as a particle of another id is filed under its own index; the
// row names the tracker's id, which the trace and the live view show.
TEST_F(TelemetryTest, TheParticleColumnIsTheTrackersId) {
  EXPECT_EQ(describeRobot(0, 0).particle, 0);
  const int particleOfRobot[] = {7};
  trackingClient.fileParticlesUnderSlots(particleOfRobot, 1);
  EXPECT_EQ(describeRobot(0, 0).particle, 7);
  trackingClient.fileParticlesUnderOwnIds();
}

// More than the buffer holds is dropped and counted, never waited for.
TEST(BackgroundWriterTest, WhatDoesNotFitIsDroppedAndCounted) {
  char pattern[] = "/tmp/controller-writer-XXXXXX";
  const int fd = mkstemp(pattern);
  ASSERT_GE(fd, 0);
  close(fd);
  BackgroundWriter writer("test file", 64);
  std::string error;
  ASSERT_TRUE(writer.open(pattern, "head\n", &error)) << error;
  EXPECT_TRUE(writer.append("row 1\n", 6));
  EXPECT_FALSE(writer.append(std::string(100, 'x').c_str(), 100, 3));
  writer.close();
  EXPECT_EQ(writer.dropped(), 3u);
  EXPECT_FALSE(writer.failed());
  EXPECT_EQ(readFile(pattern), "head\nrow 1\n");
  EXPECT_FALSE(writer.append("late\n", 5));  // closed
  std::remove(pattern);
}

#ifndef _WIN32
// A FIFO is written while a reader holds it open, and refused at once without one
// (an ordinary open would wait for a reader for ever). A reader that stops reading
// holds close() up for kFifoCloseWaitMs at most, and the rows lost are reported.
class FifoWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/controller-fifo-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    fifo_ = dir_ + "/telemetry.csv";
    ASSERT_EQ(mkfifo(fifo_.c_str(), 0600), 0);
  }
  void TearDown() override {
    if (reader_ >= 0) close(reader_);
    std::remove(fifo_.c_str());
    rmdir(dir_.c_str());
    run_outputs::reset();
  }
  void openReader() {
    reader_ = open(fifo_.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader_, 0);
  }
  std::string readAll() {
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = read(reader_, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
    return text;
  }

  std::string dir_;
  std::string fifo_;
  int reader_ = -1;
};

TEST_F(FifoWriterTest, AFifoIsWrittenWhileItIsReadAndRefusedWithoutAReader) {
  BackgroundWriter writer("telemetry file", 1024);
  std::string error;
  EXPECT_FALSE(writer.open(fifo_, "head\n", &error));
  EXPECT_EQ(error, "Cannot write the telemetry file " + fifo_ + ": it is a FIFO that no process reads (start its "
                   "reader first)");
  openReader();
  ASSERT_TRUE(writer.open(fifo_, "head\n", &error)) << error;
  EXPECT_TRUE(writer.append("row 1\n", 6));
  writer.close();
  EXPECT_FALSE(writer.failed());
  EXPECT_EQ(readAll(), "head\nrow 1\n");
}

TEST_F(FifoWriterTest, AReaderThatStopsReadingDoesNotHoldUpTheClose) {
  openReader();
  BackgroundWriter writer("telemetry file", 1 << 20);
  std::string error;
  ASSERT_TRUE(writer.open(fifo_, "head\n", &error)) << error;
  const std::string row = std::string(99, 'x') + "\n";
  for (int k = 0; k < 4000; ++k) writer.append(row.data(), row.size());  // 400 kB, beyond any pipe's room
  testing::internal::CaptureStderr();
  writer.close();
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(writer.failed());
  EXPECT_NE(said.find("a FIFO whose reader did not take the last rows within 1 s"), std::string::npos) << said;
  EXPECT_EQ(said.find('\n'), said.size() - 1) << said;
  EXPECT_EQ(run_outputs::withOutputResult(0), run_outputs::kOutputFailedStatus);
}
#endif

}  // namespace
