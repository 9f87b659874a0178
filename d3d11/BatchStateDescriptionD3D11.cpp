// BatchStateDescriptionD3D11.cpp: defaults, apply functions, the stencil
// translation and the sampler description.
#include "d3d11/BatchStateDescriptionD3D11.h"

#include "image/SamplerSetting.h"
#include "render/BatchSetting.h"

#include <cassert>
#include <cfloat>
#include <iterator>

namespace {

// Builds a batch's Direct3D 11 state description in plain structures, without making any device
// objects. The defaults come first, then each setting overwrites the fields it governs, and
// finally the settings of one sampler are turned into a D3D11_SAMPLER_DESC. The apply functions
// that take a CBatchSetting share one signature, so that one table can hold them, and cast the
// setting without a check: the caller must pass the class the function belongs to. Those for
// textures reach the samplers through ChangeSamplers; the others ignore the sampler arguments.
D3D11_STENCIL_OP StencilOperation(ORV_STENCIL_OUTPUT output) {
  constexpr D3D11_STENCIL_OP kOperations[] = {
      D3D11_STENCIL_OP_KEEP, // ORVSO_KEEP
      D3D11_STENCIL_OP_ZERO, // ORVSO_ZERO
      D3D11_STENCIL_OP_INCR, // ORVSO_INCREMENT
      D3D11_STENCIL_OP_DECR, // ORVSO_DECREMENT
  };
  // Stops the build when an output is added without a row. It checks the number of rows only;
  // their order must follow the enumeration by hand.
  static_assert(std::size(kOperations) == kStencilOutputCount,
                "one row per stencil output");
  return RowOfCode(kOperations, output, ORVSO_KEEP);
}

// Changes the default sampler settings and every entry of the six vectors,
// or only the entry of the stage and slot (grown from the defaults).
template <class F>
void ChangeSamplers(CFullBatchStateDescriptionD3D11 &desc, bool allSamplers,
                    std::uint32_t stage, std::uint32_t slot, F change) {
  if (allSamplers) {
    // The default changes along with the existing entries because entries added later are copied
    // from it; otherwise a setting for all samplers would miss them.
    change(desc.DefaultSampler);
    for (std::vector<SSamplerSettingsD3D11> &samplers : desc.vSamplers)
      for (SSamplerSettingsD3D11 &settings : samplers)
        change(settings);
    return;
  }
  // The stage is a precondition: the assert is gone when NDEBUG is defined, and the vector is then
  // indexed without a check.
  assert(stage < desc.vSamplers.size() && "a stage index beyond the six");
  std::vector<SSamplerSettingsD3D11> &samplers = desc.vSamplers[stage];
  // Growing fills the gap with copies of the default. With 1 entry and slot 3 the vector grows to
  // 4; entries 1 and 2 stay defaults and only entry 3 is changed.
  if (samplers.size() <= slot)
    samplers.resize(slot + 1, desc.DefaultSampler);
  change(samplers[slot]);
}

} // namespace

