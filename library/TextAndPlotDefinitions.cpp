// TextAndPlotDefinitions.cpp: building the glyph text, plot and graph
// templates and the back-end variants of the graph shader.
#include "library/TextAndPlotDefinitions.h"

#include "library/ShaderLibraryBuilding.h"

#include "text/2DShader.h"
#include "text/AxisLabelGlyphLayout.h"
#include "text/AxisVertexSource.h"
#include "text/GraphVertexSource.h"
#include "text/TextBlockGlyphLayout.h"
#include "text/TextVertexSource.h"

#include "image/TexturePipeline.h"

#include "geometry/EmptyGeometryStreamData.h"
#include "geometry/VertexBuffer.h"

#include "render/Batch.h"
#include "render/VertexBufferCollection.h"

#include "function/FunctionDefinition.h"
#include "function/GeometryImplementation.h"

#include "framework/Constant.h"
#include "framework/Define.h"
#include "framework/PathInstantiator.h"
#include "framework/Placeholder.h"

#include "foundation/FunctionParameter.h"
#include "foundation/GeometryStreamType.h"
#include "foundation/Structure.h"

#include <cstdint>
#include <string>

namespace {

const char *const kDrawing = "/Definition/Function/_2DDrawing/";

// The colour four bytes give through the byte constructor of the float4
// data source, which only derived classes reach.
class CByteColor : public CValueDataSource<CVectorValue<4, 4>> {
public:
  explicit CByteColor(const std::uint8_t *rgba)
      : CValueDataSource("ByteColor", rgba) {}
  ~CByteColor() override = default;
  CContext *CreateContext() override { return nullptr; }
};

// A vertex buffer of the source, read from the template, on the engine's
// device.
std::unique_ptr<CVertexBuffer> VertexBuffer(const std::string &name,
                                            const std::string &source) {
  auto buffer = std::make_unique<CVertexBuffer>(name);
  buffer->AddReferenceString("VertexSource", "Parent/" + source);
  buffer->AddReferenceString("Device", "/Engine/Device");
  return buffer;
}

// A batch of the template's "BatchSuperset" drawing the buffer with the
// shader, both siblings of the batch.
std::unique_ptr<CBatch> Batch(const std::string &name,
                              const std::string &vertexBuffer,
                              const std::string &shader) {
  auto batch =
      std::make_unique<CBatch>(name, CComponentPath("Shader/VertexFormat"));
  batch->AddReferenceString("Superset", "Parent/BatchSuperset");
  auto buffers =
      std::make_unique<CVertexBufferCollection>("VertexBufferCollection", 1);
  buffers->AddReferenceString("VertexBuffer0", "Parent/Parent/" + vertexBuffer);
  batch->AddChild(std::move(buffers));
  batch->AddReferenceString("Shader", "Parent/" + shader);
  return batch;
}

std::unique_ptr<C2DShader> SpriteShader(const std::string &name,
                                        const std::string &vertexFormat) {
  auto shader = std::make_unique<C2DShader>(
      name, CComponentPath("/Definition/Shader/_2DShader"));
  shader->AddReferenceString("VertexFormat", vertexFormat);
  return shader;
}

// Replaces the 2D shader's discard of transparent pixels.
void KeepTransparentPixels(C2DShader &shader) {
  shader.AddChild(std::make_unique<CDefine<CScalarValue<0>>>(
      "DiscardPixel", CScalarValue<0>(false)));
}

// The geometry pipeline widens each line segment of the curve into a quad:
// pre-geometry over the vertex data, the quad function, post-geometry
// reading its stream. The two structures live only while their copies are
// made.
void AddGeometryStageVariant(C2DShader &shader) {
  shader.AddReferenceString(
      "Pipeline", "/Engine/Device/ShaderPipeline/GeometryShaderPipeline");
  const CStructure input(
      "SGraphInputVertex",
      "float XCoordinate; float YCoordinate; float HalfLineWidth;", nullptr);
  const CStructure output("SGraphOutputVertex",
                          "float4 ProjectionSpacePosition;", nullptr);

  auto pre = std::make_unique<CFunctionDefinition>(
      std::make_unique<CPreGeometryImplementation>("PreGeometryFunction",
                                                   input),
      "", "PreGeometry");
  pre->AddReferenceString("XCoordinate", "Parent/Parent/XCoordinate");
  pre->AddReferenceString("YCoordinate", "Parent/Parent/YCoordinate");
  pre->AddReferenceString("HalfLineWidth", "Parent/VertexFormat/YOffset");
  shader.AddChild(std::move(pre));

  CFunction &quad = AddFunction(shader, "GenerateGraphQuad",
                                std::string(kDrawing) + "GenerateGraphQuad");
  AddStageSetting(quad, "Geometry");
  quad.AddChild(std::make_unique<CEmptyGeometryStreamData>(
      GetInputNamePrefix() + "OutTriangleStream",
      CGeometryStreamType(output.Clone(), 2)));
  quad.AddReferenceString("pLineVertex", "Parent/PreGeometryFunction/" +
                                             MakeOutVertexListName());
  quad.AddReferenceString("DomainTransform",
                          "Parent/Parent/Plot/Domain/Transform");
  quad.AddReferenceString("Divisor", "Parent/Parent/Plot/Domain/Size");
  quad.AddReferenceString("SpriteToViewportSpace",
                          "Parent/_2DLibrary/SpriteToViewportSpace");
  quad.AddReferenceString("ViewportToProjectionSpace",
                          "Parent/_2DLibrary/ViewportToProjectionSpace");

  auto post = std::make_unique<CFunctionDefinition>(
      std::make_unique<CPostGeometryImplementation>("PostGeometryFunction",
                                                    output),
      "", "PostGeometry");
  post->AddReferenceString(GetInputNamePrefix() + MakeVertexStreamName(),
                           "Parent/GenerateGraphQuad/OutTriangleStream");
  shader.AddChild(std::move(post));
  // In place of the 2D library's position; the library still gives the
  // two transformations.
  shader.AddReferenceString("ProjectionSpacePosition",
                            "PostGeometryFunction/ProjectionSpacePosition");

  // The quad function reads the sprite-to-viewport matrix in the geometry
  // stage, which sees only the pre-geometry vertices and values known to
  // every stage. The plot's float4 size (width, height and reciprocals) is
  // no input of the matrix's CPU implementation, which takes a float2, so
  // the matrix is computed by the shader: there, in the geometry stage.
  if (CComponent *matrix = CreatePlaceholderPath(
          &shader, CComponentPath("_2DLibrary/ComputeSpriteToViewportSpace")))
    if (auto *placeholder = dynamic_cast<CParentComponent *>(matrix))
      AddStageSetting(*placeholder, "Geometry");
  // The vertex format has no sprite-space position and no "TexCoord0" for
  // the library's unused sprite-space chain: it reads the origin.
  shader.AddChild(std::make_unique<CConstant<CVectorValue<2, 4>>>(
      "UntransformedSpriteSpacePosition", CVectorValue<2, 4>{0.0f, 0.0f}));
}

// The vertex stage places the triangles of the curve buffer itself.
void AddVertexStageVariant(C2DShader &shader) {
  CFunction &position =
      AddFunction(shader, "ComputeGraphPosition",
                  std::string(kDrawing) + "ComputeGraphPosition");
  position.AddReferenceString("XCoordinate", "Parent/Parent/XCoordinate");
  position.AddReferenceString("YCoordinate", "Parent/Parent/YCoordinate");
  position.AddReferenceString("DomainTransform",
                              "Parent/Parent/Plot/Domain/Transform");
  position.AddReferenceString("YOffset", "Parent/VertexFormat/YOffset");
  CFunction &normalize =
      AddFunction(shader, "NormalizeSpriteSpacePosition",
                  std::string(kDrawing) + "NormalizeSpriteSpacePosition");
  normalize.AddReferenceString("Position",
                               "Parent/ComputeGraphPosition/OutPosition");
  normalize.AddReferenceString("Divisor", "Parent/Parent/Plot/Domain/Size");
  shader.AddReferenceString(
      "UntransformedSpriteSpacePosition",
      "NormalizeSpriteSpacePosition/OutSpriteSpacePosition");
}

} // namespace

