// ContextEventTest.cpp: listener lists, the delivery of context events with
// their implied and passed-on bits, events of generated contexts, component
// events and the process-wide component listener map.
#include "framework/ContextEvent.h"
#include "framework/DefinitionParentComponent.h"
#include "framework/InstantiatorContext.h"
#include "framework/PersistentContextPath.h"
#include "framework/Root.h"
#include "framework/UpdateManager.h"

#include "tests/framework/ContextDoubles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include <pthread.h>

namespace {

using testdoubles::Add;
using testdoubles::ContextOf;
using testdoubles::LoggedText;

// Pairs of sender and event mask, in the order the deliveries came in.
typedef std::vector<std::pair<CContext *, std::uint16_t>> CReceived;

class ContextEvents : public testdoubles::RootTest {
protected:
  CTestContext *TestContextOf(CComponent *component) {
    return dynamic_cast<CTestContext *>(ContextOf(component));
  }
  // Checks the listener's side of a connection. The count has to be exactly 1: connecting twice to
  // one list adds bits to the entry but no second registration.
  static bool IsRegisteredIn(CContext *listener,
                             const CContextListenerList &list) {
    const CContextListenerRegistrations &registrations =
        listener->GetRegistrations();
    return std::count(registrations.begin(), registrations.end(), &list) == 1;
  }
};

TEST_F(ContextEvents, ConnectingOrsAndDisconnectingClears) {
  CTestContext *a = TestContextOf(AddTest(*root, "A"));
  CTestContext *l = TestContextOf(AddTest(*root, "L"));
  CTestContext *m = TestContextOf(AddTest(*root, "M"));
  CContextListenerList &list = a->GetListeners();
  ConnectContextListener(list, l, ORVCE_REMOVED);
  ConnectContextListener(list, l, ORVCE_NAME_CHANGED);
  ConnectContextListener(list, m, ORVCE_BINDING);
  ConnectContextListener(list, m, 0);
  ASSERT_EQ(list.size(), 2u);
  // Entries are kept ordered by listener address. std::less is used because a plain < on unrelated
  // pointers has no specified result.
  EXPECT_TRUE(std::less<CContext *>()(list[0].Listener, list[1].Listener));
  const auto entry = [&list](CContext *listener) {
    for (const SContextListenerEntry &e : list)
      if (e.Listener == listener)
        return static_cast<int>(e.Mask);
    return -1;
  };
  // 0x001 for the removal or'ed with 0x004 for the name change. Taking 0x001 away below leaves
  // 0x004, so the entry stays; taking the last bit removes the entry and the registration.
  EXPECT_EQ(entry(l), 0x005);
  EXPECT_TRUE(IsRegisteredIn(l, list));

  DisconnectContextListener(list, l, ORVCE_REMOVED);
  EXPECT_EQ(entry(l), 0x004);
  EXPECT_TRUE(IsRegisteredIn(l, list));
  DisconnectContextListener(list, l, ORVCE_NAME_CHANGED);
  EXPECT_EQ(entry(l), -1);
  EXPECT_FALSE(IsRegisteredIn(l, list));

  // Destroying a sender disconnects its listeners, and destroying a
  // listener leaves the lists it is entered in.
  ConnectContextListener(list, l, ORVCE_REMOVED);
  // m now stands in two lists, a's and l's. Releasing a takes one registration from it, releasing
  // l the other.
  ConnectContextListener(l->GetListeners(), m, ORVCE_REMOVED);
  {
    CUpdateScope scope;
    a->Release();
    EXPECT_TRUE(m->GetRegistrations().size() == 1u);
    l->Release();
    EXPECT_TRUE(m->GetRegistrations().empty());
  }
  // No warning: l's registration in a's list went away with a, so l had no dead list to search
  // when it was released.
  EXPECT_EQ(LoggedText(Log()), "");
}

TEST_F(ContextEvents, ARegistrationWithoutEntryWarnsOnDestruction) {
  CTestContext *l = TestContextOf(AddTest(*root, "L"));
  CContextListenerList stray;
  // Makes half a connection: a registration with no matching entry. The list has to outlive l,
  // whose destruction searches it.
  l->GetRegistrations().push_back(&stray);
  l->Release();
  EXPECT_EQ(LoggedText(Log()),
            "* Warning: Failed to disconnect an event listener on its "
            "destruction. The associated object was not found by one of its "
            "senders.\n");
}

TEST_F(ContextEvents, NameChangesReachEveryContextBelow) {
  CTestComponent *a = AddTest(*root, "A");
  CTestComponent *b = AddTest(*a, "B");
  CTestComponent *c = AddTest(*b, "C");
  CTestContext *cContext = TestContextOf(c);
  CContext *bContext = b->GetContexts().front();
  CContext *aContext = a->GetContexts().front();
  CTestContext *l = TestContextOf(AddTest(*root, "L"));
  CTestContext *m = TestContextOf(AddTest(*root, "M"));
  // 0x00C is the name change, 0x004, with the path change, 0x008, which it implies.
  aContext->ConnectListener(l, 0x00C);
  bContext->ConnectListener(m, ORVCE_PATH_CHANGED);
  cContext->ConnectListener(m, ORVCE_PATH_CHANGED);
  {
    CUpdateScope scope;
    SendEvent(aContext, ORVCE_NAME_CHANGED);
    // Sent with the name bit alone, the event arrives as one delivery with both bits; the contexts
    // below send just the path bit, bContext before cContext.
    EXPECT_EQ(l->Received, (CReceived{{aContext, 0x00C}}));
    EXPECT_EQ(m->Received, (CReceived{{bContext, ORVCE_PATH_CHANGED},
                                      {cContext, ORVCE_PATH_CHANGED}}));
    // A name change makes the receiver resolve again, a path change not.
    EXPECT_TRUE(GetUpdateManager().GetHeldTask(CPersistentContextPath(l)));
    EXPECT_FALSE(GetUpdateManager().GetHeldTask(CPersistentContextPath(m)));
  }
}

TEST_F(ContextEvents, RemovalMakesTheListenerResolveAgain) {
  CContext *a = ContextOf(AddTest(*root, "A"));
  CTestContext *l = TestContextOf(AddTest(*root, "L"));
  CTestContext *m = TestContextOf(AddTest(*root, "M"));
  // Raised first, so that falling back to ORVCS_DEFINED can be told from having stayed there.
  l->RaiseState(ORVCS_COMPILED);
  m->RaiseState(ORVCS_COMPILED);
  a->ConnectListener(l, ORVCE_REMOVED | ORVCE_NAME_CHANGED);
  a->ConnectListener(m, ORVCE_PATH_CHANGED);
  {
    CUpdateScope scope;
    SendEvent(a, ORVCE_REMOVED);
    SendEvent(a, ORVCE_PATH_CHANGED);
    // Has to be looked up inside the scope: closing it runs the held tasks.
    const SUpdateTask *task =
        GetUpdateManager().GetHeldTask(CPersistentContextPath(l));
    ASSERT_TRUE(task);
    EXPECT_EQ(task->Level, ORVCS_DEFINED);
    EXPECT_EQ(GetUpdateManager().GetHeldTaskCount(), 1u);
  }
  EXPECT_EQ(l->GetState(), ORVCS_DEFINED);
  EXPECT_EQ(m->GetState(), ORVCS_COMPILED);
}

TEST_F(ContextEvents, DerivingListenersHearOfVisibleNames) {
  CContext *a = ContextOf(AddTest(*root, "A"));
  CTestContext *d = TestContextOf(AddTest(*root, "D"));
  CTestContext *e = TestContextOf(AddTest(*root, "E"));
  // ORVCE_DERIVING marks d as deriving from a rather than asking for a delivery, so d's own
  // Received stays empty. What d does is pass the news on: a's changed children become a change of
  // visible names with d as the sender.
  a->ConnectListener(d, ORVCE_DERIVING);
  d->ConnectListener(e, ORVCE_VISIBLE_NAMES_CHANGED);
  CUpdateScope scope;
  SendEvent(a, ORVCE_CHILDREN_CHANGED);
  EXPECT_TRUE(d->Received.empty());
  EXPECT_EQ(e->Received, (CReceived{{d, ORVCE_VISIBLE_NAMES_CHANGED}}));
}

TEST_F(ContextEvents, ContextsDerivingFromEachOtherDoNotLoop) {
  CTestContext *a = TestContextOf(AddTest(*root, "A"));
  CTestContext *b = TestContextOf(AddTest(*root, "B"));
  a->ConnectListener(b, ORVCE_DERIVING);
  b->ConnectListener(a, ORVCE_DERIVING);
  CTestContext *l = TestContextOf(AddTest(*root, "L"));
  a->ConnectListener(l, ORVCE_BASE_CHANGED);
  b->ConnectListener(l, ORVCE_BASE_CHANGED);
  CUpdateScope scope;
  // The event goes from a to b and would come back to a. Each of the two sends it once, a first,
  // so l has two entries and the walk ends.
  SendEvent(a, ORVCE_BASE_CHANGED);
  EXPECT_EQ(l->Received,
            (CReceived{{a, ORVCE_BASE_CHANGED}, {b, ORVCE_BASE_CHANGED}}));
}

TEST_F(ContextEvents, GeneratedContextsSplitTheirEvents) {
  auto definitions = std::make_unique<CDefinitionParentComponent>("Definition");
  CTestComponent *d = AddTest(*definitions, "D");
  root->AddChild(std::move(definitions));
  auto *instantiator = Add(*root, std::make_unique<CTestInstantiator>("M"));
  instantiator->Instantiate(d);
  CContext *place = ContextOf(instantiator);
  ASSERT_TRUE(IsInstantiatorContext(place));
  // Resolving the instantiator context creates the generated one and makes it the target.
  place->RaiseState(ORVCS_RESOLVED);
  CContext *generated = place->GetTarget();
  ASSERT_TRUE(generated && generated->IsGenerated());
  EXPECT_EQ(generated->GetComponent(), d);
  EXPECT_EQ(generated->GetInstantiatorContext(), place);
  EXPECT_EQ(generated->GetPathString(), "/M");

  CTestContext *l = TestContextOf(AddTest(*root, "L"));
  // 0x811 is 0x800, 0x010 and 0x001. The 0x010 bit, ORVCE_SUPERSEDED, is entered at the
  // instantiator context; 0x800 and 0x001 stay with the generated one as 0x801.
  generated->ConnectListener(l, 0x811);
  ASSERT_EQ(generated->GetListeners().size(), 1u);
  EXPECT_EQ(generated->GetListeners().front().Mask, 0x801);
  bool placeHolds = false;
  for (const SContextListenerEntry &entry : place->GetListeners())
    placeHolds |= entry.Listener == l && entry.Mask == ORVCE_SUPERSEDED;
  EXPECT_TRUE(placeHolds);

  CUpdateScope scope;
  SendEvent(generated, 0x811);
  EXPECT_EQ(l->Received, (CReceived{{generated, 0x801}, {place, 0x010}}));
}

TEST_F(ContextEvents, ComponentEventsReachListenersAndDescendants) {
  CTestComponent *x = AddTest(*root, "X");
  CTestComponent *y = AddTest(*x, "Y");
  auto *i = Add(*root, std::make_unique<CTestInstantiator>("I"));
  auto *j = Add(*root, std::make_unique<CTestInstantiator>("J"));
  auto *k = Add(*root, std::make_unique<CTestInstantiator>("K"));
  ConnectComponentListener(GetComponentListenerList(x), i, ORVCME_ALL);
  ConnectComponentListener(GetComponentListenerList(y), j, ORVCME_ALL);
  ConnectComponentListener(GetComponentListenerList(y), k, ORVCME_DETACHED);
  x->NotifyChange(ORVCME_ATTACHED | ORVCME_PATH_CHANGED);
  typedef std::vector<std::pair<CComponent *, std::uint16_t>> CEvents;
  // Attaching implies a move, so x gets three bits, 0x1C. For y, which hangs below, 0x04 is
  // missing: it moved and its path changed, but its own parent is the same.
  EXPECT_EQ(i->Received, (CEvents{{x, 0x1C}}));
  EXPECT_EQ(j->Received, (CEvents{{y, 0x18}}));
  EXPECT_TRUE(k->Received.empty());

  // Renaming passes the name change and the path change down.
  i->Received.clear();
  j->Received.clear();
  ASSERT_TRUE(x->SetName("Z"));
  EXPECT_EQ(i->Received,
            (CEvents{{x, ORVCME_NAME_CHANGED | ORVCME_PATH_CHANGED}}));
  EXPECT_EQ(j->Received, (CEvents{{y, ORVCME_PATH_CHANGED}}));
  DisconnectComponentFromAll(i->GetListenerRegistrations(), i, ORVCME_ALL);
  EXPECT_TRUE(i->GetListenerRegistrations().empty());
  EXPECT_TRUE(GetComponentListenerList(x).empty());

  // Detaching tells the component alone; its contexts are gone.
  j->Received.clear();
  // Gives y a context, so that detaching has one to remove.
  ContextOf(y);
  ASSERT_EQ(y->GetContexts().size(), 1u);
  y->Detach();
  // A detached component belongs to the caller. The unique_ptr deletes it at the end of the test,
  // after the two listeners have been disconnected.
  std::unique_ptr<CComponent> detached(y);
  EXPECT_TRUE(y->GetContexts().empty());
  EXPECT_EQ(j->Received, (CEvents{{y, ORVCME_DETACHED}}));
  EXPECT_EQ(k->Received, (CEvents{{y, ORVCME_DETACHED}}));
  DisconnectComponentFromAll(j->GetListenerRegistrations(), j, ORVCME_ALL);
  DisconnectComponentFromAll(k->GetListenerRegistrations(), k, ORVCME_ALL);
}

// Runs the call on a thread with a stack of 256 KiB, which a walk that takes
// a frame per level of a deep tree overflows.
void RunOnSmallStack(const std::function<void()> &call) {
  pthread_attr_t attributes;
  ASSERT_EQ(pthread_attr_init(&attributes), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attributes, 256 * 1024), 0);
  pthread_t thread;
  // Captures nothing, so it converts to the plain function pointer pthread_create takes; the call
  // itself travels through the void pointer.
  const auto entry = [](void *argument) -> void * {
    (*static_cast<const std::function<void()> *>(argument))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attributes, entry,
                           const_cast<std::function<void()> *>(&call)),
            0);
  // The thread uses objects in the caller's frame, so it has to end before this function returns.
  // The join also makes its results visible to the checks that follow.
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
}

