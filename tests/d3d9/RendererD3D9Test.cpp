// RendererD3D9Test.cpp: the Direct3D 9 renderer: its data made for a
// compiled renderer on this back end only, the clear of depth, stencil and
// colours, the ranges that batches draw, and a draw with the three state
// blocks in order, the constants uploaded and the draw's arguments.
#include "tests/d3d9/D3D9DeviceFixture.h"
#include "tests/d3d9/ShaderSetupD3D9Fixture.h"

#include "d3d9/BatchSetupFactoryContextD3D9.h"
#include "d3d9/BufferContextDataD3D9.h"
#include "d3d9/RendererContextDataD3D9.h"
#include "d3d9/ShaderSetupD3D9.h"

#include "geometry/IndexSetCollection.h"

#include "geometry/IndexArray.h"
#include "geometry/IndexBuffer.h"
#include "geometry/IndexSet.h"
#include "geometry/VertexBuffer.h"
#include "geometry/VertexFormat.h"
#include "shader/SetupValueTable.h"

#include "framework/NamedBinding.h"
#include "framework/PlainParentComponent.h"
#include "render/Batch.h"
#include "render/Renderer.h"
#include "render/ShaderOutput.h"
#include "shader/ShaderOutputCollection.h"
#include "shader/ShaderPack.h"
#include "tests/render/fakes/BatchClassDoubles.h"

#include "foundation/ImageData.h"
#include "image/RenderTarget.h"

#include "foundation/MatrixValue.h"

#include "framework/Define.h"
#include "framework/UpdateManager.h"

#include "tests/render/fakes/FakeBatch.h"
#include "tests/render/fakes/FakeGeometrySources.h"
#include "tests/support/ContextTree.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace pt = platform::testing;

// The context of a shader output whose setup a test gives it.
class CPresetOutputContext : public CShaderOutputContext {
public:
  bool DoCompile() override { return true; }
  void DoDecompile() override { m_pShaderSetup.reset(); }
  void Preset(std::unique_ptr<CShaderSetup> setup) {
    m_pShaderSetup = std::move(setup);
  }
};

class CPresetOutput : public CPlainParentComponent {
public:
  using CPlainParentComponent::CPlainParentComponent;
  CContext *CreateContext() override { return new CPresetOutputContext(); }
};

// A collection whose one element "Opaque" is a preset output; it binds its
// elements without a type check.
class CPresetOutputCollection : public CShaderOutputCollection {
public:
  explicit CPresetOutputCollection(const std::string &name)
      : CShaderOutputCollection(name) {
    AddElement("Opaque");
    AddChild(std::make_unique<CPresetOutput>("Opaque"));
  }
  CContextBinding *CreateNamedElementBinding(const std::string &name) override {
    return new CContextBinding(name, false, ORVCS_COMPILED, false);
  }
};

class RendererD3D9 : public d3d9test::D3D9DeviceTest {
protected:
  void SetUp() override {
    D3D9DeviceTest::SetUp();
    AddDevice();
    ASSERT_NE(Device(), nullptr);
    m_renderer =
        std::make_unique<CRendererContextDataD3D9>(nullptr, *DeviceContext());
  }
  void TearDown() override {
    m_renderer.reset();
    D3D9DeviceTest::TearDown();
  }

  // The names of the executor's calls so far that are one of the names.
  std::vector<std::string>
  ExecutorCalls(const std::vector<std::string> &names) const {
    std::vector<std::string> calls;
    for (const std::string &call : pt::RecordedD3D9ExecutorCalls(Device()))
      for (const std::string &name : names)
        if (call.rfind(name + "(", 0) == 0)
          calls.push_back(call);
    return calls;
  }

  std::unique_ptr<CRendererContextDataD3D9> m_renderer;
};

