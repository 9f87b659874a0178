// PackedFloatTest.cpp: half floats, packed small floats, shared exponent,
// extended-range bias and sRGB transfer, bit for bit.
#include "d3d11/PackedFloat.h"

#include <Imath/half.h>
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <math.h>

namespace {

// Pins the conversions of d3d11/PackedFloat.h to exact results in four tests: a table of edge
// cases, the sRGB curves, a round trip over every code of the small floats, and a comparison with
// Imath. Single-channel cases build a pixel with Px, pack it, and cut one field out of the texel
// with R11, G11 or B10. Float results are mostly compared as their 32-bit patterns, so there is no
// tolerance and the sign of zero counts. NaN gets looser checks where its payload may change.
std::uint32_t Bits(float value) { return std::bit_cast<std::uint32_t>(value); }
float FromBits(std::uint32_t bits) { return std::bit_cast<float>(bits); }

constexpr float kInf = std::numeric_limits<float>::infinity();
// Negating this flips only the sign bit, which is how the table gets its negative NaN.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

SFloat4Pixel Px(float r, float g, float b, float a) { return {r, g, b, a}; }

// Fields of packed texels.
std::uint32_t R11(std::uint32_t t) { return t & 0x7FFu; }
// Green sits in bits 11 to 21, so the mask must cut off blue above it.
std::uint32_t G11(std::uint32_t t) { return (t >> 11) & 0x7FFu; }
// Blue is the top ten bits; the unsigned shift brings in zeros, so no mask is needed.
std::uint32_t B10(std::uint32_t t) { return t >> 22; }

// Keeps the compiler from folding powf at build time with a different
// rounding than the C library's.
float Opaque(float value) {
  // A volatile read has to happen at run time, so the value that reaches powf is not a known
  // constant.
  volatile float v = value;
  return v;
}

// One row of the table. Both sides are 32-bit words: packed codes go in as they are, float results
// through Bits, and a yes-or-no check as 0 or 1.
struct SBitCase {
  const char *what;
  std::uint32_t actual;
  std::uint32_t expected;
};

TEST(PackedFloat, EdgeCasesBitForBit) {
  // The step at this size is 1/256: 1.9 * 256 = 486.4 is stored as 486, which loads as 486 / 256 =
  // 1.8984375. The alpha of 7 has no field to go to and must load as 1.
  const SFloat4Pixel shared19 =
      LoadSharedExponent(StoreSharedExponent(Px(1.9f, 0, 0, 7)));
  // All three channels are whole multiples of 1/256 (256, 128 and 64), so one common scale holds
  // them without loss.
  const SFloat4Pixel sharedExact =
      LoadSharedExponent(StoreSharedExponent(Px(1.0f, 0.5f, 0.25f, 0)));
  // Both -128 and -127 must load as -1, since the divisor is 127 and the extra negative code is
  // clamped.
  const SFloat4Pixel snorm = LoadSnorm8Pair(-128, 127);
  // Halfway cases show the rounding: 3*2^-25 is 1.5 steps of 2^-24, between codes 1 and 2, and
  // goes to the even 2. Overflow differs by format: a half above 65504 becomes infinity, while a
  // finite 1e6 stops at the largest float11, 0x7BF, and only infinity gives 0x7C0. A NaN whose set
  // bits lie below those float10 keeps must still be a NaN, hence 0x3E1 and not 0x3E0. For the
  // extended range, 384 is zero and 510 codes make one: (894 - 384) / 510 = 1.
  const SBitCase cases[] = {
      // Float to half: rounding to nearest even, overflow, underflow, NaN.
      {"half(1)", FloatToHalf(1.0f), 0x3C00},
      {"half(65504)", FloatToHalf(65504.0f), 0x7BFF},
      {"half(65505)", FloatToHalf(65505.0f), 0x7C00},
      {"half(65519)", FloatToHalf(65519.0f), 0x7C00},
      {"half(-1e30)", FloatToHalf(-1e30f), 0xFC00},
      {"half(-0)", FloatToHalf(-0.0f), 0x8000},
      {"half(2^-14)", FloatToHalf(0x1p-14f), 0x0400},
      {"half(2^-24)", FloatToHalf(0x1p-24f), 0x0001},
      {"half(2^-25) tie to even", FloatToHalf(0x1p-25f), 0x0000},
      {"half(3*2^-25) tie to even", FloatToHalf(0x3p-25f), 0x0002},
      {"half(2^-26)", FloatToHalf(0x1p-26f), 0x0000},
      {"half(2^-50)", FloatToHalf(0x1p-50f), 0x0000},
      {"half(1+2^-11) tie to even", FloatToHalf(1.0f + 0x1p-11f), 0x3C00},
      {"half(1+3*2^-11) tie to even", FloatToHalf(1.0f + 0x3p-11f), 0x3C02},
      {"half(NaN)", FloatToHalf(kNaN), 0x7FFF},
      {"half(-NaN)", FloatToHalf(-kNaN), 0xFFFF},
      // Half to float.
      {"float(0x0001)", Bits(HalfToFloat(0x0001)), Bits(0x1p-24f)},
      {"float(0x03FF)", Bits(HalfToFloat(0x03FF)), Bits(0x3FFp-24f)},
      {"float(0x7BFF)", Bits(HalfToFloat(0x7BFF)), Bits(65504.0f)},
      {"float(0x7C00)", Bits(HalfToFloat(0x7C00)), Bits(kInf)},
      {"float(0xFC00)", Bits(HalfToFloat(0xFC00)), Bits(-kInf)},
      {"float(0x8000)", Bits(HalfToFloat(0x8000)), Bits(-0.0f)},
      {"float(0xC000)", Bits(HalfToFloat(0xC000)), Bits(-2.0f)},
      // Float11 (R, G) and float10 (B).
      {"f11(-1)", R11(StoreFloat11_11_10(Px(-1, 0, 0, 0))), 0},
      {"f11(-inf)", R11(StoreFloat11_11_10(Px(-kInf, 0, 0, 0))), 0},
      {"f11(-0)", R11(StoreFloat11_11_10(Px(-0.0f, 0, 0, 0))), 0},
      {"f11(1e6)", R11(StoreFloat11_11_10(Px(1e6f, 0, 0, 0))), 0x7BF},
      {"f10(1e6)", B10(StoreFloat11_11_10(Px(0, 0, 1e6f, 0))), 0x3DF},
      {"f11(+inf)", R11(StoreFloat11_11_10(Px(kInf, 0, 0, 0))), 0x7C0},
      {"f10(+inf)", B10(StoreFloat11_11_10(Px(0, 0, kInf, 0))), 0x3E0},
      {"f11(1) in R", R11(StoreFloat11_11_10(Px(1, 0, 0, 0))), 0x3C0},
      {"f11(1) in G", G11(StoreFloat11_11_10(Px(0, 1, 0, 0))), 0x3C0},
      {"f10(1) in B", B10(StoreFloat11_11_10(Px(0, 0, 1, 0))), 0x1E0},
      {"f11 ignores alpha", StoreFloat11_11_10(Px(0, 0, 0, 5)), 0},
      {"f11(65024)", R11(StoreFloat11_11_10(Px(65024, 0, 0, 0))), 0x7BF},
      {"f11(2^-20) denormal", R11(StoreFloat11_11_10(Px(0x1p-20f, 0, 0, 0))),
       0x001},
      {"f10 NaN with mantissa bits 8-12 only",
       B10(StoreFloat11_11_10(Px(0, 0, FromBits(0x7F800100), 0))), 0x3E1},
      {"f11 NaN", R11(StoreFloat11_11_10(Px(kNaN, 0, 0, 0))) > 0x7C0, 1},
      {"load f11 0x3C0", Bits(LoadFloat11_11_10(0x3C0).r), Bits(1.0f)},
      {"load f10 0x3DF", Bits(LoadFloat11_11_10(0x3DFu << 22).b),
       Bits(64512.0f)},
      {"load f11 gives alpha 0", Bits(LoadFloat11_11_10(0).a), Bits(0.0f)},
      // 7e3 and 6e4.
      {"6e4(508)", FloatToFloat6e4(508.0f), 0x3FF},
      {"6e4(1)", FloatToFloat6e4(1.0f), 0x1C0},
      {"6e4(2^-38)", FloatToFloat6e4(0x1p-38f), 0},
      {"6e4(1e30)", FloatToFloat6e4(1e30f), 0x3FF},
      {"6e4(-0)", FloatToFloat6e4(-0.0f), 0},
      {"7e3(31.875)", FloatToFloat7e3(31.875f), 0x3FF},
      {"7e3(1)", FloatToFloat7e3(1.0f), 0x180},
      {"7e3(2^-9) denormal", FloatToFloat7e3(0x1p-9f), 0x001},
      {"7e3(-5)", FloatToFloat7e3(-5.0f), 0},
      {"float(6e4 0x3FF)", Bits(Float6e4ToFloat(0x3FF)), Bits(508.0f)},
      {"float(7e3 0x3FF)", Bits(Float7e3ToFloat(0x3FF)), Bits(31.875f)},
      {"float(7e3 0x001)", Bits(Float7e3ToFloat(0x001)), Bits(0x1p-9f)},
      // Shared exponent.
      {"shared (1.9,0,0) texel", StoreSharedExponent(Px(1.9f, 0, 0, 0)),
       486u | 16u << 27},
      {"shared (1.9,0,0) R", Bits(shared19.r), Bits(1.8984375f)},
      {"shared alpha loads as 1", Bits(shared19.a), Bits(1.0f)},
      {"shared (1,.5,.25) R", Bits(sharedExact.r), Bits(1.0f)},
      {"shared (1,.5,.25) G", Bits(sharedExact.g), Bits(0.5f)},
      {"shared (1,.5,.25) B", Bits(sharedExact.b), Bits(0.25f)},
      {"shared zero", StoreSharedExponent(Px(0, 0, 0, 0)), 0},
      {"shared NaN and negative", StoreSharedExponent(Px(kNaN, -3, 0, 0)), 0},
      {"shared 1e6 clamps to 65408",
       Bits(LoadSharedExponent(StoreSharedExponent(Px(1e6f, 0, 0, 0))).r),
       Bits(65408.0f)},
      // Extended-range bias.
      {"xr load 384", Bits(LoadXrBias(384).r), Bits(0.0f)},
      {"xr load 894", Bits(LoadXrBias(894).r), Bits(1.0f)},
      {"xr load alpha 3", Bits(LoadXrBias(3u << 30).a), Bits(1.0f)},
      {"xr store (1, 0, -1e30, 1)", StoreXrBias(Px(1, 0, -1e30f, 1)),
       894u | 384u << 10 | 0u << 20 | 3u << 30},
      {"xr store NaN and 1e30", StoreXrBias(Px(kNaN, 1e30f, 0, kNaN)),
       0u | 1023u << 10 | 384u << 20},
      // Signed byte pair.
      {"snorm8 -128", Bits(snorm.r), Bits(-1.0f)},
      {"snorm8 127", Bits(snorm.g), Bits(1.0f)},
      {"snorm8 z, w", Bits(snorm.b) | Bits(snorm.a), 0},
      {"snorm8 -127", Bits(LoadSnorm8Pair(-127, 1).r), Bits(-1.0f)},
      {"snorm8 1", Bits(LoadSnorm8Pair(-127, 1).g), Bits(0.0078740157f)},
  };
  // EXPECT rather than ASSERT lets one run report every row that differs.
  for (const SBitCase &c : cases)
    EXPECT_EQ(c.actual, c.expected) << c.what;
}

// The two thresholds fall on different sides: 0.04045 itself still takes the linear branch, while
// 0.0031308 already takes the power branch. Linear 1 encodes to 0.99999994, because 1.055f -
// 0.055f in float lands one step below 1. Colour channels turn NaN into 0, but alpha passes
// through untouched.
TEST(PackedFloat, SrgbTransfer) {
  // Expected values come from the C library's powf at run time.
  const float s = Opaque(0.5f);
  const float l = Opaque(0.2f);
  // Expected values repeat the conversion's constants and order of operations, since another
  // grouping could round differently and fail the bit comparison. The NaN alpha row is reduced to
  // 1 or 0, so its payload does not matter.
  const struct {
    const char *what;
    float actual;
    float expected;
  } cases[] = {
      {"to linear 0.04045 (linear branch)",
       SrgbToLinear(Px(0.04045f, 0, 0, 0)).r, 0.04045f * 0.0773993805f},
      {"to linear just above 0.04045",
       SrgbToLinear(Px(0.040450003f, 0, 0, 0)).r,
       powf((Opaque(0.040450003f) + 0.055f) * 0.947867334f, 2.4f)},
      {"to linear 0.5", SrgbToLinear(Px(0, 0.5f, 0, 0)).g,
       powf((s + 0.055f) * 0.947867334f, 2.4f)},
      {"to linear 1", SrgbToLinear(Px(0, 0, 1, 0)).b, 1.0f},
      {"to linear 7 clamps to 1", SrgbToLinear(Px(7, 0, 0, 0)).r, 1.0f},
      {"to linear NaN", SrgbToLinear(Px(kNaN, 0, 0, 0)).r, 0.0f},
      {"to linear keeps alpha 1.5", SrgbToLinear(Px(0, 0, 0, 1.5f)).a, 1.5f},
      {"to sRGB 1", LinearToSrgb(Px(1, 0, 0, 0)).r, 0.99999994f},
      {"to sRGB -2", LinearToSrgb(Px(-2, 0, 0, 0)).r, 0.0f},
      {"to sRGB 0.003 (linear branch)", LinearToSrgb(Px(0, 0.003f, 0, 0)).g,
       12.92f * 0.003f},
      {"to sRGB 0.0031308", LinearToSrgb(Px(0, 0, 0.0031308f, 0)).b,
       1.055f * powf(Opaque(0.0031308f), 0.41666666f) - 0.055f},
      {"to sRGB 0.2", LinearToSrgb(Px(0.2f, 0, 0, 0)).r,
       1.055f * powf(l, 0.41666666f) - 0.055f},
      {"to sRGB keeps alpha NaN",
       std::isnan(LinearToSrgb(Px(0, 0, 0, kNaN)).a) ? 1.0f : 0.0f, 1.0f},
  };
  // Comparing bits also tells +0 from -0, which float equality would accept as the same.
  for (const auto &c : cases)
    EXPECT_EQ(Bits(c.actual), Bits(c.expected)) << c.what;
}

// Every code of each small float decodes and encodes back to itself; NaN
// codes stay NaN.
TEST(PackedFloat, ExhaustiveRoundTrips) {
  // The counter is wider than the code: a 16-bit one would wrap to 0 and never reach the limit.
  for (std::uint32_t code = 0; code < 0x10000; ++code) {
    const std::uint16_t half = static_cast<std::uint16_t>(code);
    const std::uint16_t back = FloatToHalf(HalfToFloat(half));
    // A full exponent with a zero mantissa is infinity, so 0x7C00 and 0xFC00 go to the exact
    // comparison below.
    const bool nan = (code & 0x7C00) == 0x7C00 && (code & 0x3FF) != 0;
    // FloatToHalf turns a quiet NaN into 0x7FFF whatever code it came from, so only being a NaN is
    // required here.
    if (nan)
      ASSERT_TRUE((back & 0x7C00) == 0x7C00 && (back & 0x3FF) != 0) << code;
    else
      ASSERT_EQ(back, half) << code;
  }
  // The same code goes into red and green at once, which also shows up any spill between
  // neighbouring fields. Unlike the halves, NaN codes must come back exactly here.
  for (std::uint32_t code = 0; code < 0x800; ++code) {
    const SFloat4Pixel p = LoadFloat11_11_10(code | code << 11);
    const std::uint32_t back = StoreFloat11_11_10(p);
    ASSERT_EQ(R11(back), code) << code;
    ASSERT_EQ(G11(back), code) << code;
    // With no sign bit and the exponent on top, every code above infinity, 0x7C0, is a NaN.
    ASSERT_EQ(std::isnan(p.r), code > 0x7C0) << code;
  }
  // Float10, 7e3 and 6e4 all have ten bits, so one loop covers the three.
  for (std::uint32_t code = 0; code < 0x400; ++code) {
    const SFloat4Pixel p = LoadFloat11_11_10(code << 22);
    ASSERT_EQ(B10(StoreFloat11_11_10(p)), code) << code;
    ASSERT_EQ(std::isnan(p.b), code > 0x3E0) << code;
    // No NaN exception is needed for these two formats: even 0x3FF is an ordinary number, 31.875
    // in 7e3 and 508 in 6e4.
    ASSERT_EQ(FloatToFloat7e3(Float7e3ToFloat(code)), code) << code;
    ASSERT_EQ(FloatToFloat6e4(Float6e4ToFloat(code)), code) << code;
  }
}

// The half conversions agree with Imath's wherever the rules are the same.
// Imath rounds 65504 < |x| < 65520 down to 65504, keeps NaN payloads, and
// rounds denormal results correctly, where FloatToHalf first shifts the
// significand (dropping bits below the rounding bit) and then rounds.
TEST(PackedFloat, HalfAgreesWithImath) {
  for (std::uint32_t code = 0; code < 0x10000; ++code) {
    Imath::half h;
    // setBits takes the raw code; assigning the integer would convert it as a number instead.
    h.setBits(static_cast<std::uint16_t>(code));
    const float expected = static_cast<float>(h);
    const float actual = HalfToFloat(static_cast<std::uint16_t>(code));
    if (std::isnan(expected))
      ASSERT_TRUE(std::isnan(actual)) << code;
    else
      ASSERT_EQ(Bits(actual), Bits(expected)) << code;
  }
  // The counter needs 64 bits, as a 32-bit one could never exceed the limit and the loop would not
  // end. The odd step of 4099 samples about a million patterns of both signs and keeps changing
  // the low mantissa bits, which decide the rounding.
  for (std::uint64_t bits = 0; bits <= 0xFFFFFFFFu; bits += 4099) {
    const float value = FromBits(static_cast<std::uint32_t>(bits));
    const float magnitude = std::fabs(value);
    // Skips just the inputs on which the two libraries differ. 65504 itself and everything from
    // 65520 up stay in, where both must give the same largest half or infinity. Zeros are skipped
    // too, being below 2^-14; the round trip covers them.
    if (std::isnan(value) || magnitude < 0x1p-14f ||
        (magnitude > 65504.0f && magnitude < 65520.0f))
      continue;
    ASSERT_EQ(FloatToHalf(value), Imath::half(value).bits()) << bits;
  }
}

} // namespace
