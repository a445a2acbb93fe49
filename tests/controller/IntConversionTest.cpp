/*
 * Runs a table of doubles through truncToInt and compares each result with a written-out int,
 * covering fractions, values past either bound, infinity and NaN.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <limits>

#include "IntConversion.h"

TEST(TruncToInt, TruncatesTowardZeroInsideTheRangeAndClampsEverythingElse) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Row {
    const char* name;
    double value;
    // Both bounds are themselves allowed results: 1e300 with hi 100 gives 100.
    int lo, hi;
    // NaN counts as 0 brought into [lo, hi], so bounds 20 and 50 give 20.
    int expected;
  } rows[] = {
      {"positive fraction", 12.9, -100, 100, 12},
      {"negative fraction", -12.9, -100, 100, -12},
      {"just below the upper bound", 100.7, -100, 100, 100},
      {"just beyond the lower bound", -100.7, -100, 100, -100},
      {"far above", 1e300, -100, 100, 100},
      {"DBL_MAX, full int range", DBL_MAX, INT_MIN, INT_MAX, INT_MAX},
      {"-inf, full int range", -inf, INT_MIN, INT_MAX, INT_MIN},
      {"NaN", nan, -100, 100, 0},
      {"NaN with 0 outside the range", nan, 20, 50, 20},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(truncToInt(row.value, row.lo, row.hi), row.expected);
  }
}
