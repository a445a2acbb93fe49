#include <gtest/gtest.h>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>

#include "InputWait.h"
#include "Shutdown.h"
#include "Terminal.h"
#include "Utility.h"

namespace {

// Standard input replaced by a pipe the test writes to, as when the program runs
// with its input piped. Every test is bounded by an alarm, so a key test that
// blocks fails instead of hanging.
class PipedStdin : public ::testing::Test {
 protected:
  void SetUp() override {
    alarm(10);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    savedStdin_ = dup(0);
    dup2(fds[0], 0);
    close(fds[0]);
    writeFd_ = fds[1];
    std::clearerr(stdin);
  }

  void TearDown() override {
    terminal::restore();
    closeWriter();
    dup2(savedStdin_, 0);
    close(savedStdin_);
    std::clearerr(stdin);
    alarm(0);
  }

  void send(const char* bytes) {
    ASSERT_EQ(write(writeFd_, bytes, std::strlen(bytes)), static_cast<ssize_t>(std::strlen(bytes)));
  }

  void closeWriter() {
    if (writeFd_ != -1) close(writeFd_);
    writeFd_ = -1;
  }

  int savedStdin_ = -1;
  int writeFd_ = -1;
};

TEST_F(PipedStdin, EachArrivalOfAKeyIsSeenOnceWhateverTheCase) {
  terminal::enterKeyMode();
  EXPECT_EQ(QKeyPressed(), 0);
  EXPECT_EQ(SpaceKeyPressed(), 0);

  send("q");
  EXPECT_EQ(QKeyPressed(), 1);
  EXPECT_EQ(QKeyPressed(), 0);

  send("Q");
  EXPECT_EQ(QKeyPressed(), 1);
  EXPECT_EQ(QKeyPressed(), 0);

  send("  ");  // two arrivals before one sample count as one press
  EXPECT_EQ(SpaceKeyPressed(), 1);
  EXPECT_EQ(SpaceKeyPressed(), 0);

  send("x\n7");
  EXPECT_EQ(QKeyPressed(), 0);
  EXPECT_EQ(SpaceKeyPressed(), 0);
}

TEST_F(PipedStdin, ReadingForOneKeyDoesNotLoseTheOtherKeysByte) {
  terminal::enterKeyMode();
  send("q ");
  EXPECT_EQ(SpaceKeyPressed(), 1);  // this sample also read the q
  EXPECT_EQ(QKeyPressed(), 1);

  send(" q");
  EXPECT_EQ(QKeyPressed(), 1);
  EXPECT_EQ(SpaceKeyPressed(), 1);

  // A q taken in by other samples waits for the next q sample.
  send("q");
  EXPECT_EQ(SpaceKeyPressed(), 0);
  EXPECT_TRUE(terminal::waitForKeyInput(0));  // the q is taken in and still pending
  EXPECT_EQ(SpaceKeyPressed(), 0);
  EXPECT_EQ(QKeyPressed(), 1);
}

// main reads the address with stdio before the keys are sampled; what followed the
// address is then in stdin's buffer, not in the pipe.
TEST_F(PipedStdin, BytesLeftInStdioBufferAfterTheAddressCount) {
  send("3456 q\n");
  int address = 0;
  ASSERT_EQ(std::scanf("%d", &address), 1);
  EXPECT_EQ(address, 3456);
  terminal::enterKeyMode();
  EXPECT_EQ(SpaceKeyPressed(), 1);
  EXPECT_EQ(QKeyPressed(), 1);
}

TEST_F(PipedStdin, NoInputNeverBlocksEvenWithoutKeyMode) {
  // enterKeyMode not called: the key tests switch to non-blocking reads themselves.
  EXPECT_EQ(QKeyPressed(), 0);
  EXPECT_EQ(SpaceKeyPressed(), 0);
  EXPECT_FALSE(terminal::waitForKeyInput(0));
  EXPECT_EQ(terminal::keyInputFd(), 0);

  send(" ");
  EXPECT_TRUE(terminal::waitForKeyInput(1000));
  EXPECT_EQ(SpaceKeyPressed(), 1);
}

TEST_F(PipedStdin, EndOfInputIsNoKeyAndLeavesNothingToWaitOn) {
  terminal::enterKeyMode();
  send("q");
  closeWriter();
  EXPECT_EQ(QKeyPressed(), 1);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(QKeyPressed(), 0);
    EXPECT_EQ(SpaceKeyPressed(), 0);
  }
  // A hung-up pipe polls readable forever; offering it to a wait would make the
  // main loop spin.
  EXPECT_EQ(terminal::keyInputFd(), -1);
  EXPECT_FALSE(terminal::waitForKeyInput(5));
}

