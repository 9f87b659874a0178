// BatchSetupD3D9Test.cpp: batch settings as Direct3D 9 render and sampler
// states: the default state block, each apply function, sampler settings at
// one index and the colour conversion.
#include "tests/d3d9/D3D9DeviceFixture.h"

#include "d3d9/BatchSetupFactoryContextD3D9.h"

#include "image/SamplerSetting.h"
#include "render/BatchSetting.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using platform::testing::FailNextCall;
using platform::testing::LiveD3D9Objects;

// Drives the batch-setup factory on a real device object and reads the result back as render and
// sampler states. SetUp adds the device and fetches its factory context into m_factory. Apply then
// looks a setting up in the factory's table and runs its function straight on the device, and
// Render and Sampler show what the device now holds. Device state lasts from step to step within a
// test, so the tests write contrasting values first, and in the long tables the order of the cases
// is part of the check.
class BatchSetupD3D9 : public d3d9test::D3D9DeviceTest {
protected:
  // The factory context hangs below the device, so the device has to be added before the lookup. A
  // fatal assertion here keeps the test body from running, so the tests use Device() and m_factory
  // without checking them again.
  void SetUp() override {
    D3D9DeviceTest::SetUp();
    AddDevice();
    ASSERT_NE(Device(), nullptr);
    m_factory = apptest::ContextAs<CBatchSetupFactoryContextD3D9>(
        FindChild(m_device, "BatchSetupFactory"));
    ASSERT_NE(m_factory, nullptr);
  }

  // The marker stays in place if the device refuses the query, and it equals none of the constants
  // that the tables expect, so a failed query shows up as a mismatch there.
  DWORD Render(D3DRENDERSTATETYPE state) const {
    DWORD value = 0xDEADBEEF;
    Device()->GetRenderState(state, &value);
    return value;
  }
  DWORD Sampler(DWORD index, D3DSAMPLERSTATETYPE state) const {
    DWORD value = 0xDEADBEEF;
    Device()->GetSamplerState(index, state, &value);
    return value;
  }
  // Applies the setting on the device directly, outside a recording.
  void Apply(const CBatchSetting &setting) const {
    // The assertion stops a null entry from being dereferenced below. It returns from Apply only:
    // the calling test goes on and also reports the states that were not set.
    const CBatchSettingApplyFunction *apply =
        m_factory->GetSettingTable().Find(setting);
    ASSERT_NE(apply, nullptr);
    ApplyBatchSetting(Device(), setting, *apply);
  }

  // Borrowed from the component tree: set in SetUp and never deleted by the fixture.
  CBatchSetupFactoryContextD3D9 *m_factory = nullptr;
};

