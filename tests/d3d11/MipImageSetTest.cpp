// MipImageSetTest.cpp: layout, lookup, validation and size arithmetic of
// mip image sets.
#include "d3d11/MipImageSet.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// This is the expected result for values that are recognised but not handled, such as palettized
// formats, as opposed to E_INVALIDARG for descriptions that contradict themselves or lie out of
// range.
const HRESULT kMipNotSupported = HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED);

// The cast lets tests pass formats by number, including values that must be refused, such as 0 and
// 121.
DXGI_FORMAT MipFormat(unsigned value) {
  return static_cast<DXGI_FORMAT>(value);
}

MipImageDesc Desc2D(std::uint64_t width, std::uint64_t height,
                    std::uint64_t arraySize, std::uint64_t levels) {
  // Value initialisation zeroes the fields not set below, such as miscFlags, so a test can start
  // from a plain 2D description and change only the field it is about. A level count of 0 asks
  // Create for the full chain.
  MipImageDesc desc{};
  desc.width = width;
  desc.height = height;
  desc.depth = 1;
  desc.arraySize = arraySize;
  desc.mipLevels = levels;
  desc.format = DXGI_FORMAT_R8G8B8A8_UNORM;
  desc.dimension = MIP_DIMENSION_2D;
  return desc;
}

TEST(MipImageSet, Create2DLaysOutLevelsOfEachItemInOneBlock) {
  MipImageSet set;
  ASSERT_EQ(set.Create2D(DXGI_FORMAT_R8G8B8A8_UNORM, 5, 3, 1, 0, 0), S_OK);
  EXPECT_EQ(set.GetDesc().mipLevels, 3u);
  ASSERT_EQ(set.GetImageCount(), 3u);
  EXPECT_EQ(set.GetSize(), 72u);
  // Sizes halve rounding down and stop at 1, so height 3 gives 1 and stays there. At 4 bytes per
  // pixel the levels take 60, 8 and 4 bytes, and the running sum gives offsets 0, 60 and 68 and a
  // total of 72.
  const std::uint64_t widths[] = {5, 2, 1}, heights[] = {3, 1, 1};
  const std::uint64_t rowPitches[] = {20, 8, 4}, slicePitches[] = {60, 8, 4};
  const std::uint64_t offsets[] = {0, 60, 68};
  for (std::uint64_t level = 0; level < 3; ++level) {
    const MipImage *image = set.FindImage(level, 0, 0);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image, set.GetImages() + level);
    EXPECT_EQ(image->width, widths[level]);
    EXPECT_EQ(image->height, heights[level]);
    EXPECT_EQ(image->format, DXGI_FORMAT_R8G8B8A8_UNORM);
    EXPECT_EQ(image->rowPitch, rowPitches[level]);
    EXPECT_EQ(image->slicePitch, slicePitches[level]);
    EXPECT_EQ(image->pixels, set.GetPixels() + offsets[level]);
  }
  // Only the start of the block is aligned to 16 bytes. Levels are packed without padding, so
  // level 1 at offset 60 is not.
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(set.GetPixels()) % 16, 0u);
  // Each lookup goes one step too far in a single argument: level, item, then slice.
  EXPECT_EQ(set.FindImage(3, 0, 0), nullptr);
  EXPECT_EQ(set.FindImage(0, 1, 0), nullptr);
  EXPECT_EQ(set.FindImage(0, 0, 1), nullptr);

  // Items are item-major: item 1's levels follow all of item 0's.
  ASSERT_EQ(set.Create2D(DXGI_FORMAT_R8G8B8A8_UNORM, 4, 4, 2, 0, 0), S_OK);
  // Each item has three levels, so level 1 of item 1 is image 1 * 3 + 1 = 4.
  EXPECT_EQ(set.FindImage(1, 1, 0), set.GetImages() + 4);
  // The levels of a 4x4 item take 64 + 16 + 4 = 84 bytes, which is where the next item begins.
  EXPECT_EQ(set.FindImage(0, 1, 0)->pixels, set.GetPixels() + 84);
}

