// StandardModelDefinitions.cpp: the model templates and the lighting
// definitions of the default engine tree.
#include "library/ApplicationData.h"
#include "library/ShaderLibraryBuilding.h"

#include "library/CombinedLightDefinition.h"
#include "library/IdealSupportedBRDF.h"
#include "library/LightSourceDefinitions.h"
#include "library/TNLShader.h"
#include "library/TransformationLibrary.h"

#include "geometry/IndexBuffer.h"
#include "geometry/IndexFileSource.h"
#include "geometry/Mesh.h"
#include "geometry/VertexBuffer.h"
#include "geometry/VertexFileSource.h"

#include "shader/ShaderPack.h"

#include "render/Batch.h"
#include "render/ShaderOutput.h"
#include "render/VertexBufferCollection.h"

#include "framework/Define.h"
#include "framework/PathInstantiator.h"
#include "framework/PlainParentComponent.h"
#include "framework/Root.h"

#include "foundation/ScalarValue.h"
#include "foundation/VectorValue.h"

#include <memory>
#include <string>

namespace {

// The shader-output collection of a model shader: an instance of the TNL
// output collection with the output "Default" of the pack's parameters.
std::unique_ptr<CPathInstantiator>
BuildModelShaderOutputs(const std::string &discardParameter) {
  auto outputs = std::make_unique<CPathInstantiator>(
      "ShaderOutputCollection",
      CComponentPath("/Definition/ShaderOutputCollection/TNLOutput"));
  // "Parent/Parent" climbs from the output over this collection to the shader that takes it in.
  // The position and colour names are ones a shader must define itself or reach through a base
  // reference.
  outputs->AddChild(std::make_unique<CShaderOutput>(
      "Default", CComponentPath("Parent/Parent"),
      CComponentPath("ProjectionSpacePosition"),
      CComponentPath("FragmentColor"), CComponentPath(discardParameter),
      CComponentPath("ShaderPack/Pipeline")));
  return outputs;
}

// Builds the unlit shader: constant white, full alpha and a transformed position. The material
// shader falls back on it, and the shadow-map encodings later add their outputs to its
// "ShaderOutputCollection", so the names set here are relied on elsewhere.
std::unique_ptr<CShaderPack> BuildBaseShader() {
  auto shader = std::make_unique<CShaderPack>("BaseShader");
  // The define is also within reach of the material shader, whose base reference 0 is this shader;
  // its albedo falls back on "PURE_WHITE" as well.
  shader->AddChild(std::make_unique<CDefine<CVectorValue<4, 4>>>(
      "PURE_WHITE", CVectorValue<4, 4>{1.0f, 1.0f, 1.0f, 1.0f}));
  shader->AddReferenceString("FragmentColor", "PURE_WHITE");
  shader->AddChild(std::make_unique<CDefine<CScalarValue<4>>>(
      "FULL_ALPHA", CScalarValue<4>(1.0f)));
  shader->AddReferenceString("Alpha", "FULL_ALPHA");
  auto transformation =
      std::make_unique<CTransformationLibrary>("Transformation");
  // Lets the transformation look up in the shader the names it does not define itself.
  transformation->AddParentBaseReference(0);
  shader->AddChild(std::move(transformation));
  shader->AddReferenceString("ProjectionSpacePosition",
                             "Transformation/ProjectionSpacePosition");
  shader->AddReferenceString("VertexFormat", "Parent/VertexFormat");
  shader->AddChild(BuildModelShaderOutputs(""));
  // Names the shader does not define are looked up in the vertex format (0), the parent (1) and
  // the constant manager (2). The first goes through the "VertexFormat" reference string set
  // above, which itself leads to the parent.
  shader->AddBaseReference(CComponentPath("VertexFormat"), 0);
  shader->AddParentBaseReference(1);
  shader->AddBaseReference(CComponentPath("/Engine/ConstantManager"), 2);
  return shader;
}

// Builds the lit shader as an instance of the TNL shader definition. "BaseShader" is three levels
// up, which from "/Definition/Model/MaterialShader" is the root and not the neighbouring template;
// the path suits a shader placed three levels below the component that holds a "BaseShader".
std::unique_ptr<CTNLShader> BuildMaterialShader() {
  auto shader = std::make_unique<CTNLShader>("MaterialShader");
  shader->AddReferenceString("BaseShader", "Parent/Parent/Parent/BaseShader");
  // Both names go through the "BaseShader" reference, so the base shader's transformation and
  // vertex format serve this shader too.
  shader->AddReferenceString("Transformation", "BaseShader/Transformation");
  shader->AddReferenceString("VertexFormat", "BaseShader/VertexFormat");
  shader->AddBaseReference(CComponentPath("BaseShader"), 0);
  // "DiscardPixel" comes from the TNL shader definition, where the fragment stage computes it from
  // the alpha.
  shader->AddChild(BuildModelShaderOutputs("DiscardPixel"));
  return shader;
}

// Builds a mesh whose buffers find their sources as siblings, through "Parent/VertexSource" and
// "Parent/IndexSource". Renaming a source therefore means changing the buffer's reference too.
std::unique_ptr<CMesh> BuildDefaultMesh() {
  auto mesh = std::make_unique<CMesh>("DefaultMesh");
  mesh->AddChild(
      std::make_unique<CVertexFileSource>("VertexSource", "VertexData"));
  mesh->AddChild(
      std::make_unique<CIndexFileSource>("IndexSource", "IndexData"));
  auto vertexBuffer = std::make_unique<CVertexBuffer>("VertexBuffer");
  vertexBuffer->AddReferenceString("VertexSource", "Parent/VertexSource");
  vertexBuffer->AddReferenceString("Device", "/Engine/Device");
  mesh->AddChild(std::move(vertexBuffer));
  auto indexBuffer = std::make_unique<CIndexBuffer>("IndexBuffer");
  indexBuffer->AddReferenceString("IndexSource", "Parent/IndexSource");
  indexBuffer->AddReferenceString("Device", "/Engine/Device");
  mesh->AddChild(std::move(indexBuffer));
  return mesh;
}

// The vertex buffers of the mesh and, for tweening, of the next frame's.
std::unique_ptr<CVertexBufferCollection>
BuildVertexBufferCollection(bool tweening) {
  // The count must match the number of "VertexBuffer0", "VertexBuffer1" references set below: one
  // for a still mesh, two when tweening.
  auto collection = std::make_unique<CVertexBufferCollection>(
      "VertexBufferCollection", tweening ? 2 : 1);
  collection->AddReferenceString("VertexBuffer0", "Parent/Mesh/VertexBuffer");
  if (tweening)
    collection->AddReferenceString("VertexBuffer1",
                                   "Parent/NextMesh/VertexBuffer");
  return collection;
}

// Builds a batch that draws one subset of a mesh. Its paths are relative, so a copy takes mesh,
// shader and subset from wherever it is placed.
std::unique_ptr<CBatch> BuildDefaultBatch() {
  // This path starts with "Shader", the reference string set further down, so the vertex format
  // follows the shader in use.
  auto batch = std::make_unique<CBatch>("DefaultBatch",
                                        CComponentPath("Shader/VertexFormat"));
  batch->AddChild(BuildVertexBufferCollection(false));
  // "Mesh" is looked up from the batch itself here, while the vertex buffer collection, one level
  // deeper, writes "Parent/Mesh" for the same mesh.
  batch->AddReferenceString("IndexBuffer", "Mesh/IndexBuffer");
  batch->AddReferenceString("IndexSetCollection", "Mesh/IndexSetCollection");
  // Subset index and shader are read three levels up and the superset directly above; moving the
  // batch to another depth breaks these paths.
  batch->AddReferenceString("SubsetIndex", "Parent/Parent/Parent/SubsetIndex");
  batch->AddReferenceString("Shader", "Parent/Parent/Parent/Shader");
  batch->AddReferenceString("Superset", "Parent");
  return batch;
}

} // namespace

