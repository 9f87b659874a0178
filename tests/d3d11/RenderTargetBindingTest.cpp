// RenderTargetBindingTest.cpp: render-target binding of the Direct3D 11
// device context: the contract every device context keeps, the cases it
// refuses, the rectangle of the bound targets and the compute slots.
#include "tests/d3d11/D3D11DeviceFixture.h"
#include "tests/d3d11/TestTextureD3D11.h"

#include "tests/render/DeviceContextContract.h"
#include "tests/render/fakes/FakeTextureData.h"

#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

using d3d11test::CountCalls;

// Callers change single fields of the returned description to get the variants that a test needs.
STestTextureDesc
ColorDesc(SSize size,
          SVectorType format = SVectorType(ORVST_UNSIGNED_CHAR_NORMALIZED, 4)) {
  STestTextureDesc desc;
  desc.Size = size;
  desc.TexelType = CTexelType::Color(format);
  return desc;
}

// Without the depth-stencil view the texel type is still a depth type, which gives depth data that
// cannot be bound as depth.
STestTextureDesc DepthDesc(SSize size, bool depthStencilView = true) {
  STestTextureDesc desc;
  desc.Size = size;
  desc.TexelType = CTexelType::DepthStencil(ORVDST_D24_UNORM_S8_DEPTH);
  desc.DepthStencilView = depthStencilView;
  return desc;
}

// ---- The contract.

class CD3D11Harness : public CDeviceContextHarness {
public:
  // The platform state is reset first, so that nothing recorded or queued by an earlier test
  // reaches the new device. The window is added to the tree before the device, and the context is
  // looked up once the device exists.
  CD3D11Harness() {
    d3d11test::ResetPlatformState();
    m_tree = std::make_unique<apptest::SEngineTree>();
    d3d11test::AddTestWindow(*m_tree);
    m_device = d3d11test::AddTestDevice(*m_tree);
    m_context = apptest::ContextAs<CDeviceContextD3D11>(m_device);
  }
  ~CD3D11Harness() override {
    // The tree goes before the reset, so the device is not taken down after the platform state has
    // been cleared.
    m_tree.reset();
    d3d11test::ResetPlatformState();
  }

  CDeviceContext &DeviceContext() override { return *m_context; }

  std::unique_ptr<C2DTextureContextData> MakeColorTarget(CTexelType texelType,
                                                         SSize size) override {
    // Only the size of the description is used as it comes; the default format is replaced by the
    // type the contract asks for.
    STestTextureDesc desc = ColorDesc(size);
    desc.TexelType = texelType;
    return std::make_unique<CTestTexture2D>(m_context->GetDevice(), desc);
  }
  std::unique_ptr<C2DTextureContextData>
  MakeDepthTarget(SSize size, bool depthStencilView) override {
    return std::make_unique<CTestTexture2D>(m_context->GetDevice(),
                                            DepthDesc(size, depthStencilView));
  }
  std::unique_ptr<C2DTextureContextData>
  MakeForeignColorTarget(SSize size) override {
    // The data has the views a colour target needs but is no Direct3D 11 texture data, so only its
    // class can give it away to the device context.
    SFakeViews views;
    views.ShaderResource = views.RenderTarget = true;
    return std::make_unique<CFakeTextureData>(
        nullptr, CTexelType::Color(SVectorType()), size, 1, views);
  }
  unsigned BindCount() const override {
    // Counts every bind recorded for this device so far, not just those of the latest request.
    return static_cast<unsigned>(CountCalls(
        platform::testing::RecordedD3D11Calls(m_context->GetDevice()),
        "OMSetRenderTargets("));
  }

private:
  // Owns the component tree; the two pointers below are borrowed from it and are valid only while
  // it lives.
  std::unique_ptr<apptest::SEngineTree> m_tree;
  CDeviceD3D11 *m_device = nullptr;
  CDeviceContextD3D11 *m_context = nullptr;
};

