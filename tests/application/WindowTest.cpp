// WindowTest.cpp: window styles, the created window's geometry and class,
// its messages and callbacks, the message pump, and compile failures that a
// corrected window recovers from.
#include "tests/application/AppTestSupport.h"

#include "foundation/CausalException.h"

#include "platform/testing.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using apptest::Add;
using apptest::ContextAs;
using apptest::SEngineTree;

// The two callback types differ in what their functions receive: the close callback gets the
// context alone, the resize callback also the outer size and the client size.
typedef CCallback<void (*)(CContext &)> CCloseCallback;
typedef CCallback<void (*)(CContext &, SSize, SSize)> CResizeCallback;

std::unique_ptr<CComponent> EmptyClose() {
  // The callback has its name but no function, so it is found on a close and yet does nothing.
  return std::make_unique<CCloseCallback>("OnWindowClosed");
}

bool HasClass(const std::string &name) {
  for (const auto &info : platform::testing::WindowClasses())
    if (info.name == name)
      return true;
  return false;
}

// Passing null counts the messages posted to the thread, which carry no window.
std::size_t PendingFor(HWND window) {
  std::size_t count = 0;
  for (const auto &message : platform::testing::PendingMessages())
    count += message.window == window;
  return count;
}

class Windows : public apptest::HeadlessTest {};

// The rows differ by single groups of bits. A parent sets 0x40000000, and for style 0 it takes the
// place of 0x80000000. Style 3 adds 0x000A0000 to style 1, size mode 1 adds 0x00050000, and size
// mode 2 adds 0x01000000 on top of that.
TEST(WindowStyle, TableOfStylesAndSizeModes) {
  struct Case {
    std::int32_t style, sizeMode;
    bool parent;
    DWORD expected;
  } cases[] = {
      {0, 0, true, 0x50000000},
      {0, 0, false, 0x90000000},
      {1, 0, false, 0x10C00000},
      {3, 0, false, 0x10CA0000},
      {1, 0, true, 0x50C00000},
      {3, 1, false, 0x10CA0000 | 0x00050000},
      {3, 2, false, 0x10CA0000 | 0x01050000},
  };
  for (const Case &c : cases)
    EXPECT_EQ(ComputeWindowStyle(c.style, c.sizeMode, c.parent), c.expected)
        << c.style << " " << c.sizeMode << " " << c.parent;

  // Style 2 lies between the accepted 1 and 3, so a plain range check would let it through; the
  // values have to be matched one by one.
  struct Failure {
    std::int32_t style, sizeMode;
    const char *text;
  } failures[] = {
      {2, 0,
       "The style flag of the window component is unknown to "
       "CWindowContextWindows."},
      {-1, 0,
       "The style flag of the window component is unknown to "
       "CWindowContextWindows."},
      {3, 3,
       "The size mode of the window component is unknown to "
       "CWindowContextWindows."},
  };
  for (const Failure &f : failures) {
    try {
      ComputeWindowStyle(f.style, f.sizeMode, false);
      // Reached when nothing was thrown. It records the failure and lets the remaining rows run.
      ADD_FAILURE() << f.style << " " << f.sizeMode;
    } catch (const CCausalException &exception) {
      EXPECT_EQ(exception.FormatCauses(), std::string(f.text) + "\n");
    }
  }
}

