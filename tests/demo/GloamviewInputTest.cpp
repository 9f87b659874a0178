// GloamviewInputTest.cpp: the value and the tests of an input binding on
// the headless input queue, the animation check and the HUD text update.
#include "demo/GloamviewContext.h"
#include "demo/GloamviewSettingManager.h"

#include "application/InputBinding.h"
#include "application/Stream.h"

#include "framework/UpdateManager.h"

#include "tests/application/AppTestSupport.h"

#include "platform/testing.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// A game-controller source of controller 0.
SInputSource Controller(std::int32_t subKind, std::int32_t direction = 0) {
  SInputSource source = MakeMouseSource(subKind, 0, direction);
  // Kind is overwritten after the mouse helper has filled in the sub-kind, index 0 and direction,
  // so this source differs from a mouse source made with the same arguments only in its kind.
  source.Kind = 2;
  return source;
}

// Fills aSources from slot 0 and raises nSourceCount with each source, so the list has to fit the
// array. The binding keeps only a pointer to the manager, which must outlive it; null is allowed
// and is a case of its own in the tests.
CInputBinding Binding(CInputManager *manager,
                      const std::vector<SInputSource> &sources) {
  CInputBinding binding;
  binding.pInputManager = manager;
  for (const SInputSource &source : sources)
    binding.aSources[binding.nSourceCount++] = source;
  return binding;
}

class GloamviewInput : public apptest::InputTest {
protected:
  void SetUp() override {
    InputTest::SetUp();
    ASSERT_TRUE(m_manager.Initialize(m_window));
  }
};

// All input is queued before a single Update, so every case reads the same state: A, B and button
// 1 down, x motion -250. Direction 1 turns that motion into 0.25 and direction 0 into 0. Sources
// add up to a cap of 1: 0.25 + 0.25 gives 0.5, while 0.25 plus a held key gives 1.
TEST_F(GloamviewInput, BindingValues) {
  platform::testing::QueueKey(DIK_A, true);
  platform::testing::QueueKey(DIK_B, true);
  platform::testing::QueueButton(1, true);
  platform::testing::QueuePointerMotion(-250, 0);
  m_manager.Update();
  CInputManager *m = &m_manager;
  struct Case {
    const char *what;
    CInputBinding binding;
    float expected;
  } cases[] = {
      {"two pressed keys count once",
       Binding(m, {MakeKeyboardSource(DIK_A), MakeKeyboardSource(DIK_B)}), 1},
      {"a key and a button count once",
       Binding(m, {MakeKeyboardSource(DIK_A), MakeMouseSource(0, 1)}), 1},
      {"only the sources in use count",
       [m] {
         CInputBinding b = Binding(m, {MakeKeyboardSource(DIK_C)});
         // A is held but sits in slot 1 while nSourceCount stays 1, so a result of 1 would mean
         // that the binding read past its count.
         b.aSources[1] = MakeKeyboardSource(DIK_A);
         return b;
       }(),
       0},
      {"mouse x against its motion", Binding(m, {MakeMouseSource(1, 0, 1)}),
       0.25f},
      {"mouse x along its motion", Binding(m, {MakeMouseSource(1, 0, 0)}), 0},
      {"motion and a key are capped",
       Binding(m, {MakeMouseSource(1, 0, 1), MakeKeyboardSource(DIK_A)}), 1},
      {"an axis below its cap adds up",
       Binding(m, {MakeMouseSource(1, 0, 1), MakeMouseSource(1, 0, 1)}), 0.5f},
      {"key 256", Binding(m, {MakeKeyboardSource(256)}), 0},
      {"mouse button 8", Binding(m, {MakeMouseSource(0, 8)}), 0},
      {"controller button", Binding(m, {Controller(0)}), 0},
      {"controller axis", Binding(m, {Controller(1, 1)}), 0},
      {"controller hat", Binding(m, {Controller(2, 3)}), 0},
      {"no manager", Binding(nullptr, {MakeKeyboardSource(DIK_A)}), 0},
      {"no sources", Binding(m, {}), 0},
  };
  for (const Case &c : cases)
    EXPECT_FLOAT_EQ(c.binding.GetValue(), c.expected) << c.what;
}

