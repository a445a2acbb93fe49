// An output that takes nothing (a full POSIX pipe as standard output, a log on a
// full disk) must not hold up the control loop. POSIX only: it replaces the standard
// output descriptor with a pipe and bounds a blocking write with alarm(), and the
// full disk is /dev/full.
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "ControllerTestState.h"
#include "RunOutputs.h"
#include "Telemetry.h"
#include "WholeRows.h"

namespace {

class OutputFullTest : public OneRobotCycleTest {
 protected:
  // Robot 0 far from its target, so the wheel law drives it and the screen shows it.
  void SetUp() override {
    OneRobotCycleTest::SetUp();
    placeRobot(400, 400, 90);
  }
};

// Standard output that takes nothing (a pipe nobody reads) must not hold up the
// control loop: the screen is skipped, and drawn whole once the output drains.
TEST_F(OutputFullTest, AFullOutputSkipsTheScreenAndTheNextDrawIsWhole) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  fcntl(fds[1], F_SETFL, O_NONBLOCK);
  const char fill[4096] = {};
  while (write(fds[1], fill, sizeof fill) > 0) {
  }
  fcntl(fds[1], F_SETFL, 0);  // blocking again, as a program's standard output is

  std::fflush(stdout);
  const int savedStdout = dup(STDOUT_FILENO);
  dup2(fds[1], STDOUT_FILENO);
  alarm(10);  // a blocking write would hang here
  printOnTerminal(0);
  alarm(0);
  const bool stillBlocking = (fcntl(STDOUT_FILENO, F_GETFL) & O_NONBLOCK) == 0;

  // Drain, then draw again: the whole screen comes.
  fcntl(fds[0], F_SETFL, O_NONBLOCK);
  char sink[4096];
  while (read(fds[0], sink, sizeof sink) > 0) {
  }
  printOnTerminal(0);
  std::fflush(stdout);
  dup2(savedStdout, STDOUT_FILENO);
  close(savedStdout);
  std::string drawn;
  ssize_t n = 0;
  while ((n = read(fds[0], sink, sizeof sink)) > 0) drawn.append(sink, static_cast<std::size_t>(n));
  close(fds[0]);
  close(fds[1]);

  EXPECT_TRUE(stillBlocking) << "standard output was left non-blocking";
  EXPECT_NE(drawn.find("Robot: id=   0"), std::string::npos) << drawn;
  EXPECT_NE(drawn.find("q=quit, space=reinit"), std::string::npos) << drawn;
}

// A log on a full disk: the failing write (rows beyond the stream's buffer) or the
// flush at the end (a few rows) closes it with one line on standard error; the
// cycle goes on, and a run that would end with 0 ends with 4, any other status wins.
TEST_F(OutputFullTest, ALogOnAFullDiskClosesWithOneLineAndTheRunEndsWithFour) {
  for (const int rows : {1, 400}) {
    SCOPED_TRACE(rows);
    run_outputs::reset();
    enableDebugToFileNamed("/dev/full");
    ASSERT_EQ(printToFileFlag, 1);
    testing::internal::CaptureStderr();
    for (int i = 0; i < rows; ++i) printDebugToFile();
    EXPECT_EQ(logFile == nullptr, rows > 1) << "the failing write closes the log";
    disableDebugToFile();
    cycleWithData();  // the control cycle goes on without the log
    const std::string said = testing::internal::GetCapturedStderr();

    EXPECT_EQ(logFile, nullptr);
    EXPECT_EQ(printToFileFlag, 0);
    EXPECT_NE(said.find("CSV log /dev/full could not be written (No space left on device)"),
              std::string::npos) << said;
    EXPECT_EQ(said.find('\n'), said.size() - 1) << "one line: " << said;
    EXPECT_NE(lspeed[0], 0);
    EXPECT_EQ(run_outputs::withOutputResult(0), run_outputs::kOutputFailedStatus);
    for (const int wins : {1, 3, 128 + 15}) EXPECT_EQ(run_outputs::withOutputResult(wins), wins);
  }
}

// What a failed write leaves is cut back to the last whole row.
TEST(WholeRowsTest, AFileIsCutBackToItsLastLineEnd) {
  const struct {
    const char* text;
    const char* kept;
  } cases[] = {{"id,x\n0,1\n1,2", "id,x\n0,1\n"}, {"id,x\n0,1\n", "id,x\n0,1\n"}, {"id,", ""}, {"", ""}};
  char pattern[] = "/tmp/controller-rows-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string path = std::string(pattern) + "/log.csv";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::ofstream(path, std::ios::binary) << c.text;
    cutToWholeRows(path);
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), c.kept);
  }
  cutToWholeRows(std::string(pattern) + "/no-such-file");
  std::remove(path.c_str());
  rmdir(pattern);
}

TEST_F(OutputFullTest, ALogWrittenWholeLeavesTheStatusAlone) {
  char path[] = "/tmp/controller-log-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  enableDebugToFileNamed(path);
  for (int i = 0; i < 400; ++i) printDebugToFile();
  disableDebugToFile();
  std::remove(path);
  EXPECT_FALSE(run_outputs::writeFailed());
  EXPECT_EQ(run_outputs::withOutputResult(0), 0);
}

// The same rule for the telemetry, whose writer thread finds the error: one line,
// the telemetry off, status 4.
TEST_F(OutputFullTest, TelemetryOnAFullDiskEndsWithOneLineAndStatusFour) {
  ASSERT_TRUE(telemetry::open("/dev/full", clock.intervalTicks()));
  testing::internal::CaptureStderr();
  for (int i = 0; i < 20; ++i) {
    trackingClient.reportSerial[0]++;
    telemetry::writeCycle(clock.intervalTicks(), currTime);
  }
  telemetry::close();
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("telemetry file /dev/full could not be written (No space left on device)"),
            std::string::npos) << said;
  EXPECT_EQ(said.find('\n'), said.size() - 1) << "one line: " << said;
  EXPECT_FALSE(telemetry::on());
  EXPECT_EQ(run_outputs::withOutputResult(0), run_outputs::kOutputFailedStatus);
}

}  // namespace
