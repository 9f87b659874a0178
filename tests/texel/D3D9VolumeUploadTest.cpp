// D3D9VolumeUploadTest.cpp: the volume upload instance into padded locked
// boxes: the requests that write nothing, routing and defaults, one table of
// element values through the entry, every pair of element types, whole
// volumes filled slice by slice, and slices or texels too large for the box.
#include "texel/D3D9VolumeUpload.h"

#include "tests/texel/TexelTestSupport.h"
#include "tests/texel/UploadCases.h"

#include "foundation/ImageData.h"
#include "texel/ChannelConversion.h"
#include "texel/ScalarTypeDispatch.h"

#include <d3d9.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace texeltest;

// A locked box as the staging volume's lock returns it: Depth slices of
// Rows rows of RowPitch bytes plus SlicePadding bytes, exactly as large as
// that, filled with the sentinel.
struct SBox {
  SBox(std::uint32_t rowPitch, std::uint32_t rows, std::uint32_t slicePadding,
       std::uint32_t depth)
      : Bytes(std::size_t{rowPitch * rows + slicePadding} * depth, kSentinel) {
    Locked.RowPitch = static_cast<INT>(rowPitch);
    Locked.SlicePitch = static_cast<INT>(rowPitch * rows + slicePadding);
    Locked.pBits = Bytes.data();
  }

  SLockedVolumeSlice Slice(std::uint32_t texelSize, std::uint32_t index) {
    SLockedVolumeSlice slice;
    slice.TexelSize = texelSize;
    slice.Data = Bytes.data();
    slice.Box = Locked;
    slice.SliceIndex = index;
    return slice;
  }

  // Offset of byte 0 of texel (x, y) of slice `index`.
  std::size_t At(std::uint32_t x, std::uint32_t y, std::uint32_t index,
                 std::uint32_t texelSize) const {
    return std::size_t{index} * Locked.SlicePitch +
           std::size_t{y} * Locked.RowPitch + std::size_t{x} * texelSize;
  }

  std::vector<std::uint8_t> Bytes;
  D3DLOCKED_BOX Locked{};
};

// One call of the entry, as the volume texture's context data make it.
void Upload(const CImageData &image, const SLockedVolumeSlice &slice,
            std::uint32_t destinationType, std::uint8_t channelCount,
            SChannelMap map, SImageRegion region = kWhole) {
  ClampRectToImage(image, region);
  CopyConvertImageRegion(
      STexelConversionRequest<SLockedVolumeSlice>{image, channelCount, slice,
                                                  region, map},
      static_cast<std::uint8_t>(destinationType));
}

// --- Requests, routing and defaults ----------------------------------------

TEST(D3D9VolumeUploadTest, RoutingCountsFollowTheMap) {
  EXPECT_EQ(SelectChannelMapping(SChannelMap(0, 1, 3, 2), 2),
            (STexelChannelSelection{ORVCM_REMAPPED, 2}));
  EXPECT_EQ(SelectChannelMapping(SChannelMap::BlueRedExchange(), 0),
            (STexelChannelSelection{ORVCM_REMAPPED, 1}));
  EXPECT_EQ(SelectChannelMapping(SChannelMap(), 2),
            (STexelChannelSelection{ORVCM_DIRECT, 2}));
}

// Each case converts a 2 x 2 image whose texels are all ImageTexel into
// slice 1 of a box of three slices with padded rows and slices; every texel
// of that slice must be Expected and every other byte the sentinel.
struct SEntryCase {
  const char *Name;
  std::uint16_t ImageFormat;
  Bytes ImageTexel;
  std::uint32_t DestinationType;
  std::uint8_t ChannelCount;
  std::uint32_t TexelSize;
  SChannelMap Map;
  Bytes Expected; // empty: nothing is written
  SImageRegion Region = kWhole;
};

