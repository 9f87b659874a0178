// ParameterDataSources.h: the data sources that some pipeline parameters
// recognise by class: vertex data, a geometry stream without data and
// group-shared data of compute code.
#ifndef GV_SHADER_PARAMETERDATASOURCES_H
#define GV_SHADER_PARAMETERDATASOURCES_H

#include "framework/DataSource.h"
#include "framework/DataSourceContext.h"

#include "foundation/Type.h"

#include "shader/ParameterDeclaration.h"

#include <memory>
#include <string>

// The base of the contexts of vertex data; vertex inputs accept them.
class CVertexDataContextBase : public CDataSourceContext {
public:
  ~CVertexDataContextBase() override = 0;

  // A new copy of the declaration held for the named shading language, owned
  // by the caller; null when none is held for it.
  virtual std::unique_ptr<CParameterDeclaration>
  CreateDeclaration(const std::string &language) const = 0;
};

// The base of a data source that stands for a geometry stream and carries
// no data; geometry-stream inputs accept it.
class CEmptyGeometryStreamDataBase : public CDataSource {
public:
  ~CEmptyGeometryStreamDataBase() override = 0;

protected:
  explicit CEmptyGeometryStreamDataBase(const std::string &name);
};

// Group-shared data of compute code: a type of its own and no value. Only
// group-shared outputs accept it; it is made in code and not archived.
class CGroupsharedData : public CDataSource {
public:
  CGroupsharedData(const std::string &name, std::unique_ptr<CType> type);
  ~CGroupsharedData() override;

  // A copy of the owned type; null without one.
  std::unique_ptr<CType> CreateValueType() const override;

private:
  std::unique_ptr<CType> m_pType;
};

#endif
