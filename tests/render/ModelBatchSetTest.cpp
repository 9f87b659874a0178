// ModelBatchSetTest.cpp: the model batch sets: the choice of a level of
// detail and a frame by index constants, the part order of a model, the
// subset-index order of a material batch set, the subsets each accepts and
// the bindings of the indexed collections.
#include "render/ModelBatchSet.h"
#include "render/MaterialBatchSet.h"

#include "render/Batch.h"

#include "framework/Constant.h"
#include "framework/Root.h"
#include "framework/UpdateManager.h"

#include "foundation/CausalException.h"

#include "tests/render/fakes/FakeBatch.h"
#include "tests/render/fakes/FakeModelPart.h"
#include "tests/support/ContextTree.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

using testsupport::ContextOf;

// A root with the index constants "/LODIndex" and "/FrameIndex".
class ModelBatchSetTest : public testing::Test {
protected:
  // Takes the raw pointers before the moves empty lod and frame. The root owns both constants from
  // then on, and SetIndices writes through these pointers.
  ModelBatchSetTest() : m_root("Root") {
    CUpdateScope scope;
    auto lod = std::make_unique<CConstant<CScalarValue<1>>>("LODIndex");
    auto frame = std::make_unique<CConstant<CScalarValue<1>>>("FrameIndex");
    m_pLODIndex = lod.get();
    m_pFrameIndex = frame.get();
    m_root.AddChild(std::move(lod));
    m_root.AddChild(std::move(frame));
  }

  // Hands the child to the parent and returns it with its own type, so a test can keep using it.
  // The pointer is read before the move, and the parent's ownership keeps it valid afterwards.
  template <class T>
  T *Add(CParentComponent *parent, std::unique_ptr<T> child) {
    CUpdateScope scope;
    T *raw = child.get();
    parent->AddChild(std::move(child));
    return raw;
  }

  // Resolves from the root, so tests pass the same absolute paths that Gather reports.
  CComponent *At(const std::string &path) {
    return ResolveComponentPath(&m_root, CComponentPath(path));
  }

  // Stores both numbers unchecked, negative ones included, because the tests need choices outside
  // the range as well as inside it.
  void SetIndices(std::int32_t lod, std::int32_t frame) {
    CScalarValue<1> value;
    value.Get() = lod;
    m_pLODIndex->SetValue(value);
    value.Get() = frame;
    m_pFrameIndex->SetValue(value);
  }

  // The paths of what the context gathers after `before` entries.
  std::vector<std::string> Gather(CComponent *set,
                                  std::vector<CBatchContext *> before = {}) {
    // The list is a copy, so the caller's own vector does not grow. Only entries appended from
    // this position on are reported: with one entry passed in and four gathered, the result has
    // four paths.
    const std::size_t kept = before.size();
    static_cast<CBatchSetContext *>(ContextOf(set))->CollectBatches(before);
    std::vector<std::string> paths;
    for (std::size_t i = kept; i < before.size(); ++i)
      paths.push_back(before[i]->GetPathString());
    return paths;
  }

  CRoot m_root;
  CConstant<CScalarValue<1>> *m_pLODIndex = nullptr;
  CConstant<CScalarValue<1>> *m_pFrameIndex = nullptr;
};

// Runs valid and invalid choices in turn against one part of two levels with three frames each,
// registered only once. A valid row after an invalid one shows that a choice out of range gives an
// empty gather without spoiling the next.
TEST_F(ModelBatchSetTest, IndexConstantsChooseOneFrameEachGather) {
  CModelPartBatchSet *part =
      Add(&m_root, MakeFakeModelPart("Part", 2, 3, {"LOD1/Frame2"}));
  ASSERT_EQ(RegisterBatchSets(part), "");
  struct SCase {
    std::int32_t LOD;
    std::int32_t Frame;
    std::vector<std::string> Expected;
  };
  const SCase cases[] = {
      {0, 0, {"/Part/LOD0/Frame0"}},
      {1, 2, {"/Part/LOD1/Frame2"}}, // nothing to draw, still chosen
      {0, 1, {"/Part/LOD0/Frame1"}},
      {-1, 0, {}},
      {2, 0, {}}, // equal to the number of levels
      {1, -1, {}},
      {1, 3, {}}, // equal to the number of frames
      {1, 0, {"/Part/LOD1/Frame0"}},
  };
  for (const SCase &c : cases) {
    SetIndices(c.LOD, c.Frame);
    EXPECT_EQ(Gather(part), c.Expected) << c.LOD << "," << c.Frame;
  }
  // Choosing anew compiled nothing again.
  for (const char *path : {"/Part/LOD0/Frame0", "/Part/LOD1/Frame2"})
    EXPECT_EQ(static_cast<CFakeModelLeaf *>(At(path))->Compiles, 1) << path;
  // The choices out of range have not lowered the state of the part either.
  EXPECT_EQ(ContextOf(part)->GetState(), ORVCS_REGISTERED);
}

