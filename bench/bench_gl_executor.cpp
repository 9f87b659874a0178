// bench_gl_executor.cpp: the Direct3D 11 stand-in on the OpenGL executor
// against hand-written OpenGL doing the same work, each figure the median
// of ten alternating runs of the two sides:
// - a frame of 20,000 lit, textured, depth-tested triangles at 1024 x 768
//   in 200 draws, read back: at most 1.2 times the hand-written frame;
// - 1,000 draws of one-pixel triangles, each binding shaders, three
//   shader-resource views, a sampler and a 256-byte constant buffer filled
//   through Map: at most 1.5 times a hand-written loop with the same state
//   changes and draws, whose constants go through a fenced ring as the
//   executor's do;
// - repacking a 256-byte constant buffer of mixed members to std140,
//   against moving as many bytes (a memcpy of the 256 bytes read and a
//   memset of the rest of the std140 image written), the median of 51
//   alternating runs of 20,000 repacks each;
// - a 1024 x 768 pass of 16 bilinear comparison taps a pixel of an
//   R32_FLOAT colour map, which the translated program compares texel by
//   texel, against the same pass over a D32_FLOAT depth map, which GL
//   compares.
// The hand-written side runs the executor's own translated GLSL on a
// context of its own.
#include "bench/harness/BenchHarness.h"
#include "bench/harness/D3D11Setup.h"

#include <d3d11.h>
#include <d3dcompiler.h>

#include "platform/src/gl/GlApi.h"
#include "platform/src/gl/GlContext.h"
#include "platform/src/gl/ShaderTranslator.h"
#include "platform/src/gl/Std140Layout.h"
#include "platform/src/hlsl/ShaderBytecode.h"
#include "platform/testing.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <malloc.h>

namespace {

// glibc's allocator held steady for this process: the heap's top is never
// given back. Left to adapt, glibc trims the top whenever llvmpipe frees a
// frame's working memory and the next frame faults the pages in again
// (about 20 us a page on these machines), on whichever side runs next:
// single runs of 1,000 draws then took 5 to 900 ms on either side.
const bool g_steadyHeap = [] {
  // Setting this threshold also turns off glibc's dynamic adjustment of its mmap threshold, so
  // blocks above the fixed mmap limit still get mappings of their own.
  mallopt(M_TRIM_THRESHOLD, -1);
  // The value itself carries nothing. The lambda has to return something so that it can initialise
  // a namespace-scope constant, which runs mallopt during static initialisation, ahead of the
  // benchmarks.
  return true;
}();

constexpr UINT kWidth = 1024;
constexpr UINT kHeight = 768;
constexpr int kGrid = 100; // 100 x 100 quads: 20,000 triangles
// Has to divide the grid's 60,000 indices evenly: 60,000 / 200 gives 300 indices, or 100
// triangles, a draw. With a remainder, the integer division in both Frame methods would leave the
// last triangles undrawn.
constexpr int kDraws = 200;
constexpr int kRepeats = 10;

using gvbench::CompileShader;

// The matrix is row_major and multiplied from the left by a row vector, so the 16 floats of
// SGrid::constants are read in the order they are written. Light follows at byte 64, and Ambient
// fills the fourth float of that register, which makes 80 bytes in all.
const char kVertexShader[] =
    "cbuffer Scene:register(b0){row_major float4x4 ViewProjection;float3 Light;"
    "float Ambient;};\n"
    "struct SOut{float4 Position:SV_Position;float3 Normal:NORMAL;"
    "float2 TexCoord:TEXCOORD0;};\n"
    "SOut Main(float3 p:POSITION,float3 n:NORMAL,float2 uv:TEXCOORD0){\n"
    "  SOut o;o.Position=mul(float4(p,1),ViewProjection);o.Normal=n;"
    "o.TexCoord=uv;return o;}\n";

// Declares the same Scene block as the vertex shader, member for member. Both sides bind one
// buffer to both stages, and the hand-written side repacks it by the vertex shader's layout alone,
// so a change to one declaration has to be made in the other too.
const char kPixelShader[] =
    "cbuffer Scene:register(b0){row_major float4x4 ViewProjection;float3 Light;"
    "float Ambient;};\n"
    "Texture2D Checker:register(t0);SamplerState Linear:register(s0);\n"
    "float4 Main(float4 p:SV_Position,float3 n:NORMAL,float2 uv:TEXCOORD0)"
    ":SV_Target{\n"
    "  float lit=Ambient+max(0,dot(normalize(n),-Light));\n"
    "  return float4(Checker.Sample(Linear,uv).rgb*lit,1);}\n";

// A rippled grid over the whole view, 8 floats per vertex.
struct SGrid {
  // Position (3 floats), normal (3) and texture coordinate (2), which gives the stride of 32 and
  // the offsets 0, 12 and 24 that both sides set up by hand.
  std::vector<float> vertices;
  // The highest index is 101 * 101 - 1 = 10,200, well within 16 bits. A kGrid of 256 or more would
  // overflow the casts in MakeGrid.
  std::vector<std::uint16_t> indices; // 16-bit: one draw's quads at a time
  std::vector<float> constants;       // ViewProjection, Light, Ambient
  std::vector<std::uint8_t> checker;  // 64 x 64 RGBA
};

// Builds the data both sides upload, so that they draw identical geometry. Vertices run row by row
// from the top left, kGrid + 1 to a row, and the index arithmetic below relies on that order.
SGrid MakeGrid() {
  SGrid g;
  for (int y = 0; y <= kGrid; ++y)
    for (int x = 0; x <= kGrid; ++x) {
      const float u = float(x) / kGrid, v = float(y) / kGrid;
      // Depth stays between 0.3 and 0.7, inside the 0 to 1 clip range, so the ripple never cuts
      // triangles off at the near or far plane.
      const float z = 0.5f + 0.2f * std::sin(u * 19.0f) * std::cos(v * 13.0f);
      // u and v map to the full clip-space square, with v = 0 at the top. The normals are not of
      // unit length, which the pixel shader makes good by normalising them. Texture coordinates
      // run to 4, so the checker repeats four times each way and the sampler has to wrap.
      g.vertices.insert(g.vertices.end(),
                        {u * 2 - 1, 1 - v * 2, z, std::sin(u * 7.0f), 0.5f,
                         -std::cos(v * 5.0f), u * 4, v * 4});
    }
  // 50 quads per draw (one grid row's half): 100 triangles, 200 draws.
  for (int y = 0; y < kGrid; ++y)
    for (int x = 0; x < kGrid; ++x) {
      // i is the quad's top left corner and j the one below it. For x = 0, y = 1, i is 101 and j
      // is 202, giving the triangles 101, 102, 202 and 202, 102, 203. Both wind clockwise on
      // screen, Direct3D's default front face; reversed, they would be culled.
      const auto i = static_cast<std::uint16_t>(y * (kGrid + 1) + x);
      const auto j = static_cast<std::uint16_t>(i + kGrid + 1);
      g.indices.insert(g.indices.end(),
                       {i, static_cast<std::uint16_t>(i + 1), j, j,
                        static_cast<std::uint16_t>(i + 1),
                        static_cast<std::uint16_t>(j + 1)});
    }
  // An identity matrix, then Light (-0.4, -0.8, 0.45) and Ambient 0.2, in the order of the Scene
  // block. The 20 floats make 80 bytes, a multiple of 16 as Direct3D asks of a constant buffer.
  g.constants = {1, 0, 0, 0, 0, 1, 0,     0,     0,     0,
                 1, 0, 0, 0, 0, 1, -0.4f, -0.8f, 0.45f, 0.2f};
  g.checker.resize(64 * 64 * 4);
  for (int i = 0; i < 64 * 64; ++i) {
    // Squares of 8 x 8 texels: texel 8 gives (1 + 0) % 2 = 1 and is odd, as does texel 512, the
    // first of row 8, while texel 520 gives (1 + 1) % 2 = 0.
    const bool odd = ((i % 64) / 8 + (i / 64) / 8) % 2;
    g.checker[i * 4 + 0] = odd ? 200 : 60;
    g.checker[i * 4 + 1] = odd ? 170 : 100;
    g.checker[i * 4 + 2] = odd ? 90 : 180;
    g.checker[i * 4 + 3] = 255;
  }
  return g;
}

// ---- The Direct3D 11 side ----

struct SD3DFrame {
  // Declared first and so destroyed last: the references below are given up while the device and
  // context are still held here.
  gvbench::SWindowedDevice d3d;
  CComReference<ID3D11VertexShader> vs;
  CComReference<ID3D11PixelShader> ps;
  CComReference<ID3D11InputLayout> layout;
  CComReference<ID3D11Buffer> vertices, indices, constants;
  CComReference<ID3D11Texture2D> checker, target, depth, staging;
  CComReference<ID3D11ShaderResourceView> checkerView;
  CComReference<ID3D11SamplerState> sampler;
  CComReference<ID3D11RenderTargetView> rtv;
  CComReference<ID3D11DepthStencilView> dsv;
  CComReference<ID3D11DepthStencilState> depthState;
  std::vector<BYTE> pixels;

