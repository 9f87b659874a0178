// MipChainGeneratorTest.cpp: validation, level counts and the choice of
// path and filter of the mip-chain entry points, and whole chains as the
// texture context data asks for them.
#include "d3d11/MipChainGenerator.h"

#include "d3d11/MipFilters2D.h"
#include "d3d11/MipFilters3D.h"

#include "tests/d3d11/MipTestSupport.h"

#include <platform/testing.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

namespace pt = platform::testing;

namespace {

// The answer expected for formats, filter modes and dimensions the generator does not handle, as
// against E_INVALIDARG for unusable arguments.
const HRESULT kNotSupported = HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED);

DXGI_FORMAT Format(unsigned value) { return static_cast<DXGI_FORMAT>(value); }

// Top-level images of `count` items or slices in one buffer, tightly
// packed, with deterministic bytes.
struct SImages {
  std::vector<std::uint8_t> bytes;
  // The pixel pointers lead into `bytes`, so a copied SImages would still point into the buffer of
  // the object it was copied from.
  std::vector<MipImage> images;
  SImages(DXGI_FORMAT format, std::uint64_t width, std::uint64_t height,
          std::uint64_t count = 1) {
    // The pitches start at 0 and the result of ComputeImagePitches is not looked at, so that
    // images of an unknown format can be built for the refusal tests too.
    std::uint64_t rowPitch = 0, slicePitch = 0;
    ComputeImagePitches(format, width, height, &rowPitch, &slicePitch);
    // The extra byte keeps the buffer from being empty when the pitch is 0, so the pixel pointers
    // are not null and a refusal cannot come from a missing pointer.
    bytes.resize(slicePitch * count + 1);
    // The product alone repeats after 256 bytes; the shifted term breaks that, so equal rows or
    // slices do not hide a mix-up. Byte 32 is 96 ^ 1 = 97.
    for (std::size_t i = 0; i < bytes.size(); ++i)
      bytes[i] = static_cast<std::uint8_t>((i * 131) ^ (i >> 5));
    for (std::uint64_t i = 0; i < count; ++i)
      images.push_back({width, height, format, rowPitch, slicePitch,
                        bytes.data() + i * slicePitch});
  }
  // Describes the first image only. The array size is the caller's claim and may differ from the
  // number of images held, which one test uses.
  MipImageDesc Desc(std::uint64_t arraySize = 1) const {
    MipImageDesc desc{};
    desc.width = images[0].width;
    desc.height = images[0].height;
    desc.depth = 1;
    desc.arraySize = arraySize;
    desc.mipLevels = 1;
    desc.format = images[0].format;
    desc.dimension = MIP_DIMENSION_2D;
    return desc;
  }
  // Passes the images as array items; 0 levels asks for the chain down to 1 by 1.
  HRESULT Generate2D(MipFilterFlags flags, std::uint64_t levels,
                     MipImageSet &chain) const {
    return GenerateMipChain2D(images.data(), images.size(), Desc(images.size()),
                              flags, levels, chain);
  }
  // Passes the same images as depth slices of one volume. There is no description here, so size
  // and format come from the images themselves.
  HRESULT Generate3D(MipFilterFlags flags, std::uint64_t levels,
                     MipImageSet &chain) const {
    return GenerateMipChain3D(images.data(), images.size(), flags, levels,
                              chain);
  }
};

using Filter2D = std::function<HRESULT(MipImageSet &)>;

// The chain the own filter `filter` makes from the same top level.
void FilterDirectly(const SImages &source, bool volume, const Filter2D &filter,
                    MipImageSet &chain) {
  const MipImage &first = source.images[0];
  const std::uint64_t count = source.images.size();
  // A fatal assertion leaves this helper only, not the test that called it, which goes on to its
  // own comparisons.
  ASSERT_EQ(volume ? chain.Create3D(first.format, first.width, first.height,
                                    count, 0, 0)
                   : chain.Create2D(first.format, first.width, first.height,
                                    count, 0, 0),
            S_OK);
  // FindImage takes level, item and slice in that order, so the index moves from the second place
  // to the third for a volume. The copy is as long as the chain's slice pitch, which the source
  // slice must cover.
  for (std::uint64_t i = 0; i < count; ++i) {
    const MipImage *top =
        volume ? chain.FindImage(0, 0, i) : chain.FindImage(0, i, 0);
    std::memcpy(top->pixels, source.images[i].pixels, top->slicePitch);
  }
  ASSERT_EQ(filter(chain), S_OK);
}

