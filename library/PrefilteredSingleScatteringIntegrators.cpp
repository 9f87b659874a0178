// PrefilteredSingleScatteringIntegrators.cpp: building the prefiltered
// convolution and moment integrators.
#include "library/PrefilteredSingleScatteringIntegrators.h"

#include "library/DepthMomentVector.h"
#include "library/PostEffectDefinitions.h"
#include "library/ShaderLibraryBuilding.h"
#include "library/ShadowMapLibraries.h"
#include "library/SingleScatteringIntegrators.h"

#include "image/RenderTargetCollection.h"
#include "image/Sampler.h"
#include "image/SamplerSetting.h"

#include "render/BatchSetup.h"
#include "render/PostProcessingEffect.h"
#include "render/ShaderOutput.h"
#include "render/ThreadIDData.h"
#include "render/Workload.h"

#include "framework/Constant.h"

#include "foundation/Color128Bit.h"
#include "foundation/ElementFormat.h"
#include "foundation/ScalarValue.h"
#include "foundation/TextFormat.h"

#include <string>

namespace {

// Assembles integrator definitions in which compute passes first sum up the shadow map and a
// scattering function then samples the sums. StartIntegrator makes the root with the inputs shared
// by all passes, and StartGenerator makes a pass that receives its samplers, its prefix-sum
// function and its targets. The root then gets a dependency on the passes, samplers on their
// results and the scattering function. The convolution uses one pass per map, the moments one pass
// for all maps. Function names are put together from the arguments, so they have to match
// definitions below this path letter by letter.
const std::string kFunctions = "/Definition/Function/ParticipatingMedia/";
// Counted from a sampler inside a generator: one step to the generator, one to the integrator and
// its "ShadowMap". A sampler placed directly in the integrator cannot use this prefix.
const char *const kShadowMapTextures =
    "Parent/Parent/ShadowMap/ShadowMapBeforePostProcessCollection/";

// The words become part of integrator names, function names and the "RayEndTexCoord" and
// "RayDepth" inputs, so changing them breaks those lookups.
std::string Suffix(bool linear) { return linear ? "Linear" : "NonLinear"; }

// The root of a prefiltered integrator: the light's shadow map, the thread
// groups of the horizontal prefix sums and their number for the map's
// height.
std::unique_ptr<CPathInstantiator> StartIntegrator(const std::string &name) {
  auto integrator = std::make_unique<CPathInstantiator>(
      name, CComponentPath(kSingleScatteringIntegratorBase));
  integrator->AddReferenceString(
      "ShadowMap", "Parent/DirectionalLight/ShadowMapLibrary/ShadowMap");
  integrator->AddReferenceString("ThreadGroupSize",
                                 "/Engine/PrefixSumThreadGroupSizeHorizontal");
  // The empty name leaves the function under the last part of its path, which is how the
  // generators address it. The size is that of "ShadowMap0" alone, so further textures of the map
  // are expected to be equally large.
  AddFunction(*integrator, "", kFunctions + "GetPrefixSumThreadGroupCount")
      .AddReferenceString(
          "TextureSize",
          "Parent/ShadowMap/ShadowMapBeforePostProcessCollection/ShadowMap0/"
          "Size");
  return integrator;
}

// A compute pass that runs after the shadow map is rendered, before the
// map's post-processing. The template's default path is empty.
std::unique_ptr<CPostComputeEffect> StartGenerator(const std::string &name) {
  auto generator = std::make_unique<CPostComputeEffect>(
      name, CComponentPath("/Definition/PostComputeEffect"));
  // This is the shadow map's workload, not the scene's. The template's dependency refers to
  // "SourceWorkload", which is what places the pass after the rendering of the shadow map.
  generator->AddReferenceString("SourceWorkload",
                                "Parent/ShadowMap/WorkloadBeforePostProcess");
  generator->AddReferenceString("ThreadGroupSize", "Parent/ThreadGroupSize");
  // The count is computed once in the integrator and shared by all its generators.
  generator->AddReferenceString(
      "ThreadGroupCount",
      "Parent/GetPrefixSumThreadGroupCount/nOutThreadGroup");
  return generator;
}

CSampler &AddSampler(CParentComponent &parent, const std::string &name,
                     const std::string &texture, SVectorType texelType) {
  auto sampler =
      std::make_unique<CSampler>(name, CComponentPath(texture), texelType);
  // The reference is taken before the move, which leaves the pointer null. The parent owns the
  // sampler from then on, and callers use the reference to attach a setup.
  CSampler &result = *sampler;
  parent.AddChild(std::move(sampler));
  return result;
}

// "ShadowMapSampler0" on the raw depth: point sampled, level 0, depth 1
// outside the map.
void AddDepthSampler(CParentComponent &generator) {
  CSampler &sampler = AddSampler(generator, "ShadowMapSampler0",
                                 std::string(kShadowMapTextures) + "ShadowMap0",
                                 SVectorType::FromWord(0x010F));
  CBatchSetup &setup = AddSamplerSetup(sampler);
  // Interpolating depths across a silhouette would give a depth at which there is no surface, so
  // single texels are read.
  setup.SetSetting(
      new CTextureInterpolationSetting(ORVTF_POINT, ORVTF_POINT, 1));
  setup.SetSetting(new CMipMapSetting(ORVMM_NONE));
  // Depth 1 is the far end of the usual range, so positions outside the map find no occluder in
  // front of them.
  setup.SetSetting(
      new CTextureAddressSetting(ORVTA_BORDER, ORVTA_BORDER, ORVTA_BORDER,
                                 SColor128Bit{1.0f, 1.0f, 1.0f, 1.0f}));
}

// The inputs every prefix-sum function takes besides its maps: the thread
// index, the medium's extinction and the frame of the rectified rays.
void AddPrefixSumInputs(CFunction &prefixSum, bool linear) {
  // The function has to be a child of a generator that is itself a child of the integrator,
  // because the inputs below climb two levels.
  prefixSum.AddChild(std::make_unique<CThreadIDData>("ThreadID", 0));
  prefixSum.AddReferenceString("ExtinctionCoefficient",
                               "Parent/Parent/ExtinctionCoefficient");
  // The two kinds take different inputs. A rectified map needs only its camera's matrix and the
  // position of the scene camera, which comes from the integrator's "SourceWorkload".
  if (linear) {
    prefixSum.AddReferenceString(
        "ShadowMapProjectionToWorldSpace",
        "Parent/Parent/ShadowMap/ShadowMapCamera/ProjectionToWorldSpace");
    prefixSum.AddReferenceString(
        "WorldSpaceCameraPosition",
        "Parent/Parent/SourceWorkload/Camera/WorldSpaceCameraPosition");
    return;
  }
  // Each input has the same name as the integrator's member it reads, so one string serves as
  // both.
  for (const char *name :
       {"RectificationToShadowMapProjectionSpace", "DistanceMinMax",
        "InclinationMinMax", "AzimuthMinMax"})
    prefixSum.AddReferenceString(name, std::string("Parent/Parent/") + name);
}

// "PrefilteredShadowMapSampler%u" on the instance's map, clamped across the
// rays, wrapped along them; only non-rectified maps are read from level 0.
void AddPrefilteredSampler(CParentComponent &integrator, std::uint32_t index,
                           SVectorType texelType, bool linear) {
  // One step up is enough here, as the sampler is a child of the integrator that holds the maps.
  CSampler &sampler = AddSampler(
      integrator, FormatString(true, "PrefilteredShadowMapSampler%u", index),
      FormatString(true, "Parent/PrefilteredShadowMap%u", index), texelType);
  CBatchSetup &setup = AddSamplerSetup(sampler);
  if (!linear)
    setup.SetSetting(new CMipMapSetting(ORVMM_NONE));
  // The border colour has no effect, since neither clamping nor wrapping reads it.
  setup.SetSetting(
      new CTextureAddressSetting(ORVTA_CLAMP, ORVTA_WRAP, ORVTA_WRAP,
                                 SColor128Bit{0.0f, 0.0f, 0.0f, 1.0f}));
}

// The scattering function reading the prefiltered maps at the ray end of
// this kind of shadow map, exported as "ScatteringIntegral".
CFunction &AddScatteringFunction(CParentComponent &integrator,
                                 const std::string &name, bool linear,
                                 std::uint32_t mapCount) {
  // The empty name keeps the definition's own name for the function, and the exported path below
  // relies on that.
  CFunction &scattering = AddFunction(integrator, "", kFunctions + name);
  scattering.AddReferenceString("RayEndTexCoord",
                                "RayEndTexCoord" + Suffix(linear));
  scattering.AddReferenceString("RayDepth", "RayDepth" + Suffix(linear));
  // The caller has to create the same number of samplers: a count of 2 refers to
  // "PrefilteredShadowMapSampler0" and "PrefilteredShadowMapSampler1".
  for (std::uint32_t i = 0; i < mapCount; ++i)
    scattering.AddReferenceString(
        FormatString(true, "ShadowMapSampler%u", i),
        FormatString(true, "Parent/PrefilteredShadowMapSampler%u/SamplerData",
                     i));
  integrator.AddReferenceString("ScatteringIntegral",
                                name + "/OutScatteringIntegral");
  // Returned for further inputs: the moment builder adds two matrices, the convolution needs none.
  return scattering;
}

// The channel counts joined with "_": "4", "2_4", "3_3".
std::string CountsText(const std::vector<std::uint32_t> &counts) {
  // Each count brings its separator along, so {2, 4} gives "_2_4" and, without the first
  // character, "2_4". On an empty string substr(1) would throw std::out_of_range.
  std::string text;
  for (std::uint32_t count : counts)
    text += FormatString(true, "_%u", count);
  // Without counts there is no separator to drop.
  return text.empty() ? text : text.substr(1);
}

// The moment samplers "ShadowMapSampler%u" of a filtered or rectified map:
// one of four moments, or the two halves of a split map; outside the map
// they read the optimized moments of depth 1.
void AddMomentSamplers(CParentComponent &generator, bool split) {
  // The border has to be in the same optimized form as the stored texels, or the function would
  // take it for a different depth.
  const std::vector<float> b = ComputeDepthMomentVector(1.0f, 4, true);
  const std::uint32_t textures = split ? 2 : 1;
  for (std::uint32_t u = 0; u < textures; ++u) {
    SColor128Bit border{b[0], b[1], b[2], b[3]};
    // Moments 0 and 1 belong to the first texture, 2 and 3 to the second. The values 0 and 1
    // merely fill the channels that a two-channel texture lacks.
    if (split)
      border = u == 0 ? SColor128Bit{b[0], b[1], 0.0f, 1.0f}
                      : SColor128Bit{b[2], b[3], 0.0f, 1.0f};
    CSampler &sampler = AddSampler(
        generator, FormatString(true, "ShadowMapSampler%u", u),
        std::string(kShadowMapTextures) + FormatString(true, "ShadowMap%u", u),
        SVectorType::FromWord(split ? 0x020F : 0x040F));
    // Only the addressing is set. Unlike raw depths, moments may be averaged, so the point
    // sampling of AddDepthSampler is not repeated.
    AddSamplerSetup(sampler).SetSetting(new CTextureAddressSetting(
        ORVTA_BORDER, ORVTA_BORDER, ORVTA_BORDER, border));
  }
}

} // namespace

