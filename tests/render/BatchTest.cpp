// BatchTest.cpp: the batch's table and construction, the device check of
// its registration, batches in simple and flat batch sets, and the archive
// layouts of batches and flat batch sets.
#include "render/Batch.h"
#include "render/FlatBatchSet.h"

#include "tests/render/ArchiveRoundTrip.h"
#include "tests/render/fakes/FakeBatch.h"
#include "tests/render/fakes/FakeBatchSetupFactories.h"
#include "tests/support/ContextTree.h"

#include "framework/BindingLookup.h"
#include "framework/Reference.h"
#include "framework/Root.h"
#include "framework/UpdateManager.h"

#include "foundation/CausalException.h"
#include "foundation/TypeNames.h"

#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

using testsupport::ContextOf;

// "name:class" of each child, "=path" added for references.
std::vector<std::string> ChildList(const CParentComponent &parent) {
  std::vector<std::string> list;
  for (const SChildEntry &entry : parent.GetChildren()) {
    // typeid on the dereferenced child gives its runtime class, so a reference held through a
    // CComponent pointer is listed as CReference, as in
    // "VertexFormat:CReference=Parent/Mesh/Format".
    std::string text =
        entry.Name + ":" + GetReadableClassName(typeid(*entry.Child));
    if (auto *reference = dynamic_cast<const CReference *>(entry.Child))
      text += "=" + reference->GetPath().ToString();
    list.push_back(text);
  }
  return list;
}

TEST(Batch, TableContinuesTheBatchSetTable) {
  struct SRow {
    std::string Name;
    bool Optional;
  };
  // The position of a row is the index its binding must have, so moving a row changes what the
  // test demands.
  const std::vector<SRow> rows = {{"Device", true},
                                  {"Superset", true},
                                  {"BatchSetup", true},
                                  {"VertexBufferCollection", true},
                                  {"VertexFormat", false},
                                  {"IndexBuffer", true},
                                  {"IndexSetCollection", true},
                                  {"SubsetIndex", true},
                                  {"Shader", false}};
  const CBindingTable &table = CBatch::GetStaticBindingTable();
  // The count is asserted first, so that the loop can index the table and the rows with the same i
  // without running past the end of either.
  ASSERT_EQ(table.GetBindingCount(), rows.size());
  for (std::uint32_t i = 0; i < rows.size(); ++i) {
    const CContextBinding *binding = table.GetBinding(i);
    EXPECT_EQ(binding->GetName(), rows[i].Name) << i;
    EXPECT_EQ(binding->GetIndex(), i) << rows[i].Name;
    EXPECT_EQ(binding->IsOptional(), rows[i].Optional) << rows[i].Name;
    // The required state and the lack of change propagation are the same for all nine bindings, so
    // they have no column in SRow.
    EXPECT_EQ(binding->GetRequiredState(), ORVCS_COMPILED) << rows[i].Name;
    EXPECT_FALSE(binding->PropagatesChanges()) << rows[i].Name;
  }
}

TEST(Batch, ConstructionAddsTheVertexFormatReference) {
  // An empty path must give no child at all, while "Mesh/Format" gives one reference whose path
  // has "Parent/" put in front.
  EXPECT_TRUE(ChildList(CBatch("Empty", CComponentPath())).empty());
  EXPECT_EQ(
      ChildList(CBatch("Given", CComponentPath("Mesh/Format"))),
      std::vector<std::string>{"VertexFormat:CReference=Parent/Mesh/Format"});

  // What an archive constructs before it reads the stored fields.
  alignas(CBatch) unsigned char storage[sizeof(CBatch)];
  // There is no object behind this pointer until load_construct_data has built one in the storage;
  // reading through it earlier would be undefined.
  auto *loaded = reinterpret_cast<CBatch *>(storage);
  // The count has to be taken before the construction, because ForgetUnclaimedLoads is given it
  // afterwards as the mark to go back to.
  const std::size_t mark = GetUnclaimedLoadCount();
  // A plain int serves as the archive argument, which works as long as the construction takes
  // nothing from the archive.
  int archive = 0;
  boost::serialization::load_construct_data(archive, loaded, 0u);
  ForgetUnclaimedLoads(mark);
  EXPECT_EQ(loaded->GetName(), "Batch");
  EXPECT_EQ(ChildList(*loaded),
            std::vector<std::string>{
                "VertexFormat:CReference=Parent/Shader/VertexFormat"});
  // The batch lives in a local buffer, so its destructor is called by hand and delete must not be
  // used. The checks above are EXPECTs for the same reason: an ASSERT would return early and skip
  // this call.
  loaded->~CBatch();
}

