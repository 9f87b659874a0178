// ShadowMapEncoding.cpp: the standard encodings and the renderers and
// shader outputs that write them.
#include "library/ShadowMapEncoding.h"

#include "library/DepthMomentVector.h"
#include "library/ShaderLibraryBuilding.h"

#include "image/RenderTargetCollection.h"

#include "shader/ShaderOutputCollection.h"

#include "render/Renderer.h"
#include "render/ShaderOutput.h"

#include "function/FunctionDefinition.h"

#include "framework/Constant.h"
#include "framework/NamedBinding.h"
#include "framework/PathInstantiator.h"
#include "framework/Placeholder.h"

#include "foundation/ArrayValue.h"
#include "foundation/TextFormat.h"

#include <cmath>
#include <utility>

namespace {

// Describes the ways to store a light-space depth as a table of encodings and derives from an
// entry both the renderer that draws its targets and the shader output that fills them.
// BuildRenderer and BuildShaderOutput walk the same Outputs in the same order, so index i means
// the same target, clear value and colour in both. The two sides meet by name: the renderer's
// binding asks for "ShadowMap" + Name, which is what the shader output is called. The plain
// renderer definitions at the end are what these renderers instantiate or stand beside.
constexpr const char *kTNLOutput =
    "/Definition/ShaderOutputCollection/TNLOutput";

// A collection of `count` targets "RenderTarget%u" on "Parent/Parent/" +
// the pattern formatted with the index.
std::unique_ptr<CRenderTargetCollection> ShadowMapTargets(std::uint32_t count) {
  // A count of 0 skips the loop and gives an empty collection, which the depth-stencil renderer
  // uses to draw without colour targets.
  auto targets = std::make_unique<CRenderTargetCollection>(
      "RenderTargetCollection", count);
  for (std::uint32_t i = 0; i < count; ++i)
    targets->AddReferenceString(
        FormatString(true, "RenderTarget%u", i),
        FormatString(true, "Parent/Parent/ShadowMap%u", i));
  return targets;
}

// The renderer part both plain renderers share.
std::unique_ptr<CRenderer> ShadowRenderer(const std::string &batchSet) {
  // The caller still has to add the shader output binding and the target collection, since these
  // differ between the renderers. The camera is looked up in the component that holds the
  // renderer, so it can be supplied there.
  auto renderer = std::make_unique<CRenderer>("Renderer");
  renderer->AddReferenceString("Device", "/Engine/Device");
  renderer->AddReferenceString("ConstantManager", "/Engine/ConstantManager");
  renderer->AddReferenceString("BatchSet", batchSet);
  renderer->AddReferenceString("Camera", "Parent/Camera");
  return renderer;
}

std::unique_ptr<CNamedBinding<CShaderOutputCollection>>
TNLOutputBinding(const std::string &element) {
  return std::make_unique<CNamedBinding<CShaderOutputCollection>>(
      "ShaderOutputBinding", element, kTNLOutput);
}

// The moments of the depth 1.0 padded with zeros to four components.
CVectorValue<4, 4> DepthOneMoments(std::uint32_t count, bool optimized) {
  // Two moments leave the last two components zero, and the loop bound keeps a longer vector from
  // writing past the fourth.
  const std::vector<float> m = ComputeDepthMomentVector(1.0f, count, optimized);
  CVectorValue<4, 4> value{0.0f, 0.0f, 0.0f, 0.0f};
  for (std::size_t i = 0; i < m.size() && i < 4; ++i)
    value[i] = m[i];
  return value;
}

std::string ShadowFunction(const std::string &name) {
  return kShadowFunctions + name;
}

} // namespace

SShadowMapEncoding::SShadowMapEncoding(std::string name,
                                       CComponentPath functionPath)
    : Name(std::move(name)), FunctionPath(std::move(functionPath)) {}

SShadowMapEncoding::SShadowMapEncoding(std::string name,
                                       CComponentPath functionPath,
                                       std::uint32_t channelCount,
                                       std::string outputName,
                                       const CVectorValue<4, 4> &clearValue)
    : SShadowMapEncoding(std::move(name), std::move(functionPath)) {
  // The delegated constructor leaves Outputs empty, so this output becomes index 0 and any later
  // AppendOutput call continues from 1.
  AppendOutput(channelCount, std::move(outputName), clearValue);
}