// Each generator fills one map, and the scattering function samples all of them. With 8 terms
// there are 4 generators, 4 maps and 4 samplers, with 16 there are 8 of each. The number of terms
// has to be even, since the division rounds down while the names keep the number as given.
std::unique_ptr<CPathInstantiator>
BuildSingleScatteringIntegratorPrefilteredConvolution(bool linear,
                                                      std::uint32_t terms) {
  const std::uint32_t generators = terms / 2;
  auto integrator = StartIntegrator(
      FormatString(true, "SingleScatteringIntegratorPrefilteredConvolution%u%s",
                   terms, Suffix(linear).c_str()));
  // Gives "ApplyTransmittanceWeightedPrefixSumLinearRectification" for a rectified map and
  // "ApplyTransmittanceWeightedPrefixSumNonLinearRectificationCSM" otherwise.
  const std::string prefixSum = "ApplyTransmittanceWeightedPrefixSum" +
                                Suffix(linear) + "Rectification" +
                                (linear ? "" : "CSM");

  for (std::uint32_t i = 0; i < generators; ++i) {
    auto generator =
        StartGenerator(FormatString(true, "PrefixSumGenerator%u", i));
    // The template's one-element target collection points at "RenderTarget", so this reference
    // alone directs the pass to its map.
    generator->AddReferenceString(
        "RenderTarget", FormatString(true, "Parent/PrefilteredShadowMap%u", i));
    // The sampler is number 0 in every generator, because each has its own function. The texture
    // behind it differs: generator 2 reads "ShadowMap2", so a rectified map needs as many textures
    // as there are generators. Without rectification all generators read the same depth.
    if (linear)
      // Four precomputed terms per texture, as they are.
      AddSampler(*generator, "ShadowMapSampler0",
                 std::string(kShadowMapTextures) +
                     FormatString(true, "ShadowMap%u", i),
                 SVectorType::FromWord(0x040F));
    else
      AddDepthSampler(*generator);

    CFunction &function = AddFunction(*generator, "", kFunctions + prefixSum);
    // The target's data goes in under the "_in_" name and comes back as "OutFilteredShadowMap0",
    // which is then bound as the pass's output.
    function.AddReferenceString("_in_OutFilteredShadowMap0",
                                "Parent/RenderTarget/ReadWriteTextureData");
    function.AddReferenceString("ShadowMapSampler0",
                                "Parent/ShadowMapSampler0/SamplerData");
    AddPrefixSumInputs(function, linear);
    // The orders are odd: 1, 3, 5 and 7 for generators 0 to 3. A rectified map already holds its
    // terms, so its function takes no order.
    if (!linear)
      function.AddChild(std::make_unique<CConstant<CScalarValue<4>>>(
          "FourierCoefficientOrder",
          CScalarValue<4>(static_cast<float>(2 * i + 1))));
    // Fills the "OutReadWriteTexture" that the template's shader output writes to index 0.
    generator->SetOutReadWriteTexture(
        CComponentPath(prefixSum + "/OutFilteredShadowMap0"));
    integrator->AddChild(std::move(generator));
  }

  // The pass runs after the scene and after every generator.
  auto dependency = std::make_unique<CWorkloadCollection>("WorkloadDependency",
                                                          generators + 1);
  // Slot 0 is the scene, so generator i takes slot i + 1. For 8 terms that makes five entries,
  // "Workload0" to "Workload4".
  dependency->AddReferenceString("Workload0", "Parent/SourceWorkload");
  for (std::uint32_t i = 0; i < generators; ++i)
    dependency->AddReferenceString(
        FormatString(true, "Workload%u", i + 1),
        FormatString(true, "Parent/PrefixSumGenerator%u/Workload", i));
  integrator->AddChild(std::move(dependency));

  for (std::uint32_t i = 0; i < generators; ++i)
    AddPrefilteredSampler(*integrator, i, SVectorType::FromWord(0x040F),
                          linear);
  // The number of terms selects the function, while the number of generators sets how many
  // samplers it receives.
  AddScatteringFunction(
      *integrator,
      FormatString(true, "ComputePrefilteredSingleScatteringConvolution%u",
                   terms),
      linear, generators);
  return integrator;
}