  // Makes everything Frame needs once, so that the timed part holds state changes, draws and the
  // read-back but no creation. Returns false at the first failure and leaves the later references
  // unset.
  bool Create(const SGrid &g) {
    if (FAILED(d3d.Create("BenchGl", 64, 64, 0)))
      return false;
    ID3D11Device *device = d3d.device.Get();
    const std::vector<std::uint8_t> vsCode =
        CompileShader(kVertexShader, "vs_5_0");
    const std::vector<std::uint8_t> psCode =
        CompileShader(kPixelShader, "ps_5_0");
    // The offsets follow the 8-float vertex of SGrid. The layout is created against the vertex
    // shader's bytecode, so the semantic names have to match the inputs of its Main.
    const D3D11_INPUT_ELEMENT_DESC elements[] = {
        {"POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0,
         D3D11_INPUT_PER_VERTEX_DATA, 0},
        {"NORMAL", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 12,
         D3D11_INPUT_PER_VERTEX_DATA, 0},
        {"TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 24,
         D3D11_INPUT_PER_VERTEX_DATA, 0}};
    D3D11_BUFFER_DESC vb{UINT(g.vertices.size() * 4),
                         D3D11_USAGE_IMMUTABLE,
                         D3D11_BIND_VERTEX_BUFFER,
                         0,
                         0,
                         0};
    D3D11_BUFFER_DESC ib{UINT(g.indices.size() * 2),
                         D3D11_USAGE_IMMUTABLE,
                         D3D11_BIND_INDEX_BUFFER,
                         0,
                         0,
                         0};
    // Frame never writes the constants, so the buffer needs no CPU access and is filled once from
    // the initial data. The updating of constants is measured by the 1,000-draw benchmark instead.
    D3D11_BUFFER_DESC cb{UINT(g.constants.size() * 4),
                         D3D11_USAGE_DEFAULT,
                         D3D11_BIND_CONSTANT_BUFFER,
                         0,
                         0,
                         0};
    // For buffers the two pitches mean nothing. The texture needs its row pitch: 64 texels of 4
    // bytes are 256.
    D3D11_SUBRESOURCE_DATA vbData{g.vertices.data(), 0, 0},
        ibData{g.indices.data(), 0, 0}, cbData{g.constants.data(), 0, 0},
        texData{g.checker.data(), 256, 0};
    D3D11_TEXTURE2D_DESC tex{64,
                             64,
                             1,
                             1,
                             DXGI_FORMAT_R8G8B8A8_UNORM,
                             {1, 0},
                             D3D11_USAGE_IMMUTABLE,
                             D3D11_BIND_SHADER_RESOURCE,
                             0,
                             0};
    D3D11_TEXTURE2D_DESC rt{kWidth,
                            kHeight,
                            1,
                            1,
                            DXGI_FORMAT_R8G8B8A8_UNORM,
                            {1, 0},
                            D3D11_USAGE_DEFAULT,
                            D3D11_BIND_RENDER_TARGET,
                            0,
                            0};
    // Copied from the render target's description because a depth view bound beside a render
    // target must have the same size and sample count.
    D3D11_TEXTURE2D_DESC ds = rt;
    ds.Format = DXGI_FORMAT_D24_UNORM_S8_UINT;
    ds.BindFlags = D3D11_BIND_DEPTH_STENCIL;
    // CopyResource needs matching dimensions and a compatible format, hence the copy of rt. A
    // staging texture may have no bind flags, so those inherited from rt are cleared.
    D3D11_TEXTURE2D_DESC st = rt;
    st.Usage = D3D11_USAGE_STAGING;
    st.BindFlags = 0;
    st.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
    const D3D11_SAMPLER_DESC sd = gvbench::LinearWrapSampler();
    D3D11_DEPTH_STENCIL_DESC dd{};
    dd.DepthEnable = TRUE;
    dd.DepthWriteMask = D3D11_DEPTH_WRITE_MASK_ALL;
    dd.DepthFunc = D3D11_COMPARISON_LESS;
    dd.StencilReadMask = dd.StencilWriteMask = 0xFF;
    // Stencil testing stays off, but zero is not a member of the stencil operation or comparison
    // enumerations, so the zero-initialised faces are given valid values that change nothing.
    dd.FrontFace =
        dd.BackFace = {D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP,
                       D3D11_STENCIL_OP_KEEP, D3D11_COMPARISON_ALWAYS};
    // The && chain runs left to right and stops at the first failure. The order matters: each view
    // reads the texture created before it, so moving a view ahead of its texture would pass a null
    // resource.
    return SUCCEEDED(device->CreateVertexShader(vsCode.data(), vsCode.size(),
                                                nullptr, vs.Out())) &&
           SUCCEEDED(device->CreatePixelShader(psCode.data(), psCode.size(),
                                               nullptr, ps.Out())) &&
           SUCCEEDED(device->CreateInputLayout(elements, 3, vsCode.data(),
                                               vsCode.size(), layout.Out())) &&
           SUCCEEDED(device->CreateBuffer(&vb, &vbData, vertices.Out())) &&
           SUCCEEDED(device->CreateBuffer(&ib, &ibData, indices.Out())) &&
           SUCCEEDED(device->CreateBuffer(&cb, &cbData, constants.Out())) &&
           SUCCEEDED(device->CreateTexture2D(&tex, &texData, checker.Out())) &&
           SUCCEEDED(device->CreateShaderResourceView(checker.Get(), nullptr,
                                                      checkerView.Out())) &&
           SUCCEEDED(device->CreateTexture2D(&rt, nullptr, target.Out())) &&
           SUCCEEDED(device->CreateRenderTargetView(target.Get(), nullptr,
                                                    rtv.Out())) &&
           SUCCEEDED(device->CreateTexture2D(&ds, nullptr, depth.Out())) &&
           SUCCEEDED(device->CreateDepthStencilView(depth.Get(), nullptr,
                                                    dsv.Out())) &&
           SUCCEEDED(device->CreateTexture2D(&st, nullptr, staging.Out())) &&
           SUCCEEDED(device->CreateSamplerState(&sd, sampler.Out())) &&
           SUCCEEDED(device->CreateDepthStencilState(&dd, depthState.Out()));
  }

