// SettingTableTest.cpp: the demonstration's 24 settings: defaults, option
// tables, hotkeys and labels, visibility, the settings text by HUD mode and
// the blank prescription manager.
#include "demo/GloamviewSettingManager.h"

#include "application/InputManager.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Indices = CGloamviewSettingManager::OptionIndices;

// Each entry is a zero-based option index, in the order of the settings list the manager returns.
// The settings text shows index + 1, so the 3 for the HUD appears as "4◉ All options". The -1 at
// entry 4 means that the setting has no default.
const Indices kTableDefaults = {0, 3, 0, 7, -1, 5, 0, 2, 1, 2, 3, 1,
                                1, 6, 1, 0, 1,  0, 2, 4, 4, 0, 3, 0};

// The UTF-8 bytes of U+1F170 + n, encoded here from the code point.
std::string SquaredLetter(char letter) {
  // Only 'A' to 'Z' give the intended range. 'M' is 12 letters after 'A', so c = 0x1F17C and the
  // bytes are F0 9F 85 BC.
  const std::uint32_t c = 0x1F170u + static_cast<std::uint32_t>(letter - 'A');
  std::string text;
  text += static_cast<char>(0xF0 | (c >> 18));
  // Each continuation byte carries six bits of the code point under the prefix 10, hence the
  // shifts by 12, 6 and 0 and the mask 0x3F.
  text += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
  text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  text += static_cast<char>(0x80 | (c & 0x3F));
  return text;
}

// Parses the same text a user would see, so it depends on the layout "Name label: 1◉ first, 2○
// second". A change to the separators in GetText breaks this helper before it breaks any table.
std::vector<std::string> OptionTexts(const CSetting &setting) {
  // Every option text, read back from the all-options line.
  std::vector<std::string> texts;
  const std::string line = setting.GetText(true);
  // The first ": " ends the name and label, so no setting name may contain that pair. Afterwards
  // `at` stands on the number of option 1.
  std::size_t at = line.find(": ") + 2;
  for (std::uint32_t i = 0; i != setting.GetOptionCount(); ++i) {
    // Skip the number and the 4-byte marker ("◉ " or "○ ").
    at = line.find(' ', at) + 1;
    // The last option has no separator after it and runs to the end of the line. The others stop
    // at ", ", so an option text that held a comma and a space would be cut in two.
    const std::size_t end =
        i + 1 == setting.GetOptionCount() ? line.size() : line.find(", ", at);
    texts.push_back(line.substr(at, end - at));
    // Steps over ", " to the number of the next option. After the last option the value is past
    // the end, but the loop is over and it is not used.
    at = end + 2;
  }
  return texts;
}

TEST(SettingTable, DefaultOptionIndices) {
  CGloamviewSettingManager manager(nullptr, nullptr);
  EXPECT_EQ(manager.GetDefaultOptionIndices(), kTableDefaults);
  // Nothing is selected by constructing.
  EXPECT_EQ(manager.GetCurrentOptionIndices(), Indices(24, 0));
  EXPECT_EQ(manager.GetContext(), nullptr);
}

TEST(SettingTable, DefaultSettingsText) {
  CGloamviewSettingManager manager(nullptr, nullptr);
  // The call has to succeed although entry 4 is -1: an entry without a default is passed over, not
  // treated as an error.
  ASSERT_TRUE(manager.SetCurrentOptionIndices(kTableDefaults, false));
  // -1 leaves the soft shadow preset at "Custom".
  Indices selected = kTableDefaults;
  selected[4] = 0;
  EXPECT_EQ(manager.GetCurrentOptionIndices(), selected);
  // Submenu 0 limits the text to the scene settings and the submenu line itself. Light size would
  // belong here too, but it needs technique 13, 14 or 15, and default index 5 selects technique
  // value 10.
  EXPECT_EQ(
      manager.BuildSettingsText(),
      "Submenu 🅼: 1◉ HUD and scene, 2○ Surface shadows, 3○ Single "
      "scattering, 4○ All\n"
      "HUD 🅷: 1○ None, 2○ Frame time, 3○ Active options, 4◉ All options, 5○ "
      "All options and shadow map\n"
      "Environment 🅴: 1◉ Harbour, 2○ Pipes, 3○ Foliage, 4○ Columns, 5○ "
      "Figure, 6○ Walker, 7○ Stairs, 8○ Planes\n"
      "Animation mode 🅸: 1◉ No animations, 2○ Day-night cycle, 3○ Animated "
      "dragon, 4○ All animations\n"
      "Shader output 🆄: 1◉ Default, 2○ Directional light shadow intensity, "
      "3○ Black (no shading)\n");
  // The soft shadow preset has no default and stays at "Custom".
  EXPECT_EQ(manager.SoftShadowPreset.GetActiveOptionIndex(), 0);
}

