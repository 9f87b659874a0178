// ShaderAssignmentFixture.cpp: the tree of the shader output tests, the
// pipeline builder and the summaries of stage records.
#include "tests/shader/ShaderAssignmentFixture.h"

#include "shader/DeclaratorContextHLSL.h"
#include "shader/DefaultShaderPipelines.h"
#include "shader/OutputDeclaratorHLSL.h"
#include "shader/ParameterDeclarationHLSL.h"
#include "shader/PipelineInput.h"
#include "shader/PipelineOutput.h"
#include "shader/ShaderOutputCollection.h"

#include "geometry/EmptyGeometryStreamData.h"

#include "function/FunctionCodeHLSL.h"
#include "function/FunctionContext.h"

#include "framework/DefinitionParentComponent.h"
#include "framework/UpdateManager.h"

#include "foundation/CausalException.h"
#include "foundation/GeometryStreamType.h"
#include "foundation/VectorType.h"

#include "tests/shader/fakes/PipelineDoubles.h"
#include "tests/shader/fakes/ShaderDeviceDoubles.h"
#include "tests/support/ContextTree.h"

#include <ostream>

namespace shaderfixture {

namespace {

// Refuses every source, null included, and otherwise behaves like a normal interpolator context.
// Tests can thus have an interpolator between two stages that carries no data.
class CRefusingInterpolatorContext
    : public CInterpolatorVectorParameterContext {
public:
  bool AcceptsDataSource(CDataSourceContext *) override { return false; }
};

// The declarator is named "HLSL" because declarators are looked up by language, and Describe()
// asks for that same name.
template <class T> std::unique_ptr<CParentComponent> TemplateDeclarator() {
  return std::make_unique<CParameterDeclaratorTemplate<T>>("HLSL");
}

// Takes over both objects and hands the parameter back, so a declared parameter can be built
// within one call. The type P is kept, so no cast is needed afterwards.
template <class P>
std::unique_ptr<P> Declared(std::unique_ptr<P> parameter,
                            std::unique_ptr<CParentComponent> declarator) {
  parameter->AddNamedChild(std::move(declarator));
  return parameter;
}

// A null context becomes visible text, so a missing source shows up in a comparison instead of
// crashing the summary.
std::string PathOf(const CContext *context) {
  return context ? context->GetPathString() : std::string("(none)");
}

// Each entry is the parameter name, a space and the path of its source. A parameter Vertex fed
// from /A/B gives "Vertex /A/B", and a missing part is written as "(none)".
std::vector<std::string> SummarizeInputs(const std::vector<SStageInput> &list) {
  std::vector<std::string> texts;
  for (const SStageInput &input : list)
    texts.push_back(
        (input.pParameter ? input.pParameter->GetComponentName() : "(none)") +
        " " + PathOf(input.pDataSource));
  return texts;
}

// Writes one titled list with each entry in braces, so entries that contain spaces can still be
// told apart.
void WriteList(std::ostream &stream, const char *title,
               const std::vector<std::string> &list) {
  stream << title << ":";
  for (const std::string &text : list)
    stream << " {" << text << "}";
  stream << "; ";
}

} // namespace

// This is how the refusing behaviour gets in: the component is an ordinary interpolator parameter
// to its surroundings, and only the context it creates differs.
CContext *CRefusingInterpolatorParameter::CreateContext() {
  return new CRefusingInterpolatorContext();
}

CPipelineBuilder::CPipelineBuilder(const std::string &name) : m_name(name) {}

CPipelineBuilder::~CPipelineBuilder() = default;

// Returns the first stage of that name. The reference stays valid when more stages are added,
// because the list holds pointers and the stages themselves do not move.
CPipelineStage &CPipelineBuilder::Find(const std::string &stage) {
  for (const std::unique_ptr<CPipelineStage> &entry : m_vStage)
    if (entry->GetName() == stage)
      return *entry;
  ADD_FAILURE() << "no stage " << stage;
  // A missing stage is reported as a test failure and then added, so the caller still gets a
  // usable reference. The second search finds the new entry, so the recursion ends after one step.
  return Stage(stage, false).Find(stage);
}

// With withInputs set, the stage comes from AddPipelineStage(), which gets only the name, so
// fixedFunction has no effect then. The order of these calls becomes the order of the stages in
// the pipeline.
CPipelineBuilder &CPipelineBuilder::Stage(const std::string &name,
                                          bool withInputs, bool fixedFunction) {
  m_vStage.push_back(
      withInputs ? AddPipelineStage(name)
                 : std::make_unique<CPipelineStage>(name, fixedFunction));
  return *this;
}

CPipelineBuilder &CPipelineBuilder::ConstantInput(const std::string &stage,
                                                  const std::string &name,
                                                  std::int32_t nParameter,
                                                  bool declared) {
  auto input = std::make_unique<CPipelineInputTemplate<CConstantInputContext>>(
      name, false, nParameter);
  // Without a declarator the parameter still exists and can take sources, but no HLSL declaration
  // can be found for it. Tests use this to reach the case of an undeclared input.
  if (declared)
    input->AddNamedChild(
        TemplateDeclarator<CConstantBufferDeclaratorContextHLSL>());
  Find(stage).AddNamedChild(std::move(input));
  return *this;
}

// The parameter is always named "Vertex", has the count -1 and is declared, so a test has nothing
// to choose but the stage.
CPipelineBuilder &CPipelineBuilder::VertexInput(const std::string &stage) {
  Find(stage).AddNamedChild(
      Declared(std::make_unique<CPipelineInputTemplate<CVertexInputContext>>(
                   "Vertex", false, -1),
               TemplateDeclarator<CVertexDataDeclaratorContextHLSL>()));
  return *this;
}

CPipelineBuilder &CPipelineBuilder::Output(const std::string &stage,
                                           const std::string &name,
                                           std::int32_t nParameter,
                                           bool declared) {
  // ORVSST_VOID with the limits 1 and 4 leaves the scalar type open, so the output takes anything
  // from a single scalar to a vector of four.
  auto output = std::make_unique<CPipelineVectorOutput>(name, nParameter,
                                                        ORVSST_VOID, 1, 4);
  if (declared)
    output->AddNamedChild(
        std::make_unique<COutputDeclaratorHLSL>("HLSL", "SV_TARGET"));
  Find(stage).AddNamedChild(std::move(output));
  return *this;
}

// Creates a pair of parameters that point at each other. From Vertex to Fragment, the stage Vertex
// gets "ToFragment" and the stage Fragment gets "FromVertex". Both stages must have been added
// before.
CPipelineBuilder &CPipelineBuilder::Interpolator(const std::string &from,
                                                 const std::string &to,
                                                 bool refusing,
                                                 ORV_INTERPOLATOR_MODE mode) {
  std::unique_ptr<CInterpolatorVectorParameter> sending =
      std::make_unique<CInterpolatorVectorParameter>("To" + to, true, -1, mode);
  // The refusing variant is built from its name alone, so the mode passed to this method reaches
  // only the sending side in that case.
  std::unique_ptr<CInterpolatorVectorParameter> receiving =
      refusing ? std::make_unique<CRefusingInterpolatorParameter>("From" + from)
               : std::make_unique<CInterpolatorVectorParameter>(
                     "From" + from, false, -1, mode);
  // The first Parent leads from the parameter to its stage, the second to the pipeline. For Vertex
  // to Fragment the path is "Parent/Parent/Fragment/FromVertex". Both names are formed by the same
  // rule as above, so a change to one must be made to the other.
  sending->AddReferenceString("Endpoint",
                              "Parent/Parent/" + to + "/From" + from);
  receiving->AddReferenceString("Endpoint",
                                "Parent/Parent/" + from + "/To" + to);
  // The references are set before this point because the moves give the parameters away and leave
  // the local pointers empty.
  Find(from).AddNamedChild(
      Declared(std::move(sending),
               TemplateDeclarator<CInterpolatorDeclaratorContextHLSL>()));
  Find(to).AddNamedChild(
      Declared(std::move(receiving),
               TemplateDeclarator<CInterpolatorDeclaratorContextHLSL>()));
  return *this;
}

// Hands the stages to a new pipeline in the order they were added. The builder is empty
// afterwards, so a second call gives a pipeline without stages.
std::unique_ptr<CPipeline> CPipelineBuilder::Build() {
  auto pipeline = std::make_unique<CPipeline>(m_name);
  for (std::unique_ptr<CPipelineStage> &stage : m_vStage)
    pipeline->AddNamedChild(std::move(stage));
  // The moved entries are null pointers by now. They must go, since Find() reads the name of each
  // entry.
  m_vStage.clear();
  return pipeline;
}

// Turns the pointers of a record into names and paths, so a test can write the expected result as
// plain text and compare whole stages.
SStageSummary Summarize(const SStageAssignment &record) {
  SStageSummary summary;
  for (const CFunctionContext *function : record.vpFunction)
    summary.Functions.push_back(PathOf(function));
  summary.PipelineInputs = SummarizeInputs(record.vPipelineInput);
  summary.InterpolatedInputs = SummarizeInputs(record.vInterpolatedInput);
  // An output entry also carries its index in brackets: index 1 of Color fed from /A/B gives
  // "Color[1] /A/B". This keeps several values of one output apart.
  for (const SStageOutput &output : record.vOutput)
    summary.Outputs.push_back((output.pPipelineOutput
                                   ? output.pPipelineOutput->GetComponentName()
                                   : "(none)") +
                              "[" + std::to_string(output.ParameterIndex) +
                              "] " + PathOf(output.pDataSource));
  return summary;
}

// GoogleTest uses this operator to print a summary when a comparison fails.
std::ostream &operator<<(std::ostream &stream, const SStageSummary &summary) {
  WriteList(stream, "Functions", summary.Functions);
  WriteList(stream, "PipelineInputs", summary.PipelineInputs);
  WriteList(stream, "InterpolatedInputs", summary.InterpolatedInputs);
  WriteList(stream, "Outputs", summary.Outputs);
  return stream;
}

// Builds the fixed paths that the helpers below write into their references: /Engine/Pipelines,
// /Definition/Function/Lib and /Shader. Renaming a component here breaks those helpers. The update
// scope lasts until the whole tree stands.
void ShaderAssignmentFixture::SetUp() {
  CUpdateScope scope;
  engine = testsupport::AddChildTo(
      root, std::make_unique<CPlainParentComponent>("Engine"));
  // Needs the engine component, as the device is added under it. The manager then refers to the
  // device by the path /Engine/Device.
  AddDevice();
  std::unique_ptr<CShaderManager> manager = CreateShaderManager();
  manager->AddReferenceString("Device", "/Engine/Device");
  engine->AddChild(std::move(manager));
  pipelines = testsupport::AddChildTo(
      *engine, std::make_unique<CPlainParentComponent>("Pipelines"));

  auto *definitions = testsupport::AddChildTo(
      root, std::make_unique<CDefinitionParentComponent>("Definition"));
  auto *functions = testsupport::AddChildTo(
      *definitions, std::make_unique<CPlainParentComponent>("Function"));
  library = testsupport::AddChildTo(
      *functions, std::make_unique<CPlainParentComponent>("Lib"));
  // Needs the library component created just above. This is the only definition of the fixture
  // that gets a CPU implementation; those of AddSharedSources() have HLSL text alone.
  AddDefinition("Twice", "void", "out float r, float x")
      ->SetCPUImplementation(CCPUFunction::Create<CTwiceFunction>());

  pack = testsupport::AddChildTo(root, std::make_unique<CShaderPack>("Shader"));
  outputs = testsupport::AddChildTo(
      *pack,
      std::make_unique<CShaderOutputCollection>("ShaderOutputCollection"));
}

std::unique_ptr<CShaderManager> ShaderAssignmentFixture::CreateShaderManager() {
  return std::make_unique<CTestShaderManager>("ShaderManager");
}

void ShaderAssignmentFixture::AddDevice() {
  shaderdoubles::AddTestDevice(*engine);
}

CFunctionDefinition *ShaderAssignmentFixture::AddDefinition(
    const std::string &name, const std::string &returnType,
    const std::string &parameterText, const std::string &body,
    const std::string &stage) {
  auto code = std::make_unique<CFunctionCodeHLSL>(name, returnType,
                                                  parameterText, body, nullptr);
  // Checked here because the code object is moved into the definition in the next statement. An
  // invalid signature fails the test under its name, but the definition is still added.
  EXPECT_TRUE(code->IsValid()) << name;
  return testsupport::AddChildTo(
      *library,
      std::make_unique<CFunctionDefinition>(std::move(code), name, stage));
}

// The map goes from an input name to the name of a source. The function is a child of the pack, so
// "Parent/" and the source name lead to a sibling: the source "K" becomes "Parent/K".
CFunction *ShaderAssignmentFixture::AddFunction(
    const std::string &name, const std::string &definition,
    const std::map<std::string, std::string> &inputs,
    const std::string &earliestStage) {
  CUpdateScope scope;
  auto function = std::make_unique<CFunction>(
      CComponentPath("/Definition/Function/Lib/" + definition), name);
  for (const auto &[input, source] : inputs)
    function->AddReferenceString(input, "Parent/" + source);
  // An empty stage name means that the function gets no stage setting at all.
  if (!earliestStage.empty())
    AddStageSetting(*function, earliestStage);
  return testsupport::AddChildTo(*pack, std::move(function));
}

CConstant<CFloat> *
ShaderAssignmentFixture::AddFloatConstant(const std::string &name,
                                          float value) {
  return AddSource(std::make_unique<CConstant<CFloat>>(name, CFloat(value)));
}

CConstant<CFloat4> *
ShaderAssignmentFixture::AddFloat4Constant(const std::string &name) {
  return AddSource(std::make_unique<CConstant<CFloat4>>(name));
}

CDefine<CFloat> *
ShaderAssignmentFixture::AddFloatDefine(const std::string &name, float value) {
  return AddSource(std::make_unique<CDefine<CFloat>>(name, CFloat(value)));
}

// The semantic is given without its colon: "POSITION0" is passed on as ":POSITION0", the form in
// which HLSL writes it after a parameter.
CDataSource *
ShaderAssignmentFixture::AddVertexData(const std::string &name,
                                       const std::string &semantic) {
  return AddSource(std::make_unique<shaderdoubles::CTestVertexData>(
      name, std::make_unique<CParameterDeclarationHLSL>("", ":" + semantic,
                                                        "ParameterList")));
}

// Optional for a test, unlike SetUp(). In Shade and Scale only the output lacks a default value in
// the signature, so a test can connect just the inputs it is about.
void ShaderAssignmentFixture::AddSharedSources() {
  CUpdateScope scope;
  AddDefinition("Shade", "void",
                "out float4 Color, float3 Point = float3(0, 0, 0), "
                "float4 Tint = float4(1, 1, 1, 1)");
  AddDefinition("Scale", "void",
                "out float4 Result, float4 Value = float4(1, 1, 1, 1), "
                "float Factor = 1.0f");
  // Takes its stream as an inout parameter of float4 elements, which is the element type of the
  // stream source added at the end of this method.
  AddDefinition("Emit", "void",
                "out float4 Color, inout TriangleStream<float4> Stream");
  AddFloatConstant("K", 2.0f);
  AddFloat4Constant("K4");
  AddFloatDefine("D", 3.0f);
  AddVertexData("Position", "POSITION0");
  AddSource(std::make_unique<CEmptyGeometryStreamData>(
      "S",
      CGeometryStreamType(std::make_unique<CVectorType>(4, ORVSST_FLOAT), 2)));
}

std::string
ShaderAssignmentFixture::AddPipeline(std::unique_ptr<CPipeline> pipeline) {
  // The path is put together before the move, since the pipeline pointer is empty afterwards. The
  // result is what AddOutput() expects as its pipeline.
  const std::string path = "/Engine/Pipelines/" + pipeline->GetName();
  pipelines->AddChild(std::move(pipeline));
  return path;
}

CShaderOutput *ShaderAssignmentFixture::AddOutput(const std::string &name,
                                                  const std::string &pipeline) {
  // Seen from the output, the two Parent steps lead through the collection to the shader pack. The
  // three empty paths are left unset, and the last one names the pipeline.
  auto output = std::make_unique<CShaderOutput>(
      name, CComponentPath("Parent/Parent"), CComponentPath(""),
      CComponentPath(""), CComponentPath(""), CComponentPath(pipeline));
  // Kept for the caller before the ownership goes to the collection.
  CShaderOutput *raw = output.get();
  outputs->AddNamedChild(std::move(output));
  return raw;
}

void ShaderAssignmentFixture::Connect(CShaderOutput *output,
                                      const std::string &pipelineOutput,
                                      const std::string &source,
                                      std::int32_t index) {
  output->AddParameter(CComponentPath(pipelineOutput), CComponentPath(source),
                       index);
}

CContext *ShaderAssignmentFixture::At(const std::string &path) {
  return testsupport::FindContextAt(root, path);
}

CShaderOutputContext *
ShaderAssignmentFixture::OutputContext(CShaderOutput *output) {
  return dynamic_cast<CShaderOutputContext *>(shaderdoubles::ContextOf(output));
}

// The context is compiled first, because the assignment is built from it. A missing context is
// reported and gives an empty assignment. Exceptions are not caught here, which
// AssignmentFailure() relies on.
SPipelineAssignment ShaderAssignmentFixture::Assign(CShaderOutput *output) {
  CShaderOutputContext *context = OutputContext(output);
  SPipelineAssignment assignment;
  if (!context) {
    ADD_FAILURE() << "no context of the shader output " << output->GetName();
    return assignment;
  }
  context->RaiseState(ORVCS_COMPILED);
  BuildPipelineAssignment(assignment, context);
  return assignment;
}

// Returns the causes without the exception's own message. An empty text means that nothing was
// thrown; a missing context also gives it, but has then already failed the test.
std::string ShaderAssignmentFixture::AssignmentFailure(CShaderOutput *output) {
  try {
    Assign(output);
  } catch (const CCausalException &exception) {
    return exception.FormatCauses();
  }
  return "";
}

// Fills the caller's value table and returns the description. The language must match the name of
// the declarators that the builder adds, or the parameters would have no declaration.
std::unique_ptr<SShaderDescription>
ShaderAssignmentFixture::Describe(CShaderOutput *output,
                                  SSetupValueTable &values) {
  CShaderOutputContext *context = OutputContext(output);
  if (!context) {
    ADD_FAILURE() << "no context of the shader output " << output->GetName();
    return nullptr;
  }
  context->RaiseState(ORVCS_COMPILED);
  SPipelineAssignment assignment;
  return DescribeShaderStages(assignment, values, context, "HLSL");
}

// The counterpart of AssignmentFailure() for the whole description. The value table is only needed
// for the call and is dropped.
std::string ShaderAssignmentFixture::DescriptionFailure(CShaderOutput *output) {
  SSetupValueTable values;
  try {
    Describe(output, values);
  } catch (const CCausalException &exception) {
    return exception.FormatCauses();
  }
  return "";
}

std::map<std::string, SStageSummary>
ShaderAssignmentFixture::SummarizeStages(CShaderOutput *output) {
  std::map<std::string, SStageSummary> summaries;
  // The loop binds to a member of the temporary assignment, which keeps the whole object alive
  // until the loop ends. The map sorts by stage name, so the order of the stages is lost, and a
  // repeated name would replace the earlier record.
  for (const SStageAssignment &record : Assign(output).vStage)
    summaries[record.Name] = Summarize(record);
  return summaries;
}

} // namespace shaderfixture
