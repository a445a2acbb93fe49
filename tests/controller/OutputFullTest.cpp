// An output that takes nothing (a full POSIX pipe as standard output) must not hold
// up the control loop. POSIX only: it replaces the standard output descriptor with a
// pipe and bounds a blocking write with alarm().
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <string>

#include "ControllerTestState.h"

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

}  // namespace
