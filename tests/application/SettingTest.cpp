// SettingTest.cpp: option selection by hotkey and digit, the selection's
// store and restore, pending options and the settings text.
#include "application/Setting.h"

#include "tests/application/AppTestSupport.h"

#include "platform/testing.h"

#include <gtest/gtest.h>

namespace {

class CTestSetting : public CSetting {
public:
  // The count is fixed for each object, so valid indices run from 0 to options - 1: 0 to 19 for a
  // and 0 to 3 for b in the fixture.
  explicit CTestSetting(std::uint32_t options) : m_nOptions(options) {}
  std::uint32_t GetOptionCount() const override { return m_nOptions; }
  // Shows just the name and the flag, so the settings text can be compared without regard to which
  // option is selected.
  std::string GetText(bool showAllOptions) const override {
    return GetName() + (showAllOptions ? ": all" : ": one");
  }
  void Apply() override { ++nApplied; }

  int nApplied = 0;

private:
  std::uint32_t m_nOptions;
};

class Settings : public apptest::InputTest {
protected:
  void SetUp() override {
    // The base fixture goes first, since the input manager is then initialized on the window it
    // provides.
    InputTest::SetUp();
    ASSERT_TRUE(m_manager.Initialize(m_window));
    m_settings = std::make_unique<CSettingManager>(&m_manager);
    CInputBinding hotkeyA, hotkeyB;
    hotkeyA.SetSingleSource(&m_manager, MakeKeyboardSource(DIK_A));
    hotkeyB.SetSingleSource(&m_manager, MakeKeyboardSource(DIK_B));
    // The last argument is the visibility test. An empty callable counts as visible, as the
    // settings text further down shows.
    a.Initialize("A", hotkeyA, "a", {});
    b.Initialize("B", hotkeyB, "b", {});
    m_settings->AddSetting(&a);
    m_settings->AddSetting(&b);
    // A null setting must be dropped: the first test finds two settings, not three.
    m_settings->AddSetting(nullptr);
  }
  // One frame with the keys changed as given.
  void Frame(std::initializer_list<std::pair<unsigned, bool>> keys = {}) {
    for (auto [key, down] : keys)
      platform::testing::QueueKey(key, down);
    // The order matters: the input manager takes in the queued keys first, then the settings test
    // their bindings against that new state. Reversed, a key would act one frame late.
    m_manager.Update();
    m_settings->Update();
  }

