// BatchSetupFactoryContextD3D9.h: the context of the Direct3D 9 device's
// "BatchSetupFactory", which translates batch settings into recorded render
// and sampler states, and the state block a batch applies before it draws.
#ifndef GV_D3D9_BATCHSETUPFACTORYCONTEXTD3D9_H
#define GV_D3D9_BATCHSETUPFACTORYCONTEXTD3D9_H

#include "d3d9/FactoryContextD3D9.h"

#include "image/SamplerSetting.h"
#include "render/BatchSettingFactory.h"
#include "render/BatchSetupContextData.h"
#include "render/FactoryContext.h"
#include "render/FactoryTemplate.h"

#include "foundation/Color128Bit.h"

#include <d3d9.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

extern template class CBatchSetupFactoryContext::CBatchSettingFactory<
    CTextureInterpolationSetting>;
extern template class CBatchSetupFactoryContext::CBatchSettingFactory<
    CMipMapSetting>;
extern template class CBatchSetupFactoryContext::CBatchSettingFactory<
    CTextureAddressSetting>;
extern template class CBatchSetupFactoryContext::CBatchSettingFactory<
    CSRGBTextureSetting>;

class CVertexBufferContextDataD3D9;
class CVertexFormatContextDataD3D9;

// Sets the states of one setting on the device; render-state functions
// ignore the sampler index.
using CBatchSettingApplyFunction = std::function<void(
    const CBatchSetting &, IDirect3DDevice9 *, std::uint32_t)>;

// The recorded states of one batch; owns one reference of its state block.
class CBatchSetupContextDataD3D9 : public CBatchSetupContextData {
public:
  explicit CBatchSetupContextDataD3D9(IDirect3DStateBlock9 *stateBlock)
      : m_pStateBlock(stateBlock) {}
  ~CBatchSetupContextDataD3D9() override;
  CBatchSetupContextDataD3D9(const CBatchSetupContextDataD3D9 &) = delete;
  CBatchSetupContextDataD3D9 &
  operator=(const CBatchSetupContextDataD3D9 &) = delete;

  bool IsValid() const override { return m_pStateBlock != nullptr; }
  IDirect3DStateBlock9 *GetStateBlock() const { return m_pStateBlock; }

private:
  IDirect3DStateBlock9 *m_pStateBlock;
};

// Holds a device while it records a state block. A guard that still holds
// it when it ends stops the recording and releases what was recorded.
class AbortStateBlockRecording {
public:
  explicit AbortStateBlockRecording(IDirect3DDevice9 *device)
      : m_pDevice(device) {}
  ~AbortStateBlockRecording();
  AbortStateBlockRecording(const AbortStateBlockRecording &) = delete;
  AbortStateBlockRecording &
  operator=(const AbortStateBlockRecording &) = delete;
  // The recording ended as it should: nothing is left to stop.
  void Release() { m_pDevice = nullptr; }

private:
  IDirect3DDevice9 *m_pDevice;
};

// Knows surface removal, stencil, culling, alpha blending, multisampling,
// colour output, texture interpolation, mip-mapping, texture addressing and
// sRGB textures, each looked up by the setting's exact class; any other
// setting class fails the translation. The table never changes after
// construction.
class CBatchSetupFactoryContextD3D9
    : public CFactoryContextD3D9<CBatchSetupFactoryContext> {
public:
  typedef CBatchSettingTranslationTable<CBatchSettingApplyFunction>
      CSettingTable;

  CBatchSetupFactoryContextD3D9();

  // A new CBatchSetupContextDataD3D9 recording the batch's effective
  // settings, its vertex declaration and its vertex streams; null when a
  // setting has no entry, the vertex format or a vertex buffer has no data
  // of this back end, or a device call fails. No recording stays open.
  CBatchSetupContextData *CreateBatchSetupData(CContext *batchContext) override;
  // Records the settings, the declaration and stream i of each vertex
  // buffer i; null (the recording ended and released) when a setting has
  // no entry, data are missing, or a device call fails.
  IDirect3DStateBlock9 *RecordBatchStateBlock(
      IDirect3DDevice9 *device, const std::vector<CBatchSetting *> &settings,
      const CVertexFormatContextDataD3D9 *format,
      const std::vector<const CVertexBufferContextDataD3D9 *> &vertexBuffers)
      const;
  // A state block of every registered type's default setting (one
  // reference, the caller's); null when the recording fails.
  IDirect3DStateBlock9 *CreateDefaultStateBlock(IDirect3DDevice9 *device) const;
  // Applies the settings at the one sampler index, in list order; false at
  // the first setting without an entry (the earlier stay applied).
  bool ApplySamplerSettings(std::uint32_t samplerIndex,
                            const std::vector<CBatchSetting *> &settings) const;

  const CSettingTable &GetSettingTable() const { return m_Settings; }

private:
  CSettingTable m_Settings;
};

// A sampler setting reaches pixel samplers 0 to 15, any other setting is
// applied once.
void ApplyBatchSetting(IDirect3DDevice9 *device, const CBatchSetting &setting,
                       const CBatchSettingApplyFunction &apply);

// Each channel times 255, clamped to 0 to 255 and rounded half away from
// zero, in the input's channel order.
std::array<std::uint8_t, 4> ConvertColorToBytes(const SColor128Bit &color);

GV_EXPORT_BUILT_KEY(GetCFactoryTemplateTypeName,
                    CFactoryTemplate<CBatchSetupFactoryContextD3D9>);

#endif
