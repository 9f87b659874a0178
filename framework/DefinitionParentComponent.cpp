// DefinitionParentComponent.cpp: the definition folder and its archive
// layout.
#include "framework/DefinitionParentComponent.h"

#include "framework/ComponentArchive.h"

// A parent component that differs from its base class only in answering true to
// IsDefinitionParent.
CDefinitionParentComponent::CDefinitionParentComponent(const std::string &name)
    : CParentComponent(name) {}

CDefinitionParentComponent::~CDefinitionParentComponent() = default;

bool CDefinitionParentComponent::IsDefinitionParent() const { return true; }

template <class Archive>
void CDefinitionParentComponent::serialize(Archive &archive,
                                           const unsigned int /*version*/) {
  // The class has no fields of its own; one added later must also be written here to survive
  // saving and loading.
  archive &boost::serialization::make_nvp(
      "BaseType", boost::serialization::base_object<CParentComponent>(*this));
}

GV_REGISTER_COMPONENT("DefinitionParentComponent", CDefinitionParentComponent);