  // Sets the whole pipeline state again on each call, draws the grid in 200 pieces and reads the
  // target back. SGlFrame::Frame takes the same steps in the same order; a step added to one
  // belongs in the other, or the ratio compares different work.
  void Frame() {
    ID3D11DeviceContext *context = d3d.context.Get();
    const FLOAT clear[4] = {0.1f, 0.2f, 0.3f, 1};
    context->ClearRenderTargetView(rtv.Get(), clear);
    context->ClearDepthStencilView(dsv.Get(), D3D11_CLEAR_DEPTH, 1.0f, 0);
    ID3D11RenderTargetView *bound = rtv.Get();
    context->OMSetRenderTargets(1, &bound, dsv.Get());
    context->OMSetDepthStencilState(depthState.Get(), 0);
    const D3D11_VIEWPORT viewport{0, 0, float(kWidth), float(kHeight), 0, 1};
    context->RSSetViewports(1, &viewport);
    context->IASetInputLayout(layout.Get());
    const UINT stride = 32, offset = 0;
    ID3D11Buffer *vb = vertices.Get();
    context->IASetVertexBuffers(0, 1, &vb, &stride, &offset);
    context->IASetIndexBuffer(indices.Get(), DXGI_FORMAT_R16_UINT, 0);
    context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    context->VSSetShader(vs.Get(), nullptr, 0);
    context->PSSetShader(ps.Get(), nullptr, 0);
    // One buffer serves both stages at slot b0, as both shaders declare the same block.
    ID3D11Buffer *cb = constants.Get();
    context->VSSetConstantBuffers(0, 1, &cb);
    context->PSSetConstantBuffers(0, 1, &cb);
    ID3D11ShaderResourceView *srv = checkerView.Get();
    context->PSSetShaderResources(0, 1, &srv);
    ID3D11SamplerState *s = sampler.Get();
    context->PSSetSamplers(0, 1, &s);
    // 300 indices a draw, and the start is counted in indices: draw 1 starts at 300 and draw 199
    // at 59,700, ending exactly at 60,000.
    const UINT perDraw = UINT(kGrid * kGrid * 6 / kDraws);
    for (int d = 0; d < kDraws; ++d)
      context->DrawIndexed(perDraw, perDraw * UINT(d), 0);
    // The copy is queued behind the draws, and a read Map without the do-not-wait flag blocks
    // until it has finished. That wait is what makes the measured time cover the rendering and not
    // just the submission of commands.
    context->CopyResource(staging.Get(), target.Get());
    D3D11_MAPPED_SUBRESOURCE mapped{};
    context->Map(staging.Get(), 0, D3D11_MAP_READ, 0, &mapped);
    // Keeps four pixels of the first row. They have to be copied out before Unmap, after which
    // pData no longer points to valid memory.
    pixels.assign(static_cast<BYTE *>(mapped.pData),
                  static_cast<BYTE *>(mapped.pData) + 16);
    context->Unmap(staging.Get(), 0);
  }
};

// ---- The hand-written side ----

struct SGlFrame {
  std::unique_ptr<platform::gl::CGlContext> gl;
  GLuint vs = 0, ps = 0, pipeline = 0, vao = 0, vbo = 0, ibo = 0, ubo = 0;
  GLuint texture = 0, sampler = 0, target = 0, depth = 0, fbo = 0;
  std::vector<BYTE> pixels;

  // Compiles and links one stage as a separable program, the kind glUseProgramStages accepts.
  // SGlDraws uses it as well.
  static GLuint Program(GLenum type, const std::string &source) {
    const char *text = source.c_str();
    return glCreateShaderProgramv(type, 1, &text);
  }

