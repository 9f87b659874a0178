// ShadowMapResolve.cpp: building the resolve effects.
#include "library/ShadowMapResolve.h"

#include "library/ShaderLibraryBuilding.h"
#include "library/ShadowMapEncoding.h"

#include "image/RenderTargetCollection.h"
#include "image/Sampler.h"

#include "render/PostProcessingEffect.h"
#include "render/ShaderOutput.h"

#include "function/FunctionDefinition.h"

#include "framework/Constant.h"
#include "framework/Define.h"

#include "foundation/ScalarType.h"
#include "foundation/ScalarValue.h"
#include "foundation/TextFormat.h"
#include "foundation/VectorType.h"

namespace {

// The HLSL name of an output's shader type ("float", "float2", ...).
std::string TypeName(const SShadowMapEncodingOutput &output) {
  // The name completes "AddShadowMapData_" and "ComputeSampleAverage_", so it must match the
  // suffix of an existing shader function. A single channel takes the scalar's name, without a
  // channel count.
  if (output.ChannelCount == 1)
    return CScalarType(output.ElementType).GetName();
  return CVectorType(output.ChannelCount, output.ElementType).GetName();
}

} // namespace

// Builds one chain per encoding output: load a sample, convert it, add it to the running sum, then
// average. The encoding is applied before averaging because the two do not commute for a
// non-linear one: squaring the depths 0 and 1 averages to 0.5, while the square of their average
// is 0.25.
std::unique_ptr<CPostProcessingEffect>
BuildShadowMapResolve(const SShadowMapEncoding &encoding,
                      std::uint32_t sampleCount) {
  const auto outputCount = static_cast<std::uint32_t>(encoding.Outputs.size());
  auto effect = std::make_unique<CPostProcessingEffect>(FormatString(
      true, "ShadowMapResolve%s%u", encoding.Name.c_str(), sampleCount));
  CPostProcessingEffect &e = *effect;
  e.SetSourceWorkload(CComponentPath("ShadowMapRenderer/Renderer"));
  e.AddChild(std::make_unique<CSampler>(
      "OriginalShadowMapSampler",
      CComponentPath("Parent/SourceWorkload/DepthStencilTexture"),
      SVectorType::FromWord(0x0003)));

  // The number here is the sample count and selects the definition, whereas in the instance names
  // below it is the sample index. With 4 samples, "LoadDepthSample0" to "LoadDepthSample3" all
  // instantiate the definition "LoadDepthSample4".
  const std::string load =
      kShadowFunctions + FormatString(true, "LoadDepthSample%u", sampleCount);
  const std::string encoder = encoding.FunctionPath.ToString();
  for (std::uint32_t i = 0; i < sampleCount; ++i) {
    const std::string loadName = FormatString(true, "LoadDepthSample%u", i);
    CFunction &loadFunction = AddFunction(e, loadName, load);
    AddStageSetting(loadFunction, "Fragment");
    loadFunction.AddReferenceString(
        "ShadowMap", "Parent/OriginalShadowMapSampler/SamplerData");
    loadFunction.AddReferenceString("TexCoord", "SourceDepthStencilTexCoord");
    loadFunction.AddReferenceString(
        "ShadowMapSize", "Parent/SourceWorkload/DepthStencilTexture/Size");
    // This constant is what sets the load functions apart; their other inputs are the same for
    // every sample.
    loadFunction.AddChild(std::make_unique<CDefine<CScalarValue<2>>>(
        "SampleIndex", CScalarValue<2>(i)));

    const std::string convertName =
        FormatString(true, "ConvertDepthSample%u", i);
    // One conversion per sample serves all outputs, which pick their values from it by output
    // name.
    AddFunction(e, convertName, encoder)
        .AddReferenceString("FragmentDepth",
                            "Parent/" + loadName + "/OutDepthSample");

    for (std::uint32_t k = 0; k < outputCount; ++k) {
      const std::string &outputName = encoding.Outputs[k].OutputName;
      // The first sample needs no addition, so its converted value is itself the sum of one
      // sample. With a sample count of 1 no adder is created and the average reads this reference
      // directly.
      if (i == 0) {
        e.AddReferenceString(FormatString(true, "ShadowMapDataSum1_%u", k),
                             convertName + "/" + outputName);
        continue;
      }
      const std::string addName =
          FormatString(true, "AddShadowMapData%u_%u", i, k);
      CFunction &add =
          AddFunction(e, addName,
                      kShadowFunctions + std::string("AddShadowMapData_") +
                          TypeName(encoding.Outputs[k]));
      // The number in a sum's name is how many samples it contains. For i = 2 and k = 0, the adder
      // takes "ShadowMapDataSum2_0" and sample 2, and its result is published as
      // "ShadowMapDataSum3_0". Four samples thus take three adders per output.
      add.AddReferenceString(
          "LHS", FormatString(true, "Parent/ShadowMapDataSum%u_%u", i, k));
      add.AddReferenceString("RHS", "Parent/" + convertName + "/" + outputName);
      e.AddReferenceString(
          FormatString(true, "ShadowMapDataSum%u_%u", i + 1, k),
          addName + "/OutSum");
    }
  }

  for (std::uint32_t k = 0; k < outputCount; ++k) {
    const std::string averageName =
        FormatString(true, "ComputeSampleAverage%u", k);
    CFunction &average =
        AddFunction(e, averageName,
                    kShadowFunctions + std::string("ComputeSampleAverage_") +
                        TypeName(encoding.Outputs[k]));
    // The last sum of the chain carries the sample count in its name, and the same count is passed
    // as "nSample". Both must change together, or the average no longer fits the sum.
    average.AddReferenceString(
        "SampleSum",
        FormatString(true, "Parent/ShadowMapDataSum%u_%u", sampleCount, k));
    average.AddChild(std::make_unique<CConstant<CScalarValue<2>>>(
        "nSample", CScalarValue<2>(sampleCount)));
    e.AddReferenceString(FormatString(true, "ShadowMapValue%u", k),
                         averageName + "/OutSampleAverage");
  }
  // The template's shader pack names "FragmentColor"; the output below does
  // not read it, but it must lead somewhere for the pack to resolve.
  if (outputCount > 0)
    e.SetFragmentColor(CComponentPath("ShadowMapValue0"));

  auto output = std::make_unique<CShaderOutput>(
      "ShaderOutput", CComponentPath("Parent/Shader"),
      CComponentPath("ProjectionSpacePosition"), CComponentPath(),
      CComponentPath(), CComponentPath("ShaderPack/Pipeline"));
  // Value k goes to colour index k, and the collection below puts "ShadowMap" k in that slot, so
  // the two loops must keep the order of the encoding's outputs.
  for (std::uint32_t k = 0; k < outputCount; ++k)
    output->AddParameter(
        CComponentPath("Fragment/Color"),
        CComponentPath(FormatString(true, "Parent/ShadowMapValue%u", k)),
        static_cast<std::int32_t>(k));
  e.AddChild(std::move(output));

  auto targets = std::make_unique<CRenderTargetCollection>(
      "RenderTargetCollection", outputCount);
  for (std::uint32_t k = 0; k < outputCount; ++k)
    targets->AddReferenceString(FormatString(true, "RenderTarget%u", k),
                                FormatString(true, "Parent/ShadowMap%u", k));
  e.AddChild(std::move(targets));
  return effect;
}