TEST(D3D9VolumeUploadTest, EntryWritesTheRoutedTexelsOfItsSliceOnly) {
  const SChannelMap blueRed = SChannelMap::BlueRedExchange();
  std::vector<SEntryCase> cases = {
      {"destination type 17", 0x0403, {1, 2, 3, 4}, 17, 4, 4, {}, {}},
      {"destination type 255", 0x0403, {1, 2, 3, 4}, 255, 4, 4, blueRed, {}},
      {"image type 17", 0x0411, {}, UCN, 4, 4, {}, {}},
      {"width 0", 0x0403, {1, 2, 3, 4}, UCN, 4, 4, {}, {}, {0, 0, 0, 2}},
      {"height 0", 0x0403, {1, 2, 3, 4}, UCN, 4, 4, blueRed, {}, {0, 0, 2, 0}},
      {"image of 0 channels", 0x0003, {}, UCN, 4, 4, {}, {}},
      {"n = 0 with the blue-red map: count 1, texel size 0",
       0x0403,
       {1, 2, 3, 4},
       UCN,
       0,
       0,
       blueRed,
       {}},
      {"a texel size of 4 takes entry 0 only",
       0x020A,
       AsBytes<std::int32_t>({-7, 9}),
       ULG,
       2,
       4,
       {},
       AsBytes<std::uint32_t>({4294967289u})},
  };
  // The texel cases of the upload into levels, each stored texel as large
  // as its elements.
  for (const STexelCase &c : TexelCases())
    cases.push_back({c.Name, c.ImageFormat, c.ImageTexel, c.Type,
                     c.ChannelCount, c.ChannelCount * GetScalarTypeSize(c.Type),
                     c.Map, c.Expected});
  for (const SEntryCase &c : cases) {
    SCOPED_TRACE(c.Name);
    CImageData image;
    FillRepeated(image, {2, 2}, c.ImageFormat, c.ImageTexel);
    SBox box(2 * c.TexelSize + 3, 2, 5, 3);
    Upload(image, box.Slice(c.TexelSize, 1), c.DestinationType, c.ChannelCount,
           c.Map, c.Region);
    Bytes expected(box.Bytes.size(), kSentinel);
    if (!c.Expected.empty()) {
      ASSERT_EQ(c.Expected.size(), c.TexelSize);
      for (std::uint32_t y = 0; y < 2; ++y)
        for (std::uint32_t x = 0; x < 2; ++x)
          std::memcpy(expected.data() + box.At(x, y, 1, c.TexelSize),
                      c.Expected.data(), c.TexelSize);
    }
    EXPECT_EQ(box.Bytes, expected);
  }
}

TEST(D3D9VolumeUploadTest, TenBitDestinationsGiveTheSixteenBitBytes) {
  std::mt19937 random(37);
  for (std::uint32_t s = 0; s < 17; ++s) {
    for (const SChannelMap &map : {SChannelMap(), SChannelMap(3, 1, 0, 2)}) {
      SCOPED_TRACE("image type " + std::to_string(s));
      CImageData image;
      Fill(image, {3, 2}, static_cast<std::uint16_t>(0x0400 | s),
           RandomBytes(random, 3 * 2 * 4 * GetScalarTypeSize(s)));
      for (const auto &[tenBit, sixteenBit] :
           {std::pair{U10, USH}, std::pair{U10N, USHN}}) {
        SBox a(3 * 8 + 1, 2, 0, 1), b(3 * 8 + 1, 2, 0, 1);
        Upload(image, a.Slice(8, 0), tenBit, 4, map);
        Upload(image, b.Slice(8, 0), sixteenBit, 4, map);
        EXPECT_EQ(a.Bytes, b.Bytes) << "destination " << tenBit;
        EXPECT_NE(a.Bytes, Bytes(a.Bytes.size(), kSentinel));
      }
    }
  }
}

// --- Element values through the entry -------------------------------------

TEST(D3D9VolumeUploadTest, ElementValuesThroughTheEntry) {
  for (const SElementValueRow &row : ElementValueRows()) {
    const std::uint32_t in = GetScalarTypeSize(row.Image);
    const std::uint32_t out = GetScalarTypeSize(row.Destination);
    for (const SChannelMap &map : {SChannelMap(), Tables({0, 0, 0, 3})}) {
      SCOPED_TRACE(std::to_string(row.Image) + " 0x" +
                   (std::ostringstream() << std::hex << row.Value).str() +
                   " into " + std::to_string(row.Destination) +
                   (map.IsIdentity() ? ", direct" : ", remapped"));
      CImageData image;
      Bytes value(in);
      std::memcpy(value.data(), &row.Value, in);
      Fill(image, {1, 1}, static_cast<std::uint16_t>(0x0100 | row.Image),
           value);
      SBox box(out + 2, 1, 3, 1);
      Upload(image, box.Slice(out, 0), row.Destination, 1, map);
      Bytes expected(box.Bytes.size(), kSentinel);
      std::memcpy(expected.data(), &row.Expected, out);
      EXPECT_EQ(box.Bytes, expected);
    }
  }
}

// --- Wiring ------------------------------------------------------------------

