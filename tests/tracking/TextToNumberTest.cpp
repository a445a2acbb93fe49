// The from_chars conversions against the string-stream extraction they stand in
// for, over seeded random and boundary texts. The one intended difference: an
// integer beyond the 32-bit range gives 0, where the stream clamps.
#include "TextToNumber.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

int StreamInt(const std::string& text) {
  std::istringstream in(text);
  int value = 0;
  in >> value;
  // The stream clamps an out-of-range value and sets failbit; a genuine INT_MAX
  // or INT_MIN extracts without failing.
  if (in.fail() && (value == INT_MAX || value == INT_MIN)) {
    return 0;
  }
  return value;
}

double StreamDouble(const std::string& text) {
  std::istringstream in(text);
  double value = 0.0;
  in >> value;
  return value;
}

bool StreamBool(const std::string& text) {
  std::istringstream in(text);
  bool value = false;
  in >> value;
  return value;
}

bool SameDouble(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

void ExpectLikeStream(const std::string& text) {
  const char* first = text.data();
  const char* last = text.data() + text.size();
  EXPECT_EQ(TextToInt(first, last), StreamInt(text)) << "int of '" << text << "'";
  const double ours = TextToDouble(first, last);
  const double stream = StreamDouble(text);
  EXPECT_TRUE(SameDouble(ours, stream))
      << "double of '" << text << "': " << ours << " vs stream " << stream;
  EXPECT_EQ(TextToBool(first, last), StreamBool(text)) << "bool of '" << text << "'";
}

// The value printed in one of several styles (literal formats keep -Wformat happy).
std::string Printed(int style, double value) {
  char text[64];
  switch (style) {
    case 0: std::snprintf(text, sizeof text, "%.17g", value); break;
    case 1: std::snprintf(text, sizeof text, "%.6g", value); break;
    case 2: std::snprintf(text, sizeof text, "%.3e", value); break;
    case 3: std::snprintf(text, sizeof text, "%.25e", value); break;
    case 4: std::snprintf(text, sizeof text, "%.20f", value); break;
    default: std::snprintf(text, sizeof text, "%.9g", value); break;
  }
  return text;
}

TEST(TextToNumber, BoundaryTextsMatchTheStream) {
  const char* fixed[] = {
      "2147483647", "2147483648", "-2147483648", "-2147483649", "4294967296",
      "9223372036854775807", "9223372036854775808", "-9223372036854775809",
      "18446744073709551616", "000000000000000000000000000042",
      "1.7976931348623157e308", "1.7976931348623158e308", "1.7976931348623159e308",
      "-1.7976931348623159e308", "1e308", "1e309", "1e99999999999999999999", "-1e-99999999999",
      "2.2250738585072014e-308", "2.2250738585072011e-308", "4.9406564584124654e-324",
      "2.4703282292062328e-324", "2.4703282292062327e-324", "2e-324", "1e-400",
      "0e999999", "0.000e-99999", "0.0000000000000000000000000000001e-300",
      "100000000000000000000000000000000000000000000000000e-360",
      "179769313486231570000000000000000000000000000000000000000000000000000000000000000000"
      "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
      "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
      "00000000000000000000000000000000000000000000000000000000000000000000.0",
      "0.30000000000000004", "9007199254740993", "123456789012345678901234567890",
      " \t\v\f\r\n-12.5e-1", "+.5", "-.", "+", "-", ".", "e5", "E", ".e5", "5.e3", "1E+05",
      "1e+-5", "1e-+5", "--1", "++1", "1e 5", "1 e5", "0x10", "0X1p3", "infinity", "-inf",
      "NaN", "1,5", "1_000",
  };
  for (const char* text : fixed) {
    ExpectLikeStream(text);
  }
}

TEST(TextToNumber, RandomTextsMatchTheStream) {
  std::mt19937 rng(20240531u);
  // Bytes that can start, continue or break a number, weighted toward digits.
  const std::string alphabet = "0123456789012345678901234567890123456789 \t+-..eEx,a";
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  std::uniform_int_distribution<int> length(0, 14);
  for (int n = 0; n < 60000; ++n) {
    std::string text;
    const int len = length(rng);
    for (int k = 0; k < len; ++k) {
      text += alphabet[pick(rng)];
    }
    ExpectLikeStream(text);
    if (HasFailure()) {
      return;  // one counterexample is enough
    }
  }
}

TEST(TextToNumber, RandomValuesMatchTheStream) {
  std::mt19937_64 rng(987654321u);
  for (int n = 0; n < 40000; ++n) {
    // Any bit pattern: covers subnormals and the full exponent range.
    std::uint64_t bits = rng();
    double value;
    std::memcpy(&value, &bits, sizeof value);
    if (!std::isfinite(value)) {
      continue;
    }
    ExpectLikeStream(Printed(n % 5, value));
    // Decimal exponents pushed past the double range in both directions.
    ExpectLikeStream(Printed(5, value) + "0000");
    ExpectLikeStream(std::to_string(static_cast<long long>(rng() >> (rng() % 64))));
    if (HasFailure()) {
      return;
    }
  }
}

TEST(TextToNumber, CoordinateTextsMatchTheStream) {
  // Around the 15 digits that are read without from_chars, and the usual coordinates.
  const char* fixed[] = {"999999999999999", "9999999999999999", "999999999999999.", "99999999.9999999",
                         "0.00000000000001", "0.000000000000001", "-0.00", "-0", "0.", "1.",
                         "12.5.3", "-12.50-", "640.00*", "9007199254740993", "900719925474099.3"};
  for (const char* text : fixed) {
    ExpectLikeStream(text);
  }
  std::mt19937_64 rng(31415u);
  std::uniform_real_distribution<double> magnitude(-7.0, 10.0);
  for (int n = 0; n < 40000; ++n) {
    const double value = std::pow(10.0, magnitude(rng)) * ((rng() & 1u) != 0 ? -1.0 : 1.0);
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", static_cast<int>(rng() % 8), value);
    ExpectLikeStream(text);
    if (HasFailure()) {
      return;
    }
  }
}

}  // namespace
