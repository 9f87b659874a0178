// D3D9LossTest.cpp: device loss as tests script it, a second device beside
// a lost one, and the wait for a lost device on the manual clock.
#include "tests/platform/D3D9TestSupport.h"

#include <chrono>

namespace d3d9test {
namespace {

namespace pt = platform::testing;

// Scripts the loss of a Direct3D 9 device and checks what the lost device answers, how a second
// device behaves beside it, and how a message wait runs on the manual and on the real clock. A
// test queues a result for a coming Present or sets the answers of TestCooperativeLevel, then
// makes ordinary device calls and compares what they return. SetUp gives a test a device of its
// own. The clock mode is set outside the fixture object, so TearDown puts the real clock back
// before the base class cleans up.
class D3D9Loss : public D3D9Test {
protected:
  void SetUp() override {
    D3D9Test::SetUp();
    ASSERT_TRUE(CreateDevice());
  }
  void TearDown() override {
    pt::UseRealClock();
    D3D9Test::TearDown();
  }
};

TEST_F(D3D9Loss, PresentLosesTheDeviceAndTheScriptAnswers) {
  EXPECT_EQ(m_device->TestCooperativeLevel(), D3D_OK);
  pt::QueueD3D9PresentResult(D3DERR_DEVICELOST);
  // The count is the number of D3DERR_DEVICELOST answers that come before the scripted one. With
  // 2, the calls below get lost, lost, not reset, and then not reset again, because the last
  // answer repeats.
  pt::ScriptD3D9CooperativeLevel(2, D3DERR_DEVICENOTRESET);
  EXPECT_EQ(m_device->Present(nullptr, nullptr, nullptr, nullptr),
            D3DERR_DEVICELOST);
  EXPECT_EQ(m_device->Present(nullptr, nullptr, nullptr, nullptr),
            D3DERR_DEVICELOST)
      << "a lost device stays lost";
  EXPECT_EQ(m_device->TestCooperativeLevel(), D3DERR_DEVICELOST);
  EXPECT_EQ(m_device->TestCooperativeLevel(), D3DERR_DEVICELOST);
  EXPECT_EQ(m_device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
  EXPECT_EQ(m_device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);

  // Its other calls succeed, and its draws are recorded as dropped.
  BindTexturedQuad();
  EXPECT_EQ(m_device->BeginScene(), D3D_OK);
  EXPECT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3D_OK);
  EXPECT_EQ(m_device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2),
            D3D_OK);
  EXPECT_EQ(m_device->EndScene(), D3D_OK);
  const auto draws = pt::RecordedD3D9Draws(m_device.Get());
  ASSERT_FALSE(draws.empty());
  // A dropped draw still returns D3D_OK to the caller. It counts as neither carried out nor
  // faulty, so its problem list stays empty.
  EXPECT_TRUE(draws.back().dropped);
  EXPECT_FALSE(draws.back().carriedOut);
  EXPECT_TRUE(draws.back().problems.empty());
}

TEST_F(D3D9Loss, OtherScriptedAnswersAndTheDefault) {
  pt::QueueD3D9PresentResult(D3DERR_DEVICELOST);
  m_device->Present(nullptr, nullptr, nullptr, nullptr);
  // With no script set, the first question after the loss already says that the device can be
  // reset.
  EXPECT_EQ(m_device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET)
      << "without a script";
  // A count of 0 puts no D3DERR_DEVICELOST in front, so the scripted answer comes at once.
  pt::ScriptD3D9CooperativeLevel(0, D3DERR_DRIVERINTERNALERROR);
  EXPECT_EQ(m_device->TestCooperativeLevel(), D3DERR_DRIVERINTERNALERROR);
  // Answering D3D_OK also ends the loss, which the successful Present below shows without any
  // Reset.
  pt::ScriptD3D9CooperativeLevel(0, D3D_OK);
  EXPECT_EQ(m_device->TestCooperativeLevel(), D3D_OK);
  EXPECT_EQ(m_device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  pt::QueueD3D9PresentResult(D3DERR_DRIVERINTERNALERROR);
  EXPECT_EQ(m_device->Present(nullptr, nullptr, nullptr, nullptr),
            D3DERR_DRIVERINTERNALERROR);
  EXPECT_EQ(m_device->TestCooperativeLevel(), D3D_OK) << "not lost by that";
}

TEST_F(D3D9Loss, ASecondDeviceLivesBesideTheLostOne) {
  Ref<IDirect3DTexture9> texture;
  ASSERT_EQ(m_device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8,
                                    D3DPOOL_DEFAULT, texture.Out(), nullptr),
            D3D_OK);
  pt::QueueD3D9PresentResult(D3DERR_DEVICELOST);
  m_device->Present(nullptr, nullptr, nullptr, nullptr);
  D3DPRESENT_PARAMETERS p = EngineParameters(m_window);
  Ref<IDirect3DDevice9> second;
  ASSERT_EQ(m_d3d->CreateDevice(0, D3DDEVTYPE_HAL, m_window,
                                D3DCREATE_HARDWARE_VERTEXPROCESSING, &p,
                                second.Out()),
            D3D_OK);
  EXPECT_EQ(pt::D3D9DevicesCreated(), 2u);
  EXPECT_EQ(pt::LiveD3D9Objects(pt::D9O_DEVICE), 2u);
  // The texture belongs to the lost first device. A device refuses resources of another one,
  // whatever state that other one is in.
  EXPECT_EQ(second->SetTexture(0, texture.Get()), D3DERR_INVALIDCALL);
  Ref<IDirect3DTexture9> own;
  ASSERT_EQ(second->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8,
                                  D3DPOOL_SYSTEMMEM, own.Out(), nullptr),
            D3D_OK);
  // The source is the second device's own system-memory texture, so the refusal can come only from
  // the foreign destination.
  EXPECT_EQ(second->UpdateTexture(own.Get(), texture.Get()),
            D3DERR_INVALIDCALL);
  EXPECT_EQ(second->TestCooperativeLevel(), D3D_OK);
  // A Direct3D 9 resource holds a reference to its device, so this texture must go before the
  // Release below can return 0. Detach then hands over the last reference, so that the Ref does
  // not release it a second time.
  own.Reset();
  EXPECT_EQ(second.Detach()->Release(), 0u);
}

