// DirectInputTest.cpp: creating, acquiring and reading the DirectInput
// keyboard and mouse, and the input manager's initialisation.
#include "tests/support/WindowTestSupport.h"

#include <algorithm>
#include <string>

using namespace wintest;

namespace {

// The two flags combine to 6, the value the initialisation test expects on both devices.
constexpr DWORD kForeground = DISCL_NONEXCLUSIVE | DISCL_FOREGROUND;

// A fresh snapshot on each call. The tests rely on the keyboard standing before the mouse, and on
// a device vanishing from the list with its last reference.
std::vector<platform::testing::InputDeviceInfo> Devices() {
  return platform::testing::InputDevices();
}

} // namespace

// Gives each test a foreground window and an empty input manager. Tests either call Initialize
// themselves or put their own objects into m_input, so that TearDown releases them even when an
// ASSERT leaves the test early.
class DirectInput : public WindowTest {
protected:
  void SetUp() override {
    WindowTest::SetUp();
    // A skip in the base class only returns from the base SetUp, so it has to be checked here
    // before any window is made.
    if (IsSkipped())
      return;
    RegisterTestClass();
    m_window = MakeWindow(kStyleSysMenu, 10, 20, 320, 240);
    ASSERT_NE(m_window, nullptr);
    // The devices use the foreground level, so Acquire could not succeed in the tests if another
    // window were in front.
    ASSERT_EQ(platform::testing::ForegroundWindow(), m_window);
  }
  // The input objects go first, while what the base class set up is still there. GoogleTest also
  // runs this after a skipped SetUp.
  void TearDown() override {
    m_input.Release();
    WindowTest::TearDown();
  }

  HWND m_window = nullptr;
  Input m_input;
};

TEST_F(DirectInput, CreationChecksItsArguments) {
  const HINSTANCE exe = GetModuleHandleA(nullptr);
  // Never called: aggregation is refused before the outer object is used.
  int notAnObject = 0;
  IUnknown *outer = reinterpret_cast<IUnknown *>(&notAnObject);
  // Each row differs in one argument from the call that succeeds further down, so the expected
  // code can be traced to that argument. The version codes take the library's side: asking for a
  // newer version, 0x0900, gives the "old" code, and 0x0700 gives the "beta" one.
  struct Case {
    const char *what;
    HINSTANCE instance;
    DWORD version;
    const IID *iid;
    IUnknown *outer;
    HRESULT expected;
  } cases[] = {
      {"newer version", exe, 0x0900, &IID_IDirectInput8A, nullptr,
       DIERR_OLDDIRECTINPUTVERSION},
      {"earlier version", exe, 0x0700, &IID_IDirectInput8A, nullptr,
       DIERR_BETADIRECTINPUTVERSION},
      {"wide interface", exe, 0x0800, &IID_IDirectInput8W, nullptr,
       E_NOINTERFACE},
      {"aggregation", exe, 0x0800, &IID_IDirectInput8A, outer,
       DIERR_NOAGGREGATION},
      {"no instance", nullptr, 0x0800, &IID_IDirectInput8A, nullptr,
       DIERR_INVALIDPARAM},
  };
  for (const Case &c : cases) {
    // Starts as a non-null value so that the later null check proves the failed call cleared it.
    void *object = reinterpret_cast<void *>(1);
    EXPECT_EQ(
        DirectInput8Create(c.instance, c.version, *c.iid, &object, c.outer),
        c.expected)
        << c.what;
    EXPECT_EQ(object, nullptr) << c.what;
  }
  EXPECT_EQ(
      DirectInput8Create(exe, 0x0800, IID_IDirectInput8A, nullptr, nullptr),
      E_POINTER);

  IDirectInput8A *di = nullptr;
  ASSERT_EQ(DirectInput8Create(exe, 0x0800, IID_IDirectInput8A,
                               reinterpret_cast<void **>(&di), nullptr),
            DI_OK);
  IDirectInputDevice8A *device = reinterpret_cast<IDirectInputDevice8A *>(1);
  // An interface identifier is a valid GUID but names no device.
  EXPECT_EQ(di->CreateDevice(IID_IDirectInput8A, &device, nullptr),
            DIERR_DEVICENOTREG);
  EXPECT_EQ(device, nullptr);
  EXPECT_EQ(di->CreateDevice(GUID_SysMouse, &device, outer),
            DIERR_NOAGGREGATION);
  EXPECT_EQ(di->CreateDevice(GUID_SysMouse, nullptr, nullptr), E_POINTER);
  EXPECT_TRUE(Devices().empty());
  // Reaching zero at once shows that the refused CreateDevice calls left no reference on the
  // object.
  EXPECT_EQ(di->Release(), 0u);
}