TEST(MipImageSet, Create3DPutsTheSlicesOfALevelSlicePitchApart) {
  MipImageSet set;
  ASSERT_EQ(set.Create3D(DXGI_FORMAT_R8G8B8A8_UNORM, 4, 4, 4, 0, 0), S_OK);
  EXPECT_EQ(set.GetDesc().mipLevels, 3u);
  EXPECT_EQ(set.GetDesc().arraySize, 1u);
  EXPECT_EQ(set.GetDesc().dimension, MIP_DIMENSION_3D);
  // The depth halves together with width and height, so the levels hold 4, 2 and 1 slices, seven
  // images in all.
  ASSERT_EQ(set.GetImageCount(), 7u);
  // All slices of a level are stored before the next level starts, so level 1 begins at image 4
  // and its slice 1 is image 5.
  EXPECT_EQ(set.FindImage(1, 0, 1), set.GetImages() + 5);
  EXPECT_EQ(set.FindImage(1, 0, 2), nullptr);
  EXPECT_EQ(set.FindImage(0, 1, 0), nullptr);
  EXPECT_EQ(set.FindImage(2, 0, 0), set.GetImages() + 6);
  const MipImage *level1 = set.FindImage(1, 0, 0);
  // Level 1 starts after the four 64-byte slices of level 0, at byte 256.
  EXPECT_EQ(level1->pixels, set.GetPixels() + 4 * 64);
  EXPECT_EQ(set.FindImage(1, 0, 1)->pixels,
            level1->pixels + level1->slicePitch);
  EXPECT_EQ(set.GetSize(), 4u * 64 + 2 * 16 + 4);
}

TEST(MipImageSet, ImageIndexFollowsTheOrderOfEachDimension) {
  // ImageIndex works from the description alone, so no set is created and no pixels are allocated
  // here.
  MipImageDesc volume = Desc2D(8, 8, 1, 4);
  volume.depth = 8;
  volume.dimension = MIP_DIMENSION_3D;
  // An index with all bits set means that no such image exists.
  const std::uint64_t none = ~std::uint64_t(0);
  EXPECT_EQ(volume.ImageIndex(0, 0, 7), 7u);
  // The levels before level 2 hold 8 and 4 slices, so slice 1 of level 2 is image 13.
  EXPECT_EQ(volume.ImageIndex(2, 0, 1), 8u + 4 + 1);
  EXPECT_EQ(volume.ImageIndex(3, 0, 0), 8u + 4 + 2);
  // At level 3 the depth has shrunk from 8 to 1, so slice 1 is out of range although it exists at
  // level 2.
  EXPECT_EQ(volume.ImageIndex(3, 0, 1), none);
  EXPECT_EQ(volume.ImageIndex(4, 0, 0), none);

  MipImageDesc array = Desc2D(8, 8, 3, 4);
  // Array items come one after another with all their levels, so level 1 of item 2 is 2 * 4 + 1 =
  // 9. A 1D array follows the same rule, as the last check shows with 1 * 4 + 3 = 7.
  EXPECT_EQ(array.ImageIndex(1, 2, 0), 9u);
  EXPECT_EQ(array.ImageIndex(0, 3, 0), none);
  EXPECT_EQ(array.ImageIndex(0, 0, 1), none);
  array.dimension = MIP_DIMENSION_1D;
  EXPECT_EQ(array.ImageIndex(3, 1, 0), 7u);
}

