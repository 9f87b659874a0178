// ScatteringIntegratorTest.cpp: the integrator instance that the scattering
// setup builds for every technique and option, and the integrator in the
// participating medium's chain, on components alone.
#include "tests/library/support/TreeDump.h"
#include "tests/support/ContextTree.h"
#include "tests/support/LogCapture.h"

#include "library/ParticipatingMedia.h"
#include "library/ScatteringIntegrator.h"

#include "image/RenderTarget.h"
#include "image/TextureSize.h"

#include "framework/PathInstantiator.h"
#include "framework/Reference.h"

#include "foundation/TextFormat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

using librarytest::ReferencePath;
using testsupport::ChildNames;

namespace {

// Width and height differ, so a setup that swaps them fails the Resolution test in ActualMaps. The
// same constant goes into SetUpRow and into both the expected and the actual texts.
const SSize kMapSize{512, 256};
const char *const kLightPath = "/World/DefaultRoom/DirectionalLight";
const std::string kDefinitions = "/Definition/ParticipatingMedia/";

// The definition each technique 0 to 8 names, for a non-rectified map
// unsplit and split, then a rectified map unsplit and split; "%s" is the
// six-moment layout, "3_3" at 10 bits, else "2_4".
const std::array<std::array<const char *, 4>, 9> kDefinitionTable = {{
    {"NoSingleScatteringIntegrator", "NoSingleScatteringIntegrator",
     "NoSingleScatteringIntegrator", "NoSingleScatteringIntegrator"},
    {"SingleScatteringIntegratorNoOcclusion",
     "SingleScatteringIntegratorNoOcclusion",
     "SingleScatteringIntegratorNoOcclusion",
     "SingleScatteringIntegratorNoOcclusion"},
    {"SingleScatteringIntegratorRayMarching",
     "SingleScatteringIntegratorRayMarching",
     "SingleScatteringIntegratorRayMarching",
     "SingleScatteringIntegratorRayMarching"},
    {"SingleScatteringIntegratorPrefilteredConvolution8NonLinear",
     "SingleScatteringIntegratorPrefilteredConvolution8NonLinear",
     "SingleScatteringIntegratorPrefilteredConvolution8Linear",
     "SingleScatteringIntegratorPrefilteredConvolution8Linear"},
    {"SingleScatteringIntegratorPrefilteredConvolution16NonLinear",
     "SingleScatteringIntegratorPrefilteredConvolution16NonLinear",
     "SingleScatteringIntegratorPrefilteredConvolution16Linear",
     "SingleScatteringIntegratorPrefilteredConvolution16Linear"},
    // Without rectification never split.
    {"SingleScatteringIntegratorPrefiltered4MomentsNonLinear",
     "SingleScatteringIntegratorPrefiltered4MomentsNonLinear",
     "SingleScatteringIntegratorPrefiltered4MomentsLinear",
     "SingleScatteringIntegratorPrefiltered4MomentsLinearSplit"},
    // Rectified as technique 5.
    {"SingleScatteringIntegratorPrefiltered4MomentsFilteredNonLinear",
     "SingleScatteringIntegratorPrefiltered4MomentsFilteredNonLinearSplit",
     "SingleScatteringIntegratorPrefiltered4MomentsLinear",
     "SingleScatteringIntegratorPrefiltered4MomentsLinearSplit"},
    // Rectified six moments read depth: no split.
    {"SingleScatteringIntegratorPrefiltered%sMomentsNonLinear",
     "SingleScatteringIntegratorPrefiltered%sMomentsNonLinear",
     "SingleScatteringIntegratorPrefiltered%sMomentsLinear",
     "SingleScatteringIntegratorPrefiltered%sMomentsLinear"},
    // Rectified: the four moments the shadow map holds, as technique 6.
    {"SingleScatteringIntegratorPrefiltered%sMomentsFilteredNonLinear",
     "SingleScatteringIntegratorPrefiltered%sMomentsFilteredNonLinearSplit",
     "SingleScatteringIntegratorPrefiltered4MomentsLinear",
     "SingleScatteringIntegratorPrefiltered4MomentsLinearSplit"},
}};
// ExpectedDefinition indexes the table with the technique code itself. A new technique without a
// row stops the build here instead of reading past the end of the table.
static_assert(std::tuple_size_v<decltype(kDefinitionTable)> == ORVSIT_COUNT,
              "one expected row per scattering technique");

// Element types by precision 0 to 4 of the convolution terms, the four
// moments and the six moments.
const std::array<std::array<std::uint32_t, 3>, 5> kPrecisionTypes = {{
    {ORVST_UNSIGNED_CHAR_NORMALIZED, ORVST_UNSIGNED_CHAR_NORMALIZED,
     ORVST_UNSIGNED_CHAR_NORMALIZED},
    {ORVST_UNSIGNED_CHAR_NORMALIZED, ORVST_UNSIGNED_SHORT_NORMALIZED,
     ORVST_UNSIGNED_INT_10BIT_NORMALIZED},
    {ORVST_UNSIGNED_SHORT_NORMALIZED, ORVST_UNSIGNED_SHORT_NORMALIZED,
     ORVST_UNSIGNED_SHORT_NORMALIZED},
    {ORVST_FLOAT, ORVST_FLOAT, ORVST_FLOAT},
    {ORVST_UNSIGNED_CHAR_NORMALIZED, ORVST_UNSIGNED_SHORT_NORMALIZED,
     ORVST_UNSIGNED_INT_10BIT_NORMALIZED},
}};

// One combination of setup arguments. The codes are plain integers so that a row can also hold
// values outside the enumerations, such as technique -1. Rows are written as brace lists, so the
// order of the fields matters: {7, 1, false, false, 1} is technique 7 at precision 1, neither
// linear nor split, with one sample.
struct SRow {
  std::int32_t Technique;
  // Index into kPrecisionTypes, so it has to stay within 0 to 4. Unlike the technique, it is not
  // range-checked by the helpers.
  std::int32_t Precision;
  // True for a rectified map, which selects the right half of a row in kDefinitionTable.
  bool Linear;
  bool Split;
  // Ends up in the name of the depth that the instance refers to: 4 gives "PerspectiveDepth4".
  std::uint32_t Samples;
};

// Lets GoogleTest print a row readably in its failure traces. The row {7, 1, true, false, 4}
// becomes "technique 7, precision 1, linear, 4 samples"; a false flag leaves no text.
std::ostream &operator<<(std::ostream &stream, const SRow &r) {
  return stream << "technique " << r.Technique << ", precision " << r.Precision
                << (r.Linear ? ", linear" : "") << (r.Split ? ", split" : "")
                << ", " << r.Samples << " samples";
}

// Looks up the definition name for a row. For {8, 1, false, true, 1} the column is 0 + 1 = 1,
// which holds the filtered, non-linear, split name with "%s". Precision 1 stores six moments at 10
// bits, so the placeholder becomes "3_3".
std::string ExpectedDefinition(const SRow &r) {
  // Codes without a row are mapped to the disabled technique before the table is indexed, which is
  // also the result the setup has to show for them.
  const std::int32_t technique =
      r.Technique >= ORVSIT_DISABLED && r.Technique < ORVSIT_COUNT
          ? r.Technique
          : ORVSIT_DISABLED;
  // Linear counts 2 and split counts 1, matching the column order of the table: a linear row
  // without split reads column 2.
  const char *name =
      kDefinitionTable[technique][(r.Linear ? 2 : 0) + (r.Split ? 1 : 0)];
  // The third column holds the six-moment type. It is the 10-bit one for precisions 1 and 4, so
  // just these two select the "3_3" layout.
  const bool tenBit =
      kPrecisionTypes[r.Precision][2] == ORVST_UNSIGNED_INT_10BIT_NORMALIZED;
  // The layout is passed for every name. Names without "%s" leave the argument unused and come out
  // unchanged.
  return FormatString(true, name, tenBit ? "3_3" : "2_4");
}

// "name element-type x channels, width x height, samples, access <- the
// stored path of "Workload" [+Size]" of a map.
std::string MapText(const std::string &name, SVectorType format,
                    const std::string &workload, bool size) {
  // The expected and the actual lists are both built here, so two maps are equal when their texts
  // are. Sample count and access are fixed text and the size is the constant, not values read from
  // a map; ActualMaps has to check those properties itself. The element type appears as its
  // numeric code.
  return FormatString(true, "%s %ux%u %ux%u x1 rw <- %s%s", name.c_str(),
                      unsigned{format.ScalarType}, unsigned{format.EntrySet},
                      kMapSize.Width, kMapSize.Height, workload.c_str(),
                      size ? " +Size" : "");
}

// The maps an integrator definition expects, read from its name: one
// generator per convolution map of four terms, one generator for all
// moment maps of counts[j] channels.
std::vector<std::string> ExpectedMaps(const std::string &definition,
                                      std::int32_t precision) {
  // The three entries are the element types for convolution terms, four moments and six moments,
  // in that order. The branches below pick types[0], types[1] or types[2] accordingly.
  const std::array<std::uint32_t, 3> &types = kPrecisionTypes[precision];
  // Stays empty when no branch matches, as for the disabled, no-occlusion and ray-marching
  // definitions. The function then returns no maps.
  std::vector<SVectorType> formats;
  bool convolution = false;
  // The searched fragments exclude one another: "Convolution8" does not occur in a name with
  // "Convolution16", and each moment layout has its own spelling. The order of the branches
  // therefore doesn't affect the result.
  if (definition.find("Convolution8") != std::string::npos) {
    // Four maps of four channels; the 16 variant below doubles the number of maps, not the
    // channels.
    formats.assign(4, SVectorType(types[0], 4));
    convolution = true;
  } else if (definition.find("Convolution16") != std::string::npos) {
    formats.assign(8, SVectorType(types[0], 4));
    convolution = true;
  } else if (definition.find("Prefiltered4Moments") != std::string::npos) {
    // The fragment ends before "Filtered", "Linear" and "Split", so all variants with four moments
    // share this single map.
    formats = {SVectorType(types[1], 4)};
  } else if (definition.find("Prefiltered2_4Moments") != std::string::npos) {
    // Six moments are spread over two maps, here as 2 + 4 channels and in the next branch as 3 +
    // 3.
    formats = {SVectorType(types[2], 2), SVectorType(types[2], 4)};
  } else if (definition.find("Prefiltered3_3Moments") != std::string::npos) {
    formats = {SVectorType(types[2], 3), SVectorType(types[2], 3)};
  }
  std::vector<std::string> maps;
  // The index gives each map its name and, for convolution, its own generator: map 2 reads from
  // "PrefixSumGenerator2". Moment maps all name the one generator without a number. Convolution
  // maps are also the ones expected to have a "Size" child.
  for (std::uint32_t i = 0; i < formats.size(); ++i)
    maps.push_back(MapText(
        FormatString(true, "PrefilteredShadowMap%u", i), formats[i],
        convolution
            ? FormatString(true, "Parent/Parent/PrefixSumGenerator%u/Workload",
                           i)
            : std::string("Parent/Parent/PrefixSumGenerator/Workload"),
        convolution));
  return maps;
}

// Describes the render targets among the instance's children in the order in which GetChildren
// lists them. The tests compare whole vectors, so a missing, surplus or reordered map fails as
// well as a wrong one.
std::vector<std::string> ActualMaps(const CParentComponent &instance) {
  std::vector<std::string> maps;
  for (const SChildEntry &entry : instance.GetChildren()) {
    // The references next to the maps are children too. The cast yields null for them and they are
    // skipped; the tests check them separately.
    const auto *map = dynamic_cast<const CSmart2DRenderTarget *>(entry.Child);
    if (!map)
      continue;
    // A "Size" child counts only if it is a C2DTextureSize. If it is absent or of another class,
    // the cast gives null and the text lacks "+Size".
    std::string text = MapText(entry.Name, map->TexelType.VectorType,
                               ReferencePath(*map, "Workload"),
                               dynamic_cast<const C2DTextureSize *>(
                                   FindChild(map, "Size")) != nullptr);
    // Covers what the text states as fixed: the size, one sample and read-write access. It also
    // requires a color texel type, no multisampling, no rendering support and a
    // "ReadWriteTextureData" child. The suffix occurs in no expected text, so a deviation fails
    // the comparison and shows up in its message.
    if (map->TexelType.Category != ORVTC_COLOR ||
        !(map->Resolution == kMapSize) || map->nSample != 1 ||
        map->Multisampled || map->SupportRendering || !map->SupportReadWrite ||
        !FindChild(map, "ReadWriteTextureData"))
      text += " (other texture)";
    maps.push_back(text);
  }
  return maps;
}

// The integrator as the demonstration makes it, with the caller's
// references.
std::unique_ptr<CScatteringIntegrator> NewIntegrator() {
  // The name matters once the integrator is in a medium: the chain test finds it by this name and
  // expects it in the path of "FinalWorkload".
  auto integrator = std::make_unique<CScatteringIntegrator>(
      "DirectionalLightScatteringIntegrator");
  // These two references belong to the caller. Moment-based instances point at them through
  // "Parent/Parent/...", and the setup has to keep them however often it runs.
  integrator->AddReferenceString("MomentBias", "/Engine/ScatteringMomentBias");
  integrator->AddReferenceString("OverestimationWeight",
                                 "/Engine/ScatteringOverestimationWeight");
  return integrator;
}

void SetUpRow(CScatteringIntegrator &integrator, const SRow &r) {
  // The casts carry the integers of the row over to the setup's parameter types, including codes
  // that name no technique. The light path and the map size are the same for all rows.
  SetupScatteringIntegrator(
      integrator, CComponentPath(kLightPath),
      static_cast<ORV_SCATTERING_INTEGRATION_TECHNIQUE>(r.Technique),
      static_cast<ORV_SCATTERING_SHADOW_MAP_BIT_DEPTH>(r.Precision), kMapSize,
      r.Linear, r.Split, r.Samples);
}

// Adds a reading position to the captured log, so that a test can ask after each setup what that
// setup has warned about.
class ScatteringIntegratorSetup : public testsupport::LogCaptureTest {
protected:
  // The warnings logged since the last call.
  std::vector<std::string> NewWarnings() {
    // The captured list keeps growing during a test. Reading starts at m_seen, so a warning is
    // returned by one call and not again by the next.
    const std::vector<std::string> all = Log().Messages();
    std::vector<std::string> fresh;
    for (std::size_t i = m_seen; i < all.size(); ++i)
      if (all[i].starts_with("* "))
        fresh.push_back(all[i]);
    // Moves past all messages, including those that are no warnings and were left out of the
    // result.
    m_seen = all.size();
    return fresh;
  }

private:
  // Counts messages of any kind, not warnings. It starts at zero for each test because GoogleTest
  // builds a new fixture object for each.
  std::size_t m_seen = 0;
};

} // namespace