// A frame is gathered only while it and its level are registered. The constants may go on choosing
// a lowered context, but the gather then stays empty instead of falling back to another frame.
TEST_F(ModelBatchSetTest, UnregisteredChoiceGivesNothing) {
  CModelPartBatchSet *part = Add(&m_root, MakeFakeModelPart("Part", 2, 2));
  ASSERT_EQ(RegisterBatchSets(part), "");
  SetIndices(1, 1);
  ASSERT_EQ(Gather(part), (std::vector<std::string>{"/Part/LOD1/Frame1"}));

  {
    // Lowered contexts register again when the scope closes.
    CUpdateScope scope;
    // Only the chosen frame is lowered, so the next gather is empty, while its sibling Frame0 can
    // still be gathered once the index moves to it.
    ContextOf(At("/Part/LOD1/Frame1"))->LowerState(ORVCS_COMPILED);
    EXPECT_TRUE(Gather(part).empty());
    SetIndices(1, 0);
    EXPECT_EQ(Gather(part), (std::vector<std::string>{"/Part/LOD1/Frame0"}));
    // Now the level is lowered instead. That alone empties the gather, although the test never
    // lowers Frame0 directly.
    ContextOf(At("/Part/LOD1"))->LowerState(ORVCS_COMPILED);
    EXPECT_TRUE(Gather(part).empty());
  }
  // The scope has closed, so both frames can be gathered again without another call to
  // RegisterBatchSets.
  EXPECT_EQ(Gather(part), (std::vector<std::string>{"/Part/LOD1/Frame0"}));
  SetIndices(1, 1);
  EXPECT_EQ(Gather(part), (std::vector<std::string>{"/Part/LOD1/Frame1"}));
}

// Parts are ordered by name as text, not by number, so Part10 and Part11 come between Part1 and
// Part2. Twelve parts are enough to show this; with ten or fewer both orders would be the same.
TEST_F(ModelBatchSetTest, ModelGathersPartsInNameOrder) {
  auto model = std::make_unique<CModelBatchSet>("Model");
  for (int p = 0; p < 12; ++p)
    model->AddChild(MakeFakeModelPart("Part" + std::to_string(p), 1, 1));
  CModelBatchSet *raw = Add(&m_root, std::move(model));
  ASSERT_EQ(RegisterBatchSets(raw), "");
  std::vector<std::string> expected;
  for (const char *p :
       {"0", "1", "10", "11", "2", "3", "4", "5", "6", "7", "8", "9"})
    expected.push_back("/Model/Part" + std::string(p) + "/LOD0/Frame0");
  EXPECT_EQ(Gather(raw), expected);
}

// A model takes a model part but not a simple batch set, and a material set takes a model but not
// a bare part. Each pairing is tried on the same two supersets, so a refused subset must not
// disturb the accepted one.
TEST_F(ModelBatchSetTest, RestrictedSupersetsRefuseOtherSubsets) {
  CModelBatchSet *model =
      Add(&m_root, std::make_unique<CModelBatchSet>("Model"));
  auto material = std::make_unique<CModelMaterialBatchSet>("Material");
  CModelMaterialBatchSet *materialRaw = Add(&m_root, std::move(material));
  struct SCase {
    CParentComponent *Superset;
    std::unique_ptr<CBatchSet> Subset;
    bool Accepted;
  };
  std::vector<SCase> cases;
  cases.push_back({model, std::make_unique<CSimpleBatchSet>("Simple"), false});
  cases.push_back({model, MakeFakeModelPart("Part", 1, 1), true});
  cases.push_back({materialRaw, MakeFakeModelPart("Part", 1, 1), false});
  cases.push_back(
      {materialRaw, std::make_unique<CModelBatchSet>("Inner"), true});
  for (SCase &c : cases) {
    // The raw pointer is needed because c.Subset is moved into the superset below and is null
    // after that.
    CBatchSet *subset = c.Subset.get();
    SCOPED_TRACE(subset->GetName() + " under " + c.Superset->GetName());
    {
      CUpdateScope scope;
      // "Parent" is relative, so it names whichever superset the subset is added to.
      subset->AddReferenceString("Superset", "Parent");
      c.Superset->AddChild(std::move(c.Subset));
    }
    CContext *context = ContextOf(subset);
    if (c.Accepted) {
      EXPECT_EQ(context->RaiseState(ORVCS_REGISTERED), ORVCS_REGISTERED);
    } else {
      // Adding the child succeeds even for a wrong type; the refusal comes as an exception when
      // the context is raised, and the state stays below registered.
      EXPECT_THROW(context->RaiseState(ORVCS_REGISTERED), CCausalException);
      EXPECT_LT(context->GetState(), ORVCS_REGISTERED);
    }
  }
  // Only the accepted part is counted. The refused simple set has left no entry behind.
  EXPECT_EQ(static_cast<CModelBatchSetContext *>(ContextOf(model))
                ->GetSubsets()
                .size(),
            1u);
}