// True counts, one pointer per object, freed at zero (ASan watches).
TEST_F(DirectInput, ReferenceCountsAreTrue) {
  IDirectInput8A *di = nullptr;
  ASSERT_EQ(DirectInput8Create(GetModuleHandleA(nullptr), 0x0800,
                               IID_IDirectInput8A,
                               reinterpret_cast<void **>(&di), nullptr),
            DI_OK);
  IDirectInputDevice8A *keyboard = nullptr;
  ASSERT_EQ(di->CreateDevice(GUID_SysKeyboard, &keyboard, nullptr), DI_OK);
  EXPECT_EQ(Devices().at(0).references, 1u);
  EXPECT_EQ(keyboard->AddRef(), 2u);
  void *unknown = nullptr, *same = nullptr, *other = nullptr;
  ASSERT_EQ(keyboard->QueryInterface(IID_IUnknown, &unknown), S_OK);
  ASSERT_EQ(keyboard->QueryInterface(IID_IDirectInputDevice8A, &same), S_OK);
  // COM identifies an object by its IUnknown pointer, so that query has to give a stable answer;
  // here it is the device pointer itself.
  EXPECT_EQ(unknown, same);
  EXPECT_EQ(unknown, static_cast<void *>(keyboard));
  EXPECT_EQ(keyboard->QueryInterface(IID_IDirectInput8A, &other),
            E_NOINTERFACE);
  EXPECT_EQ(other, nullptr);
  // Still 4 after the refused query, which must not add a reference.
  EXPECT_EQ(Devices().at(0).references, 4u);
  EXPECT_EQ(keyboard->Release(), 3u);
  EXPECT_EQ(keyboard->Release(), 2u);
  EXPECT_EQ(keyboard->Release(), 1u);
  EXPECT_EQ(keyboard->Release(), 0u);
  EXPECT_TRUE(Devices().empty());

  ASSERT_EQ(di->QueryInterface(IID_IUnknown, &unknown), S_OK);
  EXPECT_EQ(unknown, static_cast<void *>(di));
  EXPECT_EQ(di->QueryInterface(IID_IDirectInputDevice8A, &other),
            E_NOINTERFACE);
  // One reference came from creation and one from the IUnknown query, so the first release leaves
  // 1.
  EXPECT_EQ(di->Release(), 1u);
  EXPECT_EQ(di->Release(), 0u);
}

TEST_F(DirectInput, TheInputManagersInitialisationSucceeds) {
  ASSERT_EQ(m_input.Initialize(m_window), DI_OK);
  const auto devices = Devices();
  ASSERT_EQ(devices.size(), 2u);
  for (const auto &device : devices) {
    // Initialize acquires both devices itself, so a caller can read them straight away.
    EXPECT_TRUE(device.acquired);
    EXPECT_EQ(device.cooperativeWindow, m_window);
    EXPECT_EQ(device.cooperativeFlags, 6u);
    // The manager holds the only reference, so its Release is enough to free the device.
    EXPECT_EQ(device.references, 1u);
  }
  EXPECT_TRUE(devices[0].keyboard);
  // One byte for each of 256 key codes.
  EXPECT_EQ(devices[0].dataSize, 256u);
  EXPECT_FALSE(devices[1].keyboard);
  // The size of DIMOUSESTATE2: three 4-byte axes and eight button bytes.
  EXPECT_EQ(devices[1].dataSize, 20u);
}

