// ReferenceTest.cpp: reference contexts: path walks, the referenced context,
// the listeners on the way, failures, cycles, and base references.
#include "framework/Reference.h"
#include "framework/ContextLookup.h"
#include "framework/ContextPath.h"
#include "framework/InstantiatorContext.h"
#include "framework/ReferenceContext.h"
#include "framework/Root.h"
#include "framework/UpdateManager.h"

#include "foundation/CausalException.h"

#include "tests/framework/ContextDoubles.h"

#include <gtest/gtest.h>

namespace {

using testdoubles::Add;
using testdoubles::ContextOf;
using testdoubles::LoggedText;

// Fixture that joins a captured log with a fresh root, so that a test can inspect both the tree
// and the messages it produces.
class References : public testsupport::LogCaptureTest {
protected:
  void SetUp() override {
    LogCaptureTest::SetUp();
    root = std::make_unique<CRoot>("Root");
  }
  // The root goes before the capture ends, the reverse of SetUp, so the tree is destroyed while
  // the log is still being captured.
  void TearDown() override {
    root.reset();
    LogCaptureTest::TearDown();
  }
  CTestComponent *AddTest(CParentComponent &parent, const std::string &name) {
    return Add(parent, std::make_unique<CTestComponent>(name));
  }
  // Raises the context to resolved and returns the whole chain of causes as one text. The fallback
  // text makes an unexpected success show up in a failed comparison.
  static std::string Failure(CContext *context) {
    try {
      context->RaiseState(ORVCS_RESOLVED);
    } catch (const CCausalException &exception) {
      return exception.FormatCauses();
    }
    return "no exception";
  }
  // Looks the listener up in the sender's own list and returns the mask of the first match. Zero
  // means it is not listening there.
  static std::uint16_t MaskOf(const CContext *sender,
                              const CContext *listener) {
    for (const SContextListenerEntry &entry : sender->GetListeners())
      if (entry.Listener == listener)
        return entry.Mask;
    return 0;
  }