TEST(Batch, ArchivesRoundTripBatchesAndFlatSets) {
  std::vector<std::unique_ptr<CBatchSet>> sets;
  sets.push_back(std::make_unique<CBatch>("Draw", CComponentPath("A/B")));
  // The added references give ChildList something to compare after loading: the batch has its
  // VertexFormat and this Shader, the flat set its Superset.
  sets.back()->AddReferenceString("Shader", "/Pack");
  sets.push_back(std::make_unique<CFlatBatchSet>("Flat"));
  sets.back()->AddReferenceString("Superset", "/Top");
  for (const auto &set : sets) {
    // Both classes must write three BaseType openings ahead of the name and the child count, so a
    // change to the bases or to the field order shows up here.
    EXPECT_TRUE(archivetest::InOrder(
        archivetest::WriteXml(set.get()),
        {"<BaseType", "<BaseType", "<BaseType", "<Name", "<ChildCount"}));
    // The initializer list owns both copies until the loop ends and its elements are const, so the
    // body works with a plain pointer that must not be kept.
    for (const std::unique_ptr<CComponent> &copy :
         {archivetest::ReadText(archivetest::WriteText(set.get())),
          archivetest::ReadBinary(archivetest::WriteBinary(set.get()))}) {
      auto *read = dynamic_cast<CBatchSet *>(copy.get());
      ASSERT_NE(read, nullptr);
      // The cast above would also accept a copy that came back as another kind of batch set, so
      // the exact class is compared as well.
      EXPECT_EQ(typeid(*read), typeid(*set));
      EXPECT_EQ(read->GetName(), set->GetName());
      EXPECT_EQ(ChildList(*read), ChildList(*set));
    }
  }
}

// Two scaffolds with their own devices, "/Engine" and "/Other", and batch
// sets under "/Sets".
class BatchTreeTest : public testing::Test {
protected:
  BatchTreeTest() : m_root("Root") {
    // The scope lasts until the constructor returns, so the folders and both scaffolds go in under
    // one update scope.
    CUpdateScope scope;
    for (const char *name : {"Engine", "Other", "Sets"})
      m_root.AddChild(std::make_unique<CPlainParentComponent>(name));
    // The folders must already be in the tree, since the result of Folder is dereferenced without
    // a check.
    m_engine = AddFakeBatchScaffold(
        *Folder("Engine"),
        MakeFakeDevice<CFakeD3D9BatchSetupFactoryContext>("Device"));
    m_other = AddFakeBatchScaffold(
        *Folder("Other"),
        MakeFakeDevice<CFakeD3D9BatchSetupFactoryContext>("OtherDevice"));
  }

  CParentComponent *Folder(const std::string &name) {
    // The cast gives null for a child that is not a parent component. Callers don't test for it,
    // so pass one of the three names the constructor adds.
    return dynamic_cast<CParentComponent *>(FindChild(&m_root, name));
  }

  template <class T> T *Add(std::unique_ptr<T> component) {
    CUpdateScope scope;
    // The pointer is taken before the move hands the component to the tree; it stays usable as
    // long as the tree keeps the component.
    T *raw = component.get();
    Folder("Sets")->AddChild(std::move(component));
    return raw;
  }

  // A set of class T under "/Sets" with the superset and device given by
  // path (none when empty).
  template <class T>
  T *AddSet(const std::string &name, const std::string &superset,
            const std::string &device = "") {
    // The references are added before the set joins the tree, so it enters with its superset and
    // device already named.
    auto set = std::make_unique<T>(name);
    if (!superset.empty())
      set->AddReferenceString("Superset", superset);
    if (!device.empty())
      set->AddReferenceString("Device", device);
    return Add(std::move(set));
  }

  CBatch *AddBatch(const std::string &name, const std::string &superset,
                   bool nothingToDraw = false) {
    // Batches are built on the "/Engine" scaffold, so their own device is "/Engine/Device" and
    // "/Other/OtherDevice" is the one that conflicts.
    return Add(MakeFakeBatch(name, m_engine, superset, nothingToDraw));
  }

  template <class T = CBatchSetContext> T *Context(CComponent *component) {
    // A context of another class gives null, which the tests use without a check, so T has to
    // match the component.
    return dynamic_cast<T *>(ContextOf(component));
  }

