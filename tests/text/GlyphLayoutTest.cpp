// GlyphLayoutTest.cpp: laying out text blocks over hand-made meta data:
// lines, breaks, offsets and alignment with exact pen positions, the break
// opportunities, and the removal of invisible glyphs.
#include "text/GlyphLayout.h"
#include "text/TextBlockGlyphLayout.h"
#include "text/TextLine.h"

#include "tests/text/HandMadeMetaData.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace {

// (Glyph, X, Y) of a record; the other fields are checked apart.
typedef std::tuple<std::uint32_t, float, float> CLayoutPlaced;

// Reduces the records to tuples, which can be compared as a whole and printed by the test
// framework. Coordinates are compared exactly, which works because the expected values are whole
// numbers and halves.
std::vector<CLayoutPlaced>
LayoutPlaced(const std::vector<SPositionedGlyph> &glyphs) {
  std::vector<CLayoutPlaced> placed;
  for (const SPositionedGlyph &glyph : glyphs)
    placed.emplace_back(glyph.Glyph, glyph.X, glyph.Y);
  return placed;
}

// One layout and its outcome. Size is the rectangle, Alignment is 0 for left, 1 for centred and 2
// for right, and an empty Expected means that nothing is placed. OffsetY is a distance if the
// offset is absolute; otherwise it is a share of the height by which the block is too tall.
struct SLayoutRow {
  const char *Name;
  std::u32string Text;
  SSize Size;
  std::int32_t Alignment;
  bool UseAbsoluteOffset;
  float OffsetY;
  std::vector<CLayoutPlaced> Expected;
};

