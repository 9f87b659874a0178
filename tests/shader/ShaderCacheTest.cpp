// ShaderCacheTest.cpp: the shader cache through real shader outputs: shared
// GPU shaders with setups of their own, holders, retirement, releases, setup
// failures, the order of descriptions, insertions that are refused, the
// setup data lookups and the hold of the window application context.
#include "tests/shader/ShaderCreationFixture.h"

#include "shader/ShaderManager.h"

#include "render/ShaderSetup.h"

#include "application/WindowApplication.h"

#include "framework/DataSourceContext.h"
#include "framework/UpdateManager.h"

#include "foundation/MatrixValue.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

using shaderdoubles::CTestGPUShader;
using shaderdoubles::ESetupAnswer;
using shaderdoubles::EShaderAnswer;
using shaderfixture::ShaderCreationFixture;

class ShaderCacheFixture : public ShaderCreationFixture {
public:
  void SetUp() override {
    ShaderCreationFixture::SetUp();
    CUpdateScope scope;
    for (const char *matrix : {"M1", "M2"})
      AddSource(std::make_unique<CConstant<CMatrixValue<4, 4, 4>>>(matrix));
    AddFloat4Constant("T1");
    AddFloat4Constant("T2");
    AddDefinition("Transform", "void",
                  "out float4 ProjectedPosition, float4x4 M, float3 P",
                  "ProjectedPosition=mul(float4(P,1.0f),M);");
    AddDefinition("Tinted", "void", "out float4 OutColor, float4 Tint",
                  "OutColor=Tint;");
    AddDefinition("Dimmed", "void", "out float4 OutColor, float4 Tint",
                  "OutColor=Tint*0.5f;");
  }

  // An output on the simple pipeline: Position transformed by the matrix
  // constant, coloured by the fragment definition of the tint constant.
  // Outputs of the same definition are equal whatever their constants.
  CShaderOutput *Output(const std::string &name, const std::string &matrix,
                        const std::string &tint,
                        const std::string &fragment = "Tinted") {
    CUpdateScope scope;
    AddFunction(name + "V", "Transform", {{"M", matrix}, {"P", "Position"}});
    AddFunction(name + "F", fragment, {{"Tint", tint}}, "Fragment");
    CShaderOutput *output = AddOutput(name, kSimplePipeline);
    Connect(output, "Vertex/ProjectionSpacePosition",
            name + "V/ProjectedPosition");
    Connect(output, "Fragment/Color", name + "F/OutColor");
    return output;
  }

  CGPUShader *ShaderOf(CShaderOutput *output) {
    CShaderSetup *setup = SetupOf(output);
    return setup ? setup->GetGPUShader() : nullptr;
  }

  void Decompile(CShaderOutput *output) {
    OutputContext(output)->LowerState(ORVCS_RESOLVED);
  }

  const CValue *ValueOf(const std::string &source) {
    auto *context = dynamic_cast<CDataSourceContext *>(At("/Shader/" + source));
    return context ? context->GetValue() : nullptr;
  }

  // nUser and Retired of the shader's entry as "users/retired", or "none".
  std::string Use(const CGPUShader *shader) {
    const SShaderCacheEntry *entry = cache.FindEntry(shader);
    if (!entry)
      return "none";
    return std::to_string(entry->nUser) + (entry->Retired ? " retired" : "");
  }

  std::size_t Entries() { return cache.GetEntryCount() - entriesBefore; }

  void ReleaseHold() {
    SShaderCache *holder = &cache;
    cache.ReleaseHold(holder);
    EXPECT_EQ(holder, nullptr);
  }

  SShaderCache &cache = GetShaderCache();
};

struct SScenario {
  const char *Name;
  void (*Run)(ShaderCacheFixture &t);
};

std::ostream &operator<<(std::ostream &stream, const SScenario &scenario) {
  return stream << scenario.Name;
}