TEST_F(D3D9Loss, TheManualClockAdvancesByTheWaitAtOnce) {
  pt::UseManualClock();
  LARGE_INTEGER frequency{}, before{}, after{};
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&before);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, TRUE, 16,
                                      QS_KEY | QS_MOUSEMOVE | QS_MOUSEBUTTON |
                                          QS_POSTMESSAGE | QS_TIMER | QS_PAINT |
                                          QS_HOTKEY | QS_RAWINPUT),
            WAIT_TIMEOUT);
  const auto spent = std::chrono::steady_clock::now() - start;
  QueryPerformanceCounter(&after);
  // The counter must move by the 16 ms of the wait exactly: at a frequency of 10,000,000 that is
  // 160,000 ticks.
  EXPECT_EQ(after.QuadPart - before.QuadPart, 16 * frequency.QuadPart / 1000);
  // The steady clock measures real time, so a wait that truly slept its 16 ms would fail here.
  EXPECT_LT(spent, std::chrono::milliseconds(10));
  // The flags add up as 0x3F for the first six, 0x80 for the hotkey and 0x400 for raw input. The
  // next test passes the sum as a plain number.
  EXPECT_EQ(0x4BF, QS_KEY | QS_MOUSEMOVE | QS_MOUSEBUTTON | QS_POSTMESSAGE |
                       QS_TIMER | QS_PAINT | QS_HOTKEY | QS_RAWINPUT);
}

TEST_F(D3D9Loss, APostedMessageEndsTheWait) {
  pt::UseRealClock();
  ASSERT_TRUE(pt::PostWindowMessage(m_window, WM_USER, 0, 0));
  // With no handles to wait for, the value for an arrived message, WAIT_OBJECT_0 plus the handle
  // count, is WAIT_OBJECT_0 itself.
  EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, TRUE, 5000, 0x4BF),
            WAIT_OBJECT_0);
  MSG message{};
  // The queue is emptied first, since a message left in it could end the second wait before its 20
  // ms are over.
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
  }
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, TRUE, 20, 0x4BF),
            WAIT_TIMEOUT);
  EXPECT_GE(std::chrono::steady_clock::now() - start,
            std::chrono::milliseconds(20));
}

TEST_F(D3D9Loss, GetClientRectGivesTheClientSize) {
  // None of the four starting values is an expected result, so a call that left the rectangle
  // untouched would be noticed.
  RECT rect{1, 2, 3, 4};
  ASSERT_TRUE(GetClientRect(m_window, &rect));
  EXPECT_EQ(rect.left, 0);
  EXPECT_EQ(rect.top, 0);
  EXPECT_EQ(rect.right, 640);
  EXPECT_EQ(rect.bottom, 480);
  HWND dead = MakeWindow();
  DestroyWindow(dead);
  EXPECT_FALSE(GetClientRect(dead, &rect));
}

} // namespace
} // namespace d3d9test
