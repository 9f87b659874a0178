// RenderTargetCollection.cpp: the collection's entries and archive layout.
#include "image/RenderTargetCollection.h"

#include "framework/CollectionArchive.h"
#include "framework/TypedBinding.h"

#include "foundation/TextFormat.h"

// Implements a collection of render-target bindings: the constructor sets how many entries there
// are, and each entry's binding takes its name from its index.
template class CTypedBinding<CContext, CRenderTargetCollection>;

CRenderTargetCollection::CRenderTargetCollection(const std::string &name,
                                                 std::uint32_t count)
    : CCollection<CParentComponent>(name) {
  // Virtual calls made from this body reach this class's CreateElementBinding; made from the base
  // constructor, they would not.
  SetCount(count);
}

CRenderTargetCollection::CRenderTargetCollection(const std::string &name)
    : CRenderTargetCollection(name, 1) {}

CRenderTargetCollection::~CRenderTargetCollection() = default;

CContextBinding *
CRenderTargetCollection::CreateElementBinding(std::uint32_t index) {
  // Names count from zero: index 0 gives "RenderTarget0", index 2 "RenderTarget2". The binding is
  // newly allocated on each call.
  return new CTypedBinding<C2DTextureBaseContext, C2DRenderTargetBase>(
      FormatString(true, "RenderTarget%u", index), false, ORVCS_COMPILED,
      false);
}

template <class Archive>
void CRenderTargetCollection::serialize(Archive &archive,
                                        const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType",
      boost::serialization::base_object<CCollection<CParentComponent>>(*this));
}

GV_REGISTER_COMPONENT("RenderTargetCollection", CRenderTargetCollection);