struct SPathCase {
  const char *what;
  bool volume;
  unsigned format;
  std::uint64_t width, height, count;
  MipFilterFlags flags;
  HRESULT result;
  // Whether at least one scale must be on the WIC record after the call. A refused case expects
  // none, so it must fail before scaling.
  bool throughWic;
  Filter2D filter; // the own filter expected, if any
};

// Which own filter ran cannot be seen from outside, so the test runs the expected one on the same
// top level and compares the whole chains byte for byte. The scaler is recognized by its record
// instead.
TEST(MipChainGenerator, PathAndFilterChoice) {
  // The lambdas read the level count from the chain they are given, since FilterDirectly creates
  // it with 0 levels, meaning all of them.
  auto box2D = [](MipImageSet &c) {
    return FilterLevelsBox2D(c.GetDesc().mipLevels, 0, c, 0);
  };
  // Captures the flags by value, because the returned filter outlives this call.
  auto linear2D = [](MipFilterFlags flags) {
    return [flags](MipImageSet &c) {
      return FilterLevelsLinear2D(c.GetDesc().mipLevels, flags, c, 0);
    };
  };
  auto cubic2D = [](MipImageSet &c) {
    return FilterLevelsCubic2D(c.GetDesc().mipLevels, MIP_FILTER_MIRROR_V, c,
                               0);
  };
  auto box3D = [](MipImageSet &c) {
    return FilterLevelsBox3D(c.GetDesc().depth, c.GetDesc().mipLevels, 0, c);
  };
  auto triangle3D = [](MipImageSet &c) {
    return FilterLevelsTriangle3D(c.GetDesc().depth, c.GetDesc().mipLevels, 0,
                                  c);
  };
  // With no filter named in the flags the sizes decide: 64 by 64 sRGB data expects box but 60 by
  // 64 linear, and a 16-deep volume expects box but a 12-deep one triangle.
  const SPathCase cases[] = {
      {"sRGB, powers of two", false, 29, 64, 64, 1, 0, S_OK, false, box2D},
      {"sRGB BGRA, 60 wide", false, 91, 60, 64, 1, 0, S_OK, false, linear2D(0)},
      {"RGBA8", false, 28, 60, 7, 1, 0, S_OK, true, nullptr},
      {"R16G16 box", false, 35, 8, 8, 1, MIP_FILTER_BOX, S_OK, true, nullptr},
      {"triangle through the scaler", false, 28, 8, 8, 1,
       MIP_FILTER_TRIANGLE | MIP_FILTER_WIC_ONLY, kNotSupported, false,
       nullptr},
      {"linear with wrap", false, 28, 8, 8, 1,
       MIP_FILTER_LINEAR | MIP_FILTER_WRAP_U, S_OK, false,
       linear2D(MIP_FILTER_WRAP_U)},
      {"linear of wide channels", false, 35, 8, 8, 1, MIP_FILTER_LINEAR, S_OK,
       false, linear2D(0)},
      {"cubic with mirror", false, 28, 8, 8, 1,
       MIP_FILTER_CUBIC | MIP_FILTER_MIRROR_V, S_OK, false, cubic2D},
      {"own only", false, 28, 8, 8, 1, MIP_FILTER_OWN_ONLY, S_OK, false, box2D},
      {"mode 0x600000", false, 28, 8, 8, 1, 0x600000, kNotSupported, false,
       nullptr},
      {"unlisted mode of own data", false, 29, 8, 8, 1, 0x700000, kNotSupported,
       false, nullptr},
      {"volume 16^3", true, 28, 16, 16, 16, 0, S_OK, false, box3D},
      {"volume 16x16x12", true, 28, 16, 16, 12, 0, S_OK, false, triangle3D},
      {"volume through the scaler", true, 28, 16, 16, 16, MIP_FILTER_WIC_ONLY,
       kNotSupported, false, nullptr},
      {"volume with an unlisted mode", true, 28, 4, 4, 4, 0x800000,
       kNotSupported, false, nullptr},
  };
  for (const SPathCase &c : cases) {
    SCOPED_TRACE(c.what);
    const SImages source(Format(c.format), c.width, c.height, c.count);
    // Scales recorded by the case before would otherwise count for this one.
    pt::ClearWicScales();
    MipImageSet chain;
    ASSERT_EQ(c.volume ? source.Generate3D(c.flags, 0, chain)
                       : source.Generate2D(c.flags, 0, chain),
              c.result);
    EXPECT_EQ(!pt::RecordedWicScales().empty(), c.throughWic);
    // Without an own filter the case was refused or went through the scaler, so there is no chain
    // to compare with.
    if (!c.filter)
      continue;
    MipImageSet expected;
    FilterDirectly(source, c.volume, c.filter, expected);
    // Equal sizes first, so the comparison below stays inside both buffers.
    ASSERT_EQ(chain.GetSize(), expected.GetSize());
    EXPECT_EQ(
        std::memcmp(chain.GetPixels(), expected.GetPixels(), chain.GetSize()),
        0);
  }
}