TEST(TextBlockGlyphLayouts, LinesBreaksOffsetsAndAlignment) {
  const CGlyphImageMetaData meta = texttest::MakeLetterMetaData();
  // Positions of the records in the hand-made meta data, not code points. Record 0 is the default
  // character's.
  const std::uint32_t a = 1, b = 2, A = 5, V = 6, g = 7;
  // The numbers follow from a line height of 10 with the baseline 8 below the line's top, an 'a'
  // that advances by 5 with 4 of ink, and a space that advances by 3. "aa" is thus 5 + 4 = 9 wide,
  // which gives (20 - 9) / 2 = 5.5 centred and 11 right-aligned in 20. With a relative offset of 1
  // and a block 10 too tall, the baselines 8, 18 and 28 become -2, 8 and 18, and the first line is
  // dropped. A negative kerned advance moves the pen by 0, so 'A' lands on the position of 'V'.
  const SLayoutRow rows[] = {
      {"width 0", U"ab", {0, 50}, 0, true, 0.0f, {}},
      {"height 0", U"ab", {50, 0}, 0, true, 0.0f, {}},
      {"empty text", U"", {50, 50}, 0, true, 0.0f, {}},
      {"a letter and a newline", U"a\n", {50, 50}, 0, true, 0.0f, {{a, 0, 8}}},
      {"two lines", U"a\nb", {50, 50}, 0, true, 0.0f, {{a, 0, 8}, {b, 0, 18}}},
      {"leading newlines", U"\n\na", {50, 50}, 0, true, 0.0f, {{a, 0, 28}}},
      {"a space is measured",
       U"a b",
       {50, 50},
       0,
       true,
       0.0f,
       {{a, 0, 8}, {b, 8, 8}}},
      {"an ideographic space too",
       U"a\x3000"
       U"b",
       {50, 50},
       0,
       true,
       0.0f,
       {{a, 0, 8}, {b, 8, 8}}},
      // A tab has no glyph of its own: the default character's advance.
      {"a tab", U"a\tb", {50, 50}, 0, true, 0.0f, {{a, 0, 8}, {b, 10, 8}}},
      {"two words",
       U"aa bb",
       {20, 50},
       0,
       true,
       0.0f,
       {{a, 0, 8}, {a, 5, 8}, {b, 0, 18}, {b, 5, 18}}},
      {"the space that does not fit starts the next line",
       U"aa b",
       {9, 50},
       0,
       true,
       0.0f,
       {{a, 0, 8}, {a, 5, 8}, {b, 3, 18}}},
      {"an over-long word",
       U"aaaa",
       {14, 50},
       0,
       true,
       0.0f,
       {{a, 0, 8}, {a, 5, 8}, {a, 10, 8}, {a, 0, 18}}},
      {"a glyph wider than the rectangle",
       U"aWa",
       {10, 50},
       0,
       true,
       0.0f,
       {{a, 0, 8}, {a, 5, 8}}},
      // The newline is measured by its glyph too.
      {"narrower than every glyph", U"a\na", {3, 50}, 0, true, 0.0f, {}},
      {"a line that starts with a space",
       U" aaaa",
       {14, 50},
       0,
       true,
       0.0f,
       {{a, 0, 18}, {a, 5, 18}, {a, 10, 18}, {a, 0, 28}}},
      // Block height 2 x 10 + 8 + 2 = 30.
      {"relative offset, too tall by 10",
       U"a\na\na",
       {50, 20},
       0,
       false,
       1.0f,
       {{a, 0, 8}, {a, 0, 18}}},
      {"relative offset, fitting",
       U"a\na\na",
       {50, 40},
       0,
       false,
       1.0f,
       {{a, 0, 8}, {a, 0, 18}, {a, 0, 28}}},
      {"absolute offset, fitting",
       U"a\na\na",
       {50, 40},
       0,
       true,
       1.0f,
       {{a, 0, 9}, {a, 0, 19}, {a, 0, 29}}},
      {"absolute offset, the last line below",
       U"a\na\na",
       {50, 20},
       0,
       true,
       1.0f,
       {{a, 0, 9}, {a, 0, 19}}},
      {"a line partly below stays",
       U"a\na\na",
       {50, 25},
       0,
       true,
       0.0f,
       {{a, 0, 8}, {a, 0, 18}, {a, 0, 28}}},
      {"centred",
       U"aa",
       {20, 50},
       1,
       true,
       0.0f,
       {{a, 5.5f, 8}, {a, 10.5f, 8}}},
      {"right-aligned",
       U"aa",
       {20, 50},
       2,
       true,
       0.0f,
       {{a, 11, 8}, {a, 16, 8}}},
      // Ink width 1 + 5 + 4: the bitmap of g starts at (20 - 10) / 2.
      {"centred with a left overhang",
       U"ga",
       {20, 50},
       1,
       true,
       0.0f,
       {{g, 6, 8}, {a, 11, 8}}},
      {"kerned", U"AV", {50, 50}, 0, true, 0.0f, {{A, 0, 8}, {V, 3, 8}}},
      {"negative kerning counts as none",
       U"VA",
       {50, 50},
       0,
       true,
       0.0f,
       {{V, 0, 8}, {A, 0, 8}}},
      // Not in the character set: the default character's record.
      {"unknown characters", U"z", {50, 50}, 0, true, 0.0f, {{0, 0, 8}}},
  };
  for (const SLayoutRow &row : rows) {
    SCOPED_TRACE(row.Name);
    CTextBlockLayout layout("Layout", row.Size, row.Alignment);
    layout.UseAbsoluteOffset = row.UseAbsoluteOffset;
    layout.OffsetY = row.OffsetY;
    std::vector<SPositionedGlyph> glyphs(3); // replaced
    // The result is true even where nothing is placed: an empty rectangle or text is not an error.
    ASSERT_TRUE(LayOutTextBlock(row.Text, meta, layout, glyphs));
    EXPECT_EQ(LayoutPlaced(glyphs), row.Expected);
    // The clip is the whole rectangle, starting at 0, for glyphs of every line and alignment. It
    // is not narrowed to the line.
    for (const SPositionedGlyph &glyph : glyphs) {
      EXPECT_EQ(glyph.Orientation, 0u);
      EXPECT_EQ(glyph.ClipLeft, 0);
      EXPECT_EQ(glyph.ClipTop, 0);
      EXPECT_EQ(glyph.ClipWidth, static_cast<std::int32_t>(row.Size.Width));
      EXPECT_EQ(glyph.ClipHeight, static_cast<std::int32_t>(row.Size.Height));
    }
  }
}

