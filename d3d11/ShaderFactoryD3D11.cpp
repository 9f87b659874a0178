// ShaderFactoryD3D11.cpp: the Direct3D 11 shader factory component with
// its archive layout, and its context's creation of GPU shaders and shader
// setups.
#include "d3d11/ShaderFactoryD3D11.h"

#include "d3d11/ConstantBufferLayout.h"
#include "d3d11/GPUShaderD3D11.h"
#include "d3d11/ShaderCompilerD3D11.h"
#include "d3d11/ShaderSetupD3D11.h"

#include "render/ComReference.h"

#include "shader/SetupValueTable.h"
#include "shader/ShaderDescription.h"
#include "shader/ShaderFactoryArchive.h"
#include "shader/ShaderManager.h"
#include "shader/ShaderStageDescription.h"
#include "shader/ShaderStageName.h"
#include "shader/StageCodeGenerator.h"

#include "function/GeometryImplementation.h"

#include "foundation/CausalException.h"

#include "platform/waithook.h"

#include <d3dcompiler.h>

#include <array>
#include <exception>
#include <map>
#include <memory>
#include <utility>
#include <vector>

CShaderFactoryD3D11::CShaderFactoryD3D11()
    : CShaderFactory("ShaderFactoryD3D11", false) {}

CShaderFactoryD3D11::CShaderFactoryD3D11(const std::string &name)
    : CShaderFactory(name, true) {}

CShaderFactoryD3D11::~CShaderFactoryD3D11() = default;

CContext *CShaderFactoryD3D11::CreateContext() {
  return new CShaderFactoryContextD3D11();
}

template <class Archive>
void CShaderFactoryD3D11::serialize(Archive &archive,
                                    const unsigned int /*version*/) {
  SerializeShaderFactory(archive, *this);
}

CShaderFactoryD3D11 *FindShaderFactoryD3D11(const CParentComponent &parent) {
  return dynamic_cast<CShaderFactoryD3D11 *>(
      FindChild(&parent, "ShaderFactory"));
}

bool CShaderFactoryContextD3D11::DoCompile() {
  if (!dynamic_cast<CShaderFactoryD3D11 *>(GetComponent()))
    return false;
  return CFactoryContextD3D11<CShaderFactoryContext>::DoCompile();
}

namespace {

const char *const kCreationFailed = "Failed to create a shader.";

// The stages that become shaders of their own, in the order they are
// compiled and created.
constexpr std::array<std::uint32_t, 4> kCompiledStages = {
    ORVSS11_VERTEX, ORVSS11_GEOMETRY, ORVSS11_FRAGMENT, ORVSS11_COMPUTE};

// The engine topology of the geometry stage's input: the topology of the
// pre-geometry implementation first in the pre-geometry stage.
std::int32_t InputTopology(const SShaderStageDescription *preGeometry) {
  const auto *implementation =
      preGeometry && !preGeometry->vpFunctionImplementation.empty()
          ? dynamic_cast<const CPreGeometryImplementation *>(
                preGeometry->GetFunction(0))
          : nullptr;
  // A code the pipeline cannot be set to is no topology either.
  if (!implementation || implementation->GetTopology() > 4)
    throw CCausalException(kCreationFailed,
                           "The input topology could not be determined.");
  return static_cast<std::int32_t>(implementation->GetTopology());
}

// The compiled code of one blob.
const void *CodeOf(const CComReference<ID3DBlob> &blob) {
  return blob->GetBufferPointer();
}
SIZE_T SizeOf(const CComReference<ID3DBlob> &blob) {
  return blob->GetBufferSize();
}

// Creates the native shader of one stage from its blob, when it has one;
// throws the stage's creation failure.
template <class TShader, class TCreate>
void CreateNativeShader(const CComReference<ID3DBlob> &blob,
                        CComReference<TShader> &shader, TCreate create,
                        const char *text, const char *reason) {
  if (!blob)
    return;
  if (FAILED(create(CodeOf(blob), SizeOf(blob), shader.Out())) || !shader)
    throw CCausalException(text, reason);
}

// The stages of a description that become shaders, generated in the order
// they are compiled, up to the first that cannot be generated.
struct SGeneratedStages {
  std::vector<SStageCompileD3D11> Compiles;
  std::vector<std::uint32_t> Stages;
  // Thrown after the compiles of the stages before it are reported.
  std::exception_ptr Failure;
  std::int32_t Topology = 2;
};

SGeneratedStages GenerateStages(const SShaderDescription &description,
                                D3D_FEATURE_LEVEL level) {
  SGeneratedStages generated;
  try {
    for (std::uint32_t stage : kCompiledStages) {
      const std::string profile = GetShaderProfileD3D11(stage, level);
      if (profile.empty())
        throw CCausalException(kCreationFailed,
                               "The feature level of the provided device is "
                               "unknown.");
      const SShaderStageDescription *stageDescription =
          FindShaderStageDescription(description, stage);
      if (!stageDescription)
        continue;
      std::vector<const SShaderStageDescription *> neighbours;
      if (stage == ORVSS11_GEOMETRY) {
        const SShaderStageDescription *preGeometry =
            FindShaderStageDescription(description, ORVSS11_PRE_GEOMETRY);
        neighbours = {preGeometry, FindShaderStageDescription(
                                       description, ORVSS11_POST_GEOMETRY)};
        generated.Topology = InputTopology(preGeometry);
      }
      SStageCompileD3D11 compile;
      compile.Text = GenerateStageCode(*stageDescription, neighbours);
      compile.Profile = profile;
      generated.Compiles.push_back(std::move(compile));
      generated.Stages.push_back(stage);
    }
  } catch (...) {
    generated.Failure = std::current_exception();
  }
  return generated;
}

// The key of a stage's compile: the macros follow from the profile.
std::string PreparedCompileKey(const SStageCompileD3D11 &compile) {
  return compile.Profile + '\n' + compile.Text;
}

} // namespace

