// BatchSetupD3D11Test.cpp: batches compiled on the Direct3D 11 device: the
// batch setup data with its states, buffer bindings, input layouts and
// sampler states per shader output, the binds and draws it records, its
// construction failures, and the batch-setup factory context's translation
// of batch and sampler settings.
#include "d3d11/BatchSetupContextDataD3D11.h"
#include "d3d11/BatchSetupFactoryContextD3D11.h"
#include "d3d11/BufferContextDataD3D11.h"
#include "d3d11/GPUShaderD3D11.h"
#include "d3d11/ShaderSetupD3D11.h"

#include "geometry/IndexBuffer.h"
#include "geometry/IndexSet.h"
#include "geometry/IndexSetCollection.h"
#include "geometry/VertexBuffer.h"
#include "geometry/VertexFormat.h"
#include "image/Sampler.h"
#include "image/SamplerSetting.h"
#include "shader/DefaultShaderPipelines.h"
#include "shader/ShaderOutputCollection.h"

#include "render/Batch.h"
#include "render/BatchSetup.h"
#include "render/SamplerValue.h"

#include "framework/UpdateManager.h"

#include "foundation/CausalException.h"

#include "tests/d3d11/D3D11DeviceFixture.h"
#include "tests/d3d11/D3D11ShaderFixture.h"
#include "tests/geometry/VertexTestSupport.h"
#include "tests/render/fakes/FakeDevice.h"
#include "tests/render/fakes/FakeFactoryContexts.h"
#include "tests/render/fakes/FakeGeometrySources.h"

#include "platform/testing.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using d3d11test::CallsNamed;
using platform::testing::LiveD3D11Objects;

// The state objects alive, of the four kinds batches make.
unsigned LiveStates() {
  using namespace platform::testing;
  return LiveD3D11Objects(DXO_RASTERIZER_STATE) +
         LiveD3D11Objects(DXO_DEPTH_STENCIL_STATE) +
         LiveD3D11Objects(DXO_BLEND_STATE) +
         LiveD3D11Objects(DXO_SAMPLER_STATE);
}

// The fake factory context TFake, compiling whenever its "Parent" is a
// device context of any back end.
template <class TFake> class CAnyParentFactoryContext : public TFake {
public:
  bool DoCompile() override {
    return this->GetParentDeviceContext() != nullptr;
  }
};

// Puts a fake in place of the device's own factory of the name.
template <class TFake>
void ReplaceFactory(CDeviceD3D11 &device, const std::string &name) {
  if (CComponent *real = FindChild(&device, name)) {
    real->Detach();
    delete real;
  }
  device.AddChild(
      std::make_unique<CFactoryTemplate<CAnyParentFactoryContext<TFake>>>(
          name));
}

// The shader tree on the Direct3D 11 device, its pack bound to the shader
// manager, with a vertex format "/Shader/Shape" over vertex buffers, an
// index buffer with one index set, shader outputs drawing the shape, and
// the batch "/Batch" with its setup "/Setup".
class BatchSetupD3D11 : public d3d11test::D3D11ShaderFixture {
public:
  void SetUp() override {
    D3D11ShaderFixture::SetUp();
    CUpdateScope scope;
    pack->AddReferenceString("ShaderManager", "/Engine/ShaderManager");
  }

  // The batch goes before the pack it draws.
  void TearDown() override {
    {
      CUpdateScope scope;
      for (const char *name : {"Batch", "Setup"})
        if (CComponent *component = FindChild(&root, name)) {
          component->Detach();
          delete component;
        }
    }
    D3D11ShaderFixture::TearDown();
  }

  void AddDevice() override {
    engine->AddChild(std::make_unique<CWindowManager>("WindowManager"));
    d3d11test::AddTestWindow(*engine);
    d3d11test::AddTestDevice(*engine, [this](CDeviceD3D11 &device) {
      for (const std::string &name : fakeFactories) {
        if (name == "GeometryFactory")
          ReplaceFactory<CFakeGeometryFactoryContext>(device, name);
        else if (name == "VertexFormatFactory")
          ReplaceFactory<CFakeVertexFormatFactoryContext>(device, name);
        else if (name == "ShaderFactory")
          ReplaceFactory<CFakeShaderFactoryContext>(device, name);
      }
    });
  }

