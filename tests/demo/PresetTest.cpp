// PresetTest.cpp: preset prescriptions, applying presets, their fall-back to
// "Custom", and hotkey selection through the headless keyboard.
#include "demo/GloamviewSettingManager.h"

#include "tests/application/AppTestSupport.h"

#include "platform/testing.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using Indices = CGloamviewSettingManager::OptionIndices;

// One option index per setting, in the order of the manager's list, with -1 asking for no option.
// The entries at positions 5, 8, 9, 12 and 13 (5, 1, 2, 1 and 6) are just what option 7 of the
// hard shadow preset prescribes, and position 3 selects that option. Keep them in step, since
// several tests start from a preset that its settings agree with.
const Indices kPresetDefaults = {0, 3, 0, 7, -1, 5, 0, 2, 1, 2, 3, 1,
                                 1, 6, 1, 0, 1,  0, 2, 4, 4, 0, 3, 0};

// Positions of the three preset settings in the same list. The tests read them to see whether a
// preset is still selected or was released, which shows as index 0.
constexpr std::size_t kHard = 3, kSoft = 4, kSingle = 14;

// The defaults as selected: the soft shadow preset without a default stays
// at "Custom".
Indices SelectedDefaults() {
  Indices indices = kPresetDefaults;
  // An entry of -1 reads back as 0, so lists returned by the manager are compared with this copy
  // and not with kPresetDefaults itself.
  indices[kSoft] = 0;
  return indices;
}

// List positions of the other settings the tests read.
constexpr std::size_t kEnvironment = 2, kTechnique = 5, kQuantization = 8,
                      kAntialiasing = 9, kKernel = 10, kInterpolation = 11,
                      kDepthBias = 12, kMomentBias = 13, kThreadGroup = 20;

// Builds the expected form of a prescription: 24 entries, with -1 wherever the preset leaves a
// setting alone. Prescribed({{0, 3}}) is a 3 followed by twenty-three entries of -1.
Indices Prescribed(
    std::initializer_list<std::pair<std::size_t, std::int32_t>> entries) {
  Indices indices(24, -1);
  for (auto [position, index] : entries)
    indices[position] = index;
  return indices;
}

// Starts the tests from the default indices on a manager built with null arguments. No keyboard is
// attached, so these tests change settings by calling SelectOption directly.
class Presets : public apptest::HeadlessTest {
protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    // Passing false stores the indices as they are, without applying or releasing presets. A fatal
    // failure in SetUp keeps the test body from running on a wrong starting state.
    ASSERT_TRUE(m.SetCurrentOptionIndices(kPresetDefaults, false));
  }
  std::int32_t At(std::size_t position) {
    return m.GetCurrentOptionIndices()[position];
  }

  CGloamviewSettingManager m{nullptr, nullptr};
};

TEST_F(Presets, PrescriptionsBecomeOptionIndices) {
  // Option 0 of each preset is "Custom", whose list is -1 throughout. Selecting it therefore has
  // nothing to apply.
  EXPECT_EQ(m.HardShadowPreset.GetOptionValue(0), Indices(24, -1));
  EXPECT_EQ(m.SoftShadowPreset.GetOptionValue(0), Indices(24, -1));
  EXPECT_EQ(m.SingleScatteringPreset.GetOptionValue(0), Indices(24, -1));
  EXPECT_EQ(m.HardShadowPreset.GetOptionValue(1),
            Prescribed({{5, 0}, {8, 1}, {9, 0}, {12, 4}}));
  // This is the default hard shadow option. Unlike option 1 above, it also prescribes a moment
  // bias, at position 13.
  EXPECT_EQ(m.HardShadowPreset.GetOptionValue(7),
            Prescribed({{5, 5}, {8, 1}, {9, 2}, {12, 1}, {13, 6}}));
  EXPECT_EQ(m.SoftShadowPreset.GetOptionValue(3), Prescribed({{5, 8},
                                                              {8, 3},
                                                              {9, 2},
                                                              {10, 6},
                                                              {11, 1},
                                                              {12, 1},
                                                              {13, 1},
                                                              {20, 4}}));
  EXPECT_EQ(m.SingleScatteringPreset.GetOptionValue(4), Prescribed({{5, 1},
                                                                    {8, 1},
                                                                    {9, 0},
                                                                    {12, 4},
                                                                    {15, 7},
                                                                    {16, 1},
                                                                    {18, 8},
                                                                    {20, 4}}));
  // Every prescription is found, and none names a preset.
  for (const CTypedSetting<Indices> *preset :
       {&m.HardShadowPreset, &m.SoftShadowPreset, &m.SingleScatteringPreset})
    for (const auto &option : preset->GetOptions()) {
      // Fatal, because the checks below index up to position 14 and need the full list.
      ASSERT_EQ(option.Value.size(), 24u);
      // If a preset prescribed an option for a preset setting, applying one would select or
      // release another through its own list.
      EXPECT_EQ(option.Value[kHard], -1);
      EXPECT_EQ(option.Value[kSoft], -1);
      EXPECT_EQ(option.Value[kSingle], -1);
    }
  EXPECT_TRUE(Log().Messages().empty());
}

