// RenderTargetManagerTest.cpp: ordering of workload pipelines, its errors,
// and the slot assignment and creation of pooled render targets.
#include "render/RenderTargetManager.h"

#include "render/TextureContextData.h"

#include "framework/BindingTable.h"
#include "framework/ContextBinding.h"
#include "framework/PlainParentComponent.h"
#include "framework/Root.h"
#include "framework/UpdateManager.h"

#include "foundation/CausalException.h"

#include "tests/render/FakeEngineTree.h"
#include "tests/render/fakes/FakeDevice.h"
#include "tests/render/fakes/FakeFactoryContexts.h"
#include "tests/render/fakes/FakeTextureData.h"
#include "tests/render/fakes/FakeWorkload.h"
#include "tests/render/fakes/LaterClassDoubles.h"
#include "tests/support/ContextTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// The default manager of AddWorkload and the one that CManagerUser binds. The failure text below
// contains the same path, so the two have to change together.
const char *const kManagerPath = "/Engine/RenderTargetManager";
const std::string kFailure = "Failed to compile the render target manager "
                             "context at /Engine/RenderTargetManager.";

using testsupport::ContextOf;

// The reason of a failure whose only cause is the manager's own.
std::string ReasonOf(const CCausalException &exception) {
  // Callers compare the result for equality, so a reason has to match in full, not just contain
  // the expected words.
  return ReasonAfter(exception, kFailure);
}

// Under "/Engine": a fake device with its window and default pipeline, the
// manager at "/Engine/RenderTargetManager", and the workloads the test adds.
class RenderTargetManagerTest : public testing::Test,
                                protected CFakeEngineTree {
protected:
  // A workload "/Engine/<name>" of the manager at the path, depending on the
  // workloads named.
  CFakeWorkload *AddWorkload(const std::string &name,
                             const std::vector<std::string> &dependencies = {},
                             const std::string &managerPath = kManagerPath) {
    auto workload =
        std::make_unique<CFakeWorkload>(name, "/Engine/Device", managerPath);
    // A workload without dependencies gets no collection child. That is why the lists of paths to
    // resolve further down name B/Dependency but no A/Dependency.
    if (!dependencies.empty()) {
      std::vector<std::string> paths;
      for (const std::string &dependency : dependencies)
        paths.push_back("/Engine/" + dependency);
      workload->SetDependencies(paths);
    }
    // Taken before the move, after which the unique_ptr is null. The tree owns the workload, and
    // the pointer stays usable until the workload is deleted.
    CFakeWorkload *raw = workload.get();
    m_pEngine->AddChild(std::move(workload));
    return raw;
  }

  // Compiles the manager; its workloads and device compile first.
  CRenderTargetManagerContext *Compile() {
    // The state returned is not checked here, because a failed compile shows up as a
    // CCausalException, which the error tests catch around this call.
    CRenderTargetManagerContext *manager = Manager();
    manager->RaiseState(ORVCS_COMPILED);
    return manager;
  }

  // Raises the manager and the components named to ORVCS_RESOLVED only, so
  // that the ordering can be run on states the compile never reaches.
  CRenderTargetManagerContext *Resolve(const std::vector<std::string> &names) {
    // The names are paths relative to the engine, so "B/Dependency" reaches the collection below
    // workload B. What is left out of the list is not raised here, which the tests of unresolved
    // parts depend on.
    CRenderTargetManagerContext *manager = Manager();
    manager->RaiseState(ORVCS_RESOLVED);
    for (const std::string &name : names)
      ContextOf(ResolveComponentPath(m_pEngine, CComponentPath(name)))
          ->RaiseState(ORVCS_RESOLVED);
    return manager;
  }

  // Dereferences every entry, so it suits lists without null places. The test that deletes a
  // workload walks the list itself for that reason.
  std::vector<std::string> OrderedNames() {
    std::vector<std::string> names;
    for (CWorkloadContext *workload : Manager()->GetOrderedWorkloads())
      names.push_back(workload->GetComponentName());
    return names;
  }
};

