// SamplerTest.cpp: the sampler's construction, bindings and archive form,
// the sampler data component, and the sampler settings that the texture's
// and the sampler's own setups give.
#include "image/Sampler.h"
#include "image/SamplerSetting.h"

#include "render/BatchSetup.h"

#include "framework/ComponentArchive.h"
#include "framework/PlainParentComponent.h"
#include "framework/Root.h"
#include "framework/TypedBinding.h"
#include "framework/UpdateManager.h"

#include "foundation/CausalException.h"
#include "foundation/Type.h"

#include "tests/image/ImageTestSupport.h"
#include "tests/image/SamplerSettingText.h"
#include "tests/support/ContextTree.h"

#include <boost/archive/binary_iarchive.hpp>
#include <boost/archive/binary_oarchive.hpp>
#include <boost/archive/polymorphic_xml_oarchive.hpp>

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using imagetest::ChildNames;

// Tests the sampler as a component, then the settings it gathers. The first tests check its
// children, binding tables and archive copies, the latter through the two helpers here. The later
// ones build a CSamplerTree, fill the setups of the texture, the sampler and an inherited setup,
// raise the sampler to compiled and only then collect the settings. Where setups hold the same
// class of setting, the sampler's own comes first, then the inherited one, then the texture's.
std::unique_ptr<CComponent> CopyThroughBinary(const CComponent *component) {
  std::stringstream stream;
  {
    boost::archive::binary_oarchive archive(stream);
    // Boost numbers classes in the order they are registered, so the reading side below must make
    // the same registration before it loads through a base pointer.
    RegisterAllTypes(archive);
    archive << component;
  }
  boost::archive::binary_iarchive archive(stream);
  RegisterAllTypes(archive);
  // The loaded component comes back as a raw pointer, and the unique_ptr takes it over for the
  // caller.
  return std::unique_ptr<CComponent>(
      LoadComponentPointer(archive, "Component"));
}

std::string WriteXml(const CComponent *component) {
  std::stringstream stream;
  {
    // The XML archive writes its closing tag in its destructor, so the block must end before the
    // stream's text is taken.
    boost::archive::polymorphic_xml_oarchive xml(stream);
    boost::archive::polymorphic_oarchive &archive = xml;
    RegisterAllTypes(archive);
    // Boost's XML archives accept only named values, hence the pair that gives the element its
    // tag.
    archive << boost::serialization::make_nvp("Component", component);
  }
  return stream.str();
}

using testsupport::ContextOf;

// A 2D texture without a device: it binds only its "SamplerSetup".
class CTestTextureContext : public C2DTextureBaseContext {};

class CTestTexture : public C2DTextureBase {
public:
  class CTestTextureTable : public CBindingTable {
  public:
    // The binding is optional, so the texture compiles with or without a setup;
    // WithoutSetupsNothingIsCollected needs the second case.
    CTestTextureTable()
        : CBindingTable(nullptr),
          SamplerSetup("SamplerSetup", true, ORVCS_COMPILED, false) {
      // The table is given the address of its own member, so both live equally long; a copied
      // table would still refer to the first one's binding.
      AddBinding(&SamplerSetup);
    }
    CTypedBinding<CBatchSetupContext, CComponent> SamplerSetup;
  };

  explicit CTestTexture(const std::string &name) : C2DTextureBase(name) {}
  const CBindingTable &GetBindingTable() const override {
    // A function-local static is built on the first call and then shared by all test textures, so
    // the returned reference stays valid.
    static CTestTextureTable table;
    return table;
  }
  CContext *CreateContext() override { return new CTestTextureContext(); }
};

