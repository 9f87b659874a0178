// ParameterDataSources.cpp: the data-source bases and group-shared data.
#include "shader/ParameterDataSources.h"

// The destructor is pure, yet it needs this body because the destructor of each derived class
// calls it.
CVertexDataContextBase::~CVertexDataContextBase() = default;

CEmptyGeometryStreamDataBase::CEmptyGeometryStreamDataBase(
    const std::string &name)
    : CDataSource(name) {}

CEmptyGeometryStreamDataBase::~CEmptyGeometryStreamDataBase() = default;

CGroupsharedData::CGroupsharedData(const std::string &name,
                                   std::unique_ptr<CType> type)
    : CDataSource(name), m_pType(std::move(type)) {}

CGroupsharedData::~CGroupsharedData() = default;

std::unique_ptr<CType> CGroupsharedData::CreateValueType() const {
  // The caller owns the clone, so this object keeps its own type and can be asked again.
  return m_pType ? m_pType->Clone() : nullptr;
}