// The loop's one wait: the tracking socket (a pipe stands in for it) and the keys,
// each reported by its own bit, the keys only when asked for; a key byte already
// taken in wakes it at once, and an ended input is not waited on.
TEST_F(PipedStdin, TheInputWaitReportsTheSocketAndTheKeysApart) {
  terminal::enterKeyMode();
  int tracking[2];
  ASSERT_EQ(pipe(tracking), 0);
  const auto socket = static_cast<input_wait::NativeSocket>(tracking[0]);
  EXPECT_EQ(input_wait::waitForInput(socket, true, 10), 0u);

  send("q");
  EXPECT_EQ(input_wait::waitForInput(socket, false, 10), 0u) << "keys not watched";
  EXPECT_EQ(input_wait::waitForInput(socket, true, 5000), input_wait::kKeyboardReadable);
  ASSERT_EQ(write(tracking[1], "$", 1), 1);
  EXPECT_EQ(input_wait::waitForInput(socket, true, 5000),
            input_wait::kKeyboardReadable | input_wait::kTrackingReadable);
  EXPECT_EQ(input_wait::waitForInput(input_wait::kNoSocket, true, 5000), input_wait::kKeyboardReadable);

  // Sampling the other key takes the q in without sampling it: still pending.
  EXPECT_EQ(SpaceKeyPressed(), 0);
  EXPECT_TRUE(terminal::keyBytesPending());
  EXPECT_EQ(input_wait::waitForInput(input_wait::kNoSocket, true, 5000), input_wait::kKeyboardReadable);
  EXPECT_EQ(QKeyPressed(), 1);
  EXPECT_FALSE(terminal::keyBytesPending());

  closeWriter();
  EXPECT_EQ(QKeyPressed(), 0);  // sees the end of the input
  EXPECT_EQ(input_wait::waitForInput(input_wait::kNoSocket, true, 5), 0u);
  close(tracking[0]);
  close(tracking[1]);
}

TEST_F(PipedStdin, RestoreGivesBackBlockingInput) {
  const int before = fcntl(0, F_GETFL);
  terminal::enterKeyMode();
  EXPECT_NE(fcntl(0, F_GETFL) & O_NONBLOCK, 0);
  terminal::enterKeyMode();  // a second call must not save the changed flags
  terminal::restore();
  EXPECT_EQ(fcntl(0, F_GETFL), before);
}

// Standard input replaced by the slave side of a pseudo-terminal, as when the
// operator runs the program in a console; the test types on the master side.
class TerminalStdin : public ::testing::Test {
 protected:
  void SetUp() override {
    alarm(10);
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_NE(master_, -1);
    ASSERT_EQ(grantpt(master_), 0);
    ASSERT_EQ(unlockpt(master_), 0);
    const char* name = ptsname(master_);
    ASSERT_NE(name, nullptr);
    const int slave = open(name, O_RDWR | O_NOCTTY);
    ASSERT_NE(slave, -1);
    savedStdin_ = dup(0);
    dup2(slave, 0);
    close(slave);
    std::clearerr(stdin);
    ASSERT_EQ(tcgetattr(0, &original_), 0);
  }

  void TearDown() override {
    terminal::restore();
    dup2(savedStdin_, 0);
    close(savedStdin_);
    if (master_ != -1) close(master_);
    std::clearerr(stdin);
    alarm(0);
  }

