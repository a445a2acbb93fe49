// Standard input replaced by a pipe, so that the key reads find what the test wrote
// and nothing else; restored afterwards.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "Terminal.h"

class StdinPipe {
 public:
  StdinPipe() {
    savedFd_ = dup(0);
    if (pipe(fds_) == 0) dup2(fds_[0], 0);
    std::clearerr(stdin);
  }
  ~StdinPipe() {
    terminal::restore();  // the key reader switched the pipe to non-blocking reads
    dup2(savedFd_, 0);
    close(savedFd_);
    close(fds_[0]);
    close(fds_[1]);
    std::clearerr(stdin);
  }
  StdinPipe(const StdinPipe&) = delete;
  StdinPipe& operator=(const StdinPipe&) = delete;
  void write(const char* bytes) { ASSERT_GT(::write(fds_[1], bytes, std::char_traits<char>::length(bytes)), 0); }

 private:
  int savedFd_ = -1;
  int fds_[2] = {-1, -1};
};
