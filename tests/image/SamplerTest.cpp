// SamplerTest.cpp: the sampler's construction, bindings and archive form,
// the sampler data component, and the sampler settings that the texture's
// and the sampler's own setups give.
#include "image/Sampler.h"

#include "render/BatchSetup.h"

#include "framework/ComponentArchive.h"
#include "framework/PersistentContextPath.h"
#include "framework/PlainParentComponent.h"
#include "framework/Root.h"
#include "framework/TypedBinding.h"
#include "framework/UpdateManager.h"

#include "foundation/CausalException.h"
#include "foundation/Type.h"

#include "tests/image/FakeSamplerSetting.h"

#include <boost/archive/binary_iarchive.hpp>
#include <boost/archive/binary_oarchive.hpp>
#include <boost/archive/polymorphic_xml_oarchive.hpp>

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> ChildNames(const CParentComponent &parent) {
  std::vector<std::string> names;
  for (const auto &child : parent.GetChildren())
    names.push_back(child.Name);
  return names;
}

std::unique_ptr<CComponent> CopyThroughBinary(const CComponent *component) {
  std::stringstream stream;
  {
    boost::archive::binary_oarchive archive(stream);
    RegisterAllTypes(archive);
    archive << component;
  }
  boost::archive::binary_iarchive archive(stream);
  RegisterAllTypes(archive);
  return std::unique_ptr<CComponent>(
      LoadComponentPointer(archive, "Component"));
}

std::string WriteXml(const CComponent *component) {
  std::stringstream stream;
  {
    boost::archive::polymorphic_xml_oarchive xml(stream);
    boost::archive::polymorphic_oarchive &archive = xml;
    RegisterAllTypes(archive);
    archive << boost::serialization::make_nvp("Component", component);
  }
  return stream.str();
}

CContext *ContextOf(CComponent *component) {
  return CPersistentContextPath(component).FindContext(true);
}

// A 2D texture without a device: it binds only its "SamplerSetup".
class CTestTextureContext : public C2DTextureBaseContext {};

class CTestTexture : public C2DTextureBase {
public:
  class CTestTextureTable : public CBindingTable {
  public:
    CTestTextureTable()
        : CBindingTable(nullptr),
          SamplerSetup("SamplerSetup", true, ORVCS_COMPILED, false) {
      AddBinding(&SamplerSetup);
    }
    CTypedBinding<CBatchSetupContext, CComponent> SamplerSetup;
  };

  explicit CTestTexture(const std::string &name) : C2DTextureBase(name) {}
  const CBindingTable &GetBindingTable() const override {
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
  EXPECT_NE(WriteXml(&sampler).find("\n\t</BaseType>\n\t<ForcedTexelType"),
            std::string::npos)
      << WriteXml(&sampler);

  std::unique_ptr<CComponent> copy = CopyThroughBinary(&sampler);
  auto *samplerCopy = dynamic_cast<CSampler *>(copy.get());
  ASSERT_NE(samplerCopy, nullptr);
  EXPECT_EQ(samplerCopy->GetName(), "Source");
  EXPECT_EQ(samplerCopy->ForcedTexelType, SVectorType(ORVST_FLOAT, 1));
  EXPECT_EQ(ChildNames(*samplerCopy), ChildNames(sampler));
  EXPECT_NE(
      dynamic_cast<CSamplerData *>(FindChild(samplerCopy, "SamplerData")),
      nullptr);

  // What loading starts from.
  const CSampler loaded;
  EXPECT_EQ(loaded.GetName(), "Sampler");
  EXPECT_EQ(loaded.ForcedTexelType,
            SVectorType(ORVST_UNSIGNED_CHAR_NORMALIZED, 4));
  EXPECT_EQ(ChildNames(loaded), (std::vector<std::string>{"SamplerData"}));
}

// "/Scene/Texture" with the setup "SamplerSetup", and "/Scene/Sampler" over
// it with a setup "SamplerSetup" of its own.
class CSamplerTree {
public:
  CSamplerTree() : m_root("Root") {
    CUpdateScope scope;
    auto scene = std::make_unique<CPlainParentComponent>("Scene");
    auto texture = std::make_unique<CTestTexture>("Texture");
    m_pTextureSetup = AddSetup(*texture);
    scene->AddChild(std::move(texture));
    auto sampler = std::make_unique<CSampler>(
        "Sampler", CComponentPath("Parent/Texture"), SVectorType(0, 0));
    m_pSamplerSetup = AddSetup(*sampler);
    m_pSampler = sampler.get();
    scene->AddChild(std::move(sampler));
    m_root.AddChild(std::move(scene));
  }