TEST(SettingTable, SettingsTextByHudMode) {
  const std::string allForm =
      "Shadow map antialiasing 🅰: 1○ Off, 2○ 2x, 3◉ 4x, 4○ 8x\n";
  // Neither form contains the other, since they differ right after the colon. Finding one and
  // missing the other therefore proves which layout was used.
  const std::string activeForm = "Shadow map antialiasing 🅰: 3◉ 4x\n";
  struct Case {
    std::int32_t hud;
    bool empty;
    bool allOptions;
  } cases[] = {{0, true, false},
               {1, true, false},
               {2, false, false},
               {3, false, true},
               {4, false, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE("HUD mode " + std::to_string(c.hud));
    // A new manager for each mode keeps the selections of one case from leaking into the next.
    CGloamviewSettingManager manager(nullptr, nullptr);
    Indices indices = kTableDefaults;
    // Antialiasing is shown only in submenus 1 to 3 and for certain techniques. "All" together
    // with the default technique, value 10, meets both conditions.
    indices[0] = 3; // Submenu "All"
    indices[1] = c.hud;
    ASSERT_TRUE(manager.SetCurrentOptionIndices(indices, false));
    const std::string text = manager.BuildSettingsText();
    if (c.empty) {
      EXPECT_EQ(text, "");
      // The searches below expect text to be found and would fail on the empty string of modes 0
      // and 1.
      continue;
    }
    EXPECT_NE(text.find(c.allOptions ? allForm : activeForm), std::string::npos)
        << text;
    EXPECT_EQ(text.find(c.allOptions ? activeForm : allForm),
              std::string::npos);
    // Every line is a visible setting, the presets among them.
    EXPECT_NE(text.find(c.allOptions
                            ? "Soft shadow preset 🅵: 1◉ Custom, 2○ PCSS 9"
                            : "Soft shadow preset 🅵: 1◉ Custom\n"),
              std::string::npos);
  }
}

TEST(SettingTable, TextShowsTenAndThePendingMarker) {
  CGloamviewSettingManager manager(nullptr, nullptr);
  Indices indices = kTableDefaults;
  indices[0] = 1;  // "Surface shadows"
  indices[1] = 2;  // "Active options"
  // Index 9 is the last of ten options and is displayed as 10, which checks that a number of two
  // digits is written whole.
  indices[12] = 9; // Depth bias "10.0%"
  ASSERT_TRUE(manager.SetCurrentOptionIndices(indices, false));
  std::string text = manager.BuildSettingsText();
  EXPECT_NE(text.find("\nDepth bias 🅳: 10◉ 10.0%\n"), std::string::npos)
      << text;
  // The submenu line stays, the HUD line is hidden.
  EXPECT_EQ(text.rfind("Submenu 🅼: 2◉ Surface shadows\n", 0), 0u) << text;
  // The HUD setting belongs to submenus 0 and 3, so it drops out of the text in submenu 1 while
  // its mode still decides the layout.
  EXPECT_EQ(text.find("HUD 🅷"), std::string::npos);

  // A pending index that differs from the current one.
  manager.KernelSize.SetSelectedOptionIndex(4);
  // The active-options layout lists just the current option, so the pending one can only be seen
  // after switching to all options. The HUD setting can be changed while its own line is hidden.
  manager.Hud.SelectOption(3, false);
  text = manager.BuildSettingsText();
  // The current kernel index is still the default 3, shown as "4◉", and the pending index 4 is
  // shown as "5◍". Setting the selected index alone must not move the active one.
  EXPECT_NE(text.find("\nKernel size 🅺: 1○ 1·1 (σ=0.0), 2○ 5·5 (σ=1.2), 3○ "
                      "7·7 (σ=1.8), 4◉ 9·9 (σ=2.4), 5◍ 15·15 (σ=4.3), 6○ "
                      "21·21, 7○ 27·27, 8○ 33·33, 9○ 49·49, 10○ 65·65, 11○ "
                      "129·129\n"),
            std::string::npos)
      << text;
}

TEST(SettingTable, NamesHotkeysAndLabels) {
  CInputManager inputManager; // never initialised: only its address counts
  CInputManager *const input = &inputManager;
  CGloamviewSettingManager manager(input, nullptr);
  // The order of the rows is part of the check: row i is compared with setting i, and the index
  // lists of the manager use the same order. A new setting needs a row at its own position.
  struct Row {
    const char *name;
    std::uint32_t key;
    char letter;
    std::uint32_t options;
  } rows[] = {
      {"Submenu", 50, 'M', 4},
      {"HUD", 35, 'H', 5},
      {"Environment", 18, 'E', 8},
      {"Hard shadow preset", 31, 'S', 10},
      {"Soft shadow preset", 33, 'F', 6},
      {"Shadow technique", 20, 'T', 10},
      {"Translucent occluders", 24, 'O', 2},
      {"Shadow map resolution", 19, 'R', 5},
      {"Shadow map quantization", 16, 'Q', 4},
      {"Shadow map antialiasing", 30, 'A', 4},
      {"Kernel size", 37, 'K', 11},
      {"Soft shadow interpolation", 36, 'J', 2},
      {"Depth bias", 32, 'D', 10},
      {"Moment bias", 47, 'V', 10},
      {"Single scattering preset", 25, 'P', 7},
      {"Scattering technique", 46, 'C', 9},
      {"Scattering quantization", 48, 'B', 4},
      {"Shadow map sampling", 45, 'X', 2},
      {"Scattering moment bias", 49, 'N', 10},
      {"Scattering overestimation weight", 17, 'W', 9},
      {"Thread group size", 34, 'G', 9},
      {"Animation mode", 23, 'I', 4},
      {"Light size", 38, 'L', 10},
      {"Shader output", 22, 'U', 3},
  };
  const std::vector<CSetting *> &settings = manager.GetSettings();
  // Stops the test on a mismatch, because the loop reads rows[i] for every setting and would
  // otherwise run past the array.
  ASSERT_EQ(settings.size(), std::size(rows));
  for (std::size_t i = 0; i != settings.size(); ++i) {
    SCOPED_TRACE(rows[i].name);
    const CSetting &setting = *settings[i];
    // Compares addresses: the list must point at the manager's own members, not at copies, and in
    // member order.
    EXPECT_EQ(&setting, manager.GetMember(i));
    EXPECT_EQ(setting.GetName(), rows[i].name);
    EXPECT_EQ(setting.GetOptionCount(), rows[i].options);
    EXPECT_EQ(setting.GetHotkeyLabel(), SquaredLetter(rows[i].letter));
    EXPECT_EQ(setting.GetHotkeyLabel().size(), 4u);
    const CInputBinding &hotkey = setting.GetHotkey();
    EXPECT_EQ(hotkey.pInputManager, input);
    // Must hold before aSources[0] is read below, so a failure ends the test here.
    ASSERT_EQ(hotkey.nSourceCount, 1);
    EXPECT_EQ(hotkey.aSources[0].Kind, 0);
    EXPECT_EQ(hotkey.aSources[0].SubKind, 0);
    EXPECT_EQ(hotkey.aSources[0].Index, rows[i].key);
    EXPECT_EQ(setting.GetActiveOptionIndex(), 0);
    EXPECT_EQ(setting.GetSelectedOptionIndex(), 0);
  }
  // Only the submenu is always visible.
  EXPECT_FALSE(settings[0]->GetVisibilityPredicate());
  // Starts at 1 because the submenu has no predicate, and a setting without one counts as shown.
  for (std::size_t i = 1; i != settings.size(); ++i)
    EXPECT_TRUE(settings[i]->GetVisibilityPredicate()) << i;
  EXPECT_EQ(manager.GetDigitBindings().size(), 10u);
}

TEST(SettingTable, OptionTextsAndValues) {
  CGloamviewSettingManager m(nullptr, nullptr);
  using Texts = std::vector<std::string>;
  // The extra parentheses around the expected list are required: the preprocessor would otherwise
  // split the macro argument at the commas inside the braces.
  EXPECT_EQ(OptionTexts(m.KernelSize),
            (Texts{"1·1 (σ=0.0)", "5·5 (σ=1.2)", "7·7 (σ=1.8)", "9·9 (σ=2.4)",
                   "15·15 (σ=4.3)", "21·21", "27·27", "33·33", "49·49", "65·65",
                   "129·129"}));
  std::vector<std::uint32_t> kernels;
  for (const auto &option : m.KernelSize.GetOptions())
    kernels.push_back(option.Value);
  EXPECT_EQ(kernels, (std::vector<std::uint32_t>{1, 5, 7, 9, 15, 21, 27, 33, 49,
                                                 65, 129}));
  EXPECT_EQ(OptionTexts(m.ScatteringOverestimationWeight),
            (Texts{"Underestimate", "12.5%", "25%", "37.5%", "50%", "62.5%",
                   "75%", "87.5%", "Overestimate"}));
  EXPECT_EQ(m.ScatteringOverestimationWeight.GetOptionValue(0), 0.0f);
  // The comparison is exact, so the expected value repeats the multiplication. In single precision
  // 375 · 0.001f rounds to the float just above 0.375f, and writing 0.375f here would fail.
  EXPECT_EQ(m.ScatteringOverestimationWeight.GetOptionValue(3),
            375.0f * 0.001f);
  EXPECT_EQ(m.ScatteringOverestimationWeight.GetOptionValue(8), 1.0f);
  EXPECT_EQ(OptionTexts(m.MomentBias),
            (Texts{"0", "1·10⁻⁶", "2·10⁻⁶", "5·10⁻⁶", "1·10⁻⁵", "2·10⁻⁵",
                   "3·10⁻⁵", "4·10⁻⁵", "5·10⁻⁵", "1·10⁻⁴"}));
  EXPECT_EQ(m.MomentBias.GetOptionValue(6), 3e-5f);
  EXPECT_EQ(OptionTexts(m.ScatteringMomentBias),
            (Texts{"5·10⁻⁶", "2·10⁻⁵", "3·10⁻⁵", "4·10⁻⁵", "5·10⁻⁵", "1·10⁻³",
                   "2·10⁻³", "3·10⁻³", "4·10⁻³", "5·10⁻³"}));
  EXPECT_EQ(m.ScatteringMomentBias.GetOptionValue(8), 4e-3f);
  EXPECT_EQ(OptionTexts(m.LightSize), (Texts{"0°", "1°", "2°", "3°", "4°", "5°",
                                             "6°", "7°", "8°", "9°"}));
  // Option i stands for i degrees and its value is in radians. The multiplication comes before the
  // division, as another order could round differently and break the exact comparison.
  for (std::uint32_t i = 0; i != 10; ++i)
    EXPECT_EQ(m.LightSize.GetOptionValue(i),
              static_cast<float>(i) * 3.1415927f / 180);
  EXPECT_EQ(OptionTexts(m.DepthBias),
            (Texts{"0%", "0.05%", "0.1%", "0.2%", "0.5%", "0.8%", "1.0%",
                   "2.0%", "5.0%", "10.0%"}));
  EXPECT_EQ(m.DepthBias.GetOptionValue(1), 0.0005f);
  EXPECT_EQ(
      OptionTexts(m.ShadowMapResolution),
      (Texts{"256·256", "512·512", "1024·1024", "2048·2048", "4096·4096"}));
  EXPECT_EQ(m.ShadowMapResolution.GetOptionValue(4), (SSize{4096, 4096}));
  EXPECT_EQ(OptionTexts(m.ThreadGroupSize),
            (Texts{"1", "2", "4", "8", "16", "32", "64", "128", "256"}));

  std::vector<std::int32_t> techniques;
  for (const auto &option : m.ShadowTechnique.GetOptions())
    techniques.push_back(option.Value);
  // Indices and values differ here, and the values are not even sorted: index 5 holds 10 and index
  // 6 holds 9. Code that needs a certain technique should select it by value.
  EXPECT_EQ(techniques,
            (std::vector<std::int32_t>{1, 2, 4, 5, 8, 10, 9, 13, 14, 15}));
  EXPECT_EQ(
      OptionTexts(m.ShadowTechnique),
      (Texts{"Hard", "PCF", "Variance", "Exponential", "Exponential variance",
             "Hamburger 4 moments", "Hausdorff 4 moments", "PCSS",
             "Variance soft", "4 moment soft"}));
  EXPECT_EQ(
      OptionTexts(m.ScatteringTechnique),
      (Texts{"Disabled", "No occlusion", "Ray marching",
             "Prefiltered convolution 8", "Prefiltered convolution 16",
             "Prefiltered moments 4", "Filtered and prefiltered moments 4",
             "Prefiltered moments 6", "Filtered and prefiltered moments 6"}));
  // For the scattering technique, unlike the shadow technique, index and value are the same from 0
  // to 8.
  for (std::int32_t i = 0; i != 9; ++i)
    EXPECT_EQ(m.ScatteringTechnique.GetOptionValue(i), i);
  // The first option is the true one here, so index 0 means on, while in the sampling setting
  // below index 1 is true.
  EXPECT_EQ(m.TranslucentOccluders.GetOptionValue(0), true);
  EXPECT_EQ(m.ShadowMapSampling.GetOptionValue(1), true);
  // The value is an identifier without spaces and differs from the displayed text "Directional
  // light shadow intensity".
  EXPECT_EQ(m.ShaderOutput.GetOptionValue(1),
            "DirectionalLightShadowIntensity");
  EXPECT_EQ(m.ShaderOutput.GetOptionValue(2), "Black");
  EXPECT_EQ(
      OptionTexts(m.HardShadowPreset),
      (Texts{"Custom", "Shadow mapping", "PCF", "Variance (16 bit)",
             "Variance (32 bit)", "Exponential",
             "Exponential variance (16-bit)", "Hamburger 4 moments (16 bit)",
             "Hamburger 4 moments (32 bit)", "Hausdorff 4 moments (16 bit)"}));
  EXPECT_EQ(
      OptionTexts(m.SoftShadowPreset),
      (Texts{"Custom", "PCSS 9", "PCSS 15", "Variance soft",
             "Moment soft (not interpolated)", "Moment soft (interpolated)"}));
  EXPECT_EQ(OptionTexts(m.SingleScatteringPreset),
            (Texts{"Custom", "No scattering", "Prefiltered convolution 16",
                   "Prefiltered 4 moments", "Prefiltered 6 moments",
                   "Filtered and prefiltered 6 moments",
                   "Ray marching (128 samples)"}));
}

TEST(SettingTable, Visibility) {
  // The table of shown settings, written out independently of the code.
  auto among = [](std::int32_t v, std::set<std::int32_t> s) {
    return s.count(v) != 0;
  };
  using Rule = std::function<bool(std::int32_t, std::int32_t, std::int32_t)>;
  const Rule always = [](auto, auto, auto) { return true; };
  // Value 3 is the submenu "All", which is why it appears in the set of every group.
  const Rule scene = [&](auto s, auto, auto) { return among(s, {0, 3}); };
  const Rule shadows = [&](auto s, auto, auto) { return among(s, {1, 3}); };
  const Rule scattering = [&](auto s, auto, auto) { return among(s, {2, 3}); };
  // Rule i belongs to setting i. The arguments are the enum values of the submenu, the shadow
  // technique and the scattering technique, not option indices.
  const Rule rules[24] = {
      always,
      scene,
      scene,
      shadows,
      shadows,
      shadows,
      [&](auto s, auto t, auto) {
        return among(s, {1, 3}) && among(t, {4, 8, 9, 10, 11, 14, 15});
      },
      shadows,
      shadows,
      [&](auto s, auto t, auto) {
        return among(s, {1, 2, 3}) &&
               among(t, {4, 5, 6, 7, 8, 9, 10, 11, 12, 14, 15});
      },
      shadows,
      [&](auto s, auto t, auto) {
        return among(s, {1, 3}) && among(t, {14, 15});
      },
      shadows,
      [&](auto s, auto t, auto) {
        return among(s, {1, 3}) && among(t, {4, 9, 10, 11, 14, 15});
      },
      scattering,
      scattering,
      [&](auto s, auto, auto c) {
        return among(s, {2, 3}) && among(c, {3, 4, 5, 6, 7, 8});
      },
      scattering,
      [&](auto s, auto, auto c) {
        return among(s, {2, 3}) && among(c, {5, 6, 7, 8});
      },
      [&](auto s, auto, auto c) {
        return among(s, {2, 3}) && among(c, {5, 6, 7, 8});
      },
      [&](auto s, auto t, auto c) {
        // Either technique is enough in all three submenus: with submenu 1, shadow technique 13
        // and scattering value 3 the setting is shown because of the scattering alone.
        return among(s, {1, 2, 3}) &&
               (among(t, {14, 15}) || among(c, {3, 4, 5, 6, 7, 8}));
      },
      scene,
      [&](auto s, auto t, auto) {
        // Light size is offered with the scene as well as with the shadows, but not in the
        // scattering submenu 2.
        return among(s, {0, 1, 3}) && among(t, {13, 14, 15});
      },
      scene,
  };
  CGloamviewSettingManager m(nullptr, nullptr);
  // Walks 4 submenus, 4 shadow techniques and 3 scattering techniques, 48 states in all, and
  // checks the 24 settings in each. One manager serves them all, so the predicates must follow
  // each new selection.
  for (std::int32_t s = 0; s != 4; ++s)
    for (auto t : {ORVSMT_VARIANCE, ORVSMT_HAMBURGER_4_MOMENTS, ORVSMT_PCSS,
                   ORVSMT_VARIANCE_SOFT})
      for (auto c : {ORVSIT_DISABLED, ORVSIT_PREFILTERED_CONVOLUTION_8,
                     ORVSIT_PREFILTERED_MOMENTS_4}) {
        ASSERT_TRUE(m.Submenu.SelectByValue(static_cast<ORV_HUD_SUBMENU>(s)));
        ASSERT_TRUE(m.ShadowTechnique.SelectByValue(t));
        ASSERT_TRUE(m.ScatteringTechnique.SelectByValue(c));
        for (std::size_t i = 0; i != 24; ++i) {
          const CSetting &setting = *m.GetSettings()[i];
          // A missing predicate has to be tested first, since calling an empty std::function
          // throws.
          const auto &predicate = setting.GetVisibilityPredicate();
          EXPECT_EQ(!predicate || predicate(), rules[i](s, t, c))
              << setting.GetName() << " submenu " << s << " technique " << t
              << " scattering " << c;
        }
      }
}

TEST(SettingTable, BlankManager) {
  CGloamviewSettingManager blank;
  EXPECT_TRUE(blank.GetSettings().empty());
  EXPECT_TRUE(blank.GetDigitBindings().empty());
  EXPECT_EQ(blank.GetModifierBinding().nSourceCount, 0);
  EXPECT_EQ(blank.GetContext(), nullptr);
  // The members exist even though the settings list is empty, so they are reached by GetMember and
  // not through GetSettings.
  for (std::size_t i = 0; i != 24; ++i) {
    const CSetting *setting = blank.GetMember(i);
    ASSERT_NE(setting, nullptr);
    EXPECT_EQ(setting->GetName(), "");
    EXPECT_EQ(setting->GetHotkeyLabel(), "");
    EXPECT_EQ(setting->GetOptionCount(), 0u);
    EXPECT_EQ(setting->GetHotkey().nSourceCount, 0);
    EXPECT_FALSE(setting->GetVisibilityPredicate());
  }
  // Index 24 is one past the last member and must give null rather than an invalid pointer.
  EXPECT_EQ(blank.GetMember(24), nullptr);
  EXPECT_EQ(blank.BuildSettingsText(), "");
  // The result is an empty list, not 24 zeros as from a manager built with the two-argument
  // constructor.
  EXPECT_EQ(blank.GetCurrentOptionIndices(), Indices{});
}

} // namespace
