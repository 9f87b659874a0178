// VertexFormatEndToEndTest.cpp: a vertex format over a real vertex buffer
// feeding a generated shader: the vertex stage declares the vertex data
// through the format's declarations, its reflected input signature has no
// unused register between used ones, the format's input layout for it is
// accepted by the device, and a draw with layout, buffer and shaders is
// free of problems.
#include "d3d11/BufferContextDataD3D11.h"
#include "d3d11/GPUShaderD3D11.h"
#include "d3d11/VertexFormatContextDataD3D11.h"

#include "geometry/VertexBuffer.h"
#include "geometry/VertexFormat.h"

#include "framework/UpdateManager.h"

#include "tests/d3d11/D3D11DeviceFixture.h"
#include "tests/d3d11/D3D11ShaderFixture.h"
#include "tests/geometry/VertexTestSupport.h"
#include "tests/render/fakes/FakeGeometrySources.h"

#include "platform/testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using d3d11test::CallsNamed;
using d3d11test::D3D11ShaderFixture;

class VertexFormatEndToEnd : public D3D11ShaderFixture {
public:
  // In the pack: "ShapeBuffer" of three vertices (a float2 corner, a float2
  // texture coordinate and a float3 normal no stage reads) and the format
  // "PlanarShape" over it, whose vertex data are MeshSpacePosition,
  // TexCoord0 and MeshSpaceNormal. The output "Out" on the simple pipeline
  // places the corner in the vertex stage and paints the texture
  // coordinate in the fragment stage.
  CShaderOutput *AddShape() {
    CUpdateScope scope;
    auto buffer = std::make_unique<CVertexBuffer>("ShapeBuffer");
    buffer->AddChild(std::make_unique<CFakeVertexSource>(
        "Source",
        geometrytest::MakeStructure(
            {{0x020F, "Corner"}, {0x020F, "UV"}, {0x030F, "Normal"}}),
        3));
    buffer->AddReferenceString("VertexSource", "Source");
    buffer->AddReferenceString("Device", "/Engine/Device");
    AddSource(std::move(buffer));
    auto format = std::make_unique<CVertexFormat>("PlanarShape");
    format->AddReferenceString("Device", "/Engine/Device");
    EXPECT_TRUE(format->AddDeclaration(
        CVertexDataDeclaration(0, "Normal", "MeshSpaceNormal")));
    EXPECT_TRUE(
        format->AddDeclaration(CVertexDataDeclaration(0, "UV", "TexCoord0")));
    EXPECT_TRUE(format->AddDeclaration(
        CVertexDataDeclaration(0, "Corner", "MeshSpacePosition")));
    format->SetCount(1);
    format->AddReferenceString("VertexBuffer0", "/Shader/ShapeBuffer");
    AddSource(std::move(format));

    AddDefinition("Place", "void", "out float4 P, float2 Corner",
                  "P=float4(Corner,0.0f,1.0f);");
    AddDefinition("Paint", "void", "out float4 Color, float2 UV",
                  "Color=float4(UV,0.0f,1.0f);");
    AddFunction("V", "Place", {{"Corner", "PlanarShape/MeshSpacePosition"}});
    AddFunction("F", "Paint", {{"UV", "PlanarShape/TexCoord0"}}, "Fragment");
    CShaderOutput *output = AddOutput("Out", kSimplePipeline);
    Connect(output, "Vertex/ProjectionSpacePosition", "V/P");
    Connect(output, "Fragment/Color", "F/Color");
    return output;
  }

  CVertexFormatContextDataD3D11 *FormatData() {
    auto *context =
        dynamic_cast<CVertexFormatContext *>(At("/Shader/PlanarShape"));
    if (!context)
      return nullptr;
    EXPECT_EQ(d3d11test::CompileFailureOf(context), "");
    return dynamic_cast<CVertexFormatContextDataD3D11 *>(
        context->GetVertexFormatData());
  }