// Ties the numbers in kPresetDefaults to option texts, so that inserting or reordering preset
// options shows up here and does not silently change what the defaults mean.
TEST_F(Presets, DefaultPresetOptions) {
  EXPECT_EQ(m.HardShadowPreset.GetOptions()[kPresetDefaults[kHard]].Text,
            "Hamburger 4 moments (16 bit)");
  // There is no text to look up for the soft shadow preset, as -1 is not a valid position in its
  // options.
  EXPECT_EQ(kPresetDefaults[kSoft], -1);
  EXPECT_EQ(
      m.SingleScatteringPreset.GetOptions()[kPresetDefaults[kSingle]].Text,
      "No scattering");
}

TEST_F(Presets, ApplyingVarianceSoftReleasesTheOtherPresets) {
  // Option 3 prescribes technique 8, while the defaults have technique 5 under the hard shadow and
  // single scattering presets. Both presets are contradicted and fall back to 0, but the soft
  // preset being applied stays selected.
  ASSERT_TRUE(m.SelectOption(m.SoftShadowPreset, 3, true));
  EXPECT_EQ(At(kSoft), 3);
  // The listed index and the active index are read through different calls, so both are checked
  // for the applied and for the released preset.
  EXPECT_EQ(m.SoftShadowPreset.GetActiveOptionIndex(), 3);
  EXPECT_EQ(At(kHard), 0);
  EXPECT_EQ(m.HardShadowPreset.GetActiveOptionIndex(), 0);
  EXPECT_EQ(At(kSingle), 0);
  // The prescribed settings took their options, as selected and active.
  EXPECT_EQ(m.ShadowTechnique.GetCurrentValue(), ORVSMT_VARIANCE_SOFT);
  EXPECT_EQ(m.ShadowMapQuantization.GetCurrentValue(), ORVSMBD_32_BIT_UINT);
  EXPECT_EQ(m.KernelSize.GetCurrentValue(), 27u);
  EXPECT_EQ(m.MomentBias.GetCurrentValue(), 1e-6f);
  EXPECT_EQ(m.ThreadGroupSize.GetCurrentValue(), 16u);
  EXPECT_EQ(At(kTechnique), 8);
  EXPECT_EQ(At(kKernel), 6);
  EXPECT_EQ(At(kInterpolation), 1);
  // Settings it does not prescribe keep their options.
  EXPECT_EQ(At(kEnvironment), 0);
  // Position 7 has no entry in the prescription, so it keeps the default 2.
  EXPECT_EQ(At(7), 2);
}

TEST_F(Presets, CustomOrTheCurrentOptionAppliesNothing) {
  // "Custom" prescribes nothing.
  ASSERT_TRUE(m.SelectOption(m.HardShadowPreset, 0, true));
  Indices expected = SelectedDefaults();
  // The whole list is compared, so a change to a setting other than the preset would fail too.
  expected[kHard] = 0;
  EXPECT_EQ(m.GetCurrentOptionIndices(), expected);

  // The current option again is not applied: the technique stays changed.
  ASSERT_TRUE(m.SelectOption(m.HardShadowPreset, 7, true));
  // Going from "Custom" to option 7 does apply it, but the settings already have the prescribed
  // options, which gives the default list again.
  EXPECT_EQ(m.GetCurrentOptionIndices(), SelectedDefaults());
  // With false the technique moves to 0 and the hard shadow preset stays at 7, although the two
  // now disagree. That disagreement is what makes a second application visible: it would set the
  // technique back to 5.
  ASSERT_TRUE(m.SelectOption(m.ShadowTechnique, 0, false));
  ASSERT_TRUE(m.SelectOption(m.HardShadowPreset, 7, true));
  EXPECT_EQ(At(kTechnique), 0);
  EXPECT_EQ(At(kHard), 7);
}