// Each failing step returns its code and, after the input manager's own
// releases, leaves nothing acquired.
TEST_F(DirectInput, EachInjectedFailureReturnsItsCode) {
  // The after field counts the calls of that kind let through first. With 0 the keyboard's call
  // fails; with 1 the keyboard's succeeds and the mouse's fails.
  struct Case {
    const char *kind;
    unsigned after;
    HRESULT code;
    bool directInputLeft; // the caller's Release takes it
  } cases[] = {
      {"DirectInput8Create", 0, DIERR_OLDDIRECTINPUTVERSION, false},
      {"IDirectInput8A::CreateDevice", 0, DIERR_OUTOFMEMORY, false},
      {"IDirectInputDevice8A::SetCooperativeLevel", 0, E_HANDLE, false},
      {"IDirectInputDevice8A::SetDataFormat", 0, DIERR_INVALIDPARAM, false},
      {"IDirectInput8A::CreateDevice", 1, DIERR_DEVICENOTREG, false},
      {"IDirectInputDevice8A::SetCooperativeLevel", 1, E_FAIL, true},
      {"IDirectInputDevice8A::SetDataFormat", 1, E_OUTOFMEMORY, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " after " + std::to_string(c.after));
    platform::testing::FailNextCall(c.kind, c.code, c.after);
    Input input;
    EXPECT_EQ(input.Initialize(m_window), c.code);
    // Proves that the injected failure was used up. One still pending would strike in a later case
    // and blur the results.
    EXPECT_FALSE(platform::testing::HasPendingFailure(c.kind));
    EXPECT_EQ(input.keyboard, nullptr);
    EXPECT_EQ(input.mouse, nullptr);
    // Depends on the step: a failed SetCooperativeLevel or SetDataFormat on the mouse leaves the
    // DirectInput object behind, while the other failures do not.
    EXPECT_EQ(input.directInput != nullptr, c.directInputLeft);
    for (const auto &device : Devices())
      EXPECT_FALSE(device.acquired);
    EXPECT_TRUE(Devices().empty());
    // Frees the DirectInput object in the cases that leave it, so the next case starts from
    // nothing.
    input.Release();
  }
  // The result of Acquire is not checked; the device stays unacquired
  // until the next frame acquires it.
  platform::testing::FailNextCall("IDirectInputDevice8A::Acquire",
                                  DIERR_OTHERAPPHASPRIO);
  ASSERT_EQ(m_input.Initialize(m_window), DI_OK);
  // Only one Acquire was set to fail. The keyboard's comes first and takes it, so the mouse is
  // acquired as usual.
  EXPECT_FALSE(Devices().at(0).acquired);
  EXPECT_TRUE(Devices().at(1).acquired);
  BYTE keys[256];
  EXPECT_EQ(m_input.keyboard->GetDeviceState(256, keys), DIERR_NOTACQUIRED);
  EXPECT_EQ(m_input.keyboard->Acquire(), DI_OK);
  // Makes the read report lost input without any change of focus, which shows that the code is
  // passed on as it is.
  platform::testing::FailNextCall("IDirectInputDevice8A::GetDeviceState",
                                  DIERR_INPUTLOST);
  EXPECT_EQ(m_input.keyboard->GetDeviceState(256, keys), DIERR_INPUTLOST);
}

TEST_F(DirectInput, AcquiringNeedsTheForegroundAndAFixedSetup) {
  ASSERT_EQ(m_input.Initialize(m_window), DI_OK);
  IDirectInputDevice8A *keyboard = m_input.keyboard;
  // Initialize has already acquired the keyboard. DI_NOEFFECT is a success code, so a plain FAILED
  // test would not notice the difference.
  EXPECT_EQ(keyboard->Acquire(), DI_NOEFFECT);
  EXPECT_EQ(keyboard->SetDataFormat(&c_dfDIKeyboard), DIERR_ACQUIRED);
  EXPECT_EQ(keyboard->SetCooperativeLevel(m_window, kForeground),
            DIERR_ACQUIRED);

  // Another application has the focus.
  person().TakeFocus();
  BYTE keys[256];
  // The change of focus arrives as an event, so the read is repeated until it shows. The read that
  // sees DIERR_INPUTLOST also uses up that one report.
  ASSERT_TRUE(RunUntil(
      [&] { return keyboard->GetDeviceState(256, keys) == DIERR_INPUTLOST; }));
  EXPECT_EQ(keyboard->Acquire(), DIERR_OTHERAPPHASPRIO);
  EXPECT_EQ(keyboard->SetCooperativeLevel(m_window, kForeground), DI_OK)
      << "allowed again while unacquired";
  person().GiveFocus(m_window);
  // The successful attempt inside the loop is the acquisition itself; one more Acquire would
  // return DI_NOEFFECT.
  ASSERT_TRUE(RunUntil([&] { return keyboard->Acquire() == DI_OK; }));
}

