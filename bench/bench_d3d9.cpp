// bench_d3d9.cpp: the per-frame path of the Direct3D 9 layer, as the
// engine's renderer drives it: 1,000 draws, each applying three state
// blocks (the default one with every render state and the states of 16
// samplers, a batch block with states, declaration and stream, a shader
// block with both shaders, two textures and their sampler states), setting
// 32 float registers and calling DrawIndexedPrimitive, then a present.
//
// In the same run: the frame through the recording executor against the
// null executor of NullExecutor.h (at most 4 times), and the translation:
// the frame through the Direct3D 9 device against the equivalent Direct3D
// 11 calls (the same states, shaders, views, samplers, a 512-byte constant
// buffer filled through Map and DrawIndexed), both on the null executor (at
// most 2 times). The "draw" counter reports the time per draw.
#include "bench/NullExecutor.h"
#include "bench/harness/BenchHarness.h"
#include "bench/harness/D3D11Setup.h"
#include "bench/harness/D3D9Setup.h"

#include <d3d11.h>
#include <d3d9.h>
#include <d3dx9.h>

#include "platform/testing.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

namespace pt = platform::testing;

// Draws per frame in both scenes, and the divisor of the "draw" counter, so a change here keeps
// the time per draw comparable but not the frame times.
constexpr int kDraws = 1000;
// Width and height of the window in both scenes. SScene11 also builds its viewport from it.
constexpr UINT kSize = 8;

// The loop adds up the whole array, so the compiled shader depends on all 32 registers and none
// can be dropped as unused.
const char kVertexShader9[] =
    "float4 C[32];\n"
    "struct SOut { float4 Position : POSITION0; float2 TexCoord : TEXCOORD0; "
    "};\n"
    "SOut Main(float3 p : POSITION0, float2 t : TEXCOORD0) {\n"
    "  float4 s = 0; for (int i = 0; i < 32; ++i) s += C[i];\n"
    "  SOut o; o.Position = float4(p, 1) + s * 0.0001; o.TexCoord = t;\n"
    "  return o;\n}\n";

// The product needs both samples, so both texture and sampler slots are live in the compiled
// shader.
const char kPixelShader9[] =
    "SamplerState S0; Texture2D<float4> T0;\n"
    "SamplerState S1; Texture2D<float4> T1;\n"
    "float4 Main(float2 t : TEXCOORD0) : COLOR0 {\n"
    "  return T0.Sample(S0, t) * T1.Sample(S1, t);\n}\n";

// Same arithmetic as kVertexShader9. A float4 array packs without gaps, so the cbuffer takes 32 *
// 16 = 512 bytes, the size of the buffer that SScene11 binds to slot 0.
const char kVertexShader11[] =
    "cbuffer Globals : register(b0) { float4 C[32]; };\n"
    "struct SOut { float4 Position : SV_Position; float2 TexCoord : "
    "TEXCOORD0; };\n"
    "SOut Main(float3 p : POSITION0, float2 t : TEXCOORD0) {\n"
    "  float4 s = 0; for (int i = 0; i < 32; ++i) s += C[i];\n"
    "  SOut o; o.Position = float4(p, 1) + s * 0.0001; o.TexCoord = t;\n"
    "  return o;\n}\n";

// The registers are the slots 0 and 1 that SScene11::Frame binds. SV_Position comes before
// TEXCOORD0, as in the output of kVertexShader11, because Direct3D 11 links the two stages by
// register order.
const char kPixelShader11[] =
    "SamplerState S0 : register(s0); Texture2D<float4> T0 : register(t0);\n"
    "SamplerState S1 : register(s1); Texture2D<float4> T1 : register(t1);\n"
    "float4 Main(float4 p : SV_Position, float2 t : TEXCOORD0) : SV_Target "
    "{\n  return T0.Sample(S0, t) * T1.Sample(S1, t);\n}\n";