// No workloads named A or B are added: the table follows from the entry names alone. Device takes
// index 0, so entry n has binding index n + 1, and entry 1 has index 2.
TEST_F(RenderTargetManagerTest, BindingsAreDeviceThenNumberedWorkloads) {
  SetEntries({"A", "B"});
  const CBindingTable &table = m_pManager->GetBindingTable();
  ASSERT_EQ(table.GetBindingCount(), 3u);
  EXPECT_EQ(table.GetBinding(0)->GetName(), "Device");
  EXPECT_EQ(table.GetBinding(1)->GetName(), "Workload0");
  EXPECT_EQ(table.GetBinding(2)->GetName(), "Workload1");
  EXPECT_EQ(m_pManager->GetEntryBinding(1)->GetIndex(), 2u);
  EXPECT_EQ(m_pManager->GetEntryBinding(1)->GetRequiredState(), ORVCS_COMPILED);
}

// Entries are taken in listed order, and the dependencies of each go in ahead of it unless already
// present. For {"E", "D"}, E comes first; D then asks for A, which is added, and for C, which
// needs B, whose own dependency A is already there. The result is E, A, B, C, D.
TEST_F(RenderTargetManagerTest, OrdersDependenciesFirstAndNumbersOnce) {
  struct SCase {
    const char *Name;
    std::vector<std::string> Entries;
    std::vector<std::string> Order;
  } cases[] = {
      // C -> B -> A, only C listed.
      {"chain", {"C"}, {"A", "B", "C"}},
      // Listed twice, and listed while also reached as a dependency.
      {"duplicates", {"C", "A", "C", "B"}, {"A", "B", "C"}},
      {"dependency first", {"A", "C"}, {"A", "B", "C"}},
      // D depends on A and C; E stands alone.
      {"diamond", {"E", "D"}, {"E", "A", "B", "C", "D"}},
  };
  AddWorkload("A");
  AddWorkload("B", {"A"});
  AddWorkload("C", {"B"});
  AddWorkload("D", {"A", "C"});
  AddWorkload("E");
  for (const SCase &c : cases) {
    SCOPED_TRACE(c.Name);
    SetEntries(c.Entries);
    CRenderTargetManagerContext *manager = Compile();
    EXPECT_EQ(OrderedNames(), c.Order);
    // Lowering empties the list, so the next case orders its entries from nothing and cannot pass
    // on leftovers.
    manager->LowerState(ORVCS_RESOLVED);
    EXPECT_TRUE(manager->GetOrderedWorkloads().empty());
  }
}

// The numbers run parallel to the order A, B, C, whose levels are 0, 1, 2. A is used by B at level
// 1 and B by C at level 2, which gives 1 and 2. C is an entry, so its result has to last to the
// final level, also 2.
TEST_F(RenderTargetManagerTest, LastLevelsRunToTheEndForEntries) {
  AddWorkload("A");
  AddWorkload("B", {"A"});
  AddWorkload("C", {"B"});
  SetEntries({"C"});
  // The dependency collections are named as well, because the ordering walks through them and
  // rejects one that is not resolved.
  const std::vector<std::string> resolved = {"A", "B", "C", "B/Dependency",
                                             "C/Dependency"};
  CRenderTargetManagerContext *manager = Resolve(resolved);
  EXPECT_EQ(manager->OrderWorkloads(), (std::vector<std::uint32_t>{1, 2, 2}));
  // A listed as an entry keeps its targets to the last level.
  SetEntries({"C", "A"});
  // The order and levels are unchanged; being listed raises A's last level from 1 to 2, so a later
  // workload could not take over its target.
  manager = Resolve(resolved);
  EXPECT_EQ(manager->OrderWorkloads(), (std::vector<std::uint32_t>{2, 2, 2}));
}

