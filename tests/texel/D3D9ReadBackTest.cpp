// D3D9ReadBackTest.cpp: the Direct3D 9 read-back instance: requests that
// convert nothing, channel counts and maps, blue-first surfaces, one table of
// channel values, every pair of element types against the channel rule, and
// whole locked surfaces read back as the device context reads them.
#include "texel/D3D9ReadBack.h"

#include "tests/texel/TexelTestSupport.h"

#include "foundation/ImageData.h"
#include "texel/ChannelConversion.h"
#include "texel/ScalarTypeDispatch.h"

#include <d3d9.h>

#include <Imath/half.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace texeltest;

// Exchanges channels 0 and 2 and leaves 1 and 3 in place, so the surface bytes 1, 2, 3, 4 reach
// the image as 3, 2, 1, 4.
const SChannelMap kBlueFirst = SChannelMap::BlueRedExchange();

// A locked surface of `columns` x `rows` texels, `stride` bytes apart in
// rows `pitch` bytes apart. Its buffer ends `lastTexelBytes` bytes into the
// last texel, so that ASan reports any read beyond them.
struct SSurface {
  // The last row ends with its last texel, without the padding of the other rows. With 3 x 2
  // texels, a stride of 4, a pitch of 16 and 4 last bytes the buffer takes 16 + 8 + 4 = 28 bytes.
  // An empty extent gives size 0, which also keeps the unsigned rows - 1 and columns - 1 from
  // wrapping.
  SSurface(std::uint32_t columns, std::uint32_t rows, std::uint32_t stride,
           std::uint32_t pitch, std::uint32_t lastTexelBytes)
      : Size(rows == 0 || columns == 0
                 ? 0
                 : std::size_t{rows - 1} * pitch +
                       std::size_t{columns - 1} * stride + lastTexelBytes),
        Bits(std::make_unique<std::uint8_t[]>(Size)), Stride(stride),
        Pitch(pitch) {}

  // Does not check its arguments, so they must lie inside the extents given to the constructor.
  // The pointer is writable although the method is const, because constness of a unique_ptr does
  // not extend to what it owns.
  std::uint8_t *Texel(std::uint32_t x, std::uint32_t y) const {
    return Bits.get() + std::size_t{y} * Pitch + std::size_t{x} * Stride;
  }
  // The copy size is the number of bytes wanted from each texel. It is below the stride where a
  // texel carries bytes the image must not receive, such as 3 of 4 for X8R8G8B8. The result
  // borrows the surface's bytes.
  SForeignTexelBuffer Buffer(std::uint32_t copySize) const {
    return {Bits.get(), copySize, Stride, Pitch};
  }

  // Has to stay ahead of Bits: members are initialized in declaration order, and Bits is allocated
  // with this size.
  std::size_t Size;
  std::unique_ptr<std::uint8_t[]> Bits;
  std::uint32_t Stride;
  std::uint32_t Pitch;
};

// The source format word describes the surface, while the format already set in the image decides
// what is stored. The channel count is handed over separately and may differ from the count in
// either of them.
void Read(CImageData &image, std::uint8_t channelCount,
          const SForeignTexelBuffer &buffer, const SChannelMap &maps,
          std::uint16_t sourceFormat, const SImageRegion &region = kWhole) {
  const SCopyConvertRequest request{image, channelCount, buffer, region, maps};
  CopyConvertImageRegion(request, SVectorType::FromWord(sourceFormat));
}

// --- Requests, channel counts and maps -----------------------------------

TEST(D3D9ReadBackTest, RequestsThatConvertNothingLeaveTheImage) {
  struct SCase {
    const char *Name;
    std::uint16_t SourceFormat;
    std::uint8_t ChannelCount;
    std::uint32_t CopySize;
    std::uint16_t ImageFormat;
    std::uint8_t ImageTypeOverride; // 0: the format's own
    SImageRegion Region;
    bool Readable; // false: the surface has no bytes, a read is an error
  };
  // The first four requests must return before they touch the surface, so theirs has no bytes at
  // all. The others are held only to leaving the image alone and get real bytes. Region (3, 0, 1,
  // 1) starts one column past the last column of an image 3 wide.
  const SCase cases[] = {
      {"width 0", 0x0403, 4, 4, 0x0403, 0, {0, 0, 0, 2}, false},
      {"height 0", 0x0403, 4, 4, 0x0403, 0, {0, 0, 3, 0}, false},
      {"region right of the image",
       0x0403,
       4,
       4,
       0x0403,
       0,
       {3, 0, 1, 1},
       false},
      {"image of 0 channels", 0x0403, 4, 4, 0x0003, 0, kWhole, false},
      {"source type 17", 0x0411, 4, 4, 0x0403, 0, kWhole, true},
      {"source type 255", 0x04FF, 4, 4, 0x0403, 0, kWhole, true},
      {"image type 17", 0x0403, 4, 4, 0x0403, 17, kWhole, true},
      {"source of 0 channels, identity maps", 0x0003, 0, 0, 0x0403, 0, kWhole,
       true},
  };
  for (const SCase &c : cases) {
    SCOPED_TRACE(c.Name);
    // Runs each case with the identity map and with the exchange, so that both the direct and the
    // remapped path have to turn the request down.
    for (const SChannelMap &maps : {SChannelMap{}, kBlueFirst}) {
      if (c.ChannelCount == 0 && !maps.IsIdentity())
        continue; // outside what a caller may ask
      // Without texels the buffer is a zero-length allocation, whose pointer is not null. A fetch
      // is then reported as an overrun, and no null check can hide it.
      const SSurface surface =
          c.Readable ? SSurface(3, 2, 4, 16, 4) : SSurface(0, 0, 4, 16, 0);
      for (std::size_t i = 0; i < surface.Size; ++i)
        surface.Bits[i] = static_cast<std::uint8_t>(i + 1);
      CImageData image;
      SentinelImage(image, {3, 2}, c.ImageFormat);
      // Set only after the pixels exist, so the image keeps storage of the right size for its real
      // format while its type code names no element type.
      if (c.ImageTypeOverride != 0)
        image.Format.ScalarType = c.ImageTypeOverride;
      const Bytes before = ImageBytes(image);
      Read(image, c.ChannelCount, surface.Buffer(c.CopySize), maps,
           c.SourceFormat, c.Region);
      EXPECT_EQ(ImageBytes(image), before);
    }
  }
}

