// TextureContextDataD3D11Test.cpp: texel counts, validity, views and the
// preparation for sampling of Direct3D 11 texture data.
#include "tests/d3d11/D3D11DeviceFixture.h"
#include "tests/d3d11/TestTextureD3D11.h"

#include "render/ComReference.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using d3d11test::CountCalls;
using platform::testing::LiveD3D11Objects;

// Texture data holding the views it is given.
class CViewsOnly2D : public C2DTextureContextDataD3D11 {
public:
  // Takes over one reference to each view that is not null, as SetViews does. Callers that go on
  // using a view elsewhere pass it through Ref first.
  CViewsOnly2D(ID3D11ShaderResourceView *srv, ID3D11RenderTargetView *rtv,
               ID3D11UnorderedAccessView *uav, ID3D11DepthStencilView *dsv) {
    SetViews(srv, rtv, uav, dsv);
  }
};

class CViewsOnly3D : public C3DTextureContextDataD3D11 {
public:
  // The size is set without any texture behind it, so texel counts can be tested with no volume
  // made on the device.
  CViewsOnly3D(std::uint32_t width, std::uint32_t height, std::uint32_t depth,
               ID3D11ShaderResourceView *srv) {
    Width = width;
    Height = height;
    Depth = depth;
    SetViews(srv, nullptr, nullptr, nullptr);
  }
};

class TextureContextDataD3D11 : public d3d11test::D3D11DeviceTest {
protected:
  void SetUp() override {
    D3D11DeviceTest::SetUp();
    AddDevice();
    // A fatal failure in SetUp keeps the test body from running, so the tests can use Device()
    // without checking it again.
    ASSERT_NE(Device(), nullptr);
  }

  // A new reference to each view of the test texture.
  template <class T> static T *Ref(T *view) {
    // Null passes through unchanged, so a view that was not created stays absent in the data built
    // from it.
    if (view)
      view->AddRef();
    return view;
  }
};

TEST_F(TextureContextDataD3D11, CountsTexelsOfLevel0) {
  STestTextureDesc desc;
  desc.Size = {16, 8};
  CTestTexture2D texture(Device(), desc);
  EXPECT_EQ(texture.GetTexelCount(), 128u);
  // The default description asks for four normalized unsigned bytes, which are already a storage
  // format, so the word stays as requested.
  EXPECT_EQ(texture.TexelType.VectorType.ToWord(), 0x0403);
  const CViewsOnly3D volume(8, 8, 4, nullptr);
  EXPECT_EQ(volume.GetTexelCount(), 256u);
}

TEST_F(TextureContextDataD3D11, IsValidWithAShaderResourceOrADepthView) {
  STestTextureDesc depthDesc;
  depthDesc.TexelType = CTexelType::DepthStencil(ORVDST_D32_FLOAT);
  // Leaves the depth view as the only view, so the validity of this texture rests on it alone.
  depthDesc.ShaderResource = false;
  CTestTexture2D depth(Device(), depthDesc);
  STestTextureDesc colorDesc;
  CTestTexture2D color(Device(), colorDesc);
  // Ref would pass a null view on, and the cases below would then be the same as the one without
  // views. The test stops here instead.
  ASSERT_NE(depth.GetDepthStencilView(), nullptr);
  ASSERT_NE(color.GetShaderResourceView(), nullptr);

  const CViewsOnly2D none(nullptr, nullptr, nullptr, nullptr);
  // A render target view alone does not make the data valid, since it can be neither sampled nor
  // used for depth.
  const CViewsOnly2D targetOnly(nullptr, Ref(color.GetRenderTargetView()),
                                nullptr, nullptr);
  const CViewsOnly2D sampled(Ref(color.GetShaderResourceView()), nullptr,
                             nullptr, nullptr);
  const CViewsOnly2D depthOnly(nullptr, nullptr, nullptr,
                               Ref(depth.GetDepthStencilView()));
  EXPECT_FALSE(none.IsValid());
  EXPECT_FALSE(targetOnly.IsValid());
  EXPECT_TRUE(sampled.IsValid());
  EXPECT_TRUE(depthOnly.IsValid());
  EXPECT_TRUE(depth.IsValid());
  EXPECT_TRUE(color.IsValid());
  EXPECT_FALSE(CViewsOnly3D(1, 1, 1, nullptr).IsValid());
  // A view of a 2D texture serves here because the check depends on the view being present, not on
  // its dimension.
  EXPECT_TRUE(
      CViewsOnly3D(1, 1, 1, Ref(color.GetShaderResourceView())).IsValid());
}

