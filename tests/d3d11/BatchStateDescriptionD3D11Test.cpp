// BatchStateDescriptionD3D11Test.cpp: the full batch state description of
// the Direct3D 11 back end: its defaults, the apply functions of the render
// and sampler settings, the stencil translation and the sampler
// description, with the fallbacks for values outside their enumerations.
#include "d3d11/BatchStateDescriptionD3D11.h"

#include "image/SamplerSetting.h"
#include "render/BatchSetting.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstdint>
#include <vector>

namespace {

// Gives each caller its own description, set by the initialiser under test, so a test can change
// fields without affecting another. DefaultsFieldByField spells out the values this returns; the
// other tests take them as their starting point.
CFullBatchStateDescriptionD3D11 Defaults() {
  CFullBatchStateDescriptionD3D11 desc;
  InitFullBatchStateDescriptionD3D11(desc);
  return desc;
}

// Fills an object with leftovers first and then initialises it, so a field that the initialiser
// skipped would show up as a stale value rather than pass by luck. The literals below are the
// reference for the later tests: changing a default here also shifts the rows elsewhere that
// expect a field to keep its value.
TEST(BatchStateDescriptionD3D11, DefaultsFieldByField) {
  CFullBatchStateDescriptionD3D11 desc;
  // Whatever was there before.
  desc.DefaultSampler.MipMode = 2;
  // Three entries in one stage have to vanish again. The loop over vSamplers further down expects
  // every stage to be empty, so initialising must clear the vectors and not just reset their
  // entries.
  desc.vSamplers[ORVSS11_FRAGMENT].resize(3);
  desc.StencilReference = 9;
  InitFullBatchStateDescriptionD3D11(desc);

  const D3D11_RASTERIZER_DESC &r = desc.Rasterizer;
  EXPECT_EQ(r.FillMode, D3D11_FILL_SOLID);
  EXPECT_EQ(r.CullMode, D3D11_CULL_BACK);
  // With this flag false, Direct3D treats clockwise triangles as front facing, so the CULL_BACK
  // above drops the counter-clockwise ones. The two values only make sense together.
  EXPECT_FALSE(r.FrontCounterClockwise);
  EXPECT_EQ(r.DepthBias, 0);
  EXPECT_EQ(r.DepthBiasClamp, 0.0f);
  EXPECT_EQ(r.SlopeScaledDepthBias, 0.0f);
  EXPECT_TRUE(r.DepthClipEnable);
  EXPECT_FALSE(r.ScissorEnable);
  EXPECT_FALSE(r.MultisampleEnable);
  EXPECT_FALSE(r.AntialiasedLineEnable);

  const D3D11_DEPTH_STENCIL_DESC &d = desc.DepthStencil;
  EXPECT_TRUE(d.DepthEnable);
  EXPECT_EQ(d.DepthWriteMask, D3D11_DEPTH_WRITE_MASK_ALL);
  EXPECT_EQ(d.DepthFunc, D3D11_COMPARISON_LESS);
  EXPECT_FALSE(d.StencilEnable);
  EXPECT_EQ(d.StencilReadMask, 0xFF);
  EXPECT_EQ(d.StencilWriteMask, 0xFF);
  // Both faces must hold the same operations. KEEP with ALWAYS lets each pixel pass and changes
  // nothing in the stencil buffer, so switching StencilEnable on alone would have no visible
  // effect.
  for (const D3D11_DEPTH_STENCILOP_DESC &face : {d.FrontFace, d.BackFace}) {
    EXPECT_EQ(face.StencilFailOp, D3D11_STENCIL_OP_KEEP);
    EXPECT_EQ(face.StencilDepthFailOp, D3D11_STENCIL_OP_KEEP);
    EXPECT_EQ(face.StencilPassOp, D3D11_STENCIL_OP_KEEP);
    EXPECT_EQ(face.StencilFunc, D3D11_COMPARISON_ALWAYS);
  }
  EXPECT_EQ(desc.StencilReference, 0u);

  const D3D11_RENDER_TARGET_BLEND_DESC &b = desc.Blend;
  // Blending is on by default here, unlike in Direct3D 11's own default blend state, where it is
  // off and the factors are ONE and ZERO.
  EXPECT_TRUE(b.BlendEnable);
  EXPECT_EQ(b.SrcBlend, D3D11_BLEND_SRC_ALPHA);
  EXPECT_EQ(b.DestBlend, D3D11_BLEND_INV_SRC_ALPHA);
  EXPECT_EQ(b.BlendOp, D3D11_BLEND_OP_ADD);
  // The alpha channel has its own factors: source alpha times itself, plus the destination alpha
  // in full. A source alpha of 0.5 over a destination alpha of 0.25 gives 0.5 * 0.5 + 0.25 * 1 =
  // 0.5.
  EXPECT_EQ(b.SrcBlendAlpha, D3D11_BLEND_SRC_ALPHA);
  EXPECT_EQ(b.DestBlendAlpha, D3D11_BLEND_ONE);
  EXPECT_EQ(b.BlendOpAlpha, D3D11_BLEND_OP_ADD);
  EXPECT_EQ(b.RenderTargetWriteMask, D3D11_COLOR_WRITE_ENABLE_ALL);

  // Compares against a value-initialised settings object, so the MipMode of 2 written above must
  // be gone. The same comparison serves in SamplerSettingsReachTheirSlots to recognise untouched
  // slots.
  EXPECT_EQ(desc.DefaultSampler, SSamplerSettingsD3D11());
  for (const auto &samplers : desc.vSamplers)
    EXPECT_TRUE(samplers.empty());
  // The settings are plain numbers; this conversion turns them into what Direct3D takes. The
  // default linear filters with mip mode 1 give linear sampling within a level and point selection
  // between levels, and MaxLOD stays at FLT_MAX, so no mip level is cut off.
  const D3D11_SAMPLER_DESC sampler = MakeSamplerDescD3D11(desc.DefaultSampler);
  EXPECT_EQ(sampler.Filter, D3D11_FILTER_MIN_MAG_LINEAR_MIP_POINT);
  EXPECT_EQ(sampler.AddressU, D3D11_TEXTURE_ADDRESS_WRAP);
  EXPECT_EQ(sampler.AddressV, D3D11_TEXTURE_ADDRESS_WRAP);
  EXPECT_EQ(sampler.AddressW, D3D11_TEXTURE_ADDRESS_WRAP);
  EXPECT_EQ(sampler.MipLODBias, 0.0f);
  EXPECT_EQ(sampler.MaxAnisotropy, 1u);
  EXPECT_EQ(sampler.ComparisonFunc, D3D11_COMPARISON_NEVER);
  EXPECT_EQ(sampler.BorderColor[0], 0.0f);
  EXPECT_EQ(sampler.BorderColor[3], 1.0f);
  EXPECT_EQ(sampler.MinLOD, 0.0f);
  EXPECT_EQ(sampler.MaxLOD, FLT_MAX);
}

// Resetting the batch state is narrower than initialising: it restores the render state but must
// keep the default sampler and the per-stage vectors. The changed cull mode proves that the reset
// took place, while the mip mode of 2 and the two vertex entries prove that it stopped there.
TEST(BatchStateDescriptionD3D11, SetDefaultBatchStateLeavesSamplersAlone) {
  CFullBatchStateDescriptionD3D11 desc = Defaults();
  desc.DefaultSampler.MipMode = 2;
  desc.vSamplers[ORVSS11_VERTEX].resize(2);
  desc.Rasterizer.CullMode = D3D11_CULL_NONE;
  SetDefaultBatchStateD3D11(desc);
  EXPECT_EQ(desc.Rasterizer.CullMode, D3D11_CULL_BACK);
  EXPECT_EQ(desc.DefaultSampler.MipMode, 2);
  EXPECT_EQ(desc.vSamplers[ORVSS11_VERTEX].size(), 2u);
}

// Each row starts from fresh defaults, so keeping the factors means SRC_ALPHA and INV_SRC_ALPHA.
// Only mode 3 turns blending off; 7 and -1 leave it on. The blend operation and the alpha factors
// must be the same after every mode, since the modes choose colour factors only.
TEST(BatchStateDescriptionD3D11, BlendModes) {
  struct SCase {
    std::int32_t Mode;
    BOOL Enable;
    D3D11_BLEND Source;
    D3D11_BLEND Destination;
  };
  // Mode 3 and values outside the enumeration keep the factors.
  const SCase cases[] = {
      {0, TRUE, D3D11_BLEND_SRC_ALPHA, D3D11_BLEND_INV_SRC_ALPHA},
      {1, TRUE, D3D11_BLEND_ONE, D3D11_BLEND_ONE},
      {2, TRUE, D3D11_BLEND_SRC_ALPHA, D3D11_BLEND_ONE},
      {3, FALSE, D3D11_BLEND_SRC_ALPHA, D3D11_BLEND_INV_SRC_ALPHA},
      {7, TRUE, D3D11_BLEND_SRC_ALPHA, D3D11_BLEND_INV_SRC_ALPHA},
      {-1, TRUE, D3D11_BLEND_SRC_ALPHA, D3D11_BLEND_INV_SRC_ALPHA},
  };
  for (const SCase &c : cases) {
    CFullBatchStateDescriptionD3D11 desc = Defaults();
    // The cast lets raw numbers such as 7 and -1 reach the function as if they were modes. The
    // last three arguments are the all-samplers flag, the stage and the slot, which matter to
    // sampler settings only.
    ApplyAlphaBlendingSettingD3D11(
        CAlphaBlendingSetting(static_cast<ORV_BLEND_MODE>(c.Mode)), desc, true,
        0, 0);
    EXPECT_EQ(desc.Blend.BlendEnable, c.Enable) << c.Mode;
    EXPECT_EQ(desc.Blend.SrcBlend, c.Source) << c.Mode;
    EXPECT_EQ(desc.Blend.DestBlend, c.Destination) << c.Mode;
    EXPECT_EQ(desc.Blend.BlendOp, D3D11_BLEND_OP_ADD);
    EXPECT_EQ(desc.Blend.SrcBlendAlpha, D3D11_BLEND_SRC_ALPHA);
    EXPECT_EQ(desc.Blend.DestBlendAlpha, D3D11_BLEND_ONE);
  }
}

TEST(BatchStateDescriptionD3D11, CullingAndClipping) {
  // The numbers are the setting's own and not Direct3D's, where FRONT comes before BACK. Mode 1 is
  // BACK and mode 2 is FRONT, so a plain cast or a fixed offset would swap the two.
  const std::pair<std::int32_t, D3D11_CULL_MODE> cases[] = {
      {0, D3D11_CULL_NONE},
      {1, D3D11_CULL_BACK},
      {2, D3D11_CULL_FRONT},
      {5, D3D11_CULL_FRONT}, // unchanged from the previous row's setting
  };
  // One description is shared by all rows on purpose. Mode 5 has to leave the FRONT set by mode 2,
  // which differs from the default BACK, so falling back to the default would fail. The order of
  // the rows therefore matters.
  CFullBatchStateDescriptionD3D11 desc = Defaults();
  for (const auto &[mode, expected] : cases) {
    ApplyCullingSettingD3D11(
        CCullingSetting(static_cast<ORV_CULLING_MODE>(mode)), desc, true, 0, 0);
    EXPECT_EQ(desc.Rasterizer.CullMode, expected) << mode;
  }
  // The culling rows leave DepthClipEnable at its default of TRUE, so the FALSE expected next can
  // only come from this call.
  ApplyClippingSettingD3D11(CClippingSetting(false), desc, true, 0, 0);
  EXPECT_FALSE(desc.Rasterizer.DepthClipEnable);
}

TEST(BatchStateDescriptionD3D11, SurfaceRemoval) {
  struct SCase {
    std::int32_t Mode;
    bool WriteDepth;
    BOOL Enable;
    D3D11_COMPARISON_FUNC Function;
    D3D11_DEPTH_WRITE_MASK Mask;
  };
  // Starting from GREATER: a mode outside 0 to 4 leaves the function.
  const SCase cases[] = {
      {0, true, FALSE, D3D11_COMPARISON_ALWAYS, D3D11_DEPTH_WRITE_MASK_ALL},
      {1, false, TRUE, D3D11_COMPARISON_LESS, D3D11_DEPTH_WRITE_MASK_ZERO},
      {2, true, TRUE, D3D11_COMPARISON_LESS_EQUAL, D3D11_DEPTH_WRITE_MASK_ALL},
      {3, true, TRUE, D3D11_COMPARISON_GREATER, D3D11_DEPTH_WRITE_MASK_ALL},
      {4, true, TRUE, D3D11_COMPARISON_GREATER_EQUAL,
       D3D11_DEPTH_WRITE_MASK_ALL},
      {5, false, TRUE, D3D11_COMPARISON_GREATER, D3D11_DEPTH_WRITE_MASK_ZERO},
      {-3, true, TRUE, D3D11_COMPARISON_GREATER, D3D11_DEPTH_WRITE_MASK_ALL},
  };
  for (const SCase &c : cases) {
    CFullBatchStateDescriptionD3D11 desc = Defaults();
    // The default function is LESS, which is also the result of mode 1. Starting from GREATER
    // makes the rows for 5 and -3 tell an untouched function from one put back to the default.
    desc.DepthStencil.DepthFunc = D3D11_COMPARISON_GREATER;
    ApplySurfaceRemovalSettingD3D11(
        CSurfaceRemovalSetting(static_cast<ORV_DEPTH_TEST>(c.Mode),
                               c.WriteDepth),
        desc, true, 0, 0);
    EXPECT_EQ(desc.DepthStencil.DepthEnable, c.Enable) << c.Mode;
    EXPECT_EQ(desc.DepthStencil.DepthFunc, c.Function) << c.Mode;
    // The write mask follows WriteDepth alone, even for a mode outside the enumeration: mode 5
    // with false gives ZERO, and mode -3 with true gives ALL. Only mode 0 switches the depth test
    // off.
    EXPECT_EQ(desc.DepthStencil.DepthWriteMask, c.Mask) << c.Mode;
  }
}

// Each setting goes through two overloads. The short one translates the operations and the
// comparison but leaves the reference value; the one with the apply signature does the same and
// stores the reference as well. The rows are shared, so the two cannot drift apart in the enable
// flag or the front face's comparison.
TEST(BatchStateDescriptionD3D11, StencilTranslation) {
  struct SCase {
    CStencilSetting Setting;
    BOOL Enable;
    D3D11_DEPTH_STENCILOP_DESC Face;
  };
  const D3D11_DEPTH_STENCILOP_DESC keep = {
      D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP,
      D3D11_COMPARISON_ALWAYS};
  // Builds a setting from three output numbers and leaves the comparison at its default, hence
  // ALWAYS in the rows that use it. The numbers run 0 KEEP, 1 ZERO, 2 INCR, 3 DECR; in Direct3D 11
  // the last two wrap around rather than saturate.
  const auto ops = [](std::int32_t fail, std::int32_t depthFail,
                      std::int32_t pass) {
    return CStencilSetting(static_cast<ORV_STENCIL_OUTPUT>(fail),
                           static_cast<ORV_STENCIL_OUTPUT>(depthFail),
                           static_cast<ORV_STENCIL_OUTPUT>(pass));
  };
  // The flags say for which stored values, relative to the reference, the test passes. The
  // reference of 7 is not 0, so the check at the end of the loop can tell a copied reference from
  // the default.
  const auto flags = [](bool less, bool equal, bool greater) {
    return CStencilSetting(ORVSO_KEEP, ORVSO_KEEP, ORVSO_KEEP, less, equal,
                           greater, 7);
  };
  // The default setting is the one row that leaves the stencil test disabled. All three flags
  // false still enables it, with NEVER. For less and greater together the expected function is
  // NOT_EQUAL, which reads the same from both sides; one-sided rows are mirrored, as with equal
  // and greater: stored >= 7 means 7 <= stored, so LESS_EQUAL.
  const SCase cases[] = {
      {CStencilSetting(), FALSE, keep},
      {flags(true, false, true),
       TRUE,
       {D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP,
        D3D11_COMPARISON_NOT_EQUAL}},
      {flags(false, false, false),
       TRUE,
       {D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP,
        D3D11_COMPARISON_NEVER}},
      // Direct3D compares the reference with the stored value: a stored
      // value less than the reference passes on GREATER, as on Direct3D 9.
      {flags(false, true, true),
       TRUE,
       {D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP,
        D3D11_COMPARISON_LESS_EQUAL}},
      {flags(true, true, false),
       TRUE,
       {D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP,
        D3D11_COMPARISON_GREATER_EQUAL}},
      {flags(true, false, false),
       TRUE,
       {D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP,
        D3D11_COMPARISON_GREATER}},
      {flags(false, false, true),
       TRUE,
       {D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP,
        D3D11_COMPARISON_LESS}},
      {flags(false, true, false),
       TRUE,
       {D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP,
        D3D11_COMPARISON_EQUAL}},
      // Fail, depth-fail and pass outputs; 9 counts as KEEP.
      {ops(1, 2, 3),
       TRUE,
       {D3D11_STENCIL_OP_ZERO, D3D11_STENCIL_OP_INCR, D3D11_STENCIL_OP_DECR,
        D3D11_COMPARISON_ALWAYS}},
      {ops(9, 0, 2),
       TRUE,
       {D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_INCR,
        D3D11_COMPARISON_ALWAYS}},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const SCase &c = cases[i];
    CFullBatchStateDescriptionD3D11 desc = Defaults();
    ApplyStencilSettingD3D11(desc, c.Setting);
    const D3D11_DEPTH_STENCIL_DESC &d = desc.DepthStencil;
    EXPECT_EQ(d.StencilEnable, c.Enable) << i;
    // Front and back are both held against the single expected face, since the setting has no
    // separate values per side.
    for (const D3D11_DEPTH_STENCILOP_DESC &face : {d.FrontFace, d.BackFace}) {
      EXPECT_EQ(face.StencilFailOp, c.Face.StencilFailOp) << i;
      EXPECT_EQ(face.StencilDepthFailOp, c.Face.StencilDepthFailOp) << i;
      EXPECT_EQ(face.StencilPassOp, c.Face.StencilPassOp) << i;
      EXPECT_EQ(face.StencilFunc, c.Face.StencilFunc) << i;
    }
    // The reference value is not the translation's.
    EXPECT_EQ(desc.StencilReference, 0u);
    // The registered form writes it too.
    CFullBatchStateDescriptionD3D11 registered = Defaults();
    // Passes the setting as its base class, so the function has to get back to the stencil fields
    // from a CBatchSetting reference. For the rows built by flags, StencilReference must then
    // become 7, where the short form above left 0.
    ApplyStencilSettingD3D11(static_cast<const CBatchSetting &>(c.Setting),
                             registered, true, 0, 0);
    EXPECT_EQ(registered.DepthStencil.StencilEnable, c.Enable) << i;
    EXPECT_EQ(registered.DepthStencil.FrontFace.StencilFunc,
              c.Face.StencilFunc)
        << i;
    EXPECT_EQ(registered.StencilReference, c.Setting.StencilReferenceValue)
        << i;
  }
}

// Every cell of the filter table: minification, magnification, the mip
// modes 0 or 1 against 2, plain against comparison.
TEST(BatchStateDescriptionD3D11, FilterTable) {
  struct SRow {
    std::int32_t Min;
    std::int32_t Mag;
    D3D11_FILTER Cells[4]; // plain, plain mip 2, comparison, comparison mip 2
  };
  // Nine rows cover each pair of filters 0 point, 1 linear and 2 anisotropic. Anisotropic on
  // either side wins over the other filter and over the mip mode, because Direct3D has no mixed
  // form; that is why those rows repeat one value per pair of cells.
  const SRow rows[] = {
      {0,
       0,
       {D3D11_FILTER_MIN_MAG_MIP_POINT, D3D11_FILTER_MIN_MAG_POINT_MIP_LINEAR,
        D3D11_FILTER_COMPARISON_MIN_MAG_MIP_POINT,
        D3D11_FILTER_COMPARISON_MIN_MAG_POINT_MIP_LINEAR}},
      {0,
       1,
       {D3D11_FILTER_MIN_POINT_MAG_LINEAR_MIP_POINT,
        D3D11_FILTER_MIN_POINT_MAG_MIP_LINEAR,
        D3D11_FILTER_COMPARISON_MIN_POINT_MAG_LINEAR_MIP_POINT,
        D3D11_FILTER_COMPARISON_MIN_POINT_MAG_MIP_LINEAR}},
      {0,
       2,
       {D3D11_FILTER_ANISOTROPIC, D3D11_FILTER_ANISOTROPIC,
        D3D11_FILTER_COMPARISON_ANISOTROPIC,
        D3D11_FILTER_COMPARISON_ANISOTROPIC}},
      {1,
       0,
       {D3D11_FILTER_MIN_LINEAR_MAG_MIP_POINT,
        D3D11_FILTER_MIN_LINEAR_MAG_POINT_MIP_LINEAR,
        D3D11_FILTER_COMPARISON_MIN_LINEAR_MAG_MIP_POINT,
        D3D11_FILTER_COMPARISON_MIN_LINEAR_MAG_POINT_MIP_LINEAR}},
      {1,
       1,
       {D3D11_FILTER_MIN_MAG_LINEAR_MIP_POINT, D3D11_FILTER_MIN_MAG_MIP_LINEAR,
        D3D11_FILTER_COMPARISON_MIN_MAG_LINEAR_MIP_POINT,
        D3D11_FILTER_COMPARISON_MIN_MAG_MIP_LINEAR}},
      {1,
       2,
       {D3D11_FILTER_ANISOTROPIC, D3D11_FILTER_ANISOTROPIC,
        D3D11_FILTER_COMPARISON_ANISOTROPIC,
        D3D11_FILTER_COMPARISON_ANISOTROPIC}},
      {2,
       0,
       {D3D11_FILTER_ANISOTROPIC, D3D11_FILTER_ANISOTROPIC,
        D3D11_FILTER_COMPARISON_ANISOTROPIC,
        D3D11_FILTER_COMPARISON_ANISOTROPIC}},
      {2,
       1,
       {D3D11_FILTER_ANISOTROPIC, D3D11_FILTER_ANISOTROPIC,
        D3D11_FILTER_COMPARISON_ANISOTROPIC,
        D3D11_FILTER_COMPARISON_ANISOTROPIC}},
      {2,
       2,
       {D3D11_FILTER_ANISOTROPIC, D3D11_FILTER_ANISOTROPIC,
        D3D11_FILTER_COMPARISON_ANISOTROPIC,
        D3D11_FILTER_COMPARISON_ANISOTROPIC}},
  };
  // The cell index carries two choices: odd cells use mip mode 2, and cells from 2 up use
  // comparison sampling. Even cells are tried with mip modes 0 and 1, which must give the same
  // filter, so each row makes six checks and the table 54.
  for (const SRow &row : rows)
    for (int cell = 0; cell < 4; ++cell)
      for (const std::int32_t mip : cell % 2
                                        ? std::vector<std::int32_t>{2}
                                        : std::vector<std::int32_t>{0, 1}) {
        SSamplerSettingsD3D11 settings;
        settings.MinificationFilter = row.Min;
        settings.MagnificationFilter = row.Mag;
        settings.MipMode = mip;
        // 3 stands in for a comparing mode here; only the filter is checked. Which comparison
        // function each mode selects is covered by the next test.
        settings.ThresholdMode = cell < 2 ? 0 : 3;
        EXPECT_EQ(MakeSamplerDescD3D11(settings).Filter, row.Cells[cell])
            << row.Min << " " << row.Mag << " mip " << mip << " cell " << cell;
      }
}

TEST(BatchStateDescriptionD3D11, AddressModesComparisonsAndLevels) {
  // The settings count from 0 and Direct3D's address modes from 1, so 4 maps to MIRROR_ONCE, whose
  // own value is 5. An unconverted 5 would thus be a valid but wrong mode; the row for 5 expects
  // WRAP, as does -1.
  const std::pair<std::int32_t, D3D11_TEXTURE_ADDRESS_MODE> addresses[] = {
      {0, D3D11_TEXTURE_ADDRESS_WRAP},        {1, D3D11_TEXTURE_ADDRESS_MIRROR},
      {2, D3D11_TEXTURE_ADDRESS_CLAMP},       {3, D3D11_TEXTURE_ADDRESS_BORDER},
      {4, D3D11_TEXTURE_ADDRESS_MIRROR_ONCE}, {5, D3D11_TEXTURE_ADDRESS_WRAP},
      {-1, D3D11_TEXTURE_ADDRESS_WRAP}};
  for (const auto &[mode, expected] : addresses) {
    SSamplerSettingsD3D11 settings;
    settings.AddressModeU = mode;
    // V stays at clamp while U and W change, so mixing up the axes, or using one mode for all
    // three, would fail in the rows whose mode is not 2.
    settings.AddressModeV = 2;
    settings.AddressModeW = mode;
    const D3D11_SAMPLER_DESC desc = MakeSamplerDescD3D11(settings);
    EXPECT_EQ(desc.AddressU, expected) << mode;
    EXPECT_EQ(desc.AddressV, D3D11_TEXTURE_ADDRESS_CLAMP) << mode;
    EXPECT_EQ(desc.AddressW, expected) << mode;
  }
  // Indexed by the threshold mode. Modes 0 and 1 both give NEVER, so the comparison function alone
  // does not tell them apart.
  const D3D11_COMPARISON_FUNC comparisons[] = {
      D3D11_COMPARISON_NEVER,   D3D11_COMPARISON_NEVER,
      D3D11_COMPARISON_ALWAYS,  D3D11_COMPARISON_GREATER_EQUAL,
      D3D11_COMPARISON_GREATER, D3D11_COMPARISON_LESS_EQUAL,
      D3D11_COMPARISON_LESS};
  for (std::int32_t mode = 0; mode < 7; ++mode) {
    SSamplerSettingsD3D11 settings;
    settings.ThresholdMode = mode;
    EXPECT_EQ(MakeSamplerDescD3D11(settings).ComparisonFunc, comparisons[mode])
        << mode;
  }
  // Mip mode 0 has the same filter as mode 1 and differs through MaxLOD: 0 pins sampling to the
  // most detailed level. Any other mode tried, including the out-of-range 8, leaves the range
  // open. Only the first element names its type; the remaining braces convert to it.
  for (const auto &[mip, maxLod] : {std::pair<std::int32_t, float>{0, 0.0f},
                                    {1, FLT_MAX},
                                    {2, FLT_MAX},
                                    {8, FLT_MAX}}) {
    SSamplerSettingsD3D11 settings;
    settings.MipMode = mip;
    // The filters stay at their linear defaults, yet 8 must still arrive in the description: the
    // value is passed on whether or not the filter is anisotropic.
    settings.MaxAnisotropy = 8;
    settings.BorderColor = {0.25f, 0.5f, 0.75f, 0.125f};
    const D3D11_SAMPLER_DESC desc = MakeSamplerDescD3D11(settings);
    EXPECT_EQ(desc.MaxLOD, maxLod) << mip;
    EXPECT_EQ(desc.MinLOD, 0.0f);
    EXPECT_EQ(desc.MaxAnisotropy, 8u);
    EXPECT_EQ(desc.BorderColor[0], 0.25f);
    EXPECT_EQ(desc.BorderColor[1], 0.5f);
    EXPECT_EQ(desc.BorderColor[2], 0.75f);
    EXPECT_EQ(desc.BorderColor[3], 0.125f);
  }
}

// Archives may carry any number: a filter outside 0 to 2 counts as linear,
// a threshold mode outside 0 to 6 as plain sampling.
TEST(BatchStateDescriptionD3D11, OutOfRangeSamplerValues) {
  struct SCase {
    std::int32_t Min;
    std::int32_t Mag;
    std::int32_t Threshold;
    D3D11_FILTER Filter;
    D3D11_COMPARISON_FUNC Comparison;
  };
  // The odd value sits on one side at a time in the first two rows, so each filter must fall back
  // by itself: 7 with 0 gives linear minification and point magnification, not anisotropic.
  // Thresholds 7 and -1 must lose both the comparison filter and the function, while the last row
  // shows that 6 is still in range.
  const SCase cases[] = {
      {7, 0, 0, D3D11_FILTER_MIN_LINEAR_MAG_MIP_POINT, D3D11_COMPARISON_NEVER},
      {0, -2, 0, D3D11_FILTER_MIN_POINT_MAG_LINEAR_MIP_POINT,
       D3D11_COMPARISON_NEVER},
      {1000, 1000, 0, D3D11_FILTER_MIN_MAG_LINEAR_MIP_POINT,
       D3D11_COMPARISON_NEVER},
      {1, 1, 7, D3D11_FILTER_MIN_MAG_LINEAR_MIP_POINT, D3D11_COMPARISON_NEVER},
      {1, 1, -1, D3D11_FILTER_MIN_MAG_LINEAR_MIP_POINT, D3D11_COMPARISON_NEVER},
      {1, 1, 6, D3D11_FILTER_COMPARISON_MIN_MAG_LINEAR_MIP_POINT,
       D3D11_COMPARISON_LESS},
  };
  for (const SCase &c : cases) {
    SSamplerSettingsD3D11 settings;
    settings.MinificationFilter = c.Min;
    settings.MagnificationFilter = c.Mag;
    settings.ThresholdMode = c.Threshold;
    const D3D11_SAMPLER_DESC desc = MakeSamplerDescD3D11(settings);
    EXPECT_EQ(desc.Filter, c.Filter)
        << c.Min << " " << c.Mag << " " << c.Threshold;
    EXPECT_EQ(desc.ComparisonFunc, c.Comparison) << c.Threshold;
  }
}

// A threshold of 6 on linear filters with mip mode 1, through the apply
// functions.
TEST(BatchStateDescriptionD3D11, ThresholdSixGivesComparisonLess) {
  // Three apply functions write to the same default sampler, and one conversion at the end reads
  // it. The filter needs the results of all three, so a function that reset its neighbours' fields
  // would break the expected value.
  CFullBatchStateDescriptionD3D11 desc = Defaults();
  ApplyTextureInterpolationSettingD3D11(
      CTextureInterpolationSetting(ORVTF_LINEAR, ORVTF_LINEAR, 4), desc, true,
      0, 0);
  ApplyMipMapSettingD3D11(CMipMapSetting(ORVMM_POINT), desc, true, 0, 0);
  ApplyTextureThresholdSettingD3D11(CTextureThresholdSetting(ORVTT_LESS), desc,
                                    true, 0, 0);
  const D3D11_SAMPLER_DESC sampler = MakeSamplerDescD3D11(desc.DefaultSampler);
  EXPECT_EQ(sampler.Filter, D3D11_FILTER_COMPARISON_MIN_MAG_LINEAR_MIP_POINT);
  EXPECT_EQ(sampler.ComparisonFunc, D3D11_COMPARISON_LESS);
  EXPECT_EQ(sampler.MaxAnisotropy, 4u);
}

// With all samplers the defaults and every present entry change; without,
// the stage's vector grows from the defaults to the one slot changed.
TEST(BatchStateDescriptionD3D11, SamplerSettingsReachTheirSlots) {
  CFullBatchStateDescriptionD3D11 desc = Defaults();
  // Without all samplers, only fragment slot 2 is addressed. The vector must grow to 3 entries,
  // with slots 0 and 1 copied from the defaults so that they hold valid settings, and the default
  // sampler must keep its mip mode of 1.
  ApplyMipMapSettingD3D11(CMipMapSetting(ORVMM_LINEAR), desc, false,
                          ORVSS11_FRAGMENT, 2);
  ASSERT_EQ(desc.vSamplers[ORVSS11_FRAGMENT].size(), 3u);
  EXPECT_EQ(desc.vSamplers[ORVSS11_FRAGMENT][0], SSamplerSettingsD3D11());
  EXPECT_EQ(desc.vSamplers[ORVSS11_FRAGMENT][1], SSamplerSettingsD3D11());
  EXPECT_EQ(desc.vSamplers[ORVSS11_FRAGMENT][2].MipMode, 2);
  EXPECT_EQ(desc.DefaultSampler.MipMode, 1);
  // The listed indices are the stages other than the fragment stage, whose vector now has three
  // entries. None of them may grow along with it.
  for (std::uint32_t stage : {0u, 1u, 2u, 3u, 5u})
    EXPECT_TRUE(desc.vSamplers[stage].empty()) << stage;

  const SColor128Bit border{0.5f, 0.25f, 0.0f, 1.0f};
  ApplyTextureAddressSettingD3D11(
      CTextureAddressSetting(ORVTA_CLAMP, ORVTA_MIRROR, ORVTA_BORDER, border),
      desc, true, 0, 0);
  // Checks the default sampler, a slot that was filled in while growing, and the slot set
  // explicitly. The border colour must arrive in the same component order as in SColor128Bit.
  for (const SSamplerSettingsD3D11 &settings :
       {desc.DefaultSampler, desc.vSamplers[ORVSS11_FRAGMENT][0],
        desc.vSamplers[ORVSS11_FRAGMENT][2]}) {
    EXPECT_EQ(settings.AddressModeU, ORVTA_CLAMP);
    EXPECT_EQ(settings.AddressModeV, ORVTA_MIRROR);
    EXPECT_EQ(settings.AddressModeW, ORVTA_BORDER);
    EXPECT_EQ(settings.BorderColor, (std::array<float, 4>{0.5f, 0.25f, 0, 1}));
  }
  // The slot's own mip mode stays.
  EXPECT_EQ(desc.vSamplers[ORVSS11_FRAGMENT][2].MipMode, 2);

  // Render settings ignore stage and slot.
  ApplyCullingSettingD3D11(CCullingSetting(ORVCUL_NONE), desc, false,
                           ORVSS11_VERTEX, 5);
  EXPECT_EQ(desc.Rasterizer.CullMode, D3D11_CULL_NONE);
  // Treating the cull setting like a sampler setting would have grown this vector to six entries
  // for slot 5. It also shows that the earlier address change for all samplers altered existing
  // entries without creating new ones in an empty stage.
  EXPECT_TRUE(desc.vSamplers[ORVSS11_VERTEX].empty());
}

} // namespace