// The length of counts is the number of maps and its entries are their channels. With {2, 4}, a
// rectified map and neither filtering nor splitting, the name is
// "SingleScatteringIntegratorPrefiltered2_4MomentsLinear". One generator serves all maps, so the
// sums of both halves come from a single dispatch.
std::unique_ptr<CPathInstantiator>
BuildSingleScatteringIntegratorPrefilteredMoments(
    bool linear, bool filtered, bool split,
    const std::vector<std::uint32_t> &counts) {
  const std::uint32_t maps = static_cast<std::uint32_t>(counts.size());
  const std::string countsText = CountsText(counts);
  const std::string filterPart = filtered ? "Filtered" : "";
  const std::string splitPart = split ? "Split" : "";
  auto integrator =
      StartIntegrator("SingleScatteringIntegratorPrefiltered" + countsText +
                      "Moments" + filterPart + Suffix(linear) + splitPart);

  auto generator = StartGenerator("PrefixSumGenerator");
  // Takes the name of the template's collection, which has room for one target only. From here two
  // steps lead up to the integrator's maps.
  auto targets =
      std::make_unique<CRenderTargetCollection>("RenderTargetCollection", maps);
  for (std::uint32_t j = 0; j < maps; ++j)
    targets->AddReferenceString(
        FormatString(true, "RenderTarget%u", j),
        FormatString(true, "Parent/Parent/PrefilteredShadowMap%u", j));
  generator->AddChild(std::move(targets));

  // Six moments of a rectified map are computed from its depth; so are
  // those of an unfiltered non-rectified one.
  const bool momentInput = filtered || (linear && maps == 1);
  // Filtered maps always supply moments. Unfiltered ones do so only when rectified with a single
  // map, as with {4}; rectified {2, 4} or {3, 3} and everything non-rectified start from depth.
  if (momentInput)
    AddMomentSamplers(*generator, split);
  else
    AddDepthSampler(*generator);
  // Splitting matters only for moments. Depth is one texture, and AddDepthSampler creates no
  // second sampler to refer to.
  const std::uint32_t textures = momentInput && split ? 2 : 1;

  // The tag is left out for one rectified, unsplit map. Without filtering, {4} then names the same
  // function as the rectified convolution, which likewise takes four stored channels. Other cases
  // carry the counts: non-rectified {4} ends in "NonLinearRectificationMSM4".
  const std::string tag =
      linear && !split && maps == 1 ? "" : "MSM" + countsText;
  const std::string prefixSum = "ApplyTransmittanceWeightedPrefixSum" +
                                filterPart + Suffix(linear) + "Rectification" +
                                splitPart + tag;
  CFunction &function = AddFunction(*generator, "", kFunctions + prefixSum);
  for (std::uint32_t j = 0; j < maps; ++j)
    function.AddReferenceString(
        FormatString(true, "_in_OutFilteredShadowMap%u", j),
        FormatString(true,
                     "Parent/RenderTargetCollection/RenderTarget%u/"
                     "ReadWriteTextureData",
                     j));
  // Samplers follow the input textures, not the maps: {2, 4} has two outputs but reads one depth
  // texture.
  for (std::uint32_t u = 0; u < textures; ++u)
    function.AddReferenceString(
        FormatString(true, "ShadowMapSampler%u", u),
        FormatString(true, "Parent/ShadowMapSampler%u/SamplerData", u));
  AddPrefixSumInputs(function, linear);

  // One pass writes every map, through its own output.
  auto output = MakeComputeShaderOutput();
  // Index j has to agree with "RenderTarget%u" j in the collection above, so that output 1 of the
  // function lands in "PrefilteredShadowMap1". The path starts with "Parent" because it counts
  // from the shader output, not from the generator.
  for (std::uint32_t j = 0; j < maps; ++j)
    output->AddParameter(
        CComponentPath("Compute/ReadWriteTextureOutput"),
        CComponentPath(FormatString(true, "Parent/%s/OutFilteredShadowMap%u",
                                    prefixSum.c_str(), j)),
        static_cast<std::int32_t>(j));
  generator->AddChild(std::move(output));
  integrator->AddChild(std::move(generator));

  // Two entries suffice for any number of maps, since the one generator writes them all.
  auto dependency =
      std::make_unique<CWorkloadCollection>("WorkloadDependency", 2);
  dependency->AddReferenceString("Workload0", "Parent/SourceWorkload");
  dependency->AddReferenceString("Workload1",
                                 "Parent/PrefixSumGenerator/Workload");
  integrator->AddChild(std::move(dependency));

  // The texel type follows the map: {2, 4} gives a sampler of two floats and one of four.
  for (std::uint32_t j = 0; j < maps; ++j)
    AddPrefilteredSampler(*integrator, j, SVectorType(ORVST_FLOAT, counts[j]),
                          linear);
  CFunction &scattering = AddScatteringFunction(
      *integrator,
      "ComputePrefilteredSingleScattering" + countsText + "Moments", linear,
      maps);
  // Beyond the common inputs, the moment functions take the shadow camera's transformation in both
  // directions.
  scattering.AddReferenceString(
      "ShadowMapWorldToProjectionSpace",
      "Parent/ShadowMap/ShadowMapCamera/WorldToProjectionSpace");
  scattering.AddReferenceString(
      "ShadowMapProjectionToWorldSpace",
      "Parent/ShadowMap/ShadowMapCamera/ProjectionToWorldSpace");
  return integrator;
}
