// PipelineDoubles.h: a stage parameter and a declarator that record what
// the pipeline asks of them, vertex data holding a declaration, and helpers
// that build pipeline trees.
#ifndef GV_TESTS_SHADER_FAKES_PIPELINEDOUBLES_H
#define GV_TESTS_SHADER_FAKES_PIPELINEDOUBLES_H

#include "shader/InterpolatorParameter.h"
#include "shader/ParameterDataSources.h"
#include "shader/ParameterDeclarator.h"
#include "shader/Pipeline.h"
#include "shader/PipelineStageParameter.h"

#include "render/SamplerValue.h"

#include "tests/support/ContextTree.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace shaderdoubles {

// One call of CParameterDeclaratorContext::CreateDeclaration.
struct SDeclaratorCall {
  std::string IdentifierName;
  CPipelineStageParameterContext *Parameter;
  std::uint32_t Index;
  CDataSourceContext *DataSource;
};

// A declaration that only knows its language.
class CTestDeclaration : public CParameterDeclaration {
public:
  std::string GetLanguageName() const override { return "HLSL"; }
  std::unique_ptr<CParameterDeclaration> Clone() const override {
    return std::make_unique<CTestDeclaration>();
  }
  int Compare(const CParameterDeclaration &) const override { return 0; }
};

// Records every call in Calls() and answers with a CTestDeclaration.
class CRecordingDeclaratorContext : public CParameterDeclaratorContext {
public:
  static const char *GetClassNameText() {
    return "CRecordingDeclaratorContext";
  }
  std::unique_ptr<CParameterDeclaration> CreateDeclaration(
      const SIdentifier &identifier, CPipelineStageParameterContext *parameter,
      std::uint32_t index, CDataSourceContext *dataSource) override;
  static std::vector<SDeclaratorCall> &Calls();
};

using CRecordingDeclarator =
    CParameterDeclaratorTemplate<CRecordingDeclaratorContext>;

// Vertex data whose context holds a copy of the declaration given, or none,
// and hands out copies of it for its language.
class CTestVertexDataContext : public CVertexDataContextBase {
public:
  explicit CTestVertexDataContext(
      std::unique_ptr<CParameterDeclaration> declaration)
      : m_pDeclaration(std::move(declaration)) {}
  std::unique_ptr<CParameterDeclaration>
  CreateDeclaration(const std::string &language) const override;

private:
  std::unique_ptr<CParameterDeclaration> m_pDeclaration;
};

// Of type float3; each context gets its own copy of the declaration.
class CTestVertexData : public CDataSource {
public:
  explicit CTestVertexData(
      const std::string &name,
      std::unique_ptr<CParameterDeclaration> declaration = nullptr)
      : CDataSource(name), m_pDeclaration(std::move(declaration)) {}
  std::unique_ptr<CType> CreateValueType() const override;
  CContext *CreateContext() override;

private:
  std::unique_ptr<CParameterDeclaration> m_pDeclaration;
};

// A data source with a type of its own, or none, and no value.
class CTypedSource : public CDataSource {
public:
  CTypedSource(const std::string &name, std::unique_ptr<CType> type,
               bool define = false)
      : CDataSource(name), m_pType(std::move(type)), m_bDefine(define) {}
  std::unique_ptr<CType> CreateValueType() const override {
    return m_pType ? m_pType->Clone() : nullptr;
  }
  bool IsDefine() const override { return m_bDefine; }

private:
  std::unique_ptr<CType> m_pType;
  bool m_bDefine;
};

// A sampler of float4 texels: its type is the 2D sampler type
// (SSamplerTexturePair2D) and its value a CSamplerValue without sampler.
class CTestSamplerSource : public CDataSource {
public:
  explicit CTestSamplerSource(const std::string &name) : CDataSource(name) {}
  std::unique_ptr<CType> CreateValueType() const override;
  const CValue *GetValue() const override { return &m_value; }

private:
  CSamplerValue m_value;
};

// An interpolator end of any width and mode; it checks like every other
// kind and accepts geometry streams.
class CTestInterpolator : public CInterpolatorParameter {
public:
  CTestInterpolator(const std::string &name, bool output,
                    std::int32_t nParameter, std::uint32_t nScalar,
                    ORV_INTERPOLATOR_MODE mode)
      : CInterpolatorParameter(name, output, nParameter, nScalar, mode) {}
  CContext *CreateContext() override {
    return new CInterpolatorPostGeometryParameterContext();
  }
};

// Accepts every data source context, and every type, while Accepting.
class CTestParameterContext : public CPipelineParameterContext {
public:
  bool AcceptsDataSource(CDataSourceContext *dataSource) override;
  bool AcceptsType(const CType &) override { return Accepting; }
  static inline bool Accepting = true;
};

class CTestParameter : public CPipelineParameter {
public:
  CTestParameter(const std::string &name, bool output = false,
                 std::int32_t nParameter = -1)
      : CPipelineParameter(name, output, nParameter) {}
  CContext *CreateContext() override { return new CTestParameterContext(); }

private:
  GV_DECLARE_SERIALIZE();
};

// A parameter with an "HLSL" recording declarator.
std::unique_ptr<CTestParameter> MakeParameter(const std::string &name,
                                              bool output = false,
                                              std::int32_t nParameter = -1);
// A pipeline with stages of those names, in that order.
std::unique_ptr<CPipeline> MakePipeline(const std::string &name,
                                        const std::vector<std::string> &stages);
// The shared helpers, under the names the shader tests use.
using testsupport::ChildNames;
using testsupport::ContextOf;

} // namespace shaderdoubles

GV_EXPORT_BUILT_KEY(GetCParameterDeclaratorTemplateTypeName,
                    shaderdoubles::CRecordingDeclarator);
GV_EXPORT_KEY(shaderdoubles::CTestParameter)

#endif
