// TextLine.h: one line of a text block while it is laid out, with the rule
// that appends a glyph to it or breaks the line, and the break
// opportunities of the layout.
#ifndef GV_TEXT_TEXTLINE_H
#define GV_TEXT_TEXTLINE_H

#include "text/GlyphImageMetaData.h"

#include <cstdint>
#include <vector>

// True for exactly U+0009, U+000C, U+000D, U+0020, U+0085, U+2000 to
// U+200A, U+2028, U+2029, U+205F and U+3000: the break opportunities, which
// are measured but never drawn. U+000A, U+000B and U+00A0 are not among
// them.
bool IsLayoutWhitespace(std::uint32_t codePoint);

// One glyph on a line: its record, its pen x from the line's first glyph
// origin, its code point and its position in the laid-out code points.
struct SLineGlyph {
  const SGlyph *Glyph = nullptr;
  float X = 0.0f;
  std::uint32_t CodePoint = 0;
  std::int32_t TextIndex = 0;
};

// LeftExtent is how far the bitmaps reach left of the first glyph origin,
// RightExtent how far they reach right of the last one; the line's ink
// width is LeftExtent + (X of the last entry) + RightExtent. BreakIndex is
// the entry index of the last break opportunity (-1 for none), with the
// extents the line had there.
struct STextLine {
  float OffsetX = 0.0f; // the alignment shift
  std::vector<SLineGlyph> Entries;
  float LeftExtent = 0.0f;
  float RightExtent = 0.0f;
  std::int32_t BreakIndex = -1;
  float BreakLeftExtent = 0.0f;
  float BreakRightExtent = 0.0f;

  // Appends the glyph meta.FindGlyph(codePoint) at the kerned advance from
  // the last entry (a negative advance counts as 0) and returns true when
  // the ink width stays within targetWidth; the first glyph of a line always
  // fits. Otherwise the line ends: it falls back to its last break
  // opportunity (dropping the entries from there on), restartIndex gets the
  // text index after which the next line starts, and the result is false.
  // After a true result restartIndex is the text index of the entry before
  // the new one (the new one's own for the first). A code point without a
  // glyph is skipped: true, nothing appended.
  bool AppendGlyph(std::int32_t &restartIndex, std::uint32_t codePoint,
                   std::int32_t textIndex, std::uint32_t targetWidth,
                   const CGlyphImageMetaData &meta);
  // As above, with the glyph of the code point looked up already (not
  // null).
  bool AppendGlyph(std::int32_t &restartIndex, std::uint32_t codePoint,
                   const SGlyph &glyph, std::int32_t textIndex,
                   std::uint32_t targetWidth);

  float GetInkWidth() const;
};

#endif
