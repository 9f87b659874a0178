// PixelRounding.h: the one conversion of float pixel positions to 32-bit
// integers in text and plots, saturating so that no input converts
// undefined.
#ifndef GV_TEXT_PIXELROUNDING_H
#define GV_TEXT_PIXELROUNDING_H

#include <cmath>
#include <cstdint>
#include <limits>

// x truncated toward zero, clamped to the range of int32_t: +infinity and
// values from 2^31 give INT32_MAX, -infinity and values below -2^31 give
// INT32_MIN, NaN gives 0.
inline std::int32_t SaturateToInt32(float x) {
  if (std::isnan(x))
    return 0;
  if (x >= 2147483648.0f)
    return std::numeric_limits<std::int32_t>::max();
  if (x < -2147483648.0f)
    return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(x);
}

// floor(x + 0.5), computed in single precision, then saturated as above.
inline std::int32_t RoundToInt32(float x) {
  return SaturateToInt32(std::floor(x + 0.5f));
}

#endif