// Depth and stencil are cleared first; colour i fills render target i, so
// with one bound surface only the first colour is used; channels are
// clamped and rounded: (1.5, 0.5, -1, 1) fills (255, 128, 0, 255).
TEST_F(RendererD3D9, ClearDoesDepthAndStencilFirstThenTheBoundTargets) {
  const auto color = d3d9test::CTestTexture9::Color(Device(), {16, 8});
  const auto depth = d3d9test::CTestTexture9::Depth(Device(), {16, 8});
  ASSERT_NE(color->Texture, nullptr);
  std::vector<C2DTextureContextData *> targets = {color.get()};
  ASSERT_TRUE(DeviceContext()->SetRenderTargets(&targets, depth.get()));
  ASSERT_TRUE(ExecutorCalls({"ClearDepthStencilView", "ClearRenderTargetView"})
                  .empty());
  m_renderer->Clear({{1.5f, 0.5f, -1.0f, 1.0f}, {0.0f, 0.0f, 1.0f, 1.0f}}, true,
                    true, 5, true);
  const std::vector<std::string> calls =
      ExecutorCalls({"ClearDepthStencilView", "ClearRenderTargetView"});
  ASSERT_EQ(calls.size(), 2u);
  // Depth and stencil flagged, depth 1, stencil 5; then the one colour.
  EXPECT_TRUE(calls[0].starts_with("ClearDepthStencilView(") &&
              calls[0].ends_with(", 3, 1, 5)"))
      << calls[0];
  EXPECT_TRUE(calls[1].starts_with("ClearRenderTargetView(") &&
              calls[1].ends_with(", (1, 0.501961, 0, 1))"))
      << calls[1];
  CImageData image;
  ASSERT_TRUE(DeviceContext()->ReadBack(image, color.get()));
  ASSERT_EQ(image.Format.ToWord(), 0x0403u);
  const std::size_t texels = std::size_t{image.Size.Width} * image.Size.Height;
  ASSERT_GT(texels, 0u);
  for (std::size_t i : {std::size_t{0}, texels - 1}) {
    const std::uint8_t *p = &image.Pixels[i * 4];
    EXPECT_EQ((std::vector<int>{p[0], p[1], p[2], p[3]}),
              (std::vector<int>{255, 128, 0, 255}))
        << "texel " << i;
  }

  // Neither flag: nothing reaches the device.
  const std::size_t before = pt::RecordedD3D9ExecutorCalls(Device()).size();
  m_renderer->Clear({{0.0f, 0.0f, 0.0f, 1.0f}}, false, false, 0, false);
  EXPECT_EQ(pt::RecordedD3D9ExecutorCalls(Device()).size(), before);
}

// A shader with a float4x4 constant and a batch block that sets other
// states and another vertex shader.
class RendererDrawD3D9 : public RendererD3D9 {
protected:
  void SetUp() override {
    RendererD3D9::SetUp();
    SConstantTableD3D9 table;
    d3d9test::AddMapping(table, 0, 0, {{0, 0}, {1, 1}, {2, 2}, {3, 3}});
    m_shader = d3d9test::MakeGPUShaderD3D9(
        Device(),
        "uniform float4x4 M;\n"
        "float4 Main(float4 p : POSITION0) : POSITION { return mul(p, M); }\n",
        d3d9test::kWhitePixelShader, table);
    ASSERT_NE(m_shader, nullptr);
    m_other = d3d9test::MakeGPUShaderD3D9(Device(),
                                          d3d9test::kPassThroughVertexShader,
                                          d3d9test::kWhitePixelShader);
    ASSERT_NE(m_other, nullptr);
    for (std::uint32_t r = 0; r < 4; ++r)
      for (std::uint32_t c = 0; c < 4; ++c)
        m_matrix.At(r, c) = static_cast<float>(4 * r + c + 1);
    SSetupValueTable values;
    values.vpValue = {&m_matrix};
    m_setup.reset(static_cast<CShaderSetupD3D9 *>(
        CreateShaderSetupD3D9(*DeviceContext(), m_shader.get(), values)));
    ASSERT_NE(m_setup, nullptr);
    ASSERT_EQ(Device()->BeginStateBlock(), D3D_OK);
    Device()->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    Device()->SetVertexShader(m_other->GetVertexShader());
    ASSERT_EQ(Device()->EndStateBlock(&m_batchStates), D3D_OK);
    m_indices = std::make_unique<CIndexBufferContextDataD3D9>(
        Device(), MakeIndexArray({0, 1, 2, 2, 1, 3, 3, 4, 5, 5}, false));
    ASSERT_TRUE(m_indices->IsValid());
  }
  void TearDown() override {
    Device()->SetVertexShader(nullptr);
    Device()->SetPixelShader(nullptr);
    Device()->SetIndices(nullptr);
    if (m_batchStates)
      m_batchStates->Release();
    m_indices.reset();
    m_setup.reset();
    m_shader.reset();
    m_other.reset();
    RendererD3D9::TearDown();
  }