TEST(TextBlockGlyphLayouts, AnUnknownAlignmentPlacesNothing) {
  const CGlyphImageMetaData meta = texttest::MakeLetterMetaData();
  for (const std::int32_t alignment : {3, -1}) {
    CTextBlockLayout layout("Layout", SSize{50, 50}, alignment);
    // Starts with two records to show that a refused layout also empties the vector instead of
    // leaving old glyphs in it.
    std::vector<SPositionedGlyph> glyphs(2);
    EXPECT_FALSE(LayOutTextBlock(U"ab", meta, layout, glyphs));
    EXPECT_TRUE(glyphs.empty());
  }
  // An empty rectangle never gets as far as the alignment.
  CTextBlockLayout empty("Layout", SSize{0, 50}, 3);
  std::vector<SPositionedGlyph> glyphs;
  EXPECT_TRUE(LayOutTextBlock(U"ab", meta, empty, glyphs));
}

TEST(TextBlockGlyphLayouts, EveryLineCountsForTheBlockHeight) {
  // The first line stays empty; with the block's bottom on the
  // rectangle's bottom, the word's line is the block's last.
  const CGlyphImageMetaData meta = texttest::MakeLetterMetaData();
  // The space is the only break in the first 14 units, so the first line ends up empty and "aaaa"
  // takes two more. The baselines 8, 18 and 28 move up by 10. If the empty line were not counted,
  // the block would be 20 high and fit, and the baselines would stay at 18 and 28.
  CTextBlockLayout layout("Layout", SSize{14, 20}, 0);
  layout.UseAbsoluteOffset = false;
  layout.OffsetY = 1.0f;
  std::vector<SPositionedGlyph> glyphs;
  ASSERT_TRUE(LayOutTextBlock(U" aaaa", meta, layout, glyphs));
  // Three lines: 2 x 10 + 10 = 30, moved up by 10.
  EXPECT_EQ(LayoutPlaced(glyphs),
            (std::vector<CLayoutPlaced>{
                {1, 0, 8}, {1, 5, 8}, {1, 10, 8}, {1, 0, 18}}));
}

TEST(TextLines, BreakOpportunities) {
  // The second list holds the neighbours of the accepted ranges, such as 0x1FFF and 0x200B around
  // 0x2000 to 0x200A, and the no-break spaces 0xA0 and 0x202F. The newline 0x0A is also not
  // whitespace here, although it ends a line in the layout.
  for (const std::uint32_t c :
       {0x09u,   0x0Cu,   0x0Du,   0x20u,   0x85u,   0x2000u, 0x2001u,
        0x2002u, 0x2003u, 0x2004u, 0x2005u, 0x2006u, 0x2007u, 0x2008u,
        0x2009u, 0x200Au, 0x2028u, 0x2029u, 0x205Fu, 0x3000u})
    EXPECT_TRUE(IsLayoutWhitespace(c)) << std::hex << c;
  for (const std::uint32_t c :
       {0x0Au, 0x0Bu, 0xA0u, 0x00u, 0x1Fu, 0x21u, 0x84u, 0x1FFFu, 0x200Bu,
        0x2027u, 0x202Fu, 0x205Eu, 0x2060u, 0x2FFFu, 0x3001u, 0xFEFFu})
    EXPECT_FALSE(IsLayoutWhitespace(c)) << std::hex << c;
}

TEST(TextLines, AppendingMeasuresAndBreaks) {
  const CGlyphImageMetaData meta = texttest::MakeLetterMetaData();
  STextLine line;
  std::int32_t restart = -7;
  // The third argument is the character's index in the text and the fourth the width available.
  // The first glyph of a line sets restart to its own index, whatever it held before. The bitmap
  // of 'g' reaches 1 to the left of the pen and 3 to the right.
  EXPECT_TRUE(line.AppendGlyph(restart, 'g', 4, 14, meta));
  EXPECT_EQ(restart, 4);
  EXPECT_EQ(line.LeftExtent, 1.0f);
  EXPECT_EQ(line.RightExtent, 3.0f);
  EXPECT_TRUE(line.AppendGlyph(restart, ' ', 5, 14, meta));
  EXPECT_EQ(restart, 4);
  // Counts entries of the line, not characters of the text: the space is entry 1 but has text
  // index 5. The extents saved with it are those of the line without the space.
  EXPECT_EQ(line.BreakIndex, 1);
  EXPECT_EQ(line.BreakLeftExtent, 1.0f);
  EXPECT_EQ(line.BreakRightExtent, 3.0f);
  EXPECT_TRUE(line.AppendGlyph(restart, 'a', 6, 14, meta));
  // The pen stands at 5 + 3 = 8 before 'a', whose ink is 4 wide; with the overhang of 1 on the
  // left that makes 13 of the 14 available.
  EXPECT_EQ(line.GetInkWidth(), 1.0f + 8.0f + 4.0f);
  // The pen is at 13, and with the overhang of 1 the width of 14 is used up, so 'b' does not fit.
  // The line is cut back to its last break: only 'g' stays, the saved extents return, and restart
  // names the space at text index 5.
  EXPECT_FALSE(line.AppendGlyph(restart, 'b', 7, 14, meta));
  EXPECT_EQ(restart, 5); // the space
  ASSERT_EQ(line.Entries.size(), 1u);
  EXPECT_EQ(line.LeftExtent, 1.0f);
  EXPECT_EQ(line.RightExtent, 3.0f);
  // A code point without any glyph is skipped.
  CGlyphImageMetaData empty;
  STextLine other;
  // The meta data has no default character to fall back on either. Returning true lets the caller
  // go on with the next character instead of starting a new line.
  EXPECT_TRUE(other.AppendGlyph(restart, 'a', 0, 14, empty));
  EXPECT_TRUE(other.Entries.empty());
}

