// The socket-backed tracking transport. Each platform supplies one body
// (posix/TcpTransportPosix.cpp here); NetworkConnection uses it unless a test
// installs another transport.
#pragma once

#include "NetworkConnection.h"

// The process's one socket transport; lives for the whole run.
TrackingTransport& platformTcpTransport();