TEST(MipImageSet, RefusalsLeaveTheSetUnchanged) {
  struct SCase {
    const char *what;
    MipImageDesc desc;
    HRESULT result;
  };
  std::vector<SCase> cases;
  // A cube needs its items in groups of six faces. The faces are square, so the item count alone
  // is at fault.
  MipImageDesc cube = Desc2D(4, 4, 4, 1);
  cube.miscFlags = MIP_MISC_TEXTURECUBE;
  cases.push_back({"cube with 4 items", cube, E_INVALIDARG});
  MipImageDesc volume = Desc2D(4, 4, 2, 1);
  volume.depth = 4;
  volume.dimension = MIP_DIMENSION_3D;
  cases.push_back({"volume with 2 items", volume, E_INVALIDARG});
  MipImageDesc dimension = Desc2D(4, 4, 1, 1);
  dimension.dimension = static_cast<MipImageDimension>(1);
  cases.push_back({"dimension 1", dimension, kMipNotSupported});
  dimension.dimension = static_cast<MipImageDimension>(5);
  cases.push_back({"dimension 5", dimension, kMipNotSupported});
  // A 4x4 image can be halved only to 2x2 and 1x1, so three levels are the limit.
  cases.push_back({"too many levels", Desc2D(4, 4, 1, 4), E_INVALIDARG});
  MipImageDesc format = Desc2D(4, 4, 1, 1);
  format.format = MipFormat(0);
  cases.push_back({"format 0", format, E_INVALIDARG});
  format.format = MipFormat(121);
  cases.push_back({"format 121", format, E_INVALIDARG});
  format.format = DXGI_FORMAT_P8;
  cases.push_back({"palettized", format, kMipNotSupported});
  MipImageDesc oneD = Desc2D(4, 2, 1, 1);
  oneD.dimension = MIP_DIMENSION_1D;
  cases.push_back({"1D with 2 rows", oneD, E_INVALIDARG});
  MipImageDesc deep = Desc2D(4, 4, 1, 1);
  deep.depth = 2;
  cases.push_back({"2D with depth 2", deep, E_INVALIDARG});
  cases.push_back({"no items", Desc2D(4, 4, 0, 1), E_INVALIDARG});
  cases.push_back({"no width", Desc2D(0, 4, 1, 1), E_INVALIDARG});

  for (const SCase &c : cases) {
    SCOPED_TRACE(c.what);
    MipImageSet set;
    // Every case starts with a filled set, because keeping old contents can only be seen when
    // there are some. A 2x2 image with a full chain has two levels, hence the count of 2 below.
    ASSERT_EQ(set.Create2D(DXGI_FORMAT_R8_UNORM, 2, 2, 1, 0, 0), S_OK);
    const std::uint8_t *pixels = set.GetPixels();
    EXPECT_EQ(set.Create(c.desc, 0), c.result);
    // An unchanged pointer shows that the old block was neither released nor replaced, so a
    // description must be validated before the set gives up its contents.
    EXPECT_EQ(set.GetPixels(), pixels);
    EXPECT_EQ(set.GetImageCount(), 2u);
    EXPECT_EQ(set.GetDesc().format, DXGI_FORMAT_R8_UNORM);
  }

  MipImageSet set;
  EXPECT_EQ(set.Create2D(MipFormat(0), 4, 4, 1, 0, 0), E_INVALIDARG);
  EXPECT_EQ(set.Create2D(DXGI_FORMAT_R8_UNORM, 4, 4, 0, 0, 0), E_INVALIDARG);
  EXPECT_EQ(set.Create2D(DXGI_FORMAT_AI44, 4, 4, 1, 0, 0), kMipNotSupported);
  EXPECT_EQ(set.Create3D(DXGI_FORMAT_R8_UNORM, 4, 4, 0, 0, 0), E_INVALIDARG);
  // A 4x4x2 volume has at most three levels, so asking for four is refused.
  EXPECT_EQ(set.Create3D(DXGI_FORMAT_R8_UNORM, 4, 4, 2, 4, 0), E_INVALIDARG);
  // None of the failed calls may leave anything behind in a set that was empty from the start.
  EXPECT_EQ(set.GetImages(), nullptr);
}

TEST(MipImageSet, LevelCounts) {
  struct SCase {
    // The wanted count is passed in and the resulting count comes back through the same variable.
    // Zero asks for the full chain, a smaller count is kept, and a count that is too large fails
    // and stays as it was, as with 10 levels for 256x64.
    std::uint64_t width, height, depth, wanted;
    bool result;
    // The longest side decides the full count: 256 halves eight times before reaching 1, which
    // makes nine levels, and for 4x4x16 the depth gives five.
    std::uint64_t levels;
  } cases[] = {
      {256, 64, 1, 0, true, 9}, {256, 64, 1, 10, false, 10},
      {256, 64, 1, 3, true, 3}, {1, 1, 1, 0, true, 1},
      {1, 1, 1, 1, true, 1},    {5, 3, 1, 0, true, 3},
      {4, 4, 16, 0, true, 5},   {4, 4, 16, 6, false, 6},
  };
  for (const SCase &c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << "x"
                                    << c.depth << " wanting " << c.wanted);
    std::uint64_t levels = c.wanted;
    if (c.depth == 1) {
      EXPECT_EQ(CountMipLevels2D(c.width, c.height, levels), c.result);
      EXPECT_EQ(levels, c.levels);
    }
    // The count must be set again because the 2D call may have overwritten the variable.
    levels = c.wanted;
    EXPECT_EQ(CountMipLevels3D(c.width, c.height, c.depth, levels), c.result);
    EXPECT_EQ(levels, c.levels);
  }
  MipImageSet set;
  ASSERT_EQ(set.Create(Desc2D(256, 64, 1, 0), 0), S_OK);
  EXPECT_EQ(set.GetDesc().mipLevels, 9u);
}

