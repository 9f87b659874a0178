// DefaultShaderPipelines.cpp: the stages and stage parameters of the
// default pipelines, each parameter with its HLSL declarator.
#include "shader/DefaultShaderPipelines.h"

#include "shader/DeclaratorContextHLSL.h"
#include "shader/InterpolatorParameter.h"
#include "shader/OutputDeclaratorHLSL.h"
#include "shader/PipelineInput.h"
#include "shader/PipelineOutput.h"
#include "shader/ShaderStageName.h"

#include "render/Device.h"

#include "framework/PlainParentComponent.h"

#include <array>
#include <cstdint>

namespace {

using Parameter = std::unique_ptr<CPipelineStageParameter>;
using Declarator = std::unique_ptr<CParentComponent>;
// One slot per stage index; the filled ones are the pipeline's stages.
using StageSlots = std::array<std::unique_ptr<CPipelineStage>, 6>;

// These numbers index StageSlots and are also passed to GetShaderStageName and
// IsProgrammableShaderStage, so they must agree with the stage numbering used there.
// BuildGeometryShaderPipeline loops from kVertex to kFragment and relies on the values having no
// gaps.
constexpr std::uint32_t kVertex = 0;
constexpr std::uint32_t kPreGeometry = 1;
constexpr std::uint32_t kGeometry = 2;
constexpr std::uint32_t kPostGeometry = 3;
constexpr std::uint32_t kFragment = 4;
// This is the last index of the six slots. A higher stage number needs a larger StageSlots array.
constexpr std::uint32_t kCompute = 5;

template <class T> Declarator TemplateDeclarator() {
  return std::make_unique<CParameterDeclaratorTemplate<T>>("HLSL");
}

Declarator OutputDeclarator(const std::string &semantic) {
  // The semantic is given without a number, because the declarator context appends the index:
  // "SV_TARGET" becomes "SV_TARGET0" for index 0.
  return std::make_unique<COutputDeclaratorHLSL>("HLSL", semantic);
}

template <class T> Parameter Input(const char *name, std::int32_t nParameter) {
  return std::make_unique<CPipelineInputTemplate<T>>(name, false, nParameter);
}

template <class T> Parameter Output(const char *name, std::int32_t nParameter) {
  return std::make_unique<CPipelineOutputTemplate<T>>(name, false, nParameter);
}

Parameter VectorOutput(const char *name, std::int32_t nParameter,
                       ORV_SHADER_SCALAR_TYPE scalarType,
                       std::uint32_t nMinScalar, std::uint32_t nMaxScalar) {
  return std::make_unique<CPipelineVectorOutput>(name, nParameter, scalarType,
                                                 nMinScalar, nMaxScalar);
}

// Four floats per register, any number of data sources.
Parameter Interpolator(const char *name, bool output,
                       ORV_INTERPOLATOR_MODE mode) {
  // Both ends of a link must be given the same mode. The pipelines below pair packed with packed
  // and per-source with per-source.
  return std::make_unique<CInterpolatorVectorParameter>(name, output, -1, mode);
}

// Vertex data in, packed interpolators out to the endpoint.
void AddVertexParameters(CPipelineStage &vertex, const char *endpoint) {
  AddPipelineStageParameter(
      vertex, Input<CVertexInputContext>("Vertex", -1),
      TemplateDeclarator<CVertexDataDeclaratorContextHLSL>());
  // The parameter is on the sending side, so its declarator writes "out " with a TEXCOORD
  // semantic.
  AddPipelineStageParameter(
      vertex, Interpolator("InterpolatorOutput", true, ORVIM_PACKED),
      TemplateDeclarator<CInterpolatorDeclaratorContextHLSL>(), endpoint);
}

Parameter ProjectionSpacePosition() {
  // Minimum and maximum are both 4, so the position is exactly four floats. Colours, by contrast,
  // range from 1 to 4 scalars.
  return VectorOutput("ProjectionSpacePosition", 1, ORVSST_FLOAT, 4, 4);
}

// The interpolators from the endpoint as parameters of the entry function,
// then up to eight colours and the discard flag.
void AddFragmentParameters(CPipelineStage &fragment, ORV_INTERPOLATOR_MODE mode,
                           const char *endpoint) {
  // The mode comes from the caller because the stage that feeds the fragment stage differs: packed
  // from the vertex stage, per source from the post-geometry stage.
  AddPipelineStageParameter(
      fragment, Interpolator("InterpolatorInput", false, mode),
      TemplateDeclarator<CInterpolatorDeclaratorContextHLSL>(), endpoint);
  AddPipelineStageParameter(fragment,
                            VectorOutput("Color", 8, ORVSST_VOID, 1, 4),
                            OutputDeclarator("SV_TARGET"));
  // The discard flag has its own declarator class, which takes no semantic.
  AddPipelineStageParameter(
      fragment, VectorOutput("DiscardPixel", 1, ORVSST_BOOL, 1, 1),
      std::make_unique<CDiscardOutputDeclaratorHLSL>("HLSL"));
}

// A programmable stage for an index whose stage runs a program, else a
// fixed-function one without inputs.
std::unique_ptr<CPipelineStage> MakeStage(std::uint32_t index) {
  // A programmable stage arrives with its Define, Constant and Sampler parameters already in
  // place, so callers add only what is particular to the stage.
  if (IsProgrammableShaderStage(index))
    return AddPipelineStage(GetShaderStageName(index));
  return std::make_unique<CPipelineStage>(GetShaderStageName(index), true);
}

// The filled slots become the pipeline's stages in index order.
void AddStages(CPipeline &pipeline, StageSlots &slots) {
  // The order follows the slot index and not the order in which the slots were filled. The simple
  // pipeline fills slots 0 and 4 and gets two children. Moving a pointer empties its slot but
  // leaves the stage object in place.
  for (std::unique_ptr<CPipelineStage> &stage : slots)
    if (stage)
      pipeline.AddNamedChild(std::move(stage));
}

} // namespace