// The order of calls is the order of render targets: the position in Outputs later picks the
// target, the clear value and the colour index.
void SShadowMapEncoding::AppendOutput(std::uint32_t channelCount,
                                      std::string outputName,
                                      const CVectorValue<4, 4> &clearValue) {
  SShadowMapEncodingOutput output;
  output.ElementType = ORVSST_FLOAT;
  output.ChannelCount = channelCount;
  output.OutputName = std::move(outputName);
  output.ClearValue = clearValue;
  Outputs.push_back(std::move(output));
}

std::unique_ptr<CPathInstantiator> SShadowMapEncoding::BuildRenderer() const {
  const auto count = static_cast<std::uint32_t>(Outputs.size());
  auto renderer = std::make_unique<CPathInstantiator>(
      "ShadowMapRenderer" + Name,
      CComponentPath("/Definition/Shadow/ShadowMapRenderer"));

  // Kept in output order, because the position in this array is what matches a clear value to its
  // render target.
  std::vector<CVectorValue<4, 4>> clear;
  for (const SShadowMapEncodingOutput &output : Outputs)
    clear.push_back(output.ClearValue);
  // The definition has a single white vector under this name, which its renderer reads as
  // "Parent/BackgroundColor". The instance supplies an array under the same name instead, with one
  // value per target.
  renderer->AddChild(
      std::make_unique<CConstant<CArrayValue<CVectorValue<4, 4>>>>(
          "BackgroundColor",
          CArrayValue<CVectorValue<4, 4>>(std::move(clear))));

  // The placeholder carries the name of the definition's renderer so that the collection below
  // reaches that renderer. The definition's own collection has one target; a split encoding needs
  // two and "Convolution16" needs eight.
  auto placeholder = std::make_unique<CPlaceholder>("Renderer");
  placeholder->AddChild(ShadowMapTargets(count));
  renderer->AddChild(std::move(placeholder));
  // This string must equal the name that BuildShaderOutput gives its output, for example
  // "ShadowMapDepth" for the encoding "Depth".
  renderer->AddChild(TNLOutputBinding("ShadowMap" + Name));
  return renderer;
}

std::unique_ptr<CShaderOutput> SShadowMapEncoding::BuildShaderOutput() const {
  const std::string name = "ShadowMap" + Name;
  auto output = std::make_unique<CShaderOutput>(
      name, CComponentPath("Parent/Parent"),
      CComponentPath("ProjectionSpacePosition"), CComponentPath(),
      CComponentPath(), CComponentPath("ShaderPack/Pipeline"));
  // The parameter paths start at the shader, two levels above the output, and so have to come down
  // again through the collection and the output's own name. References set on the functions start
  // at the function instead and use "Parent/".
  const std::string own = "ShaderOutputCollection/" + name + "/";

  CFunction &fragmentDepth = AddFunction(
      *output, "ComputeFragmentDepth", ShadowFunction("ComputeFragmentDepth"));
  AddStageSetting(fragmentDepth, "Fragment");
  fragmentDepth.AddReferenceString("ProjectionSpacePosition",
                                   "Parent/ShaderPack/ProjectionSpacePosition");

  // The function instance takes the last path element as its name: ".../Shadow/CopyFragmentDepth"
  // becomes "CopyFragmentDepth". The emptiness test is needed because back() on an empty list is
  // undefined.
  const std::string encoder = FunctionPath.GetElements().empty()
                                  ? std::string()
                                  : FunctionPath.GetElements().back();
  CFunction &encoding = AddFunction(*output, encoder, FunctionPath.ToString());
  // Chains the encoder to the depth function added above, so the name there and the path here must
  // change together.
  encoding.AddReferenceString("FragmentDepth",
                              "Parent/ComputeFragmentDepth/OutFragmentDepth");
  AddStageSetting(encoding, "Fragment");

  // Decides from the shader's alpha whether a pixel is dropped, so transparent parts of a surface
  // leave the stored depth alone and cast no shadow.
  CFunction &discard =
      AddFunction(*output, "DiscardTransparentPixel",
                  "/Definition/Function/Colors/DiscardTransparentPixel");
  discard.AddReferenceString("Alpha", "Parent/ShaderPack/Alpha");
  AddStageSetting(discard, "Fragment");
  output->AddStandardParameter(
      1, CComponentPath(own + "DiscardTransparentPixel/OutDiscardPixel"));

  for (std::uint32_t i = 0; i < Outputs.size(); ++i) {
    const std::string combine =
        FormatString(true, "CombineVectorWithAlpha%u", i);
    // The channel count selects the definition: 2 channels use "CombineVectorWithAlpha_float2".
    // The standard table uses 1, 2 and 4 channels; another count needs a definition of that name.
    CFunction &function = AddFunction(
        *output, combine,
        ShadowFunction(FormatString(true, "CombineVectorWithAlpha_float%u",
                                    Outputs[i].ChannelCount)));
    function.AddReferenceString("Vector",
                                encoder + "/" + Outputs[i].OutputName);
    function.AddReferenceString("Alpha", "Parent/ShaderPack/Alpha");
    // The index is the render target. An encoding split in two writes the result of
    // "CombineVectorWithAlpha0" to target 0 and that of "CombineVectorWithAlpha1" to target 1.
    output->AddParameter(CComponentPath("Fragment/Color"),
                         CComponentPath(own + combine + "/OutVectorWithAlpha"),
                         static_cast<std::int32_t>(i));
  }
  return output;
}