const SScenario kScenarios[] = {
    {"EqualOutputsShareOneShaderWithSetupsOfTheirOwn",
     [](ShaderCacheFixture &t) {
       CShaderOutput *a = t.Output("A", "M1", "T1");
       CShaderOutput *b = t.Output("B", "M2", "T2");
       CShaderSetup *setupA = t.SetupOf(a);
       CShaderSetup *setupB = t.SetupOf(b);
       ASSERT_TRUE(setupA && setupB);
       EXPECT_NE(setupA, setupB);
       EXPECT_EQ(setupA->GetGPUShader(), setupB->GetGPUShader());
       EXPECT_EQ(t.Factory()->nCreateGPUShader, 1);
       EXPECT_EQ(t.Factory()->nCreateShaderSetup, 2);
       EXPECT_EQ(t.Entries(), 1u);
       EXPECT_EQ(t.Use(setupA->GetGPUShader()), "2");
       // Each setup has its own values, in setup data ID order.
       EXPECT_EQ(setupA->GetValues(), (std::vector<const CValue *>{
                                          t.ValueOf("M1"), t.ValueOf("T1")}));
       EXPECT_EQ(setupB->GetValues(), (std::vector<const CValue *>{
                                          t.ValueOf("M2"), t.ValueOf("T2")}));
       CGPUShader *shader = setupA->GetGPUShader();
       t.Decompile(a);
       EXPECT_EQ(t.Use(shader), "1");
     }},
    {"WithoutHoldersTheLastReleaseErasesAndTheNextCompileCompiles",
     [](ShaderCacheFixture &t) {
       CShaderOutput *a = t.Output("A", "M1", "T1");
       CGPUShader *shader = t.ShaderOf(a);
       ASSERT_TRUE(shader);
       t.Decompile(a);
       EXPECT_EQ(t.Use(shader), "none");
       EXPECT_EQ(t.Entries(), 0u);
       EXPECT_TRUE(t.ShaderOf(a));
       EXPECT_EQ(t.Factory()->nCreateGPUShader, 2);
     }},
    {"AHeldUnusedShaderStaysForReuseUntilTheLastHoldGoes",
     [](ShaderCacheFixture &t) {
       t.cache.AddHold();
       t.cache.AddHold();
       CShaderOutput *a = t.Output("A", "M1", "T1");
       CGPUShader *shader = t.ShaderOf(a);
       t.Decompile(a);
       EXPECT_EQ(t.Use(shader), "0");
       EXPECT_EQ(t.ShaderOf(a), shader);
       EXPECT_EQ(t.Factory()->nCreateGPUShader, 1);
       EXPECT_EQ(t.Use(shader), "1");
       t.Decompile(a);
       t.ReleaseHold();
       EXPECT_EQ(t.Use(shader), "0");
       t.ReleaseHold();
       EXPECT_EQ(t.Use(shader), "none");
       // A null holder gives nothing back.
       SShaderCache *none = nullptr;
       const std::uint32_t holders = t.cache.nHolder;
       t.cache.ReleaseHold(none);
       EXPECT_EQ(t.cache.nHolder, holders);
     }},
    {"TheManagersDecompileErasesUnusedAndRetiresUsedShaders",
     [](ShaderCacheFixture &t) {
       // (Edits of the pack recompile its outputs: all are made first.)
       CShaderOutput *unused = t.Output("U", "M1", "T1", "Dimmed");
       CShaderOutput *a = t.Output("A", "M1", "T1");
       CShaderOutput *b = t.Output("B", "M2", "T2");
       t.cache.AddHold();
       CGPUShader *unusedShader = t.ShaderOf(unused);
       t.Decompile(unused);
       CGPUShader *shader = t.ShaderOf(a);
       t.Manager()->DoDecompile();
       EXPECT_EQ(t.Use(unusedShader), "none");
       EXPECT_EQ(t.Use(shader), "1 retired");
       // A lookup reuses the retired entry and leaves it retired.
       EXPECT_EQ(t.ShaderOf(b), shader);
       EXPECT_EQ(t.Use(shader), "2 retired");
       EXPECT_EQ(t.Factory()->nCreateGPUShader, 2);
       t.Decompile(a);
       EXPECT_EQ(t.Use(shader), "1 retired");
       // Held, yet erased at its last release.
       t.Decompile(b);
       EXPECT_EQ(t.Use(shader), "none");
       t.ReleaseHold();
     }},
    {"ReleasingAnUnknownShaderOrAnUnusedEntryChangesNothing",
     [](ShaderCacheFixture &t) {
       CShaderOutput *a = t.Output("A", "M1", "T1");
       CShaderOutput *b = t.Output("B", "M1", "T1", "Dimmed");
       CTestGPUShader foreign;
       EXPECT_FALSE(ReleaseShaderCacheEntry(t.cache, &foreign));
       EXPECT_FALSE(ReleaseShaderCacheEntry(t.cache, nullptr));
       t.cache.AddHold();
       CGPUShader *shader = t.ShaderOf(a);
       t.Decompile(a);
       EXPECT_TRUE(ReleaseShaderCacheEntry(t.cache, shader));
       EXPECT_EQ(t.Use(shader), "0");
       t.cache.Purge(true);
       EXPECT_EQ(t.Use(shader), "none");
       // Retired and unused cannot arise: a held purge erases the unused.
       CGPUShader *retired = t.ShaderOf(b);
       t.cache.Purge(true);
       EXPECT_EQ(t.Use(retired), "1 retired");
       t.ReleaseHold();
       EXPECT_EQ(t.Use(retired), "1 retired");
       t.Decompile(b);
       EXPECT_EQ(t.Use(retired), "none");
     }},
    {"AFailedSetupGivesItsUseBack",
     [](ShaderCacheFixture &t) {
       CShaderOutput *a = t.Output("A", "M1", "T1");
       const std::string s =
           ShaderCreationFailureText(*t.Manager(), *t.OutputContext(a));
       t.Factory()->SetupAnswer = ESetupAnswer::Null;
       const int calls = t.Factory()->nCreateGPUShader;
       EXPECT_EQ(t.CreationFailure(a),
                 s + "\nReason: Construction of a shader setup has failed.\n");
       EXPECT_EQ(t.Entries(), 0u);
       // Held, the entry stays unused; the back end's error passes as it is.
       t.cache.AddHold();
       t.Factory()->SetupAnswer = ESetupAnswer::Throw;
       EXPECT_EQ(t.CreationFailure(a), "Failed to create a shader setup.\n");
       EXPECT_EQ(t.Entries(), 1u);
       EXPECT_EQ(t.Factory()->nCreateGPUShader, calls + 2);
       t.Factory()->SetupAnswer = ESetupAnswer::Make;
       EXPECT_EQ(t.Use(t.ShaderOf(a)), "1");
       EXPECT_EQ(t.Factory()->nCreateGPUShader, calls + 2);
       t.Decompile(a);
       t.ReleaseHold();
       EXPECT_EQ(t.Entries(), 0u);
     }},
    {"OtherLanguagesAndFewerStagesNeverMatch",
     [](ShaderCacheFixture &t) {
       CShaderOutput *a = t.Output("A", "M1", "T1");
       const SShaderCacheEntry *entry = t.EntryOf(a);
       ASSERT_TRUE(entry);
       SSetupValueTable values;
       const auto same = t.Describe(a, values);
       EXPECT_EQ(t.cache.FindEntry(*same), entry);
       bool less = true;
       EXPECT_TRUE(same->Less(*entry->pDescription, less));
       EXPECT_FALSE(less);
       const auto language = t.Describe(a, values);
       language->ShadingLanguage = "HLSL2";
       EXPECT_EQ(t.cache.FindEntry(*language), nullptr);
       EXPECT_FALSE(language->Less(*same, less));
       EXPECT_FALSE(less);
       const auto fewer = t.Describe(a, values);
       fewer->vpStage.pop_back();
       EXPECT_EQ(t.cache.FindEntry(*fewer), nullptr);
       EXPECT_FALSE(fewer->Less(*same, less));
       EXPECT_TRUE(less);
       EXPECT_FALSE(same->Less(*fewer, less));
       EXPECT_FALSE(less);
       // The language decides before the stage count.
       language->vpStage.pop_back();
       EXPECT_FALSE(language->Less(*same, less));
       EXPECT_FALSE(less);
     }},
    {"AShaderThatAnEntryOwnsIsNotInsertedTwice",
     [](ShaderCacheFixture &t) {
       CShaderOutput *a = t.Output("A", "M1", "T1");
       CShaderOutput *b = t.Output("B", "M1", "T1", "Dimmed");
       CGPUShader *shader = t.ShaderOf(a);
       t.Factory()->Answer = EShaderAnswer::Given;
       t.Factory()->GivenShader = shader;
       EXPECT_EQ(t.CreationFailure(b),
                 ShaderCreationFailureText(*t.Manager(), *t.OutputContext(b)) +
                     "\nReason: Construction of the GPU shader has failed "
                     "for an unknown reason.\n");
       EXPECT_EQ(t.Use(shader), "1");
       EXPECT_EQ(t.Entries(), 1u);
     }},
    {"AShaderRefusedForAnEqualEntryIsDeleted",
     [](ShaderCacheFixture &t) {
       CShaderOutput *a = t.Output("A", "M1", "T1");
       CShaderOutput *b = t.Output("B", "M2", "T2");
       // While a's shader is made, b compiles and its equal shader enters
       // the cache first.
       t.Factory()->Answer = EShaderAnswer::Make;
       bool first = true;
       t.Factory()->BeforeCreateGPUShader = [&] {
         if (std::exchange(first, false))
           t.Compiled(b);
       };
       EXPECT_EQ(t.CreationFailure(a),
                 ShaderCreationFailureText(*t.Manager(), *t.OutputContext(a)) +
                     "\nReason: Construction of the GPU shader has failed "
                     "for an unknown reason.\n");
       t.Factory()->BeforeCreateGPUShader = nullptr;
       EXPECT_EQ(t.Factory()->nCreateGPUShader, 2);
       EXPECT_EQ(t.Use(t.ShaderOf(b)), "1");
       EXPECT_EQ(t.Entries(), 1u);
     }},
};

