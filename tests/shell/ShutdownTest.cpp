#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "Shutdown.h"
#include "ShutdownHandlersTest.h"
#include "Terminal.h"

namespace {

class ShutdownSignals : public ShutdownHandlersTest {};

TEST_F(ShutdownSignals, FirstSignalIsRecordedAndTheProgramCarriesOn) {
  struct Row {
    int signalNumber;
    int exitStatus;
  };
  const Row rows[] = {{SIGINT, 130}, {SIGTERM, 143}, {SIGHUP, 129}, {SIGQUIT, 131}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.signalNumber);
    shutdown_request::clearForTest();
    EXPECT_FALSE(shutdown_request::requested());
    EXPECT_EQ(shutdown_request::exitStatus(), 0);
    raise(r.signalNumber);
    EXPECT_TRUE(shutdown_request::requested());
    EXPECT_EQ(shutdown_request::signalNumber(), r.signalNumber);
    EXPECT_EQ(shutdown_request::exitStatus(), r.exitStatus);
  }
}

// A double Ctrl-C must not cut short the shutdown that stops the robot; only a
// third signal ends the process at once.
TEST_F(ShutdownSignals, SecondSignalLetsTheShutdownRunAndAThirdEndsAtOnce) {
  EXPECT_EXIT(
      {
        raise(SIGTERM);
        raise(SIGINT);
        if (shutdown_request::signalNumber() != SIGTERM) std::_Exit(1);
        raise(SIGINT);
        std::_Exit(0);  // not reached when the third signal ends the process
      },
      ::testing::ExitedWithCode(128 + SIGINT), "signal once more");
}

// The child shares the pipe's file description with this process, so the flags
// the child's key mode set, and the last signal must undo, are visible here.
TEST_F(ShutdownSignals, LastSignalRestoresInputBeforeEnding) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    dup2(fds[0], 0);
    terminal::enterKeyMode();
    const bool nonBlocking = (fcntl(0, F_GETFL) & O_NONBLOCK) != 0;
    if (!nonBlocking) _exit(1);
    raise(SIGHUP);
    raise(SIGHUP);
    raise(SIGTERM);
    _exit(2);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
  EXPECT_EQ(fcntl(fds[0], F_GETFL) & O_NONBLOCK, 0);
  close(fds[0]);
  close(fds[1]);
}

}  // namespace