// Assigns every field of the rasterizer, depth-stencil and blend structures, so nothing of an
// earlier use remains in them. The sampler settings are left alone;
// InitFullBatchStateDescriptionD3D11 resets those.
void SetDefaultBatchStateD3D11(CFullBatchStateDescriptionD3D11 &desc) {
  D3D11_RASTERIZER_DESC &r = desc.Rasterizer;
  r.FillMode = D3D11_FILL_SOLID;
  r.CullMode = D3D11_CULL_BACK;
  // Clockwise triangles are the front faces, so CULL_BACK drops the counter-clockwise ones.
  r.FrontCounterClockwise = FALSE;
  r.DepthBias = 0;
  r.DepthBiasClamp = 0.0f;
  r.SlopeScaledDepthBias = 0.0f;
  r.DepthClipEnable = TRUE;
  r.ScissorEnable = FALSE;
  r.MultisampleEnable = FALSE;
  r.AntialiasedLineEnable = FALSE;

  D3D11_DEPTH_STENCIL_DESC &d = desc.DepthStencil;
  d.DepthEnable = TRUE;
  d.DepthWriteMask = D3D11_DEPTH_WRITE_MASK_ALL;
  d.DepthFunc = D3D11_COMPARISON_LESS;
  d.StencilReadMask = 0xFF;
  d.StencilWriteMask = 0xFF;
  // Neutral face values that change nothing and always pass. They have to be set before the
  // stencil call below, which leaves the faces untouched when the setting has no stencil test.
  d.FrontFace = {D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP,
                 D3D11_STENCIL_OP_KEEP, D3D11_COMPARISON_ALWAYS};
  d.BackFace = d.FrontFace;
  // StencilEnable is not assigned above; it gets its value here, from a default-constructed
  // setting.
  ApplyStencilSettingD3D11(desc, CStencilSetting());

  desc.StencilReference = 0;

  D3D11_RENDER_TARGET_BLEND_DESC &b = desc.Blend;
  b.BlendEnable = TRUE;
  // Color is source x alpha + destination x (1 - alpha): at alpha 0.25, a quarter of the new color
  // and three quarters of the old.
  b.SrcBlend = D3D11_BLEND_SRC_ALPHA;
  b.DestBlend = D3D11_BLEND_INV_SRC_ALPHA;
  b.BlendOp = D3D11_BLEND_OP_ADD;
  // The alpha channel has factors of its own: source alpha squared plus the destination alpha.
  // ApplyAlphaBlendingSettingD3D11 does not touch them, so they hold for every blend mode.
  b.SrcBlendAlpha = D3D11_BLEND_SRC_ALPHA;
  b.DestBlendAlpha = D3D11_BLEND_ONE;
  b.BlendOpAlpha = D3D11_BLEND_OP_ADD;
  b.RenderTargetWriteMask = D3D11_COLOR_WRITE_ENABLE_ALL;
}

// With the vectors emptied, every slot counts as unset and takes the default sampler until a
// setting of its own grows the vector.
void InitFullBatchStateDescriptionD3D11(CFullBatchStateDescriptionD3D11 &desc) {
  SetDefaultBatchStateD3D11(desc);
  desc.DefaultSampler = SSamplerSettingsD3D11();
  for (std::vector<SSamplerSettingsD3D11> &samplers : desc.vSamplers)
    samplers.clear();
}

// Sets the test and the operations but not the reference value, which the overload for the table
// adds. Without a stencil test it returns early and the faces keep their old values, which
// Direct3D ignores while StencilEnable is FALSE.
void ApplyStencilSettingD3D11(CFullBatchStateDescriptionD3D11 &desc,
                              const CStencilSetting &setting) {
  D3D11_DEPTH_STENCIL_DESC &d = desc.DepthStencil;
  d.StencilEnable = setting.IsWithoutStencilTest() ? FALSE : TRUE;
  if (!d.StencilEnable)
    return;
  // Direct3D compares the reference with the stored value (reference FUNC
  // stored), the flags the stored value with the reference: a stored value
  // less than the reference passes on GREATER.
  constexpr D3D11_COMPARISON_FUNC kFunctions[] = {
      D3D11_COMPARISON_NEVER,         // none
      D3D11_COMPARISON_LESS,          // greater
      D3D11_COMPARISON_EQUAL,         // equal
      D3D11_COMPARISON_LESS_EQUAL,    // equal, greater
      D3D11_COMPARISON_GREATER,       // less
      D3D11_COMPARISON_NOT_EQUAL,     // less, greater
      D3D11_COMPARISON_GREATER_EQUAL, // less, equal
      D3D11_COMPARISON_ALWAYS,        // all three
  };
  static_assert(std::size(kFunctions) == 8, "one row per flag combination");
  d.FrontFace.StencilDepthFailOp = StencilOperation(setting.DepthFailOutput);
  d.FrontFace.StencilFailOp = StencilOperation(setting.StencilFailOutput);
  d.FrontFace.StencilPassOp = StencilOperation(setting.PassOutput);
  // The three flags form a row number from 0 to 7. PassIfLess with PassIfEqual gives 4 + 2 = 6,
  // GREATER_EQUAL: a stored 3 against a reference of 5 passes, because 5 >= 3.
  d.FrontFace.StencilFunc =
      kFunctions[4 * setting.PassIfLess + 2 * setting.PassIfEqual +
                 setting.PassIfGreater];
  // Front and back faces share one test, so the result does not depend on a triangle's winding.
  d.BackFace = d.FrontFace;
}

