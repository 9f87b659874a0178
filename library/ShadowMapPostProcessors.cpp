// ShadowMapPostProcessors.cpp: building the shadow-map post-processors.
#include "library/ShadowMapPostProcessors.h"

#include "library/ShaderLibraryBuilding.h"

#include "image/RenderTargetCollection.h"
#include "image/Sampler.h"

#include "render/PostProcessingEffect.h"
#include "render/ShaderOutput.h"
#include "render/ThreadIDData.h"

#include "function/FunctionDefinition.h"

#include "framework/Placeholder.h"

#include "foundation/TextFormat.h"
#include "foundation/Type.h"
#include "foundation/VectorType.h"

#include <string>

namespace {

// Yields an empty string when no type can be created for the format. The names built from it then
// end in a bare underscore, as in "ShadowMapGaussian5x5PostProcessor1_", and no error is raised
// here.
std::string TypeName(SVectorType format) {
  const std::unique_ptr<CType> type = CreateTypeFromVectorType(format);
  return type ? type->GetName() : std::string();
}

// `count` entries "RenderTarget%u" on "Parent/Parent/RenderTarget" + kind
// + "%u": the intermediate targets the shadow map places in the instance.
std::unique_ptr<CRenderTargetCollection>
IntermediateTargets(std::uint32_t count, const std::string &kind) {
  // The paths are read from the collection itself, so the first Parent is the pass and the second
  // the post-processor. For kind "Horizontal" and index 1, "RenderTarget1" leads to
  // "Parent/Parent/RenderTargetHorizontal1". The kind must therefore match the prefix of the
  // targets the instance is given.
  auto targets = std::make_unique<CRenderTargetCollection>(
      "RenderTargetCollection", count);
  for (std::uint32_t i = 0; i < count; ++i)
    targets->AddReferenceString(
        FormatString(true, "RenderTarget%u", i),
        FormatString(true, "Parent/Parent/RenderTarget%s%u", kind.c_str(), i));
  return targets;
}

// The results: the last pass's workload and targets.
void AddProcessedShadowMaps(CPlainParentComponent &processor,
                            std::uint32_t count, const std::string &pass) {
  // The paths start at the processor, so the pass has to be its direct child under exactly this
  // name. With "VerticalFilter", map 1 is "VerticalFilter/RenderTargetCollection/RenderTarget1".
  processor.AddReferenceString("Workload", pass + "/Workload");
  for (std::uint32_t i = 0; i < count; ++i)
    processor.AddReferenceString(
        FormatString(true, "ProcessedShadowMap%u", i),
        FormatString(true, "%s/RenderTargetCollection/RenderTarget%u",
                     pass.c_str(), i));
}

// One Gaussian pass: samplers, filter functions and fragment colours; the
// output "Default" is added by the caller.
std::unique_ptr<CPostProcessingEffect>
GaussianPass(const std::string &direction, const std::string &source,
             std::uint32_t count, const std::string &filter,
             SVectorType floatFormat) {
  // The name matters beyond this function: the vertical pass finds its source as
  // "HorizontalFilter", and the processor's results are read from "VerticalFilter". The source
  // path is resolved from the pass, not from the processor.
  auto pass = std::make_unique<CPostProcessingEffect>(direction + "Filter");
  pass->SetSourceWorkload(CComponentPath(source));
  pass->AddChild(IntermediateTargets(count, direction));
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::string sampler =
        FormatString(true, "SourceRenderTargetSampler%u", i);
    // Sampler i reads target i of the source workload, and its result goes to target i of this
    // pass, so map indices stay the same through the chain. Texels are forced to the float type
    // that the filter function is named after.
    pass->AddChild(std::make_unique<CSampler>(
        sampler,
        CComponentPath(FormatString(
            true, "Parent/SourceWorkload/RenderTargetCollection/RenderTarget%u",
            i)),
        floatFormat));
    const std::string name =
        FormatString(true, "ApplyGaussianFilter%s%u", direction.c_str(), i);
    CFunction &function = AddFunction(*pass, name, filter);
    function.AddReferenceString("SourceSampler", sampler + "/SamplerData");
    function.AddReferenceString("TexCoord", "SourceRenderTargetTexCoord");
    // The size comes from target i of this pass, the texture being written, not from the one
    // sampled.
    function.AddReferenceString(
        "TextureSize",
        FormatString(true, "Parent/RenderTargetCollection/RenderTarget%u/Size",
                     i));
    AddStageSetting(function, "Fragment");
    // This alias is the link to the caller's output, whose colour parameter i reads
    // "FragmentColor" plus the same index.
    pass->AddReferenceString(FormatString(true, "FragmentColor%u", i),
                             name + "/OutFilteredValue");
  }
  // The template's shader pack and its own output read "FragmentColor";
  // "Default" replaces that output, but both must lead somewhere to
  // resolve.
  if (count > 0)
    pass->SetFragmentColor(CComponentPath("FragmentColor0"));
  return pass;
}

