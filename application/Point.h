// Point.h: SPoint, a position in whole pixels.
#ifndef GV_APPLICATION_POINT_H
#define GV_APPLICATION_POINT_H

#include <cstdint>

// X first, then Y, both signed 32-bit.
struct SPoint {
  std::int32_t X = 0;
  std::int32_t Y = 0;

  friend constexpr bool operator==(const SPoint &, const SPoint &) = default;
};

#endif