// Fills "/Definition/Model". It has to run before BuildShaderDefinitions, which resolves the
// output collections of the base and material shaders by path to add the shadow-map outputs. The
// raw pointer stays usable because the tree owns the component.
void CApplicationData::BuildModelDefinitions() {
  auto *model = new CPlainParentComponent("Model");
  Branch(*pRoot, "Definition").AddChild(std::unique_ptr<CComponent>(model));
  model->AddChild(BuildBaseShader());
  model->AddChild(BuildMaterialShader());
  model->AddChild(BuildDefaultMesh());
  model->AddChild(BuildDefaultBatch());

  // The tweening batch is the default batch drawing two vertex streams.
  std::unique_ptr<CComponent> tweening(
      CloneComponent(FindChild(model, "DefaultBatch")));
  // The clone is still called "DefaultBatch"; it gets its own name before it joins the original
  // under the same parent.
  tweening->SetName("TweeningBatch");
  // The clone brings along the one-buffer collection; the two-buffer one goes in under the same
  // name, "VertexBufferCollection".
  static_cast<CParentComponent &>(*tweening).AddChild(
      BuildVertexBufferCollection(true));
  model->AddChild(std::move(tweening));
}

void CApplicationData::BuildLightingDefinitions() {
  CParentComponent &definition = Branch(*pRoot, "Definition");
  auto *brdf = new CPlainParentComponent("BRDF");
  definition.AddChild(std::unique_ptr<CComponent>(brdf));
  brdf->AddChild(BuildDiffuseBRDF());
  brdf->AddChild(BuildCosineLobeBRDF());
  brdf->AddChild(BuildTorranceSparrowBRDF());

  // This one belongs to "Engine" rather than to the definitions, at "/Engine/IdealSupportedBRDF".
  Branch(*pRoot, "Engine")
      .AddChild(std::make_unique<CIdealSupportedBRDF>("IdealSupportedBRDF"));

  auto *lights = new CPlainParentComponent("LightSource");
  definition.AddChild(std::unique_ptr<CComponent>(lights));
  lights->AddChild(BuildIdealLight());
  lights->AddChild(BuildPointLightBase());
  lights->AddChild(BuildDirectionalLightDefinition());
  lights->AddChild(BuildPointLight());
  lights->AddChild(BuildSpotLight());
  auto combined = std::make_unique<CPlainParentComponent>("CombinedLight");
  // Counts run from 0 to 7, so zero has a definition of its own and seven is the largest count
  // covered.
  for (std::uint32_t count = 0; count < 8; ++count)
    combined->AddChild(std::make_unique<CCombinedLightDefinition>(count, ""));
  lights->AddChild(std::move(combined));
}
