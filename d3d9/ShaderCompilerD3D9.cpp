// ShaderCompilerD3D9.cpp: profiles, flags, dumps and the compile of one
// generated stage with the D3DX compiler.
#include "d3d9/ShaderCompilerD3D9.h"

#include "d3d9/HLSLIncludeManagerD3D9.h"

#include "shader/ShaderFactory.h"
#include "shader/StageCompileWorkers.h"

#include "render/BackEndHelpers.h"
#include "render/ComReference.h"

#include "foundation/CausalException.h"
#include "foundation/Logger.h"
#include "foundation/TextFormat.h"

#include <cstring>
#include <memory>
#include <utility>

namespace {

// The text of a message buffer, up to its terminating NUL.
std::string BufferText(ID3DXBuffer *buffer) {
  const auto *text = static_cast<const char *>(buffer->GetBufferPointer());
  const std::size_t size = text ? buffer->GetBufferSize() : 0;
  return std::string(text, strnlen(text ? text : "", size));
}

} // namespace

std::string GetShaderProfileD3D9(const char *prefix, DWORD shaderVersion) {
  return FormatString(true, "%s%d_%d", prefix, int((shaderVersion >> 8) & 0xFF),
                      int(shaderVersion & 0xFF));
}

DWORD GetShaderFlagsD3D9(const std::string &profile) {
  return profile.size() > 3 && profile[3] == '1'
             ? D3DXSHADER_USE_LEGACY_D3DX9_31_DLL
             : 0;
}

std::uint32_t &GetShaderDumpCounterD3D9() {
  static std::uint32_t counter = 0;
  return counter;
}

namespace {

// The macros of a compile for the profile; ProfileMacro holds the name of
// the second one.
struct SMacros {
  explicit SMacros(const std::string &profile)
      : ProfileMacro("SHADER_PROFILE_" + profile.substr(0, 2)) {
    ToUpperInPlace(ProfileMacro);
    List[1].Name = ProfileMacro.c_str();
  }
  SMacros(const SMacros &) = delete;
  SMacros &operator=(const SMacros &) = delete;

  std::string ProfileMacro;
  D3DXMACRO List[3] = {{"D3D_VERSION", "9"}, {nullptr, ""}, {nullptr, nullptr}};
};

// Whether the stage compiled ahead can stand for compiling the text: the
// same text and profile, and no message. A compile with messages is run
// again, so that they name the dump and reach the log as a compile here
// would have them.
bool CanTake(const SStageCompileD3D9 *ready, const std::string &text,
             const std::string &profile) {
  return ready && !ready->Messages && ready->Text == text &&
         ready->Profile == profile;
}

} // namespace

void CompileShaderD3D9(ID3DXBuffer *&shader, ID3DXConstantTable *&constants,
                       const std::string &text, const char *entryPoint,
                       const std::string &profile,
                       CShaderCodeManagerContext &manager,
                       const boost::filesystem::path &shaderDirectory,
                       SStageCompileD3D9 *ready) {
  shader = nullptr;
  constants = nullptr;
  const DWORD flags = GetShaderFlagsD3D9(profile);
  const SMacros macros(profile);
  CHLSLIncludeManagerD3D9 includes(manager);

  // The location is named in errors even when the file cannot be written.
  std::string location;
  boost::filesystem::path dump;
  if (!shaderDirectory.empty()) {
    std::uint32_t &counter = GetShaderDumpCounterD3D9();
    location =
        " at " + (shaderDirectory /
                  (profile + FormatString(true, "_%04d.fx", int(counter))))
                     .string();
    dump = DumpGeneratedShader(shaderDirectory, profile, text, counter);
  }
  CComReference<ID3DXBuffer> code;
  CComReference<ID3DXBuffer> messages;
  CComReference<ID3DXConstantTable> table;
  HRESULT result = E_FAIL;
  if (CanTake(ready, text, profile)) {
    result = ready->Result;
    code = std::move(ready->Code);
    table = std::move(ready->Constants);
  } else if (dump.empty()) {
    result =
        D3DXCompileShader(text.data(), static_cast<UINT>(text.size()),
                          macros.List, &includes, entryPoint, profile.c_str(),
                          flags, code.Out(), messages.Out(), table.Out());
  } else {
    result = D3DXCompileShaderFromFileA(
        dump.string().c_str(), macros.List, &includes, entryPoint,
        profile.c_str(), flags, code.Out(), messages.Out(), table.Out());
  }
  includes.Clear();
  if (FAILED(result) || !code)
    throw CCausalException("Failed to compile a shader" + location +
                               " to shader profile " + profile + ".",
                           messages ? "The error messages are:\n" +
                                          BufferText(messages.Get())
                                    : std::string());
  if (messages)
    GetLogger().LogMessage(
        "There have been warnings while compiling a shader to shader "
        "profile " +
        profile + "." + "They are:\n" + BufferText(messages.Get()) +
        "\nHere is the shader code:\n" + text);
  shader = code.Detach();
  constants = table.Detach();
}

std::future<SStageCompileD3D9> CompileStageApartD3D9(std::string text,
                                                     std::string profile) {
  auto held = std::make_shared<SStageCompileD3D9>();
  held->Text = std::move(text);
  held->Profile = std::move(profile);
  return CStageCompileWorkers::Get().Run<SStageCompileD3D9>([held] {
    const SMacros macros(held->Profile);
    held->Result = D3DXCompileShader(
        held->Text.data(), static_cast<UINT>(held->Text.size()), macros.List,
        nullptr, "Main", held->Profile.c_str(),
        GetShaderFlagsD3D9(held->Profile), held->Code.Out(),
        held->Messages.Out(), held->Constants.Out());
    return std::move(*held);
  });
}