  // "Buffer<i>" of counts[i] vertices each: buffer 0 holds the float2
  // "Corner", the others a float2 "UV<i>"; "Shape" declares
  // MeshSpacePosition and TexCoord<i> over them.
  void AddShape(const std::vector<std::uint32_t> &counts) {
    CUpdateScope scope;
    auto format = std::make_unique<CVertexFormat>("Shape");
    format->AddReferenceString("Device", "/Engine/Device");
    for (std::uint32_t i = 0; i < counts.size(); ++i) {
      const std::string n = std::to_string(i);
      const std::string member = i == 0 ? "Corner" : "UV" + n;
      auto buffer = std::make_unique<CVertexBuffer>("Buffer" + n);
      buffer->AddChild(std::make_unique<CFakeVertexSource>(
          "Source", geometrytest::MakeStructure({{0x020F, member}}),
          counts[i]));
      buffer->AddReferenceString("VertexSource", "Source");
      buffer->AddReferenceString("Device", "/Engine/Device");
      AddSource(std::move(buffer));
      EXPECT_TRUE(format->AddDeclaration(CVertexDataDeclaration(
          i, member, i == 0 ? "MeshSpacePosition" : "TexCoord" + n)));
    }
    format->SetCount(static_cast<std::uint32_t>(counts.size()));
    for (std::uint32_t i = 0; i < counts.size(); ++i)
      format->AddReferenceString("VertexBuffer" + std::to_string(i),
                                 "/Shader/Buffer" + std::to_string(i));
    AddSource(std::move(format));
  }

  // The index buffer "IndexBuffer" of the values, "Sets" with the one index
  // set [begin, end) and the subset index "Subset" 0.
  void AddIndices(const std::vector<std::uint32_t> &values, bool is32Bit,
                  std::uint32_t begin, std::uint32_t end) {
    CUpdateScope scope;
    AddSource(std::make_unique<CFakeIndexSource>("Indices", values, is32Bit));
    auto buffer = std::make_unique<CIndexBuffer>("IndexBuffer");
    buffer->AddReferenceString("IndexSource", "/Shader/Indices");
    buffer->AddReferenceString("Device", "/Engine/Device");
    AddSource(std::move(buffer));
    auto sets = std::make_unique<CIndexSetCollection>("Sets", 1);
    sets->AddReferenceString("IndexSource", "/Shader/Indices");
    sets->AddChild(std::make_unique<CIndexSet>(0, begin, end));
    AddSource(std::move(sets));
    AddSource(std::make_unique<CDefine<CScalarValue<1>>>("Subset",
                                                         CScalarValue<1>()));
    m_bIndexed = true;
  }

  // A sampler "<name>" over a test texture; its own "SamplerSetup" holds
  // the settings (none: no setup).
  CSampler *AddSampled(const std::string &name,
                       const std::vector<CBatchSetting *> &settings = {}) {
    CUpdateScope scope;
    AddHeldTexture(name + "Texture", MakeTexture());
    CSampler *sampler = AddSampler(name, name + "Texture");
    if (!settings.empty()) {
      auto setup = std::make_unique<CBatchSetup>("SamplerSetup");
      for (CBatchSetting *setting : settings)
        setup->SetSetting(setting);
      sampler->AddChild(std::move(setup));
    }
    return sampler;
  }

  // The output on the simple pipeline placing the shape's corner; its
  // fragment stage paints K4 plus, for each entry, the sampler of that name
  // sampled ("S:<name>") or its texture loaded ("L:<name>").
  CShaderOutput *AddShapeOutput(const std::string &name,
                                const std::vector<std::string> &reads = {}) {
    const std::string n = std::to_string(m_nOutput++);
    CUpdateScope scope;
    std::string parameters = "out float4 Color, float4 Tint";
    std::string body = "Color=Tint";
    std::map<std::string, std::string> inputs = {{"Tint", "K4"}};
    for (std::size_t i = 0; i < reads.size(); ++i) {
      const std::string sampler = reads[i].substr(2);
      const std::string p = "T" + std::to_string(i);
      parameters += ", SSamplerTexturePair2D " + p;
      body += reads[i][0] == 'S' ? "+" + p + ".Texture.Sample(" + p +
                                       ".Sampler,float2(0.5,0.5))"
                                 : "+" + p + ".Texture.Load(int3(0,0,0))";
      inputs[p] = sampler + "/SamplerData";
    }
    AddDefinition("Place" + n, "void", "out float4 P, float2 Corner",
                  "P=float4(Corner,0.0f,1.0f);");
    AddDefinition("Paint" + n, "void", parameters, body + ";");
    AddFunction("V" + n, "Place" + n, {{"Corner", "Shape/MeshSpacePosition"}});
    AddFunction("F" + n, "Paint" + n, inputs, "Fragment");
    CShaderOutput *output = AddOutput(name, kSimplePipeline);
    Connect(output, "Vertex/ProjectionSpacePosition", "V" + n + "/P");
    Connect(output, "Fragment/Color", "F" + n + "/Color");
    return output;
  }

