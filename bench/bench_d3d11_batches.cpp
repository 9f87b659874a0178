// bench_d3d11_batches.cpp: the draw of compiled Direct3D 11 batches, which
// a renderer makes for every batch of every frame. 1,000 batches over one
// vertex format and index buffer, sharing ten shader packs (one shader
// setup each, with a vertex and a pixel constant) and four batch setups,
// on the null executor of NullExecutor.h. The packs share one shader-output
// collection, as the packs a renderer draws do, each instantiating it with
// its own output.
//
// BM_RenderBatches: the renderer's Direct3D 11 data draw all 1,000 batches
// (RenderBatches: each batch's pack looked up in the renderer's collection,
// its states applied and its output drawn); at most 2 times the baseline.
// BM_DrawBatches: ApplyBatchStates and DrawShaderOutput of each batch
// called directly; at most 1.5 times the baseline.
// The baseline (BM_DrawBatchesBaseline, BM_RenderBatchesBaseline) issues
// the same calls (states, buffers, samplers, input layout, the setup's
// shaders, constant fills and views, the indexed draw) from arrays prepared
// beforehand; each pair is timed in alternating runs. Neither allocates
// after the first frame (BM_DrawBatchesAllocations,
// BM_RenderBatchesAllocations: "allocations" per frame of 1,000 draws,
// which must be 0).
#include "bench/NullExecutor.h"
#include "bench/harness/AllocationCounter.h"
#include "bench/harness/BenchHarness.h"

#include "d3d11/BatchSetupContextDataD3D11.h"
#include "d3d11/DeviceContextD3D11.h"
#include "d3d11/DeviceD3D11.h"
#include "d3d11/GPUShaderD3D11.h"
#include "d3d11/RendererContextDataD3D11.h"
#include "d3d11/ShaderSetupD3D11.h"

#include "tests/render/fakes/FakeGeometrySources.h"
#include "tests/support/ContextTree.h"
#include "tests/support/SimpleShaderOutput.h"

#include "geometry/IndexBuffer.h"
#include "geometry/VertexBuffer.h"
#include "geometry/VertexFormat.h"
#include "shader/ShaderManager.h"
#include "shader/ShaderOutputCollection.h"
#include "shader/ShaderPack.h"

#include "render/Batch.h"
#include "render/BatchSetup.h"
#include "render/ShaderOutput.h"

#include "function/Function.h"
#include "function/FunctionCodeHLSL.h"
#include "function/FunctionDefinition.h"

#include "application/Callback.h"
#include "application/Window.h"
#include "application/WindowManager.h"

#include "framework/BoundContext.h"
#include "framework/Constant.h"
#include "framework/DefinitionParentComponent.h"
#include "framework/NamedBinding.h"
#include "framework/PathInstantiator.h"
#include "framework/PlainParentComponent.h"
#include "framework/Root.h"
#include "framework/UpdateManager.h"

#include "foundation/VectorValue.h"

#include "platform/testing.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Batch i takes pack i % 10 and setup i % 4, so the combinations repeat every 20 batches and 1,000
// batches run through them 50 times.
constexpr int kBatches = 1000;
constexpr int kPacks = 10;
constexpr int kSetups = 4;

typedef CVectorValue<4, 4> CFloat4;

// One memcpy of a constant fill.
struct SCopy {
  // An offset in bytes from the start of the mapped constant buffer.
  UINT Destination;
  // Points into the live value of the shader setup, not to a copy, so the tree must outlive these
  // arrays.
  const std::uint8_t *Source;
  UINT Bytes;
};

// What binding one shader setup issues.
struct SSetupCalls {
  D3D11_PRIMITIVE_TOPOLOGY Topology = D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED;
  ID3D11VertexShader *VertexShader = nullptr;
  ID3D11PixelShader *PixelShader = nullptr;
  // Indexed by stage. An entry is null where the stage has no constant buffer.
  ID3D11Buffer *Constants[ORVSS11_COUNT] = {};
  std::vector<SCopy> Copies[ORVSS11_COUNT];
};