  // Mirrors SD3DFrame::Create with direct state access calls. The new context has to be current
  // from here on, and the names made here belong to it. Returns false if there is no context or a
  // shader cannot be parsed or translated.
  bool Create(const SGrid &g) {
    std::string error;
    gl = platform::gl::CGlContext::Create([](const std::string &) {}, &error);
    if (!gl)
      return false;
    // The executor's own GLSL, with its bindings and locations.
    platform::gl::CSemanticLocations locations;
    // One locations object passes through both translations. Separable programs match their inputs
    // and outputs by location, so the two stages need to agree on the numbers.
    platform::hlsl::ShaderBytecode vsCode, psCode;
    const std::vector<std::uint8_t> vsBytes =
        CompileShader(kVertexShader, "vs_5_0");
    const std::vector<std::uint8_t> psBytes =
        CompileShader(kPixelShader, "ps_5_0");
    if (!platform::hlsl::ParseShaderBytecode(vsBytes.data(), vsBytes.size(),
                                             &vsCode, nullptr) ||
        !platform::hlsl::ParseShaderBytecode(psBytes.data(), psBytes.size(),
                                             &psCode, nullptr))
      return false;
    const platform::gl::STranslation v = platform::gl::TranslateShader(
        vsCode, platform::d3d11::SS_VERTEX, locations);
    const platform::gl::STranslation p = platform::gl::TranslateShader(
        psCode, platform::d3d11::SS_PIXEL, locations);
    if (!v.ok || !p.ok)
      return false;
    vs = Program(GL_VERTEX_SHADER, v.glsl);
    ps = Program(GL_FRAGMENT_SHADER, p.glsl);
    glCreateProgramPipelines(1, &pipeline);
    glUseProgramStages(pipeline, GL_VERTEX_SHADER_BIT, vs);
    glUseProgramStages(pipeline, GL_FRAGMENT_SHADER_BIT, ps);
    glCreateBuffers(1, &vbo);
    glNamedBufferStorage(vbo, GLsizeiptr(g.vertices.size() * 4),
                         g.vertices.data(), 0);
    glCreateBuffers(1, &ibo);
    glNamedBufferStorage(ibo, GLsizeiptr(g.indices.size() * 2),
                         g.indices.data(), 0);
    // Repack gets kRepackSlack bytes more than the block's size to write into. Those extra bytes
    // are scratch: the uniform buffer below takes block.size bytes and no more.
    std::vector<std::uint8_t> block(v.constants[0].block.size +
                                    platform::gl::kRepackSlack);
    // Turns the constants from Direct3D's packing into the std140 layout the translated GLSL
    // reads. They never change, so this happens once, outside the timed frame.
    platform::gl::Repack(
        v.constants[0].block,
        reinterpret_cast<const std::uint8_t *>(g.constants.data()),
        g.constants.size() * 4, block.data());
    glCreateBuffers(1, &ubo);
    glNamedBufferStorage(ubo, GLsizeiptr(v.constants[0].block.size),
                         block.data(), 0);
    glCreateVertexArrays(1, &vao);
    // Locations come from the translation rather than from fixed numbers. Sizes and offsets are
    // chosen by semantic to fit the 32-byte vertex: three floats at 0 for POSITION, three at 12
    // for NORMAL, two at 24 for TEXCOORD. A new vertex member needs a case here, since an unknown
    // semantic falls through to offset 24.
    for (const platform::gl::SVertexInput &input : v.vertexInputs) {
      const GLuint location = GLuint(input.location);
      const GLint size = input.semantic == "TEXCOORD" ? 2 : 3;
      const GLuint offset = input.semantic == "POSITION" ? 0
                            : input.semantic == "NORMAL" ? 12
                                                         : 24;
      glEnableVertexArrayAttrib(vao, location);
      glVertexArrayAttribFormat(vao, location, size, GL_FLOAT, GL_FALSE,
                                offset);
      // Every attribute reads from binding point 0, where the single interleaved buffer is
      // attached below with its stride of 32.
      glVertexArrayAttribBinding(vao, location, 0);
    }
    glVertexArrayVertexBuffer(vao, 0, vbo, 0, 32);
    glVertexArrayElementBuffer(vao, ibo);
    glCreateTextures(GL_TEXTURE_2D, 1, &texture);
    glTextureStorage2D(texture, 1, GL_RGBA8, 64, 64);
    glTextureSubImage2D(texture, 0, 0, 0, 64, 64, GL_RGBA, GL_UNSIGNED_BYTE,
                        g.checker.data());
    glCreateSamplers(1, &sampler);
    // The wrap mode is left at GL's default, GL_REPEAT, which the texture coordinates up to 4
    // depend on. The texture has one level, so the mipmap filter has just that level to read.
    glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER,
                        GL_LINEAR_MIPMAP_LINEAR);
    glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glCreateTextures(GL_TEXTURE_2D, 1, &target);
    glTextureStorage2D(target, 1, GL_RGBA8, kWidth, kHeight);
    glCreateTextures(GL_TEXTURE_2D, 1, &depth);
    glTextureStorage2D(depth, 1, GL_DEPTH24_STENCIL8, kWidth, kHeight);
    glCreateFramebuffers(1, &fbo);
    glNamedFramebufferTexture(fbo, GL_COLOR_ATTACHMENT0, target, 0);
    glNamedFramebufferTexture(fbo, GL_DEPTH_STENCIL_ATTACHMENT, depth, 0);
    // The executor's conventions: translated shaders negate clip-space y.
    glClipControl(GL_LOWER_LEFT, GL_ZERO_TO_ONE);
    return true;
  }

  void Frame() {
    // GL calls act on whichever context is current on the thread, and the alternating runs hand
    // the thread back and forth between the two sides. Without this the calls could land in the
    // executor's context.
    gl->MakeCurrent();
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
    glViewport(0, 0, kWidth, kHeight);
    const GLfloat clear[4] = {0.1f, 0.2f, 0.3f, 1};
    glClearNamedFramebufferfv(fbo, GL_COLOR, 0, clear);
    const GLfloat one = 1.0f;
    glClearNamedFramebufferfv(fbo, GL_DEPTH, 0, &one);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    // The Direct3D side sets no rasteriser state, and the default one culls back faces, so culling
    // is turned on here to match. GL's own default is off.
    glEnable(GL_CULL_FACE);
    glFrontFace(GL_CCW); // Direct3D's clockwise front under the negated y
    glBindProgramPipeline(pipeline);
    glBindVertexArray(vao);
    // Index 0 is the vertex stage and index 2 the pixel stage. The translated programs expect
    // their constants at separate binding points, so the one buffer is bound twice.
    glBindBufferBase(GL_UNIFORM_BUFFER, platform::gl::kConstantBindingBase[0],
                     ubo);
    glBindBufferBase(GL_UNIFORM_BUFFER, platform::gl::kConstantBindingBase[2],
                     ubo);
    glBindTextureUnit(platform::gl::kTextureUnitBase[2], texture);
    glBindSampler(platform::gl::kTextureUnitBase[2], sampler);
    // Unlike DrawIndexed, glDrawElements takes its start as a byte offset into the element buffer:
    // draw 1 starts at 300 * 2 = 600 and draw 199 at 119,400.
    const GLsizei perDraw = kGrid * kGrid * 6 / kDraws;
    for (int d = 0; d < kDraws; ++d)
      glDrawElements(
          GL_TRIANGLES, perDraw, GL_UNSIGNED_SHORT,
          reinterpret_cast<const void *>(std::uintptr_t(perDraw) * 2 * d));
    // 1024 * 768 * 4 is 3,145,728 bytes. After the first frame the size no longer changes, so the
    // resize allocates nothing in the timed runs. Reading into client memory returns once the
    // draws are done, the counterpart of the blocking Map.
    pixels.resize(std::size_t(kWidth) * kHeight * 4);
    glGetTextureImage(target, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                      GLsizei(pixels.size()), pixels.data());
  }

  // Has to be called explicitly, as the struct has no destructor of its own to delete the GL
  // names. They belong to this context, which is therefore made current first and destroyed last.
  // Without a context there is nothing to delete.
  void Release() {
    if (!gl)
      return;
    gl->MakeCurrent();
    glDeleteFramebuffers(1, &fbo);
    const GLuint textures[] = {texture, target, depth};
    glDeleteTextures(3, textures);
    glDeleteSamplers(1, &sampler);
    glDeleteVertexArrays(1, &vao);
    const GLuint buffers[] = {vbo, ibo, ubo};
    glDeleteBuffers(3, buffers);
    glDeleteProgramPipelines(1, &pipeline);
    glDeleteProgram(vs);
    glDeleteProgram(ps);
    gl.reset();
  }
};

// ---- Figures ----

gvbench::SFigurePair FrameFigures() {
  // The window system and the executor are chosen before a device is created, so that the device
  // comes up on them.
  platform::testing::SelectWindowSystem(
      platform::testing::WindowSystem::Headless);
  platform::testing::SelectD3DExecutor(platform::testing::D3DExecutor::Gl);
  const SGrid grid = MakeGrid();
  // Held by pointer so that the device can be destroyed ahead of ResetWindowSystem below, rather
  // than at the end of the function.
  auto d3d = std::make_unique<SD3DFrame>();
  SGlFrame hand;
  if (!d3d->Create(grid) || !hand.Create(grid))
    return {{}, {}, "the frames could not be set up"};
  // One untimed frame on each side keeps the costs of first use, such as touching new memory, out
  // of the medians.
  d3d->Frame();
  hand.Frame();
  const gvbench::SPairedMedians m = gvbench::AlternatingMedians(
      [&] { d3d->Frame(); }, [&] { hand.Frame(); }, kRepeats);
  hand.Release();
  // Unbinds everything from the context, so that it holds no references to the frame's views and
  // buffers when they are released.
  d3d->d3d.context->ClearState();
  d3d.reset();
  platform::testing::ResetWindowSystem();
  std::printf(
      "frame of 20,000 triangles at 1024 x 768: %.1f ms on the stand-in, "
      "%.1f ms hand-written\n",
      m.a * 1e3, m.b * 1e3);
  return gvbench::FigurePair(m);
}

