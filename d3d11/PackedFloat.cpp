// PackedFloat.cpp: bit-exact conversions of half floats, packed small
// floats, shared-exponent and extended-range texels and the sRGB transfer.
#include "d3d11/PackedFloat.h"

#include <bit>
#include <math.h>

namespace {

constexpr std::uint32_t kSignBit = 0x80000000u;
constexpr std::uint32_t kExponentMask = 0x7F800000u;
constexpr std::uint32_t kMantissaMask = 0x007FFFFFu;

std::uint32_t Bits(float value) { return std::bit_cast<std::uint32_t>(value); }
float FromBits(std::uint32_t bits) { return std::bit_cast<float>(bits); }

// Bit pattern of the float equal to a finite small float with exponent
// field `exponent` and a mantissa of K bits, its exponent biased by Bias.
template <unsigned K, unsigned Bias>
std::uint32_t SmallFloatBits(std::uint32_t exponent, std::uint32_t mantissa) {
  if (exponent != 0)
    return ((exponent + 127u - Bias) << 23) | (mantissa << (23 - K));
  if (mantissa == 0)
    return 0;
  // Denormal: normalise until the hidden bit (bit K) is set.
  unsigned shifts = 0;
  while ((mantissa & (1u << K)) == 0) {
    mantissa <<= 1;
    ++shifts;
  }
  return ((128u - Bias - shifts) << 23) |
         ((mantissa & ((1u << K) - 1u)) << (23 - K));
}

// For a magnitude below the smallest normal value of the target: the
// significand (hidden bit set) shifted right by `limit` - exponent. The
// shift is at least 1 here; 24 or more leaves nothing (and a 32-bit shift
// by 32 or more would be undefined).
std::uint32_t Denormalise(std::uint32_t magnitude, std::uint32_t limit) {
  const std::uint32_t exponent = magnitude >> 23;
  const std::uint32_t shift = limit - exponent;
  if (shift >= 24)
    return 0;
  return ((magnitude & kMantissaMask) | 0x00800000u) >> shift;
}

// Drops the low Shift bits, rounding to nearest with ties to even.
template <unsigned Shift> std::uint32_t RoundDrop(std::uint32_t value) {
  return (value + ((1u << (Shift - 1)) - 1u) + ((value >> Shift) & 1u)) >>
         Shift;
}

std::uint32_t FloatToFloat11(float value) {
  const std::uint32_t bits = Bits(value);
  std::uint32_t magnitude = bits & ~kSignBit;
  if ((magnitude & kExponentMask) == kExponentMask) {
    if ((magnitude & kMantissaMask) != 0)
      return 0x7C0u |
             ((magnitude >> 17 | magnitude >> 11 | magnitude >> 6 | magnitude) &
              0x3Fu);
    return (bits & kSignBit) ? 0u : 0x7C0u;
  }
  if (bits & kSignBit)
    return 0;
  if (magnitude > 0x477E0000u)
    return 0x7BFu;
  if (magnitude < 0x38800000u)
    magnitude = Denormalise(magnitude, 113);
  else
    magnitude -= 0x38000000u;
  return RoundDrop<17>(magnitude) & 0x7FFu;
}

std::uint32_t FloatToFloat10(float value) {
  const std::uint32_t bits = Bits(value);
  std::uint32_t magnitude = bits & ~kSignBit;
  if ((magnitude & kExponentMask) == kExponentMask) {
    if ((magnitude & kMantissaMask) != 0) {
      std::uint32_t mantissa =
          (magnitude >> 18 | magnitude >> 13 | magnitude >> 3 | magnitude) &
          0x1Fu;
      // The folds above miss mantissa bits 8-12; a NaN with only those set
      // would otherwise become infinity.
      if (mantissa == 0)
        mantissa = (magnitude >> 8) & 0x1Fu;
      return 0x3E0u | mantissa;
    }
    return (bits & kSignBit) ? 0u : 0x3E0u;
  }
  if (bits & kSignBit)
    return 0;
  if (magnitude > 0x477C0000u)
    return 0x3DFu;
  if (magnitude < 0x38800000u)
    magnitude = Denormalise(magnitude, 113);
  else
    magnitude -= 0x38000000u;
  return RoundDrop<18>(magnitude) & 0x3FFu;
}

// Float11 (K = 6) or float10 (K = 5) code to float; the top exponent is
// infinity or NaN.
template <unsigned K> float UnsignedSmallFloatToFloat(std::uint32_t code) {
  const std::uint32_t exponent = (code >> K) & 0x1Fu;
  const std::uint32_t mantissa = code & ((1u << K) - 1u);
  if (exponent == 0x1Fu)
    return FromBits(kExponentMask | (mantissa << (23 - K)));
  return FromBits(SmallFloatBits<K, 15>(exponent, mantissa));
}

// Clamps to [low, high] as a vector max then min does; NaN gives low.
float Clamp(float value, float low, float high) {
  value = value > low ? value : low;
  return value < high ? value : high;
}

float SrgbChannelToLinear(float value) {
  const float s = Clamp(value, 0.0f, 1.0f);
  if (s > 0.04045f)
    return powf((s + 0.055f) * 0.947867334f, 2.4f);
  return s * 0.0773993805f;
}

float LinearChannelToSrgb(float value) {
  const float s = Clamp(value, 0.0f, 1.0f);
  if (s < 0.0031308f)
    return 12.92f * s;
  return 1.055f * powf(s, 0.41666666f) - 0.055f;
}

} // namespace

