// RunLoopTest.cpp: the base run loop, ending it through the window's close
// callback, and finding the application context to run.
#include "tests/application/AppTestSupport.h"

#include "framework/ContextLookup.h"
#include "framework/DefinitionParentComponent.h"
#include "framework/PathInstantiator.h"
#include "framework/UpdateManager.h"

#include "platform/testing.h"
#include "platform/waithook.h"

#include <gtest/gtest.h>

namespace {

using apptest::Add;
using apptest::ContextAs;
using apptest::ContextOf;
using apptest::SEngineTree;

// Counts its steps; a cap turns a lost quit into a failure.
class CCountingApplicationContext : public CApplicationContext {
public:
  bool Step() override {
    // The base step runs before the cap is looked at, so the hundredth step still does its work
    // and then returns false.
    ++nSteps;
    return CApplicationContext::Step() && nSteps < 100;
  }
  int nSteps = 0;
};

class CCountingApplication : public CApplication {
public:
  using CApplication::CApplication;
  CContext *CreateContext() override {
    // Returning the counting class here is what lets Context() below succeed: its dynamic_cast
    // gives null for any other context class.
    return new CCountingApplicationContext();
  }
};

std::unique_ptr<CComponent> EndApplication() {
  auto callback = std::make_unique<CEndApplicationCallback>();
  // The application is named by its path in the tree, so this string has to match the parent and
  // the name that Build() gives the component.
  callback->AddReferenceString("Application", "/Engine/Application");
  return callback;
}

class RunLoop : public apptest::HeadlessTest {
protected:
  // /Engine/Application bound to the window manager, and /Engine/Window
  // whose close ends it.
  void Build() {
    // Both components are added inside this scope, which closes when Build() returns. The tests
    // therefore ask for contexts after Build(), not within it.
    CUpdateScope scope;
    auto application = std::make_unique<CCountingApplication>("Application");
    application->AddReferenceString("WindowManager", "/Engine/WindowManager");
    // The tree takes ownership; app and window are plain pointers into it and must not be used
    // once tree.Root has been reset.
    app = Add(*tree.Engine, std::move(application));
    window = tree.AddWindow("Window", EndApplication());
  }
  CCountingApplicationContext *Context() {
    return dynamic_cast<CCountingApplicationContext *>(
        FindApplicationContext(app));
  }
  HWND Handle() {
    // The handle is asked for anew at each call, because a window that is remade gets another one.
    // Null means that there is no window context or no window.
    auto *context = ContextAs<CWindowContextWindows>(window);
    return context ? context->GetNativeHandle() : nullptr;
  }

