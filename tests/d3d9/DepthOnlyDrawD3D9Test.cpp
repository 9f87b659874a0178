// DepthOnlyDrawD3D9Test.cpp: a depth-only pass of the Direct3D 9 device
// context on the OpenGL executor: bound after the smaller back buffer, a
// quad over the whole clip space writes depth into every texel of the
// larger depth target.
#include "tests/d3d9/D3D9DeviceFixture.h"

#include "d3d9/TextureFactoryContextD3D9.h"

#include "foundation/ImageData.h"
#include "render/ComReference.h"

#include "tests/platform/support/ImageCompare.h"

#include <d3dx9.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace pt = platform::testing;

// Draws quads through the Direct3D 9 device context on the OpenGL executor and compares the pixels
// read back with images computed here. Both tests run a depth-only pass with an empty colour list,
// then a pass into a colour texture that makes the depth visible. The fixture selects the executor
// before it adds the device, and BindVertexStage has to run before DrawQuad, which sets only the
// vertex buffer and the pixel shader. Render states stay on the device between draws, so each pass
// sets those it changes.
constexpr std::uint32_t kSide = 1024;

// Five floats without padding, 20 bytes in all. The vertex declaration relies on the position at
// byte 0 and the texture coordinate at byte 12, and DrawQuad passes the size as the stride.
struct SVertex {
  float X, Y, Z;
  float U, V;
};

// Positions pass through with w = 1, so the x, y and z of a vertex are already its normalised
// device coordinates and z is the depth that gets written.
const char kVertexShader[] =
    "struct SOut { float4 Position : POSITION0; float2 TexCoord : TEXCOORD0; "
    "};\n"
    "SOut Main(float3 p : POSITION0, float2 t : TEXCOORD0) {\n"
    "  SOut o; o.Position = float4(p, 1); o.TexCoord = t; return o;\n}\n";

// A pixel shader of one colour (its texture coordinate read, as every
// stage of the engine reads its inputs).
std::string SolidPixelShader(const char *colour) {
  // The condition holds for every quad drawn here, as the lowest coordinate is -0.25, so the
  // result is the given colour. It is there to make the shader use its input.
  return std::string("float4 Main(float2 t : TEXCOORD0) : COLOR0 {\n"
                     "  return t.x >= -1 ? float4(") +
         colour + ") : 0;\n}\n";
}

// Compiles the entry point Main for the given profile. A compile error is recorded as a test
// failure that does not stop the test, and the words come back empty if there is no code.
std::vector<DWORD> Compile(const std::string &text, const char *profile) {
  ID3DXBuffer *code = nullptr;
  ID3DXBuffer *errors = nullptr;
  const HRESULT hr =
      D3DXCompileShader(text.data(), static_cast<UINT>(text.size()), nullptr,
                        nullptr, "Main", profile, 0, &code, &errors, nullptr);
  std::vector<DWORD> words;
  if (code) {
    // Rounds the byte count up to whole words, so the copy below fits: 8 bytes give 2 words, 9
    // would give 3.
    words.resize((code->GetBufferSize() + 3) / 4);
    std::memcpy(words.data(), code->GetBufferPointer(), code->GetBufferSize());
    code->Release();
  }
  if (FAILED(hr))
    ADD_FAILURE() << profile << ": "
                  << (errors ? static_cast<const char *>(
                                   errors->GetBufferPointer())
                             : "");
  // Released only after the message above has been read from the buffer.
  if (errors)
    errors->Release();
  return words;
}

