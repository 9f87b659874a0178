// ContextStateTest.cpp: raising and lowering contexts through their states,
// the errors of each step and the state each failure falls back to.
#include "framework/Context.h"
#include "framework/FailureOrigin.h"
#include "framework/PersistentContextPath.h"
#include "framework/Root.h"
#include "framework/UpdateManager.h"

#include "foundation/CausalException.h"

#include "tests/framework/ContextDoubles.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using testdoubles::Add;
using testdoubles::ContextOf;
using testdoubles::LoggedText;

// The tests put components below the fixture's root, take a context with ContextOf, which hands it
// over in ORVCS_DEFINED, and then raise or lower it. Failure turns the outcome of an operation
// into text, so a test can compare the outer message and all its reasons as one string.
class ContextState : public testdoubles::RootTest {
protected:
  // The exception's whole chain.
  static std::string Failure(const std::function<void()> &operation) {
    // Only CCausalException is turned into text; another type of exception leaves the helper and
    // fails the test. A run without a failure gives a text as well, so a table row can expect
    // success in the same column as an error.
    try {
      operation();
    } catch (const CCausalException &exception) {
      return exception.FormatCauses();
    }
    return "no exception";
  }
};

TEST_F(ContextState, RaisingAContextThatIsNotDefined) {
  CTestComponent detached("A");
  CContext *context = new CTestContext();
  // The two blanks after "at" are right: the context has no place in a tree, so its path is empty.
  EXPECT_EQ(Failure([&] { context->RaiseState(ORVCS_COMPILED); }),
            "Raising the state of the context at  to ORVCS_COMPILED failed, "
            "because it is not defined yet (current state is "
            "ORVCS_CREATED).\n");
  ASSERT_TRUE(context->SetComponent(&detached));
  EXPECT_EQ(Failure([&] { context->RaiseState(ORVCS_COMPILED); }),
            "Raising the state of the context at  to ORVCS_COMPILED failed, "
            "because it is not defined yet (current state is "
            "ORVCS_COMPONENT_SET).\n");
  // Only a root's context is defined without a parent.
  EXPECT_FALSE(context->Define(nullptr));
  // A refused Define leaves the state unchanged, so the context still has its component and is
  // given back with Release.
  EXPECT_EQ(context->GetState(), ORVCS_COMPONENT_SET);
  context->Release();
}

TEST_F(ContextState, TransientTargetsAndRaisesWithoutWork) {
  CTestComponent *a = AddTest(*root, "A");
  CContext *context = ContextOf(a);
  ASSERT_EQ(context->GetState(), ORVCS_DEFINED);
  // A transient target is rounded up to the stable state that follows it: ORVCS_RESOLUTION_STARTED
  // gives ORVCS_RESOLVED, and ORVCS_COMPILATION_STARTED gives ORVCS_COMPILED. Lowering rounds the
  // other way.
  EXPECT_EQ(context->RaiseState(ORVCS_RESOLUTION_STARTED), ORVCS_RESOLVED);
  EXPECT_EQ(a->nCompile, 0);
  EXPECT_EQ(context->RaiseState(ORVCS_COMPILATION_STARTED), ORVCS_COMPILED);
  EXPECT_EQ(a->nCompile, 1);
  // RaiseState returns the state the context is in, which can lie above the target. Asking for a
  // state already reached does no work, so the compile count stays at 1.
  EXPECT_EQ(context->RaiseState(ORVCS_RESOLVED), ORVCS_COMPILED);
  EXPECT_EQ(context->RaiseState(ORVCS_COMPILED), ORVCS_COMPILED);
  EXPECT_EQ(a->nCompile, 1);
  EXPECT_FALSE(context->HasDependencyFlag());
  EXPECT_EQ(context->RaiseState(ORVCS_DEPENDENCIES_COMPILED),
            ORVCS_DEPENDENCIES_COMPILED);
  EXPECT_TRUE(context->HasDependencyFlag());

  // A place that does not need registration is refused.
  EXPECT_EQ(Failure([&] { context->RaiseState(ORVCS_REGISTERED); }),
            "Failed to register the context at /A, because it does not "
            "require registration.\n");
  // The refusal costs no state: the context keeps what it had reached, and DoRegister was not
  // called.
  EXPECT_EQ(context->GetState(), ORVCS_DEPENDENCIES_COMPILED);
  EXPECT_EQ(a->nRegister, 0);
}

