// HlslCompileFuzz.cpp: HLSL text through D3DCompile, that is through the
// compile server (glslang and SPIRV-Cross in gv_hlsl_server). The first
// byte chooses the profile; the rest up to the first NUL is the main text,
// entry point "main", and what follows the NUL is the text of every file
// it includes. A crash of the server, a malformed answer or a compilation
// its deadline (5 s) ends is a fault. What compiles must reflect.
#include <d3d11shader.h>
#include <d3dcompiler.h>

#include "fuzz/FuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <utility>

namespace {

const char *const kProfiles[] = {"vs_5_0", "ps_5_0", "gs_5_0",
                                 "cs_5_0", "ps_4_0", "vs_4_0_level_9_3"};

const char kSourceName[] = "fuzz.hlsl";

// Gives the same text for every include.
class CIncludeText : public ID3DInclude {
public:
  explicit CIncludeText(std::string text) : m_text(std::move(text)) {}
  HRESULT STDMETHODCALLTYPE Open(D3D_INCLUDE_TYPE, LPCSTR, LPCVOID,
                                 LPCVOID *data, UINT *bytes) override {
    *data = m_text.data();
    *bytes = static_cast<UINT>(m_text.size());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Close(LPCVOID) override { return S_OK; }

private:
  std::string m_text;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data,
                                      std::size_t size) {
  if (size == 0)
    return 0;
  fuzzsupport::BeginCompileInput();
  const char *profile = kProfiles[data[0] % std::size(kProfiles)];
  const char *text = reinterpret_cast<const char *>(data) + 1;
  const std::size_t textSize = size - 1;
  const void *nul = std::memchr(text, 0, textSize);
  const std::size_t mainSize =
      nul ? static_cast<const char *>(nul) - text : textSize;
  CIncludeText includes(
      mainSize < textSize
          ? std::string(text + mainSize + 1, textSize - mainSize - 1)
          : std::string());

  ID3DBlob *code = nullptr;
  ID3DBlob *errors = nullptr;
  const HRESULT hr = D3DCompile(text, mainSize, kSourceName, nullptr, &includes,
                                "main", profile, 0, 0, &code, &errors);
  fuzzsupport::TakeCompilerAnswer(errors, FAILED(hr), kSourceName);
  if (FAILED(hr))
    return 0;
  ID3D11ShaderReflection *reflection = nullptr;
  const HRESULT reflected = D3DReflect(
      code->GetBufferPointer(), code->GetBufferSize(),
      IID_ID3D11ShaderReflection, reinterpret_cast<void **>(&reflection));
  code->Release();
  if (FAILED(reflected)) {
    std::fprintf(stderr, "hlsl_compile: compiled code does not reflect\n");
    std::abort();
  }
  reflection->Release();
  return 0;
}
