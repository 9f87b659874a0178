// SharedContextDataCacheTest.cpp: equivalent contexts sharing one data
// object through a cache, the order of contexts behind it, removal and the
// cleanup of whatever is left.
#include "render/SharedContextDataCache.h"

#include "framework/BindingTable.h"
#include "framework/Constant.h"
#include "framework/ContextBinding.h"
#include "framework/ContextLookup.h"
#include "framework/DefinitionParentComponent.h"
#include "framework/PathInstantiator.h"
#include "framework/PlainParentComponent.h"
#include "framework/Root.h"
#include "framework/UpdateManager.h"

#include "foundation/CausalException.h"
#include "foundation/Logger.h"

#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Shared data; counts the objects alive.
class CSharedTestData {
public:
  explicit CSharedTestData(bool valid) : Valid(valid) { ++Live(); }
  virtual ~CSharedTestData() { --Live(); }
  bool IsValid() const { return Valid; }
  bool Valid;
  static int &Live() {
    static int live = 0;
    return live;
  }
};

typedef CSharedContextDataCache<CSharedTestData> CTestCache;

// What the creation callback does when the cache asks for new data: give valid data, give data
// that report themselves not valid, give null, or throw.
enum class ECreate { Valid, Invalid, Null, Throw };

// A component whose contexts share their data through the cache set here,
// bound to the context of their child "Image".
class CSharingComponent : public CPlainParentComponent {
public:
  class CSharingTable : public CBindingTable {
  public:
    CSharingTable()
        : CBindingTable(&CComponent::GetStaticBindingTable()),
          Image("Image", false, ORVCS_RESOLVED, false) {
      // The table is handed the binding's address, so the binding is a member that lives as long
      // as the table.
      AddBinding(&Image);
    }
    CContextBinding Image;
  };

  explicit CSharingComponent(const std::string &name)
      : CPlainParentComponent(name) {
    // Leads to the image beside this component. In an instance that brings its own "Image", the
    // same path reaches that one, which is what makes its context differ from the others.
    AddReferenceString("Image", "Parent/Image");
  }
  const CBindingTable &GetBindingTable() const override {
    static CSharingTable table;
    return table;
  }
  CContext *CreateContext() override;

  // Not owned. Null detaches the contexts from the cache: Drop then gives nothing back.
  CTestCache *Cache = nullptr;
  ECreate Create = ECreate::Valid;
  // Counts runs of the creation callback. The instances share the one component in the definition,
  // so this is a total over all their contexts.
  int nCreate = 0;
};

// Compiles into shared data; a compile that fails after the cache gave data
// gives its reference back at once.
class CSharingContext : public CContext {
public:
  ~CSharingContext() override { Drop(); }

  bool DoCompile() override {
    auto *component = static_cast<CSharingComponent *>(GetComponent());
    // The callback runs only when the cache has no data from an equivalent context. Otherwise the
    // existing object is returned and this context gets an entry of its own.
    CSharedTestData *data = component->Cache->FindOrCreate(this, [component]() {
      ++component->nCreate;
      switch (component->Create) {
      case ECreate::Null:
        // The cast gives this return the same type as the one below, which the deduction of the
        // lambda's return type requires.
        return static_cast<CSharedTestData *>(nullptr);
      case ECreate::Throw:
        throw std::runtime_error("no data");
      default:
        return new CSharedTestData(component->Create == ECreate::Valid);
      }
    });
    if (!data)
      return false;
    // By now the cache has an entry for this context. As the context will not keep the pointer, it
    // has to return the reference here, or the entry would stay for good.
    if (Data || !data->IsValid()) {
      component->Cache->RemoveReference(this, data);
      return false;
    }
    Data = data;
    return true;
  }
  void DoDecompile() override { Drop(); }

  CSharedTestData *Data = nullptr;

private:
  void Drop() {
    auto *component = static_cast<CSharingComponent *>(GetComponent());
    if (Data && component && component->Cache &&
        !component->Cache->RemoveReference(this, Data))
      GetLogger().LogWarning("Failed to remove a reference to shared context "
                             "data for the context at " +
                             GetPathString() + ".");
    Data = nullptr;
  }
};

CContext *CSharingComponent::CreateContext() { return new CSharingContext(); }

typedef CConstant<CScalarValue<4>> CImage;

// "/Definition/Texture" holds the image "Image" and the sharing component
// "Texture"; the instances "T<i>" place it, some over an image of their own.
class SharedContextDataCache : public testsupport::LogCaptureTest {
protected:
  void SetUp() override {
    LogCaptureTest::SetUp();
    CSharedTestData::Live() = 0;
    // Made before the tree, because the component takes a pointer to it while the tree is built.
    cache = std::make_unique<CTestCache>();
    root = std::make_unique<CRoot>("R");
    CUpdateScope scope;
    auto definitions =
        std::make_unique<CDefinitionParentComponent>("Definition");
    auto folder = std::make_unique<CPlainParentComponent>("Texture");
    folder->AddChild(std::make_unique<CImage>("Image", CScalarValue<4>(1.0f)));
    auto texture = std::make_unique<CSharingComponent>("Texture");
    texture->Cache = cache.get();
    sharing = texture.get();
    folder->AddChild(std::move(texture));
    definitions->AddChild(std::move(folder));
    root->AddChild(std::move(definitions));
  }
  void TearDown() override {
    // The tree goes first: its contexts return their references to the cache as they are
    // destroyed, so the cache must still exist. After both are gone, a count other than 0 means
    // data leaked or were deleted twice.
    root.reset();
    cache.reset();
    EXPECT_EQ(CSharedTestData::Live(), 0);
    LogCaptureTest::TearDown();
  }