// The image receives as many channels as the smaller of the two counts, and channels beyond that
// keep the sentinel. The map applies before the cut: A8R8G8B8 into one channel gives 3, the red
// byte, and not 1, the first byte in memory.
TEST(D3D9ReadBackTest, ImageTakesOnlyTheChannelsBothSidesHave) {
  constexpr std::uint8_t S = kSentinel;
  struct SCase {
    const char *Name;
    std::uint16_t SourceFormat;
    std::uint32_t Stride;
    SChannelMap Maps;
    std::uint16_t ImageFormat;
    Bytes Expected; // of two texels whose surface bytes are 1, 2, 3, ...
  };
  const SCase cases[] = {
      {"two channels into four, direct",
       0x0203,
       2,
       {},
       0x0403,
       {1, 2, S, S, 3, 4, S, S}},
      {"X8R8G8B8 into four channels",
       0x0303,
       4,
       kBlueFirst,
       0x0403,
       {3, 2, 1, S, 7, 6, 5, S}},
      {"four channels into two, direct", 0x0403, 4, {}, 0x0203, {1, 2, 5, 6}},
      {"A8R8G8B8 into one channel", 0x0403, 4, kBlueFirst, 0x0103, {3, 7}},
      {"16-bit channels into a wider image type",
       0x0209,
       4,
       {},
       0x0309,
       {1, 2, 3, 4, S, S, 5, 6, 7, 8, S, S}},
  };
  for (const SCase &c : cases) {
    SCOPED_TRACE(c.Name);
    const SVectorType source = SVectorType::FromWord(c.SourceFormat);
    SSurface surface(2, 1, c.Stride, 2 * c.Stride, c.Stride);
    for (std::size_t i = 0; i < surface.Size; ++i)
      surface.Bits[i] = static_cast<std::uint8_t>(i + 1);
    CImageData image;
    SentinelImage(image, {2, 1}, c.ImageFormat);
    // The copy size follows from the source format and not from the stride, so the X8R8G8B8 case
    // asks for 3 bytes out of each 4.
    Read(image, source.EntrySet, surface.Buffer(source.GetSize()), c.Maps,
         c.SourceFormat);
    EXPECT_EQ(ImageBytes(image), c.Expected);
  }
}

TEST(D3D9ReadBackTest, X8R8G8B8CopiesThreeBytesOfEveryFour) {
  // Pins the loop this test is about. If another variant were selected, the comparison below could
  // pass without covering the remapped three-channel loop.
  EXPECT_EQ(SelectChannelMapping(kBlueFirst, 3),
            (STexelChannelSelection{ORVCM_REMAPPED, 3}));
  // Blue, green, red and a fourth byte that never reaches the image; the
  // buffer ends right after the last texel's red byte, so no fetch may
  // read a texel's fourth byte there. Wide enough for the SIMD loops.
  constexpr std::uint32_t kWidth = 301, kHeight = 3;
  // The pitch is 301 * 4 + 12 = 1216 bytes, so the buffer ends after 2 * 1216 + 300 * 4 + 3 = 3635
  // bytes.
  SSurface surface(kWidth, kHeight, 4, kWidth * 4 + 12, 3);
  for (std::uint32_t y = 0; y < kHeight; ++y)
    for (std::uint32_t x = 0; x < kWidth; ++x) {
      std::uint8_t *texel = surface.Texel(x, y);
      texel[0] = static_cast<std::uint8_t>(x);         // blue
      texel[1] = static_cast<std::uint8_t>(y);         // green
      texel[2] = static_cast<std::uint8_t>(x * 7 + y); // red
      // False for the last texel of the last row only. Its fourth byte lies outside the buffer and
      // must not be written here either.
      if (x + 1 < kWidth || y + 1 < kHeight)
        texel[3] = 0x99;
    }
  CImageData image;
  SentinelImage(image, {kWidth, kHeight}, 0x0303);
  Read(image, 3, surface.Buffer(3), kBlueFirst, 0x0303);
  // Texel (300, 2) shows the order and the wrap to one byte: red is 2102 and becomes 54, green is
  // 2, and blue is 300 and becomes 44.
  Bytes expected;
  for (std::uint32_t y = 0; y < kHeight; ++y)
    for (std::uint32_t x = 0; x < kWidth; ++x)
      expected.insert(expected.end(), {static_cast<std::uint8_t>(x * 7 + y),
                                       static_cast<std::uint8_t>(y),
                                       static_cast<std::uint8_t>(x)});
  EXPECT_EQ(ImageBytes(image), expected);
}

// The exchange on a single texel that can be checked by eye: blue 0x10 and red 0x30 trade places,
// green and alpha stay.
TEST(D3D9ReadBackTest, A8R8G8B8TexelArrivesRedFirst) {
  SSurface surface(1, 1, 4, 4, 4);
  std::memcpy(surface.Bits.get(), "\x10\x20\x30\x40", 4);
  CImageData image;
  SentinelImage(image, {1, 1}, 0x0403);
  Read(image, 4, surface.Buffer(4), kBlueFirst, 0x0403);
  EXPECT_EQ(ImageBytes(image), (Bytes{0x30, 0x20, 0x10, 0x40}));
}