// The 48 states that SScene9::Create reads from the device and records in its default block. An
// entry added here makes each Apply of that block carry one more state.
const DWORD kRenderStates[] = {D3DRS_ZENABLE,
                               D3DRS_FILLMODE,
                               D3DRS_SHADEMODE,
                               D3DRS_ZWRITEENABLE,
                               D3DRS_ALPHATESTENABLE,
                               D3DRS_LASTPIXEL,
                               D3DRS_SRCBLEND,
                               D3DRS_DESTBLEND,
                               D3DRS_CULLMODE,
                               D3DRS_ZFUNC,
                               D3DRS_ALPHAREF,
                               D3DRS_ALPHAFUNC,
                               D3DRS_DITHERENABLE,
                               D3DRS_ALPHABLENDENABLE,
                               D3DRS_FOGENABLE,
                               D3DRS_SPECULARENABLE,
                               D3DRS_STENCILENABLE,
                               D3DRS_STENCILFAIL,
                               D3DRS_STENCILZFAIL,
                               D3DRS_STENCILPASS,
                               D3DRS_STENCILFUNC,
                               D3DRS_STENCILREF,
                               D3DRS_STENCILMASK,
                               D3DRS_STENCILWRITEMASK,
                               D3DRS_TEXTUREFACTOR,
                               D3DRS_CLIPPING,
                               D3DRS_LIGHTING,
                               D3DRS_MULTISAMPLEANTIALIAS,
                               D3DRS_MULTISAMPLEMASK,
                               D3DRS_COLORWRITEENABLE,
                               D3DRS_BLENDOP,
                               D3DRS_SCISSORTESTENABLE,
                               D3DRS_SLOPESCALEDEPTHBIAS,
                               D3DRS_TWOSIDEDSTENCILMODE,
                               D3DRS_CCW_STENCILFAIL,
                               D3DRS_CCW_STENCILZFAIL,
                               D3DRS_CCW_STENCILPASS,
                               D3DRS_CCW_STENCILFUNC,
                               D3DRS_COLORWRITEENABLE1,
                               D3DRS_COLORWRITEENABLE2,
                               D3DRS_COLORWRITEENABLE3,
                               D3DRS_BLENDFACTOR,
                               D3DRS_SRGBWRITEENABLE,
                               D3DRS_DEPTHBIAS,
                               D3DRS_SEPARATEALPHABLENDENABLE,
                               D3DRS_SRCBLENDALPHA,
                               D3DRS_DESTBLENDALPHA,
                               D3DRS_BLENDOPALPHA};

// Compiles the entry point "Main" and returns the byte code as DWORDs, the unit the Direct3D 9
// shader calls take. A failed compile gives an empty vector, which SScene9::Create tests; the
// compiler's messages are not requested.
std::vector<DWORD> Compile9(const char *text, const char *profile) {
  ID3DXBuffer *shader = nullptr;
  ID3DXConstantTable *table = nullptr;
  std::vector<DWORD> words;
  if (SUCCEEDED(D3DXCompileShader(text, static_cast<UINT>(std::strlen(text)),
                                  nullptr, nullptr, "Main", profile, 0, &shader,
                                  nullptr, &table))) {
    // Rounds up to whole words, so the copy below cannot run past the vector: 10 bytes would take
    // (10 + 3) / 4 = 3 words, with the last two bytes left zero by resize.
    words.resize((shader->GetBufferSize() + 3) / 4);
    std::memcpy(words.data(), shader->GetBufferPointer(),
                shader->GetBufferSize());
  }
  // The code has been copied by now. Either pointer can still be null after a failed compile,
  // hence the tests.
  if (shader)
    shader->Release();
  if (table)
    table->Release();
  return words;
}

// The vertex layout of both scenes: five floats, 20 bytes. The element offsets 0 and 12 in both
// Create methods and the stride sizeof(SQuad) depend on this order.
struct SQuad {
  float x, y, z, u, v;
};
// Top left, top right, bottom left and bottom right corner. The shaders apply no matrix, so these
// are already clip-space positions.
const SQuad kQuad[4] = {{-0.1f, 0.1f, 0.5f, 0, 0},
                        {0.1f, 0.1f, 0.5f, 1, 0},
                        {-0.1f, -0.1f, 0.5f, 0, 1},
                        {0.1f, -0.1f, 0.5f, 1, 1}};
// Two triangles that share the edge between corners 1 and 2. The 16-bit type must agree with
// D3DFMT_INDEX16 in SScene9 and DXGI_FORMAT_R16_UINT in SScene11.
const WORD kIndices[6] = {0, 1, 2, 2, 1, 3};

