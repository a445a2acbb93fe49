// Windows Sockets 2.2 for the bodies that open sockets on Windows: started before a
// body's first socket call and given back after its last. Winsock counts its
// start-ups, so each start that succeeded takes one stop.
#pragma once

namespace winsock {

// 0 once started; else the error (WSAVERNOTSUPPORTED for a stack that grants only
// an older version, which lacks calls the bodies use).
int start();
void stop();

}  // namespace winsock