  void type(const char* bytes) {
    ASSERT_EQ(write(master_, bytes, std::strlen(bytes)), static_cast<ssize_t>(std::strlen(bytes)));
  }

  int master_ = -1;
  int savedStdin_ = -1;
  struct termios original_ {};
};

TEST_F(TerminalStdin, KeyModeReadsSingleKeysWithoutEchoAndRestoreUndoesIt) {
  ASSERT_NE(original_.c_lflag & ICANON, 0u);
  ASSERT_NE(original_.c_lflag & ECHO, 0u);
  terminal::enterKeyMode();
  struct termios keyMode {};
  ASSERT_EQ(tcgetattr(0, &keyMode), 0);
  EXPECT_EQ(keyMode.c_lflag & (ICANON | ECHO), 0u);
  EXPECT_NE(keyMode.c_lflag & ISIG, 0u);  // Ctrl-C still raises SIGINT
  // Neither Ctrl-S nor Ctrl-Z can freeze or suspend the program while it drives.
  EXPECT_EQ(keyMode.c_iflag & IXON, 0u);
  EXPECT_EQ(keyMode.c_cc[VSUSP], _POSIX_VDISABLE);
  EXPECT_EQ(keyMode.c_cc[VMIN], 0);
  EXPECT_EQ(keyMode.c_cc[VTIME], 0);
  // The terminal's description is shared with the status screen's output, whose
  // writes must keep blocking.
  EXPECT_EQ(fcntl(0, F_GETFL) & O_NONBLOCK, 0);

  // Nothing typed: the tests return at once (the alarm catches a blocking read).
  EXPECT_EQ(QKeyPressed(), 0);
  EXPECT_EQ(SpaceKeyPressed(), 0);

  // A key counts without a line end, and nothing is echoed back to the screen.
  type("Q");
  ASSERT_TRUE(terminal::waitForKeyInput(2000));
  EXPECT_EQ(QKeyPressed(), 1);
  EXPECT_EQ(QKeyPressed(), 0);
  type(" ");
  ASSERT_TRUE(terminal::waitForKeyInput(2000));
  EXPECT_EQ(SpaceKeyPressed(), 1);
  const int masterFlags = fcntl(master_, F_GETFL);
  fcntl(master_, F_SETFL, masterFlags | O_NONBLOCK);
  char echoed[8];
  EXPECT_EQ(read(master_, echoed, sizeof echoed), -1);

  terminal::restore();
  struct termios restored {};
  ASSERT_EQ(tcgetattr(0, &restored), 0);
  EXPECT_EQ(restored.c_lflag, original_.c_lflag);
  EXPECT_EQ(restored.c_cc[VMIN], original_.c_cc[VMIN]);
  EXPECT_EQ(restored.c_cc[VTIME], original_.c_cc[VTIME]);
  EXPECT_EQ(restored.c_iflag, original_.c_iflag);
  EXPECT_EQ(restored.c_cc[VSUSP], original_.c_cc[VSUSP]);
}

// The terminal goes away without a SIGHUP reaching the program (its far end closed):
// the key tests must notice and ask for the shutdown that stops the robot, instead
// of reporting no key while every wait on the input wakes at once.
TEST_F(TerminalStdin, AHungUpTerminalEndsTheRunAsSighupWould) {
  shutdown_request::clearForTest();
  terminal::enterKeyMode();
  EXPECT_EQ(QKeyPressed(), 0);
  EXPECT_FALSE(terminal::inputHungUp());
  EXPECT_FALSE(shutdown_request::requested());

  close(master_);
  master_ = -1;
  EXPECT_EQ(QKeyPressed(), 0);
  EXPECT_TRUE(terminal::inputHungUp());
  EXPECT_EQ(shutdown_request::exitStatus(), 128 + SIGHUP);
  EXPECT_EQ(terminal::keyInputFd(), -1) << "nothing left to wait on";
  shutdown_request::clearForTest();
}

}  // namespace