  // "/Setup" with the settings (owned by it) and "/Batch" drawing the shape
  // with the pack, through the index set when indices were added.
  void AddBatch(const std::vector<CBatchSetting *> &settings = {}) {
    CUpdateScope scope;
    auto setup = std::make_unique<CBatchSetup>("Setup");
    for (CBatchSetting *setting : settings)
      setup->SetSetting(setting);
    root.AddChild(std::move(setup));
    auto batch =
        std::make_unique<CBatch>("Batch", CComponentPath("/Shader/Shape"));
    batch->AddReferenceString("Shader", "/Shader");
    batch->AddReferenceString("BatchSetup", "/Setup");
    if (m_bIndexed) {
      batch->AddReferenceString("IndexBuffer", "/Shader/IndexBuffer");
      batch->AddReferenceString("IndexSetCollection", "/Shader/Sets");
      batch->AddReferenceString("SubsetIndex", "/Shader/Subset");
    }
    root.AddChild(std::move(batch));
  }

  CBatchContext *BatchContext() {
    return dynamic_cast<CBatchContext *>(At("/Batch"));
  }

  // Compiles what the batch needs, so that only the batch's own work
  // follows.
  void CompileParts() {
    for (const char *path : {"/Shader", "/Shader/Shape"}) {
      CContext *context = At(path);
      ASSERT_NE(context, nullptr) << path;
      EXPECT_EQ(d3d11test::CompileFailureOf(context), "") << path;
    }
    if (m_bIndexed) {
      for (const char *path : {"/Shader/IndexBuffer", "/Shader/Sets/Subset0"})
        EXPECT_EQ(d3d11test::CompileFailureOf(At(path)), "") << path;
    }
  }

  // The batch's data after its compile; null with the failure reported.
  CBatchSetupContextDataD3D11 *Data() {
    CBatchContext *batch = BatchContext();
    EXPECT_NE(batch, nullptr);
    if (!batch)
      return nullptr;
    EXPECT_EQ(d3d11test::CompileFailureOf(batch), "");
    return dynamic_cast<CBatchSetupContextDataD3D11 *>(
        batch->GetBatchSetupData());
  }

  // The factory context's result for the batch, owned by the caller; the
  // batch's dependencies compiled first.
  std::unique_ptr<CBatchSetupContextData> Create() {
    CompileParts();
    auto *factory = dynamic_cast<CBatchSetupFactoryContextD3D11 *>(
        At("/Engine/Device/BatchSetupFactory"));
    EXPECT_NE(factory, nullptr);
    return std::unique_ptr<CBatchSetupContextData>(
        factory ? factory->CreateBatchSetupData(BatchContext()) : nullptr);
  }

  // The causes of the factory's failure for the batch; "" without one.
  std::string CreationCauses() {
    try {
      Create();
    } catch (const CCausalException &exception) {
      return exception.FormatCauses();
    }
    return "";
  }

  void SetViewport() {
    const D3D11_VIEWPORT viewport = {0.0f, 0.0f, 64.0f, 64.0f, 0.0f, 1.0f};
    Immediate()->RSSetViewports(1, &viewport);
  }

  std::set<std::string> fakeFactories;

private:
  bool m_bIndexed = false;
  int m_nOutput = 0;
};

D3D11_SAMPLER_DESC DescOf(ID3D11SamplerState *state) {
  D3D11_SAMPLER_DESC desc{};
  state->GetDesc(&desc);
  return desc;
}

// ---- the batch setup data ----

// 16-bit indices; the index set covers positions 30 to 89, whose values run
// from 100 to 159.
TEST_F(BatchSetupD3D11, AnIndexSetBindsItsRangeFromItsLowestVertex) {
  std::vector<std::uint32_t> indices(120, 0);
  for (std::uint32_t i = 30; i < 90; ++i)
    indices[i] = 70 + i;
  AddShape({200});
  AddIndices(indices, false, 30, 90);
  AddShapeOutput("Out");
  AddBatch();
  CBatchSetupContextDataD3D11 *data = Data();
  ASSERT_NE(data, nullptr);
  EXPECT_TRUE(data->IsValid());
  EXPECT_EQ(data->GetFirstIndex(), 30u);
  EXPECT_EQ(data->GetCount(), 60u);
  EXPECT_EQ(data->GetLowestVertex(), 100);
  EXPECT_FALSE(data->HasIndices32Bit());
  EXPECT_EQ(data->GetOffsetsAndStrides(), (std::vector<UINT>{800, 8}));
  ASSERT_EQ(data->GetInputLayouts().size(), 1u);

  ClearCalls();
  SetViewport();
  data->ApplyBatchStates(Immediate());
  data->DrawShaderOutput(Immediate(), 0);
  const std::vector<std::string> calls = Calls();
  const auto name = [](IUnknown *object) {
    return platform::testing::D3D11ObjectName(object);
  };
  auto *buffer = dynamic_cast<CVertexBufferContextDataD3D11 *>(
      dynamic_cast<CVertexBufferContext *>(At("/Shader/Buffer0"))
          ->GetVertexBufferData());
  auto *indexBuffer = dynamic_cast<CIndexBufferContextDataD3D11 *>(
      dynamic_cast<CIndexBufferContext *>(At("/Shader/IndexBuffer"))
          ->GetIndexBufferData());
  ASSERT_TRUE(buffer && indexBuffer);
  EXPECT_EQ(CallsNamed(calls, {"IASetIndexBuffer"}),
            std::vector<std::string>{"IASetIndexBuffer(" +
                                     name(indexBuffer->GetBuffer()) +
                                     ", R16_UINT, 60)"});
  EXPECT_EQ(CallsNamed(calls, {"DrawIndexed"}),
            std::vector<std::string>{"DrawIndexed(60, 0, -100)"});
  const auto draws = platform::testing::RecordedD3D11Draws(Device());
  ASSERT_FALSE(draws.empty());
  const platform::testing::SD3D11Draw &draw = draws.back();
  ASSERT_EQ(draw.vertexBuffers.size(), 1u);
  EXPECT_EQ(draw.vertexBuffers[0].buffer, name(buffer->GetBuffer()));
  EXPECT_EQ(draw.vertexBuffers[0].offset, 800u);
  EXPECT_EQ(draw.vertexBuffers[0].stride, 8u);
  EXPECT_EQ(draw.indexOffset, 60u);
  EXPECT_EQ(draw.inputLayout, name(data->GetInputLayouts()[0].pInputLayout));
  EXPECT_EQ(draw.rasterizerState, name(data->GetRasterizerState()));
  EXPECT_EQ(draw.depthStencilState, name(data->GetDepthStencilState()));
  EXPECT_EQ(draw.blendState, name(data->GetBlendState()));
  EXPECT_EQ(draw.problems, std::vector<std::string>{});
}

