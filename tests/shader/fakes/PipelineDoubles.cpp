// PipelineDoubles.cpp: the recording doubles and their registration.
#include "tests/shader/fakes/PipelineDoubles.h"

#include "framework/ComponentArchive.h"
#include "framework/DataSourceContext.h"

#include "foundation/SamplerType.h"
#include "foundation/VectorType.h"

namespace shaderdoubles {

// Logs the call first, then answers with a fresh CTestDeclaration whatever the arguments were. The
// two contexts are kept as bare pointers, so an entry's pointers can be compared later but
// followed just while those contexts live.
std::unique_ptr<CParameterDeclaration>
CRecordingDeclaratorContext::CreateDeclaration(
    const SIdentifier &identifier, CPipelineStageParameterContext *parameter,
    std::uint32_t index, CDataSourceContext *dataSource) {
  Calls().push_back({identifier.Name, parameter, index, dataSource});
  return std::make_unique<CTestDeclaration>();
}

// The list is a function-local static, so all contexts of the process share it and nothing here
// empties it. A test that counts calls has to clear it first, which the non-const reference
// allows.
std::vector<SDeclaratorCall> &CRecordingDeclaratorContext::Calls() {
  static std::vector<SDeclaratorCall> calls;
  return calls;
}

std::unique_ptr<CParameterDeclaration>
CTestVertexDataContext::CreateDeclaration(const std::string &language) const {
  // A missing declaration and a foreign language look the same to the caller: with a
  // CTestDeclaration held, "HLSL" gets a copy and "GLSL" gets null.
  if (!m_pDeclaration || m_pDeclaration->GetLanguageName() != language)
    return nullptr;
  return m_pDeclaration->Clone();
}

std::unique_ptr<CType> CTestVertexData::CreateValueType() const {
  return std::make_unique<CVectorType>(3, ORVSST_FLOAT);
}

std::unique_ptr<CType> CTestSamplerSource::CreateValueType() const {
  return std::make_unique<C2DSamplerType>(CVectorType(4, ORVSST_FLOAT), 0);
}

CContext *CTestVertexData::CreateContext() {
  // Cloning leaves m_pDeclaration in place, so a second context gets its declaration too.
  return new CTestVertexDataContext(m_pDeclaration ? m_pDeclaration->Clone()
                                                   : nullptr);
}

bool CTestParameterContext::AcceptsDataSource(CDataSourceContext *dataSource) {
  // Accepting is static, so clearing it affects every context, AcceptsType included, until it is
  // set again. A null data source is refused either way.
  return Accepting && dataSource;
}

template <class Archive>
void CTestParameter::serialize(Archive &archive, const unsigned int) {
  // The class has no fields of its own, so the base part is all there is to archive.
  archive &boost::serialization::make_nvp(
      "BaseType", boost::serialization::base_object<CPipelineParameter>(*this));
}

std::unique_ptr<CTestParameter>
MakeParameter(const std::string &name, bool output, std::int32_t nParameter) {
  auto parameter = std::make_unique<CTestParameter>(name, output, nParameter);
  parameter->AddNamedChild(std::make_unique<CRecordingDeclarator>("HLSL"));
  return parameter;
}

std::unique_ptr<CPipeline>
MakePipeline(const std::string &name, const std::vector<std::string> &stages) {
  auto pipeline = std::make_unique<CPipeline>(name);
  for (const std::string &stage : stages)
    pipeline->AddNamedChild(std::make_unique<CPipelineStage>(stage));
  return pipeline;
}

} // namespace shaderdoubles

GV_REGISTER_COMPONENT("ParameterDeclarator",
                      shaderdoubles::CRecordingDeclarator);
GV_REGISTER_COMPONENT("Parameter", shaderdoubles::CTestParameter);
