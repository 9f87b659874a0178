// SingleScatteringDefinitionsTest.cpp: the single-scattering integrator
// definitions as the builders make them and as the participating-media
// definitions list them, on components alone.
#include "tests/library/support/TreeDump.h"
#include "tests/support/ContextTree.h"

#include "library/ApplicationData.h"
#include "library/DepthMomentVector.h"
#include "library/PrefilteredSingleScatteringIntegrators.h"
#include "library/SingleScatteringIntegrators.h"

#include "shader/ShaderOutputParameter.h"

#include "render/BatchSetting.h"
#include "render/BatchSetup.h"
#include "render/PostProcessingEffect.h"
#include "render/ShaderOutput.h"
#include "render/ThreadIDData.h"
#include "render/Workload.h"

#include "image/RenderTargetCollection.h"
#include "image/Sampler.h"
#include "image/SamplerSetting.h"

#include "function/Function.h"

#include "framework/Constant.h"
#include "framework/PlainParentComponent.h"
#include "framework/Root.h"
#include "framework/UpdateManager.h"

#include "foundation/ScalarValue.h"
#include "foundation/TextFormat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using librarytest::ReferencePath;
using testsupport::ChildAs;
using testsupport::ChildNames;

namespace {

// Prefix of the definition paths expected from FunctionPath. The tests append the function's own
// name to it, so it fits functions whose child name equals the last path element; the matrix
// functions under Constants are spelled out in full instead.
const std::string kFunctions = "/Definition/Function/ParticipatingMedia/";

// Uses the stream's default formatting, so whole numbers print bare, as in (0, 0, 0, 1), and
// fractions keep six significant digits. MomentSampler builds its expected border through this
// same function, so both sides of a comparison are rounded alike.
std::string ColorText(const SColor128Bit &c) {
  std::ostringstream text;
  text << "(" << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ")";
  return text.str();
}

// "texture | 0xWORD | settings" of the sampler at the path, the settings of
// its "SamplerSetup" ("none" without one); "<none>" without a sampler.
std::string SamplerText(const CComponent &parent, const std::string &path) {
  const auto *sampler = ChildAs<CSampler>(parent, path);
  if (!sampler)
    return "<none>";
  std::ostringstream text;
  // The text ends in a bare bar here and each later part brings its own leading space. The parts
  // follow in the fixed order filter, mip, address, whatever order the setup stores them in, so
  // expected strings must keep that order too.
  text << ReferencePath(*sampler, "Texture") << " | "
       << FormatString(true, "0x%04X", sampler->ForcedTexelType.ToWord())
       << " |";
  // A missing setup and an empty one read differently: without a setup the text ends in "| none",
  // while a setup holding none of the three settings below would end right after the bar.
  const auto *setup = ChildAs<CBatchSetup>(*sampler, "SamplerSetup");
  if (!setup)
    return text.str() + " none";
  if (const auto *s = setup->GetSetting<CTextureInterpolationSetting>())
    text << " filter " << s->MinificationFilter << "/" << s->MagnificationFilter
         << "/" << s->MaxAnisotropy;
  if (const auto *s = setup->GetSetting<CMipMapSetting>())
    text << " mip " << s->Mode;
  if (const auto *s = setup->GetSetting<CTextureAddressSetting>())
    text << " address " << s->AddressModeU << "/" << s->AddressModeV << "/"
         << s->AddressModeW << " " << ColorText(s->BorderColor);
  // Guards the text itself: a setting of a fourth kind would not show up in the string, so the
  // number of settings must equal the number of kinds found here. The braces turn the first bool
  // into a size_t, which makes the whole sum unsigned like size().
  EXPECT_EQ(setup->GetSettings().size(),
            std::size_t{setup->GetSetting<CTextureInterpolationSetting>() !=
                        nullptr} +
                (setup->GetSetting<CMipMapSetting>() != nullptr) +
                (setup->GetSetting<CTextureAddressSetting>() != nullptr))
      << path;
  return text.str();
}

// The definition path of the function at the path; "<none>" without one.
std::string FunctionPath(const CComponent &parent, const std::string &path) {
  // The path is the text the function component stores, so it can be compared while the integrator
  // stands alone and the definition it names is not in any tree.
  const auto *function = ChildAs<CFunction>(parent, path);
  return function ? function->GetPath().ToString() : "<none>";
}

// The entries of a workload collection: count, then the stored paths.
std::vector<std::string> CollectionEntries(const CComponent &parent,
                                           const std::string &path) {
  const auto *collection = ChildAs<CParentComponent>(parent, path);
  if (!collection)
    return {"<none>"};
  std::vector<std::string> entries;
  // The two collection kinds are told apart by the cast: whatever is not a workload collection is
  // read as a render-target collection, so the path must name one of these two.
  const std::uint32_t count =
      dynamic_cast<const CWorkloadCollection *>(collection)
          ? static_cast<const CWorkloadCollection *>(collection)
                ->GetElementCount()
          : static_cast<const CRenderTargetCollection *>(collection)
                ->GetElementCount();
  // The count the collection reports goes first and its actual children follow, so a comparison
  // with {"2", ...} fails both when the count is off and when a child is missing or extra.
  entries.push_back(std::to_string(count));
  for (const SChildEntry &entry : collection->GetChildren())
    entries.push_back(entry.Name + " -> " +
                      ReferencePath(*collection, entry.Name));
  return entries;
}

// The moments of depth 1 that the moment samplers use as border.
std::vector<float> FarMoments() {
  // Taken from the library function instead of being written out, so the sampler expectations
  // follow its result exactly. MomentBorderIsTheFarDepth pins the numbers separately.
  return ComputeDepthMomentVector(1.0f, 4, true);
}

// ---------------------------------------------------------------------------
// The definitions of the default tree

TEST(SingleScatteringDefinitions, TheParticipatingMediaDefinitionsList) {
  CApplicationData data;
  data.pRoot = std::make_unique<CRoot>("Root");
  {
    // The inner block confines this update scope to building the tree; it is closed before any of
    // the checks read the result. Both parents are added before BuildViewAndWorld is called.
    CUpdateScope scope;
    data.pRoot->AddChild(std::make_unique<CPlainParentComponent>("Definition"));
    data.pRoot->AddChild(std::make_unique<CPlainParentComponent>("World"));
    data.BuildViewAndWorld();
  }
  const auto *media =
      ChildAs<CParentComponent>(*data.pRoot, "Definition/ParticipatingMedia");
  ASSERT_NE(media, nullptr);
  std::vector<std::string> expected = {
      "ParticipatingMedia", "SingleScatteringIntegratorBase",
      "NoSingleScatteringIntegrator", "SingleScatteringIntegratorNoOcclusion",
      "SingleScatteringIntegratorRayMarching"};
  // Builds the regular part of the list. NonLinear gives 2 convolutions, 3 plain moment layouts
  // and 2 x 3 filtered ones, together 11; Linear gives 2 + 3 = 5.
  for (const char *suffix : {"NonLinear", "Linear"}) {
    for (const char *terms : {"8", "16"})
      expected.push_back(
          std::string("SingleScatteringIntegratorPrefilteredConvolution") +
          terms + suffix);
    // The suffix is wrapped in a std::string because comparing two const char pointers would
    // compare addresses, not letters. The Linear pass gets the single empty variant, which in turn
    // permits no split, so it runs the innermost loop once.
    for (const char *variant : std::string(suffix) == "Linear"
                                   ? std::vector<const char *>{""}
                                   : std::vector<const char *>{"", "Filtered"})
      for (const char *split : std::string(variant).empty()
                                   ? std::vector<const char *>{""}
                                   : std::vector<const char *>{"", "Split"})
        for (const char *counts : {"4", "2_4", "3_3"})
          expected.push_back(
              std::string("SingleScatteringIntegratorPrefiltered") + counts +
              "Moments" + variant + suffix + split);
  }
  // The one rectified split layout breaks the pattern of the loops, which would add it for each of
  // the three count lists, so it is appended by hand.
  expected.push_back(
      "SingleScatteringIntegratorPrefiltered4MomentsLinearSplit");
  // Checks the test's own list before it is compared: 5 fixed names + 11 + 5 from the loops + 1
  // appended = 22. A new definition has to be added above and counted here.
  ASSERT_EQ(expected.size(), 22u);
  std::vector<std::string> names = ChildNames(*media);
  // Only the expected list is sorted; the child names are compared in the order ChildNames returns
  // them, which therefore has to be ascending string order.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names, expected);
  for (const std::string &name : names) {
    // Never rectified and filtered; "Split" on a rectified map only for
    // the four-moment one.
    EXPECT_EQ(name.find("FilteredLinear"), std::string::npos) << name;
    // "NonLinearSplit" ends in "LinearSplit", so the first search alone would also match the
    // layouts that are not rectified; the second search takes those out again.
    if (name.find("LinearSplit") != std::string::npos &&
        name.find("NonLinearSplit") == std::string::npos) {
      EXPECT_EQ(name,
                "SingleScatteringIntegratorPrefiltered4MomentsLinearSplit");
    }
  }
  // The world's medium.
  EXPECT_NE(ChildAs<CPathInstantiator>(*data.pRoot, "World/ParticipatingMedia"),
            nullptr);
  // Releases the tree while an update scope is open. Left to the destructor of data, it would go
  // only after this scope, because locals are destroyed in reverse order. The media pointer must
  // not be used past this point.
  CUpdateScope scope;
  data.pRoot.reset();
}

// ---------------------------------------------------------------------------
// The base and the simple integrators

TEST(SingleScatteringDefinitions, BaseDepthFunctionsAndNames) {
  // The effect is built without a parent, so paths that lead out of it are compared as stored text
  // and need no target.
  const std::unique_ptr<CPostProcessingEffect> base =
      BuildSingleScatteringIntegratorBase();
  EXPECT_EQ(base->GetName(), "SingleScatteringIntegratorBase");
  EXPECT_EQ(base->GetPath().ToString(), "/Definition/PostProcessingEffect");

  // Four depth functions, one per sample count, and nothing for others.
  std::vector<std::string> depths;
  // The substring matches both the functions and the references to their results, hence eight
  // names for four sample counts. An entry for a further count would make the list longer and fail
  // the comparison.
  for (const SChildEntry &entry : base->GetChildren())
    if (entry.Name.find("PerspectiveDepth") != std::string::npos)
      depths.push_back(entry.Name);
  EXPECT_EQ(depths, (std::vector<std::string>{
                        "GetPerspectiveDepth1", "GetPerspectiveDepth2",
                        "GetPerspectiveDepth4", "GetPerspectiveDepth8",
                        "PerspectiveDepth1", "PerspectiveDepth2",
                        "PerspectiveDepth4", "PerspectiveDepth8"}));
  for (std::uint32_t samples : {1u, 2u, 4u, 8u}) {
    const std::string name =
        FormatString(true, "GetPerspectiveDepth%u", samples);
    EXPECT_EQ(FunctionPath(*base, name), kFunctions + name);
    EXPECT_NE(ChildAs<CComponent>(*base, name + "/StageSetting"), nullptr);
    // A reference's path starts at the reference itself: the first Parent is the function holding
    // it, the second is the effect. The same counting explains the longer chains in the tests
    // below, where a generator adds one more level.
    EXPECT_EQ(ReferencePath(*base, name + "/DepthStencilTexture"),
              "Parent/Parent/DepthStencilSampler/SamplerData");
    // The single-sample read takes the texture's size (Direct3D 9 samples
    // the texel's centre).
    EXPECT_EQ(ReferencePath(*base, name + "/TextureSize"),
              samples == 1 ? "Parent/SourceDepthStencilSize" : "<none>");
    EXPECT_EQ(
        ReferencePath(*base, FormatString(true, "PerspectiveDepth%u", samples)),
        "Parent/" + name + "/OutPerspectiveDepth");
  }

  // Only the three matrix functions carry a name of their own.
  std::vector<std::string> explicitNames;
  // A function normally has the last element of its definition path as its name, and this collects
  // the ones that differ. ComputeWorldToRectificationSpace, for instance, instantiates
  // InvertMatrix, so its name cannot come from the path.
  for (const SChildEntry &entry : base->GetChildren())
    if (const auto *function = dynamic_cast<const CFunction *>(entry.Child))
      if (GetLastPathElement(function->GetPath()) != entry.Name)
        explicitNames.push_back(entry.Name);
  EXPECT_EQ(explicitNames, (std::vector<std::string>{
                               "ComputeRectificationToShadowMapProjectionSpace",
                               "ComputeShadowMapProjectionToRectificationSpace",
                               "ComputeWorldToRectificationSpace"}));
  EXPECT_EQ(FunctionPath(*base, "ComputeWorldToRectificationSpace"),
            "/Definition/Function/Constants/InvertMatrix");
  EXPECT_EQ(
      FunctionPath(*base, "ComputeRectificationToShadowMapProjectionSpace"),
      "/Definition/Function/Constants/TransformMatrix");

  // The three bare names reach the effect's scope through the functions'
  // base reference, not as children.
  EXPECT_EQ(ReferencePath(*base, "GetPerspectiveDepth2/TexelIndex"),
            "Parent/SourceDepthStencilTexelIndex");
  EXPECT_EQ(ReferencePath(*base, "ComputeViewRayFromProjectionSpace/TexCoord"),
            "Parent/SourceDepthStencilTexCoord");
  EXPECT_EQ(ReferencePath(*base, "ComputeWorldToRectificationSpace/AToB"),
            "Parent/RectificationToWorldSpace");
  EXPECT_EQ(ReferencePath(*base,
                          "ComputeShadowMapProjectionToRectificationSpace/"
                          "BToCSpace"),
            "Parent/Parent/WorldToRectificationSpace");
}

// Checks what the concrete integrators take over from the base: the pass's render state, the chain
// that yields its colour, and the named parts they choose from, such as the shadow-map dependency
// and the two coordinate sets.
TEST(SingleScatteringDefinitions, BaseDrawsAdditivelyIntoTheBackBuffer) {
  const std::unique_ptr<CPostProcessingEffect> base =
      BuildSingleScatteringIntegratorBase();
  // No collection: the renderer draws into the back buffer; no background
  // colour, so only depth is cleared.
  EXPECT_EQ(FindChild(base.get(), "RenderTargetCollection"), nullptr);
  EXPECT_EQ(FindChild(base.get(), "BackgroundColor"), nullptr);
  EXPECT_EQ(FindChild(base.get(), "RenderTarget"), nullptr);
  const auto *setup = ChildAs<CBatchSetup>(*base, "BatchSetup");
  ASSERT_NE(setup, nullptr);
  // With exactly two settings and both lookups below finding theirs, no further setting can be
  // present. The null checks are ASSERTs because the lines after them dereference the result.
  ASSERT_EQ(setup->GetSettings().size(), 2u);
  ASSERT_NE(setup->GetSetting<CAlphaBlendingSetting>(), nullptr);
  EXPECT_EQ(setup->GetSetting<CAlphaBlendingSetting>()->BlendMode, ORVBLM_ADD);
  // A full-screen pass: depth neither tested nor written.
  ASSERT_NE(setup->GetSetting<CSurfaceRemovalSetting>(), nullptr);
  EXPECT_EQ(setup->GetSetting<CSurfaceRemovalSetting>()->Mode, ORVDT_ALWAYS);
  EXPECT_FALSE(setup->GetSetting<CSurfaceRemovalSetting>()->WriteDepth);
  // The drawn colour is reached in two steps, FragmentColor to ScatteringColor to the function's
  // output, so ScatteringColor is a name of its own between the pass and the function.
  EXPECT_EQ(ReferencePath(*base, "FragmentColor"), "Parent/ScatteringColor");
  EXPECT_EQ(ReferencePath(*base, "ScatteringColor"),
            "Parent/ComputeScatteringColor/OutScatteringColor");
  // The scene's depth as its texture stores it.
  EXPECT_EQ(SamplerText(*base, "DepthStencilSampler"),
            "Parent/Parent/SourceWorkload/DepthStencilTexture | 0x0003 | none");

  // The collection has a name different from WorkloadDependency, so the base offers it without
  // using it. The ray-marching integrator binds WorkloadDependency to it; the one without
  // occlusion has no such child and so does not ask for a shadow map.
  EXPECT_EQ(
      CollectionEntries(*base, "WorkloadDependencyWithShadowMap"),
      (std::vector<std::string>{
          "2", "Workload0 -> Parent/Parent/SourceWorkload",
          "Workload1 -> Parent/Parent/ShadowMap/WorkloadBeforePostProcess"}));
  // The base's own dependency stays the template's.
  EXPECT_EQ(FindChild(base.get(), "WorkloadDependency"), nullptr);
  EXPECT_EQ(ReferencePath(*base, "Base0"), "Parent/Parent/ParticipatingMedia");
  // Each concrete integrator supplies the integral.
  EXPECT_EQ(FindChild(base.get(), "ScatteringIntegral"), nullptr);
  // The unoccluded integral is ready under its own name. SingleScatteringIntegratorNoOcclusion
  // needs nothing more than a ScatteringIntegral that refers to it.
  EXPECT_EQ(ReferencePath(*base, "ScatteringIntegralWithoutOcclusion"),
            "Parent/ComputeSingleScatteringNoOcclusionDirectional/"
            "OutScatteringIntegral");
  EXPECT_EQ(ReferencePath(*base, "ComputeSingleScatteringFactors/"
                                 "DirectionalLightIrradiance"),
            "Parent/Parent/Parent/DirectionalLight/MaxIrradiance");
  // Both coordinate sets.
  for (const char *suffix : {"Linear", "NonLinear"}) {
    // The base holds the outputs of both functions side by side, and a prefiltered integrator
    // picks its set by suffix, for example Parent/RayDepthLinear when the map is rectified.
    const std::string function =
        std::string("ComputePrefilteredSingleScatteringCoordinates") + suffix +
        "Rectification";
    EXPECT_EQ(ReferencePath(*base, std::string("RayEndTexCoord") + suffix),
              "Parent/" + function + "/OutRayEndTexCoord");
    EXPECT_EQ(ReferencePath(*base, std::string("RayDepth") + suffix),
              "Parent/" + function + "/OutRayDepth");
  }
}

// Compares the complete child lists of the three integrators without prefiltering, so a child
// added to one of them by accident fails here as well as a missing one.
TEST(SingleScatteringDefinitions, SimpleIntegrators) {
  const std::unique_ptr<CPlainParentComponent> none =
      BuildNoSingleScatteringIntegrator();
  EXPECT_EQ(none->GetName(), "NoSingleScatteringIntegrator");
  // Instantiates nothing: the workload after it is its source.
  EXPECT_EQ(dynamic_cast<const CPathInstantiatorBase *>(none.get()), nullptr);
  EXPECT_EQ(ChildNames(*none), std::vector<std::string>{"Workload"});
  EXPECT_EQ(ReferencePath(*none, "Workload"), "Parent/SourceWorkload");

  const std::unique_ptr<CPathInstantiator> noOcclusion =
      BuildSingleScatteringIntegratorNoOcclusion();
  EXPECT_EQ(noOcclusion->GetName(), "SingleScatteringIntegratorNoOcclusion");
  EXPECT_EQ(noOcclusion->GetPath().ToString(), kSingleScatteringIntegratorBase);
  // The single child supplies the name the base leaves open; the rest is reached through the
  // base's definition path checked above.
  EXPECT_EQ(ChildNames(*noOcclusion),
            std::vector<std::string>{"ScatteringIntegral"});
  EXPECT_EQ(ReferencePath(*noOcclusion, "ScatteringIntegral"),
            "Parent/ScatteringIntegralWithoutOcclusion");

  const std::unique_ptr<CPathInstantiator> marching =
      BuildSingleScatteringIntegratorRayMarching();
  EXPECT_EQ(marching->GetName(), "SingleScatteringIntegratorRayMarching");
  EXPECT_EQ(marching->GetPath().ToString(), kSingleScatteringIntegratorBase);
  // ShadowMap has to be among the children because the base's WorkloadDependencyWithShadowMap and
  // the sampler's texture both go through Parent/Parent/ShadowMap, a name the integrator itself
  // supplies.
  EXPECT_EQ(
      ChildNames(*marching),
      (std::vector<std::string>{"ComputeSingleScatteringRayMarchingDirectional",
                                "ScatteringIntegral", "ShadowMap",
                                "ShadowMapSampler", "WorkloadDependency"}));
  EXPECT_EQ(ReferencePath(*marching, "ShadowMap"),
            "Parent/Parent/DirectionalLight/ShadowMapLibrary/ShadowMap");
  EXPECT_EQ(ReferencePath(*marching, "WorkloadDependency"),
            "Parent/WorkloadDependencyWithShadowMap");
  // The raw depth before post-processing, never the filtered map.
  EXPECT_EQ(SamplerText(*marching, "ShadowMapSampler"),
            "Parent/Parent/ShadowMap/ShadowMapBeforePostProcessCollection/"
            "ShadowMap0 | 0x010F | none");
  EXPECT_EQ(ReferencePath(*marching,
                          "ComputeSingleScatteringRayMarchingDirectional/"
                          "ShadowMapSampler"),
            "Parent/Parent/ShadowMapSampler/SamplerData");
  // The size of that map, at whose texel centres Direct3D 9 samples.
  EXPECT_EQ(ReferencePath(*marching,
                          "ComputeSingleScatteringRayMarchingDirectional/"
                          "ShadowMapSize"),
            "Parent/Parent/ShadowMap/ShadowMapBeforePostProcessCollection/"
            "ShadowMap0/Size");
  EXPECT_EQ(ReferencePath(*marching, "ScatteringIntegral"),
            "Parent/ComputeSingleScatteringRayMarchingDirectional/"
            "OutScatteringIntegral");
}

// ---------------------------------------------------------------------------
// Prefiltered convolution

struct SConvolutionCase {
  // Selects the rectified form, and with it the name suffix, the prefix-sum function, the source
  // maps and the coordinate set.
  bool Linear;
  // Number of terms, 8 or 16 here. Half of it is the number of generators and of prefiltered maps.
  std::uint32_t Terms;
};

// Lets PrintToString name the case in the failure trace; without this operator googletest would
// print the bytes of the struct.
std::ostream &operator<<(std::ostream &stream, const SConvolutionCase &c) {
  return stream << (c.Linear ? "rectified, " : "not rectified, ") << c.Terms
                << " terms";
}

// Here each prefiltered map has a generator of its own with a single RenderTarget, unlike the
// moment integrators, where one generator writes the maps together through a collection.
TEST(SingleScatteringDefinitions, PrefilteredConvolution) {
  for (const SConvolutionCase &c : std::vector<SConvolutionCase>{
           {false, 8}, {false, 16}, {true, 8}, {true, 16}}) {
    SCOPED_TRACE(::testing::PrintToString(c));
    const std::string suffix = c.Linear ? "Linear" : "NonLinear";
    const std::unique_ptr<CPathInstantiator> integrator =
        BuildSingleScatteringIntegratorPrefilteredConvolution(c.Linear,
                                                              c.Terms);
    EXPECT_EQ(integrator->GetName(),
              FormatString(true,
                           "SingleScatteringIntegratorPrefilteredConvolution%u",
                           c.Terms) +
                  suffix);
    EXPECT_EQ(integrator->GetPath().ToString(),
              kSingleScatteringIntegratorBase);
    // One generator and one map for every two terms: 4 for 8 terms, 8 for 16.
    const std::uint32_t g = c.Terms / 2;

    std::uint32_t generators = 0;
    std::uint32_t samplers = 0;
    // Counting by prefix catches surplus children, which the indexed checks further down would not
    // look at.
    for (const SChildEntry &entry : integrator->GetChildren()) {
      generators += entry.Name.starts_with("PrefixSumGenerator") ? 1 : 0;
      samplers += entry.Name.starts_with("PrefilteredShadowMapSampler") ? 1 : 0;
    }
    EXPECT_EQ(generators, g);
    EXPECT_EQ(samplers, g);
    std::vector<std::string> dependency = {
        std::to_string(g + 1), "Workload0 -> Parent/Parent/SourceWorkload"};
    // The scene's workload takes index 0, so generator i sits at i + 1. With 16 terms the list
    // reads "9", then Workload0 to Workload8, the last one naming PrefixSumGenerator7.
    for (std::uint32_t i = 0; i < g; ++i)
      dependency.push_back(FormatString(
          true, "Workload%u -> Parent/Parent/PrefixSumGenerator%u/Workload",
          i + 1, i));
    // Sorts from the second element on, so that the count stays in front and the rest matches the
    // name order of the children.
    std::sort(dependency.begin() + 1, dependency.end());
    EXPECT_EQ(CollectionEntries(*integrator, "WorkloadDependency"), dependency);

    // Gives ...PrefixSumLinearRectification for the rectified form and
    // ...PrefixSumNonLinearRectificationCSM for the other; the rectified name has no ending for
    // the technique, and the rectified four-moment case uses the same function.
    const std::string prefixSum = "ApplyTransmittanceWeightedPrefixSum" +
                                  suffix + "Rectification" +
                                  (c.Linear ? "" : "CSM");
    for (std::uint32_t i = 0; i < g; ++i) {
      SCOPED_TRACE(i);
      const std::string name = FormatString(true, "PrefixSumGenerator%u", i);
      const auto *generator = ChildAs<CPostComputeEffect>(*integrator, name);
      ASSERT_NE(generator, nullptr);
      // Its own path; the template's loading form has none.
      EXPECT_EQ(generator->GetPath().ToString(),
                "/Definition/PostComputeEffect");
      EXPECT_EQ(ReferencePath(*generator, "SourceWorkload"),
                "Parent/Parent/ShadowMap/WorkloadBeforePostProcess");
      EXPECT_EQ(ReferencePath(*generator, "RenderTarget"),
                FormatString(true, "Parent/Parent/PrefilteredShadowMap%u", i));
      // Output 0 is right for each i, since a generator writes one map. The index shows in the
      // target's name and, depending on the form, in the source map or in the coefficient order.
      // The target is also fed back to the function as _in_OutFilteredShadowMap0.
      EXPECT_EQ(ReferencePath(*generator, "OutReadWriteTexture"),
                "Parent/" + prefixSum + "/OutFilteredShadowMap0");
      EXPECT_EQ(FunctionPath(*generator, prefixSum), kFunctions + prefixSum);
      const CParentComponent &function =
          *ChildAs<CParentComponent>(*generator, prefixSum);
      EXPECT_EQ(ReferencePath(function, "_in_OutFilteredShadowMap0"),
                "Parent/Parent/RenderTarget/ReadWriteTextureData");
      const auto *thread = ChildAs<CThreadIDData>(function, "ThreadID");
      ASSERT_NE(thread, nullptr);
      EXPECT_EQ(thread->Type, 0u);
      EXPECT_EQ(ReferencePath(function, "ExtinctionCoefficient"),
                "Parent/Parent/Parent/ExtinctionCoefficient");
      // The two forms tell their generators apart differently. The rectified one reads source map
      // i and needs no order; the other reads ShadowMap0 each time and gets the odd order 2i + 1,
      // so 8 terms use 1, 3, 5, 7 and 16 terms go up to 15.
      const auto *order = ChildAs<CConstant<CScalarValue<4>>>(
          function, "FourierCoefficientOrder");
      if (c.Linear) {
        EXPECT_EQ(order, nullptr);
        // The lookup above asks for one particular type, so the bare name is searched too: a child
        // of another type under this name must not exist either.
        EXPECT_EQ(FindChild(&function, "FourierCoefficientOrder"), nullptr);
        EXPECT_EQ(SamplerText(*generator, "ShadowMapSampler0"),
                  FormatString(true,
                               "Parent/Parent/Parent/ShadowMap/"
                               "ShadowMapBeforePostProcessCollection/"
                               "ShadowMap%u | 0x040F | none",
                               i));
        EXPECT_EQ(ReferencePath(function, "ShadowMapProjectionToWorldSpace"),
                  "Parent/Parent/Parent/ShadowMap/ShadowMapCamera/"
                  "ProjectionToWorldSpace");
        EXPECT_EQ(ReferencePath(function, "DistanceMinMax"), "<none>");
      } else {
        ASSERT_NE(order, nullptr);
        EXPECT_EQ(order->GetValue()->ToString(),
                  CScalarValue<4>(static_cast<float>(2 * i + 1)).ToString());
        EXPECT_EQ(SamplerText(*generator, "ShadowMapSampler0"),
                  "Parent/Parent/Parent/ShadowMap/"
                  "ShadowMapBeforePostProcessCollection/ShadowMap0 | 0x010F | "
                  "filter 0/0/1 mip 0 address 3/3/3 (1, 1, 1, 1)");
        // Angular ranges belong to the form that is not rectified, while the camera position is
        // bound for the rectified one. Each branch therefore also checks that an input of the
        // other form is absent.
        EXPECT_EQ(ReferencePath(function, "AzimuthMinMax"),
                  "Parent/Parent/Parent/AzimuthMinMax");
        EXPECT_EQ(ReferencePath(function, "WorldSpaceCameraPosition"),
                  "<none>");
      }
      // Both forms share the address mode and border; the mip setting appears only without
      // rectification. The pieces are joined with the spacing SamplerText produces, so an absent
      // mip leaves no gap.
      EXPECT_EQ(
          SamplerText(*integrator,
                      FormatString(true, "PrefilteredShadowMapSampler%u", i)),
          FormatString(true, "Parent/Parent/PrefilteredShadowMap%u", i) +
              " | 0x040F |" + (c.Linear ? "" : " mip 0") +
              " address 2/0/0 (0, 0, 0, 1)");
    }
    const std::string scattering = FormatString(
        true, "ComputePrefilteredSingleScatteringConvolution%u", c.Terms);
    EXPECT_EQ(FunctionPath(*integrator, scattering), kFunctions + scattering);
    EXPECT_EQ(ReferencePath(*integrator, scattering + "/RayEndTexCoord"),
              "Parent/RayEndTexCoord" + suffix);
    EXPECT_EQ(ReferencePath(*integrator, scattering + "/RayDepth"),
              "Parent/RayDepth" + suffix);
    // Checks the last sampler, index 3 or 7, which shows that the one scattering function is wired
    // up to the end of the range of maps.
    EXPECT_EQ(
        ReferencePath(*integrator, FormatString(true, "%s/ShadowMapSampler%u",
                                                scattering.c_str(), g - 1)),
        FormatString(true,
                     "Parent/Parent/PrefilteredShadowMapSampler%u/"
                     "SamplerData",
                     g - 1));
    EXPECT_EQ(ReferencePath(*integrator, "ScatteringIntegral"),
              "Parent/" + scattering + "/OutScatteringIntegral");
    // An absolute path: the group size comes from one engine-wide value and not from the
    // integrator's surroundings.
    EXPECT_EQ(ReferencePath(*integrator, "ThreadGroupSize"),
              "/Engine/PrefixSumThreadGroupSizeHorizontal");
    // The size of ShadowMap0 decides the group count in both forms, also where the generators read
    // different source maps.
    EXPECT_EQ(
        ReferencePath(*integrator, "GetPrefixSumThreadGroupCount/TextureSize"),
        "Parent/Parent/ShadowMap/ShadowMapBeforePostProcessCollection/"
        "ShadowMap0/Size");
  }
}

// ---------------------------------------------------------------------------
// Prefiltered moments

struct SMomentCase {
  // The first three flags and Counts are passed to the builder in this order; the remaining
  // members are what its result is compared with.
  bool Linear;
  bool Filtered;
  bool Split;
  // Moments stored per prefiltered map, one entry for each map: {4} is one map with four, {2, 4}
  // two maps with two and four. The values also appear in the names, joined by underscores.
  std::vector<std::uint32_t> Counts;
  const char *Name;
  // Written out for each case because the endings are irregular: the rectified {4} layout has
  // none, its split form ends in SplitMSM4, and the one that is not rectified ends in MSM4.
  const char *PrefixSum;
  // The generator's shadow-map samplers, as SamplerText gives them.
  std::vector<std::string> Samplers;
};

// Used by the cases whose prefix sum starts from depth instead of stored moments. It is the same
// text the convolution test expects without rectification.
std::string DepthSampler() {
  return "Parent/Parent/Parent/ShadowMap/ShadowMapBeforePostProcessCollection/"
         "ShadowMap0 | 0x010F | filter 0/0/1 mip 0 address 3/3/3 (1, 1, 1, 1)";
}

// These samplers carry an address setting and nothing else, so no filter or mip part appears. The
// border is appended by ColorText, outside the format string, to match SamplerText digit for
// digit.
std::string MomentSampler(std::uint32_t u, const char *word,
                          const SColor128Bit &border) {
  return FormatString(true,
                      "Parent/Parent/Parent/ShadowMap/"
                      "ShadowMapBeforePostProcessCollection/ShadowMap%u | %s | "
                      "address 3/3/3 ",
                      u, word) +
         ColorText(border);
}

// Eight of the thirteen moment layouts in the default tree; the names of all thirteen are covered
// by TheParticipatingMediaDefinitionsList. The sources vary with the case: depth, one map of four
// moments, or two maps of two moments each.
std::vector<SMomentCase> MomentCases() {
  const std::vector<float> b = FarMoments();
  const SColor128Bit four{b[0], b[1], b[2], b[3]};
  // Split maps hold two moments each, so the border is divided in the same way: about (1, 0.998,
  // 0, 1) for the first map and (0.893, 0, 0, 1) for the second. The two unused channels are 0 and
  // 1.
  const SColor128Bit low{b[0], b[1], 0.0f, 1.0f};
  const SColor128Bit high{b[2], b[3], 0.0f, 1.0f};
  const std::vector<std::string> split = {MomentSampler(0, "0x020F", low),
                                          MomentSampler(1, "0x020F", high)};
  return {
      {false,
       false,
       false,
       {4},
       "SingleScatteringIntegratorPrefiltered4MomentsNonLinear",
       "ApplyTransmittanceWeightedPrefixSumNonLinearRectificationMSM4",
       {DepthSampler()}},
      {true,
       false,
       false,
       {4},
       "SingleScatteringIntegratorPrefiltered4MomentsLinear",
       "ApplyTransmittanceWeightedPrefixSumLinearRectification",
       {MomentSampler(0, "0x040F", four)}},
      {true,
       false,
       false,
       {2, 4},
       "SingleScatteringIntegratorPrefiltered2_4MomentsLinear",
       "ApplyTransmittanceWeightedPrefixSumLinearRectificationMSM2_4",
       {DepthSampler()}},
      {false,
       true,
       false,
       {3, 3},
       "SingleScatteringIntegratorPrefiltered3_3MomentsFilteredNonLinear",
       "ApplyTransmittanceWeightedPrefixSumFilteredNonLinearRectificationMSM3_"
       "3",
       {MomentSampler(0, "0x040F", four)}},
      {false,
       true,
       true,
       {4},
       "SingleScatteringIntegratorPrefiltered4MomentsFilteredNonLinearSplit",
       "ApplyTransmittanceWeightedPrefixSumFilteredNonLinearRectificationSplitM"
       "SM4",
       split},
      {false,
       true,
       true,
       {2, 4},
       "SingleScatteringIntegratorPrefiltered2_4MomentsFilteredNonLinearSplit",
       "ApplyTransmittanceWeightedPrefixSumFilteredNonLinearRectificationSplit"
       "MSM2_4",
       split},
      {false,
       false,
       false,
       {3, 3},
       "SingleScatteringIntegratorPrefiltered3_3MomentsNonLinear",
       "ApplyTransmittanceWeightedPrefixSumNonLinearRectificationMSM3_3",
       {DepthSampler()}},
      {true,
       false,
       true,
       {4},
       "SingleScatteringIntegratorPrefiltered4MomentsLinearSplit",
       "ApplyTransmittanceWeightedPrefixSumLinearRectificationSplitMSM4",
       split},
  };
}

// Follows one layout from the source samplers through the single generator and its outputs to the
// samplers and the function that read the prefiltered maps back.
TEST(SingleScatteringDefinitions, PrefilteredMoments) {
  for (const SMomentCase &c : MomentCases()) {
    SCOPED_TRACE(c.Name);
    const std::unique_ptr<CPathInstantiator> integrator =
        BuildSingleScatteringIntegratorPrefilteredMoments(c.Linear, c.Filtered,
                                                          c.Split, c.Counts);
    EXPECT_EQ(integrator->GetName(), c.Name);
    EXPECT_EQ(integrator->GetPath().ToString(),
              kSingleScatteringIntegratorBase);
    // Number of prefiltered maps, 1 or 2 here. Targets, outputs and read-back samplers are all
    // counted by it, whereas the source samplers depend on the case.
    const std::uint32_t m = static_cast<std::uint32_t>(c.Counts.size());
    const std::string suffix = c.Linear ? "Linear" : "NonLinear";

    const auto *generator =
        ChildAs<CPostComputeEffect>(*integrator, "PrefixSumGenerator");
    ASSERT_NE(generator, nullptr);
    EXPECT_EQ(generator->GetPath().ToString(), "/Definition/PostComputeEffect");
    EXPECT_EQ(ReferencePath(*generator, "SourceWorkload"),
              "Parent/Parent/ShadowMap/WorkloadBeforePostProcess");
    EXPECT_EQ(ReferencePath(*generator, "ThreadGroupCount"),
              "Parent/Parent/GetPrefixSumThreadGroupCount/nOutThreadGroup");
    std::vector<std::string> targets = {std::to_string(m)};
    for (std::uint32_t j = 0; j < m; ++j)
      targets.push_back(FormatString(
          true, "RenderTarget%u -> Parent/Parent/Parent/PrefilteredShadowMap%u",
          j, j));
    EXPECT_EQ(CollectionEntries(*generator, "RenderTargetCollection"), targets);

    std::vector<std::string> samplers;
    // Collects whichever of the two samplers exist instead of asking for a fixed number, so a
    // second one in a single-source case makes the list too long and fails the comparison.
    for (std::uint32_t u = 0; u < 2; ++u) {
      const std::string name = FormatString(true, "ShadowMapSampler%u", u);
      if (FindChild(generator, name))
        samplers.push_back(SamplerText(*generator, name));
    }
    EXPECT_EQ(samplers, c.Samplers);

    const std::string prefixSum = c.PrefixSum;
    EXPECT_EQ(FunctionPath(*generator, prefixSum), kFunctions + prefixSum);
    const CParentComponent &function =
        *ChildAs<CParentComponent>(*generator, prefixSum);
    for (std::uint32_t j = 0; j < m; ++j)
      EXPECT_EQ(
          ReferencePath(function,
                        FormatString(true, "_in_OutFilteredShadowMap%u", j)),
          FormatString(true,
                       "Parent/Parent/RenderTargetCollection/"
                       "RenderTarget%u/ReadWriteTextureData",
                       j));
    for (std::uint32_t u = 0; u < c.Samplers.size(); ++u)
      EXPECT_EQ(
          ReferencePath(function, FormatString(true, "ShadowMapSampler%u", u)),
          FormatString(true, "Parent/Parent/ShadowMapSampler%u/SamplerData",
                       u));
    EXPECT_EQ(ReferencePath(function, "ShadowMapSampler2"), "<none>");
    EXPECT_NE(ChildAs<CThreadIDData>(function, "ThreadID"), nullptr);
    // Picks one input per form that the other does not share: the camera position for rectified
    // maps, the inclination range otherwise.
    EXPECT_EQ(ReferencePath(function, c.Linear ? "WorldSpaceCameraPosition"
                                               : "InclinationMinMax"),
              c.Linear ? "Parent/Parent/Parent/SourceWorkload/Camera/"
                         "WorldSpaceCameraPosition"
                       : "Parent/Parent/Parent/InclinationMinMax");

    // The generator's own output: the thread-group size, then one
    // read-write output per map.
    const auto *output = ChildAs<CShaderOutput>(*generator, "ShaderOutput");
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(ReferencePath(*output, "ShaderPack"),
              "Parent/Parent/ComputeShader");
    EXPECT_EQ(ReferencePath(*output, "Pipeline"), "Parent/ShaderPack/Pipeline");
    EXPECT_EQ(output->GetElementCount(), m + 1);
    std::vector<std::string> parameters;
    // Parameter 0 is the group size, so map j sits at parameter j + 1 but keeps index j. For {2,
    // 4}, Parameter2 carries OutFilteredShadowMap1 with index 1.
    for (std::uint32_t p = 0; p <= m; ++p) {
      const auto *parameter = ChildAs<CShaderOutputParameter>(
          *output, FormatString(true, "Parameter%u", p));
      ASSERT_NE(parameter, nullptr);
      parameters.push_back(ReferencePath(*parameter, "PipelineOutput") +
                           " <- " + ReferencePath(*parameter, "DataSource") +
                           " " +
                           std::to_string(parameter->GetParameterIndex()));
    }
    // The data source goes through the output's ShaderPack reference to the ComputeShader and from
    // there to its Parent, the generator, where ThreadGroupSize and the prefix-sum function are
    // found.
    std::vector<std::string> expectedParameters = {
        "Parent/Parent/Pipeline/Compute/ThreadGroupSize <- "
        "Parent/Parent/ShaderPack/Parent/ThreadGroupSize 0"};
    for (std::uint32_t j = 0; j < m; ++j)
      expectedParameters.push_back(FormatString(
          true,
          "Parent/Parent/Pipeline/Compute/ReadWriteTextureOutput <- "
          "Parent/Parent/ShaderPack/Parent/%s/OutFilteredShadowMap%u %u",
          c.PrefixSum, j, j));
    EXPECT_EQ(parameters, expectedParameters);

    // Two workloads whatever the number of maps, because one generator writes them together.
    EXPECT_EQ(CollectionEntries(*integrator, "WorkloadDependency"),
              (std::vector<std::string>{
                  "2", "Workload0 -> Parent/Parent/SourceWorkload",
                  "Workload1 -> Parent/Parent/PrefixSumGenerator/Workload"}));
    // The high byte of the texel word is the map's moment count: {2, 4} expects 0x020F for the
    // first map and 0x040F for the second, and {3, 3} expects 0x030F twice.
    for (std::uint32_t j = 0; j < m; ++j)
      EXPECT_EQ(
          SamplerText(*integrator,
                      FormatString(true, "PrefilteredShadowMapSampler%u", j)),
          FormatString(true,
                       "Parent/Parent/PrefilteredShadowMap%u | 0x%02X0F |", j,
                       c.Counts[j]) +
              (c.Linear ? "" : " mip 0") + " address 2/0/0 (0, 0, 0, 1)");
    // Index m is the first one past the last map, so finding nothing there shows that the samplers
    // stop with the counts.
    EXPECT_EQ(FindChild(integrator.get(),
                        FormatString(true, "PrefilteredShadowMapSampler%u", m)),
              nullptr);

    // Joins the counts with an underscore between them and none in front: {2, 4} becomes "2_4",
    // which gives ComputePrefilteredSingleScattering2_4Moments.
    std::string counts;
    for (std::uint32_t count : c.Counts)
      counts += (counts.empty() ? "" : "_") + std::to_string(count);
    const std::string scattering =
        "ComputePrefilteredSingleScattering" + counts + "Moments";
    EXPECT_EQ(FunctionPath(*integrator, scattering), kFunctions + scattering);
    EXPECT_EQ(ReferencePath(*integrator, scattering + "/RayDepth"),
              "Parent/RayDepth" + suffix);
    EXPECT_EQ(ReferencePath(*integrator,
                            scattering + "/ShadowMapWorldToProjectionSpace"),
              "Parent/Parent/ShadowMap/ShadowMapCamera/WorldToProjectionSpace");
    // The instance supplies both.
    EXPECT_EQ(FindChild(ChildAs<CParentComponent>(*integrator, scattering),
                        "MomentBias"),
              nullptr);
    EXPECT_EQ(FindChild(integrator.get(), "OverestimationWeight"), nullptr);
    EXPECT_EQ(ReferencePath(*integrator, "ScatteringIntegral"),
              "Parent/" + scattering + "/OutScatteringIntegral");
  }
}

// The border of the moment samplers is the optimized moment vector of the
// far depth, about (1, 0.998, 0.893, 0).
TEST(SingleScatteringDefinitions, MomentBorderIsTheFarDepth) {
  // MomentCases takes its borders from this same vector, so a change in the library's result would
  // pass unnoticed there and shows up here. Plain powers of depth 1 would all be 1, so these
  // values also prove that the optimizing transform was applied.
  const std::vector<float> b = FarMoments();
  ASSERT_EQ(b.size(), 4u);
  EXPECT_NEAR(b[0], 1.0f, 1e-4f);
  EXPECT_NEAR(b[1], 0.99756f, 1e-4f);
  EXPECT_NEAR(b[2], 0.89344f, 1e-4f);
  EXPECT_NEAR(b[3], 0.0f, 1e-4f);
}

// A list without counts is no layout the library builds; the builder still
// returns a definition, whose functions name nothing that exists.
TEST(SingleScatteringDefinitions, MomentsWithoutCounts) {
  const std::unique_ptr<CPathInstantiator> integrator =
      BuildSingleScatteringIntegratorPrefilteredMoments(false, false, false,
                                                        {});
  ASSERT_NE(integrator, nullptr);
  // With no counts the joined text is empty, so the name has nothing between Prefiltered and
  // Moments, and the function below ends in a bare MSM.
  EXPECT_EQ(integrator->GetName(),
            "SingleScatteringIntegratorPrefilteredMomentsNonLinear");
  EXPECT_EQ(FunctionPath(*integrator,
                         "PrefixSumGenerator/"
                         "ApplyTransmittanceWeightedPrefixSumNonLinear"
                         "RectificationMSM"),
            kFunctions +
                "ApplyTransmittanceWeightedPrefixSumNonLinearRectificationMSM");
  // Read-back samplers are made per count, so an empty list must leave even index 0 unused.
  EXPECT_EQ(FindChild(integrator.get(), "PrefilteredShadowMapSampler0"),
            nullptr);
}

} // namespace
