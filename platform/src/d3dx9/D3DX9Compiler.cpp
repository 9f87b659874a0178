// D3DX9Compiler.cpp: D3DXCompileShader and D3DXCompileShaderFromFileA on
// the layer's HLSL compiler.
//
// The compile server compiles in glslang's DX9-compatible mode and answers
// with the Direct3D 9 shader blob (ShaderBlob.h); this side reads the blob
// back to write the constant table and hands both out as buffers.
#include <d3dx9.h>

#include "platform/src/com/ComObject.h"
#include "platform/src/common/FailureInjection.h"
#include "platform/src/d3dx9/ConstantTable.h"
#include "platform/src/d3dx9/ShaderBlob.h"
#include "platform/src/hlsl/HlslCompiler.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <new>
#include <sstream>
#include <string>
#include <vector>

namespace {

using platform::hlsl::ShaderProfile;
using platform::hlsl::ShaderStage;

// A reference-counted copy of some bytes, with a NUL after them that the
// size does not count, so that message text reads as a C string.
template <class Interface, const IID &Iid>
class Buffer final : public platform::com::ComObject<Interface> {
public:
  Buffer(const void *data, std::size_t size)
      : platform::com::ComObject<Interface>({Iid}) {
    const auto *p = static_cast<const std::uint8_t *>(data);
    // Room for the NUL is reserved up front, so adding it needs no second allocation.
    m_bytes.reserve(size + 1);
    if (size > 0)
      m_bytes.assign(p, p + size);
    m_bytes.push_back(0);
  }

  LPVOID STDMETHODCALLTYPE GetBufferPointer() override {
    return m_bytes.data();
  }
  DWORD STDMETHODCALLTYPE GetBufferSize() override {
    // The constructor always adds the NUL, so the vector is never empty and the subtraction can't
    // wrap.
    return static_cast<DWORD>(m_bytes.size() - 1);
  }

private:
  std::vector<std::uint8_t> m_bytes;
};

template <class Interface, const IID &Iid>
Interface *MakeBuffer(const void *data, std::size_t size) {
  // Running out of memory becomes a null result here, which Fail and Compile turn into
  // E_OUTOFMEMORY instead of letting the exception reach the caller of the API.
  try {
    return new Buffer<Interface, Iid>(data, size);
  } catch (const std::bad_alloc &) {
    return nullptr;
  }
}

ID3DXBuffer *MakeBuffer(const std::string &text) {
  return MakeBuffer<ID3DXBuffer, IID_ID3DXBuffer>(text.data(), text.size());
}

constexpr DWORD kLegacyFlag = D3DXSHADER_USE_LEGACY_D3DX9_31_DLL;

// Reads a Direct3D 9 profile. `legacy`: whether the 1_x profiles are
// allowed. *why tells what is wrong with a refused one.
bool ParseProfile(const std::string &text, bool legacy, ShaderProfile *profile,
                  std::string *why) {
  struct Known {
    ShaderStage stage;
    std::uint32_t major, minor;
    bool needsLegacy;
  };
  // Matching is exact, including case. ps_2_a and ps_2_b share the numbers 2 and 1, so only the
  // name tells them apart later.
  static const std::map<std::string, Known> profiles = {
      {"vs_1_1", {ShaderStage::Vertex, 1, 1, true}},
      {"vs_2_0", {ShaderStage::Vertex, 2, 0, false}},
      {"vs_2_a", {ShaderStage::Vertex, 2, 1, false}},
      {"vs_3_0", {ShaderStage::Vertex, 3, 0, false}},
      {"ps_1_1", {ShaderStage::Pixel, 1, 1, true}},
      {"ps_1_2", {ShaderStage::Pixel, 1, 2, true}},
      {"ps_1_3", {ShaderStage::Pixel, 1, 3, true}},
      {"ps_1_4", {ShaderStage::Pixel, 1, 4, true}},
      {"ps_2_0", {ShaderStage::Pixel, 2, 0, false}},
      {"ps_2_a", {ShaderStage::Pixel, 2, 1, false}},
      {"ps_2_b", {ShaderStage::Pixel, 2, 1, false}},
      {"ps_3_0", {ShaderStage::Pixel, 3, 0, false}}};
  const auto found = profiles.find(text);
  if (found == profiles.end()) {
    *why = "'" + text + "' is not a Direct3D 9 shader profile";
    return false;
  }
  // Kept apart from the unknown profiles so that the message can name the flag that would allow
  // this one.
  if (found->second.needsLegacy && !legacy) {
    *why = "the profile '" + text +
           "' needs the legacy compiler (D3DXSHADER_USE_LEGACY_D3DX9_31_DLL)";
    return false;
  }
  // *profile is written only on success; a refused text leaves it untouched.
  profile->stage = found->second.stage;
  profile->major = found->second.major;
  profile->minor = found->second.minor;
  profile->name = text;
  return true;
}

// Passes include requests to the caller's ID3DXInclude.
class IncludeAdapter : public platform::hlsl::IncludeHandler {
public:
  // The pointer may be null and is only borrowed: no ownership is taken.
  explicit IncludeAdapter(ID3DXInclude *include) : m_include(include) {}

