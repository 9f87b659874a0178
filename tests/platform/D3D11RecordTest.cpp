// D3D11RecordTest.cpp: what the recording executor records: the trace of
// calls, the snapshot of each draw and dispatch with its problems, the
// runtime's hazard rules, the bounded record, and a counting executor
// plugged in through the executor interface.
#include "tests/platform/D3D11TestSupport.h"

#include "platform/src/d3d11/Executor.h"
#include "platform/src/d3d11/RecordingExecutor.h"

#include <algorithm>
#include <array>
#include <map>

using namespace d3dtest;
using platform::testing::RecordedD3D11Calls;
using platform::testing::RecordedD3D11Draws;
using platform::testing::SD3D11Draw;

namespace {

// World takes 64 bytes at b0, which is the size of vsConstants. The two inputs are the ones the
// layout in MakeScene describes.
constexpr const char *kVertexShader =
    "cbuffer ConstantBuffer : register(b0) { float4x4 World; };\n"
    "void Main(float3 p:POSITION0, float2 t:TEXCOORD0,\n"
    "          out float4 o:SV_POSITION, out float2 uv:TEXCOORD0) {\n"
    "  o = mul(float4(p, 1), World); uv = t;\n"
    "}\n";
// Another signature: only a position.
constexpr const char *kOtherVertexShader =
    "float4 Main(float4 p:POSITION0):SV_POSITION { return p; }\n";
// The texture sits at t1 and the sampler at s0, so slot 0 of the shader resources can stay null in
// a correct draw. Tint is 16 bytes, the size of psConstants.
constexpr const char *kPixelShader =
    "cbuffer ConstantBuffer : register(b0) { float4 Tint; };\n"
    "Texture2D ColourTexture : register(t1);\n"
    "SamplerState ColourSampler : register(s0);\n"
    "float4 Main(float4 pos:SV_POSITION, float2 uv:TEXCOORD0):SV_Target {\n"
    "  return ColourTexture.Sample(ColourSampler, uv) * Tint;\n"
    "}\n";
// One group covers 8 by 8 texels, so Dispatch(2, 2, 1) fills a 16 by 16 texture exactly.
constexpr const char *kComputeShader =
    "RWTexture2D<float4> Output : register(u0);\n"
    "[numthreads(8, 8, 1)] void Main(uint3 id : SV_DispatchThreadID) {\n"
    "  Output[id.xy] = float4(1, 0, 0, 1);\n"
    "}\n";

struct SCode {
  std::vector<std::uint8_t> vertex, otherVertex, pixel, compute;
};

// The shaders are compiled on the first call and the bytecode is kept for the whole run, since
// SetUp builds a new scene for every test.
const SCode &Code() {
  static const SCode code{CompileShader(kVertexShader, "vs_5_0"),
                          CompileShader(kOtherVertexShader, "vs_5_0"),
                          CompileShader(kPixelShader, "ps_5_0"),
                          CompileShader(kComputeShader, "cs_5_0")};
  return code;
}

// Three floats put the texture coordinate at byte 12, and its two floats end the vertex at 12 + 8
// = 20. The element offsets in MakeScene must agree with this.
constexpr UINT kStride = 20; // float3 position, float2 texture coordinate

// Everything a correct indexed draw needs, made as the engine makes it.
struct SScene {
  // otherVs is never part of the correct sequence; it is there to be bound against a layout made
  // for vs.
  Ref<ID3D11VertexShader> vs, otherVs;
  Ref<ID3D11PixelShader> ps;
  Ref<ID3D11InputLayout> layout;
  Ref<ID3D11Buffer> vertices, indices, vsConstants, psConstants;
  Ref<ID3D11Texture2D> colour, target;
  Ref<ID3D11ShaderResourceView> colourView;
  Ref<ID3D11RenderTargetView> targetView;
  Ref<ID3D11SamplerState> sampler;
  Ref<ID3D11RasterizerState> rasterizer;
  Ref<ID3D11BlendState> blend;
  Ref<ID3D11DepthStencilState> depth;
};

// Gives each test a new device and a full set of objects. Tests call BindScene to get a state that
// draws without problems, then change one thing and look at the record.
class D3D11Record : public D3D11Test {
protected:
  void SetUp() override {
    D3D11Test::SetUp();
    ASSERT_TRUE(CreateDevice());
    MakeScene();
  }
  void TearDown() override {
    // As a member, the scene would otherwise live until the fixture is destroyed, which is after
    // the base TearDown. Emptying it first lets go of the objects while the device is still being
    // taken down in order.
    m_scene = SScene{};
    D3D11Test::TearDown();
  }

