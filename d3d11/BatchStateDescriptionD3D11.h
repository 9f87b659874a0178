// BatchStateDescriptionD3D11.h: the full Direct3D 11 state description of a
// batch, gathered from its render and sampler settings: rasterizer,
// depth-stencil and blend parts, the default sampler settings and the
// sampler settings of each stage's slots; the apply functions that write
// one setting into it and the sampler description made from it.
#ifndef GV_D3D11_BATCHSTATEDESCRIPTIOND3D11_H
#define GV_D3D11_BATCHSTATEDESCRIPTIOND3D11_H

#include "d3d11/SetupDataTable.h"

#include <d3d11.h>

#include <array>
#include <cstdint>
#include <vector>

class CBatchSetting;
class CStencilSetting;

// The engine's parameters of one sampler. Filters: 0 point, 1 linear,
// 2 anisotropic; mip mode: 0 none, 1 nearest level, 2 linear between
// levels; address modes as ORV_TEXTURE_ADDRESS_MODE; threshold mode 0 for
// plain sampling, 1 to 6 as ORV_TEXTURE_THRESHOLD_MODE. Values come from
// archives and may lie outside those ranges; MakeSamplerDescD3D11 reads
// them with their fallbacks.
struct SSamplerSettingsD3D11 {
  std::int32_t MinificationFilter = 1;
  std::int32_t MagnificationFilter = 1;
  std::uint32_t MaxAnisotropy = 1;
  std::int32_t MipMode = 1;
  std::int32_t AddressModeU = 0;
  std::int32_t AddressModeV = 0;
  std::int32_t AddressModeW = 0;
  std::array<float, 4> BorderColor = {0.0f, 0.0f, 0.0f, 1.0f};
  std::int32_t ThresholdMode = 0;

  bool operator==(const SSamplerSettingsD3D11 &) const = default;
};

// The complete state of a batch. The blend part applies to all eight
// render targets; the default sampler settings serve every slot that has
// none of its own. vSamplers is indexed by ORV_SHADER_STAGE_D3D11, each
// vector by sampler slot. A plain value: copies are deep.
struct CFullBatchStateDescriptionD3D11 {
  D3D11_RASTERIZER_DESC Rasterizer{};
  D3D11_DEPTH_STENCIL_DESC DepthStencil{};
  std::uint32_t StencilReference = 0;
  D3D11_RENDER_TARGET_BLEND_DESC Blend{};
  SSamplerSettingsD3D11 DefaultSampler;
  std::array<std::vector<SSamplerSettingsD3D11>, ORVSS11_COUNT> vSamplers;
};

// Writes one setting into the description. A sampler setting applied with
// allSamplers changes the default sampler settings and every entry already
// in the six vectors; without, only the entry of the stage and slot, the
// stage's vector growing to slot + 1 entries with copies of the default
// sampler settings. Render-state settings ignore the last three arguments.
// The setting must be of the class the function is registered for.
typedef void (*CApplyBatchSettingD3D11)(const CBatchSetting &setting,
                                        CFullBatchStateDescriptionD3D11 &desc,
                                        bool allSamplers, std::uint32_t stage,
                                        std::uint32_t slot);

// The default rasterizer (solid, back faces culled, depth clip), depth
// test (LESS with writes, stencil off), stencil reference 0 and blending
// (SRC_ALPHA / INV_SRC_ALPHA, alpha SRC_ALPHA / ONE, all channels). The
// sampler parts stay as they are.
void SetDefaultBatchStateD3D11(CFullBatchStateDescriptionD3D11 &desc);
// SetDefaultBatchStateD3D11, the default sampler settings and six empty
// vectors.
void InitFullBatchStateDescriptionD3D11(CFullBatchStateDescriptionD3D11 &desc);
// The stencil part: off exactly for the outputs all 0 with all three pass
// flags; else the three operations and the comparison of the pass flags on
// both faces. The stencil reference is not written.
void ApplyStencilSettingD3D11(CFullBatchStateDescriptionD3D11 &desc,
                              const CStencilSetting &setting);

// The registered form: the stencil part as above and the reference value.
void ApplyStencilSettingD3D11(const CBatchSetting &setting,
                              CFullBatchStateDescriptionD3D11 &desc,
                              bool allSamplers, std::uint32_t stage,
                              std::uint32_t slot);

// The apply functions of the other eight setting classes this back end
// supports.
void ApplyAlphaBlendingSettingD3D11(const CBatchSetting &setting,
                                    CFullBatchStateDescriptionD3D11 &desc,
                                    bool allSamplers, std::uint32_t stage,
                                    std::uint32_t slot);
void ApplyCullingSettingD3D11(const CBatchSetting &setting,
                              CFullBatchStateDescriptionD3D11 &desc,
                              bool allSamplers, std::uint32_t stage,
                              std::uint32_t slot);
// DepthFunc stays unchanged for a mode outside 0 to 4.
void ApplySurfaceRemovalSettingD3D11(const CBatchSetting &setting,
                                     CFullBatchStateDescriptionD3D11 &desc,
                                     bool allSamplers, std::uint32_t stage,
                                     std::uint32_t slot);
void ApplyClippingSettingD3D11(const CBatchSetting &setting,
                               CFullBatchStateDescriptionD3D11 &desc,
                               bool allSamplers, std::uint32_t stage,
                               std::uint32_t slot);
void ApplyTextureInterpolationSettingD3D11(
    const CBatchSetting &setting, CFullBatchStateDescriptionD3D11 &desc,
    bool allSamplers, std::uint32_t stage, std::uint32_t slot);
void ApplyMipMapSettingD3D11(const CBatchSetting &setting,
                             CFullBatchStateDescriptionD3D11 &desc,
                             bool allSamplers, std::uint32_t stage,
                             std::uint32_t slot);
void ApplyTextureAddressSettingD3D11(const CBatchSetting &setting,
                                     CFullBatchStateDescriptionD3D11 &desc,
                                     bool allSamplers, std::uint32_t stage,
                                     std::uint32_t slot);
void ApplyTextureThresholdSettingD3D11(const CBatchSetting &setting,
                                       CFullBatchStateDescriptionD3D11 &desc,
                                       bool allSamplers, std::uint32_t stage,
                                       std::uint32_t slot);

// The sampler description of the settings. A filter outside 0 to 2 counts
// as linear, a threshold mode outside 0 to 6 as plain sampling, an address
// mode outside 0 to 4 as WRAP; MaxLOD is FLT_MAX unless the mip mode is 0.
D3D11_SAMPLER_DESC MakeSamplerDescD3D11(const SSamplerSettingsD3D11 &settings);

#endif
