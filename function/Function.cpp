// Function.cpp: function instances and their archive layout.
#include "function/Function.h"

#include "framework/ComponentArchive.h"

// Makes function instances out of CPathInstantiator: the constructors settle only the name and
// path given to the base, and the archive holds nothing beyond the base part. A path without
// elements gives an empty text here.
std::string GetLastPathElement(const CComponentPath &path) {
  return path.GetElements().empty() ? std::string() : path.GetElements().back();
}

CFunction::CFunction() : CFunction(std::string("Function")) {}

CFunction::CFunction(const std::string &name) : CPathInstantiator(name) {}

// An empty name with a path of elements A and B gives an instance named B.
CFunction::CFunction(const CComponentPath &path, const std::string &name)
    : CPathInstantiator(name.empty() ? GetLastPathElement(path) : name, path) {}

CFunction::~CFunction() = default;

template <class Archive>
void CFunction::serialize(Archive &archive, const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType", boost::serialization::base_object<CPathInstantiator>(*this));
}

GV_REGISTER_COMPONENT("Function", CFunction);
