// TextBlockLayout.h: the text block layout, which describes the rectangle,
// alignment and vertical offset a text is laid out in and reaches the text
// through an input stream, and its size as a float4 data source.
#ifndef GV_TEXT_TEXTBLOCKLAYOUT_H
#define GV_TEXT_TEXTBLOCKLAYOUT_H

#include "application/Stream.h"

#include "framework/BindingTable.h"
#include "framework/CustomParentData.h"
#include "framework/ParentComponent.h"
#include "framework/TypedBinding.h"

#include "foundation/Size.h"
#include "foundation/VectorValue.h"

#include <cstdint>
#include <string>

// Does no work of its own: its context is a plain CContext holding the
// "Text" binding, and glyph layouts read the fields while they lay the text
// out. Fields are read when those layouts compile; whoever changes one
// after that calls MarkChanged. Archives hold "BaseType" (the
// CParentComponent part, with the children), "TargetSize", "Alignment",
// "UseAbsoluteOffset" and "OffsetY"; loading constructs it named
// "TextBlockLayout" with the defaults and no child.
class CTextBlockLayout : public CParentComponent {
public:
  // "Text": the input stream of the UTF-8 text, not optional, resolved,
  // passing changes on (a new text lays the block out again).
  class CTextBlockLayoutTable : public CBindingTable {
  public:
    CTextBlockLayoutTable();
    CTypedBinding<CStreamContext<1>, CComponent> Text;
  };

  // 0 x 0, left-aligned, an absolute offset of 0; no children.
  explicit CTextBlockLayout(const std::string &name = "TextBlockLayout");
  // The size and alignment given, an absolute offset of 0, and the child
  // "Size", a CTextBlockLayoutSize.
  CTextBlockLayout(const std::string &name, SSize targetSize,
                   std::int32_t alignment);
  ~CTextBlockLayout() override;

  static CTextBlockLayoutTable &GetStaticBindingTable();
  const CBindingTable &GetBindingTable() const override;

  SSize TargetSize;              // pixels of the rectangle
  std::int32_t Alignment = 0;    // of each line: 0 left, 1 centred, 2 right
  bool UseAbsoluteOffset = true; // how OffsetY is read:
  float OffsetY = 0.0f; // pixels, or a factor of the part that does not fit

private:
  GV_DECLARE_SERIALIZE();
};

GV_EXPORT_KEY(CTextBlockLayout)

typedef CCustomParentData<CVectorValue<4, 4>, CContext, CTextBlockLayout,
                          ORVCS_DEFINED, 0>
    CTextBlockLayoutSizeBase;

extern template class CCustomParentData<CVectorValue<4, 4>, CContext,
                                        CTextBlockLayout, ORVCS_DEFINED, 0>;

// A child of the layout it measures, bound as "Parent" (any context of a
// CTextBlockLayout, defined, passing no changes on): its value is (width,
// height, 1 / width, 1 / height) of the layout's TargetSize, in single
// precision; a 0 x 0 layout gives infinite reciprocals. Archives hold the
// base part as "BaseType"; loading constructs it named
// "TextBlockLayoutSize".
class CTextBlockLayoutSize : public CTextBlockLayoutSizeBase {
public:
  explicit CTextBlockLayoutSize(
      const std::string &name = "TextBlockLayoutSize");
  ~CTextBlockLayoutSize() override;

  // Always true.
  bool ComputeValueFromContexts(CVectorValue<4, 4> &value,
                                CContext *parentContext,
                                CTextBlockLayout *parentComponent) override;

private:
  GV_DECLARE_SERIALIZE();
};

GV_EXPORT_KEY(CTextBlockLayoutSize)

#endif
