// PathInstantiator.cpp: the path instantiator.
#include "framework/PathInstantiator.h"

#include "framework/ComponentArchive.h"

CPathInstantiator::CPathInstantiator(const std::string &name,
                                     const CComponentPath &path)
    : CPathInstantiatorBase(name), m_path(path) {}

CPathInstantiator::~CPathInstantiator() = default;

CComponentPath CPathInstantiator::GetPath() const { return m_path; }

void CPathInstantiator::SetPath(const CComponentPath &path) {
  m_path = path;
  UpdateInstantiatedComponent();
}

template <class Archive>
void CPathInstantiator::serialize(Archive &archive,
                                  const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType",
      boost::serialization::base_object<CPathInstantiatorBase>(*this));
  archive &boost::serialization::make_nvp("Path", m_path);
  // A loaded instantiator drops its old registrations and looks its target
  // up again at the loaded path.
  if constexpr (Archive::is_loading::value)
    UpdateInstantiatedComponent();
}

GV_REGISTER_COMPONENT("PathInstantiator", CPathInstantiator);
