// Pipeline.h: a shader pipeline, its stages in their order, and the stage
// context that knows its position.
#ifndef GV_SHADER_PIPELINE_H
#define GV_SHADER_PIPELINE_H

#include "framework/BindingTable.h"
#include "framework/Context.h"
#include "framework/NamedCollection.h"
#include "framework/TypedBindingDeclaration.h"

#include "render/ForwardTypedBindings.h"

#include <cstdint>
#include <string>

class CPipelineStageContext;
class CPipelineStageParameterContext;

extern template class CTypedBinding<CPipelineStageContext, CComponent>;
extern template class CTypedBinding<CPipelineStageParameterContext, CComponent>;

// The stages are the elements, in the order they were added, each bound by
// name and required compiled; default names "Stage%u". Its context is a
// plain CContext. Archives hold the named collection part as "BaseType".
class CPipeline : public CNamedCollection<CParentComponent> {
public:
  explicit CPipeline(const std::string &name);
  ~CPipeline() override;
  CContextBinding *CreateNamedElementBinding(const std::string &name) override;

private:
  GV_DECLARE_SERIALIZE();
};

// Binds its pipeline as "Parent" and its parameters, optional and only
// defined, by name; default names "Parameter%u". A fixed-function stage
// runs no generated code of its own. Archives hold the named collection
// part as "BaseType", then "FixedFunction".
class CPipelineStage : public CNamedCollection<CParentComponent> {
public:
  class CPipelineStageTable : public CBindingTable {
  public:
    CPipelineStageTable();
    CTypedBinding<CContext, CPipeline> Parent;
  };

  CPipelineStage(const std::string &name, bool fixedFunction = false);
  ~CPipelineStage() override;

  static CPipelineStageTable &GetStaticBindingTable();
  CContext *CreateContext() override;
  CContextBinding *CreateNamedElementBinding(const std::string &name) override;

  bool IsFixedFunction() const { return m_bFixedFunction; }

private:
  GV_DECLARE_SERIALIZE();

  bool m_bFixedFunction;
};

// Learns the stage's position among its pipeline's elements when it
// compiles; the compile fails when the pipeline has no element of the
// stage's name.
class CPipelineStageContext : public CContext {
public:
  bool DoCompile() override;

  // The stored position from ORVCS_COMPILED on; below it the same lookup,
  // 0 without a bound pipeline or an element of the stage's name.
  std::uint32_t GetStageIndex() const;

private:
  bool FindStageIndex(std::uint32_t &index) const;

  std::uint32_t m_nStageIndex = 0;
};

GV_EXPORT_KEY(CPipeline)
GV_EXPORT_KEY(CPipelineStage)

#endif