TEST_F(TextureContextDataD3D11, DeletingTheDataReleasesItsViews) {
  using namespace platform::testing;
  const ORV_D3D11_OBJECT kinds[] = {
      DXO_SHADER_RESOURCE_VIEW, DXO_RENDER_TARGET_VIEW,
      DXO_UNORDERED_ACCESS_VIEW, DXO_DEPTH_STENCIL_VIEW};
  // Counts are compared with this starting point rather than with zero, so objects that were
  // already alive do not matter.
  std::vector<unsigned> before;
  for (ORV_D3D11_OBJECT kind : kinds)
    before.push_back(LiveD3D11Objects(kind));
  {
    STestTextureDesc colorDesc;
    colorDesc.UnorderedAccess = true;
    STestTextureDesc depthDesc;
    depthDesc.TexelType = CTexelType::DepthStencil(ORVDST_D32_FLOAT);
    auto color = std::make_unique<CTestTexture2D>(Device(), colorDesc);
    auto depth = std::make_unique<CTestTexture2D>(Device(), depthDesc);
    // Holds a second reference to one view of each kind. Once both textures are reset, these are
    // the only references left, hence one more than before for each kind. The depth texture's own
    // shader resource view is not shared and goes with it.
    auto all = std::make_unique<CViewsOnly2D>(
        Ref(color->GetShaderResourceView()), Ref(color->GetRenderTargetView()),
        Ref(color->GetUnorderedAccessView()),
        Ref(depth->GetDepthStencilView()));
    color.reset();
    depth.reset();
    for (std::size_t i = 0; i < std::size(kinds); ++i)
      EXPECT_EQ(LiveD3D11Objects(kinds[i]), before[i] + 1) << i;

    // Setting other views releases the ones held.
    all->SetViews(nullptr, nullptr, nullptr, nullptr);
    for (std::size_t i = 0; i < std::size(kinds); ++i)
      EXPECT_EQ(LiveD3D11Objects(kinds[i]), before[i]) << i;
  }
  // The block above ended with data whose views were already cleared. Here the views are still
  // held when the data is deleted, so the destructor has to release them.
  STestTextureDesc colorDesc;
  colorDesc.UnorderedAccess = true;
  auto color = std::make_unique<CTestTexture2D>(Device(), colorDesc);
  color.reset();
  for (std::size_t i = 0; i < std::size(kinds); ++i)
    EXPECT_EQ(LiveD3D11Objects(kinds[i]), before[i]) << i;
}

// The calls of one preparation, without the names of the objects.
std::vector<std::string>
TextureCallNames(const std::vector<std::string> &calls) {
  std::vector<std::string> names;
  // Keeps the text before the first parenthesis. For an ignored call it adds the first argument,
  // which starts at index 12, the length of "IgnoredCall(": "IgnoredCall(GenerateMips, x)" becomes
  // "IgnoredCall:GenerateMips".
  for (const std::string &call : calls)
    names.push_back(call.substr(0, call.find('(')) +
                    (call.rfind("IgnoredCall(", 0) == 0
                         ? ":" + call.substr(12, call.find(',') - 12)
                         : ""));
  return names;
}

TEST_F(TextureContextDataD3D11, PreparationResolvesAndMakesMips) {
  struct SCase {
    const char *What;
    STestTextureDesc Desc;
    std::vector<std::string> Calls;
  };
  STestTextureDesc multisampled;
  multisampled.SampleCount = 4;
  multisampled.ResolveTexture = true;
  // Zero asks for the full chain, which the resolve texture gets: 5 levels for the default 16 by
  // 16 size.
  multisampled.MipLevels = 0;
  // The defaults give one level, for which TextureDesc leaves out the flag that GenerateMips
  // needs.
  STestTextureDesc oneLevel;
  STestTextureDesc depth;
  depth.TexelType = CTexelType::DepthStencil(ORVDST_D24_UNORM_S8_DEPTH);
  STestTextureDesc mips;
  mips.MipLevels = 0;
  const SCase cases[] = {
      {"multisampled with a resolve texture",
       multisampled,
       {"ResolveSubresource", "GenerateMips"}},
      {"mip chain", mips, {"GenerateMips"}},
      // The runtime lets this pass without effect; it is kept.
      {"one level", oneLevel, {"IgnoredCall:GenerateMips"}},
      {"depth", depth, {}},
  };
  for (const SCase &c : cases) {
    SCOPED_TRACE(c.What);
    CTestTexture2D texture(Device(), c.Desc);
    ASSERT_TRUE(texture.IsValid());
    // Drops the calls made while the texture was created, so only those of the preparation are
    // compared.
    ClearCalls();
    texture.PrepareForSampling(DeviceContext()->GetImmediateContext());
    // The order counts too: the resolve must come first, because the mips are made from the level
    // it writes.
    EXPECT_EQ(TextureCallNames(Calls()), c.Calls)
        << ::testing::PrintToString(Calls());
  }
}

} // namespace