  std::vector<pt::SD3D9Draw> Draw(const SBatchRangeD3D9 &range) {
    pt::ClearD3D9Record(Device());
    Device()->BeginScene();
    DrawBatchRangeD3D9(*DeviceContext(), m_batchStates, *m_setup, range);
    Device()->EndScene();
    return pt::RecordedD3D9Draws(Device());
  }

  std::unique_ptr<CGPUShaderD3D9> m_shader;
  std::unique_ptr<CGPUShaderD3D9> m_other;
  CMatrixValue<4, 4, ORVSST_FLOAT> m_matrix;
  std::unique_ptr<CShaderSetupD3D9> m_setup;
  IDirect3DStateBlock9 *m_batchStates = nullptr;
  std::unique_ptr<CIndexBufferContextDataD3D9> m_indices;
};

// The default block first (the cull mode of the batch block wins over
// it), the batch block next (its vertex shader is replaced by the setup's),
// then the constants: the matrix reaches the shader as stored. The draw's
// arguments come from the range; a range without a whole triangle draws
// nothing and a batch block that fails to apply skips the draw.
TEST_F(RendererDrawD3D9, ABatchAppliesItsBlocksInOrderAndDrawsItsRange) {
  SBatchRangeD3D9 indexed;
  indexed.IndexBuffer = m_indices.get();
  indexed.End = 10;
  indexed.VertexEnd = 6;
  Device()->SetRenderState(D3DRS_ZFUNC, D3DCMP_NEVER);
  std::vector<pt::SD3D9Draw> draws = Draw(indexed);
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].call, "DrawIndexedPrimitive(TRIANGLELIST, 0, 0, 6, 0, 3)");
  EXPECT_EQ(draws[0].indices, pt::D3D9ObjectName(m_indices->GetIndexBuffer()));
  EXPECT_EQ(draws[0].renderStates[D3DRS_CULLMODE], DWORD{D3DCULL_NONE});
  EXPECT_EQ(draws[0].renderStates[D3DRS_ZFUNC], DWORD{D3DCMP_LESS});
  EXPECT_EQ(draws[0].vertexShader,
            pt::D3D9ObjectName(m_shader->GetVertexShader()));
  std::vector<BYTE> matrix(64);
  std::memcpy(matrix.data(), &m_matrix.At(0, 0), 64);
  EXPECT_EQ(draws[0].vertexConstants, matrix);

  SBatchRangeD3D9 vertices;
  vertices.End = 6;
  vertices.VertexEnd = 6;
  draws = Draw(vertices);
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].call, "DrawPrimitive(TRIANGLELIST, 0, 2)");

  SBatchRangeD3D9 subset = indexed;
  subset.First = 3;
  subset.End = 5;
  EXPECT_TRUE(Draw(subset).empty());
  pt::FailNextCall("IDirect3DStateBlock9::Apply", E_FAIL, 1);
  EXPECT_TRUE(Draw(indexed).empty());
  pt::ClearInjectedFailures();
}