  // Makes the objects on whatever device m_device holds and binds nothing. A test that replaces
  // the device must empty m_scene and call this again before it uses BindScene.
  void MakeScene() {
    const SCode &code = Code();
    ID3D11Device *d = m_device.Get();
    ASSERT_EQ(d->CreateVertexShader(code.vertex.data(), code.vertex.size(),
                                    nullptr, m_scene.vs.Out()),
              S_OK);
    ASSERT_EQ(d->CreateVertexShader(code.otherVertex.data(),
                                    code.otherVertex.size(), nullptr,
                                    m_scene.otherVs.Out()),
              S_OK);
    ASSERT_EQ(d->CreatePixelShader(code.pixel.data(), code.pixel.size(),
                                   nullptr, m_scene.ps.Out()),
              S_OK);
    const D3D11_INPUT_ELEMENT_DESC elements[] = {
        {"POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0,
         D3D11_INPUT_PER_VERTEX_DATA, 0},
        {"TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 12,
         D3D11_INPUT_PER_VERTEX_DATA, 0}};
    // The layout is made against the input signature of the main vertex shader. This ties it to
    // that signature, so drawing with otherVs is reported as a mismatch.
    ASSERT_EQ(d->CreateInputLayout(elements, 2, code.vertex.data(),
                                   code.vertex.size(), m_scene.layout.Out()),
              S_OK);
    // 200 vertices; 90 indices of which positions 30 to 89 hold 100 to 159.
    std::vector<BYTE> vertices(200 * kStride, 0);
    // 200 * 20 = 4000 bytes of zeros. The tests check ranges, not vertex contents.
    m_scene.vertices =
        Buffer(static_cast<UINT>(vertices.size()), D3D11_BIND_VERTEX_BUFFER,
               D3D11_USAGE_IMMUTABLE, 0, vertices.data());
    // The first 30 entries stay 0 and are skipped by the index offset in BindScene. Entry 30 holds
    // 100 and entry 89 holds 159, so a base vertex of -100 brings them back to 0 to 59.
    std::vector<std::uint16_t> indices(90, 0);
    for (int i = 30; i < 90; ++i)
      indices[i] = static_cast<std::uint16_t>(100 + (i - 30));
    // 90 indices of 2 bytes each make 180 bytes.
    m_scene.indices = Buffer(180, D3D11_BIND_INDEX_BUFFER,
                             D3D11_USAGE_IMMUTABLE, 0, indices.data());
    // Both constant buffers are dynamic and writable by the CPU because FillConstants maps them
    // with WRITE_DISCARD.
    m_scene.vsConstants = Buffer(64, D3D11_BIND_CONSTANT_BUFFER,
                                 D3D11_USAGE_DYNAMIC, D3D11_CPU_ACCESS_WRITE);
    m_scene.psConstants = Buffer(16, D3D11_BIND_CONSTANT_BUFFER,
                                 D3D11_USAGE_DYNAMIC, D3D11_CPU_ACCESS_WRITE);
    m_scene.colour = Texture2D(TextureDesc(8, 8, DXGI_FORMAT_R8G8B8A8_UNORM,
                                           D3D11_BIND_SHADER_RESOURCE));
    ASSERT_EQ(d->CreateShaderResourceView(m_scene.colour.Get(), nullptr,
                                          m_scene.colourView.Out()),
              S_OK);
    // The target can also be read as a shader resource, which lets the hazard tests make an input
    // view of the texture being drawn to.
    m_scene.target = Texture2D(
        TextureDesc(64, 32, DXGI_FORMAT_R8G8B8A8_UNORM,
                    D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE));
    ASSERT_EQ(d->CreateRenderTargetView(m_scene.target.Get(), nullptr,
                                        m_scene.targetView.Out()),
              S_OK);
    const D3D11_SAMPLER_DESC sampler = LinearWrapSamplerDesc();
    ASSERT_EQ(d->CreateSamplerState(&sampler, m_scene.sampler.Out()), S_OK);
    const D3D11_RASTERIZER_DESC rasterizer = SolidBackCullRasterizerDesc();
    ASSERT_EQ(d->CreateRasterizerState(&rasterizer, m_scene.rasterizer.Out()),
              S_OK);
    const D3D11_BLEND_DESC blend = AlphaBlendDesc();
    ASSERT_EQ(d->CreateBlendState(&blend, m_scene.blend.Out()), S_OK);
    D3D11_DEPTH_STENCIL_DESC depth{};
    depth.DepthEnable = TRUE;
    depth.DepthWriteMask = D3D11_DEPTH_WRITE_MASK_ALL;
    depth.DepthFunc = D3D11_COMPARISON_LESS;
    depth.StencilReadMask = depth.StencilWriteMask = 0xFF;
    depth.FrontFace =
        depth.BackFace = {D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP,
                          D3D11_STENCIL_OP_KEEP, D3D11_COMPARISON_ALWAYS};
    ASSERT_EQ(d->CreateDepthStencilState(&depth, m_scene.depth.Out()), S_OK);
  }

