// BatchSettingTest.cpp: render-state settings, batch setups, the precedence
// of setups along setup chains and supersets, and the translation of the
// effective settings by back-end-like factory contexts.
#include "render/BatchSetting.h"
#include "render/BatchSettingFactory.h"
#include "render/BatchSetup.h"

#include "tests/render/ArchiveRoundTrip.h"
#include "tests/render/fakes/FakeBatch.h"
#include "tests/render/fakes/FakeBatchSetupFactories.h"
#include "tests/support/ContextTree.h"

#include "framework/PersistentContextPath.h"
#include "framework/Root.h"
#include "framework/UpdateManager.h"

#include "foundation/CausalException.h"
#include "foundation/TextFormat.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

using archivetest::InOrder;

// The class and field values of a setting.
std::string Describe(const CBatchSetting &setting) {
  // Enumerators and flags are printed as plain numbers, so the expected texts depend on the
  // enumerators' values; ORVCUL_NONE, for example, gives "Culling 0". A setting class without a
  // branch here ends as "unknown", and two different settings of such classes would then compare
  // as equal.
  if (auto *s = dynamic_cast<const CAlphaBlendingSetting *>(&setting))
    return FormatString(true, "Blending %d", s->BlendMode);
  if (auto *s = dynamic_cast<const CClippingSetting *>(&setting))
    return FormatString(true, "Clipping %d", s->ClipNearAndFarSurfaces);
  if (auto *s = dynamic_cast<const CColorOutputSetting *>(&setting))
    return FormatString(true, "ColorOutput %d %d", s->WriteColor,
                        s->UseSRGBColorBuffer);
  if (auto *s = dynamic_cast<const CCullingSetting *>(&setting))
    return FormatString(true, "Culling %d", s->Mode);
  if (auto *s = dynamic_cast<const CMultiSampleSetting *>(&setting))
    return FormatString(true, "MultiSample %d", s->UseMultiSampleAntiAliasing);
  if (auto *s = dynamic_cast<const CStencilSetting *>(&setting))
    return FormatString(true, "Stencil %d %d %d %d %d %d %u",
                        s->StencilFailOutput, s->DepthFailOutput, s->PassOutput,
                        s->PassIfLess, s->PassIfEqual, s->PassIfGreater,
                        s->StencilReferenceValue);
  if (auto *s = dynamic_cast<const CSurfaceRemovalSetting *>(&setting))
    return FormatString(true, "SurfaceRemoval %d %d", s->Mode, s->WriteDepth);
  return "unknown";
}

// Keeps the order of the list, so comparisons also check the order of the settings. The pointers
// are dereferenced and must not be null.
std::vector<std::string> Describe(const std::vector<CBatchSetting *> &list) {
  std::vector<std::string> texts;
  for (const CBatchSetting *setting : list)
    texts.push_back(Describe(*setting));
  return texts;
}

using testsupport::ContextOf;

// CFactoryBase is built from a type_info and makes no default setting; CFactory<T> makes the
// default of T. FactoriesMakeTheDefaults checks both.
typedef CBatchSetupFactoryContext::CBatchSettingFactoryBase CFactoryBase;
template <class T>
using CFactory = CBatchSetupFactoryContext::CBatchSettingFactory<T>;