// What drawing one batch issues besides its setup.
struct SDrawCalls {
  // The interfaces here are plain pointers without a reference of their own. The objects stay
  // alive through the tree.
  ID3D11RasterizerState *Rasterizer;
  ID3D11BlendState *Blend;
  ID3D11DepthStencilState *DepthStencil;
  UINT StencilReference;
  ID3D11Buffer *VertexBuffer;
  UINT Stride;
  UINT Offset;
  ID3D11Buffer *IndexBuffer;
  DXGI_FORMAT IndexFormat;
  // In bytes, as IASetIndexBuffer takes it, not in indices.
  UINT IndexOffset;
  ID3D11InputLayout *Layout;
  // Points to an element of SBatchScene::Setups, so that vector must not grow or shrink once the
  // draws are recorded.
  const SSetupCalls *Setup;
  UINT Count;
  INT BaseVertex;
};

// The name is used both for the HLSL function and for the component, so it is also the last
// element of the path by which a pack finds the definition. The library owns the result.
CFunctionDefinition *AddDefinition(CParentComponent &library,
                                   const std::string &name,
                                   const std::string &parameters,
                                   const std::string &body) {
  // The function returns void, so its results leave through "out" parameters, and these are the
  // names that output paths such as "V/P" end in.
  auto code = std::make_unique<CFunctionCodeHLSL>(name, "void", parameters,
                                                  body, nullptr);
  auto definition =
      std::make_unique<CFunctionDefinition>(std::move(code), name, "");
  CFunctionDefinition *raw = definition.get();
  library.AddChild(std::move(definition));
  return raw;
}

// The tree on a device of the null executor, the compiled batches and the
// arrays of the baseline.
struct SBatchScene {
  // Owns the components behind the raw pointers below. The renderer's data are made from its
  // contexts and must go first.
  std::unique_ptr<CRoot> Root;
  ID3D11DeviceContext *Context = nullptr;
  // Batches and BatchContexts run in parallel: element i of both belongs to /Scene/Batch i.
  std::vector<CBatchSetupContextDataD3D11 *> Batches;
  std::vector<CBatchContext *> BatchContexts;
  std::unique_ptr<CRendererContextDataD3D11> Renderer;
  std::vector<SSetupCalls> Setups;
  std::vector<SDrawCalls> Draws;
  // Empty means that the scene is usable. Callers test this text rather than the result of Create.
  std::string Error;

  // Sets up in a fixed order: executor, tree, device context, renderer data, batches, baseline.
  // Each step reads what the one before it made, and the first failure leaves its reason in Error.
  bool Create() {
    platform::testing::SelectWindowSystem(
        platform::testing::WindowSystem::Headless);
    platform::testing::SelectD3DExecutor(
        platform::testing::D3DExecutor::Recording);
    // The factory has to be in place before the device is created in BuildTree, because the
    // executor is chosen there.
    platform::d3d11::SetExecutorFactory(
        [] { return std::make_unique<gvbench::CNullDevice>(); });
    // The exception is turned into a message so that the factory is still taken back below, and so
    // that the benchmarks can report the reason.
    try {
      BuildTree();
    } catch (const std::exception &exception) {
      Error = exception.what();
    }
    // Runs on success and on failure alike. Otherwise a device made later in the process would
    // also get the null executor.
    platform::d3d11::SetExecutorFactory({});
    if (!Error.empty())
      return false;
    auto *device = dynamic_cast<CDeviceContextD3D11 *>(
        testsupport::FindContextAt(*Root, "/Engine/Device"));
    Context = device ? device->GetImmediateContext() : nullptr;
    if (!Context)
      return Fail("the device was not made");
    // The renderer's data as its factory makes them while it compiles.
    CContext *bindingContext =
        testsupport::FindContextAt(*Root, "/Scene/ShaderOutputBinding");
    // The binding is raised by hand here, and its element index is read only after it has reached
    // the compiled state.
    if (!bindingContext ||
        bindingContext->RaiseState(ORVCS_COMPILED) != ORVCS_COMPILED)
      return Fail("the renderer's output binding did not compile");
    const auto *binding =
        dynamic_cast<const CNamedBindingContext<CShaderOutputCollection> *>(
            bindingContext);
    if (!binding)
      return Fail("the renderer's output binding is of another kind");
    Renderer = std::make_unique<CRendererContextDataD3D11>(
        binding, *device, binding->GetElementIndex());
    // Components are found again by path, so the names must match those that BuildTree gives them.
    for (int i = 0; i < kBatches; ++i) {
      auto *batch = dynamic_cast<CBatchContext *>(testsupport::FindContextAt(
          *Root, "/Scene/Batch" + std::to_string(i)));
      // A missing batch and setup data of another kind both end as null here and are reported by
      // the same message.
      auto *data = batch ? dynamic_cast<CBatchSetupContextDataD3D11 *>(
                               batch->GetBatchSetupData())
                         : nullptr;
      if (!data)
        return Fail("batch " + std::to_string(i) + " did not compile");
      // The renderer must draw every batch, not skip it.
      if (batch->HasNothingToDraw() ||
          !Renderer->GetShaderOutputContext(GetBoundContextAs<CContext>(
              batch, CBatch::GetStaticBindingTable().Shader)))
        return Fail("the renderer would skip batch " + std::to_string(i));
      // A batch that fails has already ended the function, so the vectors have no gaps and the
      // index still tells a batch's pack.
      Batches.push_back(data);
      BatchContexts.push_back(batch);
    }
    // Comes last because it reads Batches, which must be full.
    return PrepareBaseline();
  }

