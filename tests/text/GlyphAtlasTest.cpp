// GlyphAtlasTest.cpp: glyph records and their lookup, the shelf packing of
// the atlas and the grey-value writers, all without a font.
#include "text/GlyphAtlas.h"
#include "text/GlyphImageMetaData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <vector>

namespace {

// Records of the given sizes, glyph index = position.
std::vector<SGlyph> Records(const std::vector<SSize> &sizes) {
  std::vector<SGlyph> glyphs;
  for (const SSize &size : sizes) {
    SGlyph glyph;
    glyph.GlyphIndex = static_cast<std::uint32_t>(glyphs.size());
    glyph.Width = size.Width;
    glyph.Height = size.Height;
    glyphs.push_back(glyph);
  }
  return glyphs;
}

// No two records share a texel and each lies inside the atlas.
void ExpectDisjointInside(const std::vector<SGlyph> &glyphs, SSize atlas) {
  for (std::size_t a = 0; a < glyphs.size(); ++a) {
    const SGlyph &g = glyphs[a];
    EXPECT_LE(g.X + g.Width, atlas.Width) << "record " << a;
    EXPECT_LE(g.Y + g.Height, atlas.Height) << "record " << a;
    for (std::size_t b = a + 1; b < glyphs.size(); ++b) {
      const SGlyph &h = glyphs[b];
      const bool apart = g.Width == 0 || g.Height == 0 || h.Width == 0 ||
                         h.Height == 0 || g.X + g.Width <= h.X ||
                         h.X + h.Width <= g.X || g.Y + g.Height <= h.Y ||
                         h.Y + h.Height <= g.Y;
      EXPECT_TRUE(apart) << "records " << a << " and " << b;
    }
  }
}

TEST(GlyphImageMetaData, RecordsLookupAndKerning) {
  CGlyphImageMetaData meta;
  EXPECT_EQ(meta.DefaultCharacter, 0xFFFDu);
  EXPECT_EQ(meta.FindGlyph('a'), nullptr); // nothing, not even the default

  struct SRow {
    std::uint32_t GlyphIndex, CodePoint;
    std::size_t Records;           // after the call
    std::uint32_t CodePointRecord; // where the code point maps afterwards
  };
  const SRow rows[] = {
      {68, 'a', 1, 0},    {69, 'b', 2, 1},
      {68, 'a', 2, 0},    // the same pair: nothing new
      {70, 'a', 3, 0},    // a new glyph appends, the code point stays
      {0, 0x4E2D, 4, 3},  // a missing character: glyph 0
      {0, 0x6587, 4, 3},  // shares glyph 0's record
      {69, 0xFFFD, 4, 1}, // a known glyph under a new code point
  };
  for (const SRow &row : rows) {
    SCOPED_TRACE(row.CodePoint);
    meta.AddCodePoint(row.GlyphIndex, row.CodePoint);
    EXPECT_EQ(meta.Glyphs.size(), row.Records);
    EXPECT_EQ(meta.CodePointGlyphs.at(row.CodePoint), row.CodePointRecord);
    EXPECT_EQ(meta.Glyphs[meta.FontGlyphs.at(row.GlyphIndex)].GlyphIndex,
              row.GlyphIndex);
  }
  EXPECT_EQ(meta.Glyphs[2].GlyphIndex, 70u);
  EXPECT_EQ(meta.Glyphs[2].Width, 0u);
  EXPECT_TRUE(meta.Glyphs[2].KernedAdvances.empty());

  // FindGlyph: the code point's record, else the default character's.
  EXPECT_EQ(meta.FindGlyph('a'), &meta.Glyphs[0]);
  EXPECT_EQ(meta.FindGlyph(0x6587), &meta.Glyphs[3]);
  EXPECT_EQ(meta.FindGlyph('z'), &meta.Glyphs[1]);
  meta.DefaultCharacter = 0x2603;
  EXPECT_EQ(meta.FindGlyph('z'), nullptr);

  // SetKernedAdvance inserts and overwrites.
  SGlyph &glyph = meta.Glyphs[0];
  glyph.SetKernedAdvance(69, 7.5f);
  glyph.SetKernedAdvance(68, 6.0f);
  glyph.SetKernedAdvance(69, -1.25f);
  EXPECT_EQ(glyph.KernedAdvances,
            (std::map<std::uint32_t, float>{{68, 6.0f}, {69, -1.25f}}));
}

TEST(GlyphAtlasPacking, ThreeGlyphsOnOneShelf) {
  std::vector<SGlyph> glyphs = Records({{3, 10}, {5, 10}, {8, 2}});
  const std::optional<SSize> size = PackGlyphAtlas(glyphs);
  ASSERT_TRUE(size);
  EXPECT_EQ(*size, (SSize{16, 10}));
  // The two tall glyphs first, in either order, then the flat one at x 8.
  EXPECT_EQ(glyphs[0].Y, 0u);
  EXPECT_EQ(glyphs[1].Y, 0u);
  EXPECT_EQ(std::min(glyphs[0].X, glyphs[1].X), 0u);
  EXPECT_EQ(glyphs[0].X + glyphs[1].X, glyphs[0].X == 0 ? 3u : 5u);
  EXPECT_EQ(glyphs[2].X, 8u);
  EXPECT_EQ(glyphs[2].Y, 0u);
  ExpectDisjointInside(glyphs, *size);
}

TEST(GlyphAtlasPacking, ShelvesSizesAndLimits) {
  struct SRow {
    const char *Name;
    std::vector<SSize> Sizes;
    std::optional<SSize> Atlas;
    std::uint32_t Shelves; // distinct Y of the non-empty records
  };
  const SRow rows[] = {
      {"no records", {}, SSize{1, 0}, 0},
      {"only empty bitmaps", {{0, 0}, {0, 0}}, SSize{1, 0}, 0},
      {"a space among letters", {{4, 4}, {0, 0}}, SSize{4, 4}, 1},
      // 4 x 4 = 16 is the area: M = 4, and 2 + 2 fills the shelf exactly.
      {"exact fit", {{2, 4}, {2, 4}}, SSize{4, 4}, 1},
      // One texel more: area 18 gives M = 8, which still holds 3 + 2.
      {"exact fit at 8", {{4, 2}, {4, 2}, {4, 2}, {4, 2}}, SSize{8, 4}, 2},
      {"exact fit of unequal heights", {{5, 3}, {3, 2}}, SSize{8, 3}, 1},
      {"one texel more", {{5, 3}, {4, 2}}, SSize{8, 5}, 2},
      {"the widest decides", {{9, 1}}, SSize{16, 1}, 1},
      {"the widest possible", {{16384, 1}}, SSize{16384, 1}, 1},
      {"too wide", {{16385, 1}}, std::nullopt, 0},
      {"too large an area", {{16384, 16384}, {1, 1}}, std::nullopt, 0},
      // Two glyphs wider than half the atlas take a shelf each.
      {"the tallest possible",
       {{8193, 8192}, {8193, 8192}},
       SSize{16384, 16384},
       2},
      {"too tall", {{8193, 8193}, {8193, 8193}}, std::nullopt, 0},
      {"far too large", {{0xFFFFFFFF, 0xFFFFFFFF}}, std::nullopt, 0},
  };
  for (const SRow &row : rows) {
    SCOPED_TRACE(row.Name);
    std::vector<SGlyph> glyphs = Records(row.Sizes);
    const std::optional<SSize> size = PackGlyphAtlas(glyphs);
    ASSERT_EQ(size.has_value(), row.Atlas.has_value());
    if (!size)
      continue;
    EXPECT_EQ(*size, *row.Atlas);
    ExpectDisjointInside(glyphs, *size);
    std::vector<std::uint32_t> shelves;
    for (const SGlyph &glyph : glyphs)
      if (glyph.Width && glyph.Height &&
          std::find(shelves.begin(), shelves.end(), glyph.Y) == shelves.end())
        shelves.push_back(glyph.Y);
    EXPECT_EQ(shelves.size(), row.Shelves);
  }
}

TEST(GlyphAtlasWriters, FillAndWriteTheFirstChannel) {
  CImageData atlas;
  atlas.Resize(SSize{4, 3}, SVectorType(ORVST_UNSIGNED_CHAR_NORMALIZED, 1));
  ASSERT_TRUE(FillGreyRegion(atlas, {0, 0, 0x7FFFFFFF, 0x7FFFFFFF}, 0));
  EXPECT_EQ(
      std::vector<std::uint8_t>(atlas.Pixels.get(), atlas.Pixels.get() + 12),
      std::vector<std::uint8_t>(12, 0));

  // A 2 x 2 bitmap of 2 grey levels at (1, 1): factor 255.
  SGlyph glyph;
  glyph.X = 1;
  glyph.Y = 1;
  glyph.Width = 2;
  glyph.Height = 2;
  const std::uint8_t mono[] = {1, 0, 9, 9, // pitch 4, padding ignored
                               0, 1, 9, 9};
  ASSERT_TRUE(WriteGlyphBitmap(atlas, glyph, mono, 4, 2));
  EXPECT_EQ(
      std::vector<std::uint8_t>(atlas.Pixels.get(), atlas.Pixels.get() + 12),
      (std::vector<std::uint8_t>{0, 0, 0, 0,   //
                                 0, 255, 0, 0, //
                                 0, 0, 255, 0}));

  // Negative pitch: the buffer holds the bottom row first.
  const std::uint8_t bottomUp[] = {3, 4, 1, 2};
  ASSERT_TRUE(WriteGlyphBitmap(atlas, glyph, bottomUp, -2, 256));
  EXPECT_EQ(std::vector<std::uint8_t>(atlas.Pixels.get() + 4,
                                      atlas.Pixels.get() + 12),
            (std::vector<std::uint8_t>{0, 1, 2, 0, //
                                       0, 3, 4, 0}));

  // 4 grey levels scale by 85; the product wraps modulo 256.
  const std::uint8_t grey4[] = {3, 1, 2, 4};
  ASSERT_TRUE(WriteGlyphBitmap(atlas, glyph, grey4, 2, 4));
  EXPECT_EQ(std::vector<std::uint8_t>(atlas.Pixels.get() + 4,
                                      atlas.Pixels.get() + 12),
            (std::vector<std::uint8_t>{0, 255, 85, 0, //
                                       0, 170, 84, 0}));

  // Other element types: the first channel gets the converted value.
  CImageData rgba;
  rgba.Resize(SSize{2, 1}, SVectorType(ORVST_FLOAT, 4));
  std::fill_n(rgba.Pixels.get(), rgba.GetByteSize(), std::uint8_t{0});
  SGlyph one;
  one.X = 1;
  one.Width = 1;
  one.Height = 1;
  const std::uint8_t full[] = {1};
  ASSERT_TRUE(WriteGlyphBitmap(rgba, one, full, 1, 2));
  float texel[4];
  std::memcpy(texel, rgba.Pixels.get() + 16, 16);
  EXPECT_EQ(texel[0], 1.0f);
  EXPECT_EQ(texel[1], 0.0f);

  CImageData unknown;
  unknown.Size = SSize{1, 1};
  unknown.Format = SVectorType(17, 1);
  EXPECT_FALSE(FillGreyRegion(unknown, {0, 0, 1, 1}, 0));
}

TEST(GlyphAtlasWriters, RegionsAreCutToTheImage) {
  CImageData atlas;
  atlas.Resize(SSize{3, 2}, SVectorType(ORVST_UNSIGNED_CHAR_NORMALIZED, 1));
  ASSERT_TRUE(FillGreyRegion(atlas, {0, 0, 3, 2}, 7));
  ASSERT_TRUE(FillGreyRegion(atlas, {-5, 1, 7, 9}, 1));
  ASSERT_TRUE(FillGreyRegion(atlas, {INT32_MIN, INT32_MIN, 1, 1}, 9));
  ASSERT_TRUE(FillGreyRegion(atlas, {3, 0, 5, 5}, 9));
  EXPECT_EQ(
      std::vector<std::uint8_t>(atlas.Pixels.get(), atlas.Pixels.get() + 6),
      (std::vector<std::uint8_t>{7, 7, 7, 1, 1, 7}));

  // A bitmap reaching past the right edge writes only what fits.
  SGlyph glyph;
  glyph.X = 2;
  glyph.Y = 0;
  glyph.Width = 2;
  glyph.Height = 1;
  const std::uint8_t row[] = {40, 50};
  ASSERT_TRUE(WriteGlyphBitmap(atlas, glyph, row, 2, 256));
  EXPECT_EQ(atlas.Pixels[2], 40);
}

} // namespace