void AddPipelineStageParameter(
    CPipelineStage &stage, std::unique_ptr<CPipelineStageParameter> parameter,
    std::unique_ptr<CParentComponent> declarator, const char *endpoint) {
  // A null endpoint leaves the parameter unlinked, as for inputs that do not come from another
  // stage.
  if (endpoint)
    parameter->AddReferenceString("Endpoint", endpoint);
  // The reference and the declarator go in first, because the last step moves the parameter into
  // the stage and leaves the local pointer null.
  parameter->AddNamedChild(std::move(declarator));
  stage.AddNamedChild(std::move(parameter));
}

std::unique_ptr<CPipelineStage> AddPipelineStage(const std::string &name) {
  // Despite its name the function adds the stage to no pipeline; the caller owns the result. The
  // false marks a stage that is not fixed-function, the opposite of what MakeStage passes for the
  // others.
  auto stage = std::make_unique<CPipelineStage>(name, false);
  AddPipelineStageParameter(*stage, Input<CDefineInputContext>("Define", -1),
                            TemplateDeclarator<CDefineDeclaratorContextHLSL>());
  // Constants are declared as members of the constant buffer, not as "uniform " parameters of the
  // entry function.
  AddPipelineStageParameter(
      *stage, Input<CConstantInputContext>("Constant", -1),
      TemplateDeclarator<CConstantBufferDeclaratorContextHLSL>());
  AddPipelineStageParameter(
      *stage, Input<CSamplerInputContext>("Sampler", -1),
      TemplateDeclarator<CSamplerDeclaratorContextHLSL>());
  return stage;
}