TEST_F(BatchSetupD3D11, WithoutIndicesTheSmallestBufferCountIsDrawn) {
  AddShape({300, 200});
  AddShapeOutput("Out");
  AddBatch();
  CBatchSetupContextDataD3D11 *data = Data();
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->GetIndexBuffer(), nullptr);
  EXPECT_EQ(data->GetVertexBuffers().size(), 2u);
  EXPECT_EQ(data->GetOffsetsAndStrides(), (std::vector<UINT>{0, 0, 8, 8}));
  ClearCalls();
  SetViewport();
  data->ApplyBatchStates(Immediate());
  data->DrawShaderOutput(Immediate(), 0);
  const std::vector<std::string> calls = Calls();
  EXPECT_EQ(CallsNamed(calls, {"IASetIndexBuffer"}),
            std::vector<std::string>{"IASetIndexBuffer(null, R16_UINT, 0)"})
      << testing::PrintToString(calls);
  EXPECT_EQ(CallsNamed(calls, {"Draw", "DrawIndexed"}),
            std::vector<std::string>{"Draw(200, 0)"});
  const auto draws = platform::testing::RecordedD3D11Draws(Device());
  ASSERT_FALSE(draws.empty());
  EXPECT_EQ(draws.back().problems, std::vector<std::string>{});
}

// The collection's element 0 binds no output; element 1 is drawn with
// three pixel samplers.
TEST_F(BatchSetupD3D11, OutputsAreNamedByTheirElementIndex) {
  AddShape({4});
  for (const char *sampler : {"A", "B", "C"})
    AddSampled(sampler);
  {
    CUpdateScope scope;
    outputs->AddElement("Missing");
  }
  AddShapeOutput("Out", {"S:A", "S:B", "S:C"});
  AddBatch();
  CBatchSetupContextDataD3D11 *data = Data();
  ASSERT_NE(data, nullptr);
  ASSERT_EQ(data->GetInputLayouts().size(), 1u);
  EXPECT_EQ(data->GetInputLayouts()[0].OutputIndex, 1u);
  EXPECT_EQ(data->GetSamplerStates().size(), 3u);
  const std::vector<SSamplerRangeD3D11> &ranges = data->GetSamplerRanges();
  ASSERT_EQ(ranges.size(), 6u);
  for (std::uint32_t stage = 0; stage < 6; ++stage) {
    EXPECT_EQ(ranges[stage].OutputIndex, 1u);
    EXPECT_EQ(ranges[stage].Stage, stage);
    // The five empty ranges start where the states of the stages before
    // them end.
    EXPECT_EQ(ranges[stage].First, stage > ORVSS11_FRAGMENT ? 3u : 0u);
    EXPECT_EQ(ranges[stage].Count, stage == ORVSS11_FRAGMENT ? 3u : 0u);
  }

  ClearCalls();
  data->DrawShaderOutput(Immediate(), 0);
  EXPECT_EQ(Calls(), std::vector<std::string>{});
  SetViewport();
  data->ApplyBatchStates(Immediate());
  data->DrawShaderOutput(Immediate(), 1);
  const std::vector<std::string> calls = Calls();
  const std::vector<std::string> samplers =
      CallsNamed(calls, {"VSSetSamplers", "GSSetSamplers", "PSSetSamplers",
                         "CSSetSamplers"});
  ASSERT_EQ(samplers.size(), 3u) << testing::PrintToString(calls);
  EXPECT_TRUE(d3d11test::IsCall(samplers[0], "VSSetSamplers"));
  EXPECT_TRUE(d3d11test::IsCall(samplers[1], "GSSetSamplers"));
  EXPECT_TRUE(d3d11test::IsCall(samplers[2], "PSSetSamplers"));
  const auto draws = platform::testing::RecordedD3D11Draws(Device());
  ASSERT_FALSE(draws.empty());
  const platform::testing::SD3D11Draw &draw = draws.back();
  ASSERT_EQ(draw.stages[2].samplers.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i)
    EXPECT_EQ(draw.stages[2].samplers[i],
              platform::testing::D3D11ObjectName(data->GetSamplerStates()[i]));
  EXPECT_EQ(draw.problems, std::vector<std::string>{});
}

