// RunLoopD3D9Test.cpp: the program's frame loop on the Direct3D 9 device:
// the window application renders frames through the render-target manager
// and its counting workloads, and a device lost in the middle of the run is
// made anew while the loop goes on.
#include "tests/d3d9/D3D9DeviceFixture.h"

#include "application/Application.h"
#include "application/Callback.h"

#include "render/RenderTargetManager.h"

#include "framework/UpdateManager.h"

#include "foundation/TextFormat.h"

#include "tests/application/RenderTreeSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using platform::testing::D3D9DevicesCreated;

// (lost, reset) of every call of the device-reset callback.
std::vector<std::pair<bool, bool>> g_resetCalls;

bool NoteReset(DWORD &, const CContext &, bool lost, bool reset) {
  g_resetCalls.emplace_back(lost, reset);
  return true;
}

// The default engine's shape on the Direct3D 9 device: the device with a
// device-reset callback, "/Engine/RenderTargetManager" listing the counting
// workloads "/Engine/A" and "/Engine/B", and the window application.
class RunLoopD3D9 : public d3d9test::D3D9DeviceTest {
protected:
  void SetUp() override {
    D3D9DeviceTest::SetUp();
    g_resetCalls.clear();
    AddDevice([](CDeviceD3D9 &device) {
      device.AddChild(std::make_unique<CCallback<DeviceResetFunction>>(
          "OnDeviceReset", &NoteReset));
    });
    ASSERT_NE(Device(), nullptr);
    CUpdateScope scope;
    CParentComponent &engine = *m_tree->Engine;
    auto manager =
        std::make_unique<CRenderTargetManager>("RenderTargetManager");
    manager->AddReferenceString("Device", "/Engine/Device");
    const std::vector<std::string> names = {"A", "B"};
    manager->SetCount(static_cast<std::uint32_t>(names.size()));
    for (std::size_t i = 0; i < names.size(); ++i)
      manager->AddReferenceString(FormatString(true, "Workload%zu", i),
                                  "/Engine/" + names[i]);
    engine.AddChild(std::move(manager));
    for (const std::string &name : names)
      m_workloads.push_back(apptest::Add(
          engine, std::make_unique<CFakeWorkload>(
                      name, "/Engine/Device", "/Engine/RenderTargetManager")));
    auto application =
        std::make_unique<apptest::CTestWindowApplication>("Application");
    application->AddReferenceString("WindowManager", "/Engine/WindowManager");
    application->AddReferenceString("Window", "/Engine/Window");
    application->AddReferenceString("RenderTargetManager",
                                    "/Engine/RenderTargetManager");
    m_application = apptest::Add(engine, std::move(application));
  }

  apptest::CTestWindowApplicationContext *Application() const {
    return dynamic_cast<apptest::CTestWindowApplicationContext *>(
        FindApplicationContext(m_application));
  }

  std::vector<CFakeWorkload *> m_workloads;
  apptest::CTestWindowApplication *m_application = nullptr;
};

TEST_F(RunLoopD3D9, FramesGoOnThroughALostDevice) {
  apptest::CTestWindowApplicationContext *application = Application();
  ASSERT_NE(application, nullptr);
  application->nFrameCap = 8;
  const CDeviceContextD3D9 *context = DeviceContext();
  // The fourth frame's Present finds the device lost.
  application->BeforeStep = [](int step) {
    if (step == 4)
      platform::testing::QueueD3D9PresentResult(D3DERR_DEVICELOST);
  };
  application->Run();
  EXPECT_TRUE(application->bCapped);
  EXPECT_EQ(application->nSteps, 8);
  EXPECT_FALSE(application->IsQuitRequested());
  for (const CFakeWorkload *workload : m_workloads)
    EXPECT_EQ(workload->nExecute, 8) << workload->GetName();

  // One new device on the same context, told to the callback, and presenting
  // frames 5 to 8.
  EXPECT_EQ(D3D9DevicesCreated(), 2u);
  EXPECT_EQ(g_resetCalls,
            (std::vector<std::pair<bool, bool>>{{true, false}, {false, true}}));
  EXPECT_EQ(DeviceContext(), context);
  ASSERT_NE(Device(), nullptr);
  EXPECT_EQ(platform::testing::LiveD3D9Objects(platform::testing::D9O_DEVICE),
            1u);
  EXPECT_EQ(DeviceContext()->FramePhase, ORVFP_IDLE);
  platform::testing::SD3D11PresentedImage presented;
  EXPECT_TRUE(platform::testing::LastD3D9Present(Device(), &presented));
  const auto *manager = apptest::ContextAs<CRenderTargetManagerContext>(
      FindChild(m_tree->Engine, "RenderTargetManager"));
  ASSERT_NE(manager, nullptr);
  EXPECT_GE(manager->GetState(), ORVCS_COMPILED);
  EXPECT_EQ(manager->GetOrderedWorkloads().size(), 2u);
}

} // namespace
