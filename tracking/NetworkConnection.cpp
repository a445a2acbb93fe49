// The free connection functions the controller calls, routed to the installed
// transport: the platform's socket transport, or a test double.
#include "NetworkConnection.h"

#include "TcpTransport.h"

namespace {
TrackingTransport* installedTransport = nullptr;

TrackingTransport& transport() {
  return installedTransport != nullptr ? *installedTransport : platformTcpTransport();
}
}  // namespace

void setTrackingTransport(TrackingTransport* replacement) { installedTransport = replacement; }

signed char OpenTCPConnection(int PortNo, char* IPAddress) { return transport().open(PortNo, IPAddress); }

int ReceiveTCP(char* server_reply) {
  if (server_reply == nullptr) return -1;
  return transport().receive(server_reply, kTcpReceiveSize);
}

int ReceiveTrackingBytes(char* buffer, int maxLen) {
  if (buffer == nullptr || maxLen <= 0) return -1;
  return transport().receive(buffer, maxLen);
}

void CloseTCPConnection() { transport().close(); }

input_wait::NativeSocket TrackingSocket() { return transport().nativeSocket(); }