// Checks the decision alone, without making a chain. A true result does not promise success: mode
// 0x600000 is sent to the scaler here, yet PathAndFilterChoice expects the whole call to be
// refused.
TEST(MipChainGenerator, ShouldFilterThroughWic) {
  // The rows fix precedence as well: OWN_ONLY wins over WIC_ONLY, and either sRGB flag rules the
  // scaler out. Edge modes depend on the filter: mirroring is accepted with linear but not with
  // cubic, and wrapping with point but not with linear.
  struct SCase {
    unsigned format;
    MipFilterFlags flags;
    bool result;
  } cases[] = {
      {28, 0, true},
      {29, 0, false},
      {93, 0, false},
      {99, MIP_FILTER_WIC_ONLY, true},
      {28, MIP_FILTER_OWN_ONLY | MIP_FILTER_WIC_ONLY, false},
      {28, MIP_FILTER_SRGB_IN, false},
      {28, MIP_FILTER_SRGB_OUT, false},
      {28, MIP_FILTER_POINT, true},
      {2, MIP_FILTER_POINT | MIP_FILTER_WRAP, true},
      {28, MIP_FILTER_LINEAR, true},
      {115, MIP_FILTER_LINEAR, true},
      {66, MIP_FILTER_CUBIC, true},
      {24, MIP_FILTER_LINEAR, false},
      {89, MIP_FILTER_LINEAR, false},
      {89, MIP_FILTER_CUBIC, false},
      {87, MIP_FILTER_CUBIC, true},
      {11, MIP_FILTER_CUBIC, false},
      {28, MIP_FILTER_LINEAR | MIP_FILTER_WRAP_W, false},
      {28, MIP_FILTER_LINEAR | MIP_FILTER_MIRROR_U, true},
      {28, MIP_FILTER_CUBIC | MIP_FILTER_MIRROR_U, false},
      {28, MIP_FILTER_TRIANGLE, false},
      {28, 0x600000, true},
  };
  for (const SCase &c : cases)
    EXPECT_EQ(ShouldFilterThroughWic(Format(c.format), c.flags), c.result)
        << "format " << c.format << ", flags " << std::hex << c.flags;
}

TEST(MipChainGenerator, LevelCounts) {
  const SImages source(DXGI_FORMAT_R8G8B8A8_UNORM, 256, 64);
  MipImageSet chain;
  ASSERT_EQ(source.Generate2D(0, 0, chain), S_OK);
  // The longer side decides: 256, 128, 64 and so on to 1 are nine levels, though the height
  // reaches 1 two levels earlier.
  EXPECT_EQ(chain.GetImageCount(), 9u);
  // Ten is one more than the size allows. The refusal must leave the nine-level chain of the
  // previous call in place.
  EXPECT_EQ(source.Generate2D(0, 10, chain), E_INVALIDARG);
  EXPECT_EQ(chain.GetImageCount(), 9u);
  ASSERT_EQ(source.Generate2D(0, 3, chain), S_OK);
  EXPECT_EQ(chain.GetDesc().mipLevels, 3u);
  // Level 2 is 256 >> 2 = 64 wide.
  EXPECT_EQ(chain.FindImage(2, 0, 0)->width, 64u);

  // 8 by 4 by 2 allows four levels (8, 4, 2, 1), so 2 is accepted and 5 is not.
  const SImages volume(DXGI_FORMAT_R8_UNORM, 8, 4, 2);
  ASSERT_EQ(volume.Generate3D(0, 2, chain), S_OK);
  EXPECT_EQ(chain.GetDesc().mipLevels, 2u);
  EXPECT_EQ(volume.Generate3D(0, 5, chain), E_INVALIDARG);
}