// The Direct3D 9 frame.
struct SScene9 : gvbench::SWindowedDeviceD3D9 {
  CComReference<IDirect3DVertexShader9> vs;
  CComReference<IDirect3DPixelShader9> ps;
  CComReference<IDirect3DVertexDeclaration9> declaration;
  CComReference<IDirect3DVertexBuffer9> vertices;
  CComReference<IDirect3DIndexBuffer9> indices;
  CComReference<IDirect3DTexture9> textures[2];
  // Applied in this order for each draw, so a later block overrides an earlier one: defaults puts
  // back the depth function read at creation, then batch sets D3DCMP_LESS again.
  CComReference<IDirect3DStateBlock9> defaults, batch, shader;

  // Stops at the first failure and leaves what was made so far in the members; the caller runs
  // Release in that case too. The resources come before the state blocks because the blocks record
  // them.
  bool Create() {
    if (!SWindowedDeviceD3D9::Create("BenchD3D9", kSize, kSize, true))
      return false;
    const std::vector<DWORD> vsCode = Compile9(kVertexShader9, "vs_3_0");
    const std::vector<DWORD> psCode = Compile9(kPixelShader9, "ps_3_0");
    const D3DVERTEXELEMENT9 elements[] = {
        {0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
        {0, 12, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
        D3DDECL_END()};
    // The empty tests come first and the chain stops at the first true term, so no shader is
    // created from missing code.
    if (vsCode.empty() || psCode.empty() ||
        FAILED(device->CreateVertexShader(vsCode.data(), vs.Out())) ||
        FAILED(device->CreatePixelShader(psCode.data(), ps.Out())) ||
        FAILED(device->CreateVertexDeclaration(elements, declaration.Out())) ||
        FAILED(device->CreateVertexBuffer(sizeof kQuad, D3DUSAGE_WRITEONLY, 0,
                                          D3DPOOL_DEFAULT, vertices.Out(),
                                          nullptr)) ||
        FAILED(device->CreateIndexBuffer(sizeof kIndices, D3DUSAGE_WRITEONLY,
                                         D3DFMT_INDEX16, D3DPOOL_DEFAULT,
                                         indices.Out(), nullptr)))
      return false;
    void *data = nullptr;
    // Offset 0 with size 0 locks the whole buffer.
    vertices->Lock(0, 0, &data, 0);
    std::memcpy(data, kQuad, sizeof kQuad);
    vertices->Unlock();
    indices->Lock(0, 0, &data, 0);
    std::memcpy(data, kIndices, sizeof kIndices);
    indices->Unlock();
    for (auto &texture : textures)
      if (FAILED(device->CreateTexture(4, 4, 0, D3DUSAGE_AUTOGENMIPMAP,
                                       D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                                       texture.Out(), nullptr)))
        return false;
    // The default block: every render state and 16 samplers' states.
    device->BeginStateBlock();
    // Between BeginStateBlock and EndStateBlock a Set call goes into the block and not to the
    // device, while a Get call still reads the device. Setting each value just read therefore
    // records the current state without changing it.
    for (DWORD state : kRenderStates) {
      DWORD value = 0;
      device->GetRenderState(static_cast<D3DRENDERSTATETYPE>(state), &value);
      device->SetRenderState(static_cast<D3DRENDERSTATETYPE>(state), value);
    }
    // The sampler state types run from 1 to 11, so this records 16 * 11 = 176 sampler states
    // beside the 48 render states.
    for (DWORD s = 0; s < 16; ++s)
      for (DWORD type = D3DSAMP_ADDRESSU; type <= D3DSAMP_SRGBTEXTURE; ++type) {
        DWORD value = 0;
        device->GetSamplerState(s, static_cast<D3DSAMPLERSTATETYPE>(type),
                                &value);
        device->SetSamplerState(s, static_cast<D3DSAMPLERSTATETYPE>(type),
                                value);
      }
    device->EndStateBlock(defaults.Out());
    // The batch block.
    device->BeginStateBlock();
    // These five states have their counterparts in the rasterizer, depth and blend descriptions of
    // SScene11::Create. Change both together, or the two frames no longer do the same work.
    device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESS);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device->SetVertexDeclaration(declaration.Get());
    // The stride is 20 bytes, one SQuad.
    device->SetStreamSource(0, vertices.Get(), 0, sizeof(SQuad));
    device->EndStateBlock(batch.Out());
    // The shader block.
    device->BeginStateBlock();
    device->SetVertexShader(vs.Get());
    device->SetPixelShader(ps.Get());
    // Linear filtering in both slots; SScene11 takes its samplers for the same slots from
    // LinearWrapSampler.
    for (DWORD s = 0; s < 2; ++s) {
      device->SetTexture(s, textures[s].Get());
      device->SetSamplerState(s, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
      device->SetSamplerState(s, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
      device->SetSamplerState(s, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR);
    }
    device->EndStateBlock(shader.Out());
    // Set outside the blocks, once for all frames: none of the three blocks recorded an index
    // buffer, so applying them leaves this one bound.
    device->SetIndices(indices.Get());
    // The results of the EndStateBlock calls are not looked at above; a block that was not made
    // shows here as a null reference.
    return defaults.Get() && batch.Get() && shader.Get();
  }

  // Taking the array by reference keeps its length in the type, so a caller can only pass exactly
  // 128 floats. SScene11::Frame has the same signature, which lets Draws run either scene.
  void Frame(const float (&registers)[32 * 4]) {
    device->BeginScene();
    for (int i = 0; i < kDraws; ++i) {
      defaults->Apply();
      batch->Apply();
      shader->Apply();
      // The count is in float4 registers, not floats: 32 registers are 128 floats or 512 bytes.
      device->SetVertexShaderConstantF(0, registers, 32);
      // Four vertices from index 0 on and two triangles, which is six indices, as in the
      // DrawIndexed call of SScene11.
      device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2);
    }
    device->EndScene();
    device->Present(nullptr, nullptr, nullptr, nullptr);
  }

  // Also runs after a failed Create, when the device or any member may still be null. The textures
  // are unbound first, since a device keeps a reference to a bound texture. The blocks go before
  // the objects recorded in them, and the base class, which owns the device, goes last.
  void Release() {
    if (device.Get()) {
      device->SetTexture(0, nullptr);
      device->SetTexture(1, nullptr);
    }
    defaults.Reset();
    batch.Reset();
    shader.Reset();
    for (auto &texture : textures)
      texture.Reset();
    vs.Reset();
    ps.Reset();
    declaration.Reset();
    vertices.Reset();
    indices.Reset();
    SWindowedDeviceD3D9::Release();
  }
};

// The equivalent Direct3D 11 frame: what the Direct3D 9 device sends its
// executor for each draw, made through the Direct3D 11 interfaces.
struct SScene11 {
  // Holds the device, its immediate context and the swap chain. Release resets them after the
  // objects made from them.
  gvbench::SWindowedDevice d3d;
  CComReference<ID3D11VertexShader> vs;
  CComReference<ID3D11PixelShader> ps;
  CComReference<ID3D11InputLayout> layout;
  // The first two are filled once at creation; constants is rewritten for each draw.
  CComReference<ID3D11Buffer> vertices, indices, constants;
  CComReference<ID3D11Texture2D> textures[2];
  CComReference<ID3D11ShaderResourceView> views[2];
  CComReference<ID3D11SamplerState> samplers[2];
  CComReference<ID3D11RasterizerState> rasterizer;
  CComReference<ID3D11DepthStencilState> depth;
  CComReference<ID3D11BlendState> blend;
  CComReference<ID3D11RenderTargetView> target;

  bool Create() {
    // The window class of this name is registered by Prepare, which must run first. The
    // single-threaded flag turns off the device's own locking, so all calls have to stay on one
    // thread.
    if (FAILED(d3d.Create("BenchD3D9", kSize, kSize,
                          D3D11_CREATE_DEVICE_SINGLETHREADED)))
      return false;
    ID3D11Device *device = d3d.device.Get();
    const auto vsCode = gvbench::CompileShader(kVertexShader11, "vs_5_0");
    const auto psCode = gvbench::CompileShader(kPixelShader11, "ps_5_0");
    // The semantic names must match the inputs of kVertexShader11, since CreateInputLayout checks
    // them against the signature in vsCode.
    const D3D11_INPUT_ELEMENT_DESC elements[] = {
        {"POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0,
         D3D11_INPUT_PER_VERTEX_DATA, 0},
        {"TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 12,
         D3D11_INPUT_PER_VERTEX_DATA, 0}};
    const D3D11_BUFFER_DESC vb{
        sizeof kQuad, D3D11_USAGE_DEFAULT, D3D11_BIND_VERTEX_BUFFER, 0, 0, 0};
    const D3D11_BUFFER_DESC ib{
        sizeof kIndices, D3D11_USAGE_DEFAULT, D3D11_BIND_INDEX_BUFFER, 0, 0, 0};
    // 32 registers of 16 bytes are 512, and a constant buffer's size must be a multiple of 16. Map
    // with WRITE_DISCARD needs dynamic usage with CPU write access.
    const D3D11_BUFFER_DESC cb{512,
                               D3D11_USAGE_DYNAMIC,
                               D3D11_BIND_CONSTANT_BUFFER,
                               D3D11_CPU_ACCESS_WRITE,
                               0,
                               0};
    const D3D11_SUBRESOURCE_DATA vbData{kQuad, 0, 0}, ibData{kIndices, 0, 0};
    if (vsCode.empty() || psCode.empty() ||
        FAILED(device->CreateVertexShader(vsCode.data(), vsCode.size(), nullptr,
                                          vs.Out())) ||
        FAILED(device->CreatePixelShader(psCode.data(), psCode.size(), nullptr,
                                         ps.Out())) ||
        FAILED(device->CreateInputLayout(elements, 2, vsCode.data(),
                                         vsCode.size(), layout.Out())) ||
        FAILED(device->CreateBuffer(&vb, &vbData, vertices.Out())) ||
        FAILED(device->CreateBuffer(&ib, &ibData, indices.Out())) ||
        FAILED(device->CreateBuffer(&cb, nullptr, constants.Out())))
      return false;
    D3D11_TEXTURE2D_DESC t{};
    t.Width = t.Height = 4;
    // Zero asks for the full mip chain, here 4x4, 2x2 and 1x1. Generated mips require both bind
    // flags below.
    t.MipLevels = 0;
    t.ArraySize = 1;
    t.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
    t.SampleDesc.Count = 1;
    t.BindFlags = D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_RENDER_TARGET;
    t.MiscFlags = D3D11_RESOURCE_MISC_GENERATE_MIPS;
    for (int i = 0; i < 2; ++i) {
      const D3D11_SAMPLER_DESC s = gvbench::LinearWrapSampler();
      if (FAILED(device->CreateTexture2D(&t, nullptr, textures[i].Out())) ||
          FAILED(device->CreateShaderResourceView(textures[i].Get(), nullptr,
                                                  views[i].Out())) ||
          FAILED(device->CreateSamplerState(&s, samplers[i].Out())))
        return false;
    }
    D3D11_RASTERIZER_DESC r{};
    r.FillMode = D3D11_FILL_SOLID;
    r.CullMode = D3D11_CULL_NONE;
    // Set by hand because the zeroed description would turn depth clipping off, while Direct3D's
    // default is on.
    r.DepthClipEnable = TRUE;
    r.MultisampleEnable = TRUE;
    D3D11_DEPTH_STENCIL_DESC d{};
    // Frame binds no depth view, so this test has nothing to compare with; the object is there for
    // the state call made in each draw.
    d.DepthEnable = TRUE;
    d.DepthWriteMask = D3D11_DEPTH_WRITE_MASK_ALL;
    d.DepthFunc = D3D11_COMPARISON_LESS;
    // Stencil stays disabled, but zero is not a member of the operation or comparison enums, so
    // the faces need real values.
    d.FrontFace = d.BackFace = {D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP,
                                D3D11_STENCIL_OP_KEEP, D3D11_COMPARISON_ALWAYS};
    D3D11_BLEND_DESC b{};
    // IndependentBlendEnable stays false, so only entry 0 takes effect. Alpha uses the same
    // factors as colour, as Direct3D 9 does without separate alpha blending. The loop variable
    // hides the texture description t.
    for (auto &t : b.RenderTarget)
      t = {TRUE,
           D3D11_BLEND_SRC_ALPHA,
           D3D11_BLEND_INV_SRC_ALPHA,
           D3D11_BLEND_OP_ADD,
           D3D11_BLEND_SRC_ALPHA,
           D3D11_BLEND_INV_SRC_ALPHA,
           D3D11_BLEND_OP_ADD,
           D3D11_COLOR_WRITE_ENABLE_ALL};
    // Needed only to make the view, which holds its own reference to the back buffer; this one is
    // dropped on return.
    CComReference<ID3D11Texture2D> back;
    if (FAILED(device->CreateRasterizerState(&r, rasterizer.Out())) ||
        FAILED(device->CreateDepthStencilState(&d, depth.Out())) ||
        FAILED(device->CreateBlendState(&b, blend.Out())) ||
        FAILED(d3d.chain->GetBuffer(0, IID_ID3D11Texture2D,
                                    reinterpret_cast<void **>(back.Out()))) ||
        FAILED(
            device->CreateRenderTargetView(back.Get(), nullptr, target.Out())))
      return false;
    return true;
  }

  // Target, viewport and topology are set once per frame. The calls inside the loop are repeated
  // for each draw even though their arguments stay the same, because they stand for what three
  // applied state blocks cause.
  void Frame(const float (&registers)[32 * 4]) {
    ID3D11DeviceContext *c = d3d.context.Get();
    ID3D11RenderTargetView *const targets[] = {target.Get()};
    c->OMSetRenderTargets(1, targets, nullptr);
    const D3D11_VIEWPORT viewport{0, 0, float(kSize), float(kSize), 0, 1};
    c->RSSetViewports(1, &viewport);
    c->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    const UINT stride = sizeof(SQuad), offset = 0;
    // The blend state uses no blend-factor operand, so these values do not affect the result; the
    // call just takes them.
    const FLOAT factor[4] = {1, 1, 1, 1};
    // The argument arrays are built before the loop, so the draws pay for the calls and not for
    // preparing them.
    ID3D11ShaderResourceView *const viewList[2] = {views[0].Get(),
                                                   views[1].Get()};
    ID3D11SamplerState *const samplerList[2] = {samplers[0].Get(),
                                                samplers[1].Get()};
    ID3D11Buffer *const vertexList[] = {vertices.Get()};
    ID3D11Buffer *const constantList[] = {constants.Get()};
    for (int i = 0; i < kDraws; ++i) {
      c->RSSetState(rasterizer.Get());
      c->OMSetDepthStencilState(depth.Get(), 0);
      c->OMSetBlendState(blend.Get(), factor, 0xFFFFFFFF);
      c->IASetInputLayout(layout.Get());
      c->IASetVertexBuffers(0, 1, vertexList, &stride, &offset);
      c->IASetIndexBuffer(indices.Get(), DXGI_FORMAT_R16_UINT, 0);
      c->VSSetShader(vs.Get(), nullptr, 0);
      c->PSSetShader(ps.Get(), nullptr, 0);
      c->PSSetShaderResources(0, 2, viewList);
      c->PSSetSamplers(0, 2, samplerList);
      D3D11_MAPPED_SUBRESOURCE mapped{};
      // WRITE_DISCARD hands out storage with undefined contents and leaves the data of earlier
      // draws intact, so the whole buffer has to be written each time.
      if (SUCCEEDED(c->Map(constants.Get(), 0, D3D11_MAP_WRITE_DISCARD, 0,
                           &mapped))) {
        // sizeof gives 512 only because registers is a reference to an array; with a pointer
        // parameter it would be the size of the pointer.
        std::memcpy(mapped.pData, registers, sizeof registers);
        c->Unmap(constants.Get(), 0);
      }
      c->VSSetConstantBuffers(0, 1, constantList);
      c->DrawIndexed(6, 0, 0);
    }
    // Sync interval 0 presents without waiting for a vertical blank.
    d3d.chain->Present(0, 0);
  }

  // ClearState drops the context's references to bound objects before the members let go of
  // theirs. The context is null if Create failed early. Views go before their textures, and the
  // chain, context and device come last.
  void Release() {
    if (d3d.context.Get())
      d3d.context->ClearState();
    target.Reset();
    blend.Reset();
    depth.Reset();
    rasterizer.Reset();
    for (int i = 0; i < 2; ++i) {
      samplers[i].Reset();
      views[i].Reset();
      textures[i].Reset();
    }
    constants.Reset();
    indices.Reset();
    vertices.Reset();
    layout.Reset();
    ps.Reset();
    vs.Reset();
    d3d.chain.Reset();
    d3d.context.Reset();
    d3d.device.Reset();
  }
};

// Sets up the process before a scene is made: window system, executor and window class. The
// selections are global, so Draws undoes the factory and the window system afterwards.
void Prepare(bool nullExecutor) {
  pt::SelectWindowSystem(pt::WindowSystem::Headless);
  // Each measured frame ends in a present, so any pacing there would be counted as frame time.
  pt::SetPresentPacing(false);
  pt::SelectD3DExecutor(pt::D3DExecutor::Recording);
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = DefWindowProcA;
  wc.hInstance = GetModuleHandleA(nullptr);
  // Must equal the name that both Create methods pass for their window.
  wc.lpszClassName = "BenchD3D9";
  RegisterClassExA(&wc);
  if (nullExecutor)
    platform::d3d11::SetExecutorFactory(
        [] { return std::make_unique<gvbench::CNullDevice>(); });
}

// Runs one scene type, which must offer Create, Frame and Release. Each exit after Prepare
// releases the scene first and then resets the window system its window came from.
template <class Scene> void Draws(benchmark::State &state, bool nullExecutor) {
  Prepare(nullExecutor);
  Scene scene;
  const bool made = scene.Create();
  // Cleared whether or not Create succeeded, so that the null executor does not carry over to the
  // next benchmark.
  platform::d3d11::SetExecutorFactory({});
  if (!made) {
    scene.Release();
    pt::ResetWindowSystem();
    state.SkipWithError("the scene could not be made");
    return;
  }
  float registers[32 * 4];
  // Register i holds 4i to 4i + 3. The x values add up to 4 * 496 = 1984, which the shader scales
  // to 0.1984; w likewise becomes 1 + 0.208, so the quad is shifted a little but stays in view.
  for (int i = 0; i < 32 * 4; ++i)
    registers[i] = static_cast<float>(i);
  // Steady frames are measured: the first ones make the state objects,
  // views and layouts and grow the records.
  for (int frame = 0; frame < 3; ++frame)
    scene.Frame(registers);
  for (auto _ : state) {
    scene.Frame(registers);
    benchmark::ClobberMemory();
  }
  // The rate is draws times iterations over the time, and the inversion turns it into time per
  // draw: a 500 microsecond frame gives 0.5 microseconds. The present and the scene calls are
  // spread over the draws too.
  state.counters["draw"] =
      benchmark::Counter(static_cast<double>(kDraws),
                         benchmark::Counter::kIsIterationInvariantRate |
                             benchmark::Counter::kInvert);
  scene.Release();
  pt::ResetWindowSystem();
}

void BM_D3D9ThousandDrawsRecording(benchmark::State &state) {
  Draws<SScene9>(state, false);
}
// Serves in both targets below, as the baseline of the recording run and as the measured side of
// the translation.
void BM_D3D9ThousandDrawsNull(benchmark::State &state) {
  Draws<SScene9>(state, true);
}
void BM_D3D11EquivalentDrawsNull(benchmark::State &state) {
  Draws<SScene11>(state, true);
}
BENCHMARK(BM_D3D9ThousandDrawsRecording)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_D3D9ThousandDrawsNull)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_D3D11EquivalentDrawsNull)->Unit(benchmark::kMicrosecond);

// The measured benchmark comes first, then its baseline and the highest allowed ratio: with a null
// frame of 300 microseconds the recording one may take 1,200. The names must equal the registered
// ones, so renaming a function means changing them here.
const bool g_recording = gvbench::DeclareTarget(
    "BM_D3D9ThousandDrawsRecording", "BM_D3D9ThousandDrawsNull", 4.0);
// Both sides run on the null executor, so the ratio shows the cost of the Direct3D 9 layer itself.
const bool g_translation = gvbench::DeclareTarget(
    "BM_D3D9ThousandDrawsNull", "BM_D3D11EquivalentDrawsNull", 2.0);

} // namespace
