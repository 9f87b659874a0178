// MipFilterFlags.h: the flags word that steers mip-chain generation (edge
// handling, filter choice, the bitmap-scaler path and sRGB handling).
#ifndef GV_D3D11_MIPFILTERFLAGS_H
#define GV_D3D11_MIPFILTERFLAGS_H

#include <cstdint>

typedef std::uint32_t MipFilterFlags;

// The own linear, cubic and triangle filters wrap instead of clamping.
inline constexpr MipFilterFlags MIP_FILTER_WRAP_U = 0x1;
inline constexpr MipFilterFlags MIP_FILTER_WRAP_V = 0x2;
inline constexpr MipFilterFlags MIP_FILTER_WRAP_W = 0x4;
inline constexpr MipFilterFlags MIP_FILTER_WRAP =
    MIP_FILTER_WRAP_U | MIP_FILTER_WRAP_V | MIP_FILTER_WRAP_W;

// The own cubic filter mirrors at the edges (the other filters ignore it).
inline constexpr MipFilterFlags MIP_FILTER_MIRROR_U = 0x10;
inline constexpr MipFilterFlags MIP_FILTER_MIRROR_V = 0x20;
inline constexpr MipFilterFlags MIP_FILTER_MIRROR_W = 0x40;
inline constexpr MipFilterFlags MIP_FILTER_MIRROR =
    MIP_FILTER_MIRROR_U | MIP_FILTER_MIRROR_V | MIP_FILTER_MIRROR_W;

// The bitmap-scaler path scales colour and alpha apart.
inline constexpr MipFilterFlags MIP_FILTER_ALPHA_APART = 0x100;

// Dither of the bitmap-scaler path's format converters (a 4-bit field).
inline constexpr MipFilterFlags MIP_FILTER_DITHER_MASK = 0xF0000;
inline constexpr MipFilterFlags MIP_FILTER_DITHER_ORDERED = 0x10000;
inline constexpr MipFilterFlags MIP_FILTER_DITHER_DIFFUSION = 0x20000;

// Choice of filter (a 4-bit field, the MipFilterMode); 0 picks by size.
typedef std::uint32_t MipFilterMode;
inline constexpr MipFilterFlags MIP_FILTER_MODE_MASK = 0xF00000;
inline constexpr MipFilterMode MIP_FILTER_POINT = 0x100000;
inline constexpr MipFilterMode MIP_FILTER_LINEAR = 0x200000;
inline constexpr MipFilterMode MIP_FILTER_CUBIC = 0x300000;
inline constexpr MipFilterMode MIP_FILTER_BOX = 0x400000;
inline constexpr MipFilterMode MIP_FILTER_TRIANGLE = 0x500000;

// Decoded pixels are taken as sRGB and converted to linear light; encoded
// pixels are converted from linear light to sRGB.
inline constexpr MipFilterFlags MIP_FILTER_SRGB_IN = 0x1000000;
inline constexpr MipFilterFlags MIP_FILTER_SRGB_OUT = 0x2000000;
inline constexpr MipFilterFlags MIP_FILTER_SRGB =
    MIP_FILTER_SRGB_IN | MIP_FILTER_SRGB_OUT;

// Never use the bitmap scaler; always use it (two-dimensional chains only).
inline constexpr MipFilterFlags MIP_FILTER_OWN_ONLY = 0x10000000;
inline constexpr MipFilterFlags MIP_FILTER_WIC_ONLY = 0x20000000;

#endif