// The shader-output collection of a pass's shader, made of placeholders.
CParentComponent &PassOutputs(CPostProcessingEffect &pass) {
  // The cast is unchecked and relies on the last component of the path being a parent component.
  // Children added to it must be in place before the pass is handed to the processor, because the
  // caller's pointer is empty after that move.
  return *static_cast<CParentComponent *>(CreatePlaceholderPath(
      &pass, CComponentPath("Shader/ShaderOutputCollection")));
}

// One prefix-sum pass.
std::unique_ptr<CPostComputeEffect> PrefixSumPass(const std::string &direction,
                                                  const std::string &source,
                                                  std::uint32_t count,
                                                  const std::string &typeName,
                                                  bool fixedPrecision) {
  // The compute counterpart of the Gaussian pass. It expects its parent to offer a thread-group
  // size and count under names ending in the direction, and works on the source and targets with
  // the same indices i < count.
  auto pass = std::make_unique<CPostComputeEffect>(
      direction + "Filter", CComponentPath("/Definition/PostComputeEffect"));
  pass->AddReferenceString("SourceWorkload", source);
  pass->AddChild(IntermediateTargets(count, direction));
  pass->AddReferenceString("ThreadGroupSize",
                           "Parent/ThreadGroupSize" + direction);
  pass->AddReferenceString("ThreadGroupCount",
                           "Parent/ThreadGroupCount" + direction);
  auto output = std::make_unique<CShaderOutput>(
      "ShaderOutput", CComponentPath("Parent/ComputeShader"), CComponentPath(),
      CComponentPath(), CComponentPath(),
      CComponentPath("/Engine/Device/ShaderPipeline/ComputeShaderPipeline"));
  output->AddParameter(CComponentPath("Compute/ThreadGroupSize"),
                       CComponentPath("Parent/ThreadGroupSize"), 0);
  // The reference stays valid after the move, since moving the pointer hands over ownership
  // without relocating the object. The loop below uses it to add one texture output per map.
  CShaderOutput &shaderOutput = *output;
  pass->AddChild(std::move(output));
  pass->AddChild(std::make_unique<CThreadIDData>("ThreadID"));

  // The direction and type name together select the shader function, for example
  // "ApplyPrefixSumHorizontal_" followed by the type name. An empty type name would leave the path
  // ending at the underscore.
  const std::string definition =
      kShadowFunctions + ("ApplyPrefixSum" + direction + "_") + typeName;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::string sampler =
        FormatString(true, "SourceRenderTargetSampler%u", i);
    // The source is reached through the first dependency of this pass's own workload. No texel
    // type is forced here, unlike in the Gaussian pass, where the filter works in float.
    pass->AddChild(std::make_unique<CSampler>(
        sampler,
        CComponentPath(FormatString(true,
                                    "Parent/Workload/Dependency/Workload0/"
                                    "RenderTargetCollection/RenderTarget%u",
                                    i)),
        SVectorType::FromWord(0x0003)));
    const std::string name =
        FormatString(true, "ApplyPrefixSum%s%u", direction.c_str(), i);
    CFunction &function = AddFunction(*pass, name, definition);
    // The read-write texture is passed in under "_in_OutFilteredTexture" and comes back as
    // "OutFilteredTexture", which the shader output below binds at index i.
    function.AddReferenceString(
        "_in_OutFilteredTexture",
        FormatString(true,
                     "Parent/RenderTargetCollection/RenderTarget%u/"
                     "ReadWriteTextureData",
                     i));
    function.AddReferenceString("SourceSampler", sampler + "/SamplerData");
    // Just the first pass gets the precision, because it does the conversion. The second pass sums
    // values that are already converted, and converting again would scale them twice.
    if (fixedPrecision)
      function.AddReferenceString("FixedPrecision",
                                  "Parent/Parent/FixedPrecision");
    shaderOutput.AddParameter(
        CComponentPath("Compute/ReadWriteTextureOutput"),
        CComponentPath("Parent/" + name + "/OutFilteredTexture"),
        static_cast<std::int32_t>(i));
  }
  return pass;
}

} // namespace

