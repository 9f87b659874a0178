// TextVerticesTest.cpp: textured glyph quads from hand-made positioned
// glyphs: positions and texture coordinates when upright, cut at each edge,
// outside, empty, turned and snapped.
#include "text/TextVertexSource.h"

#include "foundation/VertexStructure.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// x, y, u, v of one vertex.
typedef std::array<float, 4> CVertex;
typedef std::array<CVertex, 6> CQuad;

// TL, TR, BL, BL, TR, BR of the corners and the texture rectangle.
CQuad Quad(float left, float top, float right, float bottom, float uMin,
           float vMin, float uMax, float vMax) {
  return {
      CVertex{left, top, uMin, vMin},    CVertex{right, top, uMax, vMin},
      CVertex{left, bottom, uMin, vMax}, CVertex{left, bottom, uMin, vMax},
      CVertex{right, top, uMax, vMin},   CVertex{right, bottom, uMax, vMax}};
}
// As Quad, from the four turned corners.
CQuad Turned(CVertex tl, CVertex tr, CVertex bl, CVertex br) {
  return {tl, tr, bl, bl, tr, br};
}
// Six equal vertices.
CQuad Point(float x, float y, float u, float v) {
  const CVertex vertex{x, y, u, v};
  return {vertex, vertex, vertex, vertex, vertex, vertex};
}

std::vector<CQuad> Quads(const CVertexArray &array) {
  std::vector<CQuad> quads(array.GetVertexCount() / 6);
  if (!quads.empty())
    std::memcpy(quads.data(), array.GetVertexData(), array.GetByteSize());
  return quads;
}

SPositionedGlyph Record(std::uint32_t glyph, float x, float y,
                        std::uint32_t orientation, std::int32_t left,
                        std::int32_t top, std::int32_t width,
                        std::int32_t height) {
  SPositionedGlyph record;
  record.Glyph = glyph;
  record.X = x;
  record.Y = y;
  record.Orientation = orientation;
  record.ClipLeft = left;
  record.ClipTop = top;
  record.ClipWidth = width;
  record.ClipHeight = height;
  return record;
}

// Record 0: a 4 x 6 bitmap at (8, 4) of a 16 x 16 atlas, its origin 1
// right of its left edge and 5 below its top; texture rectangle u 0.5 to
// 0.75, v 0.25 to 0.625. Record 1: an empty bitmap at (2, 2).
CGlyphImageMetaData MakeMetaData() {
  CGlyphImageMetaData meta;
  meta.AddCodePoint(10, 'x');
  meta.AddCodePoint(11, ' ');
  SGlyph &glyph = meta.Glyphs[0];
  glyph.X = 8;
  glyph.Y = 4;
  glyph.Width = 4;
  glyph.Height = 6;
  glyph.OriginX = 1.0f;
  glyph.OriginY = 5.0f;
  meta.Glyphs[1].X = 2;
  meta.Glyphs[1].Y = 2;
  return meta;
}

