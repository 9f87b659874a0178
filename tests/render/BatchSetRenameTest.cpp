// BatchSetRenameTest.cpp: the subset lists of the simple, flat, model and
// material batch sets follow renamed subsets, lose deleted ones without a
// trace, and report a subset that is not found when it leaves.
#include "render/BatchSet.h"
#include "render/FlatBatchSet.h"
#include "render/MaterialBatchSet.h"
#include "render/ModelBatchSet.h"

#include "framework/Constant.h"
#include "framework/PlainParentComponent.h"
#include "framework/Root.h"
#include "framework/UpdateManager.h"

#include "tests/render/fakes/FakeBatch.h"
#include "tests/render/fakes/FakeModelPart.h"
#include "tests/support/ContextTree.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using testsupport::ContextOf;

// The listed subsets of a typed batch-set context of class C.
template <class C> std::vector<CBatchSetContext *> Listed(CContext *context) {
  std::vector<CBatchSetContext *> listed;
  if (auto *typed = dynamic_cast<C *>(context))
    listed.assign(typed->GetSubsets().begin(), typed->GetSubsets().end());
  return listed;
}

// One kind of superset with the kind of subset it accepts. Subsets name
// "Parent" as their superset; a material batch set's gather order is not
// its subset order, so only its contents are compared.
struct SKind {
  const char *Name;
  std::function<std::unique_ptr<CBatchSet>(const std::string &)> MakeSuperset;
  std::function<std::unique_ptr<CBatchSet>(const std::string &)> MakeSubset;
  std::function<std::vector<CBatchSetContext *>(CContext *)> Subsets;
  bool GatherInListOrder;
};

const std::vector<SKind> &Kinds() {
  static const std::vector<SKind> kinds = {
      {"simple",
       [](const std::string &name) {
         return std::make_unique<CSimpleBatchSet>(name);
       },
       [](const std::string &name) {
         return std::make_unique<CFakeModelLeaf>(name, false);
       },
       &Listed<CTypedBatchSetContext<CBatchSetContext>>, true},
      {"flat",
       [](const std::string &name) {
         return std::make_unique<CFlatBatchSet>(name);
       },
       [](const std::string &name) {
         return std::make_unique<CFakeModelLeaf>(name, false);
       },
       &Listed<CFlatBatchSetContext>, true},
      {"model",
       [](const std::string &name) {
         return std::make_unique<CModelBatchSet>(name);
       },
       [](const std::string &name) { return MakeFakeModelPart(name, 1, 1); },
       &Listed<CModelBatchSetContext>, true},
      {"material",
       [](const std::string &name) {
         return std::make_unique<CModelMaterialBatchSet>(name);
       },
       [](const std::string &name) {
         auto model = std::make_unique<CModelBatchSet>(name);
         model->AddReferenceString("Superset", "Parent");
         model->AddChild(MakeFakeModelPart("Part0", 1, 1));
         return model;
       },
       &Listed<CModelMaterialBatchSetContext>, false},
  };
  return kinds;
}

// A root with the index constants the fake model parts read, and the log
// captured.
class BatchSetRenameTest : public testsupport::LogCaptureTest {
protected:
  void SetUp() override {
    LogCaptureTest::SetUp();
    m_pRoot = std::make_unique<CRoot>("Root");
    CUpdateScope scope;
    m_pRoot->AddChild(std::make_unique<CConstant<CScalarValue<1>>>("LODIndex"));
    m_pRoot->AddChild(
        std::make_unique<CConstant<CScalarValue<1>>>("FrameIndex"));
  }
  void TearDown() override {
    m_pRoot.reset();
    LogCaptureTest::TearDown();
  }

  template <class T>
  T *Add(CParentComponent &parent, std::unique_ptr<T> child) {
    CUpdateScope scope;
    return testsupport::AddChildTo(parent, std::move(child));
  }

  // The superset "/Set" of the kind with the subsets of the names, all
  // registered.
  CBatchSet *MakeTree(const SKind &kind,
                      const std::vector<std::string> &names) {
    auto set = kind.MakeSuperset("Set");
    for (const std::string &name : names)
      set->AddChild(kind.MakeSubset(name));
    CBatchSet *raw = Add(*m_pRoot, std::move(set));
    EXPECT_EQ(RegisterBatchSets(raw), "");
    return raw;
  }