void CShaderFactoryContextD3D11::PrepareGPUShader(
    const SShaderDescription &description, CContext *shaderManagerContext) {
  auto *manager =
      dynamic_cast<CShaderCodeManagerContext *>(shaderManagerContext);
  if (GetState() < ORVCS_COMPILED)
    return;
  try {
    SGeneratedStages generated =
        GenerateStages(description, GetDeviceContextD3D11().GetFeatureLevel());
    // The compiles run apart from the manager: their include files are read
    // here, once for all stages and before any of them starts (the texts
    // are not changed while compiles read them), and checked again when the
    // shader is made.
    const auto texts = std::make_shared<IncludeTextsD3D11>();
    std::vector<bool> includesRead;
    for (const SStageCompileD3D11 &compile : generated.Compiles)
      includesRead.push_back(
          compile.Text.find("include") == std::string::npos ||
          (manager && ReadIncludesAheadD3D11(compile.Text, *manager, *texts,
                                             m_mIncludeText[manager])));
    for (std::size_t i = 0; i < generated.Compiles.size(); ++i) {
      SStageCompileD3D11 &compile = generated.Compiles[i];
      if (!includesRead[i])
        continue;
      std::shared_ptr<const IncludeTextsD3D11> includes;
      if (compile.Text.find("include") != std::string::npos)
        includes = texts;
      std::string key = PreparedCompileKey(compile);
      SPreparedCompile prepared{
          CompileStageApartD3D11(std::move(compile), includes), includes};
      m_mPreparedCompile.emplace(std::move(key), std::move(prepared));
    }
  } catch (...) {
    // CreateGPUShader meets the same failure and reports it.
  }
}