// Entries with one output are constructed in place; those with several are filled as locals first
// and then moved in. The names are also the contract with the function library: the function and
// output names have to exist there exactly as formatted here.
std::vector<SShadowMapEncoding> BuildStandardShadowMapEncodings() {
  std::vector<SShadowMapEncoding> table;
  auto function = [](const std::string &name) {
    return CComponentPath(ShadowFunction(name));
  };

  // Cleared to depth 1.0, the far end of the range, so a texel that nothing covers does not shadow
  // what lies in front of it.
  table.emplace_back("Depth", function("CopyFragmentDepth"), 1,
                     "OutFragmentDepth",
                     CVectorValue<4, 4>{1.0f, 0.0f, 0.0f, 1.0f});

  // The moments of the depth 1.0: one target, then four moments split.
  auto moments = [&](std::uint32_t n, bool optimized) {
    // For n = 4 and optimized moments the parts give the encoding "4MomentsOptimized_float4", the
    // function "ComputeMomentVector4MomentsOptimized_float4" and the output
    // "Out4MomentsOptimized_float4". The same n is the channel count.
    const char *opt = optimized ? "Optimized" : "";
    table.emplace_back(
        FormatString(true, "%uMoments%s%s%u", n, opt, "_float", n),
        function(FormatString(true, "ComputeMomentVector%uMoments%s%s%u", n,
                              opt, "_float", n)),
        n, FormatString(true, "Out%uMoments%s%s%u", n, opt, "_float", n),
        DepthOneMoments(n, optimized));
  };
  auto splitMoments = [&](bool optimized) {
    // With optimized moments the name becomes "4MomentsOptimized_float2_float2" and the outputs
    // "Out4MomentsOptimized0_float2" and "Out4MomentsOptimized1_float2".
    const char *opt = optimized ? "Optimized" : "";
    SShadowMapEncoding encoding(
        FormatString(true, "4Moments%s%s2%s2", opt, "_float", "_float"),
        function(FormatString(true, "ComputeMomentVector4Moments%s%s2%s2", opt,
                              "_float", "_float")));
    // The clear moments are computed as one vector and cut in the middle, so the two targets
    // together clear to the same moments as the single-target encoding. The 0 and 1 that follow
    // only fill the channels the target does not have.
    const CVectorValue<4, 4> m = DepthOneMoments(4, optimized);
    encoding.AppendOutput(
        2, FormatString(true, "Out4Moments%s0%s2", opt, "_float"),
        CVectorValue<4, 4>{m[0], m[1], 0.0f, 1.0f});
    encoding.AppendOutput(
        2, FormatString(true, "Out4Moments%s1%s2", opt, "_float"),
        CVectorValue<4, 4>{m[2], m[3], 0.0f, 1.0f});
    table.push_back(std::move(encoding));
  };
  moments(2, false);
  moments(2, true);
  moments(4, false);
  splitMoments(false);
  moments(4, true);
  splitMoments(true);

  // exp(80) is about 5.5e34, still below the largest 32-bit float of about 3.4e38. An exponent
  // above roughly 88.7 would overflow to infinity.
  table.emplace_back("Exponential", function("ComputeMomentVectorExponential"),
                     1, "OutExponential",
                     CVectorValue<4, 4>{std::exp(80.0f), 0.0f, 0.0f, 1.0f});

  for (std::uint32_t coefficients : {8u, 16u}) {
    SShadowMapEncoding encoding(
        FormatString(true, "Convolution%u", coefficients),
        function(
            FormatString(true, "ComputeMomentVectorFourier%u", coefficients)));
    // Each output takes two coefficients, so k runs 1, 3, 5, 7 for eight of them and gives
    // "OutFourier1_2" to "OutFourier7_8". Sixteen coefficients give eight targets, the most an
    // encoding may have.
    for (std::uint32_t k = 1; k < coefficients; k += 2)
      encoding.AppendOutput(4, FormatString(true, "OutFourier%u_%u", k, k + 1),
                            CVectorValue<4, 4>{0.0f, 0.5f, 0.0f, 0.5f});
    table.push_back(std::move(encoding));
  }

  table.emplace_back(
      "Trigonometric", function("ComputeTrigonometricMomentVector"), 4,
      "OutFourier1_2", CVectorValue<4, 4>{1.0f, 0.0f, 1.0f, 0.0f});

  // Float exponentials of the float exponents.
  const float positive1 = std::exp(5.544f), positive2 = std::exp(11.088f);
  // The second exponent of each sign is twice the first, so the second value is the square of the
  // first: about 255.7 and 65382 for the positive pair. The latter is just below 65504, the
  // largest half-precision float.
  const float negative1 = std::exp(-5.544f), negative2 = std::exp(-11.088f);
  table.emplace_back(
      "ExponentialVariance", function("ComputeExponentialVarianceVector"), 4,
      "OutDepthExponentialVariance",
      CVectorValue<4, 4>{positive1, positive2, negative1, negative2});
  // Holds the same four values as the entry before it, with the positive pair in target 0 and the
  // negative pair in target 1.
  SShadowMapEncoding split("ExponentialVarianceSplit",
                           function("ComputeExponentialVarianceVectorSplit"));
  split.AppendOutput(2, "OutDepthExponentialVariance0",
                     CVectorValue<4, 4>{positive1, positive2, 0.0f, 1.0f});
  split.AppendOutput(2, "OutDepthExponentialVariance1",
                     CVectorValue<4, 4>{negative1, negative2, 0.0f, 1.0f});
  table.push_back(std::move(split));
  return table;
}

