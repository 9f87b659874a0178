// PackedFloat.h: scalar conversions behind the row codecs: half floats, the
// small unsigned floats of the packed float formats, shared-exponent and
// extended-range texels, signed byte pairs and the sRGB transfer functions.
//
// Every conversion is exact to the bit, rounding included, and works on bit
// patterns where it can, so that it does not depend on the rounding mode.
#ifndef GV_D3D11_PACKEDFLOAT_H
#define GV_D3D11_PACKEDFLOAT_H

#include "d3d11/Float4Pixel.h"

#include <cstdint>

// 16-bit half float (sign, 5-bit exponent biased by 15, 10-bit mantissa).
float HalfToFloat(std::uint16_t half);
// Rounds to nearest, ties to even. Magnitudes above 65504 become infinity
// (even those below 65520 that would round down); a NaN becomes 0x7FFF or
// 0xFFFF.
std::uint16_t FloatToHalf(float value);

// R11G11B10_FLOAT: R in bits 0-10 and G in 11-21 as 11-bit floats (6-bit
// mantissa), B in 22-31 as a 10-bit float (5-bit mantissa), all unsigned
// with a 5-bit exponent biased by 15. Loading gives (R, G, B, 0). Storing
// ignores alpha; negatives give 0, finite values beyond the largest give
// the largest (0x7BF, 0x3DF), infinity stays infinity and NaN stays NaN.
SFloat4Pixel LoadFloat11_11_10(std::uint32_t texel);
std::uint32_t StoreFloat11_11_10(const SFloat4Pixel &pixel);

// Unsigned 10-bit floats without infinity or NaN: 7e3 (3-bit exponent
// biased by 3, largest 31.875) and 6e4 (4-bit exponent biased by 7, largest
// 508). Only the low 10 bits of a code are read. Storing sends negatives to
// 0 and values beyond the range to 0x3FF.
float Float7e3ToFloat(std::uint32_t code);
float Float6e4ToFloat(std::uint32_t code);
std::uint32_t FloatToFloat7e3(float value);
std::uint32_t FloatToFloat6e4(float value);

// R9G9B9E5_SHAREDEXP: nine-bit mantissas in bits 0-8, 9-17, 18-26 and a
// shared exponent E in bits 27-31; channel = mantissa * 2^(E - 24).
// Loading gives (R, G, B, 1); storing clamps each channel to [0, 65408]
// (NaN gives 0) and ignores alpha.
SFloat4Pixel LoadSharedExponent(std::uint32_t texel);
std::uint32_t StoreSharedExponent(const SFloat4Pixel &pixel);

// R10G10B10_XR_BIAS_A2_UNORM: channel = (stored - 384) / 510, alpha =
// stored / 3. Storing clamps the stored values to their fields (NaN gives 0).
SFloat4Pixel LoadXrBias(std::uint32_t texel);
std::uint32_t StoreXrBias(const SFloat4Pixel &pixel);

// Two signed normalised bytes: -128 gives -1, any other v gives v / 127.
// The result is (x, y, 0, 0).
SFloat4Pixel LoadSnorm8Pair(std::int8_t x, std::int8_t y);

// sRGB transfer of R, G and B, each clamped to [0, 1] first (NaN gives 0);
// alpha is returned as it came in.
SFloat4Pixel SrgbToLinear(const SFloat4Pixel &pixel);
SFloat4Pixel LinearToSrgb(const SFloat4Pixel &pixel);

#endif