  // The subset of the kind at "/<folder>/<name>", naming "/Set" as its
  // superset, registered.
  CBatchSet *AddElsewhere(const SKind &kind, const std::string &folder,
                          const std::string &name) {
    auto *parent =
        dynamic_cast<CParentComponent *>(FindChild(m_pRoot.get(), folder));
    if (!parent)
      parent = Add(*m_pRoot, std::make_unique<CPlainParentComponent>(folder));
    std::unique_ptr<CBatchSet> subset = kind.MakeSubset(name);
    {
      CUpdateScope scope;
      delete FindChild(subset.get(), "Superset");
      subset->AddReferenceString("Superset", "/Set");
    }
    CBatchSet *raw = Add(*parent, std::move(subset));
    EXPECT_EQ(RegisterBatchSets(raw), "");
    return raw;
  }

  // The context paths of the superset's listed subsets.
  static std::vector<std::string> ListedPaths(const SKind &kind,
                                              CComponent *set) {
    std::vector<std::string> paths;
    for (CBatchSetContext *subset : kind.Subsets(ContextOf(set)))
      paths.push_back(subset->GetPathString());
    return paths;
  }

  // For each gathered batch, the path of the listed subset it lies in;
  // sorted unless the kind gathers in list order.
  static std::vector<std::string> GatheredFrom(const SKind &kind,
                                               CComponent *set) {
    std::vector<CBatchContext *> batches;
    static_cast<CBatchSetContext *>(ContextOf(set))->CollectBatches(batches);
    const std::vector<std::string> listed = ListedPaths(kind, set);
    std::vector<std::string> paths;
    for (const CBatchContext *batch : batches) {
      const std::string path = batch->GetPathString();
      std::string from = "(" + path + ")";
      for (const std::string &subset : listed)
        if (path == subset || path.rfind(subset + "/", 0) == 0)
          from = subset;
      paths.push_back(from);
    }
    if (!kind.GatherInListOrder)
      std::sort(paths.begin(), paths.end());
    return paths;
  }

  std::unique_ptr<CRoot> m_pRoot;
};

typedef std::vector<std::string> CPaths;

// B renamed to Z moves to Z's place at once; Z deleted leaves three
// subsets and nothing dangling.
TEST_F(BatchSetRenameTest, RenamedSubsetMovesAndItsDeletionLeavesNoTrace) {
  for (const SKind &kind : Kinds()) {
    SCOPED_TRACE(kind.Name);
    CBatchSet *set = MakeTree(kind, {"A", "B", "C", "D"});
    const CPaths before = {"/Set/A", "/Set/B", "/Set/C", "/Set/D"};
    EXPECT_EQ(ListedPaths(kind, set), before);
    EXPECT_EQ(GatheredFrom(kind, set), before);

    CComponent *b = FindChild(set, "B");
    ASSERT_TRUE(b->SetName("Z"));
    EXPECT_EQ(ContextOf(b)->GetState(), ORVCS_REGISTERED);
    const CPaths renamed = {"/Set/A", "/Set/C", "/Set/D", "/Set/Z"};
    EXPECT_EQ(ListedPaths(kind, set), renamed);
    EXPECT_EQ(GatheredFrom(kind, set), renamed);

    delete b;
    const CPaths left = {"/Set/A", "/Set/C", "/Set/D"};
    EXPECT_EQ(ListedPaths(kind, set), left);
    EXPECT_EQ(GatheredFrom(kind, set), left);
    EXPECT_EQ(Log().Messages(), CPaths{});
    delete set;
  }
}

// Renamed onto a name that is listed already, a subset sits after the
// subsets of that name, as if it had registered now.
TEST_F(BatchSetRenameTest, RenamedOntoAListedNameSitsAfterIt) {
  for (const SKind &kind : Kinds()) {
    SCOPED_TRACE(kind.Name);
    CBatchSet *set = MakeTree(kind, {"A", "C", "D"});
    CBatchSet *b = AddElsewhere(kind, "Other", "B");
    EXPECT_EQ(ListedPaths(kind, set),
              (CPaths{"/Set/A", "/Other/B", "/Set/C", "/Set/D"}));
    ASSERT_TRUE(b->SetName("C"));
    const CPaths renamed = {"/Set/A", "/Set/C", "/Other/C", "/Set/D"};
    EXPECT_EQ(ListedPaths(kind, set), renamed);
    if (kind.GatherInListOrder) {
      EXPECT_EQ(GatheredFrom(kind, set), renamed);
    }
    // Back to its old name, it moves back.
    ASSERT_TRUE(b->SetName("B"));
    EXPECT_EQ(ListedPaths(kind, set),
              (CPaths{"/Set/A", "/Other/B", "/Set/C", "/Set/D"}));
    EXPECT_EQ(Log().Messages(), CPaths{});
    delete b;
    delete set;
  }
}