std::unique_ptr<CDeviceContextHarness> MakeD3D11Harness() {
  return std::make_unique<CD3D11Harness>();
}

// The parameter is the factory function and not a harness, so no device is made until a test calls
// it.
INSTANTIATE_TEST_SUITE_P(D3D11, DeviceContextContract,
                         ::testing::Values(&MakeD3D11Harness));

// ---- The cases of this back end.

class RenderTargetBinding : public d3d11test::D3D11DeviceTest {
protected:
  void SetUp() override {
    D3D11DeviceTest::SetUp();
    AddDevice();
    // The tests use the device and its context without further checks.
    ASSERT_NE(Device(), nullptr);
    m_context = DeviceContext();
  }
  void TearDown() override {
    // The textures were made with the fixture's device, so they are released before the base class
    // tears down.
    m_kept.clear();
    D3D11DeviceTest::TearDown();
  }

  // The fixture owns the texture until TearDown(). The returned pointer stays valid when m_kept
  // grows, because the vector moves only the owning pointers.
  CTestTexture2D *Make(const STestTextureDesc &desc) {
    m_kept.push_back(std::make_unique<CTestTexture2D>(Device(), desc));
    return m_kept.back().get();
  }
  CTestTexture2D *
  Color(SSize size,
        SVectorType format = SVectorType(ORVST_UNSIGNED_CHAR_NORMALIZED, 4)) {
    return Make(ColorDesc(size, format));
  }
  CTestTexture2D *Depth(SSize size, bool view = true) {
    return Make(DepthDesc(size, view));
  }
  // The needs-preparation flags of every kept texture.
  std::vector<bool> Flags() const {
    // One flag per texture in the order of creation, so the result can be compared with a vector
    // of m_kept.size() values.
    std::vector<bool> flags;
    for (const auto &texture : m_kept)
      flags.push_back(texture->NeedsPreparation());
    return flags;
  }
  // The viewport of the last RSSetViewports, as recorded.
  std::string LastViewport() const {
    const std::vector<std::string> calls = Calls();
    // Searches from the newest call backwards; rfind() with position 0 matches only at the start
    // of the text. Without such a call the result is empty, which equals no text made by
    // Viewport().
    for (auto it = calls.rbegin(); it != calls.rend(); ++it)
      if (it->rfind("RSSetViewports(", 0) == 0)
        return *it;
    return "";
  }

  CDeviceContextD3D11 *m_context = nullptr;
  std::vector<std::unique_ptr<CTestTexture2D>> m_kept;
};

// The recorded form of a single viewport at the origin with depths 0 to 1: 32 and 16 give
// "RSSetViewports([(0, 0, 32, 16, 0, 1)])".
std::string Viewport(unsigned width, unsigned height) {
  return "RSSetViewports([(0, 0, " + std::to_string(width) + ", " +
         std::to_string(height) + ", 0, 1)])";
}