TEST(Sampler, ConstructionAddsTheDataAndTheTextureReference) {
  CUpdateScope scope;
  const SVectorType half2(ORVST_HALF, 2);
  CSampler sampler("Shadow", CComponentPath("Parent/Depth"), half2);
  EXPECT_EQ(sampler.GetName(), "Shadow");
  EXPECT_EQ(sampler.ForcedTexelType, half2);
  // The constructor adds both children itself: the data component, and a reference named "Texture"
  // made from the path.
  EXPECT_EQ(ChildNames(sampler),
            (std::vector<std::string>{"SamplerData", "Texture"}));
  EXPECT_NE(dynamic_cast<CSamplerData *>(FindChild(&sampler, "SamplerData")),
            nullptr);

  // Only an empty relative path adds no texture; an absolute root path does.
  EXPECT_EQ(ChildNames(CSampler("A", CComponentPath(""))),
            (std::vector<std::string>{"SamplerData"}));
  EXPECT_EQ(ChildNames(CSampler("B", CComponentPath("/"))),
            (std::vector<std::string>{"SamplerData", "Texture"}));

  // The data source has neither type nor value of its own.
  CSamplerData data;
  EXPECT_EQ(data.GetName(), "SamplerData");
  EXPECT_EQ(data.CreateValueType(), nullptr);
  EXPECT_EQ(data.GetValue(), nullptr);
  EXPECT_FALSE(data.IsDefine());
}

TEST(Sampler, BindingTables) {
  // The expected values of one binding. Rows are matched by index, so they must stand in the order
  // in which the table adds its bindings.
  struct SRow {
    const char *Name;
    bool Optional;
    ORV_CONTEXT_STATE State;
  };
  struct STable {
    const CBindingTable &Table;
    std::vector<SRow> Rows;
  } tables[] = {
      {CSampler::GetStaticBindingTable(),
       {{"SamplerData", false, ORVCS_RESOLVED},
        {"Texture", false, ORVCS_COMPILED},
        {"SamplerSetup", true, ORVCS_COMPILED}}},
      {CSamplerData::GetStaticBindingTable(),
       {{"Parent", false, ORVCS_COMPILED}}},
  };
  for (const STable &table : tables) {
    // This has to stop the test on a mismatch, because the loop indexes the table by the number of
    // rows.
    ASSERT_EQ(table.Table.GetBindingCount(), table.Rows.size());
    for (std::uint32_t i = 0; i < table.Rows.size(); ++i) {
      const CContextBinding *binding = table.Table.GetBinding(i);
      const SRow &row = table.Rows[i];
      EXPECT_EQ(binding->GetName(), row.Name) << i;
      EXPECT_EQ(binding->IsOptional(), row.Optional) << row.Name;
      EXPECT_EQ(binding->GetRequiredState(), row.State) << row.Name;
      EXPECT_FALSE(binding->PropagatesChanges()) << row.Name;
    }
  }
}

TEST(Sampler, ArchivesKeepTheForcedTypeAndTheChildren) {
  CUpdateScope scope;
  CSampler sampler("Source", CComponentPath("/Targets/Color"),
                   SVectorType(ORVST_FLOAT, 1));
  // The tabs and line breaks pin the layout: the forced type is a direct child of the component
  // element and comes right after the base part closes.
  EXPECT_NE(WriteXml(&sampler).find("\n\t</BaseType>\n\t<ForcedTexelType"),
            std::string::npos)
      << WriteXml(&sampler);

  std::unique_ptr<CComponent> copy = CopyThroughBinary(&sampler);
  auto *samplerCopy = dynamic_cast<CSampler *>(copy.get());
  ASSERT_NE(samplerCopy, nullptr);
  EXPECT_EQ(samplerCopy->GetName(), "Source");
  EXPECT_EQ(samplerCopy->ForcedTexelType, SVectorType(ORVST_FLOAT, 1));
  // A new sampler already has its "SamplerData" child, so equal names also show that loading
  // doesn't leave a second one beside it.
  EXPECT_EQ(ChildNames(*samplerCopy), ChildNames(sampler));
  EXPECT_NE(dynamic_cast<CSamplerData *>(FindChild(samplerCopy, "SamplerData")),
            nullptr);

  // What loading starts from.
  const CSampler loaded;
  EXPECT_EQ(loaded.GetName(), "Sampler");
  EXPECT_EQ(loaded.ForcedTexelType,
            SVectorType(ORVST_UNSIGNED_CHAR_NORMALIZED, 4));
  EXPECT_EQ(ChildNames(loaded), (std::vector<std::string>{"SamplerData"}));
}

