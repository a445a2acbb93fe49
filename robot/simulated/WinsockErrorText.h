// The system's text for a Winsock error, for the messages of the simulated link's
// Windows bodies (the library's socket and arena-sim's). Windows only.
#pragma once

#include <string>

namespace sim_radio {

// Without the line break the system's text ends with; "Winsock error N" when the
// system has none.
std::string winsockErrorText(int code);

}  // namespace sim_radio
