// MomentShadowMapLibraries.cpp: building the moment shadow-map libraries.
#include "library/MomentShadowMapLibraries.h"

#include "library/ShaderLibraryBuilding.h"
#include "library/ShadowMapLibraries.h"

#include "image/DepthStencilTexture.h"
#include "image/Sampler.h"

#include "foundation/TextFormat.h"

#include <string>
#include <vector>

namespace {

// Shared by the builders below; they differ in the samplers and functions they add to an instance
// of this base.
constexpr const char *kMomentBase = "/Definition/Shadow/ShadowMapBaseLibrary";

// The cast turns a negative value into a large unsigned one, which is still not 1 and so gets the
// plain names.
std::string MomentQuantization(std::int32_t optimized) {
  return MomentQuantizationSuffix(static_cast<std::uint32_t>(optimized));
}

std::string SplitSuffix(bool split) { return split ? "Split" : ""; }

// The samplers of the moment maps and the sample function reading them;
// returns the sample function's name.
std::string AddMomentSampling(CParentComponent &library,
                              std::uint32_t momentCount, std::int32_t optimized,
                              bool split) {
  // Four optimized moments split over two maps give "_4MomentOptimizedShadowMapSampler0" and
  // "...Sampler1". A single map has no digit, and "Split" appears only in the names of the
  // function and the library.
  const std::string prefix = FormatString(true, "_%uMoment", momentCount) +
                             MomentQuantization(optimized) + "ShadowMapSampler";
  std::vector<std::string> samplers;
  if (split) {
    samplers = {prefix + "0", prefix + "1"};
  } else {
    samplers = {prefix};
  }
  for (std::uint32_t i = 0; i < samplers.size(); ++i)
    AddShadowMapSampler(library, samplers[i], i);

  const std::string sample = FormatString(true, "Sample%uMoment", momentCount) +
                             MomentQuantization(optimized) +
                             SplitSuffix(split) + "ShadowMap";
  CFunction &function = AddShadowMapFunction(library, sample);
  // Each reference carries the sampler's own name. Its path starts at the function, hence the step
  // up through "Parent" to the sibling sampler.
  for (const std::string &sampler : samplers)
    function.AddReferenceString(sampler, "Parent/" + sampler + "/SamplerData");
  // The caller needs the name to connect the intensity function to this function's output.
  return sample;
}

// The compute function reading the sample function's moments, exported as
// "ShadowIntensity".
void AddMomentIntensity(CParentComponent &library, std::uint32_t momentCount,
                        const std::string &sample, const std::string &compute) {
  // For four moments the input "_4Moments" is tied to "Out4Moments" of the sample function, so the
  // count must be the one the sampling was built with.
  AddShadowMapFunction(library, compute)
      .AddReferenceString(FormatString(true, "_%uMoments", momentCount),
                          "Parent/" + sample +
                              FormatString(true, "/Out%uMoments", momentCount));
  // This reference sits on the library itself, so its path names the child function directly,
  // without "Parent".
  library.AddReferenceString("ShadowIntensity",
                             compute + "/OutShadowIntensity");
}

} // namespace

// With 2, 0 and true this builds "_2MomentSplitShadowMapLibrary", whose
// "Sample2MomentSplitShadowMap" feeds "Compute2MomentShadowIntensity". Quantization and splitting
// end at the sample function, so the compute name carries neither.
std::unique_ptr<CPathInstantiator>
BuildMomentShadowMapLibrary(std::uint32_t momentCount, std::int32_t optimized,
                            bool split) {
  auto library =
      NewShadowMapLibrary(FormatString(true, "_%uMoment", momentCount) +
                              MomentQuantization(optimized) +
                              SplitSuffix(split) + "ShadowMapLibrary",
                          kMomentBase);
  const std::string sample =
      AddMomentSampling(*library, momentCount, optimized, split);
  AddMomentIntensity(
      *library, momentCount, sample,
      FormatString(true, "Compute%uMomentShadowIntensity", momentCount));
  return library;
}

