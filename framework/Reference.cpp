// Reference.cpp: the reference component and its archive layout.
#include "framework/Reference.h"

#include "framework/ComponentArchive.h"
#include "framework/ReferenceContext.h"

// Stores a context path without following it: the context made by CreateContext reads it back
// through GetPath when it resolves.
CReference::CReference(const std::string &name, const CComponentPath &path)
    : m_path(path) {
  SetName(name);
}

CReference::~CReference() = default;

std::string CReference::Describe() const {
  return CComponent::Describe() + "Context path: " + m_path.ToString() + "\n";
}

CContext *CReference::CreateContext() { return new CReferenceContext(); }

template <class Archive>
void CReference::serialize(Archive &archive, const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType", boost::serialization::base_object<CComponent>(*this));
  // One template both reads and writes, so the order of these statements is the archive layout and
  // has to stay.
  archive &boost::serialization::make_nvp("Path", m_path);
}

GV_REGISTER_COMPONENT("Reference", CReference);