TEST_F(BatchSetupD3D11, BlendingIsTheSameForAllEightTargets) {
  AddShape({4});
  AddShapeOutput("Out");
  AddBatch({new CAlphaBlendingSetting(ORVBLM_ADD)});
  CBatchSetupContextDataD3D11 *data = Data();
  ASSERT_NE(data, nullptr);
  D3D11_BLEND_DESC desc{};
  data->GetBlendState()->GetDesc(&desc);
  EXPECT_FALSE(desc.AlphaToCoverageEnable);
  EXPECT_FALSE(desc.IndependentBlendEnable);
  for (const D3D11_RENDER_TARGET_BLEND_DESC &target : desc.RenderTarget) {
    EXPECT_TRUE(target.BlendEnable);
    EXPECT_EQ(target.SrcBlend, D3D11_BLEND_ONE);
    EXPECT_EQ(target.DestBlend, D3D11_BLEND_ONE);
    EXPECT_EQ(target.SrcBlendAlpha, D3D11_BLEND_SRC_ALPHA);
    EXPECT_EQ(target.DestBlendAlpha, D3D11_BLEND_ONE);
    EXPECT_EQ(target.RenderTargetWriteMask, D3D11_COLOR_WRITE_ENABLE_ALL);
  }
  ClearCalls();
  data->ApplyBatchStates(Immediate());
  const std::string blend =
      platform::testing::D3D11ObjectName(data->GetBlendState());
  EXPECT_EQ(CallsNamed(Calls(), {"OMSetBlendState"}),
            std::vector<std::string>{"OMSetBlendState(" + blend +
                                     ", (1, 1, 1, 1), 4294967295)"});
}

// Construction failures: each state creation failing, and data of the fake
// back end where Direct3D 11 data are needed. Nothing made stays alive.
struct SFailureRow {
  const char *Name;
  const char *Injected; // failure-injection kind, or null
  const char *Fake;     // factory replaced by the fake back end's, or null
  bool Indexed;
  bool Output; // the pack has a shader output
  std::string Reason;
};

class BatchSetupD3D11Failure : public BatchSetupD3D11,
                               public testing::WithParamInterface<SFailureRow> {
public:
  BatchSetupD3D11Failure() {
    if (GetParam().Fake)
      fakeFactories.insert(GetParam().Fake);
  }
};