// No pass is added; the names are forwarded. The maps are looked up beside the workload that the
// processor's own "Workload" reference leads to, so map 1 is "Workload/Parent/ShadowMap1". With a
// count of 0 the workload is still offered.
std::unique_ptr<CPlainParentComponent>
BuildShadowMapIdentityPostProcessor(std::uint32_t count) {
  auto processor = std::make_unique<CPlainParentComponent>(
      FormatString(true, "ShadowMapIdentityPostProcessor%u", count));
  processor->AddReferenceString("Workload", "Parent/WorkloadBeforePostProcess");
  for (std::uint32_t i = 0; i < count; ++i)
    processor->AddReferenceString(
        FormatString(true, "ProcessedShadowMap%u", i),
        FormatString(true, "Workload/Parent/ShadowMap%u", i));
  return processor;
}

// The data runs from the workload before post-processing through "HorizontalFilter" to
// "VerticalFilter", whose targets become the results. A kernel size of 5 selects
// "ApplyGaussianFilterHorizontal5_" and "ApplyGaussianFilterVertical5_", each followed by the
// float type name.
std::unique_ptr<CPlainParentComponent> BuildShadowMapGaussianPostProcessor(
    std::uint32_t count, std::uint32_t kernelSize, SVectorType format) {
  auto processor = std::make_unique<CPlainParentComponent>(
      FormatString(true, "ShadowMapGaussian%ux%uPostProcessor%u_%s", kernelSize,
                   kernelSize, count, TypeName(format).c_str()));
  // The channel set is kept and the element type alone is replaced. Formats that differ only in
  // element type thus share filter functions, while the processor's name still tells them apart.
  const SVectorType floatFormat(ORVST_FLOAT, format.EntrySet);
  const std::string floatName = TypeName(floatFormat);
  auto filter = [&](const char *direction) {
    return kShadowFunctions + FormatString(true, "ApplyGaussianFilter%s%u_%s",
                                           direction, kernelSize,
                                           floatName.c_str());
  };

  auto horizontal =
      GaussianPass("Horizontal", "Parent/Parent/WorkloadBeforePostProcess",
                   count, filter("Horizontal"), floatFormat);
  // Both passes get the same output, each built on its own.
  auto buildOutput = [count] {
    // Colour parameter i is written to render target i, so the order of this loop must match that
    // of the pass's target collection.
    auto output = std::make_unique<CShaderOutput>(
        "Default", CComponentPath("Parent/Parent"),
        CComponentPath("ProjectionSpacePosition"), CComponentPath(),
        CComponentPath(), CComponentPath("ShaderPack/Pipeline"));
    for (std::uint32_t i = 0; i < count; ++i)
      output->AddParameter(
          CComponentPath("Fragment/Color"),
          CComponentPath(FormatString(true, "Parent/FragmentColor%u", i)),
          static_cast<std::int32_t>(i));
    return output;
  };
  PassOutputs(*horizontal).AddChild(buildOutput());

  // The source is the sibling pass, found through the common parent, which makes the blur
  // separable: this pass filters what the horizontal one has written.
  auto vertical = GaussianPass("Vertical", "Parent/HorizontalFilter/Workload",
                               count, filter("Vertical"), floatFormat);
  PassOutputs(*vertical).AddChild(buildOutput());

  processor->AddChild(std::move(horizontal));
  processor->AddChild(std::move(vertical));
  AddProcessedShadowMaps(*processor, count, "VerticalFilter");
  return processor;
}

