// TexelTestSupport.h: what the texel conversion tests share: short names of
// the element types for table rows, stored bits of values, byte buffers,
// image data filled from bytes or with a sentinel, channel maps with given
// tables, and the channel rule applied to one element.
#ifndef GV_TESTS_TEXEL_TEXELTESTSUPPORT_H
#define GV_TESTS_TEXEL_TEXELTESTSUPPORT_H

#include "foundation/ImageData.h"
#include "texel/TexelConversionRequest.h"

#include "foundation/ElementType.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace texeltest {

using Bytes = std::vector<std::uint8_t>;
using Order = std::array<std::uint8_t, 4>;

// Short names for the table rows.
inline constexpr ORV_SCALAR_TYPE CH = ORVST_CHAR;
inline constexpr ORV_SCALAR_TYPE CHN = ORVST_CHAR_NORMALIZED;
inline constexpr ORV_SCALAR_TYPE UCH = ORVST_UNSIGNED_CHAR;
inline constexpr ORV_SCALAR_TYPE UCN = ORVST_UNSIGNED_CHAR_NORMALIZED;
inline constexpr ORV_SCALAR_TYPE U10 = ORVST_UNSIGNED_INT_10BIT;
inline constexpr ORV_SCALAR_TYPE U10N = ORVST_UNSIGNED_INT_10BIT_NORMALIZED;
inline constexpr ORV_SCALAR_TYPE SH = ORVST_SHORT;
inline constexpr ORV_SCALAR_TYPE SHN = ORVST_SHORT_NORMALIZED;
inline constexpr ORV_SCALAR_TYPE USH = ORVST_UNSIGNED_SHORT;
inline constexpr ORV_SCALAR_TYPE USHN = ORVST_UNSIGNED_SHORT_NORMALIZED;
inline constexpr ORV_SCALAR_TYPE LG = ORVST_LONG;
inline constexpr ORV_SCALAR_TYPE LGN = ORVST_LONG_NORMALIZED;
inline constexpr ORV_SCALAR_TYPE ULG = ORVST_UNSIGNED_LONG;
inline constexpr ORV_SCALAR_TYPE ULGN = ORVST_UNSIGNED_LONG_NORMALIZED;
inline constexpr ORV_SCALAR_TYPE HF = ORVST_HALF;
inline constexpr ORV_SCALAR_TYPE FL = ORVST_FLOAT;
inline constexpr ORV_SCALAR_TYPE DB = ORVST_DOUBLE;

// Stored bits of an element: integers by value (cut to the element's size
// when used), floats and doubles by their bit patterns, halves as written.
constexpr std::uint64_t F(float v) { return std::bit_cast<std::uint32_t>(v); }
constexpr std::uint64_t D(double v) { return std::bit_cast<std::uint64_t>(v); }
constexpr std::uint64_t I(std::int64_t v) {
  return static_cast<std::uint64_t>(v);
}

inline constexpr float kInfF = std::numeric_limits<float>::infinity();
inline constexpr float kNaNF = std::numeric_limits<float>::quiet_NaN();
inline constexpr double kInf = std::numeric_limits<double>::infinity();
inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
inline constexpr std::int64_t kMin32 = INT32_MIN;
// Halves by their bits.
inline constexpr std::uint64_t kHalfInf = 0x7C00, kHalfNegInf = 0xFC00,
                               kHalfNaN = 0x7E00;

// What a destination holds before a call; bytes the call must not touch
// keep it.
inline constexpr std::uint8_t kSentinel = 0xEE;

inline const SImageRegion kWhole{0, 0, 0x7FFFFFFF, 0x7FFFFFFF};

// A 4 x 4 RGBA8 texture (or a smaller one) against an 8 x 8 image: where
// the copy is refused, and which texels of both it moves (Inside).
struct SExtentCase {
  const char *Name;
  SImageRegion Region;
  std::uint32_t Width, Height;
  std::int32_t PitchChange; // bytes added to Width x 4
  bool NullData;
  std::uint32_t TexelSize;
  bool Result;
  SImageRegion Inside; // texels of both image and texture
};

inline const SExtentCase kExtentCases[] = {
    {"image larger than the texture",
     kWhole,
     4,
     4,
     0,
     false,
     4,
     true,
     {0, 0, 4, 4}},
    {"region across the corner",
     {2, 3, 8, 8},
     4,
     4,
     0,
     false,
     4,
     true,
     {2, 3, 2, 1}},
    {"padded rows", kWhole, 3, 2, 5, false, 4, true, {0, 0, 3, 2}},
    {"row pitch one byte short", kWhole, 4, 4, -1, false, 4, false, {}},
    {"no data", kWhole, 4, 4, 0, true, 4, false, {}},
    {"texel size 0", kWhole, 4, 4, 0, false, 0, false, {}},
    {"0 x 0 texture without data", kWhole, 0, 0, 0, true, 4, true, {}},
    {"region beside the texture", {4, 0, 4, 4}, 4, 4, -8, true, 0, true, {}},
};

// The little-endian bytes of a list of elements.
template <class T> Bytes AsBytes(std::initializer_list<T> values) {
  Bytes bytes(values.size() * sizeof(T));
  std::memcpy(bytes.data(), std::data(values), bytes.size());
  return bytes;
}

inline Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes &part : parts)
    all.insert(all.end(), part.begin(), part.end());
  return all;
}

inline Bytes RandomBytes(std::mt19937 &random, std::size_t count) {
  Bytes bytes(count);
  for (std::uint8_t &byte : bytes)
    byte = static_cast<std::uint8_t>(random());
  return bytes;
}

// A channel map with these tables, whatever they hold.
inline SChannelMap Tables(Order map) {
  SChannelMap channels;
  channels.Map = map;
  return channels;
}
inline SChannelMap Tables(Order map, Order inverse) {
  SChannelMap channels;
  channels.Map = map;
  channels.Inverse = inverse;
  return channels;
}

inline Bytes ImageBytes(const CImageData &image) {
  return Bytes(image.Pixels.get(), image.Pixels.get() + image.GetByteSize());
}

// Image data of the given size and format holding `bytes`.
inline void Fill(CImageData &image, SSize size, SVectorType format,
                 const Bytes &bytes) {
  image.Resize(size, format);
  ASSERT_EQ(image.GetByteSize(), bytes.size());
  if (!bytes.empty())
    std::memcpy(image.Pixels.get(), bytes.data(), bytes.size());
}
inline void Fill(CImageData &image, SSize size, std::uint16_t format,
                 const Bytes &bytes) {
  Fill(image, size, SVectorType::FromWord(format), bytes);
}

// An image of `size` whose texels all hold `texel`.
inline void FillRepeated(CImageData &image, SSize size, std::uint16_t format,
                         const Bytes &texel) {
  Bytes bytes;
  for (std::uint32_t i = 0; i < size.Width * size.Height; ++i)
    bytes.insert(bytes.end(), texel.begin(), texel.end());
  Fill(image, size, format, bytes);
}

// Sizes the image and fills every byte with kSentinel.
inline void SentinelImage(CImageData &image, SSize size, std::uint16_t format) {
  image.Resize(size, SVectorType::FromWord(format));
  if (image.GetByteSize() != 0)
    std::memset(image.Pixels.get(), kSentinel, image.GetByteSize());
}

// Element `index` of `in` (type s) by ConvertChannel into element `at` of
// `out` (type d).
void ConvertElement(std::uint32_t s, std::uint32_t d, const std::uint8_t *in,
                    std::size_t index, std::uint8_t *out, std::size_t at);

} // namespace texeltest

#endif
