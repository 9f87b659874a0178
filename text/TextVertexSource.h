// TextVertexSource.h: the text vertex source, which turns the positioned
// glyphs of a glyph layout into textured quads, cut to their clip
// rectangles, turned by their orientation and snapped to whole pixels.
#ifndef GV_TEXT_TEXTVERTEXSOURCE_H
#define GV_TEXT_TEXTVERTEXSOURCE_H

#include "text/GlyphLayout.h"
#include "text/OwningVertexSourceContext.h"

#include "geometry/VertexSource.h"

#include "framework/BindingTable.h"
#include "framework/TypedBindingDeclaration.h"

#include "foundation/Size.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

extern template class CTypedBinding<CGlyphLayoutContext, CGlyphLayout>;

// Fills the array with six vertices of the text vertex structure
// ("Position", "TexCoord0": two floats each, 16 bytes) per record, in order:
// the triangles TL-TR-BL and BL-TR-BR of the glyph's bitmap rectangle,
// textured from the atlas (u = column / textureSize.Width, v = row /
// textureSize.Height). The rectangle is cut to the clip rectangle in the
// glyph's upright frame; a rectangle cut to nothing, or an empty bitmap,
// gives six equal vertices. Orientations 1 to 3 turn the corners about the
// glyph origin and snap them to whole pixels; higher ones are drawn
// upright. Returns the first record whose Glyph indexes no record of the
// meta data, with the array then unspecified; nothing on success.
std::optional<std::uint32_t>
BuildTextVertices(const std::vector<SPositionedGlyph> &glyphs,
                  const CGlyphImageMetaData &meta, SSize textureSize,
                  CVertexArray &array);

// Archives hold the CVertexSource part as "BaseType"; loading constructs it
// named "TextVertexSource".
class CTextVertexSource : public CVertexSource {
public:
  // "GlyphLayout": a glyph layout context, not optional, resolved, passing
  // changes on.
  class CTextVertexSourceTable : public CBindingTable {
  public:
    CTextVertexSourceTable();
    CTypedBinding<CGlyphLayoutContext, CGlyphLayout> GlyphLayout;
  };

  explicit CTextVertexSource(const std::string &name = "TextVertexSource");
  ~CTextVertexSource() override;

  static CTextVertexSourceTable &GetStaticBindingTable();
  const CBindingTable &GetBindingTable() const override;
  // A new CTextVertexSourceContext.
  CContext *CreateContext() override;

private:
  GV_DECLARE_SERIALIZE();
};

GV_EXPORT_KEY(CTextVertexSource)

class CTextVertexSourceContext : public COwningVertexSourceContext {
public:
  ~CTextVertexSourceContext() override;

  // Locks the glyph layout for the length of the compile (its lock count is
  // as before afterwards), compiling it when it is not compiled even though
  // another user holds a lock, and builds the array from its records, the glyph
  // texture's meta data and the size of the texture's level 0. False when a
  // bound context, the meta data or the texture data is missing. A record
  // with an unknown glyph throws CCausalException, as does a failing lock;
  // the context then holds no array.
  bool DoCompile() override;
};

#endif