// Attaching a chain far deeper than a call stack holds frames per level
// tells its bottom that it moved, and registers the bottom's context.
TEST_F(ContextEvents, AttachingADeepChainReachesItsBottom) {
  // 256 KiB over 3000 levels leaves about 87 bytes a level, too little for a recursive walk with a
  // frame or more per level.
  constexpr int kDepth = 3000;
  auto chain = std::make_unique<CPlainParentComponent>("Chain");
  CParentComponent *top = chain.get(), *bottom = top;
  for (int level = 0; level < kDepth; ++level)
    bottom = Add(*bottom, std::make_unique<CPlainParentComponent>("Link"));
  CTestComponent *leaf = AddTest(*bottom, "Leaf", true);
  auto *listener = Add(*root, std::make_unique<CTestInstantiator>("Listener"));
  ConnectComponentListener(GetComponentListenerList(leaf), listener,
                           ORVCME_ALL);

  // Just the attaching runs on the small stack; building the chain and taking it apart use the
  // normal one.
  RunOnSmallStack([&] { root->AddChild(std::move(chain)); });
  typedef std::vector<std::pair<CComponent *, std::uint16_t>> CEvents;
  // No ORVCME_ATTACHED: that bit is for the top of the chain, whose parent changed.
  EXPECT_EQ(listener->Received,
            (CEvents{{leaf, ORVCME_MOVED | ORVCME_PATH_CHANGED}}));
  ASSERT_EQ(leaf->GetContexts().size(), 1u);
  EXPECT_GE(leaf->GetContexts()[0]->GetState(), ORVCS_REGISTERED);

  // Taken apart from the bottom, one link at a time.
  DisconnectComponentFromAll(listener->GetListenerRegistrations(), listener,
                             ORVCME_ALL);
  // Keeps the destruction from nesting 3000 levels deep. The parent is read before the link is
  // deleted, and the loop leaves top to the root.
  for (CComponent *link = leaf; link != top;) {
    CComponent *parent = link->GetParent();
    link->Detach();
    delete link;
    link = parent;
  }
}