CGPUShader *CShaderFactoryContextD3D11::CreateGPUShader(
    const SShaderDescription &description, CContext *shaderManagerContext) {
  CDeviceContextD3D11 &deviceContext = GetDeviceContextD3D11();
  auto *manager =
      dynamic_cast<CShaderCodeManagerContext *>(shaderManagerContext);
  if (!manager)
    throw CCausalException(
        kCreationFailed,
        "The provided shader manager is not a shader code manager.");
  ID3D11Device *device = deviceContext.GetDevice();
  if (!device)
    throw CCausalException(kCreationFailed,
                           "The device of the shader factory does not exist.");
  const D3D_FEATURE_LEVEL level = deviceContext.GetFeatureLevel();
  const auto *component = dynamic_cast<CShaderFactoryD3D11 *>(GetComponent());

  // Generate each stage that becomes a shader, compile them at the same
  // time (or take the compiles prepared for them), and report them in order
  // as if each had compiled before the next was generated: a stage that
  // cannot be generated fails after the compiles of the stages before it.
  SGeneratedStages generated = GenerateStages(description, level);
  std::vector<SStageCompileD3D11 *> toCompile;
  std::vector<std::pair<SStageCompileD3D11 *, std::future<SStageCompileD3D11>>>
      taken;
  // Include files read ahead that still read the same, each set checked
  // once.
  std::map<const IncludeTextsD3D11 *, bool> unchanged;
  for (SStageCompileD3D11 &compile : generated.Compiles) {
    const auto prepared = m_mPreparedCompile.find(PreparedCompileKey(compile));
    if (prepared == m_mPreparedCompile.end()) {
      toCompile.push_back(&compile);
      continue;
    }
    SPreparedCompile ahead = std::move(prepared->second);
    m_mPreparedCompile.erase(prepared);
    // An include file changed since: compiled again with the file as it is.
    if (const IncludeTextsD3D11 *texts = ahead.Includes.get()) {
      auto known = unchanged.find(texts);
      if (known == unchanged.end())
        known = unchanged
                    .emplace(texts, IncludesUnchangedD3D11(*texts, *manager))
                    .first;
      if (!known->second) {
        // Read again by the next preparation.
        m_mIncludeText.erase(manager);
        toCompile.push_back(&compile);
        continue;
      }
    }
    taken.emplace_back(&compile, std::move(ahead.Result));
  }
  RunStageCompilesD3D11(toCompile, "Main", *manager);
  // A prepared compile that could not run is run here.
  toCompile.clear();
  for (auto &[compile, result] : taken) {
    try {
      platform::WaitAskingWaitHook(result);
      *compile = result.get();
    } catch (...) {
      toCompile.push_back(compile);
    }
  }
  RunStageCompilesD3D11(toCompile, "Main", *manager);
  std::array<CComReference<ID3DBlob>, ORVSS11_COUNT> blobs;
  for (std::size_t i = 0; i < generated.Compiles.size(); ++i) {
    // The directory is read anew for every stage.
    const boost::filesystem::path directory =
        component ? component->ShaderDirectory : boost::filesystem::path();
    ReportStageCompileD3D11(*blobs[generated.Stages[i]].Out(),
                            generated.Compiles[i], directory);
  }
  if (generated.Failure)
    std::rethrow_exception(generated.Failure);
  const std::int32_t topology = generated.Topology;

  // The native shaders, in the order vertex, geometry, pixel, compute.
  CComReference<ID3D11VertexShader> vertexShader;
  CComReference<ID3D11GeometryShader> geometryShader;
  CComReference<ID3D11PixelShader> pixelShader;
  CComReference<ID3D11ComputeShader> computeShader;
  CreateNativeShader(
      blobs[ORVSS11_VERTEX], vertexShader,
      [device](const void *code, SIZE_T size, ID3D11VertexShader **shader) {
        return device->CreateVertexShader(code, size, nullptr, shader);
      },
      "Failed to create a vertex shader.",
      "One common cause of this is that too many registers are being used "
      "(typically constant registers or interpolators), e.g. because there "
      "is a skeleton with too many bones.");
  CreateNativeShader(
      blobs[ORVSS11_GEOMETRY], geometryShader,
      [device](const void *code, SIZE_T size, ID3D11GeometryShader **shader) {
        return device->CreateGeometryShader(code, size, nullptr, shader);
      },
      "Failed to create a geometry shader.",
      "One common cause of this is that too many registers are being used "
      "(typically constant registers or interpolators).");
  CreateNativeShader(
      blobs[ORVSS11_FRAGMENT], pixelShader,
      [device](const void *code, SIZE_T size, ID3D11PixelShader **shader) {
        return device->CreatePixelShader(code, size, nullptr, shader);
      },
      "Failed to create a pixel shader.",
      "One common cause of this is that too many registers are being used "
      "(typically constant registers or interpolators), e.g. because too "
      "many light sources are being used.");
  CreateNativeShader(
      blobs[ORVSS11_COMPUTE], computeShader,
      [device](const void *code, SIZE_T size, ID3D11ComputeShader **shader) {
        return device->CreateComputeShader(code, size, nullptr, shader);
      },
      "Failed to create a compute shader.",
      "One common cause of this is that too many registers are being used "
      "(typically constant registers or interpolators).");

  // Each compiled stage reflected into its table, in stage order.
  SetupDataTableArray tables;
  std::vector<SInputSignatureElement> inputSignature;
  for (std::uint32_t stage = 0; stage < ORVSS11_COUNT; ++stage) {
    if (!blobs[stage])
      continue;
    CComReference<ID3D11ShaderReflection> reflection;
    D3D11_SHADER_DESC shaderDesc{};
    if (FAILED(D3DReflect(CodeOf(blobs[stage]), SizeOf(blobs[stage]),
                          IID_ID3D11ShaderReflection, reflection.OutVoid())) ||
        !reflection || FAILED(reflection->GetDesc(&shaderDesc)))
      throw CCausalException(kCreationFailed, "Reflection has failed.");
    BuildConstantBufferLayoutD3D11(tables, device, GetShaderStageName(stage),
                                   reflection.Get(), description,
                                   inputSignature);
  }

  return new CGPUShaderD3D11(vertexShader.Detach(), geometryShader.Detach(),
                             pixelShader.Detach(), computeShader.Detach(),
                             tables, topology, std::move(inputSignature));
}

CShaderSetup *
CShaderFactoryContextD3D11::CreateShaderSetup(CGPUShader *shader,
                                              const SSetupValueTable &values) {
  auto *shaderD3D11 = dynamic_cast<CGPUShaderD3D11 *>(shader);
  if (!shaderD3D11)
    return nullptr;
  return new CShaderSetupD3D11(
      shaderD3D11, values.vpValue,
      std::vector<CFunctionContext *>(values.FunctionSet.begin(),
                                      values.FunctionSet.end()));
}

namespace boost {
namespace serialization {
template <class Archive>
void load_construct_data(Archive &, CShaderFactoryD3D11 *factory,
                         const unsigned int) {
  ::new (factory) CShaderFactoryD3D11();
  ::NoteLoadConstructed(factory);
}
} // namespace serialization
} // namespace boost

GV_REGISTER_TYPE(CShaderFactoryD3D11);