TEST_F(ContextState, CompileAndRegisterFailuresFallBack) {
  // One row per way to fail. After is the last stable state the context reached before the failing
  // step, so a failed compile leaves ORVCS_RESOLVED, failed dependencies leave ORVCS_COMPILED and
  // a failed registration leaves ORVCS_DEPENDENCIES_COMPILED.
  struct SCase {
    const char *Label;
    std::function<void(CTestComponent &)> Arrange;
    ORV_CONTEXT_STATE Target;
    std::string Chain;
    ORV_CONTEXT_STATE After;
    // The context whose own step failed, as FindFailureOrigin reads it.
    const char *Origin;
  };
  const std::string deadlock =
      "The context at /A has triggered its own compilation during "
      "compilation. This indicates a deadlock. To avoid endless recursion the "
      "second request for compilation has failed.\n";
  const std::vector<SCase> cases = {
      {"compiles itself",
       [](CTestComponent &a) {
         // The inner raise meets the compile that is still running and throws, so the return is
         // not reached. The exception passes through DoCompile, and the chain therefore has three
         // layers: the compile, DoCompile and the deadlock.
         a.OnCompile = [](CTestContext &c) {
           c.RaiseState(ORVCS_COMPILED);
           return true;
         };
       },
       ORVCS_COMPILED,
       "Failed to compile the context at /A.\nReason: "
       "CTestContext::DoCompile() has led to an exception.\n" +
           deadlock,
       ORVCS_RESOLVED, "/A"},
      {"compile fails",
       [](CTestComponent &a) {
         // A plain false carries no reason, so the chain is a single sentence about an unknown
         // reason, without the layers an exception adds.
         a.OnCompile = [](CTestContext &) { return false; };
       },
       ORVCS_COMPILED,
       "CTestContext::DoCompile() has failed for the context at /A for an "
       "unknown reason.\n",
       ORVCS_RESOLVED, "/A"},
      {"bound context fails",
       [](CTestComponent &a) {
         // Bind without a state requires ORVCS_COMPILED, as the expected text shows. B is thus
         // compiled as part of A's own compile step, and its failure stops A at ORVCS_RESOLVED.
         a.Bind("B");
         auto b = std::make_unique<CTestComponent>("B");
         b->OnCompile = [](CTestContext &) { return false; };
         a.AddChild(std::move(b));
       },
       ORVCS_COMPILED,
       "Failed to compile the context at path /A.\nReason: The binding B "
       "requires, that the bound context is at least in state "
       "ORVCS_COMPILED.\nCTestContext::DoCompile() has failed for the "
       "context at /A/B for an unknown reason.\n",
       ORVCS_RESOLVED, "/A/B"},
      {"dependency fails",
       [](CTestComponent &a) {
         // Here the binding asks only for a resolved B, so A compiles without it. B is compiled
         // first in the dependency step, where its failure leaves A at ORVCS_COMPILED.
         a.Bind("B", false, ORVCS_RESOLVED);
         auto b = std::make_unique<CTestComponent>("B");
         b->OnCompile = [](CTestContext &) { return false; };
         a.AddChild(std::move(b));
       },
       ORVCS_DEPENDENCIES_COMPILED,
       "Dependencies of the context at /A could not be compiled.\nReason: "
       "One of its directly or indirectly referenced contexts requiring "
       "automated compilation could not be compiled.\nCTestContext::"
       "DoCompile() has failed for the context at /A/B for an unknown "
       "reason.\n",
       ORVCS_COMPILED, "/A/B"},
      {"register fails",
       [](CTestComponent &a) {
         a.OnRegister = [](CTestContext &) { return false; };
       },
       ORVCS_REGISTERED,
       "CTestContext::DoRegister() has failed for the context at /A for an "
       "unknown reason.\n",
       ORVCS_DEPENDENCIES_COMPILED, "/A"},
      {"register throws",
       [](CTestComponent &a) {
         // The return type has to be spelled out, since a lambda whose body only throws would be
         // deduced to return void.
         a.OnRegister = [](CTestContext &) -> bool {
           throw CCausalException("Busy.", "");
         };
       },
       ORVCS_REGISTERED,
       "Failed to register the context at /A.\nReason: "
       "CTestContext::DoRegister() has led to an exception.\nBusy.\n",
       ORVCS_DEPENDENCIES_COMPILED, "/A"},
  };
  for (const SCase &c : cases) {
    SCOPED_TRACE(c.Label);
    // Only rows that aim at ORVCS_REGISTERED get the flag, because a context without it is refused
    // before DoRegister runs.
    auto owned =
        std::make_unique<CTestComponent>("A", c.Target == ORVCS_REGISTERED);
    CTestComponent *a = owned.get();
    // Hooks and bindings are set while A is still detached, so they are in place before A has a
    // context.
    c.Arrange(*a);
    CContext *context = nullptr;
    {
      // Added in a scope of its own, so that nothing registers it before the
      // test raises it.
      CUpdateScope scope;
      root->AddChild(std::move(owned));
      context = ContextOf(a);
      ASSERT_TRUE(context);
      EXPECT_EQ(Failure([&] { context->RaiseState(c.Target); }), c.Chain);
      EXPECT_EQ(context->GetState(), c.After);
      const CContext *origin = FindFailureOrigin(context);
      ASSERT_TRUE(origin);
      EXPECT_EQ(origin->GetPathString(), c.Origin);
      // Removes A before the scope closes, so that the close has no A left to register and the
      // next row can add its own.
      root->DeleteAllChildren();
    }
  }
}

