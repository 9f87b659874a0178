// Root.cpp: the root component and its archive layout.
#include "framework/Root.h"

#include "framework/ComponentArchive.h"
#include "framework/UpdateManager.h"

CRoot::CRoot(const std::string &name) : CParentComponent(name) {}

CRoot::~CRoot() { DeleteAllChildren(); }

template <class Archive>
void CRoot::serialize(Archive &archive, const unsigned int /*version*/) {
  if constexpr (Archive::is_loading::value) {
    CUpdateScope scope;
    archive &boost::serialization::make_nvp(
        "BaseType", boost::serialization::base_object<CParentComponent>(*this));
  } else {
    archive &boost::serialization::make_nvp(
        "BaseType", boost::serialization::base_object<CParentComponent>(*this));
  }
}

GV_REGISTER_COMPONENT("Root", CRoot);