TEST(BatchSetting, FactoriesMakeTheDefaults) {
  struct SCase {
    // Shared rather than unique, because the initializer list of the vector copies its elements.
    std::shared_ptr<CFactoryBase> Factory;
    std::string Default;
  };
  // The numbers follow the field order in Describe. "Stencil 0 0 0 1 1 1 0" means three outputs of
  // 0, three pass flags set and a reference value of 0.
  const std::vector<SCase> cases = {
      {std::make_shared<CFactory<CAlphaBlendingSetting>>(), "Blending 0"},
      {std::make_shared<CFactory<CClippingSetting>>(), "Clipping 1"},
      {std::make_shared<CFactory<CColorOutputSetting>>(), "ColorOutput 1 0"},
      {std::make_shared<CFactory<CCullingSetting>>(), "Culling 1"},
      {std::make_shared<CFactory<CMultiSampleSetting>>(), "MultiSample 1"},
      {std::make_shared<CFactory<CStencilSetting>>(), "Stencil 0 0 0 1 1 1 0"},
      {std::make_shared<CFactory<CSurfaceRemovalSetting>>(),
       "SurfaceRemoval 1 1"},
  };
  for (const SCase &each : cases) {
    // The caller owns the setting that the factory makes, so each one is put into a unique_ptr at
    // once.
    std::unique_ptr<CBatchSetting> made(each.Factory->CreateDefaultSetting());
    ASSERT_NE(made, nullptr) << each.Default;
    EXPECT_EQ(Describe(*made), each.Default);
    // typeid of the dereferenced pointer gives the dynamic class, so a factory that made a setting
    // of another class than it announces would fail here.
    EXPECT_EQ(std::type_index(typeid(*made)), each.Factory->GetSettingType());
    EXPECT_FALSE(made->IsSamplerSetting());
  }
  // The base factory knows its setting type but has no default to offer, and says so with null.
  EXPECT_EQ(CFactoryBase(typeid(CCullingSetting)).CreateDefaultSetting(),
            nullptr);
}

TEST(BatchSetting, CloneCopiesClassAndValues) {
  // Several entries differ from the defaults on purpose: a Clone that merely made a new object of
  // the class would give "Clipping 1" instead of "Clipping 0". The reference value is the largest
  // 32-bit number, which shows that it is copied and printed unsigned.
  const std::vector<std::shared_ptr<CBatchSetting>> settings = {
      std::make_shared<CAlphaBlendingSetting>(ORVBLM_ADD_SOURCE_ALPHA),
      std::make_shared<CClippingSetting>(false),
      std::make_shared<CColorOutputSetting>(false, true),
      std::make_shared<CCullingSetting>(ORVCUL_FRONT),
      std::make_shared<CMultiSampleSetting>(false),
      std::make_shared<CStencilSetting>(ORVSO_ZERO, ORVSO_INCREMENT,
                                        ORVSO_DECREMENT, false, true, false,
                                        0xFFFFFFFFu),
      std::make_shared<CSurfaceRemovalSetting>(ORVDT_GREATER_EQUAL, false),
  };
  for (const auto &setting : settings) {
    std::unique_ptr<CBatchSetting> copy(setting->Clone());
    // Rules out a Clone that returns the object itself, which would pass the two checks below
    // without copying anything.
    ASSERT_NE(copy.get(), setting.get());
    EXPECT_EQ(typeid(*copy), typeid(*setting));
    EXPECT_EQ(Describe(*copy), Describe(*setting));
  }
}

TEST(BatchSetting, StencilWithoutTestIgnoresTheReferenceValue) {
  struct SCase {
    CStencilSetting Setting;
    bool Without;
  };
  // The stencil test can be left out only when all three outputs keep the value and all three
  // comparisons pass. The reference value 9 changes nothing then. One incrementing output, or a
  // failing comparison for equal values, is enough to need the test.
  const std::vector<SCase> cases = {
      {CStencilSetting(), true},
      {CStencilSetting(ORVSO_KEEP, ORVSO_KEEP, ORVSO_KEEP, true, true, true, 9),
       true},
      {CStencilSetting(ORVSO_KEEP, ORVSO_KEEP, ORVSO_INCREMENT), false},
      {CStencilSetting(ORVSO_KEEP, ORVSO_KEEP, ORVSO_KEEP, true, false, true),
       false},
  };
  for (const SCase &each : cases)
    EXPECT_EQ(each.Setting.IsWithoutStencilTest(), each.Without)
        << Describe(each.Setting);
}

