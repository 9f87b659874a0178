// D3D9RenderTest.cpp: Direct3D 9 frames rendered on the OpenGL executor
// and compared with the reference rasteriser in its integer-centre mode;
// the same sequences on the recording executor record no problem.
#include "tests/platform/D3D9TestSupport.h"
#include "tests/platform/support/ImageCompare.h"
#include "tests/platform/support/LitScene.h"

#include "platform/src/d3dx9/ShaderBlob.h"

#include <cmath>
#include <cstring>

namespace d3d9test {
namespace {

namespace pt = platform::testing;
using pt::D3DExecutor;

// Renders small Direct3D 9 scenes on both executors and checks the pixels that come out. A test
// sizes its device with CreateSized, builds shaders and textures, draws into a target and reads it
// back as floats. The recording executor produces no image to compare, so on it the tests mostly
// stop before the pixel checks and their value lies in TearDown, which goes through the recorded
// draws. On the OpenGL executor the pixels are compared with the reference rasteriser or with
// values worked out by hand. The executor has to be selected before the device exists, which SetUp
// takes care of.
constexpr UINT kWidth = 256;
constexpr UINT kHeight = 192;
const float kClear[4] = {0.1f, 0.2f, 0.3f, 1.0f};

// Takes positions that are already in clip space with w at 1, so the tests can place a quad
// exactly and choose its depth directly.
const char kPassVertexShader[] =
    "struct SOut { float4 Position : POSITION0; float2 TexCoord : TEXCOORD0; "
    "};\n"
    "SOut Main(float3 p : POSITION0, float2 t : TEXCOORD0) {\n"
    "  SOut o; o.Position = float4(p, 1); o.TexCoord = t; return o;\n}\n";

// Sampler and texture are separate objects here, but Direct3D 9 binds them as one. The compiled
// blob therefore names such a pair with a plus sign between the two, as the register lookups
// further down do.
const char kSamplePixelShader[] =
    "SamplerState ImageSampler;\nTexture2D<float4> ImageTexture;\n"
    "float4 Main(float2 t : TEXCOORD0) : COLOR0 {\n"
    "  return ImageTexture.Sample(ImageSampler, t);\n}\n";

// With row_major, the four registers hold the rows of the matrix as they lie in memory, and the
// position is multiplied from the left as a row vector. Dropping the keyword would transpose the
// matrix without any error.
const char kLitVertexShader[] =
    "row_major float4x4 ViewProjection;\n"
    "struct SOut { float4 Position : POSITION0; float3 Normal : NORMAL0;\n"
    "  float2 TexCoord : TEXCOORD0; };\n"
    "SOut Main(float3 p : POSITION0, float3 n : NORMAL0, float2 uv : "
    "TEXCOORD0) {\n"
    "  SOut o; o.Position = mul(float4(p, 1), ViewProjection);\n"
    "  o.Normal = n; o.TexCoord = uv; return o;\n}\n";

// Light is the direction in which the light travels, so it is negated before the dot product.
// Ambient is added afterwards, so faces turned away keep that much light. The alpha is fixed at 1.
const char kLitPixelShader[] =
    "float3 Light;\nfloat Ambient;\n"
    "SamplerState CheckerSampler;\nTexture2D<float4> CheckerTexture;\n"
    "float4 Main(float3 n : NORMAL0, float2 uv : TEXCOORD0) : COLOR0 {\n"
    "  float lit = Ambient + max(0, dot(normalize(n), -Light));\n"
    "  return float4(CheckerTexture.Sample(CheckerSampler, uv).rgb * lit, "
    "1);\n}\n";

// Runs on the executor of the parameter.
class D3D9Render : public D3D9Test,
                   public ::testing::WithParamInterface<D3DExecutor> {
protected:
  // Selects the executor after the base set-up and before a test creates its device. The device is
  // left to the tests, because their sizes and formats differ.
  void SetUp() override {
    D3D9Test::SetUp();
    pt::SelectD3DExecutor(GetParam());
  }
  // Goes through both records, that of the Direct3D 9 calls and that of the executor below, and
  // fails the test on any problem found in them. This must come before the base class cleans up,
  // since the records are reached through the device. The recording executor is selected again at
  // the end, so that a later test does not inherit the parameter.
  void TearDown() override {
    if (m_device) {
      EXPECT_EQ(pt::D3D9ExecutorDiagnostics(m_device.Get()),
                std::vector<std::string>{});
      for (const pt::SD3D9Draw &draw : pt::RecordedD3D9Draws(m_device.Get()))
        EXPECT_TRUE(draw.problems.empty() && draw.carriedOut)
            << draw.call << ": " << ::testing::PrintToString(draw.problems);
      for (const pt::SD3D11Draw &draw :
           pt::RecordedD3D9ExecutorDraws(m_device.Get()))
        EXPECT_TRUE(draw.problems.empty())
            << draw.call << ": " << ::testing::PrintToString(draw.problems);
    }
    D3D9Test::TearDown();
    pt::SelectD3DExecutor(D3DExecutor::Recording);
  }
  // Tells whether the executor draws real pixels; without them, the comparisons have nothing to
  // work on.
  bool Gl() const { return GetParam() == D3DExecutor::Gl; }

  // Replaces the window and the device, so the back buffer and the default depth surface get the
  // size asked for. Both records are kept whole, which lets TearDown see every draw and not just
  // those of the last frames. A failed assertion in here leaves only this function, and the caller
  // goes on.
  void CreateSized(UINT width, UINT height) {
    DestroyWindow(m_window);
    m_window = MakeWindow(static_cast<int>(width), static_cast<int>(height));
    ASSERT_TRUE(CreateDevice());
    // Makes sure that the device really runs on the executor of the parameter; a silent fallback
    // would let the OpenGL run pass with no pixels compared.
    ASSERT_EQ(pt::D3D9ExecutorInfo(m_device.Get()).kind, GetParam());
    pt::KeepWholeD3D9Record(true);
    pt::KeepWholeD3D11Record(true);
  }

  // Makes a texture of one level that can be drawn to and sampled afterwards. A failure is
  // reported by EXPECT, since ASSERT cannot be used in a function that returns a value, and the
  // result is then empty.
  Ref<IDirect3DTexture9> Target(UINT width, UINT height, D3DFORMAT format) {
    Ref<IDirect3DTexture9> texture;
    EXPECT_EQ(m_device->CreateTexture(width, height, 1, D3DUSAGE_RENDERTARGET,
                                      format, D3DPOOL_DEFAULT, texture.Out(),
                                      nullptr),
              D3D_OK);
    return texture;
  }
  // Setting the target also resets the viewport to the size of the texture, so nothing needs to
  // set one. The local reference may go at the end, as the device keeps its own to the bound
  // surface.
  void BindTarget(IDirect3DTexture9 *texture) {
    Ref<IDirect3DSurface9> level;
    ASSERT_EQ(texture->GetSurfaceLevel(0, level.Out()), D3D_OK);
    ASSERT_EQ(m_device->SetRenderTarget(0, level.Get()), D3D_OK);
  }
  // Level 0 of an A8R8G8B8 target as RGBA floats.
  std::vector<float> ReadRgba(IDirect3DTexture9 *texture) {
    Ref<IDirect3DSurface9> level;
    texture->GetSurfaceLevel(0, level.Out());
    const std::vector<BYTE> bgra = ReadBack(level.Get(), 4);
    // Red and blue change places, and the bytes become floats from 0 to 1. A byte of 128 gives
    // about 0.502, so comparisons with computed colours need a tolerance of about one step.
    std::vector<float> rgba(bgra.size());
    for (std::size_t i = 0; i < bgra.size(); i += 4) {
      rgba[i] = bgra[i + 2] / 255.0f;
      rgba[i + 1] = bgra[i + 1] / 255.0f;
      rgba[i + 2] = bgra[i] / 255.0f;
      rgba[i + 3] = bgra[i + 3] / 255.0f;
    }
    return rgba;
  }
  // The register of a variable of a compiled blob.
  static UINT Register(const std::vector<DWORD> &code, const char *name) {
    platform::d3dx9::ShaderBlob blob;
    EXPECT_TRUE(platform::d3dx9::ParseShaderBlob(code.data(), code.size() * 4,
                                                 &blob, nullptr));
    // Compares both the variable and the name of each row, so a plain constant, a sampler2D and a
    // joined sampler and texture pair can be looked up in the same way. A missing name fails the
    // test and gives 0, which keeps the caller running on a usable register number.
    for (const auto &row : blob.registers)
      if (row.variable == name || row.name == name)
        return row.index;
    ADD_FAILURE() << "no register for " << name;
    return 0;
  }
  // A ps_3_0 shader compiled from `text`, and in `stage` the register of
  // its sampler.
  Ref<IDirect3DPixelShader9>
  SamplingPixelShader(const char *text, const char *sampler, UINT &stage) {
    const std::vector<DWORD> code = CompileShader9(text, "ps_3_0");
    Ref<IDirect3DPixelShader9> shader;
    EXPECT_EQ(m_device->CreatePixelShader(code.data(), shader.Out()), D3D_OK);
    // The register is read from the same code that made the shader, so the caller binds its
    // texture where this compilation put the sampler.
    stage = Register(code, sampler);
    return shader;
  }
  // Draws the quad of the fixture (TEXCOORD0 over it) with `ps`, without
  // the depth test unless `depth`.
  void DrawQuadWith(IDirect3DPixelShader9 *ps, IDirect3DVertexBuffer9 *quad,
                    bool depth = false) {
    // Set on each call, so a depth pass does not leave its depth test switched on for the colour
    // pass after it.
    m_device->SetRenderState(D3DRS_ZENABLE, depth ? D3DZB_TRUE : D3DZB_FALSE);
    // The vertex shader, declaration and index buffer are made on first use and kept in the
    // fixture's members. Later passes of the same test share them.
    if (!m_vs)
      m_vs = VertexShader(kPassVertexShader);
    if (!m_declaration)
      m_declaration = QuadDeclaration();
    // The corners come in the order top left, top right, bottom left, bottom right. Both
    // triangles, 0-1-2 and 2-1-3, then run clockwise on the screen and survive the default culling
    // of counter-clockwise faces.
    if (!m_indices)
      m_indices = IndexBuffer({0, 1, 2, 2, 1, 3});
    m_device->SetVertexShader(m_vs.Get());
    m_device->SetPixelShader(ps);
    m_device->SetVertexDeclaration(m_declaration.Get());
    m_device->SetStreamSource(0, quad, 0, sizeof(SQuadVertex));
    m_device->SetIndices(m_indices.Get());
    m_device->BeginScene();
    EXPECT_EQ(m_device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2),
              D3D_OK);
    m_device->EndScene();
  }
};

TEST_P(D3D9Render, LitSceneMatchesTheReference) {
  // The window has the size of the target, so the device's own depth surface fits the texture that
  // is drawn to.
  CreateSized(kWidth, kHeight);
  const reftest::SLitScene scene = reftest::MakeLitScene(kWidth, kHeight);
  const std::vector<DWORD> vsCode = CompileShader9(kLitVertexShader, "vs_3_0");
  const std::vector<DWORD> psCode = CompileShader9(kLitPixelShader, "ps_3_0");
  Ref<IDirect3DVertexShader9> vs;
  Ref<IDirect3DPixelShader9> ps;
  ASSERT_EQ(m_device->CreateVertexShader(vsCode.data(), vs.Out()), D3D_OK);
  ASSERT_EQ(m_device->CreatePixelShader(psCode.data(), ps.Out()), D3D_OK);
  // Position, normal and texture coordinate take 12, 12 and 8 bytes, which gives the stride of 32
  // set below and eight floats to a vertex.
  const D3DVERTEXELEMENT9 elements[] = {
      {0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
      {0, 12, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_NORMAL, 0},
      {0, 24, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
      D3DDECL_END()};
  Ref<IDirect3DVertexDeclaration9> declaration;
  ASSERT_EQ(m_device->CreateVertexDeclaration(elements, declaration.Out()),
            D3D_OK);
  Ref<IDirect3DVertexBuffer9> vertices =
      VertexBuffer(scene.mesh.vertices.data(),
                   static_cast<UINT>(scene.mesh.vertices.size() * 4));
  // The indices are narrowed to 16 bits, so the scene's mesh must stay below 65536 vertices.
  std::vector<WORD> indices(scene.mesh.indices.begin(),
                            scene.mesh.indices.end());
  Ref<IDirect3DIndexBuffer9> indexBuffer = IndexBuffer(indices);
  // The checker's RGBA bytes stored as A8R8G8B8's B, G, R, A.
  std::vector<BYTE> bgra(scene.checker.size());
  for (std::size_t i = 0; i < bgra.size(); i += 4) {
    bgra[i] = scene.checker[i + 2];
    bgra[i + 1] = scene.checker[i + 1];
    bgra[i + 2] = scene.checker[i];
    bgra[i + 3] = scene.checker[i + 3];
  }
  Ref<IDirect3DTexture9> checker =
      Texture(64, 64, D3DFMT_A8R8G8B8, bgra, 4, D3DUSAGE_AUTOGENMIPMAP);
  Ref<IDirect3DTexture9> target = Target(kWidth, kHeight, D3DFMT_A8R8G8B8);
  ASSERT_TRUE(vertices && indexBuffer && checker && target);

  BindTarget(target.Get());
  m_device->SetVertexShader(vs.Get());
  m_device->SetPixelShader(ps.Get());
  m_device->SetVertexDeclaration(declaration.Get());
  m_device->SetStreamSource(0, vertices.Get(), 0, 32);
  m_device->SetIndices(indexBuffer.Get());
  // A 4 x 4 matrix takes four registers, starting at the one the compiler assigned.
  m_device->SetVertexShaderConstantF(Register(vsCode, "ViewProjection"),
                                     scene.viewProjection.data(), 4);
  // Constants are set in whole registers of four floats, so the three-part light and the single
  // ambient value are padded with zeros.
  const float light[4] = {scene.light[0], scene.light[1], scene.light[2], 0};
  const float ambient[4] = {scene.ambient, 0, 0, 0};
  m_device->SetPixelShaderConstantF(Register(psCode, "Light"), light, 1);
  m_device->SetPixelShaderConstantF(Register(psCode, "Ambient"), ambient, 1);
  const UINT stage = Register(psCode, "CheckerSampler+CheckerTexture");
  m_device->SetTexture(stage, checker.Get());
  m_device->SetSamplerState(stage, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
  m_device->SetSamplerState(stage, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
  // The texture generates a full chain, but with no mip filter the sampler stays on level 0, so
  // the generated levels have no influence on the image.
  m_device->SetSamplerState(stage, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
  m_device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESS);
  // The clear colour is given in whole bytes, and the reference gets the same bytes divided by
  // 255. Background pixels therefore do not differ by a rounding step.
  const D3DCOLOR clear = D3DCOLOR_ARGB(255, 26, 51, 77);
  ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER,
                            clear, 1.0f, 0),
            D3D_OK);
  ASSERT_EQ(m_device->BeginScene(), D3D_OK);
  // A range gives its first index and its number of indices. The call wants triangles, hence the
  // division by 3, and the vertex count is the number of floats divided by 8.
  for (const auto &[first, count] : scene.ranges)
    EXPECT_EQ(m_device->DrawIndexedPrimitive(
                  D3DPT_TRIANGLELIST, 0, 0,
                  static_cast<UINT>(scene.mesh.vertices.size() / 8), first,
                  count / 3),
              D3D_OK);
  ASSERT_EQ(m_device->EndScene(), D3D_OK);
  m_device->SetTexture(stage, nullptr);
  // The draws have been recorded by now, and TearDown checks them for this executor too.
  if (!Gl())
    return;
  const float clearFloats[4] = {26 / 255.0f, 51 / 255.0f, 77 / 255.0f, 1};
  reftest::CReferenceRasterizer reference(kWidth, kHeight);
  reftest::DrawLitScene(reference, scene, clearFloats, true);
  // The comparison answers with a description of the differences, so an empty string means that
  // the images agree.
  EXPECT_EQ(reftest::CompareWithReference(reference, ReadRgba(target.Get())),
            "");
}

TEST_P(D3D9Render, PixelCentresLieAtIntegerCoordinates) {
  CreateSized(32, 32);
  Ref<IDirect3DTexture9> target = Target(32, 32, D3DFMT_A8R8G8B8);
  // The condition holds for every texture coordinate of the quad, so the result is plain white,
  // while the shader still reads the input it declares.
  Ref<IDirect3DPixelShader9> white =
      PixelShader("float4 Main(float2 t : TEXCOORD0) : COLOR0 {\n"
                  "  return t.x >= -1 ? 1 : 0;\n}\n");
  // Turns a horizontal window position into clip space for a target 32 pixels wide: 16 gives 0,
  // and 10.25 gives -0.359375.
  const auto x = [](float window) { return window / 16.0f - 1.0f; };
  // The first strip runs from 10.25 to 10.75. It contains no whole number, so it must draw
  // nothing, although it would cover column 10 if centres lay at 10.5. The second, from 9.75 to
  // 10.25, contains 10 and must fill that column alone.
  struct Case {
    float left, right;
    bool coversColumn10;
  } cases[] = {{10.25f, 10.75f, false}, {9.75f, 10.25f, true}};
  for (const Case &c : cases) {
    BindTarget(target.Get());
    m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    Ref<IDirect3DVertexBuffer9> quad = Quad(x(c.left), -1, x(c.right), 1);
    DrawQuadWith(white.Get(), quad.Get());
    if (!Gl())
      continue;
    const std::vector<float> image = ReadRgba(target.Get());
    // Looks at row 16, in the middle of the target, where the strip passes from top to bottom. The
    // neighbouring columns are checked as well, so a strip one pixel off would fail.
    for (UINT column = 0; column < 32; ++column)
      EXPECT_EQ(image[(16 * 32 + column) * 4],
                column == 10 && c.coversColumn10 ? 1.0f : 0.0f)
          << c.left << " to " << c.right << ", column " << column;
  }
}

// The presented image holds the back buffer's colours in RGBA order, with
// and without samples; an X8R8G8B8 back buffer shows opaque whatever alpha
// a clear wrote.
TEST_P(D3D9Render, PresentShowsTheBackBufferInRgbaOrder) {
  // The clear writes an alpha of 64 in all three cases. The A8R8G8B8 buffer must show it, while
  // the X8R8G8B8 ones have no alpha to keep and must show 255.
  struct Case {
    D3DFORMAT format;
    D3DMULTISAMPLE_TYPE samples;
    BYTE alpha;
  } cases[] = {{D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, 255},
               {D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 64},
               {D3DFMT_X8R8G8B8, D3DMULTISAMPLE_4_SAMPLES, 255}};
  for (const Case &c : cases) {
    m_d3d = Ref<IDirect3D9>(Direct3DCreate9(D3D_SDK_VERSION));
    ASSERT_TRUE(m_d3d);
    m_parameters = EngineParameters(m_window);
    m_parameters.BackBufferFormat = c.format;
    m_parameters.MultiSampleType = c.samples;
    ASSERT_EQ(m_d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, m_window,
                                  D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                  &m_parameters, m_device.Out()),
              D3D_OK);
    ASSERT_EQ(pt::D3D9ExecutorInfo(m_device.Get()).kind, GetParam());
    // Red, green and blue are all different, so a swapped channel order cannot pass.
    ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET,
                              D3DCOLOR_ARGB(64, 10, 128, 250), 1.0f, 0),
              D3D_OK);
    ASSERT_EQ(m_device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    pt::SD3D11PresentedImage image;
    ASSERT_TRUE(pt::LastD3D9Present(m_device.Get(), &image));
    ASSERT_EQ(image.rgba.size(), std::size_t{640} * 480 * 4);
    const BYTE expected[4] = {10, 128, 250, c.alpha};
    std::size_t wrong = 0;
    // Mismatches are counted rather than reported one by one; a wrong channel order would
    // otherwise print 307200 failures.
    for (std::size_t i = 0; i < image.rgba.size(); i += 4)
      wrong += std::memcmp(&image.rgba[i], expected, 4) != 0;
    EXPECT_EQ(wrong, 0u) << "format " << c.format << ", samples " << c.samples
                         << ": first pixel " << int{image.rgba[0]} << " "
                         << int{image.rgba[1]} << " " << int{image.rgba[2]}
                         << " " << int{image.rgba[3]};
    // Ends this pass's device here, so the next one starts with its own format and sample count.
    ReleaseDevice();
  }
}

TEST_P(D3D9Render, AnIntzShadowMapGivesTheShadowedMask) {
  CreateSized(256, 256);
  Ref<IDirect3DTexture9> shadow;
  ASSERT_EQ(m_device->CreateTexture(256, 256, 1, D3DUSAGE_DEPTHSTENCIL,
                                    D3DFMT_INTZ, D3DPOOL_DEFAULT, shadow.Out(),
                                    nullptr),
            D3D_OK);
  Ref<IDirect3DSurface9> shadowLevel, colour;
  ASSERT_EQ(shadow->GetSurfaceLevel(0, shadowLevel.Out()), D3D_OK);
  // A colour target is bound during the depth pass too, because target 0 cannot be empty. It has
  // the size of the shadow map.
  ASSERT_EQ(m_device->CreateRenderTarget(256, 256, D3DFMT_A8R8G8B8,
                                         D3DMULTISAMPLE_NONE, 0, FALSE,
                                         colour.Out(), nullptr),
            D3D_OK);
  // Depth-only pass: an occluder at depth 0.3 over the window rectangle
  // (63.5, 63.5) to (191.5, 191.5), seen by an orthographic light.
  ASSERT_EQ(m_device->SetRenderTarget(0, colour.Get()), D3D_OK);
  ASSERT_EQ(m_device->SetDepthStencilSurface(shadowLevel.Get()), D3D_OK);
  // Everything the occluder leaves uncovered stays at depth 1, which the second pass reads as lit.
  ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3D_OK);
  m_device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
  // Keeps the depth pass from touching the colour target. It has to be set back before the second
  // pass, or the mask would never be written.
  m_device->SetRenderState(D3DRS_COLORWRITEENABLE, 0);
  Ref<IDirect3DPixelShader9> black =
      PixelShader("float4 Main(float2 t : TEXCOORD0) : COLOR0 {\n"
                  "  return t.x >= -1 ? 0 : 1;\n}\n");
  // Maps window positions from 0 to 256 to clip space from -1 to 1. For the vertical direction the
  // result is negated, since clip space points up and window rows count down.
  const auto n = [](float window) { return window / 128.0f - 1.0f; };
  {
    // The edges lie halfway between whole pixel centres, so coverage does not depend on a tie:
    // centres 64 to 191 fall inside in both directions.
    const SQuadVertex occluder[4] = {{n(63.5f), -n(63.5f), 0.3f, 0, 0},
                                     {n(191.5f), -n(63.5f), 0.3f, 1, 0},
                                     {n(63.5f), -n(191.5f), 0.3f, 0, 1},
                                     {n(191.5f), -n(191.5f), 0.3f, 1, 1}};
    Ref<IDirect3DVertexBuffer9> quad = VertexBuffer(occluder, sizeof occluder);
    DrawQuadWith(black.Get(), quad.Get(), true);
  }
  // Receiver pass at depth 0.5: point-sample the map at the pixel's texel
  // and compare in the shader.
  Ref<IDirect3DTexture9> out = Target(256, 256, D3DFMT_A8R8G8B8);
  BindTarget(out.Get());
  // The shadow map must stop being the depth surface before it is sampled, because one resource
  // cannot be written as depth and read as a texture in the same draw.
  m_device->SetDepthStencilSurface(nullptr);
  m_device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
  m_device->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
  UINT stage = 0;
  // With centres at whole coordinates, pixel x gets the coordinate x / 256, which lies on the edge
  // between two texels. Half a texel is added to reach the middle: pixel 64 samples at 64.5 / 256
  // and hits texel 64. The shader also requires green and alpha to repeat the depth found in red,
  // so a map that filled red alone would come out lit.
  Ref<IDirect3DPixelShader9> compare = SamplingPixelShader(
      "SamplerState ShadowSampler;\nTexture2D<float4> ShadowTexture;\n"
      "float4 Main(float2 t : TEXCOORD0) : COLOR0 {\n"
      "  float4 d = ShadowTexture.Sample(ShadowSampler, t + 0.5 / 256);\n"
      "  return (d.r < 0.5 && d.g == d.r && d.a == d.r) ? 0 : 1;\n}\n",
      "ShadowSampler+ShadowTexture", stage);
  ASSERT_TRUE(compare);
  m_device->SetTexture(stage, shadow.Get());
  m_device->SetSamplerState(stage, D3DSAMP_MINFILTER, D3DTEXF_POINT);
  m_device->SetSamplerState(stage, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
  m_device->SetSamplerState(stage, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
  m_device->SetSamplerState(stage, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
  Ref<IDirect3DVertexBuffer9> screen = Quad();
  DrawQuadWith(compare.Get(), screen.Get());
  m_device->SetTexture(stage, nullptr);
  if (!Gl())
    return;
  const std::vector<float> image = ReadRgba(out.Get());
  unsigned wrong = 0;
  for (UINT y = 0; y < 256; ++y)
    for (UINT x = 0; x < 256; ++x) {
      // The stored depth of 0.3 is below the receiver's 0.5 just where the occluder was drawn, so
      // the black square covers pixels 64 to 191 both ways.
      const bool shadowed = x >= 64 && x < 192 && y >= 64 && y < 192;
      // The mask holds only 0 and 1, which survive the 8-bit target unchanged, so an exact
      // comparison is right here.
      if (image[(y * 256 + x) * 4] != (shadowed ? 0.0f : 1.0f))
        ++wrong;
    }
  EXPECT_EQ(wrong, 0u);
}

// A depth-only quad before the near plane over the whole map, then every
// texel compared with 0.5: with clipping the quad is clipped away and the
// cleared depth 1 stays; without it the quad is drawn, its depth clamped
// to 0.
TEST_P(D3D9Render, WithoutClippingDepthBeforeTheNearPlaneIsClamped) {
  CreateSized(64, 64);
  UINT stage = 0;
  Ref<IDirect3DPixelShader9> compare = SamplingPixelShader(
      "SamplerState DepthSampler;\nTexture2D<float4> DepthTexture;\n"
      "float4 Main(float2 t : TEXCOORD0) : COLOR0 {\n"
      "  return DepthTexture.Sample(DepthSampler, t + 0.5 / 64).r < 0.5 ? 0 "
      ": 1;\n}\n",
      "DepthSampler+DepthTexture", stage);
  ASSERT_TRUE(compare);
  Ref<IDirect3DPixelShader9> black =
      PixelShader("float4 Main(float2 t : TEXCOORD0) : COLOR0 {\n"
                  "  return t.x >= -1 ? 0 : 1;\n}\n");
  // With w at 1, the z of -0.5 lies in front of the near plane, which Direct3D puts at 0.
  const SQuadVertex nearQuad[4] = {{-1, 1, -0.5f, 0, 0},
                                   {1, 1, -0.5f, 1, 0},
                                   {-1, -1, -0.5f, 0, 1},
                                   {1, -1, -0.5f, 1, 1}};
  Ref<IDirect3DVertexBuffer9> quad = VertexBuffer(nearQuad, sizeof nearQuad);
  Ref<IDirect3DVertexBuffer9> screen = Quad();
  Ref<IDirect3DSurface9> colour;
  ASSERT_EQ(m_device->CreateRenderTarget(64, 64, D3DFMT_A8R8G8B8,
                                         D3DMULTISAMPLE_NONE, 0, FALSE,
                                         colour.Out(), nullptr),
            D3D_OK);
  // Made once, so that nothing bound is released between the passes.
  Ref<IDirect3DTexture9> depth, out = Target(64, 64, D3DFMT_A8R8G8B8);
  ASSERT_EQ(m_device->CreateTexture(64, 64, 1, D3DUSAGE_DEPTHSTENCIL,
                                    D3DFMT_INTZ, D3DPOOL_DEFAULT, depth.Out(),
                                    nullptr),
            D3D_OK);
  Ref<IDirect3DSurface9> depthLevel;
  ASSERT_EQ(depth->GetSurfaceLevel(0, depthLevel.Out()), D3D_OK);
  // Pairs the clipping state with the expected mask. Clipped, the map keeps its cleared 1, which
  // is not below 0.5 and gives 1. Unclipped, the depth is clamped to 0 and gives 0.
  for (const auto &[clipping, expected] :
       {std::pair{TRUE, 1.0f}, std::pair{FALSE, 0.0f}}) {
    SCOPED_TRACE(clipping ? "clipping" : "no clipping");
    ASSERT_EQ(m_device->SetRenderTarget(0, colour.Get()), D3D_OK);
    ASSERT_EQ(m_device->SetDepthStencilSurface(depthLevel.Get()), D3D_OK);
    // The map is reused, so it is cleared in each pass; depth left over from an earlier one would
    // spoil the result.
    ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0),
              D3D_OK);
    m_device->SetRenderState(D3DRS_CLIPPING, clipping);
    DrawQuadWith(black.Get(), quad.Get(), true);
    // Restored at once, so that the state under test applies to the depth pass only and the
    // full-screen pass runs as usual.
    m_device->SetRenderState(D3DRS_CLIPPING, TRUE);

    BindTarget(out.Get());
    m_device->SetDepthStencilSurface(nullptr);
    m_device->SetTexture(stage, depth.Get());
    m_device->SetSamplerState(stage, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    m_device->SetSamplerState(stage, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    DrawQuadWith(compare.Get(), screen.Get());
    // The next pass binds the same texture as its depth surface, so it must not remain bound for
    // sampling.
    m_device->SetTexture(stage, nullptr);
    if (!Gl())
      continue;
    const std::vector<float> image = ReadRgba(out.Get());
    unsigned wrong = 0;
    for (std::size_t i = 0; i < image.size(); i += 4)
      wrong += image[i] != expected;
    EXPECT_EQ(wrong, 0u);
  }
}

// A depth ramp from 0.2 at the left edge to 0.8 at the right one, stored
// in an INTZ texture and read back through each way a ps_3_0 shader
// samples: every way gives the stored depth, in every channel, the same
// as Texture2D.Sample.
TEST_P(D3D9Render, AnIntzTextureReadsItsDepthThroughEverySampler) {
  constexpr UINT kSide = 64;
  CreateSized(kSide, kSide);
  // The first case pairs a separate sampler and texture, so its register is found under the joined
  // name. The other two use a sampler2D, which is found under its own name. The order matters,
  // since the first case supplies the image the others are compared with.
  struct Case {
    const char *name;
    const char *text;
    const char *sampler;
  } cases[] = {
      {"Texture2D.Sample",
       "SamplerState DepthSampler;\nTexture2D<float4> DepthTexture;\n"
       "float4 Main(float2 t : TEXCOORD0) : COLOR0 {\n"
       "  return DepthTexture.Sample(DepthSampler, t + 0.5 / 64);\n}\n",
       "DepthSampler+DepthTexture"},
      {"tex2D",
       "sampler2D Depth;\nfloat4 Main(float2 t : TEXCOORD0) : COLOR0 {\n"
       "  return tex2D(Depth, t + 0.5 / 64);\n}\n",
       "Depth"},
      {"tex2Dlod",
       "sampler2D Depth;\nfloat4 Main(float2 t : TEXCOORD0) : COLOR0 {\n"
       "  return tex2Dlod(Depth, float4(t + 0.5 / 64, 0, 0));\n}\n",
       "Depth"},
  };
  Ref<IDirect3DTexture9> depth;
  ASSERT_EQ(m_device->CreateTexture(kSide, kSide, 1, D3DUSAGE_DEPTHSTENCIL,
                                    D3DFMT_INTZ, D3DPOOL_DEFAULT, depth.Out(),
                                    nullptr),
            D3D_OK);
  Ref<IDirect3DSurface9> depthLevel, colour;
  ASSERT_EQ(depth->GetSurfaceLevel(0, depthLevel.Out()), D3D_OK);
  ASSERT_EQ(m_device->CreateRenderTarget(kSide, kSide, D3DFMT_A8R8G8B8,
                                         D3DMULTISAMPLE_NONE, 0, FALSE,
                                         colour.Out(), nullptr),
            D3D_OK);
  ASSERT_EQ(m_device->SetRenderTarget(0, colour.Get()), D3D_OK);
  ASSERT_EQ(m_device->SetDepthStencilSurface(depthLevel.Get()), D3D_OK);
  ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3D_OK);
  // Lets the ramp be written whatever the map holds already. The comparison is put back to
  // LESSEQUAL after the draw.
  m_device->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
  // Depth depends on the horizontal position alone, and with w at 1 it is interpolated in a
  // straight line across the screen.
  const SQuadVertex ramp[4] = {{-1, 1, 0.2f, 0, 0},
                               {1, 1, 0.8f, 1, 0},
                               {-1, -1, 0.2f, 0, 1},
                               {1, -1, 0.8f, 1, 1}};
  Ref<IDirect3DVertexBuffer9> rampQuad = VertexBuffer(ramp, sizeof ramp);
  Ref<IDirect3DPixelShader9> black =
      PixelShader("float4 Main(float2 t : TEXCOORD0) : COLOR0 {\n"
                  "  return t.x >= -1 ? 0 : 1;\n}\n");
  DrawQuadWith(black.Get(), rampQuad.Get(), true);
  m_device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
  m_device->SetDepthStencilSurface(nullptr);

  // A target with a 32-bit float in each channel keeps the depth far more finely than the
  // tolerance of 0.0001. In an 8-bit target the steps of 1 / 255 would hide such errors.
  Ref<IDirect3DTexture9> out = Target(kSide, kSide, D3DFMT_A32B32G32R32F);
  Ref<IDirect3DVertexBuffer9> screen = Quad();
  std::vector<float> sampled; // the first case's image
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    UINT stage = 0;
    Ref<IDirect3DPixelShader9> read =
        SamplingPixelShader(c.text, c.sampler, stage);
    ASSERT_TRUE(read);
    BindTarget(out.Get());
    m_device->SetTexture(stage, depth.Get());
    m_device->SetSamplerState(stage, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    m_device->SetSamplerState(stage, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    m_device->SetSamplerState(stage, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    m_device->SetSamplerState(stage, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    DrawQuadWith(read.Get(), screen.Get());
    m_device->SetTexture(stage, nullptr);
    if (!Gl())
      continue;
    Ref<IDirect3DSurface9> level;
    ASSERT_EQ(out->GetSurfaceLevel(0, level.Out()), D3D_OK);
    // Four floats make 16 bytes to a pixel, and the bytes are copied straight into floats because
    // this format already lies in R, G, B, A order.
    const std::vector<BYTE> bytes = ReadBack(level.Get(), 16);
    std::vector<float> image(bytes.size() / 4);
    std::memcpy(image.data(), bytes.data(), bytes.size());
    ASSERT_EQ(image.size(), std::size_t{kSide} * kSide * 4);
    // The first case is compared with itself here, so for it only the computed ramp decides; the
    // later ones must also match it bit for bit.
    if (sampled.empty())
      sampled = image;
    unsigned wrong = 0;
    for (UINT y = 0; y < kSide; ++y)
      for (UINT x = 0; x < kSide; ++x) {
        // Pixel centres on integers: column x lies at x / 32 - 1.
        const float expected = 0.5f + 0.3f * (float(x) / 32.0f - 1.0f);
        // The ramp gives 0.2 at column 0, 0.5 at column 32 and 0.790625 at column 63. It never
        // reaches 0.8, because the right edge lies at coordinate 64, one past the last pixel.
        const float *p = &image[(y * kSide + x) * 4];
        const float *s = &sampled[(y * kSide + x) * 4];
        for (int k = 0; k < 4; ++k)
          if (std::fabs(p[k] - expected) > 1e-4f || p[k] != s[k]) {
            // Prints the first four mismatches of a case and just counts the others, so a broken
            // sampler does not flood the log.
            if (++wrong <= 4)
              ADD_FAILURE() << "pixel (" << x << ", " << y << ") channel " << k
                            << ": " << p[k] << ", expected " << expected
                            << " as Texture2D.Sample reads " << s[k];
          }
      }
    EXPECT_EQ(wrong, 0u);
  }
}

TEST_P(D3D9Render, LuminanceAndMissingChannelsReadAsDirect3D9Reads) {
  CreateSized(8, 8);
  Ref<IDirect3DPixelShader9> sample = PixelShader(kSamplePixelShader);
  Ref<IDirect3DVertexBuffer9> quad = Quad();
  Ref<IDirect3DTexture9> target = Target(8, 8, D3DFMT_A8R8G8B8);
  float half = 0.5f;
  std::vector<BYTE> r32f(4 * 4 * 4);
  // Fills the 16 texels with the bytes of 0.5; the format stores one float to a texel.
  for (std::size_t i = 0; i < r32f.size(); i += 4)
    std::memcpy(&r32f[i], &half, 4);
  // An L8 texel repeats its value in red, green and blue and has an alpha of 1. An R32F texel
  // supplies red alone, and the channels it lacks read as 1, not as 0.
  struct Case {
    D3DFORMAT format;
    std::vector<BYTE> texels;
    UINT bytes;
    float expected[4];
  } cases[] = {
      {D3DFMT_L8,
       std::vector<BYTE>(16, 64),
       1,
       {64 / 255.f, 64 / 255.f, 64 / 255.f, 1}},
      {D3DFMT_R32F, r32f, 4, {0.5f, 1, 1, 1}},
  };
  for (const Case &c : cases) {
    Ref<IDirect3DTexture9> texture = Texture(4, 4, c.format, c.texels, c.bytes);
    ASSERT_TRUE(texture);
    BindTarget(target.Get());
    m_device->SetTexture(0, texture.Get());
    DrawQuadWith(sample.Get(), quad.Get());
    m_device->SetTexture(0, nullptr);
    if (!Gl())
      continue;
    const std::vector<float> image = ReadRgba(target.Get());
    // The texture has one value throughout, so a single pixel near the middle, (4, 4), is enough.
    // The tolerance is one step of the 8-bit target.
    for (int i = 0; i < 4; ++i)
      EXPECT_NEAR(image[(4 * 8 + 4) * 4 + i], c.expected[i], 1.0 / 255)
          << "format " << c.format << " channel " << i << ": "
          << image[(4 * 8 + 4) * 4] << " " << image[(4 * 8 + 4) * 4 + 1] << " "
          << image[(4 * 8 + 4) * 4 + 2] << " " << image[(4 * 8 + 4) * 4 + 3];
  }
}

TEST_P(D3D9Render, SrgbWritesAndReadsRoundTrip) {
  CreateSized(8, 8);
  Ref<IDirect3DVertexBuffer9> quad = Quad();
  Ref<IDirect3DTexture9> encoded = Target(8, 8, D3DFMT_A8R8G8B8);
  Ref<IDirect3DTexture9> decoded = Target(8, 8, D3DFMT_A8R8G8B8);
  Ref<IDirect3DPixelShader9> grey =
      PixelShader("float4 Main(float2 t : TEXCOORD0) : COLOR0 {\n"
                  "  return t.x >= -1 ? 0.5 : 0;\n}\n");
  BindTarget(encoded.Get());
  // The target then stores the encoded form of what the shader returns, so the stored bytes differ
  // from the shader's 0.5.
  m_device->SetRenderState(D3DRS_SRGBWRITEENABLE, TRUE);
  DrawQuadWith(grey.Get(), quad.Get());
  // Must be off before the second pass. Otherwise the decoded value would be encoded again on its
  // way into the second target, and the round trip would show nothing.
  m_device->SetRenderState(D3DRS_SRGBWRITEENABLE, FALSE);
  BindTarget(decoded.Get());
  Ref<IDirect3DPixelShader9> sample = PixelShader(kSamplePixelShader);
  m_device->SetTexture(0, encoded.Get());
  // The sampler now undoes the encoding as it reads, so the shader gets linear values back.
  m_device->SetSamplerState(0, D3DSAMP_SRGBTEXTURE, TRUE);
  DrawQuadWith(sample.Get(), quad.Get());
  m_device->SetTexture(0, nullptr);
  if (!Gl())
    return;
  const std::vector<float> stored = ReadRgba(encoded.Get());
  // The sRGB curve gives 1.055 * 0.5 ^ (1 / 2.4) - 0.055, about 0.735, which is 187.5 of 255. Had
  // the encoding not taken place, the byte would be near 128.
  EXPECT_NEAR(stored[0] * 255, 188, 1) << "0.5 encoded as sRGB";
  const std::vector<float> image = ReadRgba(decoded.Get());
  EXPECT_NEAR(image[0], 0.5, 1.0 / 255);
  // The shader returns 0.5 in alpha too. Alpha takes no part in the sRGB conversion, so it passes
  // both steps as it is.
  EXPECT_NEAR(image[3], 0.5, 1.0 / 255);
}

// Runs each test of the suite once on either executor, the recording one first.
INSTANTIATE_TEST_SUITE_P(Executors, D3D9Render,
                         ::testing::Values(D3DExecutor::Recording,
                                           D3DExecutor::Gl),
                         [](const auto &info) {
                           // Gives the instances readable names, such as
                           // SrgbWritesAndReadsRoundTrip/Gl, in place of the parameter's index, so
                           // one executor can be picked with a test filter.
                           return info.param == D3DExecutor::Gl
                                      ? std::string("Gl")
                                      : std::string("Recording");
                         });

} // namespace
} // namespace d3d9test