// Initialising the constant registers the pair under its two names before main runs. The limit of
// 1.2 applies to the first figure over the second.
const bool g_frameTarget =
    gvbench::DeclareFigures("BM_FrameOnStandIn", "BM_FrameHandWritten",
                            FrameFigures, 1.2, benchmark::kMillisecond);

// ---- 1,000 draws ----

constexpr int kSmallDraws = gvbench::SDrawScene::kDraws;

// The hand-written side of the 1,000 small draws. Unlike SGlFrame it writes constants for each
// draw, through a persistently mapped ring that Frame fills and EnterQuarter guards. Head, quarter
// and fences carry over from one frame to the next, so Frame can be repeated without starting the
// ring again.
struct SGlDraws {
  std::unique_ptr<platform::gl::CGlContext> gl;
  GLuint vs = 0, ps = 0, pipeline = 0, vao = 0, vbo = 0, ibo = 0, ubo = 0;
  GLuint textures[3] = {}, sampler = 0, target = 0, fbo = 0;
  // Points to the start of the ring, which stays mapped from Create until Release.
  std::uint8_t *mapped = nullptr;
  // Byte offset of the next write, a multiple of 512 and at most kRing.
  GLintptr head = 0;
  // These point into v and p below. Copying or moving the struct, or assigning a new translation
  // to v or p, would leave them pointing at the wrong storage.
  const platform::gl::SStd140Block *vsBlock = nullptr, *psBlock = nullptr;
  platform::gl::STranslation v, p;
  // 4 MiB in quarters of 1 MiB. A draw takes two slots of 512 bytes, so a frame of 1,000 draws
  // writes 1,024,000 bytes, a little less than a quarter, and most frames cross into a new quarter
  // once.
  static constexpr GLsizeiptr kRing = GLsizeiptr(4) << 20;
  static constexpr GLsizeiptr kQuarter = kRing / 4;
  // The ring's quarters are fenced as the writes leave them and waited for
  // before the writes come back, as the executor's ring is: llvmpipe reads
  // a draw's constants long after the call.
  GLsync fences[4] = {};
  int quarter = 0;

  // Called before each write with the quarter the write falls in. It does nothing while that is
  // still the current one.
  void EnterQuarter(int next) {
    if (next == quarter)
      return;
    // The fence covers the commands issued so far, so each draw that reads the old quarter must
    // already have been issued. That holds because a draw's two slots make 1,024 bytes and a
    // quarter is a multiple of that, so a pair never straddles the border. Another slot size or
    // number of slots has to keep this.
    fences[quarter] = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    // Null during the first lap, when the quarter has not been used yet and there is nothing to
    // wait for.
    if (GLsync &fence = fences[next]) {
      // The flush bit sends the fence to the server if it is still queued; without it, the wait
      // could be for a command that was never submitted. The timeout is in nanoseconds and comes
      // to ten seconds.
      glClientWaitSync(fence, GL_SYNC_FLUSH_COMMANDS_BIT,
                       GLuint64(10) * 1000000000);
      glDeleteSync(fence);
      fence = nullptr;
    }
    quarter = next;
  }

  bool Create() {
    std::string error;
    gl = platform::gl::CGlContext::Create([](const std::string &) {}, &error);
    if (!gl)
      return false;
    platform::gl::CSemanticLocations locations;
    platform::hlsl::ShaderBytecode vsCode, psCode;
    const std::vector<std::uint8_t> vsBytes =
        CompileShader(gvbench::SDrawScene::kVertexShader, "vs_5_0");
    const std::vector<std::uint8_t> psBytes =
        CompileShader(gvbench::SDrawScene::kPixelShader, "ps_5_0");
    if (!platform::hlsl::ParseShaderBytecode(vsBytes.data(), vsBytes.size(),
                                             &vsCode, nullptr) ||
        !platform::hlsl::ParseShaderBytecode(psBytes.data(), psBytes.size(),
                                             &psCode, nullptr))
      return false;
    v = platform::gl::TranslateShader(vsCode, platform::d3d11::SS_VERTEX,
                                      locations);
    p = platform::gl::TranslateShader(psCode, platform::d3d11::SS_PIXEL,
                                      locations);
    if (!v.ok || !p.ok)
      return false;
    // Taken after both translations are stored in the members, since assigning to v or p replaces
    // the constants these point to.
    vsBlock = &v.constants[0].block;
    psBlock = &p.constants[0].block;
    vs = SGlFrame::Program(GL_VERTEX_SHADER, v.glsl);
    ps = SGlFrame::Program(GL_FRAGMENT_SHADER, p.glsl);
    glCreateProgramPipelines(1, &pipeline);
    const std::vector<float> triangles = gvbench::TinyTriangles();
    // The indices simply count from 0 to 95: 32 triangles a draw with no shared vertices.
    // TinyTriangles has to supply at least 96 vertices of three floats to match.
    std::vector<std::uint16_t> order(96);
    for (std::uint16_t i = 0; i < 96; ++i)
      order[i] = i;
    glCreateBuffers(1, &vbo);
    glNamedBufferStorage(vbo, GLsizeiptr(triangles.size() * 4),
                         triangles.data(), 0);
    glCreateBuffers(1, &ibo);
    glNamedBufferStorage(ibo, 96 * 2, order.data(), 0);
    glCreateVertexArrays(1, &vao);
    const GLuint location = GLuint(v.vertexInputs[0].location);
    glEnableVertexArrayAttrib(vao, location);
    glVertexArrayAttribFormat(vao, location, 3, GL_FLOAT, GL_FALSE, 0);
    glVertexArrayAttribBinding(vao, location, 0);
    glVertexArrayVertexBuffer(vao, 0, vbo, 0, 12);
    glVertexArrayElementBuffer(vao, ibo);
    // The same flags serve the storage and the mapping, because a mapping may not ask for more
    // than its storage allows. Persistent lets draws run while the buffer is mapped, and coherent
    // makes writes visible to later commands without a flush or barrier.
    const GLbitfield flags =
        GL_MAP_WRITE_BIT | GL_MAP_PERSISTENT_BIT | GL_MAP_COHERENT_BIT;
    glCreateBuffers(1, &ubo);
    glNamedBufferStorage(ubo, kRing, nullptr, flags);
    mapped = static_cast<std::uint8_t *>(
        glMapNamedBufferRange(ubo, 0, kRing, flags));
    // The textures get storage but no texels. The benchmark is about the cost of binding them, not
    // about what they hold.
    glCreateTextures(GL_TEXTURE_2D, 3, textures);
    for (GLuint t : textures)
      glTextureStorage2D(t, 1, GL_RGBA8, 16, 16);
    glCreateSamplers(1, &sampler);
    glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER,
                        GL_LINEAR_MIPMAP_LINEAR);
    glCreateTextures(GL_TEXTURE_2D, 1, &target);
    glTextureStorage2D(target, 1, GL_RGBA8, 8, 8);
    glCreateFramebuffers(1, &fbo);
    glNamedFramebufferTexture(fbo, GL_COLOR_ATTACHMENT0, target, 0);
    // The executor's conventions: translated shaders negate clip-space y.
    glClipControl(GL_LOWER_LEFT, GL_ZERO_TO_ONE);
    return true;
  }

  // The same state changes per draw, with the constants written std140.
  void Frame(const BYTE (&values)[256]) {
    // The executor side may have left its own context current since the last run.
    gl->MakeCurrent();
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
    glViewport(0, 0, 8, 8);
    glBindProgramPipeline(pipeline);
    glBindVertexArray(vao);
    const unsigned unit = platform::gl::kTextureUnitBase[2];
    for (int i = 0; i < kSmallDraws; ++i) {
      // The stages are set again for each draw although they never change, to match the shader
      // binding the Direct3D side does per draw.
      glUseProgramStages(pipeline, GL_VERTEX_SHADER_BIT, vs);
      glUseProgramStages(pipeline, GL_FRAGMENT_SHADER_BIT, ps);
      for (GLuint k = 0; k < 3; ++k) {
        glBindTextureUnit(unit + k, textures[k]);
        glBindSampler(unit + k, sampler);
      }
      // Each stage has its own layout of the same 256 bytes, so the values are repacked twice a
      // draw, into a slot for each stage.
      for (const auto &[block, binding] :
           {std::pair{vsBlock, platform::gl::kConstantBindingBase[0]},
            std::pair{psBlock, platform::gl::kConstantBindingBase[2]}}) {
        // Slots are 512 bytes whatever the block's size, so a block and its repack slack have to
        // fit in one. 512 also meets GL's alignment for uniform buffer offsets, which is 256 at
        // most. The ring's size is a multiple of the slot, so head wraps exactly at its end.
        if (head + 512 > kRing)
          head = 0;
        // Has to come before the write: it may wait for earlier draws that still read this part of
        // the ring.
        EnterQuarter(int(head / kQuarter));
        platform::gl::Repack(*block, values, sizeof values, mapped + head);
        glBindBufferRange(GL_UNIFORM_BUFFER, binding, ubo, head, block->size);
        head += 512;
      }
      glDrawElements(GL_TRIANGLES, 96, GL_UNSIGNED_SHORT, nullptr);
    }
    // Reading the 8 x 8 target back waits for the draws, so the time covers their execution as
    // well as their submission.
    BYTE pixels[8 * 8 * 4];
    glGetTextureImage(target, 0, GL_RGBA, GL_UNSIGNED_BYTE, sizeof pixels,
                      pixels);
    benchmark::DoNotOptimize(pixels);
  }

  // Also called after a failed Create, where a missing context means there is nothing to do.
  // Fences still pending from the last lap are deleted here, and the ring is unmapped before its
  // buffer goes.
  void Release() {
    if (!gl)
      return;
    gl->MakeCurrent();
    for (GLsync &fence : fences)
      if (fence)
        glDeleteSync(fence);
    glUnmapNamedBuffer(ubo);
    glDeleteFramebuffers(1, &fbo);
    glDeleteTextures(3, textures);
    glDeleteTextures(1, &target);
    glDeleteSamplers(1, &sampler);
    glDeleteVertexArrays(1, &vao);
    const GLuint buffers[] = {vbo, ibo, ubo};
    glDeleteBuffers(3, buffers);
    glDeleteProgramPipelines(1, &pipeline);
    glDeleteProgram(vs);
    glDeleteProgram(ps);
    gl.reset();
  }
};