// Sends good and bad requests from the same starting state. A refused one must leave the calls,
// the preparation flags and the remembered binding as they were; an accepted one binds once and
// marks its textures.
TEST_F(RenderTargetBinding, RequestsAreCheckedBeforeAnythingChanges) {
  const SSize size{32, 16};
  // Direct3D 11 binds at most eight render targets at a time, so the two lists lie on either side
  // of that limit.
  std::vector<C2DTextureContextData *> eight, nine;
  for (int i = 0; i < 9; ++i)
    nine.push_back(Color(size));
  eight.assign(nine.begin(), nine.end() - 1);
  CTestTexture2D *other = Color({16, 16});
  CTestTexture2D *half = Color(size, SVectorType(ORVST_HALF, 4));
  CTestTexture2D *floatZero = Color(size, SVectorType(ORVST_FLOAT, 4));
  // The texture is created with four channels, and only the type that the data reports is changed
  // afterwards. With no channels the scalar types float and half no longer count as a mismatch, so
  // this pair is accepted, unlike the pair of eight[0] and half.
  floatZero->TexelType = CTexelType::Color(SVectorType(ORVST_FLOAT, 0));
  CTestTexture2D *halfZero = Color(size, SVectorType(ORVST_HALF, 4));
  halfZero->TexelType = CTexelType::Color(SVectorType(ORVST_HALF, 0));
  STestTextureDesc noTarget = ColorDesc(size);
  noTarget.RenderTarget = false;
  CTestTexture2D *sampledOnly = Make(noTarget);
  CTestTexture2D *depth = Depth(size);
  CTestTexture2D *depthWithoutView = Depth(size, false);
  CTestTexture2D *smallDepth = Depth({20, 10});

  struct SCase {
    const char *What;
    std::vector<C2DTextureContextData *> Colors;
    C2DTextureContextData *Depth;
    bool Accepted;
    std::string Viewport; // of an accepted request
  };
  const SCase cases[] = {
      {"nine targets", nine, depth, false, ""},
      {"eight targets", eight, depth, true, Viewport(32, 16)},
      {"size mismatch", {eight[0], other}, nullptr, false, ""},
      {"texel type mismatch", {eight[0], half}, nullptr, false, ""},
      {"channel-less colour types",
       {floatZero, halfZero},
       nullptr,
       true,
       Viewport(32, 16)},
      {"no render-target view", {eight[0], sampledOnly}, depth, false, ""},
      {"depth without its view", {eight[0]}, depthWithoutView, false, ""},
      {"depth data as colour", {depth}, nullptr, false, ""},
      {"null entry", {eight[0], nullptr}, nullptr, false, ""},
      {"only depth", {}, smallDepth, true, Viewport(20, 10)},
      {"nothing", {}, nullptr, true, Viewport(0, 0)},
  };
  // The cases run on one device context, so each one first restores the common starting state.
  for (const SCase &c : cases) {
    SCOPED_TRACE(c.What);
    // A null list selects the back buffer. This comes before the flags and calls are cleared, so
    // that its own effects are not taken for those of the case.
    ASSERT_TRUE(m_context->SetRenderTargets(nullptr, nullptr));
    for (const auto &texture : m_kept)
      texture->SetNeedsPreparation(false);
    ClearCalls();
    std::vector<C2DTextureContextData *> colors = c.Colors;
    // The address of an empty list is not null: it asks for no colour target at all, whereas a
    // null list asks for the back buffer.
    EXPECT_EQ(m_context->SetRenderTargets(&colors, c.Depth), c.Accepted);
    if (!c.Accepted) {
      EXPECT_TRUE(Calls().empty()) << ::testing::PrintToString(Calls());
      EXPECT_EQ(Flags(), std::vector<bool>(m_kept.size(), false));
      EXPECT_TRUE(m_context->IsBackBufferBound());
      // Asking for the back buffer again must count as unchanged. A refused request that had
      // altered the remembered binding would cause a call here.
      EXPECT_TRUE(m_context->SetRenderTargets(nullptr, nullptr));
      EXPECT_TRUE(Calls().empty());
      continue;
    }
    // This also holds for the request with nothing in it, which still replaces the back buffer and
    // sets a viewport of 0 x 0.
    EXPECT_EQ(CountCalls(Calls(), "OMSetRenderTargets("), 1);
    EXPECT_EQ(LastViewport(), c.Viewport);
    EXPECT_FALSE(m_context->IsBackBufferBound());
    for (C2DTextureContextData *color : c.Colors)
      EXPECT_TRUE(static_cast<CTestTexture2D *>(color)->NeedsPreparation());
    if (c.Depth) {
      EXPECT_TRUE(static_cast<CTestTexture2D *>(c.Depth)->NeedsPreparation());
    }
  }
}

