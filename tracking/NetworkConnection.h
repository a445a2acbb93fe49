// The program's one TCP connection to the tracking server: a blocking connect, then
// non-blocking polls of at most 300 bytes. Receive-only.
//
// The socket calls live behind TrackingTransport so that a Windows body can sit
// beside the POSIX one, and tests can replace the whole connection.
#pragma once

// Bytes read per poll.
const int kTcpReceiveSize = 300;

// 0 when connected and switched to non-blocking mode, -1 on any failure.
signed char OpenTCPConnection(int PortNo, char* IPAddress);
// One receive of at most 300 bytes into server_reply: the byte count, 0 when the
// server closed the connection, -1 when nothing was read or on error.
int ReceiveTCP(char* server_reply);
void CloseTCPConnection();
// Waits at most timeoutMs for the tracking socket, or extraFd when it is not -1, to
// become readable (for bounded waits instead of spinning). 1 when something is
// ready; 0 on timeout, when a signal interrupted the wait (the caller decides
// whether to wait on), or when there is nothing to wait on but the time.
int WaitTCPReadable(int timeoutMs, int extraFd);

// What the free functions above delegate to.
class TrackingTransport {
 public:
  virtual ~TrackingTransport() = default;
  virtual signed char open(int port, const char* ipAddress) = 0;
  virtual int receive(char* buffer, int maxLen) = 0;
  virtual void close() = 0;
  virtual int waitReadable(int timeoutMs, int extraFd) = 0;
};

// Installs a replacement transport (not owned); nullptr restores the socket one.
void setTrackingTransport(TrackingTransport* transport);
