// AxisLabelGlyphLayout.h: the glyph layout of a plot's axis labels: tick
// labels beside their ticks and the axis titles beyond them, the y title
// turned to read upwards.
#ifndef GV_TEXT_AXISLABELGLYPHLAYOUT_H
#define GV_TEXT_AXISLABELGLYPHLAYOUT_H

#include "text/Domain.h"
#include "text/GlyphLayout.h"

#include <cstdint>
#include <string>
#include <vector>

extern template class CTypedBinding<CContext, CDomain>;

// A rectangle of plot pixels; its right edge is Left + Width, its bottom
// Top + Height.
struct SLabelRectangle {
  std::int32_t Left = 0;
  std::int32_t Top = 0;
  std::int32_t Width = 0;
  std::int32_t Height = 0;

  friend constexpr bool operator==(const SLabelRectangle &,
                                   const SLabelRectangle &) = default;
};

// Appends the records of one label, a single line whatever it holds (spaces
// and newlines are glyphs too), and returns its rectangle. Pens advance by
// the kerned advance, or the advance (negative or NaN ones count as 0). The
// label's box spans the glyph bitmaps horizontally (and the first pen x)
// and the face's ascender to descender vertically; the point at the
// fractions (anchorX, anchorY) of the box lands on (x, y), about which the
// label is turned by the orientation (quarter turns; other values than 1
// to 3 leave it upright). Every record has the unbounded clip rectangle
// {-2147483648, -2147483648, -1, -1}. An empty label appends nothing and
// gives {x, y, 0, 0}. Rectangles truncate toward zero, saturated to
// int32_t. Code points without any glyph are skipped.
SLabelRectangle LayoutAxisLabelRun(const std::u32string &codePoints, float x,
                                   float y, float anchorX, float anchorY,
                                   std::int32_t orientation,
                                   const CGlyphImageMetaData &meta,
                                   std::vector<SPositionedGlyph> &glyphs);

// The smallest rectangle holding both (an empty one counts as its point),
// with the edges formed in 64 bits and clamped to int32_t.
SLabelRectangle UniteLabelRectangles(const SLabelRectangle &a,
                                     const SLabelRectangle &b);

// Appends the domain's x tick labels (centred 8 pixels below the x axis),
// y tick labels (ending 8 pixels left of the y axis, centred on their
// ticks), the x title (centred on the pixel of the value 0.5, below the x
// tick labels) and the y title (turned a quarter, centred on the pixel of
// the value 0.5, its descender side 5 pixels left of the y tick labels).
// The tick labels of each axis are united from {0, 0, 0, 0} on. False, with
// the records unspecified, when a label or title is not UTF-8.
bool LayOutAxisLabels(const CDomain &domain, const CGlyphImageMetaData &meta,
                      std::vector<SPositionedGlyph> &glyphs);

// Archives hold the CGlyphLayout part as "BaseType"; loading constructs it
// named "AxisLabelGlyphLayout".
class CAxisLabelGlyphLayout : public CGlyphLayout {
public:
  // The table of CGlyphLayout, then "Domain": any context of a CDomain, not
  // optional, resolved, passing changes on.
  class CAxisLabelGlyphLayoutTable : public CBindingTable {
  public:
    CAxisLabelGlyphLayoutTable();
    CTypedBinding<CContext, CDomain> Domain;
  };

  explicit CAxisLabelGlyphLayout(
      const std::string &name = "AxisLabelGlyphLayout");
  ~CAxisLabelGlyphLayout() override;

  static CAxisLabelGlyphLayoutTable &GetStaticBindingTable();
  const CBindingTable &GetBindingTable() const override;
  // A new CAxisLabelGlyphLayoutContext.
  CContext *CreateContext() override;

private:
  GV_DECLARE_SERIALIZE();
};

GV_EXPORT_KEY(CAxisLabelGlyphLayout)

class CAxisLabelGlyphLayoutContext : public CGlyphLayoutContext {
public:
  ~CAxisLabelGlyphLayoutContext() override;

  // LayOutAxisLabels over the bound domain with the glyph texture's meta
  // data. False when the domain or the meta data is missing. A label that
  // is not UTF-8 throws CCausalException; Glyphs is then empty.
  bool DoCompile() override;
};

#endif
