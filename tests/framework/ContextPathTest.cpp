// ContextPathTest.cpp: name paths and persistent paths of contexts, their
// texts, registration rules, extension, resolution and the places below a
// path; the names of the context states.
#include "framework/ContextPath.h"
#include "framework/ContextLookup.h"
#include "framework/DefinitionParentComponent.h"
#include "framework/PersistentContextPath.h"
#include "framework/Root.h"

#include "tests/framework/ContextDoubles.h"

#include <gtest/gtest.h>

namespace {

using testdoubles::Add;
using testdoubles::ContextOf;

// Flattened steps of a path, so that a test can compare a whole path with one brace list. The kind
// is held as an int, which is why the two constants below are ints too.
typedef std::vector<std::pair<CComponent *, int>> CSteps;

CSteps Steps(const CPersistentContextPath &path) {
  CSteps steps;
  for (const SContextPathStep &step : path.GetSteps())
    steps.emplace_back(step.Component, step.Kind);
  return steps;
}

constexpr int kGeneration = ORVCPS_GENERATION;
constexpr int kDescendant = ORVCPS_DESCENDANT;

// /Definition/D with the children E and F, /World/M instantiating D with its
// own child E, /N instantiating M.
class ContextPaths : public ::testing::Test {
protected:
  // Builds the tree before either instantiation, because Instantiate needs the finished D and M. M
  // gets a child E of its own that has the same name as D's E, and the shadowing tests rest on
  // this pair. N instantiates M, which itself instantiates D, so a path from N can hold two
  // generation steps in a row.
  void SetUp() override {
    root = std::make_unique<CRoot>("R");
    auto definitions =
        std::make_unique<CDefinitionParentComponent>("Definition");
    // The raw pointer is taken before AddChild moves the ownership to the root. The component
    // itself does not move, so the pointer stays valid as long as the root does.
    definition = definitions.get();
    d = Add(*definitions, std::make_unique<CTestComponent>("D", true));
    e = Add(*d, std::make_unique<CTestComponent>("E", true));
    f = Add(*d, std::make_unique<CTestComponent>("F"));
    root->AddChild(std::move(definitions));
    world = Add(*root, std::make_unique<CTestComponent>("World"));
    m = Add(*world, std::make_unique<CTestInstantiator>("M"));
    ownE = Add(*m, std::make_unique<CTestComponent>("E"));
    n = Add(*root, std::make_unique<CTestInstantiator>("N"));
    m->Instantiate(d);
    n->Instantiate(m);
  }

  std::unique_ptr<CRoot> root;
  CComponent *definition = nullptr;
  CTestComponent *d = nullptr, *e = nullptr, *f = nullptr, *world = nullptr,
                 *ownE = nullptr;
  CTestInstantiator *m = nullptr, *n = nullptr;
};

TEST_F(ContextPaths, RootContext) {
  // A fresh root's context is in ORVCS_DEPENDENCIES_COMPILED without any raise.
  EXPECT_EQ(CRoot("Fresh").GetRootContext()->GetState(),
            ORVCS_DEPENDENCIES_COMPILED);
  CContext *rootContext = root->GetRootContext();
  const CPersistentContextPath path(rootContext);
  EXPECT_EQ(Steps(path), (CSteps{{root.get(), kDescendant}}));
  EXPECT_EQ(path.ToString(), " --descendant--> /");
  EXPECT_EQ(path.FindContext(false), rootContext);
  EXPECT_EQ(CContextPath(rootContext).ToString(), "/");
  EXPECT_FALSE(path.RequiresRegistration());
}

TEST_F(ContextPaths, ContextsOutsideTheTreeHaveEmptyPaths) {
  CContext *created = new CTestContext();
  CContext *child = new CTestContext();
  child->SetComponent(world);
  // Define succeeds although the parent has only been created, so being defined does not prove
  // that a context hangs below a root. Both kinds of path come out empty here because the chain of
  // parents never reaches one.
  ASSERT_TRUE(child->Define(created));
  EXPECT_TRUE(CPersistentContextPath(child).IsEmpty());
  const CContextPath name(child);
  EXPECT_TRUE(name.GetElements().empty());
  EXPECT_FALSE(name.IsAbsolute());
  child->Release();
  delete created;

  CContext *undefined = new CTestContext();
  undefined->SetComponent(world);
  EXPECT_TRUE(CPersistentContextPath(undefined).IsEmpty());
  EXPECT_EQ(CContextPath(undefined).ToString(), "");
  EXPECT_EQ(CContextPath(static_cast<const CContext *>(nullptr)).ToString(),
            "");
  undefined->Release();
}

TEST_F(ContextPaths, ChildOfAnInstantiatedDefinition) {
  CContext *place = ContextOf(m);
  place->RaiseState(ORVCS_RESOLVED);
  CContext *generated = place->GetTarget();
  ASSERT_TRUE(generated);
  // The call with true must yield a context, and the later call with false must yield the same
  // one, whether the lookup starts at the place or at the context generated for it.
  CContext *f1 = FindChildContext(place, "F", true, nullptr);
  ASSERT_TRUE(f1);
  EXPECT_EQ(f1->GetComponent(), f);
  // Through the generated context the lookup happens in its place.
  EXPECT_EQ(FindChildContext(generated, "F", false, nullptr), f1);

  // The two kinds of path differ here: the persistent path records the generation step from M to
  // D, while the name path leaves it out and reads /World/M/F, as if F were a child of M.
  const CPersistentContextPath path(f1);
  EXPECT_EQ(Steps(path),
            (CSteps{{m, kDescendant}, {d, kGeneration}, {f, kDescendant}}));
  EXPECT_EQ(path.ToString(), " --descendant--> /World/M --generation--> "
                             "/Definition/D --descendant--> /Definition/D/F");
  EXPECT_EQ(CContextPath(f1).ToString(), "/World/M/F");
  EXPECT_EQ(Steps(CPersistentContextPath(generated)),
            (CSteps{{m, kDescendant}, {d, kGeneration}}));
  EXPECT_EQ(CContextPath(generated).ToString(), "/World/M");

  // A refused append returns false and leaves the path as it was. Five steps are tried in effect:
  // M, D, D again, E and F. The second D and E are refused, so three remain and the result equals
  // the path read from the context.
  CPersistentContextPath built(m);
  ASSERT_TRUE(built.AppendGeneration(d));
  EXPECT_FALSE(built.AppendGeneration(d));
  // The instantiator's own E shadows the definition's.
  EXPECT_FALSE(built.AppendDescendant(e));
  ASSERT_TRUE(built.AppendDescendant(f));
  EXPECT_EQ(built, path);
  EXPECT_EQ(built.FindContext(false), f1);

  // Released contexts are not found without creation, and made again with it.
  place->Release();
  EXPECT_EQ(path.FindContext(false), nullptr);
  CContext *again = path.FindContext(true);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->GetComponent(), f);
  EXPECT_EQ(CPersistentContextPath(again), path);
  // The child lives in the instantiator context, which is not resolved on
  // the way.
  EXPECT_EQ(again->GetParent(), CPersistentContextPath(m).FindContext(false));

