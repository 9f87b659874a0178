// ShaderOutputCollection.cpp: the collection of shader outputs, its layout,
// and the named binding that finds one of them.
#include "shader/ShaderOutputCollection.h"

#include "render/ShaderOutput.h"

#include "framework/CollectionArchive.h"
#include "framework/NamedBindingArchive.h"
#include "framework/TypedBinding.h"

#include <boost/serialization/base_object.hpp>
#include <boost/serialization/nvp.hpp>

// Supplies the element bindings of a collection of shader outputs and its archive layout. The
// collection base keeps the elements: it asks here for a binding when a name needs one, and the
// lookup by index goes back to it. The explicit instantiations emit the binding code that the
// header declares extern.
template class CTypedBinding<CShaderOutputContext, CShaderOutput>;
template class CTypedBinding<CNamedBindingContext<CShaderOutputCollection>,
                             CComponent>;
template class CNamedBindingContext<CShaderOutputCollection>;

CShaderOutputCollection::CShaderOutputCollection(const std::string &name)
    : CNamedCollection<CParentComponent>(name, "ShaderOutput") {}

CShaderOutputCollection::~CShaderOutputCollection() = default;

CContextBinding *
CShaderOutputCollection::CreateNamedElementBinding(const std::string &name) {
  // Allocates a new binding on every call and keeps no pointer to it, so its lifetime is in the
  // caller's hands.
  return new CTypedBinding<CShaderOutputContext, CShaderOutput>(
      name, true, ORVCS_COMPILED, false);
}

CContextBinding *
CShaderOutputCollection::GetElementBinding(std::uint32_t index) const {
  // The index is passed on unchecked; the null beyond the last element comes from GetEntryBinding.
  return GetEntryBinding(index);
}

template <class Archive>
void CShaderOutputCollection::serialize(Archive &archive,
                                        const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType",
      boost::serialization::base_object<CNamedCollection<CParentComponent>>(
          *this));
}

GV_REGISTER_COMPONENT("ShaderOutputCollection", CShaderOutputCollection);
GV_REGISTER_NAMED_BINDING(CShaderOutputCollection);
