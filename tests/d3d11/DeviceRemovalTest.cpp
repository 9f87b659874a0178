// DeviceRemovalTest.cpp: a removed or reset Direct3D 11 device is made anew
// inside Present while the application's frame loop runs, and a device that
// cannot be made again ends the loop.
#include "tests/d3d11/D3D11DeviceFixture.h"

#include "tests/application/RenderTreeSupport.h"
#include "tests/render/fakes/FakeWorkload.h"

#include "render/RenderTargetManager.h"

#include "framework/UpdateManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using platform::testing::LiveD3D11Objects;

int g_managerCompiles = 0;

// A render-target manager whose context counts its compiles.
class CCountingManagerContext : public CRenderTargetManagerContext {
public:
  bool DoCompile() override {
    ++g_managerCompiles;
    return CRenderTargetManagerContext::DoCompile();
  }
};

class CCountingManager : public CRenderTargetManager {
public:
  using CRenderTargetManager::CRenderTargetManager;
  CContext *CreateContext() override { return new CCountingManagerContext(); }
};

// What the loop saw at the start of one step.
struct SFrame {
  bool Presented;        // the previous frame ended in phase 2
  HRESULT RemovedReason; // of the device the context holds now
  int ManagerCompiles;
  unsigned Devices;
  unsigned SwapChains;
};

class DeviceRemoval : public d3d11test::D3D11DeviceTest {
protected:
  void SetUp() override {
    D3D11DeviceTest::SetUp();
    g_managerCompiles = 0;
    AddDevice();
    CUpdateScope scope;
    auto manager = std::make_unique<CCountingManager>("RenderTargetManager");
    manager->AddReferenceString("Device", "/Engine/Device");
    manager->SetCount(1);
    manager->AddReferenceString("Workload0", "/Engine/A");
    apptest::Add(*m_tree->Engine, std::move(manager));
    m_workload =
        apptest::Add(*m_tree->Engine,
                     std::make_unique<CFakeWorkload>(
                         "A", "/Engine/Device", "/Engine/RenderTargetManager"));
    auto application =
        std::make_unique<apptest::CTestWindowApplication>("Application");
    application->AddReferenceString("WindowManager", "/Engine/WindowManager");
    application->AddReferenceString("Window", "/Engine/Window");
    application->AddReferenceString("RenderTargetManager",
                                    "/Engine/RenderTargetManager");
    m_application = apptest::Add(*m_tree->Engine, std::move(application));
  }

  // The application's context, which ends its loop (as the demonstration's
  // does) once a frame could not be presented; `atStep` runs first in each
  // step with its number.
  apptest::CTestWindowApplicationContext *
  Loop(int frames, const std::function<void(int)> &atStep) {
    auto *application = dynamic_cast<apptest::CTestWindowApplicationContext *>(
        FindApplicationContext(m_application));
    if (!application)
      return nullptr;
    application->nFrameCap = frames;
    application->BeforeStep = [this, application, atStep](int step) {
      CDeviceContextD3D11 *context = DeviceContext();
      ID3D11Device *device = Device();
      m_frames.push_back({context->FramePhase == ORVFP_IDLE,
                          device ? device->GetDeviceRemovedReason() : E_POINTER,
                          g_managerCompiles,
                          LiveD3D11Objects(platform::testing::DXO_DEVICE),
                          LiveD3D11Objects(platform::testing::DXO_SWAP_CHAIN)});
      if (step > 1 && context->FramePhase != ORVFP_IDLE)
        application->RequestQuit();
      atStep(step);
    };
    return application;
  }

  CFakeWorkload *m_workload = nullptr;
  apptest::CTestWindowApplication *m_application = nullptr;
  std::vector<SFrame> m_frames;
};

TEST_F(DeviceRemoval, ARemovedOrResetDeviceIsMadeAnew) {
  platform::testing::KeepWholeD3D11Record(true);
  auto *application = Loop(6, [](int step) {
    if (step == 2)
      platform::testing::QueuePresentResult(DXGI_ERROR_DEVICE_REMOVED);
    if (step == 4)
      platform::testing::QueuePresentResult(DXGI_ERROR_DEVICE_RESET);
  });
  ASSERT_NE(application, nullptr);
  ASSERT_NE(Device(), nullptr);
  const int compiles = g_managerCompiles;
  application->Run();

  EXPECT_TRUE(application->bCapped);
  EXPECT_EQ(m_workload->nExecute, 6);
  ASSERT_EQ(m_frames.size(), 6u);
  const int expectedCompiles[] = {0, 0, 1, 1, 2, 2};
  for (std::size_t i = 0; i < m_frames.size(); ++i) {
    SCOPED_TRACE(i + 1);
    const SFrame &frame = m_frames[i];
    EXPECT_TRUE(frame.Presented);
    // The device held is never the removed one.
    EXPECT_EQ(frame.RemovedReason, S_OK);
    EXPECT_EQ(frame.ManagerCompiles, compiles + expectedCompiles[i]);
    // Nothing of an old device stays alive.
    EXPECT_EQ(frame.Devices, 1u);
    EXPECT_EQ(frame.SwapChains, 1u);
  }
  // The frames after the reset ran on the newest device.
  const std::vector<std::string> calls = Calls();
  EXPECT_EQ(d3d11test::CountCalls(calls, "IASetPrimitiveTopology("), 2)
      << ::testing::PrintToString(calls);
  EXPECT_EQ(d3d11test::CountCalls(calls, "Present("), 2);
  EXPECT_EQ(LogText().find("references remain"), std::string::npos)
      << LogText();
}

TEST_F(DeviceRemoval, ADeviceThatCannotBeMadeAgainEndsTheLoop) {
  auto *application = Loop(10, [](int step) {
    if (step != 2)
      return;
    platform::testing::QueuePresentResult(DXGI_ERROR_DEVICE_REMOVED);
    // Every attempt fails, also those of the update manager's later passes:
    // the hardware no longer offers single-sampled back buffers.
    platform::testing::SetD3D11QualityLevels(1, 0);
  });
  ASSERT_NE(application, nullptr);
  application->Run();

  EXPECT_FALSE(application->bCapped);
  ASSERT_EQ(m_frames.size(), 3u);
  EXPECT_TRUE(m_frames[1].Presented);
  EXPECT_FALSE(m_frames[2].Presented);
  EXPECT_EQ(Device(), nullptr);
  EXPECT_EQ(LiveD3D11Objects(), 0u);
  EXPECT_NE(LogText().find("Failed to create a Direct3D device for the "
                           "context at /Engine/Device.\nReason: "
                           "D3D11CreateDeviceAndSwapChain() has failed."),
            std::string::npos)
      << LogText();
}

} // namespace
