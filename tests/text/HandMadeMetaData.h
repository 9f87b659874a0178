// HandMadeMetaData.h: glyph meta data built by hand, with round metrics, so
// that layouts and vertices can be checked against exact values.
#ifndef GV_TESTS_TEXT_HANDMADEMETADATA_H
#define GV_TESTS_TEXT_HANDMADEMETADATA_H

#include "text/GlyphImageMetaData.h"

#include <cstdint>

namespace texttest {

// Adds a record for the code point (glyph index = code point) and returns
// its index.
inline std::uint32_t AddGlyph(CGlyphImageMetaData &meta,
                              std::uint32_t codePoint, std::uint32_t width,
                              std::uint32_t height, float originX,
                              float originY, float advance) {
  meta.AddCodePoint(codePoint, codePoint);
  const std::uint32_t index = meta.CodePointGlyphs.at(codePoint);
  SGlyph &glyph = meta.Glyphs[index];
  glyph.Width = width;
  glyph.Height = height;
  glyph.OriginX = originX;
  glyph.OriginY = originY;
  glyph.Advance = advance;
  return index;
}

// Line height 10, ascender 8, descender 2. Letters are 4 x 5 texels on the
// baseline with the advance 5 (a line of n letters is 5n - 1 wide), except
// 'W' (12 wide, advance 13) and 'g', whose bitmap starts one pixel left of
// its origin. ' ' and U+3000 are empty with the advance 3. 'A' is kerned
// to 'V' (3) and 'V' to 'A' (-2). U+FFFD, the default character, is a
// letter. Records in this order:
//   0 U+FFFD, 1 'a', 2 'b', 3 ' ', 4 'W', 5 'A', 6 'V', 7 'g', 8 U+3000
inline CGlyphImageMetaData MakeLetterMetaData() {
  CGlyphImageMetaData meta;
  meta.LineHeight = 10.0f;
  meta.Ascender = 8.0f;
  meta.Descender = 2.0f;
  AddGlyph(meta, 0xFFFD, 4, 5, 0.0f, 5.0f, 5.0f);
  AddGlyph(meta, 'a', 4, 5, 0.0f, 5.0f, 5.0f);
  AddGlyph(meta, 'b', 4, 5, 0.0f, 5.0f, 5.0f);
  AddGlyph(meta, ' ', 0, 0, 0.0f, 0.0f, 3.0f);
  AddGlyph(meta, 'W', 12, 5, 0.0f, 5.0f, 13.0f);
  AddGlyph(meta, 'A', 4, 5, 0.0f, 5.0f, 5.0f);
  AddGlyph(meta, 'V', 4, 5, 0.0f, 5.0f, 5.0f);
  AddGlyph(meta, 'g', 4, 5, 1.0f, 5.0f, 5.0f);
  AddGlyph(meta, 0x3000, 0, 0, 0.0f, 0.0f, 3.0f);
  meta.Glyphs[5].SetKernedAdvance('V', 3.0f);
  meta.Glyphs[6].SetKernedAdvance('A', -2.0f);
  return meta;
}

} // namespace texttest

#endif