  // Discarding leaves the old contents undefined, so callers pass the full size of the buffer and
  // every byte is written. The count must not exceed that size. A failed Map ends this helper but
  // not the test that called it.
  void FillConstants(ID3D11Buffer *buffer, BYTE value, UINT bytes) {
    D3D11_MAPPED_SUBRESOURCE mapped{};
    ASSERT_EQ(m_context->Map(buffer, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped),
              S_OK);
    std::memset(mapped.pData, value, bytes);
    m_context->Unmap(buffer, 0);
  }

  // The engine's binding sequence for one batch, up to the draw.
  void BindScene() {
    ID3D11DeviceContext *c = m_context.Get();
    // The seven remaining entries are null, and all eight slots are set. This also clears a second
    // target left bound by an earlier case.
    ID3D11RenderTargetView *targets[8] = {m_scene.targetView.Get()};
    c->OMSetRenderTargets(8, targets, nullptr);
    const D3D11_VIEWPORT viewport{0, 0, 64, 32, 0, 1};
    c->RSSetViewports(1, &viewport);
    c->RSSetState(m_scene.rasterizer.Get());
    const FLOAT factor[4] = {1, 1, 1, 1};
    c->OMSetBlendState(m_scene.blend.Get(), factor, 0xFFFFFFFF);
    // The stencil reference 3 is an arbitrary value that the snapshot test looks for again.
    c->OMSetDepthStencilState(m_scene.depth.Get(), 3);
    ID3D11Buffer *vb[] = {m_scene.vertices.Get()};
    const UINT strides[] = {kStride};
    // The offset is in bytes: 100 vertices of 20 bytes, or 2000. Of the 200 vertices, numbers 0 to
    // 99 counted from there remain within the buffer.
    const UINT offsets[] = {kStride * 100};
    c->IASetVertexBuffers(0, 1, vb, strides, offsets);
    // 60 bytes skip 30 indices of 2 bytes, which leaves 60 of the 90. DrawIndexed(60, 0, -100)
    // therefore reads entries 30 to 89 and uses vertices 0 to 59, all inside the range left by the
    // vertex offset.
    c->IASetIndexBuffer(m_scene.indices.Get(), DXGI_FORMAT_R16_UINT, 60);
    ID3D11SamplerState *samplers[] = {m_scene.sampler.Get()};
    c->PSSetSamplers(0, 1, samplers);
    c->IASetInputLayout(m_scene.layout.Get());
    c->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    c->VSSetShader(m_scene.vs.Get(), nullptr, 0);
    c->GSSetShader(nullptr, nullptr, 0);
    c->PSSetShader(m_scene.ps.Get(), nullptr, 0);
    c->CSSetShader(nullptr, nullptr, 0);
    // The stages get different byte values, so a snapshot that mixed up their constants would show
    // it.
    FillConstants(m_scene.vsConstants.Get(), 0x11, 64);
    FillConstants(m_scene.psConstants.Get(), 0x22, 16);
    ID3D11Buffer *vsc[] = {m_scene.vsConstants.Get()};
    ID3D11Buffer *psc[] = {m_scene.psConstants.Get()};
    c->VSSetConstantBuffers(0, 1, vsc);
    c->PSSetConstantBuffers(0, 1, psc);
    // Slot 0 is left null on purpose because the pixel shader reads t1. Slots above 1 are not
    // touched here.
    ID3D11ShaderResourceView *views[] = {nullptr, m_scene.colourView.Get()};
    c->PSSetShaderResources(0, 2, views);
  }