// Through bindings and dependency closures to the context that failed: of
// two failing bindings the first, which the compile raised; below a
// dependency step that failed, the member of the closure that failed
// through its own bindings. The walk compiles nothing; once the failing
// context compiles, the raised context is its own origin.
TEST_F(ContextState, TheFailureOriginIsTheContextWhoseOwnStepFailed) {
  CTestComponent *a = AddTest(*root, "A");
  CTestComponent *b = AddTest(*a, "B");
  CTestComponent *c = AddTest(*b, "C");
  CTestComponent *d = AddTest(*c, "D");
  CTestComponent *e = AddTest(*c, "E");
  // A asks only for a resolved B and can compile by itself, while B needs a compiled C, and C
  // needs D and E. D's failure therefore stops C and B in their compile step but A only in its
  // dependency step.
  a->Bind("B", false, ORVCS_RESOLVED);
  b->Bind("C");
  c->Bind("D").Bind("E");
  // Captured by reference in D's hook, so the test can let D compile later without touching the
  // tree. E starts out failing as well, to show which of two failures is named.
  bool fails = true;
  d->OnCompile = [&](CTestContext &) { return !fails; };
  e->OnCompile = [](CTestContext &) { return false; };

  EXPECT_THROW(ContextOf(c)->RaiseState(ORVCS_COMPILED), CCausalException);
  // Bindings are raised in the order they were made. D fails first, so E is not tried.
  EXPECT_EQ(e->nCompile, 0);
  ASSERT_TRUE(FindFailureOrigin(ContextOf(c)));
  EXPECT_EQ(FindFailureOrigin(ContextOf(c))->GetPathString(), "/A/B/C/D");

  e->OnCompile = {};
  CContext *context = ContextOf(a);
  EXPECT_THROW(context->RaiseState(ORVCS_DEPENDENCIES_COMPILED),
               CCausalException);
  ASSERT_EQ(context->GetState(), ORVCS_COMPILED);
  // Taken before the walks, so that the comparison after the loop shows that looking for the
  // origin did not compile D again.
  const int attempts = d->nCompile;
  for (CContext *from : {context, ContextOf(b), ContextOf(c), ContextOf(d)}) {
    SCOPED_TRACE(from->GetPathString());
    ASSERT_TRUE(FindFailureOrigin(from));
    EXPECT_EQ(FindFailureOrigin(from)->GetPathString(), "/A/B/C/D");
  }
  EXPECT_EQ(d->nCompile, attempts);
  EXPECT_EQ(FindFailureOrigin(nullptr), nullptr);

  fails = false;
  EXPECT_EQ(context->RaiseState(ORVCS_DEPENDENCIES_COMPILED),
            ORVCS_DEPENDENCIES_COMPILED);
  // After a successful raise there is no failed step to follow, so the walk stops where it began.
  EXPECT_EQ(FindFailureOrigin(context), context);
}