// The map exchanges channels 2 and 3 only, and a two-channel source has neither. The remapped loop
// must therefore agree with the direct one, which is what lets ReadValue use this map to send a
// plain value through the remapped loop.
TEST(D3D9ReadBackTest, MapsBeyondTheSourceChannelsGiveTheDirectTexels) {
  const SChannelMap beyond(0, 1, 3, 2);
  // Makes sure that the second read below really takes the remapped loop; otherwise the comparison
  // could set the direct loop against itself.
  EXPECT_EQ(SelectChannelMapping(beyond, 2),
            (STexelChannelSelection{ORVCM_REMAPPED, 2}));
  SSurface surface(3, 2, 4, 16, 4);
  for (std::size_t i = 0; i < surface.Size; ++i)
    surface.Bits[i] = static_cast<std::uint8_t>(i * 37 + 5);
  // Two floats need a conversion, four elements of the source's own type need none but leave two
  // channels over, and three bytes do both.
  for (std::uint16_t imageFormat : {0x020F, 0x0409, 0x0303}) {
    SCOPED_TRACE(imageFormat);
    CImageData direct, remapped;
    SentinelImage(direct, {3, 2}, imageFormat);
    SentinelImage(remapped, {3, 2}, imageFormat);
    Read(direct, 2, surface.Buffer(4), {}, 0x0209);
    Read(remapped, 2, surface.Buffer(4), beyond, 0x0209);
    EXPECT_EQ(ImageBytes(remapped), ImageBytes(direct));
    // Two reads that wrote nothing would also be equal, so this asks that the image has changed.
    EXPECT_NE(ImageBytes(direct), Bytes(direct.GetByteSize(), kSentinel));
  }
}

// --- Channel values ------------------------------------------------------

struct SValueCase {
  // Element type code from 0 to 16, the same number as in the low byte of a format word.
  std::uint8_t Source;
  std::uint8_t Destination;
  std::uint64_t Value;    // the source element's bits
  std::uint64_t Expected; // the destination element's bits (low bytes)
};

// Reads one texel of one channel holding `value` into a one-channel image,
// through the direct and the remapped variant; returns both results.
std::array<std::uint64_t, 2>
ReadValue(std::uint8_t source, std::uint8_t destination, std::uint64_t value) {
  const std::uint32_t size = GetScalarTypeSize(source);
  // Starts at zero because the copy below fills only as many bytes as the destination element has;
  // the bytes above must be 0 to match a value cut by LowBytes.
  std::array<std::uint64_t, 2> results{};
  // Neither map moves a channel that a one-channel texel has, so both reads must give the same
  // value although they run through different loops.
  const SChannelMap variants[] = {{}, {0, 1, 3, 2}};
  for (std::size_t v = 0; v < 2; ++v) {
    SSurface surface(1, 1, size, size, size);
    // Takes the low bytes of the value, which holds on a little-endian machine such as the ones
    // Direct3D 9 runs on.
    std::memcpy(surface.Bits.get(), &value, size);
    CImageData image;
    SentinelImage(image, {1, 1},
                  static_cast<std::uint16_t>(0x0100 | destination));
    // The bare type code serves as the format word, with 0 in its channel byte. How many channels
    // are read comes from the count of 1 passed beside it.
    Read(image, 1, surface.Buffer(size), variants[v], source);
    std::memcpy(&results[v], image.Pixels.get(), image.GetByteSize());
  }
  return results;
}

// Cuts a table value to the width of the element: -127 as a 64-bit pattern becomes 0x81 for one
// byte. Size 8 is handled apart because shifting a 64-bit value by 64 bits is undefined.
std::uint64_t LowBytes(std::uint64_t bits, std::uint32_t size) {
  return size == 8 ? bits : bits & ((std::uint64_t{1} << (8 * size)) - 1);
}