  // Without the instantiator's own E the definition's is found.
  delete ownE;
  CPersistentContextPath toE(m);
  toE.AppendGeneration(d);
  ASSERT_TRUE(toE.AppendDescendant(e));
  EXPECT_EQ(toE.ToString(), " --descendant--> /World/M --generation--> "
                            "/Definition/D --descendant--> /Definition/D/E");
  CContext *eContext = toE.FindContext(true);
  ASSERT_TRUE(eContext);
  EXPECT_EQ(eContext->GetComponent(), e);
  EXPECT_EQ(CContextPath(eContext).ToString(), "/World/M/E");
  EXPECT_EQ(CPersistentContextPath(eContext), toE);
}

TEST_F(ContextPaths, NestedInstantiation) {
  CPersistentContextPath innermost(n);
  ASSERT_TRUE(innermost.AppendGeneration(m));
  ASSERT_TRUE(innermost.AppendGeneration(d));
  // Creates the contexts along the whole path, which is why the place of N can be fetched below
  // without creation.
  CContext *generated = innermost.FindContext(true);
  ASSERT_TRUE(generated);
  EXPECT_EQ(generated->GetComponent(), d);
  EXPECT_EQ(CPersistentContextPath(generated), innermost);

  CContext *place = CPersistentContextPath(n).FindContext(false);
  CContext *child = FindChildContext(place, "F", true, nullptr);
  ASSERT_TRUE(child);
  const CPersistentContextPath path(child);
  // F is two generations deep: N generates M, which generates D, and F is D's child. Neither
  // generation adds a name, so the name path is just /N/F.
  EXPECT_EQ(Steps(path), (CSteps{{n, kDescendant},
                                 {m, kGeneration},
                                 {d, kGeneration},
                                 {f, kDescendant}}));
  EXPECT_EQ(path.FindContext(false), child);
  EXPECT_EQ(CContextPath(child).ToString(), "/N/F");

  // Trimming drops the trailing generations.
  innermost.TrimGenerations();
  EXPECT_EQ(Steps(innermost), (CSteps{{n, kDescendant}}));
  CPersistentContextPath empty;
  empty.TrimGenerations();
  EXPECT_TRUE(empty.IsEmpty());
  EXPECT_EQ(empty.FindContext(true), nullptr);
  EXPECT_EQ(empty.ToString(), "");
}