TEST_F(ContextEvents, EnclosingComponentsAndInstantiators) {
  auto definitions = std::make_unique<CDefinitionParentComponent>("Definition");
  CTestComponent *d = AddTest(*definitions, "D");
  CTestComponent *e = AddTest(*d, "E");
  CComponent *folder = definitions.get();
  root->AddChild(std::move(definitions));
  CTestComponent *world = AddTest(*root, "World");
  auto *m = Add(*world, std::make_unique<CTestInstantiator>("M"));
  auto *n = Add(*root, std::make_unique<CTestInstantiator>("N"));
  m->Instantiate(d);
  n->Instantiate(m);

  // e counts as enclosing itself. From d the search goes two ways: up to the folder and the root,
  // and across to m, which instantiates d, then to world around it and to n, which instantiates m.
  for (CComponent *candidate :
       {static_cast<CComponent *>(e), static_cast<CComponent *>(d), folder,
        static_cast<CComponent *>(root.get()), static_cast<CComponent *>(m),
        static_cast<CComponent *>(world), static_cast<CComponent *>(n)})
    EXPECT_TRUE(IsEnclosingComponent(e, candidate)) << candidate->GetName();
  CTestComponent *other = AddTest(*root, "Other");
  EXPECT_FALSE(IsEnclosingComponent(e, other));
  EXPECT_FALSE(IsEnclosingComponent(e, nullptr));
  // The relation has a direction: d encloses e, not the other way round.
  EXPECT_FALSE(IsEnclosingComponent(d, e));

  std::vector<CComponent *> instantiators;
  CollectInstantiators(d, instantiators);
  // Found through instantiators of instantiators, the direct one first.
  EXPECT_EQ(instantiators, (std::vector<CComponent *>{m, n}));
}