// A normalized source stands for its value divided by the largest value of its type, and a
// normalized destination multiplies by its own largest value. Integer results are cut toward zero,
// not rounded: 64 of type 1 into type 3 is 64 / 127 * 255 = 128.5 and gives 128.
TEST(D3D9ReadBackConversionTest, ChannelValuesWrapTruncateAndCopy) {
  // Narrow destinations keep the low bits instead of clamping: 1.5 of type 15 into type 3 is
  // 382.5, cut to 382, whose low byte is 126. The signed 32-bit types 10 and 11 instead give
  // -2147483648 when the number does not fit, as for 2 of type 10 into type 11.
  const SValueCase cases[] = {
      // Signed 8-bit sources.
      {0, 1, 1, 127},
      {0, 1, I(-1), I(-127)},
      {0, 1, 2, I(-2)},
      {0, 1, 127, 1},
      {0, 3, 1, 255},
      {0, 3, 2, 254},
      {0, 3, I(-1), 1},
      {0, 2, I(-1), 255},
      {0, 8, I(-1), 65535},
      {0, 12, I(-1), 4294967295},
      {0, 6, I(-1), I(-1)},
      {0, 10, I(-1), I(-1)},
      {0, 4, I(-1), 65535},
      {0, 11, 1, 2147483647},
      {0, 11, I(-1), I(-2147483647)},
      {0, 11, 5, I(-2147483648)},
      {0, 13, 1, 4294967295},
      {0, 13, I(-1), 1},
      {0, 14, I(-128), 0xD800},
      {0, 15, I(-128), F(-128.0f)},
      {0, 16, I(-128), D(-128.0)},
      {0, 16, 127, D(127.0)},
      {1, 3, 127, 255},
      {1, 9, 127, 65535},
      {1, 5, 127, 65535},
      {1, 7, 127, 32767},
      {1, 11, 127, 2147483647},
      {1, 13, 127, 4294967295},
      {1, 14, 127, 0x3C00},
      {1, 15, 127, F(1.0f)},
      {1, 16, 127, D(1.0)},
      {1, 0, 127, 1},
      {1, 12, 127, 1},
      {1, 16, I(-127), D(-1.0)},
      {1, 7, I(-127), I(-32767)},
      {1, 11, I(-127), I(-2147483647)},
      {1, 6, I(-127), I(-1)},
      {1, 2, I(-127), 255},
      {1, 8, I(-127), 65535},
      {1, 12, I(-127), 4294967295},
      {1, 3, I(-127), 1},
      {1, 9, I(-127), 1},
      {1, 13, I(-127), 1},
      {1, 16, I(-128), D(-1.0078740157480315)},
      {1, 15, I(-128), F(-1.0078740119934082f)},
      {1, 7, I(-128), 32511},
      {1, 11, I(-128), I(-2147483648)},
      {1, 3, I(-128), 255},
      {1, 3, 64, 128},
      {1, 7, 64, 16512},
      {1, 9, 64, 33025},
      {1, 5, 64, 33025},
      {1, 0, 64, 0},
      {1, 1, I(-128), I(-128)},
      // Unsigned 8-bit sources.
      {3, 1, 255, 127},
      {3, 3, 255, 255},
      {3, 5, 255, 65535},
      {3, 7, 255, 32767},
      {3, 11, 255, 2147483647},
      {3, 13, 255, 4294967295},
      {3, 1, 254, 126},
      {3, 9, 254, 65278},
      {3, 7, 254, 32638},
      {3, 11, 254, 2139062142},
      {3, 13, 254, 4278124286},
      {3, 1, 1, 0},
      {3, 9, 1, 257},
      {3, 7, 1, 128},
      {3, 11, 1, 8421504},
      {3, 13, 1, 16843009},
      {3, 6, 254, 0},
      {3, 12, 255, 1},
      {3, 15, 255, F(1.0f)},
      {3, 15, 1, F(0.003921568859368563f)},
      {3, 15, 128, F(0.501960813999176f)},
      {3, 14, 0, 0x0000},
      {3, 14, 1, 0x1C04},
      {3, 14, 255, 0x3C00},
      {2, 0, 200, I(-56)},
      {2, 6, 200, 200},
      {2, 10, 200, 200},
      {2, 1, 2, I(-2)},
      {2, 3, 2, 254},
      {2, 9, 2, 65534},
      {2, 7, 2, I(-2)},
      {2, 13, 2, 4294967294},
      {2, 11, 2, I(-2147483648)},
      {2, 3, 255, 1},
      {2, 14, 255, 0x5BF8},
      {2, 15, 255, F(255.0f)},
      // 16-bit sources, the 10-bit types as their 16-bit twins.
      {5, 15, 1023, F(0.015609979629516602f)},
      {5, 3, 1023, 3},
      {5, 15, 65535, F(1.0f)},
      {4, 2, 1023, 255},
      {4, 14, 1023, 0x63FE},
      {9, 1, 65535, 127},
      {9, 3, 65535, 255},
      {9, 7, 65535, 32767},
      {9, 11, 65535, 2147483647},
      {9, 13, 65535, 4294967295},
      {9, 0, 65535, 1},
      {9, 15, 65535, F(1.0f)},
      {9, 14, 65535, 0x3C00},
      {7, 1, 32767, 127},
      {7, 3, 32767, 255},
      {7, 9, 32767, 65535},
      {7, 11, 32767, 2147483647},
      {7, 13, 32767, 4294967295},
      {9, 3, 65534, 254},
      {9, 3, 32768, 127},
      {9, 3, 257, 1},
      {9, 3, 256, 0},
      {9, 7, 65534, 32766},
      {9, 7, 3, 1},
      {9, 7, 2, 0},
      {9, 11, 1, 32768},
      {9, 13, 1, 65537},
      {9, 10, 65534, 0},
      {7, 0, 32767, 1},
      {7, 0, I(-32767), I(-1)},
      {7, 2, I(-32768), 255},
      {7, 12, I(-32768), 4294967295},
      {7, 10, 100, 0},
      {7, 1, I(-32768), I(-127)},
      {7, 3, I(-32768), 1},
      {7, 9, I(-32768), 65535},
      {7, 11, I(-32768), I(-2147483648)},
      {7, 15, I(-32768), F(-1.000030517578125f)},
      {7, 16, I(-32768), D(-1.000030518509476)},
      {7, 14, I(-32768), 0xBC00},
      {7, 3, I(-1), 0},
      {7, 3, I(-129), 255},
      {7, 9, I(-1), 65534},
      {7, 11, I(-1), I(-65538)},
      {8, 1, 1, 127},
      {8, 1, 2, I(-2)},
      {8, 3, 2, 254},
      {8, 9, 2, 65534},
      {8, 7, 2, I(-2)},
      {8, 11, 2, I(-2147483648)},
      {8, 13, 2, 4294967294},
      {8, 1, 65535, I(-127)},
      {8, 3, 65535, 1},
      {8, 9, 65535, 1},
      {8, 7, 65535, I(-32767)},
      {8, 13, 65535, 4294901761},
      {6, 1, I(-1), I(-127)},
      {6, 3, I(-1), 1},
      {6, 9, I(-1), 1},
      {6, 7, I(-1), I(-32767)},
      {6, 11, I(-1), I(-2147483647)},
      {6, 13, I(-1), 1},
      {6, 11, I(-2), I(-2147483648)},
      {6, 11, 2, I(-2147483648)},
      {8, 2, 300, 44},
      {8, 6, 65535, I(-1)},
      {8, 10, 65535, 65535},
      {6, 8, I(-1), 65535},
      {6, 12, I(-1), 4294967295},
      {8, 14, 2049, 0x6800},
      {8, 14, 65519, 0x7BFF},
      {8, 14, 65520, 0x7C00},
      {8, 14, 65535, 0x7C00},
      {6, 14, 32767, 0x7800},
      {6, 14, I(-32768), 0xF800},
      {9, 14, 1, 0x0100},
      {9, 14, 32768, 0x3800},
      {7, 14, I(-1), 0x8200},
      {7, 14, 0, 0x0000},
      // 32-bit integer sources.
      {11, 1, 2147483647, 127},
      {11, 3, 2147483647, 255},
      {11, 7, 2147483647, 32767},
      {11, 9, 2147483647, 65535},
      {11, 5, 2147483647, 65535},
      {11, 13, 2147483647, 4294967295},
      {11, 15, 2147483647, F(1.0f)},
      {11, 16, 2147483647, D(1.0)},
      {11, 14, 2147483647, 0x3C00},
      {13, 11, 4294967295, 2147483647},
      {11, 1, I(-2147483648), 0x81},
      {11, 16, I(-2147483648), D(-1.0000000004656613)},
      {11, 15, I(-2147483648), F(-1.0f)},
      {11, 3, I(-2147483648), 1},
      {11, 13, I(-2147483648), 4294967295},
      {13, 0, 4294967295, 1},
      {13, 8, 4294967295, 1},
      {13, 0, 4294967294, 0},
      {13, 12, 4294967294, 0},
      {11, 0, 1073741824, 0},
      {11, 0, I(-2147483648), 0xFF},
      {11, 3, 1073741824, 127},
      {13, 11, 2147483648, 1073741823},
      {10, 2, 300, 44},
      {10, 8, I(-2), 65534},
      {10, 12, I(-1), 4294967295},
      {12, 10, 4294967295, I(-1)},
      {10, 11, 1, 2147483647},
      {10, 11, I(-1), I(-2147483647)},
      {10, 11, 2, I(-2147483648)},
      {10, 1, 100, 0x9C},
      {10, 3, I(-1), 1},
      {12, 13, 1, 4294967295},
      {12, 13, 2, 4294967294},
      {12, 16, 4294967295, D(4294967295.0)},
      {12, 15, 4294967295, F(4294967296.0f)},
      {12, 15, 16777217, F(16777216.0f)},
      {10, 15, 16777217, F(16777216.0f)},
      {10, 14, 2049, 0x6800},
      {10, 14, 65519, 0x7BFF},
      {10, 14, 65520, 0x7C00},
      {10, 14, 70000, 0x7C00},
      {10, 14, I(-70000), 0xFC00},
      {11, 14, 1, 0x0000},
      {13, 14, 2147483648, 0x3800},
      // Floating-point sources.
      {15, 1, F(1.0f), 127},
      {15, 3, F(1.0f), 255},
      {15, 9, F(1.0f), 65535},
      {15, 5, F(1.0f), 65535},
      {15, 7, F(1.0f), 32767},
      {15, 11, F(1.0f), 2147483647},
      {15, 13, F(1.0f), 4294967295},
      {15, 1, F(0.5f), 63},
      {15, 3, F(0.5f), 127},
      {15, 9, F(0.5f), 32767},
      {15, 7, F(0.5f), 16383},
      {15, 11, F(0.5f), 1073741823},
      {15, 13, F(0.5f), 2147483647},
      {15, 3, F(1.5f), 126},
      {15, 1, F(1.5f), I(-66)},
      {15, 3, F(-0.5f), 129},
      {15, 3, F(-1.0f), 1},
      {15, 1, F(-1.0f), I(-127)},
      {15, 9, F(-1.0f), 1},
      {15, 0, F(300.0f), 44},
      {15, 2, F(300.0f), 44},
      {15, 8, F(300.0f), 300},
      {15, 8, F(70000.0f), 4464},
      {15, 6, F(70000.0f), 4464},
      {15, 2, F(-1.0f), 255},
      {15, 12, F(-1.0f), 4294967295},
      {15, 10, F(2.75f), 2},
      {15, 10, F(-2.75f), I(-2)},
      {15, 10, F(3000000000.0f), I(-2147483648)},
      {15, 12, F(3000000000.0f), 3000000000},
      {15, 11, F(1.5f), I(-2147483648)},
      {14, 3, 0x3C00, 255},
      {14, 15, 0x3C00, F(1.0f)},
      {14, 15, 0x7C00, F(std::numeric_limits<float>::infinity())},
      {14, 16, 0x7C00, D(std::numeric_limits<double>::infinity())},
      {14, 2, 0x7C00, 0},
      {14, 8, 0x7BFF, 65504},
      {14, 6, 0x7BFF, I(-32)},
      {15, 14, F(65504.0f), 0x7BFF},
      {15, 14, F(65519.0f), 0x7BFF},
      {15, 14, F(65520.0f), 0x7C00},
      {15, 14, F(-0.0f), 0x8000},
      {15, 14, F(1.0f), 0x3C00},
      {16, 14, D(1.0 + 0x1p-11 + 0x1p-40), 0x3C00},
      {15, 14, F(1.0f + 0x1p-11f + 0x1p-22f), 0x3C01},
      {16, 11, D(1.0), 2147483647},
      {16, 15, D(1e300), F(std::numeric_limits<float>::infinity())},
      // Same types copy the bits, NaN payloads included.
      {14, 14, 0x7E01, 0x7E01},
      {14, 14, 0x7C01, 0x7C01},
      {15, 15, 0x7FA00001, 0x7FA00001},
      {15, 15, 0xFFC12345, 0xFFC12345},
      {16, 16, 0x7FF0000000000001, 0x7FF0000000000001},
      {16, 16, 0xFFF8000000ABCDEF, 0xFFF8000000ABCDEF},
      {4, 8, 0xFFFF, 0xFFFF},
      {8, 4, 0xABCD, 0xABCD},
      {5, 9, 0x1234, 0x1234},
      {9, 5, 0xFEDC, 0xFEDC},
      {15, 5, F(1.0f), 65535},
  };
  // In the rows with a half destination, 65519 still rounds to 0x7BFF, the largest finite half,
  // and 65520 to infinity. A double is expected to be rounded to float first: 1 + 2^-11 + 2^-40
  // loses its last term there, becomes a tie and goes to the even 0x3C00.
  for (const SValueCase &c : cases) {
    SCOPED_TRACE(std::to_string(c.Source) + " -> " +
                 std::to_string(c.Destination) + " of " +
                 std::to_string(c.Value));
    const std::uint64_t expected =
        LowBytes(c.Expected, GetScalarTypeSize(c.Destination));
    const std::array<std::uint64_t, 2> results =
        ReadValue(c.Source, c.Destination, c.Value);
    EXPECT_EQ(results[0], expected) << "direct";
    EXPECT_EQ(results[1], expected) << "remapped";
  }
}

