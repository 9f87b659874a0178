// DeviceContextContractTest.cpp: the device-context contract on the fake
// back end.
#include "tests/render/DeviceContextContract.h"

#include "tests/render/fakes/FakeDeviceContext.h"
#include "tests/render/fakes/FakeTextureData.h"

namespace {

// Runs the shared device-context contract on the fake back end. For each test the suite obtains a
// new harness from the factory function, asks it for textures and compares bind counts before and
// after a request. Own and foreign textures differ in which of the two contexts they are
// constructed with.
class CFakeHarness : public CDeviceContextHarness {
public:
  CFakeHarness() {
    m_context.BackBufferWidth = 800;
    m_context.BackBufferHeight = 600;
    // The size is set first, so the back buffer bound here already measures 800 by 600, as the
    // suite expects at the start.
    m_context.SetRenderTargets(nullptr, nullptr);
  }

  CDeviceContext &DeviceContext() override { return m_context; }

  std::unique_ptr<C2DTextureContextData> MakeColorTarget(CTexelType texelType,
                                                         SSize size) override {
    SFakeViews views;
    views.ShaderResource = views.RenderTarget = true;
    return std::make_unique<CFakeTextureData>(&m_context, texelType, size, 1,
                                              views);
  }
  std::unique_ptr<C2DTextureContextData>
  MakeDepthTarget(SSize size, bool depthStencilView) override {
    SFakeViews views;
    // Exactly one view is set: without the depth view the texture is still readable by shaders,
    // but must be refused as a depth target.
    views.DepthStencil = depthStencilView;
    views.ShaderResource = !depthStencilView;
    return std::make_unique<CFakeTextureData>(
        &m_context, CTexelType::DepthStencil(ORVDST_D24_UNORM_S8_DEPTH), size,
        1, views);
  }
  std::unique_ptr<C2DTextureContextData>
  MakeForeignColorTarget(SSize size) override {
    SFakeViews views;
    views.ShaderResource = views.RenderTarget = true;
    return std::make_unique<CFakeTextureData>(
        &m_other, CTexelType::Color(SVectorType()), size, 1, views);
  }
  unsigned BindCount() const override { return m_context.BindCount; }

private:
  CFakeDeviceContext m_context;
  CFakeDeviceContext m_other;
};

std::unique_ptr<CDeviceContextHarness> MakeFakeHarness() {
  return std::make_unique<CFakeHarness>();
}

} // namespace

INSTANTIATE_TEST_SUITE_P(Fake, DeviceContextContract,
                         ::testing::Values(&MakeFakeHarness));
