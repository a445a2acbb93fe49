// The controller's bounded wait and the shutdown signals, with the real clock and
// the program's real input wait on a pipe that stands in for the tracking socket.
#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>

#include "BlockedInWait.h"
#include "NetworkConnection.h"
#include "Shutdown.h"
#include "ShutdownHandlersTest.h"
#include "TrackingWait.h"

namespace {

// A tracking connection whose socket is the read end of a pipe.
class PipeTransport : public TrackingTransport {
 public:
  explicit PipeTransport(int readFd) : readFd_(readFd) { setTrackingTransport(this); }
  ~PipeTransport() override { setTrackingTransport(nullptr); }
  signed char open(int, const char*) override { return 0; }
  int receive(char*, int) override { return -1; }
  void close() override {}
  input_wait::NativeSocket nativeSocket() const override { return static_cast<input_wait::NativeSocket>(readFd_); }

 private:
  int readFd_;
};

class ShutdownWait : public ShutdownHandlersTest {};

std::atomic<int> otherSignals{0};

// A signal that arrives while the controller's wait blocks wakes it: with a shutdown
// requested the wait returns 0 at once; any other interruption resumes the wait for
// the time left.
TEST_F(ShutdownWait, WaitReturnsEarlyOnShutdownAndResumesOnOtherSignals) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pthread_t waiter = pthread_self();
  const long waiterId = blocked_in_wait::currentThreadId();
  PipeTransport transport(fds[0]);

  {
    std::thread signaller([waiter, waiterId] {
      EXPECT_TRUE(blocked_in_wait::awaitBlockedInWait(waiterId));
      pthread_kill(waiter, SIGTERM);
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(waitForTrackingInput(15000, false), 0u);
    signaller.join();
    // Far below the 15 s the wait would otherwise take.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  }

  shutdown_request::clearForTest();
  struct sigaction quiet {};
  quiet.sa_handler = [](int) { otherSignals.fetch_add(1); };
  sigemptyset(&quiet.sa_mask);
  sigaction(SIGUSR1, &quiet, nullptr);  // no SA_RESTART: poll sees EINTR
  {
    const int writeFd = fds[1];
    std::thread signaller([waiter, waiterId, writeFd] {
      EXPECT_TRUE(blocked_in_wait::awaitBlockedInWait(waiterId));
      pthread_kill(waiter, SIGUSR1);
      // The handler runs once the interrupted call has returned: blocked again after
      // it, the wait has resumed.
      while (otherSignals.load() == 0) std::this_thread::yield();
      EXPECT_TRUE(blocked_in_wait::awaitBlockedInWait(waiterId));
      const char byte = 'x';
      (void)!write(writeFd, &byte, 1);
    });
    EXPECT_EQ(waitForTrackingInput(15000, false), input_wait::kTrackingReadable);
    signaller.join();
  }
  signal(SIGUSR1, SIG_DFL);
  close(fds[0]);
  close(fds[1]);
}

}  // namespace