// The moment count is fixed at 4. Optimized with smart bias and one map gives
// "_4MomentOptimizedUnboundedSmartBiasShadowMapLibrary".
std::unique_ptr<CPathInstantiator>
BuildUnboundedMomentShadowMapLibrary(std::int32_t optimized, bool smartBias,
                                     bool split) {
  const std::string bias = smartBias ? "SmartBias" : "";
  auto library = NewShadowMapLibrary(
      "_4Moment" + MomentQuantization(optimized) + "Unbounded" + bias +
          SplitSuffix(split) + "ShadowMapLibrary",
      kMomentBase);
  const std::string sample = AddMomentSampling(*library, 4, optimized, split);
  // The bias suffix comes last in the compute function's name, while in the library's name it
  // stands before "Split" and "ShadowMapLibrary".
  AddMomentIntensity(*library, 4, sample,
                     "Compute4MomentUnboundedShadowIntensity" + bias);
  return library;
}

// Wired by hand because its functions pass "pFourierCoefficient" instead of the numbered moment
// names the helpers above produce. The chain is the same: sampler, sample function, compute
// function, exported intensity.
std::unique_ptr<CPathInstantiator> BuildCanonical2TMSMShadowMapLibrary() {
  auto library =
      NewShadowMapLibrary("Canonical2TMSMShadowMapLibrary", kMomentBase);
  AddShadowMapSampler(*library, "_2TMSMShadowMapSampler", 0);
  AddShadowMapFunction(*library, "Sample2TMSMShadowMap")
      .AddReferenceString("_2TMSMShadowMapSampler",
                          "Parent/_2TMSMShadowMapSampler/SamplerData");
  AddShadowMapFunction(*library, "ComputeCanonical2TMSMShadowIntensity")
      .AddReferenceString("pFourierCoefficient",
                          "Parent/Sample2TMSMShadowMap/pOutFourierCoefficient");
  library->AddReferenceString(
      "ShadowIntensity",
      "ComputeCanonical2TMSMShadowIntensity/OutShadowIntensity");
  return library;
}

std::unique_ptr<CPathInstantiator>
BuildExponentialVarianceShadowMapLibrary(bool split) {
  auto library = NewShadowMapLibrary(
      "ExponentialVariance" + SplitSuffix(split) + "ShadowMapLibrary",
      kMomentBase);
  // Either way four channels are stored in total: one map of four or two maps of two.
  const std::uint32_t mapCount = split ? 2 : 1;
  const std::string sample =
      "SampleExponentialVariance" + SplitSuffix(split) + "ShadowMap";
  // Unlike the moment samplers, these carry a digit even when there is only one map, so the single
  // sampler ends in "0".
  for (std::uint32_t i = 0; i < mapCount; ++i) {
    // Created unforced, then forced to float with the channels of a map.
    CSampler &sampler = AddShadowMapSampler(
        *library,
        FormatString(true, "ExponentialVarianceShadowMapSampler%u", i), i);
    sampler.ForcedTexelType = SVectorType(ORVST_FLOAT, split ? 2 : 4);
  }
  CFunction &function = AddShadowMapFunction(*library, sample);
  for (std::uint32_t i = 0; i < mapCount; ++i) {
    // Must be formatted exactly as in the loop above, since the name is both the reference's name
    // and part of the path to the sampler.
    const std::string sampler =
        FormatString(true, "ExponentialVarianceShadowMapSampler%u", i);
    function.AddReferenceString(sampler, "Parent/" + sampler + "/SamplerData");
  }
  // Splitting changes only which sample function is read here; the compute function and its input
  // name stay the same.
  AddShadowMapFunction(*library, "ComputeExponentialVarianceShadowIntensity")
      .AddReferenceString("ExponentialVarianceVector",
                          "Parent/" + sample + "/OutExponentialVarianceVector");
  library->AddReferenceString(
      "ShadowIntensity",
      "ComputeExponentialVarianceShadowIntensity/OutShadowIntensity");
  return library;
}