// No integer can hold these values, so the expected result depends on the destination alone. The
// two signed 32-bit types get 0x80000000, the pattern x86 gives for an invalid conversion to a
// 32-bit integer, and the others get 0.
TEST(D3D9ReadBackConversionTest, NonFiniteValuesIntoIntegerTypes) {
  const float inf = std::numeric_limits<float>::infinity();
  const double dinf = std::numeric_limits<double>::infinity();
  // One row per source type, in the order of the type codes. The loop below finds a row by
  // subtracting ORVST_HALF, so half, float and double must keep consecutive codes and this order.
  const std::uint64_t values[][3] = {
      {0x7E00, 0x7C00, 0xFC00}, // half NaN, +inf, -inf
      {F(std::numeric_limits<float>::quiet_NaN()), F(inf), F(-inf)},
      {D(std::numeric_limits<double>::quiet_NaN()), D(dinf), D(-dinf)},
  };
  // Destinations stop at 13 because the codes 14 to 16 are the floating-point types, which can
  // hold NaN and infinity.
  for (std::uint8_t source = ORVST_HALF; source <= ORVST_DOUBLE; ++source)
    for (std::uint64_t value : values[source - ORVST_HALF])
      for (std::uint8_t destination = 0; destination <= 13; ++destination) {
        SCOPED_TRACE(std::to_string(source) + " -> " +
                     std::to_string(destination) + " of " +
                     std::to_string(value));
        // Needs no cut to the element size: the one pattern that is not 0 belongs to types of four
        // bytes.
        const std::uint64_t expected =
            destination == ORVST_LONG || destination == ORVST_LONG_NORMALIZED
                ? 0x80000000u
                : 0u;
        const std::array<std::uint64_t, 2> results =
            ReadValue(source, destination, value);
        EXPECT_EQ(results[0], expected);
        EXPECT_EQ(results[1], expected);
      }
}