// Builds the definition that BuildRenderer instantiates as "/Definition/Shadow/ShadowMapRenderer".
// By itself it draws plain depth into one target; the constant and the binding are its defaults.
std::unique_ptr<CPlainParentComponent> BuildShadowMapRenderer() {
  auto definition =
      std::make_unique<CPlainParentComponent>("ShadowMapRenderer");
  auto renderer = ShadowRenderer("/View/BatchSet/Scene");
  renderer->AddReferenceString("ShaderOutputBinding",
                               "Parent/ShaderOutputBinding");
  // Read through the parent rather than set on the renderer, so an instance can supply its own
  // child of this name.
  renderer->AddReferenceString("BackgroundColor", "Parent/BackgroundColor");
  renderer->AddChild(ShadowMapTargets(1));
  definition->AddChild(std::move(renderer));
  definition->AddChild(std::make_unique<CConstant<CVectorValue<4, 4>>>(
      "BackgroundColor", CVectorValue<4, 4>{1.0f, 1.0f, 1.0f, 1.0f}));
  definition->AddChild(TNLOutputBinding("ShadowMapDepth"));
  return definition;
}

std::unique_ptr<CPlainParentComponent> BuildDepthStencilShadowMapRenderer() {
  auto definition =
      std::make_unique<CPlainParentComponent>("DepthStencilShadowMapRenderer");
  auto renderer = ShadowRenderer("/View/BatchSet/PlainScene");
  // The texture is not created here: whoever instantiates the definition must provide it under
  // this name.
  renderer->AddReferenceString("DepthStencilTexture",
                               "Parent/ShadowMapDepthStencilTexture");
  renderer->AddReferenceString("ShaderOutputBinding",
                               "Parent/ShaderOutputBinding");
  // No colour target at all, which is why this definition has no background colour either; the
  // depth buffer is the whole result.
  renderer->AddChild(ShadowMapTargets(0));
  definition->AddChild(std::move(renderer));
  definition->AddChild(TNLOutputBinding("Position"));
  return definition;
}
