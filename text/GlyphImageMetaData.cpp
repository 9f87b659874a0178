// GlyphImageMetaData.cpp: glyph records, their lookup by code point and
// their kerned advances.
#include "text/GlyphImageMetaData.h"

// Stores one record per font glyph, with two maps that lead to its position in Glyphs, one by code
// point and one by glyph index. The compile adds the code points first and then fills in sizes,
// placement and kerned advances; readers afterwards look records up with FindGlyph.
void SGlyph::SetKernedAdvance(std::uint32_t followingGlyphIndex,
                              float advance) {
  KernedAdvances.insert_or_assign(followingGlyphIndex, advance);
}

CGlyphImageMetaData::CGlyphImageMetaData() = default;

CGlyphImageMetaData::~CGlyphImageMetaData() = default;

void CGlyphImageMetaData::AddCodePoint(std::uint32_t glyphIndex,
                                       std::uint32_t codePoint) {
  std::uint32_t record = 0;
  const auto known = FontGlyphs.find(glyphIndex);
  if (known != FontGlyphs.end()) {
    record = known->second;
  } else {
    // Taken before push_back, the size is the new record's position: 0 for the first glyph.
    record = static_cast<std::uint32_t>(Glyphs.size());
    SGlyph glyph;
    glyph.GlyphIndex = glyphIndex;
    Glyphs.push_back(glyph);
  }
  CodePointGlyphs.emplace(codePoint, record);
  FontGlyphs.emplace(glyphIndex, record);
}

const SGlyph *CGlyphImageMetaData::FindGlyph(std::uint32_t codePoint) const {
  auto found = CodePointGlyphs.find(codePoint);
  if (found == CodePointGlyphs.end())
    found = CodePointGlyphs.find(DefaultCharacter);
  if (found == CodePointGlyphs.end() || found->second >= Glyphs.size())
    return nullptr;
  return &Glyphs[found->second];
}

std::uint32_t CGlyphImageMetaData::GetRecordIndex(const SGlyph &glyph) const {
  const auto found = FontGlyphs.find(glyph.GlyphIndex);
  if (found != FontGlyphs.end())
    return found->second;
  // The subtraction is valid only for an element of Glyphs itself, not for a copy.
  return static_cast<std::uint32_t>(&glyph - Glyphs.data());
}