// Every technique (and two unknown codes) with and without rectification
// and split, at every precision and 1 and 4 samples, set up over a
// convolution integrator of eight maps: the instance names the table's
// definition and holds exactly the maps, references and depth of the row.
TEST_F(ScatteringIntegratorSetup, TableOfTechniques) {
  // Technique 4 with rectification leaves eight float maps and a reference to "PerspectiveDepth8".
  // Anything of this that survives the second setup shows, since no row below has eight samples
  // and the child names are compared completely.
  const SRow previous{4, 3, true, true, 8};
  std::size_t rows = 0;
  // Every row of the table and one code without a row on each side.
  for (std::int32_t technique = ORVSIT_DISABLED - 1; technique <= ORVSIT_COUNT;
       ++technique)
    for (bool linear : {false, true})
      for (bool split : {false, true})
        for (std::int32_t precision = ORVSSMBD_8_BIT;
             precision <= ORVSSMBD_COUNT; ++precision)
          for (std::uint32_t samples : {1u, 4u}) {
            // The code one below the first technique and the one equal to ORVSIT_COUNT are part of
            // the loop and have no table row; ExpectedDefinition treats them as disabled.
            const SRow row{technique, precision, linear, split, samples};
            SCOPED_TRACE(::testing::PrintToString(row));
            ++rows;
            const std::unique_ptr<CScatteringIntegrator> integrator =
                NewIntegrator();
            // The order is the point of the test: the row has to replace an existing instance
            // rather than fill an empty integrator.
            SetUpRow(*integrator, previous);
            SetUpRow(*integrator, row);
            const bool unknown =
                technique < ORVSIT_DISABLED || technique >= ORVSIT_COUNT;
            // Covers both setups since the last call. The first uses a known technique and must be
            // silent, so an unknown row yields exactly one warning and a known row none.
            EXPECT_EQ(NewWarnings(),
                      unknown ? std::vector<std::string>{FormatString(
                                    true,
                                    "* Warning: Unknown scattering technique "
                                    "%d. Single scattering is disabled.",
                                    technique)}
                              : std::vector<std::string>{});

            // Only "DirectionalLight", "Integrator" and "Workload" are the
            // setup's; the caller's references stay.
            EXPECT_EQ(ChildNames(*integrator),
                      (std::vector<std::string>{
                          "DirectionalLight", "Integrator", "MomentBias",
                          "OverestimationWeight", "Workload"}));
            EXPECT_EQ(ReferencePath(*integrator, "DirectionalLight"),
                      kLightPath);
            // Reference paths start at the reference itself, so "Parent" is the integrator here.
            // The path names the child "Integrator" and not its definition, and thus holds for
            // every technique.
            EXPECT_EQ(ReferencePath(*integrator, "Workload"),
                      "Parent/Integrator/Workload");
            EXPECT_EQ(ReferencePath(*integrator, "MomentBias"),
                      "/Engine/ScatteringMomentBias");
            EXPECT_EQ(ReferencePath(*integrator, "OverestimationWeight"),
                      "/Engine/ScatteringOverestimationWeight");

            // The cast gives null both when the child is missing and when it has another class.
            // The assertion then ends the test before the pointer is used.
            const auto *instance = dynamic_cast<const CPathInstantiator *>(
                FindChild(integrator.get(), "Integrator"));
            ASSERT_NE(instance, nullptr);
            const std::string definition = ExpectedDefinition(row);
            EXPECT_EQ(instance->GetPath().ToString(),
                      kDefinitions + definition);
            EXPECT_TRUE(instance->GetPath().IsAbsolute());
            // The maps follow from the expected definition, so rectification and split affect them
            // only through the name. Technique 8 with a rectified map thereby expects one map of
            // four moments instead of two maps.
            const std::vector<std::string> maps =
                ExpectedMaps(definition, precision);
            EXPECT_EQ(ActualMaps(*instance), maps);

            std::vector<std::string> names;
            // The expected child names are put together from the number of maps, the moment
            // references and the two references that every instance has.
            for (std::uint32_t i = 0; i < maps.size(); ++i)
              names.push_back(FormatString(true, "PrefilteredShadowMap%u", i));
            const bool moments =
                definition.find("Moments") != std::string::npos;
            // Only moment definitions need the bias and the weight; for the others these names
            // must be absent from the instance.
            if (moments)
              names.insert(names.end(), {"MomentBias", "OverestimationWeight"});
            names.insert(names.end(), {"PerspectiveDepth", "SourceWorkload"});
            // The comparison is made in alphabetical order. An instance with one moment map gives
            // MomentBias, OverestimationWeight, PerspectiveDepth, PrefilteredShadowMap0,
            // SourceWorkload. Map indices stay below 8, so alphabetical and numerical order agree.
            std::sort(names.begin(), names.end());
            EXPECT_EQ(ChildNames(*instance), names);
            if (moments) {
              // Two steps up: the first "Parent" is the instance, the second the integrator that
              // holds the caller's references.
              EXPECT_EQ(ReferencePath(*instance, "MomentBias"),
                        "Parent/Parent/MomentBias");
              EXPECT_EQ(ReferencePath(*instance, "OverestimationWeight"),
                        "Parent/Parent/OverestimationWeight");
            }
            EXPECT_EQ(ReferencePath(*instance, "SourceWorkload"),
                      "Parent/Parent/SourceWorkload");
            // One step up, so the depth is looked for inside the instance, under a name chosen by
            // the sample count.
            EXPECT_EQ(ReferencePath(*instance, "PerspectiveDepth"),
                      FormatString(true, "Parent/PerspectiveDepth%u", samples));
          }
  // Guards against loops that silently run too few rows. Nine techniques and two unknown codes
  // give 11 * 2 * 2 * 2 = 88 rows for each precision.
  EXPECT_EQ(rows, (ORVSIT_COUNT + 2u) * 2u * 2u * (ORVSSMBD_COUNT + 1u) * 2u);
}

