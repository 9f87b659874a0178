// ShadowMapLibraries.cpp: building the shadow-map base library and the
// filtering libraries.
#include "library/ShadowMapLibraries.h"

#include "library/ShaderLibraryBuilding.h"

#include "image/Sampler.h"
#include "image/SamplerSetting.h"

#include "render/BatchSetup.h"

#include "function/FunctionDefinition.h"

#include "framework/Constant.h"

#include "foundation/ScalarValue.h"
#include "foundation/TextFormat.h"

namespace {

// Builds the shader libraries that turn a shadow map into a shadow intensity. The base library
// holds the shared steps: world position to light projection, then to map coordinate and depth,
// and at the end the scaling of the intensity. Each filtering library instantiates that base, adds
// its samplers and functions, and exports its result as "ShadowIntensity", the name under which
// the base's scaling finds its input. A new filtering library has to export that name too.
constexpr const char *kFilteringBase =
    "/Definition/Shadow/ShadowMapBaseLibrary";
// The size of map 0 serves for the coordinate even when a library samples several maps, so the
// processed maps of one source must share a size.
constexpr const char *kProcessedShadowMapSize =
    "Parent/ShadowMapSource/ProcessedShadowMap0/Size";

// Point sampling of level 0.
void AddPointSamplerSetup(CSampler &sampler) {
  CBatchSetup &setup = AddSamplerSetup(sampler);
  setup.SetSetting(
      new CTextureInterpolationSetting(ORVTF_POINT, ORVTF_POINT, 1));
  setup.SetSetting(new CMipMapSetting(ORVMM_NONE));
}

// The references every PCF function takes: the sampler and the map size.
void ReferenceShadowMap(CFunction &function) {
  // The path goes through the sampler's name, so a library has to call its sampler
  // "ShadowMapSampler" before it can use this helper.
  function.AddReferenceString("ShadowMapSampler",
                              "Parent/ShadowMapSampler/SamplerData");
  function.AddReferenceString("ShadowMapSize", kProcessedShadowMapSize);
}

} // namespace

// Takes the definition before the name, the reverse of AddFunction. An empty name makes the
// instance take the definition's name, which the builders below count on when they write paths.
CFunction &AddShadowMapFunction(CParentComponent &library,
                                const std::string &definition,
                                const std::string &name) {
  return AddFunction(library, name,
                     "/Definition/Function/Shadow/" + definition);
}

std::unique_ptr<CPathInstantiator>
NewShadowMapLibrary(const std::string &name, const std::string &basePath) {
  return std::make_unique<CPathInstantiator>(name, CComponentPath(basePath));
}

// Creates a sampler that reads one processed map of the library's "ShadowMapSource"; index 2 reads
// "ProcessedShadowMap2". The library owns it, and the returned reference lets the caller add a
// sampler setup.
CSampler &AddShadowMapSampler(CParentComponent &library,
                              const std::string &name, std::uint32_t index,
                              SVectorType forcedTexelType) {
  auto sampler = std::make_unique<CSampler>(
      name,
      CComponentPath(FormatString(
          true, "Parent/ShadowMapSource/ProcessedShadowMap%u", index)),
      forcedTexelType);
  CSampler &result = *sampler;
  library.AddChild(std::move(sampler));
  return result;
}

// Returns the empty setup so the caller can fill in its settings; the sampler owns it.
CBatchSetup &AddSamplerSetup(CSampler &sampler) {
  auto setup = std::make_unique<CBatchSetup>("SamplerSetup");
  CBatchSetup &result = *setup;
  sampler.AddChild(std::move(setup));
  return result;
}

// Both branches give the sampler the same name, so the PCF functions are wired alike with and
// without Direct3D 11.
void AddDepthComparisonSampler(CParentComponent &library, bool direct3D11) {
  CSampler &sampler = AddShadowMapSampler(library, "ShadowMapSampler", 0);
  if (direct3D11)
    AddComparisonSamplerSetup(sampler);
  else
    AddPointSamplerSetup(sampler);
}

