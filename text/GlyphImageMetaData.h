// GlyphImageMetaData.h: the glyph records of a glyph atlas (where each
// bitmap lies, how it sits on the baseline, its advance and kerned
// advances) with the line metrics of the face, shared by everyone who lays
// out or draws text from the atlas.
#ifndef GV_TEXT_GLYPHIMAGEMETADATA_H
#define GV_TEXT_GLYPHIMAGEMETADATA_H

#include <cstdint>
#include <map>
#include <vector>

// One glyph of the face. Its bitmap covers the atlas columns X to
// X + Width - 1 and rows Y to Y + Height - 1; the pen origin lies OriginX
// pixels right of the bitmap's left edge and the baseline OriginY pixels
// below its top edge. Pixels throughout.
struct SGlyph {
  std::uint32_t GlyphIndex = 0; // in the font face
  std::uint32_t X = 0;
  std::uint32_t Y = 0;
  std::uint32_t Width = 0;
  std::uint32_t Height = 0;
  float OriginX = 0.0f;
  float OriginY = 0.0f;
  float Advance = 0.0f;
  // Glyph index of the following glyph -> the advance to it with kerning;
  // only pairs whose kerning is not 0.
  std::map<std::uint32_t, float> KernedAdvances;

  // Inserts the pair, or overwrites the advance of a present one.
  void SetKernedAdvance(std::uint32_t followingGlyphIndex, float advance);
};

// Built by the glyph image context's compile and read-only afterwards; held
// through std::shared_ptr by the contexts that use it. After a compile
// every map value indexes Glyphs, FontGlyphs maps each record's GlyphIndex
// to the record, the DefaultCharacter has a record, and code points the
// face lacks share the record of glyph index 0.
class CGlyphImageMetaData {
public:
  // DefaultCharacter U+FFFD, no records, metrics 0.
  CGlyphImageMetaData();
  ~CGlyphImageMetaData();

  // Appends a record {glyph index, everything else 0} unless FontGlyphs
  // knows the glyph index, then maps the code point and the glyph index to
  // that record, each only when its key is new: present entries stay.
  void AddCodePoint(std::uint32_t glyphIndex, std::uint32_t codePoint);
  // The record of the code point, else that of the DefaultCharacter, else
  // null.
  const SGlyph *FindGlyph(std::uint32_t codePoint) const;
  // The index in Glyphs of a record of this meta data, found through
  // FontGlyphs by its GlyphIndex (its own position, should FontGlyphs lack
  // it).
  std::uint32_t GetRecordIndex(const SGlyph &glyph) const;

  std::uint32_t DefaultCharacter = 0xFFFD;
  std::map<std::uint32_t, std::uint32_t> CodePointGlyphs; // -> Glyphs index
  std::map<std::uint32_t, std::uint32_t> FontGlyphs;      // -> Glyphs index
  std::vector<SGlyph> Glyphs; // in order of first appearance
  float LineHeight = 0.0f;    // from one baseline to the next
  float Ascender = 0.0f;      // above the baseline
  float Descender = 0.0f;     // below the baseline, positive
};

#endif