// Cycles never reach a compile: the compiled "Dependency" bindings make the
// framework refuse them first. The ordering still rejects them, and leaves
// no list behind.
TEST_F(RenderTargetManagerTest, OrderingErrors) {
  AddWorkload("Fresh");
  AddWorkload("Alone");
  AddWorkload("A", {"B"});
  AddWorkload("B", {"A"});
  AddWorkload("Self", {"Self"});
  AddWorkload("Late", {"Alone"});
  const std::string cyclic = "There is a cyclic dependency among workloads.";
  const std::string unresolved =
      "A workload or a dependency collection in the pipeline are not resolved "
      "yet. Enumeration of relevant workloads has failed.";
  struct SCase {
    const char *Name;
    std::vector<std::string> Entries;
    std::vector<std::string> Resolved;
    std::string Reason;
  } cases[] = {
      {"workload not resolved", {"Fresh"}, {}, unresolved},
      {"mutual",
       {"Alone", "A"},
       {"Alone", "A", "B", "A/Dependency", "B/Dependency"},
       cyclic},
      {"self", {"Self"}, {"Self", "Self/Dependency"}, cyclic},
      {"collection not resolved",
       {"Alone", "Late"},
       {"Alone", "Late"},
       unresolved},
  };
  for (const SCase &c : cases) {
    SCOPED_TRACE(c.Name);
    SetEntries(c.Entries);
    CRenderTargetManagerContext *manager = Resolve(c.Resolved);
    try {
      manager->OrderWorkloads();
      ADD_FAILURE() << "no exception";
    } catch (const CCausalException &exception) {
      EXPECT_EQ(ReasonOf(exception), c.Reason);
    }
    EXPECT_TRUE(manager->GetOrderedWorkloads().empty());
  }
}

// Foreign is listed by this manager but binds Other. Its dependency A belongs to this manager, so
// the message has to name Foreign, and the list must be empty although A is acceptable.
TEST_F(RenderTargetManagerTest, AWorkloadOfAnotherManagerFailsTheCompile) {
  CRenderTargetManager *other = AddManager("Other");
  AddWorkload("A");
  AddWorkload("Foreign", {"A"}, "/Engine/Other");
  SetEntries({"Foreign"});
  try {
    Compile();
    ADD_FAILURE() << "no exception";
  } catch (const CCausalException &exception) {
    EXPECT_EQ(ReasonOf(exception),
              "The workload at path /Engine/Foreign is part of the pipeline "
              "of this render target manager but binds the render target "
              "manager at /Engine/Other.");
  }
  EXPECT_LT(Manager()->GetState(), ORVCS_COMPILED);
  EXPECT_TRUE(Manager()->GetOrderedWorkloads().empty());
  (void)other;
}

// Just B is listed, so the count for A shows that a workload reached as a dependency is run
// through the same list, once.
TEST_F(RenderTargetManagerTest, OrderedWorkloadsExecute) {
  CFakeWorkload *a = AddWorkload("A");
  CFakeWorkload *b = AddWorkload("B", {"A"});
  SetEntries({"B"});
  for (CWorkloadContext *workload : Compile()->GetOrderedWorkloads())
    EXPECT_TRUE(workload->Execute());
  EXPECT_EQ(a->nExecute, 1);
  EXPECT_EQ(b->nExecute, 1);
}

// A folder that must be registered and binds the manager compiled; its
// registration runs the hook set last, once.
class CManagerUser : public CPlainParentComponent {
public:
  // The required state ORVCS_COMPILED ties this folder to the manager: when the manager is lowered
  // the folder falls too, and it registers again after the manager has recompiled.
  explicit CManagerUser(const std::string &name) : CPlainParentComponent(name) {
    m_table.AddBinding(new CContextBinding("RenderTargetManager", false,
                                           ORVCS_COMPILED, false));
    AddReferenceString("RenderTargetManager", kManagerPath);
  }
  const CBindingTable &GetBindingTable() const override { return m_table; }
  // Makes the framework bring the folder up to registered without a RaiseState call from the test,
  // and the manager with it as a bound component.
  bool RequiresRegistration() const override { return true; }
  CContext *CreateContext() override;

  // Empty until a test sets it, so the first registration, when the folder joins the tree, runs
  // nothing.
  std::function<void()> OnRegister;

private:
  CBindingTable m_table;
};

class CManagerUserContext : public CContext {
public:
  // Succeeds with or without a hook. std::exchange clears the hook before calling it, so a
  // registration that follows from the hook's own work does not run it a second time.
  bool DoRegister() override {
    auto *user = dynamic_cast<CManagerUser *>(GetComponent());
    if (user && user->OnRegister)
      std::exchange(user->OnRegister, nullptr)();
    return true;
  }
};

// Defined down here because it needs the complete context class.
CContext *CManagerUser::CreateContext() { return new CManagerUserContext(); }

