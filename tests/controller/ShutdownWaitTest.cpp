// The controller's bounded wait and the shutdown signals, with the real clock and
// the real connection's wait on a pipe.
#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <thread>

#include "Shutdown.h"
#include "ShutdownHandlersTest.h"
#include "TrackingWait.h"

namespace {

class ShutdownWait : public ShutdownHandlersTest {};

// A signal that arrives while the controller's wait blocks wakes it: with a shutdown
// requested the wait returns 0 at once; any other interruption resumes the wait for
// the time left.
TEST_F(ShutdownWait, WaitReturnsEarlyOnShutdownAndResumesOnOtherSignals) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pthread_t waiter = pthread_self();

  {
    std::thread signaller([waiter] {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      pthread_kill(waiter, SIGTERM);
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(waitForTrackingInput(15000, fds[0]), 0);
    signaller.join();
    // Far below the 15 s the wait would otherwise take.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  }

  shutdown_request::clearForTest();
  struct sigaction quiet {};
  quiet.sa_handler = [](int) {};
  sigemptyset(&quiet.sa_mask);
  sigaction(SIGUSR1, &quiet, nullptr);  // no SA_RESTART: poll sees EINTR
  {
    const int writeFd = fds[1];
    std::thread signaller([waiter, writeFd] {
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      pthread_kill(waiter, SIGUSR1);
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      const char byte = 'x';
      (void)!write(writeFd, &byte, 1);
    });
    EXPECT_EQ(waitForTrackingInput(15000, fds[0]), 1);
    signaller.join();
  }
  signal(SIGUSR1, SIG_DFL);
  close(fds[0]);
  close(fds[1]);
}

}  // namespace