// Bound contexts that prepare ahead are resolved, their own bindings raised,
// and prepared before the binder raises any bound context; one alone is
// not. A failure on the way is left for its turn, which reports it as
// before.
TEST_F(ContextState, BoundContextsPrepareTheirCompilesAhead) {
  struct SCase {
    const char *Label;
    bool PrepareC;
    bool FailF;
    // The expected log of the compile run, in order: a bare name is a compile attempt, counted
    // even if it fails, and "prepare" marks the step ahead of it.
    std::vector<std::string> Order;
    std::string Chain;
  };
  // In the first row B and C both prepare: E is compiled for B, B prepares, F is compiled for C, C
  // prepares, and only then do B, C and D compile, with A last. In the second row B is alone, so
  // nothing is prepared. In the third row F fails while C is being made ready, so C is not
  // prepared and B still compiles. At C's turn F is tried again, which gives the second F and the
  // reported error, and neither D nor A is reached.
  const std::vector<SCase> cases = {
      {"two prepare",
       true,
       false,
       {"E", "prepare B", "F", "prepare C", "B", "C", "D", "A"},
       "no exception"},
      {"one prepares",
       false,
       false,
       {"E", "B", "F", "C", "D", "A"},
       "no exception"},
      {"a binding of one fails",
       true,
       true,
       {"E", "prepare B", "F", "B", "F"},
       "Failed to compile the context at path /A.\nReason: The binding C "
       "requires, that the bound context is at least in state "
       "ORVCS_COMPILED.\nFailed to compile the context at path /A/C.\n"
       "Reason: The binding F requires, that the bound context is at least "
       "in state ORVCS_COMPILED.\nCTestContext::DoCompile() has failed for "
       "the context at /A/C/F for an unknown reason.\n"},
  };
  for (const SCase &c : cases) {
    SCOPED_TRACE(c.Label);
    auto owned = std::make_unique<CTestComponent>("A");
    CTestComponent *a = owned.get();
    a->Bind("B").Bind("C").Bind("D");
    auto *b = Add(*a, std::make_unique<CTestComponent>("B"));
    auto *cc = Add(*a, std::make_unique<CTestComponent>("C"));
    Add(*a, std::make_unique<CTestComponent>("D"));
    b->bPrepareAhead = true;
    cc->bPrepareAhead = c.PrepareC;
    b->Bind("E");
    Add(*b, std::make_unique<CTestComponent>("E"));
    cc->Bind("F");
    auto *f = Add(*cc, std::make_unique<CTestComponent>("F"));
    if (c.FailF)
      f->OnCompile = [](CTestContext &) { return false; };
    {
      CUpdateScope scope;
      root->AddChild(std::move(owned));
      // The list is shared by all test components, so it is emptied for each row, just before the
      // raise whose order is checked.
      CTestComponent::CompileOrder().clear();
      CContext *context = ContextOf(a);
      ASSERT_TRUE(context);
      EXPECT_EQ(Failure([&] { context->RaiseState(ORVCS_COMPILED); }), c.Chain);
      EXPECT_EQ(CTestComponent::CompileOrder(), c.Order);
      root->DeleteAllChildren();
    }
  }
}

TEST_F(ContextState, LoweringStepsFollowAutomaticCompilation) {
  CTestComponent *a = AddTest(*root, "A");
  CContext *context = ContextOf(a);
  context->RaiseState(ORVCS_DEPENDENCIES_COMPILED);
  ASSERT_TRUE(context->HasDependencyFlag());

  // Without automatic compilation the dependencies stay compiled.
  EXPECT_FALSE(context->SetAutomaticCompilation(false));
  // Has no effect and throws nothing, so a caller that needs the lower state must check it
  // afterwards.
  context->LowerState(ORVCS_COMPILED);
  EXPECT_EQ(context->GetState(), ORVCS_DEPENDENCIES_COMPILED);
  EXPECT_TRUE(context->HasDependencyFlag());
  EXPECT_EQ(a->nDecompile, 0);

  // With it the context goes to ORVCS_COMPILED without the flag.
  EXPECT_TRUE(context->SetAutomaticCompilation(true));
  // Switching on again compiles nothing here, because the context is already compiled.
  EXPECT_EQ(a->nCompile, 1);
  context->LowerState(ORVCS_COMPILED);
  EXPECT_EQ(context->GetState(), ORVCS_COMPILED);
  EXPECT_FALSE(context->HasDependencyFlag());

  // A transient target means the stable state below it.
  context->LowerState(ORVCS_COMPILATION_STARTED);
  EXPECT_EQ(context->GetState(), ORVCS_RESOLVED);
  EXPECT_EQ(a->nDecompile, 1);
  context->LowerState(ORVCS_RESOLUTION_STARTED);
  EXPECT_EQ(context->GetState(), ORVCS_DEFINED);
  // Lowering to the current state or above does nothing.
  context->LowerState(ORVCS_REGISTERED);
  EXPECT_EQ(context->GetState(), ORVCS_DEFINED);
}

