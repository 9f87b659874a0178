// TextBlock.cpp: the children of a text block, its colour and its archive
// layout.
#include "text/TextBlock.h"

#include "text/TextBlockLayout.h"

#include "application/Stream.h"

#include "framework/ComponentArchive.h"
#include "framework/Constant.h"

#include <memory>

// Assembles a text block from child components. The long constructor supplies the definition's
// inputs as children and one reference, while this short one starts with an empty path and no
// children. SetTextColor finds or adds the colour by its child name, so the class has no fields of
// its own and archives only its base part.
CTextBlock::CTextBlock(const std::string &name)
    : CPathInstantiator(name, CComponentPath()) {}

CTextBlock::CTextBlock(const std::string &name, const std::string &text,
                       const CComponentPath &glyphTexturePath,
                       const CVectorValue<2, 4> &position, SSize targetSize,
                       std::int32_t alignment)
    : CPathInstantiator(name, CComponentPath("/Definition/Text/GlyphText")) {
  AddChild(std::make_unique<CInputStringStream>("Text", text));
  AddReference("GlyphTexture", glyphTexturePath);
  auto layout = std::make_unique<CTextBlockLayout>("TextBlockLayout",
                                                   targetSize, alignment);
  // The path is read from the layout: up to the text block, then down to its "Text" child.
  layout->AddReferenceString("Text", "Parent/Text");
  AddChild(std::move(layout));
  AddChild(std::make_unique<CConstant<CVectorValue<2, 4>>>("TextPosition",
                                                           position));
}

CTextBlock::~CTextBlock() = default;

bool CTextBlock::SetTextColor(const CVectorValue<4, 4> &color) {
  typedef CConstant<CVectorValue<4, 4>> CColorConstant;
  CComponent *existing = FindChild(this, "TextColor");
  auto *constant = dynamic_cast<CColorConstant *>(existing);
  if (existing && !constant)
    return false;
  if (!constant) {
    auto made = std::make_unique<CColorConstant>("TextColor");
    // The pointer is taken before the move empties the owner, and is used only once AddChild has
    // accepted the child.
    constant = made.get();
    if (!AddChild(std::move(made)))
      return false;
  }
  constant->SetValue(color);
  return true;
}

template <class Archive>
void CTextBlock::serialize(Archive &archive, const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType", boost::serialization::base_object<CPathInstantiator>(*this));
}

GV_REGISTER_COMPONENT("TextBlock", CTextBlock);
