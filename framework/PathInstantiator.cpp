// PathInstantiator.cpp: the path instantiator.
#include "framework/PathInstantiator.h"

CPathInstantiator::CPathInstantiator(const std::string &name,
                                     const CComponentPath &path)
    : CPathInstantiatorBase(name), m_path(path) {}

CPathInstantiator::~CPathInstantiator() = default;

CComponentPath CPathInstantiator::GetPath() const { return m_path; }

void CPathInstantiator::SetPath(const CComponentPath &path) {
  m_path = path;
  UpdateInstantiatedComponent();
}