  // Returns false so that a caller can record the reason and leave in one statement.
  bool Fail(const std::string &error) {
    Error = error;
    return false;
  }

  void BuildTree() {
    // As the first local it is destroyed last, so the scope covers the building of the whole tree,
    // including the final AddChild on Root.
    CUpdateScope scope;
    Root = std::make_unique<CRoot>("Root");
    auto engine = std::make_unique<CPlainParentComponent>("Engine");
    engine->AddChild(std::make_unique<CWindowManager>("WindowManager"));
    auto window = std::make_unique<CWindow>("Window", "Bench", SSize{64, 64});
    window->AddReferenceString("WindowManager", "/Engine/WindowManager");
    window->AddChild(
        std::make_unique<CCallback<void (*)(CContext &)>>("OnWindowClosed"));
    engine->AddChild(std::move(window));
    auto device =
        std::make_unique<CDeviceD3D11>("Device", DXGI_SAMPLE_DESC{1, 0});
    // References are given as path strings, so a renamed component has to be changed in every
    // string that leads to it.
    device->AddReferenceString("Window", "/Engine/Window");
    engine->AddChild(std::move(device));
    auto manager =
        std::make_unique<CShaderCodeManager>("ShaderManager", "HLSL");
    manager->AddReferenceString("Device", "/Engine/Device");
    engine->AddChild(std::move(manager));

    // Four vertices of a float2 corner, two triangles.
    auto buffer = std::make_unique<CVertexBuffer>("Buffer");
    CVertexStructure structure;
    structure.AddMember(SVectorType::FromWord(0x020F), "Corner");
    buffer->AddChild(
        std::make_unique<CFakeVertexSource>("Source", structure, 4));
    buffer->AddReferenceString("VertexSource", "Source");
    buffer->AddReferenceString("Device", "/Engine/Device");
    engine->AddChild(std::move(buffer));
    auto format = std::make_unique<CVertexFormat>("Shape");
    format->AddReferenceString("Device", "/Engine/Device");
    // Publishes the buffer's Corner under the name MeshSpacePosition, which is the path element
    // that each pack's V reads from /Engine/Shape.
    format->AddDeclaration(
        CVertexDataDeclaration(0, "Corner", "MeshSpacePosition"));
    format->SetCount(1);
    format->AddReferenceString("VertexBuffer0", "/Engine/Buffer");
    engine->AddChild(std::move(format));
    // The triangles 0, 1, 2 and 2, 1, 3 share the edge between 1 and 2. The highest index is 3,
    // which fits the four vertices of the source.
    engine->AddChild(std::make_unique<CFakeIndexSource>(
        "Indices", std::vector<std::uint32_t>{0, 1, 2, 2, 1, 3}));
    auto indices = std::make_unique<CIndexBuffer>("IndexBuffer");
    indices->AddReferenceString("IndexSource", "/Engine/Indices");
    indices->AddReferenceString("Device", "/Engine/Device");
    engine->AddChild(std::move(indices));
    Root->AddChild(std::move(engine));

    auto definitions =
        std::make_unique<CDefinitionParentComponent>("Definition");
    auto library = std::make_unique<CPlainParentComponent>("Lib");
    AddDefinition(*library, "Place", "out float4 P, float2 Corner, float4 Move",
                  "P=float4(Corner,0.0f,1.0f)+Move;");
    // The factor is written into the source text, from "1.0f" for k = 0 to "10.0f" for k = 9. The
    // pixel functions therefore differ in code and not just in a constant, which keeps the packs'
    // shaders distinct.
    for (int k = 0; k < kPacks; ++k)
      AddDefinition(*library, "Paint" + std::to_string(k),
                    "out float4 Color, float4 Tint",
                    "Color=Tint*" + std::to_string(k + 1) + ".0f;");
    definitions->AddChild(std::move(library));
    // The collection every pack instantiates.
    auto outputs = std::make_unique<CShaderOutputCollection>("Outputs");
    // The same "Out" is named by the renderer's binding and by the output that each pack adds, and
    // the three have to agree.
    outputs->AddElement("Out");
    definitions->AddChild(std::move(outputs));
    Root->AddChild(std::move(definitions));

    auto scene = std::make_unique<CPlainParentComponent>("Scene");
    scene->AddChild(std::make_unique<CNamedBinding<CShaderOutputCollection>>(
        "ShaderOutputBinding", "Out", "/Definition/Outputs"));
    for (int k = 0; k < kPacks; ++k)
      scene->AddChild(MakePack(k));
    // Each setup changes a different kind of state. The list must have kSetups entries: a shorter
    // one would compile and leave null pointers at the end.
    CBatchSetting *settings[kSetups] = {
        new CCullingSetting(ORVCUL_NONE), new CAlphaBlendingSetting(ORVBLM_ADD),
        new CSurfaceRemovalSetting(ORVDT_LESS_EQUAL, false),
        new CClippingSetting(false)};
    for (int s = 0; s < kSetups; ++s) {
      auto setup = std::make_unique<CBatchSetup>("Setup" + std::to_string(s));
      setup->SetSetting(settings[s]);
      scene->AddChild(std::move(setup));
    }
    // Batch 13, for example, draws Pack3 with Setup1. Neighbouring batches differ in both pack and
    // setup, so no draw repeats the shaders and setup of the one before it.
    for (int i = 0; i < kBatches; ++i) {
      auto batch = std::make_unique<CBatch>("Batch" + std::to_string(i),
                                            CComponentPath("/Engine/Shape"));
      batch->AddReferenceString("Shader",
                                "/Scene/Pack" + std::to_string(i % kPacks));
      batch->AddReferenceString("IndexBuffer", "/Engine/IndexBuffer");
      batch->AddReferenceString("BatchSetup",
                                "/Scene/Setup" + std::to_string(i % kSetups));
      scene->AddChild(std::move(batch));
    }
    Root->AddChild(std::move(scene));
  }

