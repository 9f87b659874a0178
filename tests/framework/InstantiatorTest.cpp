// InstantiatorTest.cpp: path instantiators and placeholders: finding and
// re-targeting, the self-instantiation test, the contexts released on the
// way, placeholder paths, and renames and moves below instantiators.
#include "framework/ContextLookup.h"
#include "framework/DefinitionParentComponent.h"
#include "framework/InstantiatorContext.h"
#include "framework/PathInstantiator.h"
#include "framework/PersistentContextPath.h"
#include "framework/Placeholder.h"
#include "framework/Root.h"
#include "framework/UpdateManager.h"

#include "tests/framework/ContextDoubles.h"

#include <gtest/gtest.h>

namespace {

using testdoubles::Add;
using testdoubles::ContextOf;
using testdoubles::LoggedText;

std::uint16_t ListenerMask(const CComponent *sender,
                           const CInstantiator *listener) {
  if (const CComponentListenerList *list = FindComponentListenerList(sender))
    for (const SComponentListenerEntry &entry : *list)
      if (entry.Listener == listener)
        return entry.Mask;
  return 0;
}

// The child context held under the name, without making one.
CContext *Held(CContext *context, const std::string &name) {
  return FindChildContext(context, name, false, nullptr);
}

class Instantiators : public testsupport::LogCaptureTest {
protected:
  void SetUp() override {
    LogCaptureTest::SetUp();
    root = std::make_unique<CRoot>("Root");
    auto definitions =
        std::make_unique<CDefinitionParentComponent>("Definition");
    definition = Add(*definitions, std::make_unique<CTestComponent>("D"));
    x = Add(*definition, std::make_unique<CTestComponent>("X"));
    y = Add(*definition, std::make_unique<CTestComponent>("Y"));
    other = Add(*definitions, std::make_unique<CTestComponent>("Other"));
    root->AddChild(std::move(definitions));
    world = Add(*root, std::make_unique<CPlainParentComponent>("World"));
  }
  void TearDown() override {
    root.reset();
    LogCaptureTest::TearDown();
  }
  CPathInstantiator *AddInstantiator(CParentComponent &parent,
                                     const std::string &name,
                                     const std::string &path) {
    return Add(parent,
               std::make_unique<CPathInstantiator>(name, CComponentPath(path)));
  }
  static std::string SelfWarning(const std::string &instantiator,
                                 const std::string &target) {
    return "* Warning: The instantiator at path " + instantiator +
           " instantiates the component at " + target +
           ". This might make the instantiator instantiate itself, which can "
           "lead to an infinite number of contexts. To avoid problems the "
           "instantiator is considered invalid.\nNote, that it is dangerous "
           "to ignore this issue, because any instantiator contributing to "
           "the issue may be considered invalid and it is not deterministic "
           "which one is considered invalid.\nPlease check your paths.\n";
  }