// Width and height are each the minimum over the bound targets. Two colour targets of 64 x 32 with
// a depth of 32 x 48 give min(64, 32) = 32 by min(32, 48) = 32, a size that none of them has.
TEST_F(RenderTargetBinding, TheRectangleIsTheIntersectionOfTheBoundTargets) {
  struct SCase {
    const char *What;
    std::vector<SSize> Colors; // none: the back buffer
    // Tells the back buffer from an empty list, since Colors is empty in both cases.
    bool BackBuffer;
    bool WithDepth;
    SSize DepthSize;
    SSize Expected;
  };
  const SCase cases[] = {
      {"back buffer", {}, true, false, {}, {640, 480}},
      {"back buffer and a narrower depth",
       {},
       true,
       true,
       {320, 600},
       {320, 480}},
      {"one colour target", {{16, 8}}, false, false, {}, {16, 8}},
      {"two colour targets and depth",
       {{64, 32}, {64, 32}},
       false,
       true,
       {32, 48},
       {32, 32}},
      {"a larger depth", {{20, 40}}, false, true, {32, 48}, {20, 40}},
      {"only depth", {}, false, true, {20, 10}, {20, 10}},
      {"nothing", {}, false, false, {}, {0, 0}},
  };
  for (const SCase &c : cases) {
    SCOPED_TRACE(c.What);
    std::vector<C2DTextureContextData *> colors;
    for (const SSize &size : c.Colors)
      colors.push_back(Color(size));
    // Earlier textures stay in m_kept, so those bound by the previous case are still alive when
    // this one replaces them.
    C2DTextureContextData *depth = c.WithDepth ? Depth(c.DepthSize) : nullptr;
    ASSERT_TRUE(
        m_context->SetRenderTargets(c.BackBuffer ? nullptr : &colors, depth));
    // Only the size is filled in; the other fields keep their defaults, so the comparison covers
    // them too.
    SRenderTargetRect expected;
    expected.Width = c.Expected.Width;
    expected.Height = c.Expected.Height;
    EXPECT_EQ(m_context->GetRenderTargetRect(), expected);
  }
}

TEST_F(RenderTargetBinding, UnchangedRequestsMakeNoCall) {
  std::vector<C2DTextureContextData *> colors = {Color({8, 8}), Color({8, 8})};
  C2DTextureContextData *depth = Depth({8, 8});
  ASSERT_TRUE(m_context->SetRenderTargets(&colors, depth));
  ClearCalls();
  EXPECT_TRUE(m_context->SetRenderTargets(&colors, depth));
  // The copy holds the same pointers at another address, so requests have to be compared by their
  // entries and not by the list's address.
  std::vector<C2DTextureContextData *> copy = colors;
  EXPECT_TRUE(m_context->SetRenderTargets(&copy, depth));
  EXPECT_TRUE(Calls().empty());
  // Another order, or no depth, is a change.
  std::vector<C2DTextureContextData *> swapped = {colors[1], colors[0]};
  EXPECT_TRUE(m_context->SetRenderTargets(&swapped, depth));
  EXPECT_TRUE(m_context->SetRenderTargets(&swapped, nullptr));
  // One bind for the changed order and one for the dropped depth.
  EXPECT_EQ(CountCalls(Calls(), "OMSetRenderTargets("), 2);
}