// Batches on the device: a vertex format of one buffer of 6 vertices and,
// on request, an index buffer of the indices with one subset.
class RendererBatchD3D9 : public RendererD3D9 {
protected:
  void SetUp() override {
    RendererD3D9::SetUp();
    CUpdateScope scope;
    CParentComponent &engine = *m_tree->Engine;
    d3d9test::AddEmptyShaderPack(
        engine,
        std::make_unique<CPresetOutputCollection>("ShaderOutputCollection"));
    engine.AddChild(std::make_unique<CPresetOutputCollection>("Other"));
    engine.AddChild(std::make_unique<CNamedBinding<CShaderOutputCollection>>(
        "Binding", "Opaque", "/Engine/ShaderPack/ShaderOutputCollection"));
    engine.AddChild(std::make_unique<CNamedBinding<CShaderOutputCollection>>(
        "OtherBinding", "Opaque", "/Engine/Other"));
    CVertexStructure position;
    position.AddMember(SVectorType(ORVST_FLOAT, 3), "Position");
    auto buffer = std::make_unique<CVertexBuffer>("Buffer0");
    buffer->AddChild(
        std::make_unique<CFakeVertexSource>("Source", position, 6));
    buffer->AddReferenceString("VertexSource", "Source");
    buffer->AddReferenceString("Device", "/Engine/Device");
    engine.AddChild(std::move(buffer));
    auto format = std::make_unique<CVertexFormat>("Format");
    format->AddReferenceString("Device", "/Engine/Device");
    format->SetCount(1);
    format->AddReferenceString("VertexBuffer0", "/Engine/Buffer0");
    EXPECT_TRUE(
        format->AddDeclaration(CVertexDataDeclaration(0, "Position", "")));
    engine.AddChild(std::move(format));
  }
  void TearDown() override {
    RemoveBatch();
    RendererD3D9::TearDown();
  }

  void RemoveBatch() {
    CUpdateScope scope;
    for (const char *name : {"Batch", "Sets", "IndexBuffer", "Indices"})
      if (CComponent *component = FindChild(m_tree->Engine, name)) {
        component->Detach();
        delete component;
      }
  }

  // "/Engine/Batch" over the format; with indices, through its index
  // buffer and, with a subset, through that subset of it.
  const CBatchContext *
  AddBatch(const std::vector<std::uint32_t> &indices,
           const std::pair<std::uint32_t, std::uint32_t> *subset) {
    RemoveBatch();
    {
      CUpdateScope scope;
      CParentComponent &engine = *m_tree->Engine;
      auto batch =
          std::make_unique<CBatch>("Batch", CComponentPath("/Engine/Format"));
      batch->AddReferenceString("Shader", "/Engine/ShaderPack");
      if (!indices.empty()) {
        engine.AddChild(std::make_unique<CFakeIndexSource>("Indices", indices));
        auto buffer = std::make_unique<CIndexBuffer>("IndexBuffer");
        buffer->AddReferenceString("IndexSource", "/Engine/Indices");
        buffer->AddReferenceString("Device", "/Engine/Device");
        engine.AddChild(std::move(buffer));
        batch->AddReferenceString("IndexBuffer", "/Engine/IndexBuffer");
      }
      if (subset) {
        auto sets = std::make_unique<CIndexSetCollection>("Sets", 1);
        sets->AddReferenceString("IndexSource", "/Engine/Indices");
        sets->AddChild(
            std::make_unique<CIndexSet>(0, subset->first, subset->second));
        engine.AddChild(std::move(sets));
        if (!FindChild(m_tree->Engine, "Subset"))
          engine.AddChild(std::make_unique<CDefine<CScalarValue<1>>>(
              "Subset", CScalarValue<1>()));
        batch->AddReferenceString("IndexSetCollection", "/Engine/Sets");
        batch->AddReferenceString("SubsetIndex", "/Engine/Subset");
      }
      engine.AddChild(std::move(batch));
    }
    auto *context = dynamic_cast<CBatchContext *>(
        testsupport::FindContextAt(*m_tree->Root, "/Engine/Batch"));
    if (context) {
      EXPECT_EQ(testsupport::CompileFailure(context), "");
    }
    return context;
  }
};