class DepthOnlyDrawD3D9 : public d3d9test::D3D9DeviceTest {
protected:
  void SetUp() override {
    D3D9DeviceTest::SetUp();
    // The executor in use is remembered so that TearDown can put it back for tests that follow in
    // the same process. The new one is selected before the device is added, and the last check
    // confirms that the device really runs on it.
    m_previous = pt::SelectedD3DExecutor();
    pt::SelectD3DExecutor(pt::D3DExecutor::Gl);
    AddDevice();
    ASSERT_NE(Device(), nullptr);
    ASSERT_EQ(pt::D3D9ExecutorInfo(Device()).kind, pt::D3DExecutor::Gl);
  }
  // The shaders, declarations and textures held by the test are released first, because the base
  // TearDown expects no live Direct3D 9 object. The executor is restored once the device is gone.
  void TearDown() override {
    m_vertexShader.Reset();
    m_declaration.Reset();
    m_kept.clear();
    D3D9DeviceTest::TearDown();
    pt::SelectD3DExecutor(m_previous);
  }

  // The vertex shader and declaration of SVertex, set on the device.
  void BindVertexStage() {
    const std::vector<DWORD> code = Compile(kVertexShader, "vs_3_0");
    // A failed assertion leaves only this function, which is why callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE.
    ASSERT_EQ(Device()->CreateVertexShader(code.data(), m_vertexShader.Out()),
              D3D_OK);
    // The offsets follow SVertex: three floats for the position, then the texture coordinate at 3
    // * 4 = 12. A change to the struct has to be made here too.
    const D3DVERTEXELEMENT9 elements[] = {
        {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION,
         0},
        {0, 12, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT,
         D3DDECLUSAGE_TEXCOORD, 0},
        D3DDECL_END()};
    ASSERT_EQ(Device()->CreateVertexDeclaration(elements, m_declaration.Out()),
              D3D_OK);
    Device()->SetVertexShader(m_vertexShader.Get());
    Device()->SetVertexDeclaration(m_declaration.Get());
  }

  // Draws two triangles from x = left to right over y in [-1, 1] at depth
  // z, texture coordinates 0 to 1 over NDC [-1, 1]², with the pixel shader.
  void DrawQuad(float z, const std::string &pixelShader, float left = -1,
                float right = 1) {
    // Maps x from [-1, 1] to [0, 1], so a part of the full quad keeps the coordinates it would
    // have there. For left = -1.5 u0 is -0.25, and for right = 127.5 / 128 - 1 u1 is about 0.498.
    const float u0 = (left + 1) / 2, u1 = (right + 1) / 2;
    // The top edge, y = 1, has v = 0, because texture rows run downwards while y runs up.
    const SVertex vertices[6] = {{left, 1, z, u0, 0},  {right, 1, z, u1, 0},
                                 {left, -1, z, u0, 1}, {left, -1, z, u0, 1},
                                 {right, 1, z, u1, 0}, {right, -1, z, u1, 1}};
    CComReference<IDirect3DVertexBuffer9> buffer;
    ASSERT_EQ(Device()->CreateVertexBuffer(sizeof vertices, D3DUSAGE_WRITEONLY,
                                           0, D3DPOOL_DEFAULT, buffer.Out(),
                                           nullptr),
              D3D_OK);
    void *data = nullptr;
    ASSERT_EQ(buffer->Lock(0, sizeof vertices, &data, 0), D3D_OK);
    std::memcpy(data, vertices, sizeof vertices);
    buffer->Unlock();
    const std::vector<DWORD> code = Compile(pixelShader, "ps_3_0");
    CComReference<IDirect3DPixelShader9> pixel;
    ASSERT_EQ(Device()->CreatePixelShader(code.data(), pixel.Out()), D3D_OK);
    Device()->SetPixelShader(pixel.Get());
    Device()->SetStreamSource(0, buffer.Get(), 0, sizeof(SVertex));
    CDeviceContextD3D9 &context = *DeviceContext();
    ASSERT_TRUE(context.BeginScene());
    // The 2 and the 6 are the triangles and vertices of the array above and have to change with
    // it.
    context.DrawTriangleList(nullptr, 0, 2, 0, 6);
    ASSERT_TRUE(context.EndScene());
    // The device holds references to what is bound. Unbinding lets the buffer and the pixel shader
    // go when the local references end.
    Device()->SetStreamSource(0, nullptr, 0, 0);
    Device()->SetPixelShader(nullptr);
  }

