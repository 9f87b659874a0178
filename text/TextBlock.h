// TextBlock.h: a ready-made piece of screen text: an instance of the glyph
// text definition that supplies the text, the glyph texture, the layout,
// the position and, on request, the colour.
#ifndef GV_TEXT_TEXTBLOCK_H
#define GV_TEXT_TEXTBLOCK_H

#include "framework/PathInstantiator.h"

#include "foundation/ComponentPath.h"
#include "foundation/Size.h"
#include "foundation/VectorValue.h"

#include <cstdint>
#include <string>

// Instantiates "/Definition/Text/GlyphText", which lays out and draws what
// the children hold: "Text" (a CInputStringStream), the reference
// "GlyphTexture", "TextBlockLayout" (a CTextBlockLayout with the reference
// "Text" to "Parent/Text"), the float2 constant "TextPosition" and, after
// SetTextColor, the float4 constant "TextColor" that replaces the
// definition's white. Archives hold the CPathInstantiator part as
// "BaseType"; loading constructs it named "TextBlock" with an empty path and
// no children.
class CTextBlock : public CPathInstantiator {
public:
  explicit CTextBlock(const std::string &name = "TextBlock");
  // The text is UTF-8; the glyph texture path is read from the text block
  // (or is absolute); target size and alignment (0 left, 1 centred, 2
  // right) go to the layout. Children the framework refuses are left out.
  CTextBlock(const std::string &name, const std::string &text,
             const CComponentPath &glyphTexturePath,
             const CVectorValue<2, 4> &position, SSize targetSize,
             std::int32_t alignment);
  ~CTextBlock() override;

  // Creates "TextColor" on the first call; stores the colour (red, green,
  // blue, alpha) bit for bit and tells every context of the constant. False,
  // changing nothing, when a "TextColor" of another class is there or the
  // new one cannot be added.
  bool SetTextColor(const CVectorValue<4, 4> &color);

private:
  GV_DECLARE_SERIALIZE();
};

GV_EXPORT_KEY(CTextBlock)

#endif