// The channels of element type `type` for texel number `t`: halves, floats
// and doubles from a spread of values around 0, other types from scrambled
// bits.
void MakeTexel(std::uint8_t type, std::uint32_t t, std::uint32_t channels,
               std::uint8_t *out) {
  const std::uint32_t size = GetScalarTypeSize(type);
  for (std::uint32_t k = 0; k < channels; ++k) {
    // Counts four channels per texel even when fewer are filled, so a channel gets the same value
    // whatever the channel count is.
    const std::uint32_t i = t * 4 + k;
    // Runs from -3.46 to 3.46 in 41 steps of 0.173 and then repeats. That takes in 0, negative
    // numbers and numbers beyond 1, which make normalized integer destinations wrap.
    const double value = (static_cast<double>(i % 41) - 20.0) * 0.173;
    // The product wraps in unsigned 64-bit arithmetic, which is well defined. Adding 1 keeps the
    // first element from being 0.
    std::uint64_t bits = (std::uint64_t{i} + 1) * 0x9E3779B97F4A7C15u;
    if (type == ORVST_HALF)
      bits = imath_float_to_half(static_cast<float>(value));
    else if (type == ORVST_FLOAT)
      bits = F(static_cast<float>(value));
    else if (type == ORVST_DOUBLE)
      bits = D(value);
    std::memcpy(out + k * size, &bits, size);
  }
}

