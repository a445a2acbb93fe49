// The few POSIX calls that the portable tests use to set up their surroundings
// (a pipe as standard input, a scratch directory, a broken-down UTC time), expressed
// with the Microsoft C runtime, so those tests run unchanged on Windows. Included
// ahead of every test source of a Windows build by tests/CMakeLists.txt; the code
// under test never sees it.
#pragma once

#ifdef _WIN32
#include <direct.h>
#include <fcntl.h>
#include <io.h>
#include <stdlib.h>
#include <time.h>

#include <climits>
#include <cstddef>
#include <cstring>

// A pipe of the default size in binary mode, as POSIX pipes are.
inline int pipe(int fds[2]) { return _pipe(fds, 65536, _O_BINARY); }

// The runtime's write takes an unsigned int count; the tests pass a size_t.
inline int write(int fd, const char* bytes, std::size_t count) {
  return _write(fd, bytes, count > UINT_MAX ? UINT_MAX : static_cast<unsigned int>(count));
}

// Windows directories have no permission bits.
inline int mkdir(const char* path, int /*mode*/) { return _mkdir(path); }

// Fills in the trailing XXXXXX of the pattern and creates that directory.
inline char* mkdtemp(char* pattern) {
  if (_mktemp_s(pattern, std::strlen(pattern) + 1) != 0) return nullptr;
  return _mkdir(pattern) == 0 ? pattern : nullptr;
}

// The runtime's gmtime_s refuses times before 1970, which the calendar tests
// compare against; this is the proleptic Gregorian calendar for any time_t, from the
// count of days since 1970-01-01 (eras of 400 years, years starting in March).
inline struct tm* gmtime_r(const time_t* seconds, struct tm* result) {
  const long long t = static_cast<long long>(*seconds);
  long long days = t / 86400;
  long long rest = t % 86400;
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  const long long shifted = days + 719468;  // days since 0000-03-01
  const long long era = (shifted >= 0 ? shifted : shifted - 146096) / 146097;
  const long long dayOfEra = shifted - era * 146097;
  const long long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const long long monthFromMarch = (5 * dayOfYear + 2) / 153;
  const long long day = dayOfYear - (153 * monthFromMarch + 2) / 5 + 1;
  const long long month = monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9;
  const long long year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
  *result = {};
  result->tm_year = static_cast<int>(year - 1900);
  result->tm_mon = static_cast<int>(month - 1);
  result->tm_mday = static_cast<int>(day);
  result->tm_hour = static_cast<int>(rest / 3600);
  result->tm_min = static_cast<int>(rest / 60 % 60);
  result->tm_sec = static_cast<int>(rest % 60);
  // 1970-01-01 was a Thursday (4).
  result->tm_wday = static_cast<int>(((days % 7) + 11) % 7);
  return result;
}
#endif
