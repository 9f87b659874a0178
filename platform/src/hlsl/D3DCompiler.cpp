// D3DCompiler.cpp: D3DCompile and D3DReflect on the layer's HLSL compiler.
#include <d3dcompiler.h>

#include "platform/src/common/FailureInjection.h"
#include "platform/src/hlsl/Blob.h"
#include "platform/src/hlsl/HlslCompiler.h"
#include "platform/src/hlsl/ShaderBytecode.h"
#include "platform/src/hlsl/ShaderReflection.h"

#include <cstring>
#include <map>
#include <string>

namespace {

using platform::hlsl::ShaderProfile;
using platform::hlsl::ShaderStage;

// Reads a Direct3D 11 profile: vs_, ps_, gs_ or cs_ followed by 5_0, 4_1 or
// 4_0; vertex and pixel shaders also take 4_0_level_9_3 and 4_0_level_9_1.
bool ParseProfile(const std::string &text, ShaderProfile *profile) {
  // The key includes the underscore, so the first three characters of the target select the stage
  // and the rest is the model.
  static const std::map<std::string, ShaderStage> stages = {
      {"vs_", ShaderStage::Vertex},
      {"ps_", ShaderStage::Pixel},
      {"gs_", ShaderStage::Geometry},
      {"cs_", ShaderStage::Compute}};
  if (text.size() < 3)
    return false;
  const auto stage = stages.find(text.substr(0, 3));
  if (stage == stages.end())
    return false;
  const std::string model = text.substr(3);
  const bool level9 = model == "4_0_level_9_1" || model == "4_0_level_9_3";
  if (!(model == "5_0" || model == "4_1" || model == "4_0" || level9))
    return false;
  // The level 9 models exist here for vertex and pixel shaders only; "gs_4_0_level_9_1" is
  // refused.
  if (level9 && stage->second != ShaderStage::Vertex &&
      stage->second != ShaderStage::Pixel)
    return false;
  profile->stage = stage->second;
  // Every model accepted above has its digits at positions 0 and 2: "4_1" gives 4 and 1, and
  // "4_0_level_9_3" gives 4 and 0. Only the name still tells a level 9 profile from plain 4_0.
  profile->major = static_cast<std::uint32_t>(model[0] - '0');
  profile->minor = static_cast<std::uint32_t>(model[2] - '0');
  profile->name = text;
  return true;
}

// Passes include requests to the caller's ID3DInclude.
class CompilerIncludeAdapter : public platform::hlsl::IncludeHandler {
public:
  // The caller's object is borrowed, not owned, and may be null.
  explicit CompilerIncludeAdapter(ID3DInclude *include) : m_include(include) {}

  bool Open(bool system, const std::string &name, const void *parent,
            const void **data, std::size_t *size) override {
    // Without a handler each include fails to open; the text itself may still compile if it has
    // none.
    if (!m_include)
      return false;
    LPCVOID opened = nullptr;
    UINT bytes = 0;
    const HRESULT hr =
        m_include->Open(system ? D3D_INCLUDE_SYSTEM : D3D_INCLUDE_LOCAL,
                        name.c_str(), parent, &opened, &bytes);
    // The outputs stay untouched on failure, so they may be read only after true.
    if (FAILED(hr))
      return false;
    *data = opened;
    *size = bytes;
    return true;
  }

  // Takes the pointer that Open gave out, because the caller's handler knows its buffer by that
  // address.
  void Close(const void *data) override {
    if (m_include)
      m_include->Close(data);
  }

private:
  ID3DInclude *m_include;
};

// Hands `text` to the caller as a message blob when it asked for one.
HRESULT GiveMessages(const std::string &text, ID3DBlob **ppErrorMsgs) {
  // Having nothing to say or nobody to tell is a success; the caller's pointer then keeps the null
  // that D3DCompile stored at its start.
  if (!ppErrorMsgs || text.empty())
    return S_OK;
  *ppErrorMsgs = platform::hlsl::CreateBlob(text.data(), text.size());
  return *ppErrorMsgs ? S_OK : E_OUTOFMEMORY;
}

} // namespace

