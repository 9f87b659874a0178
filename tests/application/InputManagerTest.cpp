// InputManagerTest.cpp: keys, buttons and mouse axes frame by frame, the
// failures of the initialisation, the release of devices that others still
// hold, and a focus loss.
#include "application/InputManager.h"

#include "tests/application/AppTestSupport.h"

#include "platform/testing.h"

#include <gtest/gtest.h>

namespace {

// Drives the input manager through the testing API: a test queues events, calls Update and
// compares the value after that update with the value of the update before. The fixture supplies
// the window and m_manager but does not initialise the manager, so tests that use it call
// Initialize first. Later cases cover focus changes, failing device calls and devices that outlive
// the manager, checked through the log and the list of live devices.
class InputManager : public apptest::InputTest {};

TEST_F(InputManager, KeysButtonsAndAxesFrameByFrame) {
  ASSERT_TRUE(m_manager.Initialize(m_window));
  const SInputSource key = MakeKeyboardSource(DIK_A);
  platform::testing::QueueKey(DIK_A, true);
  // The queued press shows after this update as value 1 with previous 0, which is how a fresh
  // press is told from a held key.
  m_manager.Update();
  EXPECT_EQ(m_manager.GetValue(key), 1.0f);
  EXPECT_EQ(m_manager.GetPreviousValue(key), 0.0f);
  // Nothing was queued, so the key stays down and the previous value catches up: 1 and 1 mean
  // held.
  m_manager.Update();
  EXPECT_EQ(m_manager.GetValue(key), 1.0f);
  EXPECT_EQ(m_manager.GetPreviousValue(key), 1.0f);
  platform::testing::QueueKey(DIK_A, false);
  m_manager.Update();
  EXPECT_EQ(m_manager.GetValue(key), 0.0f);
  EXPECT_EQ(m_manager.GetPreviousValue(key), 1.0f);

  // Motion is scaled by a thousandth and split by sign. The -250 reads as 0.25 from the source
  // with third argument 1 and as 0 from the one with 0, while the 40 on the other axis reads as
  // 0.04 with 0.
  platform::testing::QueuePointerMotion(-250, 40);
  platform::testing::QueueButton(1, true);
  m_manager.Update();
  EXPECT_FLOAT_EQ(m_manager.GetValue(MakeMouseSource(1, 0, 1)), 0.25f);
  EXPECT_EQ(m_manager.GetValue(MakeMouseSource(1, 0, 0)), 0.0f);
  EXPECT_FLOAT_EQ(m_manager.GetValue(MakeMouseSource(1, 1, 0)), 0.04f);
  EXPECT_EQ(m_manager.GetValue(MakeMouseSource(1, 1, 2)), 0.0f);
  EXPECT_EQ(m_manager.GetValue(MakeMouseSource(0, 1)), 1.0f);

  // Out of range, and the sources nothing reads.
  platform::testing::QueueKey(DIK_A, true);
  m_manager.Update();
  // One past the last of the 256 key states, which has to read as idle.
  SInputSource wide = MakeKeyboardSource(256);
  EXPECT_EQ(m_manager.GetValue(wide), 0.0f);
  EXPECT_EQ(m_manager.GetValue(MakeMouseSource(0, 8)), 0.0f);
  EXPECT_EQ(m_manager.GetValue(MakeMouseSource(1, 3)), 0.0f);
  EXPECT_EQ(m_manager.GetValue(MakeMouseSource(2, 0)), 0.0f);
  // Built for the key that is held down at this point, so the zeros below come from the changed
  // Kind and not from an idle key.
  SInputSource controller = MakeKeyboardSource(DIK_A);
  controller.Kind = 2;
  EXPECT_EQ(m_manager.GetValue(controller), 0.0f);
  controller.Kind = 7;
  EXPECT_EQ(m_manager.GetValue(controller), 0.0f);
}

// A key pressed and released between two reads counts as one press at the
// next read; a held key, repeats and all, reads as before.
TEST_F(InputManager, ATapBetweenTwoReadsCountsAsOnePress) {
  ASSERT_TRUE(m_manager.Initialize(m_window));
  const SInputSource key = MakeKeyboardSource(DIK_F5);
  // Sets a first read with the key up, so that the tap falls wholly between two reads.
  m_manager.Update();
  platform::testing::QueueKey(DIK_F5, true);
  platform::testing::QueueKey(DIK_F5, false);
  // The key is already up again by now, so its present state alone would miss the tap. The press
  // is expected here and the release one update later, which gives the reader both changes.
  m_manager.Update();
  EXPECT_EQ(m_manager.GetValue(key), 1.0f);
  EXPECT_EQ(m_manager.GetPreviousValue(key), 0.0f);
  m_manager.Update();
  EXPECT_EQ(m_manager.GetValue(key), 0.0f);
  EXPECT_EQ(m_manager.GetPreviousValue(key), 1.0f);
  m_manager.Update();
  EXPECT_EQ(m_manager.GetValue(key), 0.0f);
  EXPECT_EQ(m_manager.GetPreviousValue(key), 0.0f);

  // Held across reads with the keyboard's repeats, then released between
  // two reads: the release shows at the next read.
  const SInputSource held = MakeKeyboardSource(DIK_UP);
  platform::testing::QueueKey(DIK_UP, true);
  m_manager.Update();
  EXPECT_EQ(m_manager.GetValue(held), 1.0f);
  // A repeat is another down event without a release. The previous value has to stay 1, or a held
  // key would look freshly pressed.
  platform::testing::QueueKey(DIK_UP, true);
  m_manager.Update();
  EXPECT_EQ(m_manager.GetValue(held), 1.0f);
  EXPECT_EQ(m_manager.GetPreviousValue(held), 1.0f);
  // These are the same two events as in the tap above, but the key was already down at the last
  // read. It must therefore read 0 now and not count as a new press.
  platform::testing::QueueKey(DIK_UP, true);
  platform::testing::QueueKey(DIK_UP, false);
  m_manager.Update();
  EXPECT_EQ(m_manager.GetValue(held), 0.0f);

  // A tap while the window is in the background never reaches the program,
  // not even once it is back.
  platform::testing::QueueFocus(nullptr);
  // Lets the manager meet the focus loss before the tap is queued.
  m_manager.Update();
  platform::testing::QueueKey(DIK_F5, true);
  platform::testing::QueueKey(DIK_F5, false);
  m_manager.Update();
  platform::testing::QueueFocus(m_window);
  // After two updates, the value and the previous value together cover both reads since the focus
  // came back, so a late tap would show in one of them.
  m_manager.Update();
  m_manager.Update();
  EXPECT_EQ(m_manager.GetValue(key), 0.0f);
  EXPECT_EQ(m_manager.GetPreviousValue(key), 0.0f);
}

TEST_F(InputManager, AFocusLossKeepsKeysAndStopsTheMouse) {
  ASSERT_TRUE(m_manager.Initialize(m_window));
  platform::testing::QueueKey(DIK_W, true);
  platform::testing::QueuePointerMotion(300, 0);
  m_manager.Update();
  const SInputSource key = MakeKeyboardSource(DIK_W);
  ASSERT_EQ(m_manager.GetValue(key), 1.0f);
  ASSERT_FLOAT_EQ(m_manager.GetValue(MakeMouseSource(1, 0)), 0.3f);

  platform::testing::QueueFocus(nullptr);
  // Two updates are needed for the previous mouse value: after one it would still be the 0.3 read
  // before the loss. The key keeps its 1 because no release was queued.
  m_manager.Update();
  m_manager.Update();
  EXPECT_EQ(m_manager.GetValue(key), 1.0f);
  EXPECT_EQ(m_manager.GetValue(MakeMouseSource(1, 0)), 0.0f);
  EXPECT_EQ(m_manager.GetPreviousValue(MakeMouseSource(1, 0)), 0.0f);

  // Back in the foreground the devices are acquired again.
  platform::testing::QueueFocus(m_window);
  // Queued after the focus returns, so the reacquired keyboard can deliver it. The value is
  // checked only after the second update, which leaves one for acquiring the devices.
  platform::testing::QueueKey(DIK_W, false);
  m_manager.Update();
  m_manager.Update();
  EXPECT_EQ(m_manager.GetValue(key), 0.0f);
}

TEST_F(InputManager, EachInitializeFailureLogsAndReleases) {
  const std::string keyboardMade =
      "The keyboard has been initialized successfully.\n";
  struct Case {
    const char *kind;
    // How many matching calls succeed before one fails. The keyboard is set up before the mouse,
    // so 0 hits the keyboard's call and 1 lets that pass and hits the mouse's.
    unsigned after;
    std::string text;
    std::size_t devicesLeft; // before Release
  } cases[] = {
      {"DirectInput8Create", 0,
       "Failed to create a DirectInput object. Probably DirectInput 8.1 or "
       "higher is not installed correctly.\nPlease obtain DirectX 8.1 or "
       "higher from Microsoft, install it and try again.",
       0},
      {"IDirectInput8A::CreateDevice", 0,
       "Failed to create an input object for the keyboard. Make sure that "
       "the keyboard is plugged correctly, that the driver is installed and "
       "that the application can access it and try again.",
       0},
      {"IDirectInputDevice8A::SetCooperativeLevel", 0,
       "Failed to set the right cooperative level for the keyboard device.", 0},
      {"IDirectInputDevice8A::SetDataFormat", 0,
       "Failed to set the right data format for the keyboard device.", 0},
      {"IDirectInput8A::CreateDevice", 1,
       "Failed to create an input object for the mouse. Make sure that the "
       "mouse is plugged correctly, that the driver is installed and that "
       "the application can access it and try again.",
       0},
      {"IDirectInputDevice8A::SetCooperativeLevel", 1,
       "Failed to set the right cooperative level for the mouse device.", 0},
      {"IDirectInputDevice8A::SetDataFormat", 1,
       "Failed to set the right data format for the mouse device.", 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    // The log runs on through all cases, so only the lines from this index onwards belong to the
    // present one.
    const std::size_t lines = Log().Messages().size();
    platform::testing::FailNextCall(c.kind, E_FAIL, c.after);
    // A new manager for each case, so nothing from the last failed attempt carries over.
    CInputManager manager;
    EXPECT_FALSE(manager.Initialize(m_window));
    std::string logged;
    const auto messages = Log().Messages();
    for (std::size_t i = lines; i < messages.size(); ++i)
      logged += messages[i] + "\n";
    const std::string error = "** Error: " + c.text + "\n";
    // When the mouse fails, the keyboard is already complete and its success line comes before the
    // error; when the keyboard fails, the error stands alone.
    EXPECT_EQ(logged, (c.after ? keyboardMade : std::string()) + error);
    // Checked before Release: the failed Initialize itself must have let go of the devices it
    // made, including a finished keyboard. Release afterwards must cope with a manager that holds
    // nothing.
    EXPECT_EQ(platform::testing::InputDevices().size(), c.devicesLeft);
    manager.Release();
    EXPECT_TRUE(platform::testing::InputDevices().empty());
    platform::testing::ClearInjectedFailures();
  }
}

TEST_F(InputManager, ReleaseLeavesOtherOwnersTheirReferences) {
  ASSERT_TRUE(m_manager.Initialize(m_window));
  IDirectInputDevice8A *keyboard = m_manager.GetKeyboardDevice();
  ASSERT_TRUE(keyboard);
  // Stands for another owner of the device. It has to be taken before Release, after which the
  // manager no longer hands out the pointer.
  keyboard->AddRef();
  const std::size_t lines = Log().Messages().size();
  m_manager.Release();
  const auto messages = Log().Messages();
  // Exactly two lines: the warning about the keyboard and the closing message, which is logged
  // even after a warning. The mouse has no other owner and adds none.
  ASSERT_EQ(messages.size(), lines + 2);
  EXPECT_EQ(messages[lines],
            "* Warning: The input manager has detected that there are still "
            "references to the keyboard device, although it is being "
            "released now. There may be memory leaks.");
  EXPECT_EQ(messages[lines + 1], "The input manager has deinitialized all "
                                 "input devices successfully.");
  EXPECT_EQ(m_manager.GetKeyboardDevice(), nullptr);
  // The other owner's reference still works, and is the last one.
  BYTE keys[256];
  EXPECT_EQ(keyboard->GetDeviceState(sizeof(keys), keys), DI_OK);
  // The mouse is gone and only the keyboard lives on through the extra reference.
  EXPECT_EQ(platform::testing::InputDevices().size(), 1u);
  // Release returns the count that remains, so 0 shows that the manager gave up its own reference
  // and left this one alone.
  EXPECT_EQ(keyboard->Release(), 0u);
  EXPECT_TRUE(platform::testing::InputDevices().empty());
  // A second Release finds nothing to release.
  m_manager.Release();
}

} // namespace