// The rows form one sequence: each starts from the keys and buttons the rows before it left down,
// so they can't be reordered or dropped singly. Pressed and released are judged per source, which
// is why a row can expect held before and pressed together, or held and released together.
TEST_F(GloamviewInput, TestModesFrameByFrame) {
  // A key or a mouse button; the binding without a manager never fires.
  const CInputBinding binding = Binding(
      &m_manager, {MakeKeyboardSource(DIK_SPACE), MakeMouseSource(0, 2)});
  const CInputBinding unbound =
      Binding(nullptr, {MakeKeyboardSource(DIK_SPACE)});
  struct Frame {
    std::function<void()> input;
    // Indexed by the mode number passed to Test, so the order of the four values matters.
    bool expected[4]; // held, held before, pressed, released
  } frames[] = {
      {[] { platform::testing::QueueKey(DIK_SPACE, true); },
       {true, false, true, false}},
      // One source newly pressed while the other is held.
      {[] { platform::testing::QueueButton(2, true); },
       {true, true, true, false}},
      // One source released while the other is held.
      {[] { platform::testing::QueueKey(DIK_SPACE, false); },
       {true, true, false, true}},
      {[] { platform::testing::QueueButton(2, false); },
       {false, false, false, true}},
      {[] {}, {false, false, false, false}},
      // A tap between two frames: pressed in the next, released after it.
      {[] {
         // Both events reach the same Update, yet the key must still read as held and pressed
         // there. The release shows up in the following row, which queues nothing.
         platform::testing::QueueKey(DIK_SPACE, true);
         platform::testing::QueueKey(DIK_SPACE, false);
       },
       {true, false, true, false}},
      {[] {}, {false, false, false, true}},
  };
  int number = 0;
  for (const Frame &frame : frames) {
    frame.input();
    m_manager.Update();
    for (int mode : {0, 1, 2, 3}) {
      EXPECT_EQ(binding.Test(mode), frame.expected[mode])
          << "frame " << number << " mode " << mode;
      // This binding has the same space key as the other, so false here comes from the missing
      // manager alone, also in frames where the key is down.
      EXPECT_FALSE(unbound.Test(mode));
    }
    // A mode outside 0 to 3 yields false whatever the sources do.
    EXPECT_FALSE(binding.Test(7)) << "frame " << number;
    ++number;
  }
}

TEST(GloamviewAnimation, TimeRunsForTheDragonAndAllAnimations) {
  CGloamviewSettingManager settings(nullptr, nullptr);
  const bool expected[] = {false, false, true, true};
  for (std::uint32_t mode = 0; mode != 4; ++mode) {
    // Asserted because a refused selection would leave the previous mode active and compare it
    // with the wrong entry.
    ASSERT_TRUE(settings.SelectOption(settings.AnimationMode, mode, true));
    EXPECT_EQ(IsTimeAnimated(settings), expected[mode]) << "mode " << mode;
  }
}

TEST(GloamviewStreamText, OnlyADifferentTextMarksTheStream) {
  CRoot root("Root");
  // The tree owns the stream; this pointer is valid only until the children are deleted at the
  // end.
  auto *stream =
      apptest::Add(root, std::make_unique<CInputStringStream>("Text", "0 ms"));
  CContext *context = testsupport::FindContextAt(root, "/Text");
  ASSERT_EQ(testsupport::CompileFailure(context), "");
  // The same text leaves the compiled stream alone; another one sends it
  // back to be compiled with the new text.
  SetStreamText(stream, "0 ms");
  EXPECT_EQ(context->GetState(), ORVCS_COMPILED);
  // A null stream is accepted and ignored.
  SetStreamText(nullptr, "16 ms");
  SetStreamText(stream, "16 ms");
  EXPECT_EQ(stream->GetString(), "16 ms");
  // Only a state below compiled is required; how far the context falls is left open.
  EXPECT_LT(context->GetState(), ORVCS_COMPILED);
  // Declared after root, the scope also ends before root is destroyed.
  CUpdateScope scope;
  root.DeleteAllChildren();
}

} // namespace
