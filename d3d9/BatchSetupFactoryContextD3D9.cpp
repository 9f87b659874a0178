// BatchSetupFactoryContextD3D9.cpp: the translation of batch settings into
// Direct3D 9 render and sampler states, the recording of batch and default
// state blocks, and the registration of the factory template.
#include "d3d9/BatchSetupFactoryContextD3D9.h"

#include "d3d9/BufferContextDataD3D9.h"

#include "d3d11/FactoryTemplateArchive.h"

#include "geometry/VertexBuffer.h"
#include "geometry/VertexFormat.h"

#include "render/Batch.h"
#include "render/BatchSetup.h"
#include "render/VertexBufferCollection.h"

#include "framework/BoundContext.h"

#include <algorithm>
#include <cmath>
#include <memory>

template class CBatchSetupFactoryContext::CBatchSettingFactory<
    CSRGBTextureSetting>;

namespace {

constexpr std::uint32_t kPixelSamplers = 16;

DWORD Flag(bool value) { return value ? 1 : 0; }

void ApplySurfaceRemoval(const CBatchSetting &base, IDirect3DDevice9 *device,
                         std::uint32_t) {
  const auto &setting = static_cast<const CSurfaceRemovalSetting &>(base);
  if (setting.Mode == 0 && !setting.WriteDepth) {
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    return;
  }
  device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
  device->SetRenderState(D3DRS_ZWRITEENABLE, Flag(setting.WriteDepth));
  D3DCMPFUNC function = D3DCMP_LESS;
  switch (static_cast<std::int32_t>(setting.Mode)) {
  case 0:
    function = D3DCMP_ALWAYS;
    break;
  case 2:
    function = D3DCMP_LESSEQUAL;
    break;
  case 3:
    function = D3DCMP_GREATER;
    break;
  case 4:
    function = D3DCMP_GREATEREQUAL;
    break;
  default:
    break;
  }
  device->SetRenderState(D3DRS_ZFUNC, function);
}

DWORD StencilOperation(std::int32_t output) {
  switch (output) {
  case 1:
    return D3DSTENCILOP_ZERO;
  case 2:
    return D3DSTENCILOP_INCR;
  case 3:
    return D3DSTENCILOP_DECR;
  default:
    return D3DSTENCILOP_KEEP;
  }
}

void ApplyStencil(const CBatchSetting &base, IDirect3DDevice9 *device,
                  std::uint32_t) {
  const auto &setting = static_cast<const CStencilSetting &>(base);
  const auto fail = static_cast<std::int32_t>(setting.StencilFailOutput);
  const auto depthFail = static_cast<std::int32_t>(setting.DepthFailOutput);
  const auto pass = static_cast<std::int32_t>(setting.PassOutput);
  if (fail == 0 && depthFail == 0 && pass == 0 && setting.PassIfLess &&
      setting.PassIfEqual && setting.PassIfGreater) {
    device->SetRenderState(D3DRS_STENCILENABLE, FALSE);
    return;
  }
  // The stored value is compared with the reference: "less" passes where
  // the reference is greater.
  static constexpr DWORD kFunctions[8] = {
      D3DCMP_NEVER, D3DCMP_GREATER,  D3DCMP_EQUAL,     D3DCMP_GREATEREQUAL,
      D3DCMP_LESS,  D3DCMP_NOTEQUAL, D3DCMP_LESSEQUAL, D3DCMP_ALWAYS};
  const unsigned index = (setting.PassIfLess ? 1u : 0u) +
                         (setting.PassIfEqual ? 2u : 0u) +
                         (setting.PassIfGreater ? 4u : 0u);
  device->SetRenderState(D3DRS_STENCILENABLE, TRUE);
  device->SetRenderState(D3DRS_STENCILFAIL, StencilOperation(fail));
  device->SetRenderState(D3DRS_STENCILZFAIL, StencilOperation(depthFail));
  device->SetRenderState(D3DRS_STENCILPASS, StencilOperation(pass));
  device->SetRenderState(D3DRS_STENCILFUNC, kFunctions[index]);
  device->SetRenderState(D3DRS_STENCILREF, setting.StencilReferenceValue);
}

void ApplyCulling(const CBatchSetting &base, IDirect3DDevice9 *device,
                  std::uint32_t) {
  const auto mode = static_cast<std::int32_t>(
      static_cast<const CCullingSetting &>(base).Mode);
  device->SetRenderState(D3DRS_CULLMODE, mode == 0   ? D3DCULL_NONE
                                         : mode == 2 ? D3DCULL_CW
                                                     : D3DCULL_CCW);
}

void ApplyAlphaBlending(const CBatchSetting &base, IDirect3DDevice9 *device,
                        std::uint32_t) {
  const auto mode = static_cast<std::int32_t>(
      static_cast<const CAlphaBlendingSetting &>(base).BlendMode);
  if (mode == 3) {
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    return;
  }
  DWORD destination = D3DBLEND_INVSRCALPHA, source = D3DBLEND_SRCALPHA;
  if (mode == 1)
    destination = source = D3DBLEND_ONE;
  else if (mode == 2)
    destination = D3DBLEND_ONE;
  device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  device->SetRenderState(D3DRS_DESTBLEND, destination);
  device->SetRenderState(D3DRS_SRCBLEND, source);
}

void ApplyMultiSample(const CBatchSetting &base, IDirect3DDevice9 *device,
                      std::uint32_t) {
  device->SetRenderState(D3DRS_MULTISAMPLEANTIALIAS,
                         Flag(static_cast<const CMultiSampleSetting &>(base)
                                  .UseMultiSampleAntiAliasing));
}

// Without clipping the device draws what lies before the near or beyond
// the far plane, its depth clamped to the depth range.
void ApplyClipping(const CBatchSetting &base, IDirect3DDevice9 *device,
                   std::uint32_t) {
  device->SetRenderState(
      D3DRS_CLIPPING,
      Flag(static_cast<const CClippingSetting &>(base).ClipNearAndFarSurfaces));
}

void ApplyColorOutput(const CBatchSetting &base, IDirect3DDevice9 *device,
                      std::uint32_t) {
  const auto &setting = static_cast<const CColorOutputSetting &>(base);
  const DWORD mask = setting.WriteColor ? 15 : 0;
  device->SetRenderState(D3DRS_COLORWRITEENABLE, mask);
  device->SetRenderState(D3DRS_COLORWRITEENABLE1, mask);
  device->SetRenderState(D3DRS_COLORWRITEENABLE2, mask);
  device->SetRenderState(D3DRS_COLORWRITEENABLE3, mask);
  device->SetRenderState(D3DRS_SRGBWRITEENABLE,
                         Flag(setting.UseSRGBColorBuffer));
}

DWORD Filter(std::int32_t filter) {
  return filter == 0   ? D3DTEXF_POINT
         : filter == 2 ? D3DTEXF_ANISOTROPIC
                       : D3DTEXF_LINEAR;
}

void ApplyTextureInterpolation(const CBatchSetting &base,
                               IDirect3DDevice9 *device, std::uint32_t index) {
  const auto &setting = static_cast<const CTextureInterpolationSetting &>(base);
  device->SetSamplerState(
      index, D3DSAMP_MINFILTER,
      Filter(static_cast<std::int32_t>(setting.MinificationFilter)));
  device->SetSamplerState(
      index, D3DSAMP_MAGFILTER,
      Filter(static_cast<std::int32_t>(setting.MagnificationFilter)));
  device->SetSamplerState(index, D3DSAMP_MAXANISOTROPY, setting.MaxAnisotropy);
}

void ApplyMipMap(const CBatchSetting &base, IDirect3DDevice9 *device,
                 std::uint32_t index) {
  const auto mode =
      static_cast<std::int32_t>(static_cast<const CMipMapSetting &>(base).Mode);
  device->SetSamplerState(index, D3DSAMP_MIPFILTER,
                          mode == 0   ? D3DTEXF_NONE
                          : mode == 2 ? D3DTEXF_LINEAR
                                      : D3DTEXF_POINT);
}

DWORD AddressMode(std::int32_t mode) {
  switch (mode) {
  case 1:
    return D3DTADDRESS_MIRROR;
  case 2:
    return D3DTADDRESS_CLAMP;
  case 3:
    return D3DTADDRESS_BORDER;
  case 4:
    return D3DTADDRESS_MIRRORONCE;
  default:
    return D3DTADDRESS_WRAP;
  }
}

void ApplyTextureAddress(const CBatchSetting &base, IDirect3DDevice9 *device,
                         std::uint32_t index) {
  const auto &setting = static_cast<const CTextureAddressSetting &>(base);
  device->SetSamplerState(
      index, D3DSAMP_ADDRESSU,
      AddressMode(static_cast<std::int32_t>(setting.AddressModeU)));
  device->SetSamplerState(
      index, D3DSAMP_ADDRESSV,
      AddressMode(static_cast<std::int32_t>(setting.AddressModeV)));
  device->SetSamplerState(
      index, D3DSAMP_ADDRESSW,
      AddressMode(static_cast<std::int32_t>(setting.AddressModeW)));
  const std::array<std::uint8_t, 4> bytes =
      ConvertColorToBytes(setting.BorderColor);
  device->SetSamplerState(
      index, D3DSAMP_BORDERCOLOR,
      D3DCOLOR_ARGB(bytes[3], bytes[0], bytes[1], bytes[2]));
}

void ApplySRGBTexture(const CBatchSetting &base, IDirect3DDevice9 *device,
                      std::uint32_t index) {
  device->SetSamplerState(
      index, D3DSAMP_SRGBTEXTURE,
      Flag(static_cast<const CSRGBTextureSetting &>(base).UseSRGBTexture));
}

// The context bound at the collection's element i; null without one.
CContext *ElementContext(const CContext *collectionContext,
                         const CCollection<CParentComponent> &collection,
                         std::uint32_t i) {
  const CContextBinding *binding = collection.GetEntryBinding(i);
  return binding ? GetBoundContextAs<CContext>(collectionContext, *binding)
                 : nullptr;
}

} // namespace

