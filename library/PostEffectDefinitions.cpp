// PostEffectDefinitions.cpp: building the post-processing and post-compute
// effect templates.
#include "library/PostEffectDefinitions.h"

#include "library/ShaderLibraryBuilding.h"

#include "image/RenderTargetCollection.h"
#include "image/Sampler.h"

#include "shader/ShaderOutputCollection.h"
#include "shader/ShaderPack.h"

#include "render/Batch.h"
#include "render/BatchSetting.h"
#include "render/BatchSetup.h"
#include "render/ComputeWorkload.h"
#include "render/Renderer.h"
#include "render/ShaderOutput.h"

#include "function/FunctionDefinition.h"

#include "framework/NamedBinding.h"
#include "framework/PathInstantiator.h"

#include <string>

namespace {

// The one entry "Workload0" of a workload's dependency: the instance's
// "SourceWorkload".
std::unique_ptr<CWorkloadCollection> SourceDependency() {
  // The size 1 agrees with the single entry added below. The integrators, which wait for more
  // workloads, build larger collections of the same name themselves.
  auto dependency =
      std::make_unique<CWorkloadCollection>("WorkloadDependency", 1);
  // Paths start at the component holding the reference, so "Parent" is the effect that owns the
  // collection. Only text is stored here: neither builder adds "SourceWorkload", which has to come
  // from the instance.
  dependency->AddReferenceString("Workload0", "Parent/SourceWorkload");
  return dependency;
}

// Render target 0 of the source workload, texel type taken from the
// texture, no sampler setup.
std::unique_ptr<CSampler> SourceRenderTargetSampler() {
  // The path climbs one level, so the sampler has to be a direct child of the effect, as both
  // builders make it.
  return std::make_unique<CSampler>(
      "SourceRenderTargetSampler",
      CComponentPath("Parent/SourceWorkload/RenderTargetCollection/"
                     "RenderTarget0"),
      SVectorType::FromWord(0x0003));
}

// Size, offset texture coordinate and texel index of one kind of source
// texture at the path below the source workload.
void AddSourceTexture(CParentComponent &effect, const std::string &kind,
                      const std::string &sourcePath) {
  // Every name added here contains the kind, so one effect can hold several kinds side by side,
  // but each kind only once. "RenderTarget", for example, gives "SourceRenderTargetSize" and
  // "ApplyRenderTargetQuadTexCoordOffset".
  const std::string size = "Source" + kind + "Size";
  const std::string texCoord = "Source" + kind + "TexCoord";
  effect.AddReferenceString(size, "SourceWorkload/" + sourcePath + "/Size");
  const std::string offset = "Apply" + kind + "QuadTexCoordOffset";
  CFunction &applyOffset = AddFunction(
      effect, offset, "/Definition/Function/Sampling/ApplyQuadTexCoordOffset");
  // The quad's own vertex position serves as the input coordinate. The path runs through a sibling
  // named "Shader" with a "VertexFormat", so this helper suits the post-processing effect and not
  // the compute effect, which has no such shader.
  applyOffset.AddReferenceString("TexCoord",
                                 "Parent/Shader/VertexFormat/Position");
  applyOffset.AddReferenceString("TextureSize", "Parent/" + size);
  effect.AddReferenceString(texCoord, offset + "/OutOffsetTexCoord");
  const std::string index = "Compute" + kind + "TexelIndex";
  CFunction &texelIndex = AddFunction(
      effect, index, "/Definition/Function/Sampling/ComputeTexelIndex");
  AddStageSetting(texelIndex, "Fragment");
  texelIndex.AddReferenceString("TexCoord", texCoord);
  texelIndex.AddReferenceString("TextureSize", size);
  effect.AddReferenceString("Source" + kind + "TexelIndex",
                            index + "/OutTexelIndex");
}

} // namespace