// The pinned rows of the table, spelt out.
TEST_F(ScatteringIntegratorSetup, EdgeCases) {
  // Holds the results as literals, so that a mistake in the table or in ExpectedMaps can't hide
  // behind the same mistake in the expectation. Only the text format of MapText is shared.
  struct SEdge {
    SRow Row;
    const char *Definition;
    std::vector<std::string> Maps;
  };
  const SVectorType tenBit3(ORVST_UNSIGNED_INT_10BIT_NORMALIZED, 3);
  const SVectorType unorm8x2(ORVST_UNSIGNED_CHAR_NORMALIZED, 2);
  const SVectorType unorm8x4(ORVST_UNSIGNED_CHAR_NORMALIZED, 4);
  const SVectorType unorm16x4(ORVST_UNSIGNED_SHORT_NORMALIZED, 4);
  // The generator that all moment maps share, in contrast to the numbered ones of the convolution
  // maps.
  const std::string one = "Parent/Parent/PrefixSumGenerator/Workload";
  const std::vector<SEdge> edges = {
      {{0, 1, false, false, 1}, "NoSingleScatteringIntegrator", {}},
      {{3, 1, false, false, 1},
       "SingleScatteringIntegratorPrefilteredConvolution8NonLinear",
       {MapText("PrefilteredShadowMap0", unorm8x4,
                "Parent/Parent/PrefixSumGenerator0/Workload", true),
        MapText("PrefilteredShadowMap1", unorm8x4,
                "Parent/Parent/PrefixSumGenerator1/Workload", true),
        MapText("PrefilteredShadowMap2", unorm8x4,
                "Parent/Parent/PrefixSumGenerator2/Workload", true),
        MapText("PrefilteredShadowMap3", unorm8x4,
                "Parent/Parent/PrefixSumGenerator3/Workload", true)}},
      {{6, 1, true, false, 1},
       "SingleScatteringIntegratorPrefiltered4MomentsLinear",
       {MapText("PrefilteredShadowMap0", unorm16x4, one, false)}},
      {{5, 1, false, true, 1},
       "SingleScatteringIntegratorPrefiltered4MomentsNonLinear",
       {MapText("PrefilteredShadowMap0", unorm16x4, one, false)}},
      {{6, 1, false, true, 1},
       "SingleScatteringIntegratorPrefiltered4MomentsFilteredNonLinearSplit",
       {MapText("PrefilteredShadowMap0", unorm16x4, one, false)}},
      {{7, 1, false, false, 1},
       "SingleScatteringIntegratorPrefiltered3_3MomentsNonLinear",
       {MapText("PrefilteredShadowMap0", tenBit3, one, false),
        MapText("PrefilteredShadowMap1", tenBit3, one, false)}},
      {{7, 0, false, false, 1},
       "SingleScatteringIntegratorPrefiltered2_4MomentsNonLinear",
       {MapText("PrefilteredShadowMap0", unorm8x2, one, false),
        MapText("PrefilteredShadowMap1", unorm8x4, one, false)}},
      {{7, 4, false, false, 1},
       "SingleScatteringIntegratorPrefiltered3_3MomentsNonLinear",
       {MapText("PrefilteredShadowMap0", tenBit3, one, false),
        MapText("PrefilteredShadowMap1", tenBit3, one, false)}},
      // Rectified six moments read depth: "Split" describes nothing.
      {{7, 1, true, true, 1},
       "SingleScatteringIntegratorPrefiltered3_3MomentsLinear",
       {MapText("PrefilteredShadowMap0", tenBit3, one, false),
        MapText("PrefilteredShadowMap1", tenBit3, one, false)}},
      // A rectified filtered six-moment map holds four moments.
      {{8, 1, true, true, 1},
       "SingleScatteringIntegratorPrefiltered4MomentsLinearSplit",
       {MapText("PrefilteredShadowMap0", unorm16x4, one, false)}},
  };
  for (const SEdge &edge : edges) {
    SCOPED_TRACE(::testing::PrintToString(edge.Row));
    // Each edge starts from a new integrator, so these cases show the setup on an empty one, while
    // the table test shows it as a replacement.
    const std::unique_ptr<CScatteringIntegrator> integrator = NewIntegrator();
    SetUpRow(*integrator, edge.Row);
    const auto *instance = dynamic_cast<const CPathInstantiator *>(
        FindChild(integrator.get(), "Integrator"));
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->GetPath().ToString(), kDefinitions + edge.Definition);
    EXPECT_EQ(ActualMaps(*instance), edge.Maps);
  }
  // One check after the loop is enough, because it returns the warnings of all edges and all of
  // them use known techniques.
  EXPECT_TRUE(NewWarnings().empty());
}

