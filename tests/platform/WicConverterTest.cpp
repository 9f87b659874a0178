// WicConverterTest.cpp: the format converter: which conversions it makes,
// the published pixel layouts, rounding and clamping, and round trips.
#include "tests/platform/WicTestSupport.h"

#include <Imath/half.h>

#include <cmath>

using namespace wictest;

namespace {

// Checks the WIC format converter by pushing small one-row images through it and comparing exact
// bytes or floats. ToFloats and FromFloats are the two directions most tests share: the first
// decodes stored bytes to RGBA floats, the second encodes such floats in a given format. Tables
// cover which pairs convert, how each layout is packed, and how out-of-range values are clamped
// and rounded. Round trips chain two converters, the second reading from the first. The last test
// walks a converter through its states, so its calls depend on their order.
class WicConverter : public WicTest {
protected:
  // One pixel of `format` (its bytes), converted to 128bppRGBAFloat.
  std::vector<float> ToFloats(const GUID &format,
                              const std::vector<BYTE> &pixel, UINT width = 1) {
    CRef<IWICBitmap> bitmap;
    // The whole vector is a single row, so its size serves as the stride. The width must be given
    // for a packed format, where one byte holds several pixels.
    MakeBitmap(width, 1, format, pixel.data(), static_cast<UINT>(pixel.size()),
               bitmap);
    CRef<IWICFormatConverter> converter;
    Convert(bitmap.Get(), GUID_WICPixelFormat128bppRGBAFloat, converter);
    return ReadFloats(converter.Get());
  }

  // RGBA floats converted to `format`, `rowBytes` bytes. Gray formats take
  // R from a 32bppGrayFloat bitmap: colour does not convert to gray.
  std::vector<BYTE> FromFloats(const GUID &format,
                               const std::vector<float> &rgba, UINT rowBytes);
};

// Compares by GUID value, not by pointer. FromFloats uses it to choose a source the converter
// accepts, and CanConvertTable uses it as the rule for refused pairs. 8bppAlpha is deliberately
// absent: it counts as alpha, so colour may convert to it.
bool IsGray(const GUID *format) {
  return IsEqualGUID(*format, GUID_WICPixelFormat32bppGrayFloat) ||
         IsEqualGUID(*format, GUID_WICPixelFormat16bppGrayHalf) ||
         IsEqualGUID(*format, GUID_WICPixelFormat16bppGray) ||
         IsEqualGUID(*format, GUID_WICPixelFormat8bppGray) ||
         IsEqualGUID(*format, GUID_WICPixelFormatBlackWhite);
}

std::vector<BYTE> WicConverter::FromFloats(const GUID &format,
                                           const std::vector<float> &rgba,
                                           UINT rowBytes) {
  const UINT width = static_cast<UINT>(rgba.size() / 4);
  CRef<IWICBitmap> bitmap;
  // For a gray target the G, B and A values are dropped; the input {0.5, 0.5, 0.5, 1} becomes the
  // single gray float 0.5.
  if (IsGray(&format)) {
    std::vector<float> gray;
    for (std::size_t i = 0; i < rgba.size(); i += 4)
      gray.push_back(rgba[i]);
    MakeBitmap(width, 1, GUID_WICPixelFormat32bppGrayFloat, gray.data(),
               width * 4, bitmap);
  } else {
    MakeFloatBitmap(width, 1, rgba, bitmap);
  }
  CRef<IWICFormatConverter> converter;
  Convert(bitmap.Get(), format, converter);
  return ReadAll(converter.Get(), rowBytes);
}

// Lays the values out in the machine's own byte order, as packed pixels are stored in memory. T is
// named at each call, because the literals would otherwise be deduced as int or double and take
// the wrong size.
template <class T> std::vector<BYTE> Bytes(std::initializer_list<T> values) {
  std::vector<BYTE> bytes(values.size() * sizeof(T));
  std::memcpy(bytes.data(), values.begin(), bytes.size());
  return bytes;
}

} // namespace

