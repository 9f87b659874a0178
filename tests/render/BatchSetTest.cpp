// BatchSetTest.cpp: the batch tree: registration with supersets, subset
// order and removal, cyclic superset chains and gathering.
#include "render/BatchSet.h"

#include "framework/Root.h"
#include "framework/TypedBinding.h"
#include "framework/UpdateManager.h"

#include "framework/CollectionArchive.h"

#include "foundation/CausalException.h"

#include "tests/render/fakes/FakeLeafBatchSet.h"
#include "tests/support/ContextTree.h"

#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

// Gathers what its elements gather.
class CTestCollectionContext
    : public CBatchSetCollectionContext<CBatchSetContext> {
public:
  // The same vector goes to each element in turn and nothing is cleared, so the batches come out
  // in element order, after whatever the caller had already put in the vector.
  void CollectBatches(std::vector<CBatchContext *> &batches) override {
    for (CBatchSetContext *element : m_vElements)
      element->CollectBatches(batches);
  }
};

// Elements "Element<i>" bind batch-set contexts, defined only, so that the
// collection resolves without compiling them.
class CTestBatchSetCollection : public CCollection<CBatchSet> {
public:
  // The instance table is chained to the static CBatchSet table, so a batch set's own bindings
  // keep the first indices. CopyKeepsNameAndElements depends on this when it expects "Device" at
  // index 0. A virtual call made while this constructor runs reaches at most the overrides of this
  // class, not those of a class derived from it.
  CTestBatchSetCollection(const std::string &name, std::uint32_t count)
      : CCollection<CBatchSet>(name) {
    GetInstanceBindingTable().SetBaseTable(&CBatchSet::GetStaticBindingTable());
    SetCount(count);
  }
  CContextBinding *CreateElementBinding(std::uint32_t index) override {
    // Index 1 gives "Element1". The tests build the same string for AddReferenceString, so both
    // spellings have to change together.
    return new CTypedBinding<CBatchSetContext, CComponent>(
        "Element" + std::to_string(index), false, ORVCS_DEFINED, false);
  }
  CContext *CreateContext() override { return new CTestCollectionContext(); }
};

// A registered collection of batch sets, for archive copies.
class CArchivedBatchSetCollection : public CTestBatchSetCollection {
public:
  explicit CArchivedBatchSetCollection(const std::string &name,
                                       std::uint32_t count = 0)
      : CTestBatchSetCollection(name, count) {}

private:
  GV_DECLARE_SERIALIZE();
};

} // namespace

// The unnamed namespace is closed above and reopened below, so that the export key, serialize and
// the component registration stand at global scope.
GV_EXPORT_KEY(CArchivedBatchSetCollection)

template <class Archive>
void CArchivedBatchSetCollection::serialize(Archive &archive,
                                            const unsigned int) {
  // base_object names CCollection<CBatchSet>, two levels up, because CTestBatchSetCollection in
  // between has no data and no serialize of its own. Going through base_object instead of a plain
  // cast also tells Boost how the two classes are related, which it needs when it handles the
  // object through a base pointer.
  archive &boost::serialization::make_nvp(
      "BaseType",
      boost::serialization::base_object<CCollection<CBatchSet>>(*this));
}

GV_REGISTER_COMPONENT("ArchivedBatchSetCollection",
                      CArchivedBatchSetCollection);

namespace {

using testsupport::ContextOf;

// Simple batch sets under "/Sets" of a root; each may name a superset.
class BatchSetTest : public testing::Test {
protected:
  // "Sets" is a batch set itself, one without a superset reference, and serves as the parent
  // component of the others. The raw pointer is taken before the move and stays valid as long as
  // m_root keeps the child.
  BatchSetTest() : m_root("Root") {
    CUpdateScope scope;
    auto sets = std::make_unique<CSimpleBatchSet>("Sets");
    m_pSets = sets.get();
    m_root.AddChild(std::move(sets));
  }