// Codes outside 0 to 8 disable the scattering with one warning per call;
// the next known code builds its integrator again.
TEST_F(ScatteringIntegratorSetup, UnknownTechniquesActAsDisabled) {
  const std::unique_ptr<CScatteringIntegrator> integrator = NewIntegrator();
  // Starts with two moment maps and the moment references in place, so that the first unknown code
  // has something to remove.
  SetUpRow(*integrator, {7, 1, false, false, 1});
  // The 9 comes twice, with another code in between, to show that the warning is repeated for each
  // call and not given once per code. The smallest 32-bit integer tests the far end of the range.
  for (std::int32_t technique :
       {9, -1, 9, std::numeric_limits<std::int32_t>::min()}) {
    SCOPED_TRACE(technique);
    SetUpRow(*integrator, {technique, 1, false, false, 1});
    EXPECT_EQ(NewWarnings(), (std::vector<std::string>{FormatString(
                                 true,
                                 "* Warning: Unknown scattering technique %d. "
                                 "Single scattering is disabled.",
                                 technique)}));
    const auto *instance = dynamic_cast<const CPathInstantiator *>(
        FindChild(integrator.get(), "Integrator"));
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->GetPath().ToString(),
              kDefinitions + "NoSingleScatteringIntegrator");
    // Nothing remains of the moment maps or of the bias and weight references.
    EXPECT_EQ(ChildNames(*instance),
              (std::vector<std::string>{"PerspectiveDepth", "SourceWorkload"}));
  }
  SetUpRow(*integrator, {2, 1, false, false, 1});
  EXPECT_TRUE(NewWarnings().empty());
  EXPECT_EQ(static_cast<const CPathInstantiator *>(
                FindChild(integrator.get(), "Integrator"))
                ->GetPath()
                .ToString(),
            kDefinitions + "SingleScatteringIntegratorRayMarching");
}