HRESULT WINAPI D3DCompile(LPCVOID pSrcData, SIZE_T SrcDataSize,
                          LPCSTR pSourceName, const D3D_SHADER_MACRO *pDefines,
                          ID3DInclude *pInclude, LPCSTR pEntrypoint,
                          LPCSTR pTarget, UINT /*Flags1*/, UINT /*Flags2*/,
                          ID3DBlob **ppCode, ID3DBlob **ppErrorMsgs) {
  // Both outputs are cleared before anything can fail, so no early return leaves a stale pointer
  // that the caller might release.
  if (ppCode)
    *ppCode = nullptr;
  if (ppErrorMsgs)
    *ppErrorMsgs = nullptr;
  HRESULT injected = S_OK;
  if (platform::detail::ConsumeInjectedFailure("D3DCompile", &injected))
    return injected;
  // A null source is accepted only with a size of zero.
  if ((!pSrcData && SrcDataSize > 0) || !pEntrypoint || !pTarget)
    return E_INVALIDARG;

  platform::hlsl::CompileRequest request;
  const char *text = static_cast<const char *>(pSrcData);
  // The text ends at its first NUL, as C strings passed with their
  // terminator do.
  const void *nul = SrcDataSize ? std::memchr(text, 0, SrcDataSize) : nullptr;
  // A size of 4 for "abc" with its terminator gives three characters; without a NUL the whole size
  // is taken.
  request.source.assign(text, nul ? static_cast<const char *>(nul) - text
                                  : static_cast<std::ptrdiff_t>(SrcDataSize));
  request.sourceName = pSourceName ? pSourceName : "";
  const std::string name = pSourceName ? pSourceName : "memory";
  if (!ParseProfile(pTarget, &request.profile)) {
    const HRESULT hr =
        GiveMessages(name + ": error: '" + pTarget +
                         "' is not a shader profile this compiler supports\n",
                     ppErrorMsgs);
    // Running out of memory for the message takes precedence over the plain failure.
    return FAILED(hr) ? hr : E_FAIL;
  }
  // The array ends at the first entry with a null name. A macro without a definition is passed on
  // with an empty one.
  for (const D3D_SHADER_MACRO *m = pDefines; m && m->Name; ++m)
    request.macros.emplace_back(m->Name, m->Definition ? m->Definition : "");
  request.entryPoint = pEntrypoint;
  // Lives on this stack frame while the request points to it, so the request must not be used
  // after this function returns.
  CompilerIncludeAdapter includes(pInclude);
  request.includes = &includes;

  const platform::hlsl::CompileResult result =
      platform::hlsl::CompileHlsl(request);
  // Done for successful compilations too, since warnings arrive the same way as errors.
  const HRESULT hr = GiveMessages(result.messages, ppErrorMsgs);
  if (!result.succeeded)
    return FAILED(hr) ? hr : E_FAIL;
  // Returns before the code blob is created, so there is nothing to release on this path.
  if (FAILED(hr))
    return hr;
  // A caller that passes no ppCode still gets the messages and the verdict; the bytecode is
  // dropped.
  if (ppCode) {
    *ppCode = platform::hlsl::CreateBlob(result.bytecode.data(),
                                         result.bytecode.size());
    if (!*ppCode) {
      // The messages were already handed out, so they are taken back: on this failure the caller
      // receives neither blob.
      if (ppErrorMsgs && *ppErrorMsgs) {
        (*ppErrorMsgs)->Release();
        *ppErrorMsgs = nullptr;
      }
      return E_OUTOFMEMORY;
    }
  }
  return S_OK;
}

HRESULT WINAPI D3DReflect(LPCVOID pSrcData, SIZE_T SrcDataSize,
                          REFIID pInterface, void **ppReflector) {
  if (!ppReflector)
    return E_INVALIDARG;
  *ppReflector = nullptr;
  HRESULT injected = S_OK;
  if (platform::detail::ConsumeInjectedFailure("D3DReflect", &injected))
    return injected;
  platform::hlsl::ShaderBytecode code;
  // The bytes are checked before the interface, so malformed bytecode gives E_INVALIDARG even when
  // the interface id is unknown as well.
  if (!platform::hlsl::ParseShaderBytecode(pSrcData, SrcDataSize, &code,
                                           nullptr))
    return E_INVALIDARG;
  if (!IsEqualGUID(pInterface, IID_ID3D11ShaderReflection))
    return E_NOINTERFACE;
  // The parsed bytecode is moved into the call; `code` must not be read afterwards.
  ID3D11ShaderReflection *reflection =
      platform::hlsl::CreateShaderReflection(std::move(code));
  if (!reflection)
    return E_OUTOFMEMORY;
  *ppReflector = reflection;
  return S_OK;
}