gvbench::SFigurePair DrawFigures() {
  platform::testing::SelectWindowSystem(
      platform::testing::WindowSystem::Headless);
  platform::testing::SelectD3DExecutor(platform::testing::D3DExecutor::Gl);
  platform::testing::SetPresentPacing(false);
  gvbench::SDrawScene d3d;
  SGlDraws hand;
  // If the first Create fails the second is not run. Releasing both is still fine for the
  // hand-written side, whose Release returns at once without a context.
  if (!d3d.Create("BenchGlDraws", 0) || !hand.Create()) {
    d3d.Release();
    hand.Release();
    platform::testing::ResetWindowSystem();
    return {{}, {}, "the draws could not be set up"};
  }
  BYTE values[256];
  for (int i = 0; i < 256; ++i)
    values[i] = static_cast<BYTE>(i);
  d3d.Frame(values);
  hand.Frame(values);
  const gvbench::SPairedMedians m = gvbench::AlternatingMedians(
      [&] { d3d.Frame(values); }, [&] { hand.Frame(values); }, kRepeats);
  hand.Release();
  d3d.Release();
  platform::testing::ResetWindowSystem();
  // The medians are in seconds. A median of 0.005, for example, prints as 5.000 ms and, over 1,000
  // draws, as 5.00 us a draw.
  std::printf("1,000 draws: %.3f ms on the stand-in (%.2f us a draw), %.3f ms "
              "hand-written\n",
              m.a * 1e3, m.a * 1e6 / kSmallDraws, m.b * 1e3);
  return gvbench::FigurePair(m);
}

const bool g_drawTarget = gvbench::DeclareFigures(
    "BM_ThousandDrawsOnStandIn", "BM_ThousandDrawsHandWritten", DrawFigures,
    1.5, benchmark::kMillisecond);

// ---- Comparison taps of a colour map ----

constexpr int kTapRepeats = 10;

// One triangle that covers the whole target, built from the vertex number, so no vertex buffer or
// input layout is needed. Vertices 0, 1 and 2 get uv (0, 0), (2, 0) and (0, 2), which become (-1,
// 1), (3, 1) and (-1, -3) in clip space; what lies outside the view is clipped.
const char kTapVertexShader[] =
    "float4 Main(uint id:SV_VertexID):SV_Position{\n"
    "  float2 uv=float2((id<<1)&2,id&2);return "
    "float4(uv*float2(2,-2)+float2(-1,1),0,1);}\n";

// 16 bilinear comparison taps a pixel, as percentage-closer filtering
// takes them.
const char kTapPixelShader[] =
    "Texture2D<float> Map:register(t0);\n"
    "SamplerComparisonState Compare:register(s0);\n"
    "float4 Main(float4 p:SV_Position):SV_Target{\n"
    "  float2 uv=p.xy/float2(1024,768);float lit=0;\n"
    "  [unroll] for(int y=-2;y<2;++y)\n"
    "    [unroll] for(int x=-2;x<2;++x)\n"
    "      lit+=Map.SampleCmpLevelZero(Compare,uv,uv.x,int2(x,y));\n"
    "  return lit/16;}\n";

// A 1024 x 768 pass of kTapPixelShader over a 1024 x 1024 map: an R32_FLOAT
// colour texture, which the program compares itself, or a D32_FLOAT depth
// texture, which GL compares.
struct STapPass {
  gvbench::SWindowedDevice d3d;
  CComReference<ID3D11VertexShader> vs;
  CComReference<ID3D11PixelShader> ps;
  CComReference<ID3D11Texture2D> map, target, staging;
  CComReference<ID3D11ShaderResourceView> view;
  CComReference<ID3D11RenderTargetView> rtv;
  CComReference<ID3D11SamplerState> sampler;

