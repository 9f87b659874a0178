// DeviceLossD3D9Test.cpp: presenting a lost Direct3D 9 device with the
// device-reset callback: the calls it gets, a refused wait, and the cycles
// that a zero wait shortens.
#include "tests/d3d9/D3D9DeviceFixture.h"

#include "d3d9/OnDeviceResetCallbackD3D9.h"

#include "application/Application.h"
#include "application/Callback.h"

#include "framework/UpdateManager.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace {

using platform::testing::D3D9DevicesCreated;
using platform::testing::QueueD3D9PresentResult;
using platform::testing::ScriptD3D9CooperativeLevel;

struct SResetCall {
  DWORD Wait;
  const CContext *Context;
  bool Lost;
  bool Reset;
  bool operator==(const SResetCall &) const = default;
};

// The manual clock of the platform layer for as long as it lives; the
// wait for a lost device advances it by the milliseconds it waits.
class CManualClock {
public:
  CManualClock() { platform::testing::UseManualClock(); }
  ~CManualClock() { platform::testing::UseRealClock(); }
  CManualClock(const CManualClock &) = delete;
  CManualClock &operator=(const CManualClock &) = delete;
  std::int64_t ElapsedMilliseconds() const {
    LARGE_INTEGER counter{}, frequency{};
    QueryPerformanceCounter(&counter);
    QueryPerformanceFrequency(&frequency);
    return counter.QuadPart * 1000 / frequency.QuadPart;
  }
};

std::vector<SResetCall> g_calls;
// The answer to the call with that number (from 0); true beyond the list.
std::vector<bool> g_answers;
// The wait the callback hands back during the cycles.
DWORD g_cycleWait = 16;

bool RecordReset(DWORD &wait, const CContext &context, bool lost, bool reset) {
  g_calls.push_back({wait, &context, lost, reset});
  if (!lost && !reset)
    wait = g_cycleWait;
  const std::size_t i = g_calls.size() - 1;
  return i < g_answers.size() ? g_answers[i] : true;
}

class DeviceLossD3D9 : public d3d9test::D3D9DeviceTest {
protected:
  void SetUp() override {
    D3D9DeviceTest::SetUp();
    g_calls.clear();
    g_answers.clear();
    g_cycleWait = 16;
    AddDevice([](CDeviceD3D9 &device) {
      device.AddChild(std::make_unique<CCallback<DeviceResetFunction>>(
          "OnDeviceReset", &RecordReset));
    });
    ASSERT_NE(Device(), nullptr);
    m_callbackContext =
        apptest::ContextOf(FindChild(m_device, "OnDeviceReset"));
    ASSERT_NE(m_callbackContext, nullptr);
  }

  const CContext *m_callbackContext = nullptr;
};

TEST_F(DeviceLossD3D9, ReadyAtTheFirstTestResetsAndTellsTheCallback) {
  ScriptD3D9CooperativeLevel(0, D3D_OK);
  QueueD3D9PresentResult(D3DERR_DEVICELOST);
  EXPECT_TRUE(DeviceContext()->Present());
  const std::vector<SResetCall> expected = {
      {16, m_callbackContext, true, false},
      {0, m_callbackContext, false, true}};
  EXPECT_EQ(g_calls, expected);
  EXPECT_EQ(D3D9DevicesCreated(), 2u);
  ASSERT_NE(Device(), nullptr);
  EXPECT_TRUE(DeviceContext()->Present());
}

TEST_F(DeviceLossD3D9, ARefusalAtTheLossEndsPresentingAtOnce) {
  g_answers = {false};
  QueueD3D9PresentResult(D3DERR_DEVICELOST);
  EXPECT_FALSE(DeviceContext()->Present());
  EXPECT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(D3D9DevicesCreated(), 1u);
}

TEST_F(DeviceLossD3D9, ARefusalDuringTheWaitEndsItAtThatCycle) {
  // Lost for good: only the callback can end the wait.
  ScriptD3D9CooperativeLevel(1000, D3DERR_DEVICELOST);
  g_answers = {true, true, false};
  QueueD3D9PresentResult(D3DERR_DEVICELOST);
  EXPECT_FALSE(DeviceContext()->Present());
  ASSERT_EQ(g_calls.size(), 3u);
  EXPECT_EQ(g_calls[1], (SResetCall{16, m_callbackContext, false, false}));
  EXPECT_EQ(D3D9DevicesCreated(), 1u);
}