// "/Scene/Texture" with the setup "SamplerSetup", and "/Scene/Sampler" over
// it with a setup "SamplerSetup" of its own, which inherits the setup
// "/Scene/Inherited" through its link "BatchSetup0"; without setups, only
// the texture and the sampler.
class CSamplerTree {
public:
  // Builds the tree from the leaves up inside one update scope. Raw pointers to the setups and the
  // sampler are kept before their owners are moved into the parents.
  explicit CSamplerTree(bool withSetups = true) : m_root("Root") {
    CUpdateScope scope;
    auto scene = std::make_unique<CPlainParentComponent>("Scene");
    auto texture = std::make_unique<CTestTexture>("Texture");
    // The path is relative to the sampler: "Parent" is the scene, and "Texture" is the sampler's
    // sibling there.
    auto sampler = std::make_unique<CSampler>(
        "Sampler", CComponentPath("Parent/Texture"), SVectorType(0, 0));
    if (withSetups) {
      m_pTextureSetup = AddSetup(*texture, "SamplerSetup");
      m_pSamplerSetup = AddSetup(*sampler, "SamplerSetup");
      m_pInheritedSetup = AddSetup(*scene, "Inherited");
      // One link is set up, and link names count from 0, hence "BatchSetup0".
      m_pSamplerSetup->SetCount(1);
      m_pSamplerSetup->AddReferenceString("BatchSetup0", "/Scene/Inherited");
    }
    scene->AddChild(std::move(texture));
    // Must come before the move, after which the local pointer is null.
    m_pSampler = sampler.get();
    scene->AddChild(std::move(sampler));
    m_root.AddChild(std::move(scene));
  }

  // The parent takes ownership; the returned pointer is for filling the setup later and is valid
  // while the parent keeps it.
  static CBatchSetup *AddSetup(CParentComponent &parent,
                               const std::string &name) {
    auto setup = std::make_unique<CBatchSetup>(name);
    CBatchSetup *raw = setup.get();
    parent.AddChild(std::move(setup));
    return raw;
  }

  // Gives null if the sampler's context is of another class.
  CSamplerContext *Sampler() {
    return dynamic_cast<CSamplerContext *>(ContextOf(m_pSampler));
  }

  // Owns the whole tree, so the pointers below are valid only as long as this member lives. They
  // stay null for setups that were not made.
  CRoot m_root;
  CSampler *m_pSampler = nullptr;
  CBatchSetup *m_pTextureSetup = nullptr;
  CBatchSetup *m_pSamplerSetup = nullptr;
  CBatchSetup *m_pInheritedSetup = nullptr;
};

typedef std::vector<std::shared_ptr<CBatchSetting>> CSettingList;