  // A pack whose output "Out" of the shared collection places the corner
  // moved by the vertex constant "Move" and paints the pixel constant
  // "Tint" times k + 1.
  static std::unique_ptr<CShaderPack> MakePack(int k) {
    const std::string n = std::to_string(k);
    auto pack = std::make_unique<CShaderPack>("Pack" + n);
    pack->AddReferenceString("ShaderManager", "/Engine/ShaderManager");
    // Shifts each pack's shape along the diagonal: 0 for k = 0, 0.25 for k = 2 and 1.125 for k =
    // 9.
    const float f = 0.125f * static_cast<float>(k);
    const CFloat4 move{f, f, 0.0f, 0.0f};
    const CFloat4 tint{0.25f, 0.5f, 0.75f, 1.0f};
    // The names are those that the functions below reach through "Parent/Move" and "Parent/Tint".
    pack->AddChild(std::make_unique<CConstant<CFloat4>>("Move", move));
    pack->AddChild(std::make_unique<CConstant<CFloat4>>("Tint", tint));
    auto place = std::make_unique<CFunction>(
        CComponentPath("/Definition/Lib/Place"), "V");
    place->AddReferenceString("Corner", "/Engine/Shape/MeshSpacePosition");
    place->AddReferenceString("Move", "Parent/Move");
    pack->AddChild(std::move(place));
    auto paint = std::make_unique<CFunction>(
        CComponentPath("/Definition/Lib/Paint" + n), "F");
    paint->AddReferenceString("Tint", "Parent/Tint");
    // Only the paint function is given a stage. V, which places the vertices, carries no stage
    // setting.
    AddStageSetting(*paint, "Fragment");
    pack->AddChild(std::move(paint));
    // The instantiator's name is part of the path /Scene/Pack k/ShaderOutputCollection/Out, by
    // which PrepareBaseline finds the compiled output.
    auto outputs = std::make_unique<CPathInstantiator>(
        "ShaderOutputCollection", CComponentPath("/Definition/Outputs"));
    // The paths join a function of the pack to one of its out parameters: P of V is the position,
    // Color of F the colour.
    outputs->AddChild(
        testsupport::MakeSimpleShaderOutput("Out", "V/P", "F/Color"));
    pack->AddChild(std::move(outputs));
    return pack;
  }

