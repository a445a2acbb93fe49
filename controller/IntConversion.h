// Double -> int conversion for the controller's fixed truncation points.
//
// A hostile or broken tracker can send positions such as 1e999 (read as DBL_MAX or
// inf), which turn into inf or NaN further down; converting such a value to int is
// undefined behaviour. truncToInt clamps first, so every conversion is defined, and
// truncates toward zero exactly like a plain cast for finite values inside [lo, hi].
#pragma once

#include <climits>
#include <cmath>

// NaN maps to 0 (or to the bound nearest to 0 when 0 lies outside [lo, hi]).
// Values at or beyond a bound give that bound. Requires lo <= hi.
inline int truncToInt(double value, int lo = INT_MIN, int hi = INT_MAX) {
  if (std::isnan(value)) return lo > 0 ? lo : (hi < 0 ? hi : 0);
  if (value >= static_cast<double>(hi)) return hi;
  if (value <= static_cast<double>(lo)) return lo;
  return static_cast<int>(value);
}
