// PipelineInput.cpp: what each input kind accepts, and the registration of
// the input template instances.
#include "shader/PipelineInput.h"

#include "shader/ParameterDataSources.h"

#include "render/SamplerValue.h"
#include "render/ThreadIDData.h"

#include "image/RenderTarget.h"

#include "framework/ComponentArchive.h"
#include "framework/DataSource.h"
#include "framework/DataSourceContext.h"

#include "foundation/Value.h"

// Decides which data sources each kind of pipeline input takes and whether the shader setup has to
// set their values when drawing. Depending on the kind, the test looks at the source's component,
// at its current value or at the class of the context itself. CreateDeclaration repeats that test
// before it passes the work to the base class. The registrations at the end cover one template
// instance per kind.
CPipelineInput::CPipelineInput(const std::string &name, bool output,
                               std::int32_t nParameter)
    : CPipelineParameter(name, output, nParameter) {}

CPipelineInput::~CPipelineInput() = default;

template <class Archive>
void CPipelineInput::serialize(Archive &archive,
                               const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType", boost::serialization::base_object<CPipelineParameter>(*this));
}

// This class occurs in archives only as the base part of an instance, so its serialize code is
// instantiated without registering a component.
GV_INSTANTIATE_ARCHIVES(CPipelineInput);

// The type alone rules nothing out; the choice is left to AcceptsDataSource of each kind.
bool CPipelineInputContext::AcceptsType(const CType &) { return true; }

std::unique_ptr<CParameterDeclaration> CPipelineInputContext::CreateDeclaration(
    CDataSourceContext *dataSource, const SIdentifier &identifier,
    std::uint32_t index, CParameterDeclaratorContext *declarator) {
  // A refused source gives a null declaration, and the declarator is then not used.
  if (!AcceptsDataSource(dataSource))
    return nullptr;
  return CPipelineParameterContext::CreateDeclaration(dataSource, identifier,
                                                      index, declarator);
}

bool CDefineInputContext::AcceptsDataSource(CDataSourceContext *dataSource) {
  const auto *source = dynamic_cast<CDataSource *>(SourceComponent(dataSource));
  // Being a CDataSource is not enough; the source must also report itself as a define.
  return source && source->IsDefine();
}
bool CDefineInputContext::IsUniformInput() const { return false; }

bool CConstantInputContext::AcceptsDataSource(CDataSourceContext *dataSource) {
  const CValue *value = dataSource ? dataSource->GetValue() : nullptr;
  // A define with such a value passes here as well as in CDefineInputContext. When a stage has
  // both inputs, GetDirectAvailabilityStages reports the one that comes first in element order.
  return value && value->GetElementType() != ORVSST_VOID;
}
bool CConstantInputContext::IsUniformInput() const { return true; }

bool CSamplerInputContext::AcceptsDataSource(CDataSourceContext *dataSource) {
  // The null check has to come first, since GetValue is called through the pointer. A source
  // without a value fails the cast and is refused.
  return dataSource &&
         dynamic_cast<const CSamplerValue *>(dataSource->GetValue());
}
bool CSamplerInputContext::IsUniformInput() const { return true; }

bool CVertexInputContext::AcceptsDataSource(CDataSourceContext *dataSource) {
  // Here the context's own class decides, not the component behind it; a null source fails the
  // cast.
  return dynamic_cast<CVertexDataContextBase *>(dataSource) != nullptr;
}
bool CVertexInputContext::IsUniformInput() const { return false; }

bool CGeometryStreamInputContext::AcceptsDataSource(
    CDataSourceContext *dataSource) {
  return dynamic_cast<CEmptyGeometryStreamDataBase *>(
             SourceComponent(dataSource)) != nullptr;
}
bool CGeometryStreamInputContext::IsUniformInput() const { return false; }

bool CReadWriteTextureInputContext::AcceptsDataSource(
    CDataSourceContext *dataSource) {
  return dynamic_cast<CReadWriteTextureData *>(SourceComponent(dataSource)) !=
         nullptr;
}
bool CReadWriteTextureInputContext::IsUniformInput() const { return true; }

bool CThreadIDInputContext::AcceptsDataSource(CDataSourceContext *dataSource) {
  return dynamic_cast<CThreadIDData *>(SourceComponent(dataSource)) != nullptr;
}
bool CThreadIDInputContext::IsUniformInput() const { return false; }

// The instances all register under the same name, so it is the archive key, built from the
// context's class name, that tells them apart.
GV_REGISTER_COMPONENT("PipelineInput",
                      CPipelineInputTemplate<CDefineInputContext>);
GV_REGISTER_COMPONENT("PipelineInput",
                      CPipelineInputTemplate<CConstantInputContext>);
GV_REGISTER_COMPONENT("PipelineInput",
                      CPipelineInputTemplate<CSamplerInputContext>);
GV_REGISTER_COMPONENT("PipelineInput",
                      CPipelineInputTemplate<CVertexInputContext>);
GV_REGISTER_COMPONENT("PipelineInput",
                      CPipelineInputTemplate<CGeometryStreamInputContext>);
GV_REGISTER_COMPONENT("PipelineInput",
                      CPipelineInputTemplate<CReadWriteTextureInputContext>);
GV_REGISTER_COMPONENT("PipelineInput",
                      CPipelineInputTemplate<CThreadIDInputContext>);
