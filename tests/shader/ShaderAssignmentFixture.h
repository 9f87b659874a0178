// ShaderAssignmentFixture.h: a small engine tree for tests of shader
// outputs: a test device with the default pipelines, a shader manager, a
// shader pack holding data sources, function instances and shader outputs,
// a library of function definitions written in HLSL, and a builder of
// custom pipelines.
#ifndef GV_TESTS_SHADER_SHADERASSIGNMENTFIXTURE_H
#define GV_TESTS_SHADER_SHADERASSIGNMENTFIXTURE_H

#include "shader/InterpolatorParameter.h"
#include "shader/Pipeline.h"
#include "shader/PipelineInput.h"
#include "shader/SetupValueTable.h"
#include "shader/ShaderDescription.h"
#include "shader/ShaderManager.h"
#include "shader/ShaderPack.h"
#include "shader/StageAssignment.h"

#include "render/ShaderOutput.h"

#include "function/CPUFunction.h"
#include "function/Function.h"
#include "function/FunctionDefinition.h"

#include "framework/Constant.h"
#include "framework/Define.h"
#include "framework/PlainParentComponent.h"
#include "framework/Root.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class CShaderOutputCollection;

namespace shaderfixture {

typedef CScalarValue<4> CFloat;
typedef CVectorValue<4, 4> CFloat4;

// A shader manager context that makes no shader setups.
class CTestShaderManagerContext : public CShaderManagerContext {
public:
  std::unique_ptr<CShaderSetup> CreateShader(CShaderOutputContext *) override {
    return nullptr;
  }
};

// A shader manager for "HLSL" whose context is a CTestShaderManagerContext.
class CTestShaderManager : public CShaderManager {
public:
  explicit CTestShaderManager(const std::string &name)
      : CShaderManager(name, "HLSL") {}
  CContext *CreateContext() override { return new CTestShaderManagerContext(); }
};

// The CPU implementation r = 2 x of a definition "out float r, float x".
class CTwiceFunction : public CCPUFunction {
public:
  CTwiceFunction() { EndParameterRegistration(); }
  void Evaluate() override { r = CFloat(2.0f * x->Get()); }

  P<CFloat> r;
  P<CFloat const> x;
};

// A receiving vector interpolator whose context accepts no data source:
// the sending end of a pair still accepts what its type allows.
class CRefusingInterpolatorParameter : public CInterpolatorVectorParameter {
public:
  explicit CRefusingInterpolatorParameter(const std::string &name)
      : CInterpolatorVectorParameter(name, false, -1, ORVIM_PACKED) {}
  CContext *CreateContext() override;
};

// Builds a pipeline of stages in the order they are added; each stage's
// parameters become its elements in the order they are added. Every
// parameter gets its "HLSL" declarator as the default pipelines give it.
class CPipelineBuilder {
public:
  explicit CPipelineBuilder(const std::string &name);
  ~CPipelineBuilder();

  // A programmable stage with the inputs "Define", "Constant" and "Sampler"
  // (withInputs), or without any parameter; a fixed-function one when asked.
  CPipelineBuilder &Stage(const std::string &name, bool withInputs = true,
                          bool fixedFunction = false);
  // The vertex-data input "Vertex" of the stage.
  CPipelineBuilder &VertexInput(const std::string &stage);
  // A constant input of the stage for that many data sources, with its
  // "HLSL" declarator unless undeclared.
  CPipelineBuilder &ConstantInput(const std::string &stage,
                                  const std::string &name,
                                  std::int32_t nParameter,
                                  bool declared = true);
  // An input of the context class T with its "HLSL" declarator of the
  // context class D.
  template <class T, class D>
  CPipelineBuilder &Input(const std::string &stage, const std::string &name,
                          std::int32_t nParameter) {
    auto input =
        std::make_unique<CPipelineInputTemplate<T>>(name, false, nParameter);
    input->AddNamedChild(
        std::make_unique<CParameterDeclaratorTemplate<D>>("HLSL"));
    Find(stage).AddNamedChild(std::move(input));
    return *this;
  }
  // A vector output of the stage taking 1 to 4 scalars of any type, with
  // its "HLSL" declarator unless undeclared.
  CPipelineBuilder &Output(const std::string &stage, const std::string &name,
                           std::int32_t nParameter = -1, bool declared = true);
  // A vector interpolator of the mode: "To" + to in the stage from and
  // "From" + from in the stage to, each the other's endpoint. A refusing
  // one receives through a CRefusingInterpolatorParameter (packed).
  CPipelineBuilder &Interpolator(const std::string &from, const std::string &to,
                                 bool refusing = false,
                                 ORV_INTERPOLATOR_MODE mode = ORVIM_PACKED);
  // The pipeline; the builder is empty afterwards.
  std::unique_ptr<CPipeline> Build();

private:
  CPipelineStage &Find(const std::string &stage);