TEST(GlyphLayouts, InvisibleGlyphsAreRemoved) {
  const CGlyphImageMetaData meta = texttest::MakeLetterMetaData();
  // 'a' at (10, 10): its bitmap covers x 10 to 13 and y 5 to 9.
  const auto at = [](std::uint32_t glyph, float x, std::int32_t left,
                     std::int32_t top, std::int32_t width,
                     std::int32_t height) {
    // Y is 10 in every record, so the rows vary only the glyph, its x position and the clip.
    SPositionedGlyph record;
    record.Glyph = glyph;
    record.X = x;
    record.Y = 10.0f;
    record.ClipLeft = left;
    record.ClipTop = top;
    record.ClipWidth = width;
    record.ClipHeight = height;
    return record;
  };
  const std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
  struct SRow {
    const char *Name;
    SPositionedGlyph Record;
    bool Kept;
  };
  // The far edges are exclusive. A clip from -50 with width 60 ends at 10, just where the bitmap
  // begins, and one from x 14 begins just after its last column 13. Positions are rounded first:
  // -3.5 becomes -3 and the bitmap covers -3 to 0, so one column is visible, while -4.51 becomes
  // -5 and it ends at -2. 3e9 is beyond the range of a 32-bit integer and has to be dropped as
  // well.
  const SRow rows[] = {
      {"inside", at(1, 10, 0, 0, 100, 100), true},
      {"partly visible", at(1, 10, 12, 0, 100, 100), true},
      {"touching the right edge", at(1, 10, 14, 0, 10, 10), false},
      {"below", at(1, 10, 0, 10, 100, 100), false},
      {"one row inside", at(1, 10, 0, 9, 100, 100), true},
      {"left of the clip", at(1, 10, -50, 0, 60, 100), false},
      {"an empty bitmap", at(3, 10, 0, 0, 100, 100), false},
      {"a bad index", at(99, 10, 0, 0, 100, 100), false},
      {"the unbounded clip", at(1, 10, kMin, kMin, -1, -1), true},
      {"far right", at(1, 3e9f, 0, 0, 100, 100), false},
      {"rounded up into the clip", at(1, -3.5f, 0, 0, 10, 10), true},
      {"rounded out of the clip", at(1, -4.51f, 0, 0, 10, 10), false},
  };
  // All rows go through a single call, so the test also shows that the glyphs kept stay in their
  // order when others between them are removed.
  std::vector<SPositionedGlyph> glyphs;
  std::vector<std::string> kept;
  for (const SRow &row : rows) {
    glyphs.push_back(row.Record);
    if (row.Kept)
      kept.push_back(row.Name);
  }
  RemoveInvisibleGlyphs(glyphs, meta);
  // Each surviving record is traced back to its row by comparing bytes, so no two rows may hold
  // the same record: one glyph would then yield both names.
  std::vector<std::string> names;
  for (const SPositionedGlyph &glyph : glyphs)
    for (const SRow &row : rows)
      if (std::memcmp(&row.Record, &glyph, sizeof glyph) == 0)
        names.push_back(row.Name);
  EXPECT_EQ(names, kept);
}

} // namespace
