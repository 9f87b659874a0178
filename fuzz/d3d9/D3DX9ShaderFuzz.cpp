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

#include "shader/ShaderDescription.h"
#include "shader/ShaderStageParameterDescription.h"

#include "foundation/CausalException.h"
#include "foundation/MatrixType.h"
#include "foundation/SamplerType.h"
#include "foundation/VectorType.h"

#include "fuzz/FuzzSupport.h"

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

// Bytes as the compiler's constant table object hands them out.
class CBytesTable : public ID3DXConstantTable {
public:
  explicit CBytesTable(std::string bytes) : m_bytes(std::move(bytes)) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void **object) override {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  LPVOID STDMETHODCALLTYPE GetBufferPointer() override {
    return m_bytes.data();
  }
  DWORD STDMETHODCALLTYPE GetBufferSize() override {
    return static_cast<DWORD>(m_bytes.size());
  }

private:
  std::string m_bytes;
};

// The setup data the constants are matched against.
class CDescription {
public:
  CDescription() {
    for (const char *name : {"Vertex", "Fragment"}) {
      Description.vpStage.push_back(
          std::make_unique<SShaderStageDescription>());
      Description.vpStage.back()->Name = name;
    }
    Add(0, "World", std::make_unique<CMatrixType>(4, 4, ORVSST_FLOAT));
    Add(0, "Tint", std::make_unique<CVectorType>(4, ORVSST_FLOAT));
    Add(1, "Tint", std::make_unique<CVectorType>(4, ORVSST_FLOAT));
    Add(1, "Diffuse",
        std::make_unique<C2DSamplerType>(CVectorType(4, ORVSST_FLOAT), 0));
  }

  SShaderDescription Description;

private:
  void Add(std::uint32_t stage, const std::string &name,
           std::unique_ptr<CType> type) {
    SShaderStageDescription &s = *Description.vpStage[stage];
    s.vIdentifier.emplace_back(name, 0, std::move(type));
    s.vpParameterDescription.push_back(
        std::make_unique<CShaderInputDescription>(
            nullptr, static_cast<int>(s.vIdentifier.size() - 1), 0));
    Description.vSetupDataUse.push_back(
        {stage,
         static_cast<std::uint32_t>(s.vpParameterDescription.size() - 1)});
  }
};

// Parses the table for the stage, noting the refusal when it throws.
void ParseTable(ID3DXConstantTable &table, const std::string &stage) {
  static const CDescription description;
  SConstantTableD3D9 parsed;
  try {
    ParseConstantTableD3D9(parsed, &table, description.Description, stage);
  } catch (const CCausalException &exception) {
    fuzzsupport::NoteRefusal(exception.FormatCauses());
  }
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
  CBytesTable table(std::move(rest));
  ParseTable(table, data[0] & 2 ? "Fragment" : "Vertex");
  return 0;
}