  static CBatchSetup *AddSetup(CParentComponent &parent) {
    auto setup = std::make_unique<CBatchSetup>("SamplerSetup");
    CBatchSetup *raw = setup.get();
    parent.AddChild(std::move(setup));
    return raw;
  }

  CSamplerContext *Sampler() {
    return dynamic_cast<CSamplerContext *>(ContextOf(m_pSampler));
  }

  CRoot m_root;
  CSampler *m_pSampler = nullptr;
  CBatchSetup *m_pTextureSetup = nullptr;
  CBatchSetup *m_pSamplerSetup = nullptr;
};

TEST(SamplerSettings, TheSamplersOwnSetupOverridesTheTextures) {
  CSamplerTree tree;
  {
    CUpdateScope scope;
    tree.m_pTextureSetup->SetSetting(new CFakeInterpolationSetting(1));
    tree.m_pTextureSetup->SetSetting(new CFakeAddressSetting(2));
    tree.m_pSamplerSetup->SetSetting(new CFakeInterpolationSetting(3));
  }
  CSamplerContext *sampler = tree.Sampler();
  ASSERT_EQ(sampler->RaiseState(ORVCS_COMPILED), ORVCS_COMPILED);

  std::vector<CBatchSetting *> settings;
  sampler->CollectBatchSettings(settings);
  ASSERT_EQ(settings.size(), 2u);
  int interpolation = 0, address = 0;
  for (const CBatchSetting *setting : settings) {
    if (auto *i = dynamic_cast<const CFakeInterpolationSetting *>(setting))
      interpolation = i->Tag;
    if (auto *a = dynamic_cast<const CFakeAddressSetting *>(setting))
      address = a->Tag;
  }
  EXPECT_EQ(interpolation, 3);
  EXPECT_EQ(address, 2);

  // Appends to what the caller has.
  sampler->CollectBatchSettings(settings);
  EXPECT_EQ(settings.size(), 4u);
}

TEST(SamplerSettings, OnlySamplerSettingsLetTheSamplerCompile) {
  enum EWhere { Nowhere, SamplersSetup, TexturesSetup };
  const struct {
    const char *Name;
    EWhere Culling;
    bool Compiles;
  } cases[] = {{"sampler settings only", Nowhere, true},
               {"culling in the sampler's setup", SamplersSetup, false},
               {"culling in the texture's setup", TexturesSetup, false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    CSamplerTree tree;
    {
      CUpdateScope scope;
      tree.m_pSamplerSetup->SetSetting(new CFakeInterpolationSetting(1));
      tree.m_pTextureSetup->SetSetting(new CFakeAddressSetting(1));
      if (c.Culling != Nowhere)
        (c.Culling == TexturesSetup ? tree.m_pTextureSetup
                                    : tree.m_pSamplerSetup)
            ->SetSetting(new CCullingSetting());
    }
    CSamplerContext *sampler = tree.Sampler();
    if (c.Compiles) {
      EXPECT_EQ(sampler->RaiseState(ORVCS_COMPILED), ORVCS_COMPILED);
    } else {
      EXPECT_THROW(sampler->RaiseState(ORVCS_COMPILED), CCausalException);
      EXPECT_LT(sampler->GetState(), ORVCS_COMPILED);
    }
  }
}

} // namespace