void ApplyStencilSettingD3D11(const CBatchSetting &setting,
                              CFullBatchStateDescriptionD3D11 &desc, bool,
                              std::uint32_t, std::uint32_t) {
  const auto &s = static_cast<const CStencilSetting &>(setting);
  ApplyStencilSettingD3D11(desc, s);
  // The reference is kept beside the depth-stencil structure because Direct3D 11 takes it as an
  // argument when the state is bound, not as part of the state object.
  desc.StencilReference = s.StencilReferenceValue;
}

// Changes the color factors, the color operation and the enable flag; the alpha factors and the
// write mask keep what the description holds.
void ApplyAlphaBlendingSettingD3D11(const CBatchSetting &setting,
                                    CFullBatchStateDescriptionD3D11 &desc, bool,
                                    std::uint32_t, std::uint32_t) {
  const auto &s = static_cast<const CAlphaBlendingSetting &>(setting);
  D3D11_RENDER_TARGET_BLEND_DESC &b = desc.Blend;
  b.BlendOp = D3D11_BLEND_OP_ADD;
  b.BlendEnable = s.BlendMode != ORVBLM_NONE;
  // For a source of 0.8 with alpha 0.5 over a destination of 0.4, source alpha gives 0.4 + 0.2 =
  // 0.6, add gives 0.8 + 0.4 = 1.2, and add source alpha gives 0.4 + 0.4 = 0.8.
  switch (s.BlendMode) {
  case ORVBLM_SOURCE_ALPHA:
    b.SrcBlend = D3D11_BLEND_SRC_ALPHA;
    b.DestBlend = D3D11_BLEND_INV_SRC_ALPHA;
    break;
  case ORVBLM_ADD:
    b.SrcBlend = D3D11_BLEND_ONE;
    b.DestBlend = D3D11_BLEND_ONE;
    break;
  case ORVBLM_ADD_SOURCE_ALPHA:
    b.SrcBlend = D3D11_BLEND_SRC_ALPHA;
    b.DestBlend = D3D11_BLEND_ONE;
    break;
  // The old factors may stay, since they have no effect with blending disabled.
  case ORVBLM_NONE:
    break;
  }
}

void ApplyCullingSettingD3D11(const CBatchSetting &setting,
                              CFullBatchStateDescriptionD3D11 &desc, bool,
                              std::uint32_t, std::uint32_t) {
  const auto &s = static_cast<const CCullingSetting &>(setting);
  // Which side counts as front is set by FrontCounterClockwise in the defaults. A mode outside the
  // three cases leaves the cull mode unchanged.
  switch (s.Mode) {
  case ORVCUL_NONE:
    desc.Rasterizer.CullMode = D3D11_CULL_NONE;
    break;
  case ORVCUL_BACK:
    desc.Rasterizer.CullMode = D3D11_CULL_BACK;
    break;
  case ORVCUL_FRONT:
    desc.Rasterizer.CullMode = D3D11_CULL_FRONT;
    break;
  }
}