// Sets the read-back loops against ConvertChannel applied to one channel at a time. 17 source
// types, 17 image types, 2 maps and 6 geometries make 3468 reads.
TEST(D3D9ReadBackConversionTest, EveryPairAndVariantIsTheChannelRule) {
  struct SGeometry {
    SSize Image;
    SImageRegion Region;
    std::uint8_t Channels;
    std::uint32_t Padding; // unread elements after each texel
  };
  // One texel; a region inside the image, texels apart and packed; rows
  // longer than the loops' chunks; three channels of four elements, as
  // D3DFMT_X8R8G8B8 has them.
  const SGeometry geometries[] = {
      {{1, 1}, {0, 0, 1, 1}, 4, 1}, {{5, 3}, {1, 1, 3, 2}, 4, 1},
      {{5, 3}, {1, 1, 3, 2}, 4, 0}, {{300, 2}, {3, 0, 290, 2}, 4, 0},
      {{5, 3}, {1, 1, 3, 2}, 3, 1}, {{300, 2}, {3, 0, 290, 2}, 3, 1}};
  for (std::uint8_t s = 0; s <= 16; ++s)
    for (std::uint8_t d = 0; d <= 16; ++d)
      for (const SChannelMap &maps : {SChannelMap{}, kBlueFirst})
        for (const SGeometry &g : geometries) {
          SCOPED_TRACE(std::to_string(s) + " -> " + std::to_string(d) +
                       (maps.IsIdentity() ? ", direct" : ", remapped") + ", " +
                       std::to_string(g.Image.Width) + " wide, " +
                       std::to_string(g.Channels) + " channels, " +
                       std::to_string(g.Padding) + " padding");
          const std::uint32_t sourceSize = GetScalarTypeSize(s);
          const std::uint32_t imageSize = GetScalarTypeSize(d);
          // 8 unread bytes after each row; the buffer ends with the last
          // texel's copied bytes.
          const std::uint32_t copySize = g.Channels * sourceSize;
          // Padding counts elements and not bytes, so three one-byte channels with a padding of 1
          // give a copy size of 3 and a stride of 4, while the same geometry with doubles gives 24
          // and 32.
          const std::uint32_t stride = copySize + g.Padding * sourceSize;
          SSurface surface(g.Image.Width, g.Image.Height, stride,
                           g.Image.Width * stride + 8, copySize);
          // Fills the texels outside the region as well, so that a read at a wrong position meets
          // other data and not just zeros.
          for (std::uint32_t y = 0; y < g.Image.Height; ++y)
            for (std::uint32_t x = 0; x < g.Image.Width; ++x)
              MakeTexel(s, y * g.Image.Width + x, g.Channels,
                        surface.Texel(x, y));

          CImageData image;
          // The image has four channels in all geometries. Where only three are requested, the
          // fourth must still hold the sentinel afterwards.
          SentinelImage(image, g.Image, static_cast<std::uint16_t>(0x0400 | d));
          // Starting from the image's own first contents lets the final comparison cover the
          // texels outside the region and the channels not requested.
          Bytes expected = ImageBytes(image);
          // Turns the two runtime type codes into compile-time constants, which ConvertChannel and
          // the storage types need as template arguments.
          DispatchScalarTypePair(s, d, [&](auto source, auto destination) {
            constexpr ORV_SCALAR_TYPE S = decltype(source)::value;
            constexpr ORV_SCALAR_TYPE T = decltype(destination)::value;
            typename SScalarTypeTraits<S>::Storage in;
            typename SScalarTypeTraits<T>::Storage out;
            for (std::int32_t y = g.Region.Top;
                 y < g.Region.Top + g.Region.Height; ++y)
              for (std::int32_t x = g.Region.Left;
                   x < g.Region.Left + g.Region.Width; ++x)
                for (std::uint32_t i = 0; i < g.Channels; ++i) {
                  // Inverse[i] is the source channel that image channel i takes: under the
                  // exchange, image channel 0 reads the source element 2. Each channel is fetched
                  // straight from the surface, independent of how the tested loops gather a texel.
                  std::memcpy(
                      &in, surface.Texel(x, y) + maps.Inverse[i] * sourceSize,
                      sourceSize);
                  out = ConvertChannel<S, T>(in);
                  // The image is packed with four elements per texel. In the image 5 wide, channel
                  // 2 of texel (1, 1) is element (5 + 1) * 4 + 2 = 26, which starts at byte 52 for
                  // a two-byte type.
                  std::memcpy(expected.data() +
                                  ((y * g.Image.Width + x) * 4 + i) * imageSize,
                              &out, imageSize);
                }
          });
          Read(image, g.Channels, surface.Buffer(copySize), maps,
               static_cast<std::uint16_t>(0x0400 | s), g.Region);
          EXPECT_EQ(ImageBytes(image), expected);
        }
}

// --- Whole surfaces, requested as the device context requests them -------

// A row of the surface format table: what a locked surface of that format
// reads back as.
struct SSurfaceFormat {
  // Serves twice: it gives the layout of the channels fetched from the surface and the format the
  // image is sized to, so a read-back through this table does not change the element type.
  std::uint16_t TexelFormat;
  // The distance between texels, which need not equal the size of TexelFormat: it is 4 against 3
  // for X8R8G8B8, and 4 against 6 for A2B10G10R10.
  std::uint32_t BytesPerTexel;
  SChannelMap Maps;
};

// Three channels in four bytes: the fourth byte of a texel is stepped over and has no place in the
// image.
const SSurfaceFormat kX8R8G8B8{0x0303, 4, kBlueFirst};
const SSurfaceFormat kA8R8G8B8{0x0403, 4, kBlueFirst};
const SSurfaceFormat kA16B16G16R16F{0x040E, 8, {}};
const SSurfaceFormat kA2B10G10R10{0x0305, 4, {}};

// Sizes the image to the surface's texel format and converts the whole
// locked rectangle into it.
void ReadBackLockedRect(CImageData &image, const D3DLOCKED_RECT &locked,
                        SSize size, const SSurfaceFormat &format) {
  const SVectorType texel = SVectorType::FromWord(format.TexelFormat);
  // Must come first, because the region is cut to the image's size below and the image's format
  // decides the stored type.
  image.Resize(size, texel);
  SImageRegion region = kWhole;
  ClampRectToImage(image, region);
  // Direct3D declares the pitch as a signed INT, so it must not be negative here. The copy size
  // comes from the texel format and may lie below or above the bytes per texel.
  const SForeignTexelBuffer buffer{locked.pBits, texel.GetSize(),
                                   format.BytesPerTexel,
                                   static_cast<std::uint32_t>(locked.Pitch)};
  const SCopyConvertRequest request{image, texel.EntrySet, buffer, region,
                                    format.Maps};
  CopyConvertImageRegion(request, texel);
}

D3DLOCKED_RECT Lock(const SSurface &surface) {
  // The pitch comes first in D3DLOCKED_RECT, then the pointer. The result borrows the bytes, so
  // the surface has to outlive it.
  return {static_cast<INT>(surface.Pitch), surface.Bits.get()};
}