// A setup under a root, with its context compiled.
class BatchSetupTest : public testing::Test {
protected:
  // The raw pointer is taken before the root becomes the owner of the setup.
  BatchSetupTest() : m_root("Root") {
    CUpdateScope scope;
    auto setup = std::make_unique<CBatchSetup>("Setup");
    m_pSetup = setup.get();
    m_root.AddChild(std::move(setup));
  }

  CRoot m_root;
  CBatchSetup *m_pSetup = nullptr;
};

TEST_F(BatchSetupTest, SecondSettingOfAClassReplacesTheFirst) {
  // Settings are handed over as raw pointers and never deleted by the tests, as the setup takes
  // them over. After the second culling setting replaces it, first must not be used again.
  auto *first = new CCullingSetting(ORVCUL_NONE);
  auto *second = new CCullingSetting(ORVCUL_FRONT);
  m_pSetup->SetSetting(first);
  m_pSetup->SetSetting(new CAlphaBlendingSetting(ORVBLM_ADD));
  m_pSetup->SetSetting(second);
  // Three calls but two classes, so two settings remain.
  EXPECT_EQ(m_pSetup->GetSettings().size(), 2u);
  // Comparing addresses shows that the setup keeps the very object it was given, not a copy. A
  // class that was never set gives null.
  EXPECT_EQ(m_pSetup->GetSetting<CCullingSetting>(), second);
  EXPECT_EQ(m_pSetup->GetSetting<CCullingSetting>()->Mode, ORVCUL_FRONT);
  EXPECT_EQ(m_pSetup->GetSetting<CStencilSetting>(), nullptr);
}

TEST_F(BatchSetupTest, ChangesQueueTheCompiledContext) {
  struct SCase {
    std::string Title;
    // SetSetting gives no result to check, so the lambdas that call it return true themselves.
    // RemoveStencilSetting reports whether there was something to remove.
    std::function<bool(CBatchSetup &)> Change;
    bool Result;
    bool Queued;
    std::size_t Count;
  };
  // The cases share one setup and build on each other: the last one can remove a stencil setting
  // only because the one before set it. Calls that change nothing, with null or with no stencil
  // present, must not queue an update.
  const std::vector<SCase> cases = {
      {"null setting",
       [](CBatchSetup &s) {
         s.SetSetting(nullptr);
         return true;
       },
       true, false, 0},
      {"no stencil to remove",
       [](CBatchSetup &s) { return s.RemoveStencilSetting(); }, false, false,
       0},
      {"stencil set",
       [](CBatchSetup &s) {
         s.SetSetting(new CStencilSetting());
         return true;
       },
       true, true, 1},
      {"stencil removed",
       [](CBatchSetup &s) { return s.RemoveStencilSetting(); }, true, true, 0},
  };
  CContext *context = ContextOf(m_pSetup);
  for (const SCase &each : cases) {
    // A change may have taken the context below compiled, so each case first brings it back to the
    // same starting state.
    ASSERT_EQ(context->RaiseState(ORVCS_COMPILED), ORVCS_COMPILED);
    {
      // The open scope holds the queued tasks back, so the update manager can be asked whether
      // there is one for this context. After the closing brace the task would no longer be
      // waiting.
      CUpdateScope scope;
      EXPECT_EQ(each.Change(*m_pSetup), each.Result) << each.Title;
      EXPECT_EQ(GetUpdateManager().GetHeldTask(
                    CPersistentContextPath(context)) != nullptr,
                each.Queued)
          << each.Title;
    }
    EXPECT_EQ(m_pSetup->GetSettings().size(), each.Count) << each.Title;
  }
}