void ApplySurfaceRemovalSettingD3D11(const CBatchSetting &setting,
                                     CFullBatchStateDescriptionD3D11 &desc,
                                     bool, std::uint32_t, std::uint32_t) {
  const auto &s = static_cast<const CSurfaceRemovalSetting &>(setting);
  D3D11_DEPTH_STENCIL_DESC &d = desc.DepthStencil;
  d.DepthEnable = s.Mode != ORVDT_ALWAYS;
  d.DepthWriteMask =
      s.WriteDepth ? D3D11_DEPTH_WRITE_MASK_ALL : D3D11_DEPTH_WRITE_MASK_ZERO;
  // The comparisons carry over under their own names, without the swap of operands that the
  // stencil functions need.
  switch (s.Mode) {
  case ORVDT_ALWAYS:
    d.DepthFunc = D3D11_COMPARISON_ALWAYS;
    break;
  case ORVDT_LESS:
    d.DepthFunc = D3D11_COMPARISON_LESS;
    break;
  case ORVDT_LESS_EQUAL:
    d.DepthFunc = D3D11_COMPARISON_LESS_EQUAL;
    break;
  case ORVDT_GREATER:
    d.DepthFunc = D3D11_COMPARISON_GREATER;
    break;
  case ORVDT_GREATER_EQUAL:
    d.DepthFunc = D3D11_COMPARISON_GREATER_EQUAL;
    break;
  }
}

void ApplyClippingSettingD3D11(const CBatchSetting &setting,
                               CFullBatchStateDescriptionD3D11 &desc, bool,
                               std::uint32_t, std::uint32_t) {
  // With FALSE, Direct3D 11 no longer clips at the near and far planes but clamps the depth to the
  // viewport's range.
  desc.Rasterizer.DepthClipEnable =
      static_cast<const CClippingSetting &>(setting).ClipNearAndFarSurfaces;
}

// Stores the filters as codes of the settings. They can't become a D3D11_FILTER yet, because that
// one value also depends on the mip mode and the threshold mode, which come from other settings;
// MakeSamplerDescD3D11 combines them, so the order of these settings among each other does not
// matter.
void ApplyTextureInterpolationSettingD3D11(
    const CBatchSetting &setting, CFullBatchStateDescriptionD3D11 &desc,
    bool allSamplers, std::uint32_t stage, std::uint32_t slot) {
  const auto &s = static_cast<const CTextureInterpolationSetting &>(setting);
  ChangeSamplers(desc, allSamplers, stage, slot,
                 [&s](SSamplerSettingsD3D11 &settings) {
                   settings.MinificationFilter = s.MinificationFilter;
                   settings.MagnificationFilter = s.MagnificationFilter;
                   settings.MaxAnisotropy = s.MaxAnisotropy;
                 });
}

void ApplyMipMapSettingD3D11(const CBatchSetting &setting,
                             CFullBatchStateDescriptionD3D11 &desc,
                             bool allSamplers, std::uint32_t stage,
                             std::uint32_t slot) {
  const auto &s = static_cast<const CMipMapSetting &>(setting);
  // The mode later decides two things in MakeSamplerDescD3D11: the mip part of the filter and the
  // upper limit of the mip level.
  ChangeSamplers(
      desc, allSamplers, stage, slot,
      [&s](SSamplerSettingsD3D11 &settings) { settings.MipMode = s.Mode; });
}

void ApplyTextureAddressSettingD3D11(const CBatchSetting &setting,
                                     CFullBatchStateDescriptionD3D11 &desc,
                                     bool allSamplers, std::uint32_t stage,
                                     std::uint32_t slot) {
  const auto &s = static_cast<const CTextureAddressSetting &>(setting);
  ChangeSamplers(desc, allSamplers, stage, slot,
                 [&s](SSamplerSettingsD3D11 &settings) {
                   settings.AddressModeU = s.AddressModeU;
                   settings.AddressModeV = s.AddressModeV;
                   settings.AddressModeW = s.AddressModeW;
                   // Stored in the order red, green, blue, alpha, which D3D11_SAMPLER_DESC
                   // expects. Direct3D reads the color only where an address mode is BORDER.
                   settings.BorderColor = {s.BorderColor.r, s.BorderColor.g,
                                           s.BorderColor.b, s.BorderColor.a};
                 });
}

