// Console, keyboard and clock utilities used by the whole program.
//
// The time triple (calendar time, file time, 64-bit tick count) is the form in which
// every timer of the controller is kept. The calendar and file time are the UTC
// time, for showing and logging. Only the tick count is ever compared: it counts
// 100-ns ticks of the interval clock (ClockSource.h), which setting the system's time
// does not move, from an arbitrary start, and always holds whole milliseconds.
#pragma once

#include <cstdint>

#ifdef _WIN32
// Windows declares the time triple's types itself, and the console and key bodies
// need <windows.h> anyway; defining them here as well would clash. The two macros
// keep out the rarely used parts of the header and the min/max macros, which would
// break std::min and std::max in the controller.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
typedef std::uint16_t WORD;
typedef std::uint32_t DWORD;
typedef unsigned long long ULONGLONG;

// UTC calendar time, eight 16-bit fields.
struct SYSTEMTIME {
  WORD wYear;
  WORD wMonth;      // 1 .. 12
  WORD wDayOfWeek;  // 0 = Sunday .. 6
  WORD wDay;        // 1 .. 31
  WORD wHour;
  WORD wMinute;
  WORD wSecond;
  WORD wMilliseconds;
};

// The same instant as 100-ns ticks since 1601-01-01 UTC, split into two halves.
struct FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
};
#endif

// The tick count's units, and the conversions every timer uses instead of writing
// the factor out.
const ULONGLONG kTicksPerSecond = 10000000;
const ULONGLONG kTicksPerMillisecond = 10000;
const ULONGLONG kTicksPerMicrosecond = 10;
// Whole milliseconds of a tick count (truncated).
inline ULONGLONG ticksToMilliseconds(ULONGLONG ticks) { return ticks / kTicksPerMillisecond; }
// A span of milliseconds in ticks.
inline ULONGLONG millisecondsToTicks(ULONGLONG ms) { return ms * kTicksPerMillisecond; }
// A span of ticks in seconds, with its fraction.
inline double ticksToSeconds(ULONGLONG ticks) { return static_cast<double>(ticks) / static_cast<double>(kTicksPerSecond); }

// Moves the cursor of standard output to column x, row y (0, 0 is the top left).
// Each coordinate is cut to 16 bits.
void curPos(int x, int y);
// Clears the whole console.
void clearTerminal();
// Erases from the cursor to the end of its line (not flushed), so a line redrawn in
// place with a shorter value leaves no characters of the longer one behind.
void clearLineRest();

// Reads the clocks (through the clock seam, see ClockSource.h): the UTC time into
// time and timeF, the interval clock's tick count into time64.
void updateTime(SYSTEMTIME* time, FILETIME* timeF, ULONGLONG* time64);

// The interval clock's reading in whole milliseconds.
ULONGLONG nowMilliseconds();

// Truncated unsigned differences of two tick counts. An end before the start wraps
// to a very large number, so a waiting phase ends at once.
ULONGLONG diffTimeSeconds(ULONGLONG timeStart, ULONGLONG timeEnd);
ULONGLONG diffTimeMilliseconds(ULONGLONG timeStart, ULONGLONG timeEnd);
ULONGLONG diffTimeMicroSeconds(ULONGLONG timeStart, ULONGLONG timeEnd);
// Milliseconds from timeStart to timeEnd, 0 when timeEnd is not after timeStart: a
// stamp taken after the caller read its "now" is no age at all, so a duration shown
// or compared never wraps to a huge value.
ULONGLONG elapsedMilliseconds(ULONGLONG timeStart, ULONGLONG timeEnd);

// 1 when the key's byte has arrived on standard input since this key's previous
// sample, else 0. Never blocks. The Q test ignores case. Tests replace them at
// the key seam (KeySource.h).
unsigned char QKeyPressed();
unsigned char SpaceKeyPressed();
