// PlainParentComponent.cpp: the plain folder and its archive layout.
#include "framework/PlainParentComponent.h"

#include "framework/ComponentArchive.h"

// Supplies a registered component class that adds no state to CParentComponent, so its archive
// holds the base part alone.
CPlainParentComponent::CPlainParentComponent(const std::string &name)
    : CParentComponent(name) {}

CPlainParentComponent::~CPlainParentComponent() = default;

template <class Archive>
void CPlainParentComponent::serialize(Archive &archive,
                                      const unsigned int /*version*/) {
  // base_object also records the relation between the two classes, which Boost needs to serialize
  // through base pointers.
  archive &boost::serialization::make_nvp(
      "BaseType", boost::serialization::base_object<CParentComponent>(*this));
}

GV_REGISTER_COMPONENT("PlainParentComponent", CPlainParentComponent);