  // Takes ownership and returns a plain pointer that stays valid until TearDown clears the list.
  // Growth of the vector moves only the owning pointers, not the textures.
  d3d9test::CTestTexture9 *Keep(std::unique_ptr<d3d9test::CTestTexture9> t) {
    m_kept.push_back(std::move(t));
    return m_kept.back().get();
  }

  pt::D3DExecutor m_previous = pt::D3DExecutor::Recording;
  CComReference<IDirect3DVertexShader9> m_vertexShader;
  CComReference<IDirect3DVertexDeclaration9> m_declaration;
  std::vector<std::unique_ptr<d3d9test::CTestTexture9>> m_kept;
};

// The depth-only pass writes 0.25 everywhere. A check pass with the depth
// test and no depth writes then draws red at 0.75, which fails wherever
// depth was written, and green at 0.1, which passes everywhere: a texel the
// depth-only pass missed would be red.
TEST_F(DepthOnlyDrawD3D9, AQuadOverClipSpaceWritesEveryDepthTexel) {
  CDeviceContextD3D9 &context = *DeviceContext();
  d3d9test::CTestTexture9 *depth =
      Keep(d3d9test::CTestTexture9::Depth(Device(), {kSide, kSide}));
  d3d9test::CTestTexture9 *color =
      Keep(d3d9test::CTestTexture9::Color(Device(), {kSide, kSide}));
  ASSERT_NE(depth->DepthStencilSurface, nullptr);
  ASSERT_NE(color->Texture, nullptr);
  ASSERT_NO_FATAL_FAILURE(BindVertexStage());
  Device()->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  Device()->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
  Device()->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESS);

  // Null arguments first put the device on its back buffer, 640 x 480, so the change to the larger
  // depth target really happens within the test.
  ASSERT_TRUE(context.SetRenderTargets(nullptr, nullptr));
  // An empty list is not the same as a null one: it asks for the given depth target with no colour
  // target.
  std::vector<C2DTextureContextData *> none;
  ASSERT_TRUE(context.SetRenderTargets(&none, depth));
  // Clears to the far value, so that a quad at 0.25 passes the LESS test. The clear acts on the
  // bound depth target and so has to follow SetRenderTargets.
  ASSERT_EQ(Device()->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3D_OK);
  Device()->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
  Device()->SetRenderState(D3DRS_COLORWRITEENABLE, 0);
  ASSERT_NO_FATAL_FAILURE(DrawQuad(0.25f, SolidPixelShader("0, 0, 1, 1")));

  std::vector<C2DTextureContextData *> check = {color};
  // The same depth target is bound again, now with a colour target, and is not cleared, so the
  // depth of the first pass is still there.
  ASSERT_TRUE(context.SetRenderTargets(&check, depth));
  ASSERT_TRUE(context.FillRenderTarget(0, 0xFF000000u));
  Device()->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
  // Without depth writes the check draws leave the stored depth as the first pass made it.
  Device()->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
  ASSERT_NO_FATAL_FAILURE(DrawQuad(0.75f, SolidPixelShader("1, 0, 0, 1")));
  ASSERT_NO_FATAL_FAILURE(DrawQuad(0.1f, SolidPixelShader("0, 1, 0, 1")));

  CImageData image;
  ASSERT_TRUE(context.ReadBack(image, color));
  ASSERT_EQ(image.Size.Width, kSide);
  ASSERT_EQ(image.Size.Height, kSide);
  ASSERT_EQ(image.Format.ToWord(), 0x0403u);
  const std::size_t texels = std::size_t{kSide} * kSide;
  std::vector<float> actual(texels * 4);
  for (std::size_t i = 0; i < actual.size(); ++i)
    actual[i] = image.Pixels[i] / 255.0f;
  // The vector starts at zero, so only green and alpha need setting for opaque green.
  std::vector<float> expected(texels * 4);
  for (std::size_t i = 0; i < texels; ++i) {
    expected[4 * i + 1] = 1.0f;
    expected[4 * i + 3] = 1.0f;
  }
  reftest::SCompareOptions options;
  options.prefix = "depth-only-";
  EXPECT_EQ(
      reftest::CompareImages(kSide, kSide, expected, actual, nullptr, options),
      "");
  EXPECT_TRUE(pt::D3D9ExecutorDiagnostics(Device()).empty());
}

