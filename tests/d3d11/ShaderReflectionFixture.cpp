// ShaderReflectionFixture.cpp: describing, generating, compiling and
// reflecting the stages of shader outputs, and building their tables.
#include "tests/d3d11/ShaderReflectionFixture.h"

#include "d3d11/ConstantBufferLayout.h"

#include "shader/ShaderStageDescription.h"

#include "framework/UpdateManager.h"

#include "foundation/CausalException.h"

#include "tests/shader/fakes/ShaderDeviceDoubles.h"

namespace reflectiontest {

namespace {

// Puts a comma before every entry, the first included, so the result can follow an `out` parameter
// directly: {{"float4", "A"}} gives ", float4 A", and an empty list gives "".
std::string
ParameterText(const std::vector<std::pair<std::string, std::string>> &params) {
  std::string text;
  for (const auto &[type, name] : params)
    text += ", " + type + " " + name;
  return text;
}

// Wires each parameter to the source that bears its own name, so callers must name parameters
// after existing sources. The type is ignored, and a repeated name leaves one entry.
std::map<std::string, std::string>
Inputs(const std::vector<std::pair<std::string, std::string>> &params) {
  std::map<std::string, std::string> inputs;
  for (const auto &[type, name] : params)
    inputs[name] = name;
  return inputs;
}

} // namespace

const SCompiledStage *SCompiledShader::Find(const std::string &name) const {
  for (const SCompiledStage &stage : Stages)
    if (stage.Name == name)
      return &stage;
  return nullptr;
}

void ReplaceAll(std::string &text, const std::string &from,
                const std::string &to) {
  // The search resumes behind the inserted text, so a `to` that contains `from` is not replaced
  // again: "a" to "aa" turns "aba" into "aabaa". `from` must not be empty, as an empty string
  // matches at every position.
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

d3dtest::Ref<ID3D11ShaderReflection>
Reflect(const std::vector<std::uint8_t> &code) {
  d3dtest::Ref<ID3D11ShaderReflection> reflection;
  // ADD_FAILURE does not leave the function, so the null reference still reaches the caller, which
  // has to test it as Build does.
  if (FAILED(D3DReflect(code.data(), code.size(), IID_ID3D11ShaderReflection,
                        reflection.OutVoid())))
    ADD_FAILURE() << "the compiled code cannot be reflected";
  return reflection;
}

void ShaderReflectionFixture::SetUp() {
  // The holder is a plain member that the test framework does not run, so its SetUp and TearDown
  // are called by hand.
  device.SetUp();
  ASSERT_TRUE(device.CreateDevice());
  ShaderAssignmentFixture::SetUp();
  AddSharedSources();
}

void ShaderReflectionFixture::TearDown() {
  tables = SetupDataTableArray();
  signature.clear();
  device.TearDown();
}

SCompiledShader ShaderReflectionFixture::Compile(CShaderOutput *output,
                                                 const ProgramEdit &edit) {
  SCompiledShader shader;
  // Describe also fills Values. Without a description the result has no stages, which Build
  // reports as "no description".
  shader.pDescription = Describe(output, shader.Values);
  if (!shader.pDescription)
    return shader;
  for (const auto &stage : shader.pDescription->vpStage) {
    const char *profile = shaderdoubles::GetStageProfile(stage->Name);
    // A stage without a profile is left out, so Stages can be shorter than vpStage and Find
    // returns null for it.
    if (!profile)
      continue;
    SCompiledStage compiled{
        stage->Name,
        shaderdoubles::GenerateStageProgram(*shader.pDescription, *stage),
        {}};
    // The edit changes the stored program itself, so the compiler, the failure message and later
    // readers of Program all see the edited text.
    if (edit)
      edit(stage->Name, compiled.Program);
    compiled.Code = d3dtest::CompileShader(compiled.Program, profile);
    // A failed compile does not stop the loop: the stage is kept with empty code and the remaining
    // stages are still compiled.
    EXPECT_FALSE(compiled.Code.empty()) << stage->Name << ":\n"
                                        << compiled.Program;
    shader.Stages.push_back(std::move(compiled));
  }
  return shader;
}

std::string ShaderReflectionFixture::Build(const SCompiledShader &shader) {
  if (!shader.pDescription)
    return "no description";
  try {
    // Tables and signature are members shared by all stages and are not reset here; a failure part
    // way leaves what earlier stages put in them.
    for (const SCompiledStage &stage : shader.Stages) {
      d3dtest::Ref<ID3D11ShaderReflection> reflection = Reflect(stage.Code);
      if (!reflection)
        return "no reflection";
      BuildConstantBufferLayoutD3D11(tables, Device(), stage.Name,
                                     reflection.Get(), *shader.pDescription,
                                     signature);
    }
  } catch (const CCausalException &exception) {
    return exception.FormatCauses();
  }
  return "";
}

CShaderOutput *ShaderReflectionFixture::VertexOutput(
    const std::vector<std::pair<std::string, std::string>> &params,
    const std::string &body) {
  // FragmentOutput draws on the same counter, so names stay distinct within a test: a first call
  // here makes "Use0" and "Out0", a following FragmentOutput makes "Place1" and "Out1".
  const std::string n = std::to_string(m_nOutput++);
  CUpdateScope scope;
  AddDefinition("Use" + n, "void", "out float4 R" + ParameterText(params),
                body);
  AddDefinition("Paint" + n, "void", "out float4 Color, float4 Tint",
                "Color=Tint;");
  AddFunction("U" + n, "Use" + n, Inputs(params));
  AddFunction("P" + n, "Paint" + n, {{"Tint", "K4"}}, "Fragment");
  CShaderOutput *output = AddOutput("Out" + n, kSimplePipeline);
  Connect(output, "Vertex/ProjectionSpacePosition", "U" + n + "/R");
  Connect(output, "Fragment/Color", "P" + n + "/Color");
  return output;
}

CShaderOutput *ShaderReflectionFixture::FragmentOutput(
    const std::vector<std::pair<std::string, std::string>> &params,
    const std::string &body) {
  const std::string n = std::to_string(m_nOutput++);
  CUpdateScope scope;
  AddDefinition("Place" + n, "void", "out float4 P, float4 V", "P=V;");
  // The body must assign Color, the output connected below; {{"float", "K"}} gives the parameters
  // "out float4 Color, float K".
  AddDefinition("Look" + n, "void", "out float4 Color" + ParameterText(params),
                body);
  AddFunction("V" + n, "Place" + n, {{"V", "K4"}});
  AddFunction("L" + n, "Look" + n, Inputs(params), "Fragment");
  CShaderOutput *output = AddOutput("Out" + n, kSimplePipeline);
  Connect(output, "Vertex/ProjectionSpacePosition", "V" + n + "/P");
  Connect(output, "Fragment/Color", "L" + n + "/Color");
  return output;
}

} // namespace reflectiontest