// C -> B -> A, C listed. One close lowers C's dependency collection, and
// the registration that compiles it again asks for B to resolve again:
// the collection's lowering asked for then meets its task of that close
// and is dropped, so that it stays compiled above B and nothing carries a
// later change below B up to the manager. A workload deleted there leaves
// the list all the same, and the manager compiles again.
TEST_F(RenderTargetManagerTest, AWorkloadDeletedBelowACutChainLeavesTheList) {
  CFakeWorkload *a = AddWorkload("A");
  CFakeWorkload *b = AddWorkload("B", {"A"});
  CFakeWorkload *c = AddWorkload("C", {"B"});
  SetEntries({"C"});
  auto made = std::make_unique<CManagerUser>("User");
  CManagerUser *user = made.get();
  m_pEngine->AddChild(std::move(made));
  ASSERT_EQ(ContextOf(user)->GetState(), ORVCS_REGISTERED);
  ASSERT_EQ(OrderedNames(), (std::vector<std::string>{"A", "B", "C"}));

  CContext *dependency = ContextOf(FindChild(c, "Dependency"));
  CContext *resolvedAgain = ContextOf(b);
  // Set after the first registration, so it fires on the next one, which the lowering of C's
  // collection below brings about.
  user->OnRegister = [resolvedAgain] {
    QueueStateUpdate(resolvedAgain, ORVCS_DEFINED);
  };
  // Queued outside any scope, so the whole round of lowering, compiling and registering is over
  // when the asserts below run.
  QueueStateUpdate(dependency, ORVCS_DEFINED);
  // These three states are the precondition: manager and collection are compiled while B beneath
  // them is not even resolved. Without that gap the deletion would reach the manager in the
  // ordinary way and the test would show nothing.
  ASSERT_GE(Manager()->GetState(), ORVCS_COMPILED);
  ASSERT_GE(dependency->GetState(), ORVCS_COMPILED);
  ASSERT_LT(resolvedAgain->GetState(), ORVCS_RESOLVED);

  // Kept for comparison with the list entries; it is not dereferenced after the deletion.
  const CContext *gone = ContextOf(a);
  const CRenderTargetManagerContext *manager = Manager();
  {
    // Holds back the state updates, so the list can be examined after A is gone and before the
    // manager reacts.
    CUpdateScope scope;
    delete a;
    const std::vector<CWorkloadContext *> &list =
        manager->GetOrderedWorkloads();
    EXPECT_EQ(std::count(list.begin(), list.end(), gone), 0);
    // The size stays 3 because A's place is kept and set to null instead of being removed, so a
    // walk over the list has to test for null.
    EXPECT_EQ(list.size(), 3u);
    for (CWorkloadContext *workload : list) {
      // Of the three places A's is null and B is below compiled, so C alone executes. The count of
      // 1 at the end confirms it.
      if (workload && workload->GetState() >= ORVCS_COMPILED) {
        EXPECT_TRUE(workload->Execute());
      }
    }
  }
  // Compiled again, the manager finds B unresolved and fails.
  EXPECT_LT(Manager()->GetState(), ORVCS_COMPILED);
  EXPECT_TRUE(Manager()->GetOrderedWorkloads().empty());
  EXPECT_EQ(c->nExecute, 1);
}

// Readable is fixed at 1, so two keys from this helper differ just in the arguments given.
SRenderTargetKey ColorKey(std::uint32_t width, std::uint32_t height,
                          SVectorType type, std::uint32_t samples,
                          bool multisampledView = false) {
  SRenderTargetKey key;
  key.Width = width;
  key.Height = height;
  key.TexelType = CTexelType::Color(type);
  key.SampleCount = samples;
  key.MultisampledView = multisampledView;
  key.Readable = 1;
  return key;
}

// Levels are inclusive at both ends: requests for 0 to 1 and 1 to 2 overlap at level 1, while 0 to
// 1 and 2 to 2 do not. The cast lets tests pass const contexts that serve as identities for the
// later lookup.
SRenderTargetRequest Request(const CContext &context, std::uint32_t first,
                             std::uint32_t last, bool rendering = true,
                             bool readWrite = false,
                             std::uint8_t kind = ORVRTR_RENDER_TARGET) {
  SRenderTargetRequest request;
  request.Kind = kind;
  request.Context = const_cast<CContext *>(&context);
  request.FirstLevel = first;
  request.LastLevel = last;
  request.SupportRendering = rendering;
  request.SupportReadWrite = readWrite;
  return request;
}

