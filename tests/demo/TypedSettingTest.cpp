// TypedSettingTest.cpp: options, value lookup, single values, callbacks and
// the HUD line of the typed setting.
#include "demo/TypedSetting.h"

#include "demo/DemoEnumerations.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using Indices = std::vector<std::int32_t>;

TEST(TypedSetting, FloatsMatchOnlyBitIdenticalValues) {
  CTypedSetting<float> weight;
  weight.AddOption("Underestimate", 0.0f);
  // Both products must round to the exact floats looked up below: 500.0f * 0.001f comes to about
  // 0.50000002, less than half a float step above 0.5, and so gives 0.5f.
  weight.AddOption("25%", 250.0f * 0.001f);
  weight.AddOption("50%", 500.0f * 0.001f);
  EXPECT_TRUE(weight.SelectByValue(0.5f));
  EXPECT_EQ(weight.GetActiveOptionIndex(), 2);
  // The literal rounds to a float two steps above 0.5f, so even so small a difference is no match.
  // A failed lookup returns false and leaves index 2 in place.
  EXPECT_FALSE(weight.SelectByValue(0.5000001f));
  EXPECT_EQ(weight.GetActiveOptionIndex(), 2);
  EXPECT_EQ(weight.FindOption(0.25f), 1);
}

TEST(TypedSetting, SelectByValueNeitherAppliesNorMovesThePendingIndex) {
  std::vector<std::uint32_t> received;
  CTypedSetting<std::uint32_t> size;
  size.InitializeWithCallback(
      "Size", {}, "s", [&](const std::uint32_t &v) { received.push_back(v); },
      {});
  // The value 4 is there twice, at indices 2 and 3, to show which duplicate a lookup takes.
  for (std::uint32_t v : {1u, 2u, 4u, 4u})
    size.AddOption(std::to_string(v), v);
  EXPECT_TRUE(size.SelectByValue(4));
  EXPECT_EQ(size.GetActiveOptionIndex(), 2); // the first option with 4
  EXPECT_EQ(size.GetSelectedOptionIndex(), 0);
  EXPECT_TRUE(received.empty());
  // Apply sends the value of the active option (index 2, value 4), although the pending index is
  // still 0.
  size.Apply();
  EXPECT_EQ(received, (std::vector<std::uint32_t>{4}));
}

TEST(TypedSetting, SetSingleValueKeepsTheCurrentIndex) {
  std::vector<std::uint32_t> received;
  CTypedSetting<std::uint32_t> setting;
  for (std::uint32_t v = 0; v != 5; ++v)
    setting.AddOption("Option", v * 10);
  ASSERT_TRUE(setting.SelectOption(3, false));
  setting.SetSelectedOptionIndex(4);

  // Five options become one. The pending index goes from 4 back to 0, but the active index stays
  // 3, which is past the end of a one-element list, so there is no current option.
  setting.SetSingleValue(7);
  ASSERT_EQ(setting.GetOptionCount(), 1u);
  EXPECT_EQ(setting.GetOptions()[0].Text, "");
  EXPECT_EQ(setting.GetOptions()[0].Value, 7u);
  EXPECT_EQ(setting.GetSelectedOptionIndex(), 0);
  EXPECT_EQ(setting.GetActiveOptionIndex(), 3);
  EXPECT_FALSE(setting.HasCurrentOption());

  // With a callback, the value is passed on.
  setting.InitializeWithCallback(
      "S", {}, "s", [&](const std::uint32_t &v) { received.push_back(v); }, {});
  // The callback runs without a call to Apply. The earlier 7 is not sent when the callback is
  // installed, so 9 is the sole entry.
  setting.SetSingleValue(9);
  EXPECT_EQ(received, (std::vector<std::uint32_t>{9}));
}

TEST(TypedSetting, VectorsCompareByLengthAndElements) {
  CTypedSetting<Indices> preset;
  preset.AddOption("Empty", {});
  preset.AddOption("Two", {1, 2});
  preset.AddOption("Three", {1, 2, 3});
  EXPECT_EQ(preset.FindOption({}), 0);
  EXPECT_EQ(preset.FindOption({1, 2}), 1);
  EXPECT_EQ(preset.FindOption({1, 2, 3}), 2);
  EXPECT_EQ(preset.FindOption({1}), -1);
  EXPECT_EQ(preset.FindOption({1, 2, 4}), -1);
  // Same length as "Three", and it ends in the elements of "Two": neither is enough for a match.
  EXPECT_EQ(preset.FindOption({-1, 1, 2}), -1);

  CTypedSetting<Indices> nonEmpty;
  nonEmpty.AddOption("One", {-1});
  EXPECT_EQ(nonEmpty.FindOption({}), -1);
  EXPECT_FALSE(nonEmpty.SelectByValue({}));

  // Past the end: an empty vector.
  EXPECT_EQ(preset.GetOptionValue(1), (Indices{1, 2}));
  EXPECT_TRUE(preset.GetOptionValue(3).empty());
  // This is -1, FindOption's result for no match, converted to an unsigned index.
  EXPECT_TRUE(preset.GetOptionValue(0xFFFFFFFFu).empty());
}

TEST(TypedSetting, ApplyCallsTheCallbackWithTheCurrentValueOnly) {
  CTypedSetting<ORV_ANIMATION_MODE> mode;
  mode.AddOption("No animations", ORVAM_NONE);
  mode.AddOption("All animations", ORVAM_ALL);
  // Leaves index 1 active, so that the reset to 0 below can be seen.
  ASSERT_TRUE(mode.SelectOption(1, true)); // no callback: nothing happens
  mode.Apply();

  std::vector<ORV_ANIMATION_MODE> received;
  mode.InitializeWithCallback(
      "Animation mode", {}, "i",
      [&](const ORV_ANIMATION_MODE &v) { received.push_back(v); }, {});
  EXPECT_EQ(mode.GetActiveOptionIndex(), 0); // initialising resets
  ASSERT_TRUE(mode.SelectOption(1, true));
  ASSERT_TRUE(mode.SelectOption(1, true)); // already current: not again
  ASSERT_TRUE(mode.SelectOption(0, false));
  EXPECT_FALSE(mode.SelectOption(2, true));
  // One call from four selections: the second finds index 1 already current, the third does not
  // apply, and index 2 is past the two options, which initialising kept.
  EXPECT_EQ(received, (std::vector<ORV_ANIMATION_MODE>{ORVAM_ALL}));
}

TEST(TypedSetting, TextMarksCurrentAndPendingOptions) {
  CTypedSetting<bool> setting;
  setting.Initialize("Sampling", {}, "X", {});
  EXPECT_EQ(setting.GetText(true), "Sampling X: ");
  EXPECT_EQ(setting.GetText(false), "Sampling X: ");
  setting.AddOption("Fitting", false);
  setting.AddOption("Linear", true);
  setting.AddOption("Third", true);
  EXPECT_EQ(setting.GetText(true),
            "Sampling X: 1◉ Fitting, 2○ Linear, 3○ Third");
  // The pending index is set first, so the text below also shows that SelectOption(1, false)
  // leaves it at 2.
  setting.SetSelectedOptionIndex(2);
  ASSERT_TRUE(setting.SelectOption(1, false));
  EXPECT_EQ(setting.GetText(true),
            "Sampling X: 1○ Fitting, 2◉ Linear, 3◍ Third");
  // The short form keeps the option's one-based number from the full list and leaves out the
  // pending option.
  EXPECT_EQ(setting.GetText(false), "Sampling X: 2◉ Linear");
}

} // namespace