  // Returns a copy of the newest snapshot, which may be a dispatch as well as a draw. With nothing
  // recorded it notes a failure and returns an empty snapshot, so the caller goes on without
  // reading past the end of an empty list.
  SD3D11Draw LastDraw() {
    const std::vector<SD3D11Draw> draws = RecordedD3D11Draws(m_device.Get());
    EXPECT_FALSE(draws.empty());
    return draws.empty() ? SD3D11Draw{} : draws.back();
  }

  SScene m_scene;
};

// True if one of the lines holds the text anywhere in it, so a test can look for the part of a
// message that matters.
bool Contains(const std::vector<std::string> &lines, const std::string &text) {
  return std::any_of(lines.begin(), lines.end(), [&](const std::string &l) {
    return l.find(text) != std::string::npos;
  });
}

TEST_F(D3D11Record, TraceNamesObjectsByStableIds) {
  BindScene();
  m_context->DrawIndexed(60, 0, -100);
  const std::vector<std::string> calls = RecordedD3D11Calls(m_device.Get());
  const std::string ib = Name(m_scene.indices.Get());
  // Searching backwards from position 0 can match at the very start alone, so this tests for a
  // prefix.
  EXPECT_EQ(ib.rfind("Buffer#", 0), 0u);
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls.back(), "DrawIndexed(60, 0, -100)");
  // Compares the whole line, so the format and the byte offset must match too.
  const auto it = std::find(calls.begin(), calls.end(),
                            "IASetIndexBuffer(" + ib + ", R16_UINT, 60)");
  EXPECT_NE(it, calls.end());
  EXPECT_TRUE(Contains(calls, "PSSetShaderResources(0, [null, " +
                                  Name(m_scene.colourView.Get()) + "])"));
  EXPECT_TRUE(Contains(calls, "VSSetShader(" + Name(m_scene.vs.Get()) + ")"));
  EXPECT_TRUE(Contains(calls, "Map(" + Name(m_scene.vsConstants.Get()) +
                                  ", 0, WRITE_DISCARD)"));
  EXPECT_TRUE(Contains(calls, "RSSetViewports([(0, 0, 64, 32, 0, 1)])"));
  // The same object keeps its name.
  EXPECT_EQ(Name(m_scene.indices.Get()), ib);
}