TEST_F(BatchSetupTest, ArchiveHoldsLinksAndSettings) {
  // Two links are made but none is bound, so the binding count in the archive can't come from
  // reference children.
  m_pSetup->SetCount(2);
  m_pSetup->SetSetting(new CCullingSetting(ORVCUL_NONE));
  m_pSetup->SetSetting(new CStencilSetting(ORVSO_ZERO, ORVSO_KEEP, ORVSO_KEEP,
                                           false, true, false, 5));
  const std::string xml = archivetest::WriteXml(m_pSetup);
  // InOrder looks for the pieces one after another and lets other text stand between them. Both
  // items are matched by the same tag, so this check leaves open which setting is written first.
  EXPECT_TRUE(InOrder(xml, {"<BaseType", "<BindingCount>2</BindingCount>",
                            "</BaseType>", "<Settings", "<count>2</count>",
                            "<item_version>0</item_version>", "<item",
                            "<CBatchSetting", "</item>", "<item",
                            "<CBatchSetting", "</item>", "</Settings>"}));
  // The outputs are archived as numbers, ORVSO_ZERO as 1 and ORVSO_KEEP as 0. Renumbering the
  // enumerators would change the meaning of existing archives.
  EXPECT_TRUE(InOrder(
      xml, {"<StencilFailOutput>1</StencilFailOutput>",
            "<DepthFailOutput>0</DepthFailOutput>",
            "<PassOutput>0</PassOutput>", "<PassIfLess>0</PassIfLess>",
            "<PassIfEqual>1</PassIfEqual>", "<PassIfGreater>0</PassIfGreater>",
            "<StencilReferenceValue>5</StencilReferenceValue>"}));

  // The initializer list owns both copies and lives until the loop ends. Its elements are const,
  // so they are bound by reference and not moved out.
  for (const std::unique_ptr<CComponent> &copy :
       {archivetest::ReadText(archivetest::WriteText(m_pSetup)),
        archivetest::ReadBinary(archivetest::WriteBinary(m_pSetup))}) {
    auto *read = dynamic_cast<CBatchSetup *>(copy.get());
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetName(), "Setup");
    EXPECT_EQ(read->GetElementCount(), 2u);
    // Describe takes a vector, so the settings are copied into one as pointers. The comparison
    // with the original also requires that the read setup lists them in the same order.
    std::vector<CBatchSetting *> settings(read->GetSettings().begin(),
                                          read->GetSettings().end());
    std::vector<CBatchSetting *> original(m_pSetup->GetSettings().begin(),
                                          m_pSetup->GetSettings().end());
    EXPECT_EQ(Describe(settings), Describe(original));
  }
}

// Setups and simple batch sets described by name, built under "/Setups"
// and "/Sets" of a root.
struct SSetupPlan {
  std::string Name;
  // Shared pointers let the plans be copied through initializer lists. The plan keeps its
  // settings, and the setups built from it get clones.
  std::vector<std::shared_ptr<CBatchSetting>> Settings;
  // The position in this list is the number of the link: the first entry is bound at
  // "BatchSetup0", the second at "BatchSetup1".
  std::vector<std::string> Links;
};
struct SSetPlan {
  std::string Name;
  // May be empty for a set without a superset. The setup below has no such exception and must be
  // named.
  std::string Superset;
  std::string Setup;
};
struct SPrecedenceCase {
  std::string Title;
  std::vector<SSetupPlan> Setups;
  std::vector<SSetPlan> Sets;
  std::string Start;
  // Listed from weakest to strongest: where two setups hold a setting of the same class, the later
  // one wins. Effective then has one entry for each class.
  std::vector<std::string> Chain;
  std::vector<std::string> Effective;
};

// Returns the base pointer type, so that settings of different classes fit into one braced list.
// Without arguments the setting gets its default values.
template <class T, class... A> std::shared_ptr<CBatchSetting> Make(A... a) {
  return std::make_shared<T>(a...);
}

