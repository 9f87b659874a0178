// HlslTestSupport.h: compiling and reflecting small shaders in tests.
#ifndef GV_TESTS_PLATFORM_HLSLTESTSUPPORT_H
#define GV_TESTS_PLATFORM_HLSLTESTSUPPORT_H

#include <d3dcompiler.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace hlsltest {

// Releases a COM object at scope end.
struct Releaser {
  void operator()(IUnknown *p) const {
    if (p)
      p->Release();
  }
};
using ReflectionPtr = std::unique_ptr<ID3D11ShaderReflection, Releaser>;

struct Compiled {
  HRESULT hr = E_FAIL;
  std::vector<std::uint8_t> code;
  std::string messages;
  bool hadMessageBlob = false;
};

inline Compiled Compile(const std::string &text, const char *profile,
                        const D3D_SHADER_MACRO *macros = nullptr,
                        ID3DInclude *include = nullptr,
                        const char *sourceName = nullptr,
                        const char *entry = "Main") {
  Compiled out;
  ID3DBlob *code = nullptr;
  ID3DBlob *messages = nullptr;
  out.hr = D3DCompile(text.data(), text.size(), sourceName, macros, include,
                      entry, profile, 0, 0, &code, &messages);
  if (code) {
    const auto *p = static_cast<const std::uint8_t *>(code->GetBufferPointer());
    out.code.assign(p, p + code->GetBufferSize());
    code->Release();
  }
  if (messages) {
    out.hadMessageBlob = true;
    out.messages.assign(static_cast<const char *>(messages->GetBufferPointer()),
                        messages->GetBufferSize());
    messages->Release();
  }
  return out;
}

inline ReflectionPtr Reflect(const std::vector<std::uint8_t> &code) {
  void *reflection = nullptr;
  if (FAILED(D3DReflect(code.data(), code.size(), IID_ID3D11ShaderReflection,
                        &reflection)))
    return nullptr;
  return ReflectionPtr(static_cast<ID3D11ShaderReflection *>(reflection));
}

// Compiles and reflects; null (with the messages in *messages) on failure.
inline ReflectionPtr CompileAndReflect(const std::string &text,
                                       const char *profile,
                                       std::string *messages = nullptr) {
  const Compiled c = Compile(text, profile);
  if (messages)
    *messages = c.messages;
  if (FAILED(c.hr))
    return nullptr;
  return Reflect(c.code);
}

} // namespace hlsltest

#endif