TEST_F(DirectInput, CooperativeLevelsNeedALiveTopLevelWindow) {
  IDirectInput8A *di = nullptr;
  ASSERT_EQ(DirectInput8Create(GetModuleHandleA(nullptr), 0x0800,
                               IID_IDirectInput8A,
                               reinterpret_cast<void **>(&di), nullptr),
            DI_OK);
  // Handed to the fixture at once, so TearDown releases it if a later ASSERT ends the test.
  m_input.directInput = di;
  ASSERT_EQ(di->CreateDevice(GUID_SysMouse, &m_input.mouse, nullptr), DI_OK);
  IDirectInputDevice8A *mouse = m_input.mouse;
  EXPECT_EQ(mouse->Acquire(), DIERR_INVALIDPARAM) << "no data format yet";
  ASSERT_EQ(mouse->SetDataFormat(&c_dfDIMouse2), DI_OK);
  // The format must suit the device: a keyboard layout is refused for the mouse even while it is
  // unacquired.
  EXPECT_EQ(mouse->SetDataFormat(&c_dfDIKeyboard), DIERR_INVALIDPARAM);
  EXPECT_EQ(mouse->SetDataFormat(nullptr), DIERR_INVALIDPARAM);

  HWND child = MakeWindow(kStyleChild, 0, 0, 10, 10, m_window);
  HWND gone = MakeWindow(kStylePopup, 0, 0, 10, 10);
  DestroyWindow(gone);
  // A window is needed only for the foreground level: null passes with DISCL_BACKGROUND and fails
  // with DISCL_FOREGROUND. The flags must name exactly one sharing mode and a scope, and contain
  // no unknown bits.
  struct Case {
    const char *what;
    HWND window;
    DWORD flags;
    HRESULT expected;
  } cases[] = {
      {"child window", child, kForeground, E_HANDLE},
      {"destroyed window", gone, kForeground, E_HANDLE},
      {"no window in the foreground", nullptr, kForeground, E_HANDLE},
      {"no window in the background", nullptr,
       DISCL_NONEXCLUSIVE | DISCL_BACKGROUND, DI_OK},
      {"both sharing modes", m_window,
       DISCL_EXCLUSIVE | DISCL_NONEXCLUSIVE | DISCL_FOREGROUND,
       DIERR_INVALIDPARAM},
      {"no scope", m_window, DISCL_NONEXCLUSIVE, DIERR_INVALIDPARAM},
      {"unknown flag", m_window, kForeground | 0x100, DIERR_INVALIDPARAM},
  };
  for (const Case &c : cases)
    EXPECT_EQ(mouse->SetCooperativeLevel(c.window, c.flags), c.expected)
        << c.what;

  // The cooperative window dies: acquiring fails with E_HANDLE.
  HWND other = MakeWindow(kStyleSysMenu, 0, 0, 50, 50);
  ASSERT_EQ(mouse->SetCooperativeLevel(other, kForeground), DI_OK);
  ASSERT_EQ(mouse->Acquire(), DI_OK) << "the new window is foreground";
  DestroyWindow(other);
  DIMOUSESTATE2 state;
  // The first read after the window's death reports the loss, and only the attempt to acquire
  // again reveals the dead window.
  EXPECT_EQ(mouse->GetDeviceState(sizeof(state), &state), DIERR_INPUTLOST);
  EXPECT_EQ(mouse->Acquire(), E_HANDLE);
}

TEST_F(DirectInput, FailedReadsLeaveTheBufferUntouched) {
  ASSERT_EQ(m_input.Initialize(m_window), DI_OK);
  // Larger than the largest size tried, 257, so even a full write would stay inside. The 0xCD
  // filler differs from the 0 and 0x80 that key bytes take, so a stray write would show.
  std::vector<BYTE> buffer(300, 0xCD);
  auto untouched = [&] {
    return std::all_of(buffer.begin(), buffer.end(),
                       [](BYTE b) { return b == 0xCD; });
  };
  // Sizes just around the keyboard's 256, zero, and two near the mouse's 20. 16 is the older
  // structure with four buttons, refused because the format was set for eight.
  struct Case {
    const char *what;
    bool keyboard;
    DWORD size;
  } wrongSizes[] = {{"keyboard 255", true, 255},
                    {"keyboard 257", true, 257},
                    {"keyboard 0", true, 0},
                    {"mouse 16 (DIMOUSESTATE)", false, 16},
                    {"mouse 24", false, 24}};
  for (const auto &c : wrongSizes) {
    IDirectInputDevice8A *device =
        c.keyboard ? m_input.keyboard : m_input.mouse;
    EXPECT_EQ(device->GetDeviceState(c.size, buffer.data()), DIERR_INVALIDPARAM)
        << c.what;
    EXPECT_TRUE(untouched()) << c.what;
  }
  EXPECT_EQ(m_input.keyboard->GetDeviceState(256, nullptr), DIERR_INVALIDPARAM);

  // Losing the focus: DIERR_INPUTLOST once, then DIERR_NOTACQUIRED.
  person().TakeFocus();
  ASSERT_TRUE(RunUntil([&] {
    return m_input.mouse->GetDeviceState(20, buffer.data()) == DIERR_INPUTLOST;
  }));
  EXPECT_TRUE(untouched());
  // Each device reports the loss for itself: the mouse's report in the loop above does not use up
  // the keyboard's.
  EXPECT_EQ(m_input.keyboard->GetDeviceState(256, buffer.data()),
            DIERR_INPUTLOST);
  // Reads each device twice to show that DIERR_NOTACQUIRED repeats until something acquires it
  // again.
  for (IDirectInputDevice8A *device : {m_input.keyboard, m_input.mouse}) {
    const DWORD size = device == m_input.keyboard ? 256 : 20;
    EXPECT_EQ(device->GetDeviceState(size, buffer.data()), DIERR_NOTACQUIRED);
    EXPECT_EQ(device->GetDeviceState(size, buffer.data()), DIERR_NOTACQUIRED);
  }
  EXPECT_TRUE(untouched());
}

