// ShaderSetupD3D9.cpp: recording a shader setup's state block and uploading
// its constant registers before each draw.
#include "d3d9/ShaderSetupD3D9.h"

#include "d3d9/BatchSetupFactoryContextD3D9.h"
#include "d3d9/DeviceContextD3D9.h"
#include "d3d9/GPUShaderD3D9.h"
#include "d3d9/TextureContextDataD3D9.h"

#include "image/Sampler.h"
#include "image/TextureBase.h"
#include "render/BindingLookup.h"
#include "render/Device.h"
#include "render/SamplerValue.h"

#include "function/FunctionContext.h"

#include "shader/SetupValueTable.h"

#include "application/BoundContext.h"

#include "foundation/Logger.h"
#include "foundation/TypedValue.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The value at the setup data index; null past the end.
const CValue *ValueAt(const std::vector<const CValue *> &values,
                      std::uint32_t index) {
  return index < values.size() ? values[index] : nullptr;
}

// The register of a value whose elements are of a stored type. A setup
// value of such an element type is the CTypedValue of that type, the class
// every value with elements derives from. False for element types no
// value stores (half, double, void and above).
bool ReadRegister(const CValue &value, std::uint32_t index,
                  SRegisterValue &out) {
  switch (value.GetElementType()) {
  case ORVSST_BOOL:
    out =
        static_cast<const CTypedValue<ORVSST_BOOL> &>(value).GetRegister(index);
    return true;
  case ORVSST_INT:
    out =
        static_cast<const CTypedValue<ORVSST_INT> &>(value).GetRegister(index);
    return true;
  case ORVSST_UINT:
    out =
        static_cast<const CTypedValue<ORVSST_UINT> &>(value).GetRegister(index);
    return true;
  case ORVSST_FLOAT:
    out = static_cast<const CTypedValue<ORVSST_FLOAT> &>(value).GetRegister(
        index);
    return true;
  default:
    return false;
  }
}

// A float truncated toward zero, saturated to the 32-bit range (NaN gives
// 0), so that no value is out of range for the conversion.
std::int32_t TruncateToInt(float value) {
  if (!(value == value))
    return 0;
  if (value >= 2147483648.0f)
    return 2147483647;
  if (value < -2147483648.0f)
    return -2147483647 - 1;
  return static_cast<std::int32_t>(value);
}

// The process-wide register arrays, shared by every shader and both
// stages. They only grow.
struct SRegisterScratch {
  std::vector<float> Float;
  std::vector<std::int32_t> Int;
  std::vector<BOOL> Bool;
};

SRegisterScratch &Scratch() {
  static SRegisterScratch scratch;
  return scratch;
}

// Grows the array to at least `count` elements and zeroes the first
// `count`: registers of the range that no value writes must not keep what
// another shader left there.
template <class T> T *ZeroedRange(std::vector<T> &array, std::size_t count) {
  if (array.size() < count)
    array.resize(count);
  std::fill_n(array.data(), count, T{});
  return array.data();
}

// Converts every mapping of the group into the range starting at `first`.
template <class T, class Convert>
void FillGroup(T *registers, std::uint32_t width,
               const std::vector<SConstantMappingD3D9> &group,
               std::int32_t first, std::uint32_t count,
               const std::vector<const CValue *> &values, Convert convert) {
  for (const SConstantMappingD3D9 &mapping : group) {
    const CValue *value = ValueAt(values, mapping.iSetupDataUse);
    if (!value)
      continue;
    for (const auto &[source, shaderRegister] : mapping.vRegisterPair) {
      const std::int64_t offset =
          std::int64_t{shaderRegister} - std::int64_t{first};
      if (offset < 0 || offset >= count)
        continue;
      convert(registers + offset * width, *value, source);
    }
  }
}

// Converts the group's values into the scratch array, `width` elements
// per register, and sets the whole range with one call. A group without
// registers makes no call.
template <class T, class Convert>
void UploadGroup(IDirect3DDevice9 *device, const SConstantTableD3D9 &table,
                 std::uint32_t group, const std::vector<const CValue *> &values,
                 std::vector<T> &scratch, std::uint32_t width,
                 HRESULT (STDMETHODCALLTYPE IDirect3DDevice9::*set)(UINT,
                                                                    const T *,
                                                                    UINT),
                 Convert convert) {
  const std::int32_t first = table.aFirstRegister[group];
  const std::uint32_t count = table.aRegisterCount[group];
  if (count == 0 || first < 0)
    return;
  T *registers = ZeroedRange(scratch, std::size_t{count} * width);
  FillGroup(registers, width, table.aGroup[group], first, count, values,
            convert);
  (device->*set)(static_cast<UINT>(first), registers, count);
}

