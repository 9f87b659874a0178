// DefaultShaderPipelineD3D9.cpp: the stages and stage parameters of the
// Direct3D 9 pipeline, each parameter with its HLSL declarator.
#include "d3d9/DefaultShaderPipelineD3D9.h"

#include "shader/DeclaratorContextHLSL.h"
#include "shader/DefaultShaderPipelines.h"
#include "shader/InterpolatorParameter.h"
#include "shader/OutputDeclaratorHLSL.h"
#include "shader/PipelineInput.h"
#include "shader/PipelineOutput.h"

#include "foundation/VectorType.h"

#include <cstdint>
#include <memory>

namespace {

// Interpolator registers between the two stages.
constexpr std::int32_t kInterpolatorRegisters = 10;

// The template argument alone decides what is declared; the component is named "HLSL" in each
// case, like the output declarators further down.
template <class Context>
std::unique_ptr<CParentComponent> TemplateDeclarator() {
  return std::make_unique<CParameterDeclaratorTemplate<Context>>("HLSL");
}

template <class Context>
std::unique_ptr<CPipelineStageParameter> Input(const char *name) {
  return std::make_unique<CPipelineInputTemplate<Context>>(name, false, -1);
}

// Defines, constants and samplers, in this order.
void AddUniformInputs(CPipelineStage &stage) {
  // Called once for each stage, so both stages get parameters with the same names but separate
  // objects.
  AddPipelineStageParameter(stage, Input<CDefineInputContext>("Define"),
                            TemplateDeclarator<CDefineDeclaratorContextHLSL>());
  AddPipelineStageParameter(
      stage, Input<CConstantInputContext>("Constant"),
      TemplateDeclarator<CConstantDeclaratorContextHLSL>());
  AddPipelineStageParameter(
      stage, Input<CSamplerInputContext>("Sampler"),
      TemplateDeclarator<CSamplerDeclaratorContextHLSL>());
}

// Both ends of the link are built here, which keeps their register limit and packing mode equal.
// Changing either for one end only would make the two stages disagree on the layout between them.
std::unique_ptr<CPipelineStageParameter> Interpolator(const char *name,
                                                      bool output) {
  return std::make_unique<CInterpolatorVectorParameter>(
      name, output, kInterpolatorRegisters, ORVIM_PACKED);
}

} // namespace

// The pipeline is assembled apart from the device and attached in the last statement, so an
// exception on the way leaves the device's existing child in place.
void BuildDefaultShaderPipelineD3D9(CParentComponent &device) {
  auto pipeline = std::make_unique<CPipeline>("DefaultShaderPipeline");
  auto vertex = std::make_unique<CPipelineStage>("Vertex", false);
  auto fragment = std::make_unique<CPipelineStage>("Fragment", false);

  AddUniformInputs(*vertex);
  AddUniformInputs(*fragment);
  AddPipelineStageParameter(
      *vertex, Input<CVertexInputContext>("Vertex"),
      TemplateDeclarator<CVertexDataDeclaratorContextHLSL>());
  // The path is relative to the parameter: up to its stage, up to the pipeline, then down to the
  // other stage's parameter. The fragment input below points back in the same way, so renaming a
  // stage or an interpolator means changing both paths. Neither stage has joined the pipeline yet,
  // so the paths lead nowhere until the end of the function.
  AddPipelineStageParameter(
      *vertex, Interpolator("InterpolatorOutput", true),
      TemplateDeclarator<CInterpolatorDeclaratorContextHLSL>(),
      "Parent/Parent/Fragment/InterpolatorInput");
  AddPipelineStageParameter(
      *fragment, Interpolator("InterpolatorInput", false),
      TemplateDeclarator<CInterpolatorDeclaratorContextHLSL>(),
      "Parent/Parent/Vertex/InterpolatorOutput");
  AddPipelineStageParameter(
      *vertex,
      std::make_unique<CPipelineVectorOutput>("ProjectionSpacePosition", 1,
                                              ORVSST_FLOAT, 4, 4),
      std::make_unique<COutputDeclaratorHLSL>("HLSL", "POSITION"));
  // Every colour is written as four floats, whatever the function gives.
  AddPipelineStageParameter(
      *fragment,
      std::make_unique<CPipelineVectorOutput>("Color", 4, ORVSST_FLOAT, 1, 4),
      std::make_unique<COutputDeclaratorHLSL>(
          "HLSL", "COLOR", std::make_unique<CVectorType>(4, ORVSST_FLOAT)));
  // Declared by a class of its own, without a semantic name, unlike the position and the colours.
  AddPipelineStageParameter(
      *fragment,
      std::make_unique<CPipelineVectorOutput>("DiscardPixel", 1, ORVSST_BOOL, 1,
                                              1),
      std::make_unique<CDiscardOutputDeclaratorHLSL>("HLSL"));

  pipeline->AddReferenceString("ProjectionSpacePosition",
                               "Vertex/ProjectionSpacePosition");
  // The moves empty both stage pointers, so all parameters have to be added before this line.
  pipeline->AddNamedChild(std::move(vertex));
  pipeline->AddNamedChild(std::move(fragment));
  device.AddChild(std::move(pipeline));
}