TEST_F(WicConverter, CanConvertTable) {
  CRef<IWICFormatConverter> converter;
  ASSERT_EQ(factory->CreateFormatConverter(converter.Out()), S_OK);
  struct Case {
    const GUID *from, *to;
    BOOL expected;
  } cases[] = {
      {&GUID_WICPixelFormat32bppBGRA, &GUID_WICPixelFormat128bppRGBAFloat,
       TRUE},
      {&GUID_WICPixelFormat32bppBGRA, &GUID_WICPixelFormat8bppGray, FALSE},
      {&GUID_WICPixelFormat8bppAlpha, &GUID_WICPixelFormat16bppGray, FALSE},
      {&GUID_WICPixelFormat128bppRGBFloat, &GUID_WICPixelFormat32bppGrayFloat,
       FALSE},
      {&GUID_WICPixelFormat8bppGray, &GUID_WICPixelFormat32bppBGRA, TRUE},
      {&GUID_WICPixelFormatBlackWhite, &GUID_WICPixelFormat16bppGrayHalf, TRUE},
      {&GUID_WICPixelFormat16bppGray, &GUID_WICPixelFormat8bppAlpha, TRUE},
      {&GUID_WICPixelFormat24bppBGR, &GUID_WICPixelFormat24bppBGR, TRUE},
      {&IID_IWICBitmap, &GUID_WICPixelFormat32bppBGRA, FALSE},
      {&GUID_WICPixelFormat32bppBGRA, &IID_IWICBitmap, FALSE},
  };
  for (const Case &c : cases) {
    // 2 is neither TRUE nor FALSE, so a call that succeeds without writing its answer fails the
    // comparison.
    BOOL can = 2;
    // A refused pair, even one with a GUID that is no pixel format, is a valid question: the call
    // returns S_OK and the answer is FALSE.
    EXPECT_EQ(converter->CanConvert(*c.from, *c.to, &can), S_OK);
    EXPECT_EQ(can, c.expected) << (&c - cases);
  }
  // Every pair: only colour or alpha into gray is refused.
  for (const GUID *from : kAllFormats)
    for (const GUID *to : kAllFormats) {
      BOOL can = 2;
      EXPECT_EQ(converter->CanConvert(*from, *to, &can), S_OK);
      // A gray target demands a gray source; other targets take anything. Gray to alpha is thus
      // allowed, while alpha to gray is not.
      EXPECT_EQ(can, !IsGray(to) || IsGray(from))
          << (from - kAllFormats[0]) << " to " << (to - kAllFormats[0]);
    }
  EXPECT_EQ(converter->CanConvert(GUID_WICPixelFormat8bppGray,
                                  GUID_WICPixelFormat8bppGray, nullptr),
            E_INVALIDARG);

  // An injected failure answers FALSE with the given code.
  BOOL can = TRUE;
  // The pair below is one the converter accepts, and the answer starts as TRUE, so FALSE can come
  // just from the injection. Even an injected S_OK yields FALSE, which lets a test simulate a
  // refusal without an error.
  platform::testing::FailNextCall("IWICFormatConverter::CanConvert", S_OK);
  EXPECT_EQ(converter->CanConvert(GUID_WICPixelFormat32bppBGRA,
                                  GUID_WICPixelFormat32bppBGR, &can),
            S_OK);
  EXPECT_EQ(can, FALSE);
  platform::testing::FailNextCall("IWICFormatConverter::CanConvert", E_FAIL);
  // Set again because the previous call left FALSE, which would hide an answer that was not
  // written.
  can = TRUE;
  EXPECT_EQ(converter->CanConvert(GUID_WICPixelFormat32bppBGRA,
                                  GUID_WICPixelFormat32bppBGR, &can),
            E_FAIL);
  EXPECT_EQ(can, FALSE);
}