TEST(TextVertices, QuadsCutTurnedAndSnapped) {
  const CGlyphImageMetaData meta = MakeMetaData();
  const std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
  struct SRow {
    const char *Name;
    SPositionedGlyph Record;
    CQuad Expected;
  };
  // At (10.2, 20) the upright bitmap covers x 9 to 13 and y 15 to 21.
  const SRow rows[] = {
      {"inside", Record(0, 10.2f, 20, 0, 0, 0, 100, 100),
       Quad(9, 15, 13, 21, 0.5f, 0.25f, 0.75f, 0.625f)},
      {"cut left", Record(0, 10.2f, 20, 0, 11, 0, 100, 100),
       Quad(11, 15, 13, 21, 0.625f, 0.25f, 0.75f, 0.625f)},
      {"cut above", Record(0, 10.2f, 20, 0, 0, 18, 100, 100),
       Quad(9, 18, 13, 21, 0.5f, 0.4375f, 0.75f, 0.625f)},
      {"cut right", Record(0, 10.2f, 20, 0, 0, 0, 11, 100),
       Quad(9, 15, 11, 21, 0.5f, 0.25f, 0.625f, 0.625f)},
      {"cut below", Record(0, 10.2f, 20, 0, 0, 0, 100, 18),
       Quad(9, 15, 13, 18, 0.5f, 0.25f, 0.75f, 0.4375f)},
      {"cut on all sides", Record(0, 10.2f, 20, 0, 11, 18, 0, 0),
       Point(11, 18, 0.625f, 0.4375f)},
      // Cut on the left and above, then found empty: one point.
      {"outside", Record(0, 10.2f, 20, 0, 50, 50, 10, 10),
       Point(50, 50, 3.0625f, 2.4375f)},
      {"an empty bitmap", Record(1, 10.2f, 20, 0, 0, 0, 100, 100),
       Point(10, 20, 0.125f, 0.125f)},
      {"the unbounded clip", Record(0, 10.2f, 20, 0, kMin, kMin, -1, -1),
       Quad(9, 15, 13, 21, 0.5f, 0.25f, 0.75f, 0.625f)},
      // At (10.25, 20) the upright bitmap covers x 9 to 13 and y 15 to 21.
      {"a quarter turn up", Record(0, 10.25f, 20, 1, 0, 0, 100, 100),
       Turned({5, 21, 0.5f, 0.25f}, {5, 17, 0.75f, 0.25f},
              {11, 21, 0.5f, 0.625f}, {11, 17, 0.75f, 0.625f})},
      {"a half turn", Record(0, 10.25f, 20, 2, 0, 0, 100, 100),
       Turned({12, 25, 0.5f, 0.25f}, {8, 25, 0.75f, 0.25f},
              {12, 19, 0.5f, 0.625f}, {8, 19, 0.75f, 0.625f})},
      {"a quarter turn down", Record(0, 10.25f, 20, 3, 0, 0, 100, 100),
       Turned({15, 19, 0.5f, 0.25f}, {15, 23, 0.75f, 0.25f},
              {9, 19, 0.5f, 0.625f}, {9, 23, 0.75f, 0.625f})},
      // The clip is turned back into the glyph's frame: its right edge,
      // x 7 on the screen, is y 16.75 upright about (10.25, 20).
      {"a quarter turn, clipped", Record(0, 10.25f, 20, 1, 0, 0, 7, 100),
       Turned({5, 21, 0.5f, 0.25f}, {5, 17, 0.75f, 0.25f},
              {7, 21, 0.5f, 0.359375f}, {7, 17, 0.75f, 0.359375f})},
      // Orientations above 3 stay upright and unsnapped.
      {"orientation 4", Record(0, 10.25f, 20, 4, 0, 0, 100, 100),
       Quad(9, 15, 13, 21, 0.5f, 0.25f, 0.75f, 0.625f)},
  };
  for (const SRow &row : rows) {
    SCOPED_TRACE(row.Name);
    CVertexArray array;
    ASSERT_FALSE(BuildTextVertices({row.Record}, meta, SSize{16, 16}, array));
    EXPECT_EQ(array.GetVertexStructure().GetStride(), 16u);
    ASSERT_EQ(array.GetVertexCount(), 6u);
    EXPECT_EQ(Quads(array), std::vector<CQuad>{row.Expected});
  }
}

TEST(TextVertices, ListsAndBadIndices) {
  const CGlyphImageMetaData meta = MakeMetaData();
  CVertexArray array;
  EXPECT_FALSE(BuildTextVertices({}, meta, SSize{16, 16}, array));
  EXPECT_EQ(array.GetVertexCount(), 0u);
  bool less = false;
  EXPECT_TRUE(
      array.GetVertexStructure().Compare(GetTextVertexStructure(), less));

  // Two glyphs in order; the texture size divides the atlas positions.
  ASSERT_FALSE(BuildTextVertices({Record(0, 10.2f, 20, 0, 0, 0, 100, 100),
                                  Record(0, 20.2f, 20, 0, 0, 0, 100, 100)},
                                 meta, SSize{32, 8}, array));
  EXPECT_EQ(
      Quads(array),
      (std::vector<CQuad>{Quad(9, 15, 13, 21, 0.25f, 0.5f, 0.375f, 1.25f),
                          Quad(19, 15, 23, 21, 0.25f, 0.5f, 0.375f, 1.25f)}));

  const std::optional<std::uint32_t> bad = BuildTextVertices(
      {Record(1, 0, 0, 0, 0, 0, 9, 9), Record(2, 0, 0, 0, 0, 0, 9, 9)}, meta,
      SSize{16, 16}, array);
  ASSERT_TRUE(bad);
  EXPECT_EQ(*bad, 2u);
}

} // namespace