// Each field decides in turn; unspecified colour types are one key
// whatever their element byte.
TEST(RenderTargetKey, OrderAndSharing) {
  const SVectorType rgba8(ORVST_UNSIGNED_CHAR_NORMALIZED, 4);
  const SRenderTargetKey base = ColorKey(64, 32, rgba8, 1);
  std::vector<SRenderTargetKey> larger(6, base);
  // Earlier fields outweigh later ones: width 65 with height 1 still sorts after 64 by 32.
  // Checking both directions below also rules out that a key is less than a key it should precede.
  larger[0].Width = 65;
  larger[0].Height = 1;
  larger[1].Height = 33;
  larger[1].TexelType = CTexelType::Color(SVectorType(ORVST_CHAR, 4));
  larger[2].TexelType = CTexelType::DepthStencil(ORVDST_D32_FLOAT);
  larger[3].SampleCount = 2;
  larger[3].MultisampledView = 0;
  larger[4].MultisampledView = 1;
  larger[5].Readable = 2;
  const SRenderTargetKeyLess less;
  for (const SRenderTargetKey &key : larger) {
    EXPECT_TRUE(less(base, key));
    EXPECT_FALSE(less(key, base));
  }

  CRenderTargetRequestMap requests;
  SRenderTargetKey unspecified = base;
  // Zero channels make the type unspecified, so the element values 5, 9 and 0 meet in one entry
  // with three requests. With the base key that makes two entries, and the unspecified one sorts
  // first.
  for (std::uint32_t element : {5u, 9u, 0u}) {
    unspecified.TexelType = CTexelType::Color(SVectorType(element, 0));
    requests[unspecified].push_back(SRenderTargetRequest());
  }
  requests[base].push_back(SRenderTargetRequest());
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests.begin()->second.size(), 3u);
}

TEST_F(RenderTargetManagerTest, RequestsShareSlotsWhenTheirLevelsDoNotOverlap) {
  CRenderTargetManagerContext *manager = Compile();
  CFake2DTextureFactoryContext *factory = TextureFactory();
  // Bare contexts are enough, since requests and lookups go by address. Each stands for a
  // different target.
  const CContext a, b, c, d;
  CRenderTargetRequestMap requests;
  const SVectorType rgba8(ORVST_UNSIGNED_CHAR_NORMALIZED, 4);
  // Out of level order on purpose: slots follow levels.
  requests[ColorKey(64, 32, rgba8, 1)] = {Request(a, 0, 1, true, false),
                                          Request(c, 2, 2, false, true),
                                          Request(b, 1, 2, true, false)};
  // The multisampled view makes this a different key, so d gets a texture of its own although slot
  // sizes and types agree. It sorts after the first key, so its call is the third.
  requests[ColorKey(64, 32, rgba8, 1, true)] = {Request(d, 0, 0)};
  manager->AssignRenderTargets(requests);

  ASSERT_EQ(manager->GetOwnedTargets().size(), 3u);
  C2DTextureContextData *first = manager->FindRenderTargetEntry(&a);
  EXPECT_EQ(manager->FindRenderTargetEntry(&c), first);
  EXPECT_NE(manager->FindRenderTargetEntry(&b), first);
  EXPECT_EQ(manager->FindRenderTargetEntry(&b), manager->GetOwnedTargets()[1]);
  EXPECT_EQ(first, manager->GetOwnedTargets()[0]);
  // The shared slot renders (for a) and is read-write (for c).
  ASSERT_EQ(factory->TextureCalls.size(), 3u);
  const SFake2DTextureCall &shared = factory->TextureCalls[0];
  EXPECT_EQ(shared.Operation, "CreateColorTextureData");
  EXPECT_TRUE(shared.Rendering);
  EXPECT_TRUE(shared.ReadWrite);
  EXPECT_EQ(shared.MipLevelCount, 0u);
  EXPECT_EQ(shared.Resolution.Width, 64u);
  EXPECT_EQ(shared.Resolution.Height, 32u);
  // Slot 1 serves b alone, which did not ask for read-write access; flags are merged within a
  // slot, not over the whole key.
  EXPECT_FALSE(factory->TextureCalls[1].ReadWrite);
  EXPECT_EQ(factory->TextureCalls[1].MipLevelCount, 0u);
  // Only the multisampled view gets a single level.
  EXPECT_EQ(factory->TextureCalls[2].MipLevelCount, 1u);
  EXPECT_TRUE(factory->TextureCalls[2].MultisampledView);

  // Other kinds and unknown contexts find nothing.
  EXPECT_EQ(manager->FindDepthStencilEntry(&a), nullptr);
  EXPECT_EQ(manager->FindRendererDepthEntry(&a), nullptr);
  EXPECT_EQ(manager->FindRenderTargetEntry(manager), nullptr);
}