// A 1 by 1 image has no smaller level to make, hence the invalid argument; the other rows have a
// usable size and are refused for their format.
TEST(MipChainGenerator, Refusals) {
  struct SCase {
    const char *what;
    unsigned format;
    std::uint64_t width, height;
    HRESULT result;
  } cases[] = {
      {"1 by 1", 28, 1, 1, E_INVALIDARG},
      {"block-compressed", 71, 8, 8, kNotSupported},
      {"typeless", 27, 8, 8, kNotSupported},
      {"partly typeless", 21, 8, 8, kNotSupported},
      {"planar", 103, 8, 8, kNotSupported},
      {"palettized", 113, 8, 8, kNotSupported},
  };
  for (const SCase &c : cases) {
    SCOPED_TRACE(c.what);
    const SImages image(Format(c.format), c.width, c.height);
    MipImageSet chain;
    EXPECT_EQ(image.Generate2D(0, 0, chain), c.result);
    // One slice of the same size, so the volume entry point must give the same answer as the 2D
    // one.
    const SImages volume(Format(c.format), c.width, c.height, 1);
    EXPECT_EQ(volume.Generate3D(0, 0, chain), c.result);
    // The chain was empty before both calls and must not have been created by either.
    EXPECT_EQ(chain.GetImages(), nullptr);
  }

  const SImages image(DXGI_FORMAT_R8G8B8A8_UNORM, 4, 4);
  MipImageSet chain;
  EXPECT_EQ(GenerateMipChain2D(nullptr, 1, image.Desc(), 0, 0, chain),
            E_INVALIDARG);
  EXPECT_EQ(
      GenerateMipChain2D(image.images.data(), 0, image.Desc(), 0, 0, chain),
      E_INVALIDARG);
  // Only the description loses its format; the image keeps a valid one. A mismatch between the two
  // would give E_FAIL, so E_INVALIDARG shows that the description is checked before the items.
  MipImageDesc desc = image.Desc();
  desc.format = Format(0);
  EXPECT_EQ(GenerateMipChain2D(image.images.data(), 1, desc, 0, 0, chain),
            E_INVALIDARG);
  // Starts from a fresh description, so the format cleared above does not cause this refusal.
  desc = image.Desc();
  desc.dimension = MIP_DIMENSION_3D;
  EXPECT_EQ(GenerateMipChain2D(image.images.data(), 1, desc, 0, 0, chain),
            kNotSupported);
  EXPECT_EQ(GenerateMipChain3D(nullptr, 1, 0, 0, chain), E_INVALIDARG);
  EXPECT_EQ(GenerateMipChain3D(image.images.data(), 0, 0, 0, chain),
            E_INVALIDARG);
  // The volume entry point has no description to spoil, so the slices themselves carry the unknown
  // format.
  const SImages unknown(Format(0), 4, 4, 2);
  EXPECT_EQ(unknown.Generate3D(0, 0, chain), E_INVALIDARG);
}