std::array<std::uint8_t, 4> ConvertColorToBytes(const SColor128Bit &color) {
  const auto byte = [](float channel) {
    const double scaled = std::clamp(double{channel} * 255.0, 0.0, 255.0);
    return static_cast<std::uint8_t>(std::lround(scaled));
  };
  return {byte(color.r), byte(color.g), byte(color.b), byte(color.a)};
}

AbortStateBlockRecording::~AbortStateBlockRecording() {
  if (!m_pDevice)
    return;
  IDirect3DStateBlock9 *partial = nullptr;
  if (SUCCEEDED(m_pDevice->EndStateBlock(&partial)) && partial)
    partial->Release();
}

CBatchSetupContextDataD3D9::~CBatchSetupContextDataD3D9() {
  if (m_pStateBlock)
    m_pStateBlock->Release();
}

void ApplyBatchSetting(IDirect3DDevice9 *device, const CBatchSetting &setting,
                       const CBatchSettingApplyFunction &apply) {
  if (!setting.IsSamplerSetting()) {
    apply(setting, device, 0);
    return;
  }
  for (std::uint32_t i = 0; i < kPixelSamplers; ++i)
    apply(setting, device, i);
}

CBatchSetupFactoryContextD3D9::CBatchSetupFactoryContextD3D9() {
  m_Settings.Add<CSurfaceRemovalSetting>(ApplySurfaceRemoval);
  m_Settings.Add<CStencilSetting>(ApplyStencil);
  m_Settings.Add<CCullingSetting>(ApplyCulling);
  m_Settings.Add<CAlphaBlendingSetting>(ApplyAlphaBlending);
  m_Settings.Add<CMultiSampleSetting>(ApplyMultiSample);
  m_Settings.Add<CClippingSetting>(ApplyClipping);
  m_Settings.Add<CColorOutputSetting>(ApplyColorOutput);
  m_Settings.Add<CTextureInterpolationSetting>(ApplyTextureInterpolation);
  m_Settings.Add<CMipMapSetting>(ApplyMipMap);
  m_Settings.Add<CTextureAddressSetting>(ApplyTextureAddress);
  m_Settings.Add<CSRGBTextureSetting>(ApplySRGBTexture);
}

