// RenderTargetContractD3D9Test.cpp: the render-target contract of device
// contexts, kept by the Direct3D 9 device context.
#include "tests/d3d9/D3D9DeviceFixture.h"

#include "tests/render/DeviceContextContract.h"
#include "tests/render/fakes/FakeTextureData.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using d3d9test::CTestTexture9;

// A bind that reaches the device unsets every texture stage; the harness
// keeps a marker texture at stage 0 and counts each time it finds it gone.
class CD3D9Harness : public CDeviceContextHarness {
public:
  // The order matters: the window system is chosen and the old test state dropped first, then the
  // target limit is set, and only then are the window and the device made, so the device is
  // created under these settings.
  CD3D9Harness() {
    platform::testing::SelectWindowSystem(
        platform::testing::WindowSystem::Headless);
    platform::testing::ResetD3D9Testing();
    platform::testing::ClearInjectedFailures();
    // The contract binds up to eight targets.
    platform::testing::SetD3D9SimultaneousTargets(8);
    m_tree = std::make_unique<apptest::SEngineTree>();
    d3d9test::AddTestWindow(*m_tree->Engine);
    m_device = d3d9test::AddTestDevice(*m_tree->Engine);
    m_context = apptest::ContextAs<CDeviceContextD3D9>(m_device);
    m_marker = CTestTexture9::Color(
        m_context->GetDevice(), SSize{1, 1}, D3DFMT_A8R8G8B8,
        SVectorType(ORVST_UNSIGNED_CHAR_NORMALIZED, 4), 0);
    m_context->GetDevice()->SetTexture(0, m_marker->Texture);
  }
  // The marker's texture came from the device, so it is released before the tree that holds the
  // device; the platform state is reset last.
  ~CD3D9Harness() override {
    m_marker.reset();
    m_tree.reset();
    platform::testing::ResetD3D9Testing();
  }

  CDeviceContext &DeviceContext() override { return *m_context; }

  std::unique_ptr<C2DTextureContextData> MakeColorTarget(CTexelType texelType,
                                                         SSize size) override {
    // Only two formats are used: float scalars get the 32-bit float format, and any other scalar
    // type gets 8 bits per channel.
    const bool wide = texelType.VectorType.ScalarType == ORVST_FLOAT;
    return CTestTexture9::Color(m_context->GetDevice(), size,
                                wide ? D3DFMT_A32B32G32R32F : D3DFMT_A8R8G8B8,
                                texelType.VectorType);
  }
  std::unique_ptr<C2DTextureContextData>
  MakeDepthTarget(SSize size, bool depthStencilView) override {
    return CTestTexture9::Depth(m_context->GetDevice(), size,
                                D3DMULTISAMPLE_NONE, depthStencilView);
  }
  std::unique_ptr<C2DTextureContextData>
  MakeForeignColorTarget(SSize size) override {
    SFakeViews views;
    // Both views are claimed, so what sets this target apart is its class and not a missing view.
    views.ShaderResource = views.RenderTarget = true;
    return std::make_unique<CFakeTextureData>(
        nullptr, CTexelType::Color(SVectorType()), size, 1, views);
  }
  // Reading the count also updates it. A missing marker adds one and is then put back, so two
  // binds between two calls count once: the contract has to read the count around each request it
  // wants to see.
  unsigned BindCount() const override {
    IDirect3DDevice9 *device = m_context->GetDevice();
    IDirect3DBaseTexture9 *stage = nullptr;
    device->GetTexture(0, &stage);
    if (stage)
      stage->Release();
    else
      ++m_binds;
    device->SetTexture(0, m_marker->Texture);
    return m_binds;
  }
  // Every accepted request binds on the device again.
  bool SkipsUnchangedBinds() const override { return false; }

private:
  std::unique_ptr<apptest::SEngineTree> m_tree;
  // Device and context belong to the tree and are valid only as long as it is.
  CDeviceD3D9 *m_device = nullptr;
  CDeviceContextD3D9 *m_context = nullptr;
  std::unique_ptr<CTestTexture9> m_marker;
  mutable unsigned m_binds = 0;
};

std::unique_ptr<CDeviceContextHarness> MakeD3D9Harness() {
  return std::make_unique<CD3D9Harness>();
}

// The parameter is the address of the factory, so no device is made when the suite is registered.
INSTANTIATE_TEST_SUITE_P(D3D9, DeviceContextContract,
                         ::testing::Values(&MakeD3D9Harness));

} // namespace