// Assembles the tree from parts that find each other by relative path, so moving a part to another
// depth breaks the references through it. Drawing links up as follows: "Workload" owns "BatchSet",
// "Batch" joins that set through "Superset", and the batch's shader leads through its output
// collection to "ShaderOutput". Siblings may be named before they are added, as
// "WorkloadDependency" is by the workload.
std::unique_ptr<CPlainParentComponent> BuildPostProcessingEffect() {
  auto effect = std::make_unique<CPlainParentComponent>("PostProcessingEffect");
  CPlainParentComponent &e = *effect;

  auto workload = std::make_unique<CRenderer>("Workload");
  workload->AddReferenceString("Device", "/Engine/Device");
  workload->AddReferenceString("ConstantManager", "/Engine/ConstantManager");
  // The set is a child of the workload, so its "Parent/Device" is the workload's reference to the
  // engine's device. No batch is added here, because "Batch" names this set itself.
  auto batchSet = std::make_unique<CSimpleBatchSet>("BatchSet");
  batchSet->AddReferenceString("Device", "Parent/Device");
  workload->AddChild(std::move(batchSet));
  workload->AddReferenceString("RenderTargetCollection",
                               "Parent/RenderTargetCollection");
  workload->AddReferenceString("Dependency", "Parent/WorkloadDependency");
  // This definition path has to agree with the one the shader's "ShaderOutputCollection"
  // instantiates below. The renderer picks "Default" by it, and that element leads on to the
  // effect's "ShaderOutput".
  workload->AddChild(std::make_unique<CNamedBinding<CShaderOutputCollection>>(
      "ShaderOutputBinding", "Default",
      "/Definition/ShaderOutputCollection/_2DOutput"));
  e.AddChild(std::move(workload));
  e.AddChild(SourceDependency());

  // The vertex format is reached through the batch's "Shader" reference, so the batch always draws
  // with the format its shader declares.
  auto batch =
      std::make_unique<CBatch>("Batch", CComponentPath("Shader/VertexFormat"));
  batch->AddReferenceString("Superset", "Parent/Workload/BatchSet");
  batch->AddReferenceString("Shader", "Parent/Shader");
  batch->AddReferenceString("BatchSetup", "Parent/BatchSetup");
  e.AddChild(std::move(batch));
  auto setup = std::make_unique<CBatchSetup>("BatchSetup");
  setup->SetSetting(new CAlphaBlendingSetting(ORVBLM_NONE));
  // The quad covers every pixel once: no depth test and no depth writes,
  // so that the depth-stencil target the pass is given is neither read,
  // written nor cleared.
  setup->SetSetting(new CSurfaceRemovalSetting(ORVDT_ALWAYS, false));
  e.AddChild(std::move(setup));

  auto shader = std::make_unique<CShaderPack>("Shader");
  // Passed up to the effect, where the instance defines the colour. The shader itself therefore
  // stays the same for every pass.
  shader->AddReferenceString("FragmentColor", "Parent/FragmentColor");
  shader->AddReferenceString("VertexFormat",
                             "/Resource/VertexFormat/PlanarShape");
  // The function gets a local name that differs from its definition's, and the reference to its
  // output below has to use the local one.
  AddFunction(*shader, "ComputeQuadProjectionSpacePosition",
              "/Definition/Function/_2DDrawing/"
              "ComputePlanarProjectionSpacePosition")
      .AddReferenceString("Position", "Parent/VertexFormat/Position");
  shader->AddReferenceString(
      "ProjectionSpacePosition",
      "ComputeQuadProjectionSpacePosition/OutProjectionSpacePosition");
  auto outputs = std::make_unique<CPathInstantiator>(
      "ShaderOutputCollection",
      CComponentPath("/Definition/ShaderOutputCollection/_2DOutput"));
  // Two steps up: from the collection to the shader, then to the effect.
  outputs->AddReferenceString("Default", "Parent/Parent/ShaderOutput");
  shader->AddChild(std::move(outputs));
  e.AddChild(std::move(shader));

  // The paths after the shader are position, colour, an output this pass does not have, left
  // empty, and the pipeline.
  e.AddChild(std::make_unique<CShaderOutput>(
      "ShaderOutput", CComponentPath("Parent/Shader"),
      CComponentPath("ProjectionSpacePosition"),
      CComponentPath("FragmentColor"), CComponentPath(),
      CComponentPath("ShaderPack/Pipeline")));

  // Both kinds, whether or not an instance reads them.
  AddSourceTexture(e, "RenderTarget", "RenderTargetCollection/RenderTarget0");
  AddSourceTexture(e, "DepthStencil", "DepthStencilTexture");
  e.AddChild(SourceRenderTargetSampler());
  return effect;
}