TEST_F(ContextState, LoweringARegisteredContextQueuesItsRegistration) {
  for (ORV_CONTEXT_STATE target : {ORVCS_DEPENDENCIES_COMPILED, ORVCS_RESOLVED,
                                   ORVCS_DEFINED, ORVCS_CREATED}) {
    SCOPED_TRACE(GetContextStateName(target));
    // With the flag set, A is registered by the time AddTest returns, so the context is taken from
    // the component's list instead of being asked for.
    CTestComponent *a = AddTest(*root, "A", true);
    ASSERT_EQ(a->GetContexts().size(), 1u);
    CContext *context = a->GetContexts().front();
    ASSERT_EQ(context->GetState(), ORVCS_REGISTERED);
    // Taken before lowering, because a context lowered to ORVCS_CREATED has lost its component and
    // gives no path to look up the task with.
    const CPersistentContextPath path(context);
    {
      // The scope holds the queued task back, so it can be inspected. Its level is
      // ORVCS_REGISTERED whichever state the context was lowered to, and the close then carries it
      // out.
      CUpdateScope scope;
      context->LowerState(target);
      EXPECT_EQ(a->nUnregister, 1);
      EXPECT_EQ(GetUpdateManager().GetHeldTaskCount(), 1u);
      const SUpdateTask *task = GetUpdateManager().GetHeldTask(path);
      ASSERT_TRUE(task);
      EXPECT_EQ(task->Level, ORVCS_REGISTERED);
    }
    if (target == ORVCS_CREATED) {
      // The place is registered again by a new context.
      EXPECT_EQ(context->GetComponent(), nullptr);
      // A no longer lists this context, so the test deletes it itself. It is back in
      // ORVCS_CREATED, so deleting it logs no warning, as the empty log at the end confirms.
      delete context;
    }
    ASSERT_EQ(a->GetContexts().size(), 1u);
    EXPECT_EQ(a->GetContexts().front()->GetState(), ORVCS_REGISTERED);
    // Once when A was added and once at the close of the scope.
    EXPECT_EQ(a->nRegister, 2);
    root->DeleteAllChildren();
  }
  EXPECT_EQ(LoggedText(Log()), "");
}

TEST_F(ContextState, LoweringABoundContextToCreatedClearsItsEntry) {
  CTestComponent *a = AddTest(*root, "A");
  a->Bind("Missing", true).Bind("B");
  CTestComponent *b = AddTest(*a, "B");
  CContext *binder = ContextOf(a);
  binder->RaiseState(ORVCS_RESOLVED);
  CContext *bound = b->GetContexts().front();
  // The optional binding finds nothing, yet it keeps its entry as a null pointer, so the entries
  // stay in the order of the bindings.
  ASSERT_EQ(binder->GetBoundContexts(),
            (std::vector<CContext *>{nullptr, bound}));
  {
    CUpdateScope scope;
    bound->LowerState(ORVCS_CREATED);
    // The entry is set to null and not removed, so the list still has two places.
    EXPECT_EQ(binder->GetBoundContexts(),
              (std::vector<CContext *>{nullptr, nullptr}));
  }
  delete bound;
}

TEST_F(ContextState, DependencyCompilationRaisesTheClosure) {
  CTestComponent *a = AddTest(*root, "A");
  CTestComponent *b = AddTest(*a, "B");
  CTestComponent *c = AddTest(*b, "C");
  CTestComponent *d = AddTest(*b, "D");
  // All three bindings ask only for ORVCS_RESOLVED, so no compile is caused by a binding and each
  // one counted below comes from the dependency step.
  a->Bind("B", false, ORVCS_RESOLVED);
  b->Bind("C", false, ORVCS_RESOLVED).Bind("D", false, ORVCS_RESOLVED);
  // D's context is fetched ahead of the raise so that automatic compilation can be switched off
  // before the closure is walked.
  CContext *manual = ContextOf(d);
  manual->SetAutomaticCompilation(false);

  CContext *context = ContextOf(a);
  EXPECT_EQ(context->RaiseState(ORVCS_DEPENDENCIES_COMPILED),
            ORVCS_DEPENDENCIES_COMPILED);
  for (CTestComponent *member : {a, b, c}) {
    SCOPED_TRACE(member->GetName());
    ASSERT_EQ(member->GetContexts().size(), 1u);
    EXPECT_EQ(member->GetContexts().front()->GetState(),
              ORVCS_DEPENDENCIES_COMPILED);
    EXPECT_TRUE(member->GetContexts().front()->HasDependencyFlag());
    EXPECT_EQ(member->nCompile, 1);
  }
  // Nothing compiles a member without automatic compilation.
  EXPECT_EQ(manual->GetState(), ORVCS_RESOLVED);
  EXPECT_EQ(d->nCompile, 0);
}

