// PixelPackerTest.cpp: the present's pixel conversion against the per-pixel
// rule it replaced, for the usual and the unusual X visuals.
#include "platform/src/dxgi/PixelPacker.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using platform::dxgi::CPixelPacker;
using platform::dxgi::SPixelFormat;

namespace {

// The former rule: each 8-bit channel scaled to its mask's width by a
// shift, then moved to the mask's place.
unsigned long Scale(std::uint8_t value, unsigned long mask) {
  if (!mask)
    return 0;
  unsigned shift = 0, bits = 0;
  while (!(mask >> shift & 1))
    ++shift;
  while (mask >> (shift + bits) & 1)
    ++bits;
  const unsigned long v = bits >= 8
                              ? static_cast<unsigned long>(value) << (bits - 8)
                              : static_cast<unsigned long>(value) >> (8 - bits);
  return v << shift;
}

unsigned long FormerPixel(const std::uint8_t *rgba, const SPixelFormat &f) {
  return Scale(rgba[0], f.redMask) | Scale(rgba[1], f.greenMask) |
         Scale(rgba[2], f.blueMask);
}

struct PackCase {
  const char *name;
  SPixelFormat format;
  bool shuffles;
};

// Every value of every channel, then a few mixed pixels; 37 of them per
// row, so that vector paths also meet a tail.
std::vector<std::uint8_t> Source() {
  std::vector<std::uint8_t> rgba;
  for (unsigned v = 0; v < 256; ++v)
    for (unsigned c = 0; c < 3; ++c)
      rgba.insert(rgba.end(),
                  {std::uint8_t(c == 0 ? v : 17), std::uint8_t(c == 1 ? v : 99),
                   std::uint8_t(c == 2 ? v : 250), std::uint8_t(v)});
  while (rgba.size() % (37 * 4) != 0)
    rgba.insert(rgba.end(), {std::uint8_t(rgba.size()), 3, 200, 255});
  return rgba;
}

class PixelPacker : public ::testing::TestWithParam<PackCase> {};

TEST_P(PixelPacker, MatchesTheFormerRule) {
  const PackCase &c = GetParam();
  const CPixelPacker packer(c.format);
  EXPECT_EQ(packer.Shuffles(), c.shuffles);
  const std::vector<std::uint8_t> rgba = Source();
  const unsigned count = static_cast<unsigned>(rgba.size() / 4);
  for (unsigned i = 0; i < count; ++i)
    ASSERT_EQ(packer.Pixel(&rgba[4 * i]), FormerPixel(&rgba[4 * i], c.format))
        << "pixel " << i;
  if (!packer.PacksRows())
    return;

  // Rows of 37 pixels, straight and through a column table that reverses
  // and repeats them.
  std::vector<std::uint32_t> columns(37);
  for (unsigned x = 0; x < 37; ++x)
    columns[x] = (36 - x) / 2 * 2;
  for (unsigned row = 0; row < count / 37; ++row) {
    const std::uint8_t *source = &rgba[4 * 37 * row];
    for (const std::uint32_t *table :
         {static_cast<const std::uint32_t *>(nullptr),
          static_cast<const std::uint32_t *>(columns.data())}) {
      std::vector<std::uint8_t> out(37 * 4, 0xEE);
      packer.PackRow(source, table, 37, out.data());
      for (unsigned x = 0; x < 37; ++x) {
        const unsigned long pixel =
            FormerPixel(source + 4 * (table ? table[x] : x), c.format);
        for (unsigned b = 0; b < 4; ++b) {
          const unsigned shift = c.format.msbFirst ? 8 * (3 - b) : 8 * b;
          ASSERT_EQ(out[4 * x + b], std::uint8_t(pixel >> shift))
              << "row " << row << " pixel " << x << " byte " << b
              << (table ? " through the table" : "");
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Visuals, PixelPacker,
    ::testing::Values(
        PackCase{"BGRX", {0xff0000, 0xff00, 0xff, 32, false}, true},
        PackCase{"RGBX", {0xff, 0xff00, 0xff0000, 32, false}, true},
        PackCase{"XRGB", {0xff000000, 0xff0000, 0xff00, 32, false}, true},
        PackCase{"BGRXBigEndian", {0xff0000, 0xff00, 0xff, 32, true}, false},
        PackCase{
            "TenBitChannels", {0x3ff00000, 0xffc00, 0x3ff, 32, false}, false},
        PackCase{"FiveSixFive", {0xf800, 0x7e0, 0x1f, 16, false}, false},
        PackCase{"FiveFiveFive", {0x7c00, 0x3e0, 0x1f, 16, true}, false}),
    [](const ::testing::TestParamInfo<PackCase> &info) {
      return std::string(info.param.name);
    });

} // namespace
