// DeviceContextContract.h: the render-target contract that every device
// context keeps, as a test suite over a harness that each back end
// provides. Include it in exactly one source of a test binary and
// instantiate the suite there with the back end's harness factory:
//   INSTANTIATE_TEST_SUITE_P(MyBackEnd, DeviceContextContract,
//                            ::testing::Values(&MakeMyHarness));
#ifndef GV_TESTS_RENDER_DEVICECONTEXTCONTRACT_H
#define GV_TESTS_RENDER_DEVICECONTEXTCONTRACT_H

#include "render/DeviceContext.h"
#include "render/TextureContextData.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

// A back end's side of the suite.
class CDeviceContextHarness {
public:
  virtual ~CDeviceContextHarness() = default;
  // A compiled device context with the back buffer bound.
  virtual CDeviceContext &DeviceContext() = 0;
  // A colour render target of this back end.
  virtual std::unique_ptr<C2DTextureContextData>
  MakeColorTarget(CTexelType texelType, SSize size) = 0;
  // A depth-stencil texture of this back end, with or without its
  // depth-stencil view.
  virtual std::unique_ptr<C2DTextureContextData>
  MakeDepthTarget(SSize size, bool depthStencilView) = 0;
  // A colour render target that belongs to another device context.
  virtual std::unique_ptr<C2DTextureContextData>
  MakeForeignColorTarget(SSize size) = 0;
  // The binds that reached the device so far.
  virtual unsigned BindCount() const = 0;
  // Whether a request for exactly the bound targets skips the device
  // (true) or binds them again (false).
  virtual bool SkipsUnchangedBinds() const { return true; }
};

using DeviceContextHarnessFactory =
    std::unique_ptr<CDeviceContextHarness> (*)();

class DeviceContextContract
    : public ::testing::TestWithParam<DeviceContextHarnessFactory> {
protected:
  void SetUp() override { m_harness = GetParam()(); }

  CDeviceContext &Context() { return m_harness->DeviceContext(); }
  CDeviceContextHarness &Harness() { return *m_harness; }

  // A colour target kept alive by the fixture.
  C2DTextureContextData *
  Color(SSize size,
        SVectorType format = SVectorType(ORVST_UNSIGNED_CHAR_NORMALIZED, 4)) {
    return Keep(m_harness->MakeColorTarget(CTexelType::Color(format), size));
  }
  C2DTextureContextData *Depth(SSize size, bool view = true) {
    return Keep(m_harness->MakeDepthTarget(size, view));
  }
  C2DTextureContextData *Foreign(SSize size) {
    return Keep(m_harness->MakeForeignColorTarget(size));
  }

  // Binds the targets, checks that a bind happened, and returns them.
  std::vector<C2DTextureContextData *>
  BindFresh(std::vector<C2DTextureContextData *> targets,
            C2DTextureContextData *depth = nullptr) {
    const unsigned before = m_harness->BindCount();
    EXPECT_TRUE(Context().SetRenderTargets(&targets, depth));
    EXPECT_EQ(m_harness->BindCount(), before + 1);
    return targets;
  }

  // The binding is still the given one: the rectangle is unchanged and
  // binding it again is an unchanged request.
  void ExpectStillBound(std::vector<C2DTextureContextData *> targets,
                        C2DTextureContextData *depth,
                        const SRenderTargetRect &rect) {
    EXPECT_EQ(Context().GetRenderTargetRect(), rect);
    const unsigned before = m_harness->BindCount();
    EXPECT_TRUE(Context().SetRenderTargets(&targets, depth));
    EXPECT_EQ(m_harness->BindCount(), before + UnchangedBinds(1));
  }
  // The binds that `requests` unchanged requests make.
  unsigned UnchangedBinds(unsigned requests) const {
    return m_harness->SkipsUnchangedBinds() ? 0 : requests;
  }

private:
  C2DTextureContextData *Keep(std::unique_ptr<C2DTextureContextData> data) {
    m_kept.push_back(std::move(data));
    return m_kept.back().get();
  }

  std::unique_ptr<CDeviceContextHarness> m_harness;
  std::vector<std::unique_ptr<C2DTextureContextData>> m_kept;
};

inline SRenderTargetRect Rect(std::uint32_t width, std::uint32_t height) {
  SRenderTargetRect rect;
  rect.Width = width;
  rect.Height = height;
  return rect;
}

