// D3DX9ShaderFuzz.cpp: the Direct3D 9 path of a shader: HLSL text through
// D3DXCompileShader (the compile server in its Direct3D 9 mode), and
// constant tables through the engine's parser. Bit 0 of the first byte
// chooses: 0 compiles the rest (entry point "main", the profile from bits
// 1 to 3) and parses the table and the shader blob the compiler gives; 1
// takes the rest as a constant table (stage from bit 1) and as a shader
// blob. The constants are matched against a description with a vertex
// stage of "World" (float4x4) and "Tint" (float4) and a pixel stage of
// "Tint" and "Diffuse" (a 2D sampler). A crash, a malformed answer or a
// passed deadline (5 s) of the compile server is a fault, as is a shader
// blob the compiler made that does not parse.
#include "d3d9/ConstantTableD3D9.h"

#include "fuzz/FuzzSupport.h"

#include "tests/d3d9/ConstantTableSupport.h"

#include "platform/src/d3dx9/ShaderBlob.h"

#include <d3dx9.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <string>
#include <utility>

namespace {

const char *const kProfiles[] = {"vs_2_0", "ps_2_0", "vs_3_0", "ps_3_0",
                                 "vs_2_a", "ps_2_a", "ps_2_b"};

// D3DXCompileShader names its text so in messages.
const char kSourceName[] = "memory";

void Fail(const char *what, const std::string &detail) {
  std::fprintf(stderr, "d3dx9_shader: %s: %s\n", what, detail.c_str());
  std::abort();
}

// The setup data the constants are matched against.
struct SFuzzDescription : d3d9test::CConstantDescription {
  SFuzzDescription() {
    Add("Vertex", "World", d3d9test::Matrix4x4Type());
    Add("Vertex", "Tint", d3d9test::Float4Type());
    Add("Fragment", "Tint", d3d9test::Float4Type());
    Add("Fragment", "Diffuse", d3d9test::Sampler2DType());
  }
};

// Parses the table for the stage, noting the refusal when it throws.
void ParseTable(ID3DXConstantTable &table, const std::string &stage) {
  static const SFuzzDescription description;
  SConstantTableD3D9 parsed;
  const std::string causes = d3d9test::ParseConstantTableCauses(
      parsed, table, description.Description, stage);
  if (!causes.empty())
    fuzzsupport::NoteRefusal(causes);
}

void Compile(const std::string &text, const char *profile) {
  ID3DXBuffer *shader = nullptr;
  ID3DXBuffer *errors = nullptr;
  ID3DXConstantTable *constants = nullptr;
  const HRESULT hr = D3DXCompileShader(
      text.data(), static_cast<UINT>(text.size()), nullptr, nullptr, "main",
      profile, 0, &shader, &errors, &constants);
  fuzzsupport::TakeCompilerAnswer(errors, FAILED(hr), kSourceName);
  if (FAILED(hr))
    return;
  if (!shader || !constants)
    Fail("a compilation without shader or constant table", profile);
  std::string error;
  platform::d3dx9::ShaderBlob blob;
  if (!platform::d3dx9::ParseShaderBlob(shader->GetBufferPointer(),
                                        shader->GetBufferSize(), &blob, &error))
    Fail("the compiled shader blob does not parse", error);
  // Constants of other names are refused with an error, as the engine
  // refuses a shader whose constants its description lacks.
  ParseTable(*constants, profile[0] == 'v' ? "Vertex" : "Fragment");
  shader->Release();
  constants->Release();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data,
                                      std::size_t size) {
  if (size == 0)
    return 0;
  fuzzsupport::BeginCompileInput();
  std::string rest(reinterpret_cast<const char *>(data) + 1, size - 1);
  if (data[0] % 2 == 0) {
    Compile(rest, kProfiles[(data[0] >> 1) % std::size(kProfiles)]);
    return 0;
  }
  platform::d3dx9::ShaderBlob blob;
  std::string error;
  platform::d3dx9::ParseShaderBlob(rest.data(), rest.size(), &blob, &error);
  d3d9test::CBytesConstantTable table(std::move(rest));
  ParseTable(table, data[0] & 2 ? "Fragment" : "Vertex");
  return 0;
}
