// Size.h: SSize, a width and a height in whole units (texels, pixels).
#ifndef GV_FOUNDATION_SIZE_H
#define GV_FOUNDATION_SIZE_H

#include "persistence/Serializable.h"

#include <cstdint>

// Width first, then height, both unsigned 32-bit. Archives hold "Width" and
// "Height".
struct SSize {
  std::uint32_t Width = 0;
  std::uint32_t Height = 0;

  friend constexpr bool operator==(const SSize &, const SSize &) = default;

private:
  GV_DECLARE_SERIALIZE();
};

#endif