  // The sharing context of a new instance, defined; with an own image when
  // asked.
  CSharingContext *Instance(const std::string &name, bool ownImage = false) {
    CUpdateScope scope;
    auto instance = std::make_unique<CPathInstantiator>(
        name, CComponentPath("/Definition/Texture"));
    // The instance's own image takes the place of the defined one and holds 2.0 instead of 1.0.
    if (ownImage)
      instance->AddChild(
          std::make_unique<CImage>("Image", CScalarValue<4>(2.0f)));
    root->AddChild(std::move(instance));
    CContext *place =
        FindChildContext(root->GetRootContext(), name, true, nullptr);
    // The instance's context merely marks the place. The sharing context is a child of the
    // generated context it refers to.
    CContext *generated = DereferenceContext(place, true, nullptr);
    return dynamic_cast<CSharingContext *>(
        FindChildContext(generated, "Texture", true, nullptr));
  }
  // Treats a thrown exception and a state short of ORVCS_COMPILED alike, as false, so tests need
  // not care which way a compile fails.
  static bool Compile(CContext *context) {
    try {
      return context->RaiseState(ORVCS_COMPILED) == ORVCS_COMPILED;
    } catch (const std::exception &) {
      return false;
    }
  }

  std::unique_ptr<CTestCache> cache;
  std::unique_ptr<CRoot> root;
  CSharingComponent *sharing = nullptr;
};

TEST_F(SharedContextDataCache, EquivalentContextsShareDataUntilTheLastGoes) {
  CSharingContext *a = Instance("T1");
  CSharingContext *b = Instance("T2");
  CSharingContext *own = Instance("T3", true);
  ASSERT_TRUE(a && b && own);
  ASSERT_TRUE(Compile(a) && Compile(b) && Compile(own));

  EXPECT_EQ(a->Data, b->Data);
  EXPECT_NE(own->Data, a->Data);
  // Three compiles but two creations: T1 and T2 share one object and T3 has its own. The cache
  // still counts an entry per context, hence 3 entries, 2 of them for the shared object.
  EXPECT_EQ(sharing->nCreate, 2);
  EXPECT_EQ(cache->GetEntryCount(), 3u);
  EXPECT_EQ(cache->CountEntries(a->Data), 2u);

  a->LowerState(ORVCS_RESOLVED);
  // T2 still refers to the shared object, so nothing is deleted yet. Lowering T2 removes the last
  // reference and leaves T3's object alone.
  EXPECT_EQ(CSharedTestData::Live(), 2);
  EXPECT_TRUE(b->Data->IsValid());
  b->LowerState(ORVCS_RESOLVED);
  EXPECT_EQ(CSharedTestData::Live(), 1);
  EXPECT_EQ(cache->GetEntryCount(), 1u);

  // Compiling again makes new data: nothing of the old is kept.
  ASSERT_TRUE(Compile(a));
  EXPECT_EQ(sharing->nCreate, 3);
  EXPECT_EQ(Log().Messages(), std::vector<std::string>{});
}

TEST_F(SharedContextDataCache, OrderOfContexts) {
  CSharingContext *a = Instance("T1");
  CSharingContext *b = Instance("T2");
  CSharingContext *own = Instance("T3", true);
  CSharingContext *defined = Instance("T4");
  ASSERT_TRUE(Compile(a) && Compile(b) && Compile(own));
  ASSERT_EQ(defined->GetState(), ORVCS_DEFINED);
  CContext *image = a->GetBoundContexts()[0];

  struct SCase {
    const char *What;
    const CContext *First;
    const CContext *Second;
    bool FirstLess;
    bool SecondLess;
  };
  // Which of two contexts that differ comes first is not fixed, so those rows take their
  // expectation from the first comparison and require the reverse one to give the opposite. The
  // unresolved context has a fixed place, before the resolved one.
  const std::vector<SCase> cases = {
      {"itself", a, a, false, false},
      {"equivalent", a, b, false, false},
      // Exactly one direction holds for contexts that are not equivalent.
      {"another image", a, own, a->IsEquivalenceLess(own),
       !a->IsEquivalenceLess(own)},
      {"another component", a, image, a->IsEquivalenceLess(image),
       !a->IsEquivalenceLess(image)},
      {"unresolved first", defined, a, true, false},
  };
  for (const SCase &each : cases) {
    SCOPED_TRACE(each.What);
    EXPECT_EQ(each.First->IsEquivalenceLess(each.Second), each.FirstLess);
    EXPECT_EQ(each.Second->IsEquivalenceLess(each.First), each.SecondLess);
  }
  EXPECT_TRUE(a->IsEquivalenceLess(own) || own->IsEquivalenceLess(a));
  EXPECT_TRUE(a->IsEquivalenceLess(image) || image->IsEquivalenceLess(a));
}