TEST(MipImageSet, PitchesPerFormatClass) {
  struct SCase {
    unsigned format;
    // Sizes round up to whole blocks, pairs or bytes. BC1 at 5x5 needs 2x2 blocks, so 2 * 8 = 16
    // bytes per row and 32 in all. NV12 at 5x3 has rows of 6 bytes, with 3 luma and 2 chroma rows,
    // giving 30.
    std::uint64_t width, height, rowPitch, slicePitch;
  } cases[] = {
      {71, 5, 5, 16, 32},                     // BC1: 8 bytes per 4x4 block
      {71, 1, 1, 8, 8},                       // at least one block
      {77, 9, 1, 48, 48},                     // BC3: 16 bytes per block
      {98, 4, 8, 16, 32},                     // BC7
      {68, 5, 2, 12, 24},                     // R8G8_B8G8: 4 bytes per pair
      {107, 1, 3, 4, 12},                     // YUY2
      {108, 3, 2, 16, 32},                    // Y210: 8 bytes per pair
      {110, 5, 3, 8, 48},                     // P208: width to 4, two planes
      {103, 5, 3, 6, 30},                     // NV12: chroma half as high
      {104, 4, 4, 8, 48},                     // P010
      {2, 3, 2, 48, 96},                      // 128 bits
      {6, 3, 1, 36, 36},                      // 96 bits
      {10, 3, 1, 24, 24},                     // 64 bits
      {67, 3, 1, 12, 12},                     // 32 bits
      {85, 3, 1, 6, 6},                       // 16 bits
      {61, 3, 2, 3, 6},                       // 8 bits
      {66, 10, 1, 2, 2},                      // R1_UNORM: whole bytes
      {66, 16, 2, 2, 4},   {116, 2, 1, 8, 8}, // unnamed packed floats, 32 bits
  };
  for (const SCase &c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "format " << c.format << " " << c.width << "x" << c.height);
    std::uint64_t rowPitch = 0, slicePitch = 0;
    ASSERT_TRUE(ComputeImagePitches(MipFormat(c.format), c.width, c.height,
                                    &rowPitch, &slicePitch));
    EXPECT_EQ(rowPitch, c.rowPitch);
    EXPECT_EQ(slicePitch, c.slicePitch);
  }
  // A size of 0 bits marks a format number that is not accepted. Numbers 0 and 121 get it, while
  // 120 still has a size.
  EXPECT_EQ(FormatBitsPerTexel(MipFormat(0)), 0u);
  EXPECT_EQ(FormatBitsPerTexel(MipFormat(121)), 0u);
  EXPECT_EQ(FormatBitsPerTexel(MipFormat(120)), 24u);
}