TEST_F(WicConverter, PublishedLayoutsBothWays) {
  const float b = 1 / 255.0f;
  // Stored bytes decode to RGBA floats, and encoding those gives the last column. It differs from
  // the stored bytes where a channel is padding: the 7 in 32bppBGR reads as alpha 1 and returns as
  // 255, and the 9 in 128bppRGBFloat returns as 1. The XR format decodes a field as (v - 384) /
  // 510, so 384 gives 0, 894 gives 1 and 129 gives -255 / 510 = -0.5. Its 2-bit alpha stays plain,
  // 3 meaning 1.
  struct Case {
    const char *name;
    const GUID *format;
    std::vector<BYTE> stored;
    std::vector<float> decoded;
    std::vector<BYTE> encoded; // the decoded floats written back
  } cases[] = {
      {"24bppBGR",
       &GUID_WICPixelFormat24bppBGR,
       {10, 20, 30},
       {30 * b, 20 * b, 10 * b, 1},
       {10, 20, 30}},
      {"32bppBGR",
       &GUID_WICPixelFormat32bppBGR,
       {10, 20, 30, 7},
       {30 * b, 20 * b, 10 * b, 1},
       {10, 20, 30, 255}},
      {"32bppBGRA",
       &GUID_WICPixelFormat32bppBGRA,
       {10, 20, 30, 40},
       {30 * b, 20 * b, 10 * b, 40 * b},
       {10, 20, 30, 40}},
      {"16bppBGR565",
       &GUID_WICPixelFormat16bppBGR565,
       Bytes<std::uint16_t>({17 << 11 | 40 << 5 | 5}),
       {17 / 31.0f, 40 / 63.0f, 5 / 31.0f, 1},
       Bytes<std::uint16_t>({17 << 11 | 40 << 5 | 5})},
      {"16bppBGRA5551",
       &GUID_WICPixelFormat16bppBGRA5551,
       Bytes<std::uint16_t>({1 << 15 | 3 << 10 | 7 << 5 | 11}),
       {3 / 31.0f, 7 / 31.0f, 11 / 31.0f, 1},
       Bytes<std::uint16_t>({1 << 15 | 3 << 10 | 7 << 5 | 11})},
      {"32bppRGBA1010102",
       &GUID_WICPixelFormat32bppRGBA1010102,
       Bytes<std::uint32_t>({100u | 200u << 10 | 300u << 20 | 2u << 30}),
       {100 / 1023.0f, 200 / 1023.0f, 300 / 1023.0f, 2 / 3.0f},
       Bytes<std::uint32_t>({100u | 200u << 10 | 300u << 20 | 2u << 30})},
      {"32bppRGBA1010102XR",
       &GUID_WICPixelFormat32bppRGBA1010102XR,
       Bytes<std::uint32_t>({384u | 894u << 10 | 129u << 20 | 3u << 30}),
       {0, 1, -0.5f, 1},
       Bytes<std::uint32_t>({384u | 894u << 10 | 129u << 20 | 3u << 30})},
      {"64bppRGBA",
       &GUID_WICPixelFormat64bppRGBA,
       Bytes<std::uint16_t>({1000, 2000, 3000, 65535}),
       {1000 / 65535.0f, 2000 / 65535.0f, 3000 / 65535.0f, 1},
       Bytes<std::uint16_t>({1000, 2000, 3000, 65535})},
      {"64bppRGBAHalf",
       &GUID_WICPixelFormat64bppRGBAHalf,
       Bytes<std::uint16_t>({0x3C00, 0xC000, 0x3800, 0x3400}),
       {1, -2, 0.5f, 0.25f},
       Bytes<std::uint16_t>({0x3C00, 0xC000, 0x3800, 0x3400})},
      {"16bppGrayHalf",
       &GUID_WICPixelFormat16bppGrayHalf,
       Bytes<std::uint16_t>({0x3800}),
       {0.5f, 0.5f, 0.5f, 1},
       Bytes<std::uint16_t>({0x3800})},
      {"32bppGrayFloat",
       &GUID_WICPixelFormat32bppGrayFloat,
       Bytes<float>({0.3f}),
       {0.3f, 0.3f, 0.3f, 1},
       Bytes<float>({0.3f})},
      {"96bppRGBFloat",
       &GUID_WICPixelFormat96bppRGBFloat,
       Bytes<float>({1, 2, 3}),
       {1, 2, 3, 1},
       Bytes<float>({1, 2, 3})},
      {"128bppRGBFloat",
       &GUID_WICPixelFormat128bppRGBFloat,
       Bytes<float>({1, 2, 3, 9}),
       {1, 2, 3, 1},
       Bytes<float>({1, 2, 3, 1})},
      {"16bppGray",
       &GUID_WICPixelFormat16bppGray,
       Bytes<std::uint16_t>({0x8000}),
       {32768 / 65535.0f, 32768 / 65535.0f, 32768 / 65535.0f, 1},
       Bytes<std::uint16_t>({0x8000})},
      {"8bppGray",
       &GUID_WICPixelFormat8bppGray,
       {51},
       {0.2f, 0.2f, 0.2f, 1},
       {51}},
      {"8bppAlpha", &GUID_WICPixelFormat8bppAlpha, {51}, {0, 0, 0, 0.2f}, {51}},
  };
  for (const Case &c : cases) {
    std::vector<float> got = ToFloats(*c.format, c.stored);
    // Stops the test here if the size is wrong, since the loop below indexes four channels.
    ASSERT_EQ(got.size(), 4u) << c.name;
    for (int i = 0; i < 4; ++i)
      EXPECT_FLOAT_EQ(got[i], c.decoded[i]) << c.name << " channel " << i;
    // Encodes the floats the converter produced, not the expected ones, so both directions are
    // tied together as a round trip.
    EXPECT_EQ(FromFloats(*c.format, got, static_cast<UINT>(c.encoded.size())),
              c.encoded)
        << c.name;
  }
}