  std::vector<std::string> Gather(CComponent *set) {
    std::vector<CBatchContext *> batches;
    // The batches are turned into paths in the order CollectBatches delivers them, so comparisons
    // with the result check order as well as content.
    Context(set)->CollectBatches(batches);
    std::vector<std::string> paths;
    for (const CBatchContext *batch : batches)
      paths.push_back(batch->GetPathString());
    return paths;
  }

  // Members are destroyed in reverse order, so the tree declared first outlives the two scaffolds
  // that refer to parts of it.
  CRoot m_root;
  SFakeBatchScaffold m_engine;
  SFakeBatchScaffold m_other;
};

TEST_F(BatchTreeTest, RegistrationChecksTheDevicesAlongTheSupersets) {
  struct SCase {
    std::string Title;
    std::string TopDevice;
    std::string MiddleDevice;
    std::string Error;
  };
  // An empty Error means that registration succeeds. The digit in an expected path is the case's
  // index: case 2 builds Top2 and Middle2, case 3 Top3 and Middle3, so inserting or moving a case
  // means renumbering these texts.
  const std::vector<SCase> cases = {
      {"no device bound", "", "", ""},
      {"the same device twice", "/Engine/Device", "/Engine/Device", ""},
      {"another device at the top", "/Other/OtherDevice", "/Engine/Device",
       "The batch is not compatible with the device context at "
       "/Other/OtherDevice, but this device is bound to the superset context "
       "at /Sets/Top2."},
      {"another device in the middle", "/Engine/Device", "/Other/OtherDevice",
       "The batch is not compatible with the device context at "
       "/Other/OtherDevice, but this device is bound to the superset context "
       "at /Sets/Middle3."},
  };
  // The cases share one tree, so the index is added to the names to keep their sets and batches
  // apart.
  for (std::size_t k = 0; k < cases.size(); ++k) {
    const SCase &each = cases[k];
    const std::string n = std::to_string(k);
    const std::string top = "Top" + n;
    AddSet<CSimpleBatchSet>(top, "", each.TopDevice);
    AddSet<CSimpleBatchSet>("Middle" + n, "/Sets/" + top, each.MiddleDevice);
    CBatch *batch = AddBatch("Batch" + n, "/Sets/Middle" + n);
    CBatchContext *context = Context<CBatchContext>(batch);
    try {
      EXPECT_EQ(context->RaiseState(ORVCS_REGISTERED), ORVCS_REGISTERED)
          << each.Title;
      EXPECT_TRUE(each.Error.empty()) << each.Title;
      // This holds for case 0 too, where neither superset binds a device: the batch gets the
      // device of its own scaffold.
      EXPECT_EQ(context->GetDevice(), ContextOf(m_engine.Device));
    } catch (const CCausalException &exception) {
      const std::string causes = exception.FormatCauses();
      EXPECT_NE(causes.find("Failed to register the batch context at /Sets/"
                            "Batch" +
                            n + "."),
                std::string::npos)
          << causes;
      // Finding an empty string succeeds at position 0, so without this check a case that expects
      // success would pass although it threw.
      ASSERT_FALSE(each.Error.empty()) << causes;
      EXPECT_NE(causes.find(each.Error), std::string::npos) << causes;
      EXPECT_EQ(context->GetState(), ORVCS_DEPENDENCIES_COMPILED);
    }
  }
}

TEST_F(BatchTreeTest, DeviceCheckEndsInASupersetLoop) {
  // A names B and B names A, so a device check that simply follows supersets would not end. Only A
  // binds a device, and it is the batch's own, so the check has no conflict to stop at.
  AddSet<CSimpleBatchSet>("A", "/Sets/B", "/Engine/Device");
  AddSet<CSimpleBatchSet>("B", "/Sets/A");
  CBatch *batch = AddBatch("Batch", "/Sets/A");
  CBatchContext *context = Context<CBatchContext>(batch);
  ResolveAllDependencies(context);
  // The pieces of the draw compile as a raise would compile them; the loop
  // of supersets would not.
  for (const char *binding :
       {"VertexFormat", "IndexBuffer", "IndexSetCollection", "Shader"})
    GetBoundContextByName(context, binding)->RaiseState(ORVCS_COMPILED);
  // These direct calls don't go through RaiseState, so the test keeps the order itself: compile,
  // register, then the two undo steps in reverse.
  ASSERT_TRUE(context->DoCompile());
  EXPECT_TRUE(context->DoRegister());
  context->DoUnregister();
  context->DoDecompile();
}