CBatchSetupContextData *
CBatchSetupFactoryContextD3D9::CreateBatchSetupData(CContext *batchContext) {
  const auto *batch = dynamic_cast<const CBatchSetContext *>(batchContext);
  IDirect3DDevice9 *device = GetDeviceContextD3D9().GetDevice();
  if (!batch || !device)
    return nullptr;
  std::vector<CBatchSetup *> chain;
  CollectBatchSetupChain(batch, chain);
  std::vector<CBatchSetting *> settings;
  GatherEffectiveBatchSettings(settings, chain);

  const CBatch::CBatchTable &table = CBatch::GetStaticBindingTable();
  const auto *format =
      GetBoundContextAs<CVertexFormatContext>(batch, table.VertexFormat);
  const auto *formatData =
      format ? dynamic_cast<const CVertexFormatContextDataD3D9 *>(
                   format->GetVertexFormatData())
             : nullptr;
  // The streams come from the collection, or from the vertex format, which
  // is a collection too.
  const CVertexBufferCollectionContext *source =
      GetBoundContextAs<CVertexBufferCollectionContext>(
          batch, table.VertexBufferCollection);
  if (!source)
    source = format;
  const auto *buffers = source ? dynamic_cast<const CVertexBufferCollection *>(
                                     source->GetComponent())
                               : nullptr;
  const std::uint32_t n = buffers ? buffers->GetElementCount() : 0;
  std::vector<const CVertexBufferContextDataD3D9 *> vertexBuffers;
  for (std::uint32_t i = 0; i < n; ++i) {
    const auto *buffer = dynamic_cast<const CVertexBufferContext *>(
        ElementContext(source, *buffers, i));
    vertexBuffers.push_back(
        buffer ? dynamic_cast<const CVertexBufferContextDataD3D9 *>(
                     buffer->GetVertexBufferData())
               : nullptr);
  }
  IDirect3DStateBlock9 *stateBlock =
      RecordBatchStateBlock(device, settings, formatData, vertexBuffers);
  return stateBlock ? new CBatchSetupContextDataD3D9(stateBlock) : nullptr;
}

