// A test that runs with the program's shutdown signal handlers installed and a
// clean shutdown request, and leaves the signals at their defaults again. An alarm
// ends a test that hangs waiting for a signal.
#pragma once

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <csignal>

#include "Shutdown.h"

class ShutdownHandlersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    alarm(20);
    shutdown_request::clearForTest();
    shutdown_request::installSignalHandlers();
  }
  void TearDown() override {
    shutdown_request::clearForTest();
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) signal(s, SIG_DFL);
    alarm(0);
  }
};