// Position and colour paths stay empty because a compute shader produces neither. All "Parent"
// paths count from the output, so the caller has to add it beside "ComputeShader" and
// "ThreadGroupSize".
std::unique_ptr<CShaderOutput> MakeComputeShaderOutput() {
  auto output = std::make_unique<CShaderOutput>(
      "ShaderOutput", CComponentPath("Parent/ComputeShader"), CComponentPath(),
      CComponentPath(), CComponentPath(),
      CComponentPath("ShaderPack/Pipeline"));
  // The last argument is the index within the parameter's kind. There is one group size, hence 0,
  // while read-write outputs may be numbered from 0 upwards.
  output->AddParameter(CComponentPath("Compute/ThreadGroupSize"),
                       CComponentPath("Parent/ThreadGroupSize"), 0);
  return output;
}

std::unique_ptr<CPlainParentComponent> BuildPostComputeEffect() {
  auto effect = std::make_unique<CPlainParentComponent>("PostComputeEffect");
  CPlainParentComponent &e = *effect;

  auto workload = std::make_unique<CComputeWorkload>("Workload");
  workload->AddReferenceString("Device", "/Engine/Device");
  workload->AddReferenceString("RenderTargetCollection",
                               "Parent/RenderTargetCollection");
  workload->AddReferenceString("Dependency", "Parent/WorkloadDependency");
  // The task lies inside the workload, so two steps up reach the effect.
  auto task = std::make_unique<CComputeTask>("ComputeTask0");
  task->AddReferenceString("ThreadGroupCount",
                           "Parent/Parent/ThreadGroupCount");
  task->AddReferenceString(
      "ComputeShaderOutput",
      "Parent/Parent/ComputeShader/ShaderOutputCollection/Default");
  workload->AddChild(std::move(task));
  // Agrees with the one task, "ComputeTask0".
  workload->SetCount(1);
  e.AddChild(std::move(workload));
  e.AddChild(SourceDependency());

  auto shader = std::make_unique<CShaderPack>("ComputeShader");
  shader->AddReferenceString(
      "Pipeline", "/Engine/Device/ShaderPipeline/ComputeShaderPipeline");
  auto outputs =
      std::make_unique<CShaderOutputCollection>("ShaderOutputCollection");
  // The element is declared first and then pointed at the effect's "ShaderOutput". "ComputeTask0"
  // finds its shader output by exactly this name.
  outputs->AddElement("Default");
  outputs->AddReferenceString("Default", "Parent/Parent/ShaderOutput");
  shader->AddChild(std::move(outputs));
  e.AddChild(std::move(shader));

  auto output = MakeComputeShaderOutput();
  // "OutReadWriteTexture" is a level of indirection: the instance points it at the output of its
  // own function, as the convolution generators do through SetOutReadWriteTexture.
  output->AddParameter(CComponentPath("Compute/ReadWriteTextureOutput"),
                       CComponentPath("Parent/OutReadWriteTexture"), 0);
  e.AddChild(std::move(output));

  // One target is enough for a pass with one output. The moment integrator's generator brings a
  // collection of the same name with a target per map.
  auto targets =
      std::make_unique<CRenderTargetCollection>("RenderTargetCollection", 1);
  targets->AddReferenceString("RenderTarget0", "Parent/RenderTarget");
  e.AddChild(std::move(targets));
  e.AddReferenceString("ReadWriteTextureData",
                       "RenderTargetCollection/RenderTarget0/"
                       "ReadWriteTextureData");
  e.AddChild(SourceRenderTargetSampler());
  return effect;
}
