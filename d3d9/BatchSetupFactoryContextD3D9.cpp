// BatchSetupFactoryContextD3D9.cpp: the translation of batch settings into
// Direct3D 9 render and sampler states, the recording of batch and default
// state blocks, and the registration of the factory template.
#include "d3d9/BatchSetupFactoryContextD3D9.h"

#include "d3d9/BufferContextDataD3D9.h"

#include "geometry/VertexBuffer.h"
#include "geometry/VertexFormat.h"

#include "render/Batch.h"
#include "render/BatchSetup.h"
#include "render/FactoryTemplateArchive.h"
#include "render/VertexBufferCollection.h"

#include "framework/BoundContext.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>

// Turns a batch's settings into a Direct3D 9 state block. The constructor pairs each setting type
// with an Apply function in m_Settings, and the other methods work from that table.
// CreateBatchSetupData gathers the effective settings, vertex format and streams, and
// RecordBatchStateBlock records them between BeginStateBlock and EndStateBlock;
// CreateDefaultStateBlock records default settings alone. ApplySamplerSettings records nothing
// itself and calls the functions for a single sampler. A recording that was begun must be ended on
// every path, which AbortStateBlockRecording sees to when one fails.
template class CBatchSetupFactoryContext::CBatchSettingFactory<
    CSRGBTextureSetting>;

