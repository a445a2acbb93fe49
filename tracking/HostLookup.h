// The tracking server's address from what the operator typed, for both platforms'
// transports.
#pragma once

struct in_addr;

// A dotted-decimal IPv4 address, or a host name resolved to its first IPv4 address;
// false for a name that resolves to none, which could never be connected to. On
// Windows, Windows Sockets must be started first.
bool resolveIpv4(const char* host, struct in_addr* out);