  CVertexBufferContextDataD3D11 *BufferData() {
    auto *context =
        dynamic_cast<CVertexBufferContext *>(At("/Shader/ShapeBuffer"));
    if (!context)
      return nullptr;
    EXPECT_EQ(d3d11test::CompileFailureOf(context), "");
    return dynamic_cast<CVertexBufferContextDataD3D11 *>(
        context->GetVertexBufferData());
  }
};

TEST_F(VertexFormatEndToEnd, GeneratedStageDrawsThroughTheFormatsLayout) {
  CShaderOutput *output = AddShape();
  ASSERT_EQ(CreationFailure(output), "");
  CGPUShaderD3D11 *shader = ShaderD3D11(output);
  CShaderSetupD3D11 *setup = SetupD3D11(output);
  CVertexFormatContextDataD3D11 *format = FormatData();
  CVertexBufferContextDataD3D11 *buffer = BufferData();
  ASSERT_TRUE(shader && setup && format && buffer);

  // The generated vertex stage reads the two vertex data the stages use,
  // under the semantics the format gave them, in dense registers.
  const std::vector<SInputSignatureElement> &signature =
      shader->GetInputSignature();
  std::set<std::string> declared;
  for (std::size_t i = 0; i < signature.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_NE(signature[i].Semantic, "");
    EXPECT_TRUE(std::any_of(signature[i].ComponentMask.begin(),
                            signature[i].ComponentMask.end(),
                            [](bool used) { return used; }));
    declared.insert(signature[i].Semantic);
  }
  EXPECT_EQ(declared, (std::set<std::string>{"POSITION0", "TEXCOORD0"}));

  // The layout holds every element of the format, the stage's among them;
  // the device accepts it once.
  std::set<std::string> elements;
  for (const D3D11_INPUT_ELEMENT_DESC &element : format->GetInputElements())
    elements.insert(element.SemanticName +
                    std::to_string(element.SemanticIndex));
  EXPECT_EQ(elements,
            (std::set<std::string>{"NORMAL0", "POSITION0", "TEXCOORD0"}));
  ClearCalls();
  ID3D11InputLayout *layout = nullptr;
  ASSERT_NO_THROW(layout = GetInputLayoutD3D11(*format, signature));
  ASSERT_NE(layout, nullptr);
  EXPECT_EQ(CallsNamed(Calls(), {"CreateInputLayout"}).size(), 1u)
      << testing::PrintToString(Calls());
  EXPECT_EQ(GetInputLayoutD3D11(*format, signature), layout);

  // A draw with the stage's shaders, the layout and the buffer.
  ID3D11DeviceContext *context = Immediate();
  setup->BindShaderSetupD3D11(context);
  context->IASetInputLayout(layout);
  ID3D11Buffer *vertices = buffer->GetBuffer();
  const UINT stride = buffer->VertexStructure.GetStride();
  const UINT offset = 0;
  context->IASetVertexBuffers(0, 1, &vertices, &stride, &offset);
  const D3D11_VIEWPORT viewport = {0.0f, 0.0f, 64.0f, 64.0f, 0.0f, 1.0f};
  context->RSSetViewports(1, &viewport);
  context->Draw(3, 0);

  const std::vector<platform::testing::SD3D11Draw> draws =
      platform::testing::RecordedD3D11Draws(Device());
  ASSERT_FALSE(draws.empty());
  const platform::testing::SD3D11Draw &draw = draws.back();
  EXPECT_EQ(draw.call, "Draw(3, 0)");
  EXPECT_EQ(draw.inputLayout, platform::testing::D3D11ObjectName(layout));
  ASSERT_EQ(draw.vertexBuffers.size(), 1u);
  EXPECT_EQ(draw.vertexBuffers[0].buffer,
            platform::testing::D3D11ObjectName(vertices));
  EXPECT_EQ(draw.vertexBuffers[0].stride, 28u);
  EXPECT_EQ(draw.problems, std::vector<std::string>{});
}

} // namespace