  // Reads from the compiled objects everything that a frame needs, so that BaselineDraw only walks
  // arrays. It also rejects a scene for which the baseline's fixed calls would not match the real
  // ones.
  bool PrepareBaseline() {
    // Sized once, before any draw takes the address of an element.
    Setups.resize(kPacks);
    for (int k = 0; k < kPacks; ++k) {
      auto *output = dynamic_cast<CShaderOutputContext *>(
          testsupport::FindContextAt(*Root, "/Scene/Pack" + std::to_string(k) +
                                                "/ShaderOutputCollection/Out"));
      auto *setup =
          output ? dynamic_cast<CShaderSetupD3D11 *>(output->GetShaderSetup())
                 : nullptr;
      if (!setup)
        return Fail("pack " + std::to_string(k) + " has no setup");
      const CGPUShaderD3D11 &shader = setup->GetGPUShaderD3D11();
      SSetupCalls &calls = Setups[k];
      calls.Topology = GetPrimitiveTopologyD3D11(shader.GetInputTopology());
      calls.VertexShader = shader.GetVertexShader();
      calls.PixelShader = shader.GetPixelShader();
      for (std::uint32_t stage = 0; stage < ORVSS11_COUNT; ++stage) {
        const SetupDataTable &table = shader.GetSetupDataTables()[stage];
        // The baseline issues its view calls with a count of zero, so a setup with views would do
        // work that the baseline leaves out.
        if (!setup->GetShaderResourceViews(stage).empty())
          return Fail("a setup binds views");
        calls.Constants[stage] = table.pConstantBuffer;
        for (const SConstantBufferMember &member : table.vMember) {
          // The cast is not checked. It holds because the packs' constants, Move and Tint, are
          // both float vectors. A constant of another type would need its own case here.
          const auto *value = static_cast<const CTypedValue<ORVSST_FLOAT> *>(
              setup->GetValues()[member.SetupDataIndex]);
          // SourceOffset counts bytes, so the pointer to the entries becomes a byte pointer before
          // it is added. Resolving the address now leaves just a memcpy for the timed loop.
          for (const SConstantCopyOperation &copy : member.vCopyOperation)
            calls.Copies[stage].push_back(
                {copy.DestinationOffset,
                 reinterpret_cast<const std::uint8_t *>(value->GetEntries()) +
                     copy.SourceOffset,
                 copy.ByteCount});
        }
      }
      // BaselineDraw maps both buffers without testing them for null.
      if (!calls.Constants[ORVSS11_VERTEX] ||
          !calls.Constants[ORVSS11_FRAGMENT])
        return Fail("a setup lacks a constant buffer");
    }
    for (int i = 0; i < kBatches; ++i) {
      const CBatchSetupContextDataD3D11 &data = *Batches[i];
      // BaselineDraw passes fixed counts of one vertex buffer, one layout and no samplers. A batch
      // with more would make the comparison unequal.
      if (data.GetVertexBuffers().size() != 1 ||
          data.GetInputLayouts().size() != 1 ||
          !data.GetSamplerStates().empty())
        return Fail("batch " + std::to_string(i) + " is not as planned");
      // The values follow the field order of SDrawCalls, where a swap of two UINTs would compile
      // unnoticed. The source array holds offset, then stride, while the struct wants the stride
      // first. The first index becomes a byte offset: index 6 gives 12 with 16-bit indices and 24
      // with 32-bit ones. The lowest vertex is negated into the base vertex, so with a lowest
      // vertex of 100, index 100 reads vertex 0 of the bound range.
      Draws.push_back(
          {data.GetRasterizerState(), data.GetBlendState(),
           data.GetDepthStencilState(), data.GetStencilReference(),
           data.GetVertexBuffers()[0], data.GetOffsetsAndStrides()[1],
           data.GetOffsetsAndStrides()[0], data.GetIndexBuffer(),
           data.HasIndices32Bit() ? DXGI_FORMAT_R32_UINT : DXGI_FORMAT_R16_UINT,
           data.GetFirstIndex() * (data.HasIndices32Bit() ? 4 : 2),
           data.GetInputLayouts()[0].pInputLayout, &Setups[i % kPacks],
           data.GetCount(), -data.GetLowestVertex()});
    }
    return true;
  }