TEST_F(BatchTreeTest, DecompileReleasesTheCompiledState) {
  CBatch *batch = AddBatch("Batch", "", true);
  CBatchContext *context = Context<CBatchContext>(batch);
  ASSERT_EQ(context->RaiseState(ORVCS_REGISTERED), ORVCS_REGISTERED);
  EXPECT_NE(context->GetBatchSetupData(), nullptr);
  EXPECT_TRUE(context->HasNothingToDraw());
  // Held open, the scope keeps the context from registering again.
  CUpdateScope scope;
  // ORVCS_RESOLVED lies below the compiled state, so this undoes the compile along with the
  // registration, and the setup data and the nothing-to-draw flag seen above must be gone.
  context->LowerState(ORVCS_RESOLVED);
  EXPECT_EQ(context->GetDevice(), nullptr);
  EXPECT_EQ(context->GetBatchSetupData(), nullptr);
  EXPECT_FALSE(context->HasNothingToDraw());
}

TEST_F(BatchTreeTest, NothingCanNameABatchAsItsSuperset) {
  CBatch *batch = AddBatch("Batch", "");
  CSimpleBatchSet *below = AddSet<CSimpleBatchSet>("Below", "/Sets/Batch");
  // The batch registers on its own first, so the failure below comes from its use as a superset
  // and not from a batch that could not register.
  ASSERT_EQ(Context(batch)->RaiseState(ORVCS_REGISTERED), ORVCS_REGISTERED);
  EXPECT_THROW(Context(below)->RaiseState(ORVCS_REGISTERED), CCausalException);
  EXPECT_LT(Context(below)->GetState(), ORVCS_REGISTERED);
}

TEST_F(BatchTreeTest, SimpleSetsSkipEmptyBatchesAndFlatSetsDoNot) {
  struct SCase {
    CBatchSet *Set;
    std::vector<std::string> Gathered;
  };
  CSimpleBatchSet *simple = AddSet<CSimpleBatchSet>("Simple", "");
  CFlatBatchSet *flat = AddSet<CFlatBatchSet>("Flat", "");
  // FlatEmpty is added before FlatDraw but expected after it below, so the gathered order is not
  // the order of adding.
  std::vector<CComponent *> batches = {
      AddBatch("SimpleEmpty", "/Sets/Simple", true),
      AddBatch("SimpleDraw", "/Sets/Simple"),
      AddBatch("FlatEmpty", "/Sets/Flat", true),
      AddBatch("FlatDraw", "/Sets/Flat")};
  // Asserting registration here means that a batch absent from a gathered list was left out by its
  // set and had not failed earlier.
  for (CComponent *batch : batches)
    ASSERT_EQ(Context(batch)->RaiseState(ORVCS_REGISTERED), ORVCS_REGISTERED);
  const std::vector<SCase> cases = {
      {simple, {"/Sets/SimpleDraw"}},
      {flat, {"/Sets/FlatDraw", "/Sets/FlatEmpty"}},
  };
  for (const SCase &each : cases)
    EXPECT_EQ(Gather(each.Set), each.Gathered) << each.Set->GetName();
}

TEST_F(BatchTreeTest, FlatSetsAcceptBatchesOnly) {
  struct SCase {
    std::string Superset;
    bool Registers;
  };
  AddSet<CSimpleBatchSet>("Simple", "");
  AddSet<CFlatBatchSet>("Flat", "");
  const std::vector<SCase> cases = {{"Simple", true}, {"Flat", false}};
  for (const SCase &each : cases) {
    // The two children, InSimple and InFlat, are the same class, so the superset is what decides
    // the outcome.
    CSimpleBatchSet *child =
        AddSet<CSimpleBatchSet>("In" + each.Superset, "/Sets/" + each.Superset);
    bool registered = true;
    try {
      Context(child)->RaiseState(ORVCS_REGISTERED);
    } catch (const CCausalException &) {
      registered = false;
    }
    EXPECT_EQ(registered, each.Registers) << each.Superset;
  }
  auto *flat = Context<CFlatBatchSetContext>(FindChild(Folder("Sets"), "Flat"));
  // The refused InFlat must not stay behind in the flat set's list, and a null subset is turned
  // down with false instead of an exception.
  EXPECT_TRUE(flat->GetSubsets().empty());
  EXPECT_FALSE(flat->AddSubset(nullptr));
}

} // namespace
