#include "TextToNumber.h"

#include <cfloat>
#include <charconv>
#include <cstdint>
#include <system_error>

namespace {

// The white space that stream extraction skips in the default ("C") locale.
bool IsStreamSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

const char* SkipSpace(const char* p, const char* last) {
  while (p != last && IsStreamSpace(*p)) {
    ++p;
  }
  return p;
}

// Decimal exponent of a mantissa's leading non-zero digit plus one, shifted by the
// written exponent: > 0 for a magnitude of at least 1. Only asked when from_chars
// reported the value out of range, which happens only far from 1 in either
// direction, so the sign alone tells overflow from underflow.
long LeadingDigitExponent(const char* mantFirst, const char* mantLast, long written) {
  long intDigits = 0;
  const char* p = mantFirst;
  for (; p != mantLast && *p != '.'; ++p) {
    if (intDigits > 0 || *p != '0') {
      ++intDigits;
    }
  }
  if (intDigits > 0) {
    return intDigits + written;
  }
  if (p != mantLast) {
    ++p;  // the decimal point
  }
  long fractionZeros = 0;
  for (; p != mantLast && *p == '0'; ++p) {
    ++fractionZeros;
  }
  return written - fractionZeros;
}

// The powers of ten that a double holds exactly.
const double kExactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
// More digits than this may not fit the 53 bits of a double's mantissa.
const int kMaxExactDigits = 15;

// The usual text of a coordinate ("-123.45": a minus sign or not, at most 15 digits
// with or without a point, no exponent) without from_chars, whose tables and code are
// far from cache when a frame wakes the loop. Its digits are an integer that a double
// holds exactly, and so is 10 to the number of fraction digits: the one rounding of
// their quotient gives the double nearest the text, as from_chars does. False for any
// other text.
bool ReadShortDecimal(const char* first, const char* last, double* value) {
  const char* p = first;
  const bool negative = *p == '-';
  if (negative) {
    ++p;
  }
  std::uint64_t digits = 0;
  int count = 0;
  int fraction = 0;
  bool point = false;
  for (; p != last; ++p) {
    if (IsDigit(*p)) {
      if (++count > kMaxExactDigits) {
        return false;
      }
      digits = digits * 10 + static_cast<std::uint64_t>(*p - '0');
      if (point) {
        ++fraction;
      }
    } else if (*p == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (count == 0 || (p != last && (*p == 'e' || *p == 'E'))) {
    return false;
  }
  const double magnitude = static_cast<double>(digits) / kExactPowersOfTen[fraction];
  *value = negative ? -magnitude : magnitude;
  return true;
}

// The whole reading, for any text: white space, a sign of either kind, the exponent
// as the stream takes it, values out of range. Kept out of line, so that the usual
// text's path stays short.
[[gnu::noinline]] double ReadDoubleAsStream(const char* first, const char* last);

}  // namespace

int TextToInt(const char* first, const char* last) {
  // The usual text, digits with or without a minus sign, is read here at once, as
  // from_chars reads it: the digits up to the first other byte, a value outside the
  // int range (or "-" alone) gives 0.
  if (first != last && (IsDigit(*first) || *first == '-')) {
    const bool negative = *first == '-';
    const char* p = negative ? first + 1 : first;
    if (p == last || !IsDigit(*p)) {
      return 0;
    }
    const long long kLimit = 2147483648LL;  // the magnitude of INT_MIN
    long long magnitude = 0;
    for (; p != last && IsDigit(*p); ++p) {
      magnitude = magnitude * 10 + (*p - '0');
      if (magnitude > kLimit) {
        return 0;
      }
    }
    if (!negative && magnitude == kLimit) {
      return 0;
    }
    return static_cast<int>(negative ? -magnitude : magnitude);
  }
  const char* p = SkipSpace(first, last);
  const char* numberStart = p;
  if (p != last && (*p == '+' || *p == '-')) {
    ++p;
  }
  // A sign must be followed by a digit at once ("+-5" and "- 5" hold no number).
  if (p == last || !IsDigit(*p)) {
    return 0;
  }
  // from_chars takes a minus sign but not a plus sign.
  if (*numberStart == '+') {
    numberStart = p;
  }
  int value = 0;
  const std::from_chars_result r = std::from_chars(numberStart, last, value);
  return r.ec == std::errc() ? value : 0;
}

double TextToDouble(const char* first, const char* last) {
  // The usual text, a digit first or a minus sign and a digit, goes to from_chars at
  // once: it ends the number where the stream does, unless at an exponent without
  // digits (the stream then fails) or out of range, both left to the full reading.
  if (first != last &&
      (IsDigit(*first) || (*first == '-' && last - first > 1 && IsDigit(first[1])))) {
    double value = 0.0;
    if (ReadShortDecimal(first, last, &value)) {
      return value;
    }
    const std::from_chars_result r = std::from_chars(first, last, value);
    if (r.ec == std::errc() && (r.ptr == last || (*r.ptr != 'e' && *r.ptr != 'E'))) {
      return value;
    }
  }
  return ReadDoubleAsStream(first, last);
}

namespace {

double ReadDoubleAsStream(const char* first, const char* last) {
  const char* p = SkipSpace(first, last);
  const char* numberStart = p;
  bool negative = false;
  if (p != last && (*p == '+' || *p == '-')) {
    negative = *p == '-';
    ++p;
  }
  const char* mantFirst = p;
  bool digitSeen = false;
  bool pointSeen = false;
  while (p != last) {
    if (IsDigit(*p)) {
      digitSeen = true;
    } else if (*p == '.' && !pointSeen) {
      pointSeen = true;
    } else {
      break;
    }
    ++p;
  }
  // "", "-", "." and ".e5" hold no number.
  if (!digitSeen) {
    return 0.0;
  }
  const char* mantLast = p;
  long writtenExponent = 0;
  if (p != last && (*p == 'e' || *p == 'E')) {
    const char* q = p + 1;
    bool expNegative = false;
    if (q != last && (*q == '+' || *q == '-')) {
      expNegative = *q == '-';
      ++q;
    }
    if (q == last || !IsDigit(*q)) {
      return 0.0;
    }
    for (; q != last && IsDigit(*q); ++q) {
      // Clamped: any exponent this large is out of range already.
      if (writtenExponent < 100000) {
        writtenExponent = writtenExponent * 10 + (*q - '0');
      }
    }
    if (expNegative) {
      writtenExponent = -writtenExponent;
    }
    p = q;
  }
  if (*numberStart == '+') {
    numberStart = mantFirst;
  }
  double value = 0.0;
  const std::from_chars_result r = std::from_chars(numberStart, p, value);
  if (r.ec == std::errc()) {
    return value;
  }
  if (r.ec == std::errc::result_out_of_range) {
    const bool overflow = LeadingDigitExponent(mantFirst, mantLast, writtenExponent) > 0;
    if (overflow) {
      return negative ? -DBL_MAX : DBL_MAX;
    }
    return negative ? -0.0 : 0.0;
  }
  return 0.0;
}

}  // namespace

bool TextToBool(const char* first, const char* last) {
  const char* p = SkipSpace(first, last);
  if (p != last && (*p == '+' || *p == '-')) {
    ++p;
  }
  for (; p != last && IsDigit(*p); ++p) {
    if (*p != '0') {
      return true;
    }
  }
  return false;
}
