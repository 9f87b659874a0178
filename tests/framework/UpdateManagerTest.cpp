// UpdateManagerTest.cpp: update tasks: merging, nesting, the passes and
// their limit, tasks of deleted components, and the component operations
// that queue tasks.
#include "framework/UpdateManager.h"
#include "framework/DefinitionParentComponent.h"
#include "framework/PersistentContextPath.h"
#include "framework/Root.h"
#include "framework/TypedBinding.h"

#include "foundation/CausalException.h"
#include "foundation/Logger.h"

#include "tests/framework/ContextDoubles.h"

#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <streambuf>

namespace {

using testdoubles::Add;
using testdoubles::ContextOf;
using testdoubles::LoggedText;

class UpdateTasks : public testdoubles::RootTest {
protected:
  void TearDown() override {
    root.reset();
    EXPECT_EQ(GetUpdateManager().GetIndexSize(), 0u);
    RootTest::TearDown();
  }
  static CUpdateManager &Manager() { return GetUpdateManager(); }
  static const SUpdateTask *Held(CComponent *component) {
    return Manager().GetHeldTask(CPersistentContextPath(component));
  }
};

TEST_F(UpdateTasks, OneTaskPerPlaceAtTheLowestLevel) {
  CTestComponent *a = AddTest(*root, "A");
  CTestComponent *b = AddTest(*root, "B");
  const CPersistentContextPath pathA(a), pathB(b);
  {
    CUpdateScope scope;
    Manager().AddTask(SUpdateTask{pathA, ORVCS_RESOLVED});
    Manager().AddTask(SUpdateTask{pathA, ORVCS_DEFINED});
    Manager().AddTask(SUpdateTask{pathB, ORVCS_DEFINED});
    Manager().AddTask(SUpdateTask{pathB, ORVCS_RESOLVED});
    // The empty path names no place.
    Manager().AddTask(SUpdateTask{CPersistentContextPath(), ORVCS_DEFINED});
    EXPECT_EQ(Manager().GetHeldTaskCount(), 2u);
    ASSERT_TRUE(Held(a) && Held(b));
    EXPECT_EQ(Held(a)->Level, ORVCS_DEFINED);
    EXPECT_EQ(Held(b)->Level, ORVCS_DEFINED);
    EXPECT_EQ(Manager().GetIndexSize(), 2u);
  }
  EXPECT_EQ(Manager().GetHeldTaskCount(), 0u);
  EXPECT_EQ(Manager().GetIndexSize(), 0u);
}

TEST_F(UpdateTasks, OnlyTheOutermostScopeProcesses) {
  CTestComponent *a = AddTest(*root, "A");
  CContext *context = ContextOf(a);
  context->RaiseState(ORVCS_COMPILED);
  {
    CUpdateScope outer;
    {
      CUpdateScope inner;
      QueueStateUpdate(context, ORVCS_RESOLVED);
      EXPECT_EQ(Manager().GetNesting(), 2u);
    }
    EXPECT_EQ(context->GetState(), ORVCS_COMPILED);
    ASSERT_TRUE(Held(a));
    EXPECT_EQ(Held(a)->Level, ORVCS_RESOLVED);
  }
  // Lowered; nothing raises a place that needs no registration.
  EXPECT_EQ(context->GetState(), ORVCS_RESOLVED);
  EXPECT_EQ(a->nDecompile, 1);

  // Without an open scope the task runs before the call returns.
  context->RaiseState(ORVCS_COMPILED);
  QueueStateUpdate(context, ORVCS_DEFINED);
  EXPECT_EQ(context->GetState(), ORVCS_DEFINED);
  EXPECT_EQ(Manager().GetNesting(), 0u);
}

TEST_F(UpdateTasks, PassLimit) {
  // Each registration adds the next component that requires registration,
  // so that every pass leaves a new task pending, until the last one.
  for (int count : {100, 101}) {
    SCOPED_TRACE(count);
    std::function<void(int)> add = [&](int i) {
      CTestComponent *x = AddTest(*root, "X" + std::to_string(i), true);
      x->OnRegister = [&add, i, count](CTestContext &) {
        if (i + 1 < count)
          add(i + 1);
        return true;
      };
    };
    {
      CUpdateScope scope;
      add(0);
    }
    int registered = 0;
    for (const SChildEntry &entry : root->GetChildren())
      registered += static_cast<CTestComponent *>(entry.Child)->nRegister;
    EXPECT_EQ(registered, 100);
    EXPECT_EQ(root->GetChildren().size(), static_cast<std::size_t>(count));
    EXPECT_EQ(Manager().GetPendingTaskCount(), 0u);
    EXPECT_EQ(Manager().GetHeldTaskCount(), 0u);
    if (count == 100) {
      EXPECT_EQ(LoggedText(Log()), "");
    }
    root->DeleteAllChildren();
  }
  EXPECT_EQ(LoggedText(Log()),
            "** Error: The update manager failed to process all update tasks, "
            "because the maximal iteration count has been exceeded. Most "
            "likely this is due to a deadlock, where registering a context "
            "yields update tasks requiring the registered context to be "
            "reset. 1 remaining update tasks have been ignored.\nIf this "
            "error is not fixed, a lot of computing time is wasted on "
            "redundant update tasks.\n");
}

// A stream buffer that takes no character.
class CRefusingBuffer : public std::streambuf {
protected:
  int_type overflow(int_type) override { return traits_type::eof(); }
};

// Sends the logger's warnings and errors to std::cout, which throws at the
// first character; restores both when it ends.
class CThrowingConsole {
public:
  CThrowingConsole()
      : m_pBuffer(std::cout.rdbuf(&m_refusing)),
        m_exceptions(std::cout.exceptions()),
        m_threshold(GetLogger().nConsoleThreshold) {
    GetLogger().nConsoleThreshold = 1;
    std::cout.exceptions(std::ios_base::badbit);
  }
  ~CThrowingConsole() {
    GetLogger().nConsoleThreshold = m_threshold;
    std::cout.rdbuf(m_pBuffer);
    std::cout.clear();
    std::cout.exceptions(m_exceptions);
  }

private:
  CRefusingBuffer m_refusing;
  std::streambuf *m_pBuffer;
  std::ios_base::iostate m_exceptions;
  int m_threshold;
};

// A compile throws, and so does the logger's console while it reports the
// warning: the exception leaves the passes. The close ends cleanly, logs
// one error and leaves the manager ready for the next scope.
TEST_F(UpdateTasks, AnExceptionLeavingThePassesEndsTheCloseCleanly) {
  CTestComponent *a = nullptr;
  {
    CThrowingConsole console;
    Manager().OpenScope();
    a = AddTest(*root, "A", true);
    a->OnCompile = [](CTestContext &) -> bool {
      throw CCausalException("Failed to compile A.", "On purpose.");
    };
    EXPECT_NO_THROW(Manager().ProcessUpdateTasks());
  }
  EXPECT_EQ(Manager().GetNesting(), 0u);
  EXPECT_FALSE(Manager().IsProcessing());
  EXPECT_EQ(Manager().GetHeldTaskCount(), 0u);
  EXPECT_EQ(Manager().GetPendingTaskCount(), 0u);
  EXPECT_EQ(Manager().GetIndexSize(), 0u);
  const std::string logged = LoggedText(Log());
  const std::string error =
      "** Error: The update manager failed to process all update tasks, "
      "because an exception escaped its passes: ";
  const std::size_t at = logged.find(error);
  ASSERT_NE(at, std::string::npos) << logged;
  // The text of the console's exception, then the count of the tasks held
  // or pending when it escaped.
  const std::size_t count = logged.find(". ", at + error.size());
  ASSERT_NE(count, std::string::npos) << logged;
  EXPECT_EQ(logged.substr(logged.find(' ', count + 2)),
            " remaining update tasks have been ignored.\n")
      << logged;
  EXPECT_GT(std::stoi(logged.substr(count + 2)), 0) << logged;
  EXPECT_EQ(logged.find("** Error", at + 1), std::string::npos) << logged;
  EXPECT_LT(ContextOf(a)->GetState(), ORVCS_REGISTERED);

  // Later edits are processed again.
  a->OnCompile = nullptr;
  QueueStateUpdate(ContextOf(a), ORVCS_DEFINED);
  EXPECT_EQ(ContextOf(a)->GetState(), ORVCS_REGISTERED);
  CTestComponent *b = AddTest(*root, "B", true);
  EXPECT_EQ(ContextOf(b)->GetState(), ORVCS_REGISTERED);
  EXPECT_EQ(Manager().GetNesting(), 0u);
}

TEST_F(UpdateTasks, AHigherTaskWhileProcessingLowersNothing) {
  CTestComponent *a = AddTest(*root, "A");
  CTestComponent *b = AddTest(*a, "B");
  a->Bind("B");
  {
    // A is made to require registration by adding it anew.
    CUpdateScope scope;
    a->Detach();
    auto registering = std::make_unique<CTestComponent>("A", true);
    registering->Bind("B");
    b->SetParent(registering.get());
    delete a;
    a = Add(*root, std::move(registering));
  }
  CContext *boundContext = b->GetContexts().front();
  ASSERT_GE(boundContext->GetState(), ORVCS_COMPILED);
  a->OnRegister = [boundContext](CTestContext &) {
    QueueStateUpdate(boundContext, ORVCS_RESOLVED);
    return true;
  };
  QueueStateUpdate(boundContext, ORVCS_DEFINED);
  // B was lowered once, compiled again for A, and the task for
  // ORVCS_RESOLVED met the held one for ORVCS_DEFINED.
  EXPECT_EQ(b->nDecompile, 1);
  EXPECT_EQ(b->nCompile, 2);
  EXPECT_GE(boundContext->GetState(), ORVCS_COMPILED);
  EXPECT_EQ(a->GetContexts().front()->GetState(), ORVCS_REGISTERED);
}

TEST_F(UpdateTasks, DeletedComponentsTakeTheirTasks) {
  const int live = CTestContext::LiveCount();
  CTestComponent *a = AddTest(*root, "A", true);
  CTestComponent *b = AddTest(*a, "B", true);
  {
    CUpdateScope scope;
    QueueStateUpdate(a->GetContexts().front(), ORVCS_DEFINED);
    QueueStateUpdate(b->GetContexts().front(), ORVCS_RESOLVED);
    EXPECT_EQ(Manager().GetHeldTaskCount(), 2u);
    root->DeleteAllChildren();
    EXPECT_EQ(Manager().GetHeldTaskCount(), 0u);
    EXPECT_EQ(Manager().GetIndexSize(), 0u);
    EXPECT_EQ(CTestContext::LiveCount(), live);
  }
  EXPECT_EQ(LoggedText(Log()), "");
}

TEST_F(UpdateTasks, PassesSurviveComponentsDeletedWhileTheyRun) {
  // Each registration deletes the next sibling; some register first,
  // whatever the order of their places.
  {
    CUpdateScope scope;
    for (int i = 0; i < 6; ++i) {
      CTestComponent *x = AddTest(*root, "X" + std::to_string(i), true);
      const std::string next = "X" + std::to_string(i + 1);
      x->OnRegister = [this, next](CTestContext &) {
        delete FindChild(root.get(), next);
        return true;
      };
    }
  }
  ASSERT_FALSE(root->GetChildren().empty());
  for (const SChildEntry &entry : root->GetChildren()) {
    ASSERT_EQ(entry.Child->GetContexts().size(), 1u);
    EXPECT_EQ(entry.Child->GetContexts().front()->GetState(), ORVCS_REGISTERED);
  }
  root->DeleteAllChildren();

  // Lowering a pending task's context deletes a component whose task waits.
  CTestComponent *x = AddTest(*root, "X", true);
  CTestComponent *y = AddTest(*root, "Y");
  CTestComponent *z = AddTest(*root, "Z");
  ContextOf(y)->RaiseState(ORVCS_COMPILED);
  ContextOf(z)->RaiseState(ORVCS_COMPILED);
  y->OnDecompile = [this](CTestContext &) {
    delete FindChild(root.get(), "Z");
  };
  x->OnRegister = [y, z](CTestContext &) {
    QueueStateUpdate(y->GetContexts().front(), ORVCS_DEFINED);
    QueueStateUpdate(z->GetContexts().front(), ORVCS_DEFINED);
    return true;
  };
  QueueStateUpdate(x->GetContexts().front(), ORVCS_DEFINED);
  EXPECT_EQ(FindChild(root.get(), "Z"), nullptr);
  EXPECT_EQ(y->GetContexts().front()->GetState(), ORVCS_DEFINED);
  EXPECT_EQ(Manager().GetPendingTaskCount(), 0u);

  // And so does the lowering pass.
  CTestComponent *v = AddTest(*root, "V");
  CTestComponent *w = AddTest(*root, "W");
  ContextOf(v)->RaiseState(ORVCS_COMPILED);
  ContextOf(w)->RaiseState(ORVCS_COMPILED);
  v->OnDecompile = [this](CTestContext &) {
    delete FindChild(root.get(), "W");
  };
  w->OnDecompile = [this](CTestContext &) {
    delete FindChild(root.get(), "V");
  };
  {
    CUpdateScope scope;
    QueueStateUpdate(v->GetContexts().front(), ORVCS_DEFINED);
    QueueStateUpdate(w->GetContexts().front(), ORVCS_DEFINED);
  }
  EXPECT_EQ(root->GetChildren().size(), 3u);
  EXPECT_EQ(LoggedText(Log()), "");
}

TEST_F(UpdateTasks, MarkChangedPropagatesThroughDataBindings) {
  // User and Chained bind their parents through bindings that propagate
  // changes, Plain through one that does not.
  CTestComponent *data = AddTest(*root, "Data");
  CTestComponent *user = AddTest(*data, "User");
  CTestComponent *chained = AddTest(*user, "Chained");
  CTestComponent *plain = AddTest(*data, "Plain");
  user->Bind("Parent", false, ORVCS_RESOLVED, true);
  chained->Bind("Parent", false, ORVCS_RESOLVED, true);
  plain->Bind("Parent", false, ORVCS_RESOLVED, false);
  for (CTestComponent *binder : {user, chained, plain})
    ContextOf(binder)->RaiseState(ORVCS_COMPILED);
  CContext *dataContext = data->GetContexts().front();
  ASSERT_EQ(dataContext->GetState(), ORVCS_RESOLVED);
  {
    CUpdateScope scope;
    data->MarkChanged();
    EXPECT_EQ(Held(data), nullptr);
    EXPECT_EQ(Held(plain), nullptr);
    ASSERT_TRUE(Held(user) && Held(chained));
    EXPECT_EQ(Held(user)->Level, ORVCS_RESOLVED);
    EXPECT_EQ(Held(chained)->Level, ORVCS_RESOLVED);
    EXPECT_EQ(Manager().GetHeldTaskCount(), 2u);
  }
  EXPECT_EQ(user->GetContexts().front()->GetState(), ORVCS_RESOLVED);
  EXPECT_EQ(plain->GetContexts().front()->GetState(), ORVCS_COMPILED);

  // A compiled context is queued itself.
  dataContext->RaiseState(ORVCS_COMPILED);
  {
    CUpdateScope scope;
    data->MarkChanged();
    ASSERT_TRUE(Held(data));
    EXPECT_EQ(Held(data)->Level, ORVCS_RESOLVED);
  }
}

TEST_F(UpdateTasks, MarkChangedTellsTheBindersOfACompiledLockedStyleContext) {
  // Data compiles only on demand (as a lockable context does) and was left
  // compiled; lowering it tells nobody, so the change reaches the binders
  // through the propagation.
  CTestComponent *data = AddTest(*root, "Data");
  CTestComponent *user = AddTest(*data, "User");
  CTestComponent *chained = AddTest(*user, "Chained");
  CTestComponent *plain = AddTest(*data, "Plain");
  user->Bind("Parent", false, ORVCS_RESOLVED, true);
  chained->Bind("Parent", false, ORVCS_RESOLVED, true);
  plain->Bind("Parent", false, ORVCS_RESOLVED, false);
  for (CTestComponent *binder : {user, chained, plain})
    ContextOf(binder)->RaiseState(ORVCS_COMPILED);
  CContext *dataContext = data->GetContexts().front();
  dataContext->SetAutomaticCompilation(false);
  dataContext->RaiseState(ORVCS_COMPILED);
  {
    CUpdateScope scope;
    data->MarkChanged();
    ASSERT_TRUE(Held(data) && Held(user) && Held(chained));
    EXPECT_EQ(Held(data)->Level, ORVCS_RESOLVED);
    EXPECT_EQ(Held(user)->Level, ORVCS_RESOLVED);
    EXPECT_EQ(Held(chained)->Level, ORVCS_RESOLVED);
    EXPECT_EQ(Held(plain), nullptr);
    EXPECT_EQ(Manager().GetHeldTaskCount(), 3u);
  }
  EXPECT_EQ(dataContext->GetState(), ORVCS_RESOLVED);
  EXPECT_EQ(user->GetContexts().front()->GetState(), ORVCS_RESOLVED);
  EXPECT_EQ(chained->GetContexts().front()->GetState(), ORVCS_RESOLVED);
  EXPECT_EQ(plain->GetContexts().front()->GetState(), ORVCS_COMPILED);

  // An automatically compiled context is only queued: its lowering passes
  // the change on.
  for (CTestComponent *binder : {user, chained})
    ContextOf(binder)->RaiseState(ORVCS_COMPILED);
  dataContext->SetAutomaticCompilation(true);
  {
    CUpdateScope scope;
    data->MarkChanged();
    ASSERT_TRUE(Held(data));
    EXPECT_EQ(Held(user), nullptr);
    EXPECT_EQ(Manager().GetHeldTaskCount(), 1u);
  }
  EXPECT_EQ(user->GetContexts().front()->GetState(), ORVCS_RESOLVED);
}

TEST_F(UpdateTasks, MarkUnresolvedQueuesAndTellsTheListeners) {
  CTestComponent *a = AddTest(*root, "A");
  CContext *context = ContextOf(a);
  context->RaiseState(ORVCS_COMPILED);
  auto *listener = static_cast<CTestContext *>(ContextOf(AddTest(*root, "L")));
  context->ConnectListener(listener, ORVCE_UNRESOLVED);
  {
    CUpdateScope scope;
    a->MarkUnresolved();
    ASSERT_TRUE(Held(a));
    EXPECT_EQ(Held(a)->Level, ORVCS_DEFINED);
    EXPECT_EQ(listener->Received,
              (std::vector<std::pair<CContext *, std::uint16_t>>{
                  {context, ORVCE_UNRESOLVED}}));
    // The event itself makes no listener resolve again.
    EXPECT_EQ(Manager().GetHeldTaskCount(), 1u);
  }
  EXPECT_EQ(context->GetState(), ORVCS_DEFINED);
}

TEST_F(UpdateTasks, RefreshSkipsDefinitions) {
  auto definitions = std::make_unique<CDefinitionParentComponent>("Definition");
  CTestComponent *d = AddTest(*definitions, "D", true);
  AddTest(*d, "E", true);
  root->AddChild(std::move(definitions));
  EXPECT_TRUE(d->GetContexts().empty());
  CTestComponent *world = AddTest(*root, "World");
  CTestComponent *m = nullptr;
  {
    CUpdateScope scope;
    m = AddTest(*world, "M", true);
    AddTest(*m, "N", true);
    AddTest(*m, "Plain");
  }
  {
    CUpdateScope scope;
    d->Refresh();
    EXPECT_EQ(Manager().GetHeldTaskCount(), 0u);
    world->Refresh();
    EXPECT_EQ(Manager().GetHeldTaskCount(), 2u);
    EXPECT_TRUE(Held(m));
  }
  // Registered places cost nothing.
  EXPECT_EQ(m->nRegister, 1);
}

TEST_F(UpdateTasks, RefreshesInAScopeFollowTheTreeUntilItCloses) {
  CTestComponent *world = AddTest(*root, "World");
  CTestComponent *other = AddTest(*root, "Other");
  CTestComponent *m = nullptr;
  {
    CUpdateScope scope;
    m = AddTest(*world, "M", true);
    AddTest(*world, "Gone", true);
    world->Refresh();
    world->Refresh();
    // Deleted before the close: nothing of it is queued or visited.
    CComponent *gone = FindChild(world, "Gone");
    gone->Detach();
    delete gone;
    // Moved before the close: registered at its new place only.
    ASSERT_TRUE(m->SetParent(other));
    EXPECT_EQ(Manager().GetHeldTaskCount(), 1u);
    EXPECT_TRUE(Held(m));
  }
  EXPECT_EQ(m->nRegister, 1);
  ASSERT_EQ(m->GetContexts().size(), 1u);
  EXPECT_EQ(m->GetContexts().front()->GetPathString(), "/Other/M");
  EXPECT_EQ(LoggedText(Log()), "");
}

} // namespace
