#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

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

TEST_F(PipedStdin, RestoreGivesBackBlockingInput) {
  const int before = fcntl(0, F_GETFL);
  terminal::enterKeyMode();
  EXPECT_NE(fcntl(0, F_GETFL) & O_NONBLOCK, 0);
  terminal::enterKeyMode();  // a second call must not save the changed flags
  terminal::restore();
  EXPECT_EQ(fcntl(0, F_GETFL), before);
}

}  // namespace