TEST(D3D9ReadBackSurfaceTest, BlueFirstSurfacesArriveRedFirst) {
  struct SCase {
    const char *Name;
    SSurfaceFormat Format;
    SSize Size;
  };
  const SCase cases[] = {
      {"X8R8G8B8 back buffer", kX8R8G8B8, {640, 480}},
      {"A8R8G8B8 texture", kA8R8G8B8, {300, 7}},
  };
  for (const SCase &c : cases) {
    SCOPED_TRACE(c.Name);
    // The high byte of the format word: 3 for X8R8G8B8 and 4 for A8R8G8B8.
    const std::uint32_t channels = c.Format.TexelFormat >> 8;
    // The 256 bytes after each row would shift all later rows if the pitch were taken to be the
    // width times the stride.
    SSurface surface(c.Size.Width, c.Size.Height, 4, c.Size.Width * 4 + 256, 4);
    // The four bytes of a texel lie 71 apart and stay distinct modulo 256, so a channel that lands
    // in the wrong place shows.
    for (std::uint32_t y = 0; y < c.Size.Height; ++y)
      for (std::uint32_t x = 0; x < c.Size.Width; ++x)
        for (std::uint32_t b = 0; b < 4; ++b)
          surface.Texel(x, y)[b] =
              static_cast<std::uint8_t>(x * 3 + y * 5 + b * 71);
    CImageData image;
    ReadBackLockedRect(image, Lock(surface), c.Size, c.Format);
    // Asserted rather than expected, because comparing the bytes has no meaning once the size or
    // the format is wrong.
    ASSERT_EQ(image.Size, c.Size);
    ASSERT_EQ(image.Format.ToWord(), c.Format.TexelFormat);
    Bytes expected;
    for (std::uint32_t y = 0; y < c.Size.Height; ++y)
      for (std::uint32_t x = 0; x < c.Size.Width; ++x) {
        const std::uint8_t *texel = surface.Texel(x, y);
        const std::uint8_t redFirst[4] = {texel[2], texel[1], texel[0],
                                          texel[3]};
        // Appends only as many bytes as the format has channels, which drops the fourth byte of
        // X8R8G8B8 and keeps the alpha of A8R8G8B8.
        expected.insert(expected.end(), redFirst, redFirst + channels);
      }
    EXPECT_EQ(ImageBytes(image), expected);
  }
}

TEST(D3D9ReadBackSurfaceTest, A16B16G16R16FArrivesBitForBit) {
  // 128 x 128 texels of four halves: every half pattern once, NaNs and
  // infinities included.
  constexpr std::uint32_t kSide = 128;
  SSurface surface(kSide, kSide, 8, kSide * 8 + 256, 8);
  Bytes expected;
  for (std::uint32_t y = 0; y < kSide; ++y)
    for (std::uint32_t x = 0; x < kSide; ++x)
      for (std::uint32_t k = 0; k < 4; ++k) {
        // The index runs from 0 to 128 * 128 * 4 - 1 = 65535. The multiplier is odd, so the low 16
        // bits of the product take each pattern exactly once, in scattered order.
        const auto bits =
            static_cast<std::uint16_t>(((y * kSide + x) * 4 + k) * 40503u);
        std::memcpy(surface.Texel(x, y) + 2 * k, &bits, 2);
        // Low byte first, the order in which the copy above lays the value out on a little-endian
        // machine.
        expected.push_back(static_cast<std::uint8_t>(bits));
        expected.push_back(static_cast<std::uint8_t>(bits >> 8));
      }
  CImageData image;
  ReadBackLockedRect(image, Lock(surface), {kSide, kSide}, kA16B16G16R16F);
  ASSERT_EQ(image.Format.ToWord(), 0x040E);
  // Compares bytes and not numbers, because a NaN is unequal even to itself and a changed payload
  // would go unnoticed.
  EXPECT_EQ(ImageBytes(image), expected);
}

// Three 16-bit channels at 4 bytes per texel: the copy size (6) exceeds the
// stride. Each fetch stays inside its own texel, so the last one does not
// run past the locked rectangle; the third channel is the temporary's
// preset, never the next texel's bytes.
TEST(D3D9ReadBackSurfaceTest, CopySizeAboveTheStrideStaysInsideTheTexel) {
  constexpr std::uint32_t kWidth = 33, kHeight = 3;
  // The buffer ends with the fourth byte of the last texel, so fetching the full 6 bytes there
  // would run 2 bytes past it.
  SSurface surface(kWidth, kHeight, 4, kWidth * 4 + 256, 4);
  for (std::size_t i = 0; i < surface.Size; ++i)
    surface.Bits[i] = static_cast<std::uint8_t>(i * 13 + 1);
  // The first format matches the surface's element type, the second needs a conversion to float;
  // both must keep to the bounds of a texel.
  for (std::uint16_t imageFormat : {0x0305, 0x030F}) {
    SCOPED_TRACE(imageFormat);
    CImageData image;
    if (imageFormat == 0x0305) {
      ReadBackLockedRect(image, Lock(surface), {kWidth, kHeight}, kA2B10G10R10);
    } else {
      // The same surface into an image of another type.
      SentinelImage(image, {kWidth, kHeight}, imageFormat);
      // The same layout written out by hand, with a copy size of 6 over a stride of 4. Three
      // channels are requested, so the third is overwritten with 0 and does not keep the sentinel.
      Read(image, 3, {surface.Bits.get(), 6, 4, surface.Pitch}, {}, 0x0305);
    }
    for (std::uint32_t y = 0; y < kHeight; ++y)
      for (std::uint32_t x = 0; x < kWidth; ++x) {
        // A texel of 4 bytes holds just two 16-bit channels, which leaves the third without bytes
        // of its own.
        std::uint16_t words[2];
        std::memcpy(words, surface.Texel(x, y), 4);
        // Index of the texel's first element in the packed image, three per texel. It is scaled
        // below by 2 bytes for 16-bit channels and by 4 for floats.
        const std::size_t at = (std::size_t{y} * kWidth + x) * 3;
        if (imageFormat == 0x0305) {
          std::uint16_t channels[3];
          std::memcpy(channels, image.Pixels.get() + at * 2, 6);
          EXPECT_EQ(channels[0], words[0]);
          EXPECT_EQ(channels[1], words[1]);
          EXPECT_EQ(channels[2], 0);
        } else {
          float channels[3];
          std::memcpy(channels, image.Pixels.get() + at * 4, 12);
          // Exact equality is intended: the expected value is the quotient taken in double and
          // then rounded to float, so 65535 gives exactly 1.
          EXPECT_EQ(channels[0], static_cast<float>(words[0] / 65535.0));
          EXPECT_EQ(channels[1], static_cast<float>(words[1] / 65535.0));
          EXPECT_EQ(channels[2], 0.0f);
        }
      }
  }
}

} // namespace
