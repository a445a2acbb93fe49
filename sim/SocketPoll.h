// The loop's wait for its sockets: poll() on POSIX, WSAPoll on Windows. The loop
// lists the sockets it cares about each time round, keeping the entry that add()
// gives for each, waits, then asks what each entry reported.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "SocketHandle.h"

namespace sim {

class SocketPoll {
 public:
  SocketPoll();
  ~SocketPoll();
  SocketPoll(const SocketPoll&) = delete;
  SocketPoll& operator=(const SocketPoll&) = delete;

  // One socket's place in this round's list, valid until the next clear().
  struct Entry {
    std::size_t index;
  };

  void clear();
  // A socket to wait on; with neither wish it is still watched for hang-up and error.
  Entry add(SocketHandle socket, bool wantRead, bool wantWrite);
  // Waits at most timeoutMs. The number of sockets with news, 0 when the time ran
  // out or a signal cut the wait short, -1 on failure with a message.
  int wait(int timeoutMs, std::string* error);

  bool any(Entry e) const;
  bool readable(Entry e) const;
  bool writable(Entry e) const;
  // Hung up, failed or not a socket: the loop closes it either way.
  bool hangup(Entry e) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace sim
