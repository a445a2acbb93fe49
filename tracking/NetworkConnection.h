// The program's one TCP connection to the tracking server: a blocking connect, then
// non-blocking polls of at most 300 bytes. Receive-only.
//
// The socket calls live behind TrackingTransport so that a Windows body can sit
// beside the POSIX one, and tests can replace the whole connection.
#pragma once

#include "InputWait.h"

// Bytes read per poll.
const int kTcpReceiveSize = 300;

// 0 when connected and switched to non-blocking mode, -1 on any failure.
signed char OpenTCPConnection(int PortNo, char* IPAddress);
// One receive of at most 300 bytes into server_reply: the byte count, 0 when the
// server closed the connection, -1 when nothing was read or on error.
int ReceiveTCP(char* server_reply);
// The same with room for maxLen bytes (the main loop drains the socket in large
// receives; a frame of 100 particles is a dozen of ReceiveTCP's).
int ReceiveTrackingBytes(char* buffer, int maxLen);
void CloseTCPConnection();
// The connection's OS socket, for the program's input wait (InputWait.h);
// input_wait::kNoSocket while none is open, and for a replacement transport.
input_wait::NativeSocket TrackingSocket();

// What the free functions above delegate to.
class TrackingTransport {
 public:
  virtual ~TrackingTransport() = default;
  virtual signed char open(int port, const char* ipAddress) = 0;
  virtual int receive(char* buffer, int maxLen) = 0;
  virtual void close() = 0;
  virtual input_wait::NativeSocket nativeSocket() const = 0;
};

// Installs a replacement transport (not owned); nullptr restores the socket one.
void setTrackingTransport(TrackingTransport* transport);
