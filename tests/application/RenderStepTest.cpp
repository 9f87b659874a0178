// RenderStepTest.cpp: the window application on the fake device: the frame
// phases with failing steps, the workload list, a manager that is not
// compiled, the shader-cache hold, closing during a step and the stored
// settings.
#include "tests/application/RenderTreeSupport.h"

#include "shader/ShaderCache.h"

#include "application/ShaderCacheHold.h"

#include "tests/support/LogCapture.h"

#include "platform/testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

namespace {

using apptest::SRenderTree;

int Count(const std::vector<std::string> &calls, const std::string &name) {
  return static_cast<int>(std::count(calls.begin(), calls.end(), name));
}

// The frame calls of the device since the last clear.
std::vector<std::string> FrameCalls(CFakeDeviceContext &device) {
  std::vector<std::string> calls;
  for (const std::string &call : device.Calls)
    if (call == "BeginScene" || call == "EndScene" || call == "Present")
      calls.push_back(call);
  device.Calls.clear();
  return calls;
}

typedef std::vector<std::string> CCalls;

class RenderStep : public apptest::HeadlessTest {};

TEST_F(RenderStep, TheTreeRegistersAndAFrameRunsTheWorkloadsInOrder) {
  SRenderTree tree;
  auto *application = tree.ApplicationContext();
  ASSERT_TRUE(application);
  ASSERT_EQ(application->GetState(), ORVCS_REGISTERED) << LogText();
  ASSERT_TRUE(application->GetInputManager());
  CFakeDeviceContext *device = tree.DeviceContext();
  ASSERT_TRUE(device);
  device->Calls.clear();
  EXPECT_TRUE(application->RenderFrame());
  EXPECT_EQ(FrameCalls(*device), (CCalls{"BeginScene", "EndScene", "Present"}));
  EXPECT_EQ(tree.Workloads[0]->nExecute, 1);
  EXPECT_EQ(tree.Workloads[1]->nExecute, 1);
  EXPECT_EQ(device->FramePhase, ORVFP_IDLE);
}

// A scene that cannot begin draws no frame: it is a failure like a failed
// end or present, so that a device that never begins is given up.
TEST_F(RenderStep, AFailingBeginIsNoFrame) {
  SRenderTree tree;
  auto *application = tree.ApplicationContext();
  CFakeDeviceContext *device = tree.DeviceContext();
  ASSERT_TRUE(application && device);
  device->Calls.clear();
  device->Failing = {"BeginScene"};
  for (int frame = 1; frame <= 3; ++frame) {
    EXPECT_FALSE(application->RenderFrame());
    EXPECT_EQ(FrameCalls(*device), (CCalls{"BeginScene"}));
    EXPECT_EQ(tree.Workloads[0]->nExecute, frame);
  }
  EXPECT_EQ(device->FramePhase, ORVFP_IDLE);
  device->Failing.clear();
  EXPECT_TRUE(application->RenderFrame());
}

// Steps of a device that cannot begin: paced a frame interval apart, and
// after 5 s (of the performance counter) without a frame the step gives up
// with status 1 and the failed step named; a drawn frame starts again.
TEST_F(RenderStep, AFailingDeviceIsPacedAndGivenUp) {
  SRenderTree tree;
  auto *application = tree.ApplicationContext();
  CFakeDeviceContext *device = tree.DeviceContext();
  ASSERT_TRUE(application && device);
  platform::testing::UseManualClock();
  device->Failing = {"BeginScene"};
  using Clock = std::chrono::steady_clock;
  const Clock::time_point begin = Clock::now();
  for (int second = 0; second < 5; ++second) {
    EXPECT_TRUE(application->Step()) << second;
    platform::testing::AdvanceManualCounter(1000000000);
  }
  EXPECT_GE(Clock::now() - begin,
            std::chrono::duration<double>(
                4 * CWindowApplicationContext::kFrameInterval));
  EXPECT_EQ(testsupport::CountOccurrences(LogText(),
                                          "A frame could not be drawn: the "
                                          "device could not begin it."),
            1u)
      << LogText();
  EXPECT_FALSE(application->Step());
  EXPECT_TRUE(application->GaveUp());
  EXPECT_EQ(application->GetExitStatus(), 1);
  EXPECT_EQ(application->GetEndReason(),
            "5.0 s of frames could not be drawn: the device could not begin "
            "the frame");
  device->Failing.clear();
  EXPECT_TRUE(application->Step());
  EXPECT_FALSE(application->GaveUp());
  platform::testing::UseRealClock();
}

TEST_F(RenderStep, AFailedPresentIsRetriedWithoutBeginAndEnd) {
  SRenderTree tree;
  auto *application = tree.ApplicationContext();
  CFakeDeviceContext *device = tree.DeviceContext();
  ASSERT_TRUE(application && device);
  device->Calls.clear();
  device->Failing = {"Present"};
  EXPECT_FALSE(application->RenderFrame());
  EXPECT_EQ(FrameCalls(*device), (CCalls{"BeginScene", "EndScene", "Present"}));
  EXPECT_EQ(device->FramePhase, ORVFP_SCENE_ENDED);
  device->Failing.clear();
  EXPECT_TRUE(application->RenderFrame());
  EXPECT_EQ(FrameCalls(*device), (CCalls{"Present"}));
  EXPECT_EQ(tree.Workloads[0]->nExecute, 2);
  EXPECT_EQ(tree.Workloads[1]->nExecute, 2);

  // A failed end is retried the same way.
  device->Failing = {"EndScene"};
  EXPECT_FALSE(application->RenderFrame());
  EXPECT_EQ(device->FramePhase, ORVFP_SCENE_BEGUN);
  device->Failing.clear();
  device->Calls.clear();
  EXPECT_TRUE(application->RenderFrame());
  EXPECT_EQ(FrameCalls(*device), (CCalls{"EndScene", "Present"}));
}

TEST_F(RenderStep, AnEmptyWorkloadListStillPresents) {
  SRenderTree tree(std::vector<std::string>{});
  auto *application = tree.ApplicationContext();
  CFakeDeviceContext *device = tree.DeviceContext();
  ASSERT_TRUE(application && device);
  ASSERT_EQ(application->GetState(), ORVCS_REGISTERED) << LogText();
  device->Calls.clear();
  EXPECT_TRUE(StepContextList(*tree.RenderTargetsContext()));
  EXPECT_TRUE(application->RenderFrame());
  EXPECT_EQ(FrameCalls(*device), (CCalls{"BeginScene", "EndScene", "Present"}));
}

TEST_F(RenderStep, AWorkloadThatIsNotCompiledIsSkipped) {
  SRenderTree tree({"A", "B", "C"});
  CRenderTargetManagerContext *manager = tree.RenderTargetsContext();
  ASSERT_TRUE(manager);
  ASSERT_EQ(manager->GetOrderedWorkloads().size(), 3u);
  EXPECT_TRUE(StepContextList(*manager));
  {
    // Inside the scope the manager keeps its list until the scope closes.
    CUpdateScope scope;
    apptest::ContextOf(tree.Workloads[1])->LowerState(ORVCS_RESOLVED);
    EXPECT_FALSE(StepContextList(*manager));
    EXPECT_EQ(tree.Workloads[0]->nExecute, 2);
    EXPECT_EQ(tree.Workloads[1]->nExecute, 1);
    EXPECT_EQ(tree.Workloads[2]->nExecute, 2);
  }
  // A failing workload makes the result false but stops nothing.
  tree.Workloads[0]->ExecuteResult = false;
  const int before = tree.Workloads[2]->nExecute;
  EXPECT_FALSE(StepContextList(*tree.RenderTargetsContext()));
  EXPECT_EQ(tree.Workloads[2]->nExecute, before + 1);
}

// A manager that is not compiled runs no workload, and its frame is a
// cleared back buffer, presented: the window never goes on showing the
// last picture. A failed step keeps its phase there too.
TEST_F(RenderStep, AManagerThatIsNotCompiledPresentsAClearedFrame) {
  SRenderTree tree;
  auto *application = tree.ApplicationContext();
  CFakeDeviceContext *device = tree.DeviceContext();
  CRenderTargetManagerContext *manager = tree.RenderTargetsContext();
  ASSERT_TRUE(application && device && manager);
  device->Calls.clear();
  CUpdateScope scope;
  manager->LowerState(ORVCS_RESOLVED);
  EXPECT_FALSE(StepContextList(*manager));
  EXPECT_TRUE(application->RenderFrame());
  const std::vector<std::string> calls = device->Calls;
  EXPECT_EQ(Count(calls, "ClearBackBuffer"), 1)
      << ::testing::PrintToString(calls);
  EXPECT_TRUE(device->BackBufferBound);
  EXPECT_EQ(FrameCalls(*device), (CCalls{"BeginScene", "EndScene", "Present"}));
  device->Failing = {"Present"};
  EXPECT_FALSE(application->RenderFrame());
  EXPECT_EQ(device->FramePhase, ORVFP_SCENE_ENDED);
  device->Failing.clear();
  EXPECT_TRUE(application->RenderFrame());
  EXPECT_EQ(device->FramePhase, ORVFP_IDLE);
  EXPECT_EQ(tree.Workloads[0]->nExecute, 0);
}

// A frame that can draw nothing, for a manager or workloads that did not
// compile, is reported once, not every frame; a frame that draws again
// ends the report, and the next such frame is reported anew. One workload
// of several that did not compile leaves the others to draw, unreported.
TEST_F(RenderStep, AFrameThatDrawsNothingIsReportedOnce) {
  SRenderTree tree({"A", "B"});
  auto *application = tree.ApplicationContext();
  CFakeDeviceContext *device = tree.DeviceContext();
  ASSERT_TRUE(application && device);
  const auto reports = [this] {
    int count = 0;
    for (const std::string &line : Log().Messages())
      count += line.find("The frames draw nothing") != std::string::npos;
    return count;
  };
  struct SCase {
    const char *What;
    std::vector<CContext *> Lowered;
    int Reports;
  };
  const SCase cases[] = {
      {"manager", {tree.RenderTargetsContext()}, 1},
      {"every workload",
       {apptest::ContextOf(tree.Workloads[0]),
        apptest::ContextOf(tree.Workloads[1])},
       1},
      {"one workload", {apptest::ContextOf(tree.Workloads[1])}, 0},
  };
  for (const SCase &c : cases) {
    SCOPED_TRACE(c.What);
    const int before = reports();
    {
      // The contexts compile again when the scope closes.
      CUpdateScope scope;
      for (CContext *context : c.Lowered)
        context->LowerState(ORVCS_RESOLVED);
      for (int frame = 0; frame < 3; ++frame)
        application->RenderFrame();
      EXPECT_EQ(reports(), before + c.Reports) << LogText();
    }
    EXPECT_TRUE(application->RenderFrame());
    EXPECT_EQ(reports(), before + c.Reports);
  }
  EXPECT_EQ(tree.Workloads[0]->nExecute, 6);
}

TEST_F(RenderStep, AUserCloseEndsTheRunWithoutAnotherFrame) {
  SRenderTree tree;
  auto *application = tree.ApplicationContext();
  CFakeDeviceContext *device = tree.DeviceContext();
  ASSERT_TRUE(application && device);
  device->Calls.clear();
  application->BeforeStep = [&](int step) {
    if (step == 3)
      platform::testing::QueueClose(tree.WindowHandle());
  };
  application->Run();
  EXPECT_EQ(application->nSteps, 3);
  EXPECT_TRUE(application->IsQuitRequested());
  EXPECT_FALSE(application->bCapped);
  EXPECT_EQ(Count(FrameCalls(*device), "Present"), 3);
}

class CHoldProbe : public CWindowApplicationContext {
public:
  SShaderCache *Held() const { return m_pShaderCache; }
};

// The engine installs the process's shader cache in the hold seam: every
// window application context holds it from construction to destruction.
TEST_F(RenderStep, TheApplicationHoldsTheShaderCacheWhileItLives) {
  SShaderCache &cache = GetShaderCache();
  const std::uint32_t holders = cache.nHolder;
  {
    CHoldProbe probe;
    EXPECT_EQ(cache.nHolder, holders + 1);
    EXPECT_EQ(probe.Held(), &cache);
  }
  EXPECT_EQ(cache.nHolder, holders);
  {
    SRenderTree tree;
    ASSERT_TRUE(tree.ApplicationContext());
    EXPECT_EQ(cache.nHolder, holders + 1);
  }
  EXPECT_EQ(cache.nHolder, holders);
  // Without a hook nothing is held.
  const SShaderCacheHoldHook *previous = SetShaderCacheHoldHook(nullptr);
  {
    CHoldProbe unheld;
    EXPECT_EQ(unheld.Held(), nullptr);
    EXPECT_EQ(cache.nHolder, holders);
  }
  SetShaderCacheHoldHook(previous);
  SShaderCache *none = nullptr;
  GiveBackShaderCacheHold(none);
  EXPECT_EQ(cache.nHolder, holders);
}

class CFixedSetting : public CSetting {
public:
  std::uint32_t GetOptionCount() const override { return 8; }
  std::string GetText(bool) const override { return GetName(); }
};

TEST_F(RenderStep, StoredSettingsTakeOneIndexPerSetting) {
  CWindowApplication application;
  CFixedSetting settings[3];
  CSettingManager manager;
  for (CFixedSetting &setting : settings)
    manager.AddSetting(&setting);
  settings[1].SetSelectedOptionIndex(5);
  settings[2].SetSelectedOptionIndex(-1);
  application.SetStoredSettings(manager);
  EXPECT_EQ(application.StoredSettings, (std::vector<std::int32_t>{0, 5, -1}));

  std::unique_ptr<CComponent> copy(CloneComponent(&application));
  auto *read = dynamic_cast<CWindowApplication *>(copy.get());
  ASSERT_TRUE(read);
  EXPECT_EQ(read->GetName(), "WindowApplication");
  EXPECT_EQ(read->StoredSettings, (std::vector<std::int32_t>{0, 5, -1}));

  manager.ClearSettingList();
  application.SetStoredSettings(manager);
  EXPECT_TRUE(application.StoredSettings.empty());
  copy.reset(CloneComponent(&application));
  read = dynamic_cast<CWindowApplication *>(copy.get());
  ASSERT_TRUE(read);
  EXPECT_TRUE(read->StoredSettings.empty());
  EXPECT_EQ(boost::serialization::guid<CWindowApplication>(), nullptr);
}

} // namespace