void AddComparisonSamplerSetup(CSampler &sampler) {
  CBatchSetup &setup = AddSamplerSetup(sampler);
  // With a comparison sampler Direct3D filters the results of the comparisons, not the depths. If
  // three of four equally weighted texels pass the test, the sample is 0.75.
  setup.SetSetting(
      new CTextureInterpolationSetting(ORVTF_LINEAR, ORVTF_LINEAR, 1));
  // A texel counts as 1 when the fragment's depth is at or beyond the stored depth, so the sample
  // grows with the amount of shadow.
  setup.SetSetting(new CTextureThresholdSetting(ORVTT_GREATER_EQUAL));
  setup.SetSetting(new CMipMapSetting(ORVMM_NONE));
}

std::unique_ptr<CPlainParentComponent> BuildShadowMapBaseLibrary() {
  auto library =
      std::make_unique<CPlainParentComponent>("ShadowMapBaseLibrary");
  CPlainParentComponent &l = *library;
  // The empty name makes this instance "ApplyWorldToProjectionSpace", which the coordinate
  // function's path below depends on.
  AddFunction(l, "",
              "/Definition/Function/Transformation/ApplyWorldToProjectionSpace")
      .AddReferenceString("WorldToProjectionSpace",
                          "Parent/ShadowMapCamera/WorldToProjectionSpace");

  CFunction &coordinate = AddShadowMapFunction(l, "ComputeShadowMapCoordinate");
  coordinate.AddReferenceString(
      "ShadowMapProjectionSpacePosition",
      "Parent/ApplyWorldToProjectionSpace/ProjectionSpacePosition");
  coordinate.AddReferenceString("ShadowMapSize", kProcessedShadowMapSize);
  // The coordinate is computed per fragment, as the filtering functions need it for the texel they
  // look up.
  AddStageSetting(coordinate, "Fragment");
  // This reference and the next put the coordinate and the depth under plain names in the library.
  // The filtering builders set no reference for them and rely on these names being found.
  l.AddReferenceString("ShadowMapTexCoord",
                       "ComputeShadowMapCoordinate/OutShadowMapTexCoord");
  l.AddReferenceString("FragmentDepth",
                       "ComputeShadowMapCoordinate/OutShadowMapDepth");

  // Its inputs are found by name in the library instance, where the
  // concrete library exports "ShadowIntensity".
  AddShadowMapFunction(l, "ScaleShadowIntensity");
  // Exported under a name of its own, because "ShadowIntensity" is the unscaled input. Using one
  // name for both would make the scaling refer to itself.
  l.AddReferenceString("ScaledShadowIntensity",
                       "ScaleShadowIntensity/OutShadowIntensity");
  return library;
}

std::unique_ptr<CPathInstantiator> BuildHardShadowMapLibrary() {
  auto library = NewShadowMapLibrary("HardShadowMapLibrary", kFilteringBase);
  // Point sampling returns one stored depth. Blending neighbours would compare the fragment with a
  // depth that no surface has.
  AddPointSamplerSetup(AddShadowMapSampler(*library, "ShadowMapSampler", 0));
  AddShadowMapFunction(*library, "SampleShadowMap")
      .AddReferenceString("ShadowMapSampler",
                          "Parent/ShadowMapSampler/SamplerData");
  // The chain runs sampler, sampled depth, comparison, "ShadowIntensity"; each link is a path to
  // the component before it.
  AddShadowMapFunction(*library, "ComputeHardShadowIntensity")
      .AddReferenceString("SampledShadowMapDepth",
                          "Parent/SampleShadowMap/OutShadowMapDepth");
  library->AddReferenceString("ShadowIntensity",
                              "ComputeHardShadowIntensity/OutShadowIntensity");
  return library;
}

// The size appears in both names: 3 gives the library "PCFShadowMapLibrary3x3" with the function
// "ComputePCFShadowIntensity3x3". Only sizes with such a definition can work, and this is not
// checked here.
std::unique_ptr<CPathInstantiator>
BuildPCFShadowMapLibrary(std::uint32_t kernelSize, bool direct3D11) {
  auto library = NewShadowMapLibrary(
      FormatString(true, "PCFShadowMapLibrary%ux%u", kernelSize, kernelSize),
      kFilteringBase);
  AddDepthComparisonSampler(*library, direct3D11);
  const std::string name = FormatString(true, "ComputePCFShadowIntensity%ux%u",
                                        kernelSize, kernelSize);
  ReferenceShadowMap(AddShadowMapFunction(*library, name));
  library->AddReferenceString("ShadowIntensity", name + "/OutShadowIntensity");
  return library;
}

