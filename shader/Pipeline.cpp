// Pipeline.cpp: pipelines, stages, the stage index and their layouts.
#include "shader/Pipeline.h"

#include "shader/PipelineStageParameter.h"

#include "framework/CollectionArchive.h"
#include "framework/TypedBinding.h"

#include <boost/serialization/base_object.hpp>
#include <boost/serialization/nvp.hpp>

// Ties a pipeline to its stages and each stage to its parameters through named bindings, and lets
// a stage context find its own position. The pipeline binds its stages by name, while a stage
// reaches back to the pipeline through the static Parent binding. When a stage compiles, its
// context looks up its component name among the pipeline's elements and keeps the index, which
// later calls return without a new lookup.
template class CTypedBinding<CContext, CPipeline>;
template class CTypedBinding<CPipelineStageContext, CComponent>;
template class CTypedBinding<CPipelineStageParameterContext, CComponent>;

CPipeline::CPipeline(const std::string &name)
    : CNamedCollection<CParentComponent>(name, "Stage") {}

CPipeline::~CPipeline() = default;

CContextBinding *CPipeline::CreateNamedElementBinding(const std::string &name) {
  return new CTypedBinding<CPipelineStageContext, CComponent>(
      name, false, ORVCS_COMPILED, false);
}

template <class Archive>
void CPipeline::serialize(Archive &archive, const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType",
      boost::serialization::base_object<CNamedCollection<CParentComponent>>(
          *this));
}

GV_REGISTER_COMPONENT("Pipeline", CPipeline);

// Only the defined state is asked of the pipeline, which itself requires its stages compiled; a
// compiled requirement in both directions would be circular.
CPipelineStage::CPipelineStageTable::CPipelineStageTable()
    : CBindingTable(&CComponent::GetStaticBindingTable()),
      Parent("Parent", false, ORVCS_DEFINED, false) {
  AddBinding(&Parent);
}

CPipelineStage::CPipelineStage(const std::string &name, bool fixedFunction)
    : CNamedCollection<CParentComponent>(name, "Parameter"),
      m_bFixedFunction(fixedFunction) {
  // Chains the table shared by all stages under this instance's own, so that Parent stands beside
  // the bindings of the named parameters.
  GetInstanceBindingTable().SetBaseTable(&GetStaticBindingTable());
}

CPipelineStage::~CPipelineStage() = default;

CPipelineStage::CPipelineStageTable &CPipelineStage::GetStaticBindingTable() {
  static CPipelineStageTable table;
  return table;
}

CContext *CPipelineStage::CreateContext() {
  return new CPipelineStageContext();
}

CContextBinding *
CPipelineStage::CreateNamedElementBinding(const std::string &name) {
  return new CTypedBinding<CPipelineStageParameterContext, CComponent>(
      name, true, ORVCS_DEFINED, false);
}

template <class Archive>
void CPipelineStage::serialize(Archive &archive,
                               const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType",
      boost::serialization::base_object<CNamedCollection<CParentComponent>>(
          *this));
  archive &boost::serialization::make_nvp("FixedFunction", m_bFixedFunction);
}

GV_REGISTER_COMPONENT("PipelineStage", CPipelineStage);

bool CPipelineStageContext::FindStageIndex(std::uint32_t &index) const {
  // Parent is read only from the resolved state on; before that the lookup simply fails.
  if (GetState() < ORVCS_RESOLVED)
    return false;
  // An unbound parent, or one that is no CPipeline, ends as null here and so as a failed lookup.
  const auto *pipeline = dynamic_cast<const CPipeline *>(
      CPipelineStage::GetStaticBindingTable().Parent.GetBoundComponent(this));
  return pipeline && pipeline->FindElementIndex(index, GetComponentName());
}

bool CPipelineStageContext::DoCompile() {
  std::uint32_t index = 0;
  if (!FindStageIndex(index))
    return false;
  m_nStageIndex = index;
  return true;
}

std::uint32_t CPipelineStageContext::GetStageIndex() const {
  if (GetState() >= ORVCS_COMPILED)
    return m_nStageIndex;
  // Not compiled yet, so the position is looked up anew on each call. A result of 0 can mean the
  // first stage or a failed lookup.
  std::uint32_t index = 0;
  return FindStageIndex(index) ? index : 0;
}