// Items and slices are checked before the chain exists: a refusal leaves
// the caller's chain as it was.
TEST(MipChainGenerator, BadItemsFailBeforeTheChainExists) {
  struct SCase {
    const char *what;
    bool volume;
    // Edits the image descriptions only, not the bytes. A row of four RGBA8 texels takes 16 bytes,
    // so pitches of 12 and 15 are both too short. Missing pixels give E_POINTER, the other faults
    // E_FAIL.
    void (*spoil)(std::vector<MipImage> &);
    HRESULT result;
  } cases[] = {
      {"item of another width", false,
       [](std::vector<MipImage> &v) { v[1].width = 2; }, E_FAIL},
      {"item of another format", false,
       [](std::vector<MipImage> &v) { v[1].format = DXGI_FORMAT_R8_UNORM; },
       E_FAIL},
      {"item without pixels", false,
       [](std::vector<MipImage> &v) { v[1].pixels = nullptr; }, E_POINTER},
      {"short rows", false,
       [](std::vector<MipImage> &v) { v[0].rowPitch = 12; }, E_FAIL},
      {"slice of another height", true,
       [](std::vector<MipImage> &v) { v[1].height = 2; }, E_FAIL},
      {"slice without pixels", true,
       [](std::vector<MipImage> &v) { v[1].pixels = nullptr; }, E_POINTER},
      {"short slice rows", true,
       [](std::vector<MipImage> &v) { v[1].rowPitch = 15; }, E_FAIL},
  };
  for (const SCase &c : cases) {
    SCOPED_TRACE(c.what);
    // Built anew for each case, since the spoiling changes it.
    SImages source(DXGI_FORMAT_R8G8B8A8_UNORM, 4, 4, 2);
    c.spoil(source.images);
    MipImageSet chain;
    // The chain starts out filled with an unrelated image, because a release would not show on an
    // empty one.
    ASSERT_EQ(chain.Create2D(DXGI_FORMAT_R8_UNORM, 2, 2, 1, 0, 0), S_OK);
    const std::uint8_t *held = chain.GetPixels();
    EXPECT_EQ(c.volume ? source.Generate3D(0, 0, chain)
                       : source.Generate2D(0, 0, chain),
              c.result);
    EXPECT_EQ(chain.GetPixels(), held);
  }
  // An item index past the images given.
  const SImages one(DXGI_FORMAT_R8G8B8A8_UNORM, 4, 4);
  // The description claims two items while one image is passed, so looking up the second must fail
  // without reading past the array.
  MipImageSet chain;
  EXPECT_EQ(GenerateMipChain2D(one.images.data(), 1, one.Desc(2), 0, 0, chain),
            E_FAIL);
}

// A filter failing after the chain was created releases it.
TEST(MipChainGenerator, FilterFailuresReleaseTheChain) {
  MipImageSet chain;
  // 6 is not a power of two, which the own box filter refuses. OWN_ONLY keeps the image away from
  // the scaler, so that the filter is reached at all.
  const SImages flat(DXGI_FORMAT_R8G8B8A8_UNORM, 6, 4);
  EXPECT_EQ(flat.Generate2D(MIP_FILTER_BOX | MIP_FILTER_OWN_ONLY, 0, chain),
            E_FAIL);
  EXPECT_EQ(chain.GetImages(), nullptr);
  // Here the depth of 3 is what the box filter refuses, the width and height being powers of two.
  const SImages volume(DXGI_FORMAT_R8G8B8A8_UNORM, 4, 4, 3);
  EXPECT_EQ(volume.Generate3D(MIP_FILTER_BOX, 0, chain), E_FAIL);
  EXPECT_EQ(chain.GetImages(), nullptr);
  // The same volume succeeds when no filter is named, and a chain released by a failure can be
  // filled again.
  EXPECT_EQ(volume.Generate3D(0, 0, chain), S_OK);
}

TEST(MipChainGenerator, EveryItemOfAnArrayGetsItsChain) {
  // Flags 0 leaves the choice of path to the generator, OWN_ONLY forces the own filters, so items
  // must be kept apart on either route.
  for (MipFilterFlags flags : {MipFilterFlags{0}, MIP_FILTER_OWN_ONLY}) {
    SCOPED_TRACE(flags);
    for (unsigned format : {28u, 35u}) {
      const SImages source(Format(format), 8, 4, 3);
      MipImageSet chain;
      ASSERT_EQ(source.Generate2D(flags, 0, chain), S_OK);
      // Four levels (8, 4, 2, 1) for each of three items.
      ASSERT_EQ(chain.GetImageCount(), 12u);
      for (std::uint64_t item = 0; item < 3; ++item) {
        const MipImage *top = chain.FindImage(0, item, 0);
        EXPECT_EQ(std::memcmp(top->pixels, source.images[item].pixels,
                              top->slicePitch),
                  0)
            << "item " << item;
      }
      // Item 2 alone gives the same levels as in the array.
      SImages alone(Format(format), 8, 4, 1);
      // A new SImages starts with the bytes of item 0, so the bytes of item 2 must be copied in
      // before the comparison means anything.
      std::memcpy(alone.images[0].pixels, source.images[2].pixels,
                  source.images[2].slicePitch);
      MipImageSet single;
      ASSERT_EQ(alone.Generate2D(flags, 0, single), S_OK);
      // One comparison covers all levels of item 2. It relies on the levels of an item lying one
      // after another in the chain, before those of the next item.
      EXPECT_EQ(std::memcmp(chain.FindImage(0, 2, 0)->pixels,
                            single.GetPixels(), single.GetSize()),
                0);
    }
  }
}