  // Builds the map in one of two forms, chosen by colour, while shaders, target and sampler are
  // the same for both. That leaves the kind of map, and the depths in it, as the difference
  // between the two passes.
  bool Create(const char *windowClass, bool colour) {
    if (FAILED(d3d.Create(windowClass, 64, 64, 0)))
      return false;
    ID3D11Device *device = d3d.device.Get();
    const std::vector<std::uint8_t> vsCode =
        CompileShader(kTapVertexShader, "vs_5_0");
    const std::vector<std::uint8_t> psCode =
        CompileShader(kTapPixelShader, "ps_5_0");
    if (vsCode.empty() || psCode.empty() ||
        FAILED(device->CreateVertexShader(vsCode.data(), vsCode.size(), nullptr,
                                          vs.Out())) ||
        FAILED(device->CreatePixelShader(psCode.data(), psCode.size(), nullptr,
                                         ps.Out())))
      return false;
    // One description is reused for the map, the target and the staging texture. Each step changes
    // some fields and keeps the rest, so the order of these blocks matters.
    D3D11_TEXTURE2D_DESC desc{};
    desc.Width = desc.Height = 1024;
    desc.MipLevels = desc.ArraySize = 1;
    desc.SampleDesc = {1, 0};
    desc.Usage = D3D11_USAGE_DEFAULT;
    std::vector<float> depths(1024 * 1024);
    // Scatters the depths k / 1024 along a row so that neighbouring texels differ: texel 1 gets
    // 7919 % 1024 = 751, about 0.73, and texel 2 gets 478, about 0.47. As 7919 is odd, each of the
    // 1,024 values occurs once in a row.
    for (std::size_t i = 0; i < depths.size(); ++i)
      depths[i] = float((i * 7919) % 1024) / 1024.0f;
    if (colour) {
      desc.Format = DXGI_FORMAT_R32_FLOAT;
      desc.BindFlags = D3D11_BIND_SHADER_RESOURCE;
      const D3D11_SUBRESOURCE_DATA data{depths.data(), 1024 * 4, 0};
      if (FAILED(device->CreateTexture2D(&desc, &data, map.Out())) ||
          FAILED(
              device->CreateShaderResourceView(map.Get(), nullptr, view.Out())))
        return false;
    } else {
      // A typeless format lets the same texture be viewed as D32_FLOAT for the depth clear and as
      // R32_FLOAT for sampling. Neither typed format would allow both views.
      desc.Format = DXGI_FORMAT_R32_TYPELESS;
      desc.BindFlags = D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_DEPTH_STENCIL;
      D3D11_SHADER_RESOURCE_VIEW_DESC viewDesc{};
      viewDesc.Format = DXGI_FORMAT_R32_FLOAT;
      viewDesc.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2D;
      viewDesc.Texture2D = {0, 1};
      D3D11_DEPTH_STENCIL_VIEW_DESC dsvDesc{};
      dsvDesc.Format = DXGI_FORMAT_D32_FLOAT;
      dsvDesc.ViewDimension = D3D11_DSV_DIMENSION_TEXTURE2D;
      // Needed just for the clear below, so it is local. Pass never binds the map as a depth
      // target, which would conflict with reading it in the shader.
      CComReference<ID3D11DepthStencilView> dsv;
      if (FAILED(device->CreateTexture2D(&desc, nullptr, map.Out())) ||
          FAILED(device->CreateShaderResourceView(map.Get(), &viewDesc,
                                                  view.Out())) ||
          FAILED(
              device->CreateDepthStencilView(map.Get(), &dsvDesc, dsv.Out())))
        return false;
      // Fills the depth map with 0.5. With the less-equal comparison against uv.x, taps pass in
      // the left half of the picture and fail in the right.
      d3d.context->ClearDepthStencilView(dsv.Get(), D3D11_CLEAR_DEPTH, 0.5f, 0);
    }
    // Width stays 1024 from the map, and with the new height this gives the size the pixel shader
    // divides by.
    desc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    desc.Height = 768;
    desc.BindFlags = D3D11_BIND_RENDER_TARGET;
    if (FAILED(device->CreateTexture2D(&desc, nullptr, target.Out())) ||
        FAILED(
            device->CreateRenderTargetView(target.Get(), nullptr, rtv.Out())))
      return false;
    // A single pixel is enough, since the read-back serves to wait for the pass and not to look at
    // the picture.
    desc.Width = desc.Height = 1;
    desc.Usage = D3D11_USAGE_STAGING;
    desc.BindFlags = 0;
    desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
    if (FAILED(device->CreateTexture2D(&desc, nullptr, staging.Out())))
      return false;
    D3D11_SAMPLER_DESC compare = gvbench::LinearWrapSampler();
    // Starts from the shared sampler description and changes what a comparison needs. Clamping
    // keeps the taps, which reach up to two texels sideways, from wrapping to the opposite edge of
    // the map.
    compare.Filter = D3D11_FILTER_COMPARISON_MIN_MAG_LINEAR_MIP_POINT;
    compare.AddressU = compare.AddressV = compare.AddressW =
        D3D11_TEXTURE_ADDRESS_CLAMP;
    compare.ComparisonFunc = D3D11_COMPARISON_LESS_EQUAL;
    return SUCCEEDED(device->CreateSamplerState(&compare, sampler.Out()));
  }

  // One pass, waited for through a one-pixel read-back.
  void Pass() {
    ID3D11DeviceContext *context = d3d.context.Get();
    // This local hides the member of the same name, which is why the copy below says this->target.
    ID3D11RenderTargetView *target = rtv.Get();
    context->OMSetRenderTargets(1, &target, nullptr);
    const D3D11_VIEWPORT viewport{0, 0, 1024, 768, 0, 1};
    context->RSSetViewports(1, &viewport);
    context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    context->VSSetShader(vs.Get(), nullptr, 0);
    context->PSSetShader(ps.Get(), nullptr, 0);
    ID3D11ShaderResourceView *resource = view.Get();
    context->PSSetShaderResources(0, 1, &resource);
    ID3D11SamplerState *s = sampler.Get();
    context->PSSetSamplers(0, 1, &s);
    context->Draw(3, 0);
    // The pixel at the middle of the target. Right, bottom and back are exclusive, so each has to
    // be one more than its counterpart; an equal pair would make the box empty and copy nothing.
    const D3D11_BOX pixel{512, 384, 0, 513, 385, 1};
    context->CopySubresourceRegion(staging.Get(), 0, 0, 0, 0,
                                   this->target.Get(), 0, &pixel);
    D3D11_MAPPED_SUBRESOURCE mapped{};
    // The Map blocks until the copy, and with it the draw, is finished. Touching the byte keeps
    // the read from being optimised away.
    if (SUCCEEDED(context->Map(staging.Get(), 0, D3D11_MAP_READ, 0, &mapped))) {
      benchmark::DoNotOptimize(*static_cast<const BYTE *>(mapped.pData));
      context->Unmap(staging.Get(), 0);
    }
  }

  // Clears the context's bindings, then drops the references by assigning an empty pass. The
  // context is null if Create failed early or never ran, so this can be called in any state, and
  // more than once.
  void Release() {
    if (d3d.context)
      d3d.context->ClearState();
    *this = STapPass{};
  }
};