namespace {

// Samplers 0 to 15, those of the pixel shader. ApplyBatchSetting repeats a sampler setting for
// each of them.
constexpr std::uint32_t kPixelSamplers = 16;

DWORD Flag(bool value) { return value ? 1 : 0; }

// The translation tables: one row per code of the engine's enumeration.
// A code outside its enumeration reads the row of the setting's default.

constexpr D3DCMPFUNC kDepthFunctions[] = {
    D3DCMP_ALWAYS,       // ORVDT_ALWAYS
    D3DCMP_LESS,         // ORVDT_LESS
    D3DCMP_LESSEQUAL,    // ORVDT_LESS_EQUAL
    D3DCMP_GREATER,      // ORVDT_GREATER
    D3DCMP_GREATEREQUAL, // ORVDT_GREATER_EQUAL
};
// An enumeration that grows without a new row here fails to compile, instead of quietly reading
// the default's row. The tables below are guarded in the same way.
static_assert(std::size(kDepthFunctions) == kDepthTestCount,
              "one row per depth test");

// INCR and DECR wrap at the ends of the range, where the SAT variants would clamp: with 8 stencil
// bits, 255 incremented becomes 0.
constexpr D3DSTENCILOP kStencilOperations[] = {
    D3DSTENCILOP_KEEP, // ORVSO_KEEP
    D3DSTENCILOP_ZERO, // ORVSO_ZERO
    D3DSTENCILOP_INCR, // ORVSO_INCREMENT
    D3DSTENCILOP_DECR, // ORVSO_DECREMENT
};
static_assert(std::size(kStencilOperations) == kStencilOutputCount,
              "one row per stencil output");

// By PassIfLess + 2 x PassIfEqual + 4 x PassIfGreater. The stored value is
// compared with the reference: "less" passes where the reference is
// greater.
constexpr D3DCMPFUNC kStencilFunctions[] = {
    D3DCMP_NEVER,        // none
    D3DCMP_GREATER,      // less
    D3DCMP_EQUAL,        // equal
    D3DCMP_GREATEREQUAL, // less, equal
    D3DCMP_LESS,         // greater
    D3DCMP_NOTEQUAL,     // less, greater
    D3DCMP_LESSEQUAL,    // equal, greater
    D3DCMP_ALWAYS,       // all three
};
static_assert(std::size(kStencilFunctions) == 8,
              "one row per combination of the three flags");

// Back faces are the counter-clockwise ones, so geometry must wind its front faces clockwise as
// seen on the screen.
constexpr D3DCULL kCullModes[] = {
    D3DCULL_NONE, // ORVCUL_NONE
    D3DCULL_CCW,  // ORVCUL_BACK
    D3DCULL_CW,   // ORVCUL_FRONT
};
static_assert(std::size(kCullModes) == kCullingModeCount,
              "one row per culling mode");

// Source scales the shader's colour and Destination the colour already in the target, and the two
// products are added. Neither is read when Enable is false.
struct SBlendFactors {
  bool Enable;
  D3DBLEND Source;
  D3DBLEND Destination;
};
// With a source alpha of 0.25, the first row gives 0.25 of the new colour plus 0.75 of the old;
// the third adds 0.25 of the new colour to all of the old.
constexpr SBlendFactors kBlendFactors[] = {
    {true, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA}, // ORVBLM_SOURCE_ALPHA
    {true, D3DBLEND_ONE, D3DBLEND_ONE},              // ORVBLM_ADD
    {true, D3DBLEND_SRCALPHA, D3DBLEND_ONE},         // ORVBLM_ADD_SOURCE_ALPHA
    {false, D3DBLEND_ZERO, D3DBLEND_ZERO},           // ORVBLM_NONE: not set
};
static_assert(std::size(kBlendFactors) == kBlendModeCount,
              "one row per blend mode");

constexpr D3DTEXTUREFILTERTYPE kTextureFilters[] = {
    D3DTEXF_POINT,       // ORVTF_POINT
    D3DTEXF_LINEAR,      // ORVTF_LINEAR
    D3DTEXF_ANISOTROPIC, // ORVTF_ANISOTROPIC
};
static_assert(std::size(kTextureFilters) == kTextureFilterCount,
              "one row per texture filter");

// NONE as a mip filter turns mip-mapping off, so that only the top level is sampled.
constexpr D3DTEXTUREFILTERTYPE kMipFilters[] = {
    D3DTEXF_NONE,   // ORVMM_NONE
    D3DTEXF_POINT,  // ORVMM_POINT
    D3DTEXF_LINEAR, // ORVMM_LINEAR
};
static_assert(std::size(kMipFilters) == kMipMapModeCount,
              "one row per mip-map mode");

constexpr D3DTEXTUREADDRESS kAddressModes[] = {
    D3DTADDRESS_WRAP,       // ORVTA_WRAP
    D3DTADDRESS_MIRROR,     // ORVTA_MIRROR
    D3DTADDRESS_CLAMP,      // ORVTA_CLAMP
    D3DTADDRESS_BORDER,     // ORVTA_BORDER
    D3DTADDRESS_MIRRORONCE, // ORVTA_MIRROR_ONCE
};
static_assert(std::size(kAddressModes) == kTextureAddressModeCount,
              "one row per address mode");

void ApplySurfaceRemoval(const CBatchSetting &base, IDirect3DDevice9 *device,
                         std::uint32_t) {
  const auto &setting = static_cast<const CSurfaceRemovalSetting &>(base);
  // A test that passes everything and writes nothing needs no depth buffer, so depth is switched
  // off and the other two states are not set. ORVDT_ALWAYS with WriteDepth must not come here,
  // because Direct3D 9 writes no depth while ZENABLE is off.
  if (setting.Mode == ORVDT_ALWAYS && !setting.WriteDepth) {
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    return;
  }
  device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
  device->SetRenderState(D3DRS_ZWRITEENABLE, Flag(setting.WriteDepth));
  device->SetRenderState(D3DRS_ZFUNC,
                         RowOfCode(kDepthFunctions, setting.Mode, ORVDT_LESS));
}

DWORD StencilOperation(ORV_STENCIL_OUTPUT output) {
  return RowOfCode(kStencilOperations, output, ORVSO_KEEP);
}

void ApplyStencil(const CBatchSetting &base, IDirect3DDevice9 *device,
                  std::uint32_t) {
  const auto &setting = static_cast<const CStencilSetting &>(base);
  // Only the enable state is set in this case; the other stencil states have no effect while the
  // test is off.
  if (setting.IsWithoutStencilTest()) {
    device->SetRenderState(D3DRS_STENCILENABLE, FALSE);
    return;
  }
  // PassIfLess and PassIfEqual together give 1 + 2 = 3, the row D3DCMP_GREATEREQUAL. The sum is at
  // most 7, so the table needs no range check.
  const unsigned index = (setting.PassIfLess ? 1u : 0u) +
                         (setting.PassIfEqual ? 2u : 0u) +
                         (setting.PassIfGreater ? 4u : 0u);
  device->SetRenderState(D3DRS_STENCILENABLE, TRUE);
  device->SetRenderState(D3DRS_STENCILFAIL,
                         StencilOperation(setting.StencilFailOutput));
  device->SetRenderState(D3DRS_STENCILZFAIL,
                         StencilOperation(setting.DepthFailOutput));
  device->SetRenderState(D3DRS_STENCILPASS,
                         StencilOperation(setting.PassOutput));
  device->SetRenderState(D3DRS_STENCILFUNC, kStencilFunctions[index]);
  device->SetRenderState(D3DRS_STENCILREF, setting.StencilReferenceValue);
}

void ApplyCulling(const CBatchSetting &base, IDirect3DDevice9 *device,
                  std::uint32_t) {
  device->SetRenderState(
      D3DRS_CULLMODE,
      RowOfCode(kCullModes, static_cast<const CCullingSetting &>(base).Mode,
                ORVCUL_BACK));
}

void ApplyAlphaBlending(const CBatchSetting &base, IDirect3DDevice9 *device,
                        std::uint32_t) {
  const SBlendFactors &factors = RowOfCode(
      kBlendFactors, static_cast<const CAlphaBlendingSetting &>(base).BlendMode,
      ORVBLM_SOURCE_ALPHA);
  device->SetRenderState(D3DRS_ALPHABLENDENABLE, Flag(factors.Enable));
  // With blending off the factors have no effect, so the row's zeros never reach the device.
  if (!factors.Enable)
    return;
  device->SetRenderState(D3DRS_DESTBLEND, factors.Destination);
  device->SetRenderState(D3DRS_SRCBLEND, factors.Source);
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
  constexpr DWORD kAllChannels =
      D3DCOLORWRITEENABLE_RED | D3DCOLORWRITEENABLE_GREEN |
      D3DCOLORWRITEENABLE_BLUE | D3DCOLORWRITEENABLE_ALPHA;
  // One mask serves all four simultaneous render targets: the unnumbered state is target 0, the
  // numbered ones are targets 1 to 3.
  const DWORD mask = setting.WriteColor ? kAllChannels : 0;
  device->SetRenderState(D3DRS_COLORWRITEENABLE, mask);
  device->SetRenderState(D3DRS_COLORWRITEENABLE1, mask);
  device->SetRenderState(D3DRS_COLORWRITEENABLE2, mask);
  device->SetRenderState(D3DRS_COLORWRITEENABLE3, mask);
  device->SetRenderState(D3DRS_SRGBWRITEENABLE,
                         Flag(setting.UseSRGBColorBuffer));
}

DWORD Filter(ORV_TEXTURE_FILTER filter) {
  return RowOfCode(kTextureFilters, filter, ORVTF_LINEAR);
}

void ApplyTextureInterpolation(const CBatchSetting &base,
                               IDirect3DDevice9 *device, std::uint32_t index) {
  const auto &setting = static_cast<const CTextureInterpolationSetting &>(base);
  device->SetSamplerState(index, D3DSAMP_MINFILTER,
                          Filter(setting.MinificationFilter));
  device->SetSamplerState(index, D3DSAMP_MAGFILTER,
                          Filter(setting.MagnificationFilter));
  // Set whatever the filters are, though it counts only with an anisotropic one.
  device->SetSamplerState(index, D3DSAMP_MAXANISOTROPY, setting.MaxAnisotropy);
}

void ApplyMipMap(const CBatchSetting &base, IDirect3DDevice9 *device,
                 std::uint32_t index) {
  device->SetSamplerState(
      index, D3DSAMP_MIPFILTER,
      RowOfCode(kMipFilters, static_cast<const CMipMapSetting &>(base).Mode,
                ORVMM_POINT));
}

DWORD AddressMode(ORV_TEXTURE_ADDRESS_MODE mode) {
  return RowOfCode(kAddressModes, mode, ORVTA_WRAP);
}

void ApplyTextureAddress(const CBatchSetting &base, IDirect3DDevice9 *device,
                         std::uint32_t index) {
  const auto &setting = static_cast<const CTextureAddressSetting &>(base);
  device->SetSamplerState(index, D3DSAMP_ADDRESSU,
                          AddressMode(setting.AddressModeU));
  device->SetSamplerState(index, D3DSAMP_ADDRESSV,
                          AddressMode(setting.AddressModeV));
  device->SetSamplerState(index, D3DSAMP_ADDRESSW,
                          AddressMode(setting.AddressModeW));
  // Set for each address mode, though the sampler uses it only with D3DTADDRESS_BORDER. The bytes
  // come as red, green, blue, alpha while D3DCOLOR_ARGB wants alpha first: opaque red, 255, 0, 0,
  // 255, becomes 0xFFFF0000.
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
    // Clamped before rounding, so a channel outside 0 to 1 cannot wrap in the byte: 1.5 gives 255
    // and -0.2 gives 0. In between it rounds to nearest, halves upwards: 0.5 gives 127.5 and so
    // 128.
    const double scaled = std::clamp(double{channel} * 255.0, 0.0, 255.0);
    return static_cast<std::uint8_t>(std::lround(scaled));
  };
  return {byte(color.r), byte(color.g), byte(color.b), byte(color.a)};
}