  // "/Sets/<name>" naming "/Sets/<superset>" as its superset (none when
  // empty).
  CSimpleBatchSet *Add(const std::string &name, const std::string &superset,
                       CParentComponent *parent = nullptr) {
    // The scope spans the whole construction. The superset reference is in place before the set
    // enters the tree, so no update sees it half built.
    CUpdateScope scope;
    auto set = std::make_unique<CSimpleBatchSet>(name);
    if (!superset.empty())
      set->AddReferenceString("Superset", superset);
    CSimpleBatchSet *raw = set.get();
    (parent ? parent : m_pSets)->AddChild(std::move(set));
    // The parent owns the set from here on; callers use the pointer only while m_root lives.
    return raw;
  }

  // "/Sets/<name>", a leaf handing on the batches, under the superset.
  CFakeLeafBatchSet *AddLeaf(const std::string &name,
                             const std::string &superset,
                             const std::vector<CBatchContext *> &batches) {
    // Unlike Add, this sets the reference unconditionally and always puts the leaf directly under
    // m_pSets. The batches are given to the constructor, so the leaf has them before its first
    // compile.
    CUpdateScope scope;
    auto leaf = std::make_unique<CFakeLeafBatchSet>(name, batches);
    leaf->AddReferenceString("Superset", superset);
    CFakeLeafBatchSet *raw = leaf.get();
    m_pSets->AddChild(std::move(leaf));
    return raw;
  }

  static CFakeLeafBatchSetContext *LeafContext(CComponent *leaf) {
    return dynamic_cast<CFakeLeafBatchSetContext *>(ContextOf(leaf));
  }

  // A distinct batch pointer for each i below 8, never dereferenced.
  CBatchContext *Batch(int i) {
    // Equal indices give equal pointers, so expected and gathered lists can be compared by address
    // alone. The array has eight chars, hence the limit on i.
    return reinterpret_cast<CBatchContext *>(&m_batches[i]);
  }

  // Starts from an empty vector, so the result holds what this one set contributes.
  // GatheringFollowsTheSubsetOrder calls CollectBatches directly where it needs a filled vector.
  static std::vector<CBatchContext *> Gather(CBatchSetContext *set) {
    std::vector<CBatchContext *> gathered;
    set->CollectBatches(gathered);
    return gathered;
  }

  // The tests need the typed context to call DoRegister, GetSubsets, AddSubset and RemoveSubset
  // directly. A component whose context is of another class gives null, which the callers don't
  // check.
  CTypedBatchSetContext<CBatchSetContext> *Context(CComponent *component) {
    return dynamic_cast<CTypedBatchSetContext<CBatchSetContext> *>(
        ContextOf(component));
  }

  // Returns full paths, not bare names, because one test registers two subsets that are both named
  // "A" and has to tell them apart.
  std::vector<std::string> SubsetNames(CComponent *superset) {
    std::vector<std::string> names;
    for (CBatchSetContext *subset : Context(superset)->GetSubsets())
      names.push_back(subset->GetPathString());
    return names;
  }

