// ContextPath.cpp: context paths made from component paths, and their
// archive layout.
#include "framework/ContextPath.h"

#include "persistence/Archive.h"

CContextPath::CContextPath(const CComponentPath &path) : CPath(path) {}

template <class Archive>
void CContextPath::serialize(Archive &archive, const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType", boost::serialization::base_object<CPath>(*this));
}

GV_REGISTER_TYPE(CContextPath);