TEST(BatchSetupChain, PrecedenceAlongLinksAndSupersets) {
  // A setup comes after its links, and its links are entered from the highest number down. In the
  // third case S links A and B: B gives C, B, then A gives C, A, and S closes the list. In the
  // fourth, P leads to Q and Q back to P, which is still being walked, so the list ends as Q, P.
  // Supersets come before the set's own setup: X has superset Y, so SY precedes SX and SX wins the
  // culling.
  const std::vector<SPrecedenceCase> cases = {
      {"the batch's own setup beats its superset's",
       {{"Outer",
         {Make<CCullingSetting>(ORVCUL_FRONT),
          Make<CAlphaBlendingSetting>(ORVBLM_ADD)},
         {}},
        {"Inner", {Make<CCullingSetting>(ORVCUL_NONE)}, {}}},
       {{"Top", "", "Outer"}, {"Batch", "Top", "Inner"}},
       "Batch",
       {"Outer", "Inner"},
       {"Culling 0", "Blending 1"}},
      {"the link at BatchSetup0 beats the one at BatchSetup1",
       {{"A", {Make<CSurfaceRemovalSetting>(ORVDT_LESS_EQUAL, true)}, {}},
        {"B",
         {Make<CSurfaceRemovalSetting>(ORVDT_GREATER, false),
          Make<CCullingSetting>(ORVCUL_FRONT)},
         {}},
        {"S", {}, {"A", "B"}}},
       {{"Batch", "", "S"}},
       "Batch",
       {"B", "A", "S"},
       {"SurfaceRemoval 2 1", "Culling 2"}},
      {"a setup reached along two links is listed twice",
       {{"C", {Make<CAlphaBlendingSetting>(ORVBLM_ADD)}, {}},
        {"A", {}, {"C"}},
        {"B", {Make<CCullingSetting>(ORVCUL_NONE)}, {"C"}},
        {"S", {}, {"A", "B"}}},
       {{"Batch", "", "S"}},
       "Batch",
       {"C", "B", "C", "A", "S"},
       {"Blending 1", "Culling 0"}},
      {"a cycle of links ends",
       {{"P", {Make<CCullingSetting>(ORVCUL_NONE)}, {"Q"}},
        {"Q",
         {Make<CCullingSetting>(ORVCUL_FRONT),
          Make<CAlphaBlendingSetting>(ORVBLM_NONE)},
         {"P"}}},
       {{"Batch", "", "P"}},
       "Batch",
       {"Q", "P"},
       {"Culling 0", "Blending 3"}},
      {"a superset loop ends",
       {{"SX", {Make<CCullingSetting>(ORVCUL_NONE)}, {}},
        {"SY",
         {Make<CCullingSetting>(ORVCUL_FRONT),
          Make<CMultiSampleSetting>(false)},
         {}}},
       {{"X", "Y", "SX"}, {"Y", "X", "SY"}},
       "X",
       {"SY", "SX"},
       {"Culling 0", "MultiSample 0"}},
  };
  for (const SPrecedenceCase &each : cases) {
    // Each case gets its own root, because names such as "A", "S" and "Batch" return from case to
    // case.
    CRoot root("Root");
    CComponent *start = nullptr;
    {
      // One scope covers the whole tree, so a link may name a setup that is added later, as P does
      // with Q, and a set may name a superset that follows it.
      CUpdateScope scope;
      auto setups = std::make_unique<CPlainParentComponent>("Setups");
      for (const SSetupPlan &plan : each.Setups) {
        auto setup = std::make_unique<CBatchSetup>(plan.Name);
        // The count matches the number of links, so there is a "BatchSetup" binding for each
        // reference string added below.
        setup->SetCount(static_cast<std::uint32_t>(plan.Links.size()));
        for (std::size_t i = 0; i < plan.Links.size(); ++i)
          setup->AddReferenceString(
              FormatString(true, "BatchSetup%u", static_cast<unsigned>(i)),
              "/Setups/" + plan.Links[i]);
        // The setup takes over what it is given, while the plan has to keep its own setting, hence
        // the clone.
        for (const auto &setting : plan.Settings)
          setup->SetSetting(setting->Clone());
        setups->AddChild(std::move(setup));
      }
      root.AddChild(std::move(setups));
      auto sets = std::make_unique<CPlainParentComponent>("Sets");
      for (const SSetPlan &plan : each.Sets) {
        auto set = std::make_unique<CSimpleBatchSet>(plan.Name);
        if (!plan.Superset.empty())
          set->AddReferenceString("Superset", "/Sets/" + plan.Superset);
        set->AddReferenceString("BatchSetup", "/Setups/" + plan.Setup);
        // The pointer is taken before the set moves into its parent. Start has to match the name
        // of one of the planned sets, or start stays null.
        if (plan.Name == each.Start)
          start = set.get();
        sets->AddChild(std::move(set));
      }
      root.AddChild(std::move(sets));
    }
    auto *context = dynamic_cast<CBatchSetContext *>(ContextOf(start));
    ASSERT_NE(context, nullptr) << each.Title;
    // The walk follows links and supersets from context to context, so these have to be resolved
    // before the chain is collected.
    ResolveAllDependencies(context);

    std::vector<CBatchSetup *> chain;
    CollectBatchSetupChain(context, chain);
    std::vector<std::string> names;
    for (const CBatchSetup *setup : chain)
      names.push_back(setup->GetName());
    EXPECT_EQ(names, each.Chain) << each.Title;

    // The gathered pointers refer to settings owned by the setups under root, so they are
    // described here while root still lives.
    std::vector<CBatchSetting *> effective;
    GatherEffectiveBatchSettings(effective, chain);
    EXPECT_EQ(Describe(effective), each.Effective) << each.Title;
  }
}