TEST_F(Windows, ClientAreaCornerAndClass) {
  SEngineTree tree;
  CWindow *window = tree.AddWindow("Window", EmptyClose());
  auto *context = ContextAs<CWindowContextWindows>(window);
  ASSERT_TRUE(context);
  // Adding the window is enough to bring its context to ORVCS_REGISTERED; no refresh is needed for
  // the first window.
  EXPECT_EQ(context->GetState(), ORVCS_REGISTERED);
  HWND handle = context->GetNativeHandle();
  ASSERT_TRUE(handle);

  platform::testing::WindowInfo info;
  ASSERT_TRUE(platform::testing::FindWindowInfo(handle, &info));
  // The configured 800 by 600 is the client area, so the frame and caption come on top of it. The
  // corner checked below is that of the outer window.
  EXPECT_EQ(info.clientRect.right - info.clientRect.left, 800);
  EXPECT_EQ(info.clientRect.bottom - info.clientRect.top, 600);
  EXPECT_EQ(info.windowRect.left, 10);
  EXPECT_EQ(info.windowRect.top, 20);
  // The same value as in the table above for style 3 and size mode 0 without a parent.
  EXPECT_EQ(info.style, 0x10CA0000u);
  EXPECT_EQ(info.title, "Gloamview");
  // The class is named after the window's path in the tree, so two windows of one tree do not
  // share a class.
  EXPECT_EQ(info.className, "/Engine/Window");

  // RegisterClassExA refuses every cbSize but 80, so the class shows it.
  const auto classes = platform::testing::WindowClasses();
  auto entry = std::find_if(classes.begin(), classes.end(),
                            [](auto &c) { return c.name == "/Engine/Window"; });
  ASSERT_NE(entry, classes.end());
  EXPECT_EQ(entry->style, 0x23u);
  // The windows share one procedure, which has to find the context by the window handle each time.
  EXPECT_EQ(entry->procedure, &WindowProcedure);
  EXPECT_EQ(entry->instance, GetModuleHandleA(nullptr));
  EXPECT_NE(entry->icon, nullptr);
  EXPECT_NE(entry->cursor, nullptr);

  auto *manager = ContextAs<CWindowManagerContext>(tree.Manager);
  ASSERT_TRUE(manager);
  EXPECT_EQ(manager->GetWindowContexts(),
            (std::vector<CWindowBaseContext *>{context}));

  float x = 0, y = 0;
  EXPECT_TRUE(context->GetDotsPerInch(x, y));
  // 96 dots per inch is the Windows value for unscaled display, at 100 percent.
  EXPECT_EQ(x, 96.0f);
  EXPECT_EQ(y, 96.0f);

  // Teardown destroys the window and frees its class.
  tree.Root.reset();
  EXPECT_TRUE(platform::testing::Windows().empty());
  EXPECT_FALSE(HasClass("/Engine/Window"));
  EXPECT_EQ(LogText(), "");
}

// Windows of two trees at the same path get classes of their own: the
// second is numbered, and its name is free again once the first goes.
TEST_F(Windows, TwoTreesWithAWindowAtTheSamePath) {
  // Kept behind a pointer so that this tree can be destroyed while the second one is still in use.
  auto first = std::make_unique<SEngineTree>();
  SEngineTree second;
  CWindow *a = first->AddWindow("Window", EmptyClose());
  CWindow *b = second.AddWindow("Window", EmptyClose());
  std::string classes[2];
  for (int i = 0; i < 2; ++i) {
    auto *context = ContextAs<CWindowContextWindows>(i == 0 ? a : b);
    ASSERT_TRUE(context);
    EXPECT_EQ(context->GetState(), ORVCS_REGISTERED) << i;
    platform::testing::WindowInfo info;
    ASSERT_TRUE(
        platform::testing::FindWindowInfo(context->GetNativeHandle(), &info));
    // Copied as a string, because it is compared after the loop, when info is gone.
    classes[i] = info.className;
  }
  EXPECT_EQ(classes[0], "/Engine/Window");
  EXPECT_EQ(classes[1], "/Engine/Window #2");
  first.reset();
  EXPECT_FALSE(HasClass("/Engine/Window"));
  // The second tree still holds "/Engine/Window #2" at this point. The third must get the plain
  // name that has been freed, not a number of its own.
  SEngineTree third;
  CWindow *c = third.AddWindow("Window", EmptyClose());
  auto *context = ContextAs<CWindowContextWindows>(c);
  ASSERT_TRUE(context);
  platform::testing::WindowInfo info;
  ASSERT_TRUE(
      platform::testing::FindWindowInfo(context->GetNativeHandle(), &info));
  EXPECT_EQ(info.className, "/Engine/Window");
  EXPECT_EQ(LogText(), "");
}

TEST_F(Windows, NoWindowNoDotsPerInch) {
  // A bare context with no component, tree or window behind it.
  CWindowContextWindows context;
  // The 7 and 8 are markers: on failure the function must return false and leave both outputs as
  // they were.
  float x = 7, y = 8;
  EXPECT_FALSE(context.GetDotsPerInch(x, y));
  EXPECT_EQ(x, 7);
  EXPECT_EQ(y, 8);
  EXPECT_EQ(context.PumpMessage(), 0);
}

// The callback takes a plain function pointer, which cannot capture anything, so the recorded
// sizes are kept in globals.
SSize g_outer, g_client;
int g_resizes = 0;
void RecordResize(CContext &, SSize outer, SSize client) {
  g_outer = outer;
  g_client = client;
  ++g_resizes;
}

