// ShadowMap.cpp: the shadow-map component's archive layout.
#include "library/ShadowMap.h"

#include "framework/ComponentArchive.h"

// Provides construction and archiving only: the archive holds just the parent component's part, so
// a render chain built below the shadow map is stored through its children.
CShadowMap::CShadowMap(const std::string &name) : CParentComponent(name) {}

CShadowMap::~CShadowMap() = default;

template <class Archive>
void CShadowMap::serialize(Archive &archive, const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType", boost::serialization::base_object<CParentComponent>(*this));
}

GV_REGISTER_COMPONENT("ShadowMap", CShadowMap);