  CRoot m_root;
  CSimpleBatchSet *m_pSets = nullptr;
  char m_batches[8] = {};
};

// Subsets sort by their own name, compared as text: "B10" comes before "B2" because '1' is less
// than '2'. The path plays no part, or "/Sets/Group/A" would come last instead of right after
// "/Sets/A".
TEST_F(BatchSetTest, SubsetsRegisterInNameOrderAndLeaveExactly) {
  CSimpleBatchSet *root = Add("Tree", "");
  CSimpleBatchSet *b2 = Add("B2", "/Sets/Tree");
  CSimpleBatchSet *a = Add("A", "/Sets/Tree");
  CSimpleBatchSet *b10 = Add("B10", "/Sets/Tree");
  auto group = std::make_unique<CSimpleBatchSet>("Group");
  CSimpleBatchSet *groupRaw = group.get();
  {
    // Group names no superset. It only offers a second place for a component named "A", so it must
    // not turn up among the subsets of Tree.
    CUpdateScope scope;
    m_pSets->AddChild(std::move(group));
  }
  CSimpleBatchSet *sameFirst = Add("A", "/Sets/Tree", groupRaw);

  EXPECT_TRUE(Context(root)->DoRegister());
  for (CComponent *set :
       {static_cast<CComponent *>(b2), static_cast<CComponent *>(a),
        static_cast<CComponent *>(b10), static_cast<CComponent *>(sameFirst)})
    ASSERT_EQ(Context(set)->RaiseState(ORVCS_REGISTERED), ORVCS_REGISTERED);
  EXPECT_EQ(SubsetNames(root),
            (std::vector<std::string>{"/Sets/A", "/Sets/Group/A", "/Sets/B10",
                                      "/Sets/B2"}));

  // Equal names: removing the second removes exactly it.
  EXPECT_TRUE(Context(root)->RemoveSubset(Context(sameFirst)));
  // The other "A" has to survive. A removal that searched by name alone could take the wrong one,
  // as both compare equal in the sort order.
  EXPECT_EQ(SubsetNames(root),
            (std::vector<std::string>{"/Sets/A", "/Sets/B10", "/Sets/B2"}));
  // Removing a subset that has already left and adding null are both refused through the return
  // value, without an exception.
  EXPECT_FALSE(Context(root)->RemoveSubset(Context(sameFirst)));
  EXPECT_FALSE(Context(root)->AddSubset(nullptr));
}

// A and B name each other, while C hangs on the loop from outside. Starting at A, the walk goes to
// B and back to A, which is the start, so it fails. Starting at C, it goes round A and B without
// ever meeting C, so a check against the start alone would not end it.
TEST_F(BatchSetTest, CyclicSupersetChainsFailOrEnd) {
  CSimpleBatchSet *a = Add("A", "/Sets/B");
  CSimpleBatchSet *b = Add("B", "/Sets/A");
  CSimpleBatchSet *c = Add("C", "/Sets/A");
  Context(a)->RaiseState(ORVCS_RESOLVED);
  Context(b)->RaiseState(ORVCS_RESOLVED);
  Context(c)->RaiseState(ORVCS_RESOLVED);
  try {
    Context(a)->DoRegister();
    // Reached only if DoRegister returns normally. ADD_FAILURE does not leave the test, so the
    // checks on C below still run.
    ADD_FAILURE() << "no exception";
  } catch (const CCausalException &exception) {
    // FormatCauses joins the outer message and its reason in one text. Searching for each part
    // separately leaves the layout between them open.
    EXPECT_NE(exception.FormatCauses().find(
                  "Failed to register the batch set context at /Sets/A."),
              std::string::npos);
    EXPECT_NE(exception.FormatCauses().find(
                  "There is a cyclic superset relation. The batch set is its "
                  "own superset indirectly. Thus the batch tree is no tree."),
              std::string::npos);
  }
  // C is not on the loop: its walk ends and it joins A.
  EXPECT_TRUE(Context(c)->DoRegister());
  // B names A as its superset too, yet must not be listed, and the failed registration of A does
  // not keep A from taking C.
  EXPECT_EQ(SubsetNames(a), (std::vector<std::string>{"/Sets/C"}));
}

TEST_F(BatchSetTest, CollectionCompileRejectsForeignAndDoubleElements) {
  struct SCase {
    std::vector<std::string> Elements;
    std::string Reason;
  };
  // In the first case Own0 is a proper element and Foreign, whose superset is Other, is refused at
  // index 1. In the second, Own1 has the right superset at both indices, so only the repetition
  // can be the reason.
  const std::vector<SCase> cases = {
      {{"/Sets/Own0", "/Sets/Foreign"},
       "The bound subset with index 1 does not have this context set as "
       "superset."},
      {{"/Sets/Own1", "/Sets/Own1"},
       "The batch set context at /Sets/Own1 is bound to the collection at two "
       "different indices."},
  };
  // Both cases share these two sets, so they are added once before the loop. The lists and the Own
  // sets carry the case number, as they all stay under "/Sets".
  Add("Other", "");
  Add("Foreign", "/Sets/Other");
  for (std::size_t k = 0; k < cases.size(); ++k) {
    const SCase &each = cases[k];
    const std::string list = "List" + std::to_string(k);
    // The superset path is given before the list exists; it is only a string until the contexts
    // are resolved.
    Add("Own" + std::to_string(k), "/Sets/" + list);
    CTestBatchSetCollection *collection;
    {
      CUpdateScope scope;
      auto made = std::make_unique<CTestBatchSetCollection>(list, 2);
      for (std::size_t i = 0; i < each.Elements.size(); ++i)
        made->AddReferenceString("Element" + std::to_string(i),
                                 each.Elements[i]);
      collection = made.get();
      m_pSets->AddChild(std::move(made));
    }
    auto *context =
        dynamic_cast<CBatchSetCollectionContext<CBatchSetContext> *>(
            ContextOf(collection));
    ASSERT_NE(context, nullptr);
    context->RaiseState(ORVCS_RESOLVED);
    // The element bindings ask for ORVCS_DEFINED only, so resolving the list does not resolve its
    // elements. They are raised here so that the compile can compare their supersets with the
    // list. In the second case the same path comes twice, and the second raise finds it resolved.
    for (const std::string &path : each.Elements)
      ContextOf(ResolveComponentPath(&m_root, CComponentPath(path)))
          ->RaiseState(ORVCS_RESOLVED);
    try {
      // DoCompile is called directly, so its exception arrives here without passing through the
      // state machinery.
      context->DoCompile();
      ADD_FAILURE() << "no exception for " << each.Reason;
    } catch (const CCausalException &exception) {
      EXPECT_NE(exception.FormatCauses().find(each.Reason), std::string::npos)
          << exception.FormatCauses();
    }
    // A failed compile must leave nothing behind. In both cases index 0 was a fitting element, so
    // a collection filled step by step would still hold one here.
    EXPECT_TRUE(context->GetElements().empty());
  }
}

// Leaves hand on their pointers; a superset gathers its subsets in name
// order, nested sets in place.
TEST_F(BatchSetTest, GatheringFollowsTheSubsetOrder) {
  CSimpleBatchSet *tree = Add("Tree", "");
  CSimpleBatchSet *nested = Add("C", "/Sets/Tree");
  std::vector<CComponent *> leaves;
  // The rows are deliberately out of name order, with B before A, so that order of registration
  // and order of gathering differ. Row 1 is leaf A, which is used by index further down.
  const struct {
    const char *Name;
    const char *Superset;
    std::vector<CBatchContext *> Batches;
  } cases[] = {
      {"B", "/Sets/Tree", {Batch(2)}},
      {"A", "/Sets/Tree", {Batch(0), Batch(1)}},
      {"Inner", "/Sets/C", {Batch(3)}},
      {"Empty", "/Sets/C", {}},
      {"D", "/Sets/Tree", {Batch(4), Batch(0)}},
  };
  for (const auto &c : cases)
    leaves.push_back(AddLeaf(c.Name, c.Superset, c.Batches));
  // Supersets are raised before the sets below them: Tree, then C, then the leaves.
  ASSERT_EQ(Context(tree)->RaiseState(ORVCS_REGISTERED), ORVCS_REGISTERED);
  ASSERT_EQ(Context(nested)->RaiseState(ORVCS_REGISTERED), ORVCS_REGISTERED);
  for (CComponent *leaf : leaves)
    ASSERT_EQ(ContextOf(leaf)->RaiseState(ORVCS_REGISTERED), ORVCS_REGISTERED);

  // The vector already holds Batch(4), which must stay in front, as gathering appends. After it
  // come A with 0 and 1, B with 2, C with 3 from Inner and nothing from Empty, then D with 4 and
  // 0. Pointers that occur twice are kept twice.
  std::vector<CBatchContext *> gathered{Batch(4)};
  Context(tree)->CollectBatches(gathered);
  EXPECT_EQ(gathered, (std::vector<CBatchContext *>{
                          Batch(4), Batch(0), Batch(1), Batch(2), Batch(3),
                          Batch(4), Batch(0)}));
  // A leaf that leaves the tree is not gathered until it registers again,
  // which waits for the open scope.
  {
    CUpdateScope scope;
    // leaves[1] is A, so its 0 and 1 drop out. The Batch(0) still expected at the end comes from
    // D.
    ContextOf(leaves[1])->LowerState(ORVCS_COMPILED);
    EXPECT_EQ(
        Gather(Context(tree)),
        (std::vector<CBatchContext *>{Batch(2), Batch(3), Batch(4), Batch(0)}));
  }
  // Once the scope has closed A is back: two batches from A, one from B, one from C and two from D
  // make six.
  EXPECT_EQ(Gather(Context(tree)).size(), 6u);
}

// What a set keeps of its leaves between gathers follows new subsets,
// recompiled leaves and changes inside nested sets.
TEST_F(BatchSetTest, GatheringFollowsTreeChanges) {
  CSimpleBatchSet *tree = Add("Tree", "");
  CSimpleBatchSet *nested = Add("N", "/Sets/Tree");
  CFakeLeafBatchSet *a = AddLeaf("A", "/Sets/Tree", {Batch(0)});
  std::vector<CComponent *> registered = {
      tree, nested, a, AddLeaf("C", "/Sets/Tree", {Batch(2)}),
      AddLeaf("X", "/Sets/N", {Batch(3)})};
  for (CComponent *set : registered)
    ASSERT_EQ(ContextOf(set)->RaiseState(ORVCS_REGISTERED), ORVCS_REGISTERED);
  // This first gather gives Tree something to keep. Each step below changes the tree and gathers
  // again, so a stale list would show up as a wrong result.
  EXPECT_EQ(Gather(Context(tree)),
            (std::vector<CBatchContext *>{Batch(0), Batch(2), Batch(3)}));

  // B sorts between A and C, so its batch has to be inserted in the middle of what was gathered
  // before, not added at the end.
  CFakeLeafBatchSet *b = AddLeaf("B", "/Sets/Tree", {Batch(1)});
  ASSERT_EQ(ContextOf(b)->RaiseState(ORVCS_REGISTERED), ORVCS_REGISTERED);
  EXPECT_EQ(
      Gather(Context(tree)),
      (std::vector<CBatchContext *>{Batch(0), Batch(1), Batch(2), Batch(3)}));

  // Recompiling takes the leaf out of the tree; the scope's end registers
  // it again with its new batches.
  {
    CUpdateScope scope;
    // The new batches are set on the component, not on its context, so the context has to drop
    // below compiled and compile again to take them up. The count grows from one to two, which
    // also moves everything behind A.
    a->Batches = {Batch(4), Batch(5)};
    ContextOf(a)->LowerState(ORVCS_RESOLVED);
  }
  // Nothing raised the state by hand, so this proves that the end of the scope did it.
  ASSERT_EQ(ContextOf(a)->GetState(), ORVCS_REGISTERED);
  EXPECT_EQ(Gather(Context(tree)),
            (std::vector<CBatchContext *>{Batch(4), Batch(5), Batch(1),
                                          Batch(2), Batch(3)}));

  // Y joins N, and the list of direct subsets of Tree stays the same. The change still has to
  // reach the gather at Tree. Y sorts after X, so its batch comes last.
  CFakeLeafBatchSet *y = AddLeaf("Y", "/Sets/N", {Batch(0)});
  ASSERT_EQ(ContextOf(y)->RaiseState(ORVCS_REGISTERED), ORVCS_REGISTERED);
  EXPECT_EQ(Gather(Context(tree)),
            (std::vector<CBatchContext *>{Batch(4), Batch(5), Batch(1),
                                          Batch(2), Batch(3), Batch(0)}));
}

// Leaves whose batches may change while they stay in the list are asked at
// every gather: those without fixed batches, and those not registered with
// the gathering set. Kept leaves around them stay in place.
TEST_F(BatchSetTest, GatheringAsksLeavesWithoutSettledBatches) {
  CSimpleBatchSet *tree = Add("Tree", "");
  Add("Other", "");
  // Each row gives one reason to ask the leaf again. The last two have fixed batches, so only
  // their registration sets them apart from a kept leaf.
  const struct {
    const char *Case;
    bool Fixed;
    const char *Superset;
    bool Registered;
  } cases[] = {
      {"batches not fixed", false, "/Sets/Tree", true},
      {"registered with another set", true, "/Sets/Other", true},
      {"not registered", true, "/Sets/Other", false},
  };
  // A and C enclose the names "B0" to "B2", so the leaf under test always lands between two kept
  // ones. Their contexts are registered without a RaiseState, by the end of the scope in AddLeaf.
  for (CComponent *kept : {AddLeaf("A", "/Sets/Tree", {Batch(0)}),
                           AddLeaf("C", "/Sets/Tree", {Batch(4)})})
    ASSERT_EQ(ContextOf(kept)->GetState(), ORVCS_REGISTERED);
  for (std::size_t k = 0; k < std::size(cases); ++k) {
    const auto &c = cases[k];
    CFakeLeafBatchSetContext *leaf =
        LeafContext(AddLeaf("B" + std::to_string(k), c.Superset, {Batch(1)}));
    ASSERT_EQ(leaf->GetState(), ORVCS_REGISTERED) << c.Case;
    leaf->FixedBatches = c.Fixed;
    // Registration waits for the scope's end.
    CUpdateScope scope;
    // Lowering the leaf takes it out of Other. The open scope keeps it from registering again
    // before the checks below are done.
    if (!c.Registered)
      leaf->LowerState(ORVCS_DEPENDENCIES_COMPILED);
    // The leaf of the first row joined Tree by registering. The other two name Other as their
    // superset and are put into Tree by hand.
    if (leaf->GetSuperset() != Context(tree)) {
      ASSERT_TRUE(Context(tree)->AddSubset(leaf)) << c.Case;
    }
    EXPECT_EQ(Gather(Context(tree)),
              (std::vector<CBatchContext *>{Batch(0), Batch(1), Batch(4)}))
        << c.Case;
    // Changed on the context, with no state change that could announce it, so only a leaf that is
    // asked again can show the new batches. One pointer becomes two, and the Batch(4) of C must
    // still follow them.
    leaf->Batches = {Batch(2), Batch(3)};
    EXPECT_EQ(
        Gather(Context(tree)),
        (std::vector<CBatchContext *>{Batch(0), Batch(2), Batch(3), Batch(4)}))
        << c.Case;
    // Restores Tree to A and C for the next row. The leaf component itself stays under "/Sets",
    // which is why each row uses a new name.
    EXPECT_TRUE(Context(tree)->RemoveSubset(leaf)) << c.Case;
  }
}

TEST(BatchSetCollectionArchive, CopyKeepsNameAndElements) {
  CUpdateScope scope;
  CArchivedBatchSetCollection collection("List", 3);
  // Only the middle one of three elements is bound, so the copy has to bring back both the count
  // and the unbound elements around it.
  collection.AddReferenceString("Element1", "/Sets/A");
  std::unique_ptr<CComponent> copy(CloneComponent(&collection));
  auto *copied = dynamic_cast<CArchivedBatchSetCollection *>(copy.get());
  ASSERT_NE(copied, nullptr);
  EXPECT_EQ(copied->GetName(), "List");
  ASSERT_EQ(copied->GetElementCount(), 3u);
  // Index 2 is the last of three and has no reference, so its binding must come from the copied
  // count and not from a child.
  EXPECT_EQ(copied->GetEntryBinding(2)->GetName(), "Element2");
  // A reference string is kept as a child component named after its binding, so the copied
  // reference is found by looking for that child.
  EXPECT_NE(FindChild(copied, "Element1"), nullptr);
  // The instance table still continues the batch-set table.
  EXPECT_EQ(copied->GetBindingTable().GetBinding(0)->GetName(), "Device");
}

} // namespace