void ApplyTextureThresholdSettingD3D11(const CBatchSetting &setting,
                                       CFullBatchStateDescriptionD3D11 &desc,
                                       bool allSamplers, std::uint32_t stage,
                                       std::uint32_t slot) {
  const auto &s = static_cast<const CTextureThresholdSetting &>(setting);
  // Any mode but ORVTT_NONE makes the slot a comparison sampler.
  ChangeSamplers(desc, allSamplers, stage, slot,
                 [&s](SSamplerSettingsD3D11 &settings) {
                   settings.ThresholdMode = s.Mode;
                 });
}

// The codes go through CodeOr or RowOfCode, with linear filtering, wrapping and no threshold as
// the fallbacks, before they index a table, since the tables themselves are plain arrays without a
// range check.
D3D11_SAMPLER_DESC MakeSamplerDescD3D11(const SSamplerSettingsD3D11 &settings) {
  // By 2 x (3 x minification + magnification) + (mip mode 2), plain and
  // comparison.
  constexpr D3D11_FILTER kFilters[][2] = {
      // minification 0, magnification 0
      {D3D11_FILTER_MIN_MAG_MIP_POINT,
       D3D11_FILTER_COMPARISON_MIN_MAG_MIP_POINT},
      {D3D11_FILTER_MIN_MAG_POINT_MIP_LINEAR,
       D3D11_FILTER_COMPARISON_MIN_MAG_POINT_MIP_LINEAR},
      // 0, 1
      {D3D11_FILTER_MIN_POINT_MAG_LINEAR_MIP_POINT,
       D3D11_FILTER_COMPARISON_MIN_POINT_MAG_LINEAR_MIP_POINT},
      {D3D11_FILTER_MIN_POINT_MAG_MIP_LINEAR,
       D3D11_FILTER_COMPARISON_MIN_POINT_MAG_MIP_LINEAR},
      // 0, 2
      {D3D11_FILTER_ANISOTROPIC, D3D11_FILTER_COMPARISON_ANISOTROPIC},
      {D3D11_FILTER_ANISOTROPIC, D3D11_FILTER_COMPARISON_ANISOTROPIC},
      // 1, 0
      {D3D11_FILTER_MIN_LINEAR_MAG_MIP_POINT,
       D3D11_FILTER_COMPARISON_MIN_LINEAR_MAG_MIP_POINT},
      {D3D11_FILTER_MIN_LINEAR_MAG_POINT_MIP_LINEAR,
       D3D11_FILTER_COMPARISON_MIN_LINEAR_MAG_POINT_MIP_LINEAR},
      // 1, 1
      {D3D11_FILTER_MIN_MAG_LINEAR_MIP_POINT,
       D3D11_FILTER_COMPARISON_MIN_MAG_LINEAR_MIP_POINT},
      {D3D11_FILTER_MIN_MAG_MIP_LINEAR,
       D3D11_FILTER_COMPARISON_MIN_MAG_MIP_LINEAR},
      // 1, 2
      {D3D11_FILTER_ANISOTROPIC, D3D11_FILTER_COMPARISON_ANISOTROPIC},
      {D3D11_FILTER_ANISOTROPIC, D3D11_FILTER_COMPARISON_ANISOTROPIC},
      // 2, any
      {D3D11_FILTER_ANISOTROPIC, D3D11_FILTER_COMPARISON_ANISOTROPIC},
      {D3D11_FILTER_ANISOTROPIC, D3D11_FILTER_COMPARISON_ANISOTROPIC},
      {D3D11_FILTER_ANISOTROPIC, D3D11_FILTER_COMPARISON_ANISOTROPIC},
      {D3D11_FILTER_ANISOTROPIC, D3D11_FILTER_COMPARISON_ANISOTROPIC},
      {D3D11_FILTER_ANISOTROPIC, D3D11_FILTER_COMPARISON_ANISOTROPIC},
      {D3D11_FILTER_ANISOTROPIC, D3D11_FILTER_COMPARISON_ANISOTROPIC},
  };
  // With 3 filter codes this is 2 x 3 x 3 = 18 rows. A new filter code changes the row formula as
  // well, so the whole table has to be laid out again.
  static_assert(std::size(kFilters) ==
                    2 * kTextureFilterCount * kTextureFilterCount,
                "one row per filter pair and mip");
  constexpr D3D11_TEXTURE_ADDRESS_MODE kAddressModes[] = {
      D3D11_TEXTURE_ADDRESS_WRAP,        // ORVTA_WRAP
      D3D11_TEXTURE_ADDRESS_MIRROR,      // ORVTA_MIRROR
      D3D11_TEXTURE_ADDRESS_CLAMP,       // ORVTA_CLAMP
      D3D11_TEXTURE_ADDRESS_BORDER,      // ORVTA_BORDER
      D3D11_TEXTURE_ADDRESS_MIRROR_ONCE, // ORVTA_MIRROR_ONCE
  };
  static_assert(std::size(kAddressModes) == kTextureAddressModeCount,
                "one row per address mode");
  // The first row only fills the place of ORVTT_NONE: that mode selects a plain filter, which does
  // not compare.
  constexpr D3D11_COMPARISON_FUNC kComparisons[] = {
      D3D11_COMPARISON_NEVER,         // ORVTT_NONE
      D3D11_COMPARISON_NEVER,         // ORVTT_NEVER
      D3D11_COMPARISON_ALWAYS,        // ORVTT_ALWAYS
      D3D11_COMPARISON_GREATER_EQUAL, // ORVTT_GREATER_EQUAL
      D3D11_COMPARISON_GREATER,       // ORVTT_GREATER
      D3D11_COMPARISON_LESS_EQUAL,    // ORVTT_LESS_EQUAL
      D3D11_COMPARISON_LESS,          // ORVTT_LESS
  };
  static_assert(std::size(kComparisons) == kTextureThresholdModeCount,
                "one row per threshold mode");
  const auto address = [&](std::int32_t mode) {
    return RowOfCode(kAddressModes, mode, ORVTA_WRAP);
  };
  const std::int32_t minification =
      CodeOr(settings.MinificationFilter, kTextureFilterCount, ORVTF_LINEAR);
  const std::int32_t magnification =
      CodeOr(settings.MagnificationFilter, kTextureFilterCount, ORVTF_LINEAR);
  const std::int32_t threshold =
      CodeOr(settings.ThresholdMode, std::size(kComparisons), ORVTT_NONE);

  D3D11_SAMPLER_DESC desc{};
  // Linear minification (1), point magnification (0) and linear mips give row 2 x (3 x 1 + 0) + 1
  // = 7, MIN_LINEAR_MAG_POINT_MIP_LINEAR. If either filter has code 2, the row is anisotropic
  // whatever the mip mode is.
  desc.Filter =
      kFilters[2 * (kTextureFilterCount * minification + magnification) +
               (settings.MipMode == ORVMM_LINEAR ? 1 : 0)]
              [threshold != ORVTT_NONE ? 1 : 0];
  desc.AddressU = address(settings.AddressModeU);
  desc.AddressV = address(settings.AddressModeV);
  desc.AddressW = address(settings.AddressModeW);
  desc.MipLODBias = 0.0f;
  // Matters only for the anisotropic filters; Direct3D 11 ignores it for the others.
  desc.MaxAnisotropy = settings.MaxAnisotropy;
  desc.ComparisonFunc = kComparisons[threshold];
  for (int i = 0; i < 4; ++i)
    desc.BorderColor[i] = settings.BorderColor[i];
  desc.MinLOD = 0.0f;
  // The filter table has no row for sampling without mips: ORVMM_NONE takes the point-mip row, and
  // the limit of 0 then holds sampling to the most detailed level. FLT_MAX sets no limit.
  desc.MaxLOD = settings.MipMode != ORVMM_NONE ? FLT_MAX : 0.0f;
  return desc;
}
