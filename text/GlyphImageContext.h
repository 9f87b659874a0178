// GlyphImageContext.h: the context of a glyph image, which renders the
// characters of its component with FreeType into an 8-bit glyph atlas and
// records the glyph placement in meta data shared with its readers.
#ifndef GV_TEXT_GLYPHIMAGECONTEXT_H
#define GV_TEXT_GLYPHIMAGECONTEXT_H

#include "text/GlyphImageMetaData.h"

#include "image/Image.h"

#include <memory>

// Lockable, as every image context: the atlas (one unsigned-char-normalized
// channel, format 0x0103) and the meta data exist while the context is
// compiled. Each compile builds both from a fresh copy of the font bytes and
// its own FreeType library and face, which it closes again.
class CGlyphImageContext : public CImageContext {
public:
  ~CGlyphImageContext() override;

  // Reads the whole font stream (locked for the length of the compile),
  // renders every character of CGlyphImage::GetGlyphCharacters, packs the
  // bitmaps into the atlas and records placement, advances, kerning and
  // line metrics; then replaces the held atlas and meta data. False when the
  // component or the font stream context is missing. Every other failure
  // throws CCausalException and keeps the previous atlas and meta data; the
  // stream is unlocked and FreeType shut down on every path.
  bool DoCompile() override;
  // Drops the meta data and deletes the atlas.
  void DoDecompile() override;

  // A new shared reference to the meta data; null while there is none.
  std::shared_ptr<const CGlyphImageMetaData> GetMetaData() const {
    return m_pMetaData;
  }

private:
  std::shared_ptr<const CGlyphImageMetaData> m_pMetaData;
};

#endif