  std::unique_ptr<CRoot> root;
  CTestComponent *definition = nullptr, *x = nullptr, *y = nullptr,
                 *other = nullptr;
  CPlainParentComponent *world = nullptr;
};

TEST_F(Instantiators, APathInstantiatorFindsItsTargetAndListensToIt) {
  CPathInstantiator *m = AddInstantiator(*world, "M", "/Definition/D");
  EXPECT_EQ(m->GetInstantiatedComponent(), definition);
  EXPECT_EQ(ListenerMask(definition, m),
            ORVCME_DETACHED | ORVCME_PATH_CHANGED | ORVCME_INSTANTIATES);
  EXPECT_NE(m->Describe().find("Instantiated component: /Definition/D\n"
                               "Instantiated component path: /Definition/D\n"),
            std::string::npos);
  CContext *place = ContextOf(m);
  EXPECT_EQ(Held(place, "X"), nullptr);
  CContext *xContext = FindChildContext(place, "X", true, nullptr);
  ASSERT_TRUE(xContext);
  EXPECT_EQ(xContext->GetComponent(), x);

  // Re-targeting to the same component keeps everything but remakes the
  // registrations, the instantiation link among them.
  m->UpdateInstantiatedComponent();
  EXPECT_EQ(Held(place, "X"), xContext);
  EXPECT_EQ(ListenerMask(definition, m),
            ORVCME_DETACHED | ORVCME_PATH_CHANGED | ORVCME_INSTANTIATES);
  std::vector<CComponent *> instantiators;
  CollectInstantiators(definition, instantiators);
  EXPECT_EQ(instantiators, (std::vector<CComponent *>{m}));

  // "A/Parent/B" steps collapse; a relative path is read from M.
  m->SetPath(CComponentPath("Q/Parent/Parent/Parent/Definition/Other"));
  EXPECT_EQ(m->GetInstantiatedComponent(), other);
  EXPECT_EQ(ListenerMask(definition, m), 0);
  EXPECT_EQ(Held(place, "X"), nullptr);
  EXPECT_EQ(LoggedText(Log()), "");
}

TEST_F(Instantiators, AMissingTargetIsFoundWhenItIsAdded) {
  CPathInstantiator *m = AddInstantiator(*world, "M", "/Definition/Later/Z");
  EXPECT_EQ(m->GetInstantiatedComponent(), nullptr);
  CComponent *folder = FindChild(root.get(), "Definition");
  EXPECT_EQ(ListenerMask(folder, m),
            ORVCME_DETACHED | ORVCME_PATH_CHANGED | ORVCME_CHILDREN_CHANGED);
  auto *later = Add(*static_cast<CParentComponent *>(folder),
                    std::make_unique<CTestComponent>("Later"));
  EXPECT_EQ(m->GetInstantiatedComponent(), nullptr);
  EXPECT_EQ(ListenerMask(later, m),
            ORVCME_DETACHED | ORVCME_PATH_CHANGED | ORVCME_CHILDREN_CHANGED);
  auto *z = Add(*later, std::make_unique<CTestComponent>("Z"));
  EXPECT_EQ(m->GetInstantiatedComponent(), z);

  // Without a root an absolute path finds nothing; the instantiator
  // listens to itself.
  CPlainParentComponent loose("Loose");
  auto *n = Add(loose, std::make_unique<CPathInstantiator>(
                           "N", CComponentPath("/Definition/D")));
  EXPECT_EQ(n->GetInstantiatedComponent(), nullptr);
  EXPECT_EQ(ListenerMask(n, n),
            ORVCME_DETACHED | ORVCME_PATH_CHANGED | ORVCME_CHILDREN_CHANGED);
}

TEST_F(Instantiators, InstantiatingAnEnclosingComponentIsRefused) {
  struct SCase {
    const char *Path;
    const char *Target;
  };
  CPathInstantiator *n = AddInstantiator(*root, "N", "/World");
  ASSERT_EQ(n->GetInstantiatedComponent(), world);
  for (const SCase &c : {SCase{"", "/World/M"}, SCase{"/World", "/World"},
                         SCase{"/", "/"}, SCase{"/N", "/N"}}) {
    const std::string before = LoggedText(Log());
    CPathInstantiator *m = AddInstantiator(*world, "M", "/Definition/D");
    ASSERT_EQ(m->GetInstantiatedComponent(), definition);
    m->SetPath(CComponentPath(c.Path));
    EXPECT_EQ(m->GetInstantiatedComponent(), nullptr) << c.Path;
    EXPECT_EQ(LoggedText(Log()), before + SelfWarning("/World/M", c.Target))
        << c.Path;
    delete m;
  }
}

TEST_F(Instantiators, OwnChildrenComeFirst) {
  CPathInstantiator *m = AddInstantiator(*world, "M", "/Definition/D");
  CTestComponent *own = Add(*m, std::make_unique<CTestComponent>("X"));
  CContext *place = ContextOf(m);
  EXPECT_EQ(FindChildContext(place, "X", true, nullptr)->GetComponent(), own);
  EXPECT_EQ(FindChildContext(place, "Y", true, nullptr)->GetComponent(), y);
}

TEST_F(Instantiators, RetargetingReleasesContextsInEveryInstantiatorAbove) {
  // B instantiates A, A instantiates D: B's context holds D's children.
  CPathInstantiator *a = AddInstantiator(*world, "A", "/Definition/D");
  CPathInstantiator *b = AddInstantiator(*world, "B", "/World/A");
  CContext *aPlace = ContextOf(a);
  CContext *bPlace = ContextOf(b);
  CContext *inB = FindChildContext(bPlace, "X", true, nullptr);
  ASSERT_TRUE(inB);
  EXPECT_EQ(inB->GetComponent(), x);
  ASSERT_TRUE(FindChildContext(aPlace, "X", true, nullptr));
  aPlace->RaiseState(ORVCS_RESOLVED);

  a->SetPath(CComponentPath("/Definition/Other"));
  EXPECT_EQ(Held(bPlace, "X"), nullptr);
  EXPECT_EQ(Held(aPlace, "X"), nullptr);
  EXPECT_EQ(aPlace->GetState(), ORVCS_DEFINED);
  EXPECT_TRUE(x->GetContexts().empty());
  EXPECT_EQ(b->GetInstantiatedComponent(), a);
}

TEST_F(Instantiators, ContextPlacesFollowTheChainDownward) {
  // Z below X below D: its own place first, then the places through the
  // instantiator of D, then through the instantiator of X.
  CTestComponent *z = Add(*x, std::make_unique<CTestComponent>("Z"));
  AddInstantiator(*world, "M", "/Definition/D");
  AddInstantiator(*world, "N", "/Definition/D/X");
  std::vector<CPersistentContextPath> places;
  places.emplace_back(root.get());
  CollectContextPlaces(z, places);
  std::vector<std::string> texts;
  for (const CPersistentContextPath &place : places)
    texts.push_back(place.ToString());
  const std::string d = " --descendant--> ";
  const std::string g = " --generation--> ";
  EXPECT_EQ(
      texts,
      (std::vector<std::string>{
          d + "/", d + "/Definition/D/X/Z",
          d + "/World/M" + g + "/Definition/D" + d + "/Definition/D/X/Z",
          d + "/World/N" + g + "/Definition/D/X" + d + "/Definition/D/X/Z"}));
}

TEST_F(Instantiators, PlaceholdersFindTheSameNamedChildDownTheChain) {
  // P instantiates I1, I1 instantiates D: placeholder X under P finds D/X.
  CPathInstantiator *i1 = AddInstantiator(*world, "I1", "/Definition/D");
  CPathInstantiator *p = AddInstantiator(*world, "P", "/World/I1");
  auto *placeholder = Add(*p, std::make_unique<CPlaceholder>("X"));
  EXPECT_EQ(placeholder->GetInstantiatedComponent(), x);
  EXPECT_EQ(ListenerMask(p, placeholder),
            ORVCME_DETACHED | ORVCME_TARGET_CHANGED);
  EXPECT_EQ(ListenerMask(i1, placeholder),
            ORVCME_DETACHED | ORVCME_TARGET_CHANGED | ORVCME_CHILDREN_CHANGED);
  EXPECT_EQ(ListenerMask(x, placeholder),
            ORVCME_DETACHED | ORVCME_PATH_CHANGED | ORVCME_INSTANTIATES);

  // A child X of I1 is found first once added.
  CTestComponent *closer = Add(*i1, std::make_unique<CTestComponent>("X"));
  EXPECT_EQ(placeholder->GetInstantiatedComponent(), closer);

  // Under a plain parent a placeholder finds nothing.
  auto *lost = Add(*world, std::make_unique<CPlaceholder>("X"));
  EXPECT_EQ(lost->GetInstantiatedComponent(), nullptr);
  EXPECT_EQ(std::make_unique<CPlaceholder>()->GetName(), "Placeholder");
}

TEST_F(Instantiators, PlaceholderPaths) {
  CTestComponent *start = Add(*world, std::make_unique<CTestComponent>("S"));
  Add(*start, std::make_unique<CTestComponent>("A"));
  CComponent *b = CreatePlaceholderPath(start, CComponentPath("A/B"));
  ASSERT_TRUE(dynamic_cast<CPlaceholder *>(b));
  EXPECT_EQ(b->GetName(), "B");
  EXPECT_TRUE(dynamic_cast<CPlaceholder *>(FindChild(start, "A")));
  EXPECT_EQ(b->GetParent(), FindChild(start, "A"));
  // An existing placeholder is reused.
  EXPECT_EQ(CreatePlaceholderPath(start, CComponentPath("A/B")), b);

  CComponent *collapsed =
      CreatePlaceholderPath(start, CComponentPath("A/Parent/C"));
  ASSERT_TRUE(dynamic_cast<CPlaceholder *>(collapsed));
  EXPECT_EQ(collapsed->GetParent(), start);
  EXPECT_EQ(CreatePlaceholderPath(start, CComponentPath("Parent/A")), nullptr);
  EXPECT_EQ(CreatePlaceholderPath(start, CComponentPath("A/Parent")), nullptr);
  EXPECT_EQ(CreatePlaceholderPath(start, CComponentPath("/A")), nullptr);
  EXPECT_EQ(CreatePlaceholderPath(nullptr, CComponentPath("A")), nullptr);
}

TEST_F(Instantiators, RenamesAndMovesLeaveNoContextUnderAStaleName) {
  CPathInstantiator *m = AddInstantiator(*world, "M", "/Definition/D");
  CTestComponent *own = Add(*m, std::make_unique<CTestComponent>("X"));
  CContext *place = ContextOf(m);
  FindChildContext(place, "X", true, nullptr);
  FindChildContext(place, "Y", true, nullptr);
  const auto check = [&place](const char *name) {
    if (CContext *held = Held(place, name)) {
      EXPECT_EQ(held->GetComponentName(), name);
    }
  };

  // The own child renamed away: X leads to the definition's X again.
  ASSERT_TRUE(own->SetName("Y"));
  for (const char *name : {"X", "Y"})
    check(name);
  EXPECT_EQ(FindChildContext(place, "X", true, nullptr)->GetComponent(), x);
  // Now the own child shadows the definition's Y.
  EXPECT_EQ(FindChildContext(place, "Y", true, nullptr)->GetComponent(), own);

  // A child of the instantiated component renamed.
  ASSERT_TRUE(x->SetName("Z"));
  for (const char *name : {"X", "Z"})
    check(name);
  EXPECT_EQ(FindChildContext(place, "X", true, nullptr), nullptr);
  EXPECT_EQ(FindChildContext(place, "Z", true, nullptr)->GetComponent(), x);

  // Moved away: the own child, then one of the definition's.
  ASSERT_TRUE(own->SetParent(world));
  EXPECT_EQ(FindChildContext(place, "Y", true, nullptr)->GetComponent(), y);
  ASSERT_TRUE(x->SetParent(other));
  EXPECT_EQ(Held(place, "Z"), nullptr);

  // Moved in: an own child shadows the held context of the definition's.
  own->Detach();
  ASSERT_TRUE(own->SetParent(m));
  EXPECT_EQ(Held(place, "Y"), nullptr);
  EXPECT_EQ(FindChildContext(place, "Y", true, nullptr)->GetComponent(), own);
  EXPECT_EQ(LoggedText(Log()), "");
}

TEST_F(Instantiators, DetachingAnOverridingChildTellsTheInstantiatorsContexts) {
  CPathInstantiator *m = AddInstantiator(*world, "M", "/Definition/D");
  ASSERT_TRUE(definition->AddBaseReference(CComponentPath("Parent/Other"), 0));
  CTestComponent *own = Add(*m, std::make_unique<CTestComponent>("X"));
  CTestComponent *lone = Add(*m, std::make_unique<CTestComponent>("Lone"));
  ASSERT_TRUE(m->AddBaseReference(CComponentPath("Parent/Other"), 0));
  CContext *place = ContextOf(m);
  auto *listener = dynamic_cast<CTestContext *>(
      ContextOf(Add(*world, std::make_unique<CTestComponent>("L"))));
  place->ConnectListener(listener,
                         ORVCE_CHILDREN_CHANGED | ORVCE_BASE_LIST_CHANGED);
  typedef std::vector<std::pair<CContext *, std::uint16_t>> CReceived;

  // A child that overrode nothing goes unannounced.
  delete lone;
  EXPECT_TRUE(listener->Received.empty());
  // One that overrode the definition's X, and a base reference.
  delete own;
  EXPECT_EQ(listener->Received, (CReceived{{place, ORVCE_CHILDREN_CHANGED}}));
  listener->Received.clear();
  delete FindChild(m, "Base0");
  EXPECT_EQ(
      listener->Received,
      (CReceived{{place, ORVCE_CHILDREN_CHANGED | ORVCE_BASE_LIST_CHANGED}}));
}

TEST_F(Instantiators, DestructionLeavesNoListener) {
  const std::size_t lists = GetComponentListenerMap().size();
  CPathInstantiator *m = AddInstantiator(*world, "M", "/Definition/D");
  auto *placeholder = Add(*m, std::make_unique<CPlaceholder>("X"));
  ASSERT_EQ(placeholder->GetInstantiatedComponent(), x);
  delete m;
  EXPECT_TRUE(FindComponentListenerList(definition) == nullptr ||
              FindComponentListenerList(definition)->empty());
  EXPECT_TRUE(FindComponentListenerList(x) == nullptr ||
              FindComponentListenerList(x)->empty());
  EXPECT_LE(GetComponentListenerMap().size(), lists + 2);
  EXPECT_EQ(LoggedText(Log()), "");
}

TEST_F(Instantiators, RefreshQueuesOnlyPlacesOutsideTheDefinitions) {
  // R below D needs registration. Inner, inside the definitions,
  // instantiates D; in the world M instantiates Inner and N instantiates D.
  // R's places through M (by way of the instantiator inside the
  // definitions) and through N get tasks; its own place and the one
  // through Inner alone get none.
  auto *r = Add(*definition, std::make_unique<CTestComponent>("R", true));
  CPathInstantiator *inner =
      AddInstantiator(*static_cast<CParentComponent *>(definition->GetParent()),
                      "Inner", "/Definition/D");
  CPathInstantiator *m = AddInstantiator(*world, "M", "/Definition/Inner");
  CPathInstantiator *n = AddInstantiator(*world, "N", "/Definition/D");
  EXPECT_EQ(r->nRegister, 2);

  CPersistentContextPath throughM(m);
  ASSERT_TRUE(throughM.AppendGeneration(inner));
  ASSERT_TRUE(throughM.AppendGeneration(definition));
  ASSERT_TRUE(throughM.AppendDescendant(r));
  CPersistentContextPath throughN(n);
  ASSERT_TRUE(throughN.AppendGeneration(definition));
  ASSERT_TRUE(throughN.AppendDescendant(r));
  CUpdateManager &manager = GetUpdateManager();
  {
    CUpdateScope scope;
    r->Refresh();
    EXPECT_EQ(manager.GetHeldTaskCount(), 2u);
    EXPECT_TRUE(manager.GetHeldTask(throughM));
    EXPECT_TRUE(manager.GetHeldTask(throughN));
  }
  // Both places were registered when M and N came.
  EXPECT_EQ(r->nRegister, 2);
}

TEST_F(Instantiators, ASubtreeBuiltInOneScopeRegistersEveryPlace) {
  // N instantiates a component of a subtree built in the same scope: R,
  // two levels below G, is registered at its own place and through N.
  for (const char *target : {"/World/G", "/World/G/P"}) {
    SCOPED_TRACE(target);
    CTestComponent *r = nullptr;
    {
      CUpdateScope scope;
      auto *g = Add(*world, std::make_unique<CPlainParentComponent>("G"));
      auto *p = Add(*g, std::make_unique<CPlainParentComponent>("P"));
      AddInstantiator(*world, "N", target);
      r = Add(*p, std::make_unique<CTestComponent>("R", true));
    }
    EXPECT_EQ(r->nRegister, 2);
    EXPECT_EQ(r->GetContexts().size(), 2u);
    world->DeleteAllChildren();
  }
  EXPECT_EQ(LoggedText(Log()), "");
}

TEST_F(Instantiators, ARefreshedAncestorLeavesThePlacesThroughAnInstantiator) {
  // N instantiates P below G. R comes below P in the scope of a refresh of
  // G, whose own walk does not reach R through N.
  auto *g = Add(*world, std::make_unique<CPlainParentComponent>("G"));
  auto *p = Add(*g, std::make_unique<CPlainParentComponent>("P"));
  AddInstantiator(*world, "N", "/World/G/P");
  CTestComponent *r = nullptr;
  {
    CUpdateScope scope;
    g->Refresh();
    r = Add(*p, std::make_unique<CTestComponent>("R", true));
  }
  EXPECT_EQ(r->nRegister, 2);
  EXPECT_EQ(r->GetContexts().size(), 2u);
  EXPECT_EQ(LoggedText(Log()), "");
}

} // namespace