TEST_F(ContextEvents, ListsOfDestroyedComponentsLeaveTheMapWhenEmpty) {
  CComponentListenerMap &map = GetComponentListenerMap();
  const std::size_t before = map.size();
  CTestComponent *a = AddTest(*root, "A");
  CTestComponent *b = AddTest(*root, "B");
  auto *i = Add(*root, std::make_unique<CTestInstantiator>("I"));
  ConnectComponentListener(GetComponentListenerList(a), i, ORVCME_DETACHED);
  ConnectComponentListener(GetComponentListenerList(b), i, ORVCME_DETACHED);
  DisconnectComponentListener(GetComponentListenerList(a), i, ORVCME_DETACHED);
  // Disconnecting empties a's list but leaves it in the map; the destruction of a removes it.
  EXPECT_EQ(map.size(), before + 2);
  delete a;
  EXPECT_EQ(map.size(), before + 1);
  // A list that still has entries stays: a registration points at it.
  delete b;
  EXPECT_EQ(map.size(), before + 1);
  EXPECT_EQ(i->GetListenerRegistrations().size(), 1u);
  i->Received.clear();
  // Leaves b's list although b is gone, and finds its entry there, so no warning is logged.
  delete i;
  EXPECT_EQ(LoggedText(Log()), "");
}

} // namespace