// A nested simple set renamed takes all of its batches to its new place.
TEST_F(BatchSetRenameTest, RenamedNestedSetMovesItsBatchesAsOneBlock) {
  auto tree = std::make_unique<CSimpleBatchSet>("Set");
  tree->AddChild(std::make_unique<CFakeModelLeaf>("K", false));
  auto nested = std::make_unique<CSimpleBatchSet>("M");
  nested->AddReferenceString("Superset", "Parent");
  for (const char *leaf : {"X", "Y"})
    nested->AddChild(std::make_unique<CFakeModelLeaf>(leaf, false));
  CSimpleBatchSet *nestedRaw = nested.get();
  tree->AddChild(std::move(nested));
  tree->AddChild(std::make_unique<CFakeModelLeaf>("P", false));
  CSimpleBatchSet *raw = Add(*m_pRoot, std::move(tree));
  ASSERT_EQ(RegisterBatchSets(raw), "");

  const auto gathered = [&] {
    std::vector<CBatchContext *> batches;
    static_cast<CBatchSetContext *>(ContextOf(raw))->CollectBatches(batches);
    CPaths paths;
    for (const CBatchContext *batch : batches)
      paths.push_back(batch->GetPathString());
    return paths;
  };
  EXPECT_EQ(gathered(), (CPaths{"/Set/K", "/Set/M/X", "/Set/M/Y", "/Set/P"}));
  ASSERT_TRUE(nestedRaw->SetName("Z"));
  EXPECT_EQ(gathered(), (CPaths{"/Set/K", "/Set/P", "/Set/Z/X", "/Set/Z/Y"}));
  ASSERT_TRUE(nestedRaw->SetName("A"));
  EXPECT_EQ(gathered(), (CPaths{"/Set/A/X", "/Set/A/Y", "/Set/K", "/Set/P"}));
  EXPECT_EQ(Log().Messages(), CPaths{});
}

// A subset the superset no longer lists when the subset leaves gets one
// error naming both; it joins again normally.
TEST_F(BatchSetRenameTest, SubsetMissingWhenItLeavesIsReported) {
  for (const SKind &kind : Kinds()) {
    SCOPED_TRACE(kind.Name);
    CBatchSet *set = MakeTree(kind, {"A", "B"});
    auto *superset = static_cast<CBatchSetContext *>(ContextOf(set));
    auto *b = static_cast<CBatchSetContext *>(ContextOf(FindChild(set, "B")));
    ASSERT_EQ(b->GetJoinedSuperset(), superset);
    ASSERT_TRUE(superset->RemoveSubset(b));
    const std::size_t logged = Log().Messages().size();
    {
      CUpdateScope scope;
      b->LowerState(ORVCS_COMPILED);
      EXPECT_EQ(b->GetJoinedSuperset(), nullptr);
    }
    const CPaths messages = Log().Messages();
    EXPECT_EQ(CPaths(messages.begin() + logged, messages.end()),
              CPaths{"** Error: The batch set context at /Set/B was not found "
                     "in the subset list of its superset at /Set when it "
                     "unregistered."});
    // The scope's end registered it again.
    EXPECT_EQ(b->GetState(), ORVCS_REGISTERED);
    EXPECT_EQ(b->GetJoinedSuperset(), superset);
    EXPECT_EQ(ListedPaths(kind, set), (CPaths{"/Set/A", "/Set/B"}));
    delete set;
    EXPECT_EQ(Log().Messages().size(), logged + 1);
  }
}

// A collection whose element list was emptied answers false and stays
// silent when an element leaves.
TEST_F(BatchSetRenameTest, CollectionWithEmptiedElementsStaysSilent) {
  auto model = std::make_unique<CModelBatchSet>("Model");
  CModelPartBatchSet *part =
      testsupport::AddChildTo(*model, MakeFakeModelPart("Part", 1, 1));
  ASSERT_EQ(RegisterBatchSets(Add(*m_pRoot, std::move(model))), "");
  auto *partContext = static_cast<CModelPartBatchSetContext *>(ContextOf(part));
  CContext *lod = ContextOf(FindChild(part, "LOD0"));
  ASSERT_EQ(lod->GetState(), ORVCS_REGISTERED);
  partContext->DoDecompile();
  EXPECT_TRUE(partContext->GetElements().empty());
  {
    CUpdateScope scope;
    lod->LowerState(ORVCS_COMPILED);
    EXPECT_EQ(lod->GetState(), ORVCS_COMPILED);
    // Compiled again, so that the element registers at the scope's end.
    ASSERT_TRUE(partContext->DoCompile());
  }
  EXPECT_EQ(Log().Messages(), CPaths{});
  EXPECT_TRUE(Log().Boxes().empty());
}

} // namespace