TEST_F(WicConverter, BlackWhiteIsMostSignificantBitFirst) {
  // 0xA0 is 1010 0000, so the three pixels are 1, 0, 1 from the top bit down. Each takes four
  // floats: indexes 0, 4 and 8 are the red channels, and 11 is the last pixel's alpha.
  std::vector<float> got = ToFloats(GUID_WICPixelFormatBlackWhite, {0xA0}, 3);
  ASSERT_EQ(got.size(), 12u);
  EXPECT_EQ(got[0], 1.0f);
  EXPECT_EQ(got[4], 0.0f);
  EXPECT_EQ(got[8], 1.0f);
  EXPECT_EQ(got[11], 1.0f);
  // Back through gray: 0.5 rounds to 1, below that to 0; spare bits are 0.
  CRef<IWICBitmap> gray;
  // 127 / 255 lies just under a half and 128 / 255 just over, so the row becomes 1, 0, 1, 0 and
  // fills the top four bits: 0xA0 again.
  BYTE values[4] = {255, 127, 128, 0};
  MakeBitmap(4, 1, GUID_WICPixelFormat8bppGray, values, 4, gray);
  CRef<IWICFormatConverter> bw;
  Convert(gray.Get(), GUID_WICPixelFormatBlackWhite, bw);
  EXPECT_EQ(ReadAll(bw.Get(), 1), std::vector<BYTE>{0xA0});
}

TEST_F(WicConverter, ClampsAndRoundsToNearest) {
  const float nan = std::nanf("");
  // Inputs are in RGBA order, while BGRA bytes start with blue. In the first row 0.5 * 255 = 127.5
  // rounds up to 128, and 1.5 and -0.2 clamp to 255 and 0. In the second, 9.49 goes to 9, 191.25
  // to 191 and 63.75 to 64. Halves next to 1 are 1/1024 apart, so 1 + 1/2048 is a tie between
  // 0x3C00 and 0x3C01 and takes the even one; 1 + 3/2048 goes up to 0x3C02. One million clamps to
  // 0x7BFF, the largest finite half, not to infinity.
  struct Case {
    const char *name;
    const GUID *format;
    std::vector<float> rgba;
    std::vector<BYTE> expected;
  } cases[] = {
      {"8-bit: half up, clamped, NaN to 0",
       &GUID_WICPixelFormat32bppBGRA,
       {1.5f, -0.2f, 0.5f, nan},
       {128, 0, 255, 0}},
      {"8-bit below a half",
       &GUID_WICPixelFormat32bppBGRA,
       {0.25f, 0.75f, 1.0f / 255 * 9.49f, 1},
       {9, 191, 64, 255}},
      {"half: ties to even, large values clamp",
       &GUID_WICPixelFormat64bppRGBAHalf,
       {1.0f + 1.0f / 2048, 1.0f + 3.0f / 2048, 1e6f, -1e6f},
       Bytes<std::uint16_t>({0x3C00, 0x3C02, 0x7BFF, 0xFBFF})},
      {"10:10:10:2",
       &GUID_WICPixelFormat32bppRGBA1010102,
       {0.5f, 2, -1, 0.5f},
       Bytes<std::uint32_t>({512u | 1023u << 10 | 0u << 20 | 2u << 30})},
      {"XR clamps to its 10 bits",
       &GUID_WICPixelFormat32bppRGBA1010102XR,
       {2, -1, 0.5f, 0},
       Bytes<std::uint32_t>({1023u | 0u << 10 | 639u << 20})},
      {"5551 alpha rounds",
       &GUID_WICPixelFormat16bppBGRA5551,
       {1, 0, 0, 0.49f},
       Bytes<std::uint16_t>({31 << 10})},
  };
  // The packed rows follow the same rule per field: 0.5 * 1023 = 511.5 gives 512, and 2-bit alpha
  // 0.5 * 3 = 1.5 gives 2. For XR, 0.5 * 510 + 384 = 639, while 2 would be 1404 and -1 would be
  // -126, so they clamp to 1023 and 0. An alpha of 0.49 falls to 0 in the single bit of 5551.
  for (const Case &c : cases)
    EXPECT_EQ(
        FromFloats(*c.format, c.rgba, static_cast<UINT>(c.expected.size())),
        c.expected)
        << c.name;
}