// Each value written before the block is applied differs from the one expected afterwards, for
// example D3DCMP_NEVER before D3DCMP_LESS, so a state missing from the block would keep the
// written value and fail the comparison.
TEST_F(BatchSetupD3D9, DefaultBlockHoldsEachTypesDefault) {
  // Other values first, so that applying the block shows its contents.
  Device()->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
  Device()->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
  Device()->SetRenderState(D3DRS_ZFUNC, D3DCMP_NEVER);
  Device()->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  Device()->SetRenderState(D3DRS_STENCILENABLE, TRUE);
  Device()->SetRenderState(D3DRS_CLIPPING, FALSE);
  Device()->SetSamplerState(15, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
  Device()->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
  // Applying overwrites the states that the block recorded and leaves other states as they are.
  ASSERT_TRUE(SUCCEEDED(DeviceContext()->GetDefaultStateBlock()->Apply()));
  // The write mask 15 is red 1, green 2, blue 4 and alpha 8 together. It is read for the first and
  // the fourth render target, because Direct3D 9 keeps a separate mask state for each.
  const std::pair<D3DRENDERSTATETYPE, DWORD> renderStates[] = {
      {D3DRS_ALPHABLENDENABLE, TRUE},
      {D3DRS_SRCBLEND, D3DBLEND_SRCALPHA},
      {D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA},
      {D3DRS_ZENABLE, D3DZB_TRUE},
      {D3DRS_ZWRITEENABLE, TRUE},
      {D3DRS_ZFUNC, D3DCMP_LESS},
      {D3DRS_CULLMODE, D3DCULL_CCW},
      {D3DRS_STENCILENABLE, FALSE},
      {D3DRS_MULTISAMPLEANTIALIAS, TRUE},
      {D3DRS_CLIPPING, TRUE},
      {D3DRS_COLORWRITEENABLE, 15},
      {D3DRS_COLORWRITEENABLE3, 15},
      {D3DRS_SRGBWRITEENABLE, FALSE}};
  for (const auto &[state, value] : renderStates)
    EXPECT_EQ(Render(state), value) << "render state " << state;
  // Samplers 0 and 15 are the two ends of the sixteen pixel samplers, so a loop that starts late
  // or stops early is noticed. The border colour is packed as alpha, red, green, blue, which makes
  // 0xFF000000 opaque black.
  for (DWORD i : {0u, 15u}) {
    EXPECT_EQ(Sampler(i, D3DSAMP_ADDRESSU), DWORD{D3DTADDRESS_WRAP}) << i;
    EXPECT_EQ(Sampler(i, D3DSAMP_MIPFILTER), DWORD{D3DTEXF_POINT}) << i;
    EXPECT_EQ(Sampler(i, D3DSAMP_MINFILTER), DWORD{D3DTEXF_LINEAR}) << i;
    EXPECT_EQ(Sampler(i, D3DSAMP_BORDERCOLOR), 0xFF000000u) << i;
    EXPECT_EQ(Sampler(i, D3DSAMP_SRGBTEXTURE), 0u) << i;
  }
  // Eleven types, in the table's order.
  EXPECT_EQ(m_factory->GetSettingTable().GetEntries().size(), 11u);
}

// A case checks only the states it lists. The cases share one device, so a state that a case
// neither marks nor sets still has the value left by an earlier case.
TEST_F(BatchSetupD3D9, EachApplyFunctionSetsItsStates) {
  // Make builds the setting when its case runs, and What names the case in a failure message.
  // States holds the expected values, not values to be written.
  struct SCase {
    const char *What;
    std::function<std::unique_ptr<CBatchSetting>()> Make;
    std::vector<std::pair<D3DRENDERSTATETYPE, DWORD>> States;
  };
  // The flags describe the stored stencil value relative to the reference, while Direct3D 9
  // compares the reference with the stored value. The functions are therefore mirrored: with
  // reference 7 and only the less flag, a stored 5 passes because 7 is greater than 5, hence
  // D3DCMP_GREATER.
  const auto stencil = [](bool less, bool equal, bool greater) {
    auto setting = std::make_unique<CStencilSetting>();
    setting->PassIfLess = less;
    setting->PassIfEqual = equal;
    setting->PassIfGreater = greater;
    setting->StencilReferenceValue = 7;
    return setting;
  };
  // Taking a plain integer lets the table pass codes outside the enumeration, such as 9, which
  // falls back to D3DCMP_LESS. Mode 0 without writes turns the depth test off. With writes the
  // test has to stay on and always pass, because Direct3D 9 writes no depth while D3DRS_ZENABLE is
  // off.
  const auto depth = [](int mode, bool write) {
    return std::make_unique<CSurfaceRemovalSetting>(
        static_cast<ORV_DEPTH_TEST>(mode), write);
  };
  const SCase cases[] = {
      {"less alone",
       [&] { return stencil(true, false, false); },
       {{D3DRS_STENCILENABLE, TRUE},
        {D3DRS_STENCILFUNC, D3DCMP_GREATER},
        {D3DRS_STENCILREF, 7}}},
      {"greater alone",
       [&] { return stencil(false, false, true); },
       {{D3DRS_STENCILFUNC, D3DCMP_LESS}}},
      {"less and greater",
       [&] { return stencil(true, false, true); },
       {{D3DRS_STENCILFUNC, D3DCMP_NOTEQUAL}}},
      {"all flags, outputs kept",
       [&] { return stencil(true, true, true); },
       {{D3DRS_STENCILENABLE, FALSE}}},
      {"all flags, an output",
       [&] {
         // With all flags set the test passes everywhere, so it matters only for its outputs. The
         // case before keeps all outputs and expects the stencil disabled, whereas here it must
         // stay enabled. The three outputs differ, so exchanging two of them in the translation
         // would show.
         auto setting = stencil(true, true, true);
         setting->PassOutput = static_cast<ORV_STENCIL_OUTPUT>(2);
         setting->StencilFailOutput = static_cast<ORV_STENCIL_OUTPUT>(3);
         setting->DepthFailOutput = static_cast<ORV_STENCIL_OUTPUT>(1);
         return setting;
       },
       {{D3DRS_STENCILENABLE, TRUE},
        {D3DRS_STENCILFUNC, D3DCMP_ALWAYS},
        {D3DRS_STENCILPASS, D3DSTENCILOP_INCR},
        {D3DRS_STENCILFAIL, D3DSTENCILOP_DECR},
        {D3DRS_STENCILZFAIL, D3DSTENCILOP_ZERO}}},
      {"mode 0 without writes",
       [&] { return depth(0, false); },
       {{D3DRS_ZENABLE, D3DZB_FALSE}, {D3DRS_ZFUNC, D3DCMP_NEVER}}},
      {"mode 0 with writes",
       [&] { return depth(0, true); },
       {{D3DRS_ZENABLE, D3DZB_TRUE},
        {D3DRS_ZWRITEENABLE, TRUE},
        {D3DRS_ZFUNC, D3DCMP_ALWAYS}}},
      {"mode 4",
       [&] { return depth(4, false); },
       {{D3DRS_ZWRITEENABLE, FALSE}, {D3DRS_ZFUNC, D3DCMP_GREATEREQUAL}}},
      {"mode 9", [&] { return depth(9, true); }, {{D3DRS_ZFUNC, D3DCMP_LESS}}},
      {"no culling",
       [] {
         return std::make_unique<CCullingSetting>(
             static_cast<ORV_CULLING_MODE>(0));
       },
       {{D3DRS_CULLMODE, D3DCULL_NONE}}},
      {"culling 2",
       [] {
         return std::make_unique<CCullingSetting>(
             static_cast<ORV_CULLING_MODE>(2));
       },
       {{D3DRS_CULLMODE, D3DCULL_CW}}},
      {"blend 3",
       [] {
         // Switching blending off leaves the factors alone: the expected D3DBLEND_ZERO is the mark
         // written before the setting is applied.
         return std::make_unique<CAlphaBlendingSetting>(
             static_cast<ORV_BLEND_MODE>(3));
       },
       {{D3DRS_ALPHABLENDENABLE, FALSE}, {D3DRS_SRCBLEND, D3DBLEND_ZERO}}},
      {"blend 1",
       [] {
         // The case before has turned blending off, so the expected TRUE shows that this mode
         // switches it on again and does not rely on the default.
         return std::make_unique<CAlphaBlendingSetting>(
             static_cast<ORV_BLEND_MODE>(1));
       },
       {{D3DRS_ALPHABLENDENABLE, TRUE},
        {D3DRS_SRCBLEND, D3DBLEND_ONE},
        {D3DRS_DESTBLEND, D3DBLEND_ONE}}},
      {"blend 2",
       [] {
         return std::make_unique<CAlphaBlendingSetting>(
             static_cast<ORV_BLEND_MODE>(2));
       },
       {{D3DRS_SRCBLEND, D3DBLEND_SRCALPHA}, {D3DRS_DESTBLEND, D3DBLEND_ONE}}},
      {"no colour, sRGB",
       [] { return std::make_unique<CColorOutputSetting>(false, true); },
       {{D3DRS_COLORWRITEENABLE, 0},
        {D3DRS_COLORWRITEENABLE1, 0},
        {D3DRS_COLORWRITEENABLE2, 0},
        {D3DRS_COLORWRITEENABLE3, 0},
        {D3DRS_SRGBWRITEENABLE, TRUE}}},
      {"no multisampling",
       [] { return std::make_unique<CMultiSampleSetting>(false); },
       {{D3DRS_MULTISAMPLEANTIALIAS, FALSE}}},
      // Depth-clamped shadow casters: nothing before the near plane is
      // clipped away.
      {"no clipping",
       [] { return std::make_unique<CClippingSetting>(false); },
       {{D3DRS_CLIPPING, FALSE}}},
      {"clipping",
       [] { return std::make_unique<CClippingSetting>(true); },
       {{D3DRS_CLIPPING, TRUE}}},
  };
  // Marks are written anew for every case, so a result cannot come from the previous one. For
  // example, mode 0 without writes reads D3DCMP_NEVER because disabling the depth test does not
  // touch the function.
  for (const SCase &c : cases) {
    SCOPED_TRACE(c.What);
    // Marks that tell a state that was set from one left alone.
    Device()->SetRenderState(D3DRS_ZFUNC, D3DCMP_NEVER);
    Device()->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ZERO);
    // The temporary setting lives until the end of this statement, which is long enough for Apply
    // but not for anything that kept a reference to it.
    Apply(*c.Make());
    for (const auto &[state, value] : c.States)
      EXPECT_EQ(Render(state), value) << "render state " << state;
  }

  // The three axes get different codes so that a mix-up between them shows. Code 7 lies outside
  // the enumeration and falls back to wrapping.
  CTextureAddressSetting address;
  address.AddressModeU = static_cast<ORV_TEXTURE_ADDRESS_MODE>(3);
  address.AddressModeV = static_cast<ORV_TEXTURE_ADDRESS_MODE>(4);
  address.AddressModeW = static_cast<ORV_TEXTURE_ADDRESS_MODE>(7);
  // The green half becomes 127.5 and rounds to 128, or 0x80. Packed with alpha first, the colour
  // is 0xFFFF8000.
  address.BorderColor = SColor128Bit{1.0f, 0.5f, 0.0f, 1.0f};
  // Index 257 is the first vertex texture sampler in Direct3D 9. It is set to clamp, a mode that
  // none of the three axes uses, so a write by the setting would be visible.
  Device()->SetSamplerState(257, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
  Apply(address);
  for (DWORD i : {0u, 7u, 15u}) {
    EXPECT_EQ(Sampler(i, D3DSAMP_ADDRESSU), DWORD{D3DTADDRESS_BORDER});
    EXPECT_EQ(Sampler(i, D3DSAMP_ADDRESSV), DWORD{D3DTADDRESS_MIRRORONCE});
    EXPECT_EQ(Sampler(i, D3DSAMP_ADDRESSW), DWORD{D3DTADDRESS_WRAP});
    EXPECT_EQ(Sampler(i, D3DSAMP_BORDERCOLOR), 0xFFFF8000u);
  }
  EXPECT_EQ(Sampler(257, D3DSAMP_ADDRESSU), DWORD{D3DTADDRESS_CLAMP})
      << "batch-level sampler settings reach pixel samplers only";

  // Minification and magnification get different filters, so exchanging them would fail. Sampler 3
  // is read as one sample of the pixel samplers that a batch-level setting reaches.
  CTextureInterpolationSetting interpolation;
  interpolation.MinificationFilter = static_cast<ORV_TEXTURE_FILTER>(0);
  interpolation.MagnificationFilter = static_cast<ORV_TEXTURE_FILTER>(2);
  interpolation.MaxAnisotropy = 8;
  Apply(interpolation);
  EXPECT_EQ(Sampler(3, D3DSAMP_MINFILTER), DWORD{D3DTEXF_POINT});
  EXPECT_EQ(Sampler(3, D3DSAMP_MAGFILTER), DWORD{D3DTEXF_ANISOTROPIC});
  EXPECT_EQ(Sampler(3, D3DSAMP_MAXANISOTROPY), 8u);
  CMipMapSetting mip;
  mip.Mode = static_cast<ORV_MIP_MAP_MODE>(2);
  Apply(mip);
  EXPECT_EQ(Sampler(3, D3DSAMP_MIPFILTER), DWORD{D3DTEXF_LINEAR});
  CSRGBTextureSetting srgb;
  srgb.UseSRGBTexture = true;
  Apply(srgb);
  EXPECT_EQ(Sampler(3, D3DSAMP_SRGBTEXTURE), 1u);
}

// Every code of every enumeration the back end translates, and codes outside
// each enumeration (archives hold them as plain integers), against the
// Direct3D 9 constants they give.
TEST_F(BatchSetupD3D9, EveryCodeGivesItsConstant) {
  using SCodes = std::vector<std::pair<std::int32_t, std::vector<DWORD>>>;
  // Each entry of Codes pairs a code with the states in the order in which Translate returns them.
  // The vectors are compared whole, so the two orders have to be changed together.
  struct SEnumeration {
    const char *Name;
    // Applies a setting holding the code; the states it then reads.
    std::function<std::vector<DWORD>(std::int32_t)> Translate;
    SCodes Codes;
  };
  // The same output goes to all three operations. The flags are bits: 5 is 1 plus 4, so less and
  // greater are set and the expected function is D3DCMP_NOTEQUAL.
  const auto stencil = [this](std::int32_t output, unsigned flags) {
    CStencilSetting setting;
    setting.StencilFailOutput = static_cast<ORV_STENCIL_OUTPUT>(output);
    setting.DepthFailOutput = static_cast<ORV_STENCIL_OUTPUT>(output);
    setting.PassOutput = static_cast<ORV_STENCIL_OUTPUT>(output);
    setting.PassIfLess = flags & 1;
    setting.PassIfEqual = flags & 2;
    setting.PassIfGreater = flags & 4;
    Apply(setting);
  };
  const SEnumeration enumerations[] = {
      {"depth test",
       [this](std::int32_t code) {
         // Only the code is passed, so depth writes come from the constructor's default. The row
         // for ORVDT_ALWAYS depends on that default, since the same code without writes disables
         // the test.
         Apply(CSurfaceRemovalSetting(static_cast<ORV_DEPTH_TEST>(code)));
         return std::vector<DWORD>{Render(D3DRS_ZENABLE), Render(D3DRS_ZFUNC)};
       },
       {{ORVDT_ALWAYS, {D3DZB_TRUE, D3DCMP_ALWAYS}},
        {ORVDT_LESS, {D3DZB_TRUE, D3DCMP_LESS}},
        {ORVDT_LESS_EQUAL, {D3DZB_TRUE, D3DCMP_LESSEQUAL}},
        {ORVDT_GREATER, {D3DZB_TRUE, D3DCMP_GREATER}},
        {ORVDT_GREATER_EQUAL, {D3DZB_TRUE, D3DCMP_GREATEREQUAL}},
        {-1, {D3DZB_TRUE, D3DCMP_LESS}},
        {5, {D3DZB_TRUE, D3DCMP_LESS}}}},
      {"stencil output",
       [&](std::int32_t code) {
         // All flags are set, so the outputs alone decide whether the stencil stays enabled.
         // Unknown codes act as keep but still leave it enabled, unlike ORVSO_KEEP itself. Code 4
         // runs just before ORVSO_KEEP and leaves three D3DSTENCILOP_KEEP values, so the last row
         // holds whether or not a disabled test writes its operations.
         stencil(code, 7);
         return std::vector<DWORD>{
             Render(D3DRS_STENCILENABLE), Render(D3DRS_STENCILFAIL),
             Render(D3DRS_STENCILZFAIL), Render(D3DRS_STENCILPASS)};
       },
       {{ORVSO_ZERO,
         {TRUE, D3DSTENCILOP_ZERO, D3DSTENCILOP_ZERO, D3DSTENCILOP_ZERO}},
        {ORVSO_INCREMENT,
         {TRUE, D3DSTENCILOP_INCR, D3DSTENCILOP_INCR, D3DSTENCILOP_INCR}},
        {ORVSO_DECREMENT,
         {TRUE, D3DSTENCILOP_DECR, D3DSTENCILOP_DECR, D3DSTENCILOP_DECR}},
        {-1, {TRUE, D3DSTENCILOP_KEEP, D3DSTENCILOP_KEEP, D3DSTENCILOP_KEEP}},
        {4, {TRUE, D3DSTENCILOP_KEEP, D3DSTENCILOP_KEEP, D3DSTENCILOP_KEEP}},
        // Last: all kept with every flag set turns the test off.
        {ORVSO_KEEP,
         {FALSE, D3DSTENCILOP_KEEP, D3DSTENCILOP_KEEP, D3DSTENCILOP_KEEP}}}},
      {"stencil flags (less 1, equal 2, greater 4)",
       [&](std::int32_t code) {
         // The zeroing output keeps the stencil enabled even when all flags are set. With kept
         // outputs, flags 7 would turn it off instead of giving D3DCMP_ALWAYS.
         stencil(ORVSO_ZERO, static_cast<unsigned>(code));
         return std::vector<DWORD>{Render(D3DRS_STENCILFUNC)};
       },
       {{0, {D3DCMP_NEVER}},
        {1, {D3DCMP_GREATER}},
        {2, {D3DCMP_EQUAL}},
        {3, {D3DCMP_GREATEREQUAL}},
        {4, {D3DCMP_LESS}},
        {5, {D3DCMP_NOTEQUAL}},
        {6, {D3DCMP_LESSEQUAL}},
        {7, {D3DCMP_ALWAYS}}}},
      {"culling",
       [this](std::int32_t code) {
         Apply(CCullingSetting(static_cast<ORV_CULLING_MODE>(code)));
         return std::vector<DWORD>{Render(D3DRS_CULLMODE)};
       },
       {{ORVCUL_NONE, {D3DCULL_NONE}},
        {ORVCUL_BACK, {D3DCULL_CCW}},
        {ORVCUL_FRONT, {D3DCULL_CW}},
        {-1, {D3DCULL_CCW}},
        {3, {D3DCULL_CCW}}}},
      {"blend mode (enable, source, destination)",
       [this](std::int32_t code) {
         // Both factors are reset before each code. ORVBLM_NONE follows an additive mode and would
         // otherwise read that mode's factors instead of showing that it sets none.
         Device()->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ZERO);
         Device()->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ZERO);
         Apply(CAlphaBlendingSetting(static_cast<ORV_BLEND_MODE>(code)));
         return std::vector<DWORD>{Render(D3DRS_ALPHABLENDENABLE),
                                   Render(D3DRS_SRCBLEND),
                                   Render(D3DRS_DESTBLEND)};
       },
       {{ORVBLM_SOURCE_ALPHA, {TRUE, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA}},
        {ORVBLM_ADD, {TRUE, D3DBLEND_ONE, D3DBLEND_ONE}},
        {ORVBLM_ADD_SOURCE_ALPHA, {TRUE, D3DBLEND_SRCALPHA, D3DBLEND_ONE}},
        {ORVBLM_NONE, {FALSE, D3DBLEND_ZERO, D3DBLEND_ZERO}},
        {-1, {TRUE, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA}},
        {4, {TRUE, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA}}}},
      {"texture filter (minification, magnification)",
       [this](std::int32_t code) {
         // One code serves both filters. Unknown codes become linear here, while unknown mip modes
         // below become point, so the two fallbacks must not be merged.
         const auto filter = static_cast<ORV_TEXTURE_FILTER>(code);
         Apply(CTextureInterpolationSetting(filter, filter));
         return std::vector<DWORD>{Sampler(5, D3DSAMP_MINFILTER),
                                   Sampler(5, D3DSAMP_MAGFILTER)};
       },
       {{ORVTF_POINT, {D3DTEXF_POINT, D3DTEXF_POINT}},
        {ORVTF_LINEAR, {D3DTEXF_LINEAR, D3DTEXF_LINEAR}},
        {ORVTF_ANISOTROPIC, {D3DTEXF_ANISOTROPIC, D3DTEXF_ANISOTROPIC}},
        {-1, {D3DTEXF_LINEAR, D3DTEXF_LINEAR}},
        {3, {D3DTEXF_LINEAR, D3DTEXF_LINEAR}}}},
      {"mip mode",
       [this](std::int32_t code) {
         Apply(CMipMapSetting(static_cast<ORV_MIP_MAP_MODE>(code)));
         return std::vector<DWORD>{Sampler(5, D3DSAMP_MIPFILTER)};
       },
       {{ORVMM_NONE, {D3DTEXF_NONE}},
        {ORVMM_POINT, {D3DTEXF_POINT}},
        {ORVMM_LINEAR, {D3DTEXF_LINEAR}},
        {-1, {D3DTEXF_POINT}},
        {3, {D3DTEXF_POINT}}}},
      {"address mode (u, v, w)",
       [this](std::int32_t code) {
         // Codes outside the enumeration wrap on all three axes, the same mode that the default
         // block holds.
         const auto mode = static_cast<ORV_TEXTURE_ADDRESS_MODE>(code);
         Apply(CTextureAddressSetting(mode, mode, mode));
         return std::vector<DWORD>{Sampler(5, D3DSAMP_ADDRESSU),
                                   Sampler(5, D3DSAMP_ADDRESSV),
                                   Sampler(5, D3DSAMP_ADDRESSW)};
       },
       {{ORVTA_WRAP, {D3DTADDRESS_WRAP, D3DTADDRESS_WRAP, D3DTADDRESS_WRAP}},
        {ORVTA_MIRROR,
         {D3DTADDRESS_MIRROR, D3DTADDRESS_MIRROR, D3DTADDRESS_MIRROR}},
        {ORVTA_CLAMP,
         {D3DTADDRESS_CLAMP, D3DTADDRESS_CLAMP, D3DTADDRESS_CLAMP}},
        {ORVTA_BORDER,
         {D3DTADDRESS_BORDER, D3DTADDRESS_BORDER, D3DTADDRESS_BORDER}},
        {ORVTA_MIRROR_ONCE,
         {D3DTADDRESS_MIRRORONCE, D3DTADDRESS_MIRRORONCE,
          D3DTADDRESS_MIRRORONCE}},
        {-1, {D3DTADDRESS_WRAP, D3DTADDRESS_WRAP, D3DTADDRESS_WRAP}},
        {5, {D3DTADDRESS_WRAP, D3DTADDRESS_WRAP, D3DTADDRESS_WRAP}}}},
  };
  // The codes run in list order on one device, so moving a row changes what the next one starts
  // from.
  for (const SEnumeration &enumeration : enumerations)
    for (const auto &[code, states] : enumeration.Codes)
      EXPECT_EQ(enumeration.Translate(code), states)
          << enumeration.Name << ", code " << code;
}