std::unique_ptr<CPlainParentComponent> BuildGlyphText(bool direct3D11) {
  auto text = std::make_unique<CPlainParentComponent>("GlyphText");
  CPlainParentComponent &t = *text;

  auto layout = std::make_unique<CTextBlockGlyphLayout>("GlyphLayout");
  layout->AddReferenceString("TextBlockLayout", "Parent/TextBlockLayout");
  layout->AddReferenceString("GlyphTexture", "Parent/GlyphTexture");
  t.AddChild(std::move(layout));
  auto vertices = std::make_unique<CTextVertexSource>("TextVertexSource");
  vertices->AddReferenceString("GlyphLayout", "Parent/GlyphLayout");
  t.AddChild(std::move(vertices));
  t.AddChild(VertexBuffer("TextVertexBuffer", "TextVertexSource"));
  t.AddReferenceString("BatchSuperset", "/View/BatchSet/HUD");
  t.AddChild(Batch("TextBatch", "TextVertexBuffer", "Shader"));

  std::unique_ptr<C2DShader> shader =
      SpriteShader("Shader", "/Resource/VertexFormat/TexturedPlanarShape");
  if (direct3D11) {
    CFunction &offset =
        AddFunction(*shader, "ApplyQuadTexCoordOffset",
                    "/Definition/Function/Sampling/ApplyQuadTexCoordOffset");
    offset.AddReferenceString("TexCoord", "VertexFormat/TexCoord0");
    offset.AddReferenceString("TextureSize",
                              "Parent/Parent/GlyphTexture/TextureSize");
    shader->AddReferenceString("TexCoord0",
                               "ApplyQuadTexCoordOffset/OutOffsetTexCoord");
  } else {
    // The 2D library already moves Direct3D 9's positions by half a pixel,
    // which puts each pixel centre of a glyph quad on its texel's centre;
    // the offset coordinate would move it a second time, onto the texel's
    // corner, and show a row and a column of the neighbouring glyphs.
    shader->AddReferenceString("TexCoord0", "VertexFormat/TexCoord0");
  }
  CFunction &normalize =
      AddFunction(*shader, "NormalizeSpriteSpacePosition",
                  std::string(kDrawing) + "NormalizeSpriteSpacePosition");
  normalize.AddReferenceString("Position", "Parent/VertexFormat/Position");
  normalize.AddReferenceString("Divisor", "Parent/Parent/SpriteSize");
  shader->AddReferenceString(
      "UntransformedSpriteSpacePosition",
      "NormalizeSpriteSpacePosition/OutSpriteSpacePosition");
  shader->AddReferenceString("ViewportSpaceSpritePosition",
                             "Parent/TextPosition");
  shader->AddReferenceString("SpriteSize", "Parent/SpriteSize");
  CFunction &color = AddFunction(*shader, "ComputeTextColor",
                                 std::string(kDrawing) + "ComputeTextColor");
  color.AddReferenceString("FragmentColor",
                           "Parent/TexturePipeline/FinalStageOutput");
  color.AddReferenceString("TextColor", "Parent/Parent/TextColor");
  shader->AddReferenceString("FragmentColor",
                             "ComputeTextColor/OutFragmentColor");
  // The first stage of an empty pipeline: white times the one-channel
  // sample of the atlas (read from the pipeline: the template's texture).
  if (CTexturePipeline *pipeline = shader->GetTexturePipeline())
    pipeline->AddTextureStage(CComponentPath("Parent/Parent/GlyphTexture"), 0,
                              "", CComponentPath("TexCoord0"), "",
                              SVectorType::FromWord(0x0103));
  t.AddChild(std::move(shader));

  t.AddReferenceString("SpriteSize", "TextBlockLayout/Size");
  t.AddChild(std::make_unique<CConstant<CVectorValue<4, 4>>>(
      "TextColor", CVectorValue<4, 4>{1.0f, 1.0f, 1.0f, 1.0f}));
  return text;
}