TEST(SamplerSettings, TheSamplersOwnChainOverridesTheTextures) {
  const struct {
    const char *Name;
    // What goes into each of the three setups. Effective lists the expected texts in sorted order,
    // because DescribeSorted sorts what was collected.
    CSettingList Texture, Inherited, Sampler;
    std::vector<std::string> Effective;
  } cases[] = {
      {"the sampler's mip mode beats the texture's",
       {std::make_shared<CMipMapSetting>(ORVMM_LINEAR),
        std::make_shared<CTextureInterpolationSetting>(ORVTF_POINT,
                                                       ORVTF_POINT)},
       {},
       {std::make_shared<CMipMapSetting>(ORVMM_NONE)},
       {"Interpolation 0 0 1", "MipMap 0"}},
      {"without a mip mode of its own the texture's applies",
       {std::make_shared<CMipMapSetting>(ORVMM_LINEAR)},
       {},
       {std::make_shared<CTextureInterpolationSetting>(ORVTF_ANISOTROPIC,
                                                       ORVTF_LINEAR, 8)},
       {"Interpolation 2 1 8", "MipMap 2"}},
      {"the own border beats the inherited clamp",
       {std::make_shared<CTextureAddressSetting>(ORVTA_MIRROR, ORVTA_MIRROR,
                                                 ORVTA_MIRROR)},
       {std::make_shared<CTextureAddressSetting>(ORVTA_CLAMP, ORVTA_CLAMP,
                                                 ORVTA_CLAMP),
        std::make_shared<CTextureThresholdSetting>(ORVTT_GREATER_EQUAL)},
       {std::make_shared<CTextureAddressSetting>(
           ORVTA_BORDER, ORVTA_BORDER, ORVTA_BORDER,
           SColor128Bit{1.0f, 0.5f, 0.0f, 1.0f})},
       {"Address 3 3 3 (1 0.5 0 1)", "Threshold 3"}},
      {"the inherited setup beats the texture's",
       {std::make_shared<CSRGBTextureSetting>(false)},
       {std::make_shared<CSRGBTextureSetting>(true)},
       {},
       {"SRGB 1"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    // A new tree for each case, so that no setting is carried over from the one before.
    CSamplerTree tree;
    {
      CUpdateScope scope;
      // Clones are handed over because the table's shared pointers keep the originals.
      for (const auto &setting : c.Texture)
        tree.m_pTextureSetup->SetSetting(setting->Clone());
      for (const auto &setting : c.Inherited)
        tree.m_pInheritedSetup->SetSetting(setting->Clone());
      for (const auto &setting : c.Sampler)
        tree.m_pSamplerSetup->SetSetting(setting->Clone());
    }
    CSamplerContext *sampler = tree.Sampler();
    // RaiseState returns the state reached. The settings are collected only once the sampler is
    // compiled, hence the assertion.
    ASSERT_EQ(sampler->RaiseState(ORVCS_COMPILED), ORVCS_COMPILED);
    std::vector<CBatchSetting *> settings;
    // A setting is overridden as a whole, by class. In the first case the sampler's "MipMap 0"
    // replaces the texture's mode 2, while the texture's interpolation has no rival and stays.
    sampler->CollectBatchSettings(settings);
    EXPECT_EQ(imagetest::DescribeSorted(settings), c.Effective);

    // Appends to what the caller has.
    sampler->CollectBatchSettings(settings);
    // The list isn't cleared and duplicates aren't removed: two effective settings give four
    // entries after the second call.
    EXPECT_EQ(settings.size(), 2 * c.Effective.size());
  }
}

TEST(SamplerSettings, WithoutSetupsNothingIsCollected) {
  CSamplerTree tree(false);
  CSamplerContext *sampler = tree.Sampler();
  // Neither the texture nor the sampler has a setup here, and as both bindings are optional the
  // compile still succeeds.
  ASSERT_EQ(sampler->RaiseState(ORVCS_COMPILED), ORVCS_COMPILED);
  std::vector<CBatchSetting *> settings;
  sampler->CollectBatchSettings(settings);
  EXPECT_TRUE(settings.empty());
}

TEST(SamplerSettings, OnlySamplerSettingsLetTheSamplerCompile) {
  // The values index the setups array below, so both must keep the same order.
  enum EWhere { Nowhere, SamplersSetup, TexturesSetup, InheritedSetup };
  const struct {
    const char *Name;
    EWhere Culling;
    bool Compiles;
  } cases[] = {{"sampler settings only", Nowhere, true},
               {"culling in the sampler's setup", SamplersSetup, false},
               {"culling in the texture's setup", TexturesSetup, false},
               {"culling in an inherited setup", InheritedSetup, false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    CSamplerTree tree;
    {
      CUpdateScope scope;
      tree.m_pSamplerSetup->SetSetting(new CTextureInterpolationSetting());
      tree.m_pTextureSetup->SetSetting(new CTextureAddressSetting());
      // Entry 0 stands for Nowhere and is null, which is why the test below comes before the array
      // is used.
      CBatchSetup *const setups[] = {nullptr, tree.m_pSamplerSetup,
                                     tree.m_pTextureSetup,
                                     tree.m_pInheritedSetup};
      if (c.Culling != Nowhere)
        setups[c.Culling]->SetSetting(new CCullingSetting());
    }
    CSamplerContext *sampler = tree.Sampler();
    if (c.Compiles) {
      EXPECT_EQ(sampler->RaiseState(ORVCS_COMPILED), ORVCS_COMPILED);
    } else {
      // One culling setting is enough to stop the compile, wherever it sits: the check covers the
      // texture's setup and the inherited link, not just the sampler's own setup.
      EXPECT_THROW(sampler->RaiseState(ORVCS_COMPILED), CCausalException);
      // After the exception the sampler must stay below compiled, so that it can't pass for
      // usable.
      EXPECT_LT(sampler->GetState(), ORVCS_COMPILED);
    }
  }
}

} // namespace