// Fake batches under "/Sets" of a root, with the scaffold of a device whose
// batch-setup factory is X under "/Engine", and the batch's own setup.
template <class X> class CTranslationTree {
public:
  // X sets the kind of back end the fake device plays. The scaffold is built first because
  // MakeFakeBatch needs it, and the settings are cloned, as the setup takes them over.
  explicit CTranslationTree(
      const std::vector<std::shared_ptr<CBatchSetting>> &settings)
      : m_root("Root") {
    CUpdateScope scope;
    auto engine = std::make_unique<CPlainParentComponent>("Engine");
    CParentComponent *engineRaw = engine.get();
    m_root.AddChild(std::move(engine));
    m_scaffold = AddFakeBatchScaffold(*engineRaw, MakeFakeDevice<X>("Device"));
    auto setup = std::make_unique<CBatchSetup>("Setup");
    for (const auto &setting : settings)
      setup->SetSetting(setting->Clone());
    m_root.AddChild(std::move(setup));
    auto batch = MakeFakeBatch("Batch", m_scaffold, "");
    // This makes "/Setup" the batch's own setup, so the given settings reach the factory through
    // the batch's setup chain.
    batch->AddReferenceString("BatchSetup", "/Setup");
    m_pBatch = batch.get();
    m_root.AddChild(std::move(batch));
  }

  CBatchContext *Batch() {
    return dynamic_cast<CBatchContext *>(ContextOf(m_pBatch));
  }
  X *Factory() {
    // The factory is looked up by its path below the device. If the context found there is not an
    // X, the result is null.
    return dynamic_cast<X *>(ContextOf(ResolveComponentPath(
        &m_root,
        CComponentPath(m_scaffold.DevicePath + "/BatchSetupFactory"))));
  }

private:
  CRoot m_root;
  SFakeBatchScaffold m_scaffold;
  CBatch *m_pBatch = nullptr;
};

