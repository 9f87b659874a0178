// PipelineOutput.cpp: what each output kind accepts, the vector output,
// and the registration of the outputs.
#include "shader/PipelineOutput.h"

#include "shader/ParameterDataSources.h"

#include "framework/ComponentArchive.h"
#include "framework/DataSource.h"
#include "framework/DataSourceContext.h"
#include "framework/TypedBinding.h"

#include "foundation/ReadWriteTextureType.h"
#include "foundation/VectorType.h"

// Decides which data sources each kind of pipeline output takes. The vector and read-write texture
// outputs judge by type through AcceptsSourceType, the thread group size output needs a define of
// one exact type, and the groupshared output goes by the class of the source's component. The
// vector output keeps its limits, a scalar type and a range of scalar counts, in the component,
// where they are archived, and its context reads them from there at each query.
template class CTypedBinding<CPipelineOutputContext, CComponent>;

// Adds up the sizes of the type's registers, so a type of four registers with four scalars each
// counts 16, and a type without registers counts 0.
std::uint32_t GetScalarCount(const CType &type) {
  const std::int32_t registers = type.GetRegisterCount();
  std::uint32_t count = 0;
  for (std::int32_t i = 0; i < registers; ++i)
    count += type.GetRegisterSize(static_cast<std::uint32_t>(i));
  return count;
}

CPipelineOutput::CPipelineOutput(const std::string &name, bool output,
                                 std::int32_t nParameter)
    : CPipelineParameter(name, output, nParameter) {}

CPipelineOutput::~CPipelineOutput() = default;

template <class Archive>
void CPipelineOutput::serialize(Archive &archive,
                                const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType", boost::serialization::base_object<CPipelineParameter>(*this));
}

GV_INSTANTIATE_ARCHIVES(CPipelineOutput);

// The output flag is not offered to the caller but fixed at false for the base class.
CPipelineVectorOutput::CPipelineVectorOutput(const std::string &name,
                                             std::int32_t nParameter,
                                             ORV_SHADER_SCALAR_TYPE scalarType,
                                             std::uint32_t nMinScalar,
                                             std::uint32_t nMaxScalar)
    : CPipelineOutput(name, false, nParameter), m_ScalarType(scalarType),
      m_nMinScalar(nMinScalar), m_nMaxScalar(nMaxScalar) {}

CPipelineVectorOutput::~CPipelineVectorOutput() = default;

CContext *CPipelineVectorOutput::CreateContext() {
  return new CPipelineVectorOutputContext();
}

template <class Archive>
void CPipelineVectorOutput::serialize(Archive &archive,
                                      const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType", boost::serialization::base_object<CPipelineOutput>(*this));
  // The enum travels through a std::int32_t, so the archived width does not depend on the enum's
  // underlying type.
  std::int32_t scalarType = static_cast<std::int32_t>(m_ScalarType);
  archive &boost::serialization::make_nvp("ScalarType", scalarType);
  // Only loading changes the local copy, so only then is it written back to the member; this has
  // to follow the archive call above.
  if constexpr (Archive::is_loading::value)
    m_ScalarType = static_cast<ORV_SHADER_SCALAR_TYPE>(scalarType);
  archive &boost::serialization::make_nvp("nMinScalar", m_nMinScalar);
  archive &boost::serialization::make_nvp("nMaxScalar", m_nMaxScalar);
}

GV_REGISTER_COMPONENT("PipelineVectorOutput", CPipelineVectorOutput);

bool CPipelineVectorOutputContext::AcceptsDataSource(
    CDataSourceContext *dataSource) {
  return AcceptsSourceType(*this, dataSource);
}

bool CPipelineVectorOutputContext::AcceptsType(const CType &type) {
  // In the created state the component is not asked for, and the null leads to refusing every
  // type.
  const auto *output = dynamic_cast<const CPipelineVectorOutput *>(
      GetState() == ORVCS_CREATED ? nullptr : GetComponent());
  if (!output)
    return false;
  // Stored values above void mean any scalar type too.
  const bool anyScalar = output->GetScalarType() >= ORVSST_VOID;
  if (!anyScalar && output->GetScalarType() != type.GetScalarType())
    return false;
  const std::uint32_t count = GetScalarCount(type);
  // Both limits are inclusive. With a minimum of 1 and a maximum of 4, a three-scalar vector
  // passes, while a type of 16 scalars is refused.
  return count >= output->GetMinScalarCount() &&
         count <= output->GetMaxScalarCount();
}

bool CReadWriteTextureOutputContext::AcceptsDataSource(
    CDataSourceContext *dataSource) {
  return AcceptsSourceType(*this, dataSource);
}

bool CReadWriteTextureOutputContext::AcceptsType(const CType &type) {
  // The class of the type is the whole test; its element type and dimensions are not compared.
  return dynamic_cast<const CReadWriteTextureType *>(&type) != nullptr;
}

bool CThreadGroupSizeOutputContext::AcceptsDataSource(
    CDataSourceContext *dataSource) {
  const auto *source = dynamic_cast<CDataSource *>(SourceComponent(dataSource));
  // A thread group size must be known when the shader is compiled, so a source whose value can
  // change at run time does not qualify.
  if (!source || !source->IsDefine())
    return false;
  // The type is a new object owned here and released on return; a source that gives none is
  // refused.
  std::unique_ptr<CType> type = source->CreateValueType();
  return type && AcceptsType(*type);
}

bool CThreadGroupSizeOutputContext::AcceptsType(const CType &type) {
  // The wanted type is three unsigned integers. The call requires the variable less, but only the
  // returned result decides.
  const CVectorType uint3(3, ORVSST_UINT);
  bool less = false;
  return CompareTypes(type, less, uint3);
}

bool CGroupsharedDataOutputContext::AcceptsDataSource(
    CDataSourceContext *dataSource) {
  // The component's class settles it, which is why AcceptsType below can let every type pass.
  return dynamic_cast<CGroupsharedData *>(SourceComponent(dataSource)) !=
         nullptr;
}

bool CGroupsharedDataOutputContext::AcceptsType(const CType &) { return true; }

// These template instances share one component name, whereas the vector output is a class of its
// own with its own name.
GV_REGISTER_COMPONENT("PipelineOutput",
                      CPipelineOutputTemplate<CGroupsharedDataOutputContext>);
GV_REGISTER_COMPONENT("PipelineOutput",
                      CPipelineOutputTemplate<CThreadGroupSizeOutputContext>);
GV_REGISTER_COMPONENT("PipelineOutput",
                      CPipelineOutputTemplate<CReadWriteTextureOutputContext>);