// The processor itself holds what the two passes share: thread-group sizes, thread-group counts
// and the fixed precision. The passes find these by name through their parent, so renaming one
// here means changing PrefixSumPass too.
std::unique_ptr<CPlainParentComponent>
BuildShadowMapSummedAreaTablePostProcessor(std::uint32_t count,
                                           SVectorType format) {
  const std::string typeName = TypeName(format);
  auto processor = std::make_unique<CPlainParentComponent>(
      FormatString(true, "ShadowMapSummedAreaTablePostProcessor%u_%s", count,
                   typeName.c_str()));
  CPlainParentComponent &p = *processor;
  p.AddReferenceString("ThreadGroupSizeHorizontal",
                       "/Engine/PrefixSumThreadGroupSizeHorizontal");
  p.AddReferenceString("ThreadGroupSizeVertical",
                       "/Engine/PrefixSumThreadGroupSizeVertical");

  // Both functions below resolve this path from themselves: up to the processor, then to what
  // surrounds it. Map 0 stands for the whole set, so the thread-group counts and the precision fit
  // the other maps only if they have the same size.
  const std::string shadowMapSize =
      "Parent/Parent/WorkloadBeforePostProcess/RenderTargetCollection/"
      "RenderTarget0/Size";
  AddFunction(p, "GetSummedAreaTableThreadGroupCount",
              std::string(kShadowFunctions) +
                  "GetSummedAreaTableThreadGroupCount")
      .AddReferenceString("TextureSize", shadowMapSize);
  p.AddReferenceString(
      "ThreadGroupCountHorizontal",
      "GetSummedAreaTableThreadGroupCount/nOutThreadGroupHorizontal");
  p.AddReferenceString(
      "ThreadGroupCountVertical",
      "GetSummedAreaTableThreadGroupCount/nOutThreadGroupVertical");

  // The precision depends on the kernel size and the map size, and is computed once for all maps
  // of this processor.
  CFunction &precision =
      AddFunction(p, "ComputeFixedPrecision",
                  std::string(kShadowFunctions) + "ComputeFixedPrecision");
  precision.AddReferenceString("KernelSizeParameter",
                               "Parent/Parent/KernelSizeParameter");
  precision.AddReferenceString("ShadowMapSize", shadowMapSize);
  p.AddReferenceString("FixedPrecision",
                       "ComputeFixedPrecision/OutFixedPrecision");

  // Rows go first and columns second, so an entry of the final table holds the sum of the
  // rectangle from the origin to its texel. The row {1, 2, 3} becomes {1, 3, 6} before the columns
  // are summed.
  p.AddChild(PrefixSumPass("Horizontal",
                           "Parent/Parent/WorkloadBeforePostProcess", count,
                           typeName, true));
  p.AddChild(PrefixSumPass("Vertical", "Parent/HorizontalFilter/Workload",
                           count, typeName, false));
  AddProcessedShadowMaps(p, count, "VerticalFilter");
  return processor;
}