// Renderer1 takes slot 0 at level 0, smart needs levels 0 to 1 and opens slot 1, and renderer2
// reuses slot 0 at level 1. The repeated request for renderer1 at level 1 finds both slots busy
// and opens a third. Hence three textures, and three assignments out of four requests.
TEST_F(RenderTargetManagerTest, DepthRequestsAndAssignmentsOfEachKind) {
  CRenderTargetManagerContext *manager = Compile();
  CFake2DTextureFactoryContext *factory = TextureFactory();
  const CContext renderer1, renderer2, smart;
  SRenderTargetKey depth;
  depth.Width = 800;
  depth.Height = 600;
  depth.TexelType = CTexelType::DepthStencil(ORVDST_D24_UNORM_S8_DEPTH);
  depth.SampleCount = 1;
  depth.MultisampledView = 1;
  CRenderTargetRequestMap requests;
  // Renderers at consecutive levels share one depth buffer; their flags do
  // not count.
  requests[depth] = {
      Request(renderer1, 0, 0, true, true, ORVRTR_RENDERER_DEPTH),
      Request(renderer2, 1, 1, true, true, ORVRTR_RENDERER_DEPTH),
      Request(smart, 0, 1, true, true, ORVRTR_DEPTH_STENCIL_TEXTURE),
      // A second assignment of the same kind and context is dropped.
      Request(renderer1, 1, 1, true, true, ORVRTR_RENDERER_DEPTH)};
  manager->AssignRenderTargets(requests);

  ASSERT_EQ(factory->TextureCalls.size(), 3u);
  for (const SFake2DTextureCall &call : factory->TextureCalls) {
    EXPECT_EQ(call.Operation, "CreateDepthTextureData");
    EXPECT_TRUE(call.MultisampledView);
    EXPECT_FALSE(call.Readable);
  }
  const std::vector<C2DTextureContextData *> &targets =
      manager->GetOwnedTargets();
  EXPECT_EQ(manager->FindRendererDepthEntry(&renderer1), targets[0]);
  EXPECT_EQ(manager->FindRendererDepthEntry(&renderer2), targets[0]);
  EXPECT_EQ(manager->FindDepthStencilEntry(&smart), targets[1]);
  EXPECT_EQ(manager->FindRenderTargetEntry(&smart), nullptr);
  EXPECT_EQ(manager->GetAssignments().size(), 3u);
}