// Destroys a bound texture and builds another in the same storage. A check that compares only data
// pointers would take the second request for an unchanged one and leave the old view bound.
TEST_F(RenderTargetBinding, DataMadeAgainAtABoundAddressIsBound) {
  const STestTextureDesc desc = ColorDesc({8, 8});
  // Placement new into a fixed buffer guarantees the equal address, which the heap would give only
  // by chance.
  alignas(CTestTexture2D) unsigned char storage[sizeof(CTestTexture2D)];
  auto *first = new (storage) CTestTexture2D(Device(), desc);
  std::vector<C2DTextureContextData *> colors = {first};
  ASSERT_TRUE(m_context->SetRenderTargets(&colors, nullptr));
  const std::string firstView =
      platform::testing::D3D11ObjectName(first->GetRenderTargetView());
  // Runs while the device context still has this texture bound; the list keeps its address.
  first->~CTestTexture2D();

  auto *second = new (storage) CTestTexture2D(Device(), desc);
  ASSERT_EQ(static_cast<C2DTextureContextData *>(second), colors[0]);
  const std::string secondView =
      platform::testing::D3D11ObjectName(second->GetRenderTargetView());
  // The recorder names views by object, so different names show that the new texture has a view of
  // its own.
  EXPECT_NE(secondView, firstView);
  ClearCalls();
  EXPECT_TRUE(m_context->SetRenderTargets(&colors, nullptr));
  const std::vector<std::string> calls = Calls();
  ASSERT_EQ(CountCalls(calls, "OMSetRenderTargets("), 1)
      << ::testing::PrintToString(calls);
  // The bind has to be the first call recorded and has to carry the new view.
  EXPECT_NE(calls.front().find(secondView), std::string::npos) << calls.front();
  // The storage ends with this function while the device context lives on, so the texture is
  // unbound before it is destroyed.
  ASSERT_TRUE(m_context->SetRenderTargets(nullptr, nullptr));
  second->~CTestTexture2D();
}

// Binds four compute targets, then two, then unbinds twice, and reads from the recorded calls
// which slots were set each time.
TEST_F(RenderTargetBinding, ComputeSlotsStayUntilUnbound) {
  STestTextureDesc desc = ColorDesc({8, 8}, SVectorType(ORVST_FLOAT, 4));
  // The textures have an unordered-access view but no render-target view, so they serve compute
  // shaders only.
  desc.RenderTarget = false;
  desc.UnorderedAccess = true;
  std::vector<C2DTextureContextDataD3D11 *> four;
  std::vector<std::string> names;
  for (int i = 0; i < 4; ++i) {
    four.push_back(Make(desc));
    names.push_back(platform::testing::D3D11ObjectName(
        four.back()->GetUnorderedAccessView()));
  }
  ClearCalls();
  m_context->BindUnorderedAccessViews(four);
  // No colour target stays bound while compute shaders write.
  EXPECT_FALSE(m_context->IsBackBufferBound());
  EXPECT_EQ(m_context->GetRenderTargetRect(), SRenderTargetRect{});
  for (C2DTextureContextDataD3D11 *target : four)
    EXPECT_TRUE(target->NeedsPreparation());
  // These go into slots 0 and 1, since binding starts at slot 0. Slots 2 and 3 are not touched by
  // the call and keep what the first bind put there.
  const std::vector<C2DTextureContextDataD3D11 *> two = {four[2], four[3]};
  m_context->BindUnorderedAccessViews(two);
  m_context->UnbindUnorderedAccessViews();
  // With nothing left to unbind this makes no call, which is why three slot calls are expected and
  // not four.
  m_context->UnbindUnorderedAccessViews();

  std::vector<std::string> slots;
  // Binding for compute also releases the colour targets, so calls of other kinds may be recorded
  // and are filtered out.
  for (const std::string &call : Calls())
    if (call.rfind("CSSetUnorderedAccessViews(", 0) == 0)
      slots.push_back(call);
  ASSERT_EQ(slots.size(), 3u) << ::testing::PrintToString(Calls());
  EXPECT_EQ(slots[0], "CSSetUnorderedAccessViews(0, [" + names[0] + ", " +
                          names[1] + ", " + names[2] + ", " + names[3] +
                          "], [])");
  EXPECT_EQ(slots[1], "CSSetUnorderedAccessViews(0, [" + names[2] + ", " +
                          names[3] + "], [])");
  // Four slots are cleared although the last bind set only two, because the slots of the wider
  // first bind are still occupied.
  EXPECT_EQ(slots[2], "CSSetUnorderedAccessViews(0, [null, null, null, null], "
                      "[])");
}

} // namespace