  bool Open(bool system, const std::string &name, const void *parent,
            const void **data, std::size_t *size) override {
    // Without a caller's handler every include request fails.
    if (!m_include)
      return false;
    // Opened into locals, so *data and *size change only when the handler succeeds.
    LPCVOID opened = nullptr;
    UINT bytes = 0;
    const HRESULT hr = m_include->Open(system ? D3DXINC_SYSTEM : D3DXINC_LOCAL,
                                       name.c_str(), parent, &opened, &bytes);
    if (FAILED(hr))
      return false;
    *data = opened;
    *size = bytes;
    return true;
  }

  void Close(const void *data) override {
    if (m_include)
      m_include->Close(data);
  }

private:
  ID3DXInclude *m_include;
};

// The caller's three result pointers, any of which may be null when that result isn't wanted.
struct Outputs {
  LPD3DXBUFFER *shader;
  LPD3DXBUFFER *errors;
  LPD3DXCONSTANTTABLE *table;

  void Clear() const {
    if (shader)
      *shader = nullptr;
    if (errors)
      *errors = nullptr;
    if (table)
      *table = nullptr;
  }

  // Fails with `text` as the message buffer when the caller asked for one.
  HRESULT Fail(const std::string &text, HRESULT code = E_FAIL) const {
    // Cleared first, so a failed call leaves at most the message buffer set.
    Clear();
    if (errors && !text.empty()) {
      *errors = MakeBuffer(text);
      // If even the message can't be allocated, E_OUTOFMEMORY replaces the original code.
      if (!*errors)
        return E_OUTOFMEMORY;
    }
    return code;
  }
};

// The shared path of both entry points: check the profile, compile, read the blob back, then make
// the buffers asked for. `function` and `profileText` must not be null, and of `flags` only the
// legacy bit is looked at.
HRESULT Compile(const std::string &source, const std::string &sourceName,
                const D3DXMACRO *defines, ID3DXInclude *include,
                LPCSTR function, LPCSTR profileText, DWORD flags,
                const Outputs &out) {
  // Stands in for a missing name only in the messages made here; the request still gets the empty
  // name.
  const std::string name = sourceName.empty() ? "memory" : sourceName;
  platform::hlsl::CompileRequest request;
  request.source = source;
  request.sourceName = sourceName;
  request.direct3D9 = true;
  std::string why;
  if (!ParseProfile(profileText, (flags & kLegacyFlag) != 0, &request.profile,
                    &why))
    return out.Fail(name + ": error: " + why + "\n");
  // The list ends at the first entry with a null Name, and a null list means no macros. A null
  // Definition defines the macro as empty text.
  for (const D3DXMACRO *m = defines; m && m->Name; ++m)
    request.macros.emplace_back(m->Name, m->Definition ? m->Definition : "");
  request.entryPoint = function;
  // The request holds only a pointer to this adapter, so it must live until CompileHlsl has
  // returned.
  IncludeAdapter includes(include);
  request.includes = &includes;

  const platform::hlsl::CompileResult result =
      platform::hlsl::CompileHlsl(request);
  if (!result.succeeded)
    return out.Fail(result.messages);

  platform::d3dx9::ShaderBlob blob;
  // Parsed even when no table was asked for, so a damaged result is refused rather than handed
  // out.
  if (!platform::d3dx9::ParseShaderBlob(result.bytecode.data(),
                                        result.bytecode.size(), &blob, &why))
    return out.Fail(name + ": error: the compiler's result is damaged: " + why +
                    "\n");
  ID3DXBuffer *shader = nullptr;
  ID3DXConstantTable *table = nullptr;
  ID3DXBuffer *errors = nullptr;
  // The objects are first made in locals and given to the caller only when all those wanted exist,
  // so a partial set is never returned.
  bool complete = true;
  if (out.shader) {
    shader = MakeBuffer<ID3DXBuffer, IID_ID3DXBuffer>(result.bytecode.data(),
                                                      result.bytecode.size());
    complete = complete && shader;
  }
  if (out.table) {
    const std::vector<std::uint8_t> bytes =
        platform::d3dx9::WriteConstantTable(blob);
    table = MakeBuffer<ID3DXConstantTable, IID_ID3DXConstantTable>(
        bytes.data(), bytes.size());
    complete = complete && table;
  }
  // A successful compile may still have messages; with none, the caller's error pointer stays
  // null.
  if (out.errors && !result.messages.empty()) {
    errors = MakeBuffer(result.messages);
    complete = complete && errors;
  }
  if (!complete) {
    // Those that couldn't be made, or weren't wanted, are still null and are skipped; the rest
    // must be released here, as the caller never sees them.
    for (IUnknown *p :
         {static_cast<IUnknown *>(shader), static_cast<IUnknown *>(table),
          static_cast<IUnknown *>(errors)})
      if (p)
        p->Release();
    out.Clear();
    return E_OUTOFMEMORY;
  }
  if (out.shader)
    *out.shader = shader;
  if (out.table)
    *out.table = table;
  if (out.errors)
    *out.errors = errors;
  return S_OK;
}

} // namespace