  SEngineTree tree;
  CCountingApplication *app = nullptr;
  CWindow *window = nullptr;
};

TEST_F(RunLoop, AUserCloseEndsTheStepItHappensIn) {
  Build();
  CCountingApplicationContext *context = Context();
  ASSERT_TRUE(context);
  ASSERT_EQ(context->GetState(), ORVCS_REGISTERED);
  ASSERT_TRUE(Handle());
  // Two steps that return true show that the loop goes on by itself, so the end below comes from
  // the close and not from an idle queue.
  EXPECT_TRUE(context->Step());
  EXPECT_TRUE(context->Step());
  platform::testing::QueueClose(Handle());
  // The two steps above were counted too; without the reset the expected count would be 3 instead
  // of 1.
  context->nSteps = 0;
  context->Run();
  // One step, not two: the step that dispatches the close already reports the end, so Run() takes
  // no further one.
  EXPECT_EQ(context->nSteps, 1);
  EXPECT_TRUE(context->IsQuitRequested());
  // The ending names the window and the messages that ended it.
  EXPECT_EQ(context->GetExitStatus(), 0);
  EXPECT_EQ(context->GetEndReason(),
            "the window at " + ContextAs<CContext>(window)->GetPathString() +
                " was closed: it received WM_CLOSE (its close box or the "
                "window manager's close request), then WM_DESTROY");
  platform::testing::WindowInfo info;
  EXPECT_FALSE(platform::testing::FindWindowInfo(Handle(), &info));
  tree.Root.reset();
  // The window was already gone when the tree was torn down, and lowering its context must not log
  // a complaint about that.
  EXPECT_EQ(LogText(), "");
}

// A close waiting while the thread waits on another process answers the
// wait hook: the ending names the window, and the run that follows still
// handles the close and names its messages.
TEST_F(RunLoop, ACloseWaitingDuringAWaitEndsTheProgram) {
  Build();
  CCountingApplicationContext *context = Context();
  ASSERT_TRUE(context);
  ASSERT_TRUE(Handle());
  // With no close queued the hook answers false and leaves no trace: no end requested, no reason
  // text. This is the baseline for the same calls after the close.
  EXPECT_FALSE(platform::CallWaitHook());
  EXPECT_FALSE(context->WasEndRequestedWhileWaiting());
  EXPECT_EQ(context->GetEndReason(), "");
  platform::testing::QueueClose(Handle());
  EXPECT_TRUE(platform::CallWaitHook());
  EXPECT_TRUE(platform::IsProgramEnding());
  EXPECT_TRUE(context->WasEndRequestedWhileWaiting());
  // Copied into a string here because both reason texts below begin with the same window path.
  const std::string path = ContextAs<CContext>(window)->GetPathString();
  EXPECT_EQ(context->GetEndReason(),
            "the window at " + path +
                " was asked to close: it received WM_CLOSE while the "
                "program waited");
  EXPECT_EQ(context->GetExitStatus(), 0);
  context->nSteps = 0;
  context->Run();
  // The hook must leave the close in the queue. Had it taken the message out, this run would find
  // nothing to end it and would go on to the cap of 100 steps.
  EXPECT_EQ(context->nSteps, 1);
  // The reason given during the wait is replaced by the fuller one once the window has really been
  // closed and destroyed.
  EXPECT_EQ(context->GetEndReason(),
            "the window at " + path +
                " was closed: it received WM_CLOSE (its close box or the "
                "window manager's close request), then WM_DESTROY");
  tree.Root.reset();
  // The hook went with its context.
  EXPECT_FALSE(platform::IsProgramEnding());
}

TEST_F(RunLoop, ARunStartedAfterTheQuitTakesOneStep) {
  Build();
  CCountingApplicationContext *context = Context();
  ASSERT_TRUE(context);
  // The quit is requested before the loop starts. Run() takes its step before it looks at the
  // request, which is why the count is 1 and not 0.
  context->RequestQuit();
  context->Run();
  EXPECT_EQ(context->nSteps, 1);
}

TEST_F(RunLoop, RemakingTheWindowEndsTheApplication) {
  Build();
  CCountingApplicationContext *context = Context();
  ASSERT_TRUE(context);
  // A new title makes the context destroy its window and create another. The old window gets
  // WM_DESTROY with no WM_CLOSE before it, and the close callback treats that as an end as well.
  window->SetTitle("Other");
  EXPECT_TRUE(context->IsQuitRequested());
  EXPECT_NE(context->GetEndReason().find(
                " was destroyed: it received WM_DESTROY without WM_CLOSE"),
            std::string::npos)
      << context->GetEndReason();
  // The replacement window exists even though the quit has been requested: ending the application
  // does not stop the remake.
  EXPECT_TRUE(Handle());
}

TEST_F(RunLoop, AnUnresolvedCallbackEndsNothing) {
  Build();
  CCountingApplicationContext *context = Context();
  ASSERT_TRUE(context);
  CEndApplicationCallback detached("Detached");
  // Default-constructed, so it was never resolved against a tree and has no application to end.
  // The static function has to cope with that and leave the running application alone.
  CCallbackContext<void (*)(CContext &)> unresolved;
  CEndApplicationCallback::EndApplication(unresolved);
  EXPECT_FALSE(context->IsQuitRequested());
}

TEST_F(RunLoop, OnlyTheContextAtTheComponentsOwnPlaceIsFound) {
  Build();
  ASSERT_EQ(FindApplicationContext(app), ContextAs<CContext>(app));
  EXPECT_EQ(FindApplicationContext(nullptr), nullptr);
  // A context of another class at its own place gives null.
  EXPECT_EQ(FindApplicationContext(tree.Manager), nullptr);

  // Only generated contexts: the application as a definition, instantiated
  // into the world; and one below such a context.
  CApplication *definition = nullptr;
  // Both pointers are taken while the components move into their parents. Moving a unique_ptr
  // changes the owner but not the address, so they stay valid after the folder has been added to
  // the root.
  CApplication *below = nullptr;
  {
    CUpdateScope scope;
    auto folder = std::make_unique<CDefinitionParentComponent>("Definition");
    definition = Add(*folder, std::make_unique<CApplication>("App"));
    auto group = std::make_unique<CPlainParentComponent>("Group");
    below = Add(*group, std::make_unique<CApplication>("Inner"));
    Add(*folder, std::move(group));
    Add(*tree.Root, std::move(folder));
    auto world = std::make_unique<CPlainParentComponent>("World");
    // M instantiates the application itself, N the group around the second one. That yields one
    // context generated directly from its definition and one that merely lies below a generated
    // context.
    Add(*world, std::make_unique<CPathInstantiator>(
                    "M", CComponentPath("/Definition/App")));
    Add(*world, std::make_unique<CPathInstantiator>(
                    "N", CComponentPath("/Definition/Group")));
    Add(*tree.Root, std::move(world));
  }
  CContext *world = ContextOf(FindChild(tree.Root.get(), "World"));
  ASSERT_TRUE(world);
  // The child found under the world belongs to the instantiator; dereferencing it leads on to the
  // context generated from the definition.
  CContext *generated = DereferenceContext(
      FindChildContext(world, "M", true, nullptr), true, nullptr);
  ASSERT_TRUE(generated);
  EXPECT_TRUE(generated->IsGenerated());
  CContext *group = DereferenceContext(
      FindChildContext(world, "N", true, nullptr), true, nullptr);
  ASSERT_TRUE(group);
  ASSERT_TRUE(FindChildContext(group, "Inner", true, nullptr));
  // Both definitions do have contexts. The null results below therefore come from the search
  // turning those contexts down, not from an empty list.
  ASSERT_FALSE(definition->GetContexts().empty());
  ASSERT_FALSE(below->GetContexts().empty());
  EXPECT_EQ(FindApplicationContext(definition), nullptr);
  EXPECT_EQ(FindApplicationContext(below), nullptr);
}

} // namespace