TEST_F(RenderTargetManagerTest, AFailedCreationLeavesNothing) {
  AddWorkload("A");
  SetEntries({"A"});
  // Counted before anything is created, so the same number has to come back after each failure.
  const int live = CFakeTextureData::LiveCount();
  struct SCase {
    const char *Name;
    EFakeResult Result;
    SRenderTargetKey Key;
    bool ReadWrite;
    std::string Reason;
  } cases[] = {
      {"null", EFakeResult::Null,
       ColorKey(800, 600, SVectorType(ORVST_FLOAT, 4), 4), true,
       "A 800x600 render target with 4 channels of type float with read "
       "write support and 4x antialiasing could not be created."},
      {"invalid", EFakeResult::Invalid,
       ColorKey(640, 480, SVectorType(ORVST_HALF, 2), 1), false,
       "A 640x480 render target with 2 channels of type half and 1x "
       "antialiasing could not be created."},
      {"depth", EFakeResult::Null, ColorKey(800, 600, SVectorType(), 2), true,
       "A 800x600 render target with 1 channels of type unsigned long "
       "(normalized) and 2x antialiasing could not be created."},
  };
  // ColorKey can build colour types alone, so the depth type is put in afterwards. The expected
  // message leaves out read-write support although the request asks for it, because such flags do
  // not count for depth.
  cases[2].Key.TexelType = CTexelType::DepthStencil(ORVDST_D24_UNORM_S8_DEPTH);
  const CContext a, b, c;
  for (const SCase &ca : cases) {
    SCOPED_TRACE(ca.Name);
    CRenderTargetManagerContext *manager = Compile();
    CFake2DTextureFactoryContext *factory = TextureFactory();
    // Ensures that there is an ordered list to lose; otherwise the check for an empty one after
    // the failure would prove nothing.
    ASSERT_FALSE(manager->GetOrderedWorkloads().empty());
    // A first key gets its texture; the second slot of the failing key
    // fails.
    CRenderTargetRequestMap requests;
    // Width 16 sorts before 640 and 800, so this key is handled first and its texture exists when
    // the failure strikes. It is the one that has to be released.
    requests[ColorKey(16, 16, SVectorType(ORVST_UNSIGNED_CHAR, 1), 1)] = {
        Request(a, 0, 0)};
    const std::uint8_t kind = ca.Key.TexelType.Category == ORVTC_COLOR
                                  ? ORVRTR_RENDER_TARGET
                                  : ORVRTR_DEPTH_STENCIL_TEXTURE;
    // Both requests are for level 0, so they cannot share and the key needs two slots.
    requests[ca.Key] = {Request(b, 0, 0, true, ca.ReadWrite, kind),
                        Request(c, 0, 0, true, ca.ReadWrite, kind)};
    factory->Result = ca.Result;
    // The count starts at zero: the calls for a and b succeed and the third, for c, fails. That
    // matches the three recorded calls below.
    factory->FailFromCall = 2;
    try {
      manager->AssignRenderTargets(requests);
      ADD_FAILURE() << "no exception";
    } catch (const CCausalException &exception) {
      EXPECT_EQ(ReasonOf(exception), ca.Reason);
    }
    EXPECT_EQ(factory->TextureCalls.size(), 3u);
    EXPECT_TRUE(manager->GetOwnedTargets().empty());
    EXPECT_TRUE(manager->GetAssignments().empty());
    EXPECT_TRUE(manager->GetOrderedWorkloads().empty());
    EXPECT_EQ(manager->FindRenderTargetEntry(&a), nullptr);
    EXPECT_EQ(CFakeTextureData::LiveCount(), live);
    // Restores normal results and lowers the manager, so the next case compiles and orders afresh.
    // Clearing the records lets its calls be counted from zero again.
    factory->Result = EFakeResult::Valid;
    manager->LowerState(ORVCS_RESOLVED);
    factory->TextureCalls.clear();
    factory->Calls.clear();
  }
}

TEST_F(RenderTargetManagerTest, DecompileEmptiesAndRecompileNumbersAfresh) {
  AddWorkload("A");
  AddWorkload("B", {"A"});
  AddWorkload("C");
  SetEntries({"B"});
  CRenderTargetManagerContext *manager = Compile();
  const CContext a;
  CRenderTargetRequestMap requests;
  requests[ColorKey(8, 8, SVectorType(), 1)] = {Request(a, 0, 1)};
  manager->AssignRenderTargets(requests);
  // Taken while the assigned texture exists; one less after lowering means that the manager
  // deleted the texture and did not merely forget it.
  const int live = CFakeTextureData::LiveCount();
  ASSERT_EQ(manager->GetOwnedTargets().size(), 1u);

  manager->LowerState(ORVCS_RESOLVED);
  EXPECT_TRUE(manager->GetOwnedTargets().empty());
  EXPECT_TRUE(manager->GetAssignments().empty());
  EXPECT_TRUE(manager->GetOrderedWorkloads().empty());
  EXPECT_EQ(manager->FindRenderTargetEntry(&a), nullptr);
  EXPECT_EQ(CFakeTextureData::LiveCount(), live - 1);

  // C now comes first as listed and B brings A in ahead of itself, giving C, A, B. Numbers kept
  // from the first compile would have left A and B in front.
  SetEntries({"C", "B"});
  Compile();
  EXPECT_EQ(OrderedNames(), (std::vector<std::string>{"C", "A", "B"}));
}

} // namespace