TEST_F(Windows, SizeMessagesMaskTheTopBitAndReachTheResizeCallback) {
  SEngineTree tree;
  CWindow *window = tree.AddWindow("Window", EmptyClose());
  {
    CUpdateScope scope;
    Add(*window,
        std::make_unique<CResizeCallback>("OnWindowResize", &RecordResize));
  }
  // Fetched after the callback has been added, so that the context and the handle belong to the
  // window as it stands with its resize callback.
  auto *context = ContextAs<CWindowContextWindows>(window);
  ASSERT_TRUE(context);
  ASSERT_EQ(context->GetState(), ORVCS_REGISTERED);
  HWND handle = context->GetNativeHandle();
  // Creating the window may already have called the callback, so the count starts again just
  // before the message under test.
  g_resizes = 0;
  // The low word is the width and the high word the height. With the top bit masked off, 0x8001
  // becomes 1 and 0x8002 becomes 2.
  context->HandleMessage(handle, WM_SIZE, SIZE_RESTORED,
                         MAKELPARAM(0x8001, 0x8002));
  EXPECT_EQ(g_resizes, 1);
  EXPECT_EQ(g_client, (SSize{1, 2}));
  RECT rect{};
  ASSERT_TRUE(GetWindowRect(handle, &rect));
  // The message is handed straight to the context, so the real window keeps its size. The outer
  // size must therefore come from the window itself, not from the message.
  EXPECT_EQ(g_outer,
            (SSize{static_cast<std::uint32_t>(rect.right - rect.left),
                   static_cast<std::uint32_t>(rect.bottom - rect.top)}));

  MINMAXINFO info{};
  // The parameter carries a pointer to info, and the handler writes its answer there. The
  // structure starts zeroed, so the 32000 was put in by handling the message.
  context->HandleMessage(handle, WM_GETMINMAXINFO, 0,
                         reinterpret_cast<LPARAM>(&info));
  EXPECT_EQ(info.ptMaxTrackSize.x, 32000);
  EXPECT_EQ(info.ptMaxTrackSize.y, 32000);
}

TEST_F(Windows, EachFrameDispatchesOneMessagePerWindow) {
  SEngineTree tree;
  CWindow *window = tree.AddWindow("Window", EmptyClose());
  auto *context = ContextAs<CWindowContextWindows>(window);
  auto *manager = ContextAs<CWindowManagerContext>(tree.Manager);
  ASSERT_TRUE(context && manager);
  HWND handle = context->GetNativeHandle();
  // Creating the window can leave messages of its own in the queue, so the result is measured
  // against this count.
  const std::size_t before = PendingFor(handle);
  for (int i = 0; i != 3; ++i)
    ASSERT_TRUE(
        platform::testing::PostWindowMessage(handle, WM_USER + i, 0, 0));
  ASSERT_TRUE(platform::testing::PostWindowMessage(nullptr, WM_USER, 0, 0));
  PumpWindowMessages(*manager);
  PumpWindowMessages(*manager);
  // Three messages were posted and two rounds take one each: before + 3 - 2 = before + 1.
  EXPECT_EQ(PendingFor(handle), before + 1);
  // The thread message stays.
  EXPECT_EQ(PendingFor(nullptr), 1u);
}

TEST_F(Windows, AnEmptyCloseCallableLeavesTheDefaultProcessing) {
  SEngineTree tree;
  CWindow *window = tree.AddWindow("Window", EmptyClose());
  auto *context = ContextAs<CWindowContextWindows>(window);
  ASSERT_TRUE(context);
  // Saved now, as it is needed to look for the window after it has been destroyed.
  HWND handle = context->GetNativeHandle();
  // The close box: the default procedure destroys the window.
  platform::testing::QueueClose(handle);
  auto *manager = ContextAs<CWindowManagerContext>(tree.Manager);
  // Each round dispatches one message for the window, and the close may stand behind others that
  // came from its creation. One round might not reach it.
  for (int i = 0; i != 3; ++i)
    PumpWindowMessages(*manager);
  platform::testing::WindowInfo info;
  EXPECT_FALSE(platform::testing::FindWindowInfo(handle, &info));
  // The context stays compiled on a dead handle; lowering it is harmless.
  EXPECT_EQ(context->GetState(), ORVCS_REGISTERED);
  tree.Root.reset();
  // The class has to be freed by the teardown even though the window it belonged to was destroyed
  // long before.
  EXPECT_FALSE(HasClass("/Engine/Window"));
  EXPECT_EQ(LogText(), "");
}

TEST_F(Windows, UnknownWindowsAreLoggedAndAnsweredWithZero) {
  // The handle is a made-up number that no window here has. The procedure must not look for a
  // context behind it, but log and return 0.
  EXPECT_EQ(WindowProcedure(reinterpret_cast<HWND>(0x5A5A), WM_USER, 0, 0), 0);
  EXPECT_EQ(LogText(), "* Warning: A message for an unknown window was "
                       "received. It has not been handled appropriately.\n");
}