TEST_F(DirectInput, StateFollowsThePerson) {
  ASSERT_EQ(m_input.Initialize(m_window), DI_OK);
  BYTE keys[256];
  DIMOUSESTATE2 mouse{};
  // A successful read also clears the movement gathered so far, so tests that poll have to add up
  // what each read returns.
  auto readMouse = [&] {
    return m_input.mouse->GetDeviceState(sizeof(mouse), &mouse) == DI_OK;
  };
  // Let the pointer arrive; a marker key shows when its events are read.
  const TestKey marker{DIK_F12, 0xFFC9 /* XK_F12 */, "F12"};
  person().PointInto(m_window);
  person().Key(marker, true);
  ASSERT_TRUE(RunUntil([&] {
    return m_input.keyboard->GetDeviceState(256, keys) == DI_OK &&
           keys[DIK_F12] == 0x80;
  }));
  person().Key(marker, false);
  ASSERT_TRUE(RunUntil([&] {
    return m_input.keyboard->GetDeviceState(256, keys) == DI_OK &&
           keys[DIK_F12] == 0;
  }));
  // Uses up the movement that brought the pointer into the window, so that the sums below start
  // from zero.
  ASSERT_TRUE(readMouse());

  // Axes add up from one read to the next.
  person().MovePointer(7, 3);
  person().MovePointer(5, -10);
  // The two moves may arrive in one read or in several, so only the total is certain: 7 + 5 = 12
  // and 3 - 10 = -7.
  LONG x = 0, y = 0;
  ASSERT_TRUE(RunUntil([&] {
    if (!readMouse())
      return false;
    x += mouse.lX;
    y += mouse.lY;
    return x == 12 && y == -7;
  }));
  ASSERT_TRUE(readMouse());
  EXPECT_EQ(mouse.lX, 0);
  EXPECT_EQ(mouse.lY, 0);

  // 120 per notch.
  person().Wheel(2);
  person().Wheel(-1);
  LONG z = 0;
  // Two notches one way and one back leave a net 240 - 120 = 120.
  ASSERT_TRUE(RunUntil([&] {
    if (!readMouse())
      return false;
    z += mouse.lZ;
    return z == 120;
  }));

  // X buttons 1, 3, 2, 8 and 9 are buttons 0 to 4.
  const unsigned xButtons[] = {1, 3, 2, 8, 9};
  for (unsigned index = 0; index < 5; ++index) {
    SCOPED_TRACE(index);
    person().Button(xButtons[index], index, true);
    ASSERT_TRUE(RunUntil(
        [&] { return readMouse() && mouse.rgbButtons[index] == 0x80; }));
    // Checks all eight button bytes, including three with no X button here, to catch a press that
    // lands in the wrong place.
    for (unsigned other = 0; other < 8; ++other) {
      if (other != index) {
        EXPECT_EQ(mouse.rgbButtons[other], 0);
      }
    }
    // Released and seen as released before the next round, whose check of the other buttons would
    // fail otherwise.
    person().Button(xButtons[index], index, false);
    ASSERT_TRUE(
        RunUntil([&] { return readMouse() && mouse.rgbButtons[index] == 0; }));
  }
}