// The Direct3D 9 texture data the sampler context samples; null when
// nothing or data of another back end is bound at its "Texture".
IDirect3DBaseTexture9 *SampledTexture(const CContext &sampler) {
  const auto *texture = dynamic_cast<const CTextureBaseContext *>(
      GetBoundContextByName(&sampler, "Texture"));
  const auto *data = texture ? dynamic_cast<const CTextureContextDataD3D9 *>(
                                   texture->GetTextureData())
                             : nullptr;
  return data ? data->Texture : nullptr;
}

// Records the samplers of one group; vertex samplers sit behind the
// displacement-map sampler.
bool RecordSamplerGroup(const std::vector<SConstantMappingD3D9> &group,
                        DWORD indexBase, IDirect3DDevice9 *device,
                        const CBatchSetupFactoryContextD3D9 *factory,
                        const std::vector<const CValue *> &values) {
  std::vector<CBatchSetting *> settings;
  for (const SConstantMappingD3D9 &mapping : group) {
    const auto *value = ValueAt(values, mapping.iSetupDataUse);
    if (!value || mapping.vRegisterPair.empty())
      continue;
    const auto *sampler = dynamic_cast<const CSamplerValue *>(value);
    const CSamplerContext *context = sampler ? sampler->GetContext() : nullptr;
    if (!context)
      return false;
    IDirect3DBaseTexture9 *texture = SampledTexture(*context);
    if (!texture)
      return false;
    const DWORD index = indexBase + mapping.vRegisterPair.front().second;
    device->SetTexture(index, texture);
    if (context->GetState() < ORVCS_COMPILED || !factory)
      return false;
    settings.clear();
    context->CollectBatchSettings(settings);
    if (!factory->ApplySamplerSettings(index, settings))
      return false;
  }
  return true;
}

} // namespace

CShaderSetupD3D9::CShaderSetupD3D9(
    CGPUShaderD3D9 *shader, const std::vector<const CValue *> &values,
    const std::vector<CFunctionContext *> &functionContexts,
    IDirect3DStateBlock9 *stateBlock)
    : CShaderSetup(shader, values, functionContexts), m_pShader(shader),
      m_pStateBlock(stateBlock) {}

CShaderSetupD3D9::~CShaderSetupD3D9() {
  if (m_pStateBlock)
    m_pStateBlock->Release();
}

bool ConvertRegisterToFloat4(float *destination, const CValue &value,
                             std::uint32_t sourceRegister) {
  SRegisterValue r;
  if (!ReadRegister(value, sourceRegister, r))
    return false;
  switch (value.GetElementType()) {
  case ORVSST_BOOL:
    std::fill_n(destination, 4, r.Component[0] != 0 ? 1.0f : 0.0f);
    return true;
  case ORVSST_INT:
    for (std::uint32_t i = 0; i < 4; ++i)
      destination[i] = static_cast<float>(r.GetInt(i));
    return true;
  case ORVSST_UINT:
    for (std::uint32_t i = 0; i < 4; ++i)
      destination[i] = static_cast<float>(r.GetUInt(i));
    return true;
  default:
    for (std::uint32_t i = 0; i < 4; ++i)
      destination[i] = r.GetFloat(i);
    return true;
  }
}

bool ConvertRegisterToInt4(std::int32_t *destination, const CValue &value,
                           std::uint32_t sourceRegister) {
  SRegisterValue r;
  if (!ReadRegister(value, sourceRegister, r))
    return false;
  switch (value.GetElementType()) {
  case ORVSST_BOOL:
    std::fill_n(destination, 4, r.Component[0] != 0 ? 1 : 0);
    return true;
  case ORVSST_INT:
  case ORVSST_UINT:
    for (std::uint32_t i = 0; i < 4; ++i)
      destination[i] = r.GetInt(i);
    return true;
  default:
    for (std::uint32_t i = 0; i < 4; ++i)
      destination[i] = TruncateToInt(r.GetFloat(i));
    return true;
  }
}