TEST(D3D9VolumeUploadTest, EveryPairOfOneTexelIsConvertChannel) {
  std::mt19937 random(6);
  const std::array<std::uint8_t, 4> permutation = {1, 3, 0, 2};
  for (std::uint32_t s = 0; s < 17; ++s) {
    for (std::uint32_t d = 0; d < 17; ++d) {
      for (bool remapped : {false, true}) {
        SCOPED_TRACE(std::to_string(s) + " into " + std::to_string(d) +
                     (remapped ? ", remapped" : ", direct"));
        const std::uint32_t texelSize = 4 * GetScalarTypeSize(d);
        const Bytes values = RandomBytes(random, 4 * GetScalarTypeSize(s));
        CImageData image;
        Fill(image, {1, 1}, static_cast<std::uint16_t>(0x0400 | s), values);
        SBox box(texelSize + 1, 1, 2, 2);
        Upload(image, box.Slice(texelSize, 1), d, 4,
               remapped ? SChannelMap(1, 3, 0, 2) : SChannelMap());
        Bytes expected(box.Bytes.size(), kSentinel);
        for (std::size_t j = 0; j < 4; ++j)
          ConvertElement(s, d, values.data(), remapped ? permutation[j] : j,
                         expected.data() + box.At(0, 0, 1, texelSize), j);
        EXPECT_EQ(box.Bytes, expected);
      }
    }
  }
}

// --- Whole volumes, slice by slice
// --------------------------------------------

// What the volume texture's context data derive from their format choice.
struct SFormatChoice {
  std::uint8_t ElementType;
  std::uint8_t ChannelCount;
  SChannelMap Map;
};

SFormatChoice ChooseFormat(D3DFORMAT format) {
  switch (format) {
  case D3DFMT_A8R8G8B8:
  case D3DFMT_X8R8G8B8:
    return {UCN, 4, SChannelMap(2, 1, 0, 3)};
  case D3DFMT_R8G8B8:
    return {UCN, 3, SChannelMap(2, 1, 0, 3)};
  default:
    return {FL, 4, SChannelMap()};
  }
}

// Locks the whole box once and converts slice i from images[i], with one
// descriptor whose slice index alone changes.
void FillVolume(const std::vector<CImageData> &images, SFormatChoice choice,
                SBox &box) {
  SLockedVolumeSlice slice =
      box.Slice(choice.ChannelCount * GetScalarTypeSize(choice.ElementType), 0);
  for (std::uint32_t i = 0; i < images.size(); ++i) {
    slice.SliceIndex = i;
    Upload(images[i], slice, choice.ElementType, choice.ChannelCount,
           choice.Map);
  }
}

TEST(D3D9VolumeUploadTest, ColourSlicesFillAnArgbVolume) {
  std::mt19937 random(9);
  std::vector<CImageData> images(4);
  for (CImageData &image : images)
    Fill(image, {8, 8}, 0x0303, RandomBytes(random, 8 * 8 * 3));
  SBox box(8 * 4 + 4, 8, 12, 4);
  FillVolume(images, ChooseFormat(D3DFMT_A8R8G8B8), box);
  Bytes expected(box.Bytes.size(), kSentinel);
  for (std::uint32_t i = 0; i < 4; ++i)
    for (std::uint32_t y = 0; y < 8; ++y)
      for (std::uint32_t x = 0; x < 8; ++x) {
        const std::uint8_t *rgb = images[i].Pixels.get() + (y * 8 + x) * 3;
        const std::uint8_t bgra[] = {rgb[2], rgb[1], rgb[0], 255};
        std::memcpy(expected.data() + box.At(x, y, i, 4), bgra, 4);
      }
  EXPECT_EQ(box.Bytes, expected);
}

TEST(D3D9VolumeUploadTest, FloatSlicesArriveBitForBit) {
  std::mt19937 random(10);
  std::vector<CImageData> images(3);
  std::vector<Bytes> texels;
  for (CImageData &image : images) {
    texels.push_back(RandomBytes(random, 5 * 4 * 16)); // NaNs among them
    Fill(image, {5, 4}, 0x040F, texels.back());
  }
  SBox box(5 * 16 + 16, 4, 0, 3);
  FillVolume(images, {FL, 4, SChannelMap()}, box);
  Bytes expected(box.Bytes.size(), kSentinel);
  for (std::uint32_t i = 0; i < 3; ++i)
    for (std::uint32_t y = 0; y < 4; ++y)
      std::memcpy(expected.data() + box.At(0, y, i, 16),
                  texels[i].data() + y * 5 * 16, 5 * 16);
  EXPECT_EQ(box.Bytes, expected);
}

// --- Requests larger than the box ------------------------------------------