TEST_P(DeviceContextContract, NineColorTargetsAreRefusedAndTheBindingStays) {
  const SSize size{64, 32};
  const std::vector<C2DTextureContextData *> first =
      BindFresh({Color(size), Color(size)});
  std::vector<C2DTextureContextData *> nine;
  for (int i = 0; i < 9; ++i)
    nine.push_back(Color(size));
  const unsigned before = Harness().BindCount();
  EXPECT_FALSE(Context().SetRenderTargets(&nine, nullptr));
  EXPECT_EQ(Harness().BindCount(), before);
  ExpectStillBound(first, nullptr, Rect(64, 32));

  nine.pop_back();
  BindFresh(nine);
  EXPECT_EQ(Context().GetRenderTargetRect(), Rect(64, 32));
}

TEST_P(DeviceContextContract, UnusableTargetSetsAreRefused) {
  const SSize size{64, 32};
  C2DTextureContextData *color = Color(size);
  C2DTextureContextData *depth = Depth(size);
  const std::vector<C2DTextureContextData *> bound = BindFresh({color}, depth);

  struct SCase {
    const char *What;
    std::vector<C2DTextureContextData *> Colors;
    C2DTextureContextData *Depth;
  };
  const SCase cases[] = {
      {"resolution mismatch", {color, Color({32, 32})}, nullptr},
      {"texel type mismatch",
       {color, Color(size, SVectorType(ORVST_FLOAT, 4))},
       nullptr},
      {"foreign target", {Foreign(size)}, nullptr},
      {"foreign second target", {color, Foreign(size)}, nullptr},
      {"depth data without a depth view", {color}, Depth(size, false)},
  };
  for (const SCase &c : cases) {
    SCOPED_TRACE(c.What);
    std::vector<C2DTextureContextData *> colors = c.Colors;
    EXPECT_FALSE(Context().SetRenderTargets(&colors, c.Depth));
    ExpectStillBound(bound, depth, Rect(64, 32));
  }
}

// An unchanged request succeeds and keeps the binding; it reaches the
// device again only on a back end that does not skip it.
TEST_P(DeviceContextContract, RebindingIsANoOp) {
  const SSize size{16, 16};
  std::vector<C2DTextureContextData *> targets =
      BindFresh({Color(size), Color(size), Color(size)}, Depth(size));
  C2DTextureContextData *depth = Depth(size);
  targets = BindFresh(targets, depth);
  const unsigned before = Harness().BindCount();
  for (unsigned i = 1; i <= 2; ++i) {
    EXPECT_TRUE(Context().SetRenderTargets(&targets, depth));
    EXPECT_EQ(Harness().BindCount(), before + UnchangedBinds(i));
  }
  EXPECT_EQ(Context().GetRenderTargetRect(), Rect(16, 16));
  EXPECT_TRUE(Context().SetRenderTargets(nullptr, nullptr));
  EXPECT_EQ(Harness().BindCount(), before + UnchangedBinds(2) + 1);
  EXPECT_TRUE(Context().SetRenderTargets(nullptr, nullptr));
  EXPECT_EQ(Harness().BindCount(), before + UnchangedBinds(3) + 1);
}

TEST_P(DeviceContextContract, NullBindsTheBackBuffer) {
  const CDeviceContext &context = Context();
  ASSERT_GT(context.BackBufferWidth, 0u);
  ASSERT_GT(context.BackBufferHeight, 0u);
  const SRenderTargetRect backBuffer =
      Rect(context.BackBufferWidth, context.BackBufferHeight);
  EXPECT_EQ(Context().GetRenderTargetRect(), backBuffer);
  BindFresh({Color({8, 4})});
  EXPECT_EQ(Context().GetRenderTargetRect(), Rect(8, 4));
  const unsigned before = Harness().BindCount();
  EXPECT_TRUE(Context().SetRenderTargets(nullptr, nullptr));
  EXPECT_EQ(Harness().BindCount(), before + 1);
  EXPECT_EQ(Context().GetRenderTargetRect(), backBuffer);
}

TEST_P(DeviceContextContract, TheRectangleIsTheIntersectionOfTheTargets) {
  BindFresh({Color({64, 32})}, Depth({32, 48}));
  EXPECT_EQ(Context().GetRenderTargetRect(), Rect(32, 32));
  BindFresh({Color({20, 40})}, Depth({32, 48}));
  EXPECT_EQ(Context().GetRenderTargetRect(), Rect(20, 40));
}

#endif