TEST_F(SharedContextDataCache, FailedCreationLeavesNoEntry) {
  struct SCase {
    const char *What;
    ECreate Create;
  };
  const std::vector<SCase> cases = {{"null", ECreate::Null},
                                    {"throws", ECreate::Throw},
                                    {"not valid", ECreate::Invalid}};
  int n = 0;
  for (const SCase &each : cases) {
    SCOPED_TRACE(each.What);
    // Set on the shared component before the instance compiles, since the callback reads it at
    // that moment.
    sharing->Create = each.Create;
    sharing->nCreate = 0;
    CSharingContext *context = Instance("T" + std::to_string(n++));
    EXPECT_FALSE(Compile(context));
    EXPECT_EQ(sharing->nCreate, 1);
    EXPECT_EQ(context->Data, nullptr);
    // Reached in two ways: with null or an exception no entry may remain from the cache's side,
    // while data that are not valid are entered first and then returned by DoCompile.
    EXPECT_EQ(cache->GetEntryCount(), 0u);
    EXPECT_EQ(CSharedTestData::Live(), 0);
  }
}

TEST_F(SharedContextDataCache, FailedCompileGivesItsReferenceBack) {
  CSharingContext *a = Instance("T1");
  CSharingContext *b = Instance("T2");
  ASSERT_TRUE(Compile(a));
  CSharedTestData *shared = a->Data;

  // b already holds data: the cache's shared data goes back, a's stays.
  b->RaiseState(ORVCS_RESOLVED);
  b->Data = new CSharedTestData(true);
  std::unique_ptr<CSharedTestData> held(b->Data);
  // Called directly, without a state change. The cache returns a's object, but b already holds
  // data, so b's new entry is removed again and the count is back to 1.
  EXPECT_FALSE(b->DoCompile());
  // Must be cleared before b next drops its data: this object was never entered in the cache, and
  // the removal would fail. The unique_ptr above deletes it.
  b->Data = nullptr;
  EXPECT_EQ(cache->GetEntryCount(), 1u);
  EXPECT_EQ(cache->CountEntries(shared), 1u);

  // Data that turned out not valid is deleted with its last entry.
  a->LowerState(ORVCS_RESOLVED);
  sharing->Create = ECreate::Invalid;
  EXPECT_FALSE(Compile(b));
  EXPECT_EQ(cache->GetEntryCount(), 0u);
  held.reset();
  EXPECT_EQ(CSharedTestData::Live(), 0);
}

TEST_F(SharedContextDataCache, RemovalByIdentity) {
  CSharingContext *a = Instance("T1");
  CSharingContext *own = Instance("T2", true);
  ASSERT_TRUE(Compile(a) && Compile(own));
  CSharedTestData *dataA = a->Data;

  // A pair never entered.
  EXPECT_FALSE(cache->RemoveReference(a, own->Data));
  EXPECT_FALSE(cache->RemoveReference(root->GetRootContext(), dataA));
  EXPECT_EQ(cache->GetEntryCount(), 2u);
  EXPECT_EQ(CSharedTestData::Live(), 2);

  // The later entry drops below ORVCS_RESOLVED without giving its data back
  // and now orders first: it is still found and removed.
  CSharingContext *later = a->IsEquivalenceLess(own) ? own : a;
  CSharingContext *earlier = later == a ? own : a;
  CSharedTestData *data = later->Data;
  // Cleared first, so that lowering the state does not return the reference and the entry stays in
  // the cache.
  later->Data = nullptr;
  later->LowerState(ORVCS_DEFINED);
  // Confirms that the entry's position no longer agrees with the current order. A lookup that
  // relied on the order alone could miss it.
  ASSERT_TRUE(later->IsEquivalenceLess(earlier));
  EXPECT_TRUE(cache->RemoveReference(later, data));
  EXPECT_EQ(cache->GetEntryCount(), 1u);
  EXPECT_EQ(CSharedTestData::Live(), 1);
  EXPECT_FALSE(cache->RemoveReference(later, data));
}

TEST_F(SharedContextDataCache, CleanupDeletesSharedDataOnce) {
  CSharingContext *a = Instance("T1");
  CSharingContext *b = Instance("T2");
  CSharingContext *own = Instance("T3", true);
  ASSERT_TRUE(Compile(a) && Compile(b) && Compile(own));
  ASSERT_EQ(CSharedTestData::Live(), 2);
  // Detaches the contexts, so none of them reaches for the cache once it is destroyed.
  sharing->Cache = nullptr;
  // Three entries refer to two objects here. The one shared by T1 and T2 must be deleted once, not
  // once per entry.
  cache.reset();
  EXPECT_EQ(CSharedTestData::Live(), 0);
  // These pointers refer to deleted data now, so they are cleared before the tree is torn down.
  a->Data = b->Data = own->Data = nullptr;
}

} // namespace
