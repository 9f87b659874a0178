// HlslTestSupport.h: compiling and reflecting small shaders in tests.
#ifndef GV_TESTS_PLATFORM_HLSLTESTSUPPORT_H
#define GV_TESTS_PLATFORM_HLSLTESTSUPPORT_H

#include <d3dcompiler.h>

#include "render/ComReference.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace hlsltest {

using ReflectionPtr = CComReference<ID3D11ShaderReflection>;

// Result of one compilation, copied out of the blobs so that it outlives them. `hr` starts as a
// failure.
struct Compiled {
  HRESULT hr = E_FAIL;
  std::vector<std::uint8_t> code;
  std::string messages;
  // Tells a missing message blob from one with no text; `messages` is empty in both cases.
  bool hadMessageBlob = false;
};

// Records the include callbacks and serves texts from a table.
class RecordingInclude : public ID3DInclude {
public:
  // The name is copied, while `parent` stays a raw pointer that can be matched against `returned`.
  struct Call {
    D3D_INCLUDE_TYPE type;
    std::string name;
    const void *parent;
  };

  // Logs the request, runs the hook, then searches, so `onOpen` can still change `files` for this
  // very request. The first entry with the name wins; on failure the outputs are left untouched.
  HRESULT STDMETHODCALLTYPE Open(D3D_INCLUDE_TYPE type, LPCSTR name,
                                 LPCVOID parent, LPCVOID *data,
                                 UINT *bytes) override {
    opens.push_back({type, name, parent});
    if (onOpen)
      onOpen(name);
    for (auto &file : files)
      if (file.first == name) {
        // A fresh copy per Open, so each call has its own pointer.
        texts.push_back(std::make_unique<std::string>(file.second));
        *data = texts.back()->data();
        *bytes = static_cast<UINT>(texts.back()->size());
        returned.push_back(*data);
        events.push_back("open " + file.first);
        return S_OK;
      }
    events.push_back(std::string("fail ") + name);
    return E_FAIL;
  }

  // Frees nothing: the text stays in `texts`, so a later Open cannot reuse its address and NameOf
  // still finds it.
  HRESULT STDMETHODCALLTYPE Close(LPCVOID data) override {
    closed.push_back(data);
    events.push_back("close " + NameOf(data));
    return S_OK;
  }

  std::vector<std::pair<std::string, std::string>> files;
  // Held by pointer because a short string keeps its characters inside itself; they would move
  // when the vector grows.
  std::vector<std::unique_ptr<std::string>> texts;
  std::vector<Call> opens;
  std::vector<const void *> returned;
  std::vector<const void *> closed;
  // "open a.hlsl", "fail b.hlsl", "close a.hlsl", in the order they came.
  std::vector<std::string> events;
  // Called in Open with the name asked for, before it answers.
  std::function<void(const std::string &)> onOpen;

private:
  // The file whose text `data` is.
  std::string NameOf(const void *data) const {
    // Goes from pointer to text to file, so two files with equal text both give the first one's
    // name.
    for (const auto &text : texts)
      if (text->data() == data)
        for (const auto &file : files)
          if (file.second == *text)
            return file.first;
    return "?";
  }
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
  // Either blob may be missing; one that came is copied, then released here.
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

// Null when the bytecode is refused, which includes an empty vector.
inline ReflectionPtr Reflect(const std::vector<std::uint8_t> &code) {
  void *reflection = nullptr;
  if (FAILED(D3DReflect(code.data(), code.size(), IID_ID3D11ShaderReflection,
                        &reflection)))
    return {};
  return ReflectionPtr(static_cast<ID3D11ShaderReflection *>(reflection));
}

// Compiles and reflects; null (with the messages in *messages) on failure.
inline ReflectionPtr CompileAndReflect(const std::string &text,
                                       const char *profile,
                                       std::string *messages = nullptr) {
  const Compiled c = Compile(text, profile);
  // Filled before the result is checked, so warnings of a successful compilation arrive too.
  if (messages)
    *messages = c.messages;
  if (FAILED(c.hr))
    return {};
  return Reflect(c.code);
}

} // namespace hlsltest

#endif
