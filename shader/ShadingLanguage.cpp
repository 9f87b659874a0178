// ShadingLanguage.cpp: the shading-language components and their archive
// layouts.
#include "shader/ShadingLanguage.h"

#include "framework/ComponentArchive.h"

// Provides an abstract shading-language component with a concrete HLSL one below it, each with a
// context class of its own. Neither component adds data: the archive layout only nests one base
// part inside the next.
CShadingLanguageContext::~CShadingLanguageContext() = default;

CShadingLanguage::CShadingLanguage(const std::string &name)
    : CParentComponent(name) {}

// Declared pure in the header, yet defined because the destructor of the derived class calls it.
CShadingLanguage::~CShadingLanguage() = default;

template <class Archive>
void CShadingLanguage::serialize(Archive &archive,
                                 const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType", boost::serialization::base_object<CParentComponent>(*this));
}

// This class is abstract and never created by a load, so it only gets its archive code
// instantiated, while the concrete language is registered under a name.
GV_INSTANTIATE_ARCHIVES(CShadingLanguage);

CHighLevelShadingLanguageContext::~CHighLevelShadingLanguageContext() = default;

CHighLevelShadingLanguage::CHighLevelShadingLanguage(const std::string &name)
    : CShadingLanguage(name) {}

CHighLevelShadingLanguage::~CHighLevelShadingLanguage() = default;

CContext *CHighLevelShadingLanguage::CreateContext() {
  return new CHighLevelShadingLanguageContext();
}

template <class Archive>
void CHighLevelShadingLanguage::serialize(Archive &archive,
                                          const unsigned int /*version*/) {
  // Goes through CShadingLanguage rather than straight to CParentComponent, so archives hold two
  // nested "BaseType" levels. Skipping one would change the layout.
  archive &boost::serialization::make_nvp(
      "BaseType", boost::serialization::base_object<CShadingLanguage>(*this));
}

GV_REGISTER_COMPONENT("HLSL", CHighLevelShadingLanguage);
