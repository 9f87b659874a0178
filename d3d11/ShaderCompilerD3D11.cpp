// ShaderCompilerD3D11.cpp: profiles, stage lookup, dumps and the compile of
// one generated stage.
#include "d3d11/ShaderCompilerD3D11.h"

#include "d3d11/ComReference.h"
#include "d3d11/HLSLIncludeManagerD3D11.h"

#include "shader/ShaderDescription.h"
#include "shader/ShaderFactory.h"
#include "shader/ShaderStageDescription.h"
#include "shader/ShaderStageName.h"

#include "foundation/CausalException.h"
#include "foundation/Logger.h"
#include "foundation/TextFormat.h"

#include <d3dcompiler.h>

#include <locale>

namespace {

const char *StagePrefix(std::uint32_t stage) {
  switch (stage) {
  case 0:
    return "vs_";
  case 2:
    return "gs_";
  case 4:
    return "ps_";
  case 5:
    return "cs_";
  default:
    return nullptr;
  }
}

const char *LevelSuffix(D3D_FEATURE_LEVEL level) {
  switch (level) {
  case D3D_FEATURE_LEVEL_9_1:
  case D3D_FEATURE_LEVEL_9_2:
    return "4_0_level_9_1";
  case D3D_FEATURE_LEVEL_9_3:
    return "4_0_level_9_3";
  case D3D_FEATURE_LEVEL_10_0:
    return "4_0";
  case D3D_FEATURE_LEVEL_10_1:
    return "4_1";
  case D3D_FEATURE_LEVEL_11_0:
  case D3D_FEATURE_LEVEL_11_1:
    return "5_0";
  default:
    return nullptr;
  }
}

// The bytes of a message blob as text.
std::string BlobText(ID3DBlob *blob) {
  return std::string(static_cast<const char *>(blob->GetBufferPointer()),
                     blob->GetBufferSize());
}

} // namespace

std::string GetShaderProfileD3D11(std::uint32_t stage,
                                  D3D_FEATURE_LEVEL level) {
  const char *prefix = StagePrefix(stage);
  const char *suffix = LevelSuffix(level);
  if (!prefix || !suffix)
    return std::string();
  return std::string(prefix) + suffix;
}

const SShaderStageDescription *
FindShaderStageDescription(const SShaderDescription &description,
                           std::uint32_t stage) {
  const std::string name = GetShaderStageName(stage);
  for (const auto &candidate : description.vpStage)
    if (candidate && candidate->Name == name)
      return candidate.get();
  return nullptr;
}

std::uint32_t &GetShaderDumpCounterD3D11() {
  static std::uint32_t counter = 0;
  return counter;
}

void CompileShaderD3D11(ID3DBlob *&code, const std::string &text,
                        const char *entryPoint, const std::string &profile,
                        CShaderCodeManagerContext &manager,
                        const boost::filesystem::path &shaderDirectory) {
  std::string profileMacro = "SHADER_PROFILE_" + profile.substr(0, 2);
  const std::locale &classic = std::locale::classic();
  for (std::size_t i = 15; i < profileMacro.size(); ++i)
    profileMacro[i] = std::toupper(profileMacro[i], classic);
  const D3D_SHADER_MACRO macros[] = {
      {"D3D_VERSION", "11"}, {profileMacro.c_str(), ""}, {nullptr, nullptr}};
  CHLSLIncludeManagerD3D11 includes(manager);

  // The location is named in errors even when the file cannot be written.
  std::string location;
  if (!shaderDirectory.empty()) {
    std::uint32_t &counter = GetShaderDumpCounterD3D11();
    location = " at " + (shaderDirectory /
                         (profile + FormatString(true, "_%04u.fx", counter)))
                            .string();
    DumpGeneratedShader(shaderDirectory, profile, text, counter);
  }

  CComReference<ID3DBlob> compiled;
  CComReference<ID3DBlob> messages;
  const HRESULT result = D3DCompile(text.data(), text.size(), nullptr, macros,
                                    &includes, entryPoint, profile.c_str(), 0,
                                    0, compiled.Out(), messages.Out());
  if (FAILED(result) || !compiled)
    throw CCausalException("Failed to compile a shader" + location +
                               " to shader profile " + profile + ".",
                           messages ? "The error messages are:\n" +
                                          BlobText(messages.Get())
                                    : std::string("Unknown error."));
  if (messages)
    GetLogger().LogMessage(
        "There have been warnings while compiling a shader to shader "
        "profile " +
        profile + "." + "They are:\n" + BlobText(messages.Get()) +
        "\nHere is the shader code:\n" + text);
  code = compiled.Detach();
}