// Each failure leaves no handle entry and no class behind: the same context
// compiles once the cause is gone, and so does another window.
TEST_F(Windows, CompileFailuresLeaveNothingBehind) {
  struct Case {
    const char *kind; // injected failure, or null for Style 2
    std::string text;
  } cases[] = {
      {"RegisterClassExA",
       "Failed to register a window class named \"/Engine/Window\"."},
      {"AdjustWindowRectEx",
       "Failed to compute the size of the window for the context at "
       "/Engine/Window."},
      {"CreateWindowExA",
       "Failed to create a window for the context at /Engine/Window."},
      {nullptr, "The style flag of the window component is unknown to "
                "CWindowContextWindows."},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    SEngineTree tree;
    // Armed before the window is added, because its context compiles for the first time inside
    // AddWindow().
    if (c.kind)
      platform::testing::FailNextCall(c.kind, E_FAIL);
    // The last case injects nothing: style 2 is refused by the context itself, before any window
    // exists.
    CWindow *window = tree.AddWindow("Window", EmptyClose(), c.kind ? 3 : 2);
    auto *context = ContextAs<CWindowContextWindows>(window);
    ASSERT_TRUE(context);
    EXPECT_LT(context->GetState(), ORVCS_COMPILED);
    EXPECT_EQ(context->GetNativeHandle(), nullptr);
    EXPECT_NE(LogText().find(c.text + "\n"), std::string::npos) << LogText();
    // When CreateWindowExA fails, the class has already been registered, so it has to be released
    // on the way out. A leftover would get in the way of the retry, which uses the same name.
    EXPECT_FALSE(HasClass("/Engine/Window"));
    EXPECT_TRUE(platform::testing::Windows().empty());

    // A failed context waits at ORVCS_RESOLVED until it is raised again.
    {
      CUpdateScope scope;
      if (c.kind) {
        // The injected failure applies to one call and was used up by the first compile, so the
        // retry meets a call that works.
        EXPECT_FALSE(platform::testing::HasPendingFailure(c.kind));
        // No property changes in these cases, so the component is marked as changed by hand.
        // Setting the style to 3 in the other branch corrects the cause itself.
        window->MarkChanged();
      } else {
        window->SetStyle(3);
      }
      window->Refresh();
    }
    EXPECT_EQ(context->GetState(), ORVCS_REGISTERED);
    EXPECT_NE(context->GetNativeHandle(), nullptr);

    // A second window in the same tree shows that the failure left the window manager in working
    // order too, not just the context that failed.
    CWindow *second = tree.AddWindow("Second", EmptyClose());
    auto *secondContext = ContextAs<CWindowContextWindows>(second);
    ASSERT_TRUE(secondContext);
    EXPECT_EQ(secondContext->GetState(), ORVCS_REGISTERED);
    EXPECT_EQ(platform::testing::Windows().size(), 2u);
    // The tree goes before the window system is reset, so that the contexts destroy their windows
    // while those still exist. The next case then starts from an empty system.
    tree.Root.reset();
    platform::testing::ResetWindowSystem();
  }
}

TEST_F(Windows, AChildWindowIsBorderlessInsideItsParent) {
  SEngineTree tree;
  CWindow *parent = tree.AddWindow("Window", EmptyClose());
  CWindow *child = nullptr;
  {
    CUpdateScope scope;
    auto made =
        std::make_unique<CWindow>("Child", "", SSize{100, 50}, SPoint{5, 6});
    // Style 0 together with a parent gives the borderless child style; without this call the
    // window would not get the value expected below.
    made->SetStyle(0);
    made->AddReferenceString("WindowManager", "/Engine/WindowManager");
    // The parent is named by its path and has to be in the tree already, so that its native handle
    // can be passed on when the child is created.
    made->AddReferenceString("ParentWindow", "/Engine/Window");
    made->AddChild(EmptyClose());
    child = Add(*tree.Engine, std::move(made));
  }
  auto *parentContext = ContextAs<CWindowContextWindows>(parent);
  auto *childContext = ContextAs<CWindowContextWindows>(child);
  ASSERT_TRUE(parentContext && childContext);
  ASSERT_EQ(childContext->GetState(), ORVCS_REGISTERED);
  platform::testing::WindowInfo info;
  ASSERT_TRUE(platform::testing::FindWindowInfo(childContext->GetNativeHandle(),
                                                &info));
  // This is the first row of the style table: style 0, size mode 0, with a parent.
  EXPECT_EQ(info.style, 0x50000000u);
  EXPECT_EQ(info.parent, parentContext->GetNativeHandle());
  // The client area has the full width of 100 that was asked for.
  EXPECT_EQ(info.clientRect.right - info.clientRect.left, 100);
}

} // namespace
