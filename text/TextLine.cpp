// TextLine.cpp: measuring and breaking one line of a text block.
#include "text/TextLine.h"

#include <algorithm>

// Grows one line of text glyph by glyph and decides where it ends. AppendGlyph notes the line's
// state at each whitespace, places the glyph after the previous one, and rolls back to that note
// when the ink gets too wide. After a false result the caller continues behind restartIndex with a
// fresh line. Entries point at glyph records of the meta data, which must therefore outlive the
// line.
bool IsLayoutWhitespace(std::uint32_t c) {
  if (c < 0x2000)
    return c == 0x20 || c == 0x09 || c == 0x0C || c == 0x0D || c == 0x85;
  return c <= 0x200A || c == 0x2028 || c == 0x2029 || c == 0x205F ||
         c == 0x3000;
}

bool STextLine::AppendGlyph(std::int32_t &restartIndex, std::uint32_t codePoint,
                            std::int32_t textIndex, std::uint32_t targetWidth,
                            const CGlyphImageMetaData &meta) {
  const SGlyph *glyph = meta.FindGlyph(codePoint);
  // Whitespace without a glyph record is skipped as well, so it offers no break.
  return !glyph ||
         AppendGlyph(restartIndex, codePoint, *glyph, textIndex, targetWidth);
}

bool STextLine::AppendGlyph(std::int32_t &restartIndex, std::uint32_t codePoint,
                            const SGlyph &record, std::int32_t textIndex,
                            std::uint32_t targetWidth) {
  const SGlyph *glyph = &record;
  if (IsLayoutWhitespace(codePoint)) {
    // Saved before the whitespace is appended, so a line cut here does not count its width.
    BreakLeftExtent = LeftExtent;
    BreakRightExtent = RightExtent;
    BreakIndex = static_cast<std::int32_t>(Entries.size());
  }
  const float width = static_cast<float>(glyph->Width);
  if (Entries.empty()) {
    LeftExtent = glyph->OriginX;
    RightExtent = width - glyph->OriginX;
    Entries.push_back(SLineGlyph{glyph, 0.0f, codePoint, textIndex});
    restartIndex = textIndex;
    return true;
  }

  const SLineGlyph &previous = Entries.back();
  const auto kerned = previous.Glyph->KernedAdvances.find(glyph->GlyphIndex);
  float advance = kerned != previous.Glyph->KernedAdvances.end()
                      ? kerned->second
                      : previous.Glyph->Advance;
  // Also a NaN advance leaves the pen where it is.
  if (!(advance > 0.0f))
    advance = 0.0f;
  const float x = previous.X + advance;
  const float left = std::max(LeftExtent, glyph->OriginX - previous.X);
  // The old reach shrinks as the last origin moves right: reach 12, advance 10 and a new glyph of
  // width 8 with origin 1 give max(2, 7) = 7.
  const float right = std::max(RightExtent - advance, width - glyph->OriginX);

  restartIndex = previous.TextIndex;
  if (left + x + right > static_cast<float>(targetWidth)) {
    if (BreakIndex >= 0) {
      const auto breakAt = static_cast<std::size_t>(BreakIndex);
      // For "ab cde" overflowing at "e", BreakIndex 2 keeps "ab" and restartIndex becomes 2, the
      // space. When the whitespace itself overflows, BreakIndex equals the size: nothing is
      // dropped and restartIndex stays at the entry before it.
      if (breakAt < Entries.size()) {
        restartIndex = Entries[breakAt].TextIndex;
        Entries.erase(Entries.begin() + BreakIndex, Entries.end());
      }
      LeftExtent = BreakLeftExtent;
      RightExtent = BreakRightExtent;
    }
    return false;
  }
  Entries.push_back(SLineGlyph{glyph, x, codePoint, textIndex});
  LeftExtent = left;
  RightExtent = right;
  return true;
}

float STextLine::GetInkWidth() const {
  const float last = Entries.empty() ? 0.0f : Entries.back().X;
  return LeftExtent + last + RightExtent;
}
