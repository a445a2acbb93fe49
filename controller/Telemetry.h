// The telemetry file (--telemetry FILE): a CSV of what the controller believed and
// did, one row per robot for every new report of its particle that a control cycle
// used. Its (frame, address) joins arena-sim's trace. Rows are written by a thread
// of their own (BackgroundWriter.h), so control never waits for the disk; a full
// buffer drops rows and counts them, a write error ends the telemetry with one
// line on standard error and the run goes on.
#pragma once

#include <cstdint>
#include <string>

#include "RobotBelief.h"
#include "Utility.h"

namespace telemetry {

// The header line, without its line end; each name carries its unit.
extern const char kHeader[];

// Creates the file and starts its writer; time_s counts from start64 (interval
// clock ticks). False, with one line on standard error, when it cannot be created.
bool open(const char* path, ULONGLONG start64);
bool on();
// After a control cycle that parsed tracking data, at now64 and the calendar time
// utc: a row for each controlled robot whose particle was reported since its last row.
void writeCycle(ULONGLONG now64, const SYSTEMTIME& utc);
// Writes what is queued and closes the file; says on standard output how many rows
// a full buffer dropped, if any.
void close();
std::uint64_t droppedRows();

// One row with its line end: belief b at timeS [s] and utc.
std::string formatRow(const RobotBelief& b, double timeS, const SYSTEMTIME& utc);

}  // namespace telemetry