TEST(BatchSetupTranslation, D3D11LikeThrowsForAColorOutputSetting) {
  CTranslationTree<CFakeD3D11BatchSetupFactoryContext> tree(
      {Make<CCullingSetting>(ORVCUL_NONE), Make<CColorOutputSetting>()});
  // Resolving is enough to call the factory directly. Compiling would already run into the
  // exception that the second half of the test expects.
  ResolveAllDependencies(tree.Batch());
  try {
    // Should the call return after all, the data is deleted before the failure is recorded, so
    // nothing leaks.
    delete tree.Factory()->CreateBatchSetupData(tree.Batch());
    ADD_FAILURE() << "no exception";
  } catch (const CCausalException &exception) {
    // The whole text is compared here, outer message and reason, because the exception comes
    // straight from the factory. The compile below may add causes around it, so there only the
    // reason is searched for.
    EXPECT_EQ(exception.FormatCauses(),
              "Failed to construct batch setup context data for the context "
              "at path /Batch.\nReason: A setting of type class "
              "CColorOutputSetting is used, but such settings are not "
              "supported.\n");
  }
  // The batch's compile lets the exception through.
  try {
    tree.Batch()->RaiseState(ORVCS_COMPILED);
    ADD_FAILURE() << "no exception";
  } catch (const CCausalException &exception) {
    EXPECT_NE(exception.FormatCauses().find(
                  "A setting of type class CColorOutputSetting is used"),
              std::string::npos);
  }
  // The failed compile must not leave the batch in a state that claims to be compiled.
  EXPECT_LT(tree.Batch()->GetState(), ORVCS_COMPILED);
}

TEST(BatchSetupTranslation, D3D9LikeGivesNullForAClippingSetting) {
  CTranslationTree<CFakeD3D9BatchSetupFactoryContext> tree(
      {Make<CClippingSetting>(false)});
  ResolveAllDependencies(tree.Batch());
  // This factory reports a setting it can't translate with null instead of an exception. The
  // compile below has to turn that null into an exception of its own, with a general message that
  // names no setting class.
  EXPECT_EQ(tree.Factory()->CreateBatchSetupData(tree.Batch()), nullptr);
  try {
    tree.Batch()->RaiseState(ORVCS_COMPILED);
    ADD_FAILURE() << "no exception";
  } catch (const CCausalException &exception) {
    EXPECT_NE(exception.FormatCauses().find(
                  "The backend-specific factory was not able to translate "
                  "all batch settings to backend-specific representations."),
              std::string::npos);
  }
}

TEST(BatchSetupTranslation, KnownSettingsApplyOverTheDefaults) {
  // Only the first stencil output and the color flag are given; the remaining fields keep their
  // defaults, which is why "Stencil 2 0 0 1 1 1 0" is expected below.
  CTranslationTree<CFakeD3D9BatchSetupFactoryContext> tree(
      {Make<CStencilSetting>(ORVSO_INCREMENT),
       Make<CColorOutputSetting>(false)});
  // Registering includes the compile, in which the batch gets its setup data from the factory.
  ASSERT_EQ(tree.Batch()->RaiseState(ORVCS_REGISTERED), ORVCS_REGISTERED);
  auto *data =
      dynamic_cast<CFakeBatchSetupData *>(tree.Batch()->GetBatchSetupData());
  ASSERT_NE(data, nullptr);
  // Applied holds only the two settings from the setup. Get also finds defaults, as the culling
  // check shows: no culling setting was given, yet "Culling 1" comes back.
  EXPECT_EQ(data->Applied.size(), 2u);
  EXPECT_EQ(Describe(*data->Get<CStencilSetting>()), "Stencil 2 0 0 1 1 1 0");
  EXPECT_EQ(Describe(*data->Get<CColorOutputSetting>()), "ColorOutput 0 0");
  EXPECT_EQ(Describe(*data->Get<CCullingSetting>()), "Culling 1");
  // Clipping is the class this factory can't translate, so there is not even a default for it.
  EXPECT_EQ(data->Get<CClippingSetting>(), nullptr);
  // One entry means that the batch asked the factory exactly once on its way to registered.
  EXPECT_EQ(tree.Factory()->Requests, std::vector<std::string>{"/Batch"});
}

} // namespace
