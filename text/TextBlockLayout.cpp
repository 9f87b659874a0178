// TextBlockLayout.cpp: the text block layout, its size data source and
// their archive layouts.
#include "text/TextBlockLayout.h"

#include "framework/CustomDataArchive.h"

#include <memory>

// Holds what a text block is laid out in and publishes its size as a shader-friendly vector.
// CTextBlockLayout computes nothing: it exposes the "Text" binding and plain fields that others
// read. CTextBlockLayoutSize, its child, reads TargetSize from the parent each time its value is
// computed, so it keeps no copy. Both types archive themselves through serialize and are
// registered under their archive names.
CTextBlockLayout::CTextBlockLayoutTable::CTextBlockLayoutTable()
    : Text("Text", false, ORVCS_RESOLVED, true) {
  AddBinding(&Text);
}

CTextBlockLayout::CTextBlockLayout(const std::string &name)
    : CParentComponent(name) {}

CTextBlockLayout::CTextBlockLayout(const std::string &name, SSize targetSize,
                                   std::int32_t alignment)
    : CParentComponent(name), TargetSize(targetSize), Alignment(alignment) {
  // Added here and not in the one-argument constructor, because that one serves loading, where
  // children come from the archive's base part.
  AddChild(std::make_unique<CTextBlockLayoutSize>("Size"));
}

CTextBlockLayout::~CTextBlockLayout() = default;

CTextBlockLayout::CTextBlockLayoutTable &
CTextBlockLayout::GetStaticBindingTable() {
  static CTextBlockLayoutTable table;
  return table;
}

const CBindingTable &CTextBlockLayout::GetBindingTable() const {
  return GetStaticBindingTable();
}

template <class Archive>
void CTextBlockLayout::serialize(Archive &archive,
                                 const unsigned int /*version*/) {
  using boost::serialization::make_nvp;
  // One function both saves and loads, so the order and the names of these entries are the stored
  // format; changing either leaves earlier archives unmatched.
  archive &make_nvp("BaseType",
                    boost::serialization::base_object<CParentComponent>(*this));
  archive &make_nvp("TargetSize", TargetSize);
  archive &make_nvp("Alignment", Alignment);
  archive &make_nvp("UseAbsoluteOffset", UseAbsoluteOffset);
  archive &make_nvp("OffsetY", OffsetY);
}

GV_REGISTER_COMPONENT("TextBlockLayout", CTextBlockLayout);

template class CCustomParentData<CVectorValue<4, 4>, CContext, CTextBlockLayout,
                                 ORVCS_DEFINED, 0>;
GV_INSTANTIATE_ARCHIVES(CTextBlockLayoutSizeBase);

CTextBlockLayoutSize::CTextBlockLayoutSize(const std::string &name)
    : CTextBlockLayoutSizeBase(name) {}

CTextBlockLayoutSize::~CTextBlockLayoutSize() = default;

bool CTextBlockLayoutSize::ComputeValueFromContexts(
    CVectorValue<4, 4> &value, CContext * /*parentContext*/,
    CTextBlockLayout *parentComponent) {
  const float width = static_cast<float>(parentComponent->TargetSize.Width);
  const float height = static_cast<float>(parentComponent->TargetSize.Height);
  value[0] = width;
  value[1] = height;
  // A layout of 200 x 50 gives (200, 50, 0.005, 0.02), so users can scale pixels to the unit range
  // by multiplying.
  value[2] = 1.0f / width;
  value[3] = 1.0f / height;
  return true;
}

template <class Archive>
void CTextBlockLayoutSize::serialize(Archive &archive,
                                     const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType",
      boost::serialization::base_object<CTextBlockLayoutSizeBase>(*this));
}

GV_REGISTER_COMPONENT("TextBlockLayoutSize", CTextBlockLayoutSize);