  std::unique_ptr<CRoot> root;
};

TEST_F(References, ASiblingPathReferencesTheSiblingAndListensToIt) {
  CTestComponent *p = AddTest(*root, "P");
  CTestComponent *x = AddTest(*root, "X");
  ASSERT_TRUE(p->AddReferenceString("Ref", "Parent/X"));
  auto *reference = dynamic_cast<CReference *>(FindChild(p, "Ref"));
  ASSERT_TRUE(reference);
  // The string was given relative to P, but the reference is itself a child of P, so its own path
  // needs one more step up: Ref to P, P to the root, then down to X.
  EXPECT_EQ(reference->GetPath().ToString(), "Parent/Parent/X");
  EXPECT_NE(reference->Describe().find("Context path: Parent/Parent/X\n"),
            std::string::npos);
  auto *context = dynamic_cast<CReferenceContext *>(ContextOf(reference));
  ASSERT_TRUE(context);
  context->RaiseState(ORVCS_RESOLVED);
  CContext *xContext = ContextOf(x);
  EXPECT_EQ(context->GetReferencedContext(), xContext);
  EXPECT_EQ(DereferenceContext(context, false, nullptr), xContext);
  EXPECT_NE(context->Describe().find("Referenced context path: /X\n"),
            std::string::npos);

  // Listening: on X with 9; on itself only for base children to come.
  EXPECT_EQ(MaskOf(xContext, context), ORVCE_REMOVED | ORVCE_PATH_CHANGED);
  // The registrations are the listener's view of the same links. Checking them from this side
  // catches a leftover link to a context that the mask checks do not look at.
  for (CContextListenerList *list : context->GetRegistrations())
    EXPECT_TRUE(list == &xContext->GetListeners() ||
                list == &context->GetListeners());
  // The path leads through P and the root, yet neither keeps this context as a listener once X has
  // been found.
  EXPECT_EQ(MaskOf(ContextOf(p), context), 0);
  EXPECT_EQ(MaskOf(root->GetRootContext(), context), 0);

  // Without the kind allowed nothing is referenced.
  int kind = 0;
  // Clearing one bit leaves the other kinds allowed, so the null result is due to the missing
  // ORVDK_REFERENCED alone. The kind must then read ORVDK_NONE.
  EXPECT_EQ(context->Dereference(false, &kind, ORVDK_ALL & ~ORVDK_REFERENCED),
            nullptr);
  EXPECT_EQ(kind, ORVDK_NONE);

  // Removing X makes the reference resolve again.
  delete x;
  // No update scope is open, so the fall to ORVCS_DEFINED must be complete when the delete
  // returns. The pointer to X has to be cleared as well, since that context is gone.
  EXPECT_EQ(context->GetState(), ORVCS_DEFINED);
  EXPECT_EQ(context->GetReferencedContext(), nullptr);
}

// A names B and B names Target. GetTarget and Dereference take one step and stop at B, while
// DereferenceContext follows the chain to Target.
TEST_F(References, APathEndingAtAReferenceReferencesThatReference) {
  CTestComponent *target = AddTest(*root, "Target");
  root->AddReferenceString("B", "Target");
  root->AddReferenceString("A", "B");
  CContext *a = ContextOf(FindChild(root.get(), "A"));
  CContext *b = ContextOf(FindChild(root.get(), "B"));
  a->RaiseState(ORVCS_RESOLVED);
  EXPECT_EQ(a->GetTarget(), b);
  // Resolving A resolved B on the way.
  EXPECT_EQ(b->GetState(), ORVCS_RESOLVED);
  int kind = 0;
  EXPECT_EQ(a->Dereference(false, &kind, ORVDK_ALL), b);
  EXPECT_EQ(kind, ORVDK_REFERENCED);
  EXPECT_EQ(DereferenceContext(a, false, nullptr), ContextOf(target));
}

TEST_F(References, AReferenceToAnInstantiatorReferencesItsContext) {
  auto *m = Add(*root, std::make_unique<CTestInstantiator>("M"));
  root->AddReferenceString("Ref", "M");
  CContext *context = ContextOf(FindChild(root.get(), "Ref"));
  context->RaiseState(ORVCS_RESOLVED);
  // The reference leads to the instantiator's own context, as the check on the next line confirms.
  EXPECT_EQ(context->GetTarget(), ContextOf(m));
  EXPECT_TRUE(IsInstantiatorContext(context->GetTarget()));
}

TEST_F(References, AMissingTargetFailsAndIsFoundOnceAdded) {
  // The device gets its binding and the reference of the same name before it joins the tree, so
  // the attempt to register it on joining already meets the unresolvable path.
  auto device = std::make_unique<CTestDevice>("Device");
  device->Bind("Target");
  device->AddReferenceString("Target", "Parent/X");
  CTestDevice *added = Add(*root, std::move(device));
  // The failure must end up in the log and not leave Add as an exception, or the test would stop
  // before this line.
  const std::string logged = LoggedText(Log());
  EXPECT_NE(logged.find("Resolving the reference at /Device/Target failed. "
                        "Its context path is Parent/Parent/X.\n"),
            std::string::npos)
      << logged;
  ASSERT_EQ(added->GetContexts().size(), 1u);
  EXPECT_LT(added->GetContexts().front()->GetState(), ORVCS_RESOLVED);

  // The listeners stayed: adding X registers the device.
  CTestComponent *x = AddTest(*root, "X");
  EXPECT_EQ(added->GetContexts().front()->GetState(), ORVCS_REGISTERED);
  // The binding named Target holds X's own context and not that of the reference child through
  // which it was found.
  EXPECT_EQ(added->GetContexts().front()->GetBoundContexts().front(),
            ContextOf(x));

  // An absolute path from a context not yet defined leads nowhere.
  CReferenceContext undefined;
  EXPECT_EQ(
      WalkContextPath(&undefined, CContextPath(CComponentPath("/X")), nullptr),
      nullptr);
}

// Resolving A needs what B refers to, which needs B resolved, which in turn needs what A refers
// to. A is already being resolved at that point, so the second request fails and ends the
// recursion.
TEST_F(References, ReferencesNamingEachOtherFailWithTheDeadlock) {
  root->AddReferenceString("A", "B");
  root->AddReferenceString("B", "A");
  const std::string failure = Failure(ContextOf(FindChild(root.get(), "A")));
  const std::string retrieveA = "Failed to retrieve the referenced context of "
                                "the reference context at /A.\nReason: The "
                                "reference context could not be resolved.\n";
  const std::string retrieveB = "Failed to retrieve the referenced context of "
                                "the reference context at /B.\nReason: The "
                                "reference context could not be resolved.\n";
  const std::string deadlock =
      "The context at /A has triggered its own resolution during resolution. "
      "This indicates a deadlock. To avoid endless recursion the second "
      "request for resolution has failed.\n";
  const std::size_t b = failure.find(retrieveB);
  const std::size_t a = failure.find(retrieveA);
  const std::size_t end = failure.find(deadlock);
  ASSERT_NE(b, std::string::npos) << failure;
  ASSERT_NE(a, std::string::npos) << failure;
  // The text runs from the outermost failure to the innermost cause. A's resolution first asks B
  // for its target, so B's message comes before A's, and the deadlock message must be the very
  // last.
  EXPECT_LT(b, a);
  EXPECT_EQ(end + deadlock.size(), failure.size()) << failure;
  EXPECT_EQ(failure.find("Failed to resolve the context at /A.\n"), 0u);
}

TEST_F(References, ItsOwnTargetChangeComingBackQueuesNothing) {
  CTestComponent *x = AddTest(*root, "X");
  root->AddReferenceString("Ref", "X");
  auto *context = dynamic_cast<CReferenceContext *>(
      ContextOf(FindChild(root.get(), "Ref")));
  context->RaiseState(ORVCS_RESOLVED);
  auto *listener = dynamic_cast<CTestContext *>(ContextOf(AddTest(*root, "L")));
  context->ConnectListener(listener, ORVCE_TARGET_CHANGED);
  {
    // The open scope holds tasks back, so they can be counted before they run.
    CUpdateScope scope;
    // Here the context is both sender and receiver, as when its own event comes back to it.
    // Reacting to that would make it reset itself because of its own change.
    context->HandleContextEvent(context, ORVCE_TARGET_CHANGED);
    EXPECT_EQ(GetUpdateManager().GetHeldTaskCount(), 0u);
    EXPECT_TRUE(listener->Received.empty());
    // From another sender it counts.
    context->HandleContextEvent(ContextOf(x), ORVCE_TARGET_CHANGED);
    EXPECT_EQ(GetUpdateManager().GetHeldTaskCount(), 2u);
  }
  // The single event names the reference context as its sender, not X, and the two calls made with
  // different senders yield one event in total.
  EXPECT_EQ(listener->Received,
            (std::vector<std::pair<CContext *, std::uint16_t>>{
                {context, ORVCE_TARGET_CHANGED}}));
  EXPECT_EQ(context->GetState(), ORVCS_DEFINED);
}

TEST_F(References, BaseReferencesServeLookupsAndTheirRemovalIsABaseChange) {
  CTestComponent *library = AddTest(*root, "Library");
  CTestComponent *tool = AddTest(*library, "Tool");
  CTestComponent *d = AddTest(*root, "D");
  d->Bind("Tool");
  ASSERT_TRUE(d->AddBaseReference(CComponentPath("Parent/Library"), 0));
  CContext *dContext = ContextOf(d);
  dContext->RaiseState(ORVCS_RESOLVED);
  // D has no child named Tool, so the name can be found only by way of the base Library.
  EXPECT_EQ(dContext->FindContextByName("Tool", true, false, nullptr),
            ContextOf(tool));
  // The binding named Tool was filled through the same base when D was resolved.
  EXPECT_EQ(dContext->GetBoundContexts().front(), ContextOf(tool));

  auto *listener = dynamic_cast<CTestContext *>(ContextOf(AddTest(*root, "L")));
  dContext->ConnectListener(listener, ORVCE_BASE_CHANGED);
  // The base reference is a child component of D named Base0, so deleting that child takes the
  // base away.
  delete FindChild(d, "Base0");
  EXPECT_EQ(listener->Received,
            (std::vector<std::pair<CContext *, std::uint16_t>>{
                {dContext, ORVCE_BASE_CHANGED}}));
  EXPECT_EQ(dContext->GetState(), ORVCS_DEFINED);
  // With the base gone the earlier lookup finds nothing, which shows that no stale result is kept.
  EXPECT_EQ(dContext->FindContextByName("Tool", true, true, nullptr), nullptr);
}

TEST_F(References, BasesPointingAtEachOtherDoNotLoop) {
  CTestComponent *p = AddTest(*root, "P");
  CTestComponent *q = AddTest(*root, "Q");
  AddTest(*q, "OnlyInQ");
  ASSERT_TRUE(p->AddBaseReference(CComponentPath("Parent/Q"), 0));
  ASSERT_TRUE(q->AddBaseReference(CComponentPath("Parent/P"), 0));
  CContext *pContext = ContextOf(p);
  // The circle of bases must not prevent P from being resolved, unlike the circle of plain
  // references, which fails as a deadlock.
  pContext->RaiseState(ORVCS_RESOLVED);
  // A name found nowhere is the hard case, because the search cannot stop early and would go from
  // P to Q and back without end.
  EXPECT_EQ(
      FindContextThroughBases(pContext, "Unknown", true, nullptr, nullptr),
      nullptr);
  EXPECT_EQ(pContext->FindContextByName("Unknown", true, true, nullptr),
            nullptr);
  // The guard against loops must not cut the search short: OnlyInQ is a child of Q and still has
  // to be found from P.
  EXPECT_NE(pContext->FindContextByName("OnlyInQ", true, true, nullptr),
            nullptr);
}

} // namespace
