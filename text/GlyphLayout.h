// GlyphLayout.h: glyph layouts, which turn text into positioned glyphs of a
// glyph texture's atlas: the positioned glyph record, the abstract layout
// component and the lockable context that holds the records.
#ifndef GV_TEXT_GLYPHLAYOUT_H
#define GV_TEXT_GLYPHLAYOUT_H

#include "text/GlyphImageMetaData.h"

#include "framework/BindingTable.h"
#include "framework/LockableContext.h"
#include "framework/ParentComponent.h"
#include "framework/TypedBindingDeclaration.h"

#include <cstdint>
#include <string>
#include <vector>

class CGlyphTextureContext;

extern template class CTypedBinding<CGlyphTextureContext, CComponent>;

// One glyph to draw, in layout pixels (x right, y down). Glyph indexes the
// meta data's Glyphs; (X, Y) is the pen origin on the baseline. Orientation
// counts quarter turns about the origin: 1 makes the baseline run up the
// screen, 2 turns it over, 3 makes it run down. Nothing of the glyph is
// drawn outside the clip rectangle, whose far edges are ClipLeft +
// ClipWidth and ClipTop + ClipHeight taken modulo 2^32.
struct SPositionedGlyph {
  std::uint32_t Glyph = 0;
  float X = 0.0f;
  float Y = 0.0f;
  std::uint32_t Orientation = 0;
  std::int32_t ClipLeft = 0;
  std::int32_t ClipTop = 0;
  std::int32_t ClipWidth = 0;
  std::int32_t ClipHeight = 0;
};

// Whether the record's Glyph indexes a record of the meta data and its
// upright bitmap rectangle (left = RoundToInt32(X - OriginX), top =
// RoundToInt32(Y - OriginY), Width x Height) overlaps the clip rectangle by
// at least one pixel. Right and bottom edges are formed in 64 bits.
bool IsGlyphVisible(const SPositionedGlyph &record,
                    const CGlyphImageMetaData &meta);

// Keeps, in order and unchanged, the records whose Glyph indexes a record of
// the meta data and whose upright bitmap rectangle (left =
// RoundToInt32(X - OriginX), top = RoundToInt32(Y - OriginY), Width x
// Height) overlaps the clip rectangle by at least one pixel; partly visible
// glyphs stay whole. Empty bitmaps never survive.
void RemoveInvisibleGlyphs(std::vector<SPositionedGlyph> &glyphs,
                           const CGlyphImageMetaData &meta);

// Abstract base of the glyph layouts. Archives hold the CParentComponent
// part as "BaseType".
class CGlyphLayout : public CParentComponent {
public:
  // "GlyphTexture": the glyph texture whose meta data the glyphs come from,
  // not optional, compiled, passing no changes on.
  class CGlyphLayoutTable : public CBindingTable {
  public:
    CGlyphLayoutTable();
    CTypedBinding<CGlyphTextureContext, CComponent> GlyphTexture;
  };

  ~CGlyphLayout() override = 0;

  static CGlyphLayoutTable &GetStaticBindingTable();
  const CBindingTable &GetBindingTable() const override;

protected:
  explicit CGlyphLayout(const std::string &name) : CParentComponent(name) {}

private:
  GV_DECLARE_SERIALIZE();
};

BOOST_SERIALIZATION_ASSUME_ABSTRACT(CGlyphLayout)

// Holds the records while compiled: consumers lock the context and read
// Glyphs. Derived contexts fill Glyphs in DoCompile.
class CGlyphLayoutContext : public CLockableContext {
public:
  ~CGlyphLayoutContext() override;

  // Empties Glyphs.
  void DoDecompile() override;

  // The context bound at "GlyphTexture"; null before resolution.
  CGlyphTextureContext *GetGlyphTextureContext() const;
  // RemoveInvisibleGlyphs on Glyphs with the meta data of the bound glyph
  // texture; without meta data every record goes.
  void RemoveInvisibleGlyphs();

  std::vector<SPositionedGlyph> Glyphs; // empty until compiled
};

#endif
