/*
 * Checks the time helpers on 100-ns tick counts: differences between two tick values, and the
 * calendar date, file time and interval ticks that updateTime fills in. The difference tests pass
 * literal ticks, while most updateTime tests first create a FakeClock, which sets the time the
 * call then reads. Fixed instants pin down the epochs and leap-year rules, and a long sweep
 * compares the calendar with gmtime_r. The last test runs without a fake clock, so it can check
 * only the granularity of the ticks.
 */
#include <gtest/gtest.h>

#include <time.h>

#include <cstdint>
#include <limits>

#include "FakeClock.h"
#include "Utility.h"

namespace {

const ULONGLONG kMax = std::numeric_limits<ULONGLONG>::max();

TEST(TimeDifference, TruncatesInEveryUnitAndWrapsWhenEndIsEarlierButElapsedNeverWraps) {
  struct Row {
    const char* name;
    ULONGLONG start, end;
    ULONGLONG seconds, millis, micros;
    ULONGLONG elapsedMillis;  // never wraps: 0 when the end is not after the start
  };
  // One millisecond is 10000 ticks. For 25009999 ticks the divisions by 10000000, 10000 and 10
  // give 2 s, 2500 ms and 2500999 us. With the end before the start, the unsigned subtraction
  // wraps before the division: 0 - 1 is kMax, and 10000000 - 20000000 is kMax - 9999999.
  const Row rows[] = {
      {"same instant", 5000000, 5000000, 0, 0, 0, 0},
      {"one millisecond", 0, 10000, 0, 1, 1000, 1},
      {"just under 1 ms", 0, 9999, 0, 0, 999, 0},
      {"2500 ms and a bit", 0, 25009999, 2, 2500, 2500999, 2500},
      {"1999 ms is 1 s", 100, 100 + 19990000, 1, 1999, 1999000, 1999},
      {"end 1 tick before start", 1, 0, kMax / 10000000, kMax / 10000, kMax / 10, 0},
      {"end 1 s before start", 20000000, 10000000, (kMax - 9999999) / 10000000, (kMax - 9999999) / 10000,
       (kMax - 9999999) / 10, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(diffTimeSeconds(r.start, r.end), r.seconds);
    EXPECT_EQ(diffTimeMilliseconds(r.start, r.end), r.millis);
    EXPECT_EQ(diffTimeMicroSeconds(r.start, r.end), r.micros);
    EXPECT_EQ(elapsedMilliseconds(r.start, r.end), r.elapsedMillis);
  }
}

TEST(UpdateTime, FillsCalendarFileTimeAndTicksForKnownInstants) {
  struct Row {
    const char* name;
    std::int64_t unixMs;
    WORD year, month, dayOfWeek, day, hour, minute, second, ms;
    ULONGLONG ticks;  // 100-ns ticks since 1601-01-01
  };
  // Days of the week count from Sunday as 0. The expected ticks are (unixMs + 11644473600000) *
  // 10000, so the first row gives 0.
  const Row rows[] = {
      {"file-time epoch", -11644473600000LL, 1601, 1, 1, 1, 0, 0, 0, 0, 0ULL},
      // 11644473600 s between the two epochs.
      {"unix epoch, a Thursday", 0, 1970, 1, 4, 1, 0, 0, 0, 0, 116444736000000000ULL},
      {"leap day of a 400-year leap year", 951827696789LL, 2000, 2, 2, 29, 12, 34, 56, 789,
       125963012967890000ULL},
      {"last ms before March in a non-leap century", -2203891200001LL, 1900, 2, 3, 28, 23, 59, 59, 999,
       94405823999990000ULL},
      {"March 1st after a non-leap century February", 4107542400001LL, 2100, 3, 1, 1, 0, 0, 0, 1,
       157520160000010000ULL},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    FakeClock clock(r.unixMs);
    SYSTEMTIME t{};
    FILETIME f{};
    ULONGLONG ticks = 0;
    updateTime(&t, &f, &ticks);
    EXPECT_EQ(t.wYear, r.year);
    EXPECT_EQ(t.wMonth, r.month);
    EXPECT_EQ(t.wDayOfWeek, r.dayOfWeek);
    EXPECT_EQ(t.wDay, r.day);
    EXPECT_EQ(t.wHour, r.hour);
    EXPECT_EQ(t.wMinute, r.minute);
    EXPECT_EQ(t.wSecond, r.second);
    EXPECT_EQ(t.wMilliseconds, r.ms);
    // The high half is widened before the shift, because shifting a 32-bit value by 32 is
    // undefined.
    EXPECT_EQ((static_cast<ULONGLONG>(f.dwHighDateTime) << 32) + f.dwLowDateTime, r.ticks);
    // The tick count is the interval clock's, whatever the calendar says.
    EXPECT_EQ(ticks, clock.intervalTicks());
  }
}

// The calendar conversion against the C library's, over 1902 .. 2100 in steps that
// land on every day of the week, every month and many hours of the day.
TEST(UpdateTime, CalendarAgreesWithGmtimeAcrossTwoCenturies) {
  // The step is 37 h 1 min 1.007 s, so the hour moves on by 13 each time and the millisecond part
  // varies too.
  const std::int64_t stepMs = 37LL * 3600 * 1000 + 61 * 1000 + 7;
  for (std::int64_t ms = -2145916800000LL; ms < 4102444800000LL; ms += stepMs) {
    FakeClock clock(ms);
    SYSTEMTIME t{};
    FILETIME f{};
    updateTime(&t, &f, nullptr);
    // Rounds down before 1970, where plain division would round towards zero: -1 ms must give
    // second -1, not 0.
    const time_t seconds = static_cast<time_t>(ms >= 0 ? ms / 1000 : (ms - 999) / 1000);
    struct tm expected {};
    ASSERT_NE(gmtime_r(&seconds, &expected), nullptr);
    SCOPED_TRACE(ms);
    // ASSERT ends the sweep at the first mismatch instead of reporting thousands.
    ASSERT_EQ(t.wYear, expected.tm_year + 1900);
    ASSERT_EQ(t.wMonth, expected.tm_mon + 1);
    ASSERT_EQ(t.wDay, expected.tm_mday);
    ASSERT_EQ(t.wDayOfWeek, expected.tm_wday);
    ASSERT_EQ(t.wHour, expected.tm_hour);
    ASSERT_EQ(t.wMinute, expected.tm_min);
    ASSERT_EQ(t.wSecond, expected.tm_sec);
    ASSERT_EQ((static_cast<ULONGLONG>(f.dwHighDateTime) << 32) + f.dwLowDateTime,
              static_cast<ULONGLONG>(ms + 11644473600000LL) * 10000ULL);
  }
}

TEST(UpdateTime, ReadingsInOneMillisecondAreEqualAndTicksHoldWholeMilliseconds) {
  FakeClock clock;
  ULONGLONG first = 0, second = 0, third = 0;
  updateTime(nullptr, nullptr, &first);
  updateTime(nullptr, nullptr, &second);
  EXPECT_EQ(diffTimeSeconds(first, second), 0u);
  EXPECT_EQ(diffTimeMilliseconds(first, second), 0u);
  EXPECT_EQ(diffTimeMicroSeconds(first, second), 0u);

  // Fake time moves only here, by 25000000 ticks, so the two earlier readings must be equal.
  clock.advanceMs(2500);
  updateTime(nullptr, nullptr, &third);
  EXPECT_EQ(third % 10000, 0u);
  EXPECT_EQ(diffTimeMilliseconds(first, third), 2500u);
  EXPECT_EQ(diffTimeMicroSeconds(first, third), 2500000u);
}

TEST(UpdateTime, SystemClockAlsoGivesWholeMilliseconds) {
  // Starts at 1 so that a call that wrote nothing would fail the check below.
  ULONGLONG ticks = 1;
  updateTime(nullptr, nullptr, &ticks);
  EXPECT_EQ(ticks % 10000, 0u);
}

}  // namespace