float HalfToFloat(std::uint16_t half) {
  const std::uint32_t sign = static_cast<std::uint32_t>(half & 0x8000u) << 16;
  const std::uint32_t exponent = (half >> 10) & 0x1Fu;
  const std::uint32_t mantissa = half & 0x3FFu;
  if (exponent == 0x1Fu)
    return FromBits(sign | kExponentMask | (mantissa << 13));
  return FromBits(sign | SmallFloatBits<10, 15>(exponent, mantissa));
}

std::uint16_t FloatToHalf(float value) {
  const std::uint32_t bits = Bits(value);
  const std::uint32_t sign = (bits >> 16) & 0x8000u;
  std::uint32_t magnitude = bits & ~kSignBit;
  if (magnitude > 0x477FE000u) {
    const std::uint32_t code = magnitude > kExponentMask ? 0x7FFFu : 0x7C00u;
    return static_cast<std::uint16_t>(code | sign);
  }
  if (magnitude < 0x38800000u)
    magnitude = Denormalise(magnitude, 113);
  else
    magnitude -= 0x38000000u;
  return static_cast<std::uint16_t>((RoundDrop<13>(magnitude) & 0x7FFFu) |
                                    sign);
}

SFloat4Pixel LoadFloat11_11_10(std::uint32_t texel) {
  return {UnsignedSmallFloatToFloat<6>(texel & 0x7FFu),
          UnsignedSmallFloatToFloat<6>((texel >> 11) & 0x7FFu),
          UnsignedSmallFloatToFloat<5>((texel >> 22) & 0x3FFu), 0.0f};
}

std::uint32_t StoreFloat11_11_10(const SFloat4Pixel &pixel) {
  return FloatToFloat11(pixel.r) | FloatToFloat11(pixel.g) << 11 |
         FloatToFloat10(pixel.b) << 22;
}

float Float7e3ToFloat(std::uint32_t code) {
  return FromBits(SmallFloatBits<7, 3>((code >> 7) & 0x7u, code & 0x7Fu));
}

float Float6e4ToFloat(std::uint32_t code) {
  return FromBits(SmallFloatBits<6, 7>((code >> 6) & 0xFu, code & 0x3Fu));
}