// Sizes that overflow 64 bits fail as an allocation would, before anything
// is allocated, and leave the set empty.
TEST(MipImageSet, SizesBeyond64BitsFailAsOutOfMemory) {
  std::uint64_t rowPitch, slicePitch;
  // Four bytes for each of 2^62 pixels make 2^64, which would wrap to a row pitch of 0, so the
  // multiplication has to be checked.
  EXPECT_FALSE(ComputeImagePitches(DXGI_FORMAT_R8G8B8A8_UNORM, 1ull << 62, 1,
                                   &rowPitch, &slicePitch));
  // The row pitch of 2^33 fits, but multiplied by the height it gives 2^66, so the slice pitch
  // needs a check of its own.
  EXPECT_FALSE(ComputeImagePitches(DXGI_FORMAT_R8_UNORM, 1ull << 33, 1ull << 33,
                                   &rowPitch, &slicePitch));
  // Rounding the largest 64-bit width up to whole blocks by adding 3 first would wrap to a tiny
  // number, so the rounding step must not overflow either.
  EXPECT_FALSE(ComputeImagePitches(DXGI_FORMAT_BC1_UNORM, ~0ull, ~0ull,
                                   &rowPitch, &slicePitch));

  struct SCase {
    const char *what;
    MipImageDesc desc;
  };
  MipImageDesc wide = Desc2D(1ull << 62, 1, 1, 1);
  MipImageDesc tall = Desc2D(1ull << 32, 1ull << 32, 1, 1);
  // Each item takes only 4 bytes, but 2^62 of them reach 2^64, so the total over all items is
  // checked as well as the pitches.
  MipImageDesc items = Desc2D(1, 1, 1ull << 62, 1);
  MipImageDesc volume = Desc2D(1ull << 31, 1ull << 31, 1, 1);
  volume.depth = 1ull << 31;
  volume.dimension = MIP_DIMENSION_3D;
  const SCase cases[] = {{"row pitch", wide},
                         {"slice pitch", tall},
                         {"item count", items},
                         {"volume bytes", volume}};
  for (const SCase &c : cases) {
    SCOPED_TRACE(c.what);
    std::uint64_t count, bytes;
    EXPECT_FALSE(CountImagesAndBytes(c.desc, &count, &bytes));
    MipImageSet set;
    ASSERT_EQ(set.Create2D(DXGI_FORMAT_R8_UNORM, 2, 2, 1, 0, 0), S_OK);
    // These descriptions pass validation and fail only on their size, and by then the old contents
    // are gone. That differs from an invalid description, which leaves the set as it was.
    EXPECT_EQ(set.Create(c.desc, 0), E_OUTOFMEMORY);
    EXPECT_EQ(set.GetImages(), nullptr);
    EXPECT_EQ(set.GetPixels(), nullptr);
    EXPECT_EQ(set.GetImageCount(), 0u);
    EXPECT_EQ(set.GetSize(), 0u);
  }
}

TEST(MipImageSet, LayOutImagesRefusesWhatDoesNotFit) {
  const MipImageDesc desc = Desc2D(4, 4, 1, 3);
  std::uint64_t count, bytes;
  ASSERT_TRUE(CountImagesAndBytes(desc, &count, &bytes));
  ASSERT_EQ(count, 3u);
  ASSERT_EQ(bytes, 84u);
  // The block takes its size from the count above, 64 + 16 + 4 = 84 bytes, before the last count
  // in this test overwrites the variable with 0.
  std::vector<std::uint8_t> block(bytes);
  MipImage images[3];
  EXPECT_TRUE(LayOutImages(block.data(), bytes, desc, images, 3));
  EXPECT_EQ(images[2].pixels, block.data() + 80);
  // The layout must fit exactly as counted: one byte too few, one image entry too few or no image
  // array at all is refused.
  EXPECT_FALSE(LayOutImages(block.data(), bytes - 1, desc, images, 3));
  EXPECT_FALSE(LayOutImages(block.data(), bytes, desc, images, 2));
  EXPECT_FALSE(LayOutImages(block.data(), bytes, desc, nullptr, 3));
  MipImageDesc other = desc;
  other.dimension = static_cast<MipImageDimension>(5);
  EXPECT_FALSE(LayOutImages(block.data(), bytes, other, images, 3));
  // For an unknown dimension the count succeeds with zero images and zero bytes, while the layout
  // fails. A successful count therefore does not show that a description can be laid out.
  EXPECT_TRUE(CountImagesAndBytes(other, &count, &bytes));
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(bytes, 0u);
}

TEST(MipImageSet, ReleaseEmptiesTheSet) {
  MipImageSet set;
  // Release must work on a set that was never filled, and again on one already released, as the
  // last call checks.
  set.Release();
  ASSERT_EQ(set.Create2D(DXGI_FORMAT_R8_UNORM, 8, 8, 6, 0, 0), S_OK);
  set.Release();
  EXPECT_EQ(set.GetImages(), nullptr);
  EXPECT_EQ(set.GetPixels(), nullptr);
  EXPECT_EQ(set.GetImageCount(), 0u);
  EXPECT_EQ(set.GetSize(), 0u);
  // The description is cleared together with the images, so a lookup afterwards finds no level 0
  // and returns null.
  EXPECT_EQ(set.GetDesc().width, 0u);
  EXPECT_EQ(set.FindImage(0, 0, 0), nullptr);
  set.Release();
}

} // namespace
