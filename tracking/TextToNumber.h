// Number conversions of a parameter's text. Each gives the value that extracting one
// number from an input string stream in its default state (decimal, leading white
// space skipped, "." as decimal point) leaves in a local that starts at zero, with one
// fixed exception: an integer outside the signed 32-bit range gives 0 rather than the
// clamped value. Built on std::from_chars, so a conversion neither allocates nor
// depends on the locale. [first, last) need not be zero-terminated.
#pragma once

// Optional sign and decimal digits; "12abc" gives 12, "0x1A" 0, "+5" 5; no digits,
// or a value outside the int range, gives 0.
int TextToInt(const char* first, const char* last);

// Optional sign, digits with an optional "." and fraction, an optional exponent.
// No number gives 0.0; a magnitude beyond the double range gives the largest finite
// double with the number's sign; one below the smallest subnormal gives a zero of
// the number's sign. An "e" that the stream takes but that no exponent digit follows
// ("1e", "2.5e+") makes the whole extraction fail, so it gives 0.0.
double TextToDouble(const char* first, const char* last);

// The numeric form of a truth value: an integer that is not 0 (also one beyond any
// integer range) is true; 0 and text without a number are false.
bool TextToBool(const char* first, const char* last);