class ShaderCacheScenario : public ShaderCacheFixture,
                            public ::testing::WithParamInterface<SScenario> {};

TEST_P(ShaderCacheScenario, Runs) { GetParam().Run(*this); }

INSTANTIATE_TEST_SUITE_P(Table, ShaderCacheScenario,
                         ::testing::ValuesIn(kScenarios),
                         [](const ::testing::TestParamInfo<SScenario> &info) {
                           return std::string(info.param.Name);
                         });

using ShaderCacheTest = ShaderCacheFixture;

TEST_F(ShaderCacheTest, SetupDataLookups) {
  CShaderOutput *a = Output("A", "M1", "T1");
  SSetupValueTable values;
  const auto description = Describe(a, values);
  ASSERT_TRUE(description);
  ASSERT_EQ(description->vSetupDataUse.size(), 2u);
  EXPECT_EQ(FindSetupDataUse(*description, 2), nullptr);
  const SIdentifier *matrix = FindSetupDataUse(*description, 0);
  const SIdentifier *tint = FindSetupDataUse(*description, 1);
  ASSERT_TRUE(matrix && tint);
  EXPECT_EQ(matrix->Name, "M1");
  EXPECT_EQ(tint->Name, "T1");
  int id = -1;
  EXPECT_TRUE(MatchConstantToSetupData(*description, id, "T1", "Fragment"));
  EXPECT_EQ(id, 1);
  EXPECT_TRUE(MatchConstantToSetupData(*description, id, "M1", "Vertex"));
  EXPECT_EQ(id, 0);
  // Another stage, no such stage, a name that only starts like one: no ID.
  id = 7;
  EXPECT_FALSE(MatchConstantToSetupData(*description, id, "T1", "Vertex"));
  EXPECT_FALSE(MatchConstantToSetupData(*description, id, "T1", "NoSuchStage"));
  EXPECT_FALSE(MatchConstantToSetupData(*description, id, "T", "Fragment"));
  EXPECT_EQ(id, 7);
}