TEST_F(ContextState, DeletingWithoutReleaseWarnsOnce) {
  CTestComponent *a = AddTest(*root, "A");
  AddTest(*a, "B");
  CContext *context = ContextOf(a);
  // Gives B a context below A's, to show that deleting the parent takes the child with it under a
  // single warning.
  ASSERT_TRUE(ContextOf(a->GetChildren().front().Child));
  ASSERT_EQ(context->GetChildren().size(), 1u);
  delete context;
  EXPECT_EQ(LoggedText(Log()),
            "* Warning: A context, which is about to be deleted is still in "
            "the state ORVCS_DEFINED. This probably means that it has not "
            "been deleted using CContext::Release(). This is not allowed. "
            "Memory might be leaked and the context tree might end up being "
            "in an invalid state.\n");
  // Despite the warning, both contexts are gone from the context tree and from the lists of their
  // components.
  EXPECT_TRUE(root->GetRootContext()->GetChildren().empty());
  EXPECT_TRUE(a->GetContexts().empty());
  EXPECT_TRUE(a->GetChildren().front().Child->GetContexts().empty());
}

TEST_F(ContextState, SwitchingAutomaticCompilation) {
  CTestComponent *a = AddTest(*root, "A");
  CContext *context = ContextOf(a);
  // The setting is on from the start, so this changes nothing and compiles nothing. Only the
  // change from off to on raises the context, as the next two calls show.
  EXPECT_TRUE(context->SetAutomaticCompilation(true));
  EXPECT_EQ(context->GetState(), ORVCS_DEFINED);
  EXPECT_EQ(a->nCompile, 0);
  EXPECT_FALSE(context->SetAutomaticCompilation(false));
  EXPECT_TRUE(context->SetAutomaticCompilation(true));
  EXPECT_EQ(context->GetState(), ORVCS_COMPILED);

  CContext *undefined = new CTestContext();
  undefined->SetComponent(a);
  // Must come first, since switching on compiles only when the setting was off.
  undefined->SetAutomaticCompilation(false);
  EXPECT_EQ(Failure([&] { undefined->SetAutomaticCompilation(true); }),
            "Failed to enable automatic compilation for the context at .\n"
            "Reason: Compilation of the context has failed.\n"
            "Raising the state of the context at  to ORVCS_COMPILED failed, "
            "because it is not defined yet (current state is "
            "ORVCS_COMPONENT_SET).\n");
  // The failed compile takes the setting back to off, so a caller that catches the exception finds
  // the context as it was before the call.
  EXPECT_FALSE(undefined->HasAutomaticCompilation());
  undefined->Release();
}

TEST_F(ContextState, Describe) {
  CTestComponent *a = AddTest(*root, "A");
  a->Bind("B").Bind("Missing", true);
  CTestComponent *b = AddTest(*a, "B");
  CContext *context = ContextOf(a);
  // The part shared by both descriptions. It is put together at run time because it holds
  // addresses, and the owner is the parent context, here the root's.
  const std::string defined = "Pointer: " + FormatPointer(context) +
                              "\nType: class CTestContext\nName: A\nOwner: " +
                              FormatPointer(root->GetRootContext()) +
                              "\nGenerated: false\nComponent path: /A\n"
                              "Context path: /A\n";
  EXPECT_EQ(context->Describe(), defined + "State: ORVCS_DEFINED\n");
  context->RaiseState(ORVCS_RESOLVED);
  // The bindings are listed only once the context is resolved. The optional binding that found
  // nothing is still shown, as a null pointer of 16 digits.
  EXPECT_EQ(context->Describe(), defined +
                                     "State: ORVCS_RESOLVED\nBindings:\nB: " +
                                     FormatPointer(b->GetContexts().front()) +
                                     "\nMissing: 0x0000000000000000\n");
}

} // namespace