TEST_F(D3D11Record, SnapshotOfACorrectDraw) {
  BindScene();
  m_context->DrawIndexed(60, 0, -100);
  // Later writes do not change what the draw saw.
  FillConstants(m_scene.psConstants.Get(), 0x33, 16);
  const SD3D11Draw draw = LastDraw();
  EXPECT_EQ(draw.call, "DrawIndexed(60, 0, -100)");
  EXPECT_TRUE(draw.problems.empty()) << ::testing::PrintToString(draw.problems);
  EXPECT_EQ(draw.stages[0].shader, Name(m_scene.vs.Get()));
  // A slot or stage with nothing bound is recorded as an empty name.
  EXPECT_EQ(draw.stages[1].shader, "");
  EXPECT_EQ(draw.stages[2].shader, Name(m_scene.ps.Get()));
  EXPECT_EQ(draw.inputLayout, Name(m_scene.layout.Get()));
  EXPECT_EQ(draw.topology, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
  ASSERT_EQ(draw.vertexBuffers.size(), 1u);
  EXPECT_EQ(draw.vertexBuffers[0].buffer, Name(m_scene.vertices.Get()));
  EXPECT_EQ(draw.vertexBuffers[0].stride, kStride);
  EXPECT_EQ(draw.vertexBuffers[0].offset, kStride * 100);
  EXPECT_EQ(draw.indexBuffer, Name(m_scene.indices.Get()));
  EXPECT_EQ(draw.indexFormat, DXGI_FORMAT_R16_UINT);
  EXPECT_EQ(draw.indexOffset, 60u);
  // BindScene set eight slots, and the record keeps all of them although just the first holds a
  // view.
  ASSERT_EQ(draw.renderTargets.size(), 8u);
  EXPECT_EQ(draw.renderTargets[0], Name(m_scene.targetView.Get()));
  EXPECT_EQ(draw.renderTargets[1], "");
  ASSERT_EQ(draw.viewports.size(), 1u);
  EXPECT_EQ(draw.viewports[0].Width, 64.0f);
  // The null slot 0 keeps its place, so the position in the list is still the slot number.
  const std::vector<std::string> views = {"", Name(m_scene.colourView.Get())};
  EXPECT_EQ(draw.stages[2].shaderResources, views);
  EXPECT_EQ(draw.stages[2].samplers,
            std::vector<std::string>{Name(m_scene.sampler.Get())});
  ASSERT_EQ(draw.stages[2].constantBufferBytes.size(), 1u);
  // The buffer holds 0x33 by now. Finding 0x22 shows that the bytes were copied when the draw was
  // made, not looked up through the buffer afterwards.
  EXPECT_EQ(draw.stages[2].constantBufferBytes[0], std::vector<BYTE>(16, 0x22));
  EXPECT_EQ(draw.stages[0].constantBufferBytes[0], std::vector<BYTE>(64, 0x11));
  EXPECT_EQ(draw.rasterizerState, Name(m_scene.rasterizer.Get()));
  EXPECT_EQ(draw.blendState, Name(m_scene.blend.Get()));
  EXPECT_EQ(draw.depthStencilState, Name(m_scene.depth.Get()));
  EXPECT_EQ(draw.stencilRef, 3u);
  EXPECT_EQ(draw.sampleMask, 0xFFFFFFFFu);
}

TEST_F(D3D11Record, ProblemsOfBrokenDraws) {
  // 16 by 16 against the scene's 64 by 32 target, for the case with unequal sizes.
  Ref<ID3D11Texture2D> small = Texture2D(TextureDesc(
      16, 16, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_BIND_RENDER_TARGET));
  Ref<ID3D11RenderTargetView> smallView;
  ASSERT_EQ(
      m_device->CreateRenderTargetView(small.Get(), nullptr, smallView.Out()),
      S_OK);
  ID3D11DeviceContext *c = m_context.Get();
  // Each case spoils a correct binding, a draw argument or both halves of neither more than
  // needed, then names a piece of text that must appear among the problems.
  const struct {
    const char *what;
    std::function<void()> breakIt;
    // Three cases break the arguments instead of the bindings. DrawIndexed(30, 30, -50) reads
    // indices 130 to 159 and so vertices 80 to 109, past the last usable vertex 99. Draw(101, 0)
    // reaches vertex 100, one too far. DrawIndexed(90, 0, -100) asks for 90 indices where 60 are
    // left after the offset.
    std::function<void()> draw;
    const char *problem;
  } cases[] = {
      {"no vertex shader", [&] { c->VSSetShader(nullptr, nullptr, 0); },
       [&] { c->DrawIndexed(60, 0, -100); }, "no vertex shader"},
      {"layout of another signature",
       [&] { c->VSSetShader(m_scene.otherVs.Get(), nullptr, 0); },
       [&] { c->DrawIndexed(60, 0, -100); }, "another input signature"},
      {"base vertex beyond the buffer", [] {},
       [&] { c->DrawIndexed(30, 30, -50); }, "vertices 80 to 109"},
      {"vertices beyond the buffer", [] {}, [&] { c->Draw(101, 0); },
       "vertices 0 to 100"},
      {"indices beyond the buffer", [] {}, [&] { c->DrawIndexed(90, 0, -100); },
       "indices 0 to 89"},
      {"unbound texture",
       [&] {
         // Both slots are emptied, but the shader declares t1 alone, so slot 1 is the one expected
         // in the report.
         ID3D11ShaderResourceView *none[] = {nullptr, nullptr};
         c->PSSetShaderResources(0, 2, none);
       },
       [&] { c->DrawIndexed(60, 0, -100); }, "PS shader resource slot 1"},
      {"unbound sampler",
       [&] {
         ID3D11SamplerState *none[] = {nullptr};
         c->PSSetSamplers(0, 1, none);
       },
       [&] { c->DrawIndexed(60, 0, -100); }, "PS sampler slot 0"},
      {"unbound constant buffer",
       [&] {
         ID3D11Buffer *none[] = {nullptr};
         c->VSSetConstantBuffers(0, 1, none);
       },
       [&] { c->DrawIndexed(60, 0, -100); }, "VS constant buffer slot 0"},
      {"targets of unequal size",
       [&] {
         ID3D11RenderTargetView *t[] = {m_scene.targetView.Get(),
                                        smallView.Get()};
         c->OMSetRenderTargets(2, t, nullptr);
       },
       [&] { c->DrawIndexed(60, 0, -100); }, "targets of unequal size"},
      {"a resolved hazard",
       [&] {
         // A raw pointer that owns one reference, given back by the Release below once the binding
         // call is done.
         ID3D11ShaderResourceView *self = nullptr;
         m_device->CreateShaderResourceView(m_scene.target.Get(), nullptr,
                                            &self);
         // Slot 2 is not read by the shader, so the expected problem comes from the refused
         // binding and not from a missing texture.
         ID3D11ShaderResourceView *views[] = {self};
         c->PSSetShaderResources(2, 1, views); // the bound target: null
         self->Release();
       },
       [&] { c->DrawIndexed(60, 0, -100); }, "runtime hazard"},
  };
  for (const auto &k : cases) {
    // Rebinding everything undoes what the previous case broke, which keeps the cases independent
    // of their order.
    BindScene();
    k.breakIt();
    k.draw();
    const SD3D11Draw draw = LastDraw();
    // Other problems may be listed as well; the expected one just has to be among them.
    EXPECT_TRUE(Contains(draw.problems, k.problem))
        << k.what << ": " << ::testing::PrintToString(draw.problems);
  }
  // The correct sequence again has none.
  BindScene();
  // This follows the hazard case, so it also shows that a hazard already reported is not carried
  // over to later draws.
  c->DrawIndexed(60, 0, -100);
  EXPECT_TRUE(LastDraw().problems.empty());
}

TEST_F(D3D11Record, HazardsAsTheRuntimeResolvesThem) {
  BindScene();
  Ref<ID3D11ShaderResourceView> targetAsInput;
  ASSERT_EQ(m_device->CreateShaderResourceView(m_scene.target.Get(), nullptr,
                                               targetAsInput.Out()),
            S_OK);
  // Bound as input while bound as output: null is bound.
  ID3D11ShaderResourceView *views[] = {targetAsInput.Get()};
  m_context->PSSetShaderResources(0, 1, views);
  // Reference counts reveal the bindings here: one belongs to the Ref, and each slot that holds
  // the view adds another. A count of 1 means the context took none.
  EXPECT_EQ(RefCount(targetAsInput.Get()), 1u);

  // Once it is no output any more it can be bound; binding it as output
  // again unbinds it from every stage.
  m_context->OMSetRenderTargets(0, nullptr, nullptr);
  m_context->PSSetShaderResources(0, 1, views);
  m_context->VSSetShaderResources(3, 1, views);
  // One for the Ref, one for PS slot 0 and one for VS slot 3.
  EXPECT_EQ(RefCount(targetAsInput.Get()), 3u);
  ID3D11RenderTargetView *targets[] = {m_scene.targetView.Get()};
  m_context->OMSetRenderTargets(1, targets, nullptr);
  // Binding the texture as output released both slots, in two different stages.
  EXPECT_EQ(RefCount(targetAsInput.Get()), 1u);
  const auto calls = RecordedD3D11Calls(m_device.Get());
  EXPECT_TRUE(Contains(calls, "RuntimeHazard(output unbinds input, VS, 3, " +
                                  Name(targetAsInput.Get()) + ")"));
  m_context->DrawIndexed(60, 0, -100);
  const SD3D11Draw draw = LastDraw();
  // With slot 3 unbound the vertex stage has no view left, and the list is empty rather than
  // padded with empty names.
  EXPECT_EQ(draw.stages[0].shaderResources.size(), 0u);
  // No draw came between the hazards, so all of them are reported by this one.
  EXPECT_EQ(std::count_if(draw.problems.begin(), draw.problems.end(),
                          [](const std::string &p) {
                            return p.find("runtime hazard") !=
                                   std::string::npos;
                          }),
            3); // one refused binding and two unbound ones
}

TEST_F(D3D11Record, DispatchSnapshot) {
  const SCode &code = Code();
  Ref<ID3D11ComputeShader> cs;
  ASSERT_EQ(m_device->CreateComputeShader(
                code.compute.data(), code.compute.size(), nullptr, cs.Out()),
            S_OK);
  Ref<ID3D11Texture2D> output = Texture2D(
      TextureDesc(16, 16, DXGI_FORMAT_R8G8B8A8_UNORM,
                  D3D11_BIND_UNORDERED_ACCESS | D3D11_BIND_SHADER_RESOURCE));
  Ref<ID3D11UnorderedAccessView> uav;
  ASSERT_EQ(
      m_device->CreateUnorderedAccessView(output.Get(), nullptr, uav.Out()),
      S_OK);
  m_context->CSSetShader(cs.Get(), nullptr, 0);
  // Dispatched before the output view is bound, to get the missing slot reported. Dispatches land
  // in the same list as draws, so LastDraw finds them.
  m_context->Dispatch(1, 1, 1);
  EXPECT_TRUE(Contains(LastDraw().problems, "CS unordered-access slot 0"));
  ID3D11UnorderedAccessView *uavs[] = {uav.Get()};
  m_context->CSSetUnorderedAccessViews(0, 1, uavs, nullptr);
  m_context->Dispatch(2, 2, 1);
  const SD3D11Draw draw = LastDraw();
  EXPECT_EQ(draw.call, "Dispatch(2, 2, 1)");
  // The compute shader is recorded in stage 3, after the vertex and pixel shaders seen at 0 and 2.
  EXPECT_EQ(draw.stages[3].shader, Name(cs.Get()));
  EXPECT_EQ(draw.unorderedAccessViews,
            std::vector<std::string>{Name(uav.Get())});
  EXPECT_TRUE(draw.problems.empty()) << ::testing::PrintToString(draw.problems);
}

TEST_F(D3D11Record, RecordKeepsTwoFramesUnlessAskedForAll) {
  // A small window keeps 10,000 presents fast.
  ReleaseDevice();
  // These objects belong to the device just released, and this test does not need a scene on the
  // new one.
  m_scene = SScene{};
  m_window = MakeWindow(8, 8);
  ASSERT_TRUE(CreateDevice());
  Ref<ID3D11Buffer> constants =
      Buffer(256, D3D11_BIND_CONSTANT_BUFFER, D3D11_USAGE_DYNAMIC,
             D3D11_CPU_ACCESS_WRITE);
  // Each frame records four calls, one of them a draw. Nothing is bound for that draw, since this
  // test looks at counts and not at problems.
  auto frame = [&] {
    D3D11_MAPPED_SUBRESOURCE mapped;
    m_context->Map(constants.Get(), 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped);
    m_context->Unmap(constants.Get(), 0);
    m_context->Draw(3, 0);
    m_swapChain->Present(0, 0);
  };
  // Whatever was recorded so far is dropped, so the counts below come from the frames alone.
  platform::testing::ClearD3D11Record(m_device.Get());
  for (int i = 0; i < 10000; ++i)
    frame();
  // Right after a present the current frame is empty: the previous one
  // (Map, Unmap, Draw, Present) is all there is.
  std::vector<std::string> calls = RecordedD3D11Calls(m_device.Get());
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls.back().rfind("Present(", 0), 0u) << calls.back();
  m_context->Draw(3, 0);
  calls = RecordedD3D11Calls(m_device.Get());
  // Four calls of the finished frame and the one Draw of the frame now open.
  EXPECT_EQ(calls.size(), 5u);
  // One draw from each of the two frames kept.
  EXPECT_EQ(RecordedD3D11Draws(m_device.Get()).size(), 2u);

  // From here on old frames stay. The 4 + 1 calls already held remain, and five frames of four
  // calls add 20, which makes 25.
  platform::testing::KeepWholeD3D11Record(true);
  for (int i = 0; i < 5; ++i)
    frame();
  EXPECT_EQ(RecordedD3D11Calls(m_device.Get()).size(), 4u + 1u + 20u);
}