// The batch compiles when its update scope closes; the log keeps that
// failure.
TEST_P(BatchSetupD3D11Failure, NamesTheBatchAndTheReason) {
  const SFailureRow &row = GetParam();
  AddShape({4});
  if (row.Indexed)
    AddIndices({0, 1, 2}, false, 0, 3);
  if (row.Output)
    AddShapeOutput("Out");
  CompileParts();
  const unsigned before = LiveStates();
  if (row.Injected)
    platform::testing::FailNextCall(row.Injected, E_OUTOFMEMORY);
  AddBatch();
  CBatchContext *batch = BatchContext();
  ASSERT_NE(batch, nullptr);
  EXPECT_LT(batch->GetState(), ORVCS_COMPILED);
  EXPECT_EQ(batch->GetBatchSetupData(), nullptr);
  const std::string log = LogText();
  EXPECT_NE(log.find("Failed to create batch setup context data for the "
                     "batch context at path /Batch.\nReason: " +
                     row.Reason + "\n"),
            std::string::npos)
      << log;
  EXPECT_EQ(LiveStates(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Reasons, BatchSetupD3D11Failure,
    testing::Values(
        SFailureRow{"Rasterizer", "ID3D11Device::CreateRasterizerState",
                    nullptr, false, true,
                    "ID3D11Device::CreateRasterizerState() has failed."},
        SFailureRow{"DepthStencil", "ID3D11Device::CreateDepthStencilState",
                    nullptr, false, true,
                    "ID3D11Device::CreateDepthStencilState() has failed."},
        SFailureRow{"Blend", "ID3D11Device::CreateBlendState", nullptr, false,
                    true, "ID3D11Device::CreateBlendState() has failed."},
        SFailureRow{
            "IndexBuffer", nullptr, "GeometryFactory", true, true,
            "The bound index buffer is not a Direct3D 11 index buffer."},
        SFailureRow{"VertexBuffer", nullptr, "GeometryFactory", false, true,
                    "It uses the vertex buffer context at path "
                    "/Shader/Buffer0 but this buffer is not a Direct3D 11 "
                    "vertex buffer."},
        SFailureRow{
            "VertexFormat", nullptr, "VertexFormatFactory", false, false,
            "The bound vertex format is not a Direct3D 11 vertex format."},
        SFailureRow{
            "ShaderSetup", nullptr, "ShaderFactory", false, true,
            "One of the shaders does not provide a Direct3D 11 shader setup."}),
    [](const testing::TestParamInfo<SFailureRow> &info) {
      return std::string(info.param.Name);
    });

// ---- the factory context ----

// The default setting of each registered class leaves the default
// description as it is; the classes this back end does not support are
// not in the table.
TEST(BatchSetupFactoryContextD3D11, DefaultSettingsMatchTheDefaultDescription) {
  CBatchSetupFactoryContextD3D11 factory;
  const auto &entries = factory.GetSettingTable().GetEntries();
  EXPECT_EQ(entries.size(), 9u);
  CFullBatchStateDescriptionD3D11 reference;
  InitFullBatchStateDescriptionD3D11(reference);
  for (const auto &[settingFactory, apply] : entries) {
    std::unique_ptr<CBatchSetting> setting(
        settingFactory->CreateDefaultSetting());
    ASSERT_NE(setting, nullptr);
    CFullBatchStateDescriptionD3D11 desc;
    InitFullBatchStateDescriptionD3D11(desc);
    apply(*setting, desc, true, 0, 0);
    EXPECT_EQ(std::memcmp(&desc.Rasterizer, &reference.Rasterizer,
                          sizeof desc.Rasterizer),
              0);
    EXPECT_EQ(std::memcmp(&desc.DepthStencil, &reference.DepthStencil,
                          sizeof desc.DepthStencil),
              0);
    EXPECT_EQ(std::memcmp(&desc.Blend, &reference.Blend, sizeof desc.Blend), 0);
    EXPECT_EQ(desc.DefaultSampler, reference.DefaultSampler);
  }
  for (const CBatchSetting *setting :
       std::initializer_list<const CBatchSetting *>{
           new CColorOutputSetting(), new CMultiSampleSetting(),
           new CSRGBTextureSetting()}) {
    EXPECT_EQ(factory.GetSettingTable().Find(*setting), nullptr);
    delete setting;
  }
}

// The back-end neutral translation cases of the render tests, on the real
// factory: a setting of a class this back end does not know is refused,
// and the known settings reach the state objects.
TEST_F(BatchSetupD3D11, AnUnknownSettingIsRefused) {
  AddShape({4});
  AddShapeOutput("Out");
  AddBatch({new CCullingSetting(ORVCUL_NONE), new CColorOutputSetting()});
  EXPECT_EQ(CreationCauses(),
            "Failed to construct batch setup context data for the context at "
            "path /Batch.\nReason: A setting of type CColorOutputSetting is "
            "used, but such settings are not supported.\n");
  // The batch's compile lets the exception through.
  const std::string failure = d3d11test::CompileFailureOf(BatchContext());
  EXPECT_NE(failure.find("A setting of type CColorOutputSetting is used, but "
                         "such settings are not supported."),
            std::string::npos)
      << failure;
  EXPECT_LT(BatchContext()->GetState(), ORVCS_COMPILED);
}

// Mended: a stencil setting (the shadow-map history's) reaches the
// depth-stencil state and the stencil reference; it was refused.
TEST_F(BatchSetupD3D11, AStencilSettingReachesTheStateObjects) {
  AddShape({4});
  AddShapeOutput("Out");
  AddBatch({new CStencilSetting(ORVSO_INCREMENT, ORVSO_INCREMENT,
                                ORVSO_INCREMENT, false, true, false, 5)});
  CBatchSetupContextDataD3D11 *data = Data();
  ASSERT_NE(data, nullptr);
  D3D11_DEPTH_STENCIL_DESC depth{};
  data->GetDepthStencilState()->GetDesc(&depth);
  EXPECT_TRUE(depth.StencilEnable);
  for (const D3D11_DEPTH_STENCILOP_DESC &face :
       {depth.FrontFace, depth.BackFace}) {
    EXPECT_EQ(face.StencilFunc, D3D11_COMPARISON_EQUAL);
    EXPECT_EQ(face.StencilFailOp, D3D11_STENCIL_OP_INCR);
    EXPECT_EQ(face.StencilDepthFailOp, D3D11_STENCIL_OP_INCR);
    EXPECT_EQ(face.StencilPassOp, D3D11_STENCIL_OP_INCR);
  }
  EXPECT_EQ(data->GetStencilReference(), 5u);
}

TEST_F(BatchSetupD3D11, KnownSettingsReachTheStateObjects) {
  AddShape({4});
  AddShapeOutput("Out");
  AddBatch({new CCullingSetting(ORVCUL_NONE),
            new CSurfaceRemovalSetting(ORVDT_GREATER_EQUAL, false),
            new CClippingSetting(false),
            new CAlphaBlendingSetting(ORVBLM_ADD_SOURCE_ALPHA)});
  CBatchSetupContextDataD3D11 *data = Data();
  ASSERT_NE(data, nullptr);
  D3D11_RASTERIZER_DESC rasterizer{};
  data->GetRasterizerState()->GetDesc(&rasterizer);
  EXPECT_EQ(rasterizer.CullMode, D3D11_CULL_NONE);
  EXPECT_FALSE(rasterizer.DepthClipEnable);
  EXPECT_EQ(rasterizer.FillMode, D3D11_FILL_SOLID);
  D3D11_DEPTH_STENCIL_DESC depth{};
  data->GetDepthStencilState()->GetDesc(&depth);
  EXPECT_TRUE(depth.DepthEnable);
  EXPECT_EQ(depth.DepthFunc, D3D11_COMPARISON_GREATER_EQUAL);
  EXPECT_EQ(depth.DepthWriteMask, D3D11_DEPTH_WRITE_MASK_ZERO);
  EXPECT_FALSE(depth.StencilEnable);
  D3D11_BLEND_DESC blend{};
  data->GetBlendState()->GetDesc(&blend);
  EXPECT_EQ(blend.RenderTarget[0].SrcBlend, D3D11_BLEND_SRC_ALPHA);
  EXPECT_EQ(blend.RenderTarget[0].DestBlend, D3D11_BLEND_ONE);
  EXPECT_EQ(data->GetStencilReference(), 0u);
}

// The batch's address modes reach every slot; one texture's mip setting
// only its own.
TEST_F(BatchSetupD3D11, TextureSettingsTakePrecedenceOverTheBatchs) {
  AddShape({4});
  AddSampled("A");
  AddSampled("B", {new CMipMapSetting(ORVMM_NONE)});
  AddSampled("C");
  AddShapeOutput("Out", {"S:A", "S:B", "S:C"});
  AddBatch(
      {new CTextureAddressSetting(ORVTA_CLAMP, ORVTA_MIRROR, ORVTA_BORDER)});
  CBatchSetupContextDataD3D11 *data = Data();
  ASSERT_NE(data, nullptr);
  ASSERT_EQ(data->GetSamplerStates().size(), 3u);
  for (std::size_t slot = 0; slot < 3; ++slot) {
    SCOPED_TRACE(slot);
    const D3D11_SAMPLER_DESC desc = DescOf(data->GetSamplerStates()[slot]);
    EXPECT_EQ(desc.AddressU, D3D11_TEXTURE_ADDRESS_CLAMP);
    EXPECT_EQ(desc.AddressV, D3D11_TEXTURE_ADDRESS_MIRROR);
    EXPECT_EQ(desc.AddressW, D3D11_TEXTURE_ADDRESS_BORDER);
    EXPECT_EQ(desc.Filter, D3D11_FILTER_MIN_MAG_LINEAR_MIP_POINT);
    EXPECT_EQ(desc.MaxLOD, slot == 1 ? 0.0f : FLT_MAX);
  }
}

// Texture bindings at sampler slots 0 and 2 (a stage the generator would
// number densely, so the tables are made here): slot 1 has no settings of
// its own and keeps the defaults the batch gave.
TEST_F(BatchSetupD3D11, ASlotWithoutBindingGetsTheDefaults) {
  AddSampled(
      "A", {new CTextureAddressSetting(ORVTA_CLAMP, ORVTA_CLAMP, ORVTA_CLAMP)});
  AddSampled("C", {new CMipMapSetting(ORVMM_NONE)});
  SetupDataTableArray tables;
  tables[ORVSS11_FRAGMENT].vTextureBinding = {{0, 0, 0}, {1, 2, 1}};
  CGPUShaderD3D11 shader(nullptr, nullptr, nullptr, nullptr, tables, 2);
  CSamplerValue a(SamplerContext("A"));
  CSamplerValue c(SamplerContext("C"));
  CShaderSetupD3D11 setup(&shader, {&a, &c}, {});
  CBatchSetupFactoryContextD3D11 factory;

  CFullBatchStateDescriptionD3D11 desc;
  InitFullBatchStateDescriptionD3D11(desc);
  ApplyTextureInterpolationSettingD3D11(
      CTextureInterpolationSetting(ORVTF_POINT, ORVTF_POINT, 1), desc, true, 0,
      0);
  TranslateSamplerSettingsD3D11(factory, desc, setup);
  const std::vector<SSamplerSettingsD3D11> &slots =
      desc.vSamplers[ORVSS11_FRAGMENT];
  ASSERT_EQ(slots.size(), 3u);
  EXPECT_EQ(slots[1], desc.DefaultSampler);
  EXPECT_EQ(slots[1].MinificationFilter, ORVTF_POINT);
  EXPECT_EQ(slots[0].AddressModeU, ORVTA_CLAMP);
  EXPECT_EQ(slots[0].MipMode, ORVMM_POINT);
  EXPECT_EQ(slots[2].AddressModeU, ORVTA_WRAP);
  EXPECT_EQ(slots[2].MipMode, ORVMM_NONE);
  EXPECT_EQ(slots[2].MinificationFilter, ORVTF_POINT);
  EXPECT_EQ(GetSamplerSlotCountD3D11(tables, ORVSS11_FRAGMENT), 3u);
  for (std::uint32_t stage : {0u, 1u, 2u, 3u, 5u})
    EXPECT_TRUE(desc.vSamplers[stage].empty()) << stage;
}

TEST_F(BatchSetupD3D11, AnSRGBSamplerSettingIsRefused) {
  AddShape({4});
  AddSampled("A", {new CSRGBTextureSetting(true)});
  AddShapeOutput("Out", {"S:A"});
  AddBatch();
  const unsigned before = LiveStates();
  EXPECT_EQ(CreationCauses(),
            "Failed to construct batch setup context data for the context at "
            "path /Batch.\nReason: The sampler states could not be "
            "determined.\nFailed to determine sampler state.\nReason: A "
            "sampler setting of type CSRGBTextureSetting is used, but such "
            "settings are not supported.\n");
  EXPECT_EQ(LiveStates(), before);
}

// The data made before the failing sampler state go with everything they
// hold: the batch's compile fails with the reason, and the states made
// for it are gone.
TEST_F(BatchSetupD3D11, AFailedSamplerStateLeavesNothingAlive) {
  AddShape({4});
  AddSampled("A", {new CMipMapSetting(ORVMM_LINEAR)});
  AddSampled("B", {new CTextureAddressSetting(ORVTA_MIRROR_ONCE)});
  AddShapeOutput("Out", {"S:A", "S:B"});
  CompileParts();
  const unsigned before = LiveStates();
  platform::testing::FailNextCall("ID3D11Device::CreateSamplerState",
                                  E_OUTOFMEMORY, 1);
  AddBatch({new CCullingSetting(ORVCUL_FRONT)});
  EXPECT_FALSE(
      platform::testing::HasPendingFailure("ID3D11Device::CreateSamplerState"));
  EXPECT_EQ(BatchContext()->GetBatchSetupData(), nullptr);
  const std::string log = LogText();
  EXPECT_NE(log.find("Failed to add sampler state to batch setup context "
                     "data.\nReason: ID3D11Device::CreateSamplerState() has "
                     "failed for an unknown reason.\n"),
            std::string::npos)
      << log;
  EXPECT_EQ(LiveStates(), before);
  // Compiled again, the batch gets its data.
  EXPECT_NE(Data(), nullptr);
  EXPECT_GT(LiveStates(), before);
}

// Under the fake back end's device context the factory does not compile;
// under the device's own it does.
class BatchSetupFactoryParent : public d3d11test::D3D11DeviceTest {};

TEST_F(BatchSetupFactoryParent, FailsUnderAnotherDeviceContext) {
  AddDevice();
  {
    CUpdateScope scope;
    auto fake = std::make_unique<CFakeDevice>(
        "FakeDevice", std::set<std::string>{"BatchSetupFactory"});
    fake->AddChild(
        std::make_unique<CFactoryTemplate<CBatchSetupFactoryContextD3D11>>(
            "BatchSetupFactory"));
    fake->AddReferenceString("Window", "/Engine/Window");
    BuildDefaultShaderPipelines(*fake);
    apptest::Add(*m_tree->Engine, std::move(fake));
  }
  const std::string path = "/Engine/FakeDevice/BatchSetupFactory";
  CContext *factory = apptest::MakeContextAs<CContext>(*m_tree->Root, path);
  ASSERT_NE(factory, nullptr);
  const std::string causes = d3d11test::CompileFailureOf(factory);
  const std::string expected =
      "Failed to compile the factory context at " + path +
      ".\nReason: The parent context is not a class CDeviceContextD3D11.\n";
  ASSERT_GE(causes.size(), expected.size()) << causes;
  EXPECT_EQ(causes.substr(causes.size() - expected.size()), expected);
  CContext *own = apptest::ContextOf(FindChild(m_device, "BatchSetupFactory"));
  ASSERT_NE(own, nullptr);
  EXPECT_NE(dynamic_cast<CBatchSetupFactoryContextD3D11 *>(own), nullptr);
  EXPECT_GE(own->GetState(), ORVCS_COMPILED);
}

} // namespace