// Ends a recording that an early return left open. Until EndStateBlock the device records state
// changes instead of applying them, so a device left in that mode would swallow later calls and
// refuse the next BeginStateBlock. The partial block is of no use and is released at once.
AbortStateBlockRecording::~AbortStateBlockRecording() {
  if (!m_pDevice)
    return;
  IDirect3DStateBlock9 *partial = nullptr;
  if (SUCCEEDED(m_pDevice->EndStateBlock(&partial)) && partial)
    partial->Release();
}

// Gives back the reference that EndStateBlock handed out and CreateBatchSetupData passed on to
// this object.
CBatchSetupContextDataD3D9::~CBatchSetupContextDataD3D9() {
  if (m_pStateBlock)
    m_pStateBlock->Release();
}

// Calls `apply` once with index 0 for a setting that is not per sampler, as the render-state
// functions ignore the index; a sampler setting is applied 16 times, for indices 0 to 15.
void ApplyBatchSetting(IDirect3DDevice9 *device, const CBatchSetting &setting,
                       const CBatchSettingApplyFunction &apply) {
  if (!setting.IsSamplerSetting()) {
    apply(setting, device, 0);
    return;
  }
  for (std::uint32_t i = 0; i < kPixelSamplers; ++i)
    apply(setting, device, i);
}