IDirect3DStateBlock9 *CBatchSetupFactoryContextD3D9::RecordBatchStateBlock(
    IDirect3DDevice9 *device, const std::vector<CBatchSetting *> &settings,
    const CVertexFormatContextDataD3D9 *format,
    const std::vector<const CVertexBufferContextDataD3D9 *> &vertexBuffers)
    const {
  if (!device || FAILED(device->BeginStateBlock()))
    return nullptr;
  AbortStateBlockRecording guard(device);
  for (const CBatchSetting *setting : settings) {
    const CBatchSettingApplyFunction *apply =
        setting ? m_Settings.Find(*setting) : nullptr;
    if (!apply)
      return nullptr;
    ApplyBatchSetting(device, *setting, *apply);
  }
  if (!format || FAILED(device->SetVertexDeclaration(format->GetDeclaration())))
    return nullptr;
  for (std::size_t i = 0; i < vertexBuffers.size(); ++i) {
    const CVertexBufferContextDataD3D9 *data = vertexBuffers[i];
    if (!data || FAILED(device->SetStreamSource(
                     static_cast<UINT>(i), data->GetVertexBuffer(), 0,
                     data->VertexStructure.GetStride())))
      return nullptr;
  }
  guard.Release();
  IDirect3DStateBlock9 *stateBlock = nullptr;
  if (FAILED(device->EndStateBlock(&stateBlock)))
    return nullptr;
  return stateBlock;
}

IDirect3DStateBlock9 *CBatchSetupFactoryContextD3D9::CreateDefaultStateBlock(
    IDirect3DDevice9 *device) const {
  if (!device || FAILED(device->BeginStateBlock()))
    return nullptr;
  AbortStateBlockRecording guard(device);
  for (const auto &[factory, apply] : m_Settings.GetEntries()) {
    std::unique_ptr<CBatchSetting> setting(factory->CreateDefaultSetting());
    if (!setting)
      return nullptr;
    ApplyBatchSetting(device, *setting, apply);
  }
  guard.Release();
  IDirect3DStateBlock9 *stateBlock = nullptr;
  if (FAILED(device->EndStateBlock(&stateBlock)))
    return nullptr;
  return stateBlock;
}

bool CBatchSetupFactoryContextD3D9::ApplySamplerSettings(
    std::uint32_t samplerIndex,
    const std::vector<CBatchSetting *> &settings) const {
  IDirect3DDevice9 *device = GetDeviceContextD3D9().GetDevice();
  for (const CBatchSetting *setting : settings) {
    const CBatchSettingApplyFunction *apply =
        setting ? m_Settings.Find(*setting) : nullptr;
    if (!apply)
      return false;
    if (device)
      (*apply)(*setting, device, samplerIndex);
  }
  return true;
}

GV_REGISTER_COMPONENT("Factory",
                      CFactoryTemplate<CBatchSetupFactoryContextD3D9>);