// The shadow-map path of Direct3D 9: a readable depth texture from the 2D
// texture factory is the depth target of a depth-only pass over the left
// half, then a pixel shader samples it: texels nearer than 0.5 are green,
// the untouched ones (1.0) red.
TEST_F(DepthOnlyDrawD3D9, AReadableDepthTextureIsSampledAfterTheDepthPass) {
  // The pixel shader text below repeats this size as the literal 256 in its texel offset, so the
  // two have to change together.
  constexpr std::uint32_t kMap = 256;
  CDeviceContextD3D9 &context = *DeviceContext();
  auto *factory = apptest::ContextAs<C2DTextureFactoryContextD3D9>(
      FindChild(m_device, "_2DTextureFactory"));
  ASSERT_NE(factory, nullptr);
  // The texture data is owned by the test body and destroyed when it ends, before TearDown runs.
  // It therefore has to be unbound from the device by then.
  std::unique_ptr<C2DTextureContextData> shadow(factory->CreateDepthTextureData(
      CTexelType::DepthStencil(ORVDST_D24_UNORM_S8_DEPTH), {kMap, kMap}, 1,
      false, true));
  auto *depth = dynamic_cast<C2DTextureContextDataD3D9 *>(shadow.get());
  ASSERT_NE(depth, nullptr);
  ASSERT_NE(depth->Texture, nullptr);
  d3d9test::CTestTexture9 *color =
      Keep(d3d9test::CTestTexture9::Color(Device(), {kMap, kMap}));
  ASSERT_NO_FATAL_FAILURE(BindVertexStage());
  Device()->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  Device()->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
  Device()->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESS);

  std::vector<C2DTextureContextData *> none;
  ASSERT_TRUE(context.SetRenderTargets(&none, depth));
  ASSERT_EQ(Device()->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3D_OK);
  Device()->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
  Device()->SetRenderState(D3DRS_COLORWRITEENABLE, 0);
  // Window x 127.5 ends the left half between columns 127 and 128.
  ASSERT_NO_FATAL_FAILURE(DrawQuad(0.25f, SolidPixelShader("0, 0, 1, 1"), -1.5f,
                                   127.5f / 128.0f - 1.0f));

  std::vector<C2DTextureContextData *> check = {color};
  // The null depth argument takes the shadow map off as depth target before the shader samples it.
  // The depth test is then switched off as well.
  ASSERT_TRUE(context.SetRenderTargets(&check, nullptr));
  Device()->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
  Device()->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
  // Every pixel sampler, whichever the compiler gave the shadow map.
  for (DWORD stage = 0; stage < 16; ++stage) {
    Device()->SetTexture(stage, depth->Texture);
    Device()->SetSamplerState(stage, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    Device()->SetSamplerState(stage, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    Device()->SetSamplerState(stage, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
    Device()->SetSamplerState(stage, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    Device()->SetSamplerState(stage, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
  }
  // Direct3D 9 puts pixel centres at whole window coordinates, so pixel 0 gets t = 0, the edge of
  // texel 0. The added 0.5 / 256 moves the sample to the texel's centre, and each pixel reads its
  // own texel. A stored 0.25 then gives green and the cleared 1.0 red.
  ASSERT_NO_FATAL_FAILURE(DrawQuad(
      0.5f,
      "SamplerState ShadowSampler;\nTexture2D<float4> ShadowTexture;\n"
      "float4 Main(float2 t : TEXCOORD0) : COLOR0 {\n"
      "  float d = ShadowTexture.Sample(ShadowSampler, t + 0.5 / 256).r;\n"
      "  return d < 0.5 ? float4(0, 1, 0, 1) : float4(1, 0, 0, 1);\n}\n"));
  // Takes the shadow map off every sampler again, since the device would otherwise keep a
  // reference to it.
  for (DWORD stage = 0; stage < 16; ++stage)
    Device()->SetTexture(stage, nullptr);

  CImageData image;
  ASSERT_TRUE(context.ReadBack(image, color));
  ASSERT_EQ(image.Size, (SSize{kMap, kMap}));
  const std::size_t texels = std::size_t{kMap} * kMap;
  std::vector<float> actual(texels * 4), expected(texels * 4);
  for (std::size_t i = 0; i < actual.size(); ++i)
    actual[i] = image.Pixels[i] / 255.0f;
  for (std::size_t i = 0; i < texels; ++i) {
    // The remainder is the column: texel 127 is in the near half, 128 in the far half, and 256 is
    // column 0 of the next row.
    const bool near = i % kMap < kMap / 2;
    expected[4 * i] = near ? 0.0f : 1.0f;
    expected[4 * i + 1] = near ? 1.0f : 0.0f;
    expected[4 * i + 3] = 1.0f;
  }
  reftest::SCompareOptions options;
  options.prefix = "readable-depth-";
  EXPECT_EQ(
      reftest::CompareImages(kMap, kMap, expected, actual, nullptr, options),
      "");
  EXPECT_TRUE(pt::D3D9ExecutorDiagnostics(Device()).empty());

  // Mended: the depth texture itself reads back, through a draw of its
  // texels, its 24-bit depth as 32-bit normalised, texel for texel, and the
  // device keeps its bound target and pixel shader.
  CComReference<IDirect3DSurface9> before, after;
  CComReference<IDirect3DPixelShader9> shaderBefore, shaderAfter;
  Device()->GetRenderTarget(0, before.Out());
  Device()->GetPixelShader(shaderBefore.Out());
  CImageData depthImage;
  ASSERT_TRUE(context.ReadBack(depthImage, depth));
  Device()->GetRenderTarget(0, after.Out());
  Device()->GetPixelShader(shaderAfter.Out());
  // Only the identity of the objects is compared: the same target and the same shader have to be
  // bound after the read-back as before it.
  EXPECT_EQ(after.Get(), before.Get());
  EXPECT_EQ(shaderAfter.Get(), shaderBefore.Get());
  ASSERT_EQ(depthImage.Size, (SSize{kMap, kMap}));
  ASSERT_EQ(depthImage.Format,
            SVectorType(ORVST_UNSIGNED_LONG_NORMALIZED, 1));
  std::vector<float> depthActual(texels * 4), depthExpected(texels * 4);
  for (std::size_t i = 0; i < texels; ++i) {
    std::uint32_t value;
    // The pixels are bytes, so each 32-bit value is copied out and not read through a cast
    // pointer.
    std::memcpy(&value, depthImage.Pixels.get() + 4 * i, 4);
    // Divides by the largest 32-bit value in double precision before narrowing to float, so
    // 4294967295 becomes exactly 1 and about a quarter of it 0.25.
    depthActual[4 * i] = float(value / 4294967295.0);
    depthExpected[4 * i] = i % kMap < kMap / 2 ? 0.25f : 1.0f;
    // The comparison takes four channels. Depth goes into the first, alpha is 1 in both images,
    // and the other two stay zero.
    depthActual[4 * i + 3] = depthExpected[4 * i + 3] = 1.0f;
  }
  options.prefix = "read-back-depth-";
  // 0.25 has no exact 24-bit normalised form. One step of that format is about 6e-8, far below
  // this tolerance.
  options.tolerance = 1e-5f;
  EXPECT_EQ(reftest::CompareImages(kMap, kMap, depthExpected, depthActual,
                                   nullptr, options),
            "");
  EXPECT_TRUE(pt::D3D9ExecutorDiagnostics(Device()).empty());
  // Moves the device off the colour texture before TearDown releases it.
  ASSERT_TRUE(context.SetRenderTargets(nullptr, nullptr));
}

} // namespace
