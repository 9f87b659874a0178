// PixelMath.h: four-float pixel arithmetic of the mip filters, one vector
// operation per pixel. Every lane is one IEEE single-precision operation, so
// results equal those of the same expression written per channel.
#ifndef GV_D3D11_PIXELMATH_H
#define GV_D3D11_PIXELMATH_H

#include "d3d11/Float4Pixel.h"

#include <cstring>

typedef float Float4 __attribute__((vector_size(16)));

inline Float4 LoadPixel(const SFloat4Pixel &pixel) {
  Float4 value;
  std::memcpy(&value, &pixel, sizeof value);
  return value;
}

inline void StorePixel(SFloat4Pixel &pixel, Float4 value) {
  std::memcpy(&pixel, &value, sizeof value);
}

inline Float4 Splat(float value) { return Float4{value, value, value, value}; }

#endif