std::unique_ptr<CPlainParentComponent> BuildPlot(bool direct3D11) {
  auto plot = std::make_unique<CPlainParentComponent>("Plot");
  CPlainParentComponent &p = *plot;

  auto axes = std::make_unique<CAxisVertexSource>("AxisVertexSource");
  axes->AddReferenceString("Domain", "Parent/Domain");
  p.AddChild(std::move(axes));
  p.AddChild(VertexBuffer("AxisVertexBuffer", "AxisVertexSource"));
  p.AddReferenceString("BatchSuperset", "/View/BatchSet/HUD");
  p.AddChild(Batch("AxisBatch", "AxisVertexBuffer", "AxisShader"));

  std::unique_ptr<C2DShader> shader =
      SpriteShader("AxisShader", "/Resource/VertexFormat/ColoredPlanarShape");
  CFunction &normalize =
      AddFunction(*shader, "NormalizeSpriteSpacePosition",
                  std::string(kDrawing) + "NormalizeSpriteSpacePosition");
  normalize.AddReferenceString("Position", "Parent/VertexFormat/Position");
  normalize.AddReferenceString("Divisor", "Parent/Parent/Domain/Size");
  shader->AddReferenceString(
      "UntransformedSpriteSpacePosition",
      "NormalizeSpriteSpacePosition/OutSpriteSpacePosition");
  shader->AddReferenceString("ViewportSpaceSpritePosition", "Parent/Origin");
  shader->AddReferenceString("SpriteSize", "Parent/Domain/Size");
  shader->AddReferenceString("FragmentColor", "VertexFormat/Color");
  KeepTransparentPixels(*shader);
  p.AddChild(std::move(shader));

  auto labels = std::make_unique<CPathInstantiator>(
      "AxisLabel", CComponentPath("/Definition/Text/GlyphText"));
  labels->AddReferenceString("BatchSuperset", "Parent/BatchSuperset");
  labels->AddReferenceString("SpriteSize", "Parent/Domain/Size");
  labels->AddReferenceString("TextPosition", "Parent/Origin");
  labels->AddReferenceString("GlyphTexture", "/Resource/AxisGlyphTexture");
  auto layout = std::make_unique<CAxisLabelGlyphLayout>("GlyphLayout");
  layout->AddReferenceString("GlyphTexture", "Parent/GlyphTexture");
  layout->AddReferenceString("Domain", "Parent/Parent/Domain");
  labels->AddChild(std::move(layout));
  p.AddChild(std::move(labels));

  // Line segments for the geometry stage of Direct3D 11, else triangles.
  auto curve = std::make_unique<CGraphVertexSource>("GraphVertexSource", 1.5f,
                                                    1.0f, !direct3D11);
  curve->AddReferenceString("Domain", "Parent/Domain");
  p.AddChild(std::move(curve));
  p.AddChild(VertexBuffer("GraphVertexBuffer", "GraphVertexSource"));
  return plot;
}

