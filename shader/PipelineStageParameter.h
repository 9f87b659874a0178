// PipelineStageParameter.h: the parameters of a pipeline stage, which hold
// one declarator per shading language, and their contexts, which accept
// data sources and have them declared.
#ifndef GV_SHADER_PIPELINESTAGEPARAMETER_H
#define GV_SHADER_PIPELINESTAGEPARAMETER_H

#include "shader/Identifier.h"
#include "shader/ParameterDeclaration.h"
#include "shader/ParameterDeclarator.h"
#include "shader/Pipeline.h"

#include "framework/BindingTable.h"
#include "framework/Context.h"
#include "framework/NamedCollection.h"
#include "framework/TypedBindingDeclaration.h"

#include <boost/serialization/assume_abstract.hpp>

#include <cstdint>
#include <memory>
#include <string>

class CComponent;
class CDataSourceContext;
class CType;

extern template class CTypedBinding<CPipelineStageContext, CPipelineStage>;
extern template class CTypedBinding<CParameterDeclaratorContext, CComponent>;

// Binds its stage as "Parent" (resolved) and its declarators, optional and
// only defined, by language name; default names "Language%u". Output is
// set on a parameter through which an interpolator sends data on;
// nParameter is how many data sources may use it within one stage,
// negative for unlimited. Archives hold the named collection part as
// "BaseType", then "Output" and "nParameter".
class CPipelineStageParameter : public CNamedCollection<CParentComponent> {
public:
  class CPipelineStageParameterTable : public CBindingTable {
  public:
    CPipelineStageParameterTable();
    CTypedBinding<CPipelineStageContext, CPipelineStage> Parent;
  };

  ~CPipelineStageParameter() override;

  static CPipelineStageParameterTable &GetStaticBindingTable();
  CContextBinding *CreateNamedElementBinding(const std::string &name) override;

  bool IsOutput() const { return m_bOutput; }
  std::int32_t GetParameterCount() const { return m_nParameter; }

protected:
  // Bases the instance's table on the parameter table; subclasses with
  // bindings of their own re-base it on theirs.
  CPipelineStageParameter(const std::string &name, bool output,
                          std::int32_t nParameter);

private:
  GV_DECLARE_SERIALIZE();

  bool m_bOutput;
  std::int32_t m_nParameter;
};

// The common base of pipeline inputs and outputs. Archives hold the stage
// parameter part as "BaseType".
class CPipelineParameter : public CPipelineStageParameter {
public:
  ~CPipelineParameter() override;

protected:
  CPipelineParameter(const std::string &name, bool output,
                     std::int32_t nParameter);

private:
  GV_DECLARE_SERIALIZE();
};

BOOST_SERIALIZATION_ASSUME_ABSTRACT(CPipelineStageParameter)
BOOST_SERIALIZATION_ASSUME_ABSTRACT(CPipelineParameter)

// Compiles when the parameter's name is an element of its stage.
class CPipelineStageParameterContext : public CContext {
public:
  bool DoCompile() override;
  virtual bool AcceptsDataSource(CDataSourceContext *dataSource) = 0;
  virtual bool AcceptsType(const CType &type) = 0;
  // The stage context bound at "Parent"; null while unbound.
  CPipelineStageContext *GetStageContext() const;

  // The context bound to the element of the language's name when that
  // element is a declarator binding; null otherwise or while unbound.
  CParameterDeclaratorContext *
  GetDeclaratorContext(const std::string &language) const;
};

class CPipelineParameterContext : public CPipelineStageParameterContext {
public:
  // What the declarator context makes for the data source. Inputs check
  // the data source again first.
  virtual std::unique_ptr<CParameterDeclaration>
  CreateDeclaration(CDataSourceContext *dataSource,
                    const SIdentifier &identifier, std::uint32_t index,
                    CParameterDeclaratorContext *declarator);

  // Null unless this context and the data source's are compiled, the
  // language has a declarator and the data source is accepted; else
  // CreateDeclaration with the language's declarator.
  std::unique_ptr<CParameterDeclaration>
  ProvideDeclaration(CDataSourceContext *dataSource,
                     const SIdentifier &identifier, std::uint32_t index,
                     const std::string &language);
};

// The component of a data source context past its creation; null for none.
CComponent *SourceComponent(const CDataSourceContext *dataSource);

// Whether `context` accepts the type of the data source's values; false
// when it has none.
bool AcceptsSourceType(CPipelineStageParameterContext &context,
                       const CDataSourceContext *dataSource);

#endif