// Counts every call that reaches the executor, passing each on to a
// recording executor. Made from the executor's list of calls.
using namespace platform::d3d11;

// Filled by both counting classes through references, so it must outlive the device that uses
// them. A name that was never called reads as 0.
struct SCounts {
  std::map<std::string, int> calls;
};

// The forwarding methods are generated from the list in ExecutorCalls.inc, so a call added there
// is counted and passed on without a change here.
class CCountingContext final : public platform::d3d11::IContextExecutor {
public:
  CCountingContext(platform::d3d11::IContextExecutor &inner, SCounts &counts)
      : m_inner(inner), m_counts(counts) {}
// Device calls are not part of this interface, so their entries expand to nothing.
#define GV_DEVICE_CALL(result, name, parameters, arguments)
// The name is turned into a string to serve as the key of the count. The arguments come with their
// own parentheses, which is why none are written after the inner call.
#define GV_CONTEXT_CALL(result, name, parameters, arguments)                   \
  result name parameters override {                                            \
    ++m_counts.calls[#name];                                                   \
    return m_inner.name arguments;                                             \
  }
#include "platform/src/d3d11/ExecutorCalls.inc"
#undef GV_DEVICE_CALL
#undef GV_CONTEXT_CALL
private:
  platform::d3d11::IContextExecutor &m_inner;
  SCounts &m_counts;
};

// Owns the recording executor and stands in front of it. Device calls are counted here and context
// calls in the wrapper around the inner context.
class CCountingDevice final : public platform::d3d11::IDeviceExecutor {
public:
  explicit CCountingDevice(SCounts &counts)
      : m_inner(platform::d3d11::CreateRecordingExecutor()),
        m_context(m_inner->Context(), counts), m_counts(counts) {}
  // The capability queries and Context are written by hand and are not counted.
  const platform::d3d11::SExecutorCaps &Caps() const override {
    return m_inner->Caps();
  }
  UINT FormatSupport(DXGI_FORMAT format) const override {
    return m_inner->FormatSupport(format);
  }
  // Hands out the wrapper. Returning the inner context would let its calls pass uncounted.
  platform::d3d11::IContextExecutor &Context() override { return m_context; }
#define GV_DEVICE_CALL(result, name, parameters, arguments)                    \
  result name parameters override {                                            \
    ++m_counts.calls[#name];                                                   \
    return m_inner->name arguments;                                            \
  }
// The reverse of the context class: here the context entries expand to nothing.
#define GV_CONTEXT_CALL(result, name, parameters, arguments)
#include "platform/src/d3d11/ExecutorCalls.inc"
#undef GV_DEVICE_CALL
#undef GV_CONTEXT_CALL
private:
  // Must be declared before m_context, whose constructor takes a reference to the inner context.
  // Members are built in this order and destroyed in reverse.
  std::unique_ptr<platform::d3d11::IDeviceExecutor> m_inner;
  CCountingContext m_context;
  SCounts &m_counts;
};

TEST_F(D3D11Record, ACountingExecutorSeesEveryOperation) {
  m_scene = SScene{};
  ReleaseDevice();
  SCounts counts;
  // The factory captures counts by reference, so it must not stay installed longer than this test.
  platform::d3d11::SetExecutorFactory(
      [&] { return std::make_unique<CCountingDevice>(counts); });
  const bool created = CreateDevice();
  // Cleared before the assertion below, so that a failed creation cannot leave later tests with a
  // factory that refers to a dead local.
  platform::d3d11::SetExecutorFactory({});
  ASSERT_TRUE(created);
  EXPECT_EQ(counts.calls["CreateResource"], 1); // the back buffer
  // SetUp's scene belonged to the old device; this one is made through the counting executor.
  MakeScene();
  BindScene();
  m_context->DrawIndexed(60, 0, -100);
  const FLOAT colour[4] = {1, 0, 0, 1};
  m_context->ClearRenderTargetView(m_scene.targetView.Get(), colour);
  m_context->Dispatch(1, 1, 1);
  Ref<ID3D11Texture2D> copy =
      Texture2D(TextureDesc(64, 32, DXGI_FORMAT_R8G8B8A8_UNORM, 0));
  m_context->CopyResource(copy.Get(), m_scene.target.Get());
  // Released by hand because the local would otherwise outlive the comparison of created and
  // destroyed resources below.
  copy.Reset();
  m_swapChain->Present(0, 0);
  // At least one call of each is enough, since the exact numbers depend on how the scene is built.
  // The setters of the separate stages arrive under one name, SetShaderResources.
  for (const char *call :
       {"CreateShader", "CreateInputLayout", "CreateView", "CreateSamplerState",
        "Map", "Unmap", "DrawIndexed", "ClearRenderTargetView", "Dispatch",
        "CopyResource", "Present", "SetShaderResources"})
    EXPECT_GE(counts.calls[call], 1) << call;
  // The scene and the device must both be gone before the totals are compared, and before counts
  // goes out of scope.
  m_scene = SScene{};
  ReleaseDevice();
  // Everything made was given back.
  EXPECT_EQ(counts.calls["DestroyResource"], counts.calls["CreateResource"]);
  EXPECT_EQ(counts.calls["DestroyView"], counts.calls["CreateView"]);
  EXPECT_EQ(counts.calls["DestroyShader"], counts.calls["CreateShader"]);
  // Sampler, rasterizer, blend and depth-stencil state, one of each in the scene, are destroyed
  // through the same call.
  EXPECT_EQ(counts.calls["DestroyState"], 4);
}

} // namespace