TEST_F(Presets, UnprescribedChangesAndStoredIndicesReleaseNothing) {
  // Neither the hard shadow nor the single scattering preset selected here prescribes the
  // environment or the light size, so changing them contradicts nothing.
  ASSERT_TRUE(m.SelectOption(m.Environment, 2, true));
  ASSERT_TRUE(m.SelectOption(m.LightSize, 9, true));
  EXPECT_EQ(At(kHard), 7);
  EXPECT_EQ(At(kSingle), 1);

  // Option 7 prescribes technique 5 and depth bias 1, and this list has 0 and 4. Stored indices
  // must come back exactly as given, so the preset stays selected despite both differences.
  Indices stored = SelectedDefaults();
  stored[kTechnique] = 0;
  stored[kDepthBias] = 4;
  ASSERT_TRUE(m.SetCurrentOptionIndices(stored, false));
  EXPECT_EQ(m.GetCurrentOptionIndices(), stored);
  EXPECT_EQ(m.HardShadowPreset.GetActiveOptionIndex(), 7);

  // A setting outside the list releases nothing either.
  CTypedSetting<float> stranger;
  // This setting belongs to no manager, yet SelectOption accepts it and reports success.
  stranger.AddOption("x", 1.0f);
  EXPECT_TRUE(m.SelectOption(stranger, 0, true));
  EXPECT_EQ(At(kHard), 7);
}

TEST_F(Presets, ReleaseComesBeforeTheRangeCheck) {
  // Option 10 of the shadow technique does not exist, yet it contradicts
  // the hard shadow preset's technique.
  EXPECT_FALSE(m.SelectOption(m.ShadowTechnique, 10, true));
  EXPECT_EQ(At(kTechnique), 5);
  EXPECT_EQ(At(kHard), 0);
  EXPECT_EQ(At(kSingle), 0);
  // Without applying, nothing is released.
  ASSERT_TRUE(m.SelectOption(m.HardShadowPreset, 7, false));
  // Option 12 is out of range as well, but with false the release step is skipped and the preset
  // keeps its index.
  EXPECT_FALSE(m.SelectOption(m.DepthBias, 12, false));
  EXPECT_EQ(At(kHard), 7);
}

TEST_F(Presets, AnUnavailablePrescriptionIsLoggedAndStopsTheLookup) {
  // A second manager serves as the carrier of a prescription: the settings given a single value
  // are the prescribed ones, and the rest stay at -1 in the result.
  CGloamviewSettingManager prescription;
  prescription.Submenu.SetSingleValue(ORVHS_ALL);
  prescription.ShadowTechnique.SetSingleValue(ORVSMT_PCF_POISSON);
  prescription.DepthBias.SetSingleValue(0.005f);
  prescription.LightSize.SetSingleValue(LightSizeAngle(9));
  // The lookup follows the list order. Position 0 is found as option 3, the technique at position
  // 5 has no matching option, and the depth bias and light size after it are not looked up. What
  // was found before the stop is kept.
  EXPECT_EQ(m.GetPrescribedOptionIndices(prescription), Prescribed({{0, 3}}));
  EXPECT_EQ(LogText(),
            "* Warning: Failed to apply a preset for the setting Shadow "
            "technique.\n"
            "Reason: The prescribed value is not available as an option.\n\n");

  // Without the bad value the later ones are found.
  CGloamviewSettingManager good;
  good.DepthBias.SetSingleValue(0.005f);
  good.LightSize.SetSingleValue(LightSizeAngle(9));
  good.ScatteringOverestimationWeight.SetSingleValue(0.5f);
  EXPECT_EQ(m.GetPrescribedOptionIndices(good),
            Prescribed({{kDepthBias, 4}, {19, 4}, {22, 9}}));
}

// Runs the manager on a real input manager fed with queued keys. A hotkey is held and a digit
// pressed, where digit n asks for option n - 1.
class PresetHotkeys : public apptest::InputTest {
protected:
  void SetUp() override {
    InputTest::SetUp();
    ASSERT_TRUE(m_manager.Initialize(m_window));
    // The settings receive a pointer to the input manager, so it is initialized first.
    settings = std::make_unique<CGloamviewSettingManager>(&m_manager, nullptr);
    ASSERT_TRUE(settings->SetCurrentOptionIndices(kPresetDefaults, false));
  }
  void TearDown() override {
    // Destroyed before the base class tears down, because the settings were given the address of
    // m_manager.
    settings.reset();
    InputTest::TearDown();
  }
  // One frame with the keys changed as given.
  void Frame(std::initializer_list<std::pair<unsigned, bool>> keys = {}) {
    for (auto [key, down] : keys)
      platform::testing::QueueKey(key, down);
    // The input manager takes in the queued keys before the settings look at them. In the other
    // order a key press would act one frame late. Keys stay down across frames until an entry with
    // false releases them.
    m_manager.Update();
    settings->Update();
  }
  std::int32_t At(std::size_t position) {
    return settings->GetCurrentOptionIndices()[position];
  }