bool ConvertRegisterToBool(BOOL *destination, const CValue &value,
                           std::uint32_t sourceRegister) {
  SRegisterValue r;
  if (value.GetElementType() != ORVSST_BOOL ||
      !ReadRegister(value, sourceRegister, r)) {
    GetLogger().LogWarning("Reducing a four-component register value or a "
                           "void value to a boolean register value. This is "
                           "not valid.");
    return false;
  }
  *destination = static_cast<BOOL>(r.Component[0]);
  return true;
}

bool RecordSamplerStatesD3D9(const SConstantTableD3D9 &table,
                             CDeviceContextD3D9 &deviceContext,
                             const std::vector<const CValue *> &values) {
  IDirect3DDevice9 *device = deviceContext.GetDevice();
  if (!device)
    return false;
  const auto *factory = GetBoundContextAs<CBatchSetupFactoryContextD3D9>(
      &deviceContext, CDevice::GetStaticBindingTable().BatchSetupFactory);
  return RecordSamplerGroup(table.aGroup[ORVRK9_SAMPLER],
                            D3DVERTEXTEXTURESAMPLER0, device, factory,
                            values) &&
         RecordSamplerGroup(table.aGroup[ORVRK9_SAMPLER + 4], 0, device,
                            factory, values);
}

void UploadShaderConstantsD3D9(
    const SConstantTableD3D9 &table, CDeviceContextD3D9 &deviceContext,
    const std::vector<const CValue *> &values,
    const std::vector<CFunctionContext *> &functionContexts) {
  UploadShaderConstantsD3D9(table, deviceContext.GetDevice(), values,
                            functionContexts);
}

void UploadShaderConstantsD3D9(
    const SConstantTableD3D9 &table, IDirect3DDevice9 *device,
    const std::vector<const CValue *> &values,
    const std::vector<CFunctionContext *> &functionContexts) {
  for (CFunctionContext *function : functionContexts)
    if (function)
      function->Evaluate();
  if (!device)
    return;
  SRegisterScratch &scratch = Scratch();
  for (std::uint32_t stage : {0u, 4u})
    UploadGroup(device, table, ORVRK9_FLOAT4 + stage, values, scratch.Float, 4,
                stage == 0 ? &IDirect3DDevice9::SetVertexShaderConstantF
                           : &IDirect3DDevice9::SetPixelShaderConstantF,
                ConvertRegisterToFloat4);
  for (std::uint32_t stage : {0u, 4u})
    UploadGroup(device, table, ORVRK9_INT4 + stage, values, scratch.Int, 4,
                stage == 0 ? &IDirect3DDevice9::SetVertexShaderConstantI
                           : &IDirect3DDevice9::SetPixelShaderConstantI,
                ConvertRegisterToInt4);
  for (std::uint32_t stage : {0u, 4u})
    UploadGroup(device, table, ORVRK9_BOOL + stage, values, scratch.Bool, 1,
                stage == 0 ? &IDirect3DDevice9::SetVertexShaderConstantB
                           : &IDirect3DDevice9::SetPixelShaderConstantB,
                ConvertRegisterToBool);
}

CShaderSetup *CreateShaderSetupD3D9(CDeviceContextD3D9 &deviceContext,
                                    CGPUShader *shader,
                                    const SSetupValueTable &values) {
  auto *shaderD3D9 = dynamic_cast<CGPUShaderD3D9 *>(shader);
  IDirect3DDevice9 *device = deviceContext.GetDevice();
  if (!shaderD3D9 || !device)
    return nullptr;
  // The shader cache outlives a device loss; the setup must bind shader
  // objects of this device.
  if (!shaderD3D9->MakeShaderObjectsFor(device))
    return nullptr;
  if (FAILED(device->BeginStateBlock()))
    return nullptr;
  AbortStateBlockRecording guard(device);
  if (!RecordSamplerStatesD3D9(shaderD3D9->GetConstantTable(), deviceContext,
                               values.vpValue) ||
      FAILED(device->SetVertexShader(shaderD3D9->GetVertexShader())) ||
      FAILED(device->SetPixelShader(shaderD3D9->GetPixelShader())))
    return nullptr;
  guard.Release();
  IDirect3DStateBlock9 *stateBlock = nullptr;
  if (FAILED(device->EndStateBlock(&stateBlock)) || !stateBlock)
    return nullptr;
  return new CShaderSetupD3D9(
      shaderD3D9, values.vpValue,
      std::vector<CFunctionContext *>(values.FunctionSet.begin(),
                                      values.FunctionSet.end()),
      stateBlock);
}
