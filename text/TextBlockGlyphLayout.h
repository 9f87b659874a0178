// TextBlockGlyphLayout.h: the glyph layout of a text block: the text of a
// text block layout broken into lines, aligned, placed in the layout's
// rectangle and cut to it.
#ifndef GV_TEXT_TEXTBLOCKGLYPHLAYOUT_H
#define GV_TEXT_TEXTBLOCKGLYPHLAYOUT_H

#include "text/GlyphLayout.h"
#include "text/TextBlockLayout.h"

#include <string>
#include <vector>

// Lays the code points out in the layout's TargetSize (W x H) with its
// Alignment and vertical offset, glyph by glyph from the meta data, and
// replaces glyphs with the visible records (clip rectangle {0, 0, W, H},
// orientation 0, baselines from Ascender on, LineHeight apart). Lines end
// at U+000A and, where the next glyph would make a line wider than W, at the
// last break opportunity; glyphs wider than W are dropped first. W or H of 0
// gives no records. False, with no records, for an alignment other than 0
// (left), 1 (centred) and 2 (right).
bool LayOutTextBlock(const std::u32string &codePoints,
                     const CGlyphImageMetaData &meta,
                     const CTextBlockLayout &layout,
                     std::vector<SPositionedGlyph> &glyphs);

// Archives hold the CGlyphLayout part as "BaseType"; loading constructs it
// named "TextBlockGlyphLayout".
class CTextBlockGlyphLayout : public CGlyphLayout {
public:
  // The table of CGlyphLayout, then "TextBlockLayout": any context of a
  // CTextBlockLayout, not optional, resolved, passing changes on (a new
  // text or layout lays the block out again).
  class CTextBlockGlyphLayoutTable : public CBindingTable {
  public:
    CTextBlockGlyphLayoutTable();
    CTypedBinding<CContext, CTextBlockLayout> TextBlockLayout;
  };

  explicit CTextBlockGlyphLayout(
      const std::string &name = "TextBlockGlyphLayout");
  ~CTextBlockGlyphLayout() override;

  static CTextBlockGlyphLayoutTable &GetStaticBindingTable();
  const CBindingTable &GetBindingTable() const override;
  // A new CTextBlockGlyphLayoutContext.
  CContext *CreateContext() override;

private:
  GV_DECLARE_SERIALIZE();
};

GV_EXPORT_KEY(CTextBlockGlyphLayout)

class CTextBlockGlyphLayoutContext : public CGlyphLayoutContext {
public:
  ~CTextBlockGlyphLayoutContext() override;

  // Reads the layout's text (its stream locked only while it is read) and
  // lays it out with the glyph texture's meta data. False when a bound
  // context, the layout or the meta data is missing. Text that is not
  // UTF-8 and an unsupported alignment throw CCausalException; Glyphs is
  // then empty.
  bool DoCompile() override;
};

#endif