  std::string m_name;
  std::vector<std::unique_ptr<CPipelineStage>> m_vStage;
};

// A stage record summed up as texts, each list in its order: function
// context paths, inputs as parameter name + " " + data source path, and
// outputs as pipeline output name + "[" + index + "] " + data source path.
struct SStageSummary {
  std::vector<std::string> Functions;
  std::vector<std::string> PipelineInputs;
  std::vector<std::string> InterpolatedInputs;
  std::vector<std::string> Outputs;
  bool operator==(const SStageSummary &other) const = default;
};

std::ostream &operator<<(std::ostream &stream, const SStageSummary &summary);

SStageSummary Summarize(const SStageAssignment &record);

// The tree, built in SetUp inside one update scope:
//   /Engine/Window, /Engine/Device    AddDevice(): a test device with
//                                     the default pipelines
//   /Engine/ShaderManager             CreateShaderManager() on the device
//   /Engine/Pipelines                 custom pipelines (AddPipeline)
//   /Definition/Function/Lib          definitions (AddDefinition); "Twice"
//                                     carries CTwiceFunction
//   /Shader                           the pack: data sources, functions and
//                                     ShaderOutputCollection with outputs
// Data source paths given to the helpers are relative to the pack. An
// input left unbound is looked up by its name among the pack's children
// too, so data sources should not share names with parameters.
// The helpers are public, so that tables of cases can call them.
class ShaderAssignmentFixture : public ::testing::Test {
public:
  static constexpr const char *kSimplePipeline =
      "/Engine/Device/ShaderPipeline/SimpleShaderPipeline";
  static constexpr const char *kGeometryPipeline =
      "/Engine/Device/ShaderPipeline/GeometryShaderPipeline";

  void SetUp() override;
  // The component "/Engine/ShaderManager" without its "Device" reference,
  // which SetUp adds: a CTestShaderManager here.
  virtual std::unique_ptr<CShaderManager> CreateShaderManager();
  // Adds "/Engine/Device" (with what it needs beside it under /Engine),
  // inside SetUp's update scope: a test device with its window here.
  virtual void AddDevice();

  // Adds to Lib a definition of the HLSL function; a non-empty stage gives
  // the definition a stage setting.
  CFunctionDefinition *AddDefinition(const std::string &name,
                                     const std::string &returnType,
                                     const std::string &parameterText,
                                     const std::string &body = "",
                                     const std::string &stage = "");
  // Adds to the pack the instance of Lib/<definition> named name, its
  // inputs bound to the data sources at the paths (relative to the pack);
  // a non-empty earliest stage adds an instance stage setting.
  CFunction *AddFunction(const std::string &name, const std::string &definition,
                         const std::map<std::string, std::string> &inputs = {},
                         const std::string &earliestStage = "");
  // Adds the data source to the pack.
  template <class T> T *AddSource(std::unique_ptr<T> source) {
    T *raw = source.get();
    pack->AddChild(std::move(source));
    return raw;
  }
  CConstant<CFloat> *AddFloatConstant(const std::string &name, float value);
  CConstant<CFloat4> *AddFloat4Constant(const std::string &name);
  CDefine<CFloat> *AddFloatDefine(const std::string &name, float value);
  // Vertex data of type float3 holding the HLSL declaration that the
  // Direct3D 11 vertex format makes: suffix ":" + semantic, section
  // "ParameterList".
  CDataSource *AddVertexData(const std::string &name,
                             const std::string &semantic);
  // The definitions and data sources most cases share: Shade (out float4
  // Color, float3 Point, float4 Tint), Scale (out float4 Result, float4
  // Value, float Factor), Emit (out float4 Color, inout
  // TriangleStream<float4> Stream), the float constant K, the float4
  // constant K4, the define D, the vertex data Position and the geometry
  // stream S.
  void AddSharedSources();
  // Adds the pipeline under /Engine/Pipelines; its absolute path.
  std::string AddPipeline(std::unique_ptr<CPipeline> pipeline);
  // A shader output of the pack on the pipeline at the path (absolute, or
  // relative to the output).
  CShaderOutput *AddOutput(const std::string &name,
                           const std::string &pipeline = "ShaderPack/Pipeline");
  // Connects the data source (relative to the pack) to the pipeline output
  // (relative to the pipeline) under the index.
  static void Connect(CShaderOutput *output, const std::string &pipelineOutput,
                      const std::string &source, std::int32_t index = 0);

  // The context at the absolute path.
  CContext *At(const std::string &path);
  CShaderOutputContext *OutputContext(CShaderOutput *output);
  // Compiles the output's context (throws its compile failure) and builds
  // its assignment.
  SPipelineAssignment Assign(CShaderOutput *output);
  // The causes of the failed assignment; "" when it succeeds.
  std::string AssignmentFailure(CShaderOutput *output);
  // Compiles the output's context and describes its shader in "HLSL",
  // filling the values.
  std::unique_ptr<SShaderDescription> Describe(CShaderOutput *output,
                                               SSetupValueTable &values);
  // The causes of the failed description; "" when it succeeds.
  std::string DescriptionFailure(CShaderOutput *output);
  // The summaries of the output's stages by stage name.
  std::map<std::string, SStageSummary> SummarizeStages(CShaderOutput *output);

  CRoot root{"Root"};
  CPlainParentComponent *engine = nullptr;
  CPlainParentComponent *pipelines = nullptr;
  CPlainParentComponent *library = nullptr;
  CShaderPack *pack = nullptr;
  CShaderOutputCollection *outputs = nullptr;
};

} // namespace shaderfixture

#endif
