// The simulated radio library as a table of operations (for a program that chooses
// its library at start), and its modes.
//
// SIMULATED_RADIO_MODE, read once per process, makes the library behave like one
// whose results are unknown, as the maker's are:
//   reports    (default) waitForUpdate returns 0 once the robot confirmed, and the
//              library says so (radioReportsDelivery is 1)
//   waits-out  waitForUpdate always waits out its whole bound, then returns 0
//   returns-0  waitForUpdate returns 0 at once, whatever happened
//   no-marker  waitForUpdate as in reports, but the library does not say so
// In every mode but reports, radioReportsDelivery returns 0.
#pragma once

#include "RadioOperations.h"

namespace sim_radio {

enum class RadioMode { Reports, WaitsOut, ReturnsZero, NoMarker };
RadioMode radioMode();

const RadioOperations& simulatedRadioOperations();

}  // namespace sim_radio
