// Shaders.cpp: shader and input-layout objects and their checks.
#include "platform/src/d3d11/Shaders.h"

#include "platform/src/d3d11/DeviceChildImpl.h"
#include "platform/src/dxgi/FormatTable.h"

#include <strings.h>

namespace platform::d3d11 {
namespace {

// The lowest feature level that runs a shader model.
bool LevelRuns(D3D_FEATURE_LEVEL level, const hlsl::ShaderProfile &profile) {
  const bool compute = profile.stage == hlsl::ShaderStage::Compute;
  // The name is tested first: vs_4_0_level_9_1, for one, also says 4_0, and going by that alone
  // would ask for feature level 10_0.
  if (profile.name.find("_level_9_") != std::string::npos)
    return !compute && level >= D3D_FEATURE_LEVEL_9_1;
  D3D_FEATURE_LEVEL needed;
  if (profile.major == 4 && profile.minor == 0)
    needed = D3D_FEATURE_LEVEL_10_0;
  else if (profile.major == 4 && profile.minor == 1)
    needed = D3D_FEATURE_LEVEL_10_1;
  else if (profile.major == 5 && profile.minor == 0)
    needed = D3D_FEATURE_LEVEL_11_0;
  else
    return false;
  // Feature levels are numbered in rising order, so a device of level 11_0 runs model 4_0, while
  // one of level 10_1 is refused model 5_0.
  return level >= needed;
}

// A kind in neither this set nor FeedsInteger's can feed no shader input.
bool FeedsFloat(dxgi::ORV_FORMAT_KIND kind) {
  return kind == dxgi::FK_UNORM || kind == dxgi::FK_SNORM ||
         kind == dxgi::FK_FLOAT || kind == dxgi::FK_SRGB;
}

bool FeedsInteger(dxgi::ORV_FORMAT_KIND kind) {
  return kind == dxgi::FK_UINT || kind == dxgi::FK_SINT;
}

} // namespace

// Device() belongs to the base class, which is destroyed only after this body, so the executor can
// still be reached.
template <class Interface> TShader<Interface>::~TShader() {
  this->Device().Executor().DestroyShader(m_handle);
}

// The header only declares the destructor, so each interface in use needs its instantiation here
// or it fails to link.
template class TShader<ID3D11VertexShader>;
template class TShader<ID3D11GeometryShader>;
template class TShader<ID3D11PixelShader>;
template class TShader<ID3D11ComputeShader>;

CInputLayout::CInputLayout(CD3D11Device *device, SObjectName name,
                           HLayout handle)
    : TDeviceChild(device, name, GV_CHILD_IIDS(IID_ID3D11InputLayout)),
      m_handle(handle) {}

CInputLayout::~CInputLayout() {
  Device().Executor().DestroyInputLayout(m_handle);
}

HRESULT ReadShader(const void *bytecode, SIZE_T length, hlsl::ShaderStage stage,
                   D3D_FEATURE_LEVEL level, hlsl::ShaderBytecode *code) {
  if (!bytecode || length == 0 ||
      !hlsl::ParseShaderBytecode(bytecode, length, code, nullptr))
    return E_INVALIDARG;
  // *code is already filled here, so a refused stage or level still leaves it overwritten.
  if (code->profile.stage != stage || !LevelRuns(level, code->profile))
    return E_INVALIDARG;
  return S_OK;
}

HRESULT ResolveInputLayout(const CD3D11Device &device,
                           const D3D11_INPUT_ELEMENT_DESC *elements, UINT count,
                           const hlsl::ShaderBytecode &code,
                           std::vector<D3D11_INPUT_ELEMENT_DESC> *resolved) {
  // Null elements are accepted with a count of 0, which suits a shader that reads nothing but
  // system values.
  if (count > D3D11_IA_VERTEX_INPUT_STRUCTURE_ELEMENT_COUNT ||
      (count > 0 && !elements) ||
      code.profile.stage != hlsl::ShaderStage::Vertex)
    return E_INVALIDARG;
  // The byte after the last element placed in each slot, which is where an appended element goes.
  UINT ends[D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT] = {};
  resolved->assign(elements, elements + count);
  for (UINT i = 0; i < count; ++i) {
    D3D11_INPUT_ELEMENT_DESC &e = (*resolved)[i];
    if (!e.SemanticName || !*e.SemanticName ||
        e.InputSlot >= D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT)
      return E_INVALIDARG;
    if (!(device.Support(e.Format) & D3D11_FORMAT_SUPPORT_IA_VERTEX_BUFFER))
      return E_INVALIDARG;
    if (e.InputSlotClass == D3D11_INPUT_PER_VERTEX_DATA) {
      if (e.InstanceDataStepRate != 0)
        return E_INVALIDARG;
    } else if (e.InputSlotClass != D3D11_INPUT_PER_INSTANCE_DATA) {
      return E_INVALIDARG;
    }
    const UINT size = dxgi::BlockBytes(dxgi::FormatInfo(e.Format));
    // With a 12-byte element at 0 in slot 0, the next appended one there lands at 12, while slot 1
    // still starts at 0.
    if (e.AlignedByteOffset == D3D11_APPEND_ALIGNED_ELEMENT)
      e.AlignedByteOffset = ends[e.InputSlot];
    else if (e.AlignedByteOffset % std::min(4u, size) != 0)
      return E_INVALIDARG;
    // Added in 64 bits: offset 0xFFFFFFFC plus 16 would wrap to 12 in 32 bits and pass the limit.
    const std::uint64_t end = std::uint64_t(e.AlignedByteOffset) + size;
    if (end > D3D11_REQ_MULTI_ELEMENT_STRUCTURE_SIZE_IN_BYTES)
      return E_INVALIDARG;
    ends[e.InputSlot] = static_cast<UINT>(end);
    // Duplicates are refused across all slots, so the search below finds at most one match per
    // input.
    for (UINT j = 0; j < i; ++j)
      if ((*resolved)[j].SemanticIndex == e.SemanticIndex &&
          strcasecmp((*resolved)[j].SemanticName, e.SemanticName) == 0)
        return E_INVALIDARG;
  }
  for (const hlsl::SignatureElement &input : code.inputs) {
    if (input.systemValue != hlsl::SystemValue::None)
      continue;
    const D3D11_INPUT_ELEMENT_DESC *match = nullptr;
    for (const D3D11_INPUT_ELEMENT_DESC &e : *resolved)
      if (e.SemanticIndex == input.semanticIndex &&
          strcasecmp(e.SemanticName, input.semanticName.c_str()) == 0)
        match = &e;
    if (!match)
      return E_INVALIDARG;
    const dxgi::ORV_FORMAT_KIND kind = dxgi::FormatInfo(match->Format).kind;
    // Every component type but Float32 is held to the integer kinds, and signedness isn't
    // compared.
    const bool floatInput = input.componentType == hlsl::ComponentType::Float32;
    if (floatInput ? !FeedsFloat(kind) : !FeedsInteger(kind))
      return E_INVALIDARG;
  }
  return S_OK;
}

} // namespace platform::d3d11
