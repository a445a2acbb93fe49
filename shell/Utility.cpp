// Clock and elapsed-time utilities. The calendar fields and the file time come from
// the UTC clock; the tick count from the interval clock's whole milliseconds, so it
// is always a whole number of milliseconds.
#include "Utility.h"

#include "ClockSource.h"

namespace {

const std::int64_t kMsPerDay = 86400000;
const std::int64_t kEpoch1601To1970Seconds = 11644473600;

// Division and remainder rounding toward minus infinity, so instants before 1970
// still fall on the right day.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

struct CivilDate {
  std::int64_t year;
  unsigned month;  // 1 .. 12
  unsigned day;    // 1 .. 31
};

// Proleptic Gregorian calendar in 400-year eras (146097 days each), with years
// counted from 1 March so that the leap day falls at the end of the year.
CivilDate civilFromDays(std::int64_t daysSince1970) {
  const std::int64_t z = daysSince1970 + 719468;  // days since 0000-03-01
  const std::int64_t era = floorDiv(z, 146097);
  const std::int64_t dayOfEra = z - era * 146097;                                   // 0 .. 146096
  const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;  // 0 .. 399
  const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);  // 0 .. 365
  const std::int64_t monthFromMarch = (5 * dayOfYear + 2) / 153;                   // 0 .. 11
  CivilDate date;
  date.day = static_cast<unsigned>(dayOfYear - (153 * monthFromMarch + 2) / 5 + 1);
  date.month = static_cast<unsigned>(monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9);
  date.year = yearOfEra + era * 400 + (date.month <= 2 ? 1 : 0);
  return date;
}

// Inverse of civilFromDays.
std::int64_t daysFromCivil(std::int64_t year, unsigned month, unsigned day) {
  year -= month <= 2 ? 1 : 0;
  const std::int64_t era = floorDiv(year, 400);
  const std::int64_t yearOfEra = year - era * 400;
  const std::int64_t monthFromMarch = month > 2 ? month - 3 : month + 9;
  const std::int64_t dayOfYear = (153 * monthFromMarch + 2) / 5 + day - 1;
  const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

SYSTEMTIME calendarFromUnixMillis(std::int64_t unixMs) {
  const std::int64_t days = floorDiv(unixMs, kMsPerDay);
  std::int64_t msOfDay = unixMs - days * kMsPerDay;
  const CivilDate date = civilFromDays(days);
  SYSTEMTIME t;
  t.wYear = static_cast<WORD>(date.year);
  t.wMonth = static_cast<WORD>(date.month);
  // 1970-01-01 was a Thursday (4).
  t.wDayOfWeek = static_cast<WORD>(days + 4 - floorDiv(days + 4, 7) * 7);
  t.wDay = static_cast<WORD>(date.day);
  t.wHour = static_cast<WORD>(msOfDay / 3600000);
  msOfDay %= 3600000;
  t.wMinute = static_cast<WORD>(msOfDay / 60000);
  msOfDay %= 60000;
  t.wSecond = static_cast<WORD>(msOfDay / 1000);
  t.wMilliseconds = static_cast<WORD>(msOfDay % 1000);
  return t;
}

// 100-ns ticks since 1601-01-01 UTC of a calendar time.
ULONGLONG ticksFromCalendar(const SYSTEMTIME& t) {
  const std::int64_t days = daysFromCivil(t.wYear, t.wMonth, t.wDay);
  const std::int64_t seconds = days * 86400 + t.wHour * 3600 + t.wMinute * 60 + t.wSecond;
  const std::int64_t ms = (seconds + kEpoch1601To1970Seconds) * 1000 + t.wMilliseconds;
  // Instants before 1601 have no file time; they wrap like the unsigned count would.
  return static_cast<ULONGLONG>(ms) * kTicksPerMillisecond;
}

}  // namespace

void updateTime(SYSTEMTIME* time, FILETIME* timeF, ULONGLONG* time64) {
  if (time != nullptr || timeF != nullptr) {
    const SYSTEMTIME calendar = calendarFromUnixMillis(clock_source::nowUtcMillis());
    if (time != nullptr) *time = calendar;
    if (timeF != nullptr) {
      const ULONGLONG fileTicks = ticksFromCalendar(calendar);
      timeF->dwLowDateTime = static_cast<DWORD>(fileTicks & 0xFFFFFFFFu);
      timeF->dwHighDateTime = static_cast<DWORD>(fileTicks >> 32);
    }
  }
  // The interval clock never runs backwards; a negative reading (only a fake clock
  // could give one) wraps like the unsigned count would.
  if (time64 != nullptr) *time64 = static_cast<ULONGLONG>(clock_source::nowMonotonicMillis()) * kTicksPerMillisecond;
}

// Unsigned subtraction: an end before the start wraps to a huge value, so a phase
// waiting on it ends at once instead of waiting for the clock to catch up.
ULONGLONG nowMilliseconds() {
  ULONGLONG now64 = 0;
  updateTime(nullptr, nullptr, &now64);
  return ticksToMilliseconds(now64);
}

ULONGLONG diffTimeSeconds(ULONGLONG timeStart, ULONGLONG timeEnd) { return (timeEnd - timeStart) / kTicksPerSecond; }

ULONGLONG diffTimeMilliseconds(ULONGLONG timeStart, ULONGLONG timeEnd) {
  return (timeEnd - timeStart) / kTicksPerMillisecond;
}

ULONGLONG diffTimeMicroSeconds(ULONGLONG timeStart, ULONGLONG timeEnd) {
  return (timeEnd - timeStart) / kTicksPerMicrosecond;
}

ULONGLONG elapsedMilliseconds(ULONGLONG timeStart, ULONGLONG timeEnd) {
  return timeEnd > timeStart ? (timeEnd - timeStart) / kTicksPerMillisecond : 0;
}