std::unique_ptr<CPipeline> BuildSimpleShaderPipeline() {
  auto pipeline = std::make_unique<CPipeline>("SimpleShaderPipeline");
  StageSlots slots;
  slots[kVertex] = MakeStage(kVertex);
  slots[kFragment] = MakeStage(kFragment);

  CPipelineStage &vertex = *slots[kVertex];
  // The path is read from the parameter: the first Parent is its stage, the second the pipeline,
  // and from there it descends to the other stage's parameter. The stages join the pipeline only
  // in AddStages, so the path cannot be followed before that.
  AddVertexParameters(vertex, "Parent/Parent/Fragment/InterpolatorInput");
  AddPipelineStageParameter(vertex, ProjectionSpacePosition(),
                            OutputDeclarator("SV_POSITION"));
  // This is the other half of the link. Each end names the other, so renaming a stage or parameter
  // means changing the path on the opposite side too.
  AddFragmentParameters(*slots[kFragment], ORVIM_PACKED,
                        "Parent/Parent/Vertex/InterpolatorOutput");

  // This path starts at the pipeline itself and therefore has no Parent steps.
  pipeline->AddReferenceString("ProjectionSpacePosition",
                               "Vertex/ProjectionSpacePosition");
  AddStages(*pipeline, slots);
  return pipeline;
}

std::unique_ptr<CPipeline> BuildGeometryShaderPipeline() {
  auto pipeline = std::make_unique<CPipeline>("GeometryShaderPipeline");
  StageSlots slots;
  // Slots 0 to 4 are filled and the compute slot stays empty, so AddStages skips it.
  for (std::uint32_t index = kVertex; index <= kFragment; ++index)
    slots[index] = MakeStage(index);

  // Interpolators run Vertex, PreGeometry, Geometry, PostGeometry, Fragment. Each of the four
  // links is set up twice below, once at the sending and once at the receiving parameter.
  AddVertexParameters(*slots[kVertex],
                      "Parent/Parent/PreGeometry/InterpolatorInput");

  CPipelineStage &preGeometry = *slots[kPreGeometry];
  // The vertex outputs arrive here as members of the geometry structure, not as entry function
  // parameters, hence another declarator than in the fragment stage.
  AddPipelineStageParameter(
      preGeometry, Interpolator("InterpolatorInput", false, ORVIM_PACKED),
      TemplateDeclarator<CGeometryInterpolatorDeclaratorContextHLSL>(),
      "Parent/Parent/Vertex/InterpolatorOutput");
  // Both ends of the link from PreGeometry to Geometry use the dummy declarator, so neither adds
  // text to the program.
  AddPipelineStageParameter(preGeometry,
                            std::make_unique<CInterpolatorPreGeometryParameter>(
                                "InterpolatorOutput", true),
                            TemplateDeclarator<CDummyDeclaratorContextHLSL>(),
                            "Parent/Parent/Geometry/InterpolatorInput");

  CPipelineStage &geometry = *slots[kGeometry];
  AddPipelineStageParameter(geometry,
                            std::make_unique<CInterpolatorPreGeometryParameter>(
                                "InterpolatorInput", false),
                            TemplateDeclarator<CDummyDeclaratorContextHLSL>(),
                            "Parent/Parent/PreGeometry/InterpolatorOutput");
  AddPipelineStageParameter(
      geometry, Input<CGeometryStreamInputContext>("GeometryStream", 1),
      TemplateDeclarator<CGeometryStreamDeclaratorContextHLSL>());
  // Of the link to PostGeometry only this end is declared, as an "inout " parameter of the entry
  // function. The receiving end below uses the dummy declarator.
  AddPipelineStageParameter(
      geometry,
      std::make_unique<CInterpolatorPostGeometryParameter>("InterpolatorOutput",
                                                           true),
      TemplateDeclarator<CInOutDeclaratorContextHLSL>(),
      "Parent/Parent/PostGeometry/InterpolatorInput");

  CPipelineStage &postGeometry = *slots[kPostGeometry];
  AddPipelineStageParameter(
      postGeometry,
      std::make_unique<CInterpolatorPostGeometryParameter>("InterpolatorInput",
                                                           false),
      TemplateDeclarator<CDummyDeclaratorContextHLSL>(),
      "Parent/Parent/Geometry/InterpolatorOutput");
  // Per-source mode here has to match the mode handed to AddFragmentParameters further down.
  AddPipelineStageParameter(
      postGeometry, Interpolator("InterpolatorOutput", true, ORVIM_PER_SOURCE),
      TemplateDeclarator<CGeometryInterpolatorDeclaratorContextHLSL>(),
      "Parent/Parent/Fragment/InterpolatorInput");
  // The same position parameter as in the simple pipeline, but with a declarator that makes it a
  // structure member named after the function's output, where the vertex stage has an "out "
  // parameter.
  AddPipelineStageParameter(postGeometry, ProjectionSpacePosition(),
                            std::make_unique<CPostGeometryOutputDeclaratorHLSL>(
                                "HLSL", "SV_POSITION"));

  // The fragment stage declares what arrives from the post-geometry stage
  // as parameters of its entry function, named by its own identifiers, with
  // the same TEXCOORD registers as the emitted vertex structure's members.
  AddFragmentParameters(*slots[kFragment], ORVIM_PER_SOURCE,
                        "Parent/Parent/PostGeometry/InterpolatorOutput");

  // The reference has the same name as in the simple pipeline but leads to PostGeometry, the stage
  // that outputs the position here.
  pipeline->AddReferenceString("ProjectionSpacePosition",
                               "PostGeometry/ProjectionSpacePosition");
  AddStages(*pipeline, slots);
  return pipeline;
}