  // Declared before m_settings and so destroyed after it, because the setting manager keeps plain
  // pointers to both.
  CTestSetting a{20}, b{4};
  std::unique_ptr<CSettingManager> m_settings;
};

TEST_F(Settings, HotkeyAndDigitSelect) {
  ASSERT_EQ(m_settings->GetSettings().size(), 2u);
  Frame({{DIK_A, true}});
  // A is still held from the frame before, since a frame changes just the keys it lists. Digit 3
  // means index 3 - 1 = 2.
  Frame({{DIK_3, true}});
  EXPECT_EQ(a.GetSelectedOptionIndex(), 2);
  EXPECT_EQ(a.GetActiveOptionIndex(), 2);
  EXPECT_EQ(a.nApplied, 1);
  EXPECT_EQ(b.GetSelectedOptionIndex(), 0);

  // The digit stays held: nothing more is selected.
  a.SetSelectedOptionIndex(7);
  // The 7 set by hand serves as a marker: if the held digit were taken as a new press, the index
  // would fall back to 2.
  Frame();
  EXPECT_EQ(a.GetSelectedOptionIndex(), 7);

  // Left Shift adds 10.
  Frame({{DIK_3, false}, {DIK_LSHIFT, true}});
  // Digit 3 was released in the frame before, so this is a fresh press: 3 - 1 + 10 = 12, which
  // lies within a's 20 options.
  Frame({{DIK_3, true}});
  EXPECT_EQ(a.GetSelectedOptionIndex(), 12);
  EXPECT_EQ(a.GetActiveOptionIndex(), 12);

  // 1 and 5 together: the first digit binding wins.
  Frame({{DIK_3, false}, {DIK_LSHIFT, false}});
  Frame({{DIK_1, true}, {DIK_5, true}});
  EXPECT_EQ(a.GetSelectedOptionIndex(), 0);

  // Both hotkeys held: both get the index; 4 of 4 options is ignored.
  Frame({{DIK_1, false}, {DIK_5, false}, {DIK_B, true}});
  // Digit 5 gives index 4. It is in range for a, while b ends at index 3 and keeps its 0.
  Frame({{DIK_5, true}});
  EXPECT_EQ(a.GetSelectedOptionIndex(), 4);
  EXPECT_EQ(b.GetSelectedOptionIndex(), 0);
  EXPECT_EQ(b.GetActiveOptionIndex(), 0);
  Frame({{DIK_5, false}});
  // Digit 4 gives index 3, the last one b has, so the limit itself is still accepted.
  Frame({{DIK_4, true}});
  EXPECT_EQ(b.GetSelectedOptionIndex(), 3);
}

TEST_F(Settings, NoHotkeyNoSelectionAndAnUnboundManagerNeverSelects) {
  Frame({{DIK_3, true}});
  EXPECT_EQ(a.GetSelectedOptionIndex(), 0);
  // Built without an input manager, it has nothing to make digit bindings from, so no key can
  // reach the setting it shares with m_settings.
  CSettingManager unbound;
  unbound.AddSetting(&a);
  EXPECT_TRUE(unbound.GetDigitBindings().empty());
  Frame({{DIK_A, true}, {DIK_3, false}});
  // The frame is spelled out here because Frame() would also update m_settings, which is bound and
  // would select index 2 in a.
  platform::testing::QueueKey(DIK_3, true);
  m_manager.Update();
  unbound.Update();
  EXPECT_EQ(a.GetSelectedOptionIndex(), 0);
}

TEST_F(Settings, SelectionOutOfRangeChangesNothing) {
  EXPECT_FALSE(m_settings->SelectOption(b, 4, true));
  EXPECT_FALSE(b.SelectOption(4, true));
  // The cast gives 4294967295. The comparison has to stay unsigned: taken as a signed -1, the
  // index would pass a check against the count alone.
  EXPECT_FALSE(b.SelectOption(static_cast<std::uint32_t>(-1), true));
  EXPECT_EQ(b.GetSelectedOptionIndex(), 0);
  EXPECT_EQ(b.GetActiveOptionIndex(), 0);
  EXPECT_EQ(b.nApplied, 0);
  // The active option again: true, nothing applied.
  EXPECT_TRUE(b.SelectOption(0, true));
  EXPECT_EQ(b.nApplied, 0);
}

TEST_F(Settings, StoreAndRestoreTheSelection) {
  // The values follow the order in which the settings were added, a first. The false stores them
  // without calling Apply().
  EXPECT_TRUE(m_settings->SetCurrentOptionIndices({5, 3}, false));
  EXPECT_EQ(m_settings->GetCurrentOptionIndices(),
            (std::vector<std::int32_t>{5, 3}));
  EXPECT_EQ(a.nApplied, 0);

  EXPECT_FALSE(m_settings->SetCurrentOptionIndices({1, 1, 1}, true));
  EXPECT_FALSE(m_settings->SetCurrentOptionIndices({1}, true));
  // The 1 would suit a, but 4 is out of range for b. Since a still holds 5 afterwards, the whole
  // list must be checked before the first value is set.
  EXPECT_FALSE(m_settings->SetCurrentOptionIndices({1, 4}, true));
  EXPECT_EQ(m_settings->GetCurrentOptionIndices(),
            (std::vector<std::int32_t>{5, 3}));

  // A -1 leaves its setting as it is: a stays at 5 and is not applied, while b goes from 3 to 2
  // and is applied once.
  EXPECT_TRUE(m_settings->SetCurrentOptionIndices({-1, 2}, true));
  EXPECT_EQ(m_settings->GetCurrentOptionIndices(),
            (std::vector<std::int32_t>{5, 2}));
  EXPECT_EQ(a.nApplied, 0);
  EXPECT_EQ(b.nApplied, 1);
}

TEST_F(Settings, PendingOptionsBecomeActive) {
  a.SetSelectedOptionIndex(6);
  b.SetSelectedOptionIndex(9); // beyond its 4 options
  // SetSelectedOptionIndex() takes any number, so the range is checked here: a's 6 becomes active,
  // b's 9 does not. With false, Apply() is not called.
  m_settings->ApplyPendingOptions(false);
  EXPECT_EQ(a.GetActiveOptionIndex(), 6);
  EXPECT_EQ(a.nApplied, 0);
  EXPECT_EQ(b.GetActiveOptionIndex(), 0);
  a.SetSelectedOptionIndex(7);
  m_settings->ApplyPendingOptions(true);
  EXPECT_EQ(a.GetActiveOptionIndex(), 7);
  EXPECT_EQ(a.nApplied, 1);
  // The active index of a already equals the selected one, so nothing is pending for it and the
  // count stays at 1.
  m_settings->ApplyPendingOptions(true);
  EXPECT_EQ(a.nApplied, 1);
}

TEST_F(Settings, HiddenSettingsWriteNoLine) {
  bool visible = true;
  CTestSetting hidden(2);
  // The variable is captured by reference, so changing it below hides the setting at the next
  // query without another Initialize().
  hidden.Initialize("H", CInputBinding(), "h", [&] { return visible; });
  m_settings->AddSetting(&hidden);
  EXPECT_EQ(m_settings->GetSettingsText(false), "A: one\nB: one\nH: one\n");
  visible = false;
  EXPECT_EQ(m_settings->GetSettingsText(true), "A: all\nB: all\n");
  // The list is also emptied because hidden is a local object: it is destroyed before m_settings,
  // which would otherwise keep a pointer to it.
  m_settings->ClearSettingList();
  EXPECT_EQ(m_settings->GetSettingsText(true), "");
  EXPECT_TRUE(m_settings->GetCurrentOptionIndices().empty());
}

TEST_F(Settings, BindingTestModesFrameByFrame) {
  CInputBinding binding;
  binding.pInputManager = &m_manager;
  binding.aSources[0] = MakeKeyboardSource(DIK_J);
  binding.aSources[1] = MakeKeyboardSource(DIK_K);
  binding.aSources[2] = MakeKeyboardSource(DIK_L); // not in use
  // The count decides how many sources are looked at. With 2, the L in the third slot is ignored,
  // which the last row of the table checks.
  binding.nSourceCount = 2;
  struct Frame {
    std::vector<std::pair<unsigned, bool>> keys;
    bool expected[4]; // held, held before, pressed, released
  } frames[] = {
      {{{DIK_K, true}}, {true, false, true, false}},
      {{}, {true, true, false, false}},
      {{{DIK_K, false}}, {false, false, false, true}},
      {{}, {false, false, false, false}},
      {{{DIK_L, true}}, {false, false, false, false}},
  };
  int number = 0;
  // The rows depend on each other: a key keeps its state until a later row changes it. The second
  // row lists no key, yet K is still held there and no longer counts as pressed.
  for (const Frame &frame : frames) {
    for (auto [key, down] : frame.keys)
      platform::testing::QueueKey(key, down);
    m_manager.Update();
    for (int mode = 0; mode != 4; ++mode)
      EXPECT_EQ(binding.Test(mode), frame.expected[mode])
          << "frame " << number << " mode " << mode;
    // Mode numbers outside 0 to 3 give false, also in the frames where K is held.
    EXPECT_FALSE(binding.Test(4));
    EXPECT_FALSE(binding.Test(-1));
    ++number;
  }
}

TEST(InputBinding, WithoutAManagerNothingIsActive) {
  // Without a manager every mode is false.
  CInputBinding unbound;
  // With one source in use, the false results come from the missing manager and not from an empty
  // source list.
  unbound.nSourceCount = 1;
  for (int mode = 0; mode != 4; ++mode)
    EXPECT_FALSE(unbound.Test(mode));
}

} // namespace
