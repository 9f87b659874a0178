// ShaderFactoryD3D9.cpp: the Direct3D 9 shader factory component with its
// archive layout, and its context's creation of GPU shaders.
#include "d3d9/ShaderFactoryD3D9.h"

#include "d3d9/ConstantTableD3D9.h"
#include "d3d9/GPUShaderD3D9.h"
#include "d3d9/ShaderCompilerD3D9.h"

#include "render/ComReference.h"

#include "shader/ShaderDescription.h"
#include "shader/ShaderFactoryArchive.h"
#include "shader/ShaderManager.h"
#include "shader/ShaderStageDescription.h"
#include "shader/StageCodeGenerator.h"

#include "foundation/CausalException.h"

#include "platform/waithook.h"

#include <array>
#include <cstdint>
#include <exception>
#include <future>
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

// The program text of the named stage of the description; throws when the
// description has no such stage or the generator fails.
std::string GenerateStage(const SShaderDescription &description,
                          const char *name) {
  const SShaderStageDescription *stage =
      FindStageDescription(description, name);
  if (!stage)
    throw CCausalException(kCreationFailed,
                           std::string("A description of the stage ") + name +
                               " could not be found.");
  return GenerateStageCode(*stage, {});
}

// Texts with includes are compiled only where the include handler is.
bool HasInclude(const std::string &text) {
  return text.find("#include") != std::string::npos;
}

// The key of a compile started ahead: the macros and flags follow from the
// profile.
std::string PreparedCompileKey(const std::string &profile,
                               const std::string &text) {
  return profile + '\n' + text;
}

std::vector<std::uint8_t> ProgramOf(ID3DXBuffer *buffer) {
  const auto *bytes =
      static_cast<const std::uint8_t *>(buffer->GetBufferPointer());
  return std::vector<std::uint8_t>(bytes, bytes + buffer->GetBufferSize());
}

} // namespace

std::future<SStageCompileD3D9>
CShaderFactoryContextD3D9::TakePreparedCompile(const std::string &profile,
                                               const std::string &text) {
  const auto prepared =
      m_mPreparedCompile.find(PreparedCompileKey(profile, text));
  if (prepared == m_mPreparedCompile.end())
    return {};
  std::future<SStageCompileD3D9> compile = std::move(prepared->second);
  m_mPreparedCompile.erase(prepared);
  return compile;
}

void CShaderFactoryContextD3D9::PrepareGPUShader(
    const SShaderDescription &description, CContext *) {
  if (GetState() < ORVCS_COMPILED)
    return;
  try {
    const D3DCAPS9 &caps = GetDeviceContextD3D9().GetCaps();
    const std::array<std::string, 2> profiles = {
        GetShaderProfileD3D9("vs_", caps.VertexShaderVersion),
        GetShaderProfileD3D9("ps_", caps.PixelShaderVersion)};
    for (std::size_t stage = 0; stage < kStageNames.size(); ++stage) {
      std::string text = GenerateStage(description, kStageNames[stage]);
      if (HasInclude(text))
        continue;
      std::string key = PreparedCompileKey(profiles[stage], text);
      m_mPreparedCompile.emplace(
          std::move(key),
          CompileStageApartD3D9(std::move(text), profiles[stage]));
    }
  } catch (...) {
    // CreateGPUShader meets the same failure and reports it.
  }
}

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

  // Each stage is generated in turn and compiled, the pixel stage apart
  // while the vertex stage compiles here (or both taken from the compiles
  // PrepareGPUShader started). The results are taken in stage order, as if
  // each stage had compiled before the next was generated: a stage that
  // cannot be generated fails after the stage before it has compiled.
  std::array<std::string, 2> texts;
  std::array<std::future<SStageCompileD3D9>, 2> ahead;
  std::exception_ptr failure;
  std::size_t generated = 0;
  try {
    for (; generated < kStageNames.size(); ++generated) {
      texts[generated] = GenerateStage(description, kStageNames[generated]);
      ahead[generated] =
          TakePreparedCompile(profiles[generated], texts[generated]);
      if (!ahead[generated].valid() && generated > 0 &&
          !HasInclude(texts[generated]))
        ahead[generated] =
            CompileStageApartD3D9(texts[generated], profiles[generated]);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  std::array<CComReference<ID3DXBuffer>, 2> programs;
  std::array<CComReference<ID3DXConstantTable>, 2> constants;
  for (std::size_t stage = 0; stage < generated; ++stage) {
    SStageCompileD3D9 ready;
    bool isReady = false;
    if (ahead[stage].valid()) {
      try {
        platform::WaitAskingWaitHook(ahead[stage]);
        ready = ahead[stage].get();
        isReady = true;
      } catch (...) {
        // Compiled again here.
      }
    }
    ID3DXBuffer *program = nullptr;
    ID3DXConstantTable *table = nullptr;
    // The directory is read anew for every stage.
    CompileShaderD3D9(
        program, table, texts[stage], "Main", profiles[stage], *manager,
        component ? component->ShaderDirectory : boost::filesystem::path(),
        isReady ? &ready : nullptr);
    programs[stage] = CComReference<ID3DXBuffer>(program);
    constants[stage] = CComReference<ID3DXConstantTable>(table);
  }
  if (failure)
    std::rethrow_exception(failure);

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
