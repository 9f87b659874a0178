// Color128Bit.h: SColor128Bit, a colour of four floats.
#ifndef GV_FOUNDATION_COLOR128BIT_H
#define GV_FOUNDATION_COLOR128BIT_H

#include "persistence/Serializable.h"

// Red, green, blue, alpha; opaque black by default. Archives hold "r", "g",
// "b" and "a".
struct SColor128Bit {
  float r = 0.0f;
  float g = 0.0f;
  float b = 0.0f;
  float a = 1.0f;

  friend constexpr bool operator==(const SColor128Bit &,
                                   const SColor128Bit &) = default;

private:
  GV_DECLARE_SERIALIZE();
};

#endif