std::unique_ptr<CPipeline> BuildComputeShaderPipeline() {
  auto pipeline = std::make_unique<CPipeline>("ComputeShaderPipeline");
  StageSlots slots;
  // A single stage has no neighbour to exchange interpolators with, so the parameters below have
  // no endpoints.
  slots[kCompute] = MakeStage(kCompute);

  CPipelineStage &compute = *slots[kCompute];
  AddPipelineStageParameter(
      compute,
      Input<CReadWriteTextureInputContext>("ReadWriteTextureInput", 64),
      TemplateDeclarator<CReadWriteTextureDeclaratorContextHLSL>());
  // The limit of 4 equals the number of system values the thread-ID declarator can choose from.
  AddPipelineStageParameter(
      compute, Input<CThreadIDInputContext>("ThreadID", 4),
      TemplateDeclarator<CThreadIDDeclaratorContextHLSL>());
  // The output side adds no text of its own. The global texture declaration comes from the
  // declarator of ReadWriteTextureInput.
  AddPipelineStageParameter(
      compute,
      Output<CReadWriteTextureOutputContext>("ReadWriteTextureOutput", 64),
      TemplateDeclarator<CDummyDeclaratorContextHLSL>());
  // Although set up as an output, it ends as the "[numthreads(x,y,z)]" annotation and not as an
  // "out " parameter.
  AddPipelineStageParameter(
      compute, Output<CThreadGroupSizeOutputContext>("ThreadGroupSize", 1),
      TemplateDeclarator<CThreadGroupSizeDeclaratorContextHLSL>());
  AddPipelineStageParameter(
      compute, Output<CGroupsharedDataOutputContext>("GroupsharedData", -1),
      TemplateDeclarator<CGroupsharedDataDeclaratorContextHLSL>());

  AddStages(*pipeline, slots);
  return pipeline;
}

void BuildDefaultShaderPipelines(CDevice &device) {
  auto container = std::make_unique<CPlainParentComponent>("ShaderPipeline");
  // The simple pipeline is held in a local so that its name can be read before the pointer is
  // moved into the container.
  std::unique_ptr<CPipeline> simple = BuildSimpleShaderPipeline();
  // The path becomes "ShaderPipeline/SimpleShaderPipeline" and starts at the device. Its first
  // part must equal the container's name above. The container joins the device only at the end, so
  // the reference leads nowhere until then.
  device.AddReferenceString("DefaultShaderPipeline",
                            "ShaderPipeline/" + simple->GetName());
  container->AddChild(std::move(simple));
  container->AddChild(BuildGeometryShaderPipeline());
  container->AddChild(BuildComputeShaderPipeline());
  device.AddChild(std::move(container));
}