// `sizeText` only completes the library's name. The filter's width comes from `sigma`, so the
// caller has to keep the two in step.
std::unique_ptr<CPathInstantiator>
BuildPCFPoissonShadowMapLibrary(const std::string &sizeText, float sigma,
                                bool direct3D11) {
  auto library = NewShadowMapLibrary("PCFShadowMapLibraryPoisson" + sizeText,
                                     kFilteringBase);
  AddDepthComparisonSampler(*library, direct3D11);
  CFunction &filter =
      AddShadowMapFunction(*library, "ComputePCFShadowIntensityPoisson");
  ReferenceShadowMap(filter);
  // A sigma of 2 gives a kernel diameter of 3.
  const float diameter = sigma * 1.5f;
  // The constant is a child of the function, not of the library, so it belongs to this one filter
  // instance.
  filter.AddChild(std::make_unique<CConstant<CScalarValue<4>>>(
      "KernelDiameter", CScalarValue<4>(diameter)));
  library->AddReferenceString("ShadowIntensity",
                              "ComputePCFShadowIntensityPoisson/"
                              "OutShadowIntensity");
  return library;
}

std::unique_ptr<CPathInstantiator> BuildExponentialShadowMapLibrary() {
  auto library =
      NewShadowMapLibrary("ExponentialShadowMapLibrary", kFilteringBase);
  // The sampler's name differs from the other libraries', so ReferenceShadowMap does not fit here
  // and the reference is set by hand. No sampler setup is added.
  AddShadowMapSampler(*library, "ExponentialShadowMapSampler", 0,
                      SVectorType::FromWord(0x010F));
  AddShadowMapFunction(*library, "SampleExponentialShadowMap")
      .AddReferenceString("ExponentialShadowMapSampler",
                          "Parent/ExponentialShadowMapSampler/SamplerData");
  AddShadowMapFunction(*library, "ComputeExponentialShadowIntensity")
      .AddReferenceString(
          "ExponentialShadowMapSample",
          "Parent/SampleExponentialShadowMap/OutExponentialShadowMap");
  library->AddReferenceString(
      "ShadowIntensity",
      "ComputeExponentialShadowIntensity/OutShadowIntensity");
  return library;
}

std::unique_ptr<CPathInstantiator>
BuildConvolutionShadowMapLibrary(std::uint32_t termCount) {
  auto library = NewShadowMapLibrary(
      FormatString(true, "ConvolutionShadowMapLibrary%u", termCount),
      kFilteringBase);
  // Two terms share a map, matching the "Convolution" encodings: 8 terms read maps 0 to 3. The
  // count must be even, since the division drops a remainder.
  const std::uint32_t mapCount = termCount / 2;
  for (std::uint32_t i = 0; i < mapCount; ++i)
    AddShadowMapSampler(
        *library, FormatString(true, "ConvolutionShadowMapSampler%u", i), i);

  const std::string sample =
      FormatString(true, "SampleConvolutionShadowMap%u", termCount);
  CFunction &sampleFunction = AddShadowMapFunction(*library, sample);
  for (std::uint32_t i = 0; i < mapCount; ++i) {
    const std::string sampler =
        FormatString(true, "ConvolutionShadowMapSampler%u", i);
    // The same string names the sampler component and the function's input, so input i always
    // reads map i.
    sampleFunction.AddReferenceString(sampler,
                                      "Parent/" + sampler + "/SamplerData");
  }
  const std::string compute =
      FormatString(true, "ComputeConvolutionShadowIntensity%u", termCount);
  // The sampled coefficients pass to the intensity function through a single reference, whatever
  // the number of maps. Both function names carry the term count and so stay matched.
  AddShadowMapFunction(*library, compute)
      .AddReferenceString("pFourierCoefficient",
                          "Parent/" + sample + "/pOutFourierCoefficient");
  library->AddReferenceString("ShadowIntensity",
                              compute + "/OutShadowIntensity");
  return library;
}
