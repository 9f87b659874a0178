// Float4Pixel.h: the four-float pixel, the working form of the mip filters
// and the row codecs.
#ifndef GV_D3D11_FLOAT4PIXEL_H
#define GV_D3D11_FLOAT4PIXEL_H

// Red, green, blue and alpha as 32-bit floats, 16 bytes on a 16-byte
// boundary so that rows of them can be read and written with aligned
// 16-byte vector accesses.
struct alignas(16) SFloat4Pixel {
  float r;
  float g;
  float b;
  float a;
};
static_assert(sizeof(SFloat4Pixel) == 16, "a four-float pixel is 16 bytes");

#endif