TEST_F(ContextPaths, PlacesBelowSkipShadowedChildren) {
  std::vector<std::string> visited;
  CPersistentContextPath path(m);
  path.ForEachPathBelow([&visited](const CPersistentContextPath &below) {
    visited.push_back(below.ToString());
  });
  // D's E is left out because M's own E shadows it, while F is reached through the generation
  // step. The generated D itself is not reported when the walk starts at M, although it is when
  // the walk starts at the world.
  EXPECT_EQ(visited,
            (std::vector<std::string>{
                " --descendant--> /World/M/E",
                " --descendant--> /World/M --generation--> /Definition/D "
                "--descendant--> /Definition/D/F"}));
  EXPECT_EQ(Steps(path), (CSteps{{m, kDescendant}}));

  // From the world: the instantiator, its places, then its generated place.
  visited.clear();
  CPersistentContextPath(world).ForEachPathBelow(
      [&visited](const CPersistentContextPath &below) {
        visited.push_back(below.ToString());
      });
  EXPECT_EQ(visited,
            (std::vector<std::string>{
                " --descendant--> /World/M", " --descendant--> /World/M/E",
                " --descendant--> /World/M --generation--> /Definition/D "
                "--descendant--> /Definition/D/F",
                " --descendant--> /World/M --generation--> /Definition/D"}));
  // A path that ends with a generation step has nothing below it.
  CPersistentContextPath generated(m);
  generated.AppendGeneration(d);
  // The callback would empty the list of four texts left by the walk before, so a size of 4
  // afterwards proves that it was not called.
  generated.ForEachPathBelow(
      [&visited](const CPersistentContextPath &) { visited.clear(); });
  EXPECT_EQ(visited.size(), 4u);
}

TEST_F(ContextPaths, RegistrationAndDefinitions) {
  auto registering = Add(*root, std::make_unique<CTestComponent>("Reg", true));
  auto plain = Add(*root, std::make_unique<CTestComponent>("Plain"));
  // Registration needs both the component's own flag and a place outside the definition folders. D
  // and E are built with the flag, just as Reg is, yet neither registers in its place below
  // /Definition.
  const struct {
    CComponent *Component;
    bool Requires;
    bool Inside;
  } cases[] = {{registering, true, false},
               {plain, false, false},
               {definition, false, true},
               {d, false, true},
               {e, false, true}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Component->GetName());
    const CPersistentContextPath path(c.Component);
    EXPECT_EQ(path.RequiresRegistration(), c.Requires);
    EXPECT_EQ(path.IsInsideDefinition(), c.Inside);
  }
  // A definition instantiated outside the definition folders registers.
  CPersistentContextPath generated(m);
  generated.AppendGeneration(d);
  EXPECT_TRUE(generated.RequiresRegistration());
  EXPECT_FALSE(generated.IsInsideDefinition());
  // The flag alone is not enough either: this component has it but stands below no root.
  CTestComponent detached("X", true);
  EXPECT_FALSE(CPersistentContextPath(&detached).RequiresRegistration());
  EXPECT_FALSE(CPersistentContextPath().RequiresRegistration());
}

TEST_F(ContextPaths, Ordering) {
  const CPersistentContextPath a(static_cast<CComponent *>(d));
  const CPersistentContextPath b(static_cast<CComponent *>(e));
  CPersistentContextPath longer(m);
  longer.AppendGeneration(d);
  // Holds wherever the components lie in memory, so the number of steps must count before the
  // pointers do: one step sorts before two. Paths of equal length fall back to the pointer order,
  // which can change from run to run, so no output should depend on it.
  EXPECT_TRUE(a < longer && b < longer);
  EXPECT_FALSE(longer < a);
  EXPECT_EQ(a < b, std::less<CComponent *>()(d, e));
  EXPECT_FALSE(a < a);
  EXPECT_TRUE(a == CPersistentContextPath(static_cast<CComponent *>(d)));
}

TEST(ContextStateNames, Texts) {
  const char *names[] = {"ORVCS_CREATED",   "ORVCS_COMPONENT_SET",
                         "ORVCS_DEFINED",   "ORVCS_RESOLUTION_STARTED",
                         "ORVCS_RESOLVED",  "ORVCS_COMPILATION_STARTED",
                         "ORVCS_COMPILED",  "ORVCS_DEPENDENCIES_COMPILED",
                         "ORVCS_REGISTERED"};
  // The array index is the numeric state, so a reordered or inserted state must be matched here.
  for (int state = 0; state <= 8; ++state)
    EXPECT_EQ(GetContextStateName(state), names[state]);
  for (int state : {9, 15, 255, -1})
    EXPECT_EQ(GetContextStateName(state), "<Bad state>") << state;
  // 0x102 is 258, whose low byte is 2, the index of ORVCS_DEFINED. The higher bits do not spoil
  // the name, whereas 255 and -1 have a low byte that names no state.
  EXPECT_EQ(GetContextStateName(0x102), "ORVCS_DEFINED");
}

} // namespace