// A 256 by 64 RGBA8 image as the texture context data passes it: flags 0,
// levels 0. Every level is tight and holds the block means of the top
// level, rounded to nearest.
TEST(MipChainGenerator, TextureImageChain) {
  SImages source(DXGI_FORMAT_R8G8B8A8_UNORM, 256, 64);
  MipImageSet chain;
  ASSERT_EQ(source.Generate2D(0, 0, chain), S_OK);
  ASSERT_EQ(chain.GetImageCount(), 9u);
  // Walks through the buffer by the slice pitches seen so far, so a gap or a changed order of
  // levels shows at the first level it moves.
  const std::uint8_t *next = chain.GetPixels();
  for (std::uint64_t level = 0; level < 9; ++level) {
    SCOPED_TRACE(testing::Message() << "level " << level);
    const MipImage &image = *chain.FindImage(level, 0, 0);
    // A texel of this level stands for a block of 2^level source texels along each axis, such as 8
    // by 8 at level 3.
    const std::uint64_t block = 1ull << level;
    EXPECT_EQ(image.width, std::max<std::uint64_t>(256 >> level, 1));
    EXPECT_EQ(image.height, std::max<std::uint64_t>(64 >> level, 1));
    EXPECT_EQ(image.rowPitch, image.width * 4);
    EXPECT_EQ(image.slicePitch, image.rowPitch * image.height);
    EXPECT_EQ(image.pixels, next);
    next += image.slicePitch;
    // From level 6 on the image is one row high, and its blocks cover all 64 source rows while
    // they go on widening: 128 by 64 at level 7, 256 by 64 at level 8.
    const std::uint64_t blockHeight = std::min<std::uint64_t>(block, 64);
    for (std::uint64_t y = 0; y < image.height; ++y)
      for (std::uint64_t x = 0; x < image.width; ++x)
        for (int c = 0; c < 4; ++c) {
          // Sums texels of the top level, not of the level above, so rounding errors handed down
          // from level to level would show. A source row is 256 * 4 = 1024 bytes.
          double sum = 0;
          for (std::uint64_t by = 0; by < blockHeight; ++by)
            for (std::uint64_t bx = 0; bx < block; ++bx)
              sum += source.bytes[(y * blockHeight + by) * 1024 +
                                  (x * block + bx) * 4 + c];
          const double mean = sum / double(block * blockHeight);
          const int actual = image.pixels[y * image.rowPitch + x * 4 + c];
          // Nearest, up to the float rounding of the scaler's sums.
          ASSERT_LE(std::fabs(actual - mean), 0.6)
              << x << ", " << y << " channel " << c;
        }
  }
  // No bytes are left over behind the last level.
  EXPECT_EQ(next, chain.GetPixels() + chain.GetSize());
}