// Renderers draw the batches of their own collection: the batch's shader
// output gives the setup, its batch-setup data the declaration and stream,
// its index buffer the draw; a renderer of another collection skips it.
TEST_F(RendererBatchD3D9, RenderBatchesDrawsOnlyBatchesOfItsCollection) {
  CBatchContext *batch = const_cast<CBatchContext *>(
      AddBatch({1, 2, 3, 3, 2, 4, 4, 2, 5, 5}, nullptr));
  ASSERT_NE(batch, nullptr);
  std::unique_ptr<CGPUShaderD3D9> shader =
      d3d9test::MakeGPUShaderD3D9(Device(), d3d9test::kPassThroughVertexShader,
                                  d3d9test::kWhitePixelShader);
  ASSERT_NE(shader, nullptr);
  auto *output =
      dynamic_cast<CPresetOutputContext *>(testsupport::FindContextAt(
          *m_tree->Root, "/Engine/ShaderPack/ShaderOutputCollection/Opaque"));
  ASSERT_NE(output, nullptr);
  output->Preset(std::unique_ptr<CShaderSetup>(
      CreateShaderSetupD3D9(*DeviceContext(), shader.get(), {})));
  ASSERT_NE(output->GetShaderSetup(), nullptr);
  const auto binding = [&](const std::string &path) {
    auto *context =
        dynamic_cast<const CNamedBindingContext<CShaderOutputCollection> *>(
            testsupport::FindContextAt(*m_tree->Root, path));
    EXPECT_NE(context, nullptr) << path;
    if (context) {
      EXPECT_EQ(testsupport::CompileFailure(
                    const_cast<CNamedBindingContext<CShaderOutputCollection> *>(
                        context)),
                "");
    }
    return context;
  };
  CRendererContextDataD3D9 own(binding("/Engine/Binding"), *DeviceContext());
  CRendererContextDataD3D9 other(binding("/Engine/OtherBinding"),
                                 *DeviceContext());

  pt::ClearD3D9Record(Device());
  ASSERT_TRUE(DeviceContext()->BeginScene());
  other.RenderBatches({batch});
  own.RenderBatches({batch, nullptr});
  ASSERT_TRUE(DeviceContext()->EndScene());
  const std::vector<pt::SD3D9Draw> draws = pt::RecordedD3D9Draws(Device());
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].call, "DrawIndexedPrimitive(TRIANGLELIST, 0, 1, 5, 0, 3)");
  EXPECT_EQ(draws[0].vertexShader,
            pt::D3D9ObjectName(shader->GetVertexShader()));
  EXPECT_NE(draws[0].declaration, "");
  EXPECT_NE(draws[0].streams[0].buffer, "");
  EXPECT_EQ(draws[0].problems, std::vector<std::string>{});
  Device()->SetVertexShader(nullptr);
  Device()->SetPixelShader(nullptr);
  Device()->SetVertexDeclaration(nullptr);
  Device()->SetStreamSource(0, nullptr, 0, 0);
  Device()->SetIndices(nullptr);
  RemoveBatch();
  output->Preset(nullptr);
}