// The demonstration's start: the integrator set up with technique 0, its
// bias references added, appended to the world's medium, which hands it
// the scene as its source and takes its workload as the last one. Setting
// it up again replaces the instance only.
TEST_F(ScatteringIntegratorSetup, AppendedIntegratorChainsBehindTheScene) {
  CParticipatingMedia medium("ParticipatingMedia", 70.0f,
                             std::array<float, 3>{0.5f, 0.5f, 0.5f});
  std::unique_ptr<CScatteringIntegrator> made = NewIntegrator();
  // The medium takes over ownership below and leaves the unique pointer empty. This plain pointer
  // keeps access to the integrator, which lives in the medium from then on.
  CScatteringIntegrator *integrator = made.get();
  SetUpRow(*integrator, {0, 1, false, false, 4});
  medium.AppendIntegrator(std::move(made));
  // Compares addresses: the medium must hold the very object it was given, not a copy.
  ASSERT_EQ(FindChild(&medium, "DirectionalLightScatteringIntegrator"),
            integrator);
  EXPECT_EQ(ReferencePath(*integrator, "SourceWorkload"),
            "/View/Renderer/Scene");
  EXPECT_EQ(ReferencePath(*integrator, "ParticipatingMedia"), "Parent/Parent");
  // The medium ends at the integrator's own "Workload" reference, which in turn leads to the
  // instance. This indirection lets the instance be replaced without touching the medium.
  EXPECT_EQ(ReferencePath(medium, "FinalWorkload"),
            "Parent/DirectionalLightScatteringIntegrator/Workload");
  // Taken after appending, so it includes the links that the medium added. A setup that dropped
  // "SourceWorkload" or "ParticipatingMedia" would fail the comparison below.
  const std::vector<std::string> before = librarytest::DumpTree(*integrator);

  SetUpRow(*integrator, {6, 1, false, true, 4});
  const std::vector<std::string> after = librarytest::DumpTree(*integrator);
  // Outside "Integrator" nothing changed.
  const auto outside = [](const std::vector<std::string> &dump) {
    // Drops the lines that begin with "Integrator", since the replaced instance may differ there.
    // The "Workload" reference starts with its own name and stays in the comparison.
    std::vector<std::string> lines;
    for (const std::string &line : dump)
      if (!line.starts_with("Integrator"))
        lines.push_back(line);
    return lines;
  };
  EXPECT_EQ(outside(after), outside(before));
  EXPECT_EQ(librarytest::FindLine(after, "MomentBias"),
            "MomentBias : class CReference : /Engine/ScatteringMomentBias");
  EXPECT_EQ(librarytest::FindLine(after, "OverestimationWeight"),
            "OverestimationWeight : class CReference : "
            "/Engine/ScatteringOverestimationWeight");
  EXPECT_EQ(ReferencePath(medium, "FinalWorkload"),
            "Parent/DirectionalLightScatteringIntegrator/Workload");
  EXPECT_EQ(static_cast<const CPathInstantiator *>(
                FindChild(integrator, "Integrator"))
                ->GetPath()
                .ToString(),
            kDefinitions +
                "SingleScatteringIntegratorPrefiltered4MomentsFilteredNonLinear"
                "Split");
}

TEST(ScatteringIntegrator, MadeForLoadingIsNamedAfterTheClass) {
  // Without a name and without a setup call, the integrator has the class name and no children;
  // references and instance come later.
  const CScatteringIntegrator integrator;
  EXPECT_EQ(integrator.GetName(), "ScatteringIntegrator");
  EXPECT_TRUE(integrator.GetChildren().empty());
}