// A 16 by 16 by 12 half-float volume as the texture context data passes
// it: each level is one run of its slices, slice-pitch apart.
TEST(MipChainGenerator, VolumeTextureChain) {
  SImages source(DXGI_FORMAT_R16G16B16A16_FLOAT, 16, 16, 12);
  // Finite halves everywhere: keep the exponent field below 31.
  for (std::size_t i = 1; i < source.bytes.size(); i += 2)
    source.bytes[i] &= 0x7B;
  MipImageSet chain;
  ASSERT_EQ(source.Generate3D(0, 0, chain), S_OK);
  ASSERT_EQ(chain.GetDesc().mipLevels, 5u);
  // Depth halves, rounding down, and stops at 1, while the 16 by 16 sides still need five levels.
  const std::uint64_t depths[] = {12, 6, 3, 1, 1};
  const std::uint8_t *next = chain.GetPixels();
  for (std::uint64_t level = 0; level < 5; ++level) {
    SCOPED_TRACE(testing::Message() << "level " << level);
    const MipImage &first = *chain.FindImage(level, 0, 0);
    EXPECT_EQ(first.pixels, next);
    for (std::uint64_t s = 0; s < depths[level]; ++s)
      EXPECT_EQ(chain.FindImage(level, 0, s)->pixels,
                first.pixels + s * first.slicePitch);
    // The first slice past the level's depth must not exist, or the level would be deeper than
    // expected.
    EXPECT_EQ(chain.FindImage(level, 0, depths[level]), nullptr);
    next += depths[level] * first.slicePitch;
  }
  EXPECT_EQ(next, chain.GetPixels() + chain.GetSize());
  // Level 0 must still be the source: 12 slices of 16 by 16 texels of 8 bytes are 24576 bytes.
  EXPECT_EQ(
      std::memcmp(chain.GetPixels(), source.bytes.data(), 12 * 16 * 16 * 8), 0);
}

} // namespace

// The levels below the top, made without a copy of it, are the bytes of
// levels 1 and on of the whole chain, for every size's shape; formats the
// scaler does not take directly are left to the whole chain.
TEST(MipChainGenerator, LevelsBelowTheTopAreTheWholeChainsLevels) {
  struct SCase {
    DXGI_FORMAT Format;
    std::uint64_t Width, Height;
  };
  // Square, odd, one texel wide and nearly square sizes, because sides that round down or have
  // already reached 1 are where the two routes could part.
  for (const SCase &c : {SCase{DXGI_FORMAT_R8G8B8A8_UNORM, 8, 8},
                         SCase{DXGI_FORMAT_R8G8B8A8_UNORM, 37, 5},
                         SCase{DXGI_FORMAT_R8G8B8A8_UNORM, 1, 9},
                         SCase{DXGI_FORMAT_B8G8R8A8_UNORM, 6, 3},
                         SCase{DXGI_FORMAT_R8_UNORM, 17, 16}}) {
    SCOPED_TRACE(testing::Message() << c.Format << " " << c.Width << " x "
                                    << c.Height);
    const SImages top(c.Format, c.Width, c.Height);
    MipImageSet whole, below;
    ASSERT_EQ(top.Generate2D(0, 0, whole), S_OK);
    ASSERT_EQ(GenerateMipLevelsBelowTop2D(top.images[0], below), S_OK);
    // The shorter chain lacks just the top, so its level n - 1 is held against level n of the
    // whole one. 37 by 5 gives six levels against five.
    ASSERT_EQ(below.GetImageCount() + 1, whole.GetImageCount());
    for (std::uint64_t level = 1; level < whole.GetImageCount(); ++level) {
      SCOPED_TRACE(level);
      const MipImage *expected = whole.FindImage(level, 0, 0);
      const MipImage *actual = below.FindImage(level - 1, 0, 0);
      // Stops the test before a missing level is read through a null pointer.
      ASSERT_TRUE(expected && actual);
      ASSERT_EQ(actual->width, expected->width);
      ASSERT_EQ(actual->height, expected->height);
      // With equal slice pitches the comparison below cannot run past the smaller image.
      ASSERT_EQ(actual->slicePitch, expected->slicePitch);
      EXPECT_EQ(std::memcmp(actual->pixels, expected->pixels,
                            expected->slicePitch),
                0);
    }
  }
  // Both formats get a whole chain from Generate2D in the tests above, so the refusal belongs to
  // this entry point and callers need the other one as a fallback.
  for (const DXGI_FORMAT format :
       {DXGI_FORMAT_R8G8B8A8_UNORM_SRGB, DXGI_FORMAT_R16G16_UNORM}) {
    const SImages top(format, 8, 8);
    MipImageSet below;
    EXPECT_EQ(GenerateMipLevelsBelowTop2D(top.images[0], below), kNotSupported);
  }
  // Nothing lies below a 1 by 1 top, which is an invalid argument and not an empty success.
  const SImages single(DXGI_FORMAT_R8G8B8A8_UNORM, 1, 1);
  MipImageSet below;
  EXPECT_EQ(GenerateMipLevelsBelowTop2D(single.images[0], below),
            E_INVALIDARG);
}