TEST_F(DeviceLossD3D9, TheResultOfTheLastCallIsTheResult) {
  g_cycleWait = 0; // every cycle starts the next at once
  ScriptD3D9CooperativeLevel(5, D3DERR_DEVICENOTRESET);
  g_answers = {true, true, true, true, true, true, true, true, true, false};
  QueueD3D9PresentResult(D3DERR_DEVICELOST);
  const bool result = DeviceContext()->Present();
  ASSERT_GE(g_calls.size(), 3u);
  EXPECT_TRUE(g_calls.back().Reset);
  EXPECT_EQ(result, g_answers.size() > g_calls.size() - 1
                        ? static_cast<bool>(g_answers[g_calls.size() - 1])
                        : true);
  EXPECT_EQ(D3D9DevicesCreated(), 2u);
}

// The tree of a program: an application, the window ending it when closed,
// and the device with the device-reset callback that asks the application.
class DeviceLossWithApplicationD3D9 : public d3d9test::D3D9DeviceTest {
protected:
  void SetUp() override {
    D3D9DeviceTest::SetUp();
    {
      CUpdateScope scope;
      auto application = std::make_unique<CApplication>("Application");
      application->AddReferenceString("WindowManager", "/Engine/WindowManager");
      m_application = apptest::Add(*m_tree->Engine, std::move(application));
      CComponent *plain = FindChild(m_window, "OnWindowClosed");
      plain->Detach();
      delete plain;
      auto end = std::make_unique<CEndApplicationCallback>("OnWindowClosed");
      end->AddReferenceString("Application", "/Engine/Application");
      m_window->AddChild(std::move(end));
    }
    AddDevice([](CDeviceD3D9 &device) {
      auto callback = std::make_unique<COnDeviceResetCallbackD3D9>();
      callback->AddReferenceString("Application", "/Engine/Application");
      device.AddChild(std::move(callback));
    });
    ASSERT_NE(Device(), nullptr);
  }

  CApplicationContext *Application() const {
    return apptest::ContextAs<CApplicationContext>(m_application);
  }
  HWND Window() const {
    return apptest::ContextAs<CWindowBaseContextWindows>(m_window)
        ->GetNativeHandle();
  }

  CApplication *m_application = nullptr;
};

TEST_F(DeviceLossWithApplicationD3D9, AQuitFlagSetAlreadyEndsAtOnce) {
  ASSERT_NE(Application(), nullptr);
  Application()->RequestQuit();
  ScriptD3D9CooperativeLevel(1000, D3DERR_DEVICELOST);
  QueueD3D9PresentResult(D3DERR_DEVICELOST);
  CManualClock clock;
  EXPECT_FALSE(DeviceContext()->Present());
  EXPECT_EQ(D3D9DevicesCreated(), 1u);
  EXPECT_EQ(clock.ElapsedMilliseconds(), 0) << "no wait";
}

TEST_F(DeviceLossWithApplicationD3D9, ClosingTheWindowDuringTheWaitEndsIt) {
  ASSERT_NE(Application(), nullptr);
  ScriptD3D9CooperativeLevel(1000, D3DERR_DEVICELOST);
  platform::testing::QueueClose(Window());
  QueueD3D9PresentResult(D3DERR_DEVICELOST);
  EXPECT_FALSE(DeviceContext()->Present());
  EXPECT_TRUE(Application()->IsQuitRequested());
  EXPECT_EQ(D3D9DevicesCreated(), 1u);
}

TEST_F(DeviceLossWithApplicationD3D9, ARecoveredDeviceGoesOn) {
  ScriptD3D9CooperativeLevel(2, D3DERR_DEVICENOTRESET);
  QueueD3D9PresentResult(D3DERR_DEVICELOST);
  EXPECT_TRUE(DeviceContext()->Present());
  EXPECT_EQ(D3D9DevicesCreated(), 2u);
  EXPECT_FALSE(Application()->IsQuitRequested());
}

// Without a callback every cycle of the wait sleeps 16 ms: lost at the
// first test and for three cycles, then ready.
class DeviceWaitD3D9 : public d3d9test::D3D9DeviceTest {};

TEST_F(DeviceWaitD3D9, WithoutACallbackTheWaitRunsIn16MsCycles) {
  AddDevice();
  ASSERT_NE(Device(), nullptr);
  ScriptD3D9CooperativeLevel(4, D3DERR_DEVICENOTRESET);
  QueueD3D9PresentResult(D3DERR_DEVICELOST);
  CManualClock clock;
  EXPECT_TRUE(DeviceContext()->Present());
  EXPECT_EQ(clock.ElapsedMilliseconds(), 3 * 16);
  EXPECT_EQ(D3D9DevicesCreated(), 2u);
}

} // namespace
