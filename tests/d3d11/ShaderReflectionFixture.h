// ShaderReflectionFixture.h: the shader output tree of the shader tests
// beside a Direct3D 11 device of the platform layer. Shader outputs are
// described, their stages generated and compiled with the platform's HLSL
// compiler, and the setup data tables built from the compiled stages'
// reflections, as the back end does when it creates a shader.
#ifndef GV_TESTS_D3D11_SHADERREFLECTIONFIXTURE_H
#define GV_TESTS_D3D11_SHADERREFLECTIONFIXTURE_H

#include "d3d11/InputSignature.h"
#include "d3d11/SetupDataTable.h"

#include "shader/SetupValueTable.h"
#include "shader/ShaderDescription.h"

#include "tests/platform/D3D11TestSupport.h"
#include "tests/shader/ShaderAssignmentFixture.h"

#include <d3dcompiler.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace reflectiontest {

// The Direct3D 11 fixture of the platform tests (headless window, device,
// immediate context, no object alive at the end), held by a fixture of
// another kind.
class CDeviceHolder : public d3dtest::D3D11Test {
public:
  void TestBody() override {}
  using D3D11Test::CreateDevice;
  using D3D11Test::m_context;
  using D3D11Test::m_device;
  using D3D11Test::SetUp;
  using D3D11Test::TearDown;
};

// One stage compiled for its profile.
struct SCompiledStage {
  std::string Name;
  std::string Program;
  std::vector<std::uint8_t> Code;
};

// The description of a shader output, the values of its setup and its
// compiled stages in stage order.
struct SCompiledShader {
  std::unique_ptr<SShaderDescription> pDescription;
  SSetupValueTable Values;
  std::vector<SCompiledStage> Stages;

  // The stage of that name; null when it was not compiled.
  const SCompiledStage *Find(const std::string &name) const;
};

// Edits the generated program of the named stage before it is compiled.
using ProgramEdit =
    std::function<void(const std::string &stage, std::string &program)>;

// Replaces every occurrence of `from` in the text by `to`.
void ReplaceAll(std::string &text, const std::string &from,
                const std::string &to);

// A new reflection of the code, owned by the caller; null (with a test
// failure) when reflection fails.
d3dtest::Ref<ID3D11ShaderReflection>
Reflect(const std::vector<std::uint8_t> &code);

// The tree of ShaderAssignmentFixture with its shared sources, the device,
// and the tables and input signature that Build fills. TearDown empties the
// tables before the device fixture checks that nothing is left alive.
class ShaderReflectionFixture : public shaderfixture::ShaderAssignmentFixture {
public:
  void SetUp() override;
  void TearDown() override;

  ID3D11Device *Device() const { return device.m_device.Get(); }
  ID3D11DeviceContext *Context() const { return device.m_context.Get(); }

  // Describes the output and compiles each stage that becomes a shader;
  // a stage that does not compile fails the test with its program.
  SCompiledShader Compile(CShaderOutput *output, const ProgramEdit &edit = {});
  // Builds the tables of the compiled stages in stage order, as the back
  // end does; "" on success, else the causes of the failure.
  std::string Build(const SCompiledShader &shader);

  // A fragment definition "Paint" (out float4 Color, float4 Tint) that
  // writes its tint, and a vertex definition "Use" + the number of earlier
  // calls (out float4 R, then the parameters) with the body. The shader
  // output's vertex stage runs Use on the sources named as its parameters,
  // the fragment stage paints K4.
  CShaderOutput *
  VertexOutput(const std::vector<std::pair<std::string, std::string>> &params,
               const std::string &body);
  // A fragment definition with the parameters and body writing "Color",
  // run on the sources named as its parameters; the vertex stage gives the
  // position K4.
  CShaderOutput *
  FragmentOutput(const std::vector<std::pair<std::string, std::string>> &params,
                 const std::string &body);

  CDeviceHolder device;
  SetupDataTableArray tables;
  std::vector<SInputSignatureElement> signature;

private:
  int m_nOutput = 0;
};

} // namespace reflectiontest

#endif