// The window application context holds the real cache while it lives: an
// unused entry stays, and its destruction erases the unused entries.
TEST_F(ShaderCacheTest, TheWindowApplicationContextHoldsTheCache) {
  const std::uint32_t holders = cache.nHolder;
  CShaderOutput *a = Output("A", "M1", "T1");
  CGPUShader *shader = nullptr;
  {
    CWindowApplicationContext application;
    EXPECT_EQ(cache.nHolder, holders + 1);
    shader = ShaderOf(a);
    Decompile(a);
    EXPECT_EQ(Use(shader), "0");
  }
  EXPECT_EQ(cache.nHolder, holders);
  EXPECT_EQ(Use(shader), holders == 0 ? "none" : "0");
}

// A second tree as the fixture builds it, under a root of its own: a test
// device with its shader factory, a code manager, a pack and its outputs.
class CSecondTree : public ShaderCacheFixture {
public:
  CSecondTree() { SetUp(); }
  ~CSecondTree() override { TearDown(); }
  void TestBody() override {}
};

// Equal descriptions on two devices, each with its factory and code
// manager, share nothing; a lookup never finds the other manager's entry,
// even one retired while its outputs live.
TEST_F(ShaderCacheTest, FactoriesAndManagersShareNoShader) {
  CSecondTree second;
  CShaderOutput *a = Output("A", "M1", "T1");
  CShaderOutput *b = second.Output("A", "M1", "T1");
  CGPUShader *shaderA = ShaderOf(a);
  CGPUShader *shaderB = second.ShaderOf(b);
  ASSERT_TRUE(shaderA && shaderB);
  EXPECT_NE(shaderA, shaderB);
  EXPECT_EQ(Factory()->nCreateGPUShader, 1);
  EXPECT_EQ(second.Factory()->nCreateGPUShader, 1);
  ASSERT_TRUE(cache.FindEntry(shaderA) && cache.FindEntry(shaderB));
  EXPECT_EQ(cache.FindEntry(shaderA)->pFactory, Factory());
  EXPECT_EQ(cache.FindEntry(shaderA)->pManager, Manager());
  EXPECT_EQ(cache.FindEntry(shaderB)->pFactory, second.Factory());
  EXPECT_EQ(cache.FindEntry(shaderB)->pManager, second.Manager());
  // Their descriptions are equal.
  bool less = true;
  EXPECT_TRUE(cache.FindEntry(shaderA)->pDescription->Less(
      *cache.FindEntry(shaderB)->pDescription, less));
  EXPECT_FALSE(less);

  // A's manager decompiles while A's output lives: A's entry is retired and
  // still used. B's output compiled again gets an entry of its own.
  cache.AddHold();
  Manager()->DoDecompile();
  EXPECT_EQ(Use(shaderA), "1 retired");
  second.Decompile(b);
  CGPUShader *again = second.ShaderOf(b);
  ASSERT_TRUE(again);
  EXPECT_NE(again, shaderA);
  EXPECT_EQ(cache.FindEntry(again)->pManager, second.Manager());
  EXPECT_EQ(second.Factory()->nCreateGPUShader, 2);
  EXPECT_EQ(Use(shaderA), "1 retired");
  Decompile(a);
  second.Decompile(b);
  ReleaseHold();
}