// Each Apply function casts its argument to its own setting class without a check, so the type in
// the angle brackets must be the one the function casts to. A type missing here makes
// RecordBatchStateBlock and ApplySamplerSettings fail for any batch that uses it.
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
  // A missing format is not refused here: formatData is then null, RecordBatchStateBlock returns
  // null for it, and so does this method.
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
  // If the source's component is no vertex buffer collection, n is 0 and the block sets no stream.
  const std::uint32_t n = buffers ? buffers->GetElementCount() : 0;
  std::vector<const CVertexBufferContextDataD3D9 *> vertexBuffers;
  // An element without usable data is kept as a null entry, not skipped, because the position in
  // the vector is the stream number. RecordBatchStateBlock fails on such an entry, so one bad
  // stream means no setup at all.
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
  // The new object takes over the block's reference; the caller owns the object.
  return stateBlock ? new CBatchSetupContextDataD3D9(stateBlock) : nullptr;
}

IDirect3DStateBlock9 *CBatchSetupFactoryContextD3D9::RecordBatchStateBlock(
    IDirect3DDevice9 *device, const std::vector<CBatchSetting *> &settings,
    const CVertexFormatContextDataD3D9 *format,
    const std::vector<const CVertexBufferContextDataD3D9 *> &vertexBuffers)
    const {
  if (!device || FAILED(device->BeginStateBlock()))
    return nullptr;
  // From here on each early return ends the open recording through this guard.
  AbortStateBlockRecording guard(device);
  for (const CBatchSetting *setting : settings) {
    const CBatchSettingApplyFunction *apply =
        setting ? m_Settings.Find(*setting) : nullptr;
    // A null setting or a type without an Apply function gives up the whole block, rather than one
    // that silently lacks a state.
    if (!apply)
      return nullptr;
    ApplyBatchSetting(device, *setting, *apply);
  }
  // Recorded with the other states, so applying the block also selects the vertex layout; without
  // a format there is no block.
  if (!format || FAILED(device->SetVertexDeclaration(format->GetDeclaration())))
    return nullptr;
  for (std::size_t i = 0; i < vertexBuffers.size(); ++i) {
    const CVertexBufferContextDataD3D9 *data = vertexBuffers[i];
    // Buffer i goes to stream i, read from offset 0 with the stride of its own vertex structure.
    if (!data || FAILED(device->SetStreamSource(
                     static_cast<UINT>(i), data->GetVertexBuffer(), 0,
                     data->VertexStructure.GetStride())))
      return nullptr;
  }
  // Disarmed before EndStateBlock, since that call closes the recording itself; a guard still
  // armed would call it a second time.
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
  // Walks every registered type instead of a given list, and sets neither a vertex declaration nor
  // streams.
  for (const auto &[factory, apply] : m_Settings.GetEntries()) {
    // Owned for one pass of the loop only: the setting is needed just while its function hands the
    // values to the device.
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

// Calls the functions directly, not through ApplyBatchSetting, so a sampler setting reaches the
// given sampler alone. Settings ahead of an unknown one have already been applied when false is
// returned.
bool CBatchSetupFactoryContextD3D9::ApplySamplerSettings(
    std::uint32_t samplerIndex,
    const std::vector<CBatchSetting *> &settings) const {
  IDirect3DDevice9 *device = GetDeviceContextD3D9().GetDevice();
  for (const CBatchSetting *setting : settings) {
    const CBatchSettingApplyFunction *apply =
        setting ? m_Settings.Find(*setting) : nullptr;
    if (!apply)
      return false;
    // Without a device the loop still looks up each setting, so true means that all are known, not
    // that anything was set.
    if (device)
      (*apply)(*setting, device, samplerIndex);
  }
  return true;
}

GV_REGISTER_COMPONENT("Factory",
                      CFactoryTemplate<CBatchSetupFactoryContextD3D9>);