std::uint32_t FloatToFloat7e3(float value) {
  std::uint32_t bits = Bits(value);
  if (bits & kSignBit)
    return 0;
  if (bits > 0x41FF73FFu)
    return 0x3FFu;
  if (bits < 0x3E800000u)
    bits = Denormalise(bits, 125);
  else
    bits -= 0x3E000000u;
  return RoundDrop<16>(bits) & 0x3FFu;
}

std::uint32_t FloatToFloat6e4(float value) {
  std::uint32_t bits = Bits(value);
  if (bits & kSignBit)
    return 0;
  if (bits > 0x43FEFFFFu)
    return 0x3FFu;
  if (bits < 0x3C800000u)
    bits = Denormalise(bits, 121);
  else
    bits -= 0x3C000000u;
  return RoundDrop<17>(bits) & 0x3FFu;
}

SFloat4Pixel LoadSharedExponent(std::uint32_t texel) {
  const float scale = FromBits(((texel >> 27) + 103u) << 23);
  return {static_cast<float>(texel & 0x1FFu) * scale,
          static_cast<float>((texel >> 9) & 0x1FFu) * scale,
          static_cast<float>((texel >> 18) & 0x1FFu) * scale, 1.0f};
}

std::uint32_t StoreSharedExponent(const SFloat4Pixel &pixel) {
  const float r = Clamp(pixel.r, 0.0f, 65408.0f);
  const float g = Clamp(pixel.g, 0.0f, 65408.0f);
  const float b = Clamp(pixel.b, 0.0f, 65408.0f);
  float largest = r > g ? r : g;
  largest = largest > b ? largest : b;
  if (!(largest > 0x1.0p-16f))
    largest = 0x1.0p-16f;
  // Rounding the largest channel to nine significant bits fixes the
  // exponent; every mantissa then fits in nine bits.
  const std::uint32_t biased = (Bits(largest) + 0x4000u) >> 23;
  const std::uint32_t exponent = biased - 111u;
  const float scale = FromBits((262u - biased) << 23);
  const auto mantissa = [scale](float channel) {
    return static_cast<std::uint32_t>(roundf(channel * scale)) & 0x1FFu;
  };
  return mantissa(r) | mantissa(g) << 9 | mantissa(b) << 18 | exponent << 27;
}

SFloat4Pixel LoadXrBias(std::uint32_t texel) {
  const auto channel = [](std::uint32_t stored) {
    return static_cast<float>(static_cast<std::int32_t>(stored) - 384) *
           0.00196078443f;
  };
  return {channel(texel & 0x3FFu), channel((texel >> 10) & 0x3FFu),
          channel((texel >> 20) & 0x3FFu),
          static_cast<float>(texel >> 30) * 0.333333343f};
}

std::uint32_t StoreXrBias(const SFloat4Pixel &pixel) {
  const auto channel = [](float value) {
    return static_cast<std::uint32_t>(
        Clamp(value * 510.0f + 384.0f, 0.0f, 1023.0f));
  };
  const auto alpha =
      static_cast<std::uint32_t>(Clamp(pixel.a * 3.0f, 0.0f, 3.0f));
  return channel(pixel.r) | channel(pixel.g) << 10 | channel(pixel.b) << 20 |
         alpha << 30;
}

SFloat4Pixel LoadSnorm8Pair(std::int8_t x, std::int8_t y) {
  const auto channel = [](std::int8_t value) {
    return value == -128 ? -1.0f : static_cast<float>(value) * 0.0078740157f;
  };
  return {channel(x), channel(y), 0.0f, 0.0f};
}

SFloat4Pixel SrgbToLinear(const SFloat4Pixel &pixel) {
  return {SrgbChannelToLinear(pixel.r), SrgbChannelToLinear(pixel.g),
          SrgbChannelToLinear(pixel.b), pixel.a};
}

SFloat4Pixel LinearToSrgb(const SFloat4Pixel &pixel) {
  return {LinearChannelToSrgb(pixel.r), LinearChannelToSrgb(pixel.g),
          LinearChannelToSrgb(pixel.b), pixel.a};
}
