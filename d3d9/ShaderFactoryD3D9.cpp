// ShaderFactoryD3D9.cpp: the Direct3D 9 shader factory component with its
// archive layout, and its context's creation of GPU shaders.
#include "d3d9/ShaderFactoryD3D9.h"

#include "d3d9/ConstantTableD3D9.h"
#include "d3d9/GPUShaderD3D9.h"
#include "d3d9/ShaderCompilerD3D9.h"

#include "d3d11/ComReference.h"

#include "shader/ShaderDescription.h"
#include "shader/ShaderFactoryArchive.h"
#include "shader/ShaderManager.h"
#include "shader/ShaderStageDescription.h"
#include "shader/StageCodeGenerator.h"

#include "foundation/CausalException.h"

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

CShaderFactoryD3D9::CShaderFactoryD3D9()
    : CShaderFactory("ShaderFactoryD3D9", false) {}

CShaderFactoryD3D9::CShaderFactoryD3D9(const std::string &name)
    : CShaderFactory(name, true) {}

CShaderFactoryD3D9::~CShaderFactoryD3D9() = default;

CContext *CShaderFactoryD3D9::CreateContext() {
  return new CShaderFactoryContextD3D9();
}

template <class Archive>
void CShaderFactoryD3D9::serialize(Archive &archive,
                                   const unsigned int /*version*/) {
  SerializeShaderFactory(archive, *this);
}

CShaderFactoryD3D9 *FindShaderFactoryD3D9(const CParentComponent &parent) {
  return dynamic_cast<CShaderFactoryD3D9 *>(
      FindChild(&parent, "ShaderFactory"));
}

bool CShaderFactoryContextD3D9::DoCompile() {
  if (!dynamic_cast<CShaderFactoryD3D9 *>(GetComponent()))
    return false;
  return CFactoryContextD3D9<CShaderFactoryContext>::DoCompile();
}

namespace {

const char *const kCreationFailed = "Failed to create a shader.";
const char *const kRegisterReason =
    "One common cause of this is that too many registers are being used "
    "(typically constant registers or interpolators).";

// The two stages of a Direct3D 9 shader, in the order they are compiled.
constexpr std::array<const char *, 2> kStageNames = {"Vertex", "Fragment"};

const SShaderStageDescription *
FindStageDescription(const SShaderDescription &description,
                     const std::string &name) {
  for (const auto &stage : description.vpStage)
    if (stage && stage->Name == name)
      return stage.get();
  return nullptr;
}

std::vector<std::uint8_t> ProgramOf(ID3DXBuffer *buffer) {
  const auto *bytes =
      static_cast<const std::uint8_t *>(buffer->GetBufferPointer());
  return std::vector<std::uint8_t>(bytes, bytes + buffer->GetBufferSize());
}

} // namespace

CGPUShader *CShaderFactoryContextD3D9::CreateGPUShader(
    const SShaderDescription &description, CContext *shaderManagerContext) {
  CDeviceContextD3D9 &deviceContext = GetDeviceContextD3D9();
  IDirect3DDevice9 *device = deviceContext.GetDevice();
  auto *manager =
      dynamic_cast<CShaderCodeManagerContext *>(shaderManagerContext);
  if (!manager)
    throw CCausalException(
        kCreationFailed,
        "The provided shader manager is not a shader code manager.");
  if (!device)
    throw CCausalException(kCreationFailed,
                           "The device of the shader factory does not exist.");
  const D3DCAPS9 &caps = deviceContext.GetCaps();
  const std::array<std::string, 2> profiles = {
      GetShaderProfileD3D9("vs_", caps.VertexShaderVersion),
      GetShaderProfileD3D9("ps_", caps.PixelShaderVersion)};
  const auto *component = dynamic_cast<CShaderFactoryD3D9 *>(GetComponent());

  std::array<CComReference<ID3DXBuffer>, 2> programs;
  std::array<CComReference<ID3DXConstantTable>, 2> constants;
  for (std::size_t stage = 0; stage < kStageNames.size(); ++stage) {
    const SShaderStageDescription *stageDescription =
        FindStageDescription(description, kStageNames[stage]);
    if (!stageDescription)
      throw CCausalException(kCreationFailed,
                             std::string("A description of the stage ") +
                                 kStageNames[stage] + " could not be found.");
    const std::string text = GenerateStageCode(*stageDescription, {});
    ID3DXBuffer *program = nullptr;
    ID3DXConstantTable *table = nullptr;
    // The directory is read anew for every stage.
    CompileShaderD3D9(program, table, text, "Main", profiles[stage], *manager,
                      component ? component->ShaderDirectory
                                : boost::filesystem::path());
    programs[stage] = CComReference<ID3DXBuffer>(program);
    constants[stage] = CComReference<ID3DXConstantTable>(table);
  }

  CComReference<IDirect3DVertexShader9> vertexShader;
  if (FAILED(device->CreateVertexShader(
          static_cast<const DWORD *>(programs[0]->GetBufferPointer()),
          vertexShader.Out())) ||
      !vertexShader)
    throw CCausalException("Failed to create a vertex shader.",
                           kRegisterReason);
  CComReference<IDirect3DPixelShader9> pixelShader;
  if (FAILED(device->CreatePixelShader(
          static_cast<const DWORD *>(programs[1]->GetBufferPointer()),
          pixelShader.Out())) ||
      !pixelShader)
    throw CCausalException("Failed to create a pixel shader.", kRegisterReason);

  const SConstantTableD3D9 table = ParseShaderConstantTablesD3D9(
      constants[0].Get(), constants[1].Get(), description);
  std::vector<std::uint8_t> vertexProgram = ProgramOf(programs[0].Get());
  std::vector<std::uint8_t> pixelProgram = ProgramOf(programs[1].Get());
  auto *shader = new CGPUShaderD3D9(device, vertexShader.Get(),
                                    pixelShader.Get(), std::move(vertexProgram),
                                    std::move(pixelProgram), table);
  // The shader holds the references now.
  vertexShader.Detach();
  pixelShader.Detach();
  return shader;
}

namespace boost {
namespace serialization {
template <class Archive>
void load_construct_data(Archive &, CShaderFactoryD3D9 *factory,
                         const unsigned int) {
  ::new (factory) CShaderFactoryD3D9();
  ::NoteLoadConstructed(factory);
}
} // namespace serialization
} // namespace boost

GV_REGISTER_TYPE(CShaderFactoryD3D9);
