// MaterialTest.cpp: a material's reflectance and emission children, its
// texture pipeline, and storing materials in a material collection.
#include "library/Material.h"

#include "tests/library/support/TreeDump.h"
#include "tests/support/ContextTree.h"

#include "image/TexturePipeline.h"

#include "framework/Constant.h"
#include "framework/PathInstantiator.h"
#include "framework/PlainParentComponent.h"
#include "framework/UpdateManager.h"

#include "foundation/VectorValue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using librarytest::ReferencePath;
using testsupport::ChildNames;

namespace {

using Names = std::vector<std::string>;

// Builds materials and material collections and compares the resulting trees with expected child
// names, constant values and stored reference paths. MaterialRows supplies the colour cases,
// BuildMaterial turns a row into a material, and the small readers below turn its children into
// lists that compare as a whole. References are checked as stored text, so their targets need not
// exist in the test's tree. Tests that build components open a CUpdateScope first, so that it
// outlives them.
const char *const kDiffuseRadiance =
    "Parent/Parent/Light/LightSource/SupportedBRDF/Diffuse/Integrator/"
    "OutgoingRadiance";
const char *const kSpecularRadiance =
    "Parent/Parent/Light/LightSource/SupportedBRDF/TorranceSparrow/"
    "Integrator/OutgoingRadiance";

// One case: the colours given to a material and the tree expected from them. Children must be in
// name order, because it is compared element by element with ChildNames.
struct SMaterialRow {
  const char *Name;
  SColor128Bit Diffuse, Specular, Emitted;
  Names Children;
  // The number of reflecting terms, diffuse and specular. It is also the number at the end of the
  // combiner's path, and each term gives the combiner one Factor and one Radiance reference.
  std::uint32_t Terms;
  // The combiner's references: "name=stored path".
  Names Combiner;
  // The path stored in "OutgoingRadiance": the combiner's result, or the sum with the emitted
  // light if there is emission.
  std::string Outgoing;
};

constexpr SColor128Bit kBlack{0.0f, 0.0f, 0.0f, 1.0f};
constexpr SColor128Bit kGrey{0.5f, 0.5f, 0.5f, 1.0f};
// The alpha of 0.5 differs from the other colours' 1, so it would show up if it reached a constant
// that should not hold it.
constexpr SColor128Bit kRed{0.25f, 0.0f, 0.0f, 0.5f};

const Names kDiffuseNames{"DiffuseAlbedo", "DiffuseAlbedoFactor"};
// A specular term needs four children: one constant holds colour and power together, a split node
// separates them, and the two remaining names refer to its outputs.
const Names kSpecularNames{"CosineLobePower", "SpecularAlbedo",
                           "SpecularAlbedoAndPower",
                           "SplitSpecularAlbedoAndPower"};

// Joins the groups and puts them in name order. Base and diffuse names give CombineBRDF,
// DiffuseAlbedo, DiffuseAlbedoFactor, OutgoingRadiance. Duplicates would be kept.
Names Sorted(std::initializer_list<Names> parts) {
  Names all;
  for (const Names &p : parts)
    all.insert(all.end(), p.begin(), p.end());
  std::sort(all.begin(), all.end());
  return all;
}

// The rows of the colour table; the end-to-end test builds them too.
std::vector<SMaterialRow> MaterialRows() {
  const Names base{"CombineBRDF", "OutgoingRadiance"};
  const Names emission{"AddEmittedRadiance", "EmittedRadiance"};
  // One "Parent" leads from a reference to the material that holds it. The combiner's references
  // lie one level deeper, so theirs begin with two.
  const std::string combined = "Parent/CombineBRDF/CombinedRadiance";
  // The order matters: a test below takes row 7, "emission", by its index, so new rows belong at
  // the end. A colour counts by its level, not by its single channels: -0.5 + 0.25 + 0.25 is
  // exactly 0 and gives no diffuse term. Without any term the combiner is still there, with the
  // number 0 and no references.
  return {
      {"black", kBlack, kBlack, kBlack, Sorted({base}), 0, {}, combined},
      {"transparent black",
       {0, 0, 0, 0},
       {0, 0, 0, 0},
       {0, 0, 0, 0},
       Sorted({base}),
       0,
       {},
       combined},
      {"alpha alone is black",
       {0, 0, 0, 7},
       {0, 0, 0, 7},
       {0, 0, 0, 7},
       Sorted({base}),
       0,
       {},
       combined},
      {"levels summing to zero",
       {-0.5f, 0.25f, 0.25f, 1},
       kBlack,
       kBlack,
       Sorted({base}),
       0,
       {},
       combined},
      {"diffuse only",
       kGrey,
       kBlack,
       kBlack,
       Sorted({base, kDiffuseNames}),
       1,
       {"Factor0=Parent/Parent/DiffuseAlbedo",
        std::string("Radiance0=") + kDiffuseRadiance},
       combined},
      {"specular only",
       kBlack,
       kGrey,
       kBlack,
       Sorted({base, kSpecularNames}),
       1,
       {"Factor0=Parent/Parent/SpecularAlbedo",
        std::string("Radiance0=") + kSpecularRadiance},
       combined},
      {"diffuse and specular",
       kGrey,
       kRed,
       kBlack,
       Sorted({base, kDiffuseNames, kSpecularNames}),
       2,
       {"Factor0=Parent/Parent/DiffuseAlbedo",
        "Factor1=Parent/Parent/SpecularAlbedo",
        std::string("Radiance0=") + kDiffuseRadiance,
        std::string("Radiance1=") + kSpecularRadiance},
       combined},
      {"emission",
       kGrey,
       kRed,
       kRed,
       Sorted({base, kDiffuseNames, kSpecularNames, emission}),
       2,
       {"Factor0=Parent/Parent/DiffuseAlbedo",
        "Factor1=Parent/Parent/SpecularAlbedo",
        std::string("Radiance0=") + kDiffuseRadiance,
        std::string("Radiance1=") + kSpecularRadiance},
       "Parent/AddEmittedRadiance/OutRadiance"},
      {"emission alone",
       kBlack,
       kBlack,
       kRed,
       Sorted({base, emission}),
       0,
       {},
       "Parent/AddEmittedRadiance/OutRadiance"},
  };
}

// The power of 12 is the same for all rows and comes back as the fourth component of
// "SpecularAlbedoAndPower". Emission takes the combiner's output as one of its two inputs, so the
// reflectance is built first.
std::unique_ptr<CMaterial> BuildMaterial(const SMaterialRow &row,
                                         const std::string &name) {
  auto material = std::make_unique<CMaterial>(name);
  material->BuildReflectance(row.Diffuse, row.Specular, 12.0f);
  material->BuildEmission(row.Emitted);
  return material;
}

// Lists each child of the combiner, so a surplus reference fails the comparison as well as a
// missing or wrong one.
Names CombinerReferences(const CPathInstantiator &combiner) {
  Names lines;
  for (const std::string &name : ChildNames(combiner))
    lines.push_back(name + "=" + ReferencePath(combiner, name));
  return lines;
}

// Gives null both for a missing child and for a constant of another value type, so V also checks
// the type: a vector of 3 is not found as one of 4. The pointer refers into the constant and is
// valid as long as the material lives.
template <class V>
const V *ConstantValue(const CParentComponent &parent, const char *name) {
  const auto *constant =
      dynamic_cast<const CConstant<V> *>(FindChild(&parent, name));
  return constant ? &constant->GetCurrentValue() : nullptr;
}

TEST(Material, ColoursGiveTheirTermsAndOutgoingRadiance) {
  CUpdateScope scope;
  for (const SMaterialRow &row : MaterialRows()) {
    SCOPED_TRACE(row.Name);
    const auto material = BuildMaterial(row, "Material");
    EXPECT_EQ(material->GetPath().ToString(),
              "/Definition/Model/MaterialShader");
    EXPECT_EQ(ChildNames(*material), row.Children);
    const auto *combiner = dynamic_cast<const CPathInstantiator *>(
        FindChild(material.get(), "CombineBRDF"));
    // The lines below dereference the combiner, so a missing one ends the whole test and the
    // remaining rows are not run.
    ASSERT_NE(combiner, nullptr);
    // For "diffuse and specular" the path ends in RadianceCombiner2, for "black" in
    // RadianceCombiner0.
    EXPECT_EQ(combiner->GetPath().ToString(),
              "/Definition/ShaderLibrary/RadianceCombiner/RadianceCombiner" +
                  std::to_string(row.Terms));
    EXPECT_EQ(CombinerReferences(*combiner), row.Combiner);
    EXPECT_EQ(ReferencePath(*material, "OutgoingRadiance"), row.Outgoing);
  }
}

using Floats = std::vector<float>;

// Copies the components into a vector, which the test framework can compare and print element by
// element.
template <std::uint32_t N> Floats Components(const CVectorValue<N, 4> &v) {
  Floats components;
  for (std::uint32_t i = 0; i < N; ++i)
    components.push_back(v[i]);
  return components;
}

// Uses the row with both terms and emission, so every kind of constant is present. The values
// compare exactly because 0.25, 0.5, 1 and 12 have exact binary forms.
TEST(Material, ConstantsHoldTheColoursAndSplitRefersToThem) {
  CUpdateScope scope;
  const SMaterialRow row = MaterialRows()[7]; // "emission"
  const auto material = BuildMaterial(row, "Material");
  const auto *diffuse =
      ConstantValue<CVectorValue<4, 4>>(*material, "DiffuseAlbedoFactor");
  ASSERT_NE(diffuse, nullptr);
  EXPECT_EQ(Components(*diffuse), (Floats{0.5f, 0.5f, 0.5f, 1.0f}));
  const auto *specular =
      ConstantValue<CVectorValue<4, 4>>(*material, "SpecularAlbedoAndPower");
  ASSERT_NE(specular, nullptr);
  // The power has taken the place of kRed's alpha of 0.5.
  EXPECT_EQ(Components(*specular), (Floats{0.25f, 0.0f, 0.0f, 12.0f}));
  const auto *emitted =
      ConstantValue<CVectorValue<3, 4>>(*material, "EmittedRadiance");
  ASSERT_NE(emitted, nullptr);
  // The emitted colour is kept as three components, without alpha.
  EXPECT_EQ(Components(*emitted), (Floats{0.25f, 0.0f, 0.0f}));
  EXPECT_EQ(ReferencePath(*material, "DiffuseAlbedo"),
            "Parent/DiffuseAlbedoFactor");
  EXPECT_EQ(ReferencePath(*material, "SpecularAlbedo"),
            "Parent/SplitSpecularAlbedoAndPower/OutColor");
  EXPECT_EQ(ReferencePath(*material, "CosineLobePower"),
            "Parent/SplitSpecularAlbedoAndPower/OutAlpha");
  EXPECT_EQ(ReferencePath(*material, "SplitSpecularAlbedoAndPower/RGBAColor"),
            "Parent/Parent/SpecularAlbedoAndPower");
  // The sum's first input is the combiner's result and the second the constant, so reflected and
  // emitted light are both in the outgoing radiance.
  EXPECT_EQ(ReferencePath(*material, "AddEmittedRadiance/Radiance1"),
            "Parent/Parent/CombineBRDF/CombinedRadiance");
  EXPECT_EQ(ReferencePath(*material, "AddEmittedRadiance/Radiance2"),
            "Parent/Parent/EmittedRadiance");
}

// The expected values repeat the arithmetic, a sum from left to right times 0.33333334f, because
// exact equality depends on the same rounding; dividing by 3 could differ in the last bit. Alpha
// has no influence, whether 0, 1 or 9. A red of 1e-30 gives about 3.3e-31, still far above the
// smallest float.
TEST(Material, ColourLevelIsTheSinglePrecisionMeanOfRedGreenBlue) {
  EXPECT_EQ(GetColorLevel({0.0f, 0.0f, 0.0f, 1.0f}), 0.0f);
  EXPECT_EQ(GetColorLevel({1.0f, 1.0f, 1.0f, 0.0f}), 3.0f * 0.33333334f);
  EXPECT_EQ(GetColorLevel({0.1f, 0.2f, 0.3f, 9.0f}),
            (0.1f + 0.2f + 0.3f) * 0.33333334f);
  // The tiniest positive colour still counts.
  EXPECT_GT(GetColorLevel({1e-30f, 0.0f, 0.0f, 0.0f}), 0.0f);
}

TEST(Material, TexturePipelineIsMadeOnceAndKept) {
  CUpdateScope scope;
  CMaterial material("Material");
  CTexturePipeline *pipeline = material.GetTexturePipeline();
  ASSERT_NE(pipeline, nullptr);
  EXPECT_EQ(pipeline->GetName(), "TexturePipeline");
  // A second call finds the first pipeline again, so the material keeps a single child of that
  // name.
  EXPECT_EQ(material.GetTexturePipeline(), pipeline);
  EXPECT_EQ(ChildNames(material), Names{"TexturePipeline"});

  // A child of the same name but another class blocks the pipeline: the result is null, so callers
  // must check it.
  CMaterial other("Other");
  other.AddChild(std::make_unique<CPlainParentComponent>("TexturePipeline"));
  EXPECT_EQ(other.GetTexturePipeline(), nullptr);
}

TEST(Material, ArchivesConstructDefaultNames) {
  CUpdateScope scope;
  const auto material = std::make_unique<CMaterial>();
  EXPECT_EQ(material->GetName(), "Material");
  EXPECT_EQ(material->GetPath().ToString(), "/Definition/Model/MaterialShader");
  EXPECT_TRUE(material->GetChildren().empty());
  // Without a count the collection has no "Material" folder, unlike one constructed with a count.
  const auto collection = std::make_unique<CMaterialCollection>();
  EXPECT_EQ(collection->GetName(), "MaterialCollection");
  EXPECT_EQ(collection->GetElementCount(), 0u);
  EXPECT_TRUE(collection->GetChildren().empty());
}

// The count creates the folder and one binding per index. The bindings are not children: the
// folder is the one child until a material is set.
TEST(MaterialCollection, ElementsBindResolvedMaterials) {
  CUpdateScope scope;
  CMaterialCollection collection(2, "Materials");
  EXPECT_EQ(ChildNames(collection), Names{"Material"});
  ASSERT_EQ(collection.GetElementCount(), 2u);
  for (std::uint32_t i = 0; i < 2; ++i) {
    const CContextBinding *binding = collection.GetEntryBinding(i);
    EXPECT_EQ(binding->GetName(), "Material" + std::to_string(i));
    EXPECT_FALSE(binding->IsOptional());
    EXPECT_EQ(binding->GetRequiredState(), ORVCS_RESOLVED);
    EXPECT_EQ(binding->DescribeType(), "class CContext (class CMaterial)");
  }
}

TEST(MaterialCollection, SetMaterialStoresOrRefusesAndDeletes) {
  CUpdateScope scope;
  // WithFolder selects the constructor, as the one with a count makes the folder. Stored is the
  // expected return value of SetMaterial.
  struct SCase {
    const char *Name;
    bool WithFolder;
    std::uint32_t Index;
    bool GiveMaterial;
    bool Stored;
  };
  // With a count of 3, index 2 is the last valid one and 3 the first refused. 0xFFFFFFFF would
  // pass a check of index + 1 against the count, since the sum wraps to 0 in 32 bits.
  const SCase cases[] = {
      {"index 0", true, 0, true, true},
      {"last index", true, 2, true, true},
      {"index = count", true, 3, true, false},
      {"far index", true, 0xFFFFFFFFu, true, false},
      {"no material", true, 0, false, false},
      {"no folder", false, 0, true, false},
  };
  for (const SCase &c : cases) {
    SCOPED_TRACE(c.Name);
    auto collection =
        c.WithFolder ? std::make_unique<CMaterialCollection>(3, "Materials")
                     : std::make_unique<CMaterialCollection>("Materials");
    // Gives this collection three entries too, so that index 0 is valid and the missing folder is
    // the one reason to refuse.
    if (!c.WithFolder)
      collection->SetCount(3);
    // A refused material is deleted: LeakSanitizer sees no leak.
    EXPECT_EQ(collection->SetMaterial(
                  c.Index, c.GiveMaterial ? std::make_unique<CMaterial>("Wood")
                                          : nullptr),
              c.Stored);
    const std::string reference = "Material" + std::to_string(c.Index);
    // Storing does two things: the material goes into the folder under its own name, and a
    // reference named after the index is added beside the folder.
    if (c.Stored) {
      EXPECT_EQ(ChildNames(*collection), (Names{"Material", reference}));
      EXPECT_EQ(ReferencePath(*collection, reference), "Parent/Material/Wood");
      const auto *folder = static_cast<const CParentComponent *>(
          FindChild(collection.get(), "Material"));
      EXPECT_NE(dynamic_cast<CMaterial *>(FindChild(folder, "Wood")), nullptr);
    } else {
      // A refusal leaves no trace: no reference is added and the folder, if there is one, stays
      // empty.
      EXPECT_EQ(ChildNames(*collection),
                c.WithFolder ? Names{"Material"} : Names{});
      if (c.WithFolder) {
        EXPECT_TRUE(ChildNames(*static_cast<CParentComponent *>(
                                   FindChild(collection.get(), "Material")))
                        .empty());
      }
    }
  }
}

// Indices and names are replaced independently. Setting index 0 again redirects its reference to
// Stone, while Wood stays in the folder.
TEST(MaterialCollection, ReusedIndicesAndNamesReplace) {
  CUpdateScope scope;
  CMaterialCollection collection(2, "Materials");
  auto &folder =
      *static_cast<CParentComponent *>(FindChild(&collection, "Material"));
  ASSERT_TRUE(collection.SetMaterial(0, std::make_unique<CMaterial>("Wood")));
  ASSERT_TRUE(collection.SetMaterial(0, std::make_unique<CMaterial>("Stone")));
  EXPECT_EQ(ReferencePath(collection, "Material0"), "Parent/Material/Stone");
  // Wood was added first, so the list is in name order and not in order of insertion.
  EXPECT_EQ(ChildNames(folder), (Names{"Stone", "Wood"}));

  // A material of an existing name replaces that material.
  CMaterial *wood = static_cast<CMaterial *>(FindChild(&folder, "Wood"));
  // Allocated while the old Wood still exists, so the two addresses must differ and the comparison
  // below is meaningful.
  auto replacement = std::make_unique<CMaterial>("Wood");
  CMaterial *second = replacement.get();
  ASSERT_TRUE(collection.SetMaterial(1, std::move(replacement)));
  EXPECT_EQ(FindChild(&folder, "Wood"), second);
  // After the replacement wood serves as an address to compare and must not be dereferenced.
  EXPECT_NE(static_cast<CComponent *>(second), wood);
  EXPECT_EQ(ChildNames(folder), (Names{"Stone", "Wood"}));
  EXPECT_EQ(ReferencePath(collection, "Material1"), "Parent/Material/Wood");
}

} // namespace