TEST_F(WicConverter, BgraThroughFloatsAndBack) {
  std::vector<BYTE> pixels(256 * 4);
  // The factors 7 and 13 are odd, so modulo 256 each channel takes all 256 values once. Pixel 39
  // has alpha 0 (39 * 13 + 5 = 512) but colour 39, 216, 17, which would be lost if the conversion
  // multiplied colour by alpha.
  for (UINT i = 0; i < 256; ++i) {
    pixels[i * 4 + 0] = BYTE(i);
    pixels[i * 4 + 1] = BYTE(255 - i);
    pixels[i * 4 + 2] = BYTE(i * 7);
    pixels[i * 4 + 3] = BYTE(i * 13 + 5);
  }
  CRef<IWICBitmap> bitmap;
  MakeBitmap(256, 1, GUID_WICPixelFormat32bppBGRA, pixels.data(), 1024, bitmap);
  CRef<IWICFormatConverter> there, back;
  Convert(bitmap.Get(), GUID_WICPixelFormat128bppRGBAFloat, there);
  // The second converter reads from the first, so no bitmap stores the floats in between.
  Convert(there.Get(), GUID_WICPixelFormat32bppBGRA, back);
  EXPECT_EQ(ReadAll(back.Get(), 1024), pixels);
}

TEST_F(WicConverter, HalfThroughRgbFloatAndBack) {
  // Every finite half and the infinities as colour; alpha 1, which
  // 128bppRGBFloat reads back.
  std::vector<std::uint16_t> halves;
  // The counter is wider than 16 bits on purpose: a 16-bit one would wrap from 0xFFFF to 0 and the
  // loop would not end.
  for (std::uint32_t bits = 0; bits < 0x10000; ++bits) {
    Imath::half h;
    h.setBits(static_cast<std::uint16_t>(bits));
    // The final comparison is bit for bit, which a NaN need not survive. Negative zero stays in,
    // so its sign bit has to come back too.
    if (h.isNan())
      continue;
    halves.push_back(static_cast<std::uint16_t>(bits));
  }
  // Three halves make one pixel's colour, so zeros pad the list to a multiple of three. Dropping
  // the 2046 NaN patterns leaves 63490 values; two zeros bring them to 63492, or 21164 pixels.
  while (halves.size() % 3)
    halves.push_back(0);
  const UINT width = static_cast<UINT>(halves.size() / 3);
  std::vector<std::uint16_t> pixels;
  for (std::size_t i = 0; i < halves.size(); i += 3)
    pixels.insert(pixels.end(),
                  {halves[i], halves[i + 1], halves[i + 2], 0x3C00});
  CRef<IWICBitmap> bitmap;
  MakeBitmap(width, 1, GUID_WICPixelFormat64bppRGBAHalf, pixels.data(),
             width * 8, bitmap);
  CRef<IWICFormatConverter> there, back;
  Convert(bitmap.Get(), GUID_WICPixelFormat128bppRGBFloat, there);
  // Float holds each half exactly, so nothing may round here. The infinities must return as
  // infinities: the clamp to 0x7BFF seen for 1e6 applies to large finite values, not to them.
  Convert(there.Get(), GUID_WICPixelFormat64bppRGBAHalf, back);
  std::vector<BYTE> got = ReadAll(back.Get(), width * 8);
  EXPECT_EQ(std::memcmp(got.data(), pixels.data(), got.size()), 0);
}