// With the cache held, a device removed and added again takes its
// factory's and its manager's entries with it: the next compile makes its
// shader anew, even if a new context takes an old one's address.
TEST_F(ShaderCacheTest, ADeviceAddedAgainMakesItsShadersAgain) {
  cache.AddHold();
  CShaderOutput *a = Output("A", "M1", "T1");
  ASSERT_TRUE(ShaderOf(a));
  EXPECT_EQ(Factory()->nCreateGPUShader, 1);
  delete FindChild(engine, "Device");
  EXPECT_EQ(Entries(), 0u);
  {
    CUpdateScope scope;
    shaderdoubles::AddTestDevice(*engine);
  }
  ASSERT_TRUE(ShaderOf(a));
  EXPECT_EQ(Factory()->nCreateGPUShader, 1);
  EXPECT_EQ(Entries(), 1u);
  Decompile(a);
  ReleaseHold();
}

// A setup that reads its GPU shader while it goes is deleted before the
// shader's last release deletes the shader.
TEST_F(ShaderCacheTest, ASetupGoesBeforeItsShader) {
  Factory()->SetupAnswer = ESetupAnswer::MakeReading;
  CShaderOutput *a = Output("A", "M1", "T1");
  ASSERT_TRUE(ShaderOf(a));
  Decompile(a);
  EXPECT_EQ(Entries(), 0u);
}

} // namespace