gvbench::SFigurePair TapFigures() {
  platform::testing::SelectWindowSystem(
      platform::testing::WindowSystem::Headless);
  platform::testing::SelectD3DExecutor(platform::testing::D3DExecutor::Gl);
  platform::testing::SetPresentPacing(false);
  STapPass colour, depth;
  if (!colour.Create("BenchGlColourTaps", true) ||
      !depth.Create("BenchGlDepthTaps", false)) {
    colour.Release();
    depth.Release();
    platform::testing::ResetWindowSystem();
    return {{}, {}, "the comparison passes could not be set up"};
  }
  // Besides warming up, these passes make the executor use the programs, so that problems with
  // them can show in the diagnostics read next.
  colour.Pass();
  depth.Pass();
  // A program that did not link would draw nothing, in no time.
  for (STapPass *pass : {&colour, &depth})
    for (const std::string &message :
         platform::testing::D3DExecutorDiagnostics(pass->d3d.device.Get())) {
      colour.Release();
      depth.Release();
      platform::testing::ResetWindowSystem();
      return {{}, {}, "the comparison pass reported: " + message};
    }
  const gvbench::SPairedMedians m = gvbench::AlternatingMedians(
      [&] { colour.Pass(); }, [&] { depth.Pass(); }, kTapRepeats);
  colour.Release();
  depth.Release();
  platform::testing::ResetWindowSystem();
  std::printf("16 comparison taps at 1024 x 768: %.3f ms on an R32_FLOAT "
              "colour map, %.3f ms on a D32_FLOAT depth map\n",
              m.a * 1e3, m.b * 1e3);
  return gvbench::FigurePair(m);
}

// Measured 0.48, 0.65 and 0.52 (medians of 10; 4.6-8.1 ms against
// 12.1-17.5 ms; three runs, 2026-12-16, release build, load average 27-39
// on 8 cores): each bilinear tap of the colour map is four point reads at
// texel centres and four comparisons in the program, which llvmpipe runs
// faster than its own comparing bilinear read of a depth map. (Read
// through the comparison sampler's own bilinear filter, the four centre
// reads took 1.42 to 1.64 times the depth map's taps.) The target: no
// slower than the depth map.
const bool g_tapTarget = gvbench::DeclareFigures(
    "BM_ComparisonTapsOfColourMap", "BM_ComparisonTapsOfDepthMap", TapFigures,
    1.0, benchmark::kMillisecond);

// ---- Repacking ----

const char kMixedBuffer[] =
    "cbuffer Mixed:register(b0){float4x4 World;float3x3 Normal;float Shininess;"
    "float2 Offset;float Weights[8];int Count;bool Enabled;};\n"
    "RWTexture2D<float> Out:register(u0);\n"
    "[numthreads(1,1,1)]void "
    "Main(){Out[uint2(0,0)]=World[0][0]+Normal[1][1]+Shininess"
    "+Offset.y+Weights[7]+Count+(Enabled?1:0);}\n";

// Measures processor work alone, so no window system, device or GL context is set up. The shader
// is compiled just for the reflection of its constant buffer and never runs.
gvbench::SFigurePair RepackFigures() {
  const std::vector<std::uint8_t> bytes = CompileShader(kMixedBuffer, "cs_5_0");
  platform::hlsl::ShaderBytecode code;
  if (!platform::hlsl::ParseShaderBytecode(bytes.data(), bytes.size(), &code,
                                           nullptr) ||
      code.constantBuffers.empty())
    return {{}, {}, "the buffer could not be reflected"};
  const platform::gl::SStd140Block block =
      platform::gl::LayOutStd140Block(code.constantBuffers[0]);
  // The size in Direct3D's packing, here 256: World takes 64 bytes, Normal and Shininess end at
  // 112, Offset at 120, Weights runs from 128 to 244, Count and Enabled end at 252, and the total
  // is rounded up to 16.
  const std::uint32_t size = code.constantBuffers[0].size;
  // The three buffers at fixed places of one 4 KiB block, a KiB apart. In
  // buffers of their own, placed by whatever the process had allocated
  // before, the same baseline took 4.2 ns a run in some processes and 11 to
  // 12.6 ns in others.
  constexpr std::size_t kPlace = 1024;
  alignas(4096) static std::uint8_t block4k[4 * kPlace];
  // The larger of the two sizes, so that the subtraction for rest below cannot wrap around, should
  // the std140 image be the smaller one.
  const std::size_t written = std::max<std::size_t>(block.size, size);
  // The slack counts too, as Repack is given that much room beyond the block. Anything over 1,024
  // bytes would run into the neighbouring place.
  if (size > kPlace || block.size + platform::gl::kRepackSlack > kPlace)
    return {{}, {}, "the buffer does not fit the benchmark's places"};
  std::uint8_t *const source = block4k;
  std::uint8_t *const out = block4k + kPlace;
  std::uint8_t *const copy = block4k + 2 * kPlace;
  std::memset(source, 7, size);
  const std::size_t rest = written - size;
  // Short runs, many of them: a repack takes some 10 ns, and on a busy
  // machine long runs are as likely as not to lose the processor meanwhile,
  // which spread single ratios from 0.1 to 40 over ten runs of 200,000.
  constexpr int kTimes = 20000;
  constexpr int kRepackRepeats = 51;
  const gvbench::SPairedMedians m = gvbench::AlternatingMedians(
      [&] {
        // Without the two barriers the compiler could drop repeats whose result is overwritten
        // unread. The baseline loop has the same pair, so both sides bear the same overhead.
        for (int i = 0; i < kTimes; ++i) {
          platform::gl::Repack(block, source, size, out);
          benchmark::DoNotOptimize(out);
          benchmark::ClobberMemory();
        }
      },
      [&] {
        for (int i = 0; i < kTimes; ++i) {
          std::memcpy(copy, source, size);
          std::memset(copy + size, 0, rest);
          benchmark::DoNotOptimize(copy);
          benchmark::ClobberMemory();
        }
      },
      kRepackRepeats);
  std::printf("repacking %u bytes into %u in %zu runs: %.1f ns, moving the "
              "bytes %.1f ns\n",
              size, block.size, block.runs.size(), m.a / kTimes * 1e9,
              m.b / kTimes * 1e9);
  // Scales the medians of 20,000 repeats down to one: a run of 0.0002 s is reported as 10 ns. The
  // ratio is not affected.
  return gvbench::FigurePair(m, 1.0 / kTimes);
}

// Measured 2.05, 2.25, 2.37, 2.58 and 2.98 (medians of 51; 8.8-17.9 ns
// against 3.8-7.8 ns; five runs, 2026-12-13, release build, load average
// 13-14 on 8 cores), then 3.67 and 3.97 (two runs of tools/bench.sh,
// 2026-12-15): the repack copies the buffer run by run (a float3x3's rows,
// each element of the float array on its own 16 bytes), one short copy
// each, where the baseline moves the bytes in one memcpy and one memset;
// the spread of the five runs shows how much the ratio moves with the
// machine. The higher of the last two plus 30 %.
const bool g_repackTarget =
    gvbench::DeclareFigures("BM_RepackMixedBuffer", "BM_MemcpyMixedBuffer",
                            RepackFigures, 5.2, benchmark::kNanosecond);

} // namespace
