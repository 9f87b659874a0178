// PipelineStageParameter.cpp: stage parameters, their declarator lookup,
// the declarations they provide, and their layouts.
#include "shader/PipelineStageParameter.h"

#include "framework/CollectionArchive.h"
#include "framework/DataSourceContext.h"
#include "framework/TypedBinding.h"

#include "foundation/Type.h"

#include <boost/serialization/base_object.hpp>
#include <boost/serialization/nvp.hpp>

// Links a stage parameter to its stage and to one declarator per shading language, and uses those
// links to have a data source declared. ProvideDeclaration is the way in: it checks both contexts'
// states, finds the language's declarator with GetDeclaratorContext, asks the virtual
// AcceptsDataSource, then calls the virtual CreateDeclaration. Both context lookups go the same
// way, from a binding's index in the component's tables to the bound context at that index.
// Whatever is unbound or refused comes out as null, not as an exception.
template class CTypedBinding<CPipelineStageContext, CPipelineStage>;
template class CTypedBinding<CParameterDeclaratorContext, CComponent>;

// Chains onto the component table, so a parameter keeps the bindings common to components and adds
// its stage. The table stores the address of its own member.
CPipelineStageParameter::CPipelineStageParameterTable::
    CPipelineStageParameterTable()
    : CBindingTable(&CComponent::GetStaticBindingTable()),
      Parent("Parent", false, ORVCS_RESOLVED, false) {
  AddBinding(&Parent);
}

CPipelineStageParameter::CPipelineStageParameter(const std::string &name,
                                                 bool output,
                                                 std::int32_t nParameter)
    : CNamedCollection<CParentComponent>(name, "Language"), m_bOutput(output),
      m_nParameter(nParameter) {
  // The shared table becomes the base of this object's table, which leaves the instance table for
  // what differs per object.
  GetInstanceBindingTable().SetBaseTable(&GetStaticBindingTable());
}

CPipelineStageParameter::~CPipelineStageParameter() = default;

CPipelineStageParameter::CPipelineStageParameterTable &
CPipelineStageParameter::GetStaticBindingTable() {
  // Built on the first call and shared by all parameters from then on, so constructors may use it
  // during static initialization.
  static CPipelineStageParameterTable table;
  return table;
}

CContextBinding *
CPipelineStageParameter::CreateNamedElementBinding(const std::string &name) {
  // GetDeclaratorContext casts entry bindings to exactly this type; creating another type here
  // would make that lookup return null.
  return new CTypedBinding<CParameterDeclaratorContext, CComponent>(
      name, true, ORVCS_DEFINED, false);
}

template <class Archive>
void CPipelineStageParameter::serialize(Archive &archive,
                                        const unsigned int /*version*/) {
  // Saving and loading both run through this function, so these names and their order are the
  // archive format.
  archive &boost::serialization::make_nvp(
      "BaseType",
      boost::serialization::base_object<CNamedCollection<CParentComponent>>(
          *this));
  archive &boost::serialization::make_nvp("Output", m_bOutput);
  archive &boost::serialization::make_nvp("nParameter", m_nParameter);
}

GV_INSTANTIATE_ARCHIVES(CPipelineStageParameter);

CPipelineParameter::CPipelineParameter(const std::string &name, bool output,
                                       std::int32_t nParameter)
    : CPipelineStageParameter(name, output, nParameter) {}

CPipelineParameter::~CPipelineParameter() = default;

template <class Archive>
void CPipelineParameter::serialize(Archive &archive,
                                   const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType",
      boost::serialization::base_object<CPipelineStageParameter>(*this));
}

GV_INSTANTIATE_ARCHIVES(CPipelineParameter);

bool CPipelineStageParameterContext::DoCompile() {
  // An unbound Parent gives a null component, the cast keeps it null, and compilation fails. The
  // index found below is not used; only whether the name exists counts.
  const auto *stage = dynamic_cast<const CPipelineStage *>(
      CPipelineStageParameter::GetStaticBindingTable().Parent.GetBoundComponent(
          this));
  std::uint32_t index = 0;
  return stage && stage->FindElementIndex(index, GetComponentName());
}

CPipelineStageContext *CPipelineStageParameterContext::GetStageContext() const {
  // The index comes from the static table and so is the same for every parameter, but the
  // context's vector may still be too short to hold it.
  const std::uint32_t index =
      CPipelineStageParameter::GetStaticBindingTable().Parent.GetIndex();
  const std::vector<CContext *> &bound = GetBoundContexts();
  return index < bound.size()
             ? dynamic_cast<CPipelineStageContext *>(bound[index])
             : nullptr;
}

CParameterDeclaratorContext *
CPipelineStageParameterContext::GetDeclaratorContext(
    const std::string &language) const {
  // A context still in the created state is treated as having no component, so one null test
  // covers that case and a component of another type.
  const auto *parameter = dynamic_cast<const CPipelineStageParameter *>(
      GetState() == ORVCS_CREATED ? nullptr : GetComponent());
  std::uint32_t position = 0;
  if (!parameter || !parameter->FindElementIndex(position, language))
    return nullptr;
  // The position counts named elements, while bound contexts are ordered by binding index. The two
  // need not agree, so the binding is fetched first and asked for its index.
  const auto *binding = dynamic_cast<
      const CTypedBinding<CParameterDeclaratorContext, CComponent> *>(
      parameter->GetEntryBinding(position));
  if (!binding || binding->GetIndex() >= GetBoundContexts().size())
    return nullptr;
  return dynamic_cast<CParameterDeclaratorContext *>(
      GetBoundContexts()[binding->GetIndex()]);
}

std::unique_ptr<CParameterDeclaration>
CPipelineParameterContext::CreateDeclaration(
    CDataSourceContext *dataSource, const SIdentifier &identifier,
    std::uint32_t index, CParameterDeclaratorContext *declarator) {
  if (!declarator)
    return nullptr;
  return declarator->CreateDeclaration(identifier, this, index, dataSource);
}

std::unique_ptr<CParameterDeclaration>
CPipelineParameterContext::ProvideDeclaration(CDataSourceContext *dataSource,
                                              const SIdentifier &identifier,
                                              std::uint32_t index,
                                              const std::string &language) {
  // States are compared by order, so compiled or any later state passes. The null test must
  // precede the data source's state.
  if (GetState() < ORVCS_COMPILED || !dataSource ||
      dataSource->GetState() < ORVCS_COMPILED)
    return nullptr;
  CParameterDeclaratorContext *declarator = GetDeclaratorContext(language);
  // The declarator is tested first, so AcceptsDataSource does not run for a language that has
  // none.
  if (!declarator || !AcceptsDataSource(dataSource))
    return nullptr;
  return CreateDeclaration(dataSource, identifier, index, declarator);
}

CComponent *SourceComponent(const CDataSourceContext *dataSource) {
  return dataSource && dataSource->GetState() != ORVCS_CREATED
             ? dataSource->GetComponent()
             : nullptr;
}

bool AcceptsSourceType(CPipelineStageParameterContext &context,
                       const CDataSourceContext *dataSource) {
  // The type is created for this one question and deleted on return, so AcceptsType must not keep
  // a reference to it.
  std::unique_ptr<CType> type =
      dataSource ? dataSource->CreateValueType() : nullptr;
  return type && context.AcceptsType(*type);
}