TEST(D3D9VolumeUploadTest, LargerSliceWritesOnlyItsOwnSlice) {
  // An 8 x 8 x 2 box without padding, so that a texel past a slice is
  // either the other slice's or outside the buffer.
  CImageData image;
  FillRepeated(image, {16, 16}, 0x0403, {1, 2, 3, 4});
  for (std::uint32_t index : {0u, 1u}) {
    SCOPED_TRACE("slice " + std::to_string(index));
    SBox box(8 * 4, 8, 0, 2);
    Upload(image, box.Slice(4, index), UCN, 4, SChannelMap(2, 1, 0, 3));
    Bytes expected(box.Bytes.size(), kSentinel);
    for (std::uint32_t y = 0; y < 8; ++y)
      for (std::uint32_t x = 0; x < 8; ++x) {
        const std::uint8_t bgra[] = {3, 2, 1, 4};
        std::memcpy(expected.data() + box.At(x, y, index, 4), bgra, 4);
      }
    EXPECT_EQ(box.Bytes, expected);
  }
}

TEST(D3D9VolumeUploadTest, WideTexelsStayInsideTheirRowsAndSlice) {
  // Three 16-bit channels (6 bytes) into the last slice of a box whose rows
  // hold 4-byte texels: 5 texels of 6 bytes fit in a row pitch of 32.
  CImageData image;
  const Bytes texel = AsBytes<std::uint16_t>({0x1111, 0x2222, 0x3333});
  FillRepeated(image, {8, 3}, 0x0309, texel);
  SBox box(8 * 4, 3, 0, 2);
  Upload(image, box.Slice(6, 1), USHN, 3, SChannelMap());
  Bytes expected(box.Bytes.size(), kSentinel);
  for (std::uint32_t y = 0; y < 3; ++y)
    for (std::uint32_t x = 0; x < 5; ++x)
      std::memcpy(expected.data() + box.At(x, y, 1, 6), texel.data(), 6);
  EXPECT_EQ(box.Bytes, expected);
}

TEST(D3D9VolumeUploadTest, DescriptorsThatHoldNoTexelWriteNothing) {
  struct SCase {
    const char *Name;
    std::uint32_t TexelSize;
    INT RowPitch;
    INT SlicePitch;
    bool NoData = false;
  };
  const SCase cases[] = {
      {"texel size 0", 0, 16, 32},
      {"row pitch 0", 4, 0, 32},
      {"slice pitch 0", 4, 16, 0},
      {"slice pitch below the row pitch", 4, 16, 15},
      {"row pitch below the texel size", 4, 3, 32},
      {"negative row pitch", 4, -16, 32},
      {"negative slice pitch", 4, 16, -32},
      {"no data", 4, 16, 32, true},
  };
  CImageData image;
  FillRepeated(image, {2, 2}, 0x0403, {1, 2, 3, 4});
  for (const SCase &c : cases) {
    SCOPED_TRACE(c.Name);
    SBox box(16, 2, 0, 2);
    SLockedVolumeSlice slice = box.Slice(c.TexelSize, 0);
    slice.Box.RowPitch = c.RowPitch;
    slice.Box.SlicePitch = c.SlicePitch;
    if (c.NoData)
      slice.Data = nullptr;
    Upload(image, slice, UCN, 4, SChannelMap(2, 1, 0, 3));
    EXPECT_EQ(box.Bytes, Bytes(box.Bytes.size(), kSentinel));
    const SSize extent = CLockedVolumeSliceAccess(slice).Extent();
    EXPECT_TRUE(extent.Width == 0 || extent.Height == 0);
  }
}

TEST(D3D9VolumeUploadTest, AddressesAreNotCutToThirtyTwoBits) {
  // A volume of more than 4 GiB: slice 5 of 0x7FFFFFFF bytes, row 3 of
  // 0x40000000 bytes. Only addresses are formed, nothing is written.
  std::uint8_t byte = 0;
  SLockedVolumeSlice slice;
  slice.TexelSize = 16;
  slice.Data = &byte;
  slice.Box = {0x40000000, 0x7FFFFFFF, &byte};
  slice.SliceIndex = 5;
  const CLockedVolumeSliceAccess access(slice);
  const auto base = reinterpret_cast<std::uintptr_t>(&byte);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(access.Row(3)) - base,
            5 * std::uint64_t{0x7FFFFFFF} + 3 * std::uint64_t{0x40000000});
  EXPECT_EQ(access.Extent(), (SSize{0x40000000 / 16, 1}));
}

} // namespace
