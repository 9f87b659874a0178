// ContextLookupTest.cpp: child lookups, lookups through base children,
// dereferencing instantiator contexts, binding and the equivalence of
// contexts.
#include "framework/ContextLookup.h"
#include "framework/DefinitionParentComponent.h"
#include "framework/InstantiatorContext.h"
#include "framework/Root.h"
#include "framework/TypedBinding.h"
#include "framework/UpdateManager.h"

#include "foundation/CausalException.h"

#include "tests/framework/ContextDoubles.h"

#include <gtest/gtest.h>

namespace {

using testdoubles::Add;
using testdoubles::ContextOf;
using testdoubles::LoggedText;

class ContextLookup : public testdoubles::RootTest {
protected:
  // Raises the state directly, so a failure reaches the test as an exception. Its causes come out
  // one per line, the outermost first; the fixed text stands for a raise that did not throw.
  static std::string Failure(CContext *context, ORV_CONTEXT_STATE target) {
    try {
      context->RaiseState(target);
    } catch (const CCausalException &exception) {
      return exception.FormatCauses();
    }
    return "no exception";
  }
  static std::uint16_t MaskOf(CContext *sender, CContext *listener) {
    for (const SContextListenerEntry &entry : sender->GetListeners())
      if (entry.Listener == listener)
        return entry.Mask;
    return 0;
  }
};

TEST_F(ContextLookup, ChildAndParentLookups) {
  CTestComponent *a = AddTest(*root, "A");
  CTestComponent *b = AddTest(*a, "B");
  CContext *rootContext = root->GetRootContext();
  EXPECT_EQ(FindChildContext(rootContext, "Parent", true, nullptr), nullptr);
  // With false as the third argument the lookup makes no context, and A has none yet. With true it
  // creates one, and a second call returns the same.
  EXPECT_EQ(FindChildContext(rootContext, "A", false, nullptr), nullptr);
  CContext *aContext = FindChildContext(rootContext, "A", true, nullptr);
  ASSERT_TRUE(aContext);
  EXPECT_EQ(aContext->GetComponent(), a);
  EXPECT_EQ(FindChildContext(rootContext, "A", true, nullptr), aContext);
  EXPECT_EQ(FindChildContext(aContext, "Parent", true, nullptr), rootContext);

  // A listener hears of the context found, or of the children searched.
  CContext *listener = ContextOf(AddTest(*root, "L"));
  CContext *bContext = FindChildContext(aContext, "B", true, listener);
  EXPECT_EQ(bContext->GetComponent(), b);
  // A name found can become wrong by removal or renaming, hence these two bits. For a name not
  // found, a child added to the searched context is the change that matters.
  EXPECT_EQ(MaskOf(bContext, listener), ORVCE_REMOVED | ORVCE_NAME_CHANGED);
  EXPECT_EQ(FindChildContext(aContext, "Missing", true, listener), nullptr);
  EXPECT_EQ(MaskOf(aContext, listener), ORVCE_CHILDREN_CHANGED);
  EXPECT_EQ(aContext->FindContextByName("B", true, false, nullptr), bContext);

  // "Parent" below ORVCS_DEFINED is nothing.
  CContext *undefined = new CTestContext();
  EXPECT_EQ(FindChildContext(undefined, "Parent", true, nullptr), nullptr);
  delete undefined;
}

TEST_F(ContextLookup, InstantiatorContextsHoldTheDefinitionsChildren) {
  auto definitions = std::make_unique<CDefinitionParentComponent>("Definition");
  CTestComponent *d = AddTest(*definitions, "D");
  CTestComponent *x = AddTest(*d, "X");
  root->AddChild(std::move(definitions));
  auto *m = Add(*root, std::make_unique<CTestInstantiator>("M"));
  CContext *place = ContextOf(m);

  // Without a target the dereference ends in nothing.
  EXPECT_EQ(DereferenceContext(place, false, nullptr), nullptr);
  // Dereferencing reports the missing component to the log and returns null; raising the state of
  // the same context throws instead.
  EXPECT_EQ(LoggedText(Log()),
            "Failed to resolve the reference or instantiator in context /M. "
            "The description of the component is:\n" +
                m->Describe() + "\n");
  EXPECT_NE(m->Describe().find("Instantiated component: unknown\n"),
            std::string::npos);
  EXPECT_EQ(Failure(place, ORVCS_RESOLVED),
            "Failed to resolve the context at /M.\nThe instantiated component "
            "for the instantiator context at /M is currently unknown.\n");

  m->Instantiate(d);
  CContext *child = FindChildContext(place, "X", true, nullptr);
  ASSERT_TRUE(child);
  // The child is d's, but its context hangs below /M, so a definition instantiated twice gets
  // separate child contexts.
  EXPECT_EQ(child->GetComponent(), x);
  EXPECT_EQ(child->GetParent(), place);

  // Dereferencing resolves the instantiator context; without the kind
  // allowed it is final itself.
  int kind = 0;
  // The allowed kinds decide whether to go on to the generated context. With that bit masked out
  // the call returns the context itself and sets ORVDK_FINAL.
  EXPECT_EQ(place->Dereference(false, &kind, ORVDK_ALL & ~ORVDK_GENERATED),
            place);
  EXPECT_EQ(kind, ORVDK_FINAL);
  CContext *listener = ContextOf(AddTest(*root, "L"));
  CContext *generated = DereferenceContext(place, true, listener);
  ASSERT_TRUE(generated);
  EXPECT_EQ(generated, place->GetTarget());
  EXPECT_EQ(generated->GetComponent(), d);
  // Whoever followed the instantiator has to hear when it goes or points at another target, since
  // the result is then out of date.
  EXPECT_EQ(MaskOf(place, listener), ORVCE_REMOVED | ORVCE_TARGET_CHANGED);
  EXPECT_NE(place->Describe().find(
                "Generated context: " + FormatPointer(generated) + "\n"),
            std::string::npos);

  // Unresolving releases the generated context and tells the listeners.
  CUpdateScope scope;
  // generated dangles after this line. It was the one context d had, so d's list is empty.
  place->LowerState(ORVCS_DEFINED);
  EXPECT_EQ(place->GetTarget(), nullptr);
  EXPECT_TRUE(d->GetContexts().empty());
}

// Stands for another context, as a reference context does.
class CPointingContext : public CContext {
public:
  // Answers one step of the chain: the next context with ORVDK_REFERENCED, or null with ORVDK_NONE
  // if Next is unset or the kind is not allowed. DereferenceContext repeats the steps.
  CContext *Dereference(bool, int *kind, int allowedKinds) override {
    *kind = (allowedKinds & ORVDK_REFERENCED) && Next ? ORVDK_REFERENCED
                                                      : ORVDK_NONE;
    return *kind == ORVDK_REFERENCED ? Next : nullptr;
  }
  CContext *Next = nullptr;
};

TEST_F(ContextLookup, DereferenceChains) {
  // On the stack, so the contexts have to be released before the end of the test. They need a
  // component because the failure message describes it; without a parent their path is empty,
  // which leaves the gap after "in context" below.
  CTestComponent component("P");
  CPointingContext *a = new CPointingContext();
  CPointingContext *b = new CPointingContext();
  CContext *final = new CTestContext();
  for (CContext *context :
       {static_cast<CContext *>(a), static_cast<CContext *>(b), final})
    context->SetComponent(&component);
  a->Next = b;
  b->Next = final;
  CContext *listener = ContextOf(AddTest(*root, "L"));
  EXPECT_EQ(DereferenceContext(a, false, listener), final);
  // The listener is entered at both contexts passed on the way, as a change in either one moves
  // the end of the chain.
  EXPECT_EQ(MaskOf(a, listener), ORVCE_REMOVED | ORVCE_TARGET_CHANGED);
  EXPECT_EQ(MaskOf(b, listener), ORVCE_REMOVED | ORVCE_TARGET_CHANGED);
  EXPECT_EQ(LoggedText(Log()), "");

  // A chain that comes back ends in nothing.
  b->Next = a;
  EXPECT_EQ(DereferenceContext(a, false, nullptr), nullptr);
  // From a the steps go to b and to a again. The repeat has to be noticed, or the walk would not
  // end; it is reported like a missing target.
  EXPECT_EQ(LoggedText(Log()),
            "Failed to resolve the reference or instantiator in context . The "
            "description of the component is:\n" +
                component.Describe() + "\n");
  for (CContext *context :
       {static_cast<CContext *>(a), static_cast<CContext *>(b), final})
    context->Release();
}

TEST_F(ContextLookup, BindingFailuresAndOptionalBindings) {
  CTestComponent *a = AddTest(*root, "A");
  a->Bind("Missing", true)
      .Bind(new CTypedBinding<CTestContext, CTestComponent>(
          "Typed", true, ORVCS_RESOLVED, false));
  CContext *context = ContextOf(a);
  context->RaiseState(ORVCS_RESOLVED);
  // Both names are missing and both bindings are optional. Each leaves a null in its place, so the
  // positions in the list still match the order of the bindings.
  EXPECT_EQ(context->GetBoundContexts(),
            (std::vector<CContext *>{nullptr, nullptr}));

  // A non-optional typed binding with nothing to bind reports it; nothing
  // is checked.
  CTestComponent *b = AddTest(*root, "B");
  b->Bind(new CTypedBinding<CTestContext, CTestComponent>(
      "Typed", false, ORVCS_RESOLVED, false));
  EXPECT_EQ(Failure(ContextOf(b), ORVCS_RESOLVED),
            "Failed to resolve the context at /B.\nA binding for the context "
            "at /B could not be resolved.\nReason: No context is bound at "
            "Typed.\n");
  EXPECT_EQ(LoggedText(Log()), "");
}

TEST_F(ContextLookup, BoundContextsOfTheWrongType) {
  CTestComponent *a = AddTest(*root, "A");
  a->Bind(new CTypedBinding<COtherContext, CComponent>("B", true,
                                                       ORVCS_RESOLVED, false));
  AddTest(*a, "B");
  CContext *context = ContextOf(a);
  context->RaiseState(ORVCS_RESOLVED);
  // An optional binding treats a wrong type as nothing bound, but logs the mismatch. Below, the
  // same mismatch in a required binding makes the raise throw.
  EXPECT_EQ(context->GetBoundContexts(), (std::vector<CContext *>{nullptr}));
  const std::string mismatch =
      "The context bound to the binding B does not match the type "
      "requirements: class COtherContext (optional)\nReason: The context "
      "/A/B is bound, but it has type class CTestContext, which is "
      "incompatible with the required type class COtherContext.\n";
  EXPECT_EQ(LoggedText(Log()),
            "The context at path /A has a context bound to the optional "
            "binding B, but it does not match the requirements of this "
            "binding:\n" +
                mismatch + "\n");

  CTestComponent *c = AddTest(*root, "C");
  c->Bind(new CTypedBinding<COtherContext, CComponent>("B", false,
                                                       ORVCS_RESOLVED, false));
  AddTest(*c, "B");
  // Reuses the text for A. Both positions are taken from the unchanged mismatch; they stay right
  // because /C/B is as long as /A/B. The 11 characters removed are the space and the word in
  // brackets.
  EXPECT_EQ(Failure(ContextOf(c), ORVCS_RESOLVED),
            "Failed to resolve the context at /C.\nValidation for a binding "
            "of the context at /C has failed.\n" +
                std::string(mismatch)
                    .replace(mismatch.find("/A/B"), 4, "/C/B")
                    .replace(mismatch.find(" (optional)"), 11, ""));
}

TEST_F(ContextLookup, BaseChildrenProvideNames) {
  // A plain child named "Base0" is its own base context.
  CTestComponent *a = AddTest(*root, "A");
  CTestComponent *base = AddTest(*a, "Base0");
  CTestComponent *y = AddTest(*base, "Y");
  // A second base level: Z lies two steps down, so finding it for a takes the search through the
  // base of the base.
  CTestComponent *deeper = AddTest(*base, "Base0");
  CTestComponent *z = AddTest(*deeper, "Z");
  a->Bind("Y").Bind("Z");
  CContext *context = ContextOf(a);
  context->RaiseState(ORVCS_RESOLVED);
  ASSERT_EQ(context->GetBoundContexts().size(), 2u);
  CContext *yContext = context->GetBoundContexts()[0];
  CContext *zContext = context->GetBoundContexts()[1];
  EXPECT_EQ(yContext->GetComponent(), y);
  EXPECT_EQ(zContext->GetComponent(), z);
  EXPECT_EQ(MaskOf(yContext, context), ORVCE_REMOVED | ORVCE_NAME_CHANGED |
                                           ORVCE_SUPERSEDED | ORVCE_BINDING);
  // The base context was resolved and hears of the deriving context.
  CContext *baseContext = base->GetContexts().front();
  EXPECT_EQ(baseContext->GetState(), ORVCS_RESOLVED);
  EXPECT_EQ(MaskOf(baseContext, context) & ORVCE_DERIVING, ORVCE_DERIVING);
  EXPECT_EQ(
      FindContextThroughBases(context, "Nothing", false, nullptr, nullptr),
      nullptr);

  // Removing the base child tells the deriving context of the change.
  CTestContext *listener =
      static_cast<CTestContext *>(ContextOf(AddTest(*root, "L")));
  context->ConnectListener(listener, ORVCE_BASE_CHANGED);
  {
    // Held open so that the task for context can be seen before it runs.
    CUpdateScope scope;
    // The children's contexts go first, then the lowering makes context, the deriving listener,
    // send ORVCE_BASE_CHANGED in its own name.
    baseContext->ReleaseChildContexts();
    baseContext->LowerState(ORVCS_COMPONENT_SET);
    bool told = false;
    for (const auto &received : listener->Received)
      told |=
          received.first == context && received.second == ORVCE_BASE_CHANGED;
    EXPECT_TRUE(told);
    EXPECT_TRUE(
        GetUpdateManager().GetHeldTask(CPersistentContextPath(context)));
    // Released inside the scope, so the held task runs when the base context is already gone.
    baseContext->Release();
  }
}

TEST_F(ContextLookup, EquivalentContexts) {
  auto definitions = std::make_unique<CDefinitionParentComponent>("Definition");
  CTestComponent *d = AddTest(*definitions, "D");
  AddTest(*d, "X");
  d->Bind("X", false, ORVCS_RESOLVED);
  root->AddChild(std::move(definitions));
  auto *m1 = Add(*root, std::make_unique<CTestInstantiator>("M1"));
  auto *m2 = Add(*root, std::make_unique<CTestInstantiator>("M2"));
  m1->Instantiate(d);
  m2->Instantiate(d);
  CContext *g1 = DereferenceContext(ContextOf(m1), true, nullptr);
  CContext *g2 = DereferenceContext(ContextOf(m2), true, nullptr);
  ASSERT_TRUE(g1 && g2 && g1 != g2);

  // Takes the context pairs the comparison visits. It stays empty in the first comparison, because
  // the states decide before a pair is entered.
  CVisitedContextPairs visited;
  bool aFirst = false;
  // Below ORVCS_RESOLVED they are not equivalent; the lower state orders
  // first.
  g1->RaiseState(ORVCS_COMPILED);
  EXPECT_FALSE(AreContextsEquivalent(g2, &aFirst, g1, visited));
  EXPECT_TRUE(aFirst);
  EXPECT_TRUE(visited.empty());

  // Two distinct unresolved contexts in one state order one way only, so
  // an ordered container never takes them for one key.
  g1->LowerState(ORVCS_DEFINED);
  g2->LowerState(ORVCS_DEFINED);
  ASSERT_EQ(g1->GetState(), g2->GetState());
  bool g2First = false;
  EXPECT_FALSE(AreContextsEquivalent(g1, &aFirst, g2, visited));
  EXPECT_FALSE(AreContextsEquivalent(g2, &g2First, g1, visited));
  EXPECT_NE(aFirst, g2First);
  g1->RaiseState(ORVCS_COMPILED);

  // Compiling raises the bound contexts, which differ, to ORVCS_RESOLVED.
  g2->RaiseState(ORVCS_COMPILED);
  // The bound X contexts differ because there is one below M1 and one below M2. The comparison has
  // to look at what they stand for rather than at the pointers.
  ASSERT_NE(g1->GetBoundContexts(), g2->GetBoundContexts());
  EXPECT_TRUE(AreContextsEquivalent(g1, &aFirst, g2, visited));

  CContext *other = ContextOf(AddTest(*root, "Other"));
  // Pairs from the comparison before would otherwise be carried into this one.
  visited.clear();
  EXPECT_FALSE(AreContextsEquivalent(g1, &aFirst, other, visited));
  // Here the components differ, and their addresses decide before the states do: g1 is compiled
  // and other was not raised, yet the order of d and the other component is expected.
  EXPECT_EQ(aFirst, std::less<CComponent *>()(d, other->GetComponent()));
}

} // namespace