HRESULT WINAPI D3DXCompileShader(LPCSTR pSrcData, UINT SrcDataLen,
                                 const D3DXMACRO *pDefines,
                                 LPD3DXINCLUDE pInclude, LPCSTR pFunctionName,
                                 LPCSTR pProfile, DWORD Flags,
                                 LPD3DXBUFFER *ppShader,
                                 LPD3DXBUFFER *ppErrorMsgs,
                                 LPD3DXCONSTANTTABLE *ppConstantTable) {
  const Outputs out{ppShader, ppErrorMsgs, ppConstantTable};
  // Done before any check, so that each early return leaves null results rather than stale
  // pointers.
  out.Clear();
  HRESULT injected = S_OK;
  // Asked before the arguments are checked, so an injected failure wins over D3DERR_INVALIDCALL.
  if (platform::detail::ConsumeInjectedFailure("D3DXCompileShader", &injected))
    return injected;
  // A null source is accepted with length 0 and compiles as empty text.
  if ((!pSrcData && SrcDataLen > 0) || !pFunctionName || !pProfile)
    return D3DERR_INVALIDCALL;
  // The text ends at its first NUL, as C strings passed with their
  // terminator do.
  const void *nul = SrcDataLen ? std::memchr(pSrcData, 0, SrcDataLen) : nullptr;
  // With SrcDataLen 10 and a NUL at offset 7 the length is 7; with no NUL it is 10.
  const std::size_t length =
      nul ? static_cast<std::size_t>(static_cast<const char *>(nul) - pSrcData)
          : SrcDataLen;
  return Compile(std::string(pSrcData ? pSrcData : "", length), "", pDefines,
                 pInclude, pFunctionName, pProfile, Flags, out);
}

HRESULT WINAPI D3DXCompileShaderFromFileA(
    LPCSTR pSrcFile, const D3DXMACRO *pDefines, LPD3DXINCLUDE pInclude,
    LPCSTR pFunctionName, LPCSTR pProfile, DWORD Flags, LPD3DXBUFFER *ppShader,
    LPD3DXBUFFER *ppErrorMsgs, LPD3DXCONSTANTTABLE *ppConstantTable) {
  const Outputs out{ppShader, ppErrorMsgs, ppConstantTable};
  out.Clear();
  HRESULT injected = S_OK;
  if (platform::detail::ConsumeInjectedFailure("D3DXCompileShaderFromFileA",
                                               &injected))
    return injected;
  if (!pSrcFile || !pFunctionName || !pProfile)
    return D3DERR_INVALIDCALL;
  // Binary mode keeps the bytes as they are in the file, without line-end translation.
  std::ifstream file(pSrcFile, std::ios::binary);
  std::ostringstream text;
  if (file)
    text << file.rdbuf();
  // An empty file isn't an error here: inserting nothing marks `text` as failed, not `file`, and
  // the source is then empty.
  if (!file || file.bad())
    return out.Fail(std::string(pSrcFile) +
                        ": error: the shader file could not be read\n",
                    D3DXERR_INVALIDDATA);
  std::string source = text.str();
  // Cut at the first NUL, to match how D3DXCompileShader treats its text.
  const std::size_t nul = source.find('\0');
  if (nul != std::string::npos)
    source.resize(nul);
  // The path goes along as the source name, so messages made in Compile begin with it instead of
  // "memory".
  return Compile(source, pSrcFile, pDefines, pInclude, pFunctionName, pProfile,
                 Flags, out);
}
