// AxisLabelTest.cpp: tick labels and axis titles over hand-made meta data,
// with exact pen positions, boxes and rectangles.
#include "text/AxisLabelGlyphLayout.h"

#include "tests/text/HandMadeMetaData.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <ostream>
#include <tuple>
#include <vector>

namespace {

// Checks the axis label layout against positions worked out by hand. The helpers build axes and
// ticks, the layout runs over letter glyphs with known boxes, and Placed reduces the resulting
// records to tuples that compare exactly. The tests go from whole domains down to a single run,
// then to the union of rectangles that decides where a title goes, and end with text that is
// refused.
const std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
const std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

// (Glyph, X, Y, Orientation) of a record.
typedef std::tuple<std::uint32_t, float, float, std::uint32_t> CPlaced;

// Leaves out the clip fields, which would be the same in every expected row; TicksAndTitles checks
// them on the records themselves.
std::vector<CPlaced> Placed(const std::vector<SPositionedGlyph> &glyphs) {
  std::vector<CPlaced> placed;
  for (const SPositionedGlyph &glyph : glyphs)
    placed.emplace_back(glyph.Glyph, glyph.X, glyph.Y, glyph.Orientation);
  return placed;
}

SAxis Axis(float minimum, float maximum, std::uint32_t pixels, bool inverted,
           std::vector<STick> ticks = {}, std::string title = "") {
  SAxis axis;
  axis.Minimum = minimum;
  axis.Maximum = maximum;
  axis.PixelLength = pixels;
  axis.Inverted = inverted;
  axis.Ticks = std::move(ticks);
  axis.Title = std::move(title);
  return axis;
}

STick Tick(float value, std::string label) {
  STick tick;
  tick.Value = value;
  tick.Label = std::move(label);
  return tick;
}

TEST(AxisLabels, TicksAndTitles) {
  const CGlyphImageMetaData meta = texttest::MakeLetterMetaData();
  // Glyph indices of the letter meta data, as the expected records name them. The newline row
  // expects index 0 instead, with an advance of 5 like the letters: pens at 143, 148 and 153.
  const std::uint32_t a = 1, b = 2, space = 3, A = 5, V = 6;
  struct SRow {
    const char *Name;
    SAxis X, Y;
    std::vector<CPlaced> Expected;
  };
  // With both axes running from 0 to 1, the value 0.5 lies at x 150 and at y -100; the rows derive
  // their centres from these two points.
  const SAxis x300 = Axis(0, 1, 300, false);
  const SAxis y200 = Axis(0, 1, 200, true);
  // A title is centred on the axis value 0.5, not on the middle of the axis. On 0 to 100 over 300
  // pixels that value lies at x 1.5, so the 4 wide "a" starts at -0.5. With no tick labels the
  // title's top is at y 0 and its baseline at 8; a tick label's point at y 8 moves the baseline to
  // 16.
  const SRow rows[] = {
      {"nothing to label", x300, y200, {}},
      {"empty labels and titles",
       Axis(0, 1, 300, false, {Tick(0.5f, "")}),
       Axis(0, 1, 200, true, {Tick(0.5f, "")}),
       {}},
      // Centred on x 150, the box's top at y 8, the baseline at 8 + 8.
      {"an x tick label",
       Axis(0, 1, 300, false, {Tick(0.5f, "ab")}),
       y200,
       {{a, 145.5f, 16, 0}, {b, 150.5f, 16, 0}}},
      // Ending at x -8, centred on y -100: the box runs from -5 to 5 about
      // it, the baseline 3 below the middle.
      {"a y tick label",
       x300,
       Axis(0, 1, 200, true, {Tick(0.5f, "ab")}),
       {{a, -17, -97, 0}, {b, -12, -97, 0}}},
      // The y labels span x -17 to 0: the title's descender side at -22,
      // its baseline 2 further left; the pens run up the screen.
      {"a y title",
       x300,
       Axis(0, 1, 200, true, {Tick(0.5f, "ab")}, "ab"),
       {{a, -17, -97, 0},
        {b, -12, -97, 0},
        {a, -24, -95.5f, 1},
        {b, -24, -100.5f, 1}}},
      {"an x title at the value 0.5",
       Axis(0, 100, 300, false, {}, "a"),
       y200,
       {{a, -0.5f, 8, 0}}},
      // An empty label still counts its point: the title hangs below y 8.
      {"an empty tick label",
       Axis(0, 1, 300, false, {Tick(0.5f, "")}, "a"),
       y200,
       {{a, 148, 16, 0}}},
      {"negative kerning leaves the pen",
       Axis(0, 1, 300, false, {}, "VA"),
       y200,
       {{V, 148, 8, 0}, {A, 148, 8, 0}}},
      {"a space is a glyph",
       Axis(0, 1, 300, false, {}, " "),
       y200,
       {{space, 150, 8, 0}}},
      {"a newline is a glyph too",
       Axis(0, 1, 300, false, {}, "a\nb"),
       y200,
       {{a, 143, 8, 0}, {0, 148, 8, 0}, {b, 153, 8, 0}}},
  };
  for (const SRow &row : rows) {
    SCOPED_TRACE(row.Name);
    CDomain domain;
    domain.XAxis = row.X;
    domain.YAxis = row.Y;
    std::vector<SPositionedGlyph> glyphs;
    ASSERT_TRUE(LayOutAxisLabels(domain, meta, glyphs));
    EXPECT_EQ(Placed(glyphs), row.Expected);
    for (const SPositionedGlyph &glyph : glyphs) {
      EXPECT_EQ(glyph.ClipLeft, kMin);
      EXPECT_EQ(glyph.ClipTop, kMin);
      EXPECT_EQ(glyph.ClipWidth, -1);
      EXPECT_EQ(glyph.ClipHeight, -1);
    }
  }
}

TEST(AxisLabels, RunsTurnAboutTheAnchor) {
  CGlyphImageMetaData meta = texttest::MakeLetterMetaData();
  std::vector<SPositionedGlyph> glyphs;
  // "ab": box x 0 to 9, y -8 to 2; anchored at its middle (4.5, -3).
  struct SRow {
    std::int32_t Orientation;
    CPlaced First;
    SLabelRectangle Rectangle;
  };
  // Unturned, the pen starts at (-4.5, 3) from the anchor (100, 50), which gives 95.5 and 53.
  // Orientation 1 maps an offset (x, y) to (y, -x), so the start becomes (3, 4.5), and the
  // rectangle swaps its width and height. Fractional corners lose their fraction: 95.5 becomes 95.
  const SRow rows[] = {
      {0, {1, 95.5f, 53, 0}, {95, 45, 9, 10}},
      {1, {1, 103, 54.5f, 1}, {95, 45, 10, 9}},
      {2, {1, 104.5f, 47, 2}, {95, 45, 9, 10}},
      {3, {1, 97, 45.5f, 3}, {95, 45, 10, 9}},
      {7, {1, 95.5f, 53, 7}, {95, 45, 9, 10}}, // upright
  };
  for (const SRow &row : rows) {
    SCOPED_TRACE(row.Orientation);
    glyphs.clear();
    const SLabelRectangle rectangle = LayoutAxisLabelRun(
        U"ab", 100, 50, 0.5f, 0.5f, row.Orientation, meta, glyphs);
    // Stops the test here if the run is empty, because front() on an empty vector is undefined.
    ASSERT_EQ(glyphs.size(), 2u);
    EXPECT_EQ(Placed(glyphs).front(), row.First);
    EXPECT_EQ(rectangle, row.Rectangle);
  }

  // An empty label: its point, truncated toward zero.
  glyphs.clear();
  EXPECT_EQ(LayoutAxisLabelRun(U"", -3.7f, 2.9f, 0.5f, 0.0f, 0, meta, glyphs),
            (SLabelRectangle{-3, 2, 0, 0}));
  // NaN becomes 0, and a coordinate beyond the 32-bit range becomes the nearest limit, here kMax.
  EXPECT_EQ(LayoutAxisLabelRun(U"", std::numeric_limits<float>::quiet_NaN(),
                               1e20f, 0, 0, 0, meta, glyphs),
            (SLabelRectangle{0, kMax, 0, 0}));
  EXPECT_TRUE(glyphs.empty());

  // A NaN kerned advance leaves the pen too.
  meta.Glyphs[5].SetKernedAdvance('V', std::numeric_limits<float>::quiet_NaN());
  LayoutAxisLabelRun(U"AV", 0, 0, 0, 0, 0, meta, glyphs);
  ASSERT_EQ(glyphs.size(), 2u);
  EXPECT_EQ(glyphs[0].X, glyphs[1].X);
}

TEST(AxisLabels, RectanglesUniteIn64Bits) {
  struct SRow {
    SLabelRectangle A, B, Union;
  };
  // A rectangle of size 0 still counts as a point: (0, 0) with {10, 20, 5, 5} gives 15 x 25. In
  // the fourth row the right edge is kMax + 9, more than 32 bits hold, so the width is cut to
  // kMax.
  const SRow rows[] = {
      {{0, 0, 0, 0}, {10, 20, 5, 5}, {0, 0, 15, 25}},
      {{0, 0, 0, 0}, {-17, -105, 9, 10}, {-17, -105, 17, 105}},
      {{0, 0, 0, 0}, {150, 8, 0, 0}, {0, 0, 150, 8}},
      {{kMax - 1, 0, 10, 1}, {0, 0, 0, 0}, {0, 0, kMax, 1}},
      {{kMin, kMin, kMax, kMax},
       {kMax, kMax, kMax, kMax},
       {kMin, kMin, kMax, kMax}},
  };
  for (const SRow &row : rows) {
    // Both orders are tried, since the union must not depend on which rectangle comes first.
    EXPECT_EQ(UniteLabelRectangles(row.A, row.B), row.Union);
    EXPECT_EQ(UniteLabelRectangles(row.B, row.A), row.Union);
  }
}

TEST(AxisLabels, InvalidUtf8IsRefused) {
  const CGlyphImageMetaData meta = texttest::MakeLetterMetaData();
  for (const char *where : {"x tick", "y tick", "x title", "y title"}) {
    SCOPED_TRACE(where);
    CDomain domain;
    domain.XAxis = Axis(0, 1, 300, false);
    domain.YAxis = Axis(0, 1, 200, true);
    // 0xC3 opens a two-byte UTF-8 sequence, and the string ends before its second byte.
    const std::string bad = "a\xC3";
    // As a std::string the name is compared by its characters; comparing the char pointers would
    // compare addresses.
    const std::string w = where;
    if (w == "x tick")
      domain.XAxis.Ticks = {Tick(0.5f, bad)};
    else if (w == "y tick")
      domain.YAxis.Ticks = {Tick(0.5f, bad)};
    else if (w == "x title")
      domain.XAxis.Title = bad;
    else
      domain.YAxis.Title = bad;
    std::vector<SPositionedGlyph> glyphs;
    EXPECT_FALSE(LayOutAxisLabels(domain, meta, glyphs));
  }
}

} // namespace