TEST_F(WicConverter, AlphaOnlyKeepsAlpha) {
  BYTE alpha[3] = {0, 77, 255};
  CRef<IWICBitmap> bitmap;
  MakeBitmap(3, 1, GUID_WICPixelFormat8bppAlpha, alpha, 3, bitmap);
  CRef<IWICFormatConverter> bgra, back;
  Convert(bitmap.Get(), GUID_WICPixelFormat32bppBGRA, bgra);
  // An alpha-only pixel decodes with black colour, so just the fourth byte of each BGRA pixel
  // carries a value.
  EXPECT_EQ(ReadAll(bgra.Get(), 12),
            (std::vector<BYTE>{0, 0, 0, 0, 0, 0, 0, 77, 0, 0, 0, 255}));
  Convert(bgra.Get(), GUID_WICPixelFormat8bppAlpha, back);
  EXPECT_EQ(ReadAll(back.Get(), 3), (std::vector<BYTE>{0, 77, 255}));
}

TEST_F(WicConverter, RefusedConversionAndStateRules) {
  BYTE pixels[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  CRef<IWICBitmap> bitmap;
  MakeBitmap(2, 1, GUID_WICPixelFormat32bppBGRA, pixels, 8, bitmap);
  CRef<IWICFormatConverter> converter;
  ASSERT_EQ(factory->CreateFormatConverter(converter.Out()), S_OK);
  // All attempts go to the same converter. A refused one must leave it uninitialized, or the valid
  // call further down would fail with WRONGSTATE.
  auto init = [&](const GUID &format, WICBitmapDitherType dither,
                  double threshold) {
    return converter->Initialize(bitmap.Get(), format, dither, nullptr,
                                 threshold, WICBitmapPaletteTypeCustom);
  };
  BYTE out[8];
  EXPECT_EQ(converter->CopyPixels(nullptr, 8, 8, out),
            WINCODEC_ERR_NOTINITIALIZED);
  // Two known formats with no conversion between them give a different code from a GUID that is no
  // pixel format. CanConvert, by contrast, answers both with FALSE and S_OK.
  EXPECT_EQ(init(GUID_WICPixelFormat8bppGray, WICBitmapDitherTypeNone, 0),
            WINCODEC_ERR_UNSUPPORTEDOPERATION);
  EXPECT_EQ(init(IID_IWICBitmap, WICBitmapDitherTypeNone, 0),
            WINCODEC_ERR_COMPONENTNOTFOUND);
  EXPECT_EQ(
      init(GUID_WICPixelFormat32bppBGR, static_cast<WICBitmapDitherType>(9), 0),
      E_INVALIDARG);
  EXPECT_EQ(init(GUID_WICPixelFormat32bppBGR, WICBitmapDitherTypeNone, -1),
            E_INVALIDARG);
  EXPECT_EQ(converter->Initialize(nullptr, GUID_WICPixelFormat32bppBGR,
                                  WICBitmapDitherTypeNone, nullptr, 0,
                                  WICBitmapPaletteTypeCustom),
            E_INVALIDARG);
  // The remaining reference is the one held by the bitmap variable itself.
  EXPECT_EQ(RefCount(bitmap.Get()), 1u) << "refused conversions keep nothing";

  // Dither types are accepted and change nothing.
  ASSERT_EQ(
      init(GUID_WICPixelFormat32bppBGR, WICBitmapDitherTypeErrorDiffusion, 50),
      S_OK);
  // A successful Initialize takes a reference to the source, which the converter keeps until it is
  // destroyed; the count falls back to 1 after the Reset below.
  EXPECT_EQ(RefCount(bitmap.Get()), 2u);
  EXPECT_EQ(ReadAll(converter.Get(), 8),
            (std::vector<BYTE>{1, 2, 3, 255, 5, 6, 7, 255}));
  // The arguments are valid, so the refusal comes from the state: a converter can be initialized
  // once.
  EXPECT_EQ(init(GUID_WICPixelFormat32bppBGR, WICBitmapDitherTypeNone, 0),
            WINCODEC_ERR_WRONGSTATE);
  converter.Reset();
  EXPECT_EQ(RefCount(bitmap.Get()), 1u);

  // The injection names Initialize, so creating the converter in between neither fails nor uses it
  // up.
  platform::testing::FailNextCall("IWICFormatConverter::Initialize", E_FAIL);
  CRef<IWICFormatConverter> failing;
  ASSERT_EQ(factory->CreateFormatConverter(failing.Out()), S_OK);
  EXPECT_EQ(failing->Initialize(bitmap.Get(), GUID_WICPixelFormat32bppBGR,
                                WICBitmapDitherTypeNone, nullptr, 0,
                                WICBitmapPaletteTypeCustom),
            E_FAIL);
}