std::unique_ptr<CPlainParentComponent> BuildGraph(bool direct3D11) {
  auto graph = std::make_unique<CPlainParentComponent>("Graph");
  CPlainParentComponent &g = *graph;

  // The instance's parent: the plot instance whose domain it uses.
  g.AddReferenceString("Plot", "Parent");
  g.AddReferenceString("BatchSuperset", "/View/BatchSet/HUD");
  g.AddChild(Batch("GraphBatch", "Plot/GraphVertexBuffer", "GraphShader"));

  std::unique_ptr<C2DShader> shader =
      SpriteShader("GraphShader", "/Resource/VertexFormat/Graph");
  if (direct3D11)
    AddGeometryStageVariant(*shader);
  else
    AddVertexStageVariant(*shader);
  shader->AddReferenceString("ViewportSpaceSpritePosition",
                             "Parent/Plot/Origin");
  shader->AddReferenceString("SpriteSize", "Parent/Plot/Domain/Size");
  shader->AddReferenceString("FragmentColor", "Parent/Color");
  KeepTransparentPixels(*shader);
  g.AddChild(std::move(shader));

  g.AddReferenceString("XCoordinate", "GraphShader/VertexFormat/XCoordinate");
  const std::uint8_t green[4] = {0, 255, 0, 255};
  g.AddChild(std::make_unique<CConstant<CVectorValue<4, 4>>>(
      "Color", CByteColor(green).GetCurrentValue()));
  return graph;
}