// What a batch draws: all vertices without an index buffer, all indices of
// its buffer, or its subset, whose end is never before its begin.
TEST_F(RendererBatchD3D9, ABatchDrawsItsSubsetItsIndicesOrItsVertices) {
  std::vector<std::uint32_t> thirty(30);
  for (std::uint32_t i = 0; i < 30; ++i)
    thirty[i] = i % 6;
  const std::pair<std::uint32_t, std::uint32_t> reversed{30, 12}, middle{3, 9};
  struct SCase {
    const char *What;
    std::vector<std::uint32_t> Indices;
    const std::pair<std::uint32_t, std::uint32_t> *Subset;
    SBatchRangeD3D9 Expected; // IndexBuffer: whether there is one
    std::uint32_t Triangles;
  };
  const auto *some = reinterpret_cast<const CIndexBufferContextDataD3D9 *>(1);
  const SCase cases[] = {
      {"6 vertices", {}, nullptr, {nullptr, 0, 6, 0, 6}, 2},
      {"10 indices",
       {1, 2, 3, 3, 2, 4, 4, 2, 5, 5},
       nullptr,
       {some, 0, 10, 1, 6},
       3},
      {"2 indices", {0, 1}, nullptr, {some, 0, 2, 0, 2}, 0},
      {"subset 30 to 12", thirty, &reversed, {some, 30, 30, 0, 0}, 0},
      {"subset 3 to 9", thirty, &middle, {some, 3, 9, 0, 6}, 2},
  };
  for (const SCase &c : cases) {
    SCOPED_TRACE(c.What);
    const CBatchContext *batch = AddBatch(c.Indices, c.Subset);
    ASSERT_NE(batch, nullptr);
    const SBatchRangeD3D9 range = GetBatchRangeD3D9(*batch);
    EXPECT_EQ(range.IndexBuffer != nullptr, c.Expected.IndexBuffer != nullptr);
    EXPECT_EQ(range.First, c.Expected.First);
    EXPECT_EQ(range.End, c.Expected.End);
    if (c.Triangles != 0) {
      EXPECT_EQ(range.MinimumVertexIndex, c.Expected.MinimumVertexIndex);
      EXPECT_EQ(range.VertexEnd, c.Expected.VertexEnd);
    }
    EXPECT_EQ(range.GetTriangleCount(), c.Triangles);
  }
}

// Renderer data only for a compiled renderer whose "Device" is a Direct3D
// 9 device context: the renderer on the device compiles with them; a
// context without that binding or none at all gets none.
TEST_F(RendererD3D9, RendererDataNeedACompiledRendererOnThisBackEnd) {
  {
    CUpdateScope scope;
    CParentComponent &engine = *m_tree->Engine;
    AddSetsAndManager(engine, "/Engine/Device", "/Engine/A");
    engine.AddChild(
        MakeSetsRenderer("A", "/Engine", "/Engine/Device", "/Engine/Target"));
    auto target = std::make_unique<CSmart2DRenderTarget>(
        "Target", SSize{64, 32}, SVectorType(ORVST_UNSIGNED_CHAR_NORMALIZED, 4),
        1, true, false);
    target->AddReferenceString("Workload", "/Engine/A");
    engine.AddChild(std::move(target));
  }
  auto *renderer = dynamic_cast<CRendererContext *>(
      testsupport::FindContextAt(*m_tree->Root, "/Engine/A"));
  ASSERT_NE(renderer, nullptr);
  ASSERT_EQ(testsupport::CompileFailure(renderer), "");
  const auto *data =
      dynamic_cast<CRendererContextDataD3D9 *>(renderer->GetRendererData());
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(&data->GetDeviceContext(), DeviceContext());
  EXPECT_TRUE(data->IsValid());

  auto *factory = dynamic_cast<CRendererFactoryContextD3D9 *>(
      apptest::ContextOf(FindChild(m_device, "RendererFactory")));
  ASSERT_NE(factory, nullptr);
  EXPECT_EQ(factory->CreateRendererData(nullptr), nullptr);
  EXPECT_EQ(factory->CreateRendererData(DeviceContext()), nullptr);
  {
    CUpdateScope scope;
    for (const char *name : {"A", "Target"})
      if (CComponent *component = FindChild(m_tree->Engine, name)) {
        component->Detach();
        delete component;
      }
  }
}

} // namespace
