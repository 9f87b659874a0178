// MipFilterDecodeCountTest.cpp: how many source rows each own filter
// decodes per level. The linear and cubic filters keep the rows of the
// previous target row and move them between slots, decoding only what is
// missing.
//
// The test executable defines DecodePixelRowLinear itself, which takes the
// place of the engine library's definition for the library's own calls as
// well (ELF symbol interposition), counts each call by the level its source
// row lies in, and forwards to the library.
#include "d3d11/MipFilters2D.h"
#include "d3d11/MipFilters3D.h"
#include "d3d11/ScanlineCodec.h"

#include "tests/d3d11/MipTestSupport.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>

using namespace miptest;

namespace {

using DecodeFunction = bool (*)(SFloat4Pixel *, std::uint64_t, const void *,
                                std::uint64_t, DXGI_FORMAT, MipFilterFlags);

// The chain whose decodes are counted, and the counts by source level.
const MipImageSet *g_counted = nullptr;
std::map<std::uint64_t, unsigned> g_decodes;

// The library's definition, found under the name of this one.
DecodeFunction LibraryDecode() {
  static const DecodeFunction library = [] {
    Dl_info info{};
    void *found = nullptr;
    if (dladdr(reinterpret_cast<void *>(&DecodePixelRowLinear), &info) &&
        info.dli_sname != nullptr)
      found = dlsym(RTLD_NEXT, info.dli_sname);
    if (found == nullptr) {
      std::fprintf(stderr, "the engine's DecodePixelRowLinear is not found\n");
      std::abort();
    }
    return reinterpret_cast<DecodeFunction>(found);
  }();
  return library;
}

void Count(const void *source) {
  if (g_counted == nullptr)
    return;
  const auto *address = static_cast<const std::uint8_t *>(source);
  for (std::uint64_t level = 0; level < g_counted->GetDesc().mipLevels; ++level)
    for (std::uint64_t slice = 0;; ++slice) {
      const MipImage *image = g_counted->FindImage(level, 0, slice);
      if (image == nullptr)
        break;
      if (address >= image->pixels &&
          address < image->pixels + image->slicePitch) {
        ++g_decodes[level];
        return;
      }
    }
}

// Counts the decodes of one filter run over `chain`.
template <class Run>
std::map<std::uint64_t, unsigned> CountDecodes(const MipImageSet &chain,
                                               Run &&run) {
  g_decodes.clear();
  g_counted = &chain;
  EXPECT_EQ(run(), S_OK);
  g_counted = nullptr;
  return g_decodes;
}

using Counts = std::map<std::uint64_t, unsigned>;

} // namespace

bool DecodePixelRowLinear(SFloat4Pixel *destination, std::uint64_t count,
                          const void *source, std::uint64_t size,
                          DXGI_FORMAT format, MipFilterFlags flags) {
  Count(source);
  return LibraryDecode()(destination, count, source, size, format, flags);
}

namespace {

TEST(MipFilterDecodeCount, TwoDimensionalFiltersDecodeOnlyMissingRows) {
  MipImageSet chain;
  MakeFloatChain(chain, 8, 8);
  const Counts box =
      CountDecodes(chain, [&] { return FilterLevelsBox2D(4, 0, chain, 0); });
  // Nothing counted means the decoder calls no longer reach the interposed
  // function: a link change, which would leave these tests unable to fail.
  ASSERT_FALSE(box.empty())
      << "the library's decoder calls are not interposed here";
  EXPECT_EQ(box, (Counts{{0, 8}, {1, 4}, {2, 2}}));

  // Taps of row pairs (2t, 2t + 1): every source row once.
  EXPECT_EQ(
      CountDecodes(chain, [&] { return FilterLevelsLinear2D(4, 0, chain, 0); }),
      (Counts{{0, 8}, {1, 4}, {2, 2}}));

  // Rows (0, 0, 1, 2), (1, 2, 3, 4), (3, 4, 5, 6), (5, 6, 7, 7): the first
  // target row decodes four rows, each later one moves two between slots
  // and decodes two. 4 to 2: 4 + 2; 2 to 1: (0, 0, 1, 1).
  EXPECT_EQ(
      CountDecodes(chain, [&] { return FilterLevelsCubic2D(4, 0, chain, 0); }),
      (Counts{{0, 10}, {1, 6}, {2, 4}}));

  EXPECT_EQ(CountDecodes(chain,
                         [&] {
                           return FilterLevelsTriangle2D(4, MIP_FILTER_WRAP,
                                                         chain, 0);
                         }),
            (Counts{{0, 8}, {1, 4}, {2, 2}}));

  // A one-row level reads its row into both linear slots.
  MipImageSet row;
  MakeFloatChain(row, 8, 1);
  EXPECT_EQ(
      CountDecodes(row, [&] { return FilterLevelsLinear2D(4, 0, row, 0); }),
      (Counts{{0, 2}, {1, 2}, {2, 2}}));
}

TEST(MipFilterDecodeCount, VolumeFiltersDecodeOnlyMissingRows) {
  MipImageSet chain;
  MakeFloatVolume(chain, 4, 4, 4);
  const Counts box =
      CountDecodes(chain, [&] { return FilterLevelsBox3D(4, 3, 0, chain); });
  ASSERT_FALSE(box.empty())
      << "the library's decoder calls are not interposed here";
  // Two rows of two slices per target row.
  EXPECT_EQ(box, (Counts{{0, 16}, {1, 4}}));
  // Per target slice two row pairs of two slices.
  EXPECT_EQ(
      CountDecodes(chain, [&] { return FilterLevelsLinear3D(4, 3, 0, chain); }),
      (Counts{{0, 16}, {1, 4}}));
  // Per target slice rows (0, 0, 1, 2) then (1, 2, 3, 3) of four slices:
  // 4 + 2 slot fills of four rows each.
  EXPECT_EQ(
      CountDecodes(chain, [&] { return FilterLevelsCubic3D(4, 3, 0, chain); }),
      (Counts{{0, 48}, {1, 16}}));
  // Every source row of every slice exactly once.
  EXPECT_EQ(CountDecodes(
                chain, [&] { return FilterLevelsTriangle3D(4, 3, 0, chain); }),
            (Counts{{0, 16}, {1, 4}}));
}

} // namespace
