// PlotCursorTest.cpp: the plot's context copies the pointer, in the client
// coordinates of its window and clamped to the client area, into its cursor
// constant, on the headless window system.
#include "demo/ShadowIntensityPlot.h"

#include "render/Renderer.h"

#include "framework/Constant.h"
#include "framework/PlainParentComponent.h"
#include "framework/UpdateManager.h"

#include "tests/application/AppTestSupport.h"
#include "tests/application/RenderTreeSupport.h"
#include "tests/support/ContextTree.h"

#include "platform/testing.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>

namespace {

using CCursorConstant = CConstant<CVectorValue<2, 1>>;

// The render tree's window (800 x 600) and "/View" with the plot, its
// cursor constant and a renderer for its "SceneRenderer".
class PlotCursor : public apptest::HeadlessTest {
protected:
  // The base fixture is set up first, before the tree is created. The update scope lasts to the
  // end of the method, so the whole view is assembled and added within one update.
  void SetUp() override {
    apptest::HeadlessTest::SetUp();
    m_tree = std::make_unique<apptest::SRenderTree>();
    CUpdateScope scope;
    auto view = std::make_unique<CPlainParentComponent>("View");
    // Keeps a plain pointer to the constant while the view takes ownership, so that the tests can
    // read its value later.
    m_pCursor = apptest::Add(*view, std::make_unique<CCursorConstant>("Cursor"));
    view->AddChild(std::make_unique<CRenderer>("Scene"));
    auto plot = std::make_unique<CShadowIntensityPlot>();
    plot->AddReferenceString("Window", "/Engine/Window");
    plot->AddReferenceString("iCursorPosition", "/View/Cursor");
    plot->AddReferenceString("SceneRenderer", "/View/Scene");
    view->AddChild(std::move(plot));
    m_tree->Root->AddChild(std::move(view));
  }

  // Undoes SetUp in reverse. The inner block ends the update before the tree is destroyed, and the
  // tree goes before the base fixture is torn down.
  void TearDown() override {
    {
      CUpdateScope scope;
      m_tree->Root->DeleteAllChildren();
    }
    m_tree.reset();
    apptest::HeadlessTest::TearDown();
  }

  // Raises the plot's context to the compiled state before returning it. The checks are
  // expectations because a fatal assertion can't be used in a function that returns a value, so
  // callers assert the pointer themselves.
  CShadowIntensityPlotContext *Plot() {
    auto *context = dynamic_cast<CShadowIntensityPlotContext *>(
        testsupport::FindContextAt(*m_tree->Root, "/View/ShadowIntensityPlot"));
    EXPECT_NE(context, nullptr);
    if (context) {
      EXPECT_EQ(context->RaiseState(ORVCS_COMPILED), ORVCS_COMPILED)
          << LogText();
    }
    return context;
  }

  // Puts the pointer at a point of the window's client coordinates.
  void PointAt(int x, int y) {
    platform::testing::WindowInfo info;
    ASSERT_TRUE(
        platform::testing::FindWindowInfo(m_tree->WindowHandle(), &info));
    // Adding the client area's corner turns client coordinates into those of the pointer. Negative
    // or too large offsets are kept, which lets a test place the pointer outside the window.
    platform::testing::SetPointerPosition(info.clientRect.left + x,
                                          info.clientRect.top + y);
  }

  std::array<std::int32_t, 2> Cursor() const {
    const CVectorValue<2, 1> &value = m_pCursor->GetCurrentValue();
    return {value[0], value[1]};
  }

  std::unique_ptr<apptest::SRenderTree> m_tree;
  // Not owned: it is valid only until TearDown deletes the root's children.
  CCursorConstant *m_pCursor = nullptr;
};

// For the 800 x 600 window the results stay within 0 to 799 and 0 to 599, each axis on its own:
// (800, 10) becomes (799, 10) and (-5000, 9000) becomes (0, 599).
TEST_F(PlotCursor, ThePointerIsClampedToTheClientArea) {
  CShadowIntensityPlotContext *plot = Plot();
  ASSERT_NE(plot, nullptr);
  const struct {
    const char *what;
    int x, y;
    std::array<std::int32_t, 2> expected;
  } cases[] = {
      {"inside", 120, 45, {120, 45}},
      {"at the origin", 0, 0, {0, 0}},
      {"at the last pixel", 799, 599, {799, 599}},
      {"left of it", -30, 100, {0, 100}},
      {"above it", 50, -10, {50, 0}},
      {"right of it", 800, 10, {799, 10}},
      {"below it", 10, 650, {10, 599}},
      {"beyond a corner", -5000, 9000, {0, 599}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    PointAt(c.x, c.y);
    plot->UpdateCursorPosition();
    EXPECT_EQ(Cursor(), c.expected);
  }
}

// With width 0 the last pixel would be -1, yet x has to come out as 0. The height is still 600, so
// y = 70 passes unchanged.
TEST_F(PlotCursor, AWindowWithoutWidthGivesZero) {
  {
    // The size is changed in its own scope, which closes before Plot() raises the context's state.
    CUpdateScope scope;
    m_tree->Window->SetClientAreaSize(SSize{0, 600});
  }
  CShadowIntensityPlotContext *plot = Plot();
  ASSERT_NE(plot, nullptr);
  ASSERT_NE(m_tree->WindowHandle(), nullptr);
  PointAt(50, 70);
  plot->UpdateCursorPosition();
  EXPECT_EQ(Cursor(), (std::array<std::int32_t, 2>{0, 70}));
}

TEST_F(PlotCursor, TheReadersAreToldOnEveryCall) {
  CShadowIntensityPlotContext *plot = Plot();
  ASSERT_NE(plot, nullptr);
  auto *cursor = dynamic_cast<CConstantContext<CVectorValue<2, 1>> *>(
      testsupport::ContextOf(m_pCursor));
  ASSERT_NE(cursor, nullptr);
  SFunctionEvaluation reader;
  cursor->AddDependent(&reader);
  PointAt(10, 20);
  // The same position twice: the reader is told both times.
  for (int call = 0; call < 2; ++call) {
    // Set again in each pass, since the flag cleared by the first call would otherwise make the
    // second check pass without a notification.
    reader.Evaluated = true;
    plot->UpdateCursorPosition();
    EXPECT_FALSE(reader.Evaluated) << "call " << call;
  }
  EXPECT_EQ(Cursor(), (std::array<std::int32_t, 2>{10, 20}));
  // The reader is a local object, while the cursor's context lives on until TearDown, so it has to
  // be taken off the list before it goes out of scope.
  cursor->RemoveDependent(&reader);
}

} // namespace