// Batches are sorted by subset index across the models, and one without an index goes last: B (0),
// D (1), A (2), then C. The sort covers only what this gather appends.
TEST_F(ModelBatchSetTest, MaterialSortsAppendedBatchesBySubsetIndex) {
  auto material = std::make_unique<CModelMaterialBatchSet>("Material");
  // Models A to D: A's batch has index 2, B's 0, C's none, D's 1.
  const std::vector<std::pair<std::string, std::int32_t>> models = {
      {"A", 2}, {"B", 0}, {"C", -1}, {"D", 1}};
  for (const auto &[name, index] : models) {
    auto model = std::make_unique<CModelBatchSet>(name);
    model->AddReferenceString("Superset", "Parent");
    auto part = MakeFakeModelPart("Part0", 1, 1);
    // The value -1 only marks a model without an index in this table; it is never passed on to the
    // part.
    if (index >= 0)
      AddFakeSubsetIndex(*part, index);
    model->AddChild(std::move(part));
    material->AddChild(std::move(model));
  }
  CModelMaterialBatchSet *raw = Add(&m_root, std::move(material));
  ASSERT_EQ(RegisterBatchSets(raw), "");

  // What the list held stays in front, untouched.
  auto *earlier = static_cast<CBatchContext *>(
      ContextOf(At("/Material/C/Part0/LOD0/Frame0")));
  // C's batch would sort last, so finding it still in front shows that the sort left the earlier
  // entry out. It also appears a second time among the gathered ones.
  std::vector<CBatchContext *> list = {earlier};
  const std::vector<std::string> expected = {
      "/Material/B/Part0/LOD0/Frame0", "/Material/D/Part0/LOD0/Frame0",
      "/Material/A/Part0/LOD0/Frame0", "/Material/C/Part0/LOD0/Frame0"};
  EXPECT_EQ(Gather(raw, list), expected);
  // Gather worked on a copy, so list still holds one entry here, and four appended batches make
  // five.
  static_cast<CBatchSetContext *>(ContextOf(raw))->CollectBatches(list);
  ASSERT_EQ(list.size(), 5u);
  EXPECT_EQ(list[0], earlier);
  // Again, over the order the last gather left.
  EXPECT_EQ(Gather(raw), expected);
}

// The binding names of a component's table, base tables first.
std::vector<std::string> BindingNames(const CComponent &component) {
  std::vector<std::string> names;
  const CBindingTable &table = component.GetBindingTable();
  for (std::uint32_t i = 0; i < table.GetBindingCount(); ++i)
    names.push_back(table.GetBinding(i)->GetName());
  return names;
}

// Checks that the numbered bindings follow the count given to the constructor and that a clone has
// the same names in the same order. The shared names come first, then the set's own: a part with
// two levels ends in LODIndex, LOD0, LOD1.
TEST(ModelBatchSetArchiveTest,
     IndexedCollectionsKeepTheirNumberingThroughCopies) {
  CUpdateScope scope;
  const std::vector<std::string> base = {"Device", "Superset", "BatchSetup"};
  struct SCase {
    std::unique_ptr<CBatchSet> Set;
    std::vector<std::string> Own;
  };
  std::vector<SCase> cases;
  cases.push_back({std::make_unique<CModelPartBatchSet>(2, "Part"),
                   {"LODIndex", "LOD0", "LOD1"}});
  cases.push_back({std::make_unique<CModelLODBatchSet>(3, "Level"),
                   {"FrameIndex", "Frame0", "Frame1", "Frame2"}});
  // With a count of 0 no numbered binding remains, but FrameIndex is still there.
  cases.push_back(
      {std::make_unique<CModelLODBatchSet>(0, "Still"), {"FrameIndex"}});
  cases.push_back({std::make_unique<CModelBatchSet>("Model"), {}});
  cases.push_back({std::make_unique<CModelMaterialBatchSet>("Material"), {}});
  for (SCase &c : cases) {
    SCOPED_TRACE(c.Set->GetName());
    std::vector<std::string> expected = base;
    expected.insert(expected.end(), c.Own.begin(), c.Own.end());
    EXPECT_EQ(BindingNames(*c.Set), expected);
    std::unique_ptr<CComponent> copy(CloneComponent(c.Set.get()));
    ASSERT_NE(copy, nullptr);
    // typeid on the dereferenced pointers compares the dynamic types, so a clone made as a base
    // class would fail here.
    EXPECT_EQ(typeid(*copy), typeid(*c.Set));
    EXPECT_EQ(copy->GetName(), c.Set->GetName());
    EXPECT_EQ(BindingNames(*copy), expected);
  }
}

} // namespace