  std::unique_ptr<CGloamviewSettingManager> settings;
};

TEST_F(PresetHotkeys, TAndSixSelectsHamburger) {
  // Moves the technique away from 5 without releasing presets, so that the hotkey has a change to
  // make.
  ASSERT_TRUE(settings->SelectOption(settings->ShadowTechnique, 0, false));
  Frame({{DIK_T, true}});
  Frame({{DIK_6, true}});
  EXPECT_EQ(At(kTechnique), 5);
  EXPECT_EQ(settings->ShadowTechnique.GetCurrentValue(),
            ORVSMT_HAMBURGER_4_MOMENTS);
  // Five agrees with both presets that prescribe a technique.
  EXPECT_EQ(At(kHard), 7);
  EXPECT_EQ(At(kSingle), 1);
}

TEST_F(PresetHotkeys, PcssReleasesBothAndHamburgerDoesNotRestoreThem) {
  Frame({{DIK_T, true}});
  Frame({{DIK_8, true}});
  EXPECT_EQ(settings->ShadowTechnique.GetCurrentValue(), ORVSMT_PCSS);
  EXPECT_EQ(At(kHard), 0);
  EXPECT_EQ(At(kSingle), 0);
  // T stays down while 8 is let go, so the next digit again goes to the shadow technique.
  Frame({{DIK_8, false}});
  Frame({{DIK_6, true}});
  EXPECT_EQ(At(kTechnique), 5);
  // A released preset stays at "Custom" even when the technique matches it again. Only selecting
  // the preset itself brings it back.
  EXPECT_EQ(At(kHard), 0);
  EXPECT_EQ(At(kSingle), 0);
}

TEST_F(PresetHotkeys, ShiftAndOneChangesNothingButReleasesPresets) {
  // Selected without being applied, so that all three presets are away from 0 and the technique is
  // still 5 before the keys are pressed.
  ASSERT_TRUE(settings->SelectOption(settings->SoftShadowPreset, 1, false));
  Frame({{DIK_T, true}, {DIK_LSHIFT, true}});
  Frame({{DIK_1, true}});
  // Without Shift, 1 would select option 0. Here the result is that of an option out of range: the
  // technique keeps its index while the presets are released.
  EXPECT_EQ(At(kTechnique), 5);
  EXPECT_EQ(At(kHard), 0);
  EXPECT_EQ(At(kSingle), 0);
  EXPECT_EQ(At(kSoft), 0);
}

TEST_F(PresetHotkeys, TwoHotkeysOneDigit) {
  // Both hotkeys are held when 3 arrives, and one update serves both settings with option 2.
  Frame({{DIK_K, true}, {DIK_G, true}});
  Frame({{DIK_3, true}});
  EXPECT_EQ(At(kKernel), 2);
  EXPECT_EQ(At(kThreadGroup), 2);
  EXPECT_EQ(settings->KernelSize.GetCurrentValue(), 7u);
  EXPECT_EQ(settings->ThreadGroupSize.GetCurrentValue(), 4u);
  // Kernel size is not prescribed by the hard preset; nothing released.
  EXPECT_EQ(At(kHard), 7);
}

TEST_F(PresetHotkeys, PresetByHotkeyAppliesItsPrescription) {
  Frame({{DIK_S, true}});
  Frame({{DIK_2, true}}); // "Shadow mapping"
  // The settings below take the values of option 1: technique 0, quantization 1, antialiasing 0
  // and depth bias 4.
  EXPECT_EQ(At(kHard), 1);
  EXPECT_EQ(At(kTechnique), 0);
  EXPECT_EQ(At(kQuantization), 1);
  EXPECT_EQ(At(kAntialiasing), 0);
  EXPECT_EQ(At(kDepthBias), 4);
  EXPECT_EQ(At(kMomentBias), 6); // not prescribed: unchanged
  // "No scattering" prescribes technique 10 and was released.
  EXPECT_EQ(At(kSingle), 0);
}

} // namespace