  // The states go first because an immediate context draws with whatever is bound at the time of
  // the call.
  void Draw() {
    for (CBatchSetupContextDataD3D11 *batch : Batches) {
      batch->ApplyBatchStates(Context);
      batch->DrawShaderOutput(Context, 0);
    }
  }

  // Takes the batch contexts rather than their setup data, so the lookup of each batch's output is
  // part of what is timed.
  void Render() { Renderer->RenderBatches(BatchContexts); }

  void BaselineDraw() {
    static constexpr FLOAT kFactor[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    // Every call is made for every batch, even if the value is already bound. Leaving out repeated
    // ones would make the baseline cheaper than the calls it stands for.
    for (const SDrawCalls &d : Draws) {
      Context->RSSetState(d.Rasterizer);
      Context->OMSetBlendState(d.Blend, kFactor, 0xFFFFFFFF);
      Context->OMSetDepthStencilState(d.DepthStencil, d.StencilReference);
      Context->IASetVertexBuffers(0, 1, &d.VertexBuffer, &d.Stride, &d.Offset);
      Context->IASetIndexBuffer(d.IndexBuffer, d.IndexFormat, d.IndexOffset);
      // A count of zero binds nothing, but the call still passes through the public layer and so
      // belongs to the cost.
      Context->VSSetSamplers(0, 0, nullptr);
      Context->GSSetSamplers(0, 0, nullptr);
      Context->PSSetSamplers(0, 0, nullptr);
      Context->IASetInputLayout(d.Layout);
      const SSetupCalls &s = *d.Setup;
      Context->IASetPrimitiveTopology(s.Topology);
      Context->VSSetShader(s.VertexShader, nullptr, 0);
      // Null turns the geometry stage off, as the packs have only a vertex and a pixel function.
      Context->GSSetShader(nullptr, nullptr, 0);
      Context->PSSetShader(s.PixelShader, nullptr, 0);
      Context->CSSetShader(nullptr, nullptr, 0);
      // Only these two stages have constants to fill. PrepareBaseline has made sure that both have
      // a buffer.
      for (std::uint32_t stage : {ORVSS11_VERTEX, ORVSS11_FRAGMENT}) {
        ID3D11Buffer *buffer = s.Constants[stage];
        D3D11_MAPPED_SUBRESOURCE mapped;
        // WRITE_DISCARD gives up the old contents, so all members are copied again on every draw.
        // If the map fails, the fill is skipped and the buffer is still bound.
        if (SUCCEEDED(
                Context->Map(buffer, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped))) {
          auto *destination = static_cast<std::uint8_t *>(mapped.pData);
          for (const SCopy &copy : s.Copies[stage])
            std::memcpy(destination + copy.Destination, copy.Source,
                        copy.Bytes);
          // Direct3D requires the buffer to be unmapped before a draw uses it.
          Context->Unmap(buffer, 0);
        }
        if (stage == ORVSS11_VERTEX)
          Context->VSSetConstantBuffers(0, 1, &buffer);
        else
          Context->PSSetConstantBuffers(0, 1, &buffer);
      }
      Context->VSSetShaderResources(0, 0, nullptr);
      Context->GSSetShaderResources(0, 0, nullptr);
      Context->PSSetShaderResources(0, 0, nullptr);
      Context->CSSetShaderResources(0, 0, nullptr);
      // The start index is 0 because the first index is already contained in the offset given to
      // IASetIndexBuffer.
      Context->DrawIndexed(d.Count, 0, d.BaseVertex);
    }
  }

  // The context lets go of what the draws bound first: bound objects hold
  // the device.
  ~SBatchScene() {
    // The renderer's data go while the binding and the device they were made from still exist.
    Renderer.reset();
    if (Context)
      Context->ClearState();
    // Declared ahead of the reset so that the teardown of the tree runs entirely inside the scope.
    CUpdateScope scope;
    Root.reset();
  }
};

// One scene for both benchmarks: its shaders are compiled once.
SBatchScene &Scene() {
  // The scene is made on the first call and is not deleted, so its destructor does not run at
  // exit, when other static objects may already be gone.
  static SBatchScene *scene = [] {
    auto *made = new SBatchScene();
    // The result is dropped on purpose: a failed scene is returned too, and callers look at Error.
    made->Create();
    return made;
  }();
  return *scene;
}

// A frame of 1,000 draws made one of the two ways.
using FFrame = void (SBatchScene::*)();

// The frames and the baseline in alternating runs of ten frames each;
// seconds per frame.
std::function<gvbench::SFigurePair()> FrameFigures(FFrame frame) {
  // Scene() is called inside the lambda, so declaring the figures during static initialization
  // does not itself build the tree.
  return [frame] {
    SBatchScene &scene = Scene();
    // Passes the reason on with empty figures, before anything touches the arrays of a scene that
    // is only partly made.
    if (!scene.Error.empty())
      return gvbench::SFigurePair{{}, {}, scene.Error};
    constexpr int kFrames = 10;
    constexpr int kRepeats = 51;
    // One run is 10 frames, or 10,000 draws, which makes it long against the cost of reading the
    // clock. Alternating the two sides lets slow changes in machine speed affect both alike.
    const gvbench::SPairedMedians m = gvbench::AlternatingMedians(
        [&] {
          for (int f = 0; f < kFrames; ++f)
            (scene.*frame)();
          // Makes the compiler treat memory as read here, so the writes of the frames cannot be
          // dropped.
          benchmark::ClobberMemory();
        },
        [&] {
          for (int f = 0; f < kFrames; ++f)
            scene.BaselineDraw();
          benchmark::ClobberMemory();
        },
        kRepeats);
    // Scales the time of a run to one frame: a run of 5 ms becomes 0.5 ms.
    return gvbench::FigurePair(m, 1.0 / kFrames);
  };
}

// The initializers register the pairs before main runs. With a baseline of 400 microseconds, the
// limits allow 600 for BM_DrawBatches and 800 for BM_RenderBatches.
const bool g_targets[] = {
    gvbench::DeclareFigures("BM_DrawBatches", "BM_DrawBatchesBaseline",
                            FrameFigures(&SBatchScene::Draw), 1.5,
                            benchmark::kMicrosecond),
    gvbench::DeclareFigures("BM_RenderBatches", "BM_RenderBatchesBaseline",
                            FrameFigures(&SBatchScene::Render), 2.0,
                            benchmark::kMicrosecond),
};

// The operator new calls of the frames after a first one, which must be
// none.
void CountAllocations(benchmark::State &state, FFrame frame) {
  // The scene is shared with the timed figures, so this may be the call that builds it. That
  // happens before counting starts.
  SBatchScene &scene = Scene();
  if (!scene.Error.empty()) {
    state.SkipWithError(scene.Error.c_str());
    return;
  }
  (scene.*frame)();
  // The frame just before this runs uncounted, so storage that grows on first use is already in
  // place.
  gvbench::RunWithoutAllocations(
      state, [&] { (scene.*frame)(); }, "the frames allocate");
}

void BM_DrawBatchesAllocations(benchmark::State &state) {
  CountAllocations(state, &SBatchScene::Draw);
}
BENCHMARK(BM_DrawBatchesAllocations)->Unit(benchmark::kMicrosecond);

void BM_RenderBatchesAllocations(benchmark::State &state) {
  CountAllocations(state, &SBatchScene::Render);
}
BENCHMARK(BM_RenderBatchesAllocations)->Unit(benchmark::kMicrosecond);

} // namespace