TEST_F(BatchSetupD3D9, ColoursClampAndRoundHalvesAway) {
  struct SCase {
    SColor128Bit Color;
    std::array<std::uint8_t, 4> Bytes;
  };
  // Values are clamped to the range 0 to 1 and scaled by 255: 1.7 gives 255, -0.2 gives 0, 0.25
  // gives 63.75 and so 64, and 0.998 gives 254.49 and so 254. The bytes keep the order of the
  // components, unlike the packed border colour.
  const SCase cases[] = {{{1.0f, 0.5f, 0.0f, 1.0f}, {255, 128, 0, 255}},
                         {{-0.2f, 1.7f, 0.25f, 0.0f}, {0, 255, 64, 0}},
                         {{1.5f, 0.5f, -1.0f, 1.0f}, {255, 128, 0, 255}},
                         {{0.001f, 0.998f, 0.502f, 0.2f}, {0, 254, 128, 51}}};
  for (const SCase &c : cases)
    EXPECT_EQ(ConvertColorToBytes(c.Color), c.Bytes);
}

// The index is passed on as it is, so vertex sampler 257 can be set here although batch-level
// settings do not reach it.
TEST_F(BatchSetupD3D9, SamplerSettingsSetOnlyTheirIndex) {
  CTextureAddressSetting clamp;
  clamp.AddressModeU = static_cast<ORV_TEXTURE_ADDRESS_MODE>(2);
  CMipMapSetting none;
  none.Mode = static_cast<ORV_MIP_MAP_MODE>(0);
  // Direct3D 9 has no comparison samplers.
  CTextureThresholdSetting comparison;
  // The point filter is the mark for the last setting of the failing list: it would become
  // D3DTEXF_NONE if that setting were applied.
  Device()->SetSamplerState(2, D3DSAMP_MIPFILTER, D3DTEXF_POINT);
  EXPECT_TRUE(m_factory->ApplySamplerSettings(257, {&clamp}));
  EXPECT_EQ(Sampler(257, D3DSAMP_ADDRESSU), DWORD{D3DTADDRESS_CLAMP});
  EXPECT_EQ(Sampler(0, D3DSAMP_ADDRESSU), DWORD{D3DTADDRESS_WRAP});
  // An empty list counts as success, as there is nothing that could fail to translate.
  EXPECT_TRUE(m_factory->ApplySamplerSettings(2, {}));
  // The list is worked through in order and ends at the first setting without a translation. The
  // address mode before it is applied, the mip setting after it is not, and nothing is rolled
  // back, so a caller that gets false has a partly changed sampler.
  EXPECT_FALSE(
      m_factory->ApplySamplerSettings(2, {&clamp, &comparison, &none}));
  EXPECT_EQ(Sampler(2, D3DSAMP_ADDRESSU), DWORD{D3DTADDRESS_CLAMP})
      << "settings before the unknown one stay applied";
  EXPECT_NE(Sampler(2, D3DSAMP_MIPFILTER), DWORD{D3DTEXF_NONE});
}

TEST_F(BatchSetupD3D9, AFailedDefaultRecordingIsEndedAndReleased) {
  // The baseline is taken after SetUp, so blocks that the device already owns are part of it and
  // only those made below can change the count.
  const unsigned blocks = LiveD3D9Objects(platform::testing::D9O_STATE_BLOCK);
  FailNextCall("IDirect3DDevice9::EndStateBlock", E_FAIL);
  EXPECT_EQ(m_factory->CreateDefaultStateBlock(Device()), nullptr);
  // Direct3D 9 refuses to begin a state block while another is being recorded. A second creation
  // that succeeds therefore shows that the failed one did not leave its recording open.
  IDirect3DStateBlock9 *block = m_factory->CreateDefaultStateBlock(Device());
  ASSERT_NE(block, nullptr) << "no recording left open";
  // The caller owns the returned block. Without this release the final count would be one above
  // the baseline.
  block->Release();
  EXPECT_EQ(LiveD3D9Objects(platform::testing::D9O_STATE_BLOCK), blocks);
}

} // namespace
