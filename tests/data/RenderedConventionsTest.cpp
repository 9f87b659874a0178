// RenderedConventionsTest.cpp: the library functions drawn on the GL
// executor keep the conventions the engine relies on: a world point drawn
// through a camera's world-to-projection matrix (stored column by column in
// a constant buffer, as the engine stores matrix values) lands on the pixel
// the CPU projection gives; a glyph quad placed by the sprite
// transformations maps texels to pixels one to one; the full-screen quad
// of the post-processing effects copies its source exactly.
#include "tests/data/support/GlD3D9DeviceTest.h"
#include "tests/data/support/GlDeviceTest.h"
#include "tests/data/support/LibraryHarness.h"

#include "function/FXFile.h"
#include "function/FunctionCodeHLSL.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

// The scene camera of the tests: world to view from the view axes (rows of
// the rotation for row vectors) and the eye, then a perspective projection
// with near 0.5 and far 100; M is the product, Stored its constant-buffer
// storage, column by column, one register per column.
constexpr float kProjectionScaleX = 1.2f, kProjectionScaleY = 1.6f;
// M is indexed [row][column] for row vectors, so clip component c is the sum over r of p[r] *
// M[r][c], with the fourth coordinate of p taken as 1. The CPU checks read M and the shaders read
// Stored. Both come from the same product, so a drawn point agrees with the CPU only if the shader
// takes the storage in the layout used here.
struct SSceneCamera {
  float M[4][4] = {};
  // Register c holds column c of M: M[3][0], the translation part of clip x, sits in Stored[3],
  // the last float of the first register.
  float Stored[16] = {};
};
// The axes must be orthonormal, given in the order right, up, forward: the matrix uses them
// directly as the inverse of the camera's rotation and does not normalise them.
SSceneCamera MakeSceneCamera(const std::array<std::array<float, 3>, 3> &axes,
                             const std::array<float, 3> &eye) {
  float worldToView[4][4] = {};
  for (int c = 0; c < 3; ++c) {
    for (int r = 0; r < 3; ++r)
      worldToView[r][c] = axes[c][r];
    // The translation is minus the eye's coordinate along each axis, which puts the eye at the
    // view origin. For eye (1, 2, -10) and axis (0, 1, 0) the entry is -2, so a world point at
    // height 2 gets view y 0.
    worldToView[3][c] =
        -(eye[0] * axes[c][0] + eye[1] * axes[c][1] + eye[2] * axes[c][2]);
  }
  worldToView[3][3] = 1;
  const float n = 0.5f, f = 100.0f;
  // The 1 in the third row copies view z into clip w. Depth runs from 0 to 1: at z = 0.5 the two
  // depth terms cancel, and at z = 100 they give clip z 100 over w 100.
  const float projection[4][4] = {{kProjectionScaleX, 0, 0, 0},
                                  {0, kProjectionScaleY, 0, 0},
                                  {0, 0, f / (f - n), 1},
                                  {0, 0, -n * f / (f - n), 0}};
  SSceneCamera camera;
  // The sums accumulate into M, which relies on its zero initialiser. World-to-view stands on the
  // left because points are row vectors and meet it first.
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      for (int k = 0; k < 4; ++k)
        camera.M[r][c] += worldToView[r][k] * projection[k][c];
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r)
      camera.Stored[4 * c + r] = camera.M[r][c];
  return camera;
}

using namespace datatest;
using d3dtest::Ref;

// The type declarations, includes and texts of the named functions of one
// library, as a generated program holds them.
std::string Functions(const std::string &library,
                      const std::vector<std::string> &names) {
  const auto file = LoadLibraryFile(DataShaderDirectory() / (library + ".fx"));
  std::vector<std::string> missing;
  // A name the library lacks ends up in `missing` and fails the test, but the expectation is not
  // fatal: the text is still returned and the program built from it is still compiled.
  const std::string text = FunctionTexts(*file, names, &missing);
  EXPECT_EQ(missing, std::vector<std::string>{});
  return text;
}

// The texels of a texture the checks sample: rows of Width * Channels
// bytes, RGBA or one channel.
struct STexels {
  UINT Width = 0;
  UINT Height = 0;
  // The value 4 selects the RGBA formats and anything else the one-channel ones. It is also the
  // byte size of a texel, so it sets the row pitch, and rows are packed without padding.
  UINT Channels = 4;
  std::vector<BYTE> Bytes;
};

// The check templates take either fixture, so DrawImage and kIntegerPixelCentres must keep the
// same shape here and in RenderedConventionsD3D9. DrawImage is public because free function
// templates call it, while the lit floor test, being derived from this class, calls the protected
// Draw directly.
class RenderedConventions : public GlDeviceTest {
protected:
  std::vector<std::uint8_t> Compile(const std::string &text, EStage stage) {
    const SCompiled compiled =
        CompileProgram(text, stage, DataIncludeDirectory());
    EXPECT_TRUE(compiled.bCompiled) << compiled.Messages << "\n" << text;
    // Messages must be empty even when the compilation succeeds, so a mere warning in a library
    // function fails the test.
    EXPECT_EQ(compiled.Messages, "");
    return compiled.Code;
  }

  // Draws `vertices` (`components` floats each: 2 or 3 for a position, 5
  // for a position and a corner) with the
  // two programs into a width x height RGBA8 target cleared to zero;
  // returns the target's bytes.
  std::vector<BYTE> Draw(const std::string &vertexProgram,
                         const std::string &pixelProgram,
                         const std::vector<float> &vertices, UINT components,
                         D3D11_PRIMITIVE_TOPOLOGY topology, UINT width,
                         UINT height, ID3D11ShaderResourceView *texture,
                         ID3D11Buffer *constants) {
    const auto vsCode = Compile(vertexProgram, EStage::Vertex);
    const auto psCode = Compile(pixelProgram, EStage::Pixel);
    Ref<ID3D11VertexShader> vs;
    Ref<ID3D11PixelShader> ps;
    EXPECT_EQ(m_device->CreateVertexShader(vsCode.data(), vsCode.size(),
                                           nullptr, vs.Out()),
              S_OK);
    EXPECT_EQ(m_device->CreatePixelShader(psCode.data(), psCode.size(), nullptr,
                                          ps.Out()),
              S_OK);
    // Two floats: a position; five: a position and a corner.
    const D3D11_INPUT_ELEMENT_DESC elements[] = {
        {"POSITION", 0,
         components == 2 ? DXGI_FORMAT_R32G32_FLOAT
                         : DXGI_FORMAT_R32G32B32_FLOAT,
         0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
        {"TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 12,
         D3D11_INPUT_PER_VERTEX_DATA, 0}};
    Ref<ID3D11InputLayout> layout;
    // Only five-float vertices pass the TEXCOORD element. Its offset of 12 bytes is the size of
    // the three position floats before it, so a layout with two position floats and a corner would
    // need another offset.
    EXPECT_EQ(m_device->CreateInputLayout(elements, components == 5 ? 2 : 1,
                                          vsCode.data(), vsCode.size(),
                                          layout.Out()),
              S_OK);
    const auto buffer =
        Buffer(UINT(vertices.size() * 4), D3D11_BIND_VERTEX_BUFFER,
               D3D11_USAGE_DEFAULT, 0, vertices.data());
    const auto target = Texture2D(d3dtest::TextureDesc(
        width, height, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_BIND_RENDER_TARGET));
    Ref<ID3D11RenderTargetView> view;
    EXPECT_EQ(
        m_device->CreateRenderTargetView(target.Get(), nullptr, view.Out()),
        S_OK);
    D3D11_SAMPLER_DESC samplerDesc{};
    // Point filtering returns a single texel unblended, which the byte-for-byte comparisons need.
    // Linear filtering would mix neighbours as soon as a coordinate was slightly off a texel
    // centre.
    samplerDesc.Filter = D3D11_FILTER_MIN_MAG_MIP_POINT;
    samplerDesc.AddressU = samplerDesc.AddressV = samplerDesc.AddressW =
        D3D11_TEXTURE_ADDRESS_CLAMP;
    samplerDesc.MaxLOD = D3D11_FLOAT32_MAX;
    samplerDesc.ComparisonFunc = D3D11_COMPARISON_NEVER;
    Ref<ID3D11SamplerState> sampler;
    EXPECT_EQ(m_device->CreateSamplerState(&samplerDesc, sampler.Out()), S_OK);

    // Zero is what the checks read as "not drawn", so what the programs draw has to differ from it
    // to be noticed.
    const float clear[4] = {0, 0, 0, 0};
    m_context->ClearRenderTargetView(view.Get(), clear);
    ID3D11RenderTargetView *views[] = {view.Get()};
    m_context->OMSetRenderTargets(1, views, nullptr);
    const D3D11_VIEWPORT viewport = {0, 0, float(width), float(height), 0, 1};
    m_context->RSSetViewports(1, &viewport);
    m_context->IASetInputLayout(layout.Get());
    m_context->IASetPrimitiveTopology(topology);
    ID3D11Buffer *buffers[] = {buffer.Get()};
    // The stride follows from the component count: a vertex with position and corner takes 5 * 4 =
    // 20 bytes.
    const UINT stride = components * 4, offset = 0;
    m_context->IASetVertexBuffers(0, 1, buffers, &stride, &offset);
    m_context->VSSetShader(vs.Get(), nullptr, 0);
    m_context->PSSetShader(ps.Get(), nullptr, 0);
    // Slot 0 matches register(b0) in the vertex programs. Programs without constants pass null and
    // nothing is bound.
    if (constants)
      m_context->VSSetConstantBuffers(0, 1, &constants);
    if (texture) {
      m_context->PSSetShaderResources(0, 1, &texture);
      ID3D11SamplerState *samplers[] = {sampler.Get()};
      m_context->PSSetSamplers(0, 1, samplers);
    }
    // The count is in vertices, not floats: 8 floats at 2 components, 12 at 3 and 20 at 5 each
    // give the 4 vertices of a two-triangle strip.
    m_context->Draw(UINT(vertices.size() / components), 0);
    // Clearing the state unbinds the target before it is read back and drops the shaders, texture
    // and constants, so the next draw of a test that loops does not inherit them.
    m_context->ClearState();
    return ReadBack(target.Get());
  }

public:
  // The same with the texture made from texels and the constant buffer
  // from 16 floats (each optional); the target's RGBA bytes.
  std::vector<BYTE> DrawImage(const std::string &vertexProgram,
                              const std::string &pixelProgram,
                              const std::vector<float> &vertices,
                              UINT components, UINT width, UINT height,
                              const STexels *texels, const float *constants) {
    // Both references stay null when their input is absent, and Draw tests for that before it
    // binds anything.
    Ref<ID3D11Texture2D> texture;
    Ref<ID3D11ShaderResourceView> view;
    if (texels) {
      // The second member is the row pitch in bytes: 37 * 4 = 148 for the copied image, 13 * 1 =
      // 13 for the glyph.
      const D3D11_SUBRESOURCE_DATA initial{texels->Bytes.data(),
                                           texels->Width * texels->Channels, 0};
      texture = Texture2D(d3dtest::TextureDesc(texels->Width, texels->Height,
                                               texels->Channels == 4
                                                   ? DXGI_FORMAT_R8G8B8A8_UNORM
                                                   : DXGI_FORMAT_R8_UNORM,
                                               D3D11_BIND_SHADER_RESOURCE),
                          &initial);
      EXPECT_EQ(m_device->CreateShaderResourceView(texture.Get(), nullptr,
                                                   view.Out()),
                S_OK);
    }
    // The 64 bytes are 16 floats, one 4x4 matrix in four registers, so `constants` must point to
    // at least 16 floats.
    Ref<ID3D11Buffer> buffer;
    if (constants)
      buffer = Buffer(64, D3D11_BIND_CONSTANT_BUFFER, D3D11_USAGE_DEFAULT, 0,
                      constants);
    return Draw(vertexProgram, pixelProgram, vertices, components,
                D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP, width, height,
                view.Get(), buffer.Get());
  }
  // Direct3D 11 puts the centre of pixel i at i + 0.5. CheckWorldPoint reads this constant to
  // decide which pixel a projected point should light.
  static constexpr bool kIntegerPixelCentres = false;
};

// The same draws on a Direct3D 9 device on the GL executor: the programs
// in Direct3D 9's terms, compiled for Shader Model 3 with D3D_VERSION 9,
// an A8R8G8B8 target, textures sampled by points and clamped.
class RenderedConventionsD3D9 : public GlD3D9DeviceTest {
public:
  // Takes the same HLSL and RGBA texels as the Direct3D 11 fixture and returns RGBA bytes,
  // translating the programs and the byte order on the way in and out. When the programs, the
  // texture or the target cannot be made it returns an empty image, which the size assertions of
  // the checks then report.
  std::vector<BYTE> DrawImage(const std::string &vertexProgram,
                              const std::string &pixelProgram,
                              const std::vector<float> &vertices,
                              UINT components, UINT width, UINT height,
                              const STexels *texels, const float *constants) {
    // Shader Model 3 has no constant buffers, so the declaration is given a counterpart as a plain
    // matrix at c0, which fills c0 to c3. The first text is spelled exactly as in
    // CheckWorldPoint's vertex program; keep the two alike when editing either.
    const std::vector<std::pair<std::string, std::string>> constantBuffer = {
        {"cbuffer ConstantBuffer:register(b0){float4x4 "
         "WorldToProjectionSpace;};",
         "float4x4 WorldToProjectionSpace:register(c0);"}};
    if (!SetPrograms(Direct3D9Program(vertexProgram, constantBuffer),
                     Direct3D9Program(pixelProgram)))
      return {};
    d3d9test::Ref<IDirect3DTexture9> texture;
    if (texels) {
      // Blue, green, red, alpha bytes, or luminance.
      std::vector<BYTE> stored = texels->Bytes;
      // In memory an A8R8G8B8 texel is blue first, so red and blue trade places: (10, 20, 30, 40)
      // becomes (30, 20, 10, 40). One-channel texels have no order to change.
      if (texels->Channels == 4)
        for (std::size_t i = 0; i < stored.size(); i += 4)
          std::swap(stored[i], stored[i + 2]);
      texture = Texture(texels->Width, texels->Height,
                        texels->Channels == 4 ? D3DFMT_A8R8G8B8 : D3DFMT_L8,
                        stored, texels->Channels);
    }
    const STarget9 target = MakeTarget(width, height, D3DFMT_A8R8G8B8);
    if (!target.Surface || (texels && !texture))
      return {};
    m_device->SetRenderTarget(0, target.Surface.Get());
    EXPECT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3D_OK);
    // A matrix value takes one register a column, as the engine uploads it.
    DrawVertices(vertices, components, D3DPT_TRIANGLESTRIP,
                 {target.Surface.Get()}, nullptr,
                 texture ? std::vector<IDirect3DBaseTexture9 *>{texture.Get()}
                         : std::vector<IDirect3DBaseTexture9 *>{},
                 D3DTEXF_POINT,
                 constants ? std::vector<float>(constants, constants + 16)
                           : std::vector<float>());
    // The loop that follows tests i + 3 against the size, so an empty or short read-back passes
    // through without an access beyond its end.
    std::vector<BYTE> image = ReadBack(target.Surface.Get(), 4);
    // Back to red, green, blue, alpha.
    for (std::size_t i = 0; i + 3 < image.size(); i += 4)
      std::swap(image[i], image[i + 2]);
    return image;
  }
  // Direct3D 9 puts the centre of pixel i at i itself, half a pixel away from the Direct3D 11
  // rule.
  static constexpr bool kIntegerPixelCentres = true;
};

// Source and target have the same size, so pixel (x, y) must receive texel (x, y). A sampling
// point shifted by more than half a texel would fetch a neighbour, and random content makes nearly
// every such mistake visible.
template <class Fixture> void CheckPostProcessingCopy(Fixture &fixture) {
  constexpr UINT kWidth = 37, kHeight = 23; // odd sizes
  // The fixed seed yields the same bytes on every run, since the standard defines this generator's
  // sequence. The conversion to BYTE keeps the low eight bits, and alpha is random too, so it is
  // checked like the colours.
  std::mt19937 random(15);
  STexels source{kWidth, kHeight, 4, std::vector<BYTE>(kWidth * kHeight * 4)};
  for (BYTE &b : source.Bytes)
    b = BYTE(random());
  // The unit-square position doubles as the texture coordinate, so corner (0, 0) of the quad
  // carries texel corner (0, 0).
  const std::string vs =
      Functions("_2DDrawing", {"ComputePlanarProjectionSpacePosition"}) +
      "void Main(float2 Position:POSITION,out float4 OutPosition:SV_Position,"
      "out float2 TexCoord:TEXCOORD0){\n"
      "ComputePlanarProjectionSpacePosition(OutPosition,Position);\n"
      "TexCoord=Position;}\n";
  // The struct is declared under a guard macro ahead of the library texts, so a later declaration
  // under the same macro is skipped rather than redefining it.
  const std::string ps =
      "#ifndef __SSamplerTexturePair2D__\n#define __SSamplerTexturePair2D__\n"
      "struct SSamplerTexturePair2D{SamplerState "
      "Sampler;SamplerComparisonState "
      "SamplerComparison;Texture2D<float4> Texture;};\n#endif\n" +
      Functions("Sampling",
                {"ApplyQuadTexCoordOffset", "Sample2DTexture_float4"}) +
      "SamplerState SourceSampler:register(s0);\n"
      "SamplerComparisonState SourceComparison:register(s1);\n"
      "Texture2D<float4> SourceTexture:register(t0);\n"
      "float4 Main(float4 Position:SV_Position,float2 TexCoord:TEXCOORD0)"
      ":SV_Target{\nconst SSamplerTexturePair2D pair={SourceSampler,"
      "SourceComparison,SourceTexture};\nfloat2 offset;\n"
      "ApplyQuadTexCoordOffset(offset,TexCoord,float4(37.0f,23.0f,1.0f/37.0f,"
      "1.0f/23.0f));\nfloat4 color;\nSample2DTexture_float4(color,pair,offset);"
      "\nreturn color;}\n";
  // Strip order matters: with y pointing down, (0, 0), (1, 0), (0, 1) runs clockwise. Draw sets no
  // rasterizer state, and Direct3D 11 culls counter-clockwise triangles by default.
  const std::vector<float> quad = {0, 0, 1, 0, 0, 1, 1, 1};
  const std::vector<BYTE> copy =
      fixture.DrawImage(vs, ps, quad, 2, kWidth, kHeight, &source, nullptr);
  // The assertion has to be fatal, because the loop below indexes both arrays by the size of the
  // copy.
  ASSERT_EQ(copy.size(), source.Bytes.size());
  // Mismatches are counted and reported once; the image has 37 * 23 * 4 = 3404 bytes, too many for
  // a failure each.
  std::size_t differing = 0;
  for (std::size_t i = 0; i < copy.size(); ++i)
    differing += copy[i] != source.Bytes[i];
  EXPECT_EQ(differing, 0u);
}

TEST_F(RenderedConventions, PostProcessingQuadCopiesItsSourceExactly) {
  CheckPostProcessingCopy(*this);
}

TEST_F(RenderedConventionsD3D9, PostProcessingQuadCopiesItsSourceExactly) {
  CheckPostProcessingCopy(*this);
}

// The 13 x 7 glyph placed at (5, 9) must cover columns 5 to 17 and rows 9 to 15 of the target and
// nothing else. The check visits the whole target, so a quad that is shifted, scaled or one pixel
// too large fails as well as a wrong texel.
template <class Fixture> void CheckGlyphQuad(Fixture &fixture) {
  constexpr UINT kTarget = 32, kGlyphWidth = 13, kGlyphHeight = 7;
  std::mt19937 random(8);
  STexels glyph{kGlyphWidth, kGlyphHeight, 1,
                std::vector<BYTE>(kGlyphWidth * kGlyphHeight)};
  // Values run from 1 to 255, never 0, so a glyph pixel that was not drawn cannot pass for a texel
  // that happens to be black.
  for (BYTE &b : glyph.Bytes)
    b = BYTE(1 + random() % 255);
  // Sprite at pixel (5, 9), unrotated, the glyph's size; the matrices as
  // the CPU implementations make them (translation row last).
  const std::string vs =
      Functions("_2DDrawing",
                {"ComputeSpriteToViewportSpace",
                 "ComputeViewportToProjectionSpace", "Apply2DTransformation",
                 "Apply2DProjectionSpaceTransform"}) +
      "void Main(float2 Position:POSITION,out float4 OutPosition:SV_Position,"
      "out float2 TexCoord:TEXCOORD0){\nfloat3x2 spriteToViewport;\n"
      "ComputeSpriteToViewportSpace(spriteToViewport,float2(5.0f,9.0f),0.0f,"
      "float2(0.0f,0.0f),float2(13.0f,7.0f));\nfloat3x4 viewportToProjection;"
      "\nComputeViewportToProjectionSpace(viewportToProjection,float2(32.0f,"
      "32.0f));\nfloat2 viewport;\nApply2DTransformation(viewport,Position,"
      "spriteToViewport);\nApply2DProjectionSpaceTransform(OutPosition,"
      "viewport,viewportToProjection);\nTexCoord=Position;}\n";
  const std::string ps =
      "#ifndef __SSamplerTexturePair2D_float__\n"
      "#define __SSamplerTexturePair2D_float__\n"
      "struct SSamplerTexturePair2D_float{SamplerState Sampler;"
      "SamplerComparisonState SamplerComparison;Texture2D<float> Texture;};\n"
      "#endif\n" +
      Functions("Sampling", {"Sample2DTexture_float"}) +
      "SamplerState GlyphSampler:register(s0);\n"
      "SamplerComparisonState GlyphComparison:register(s1);\n"
      "Texture2D<float> GlyphTexture:register(t0);\n"
      "float4 Main(float4 Position:SV_Position,float2 TexCoord:TEXCOORD0)"
      ":SV_Target{\nconst SSamplerTexturePair2D_float pair={GlyphSampler,"
      "GlyphComparison,GlyphTexture};\nfloat4 color;\n"
      "Sample2DTexture_float(color,pair,TexCoord);\nreturn color;}\n";
  const std::vector<float> quad = {0, 0, 1, 0, 0, 1, 1, 1};
  const std::vector<BYTE> image =
      fixture.DrawImage(vs, ps, quad, 2, kTarget, kTarget, &glyph, nullptr);
  ASSERT_EQ(image.size(), std::size_t(kTarget * kTarget * 4));
  std::size_t wrong = 0;
  for (UINT y = 0; y < kTarget; ++y)
    for (UINT x = 0; x < kTarget; ++x) {
      // The ranges are half open. The last pixel inside is (17, 15), which reads texel 6 * 13 + 12
      // = 90, the last of the 91.
      const bool inside =
          x >= 5 && x < 5 + kGlyphWidth && y >= 9 && y < 9 + kGlyphHeight;
      const BYTE expected =
          inside ? glyph.Bytes[(y - 9) * kGlyphWidth + (x - 5)] : BYTE(0);
      // All four channels must equal the one glyph byte, alpha included, and all four must be zero
      // outside the quad.
      for (int c = 0; c < 4; ++c)
        if (image[(y * kTarget + x) * 4 + c] != expected) {
          // Only the first five mismatches are described, while the count goes on for the
          // expectation at the end.
          if (++wrong <= 5)
            ADD_FAILURE() << "pixel (" << x << ", " << y << ") channel " << c
                          << ": " << int(image[(y * kTarget + x) * 4 + c])
                          << " instead of " << int(expected);
        }
    }
  EXPECT_EQ(wrong, 0u);
}

TEST_F(RenderedConventions, GlyphQuadMapsTexelsOneToOne) {
  CheckGlyphQuad(*this);
}

TEST_F(RenderedConventionsD3D9, GlyphQuadMapsTexelsOneToOne) {
  CheckGlyphQuad(*this);
}

// Pixel centres lie at half-integers, or at integers on Direct3D 9: the
// pixel lit is the one whose centre is within half a pixel of the point.
template <class Fixture> void CheckWorldPoint(Fixture &fixture) {
  constexpr UINT kWidth = 64, kHeight = 48;
  // The choice of centre changes both the expected pixel and which points are accepted. For x =
  // 20.6, half-integer centres give pixel 20 at distance 0.1, while integer centres give pixel 21
  // at distance 0.4, which the filter below rejects.
  const float centre = Fixture::kIntegerPixelCentres ? 0.0f : 0.5f;
  // Camera at (1, 2, -10) turned by 0.3 about y; perspective projection
  // for row vectors with near 0.5 and far 100.
  const float a = 0.3f;
  const SSceneCamera camera = MakeSceneCamera({{{std::cos(a), 0, -std::sin(a)},
                                                {0, 1, 0},
                                                {std::sin(a), 0, std::cos(a)}}},
                                              {1, 2, -10});
  const auto &m = camera.M;
  // This repeats the near distance inside MakeSceneCamera and has to change along with it.
  const float n = 0.5f; // the camera's near plane
  const float *stored = camera.Stored;

  // The corner offset is scaled by w so that the perspective division cancels it, leaving the
  // square the same size at any depth. One pixel is 2/64 of the clip range across, so a corner of
  // 1 moves x by 0.45 * 2/64 = 0.0140625, which over 32 pixels per unit is 0.45 pixels.
  const std::string vs =
      Functions("Transformation", {"ApplyWorldToProjectionSpace"}) +
      "cbuffer ConstantBuffer:register(b0){float4x4 WorldToProjectionSpace;};"
      "\nvoid Main(float3 Position:POSITION,float2 Corner:TEXCOORD0,out "
      "float4 OutPosition:SV_Position){\nApplyWorldToProjectionSpace("
      "OutPosition,WorldToProjectionSpace,Position);\n"
      "OutPosition.xy+=Corner*0.45f*float2(2.0f/64.0f,2.0f/48.0f)*"
      "OutPosition.w;}\n";
  // Covered pixels become white whatever their position, so a nonzero red byte is enough to tell
  // them from the cleared ones.
  const std::string ps = "float4 Main(float4 Position:SV_Position):SV_Target"
                         "{return float4(1.0f,1.0f,1.0f,1.0f);}\n";

  std::mt19937 random(3);
  // Points scatter by up to 4 around (1, 2, 5), 15 units along z from the eye. That middle point
  // has view z of about 14.3 and projects near x = 20, so enough candidates fall in view for the
  // loop to reach six.
  std::uniform_real_distribution<float> spread(-4.0f, 4.0f);
  int drawn = 0;
  while (drawn < 6) {
    // Braces evaluate their elements left to right, so the three draws go to x, y and z in a fixed
    // order and the points are the same on each run.
    const float p[3] = {spread(random) + 1, spread(random) + 2,
                        spread(random) + 5};
    // Row vector times matrix; the lone m[3][c] term is the translation row multiplied by the
    // implied fourth coordinate 1.
    float clip[4] = {};
    for (int c = 0; c < 4; ++c)
      clip[c] = p[0] * m[0][c] + p[1] * m[1][c] + p[2] * m[2][c] + m[3][c];
    const float x = (clip[0] / clip[3] + 1) * 0.5f * kWidth;
    // Clip y points up and image rows go down, hence the reversed sign: y/w = 1 is row 0 and y/w =
    // -1 is row 48.
    const float y = (1 - clip[1] / clip[3]) * 0.5f * kHeight;
    // Points well inside a pixel, away from its edges, and in view.
    const float px = std::floor(x - centre + 0.5f);
    const float py = std::floor(y - centre + 0.5f);
    // Clip w equals view depth, so the first test drops points at or before the near plane, whose
    // x and y mean nothing. With at most 0.3 between point and centre, the square of half side
    // 0.45 passes its own centre by at least 0.15 and stops at least 0.25 short of the next one.
    if (clip[3] <= n || x < 1 || y < 1 || x > kWidth - 1 || y > kHeight - 1 ||
        std::fabs(x - px - centre) > 0.3f || std::fabs(y - py - centre) > 0.3f)
      continue;
    ++drawn;
    SCOPED_TRACE("point (" + std::to_string(p[0]) + ", " +
                 std::to_string(p[1]) + ", " + std::to_string(p[2]) + ")");
    // A square of 0.9 pixels around the projected point: it covers the
    // centre of the point's pixel and no other (clockwise, front-facing).
    std::vector<float> square;
    // Clip y points up, so the order is top left, top right, bottom left, bottom right.
    static const float kCorners[4][2] = {{-1, 1}, {1, 1}, {-1, -1}, {1, -1}};
    for (const auto &corner : kCorners) {
      // The four vertices repeat the same world point and differ only in the corner; the shader
      // spreads them apart after projecting, so the library function sees exactly the point under
      // test.
      square.insert(square.end(), p, p + 3);
      square.insert(square.end(), corner, corner + 2);
    }
    const std::vector<BYTE> image =
        fixture.DrawImage(vs, ps, square, 5, kWidth, kHeight, nullptr, stored);
    ASSERT_EQ(image.size(), std::size_t(kWidth * kHeight * 4));
    // Collecting each lit pixel, instead of probing the expected one, also catches a square that
    // spills over or is missing altogether.
    std::vector<std::pair<int, int>> lit;
    for (UINT py = 0; py < kHeight; ++py)
      for (UINT px = 0; px < kWidth; ++px)
        if (image[(py * kWidth + px) * 4])
          lit.emplace_back(int(px), int(py));
    // Here px and py are the projected pixel computed before drawing; the loop counters of the
    // same names are out of scope again.
    const std::vector<std::pair<int, int>> expected = {{int(px), int(py)}};
    EXPECT_EQ(lit, expected);
  }
}

TEST_F(RenderedConventions, WorldPointLandsOnTheProjectedPixel) {
  CheckWorldPoint(*this);
}

TEST_F(RenderedConventionsD3D9, WorldPointLandsOnTheProjectedPixel) {
  CheckWorldPoint(*this);
}

// Evaluates the lit floor on the CPU at a pixel centre: the BRDF (0
// Lambert, 1 cosine lobe of power 8, 2 Torrance-Sparrow of power 20) times
// the cosine times the irradiance, absorbed along the view ray.
std::array<float, 3> LitFloor(int brdf, const std::array<float, 3> &eye,
                              const std::array<float, 3> &point) {
  using V = std::array<float, 3>;
  auto dot = [](const V &a, const V &b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
  };
  auto normalized = [&](const V &v) {
    const float l = std::sqrt(dot(v, v));
    return V{v[0] / l, v[1] / l, v[2] / l};
  };
  const float pi = 3.14159265f;
  const V normal = {0, 1, 0};
  // This points towards the light and is the negation of the direction (0.3, -1, 0.5) in the pixel
  // program, which points away from it. A change to one needs the opposite change in the other.
  const V toLight = normalized({-0.3f, 1.0f, -0.5f});
  const V view =
      normalized({eye[0] - point[0], eye[1] - point[1], eye[2] - point[2]});
  // The value is 1 / sqrt(1.34), about 0.864. For the Lambert case red is then 0.864 / pi * 0.9,
  // about 0.248 before absorption.
  const float nl = std::max(0.0f, dot(normal, toLight));
  float f = 1.0f / pi;
  if (brdf == 1) {
    const float nv = dot(normal, view);
    // Mirrors the view direction about the normal; for the normal (0, 1, 0) this keeps y and
    // negates x and z.
    const V reflection = {2 * nv * normal[0] - view[0],
                          2 * nv * normal[1] - view[1],
                          2 * nv * normal[2] - view[2]};
    // The cosine is clamped before the power is taken, since an even exponent would turn a
    // negative cosine into a positive highlight.
    f = (8.0f + 2.0f) / (2.0f * pi) *
        std::pow(std::max(0.0f, dot(reflection, toLight)), 8.0f);
  } else if (brdf == 2) {
    const float n = 20.0f, k = 2.0f / std::sqrt(pi * (n + 2.0f));
    const V h = normalized(
        {toLight[0] + view[0], toLight[1] + view[1], toLight[2] + view[2]});
    const float nv = dot(normal, view), nh = dot(normal, h),
                lh = dot(toLight, h);
    const float d = (n + 2.0f) / (2.0f * pi) * std::pow(nh, n);
    // Rises from 0.5 when light and half vector coincide to 1 when they are perpendicular.
    const float fresnel = 0.5f + 0.5f * std::pow(1.0f - lh, 5.0f);
    const float g = nl / (nl * (1 - k) + k) * (nv / (nv * (1 - k) + k));
    // The division needs nl and nv above zero. The test covers nl, and nv is positive because the
    // test's eye lies above the floor plane.
    f = nl > 0 ? d * fresnel * g / (4.0f * nl * nv) : 0.0f;
  }
  const V irradiance = {0.9f, 0.8f, 0.7f};
  const V offset = {point[0] - eye[0], point[1] - eye[1], point[2] - eye[2]};
  // Half the radiance is left after each 20 units, the distance the pixel program hands to
  // ComputeExtinctionCoefficient. From the eye to the origin, sqrt(45) or about 6.71 units, about
  // 0.79 remains.
  const float left = std::pow(0.5f, std::sqrt(dot(offset, offset)) / 20.0f);
  return {f * nl * irradiance[0] * left, f * nl * irradiance[1] * left,
          f * nl * irradiance[2] * left};
}

// A floor lit by a directional light through each BRDF and seen through
// the medium equals the evaluation of the same formulas at the pixel
// centres within 2/255.
TEST_F(RenderedConventions, LitFloorEqualsTheFormulasAtPixelCentres) {
  constexpr int kWidth = 64, kHeight = 48;
  // The pixel program below spells the same eye position as a literal, so both must change
  // together.
  const std::array<float, 3> eye = {0.0f, 3.0f, -6.0f};
  // Camera looking at the origin; axes for row vectors.
  using V = std::array<float, 3>;
  auto normalized = [](const V &v) {
    const float l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    return V{v[0] / l, v[1] / l, v[2] / l};
  };
  const V forward = normalized({-eye[0], -eye[1], -eye[2]});
  // This is world up crossed with forward, which has no length if the camera looks straight up or
  // down. Here forward is about (0, -0.447, 0.894), which gives right (1, 0, 0) and up about (0,
  // 0.894, 0.447).
  const V right = normalized({forward[2], 0.0f, -forward[0]});
  const V up = {forward[1] * right[2] - forward[2] * right[1],
                forward[2] * right[0] - forward[0] * right[2],
                forward[0] * right[1] - forward[1] * right[0]};
  const SSceneCamera camera = MakeSceneCamera({right, up, forward}, eye);
  const float xs = kProjectionScaleX, ys = kProjectionScaleY;
  const float *stored = camera.Stored;
  // One buffer serves all three draws: clearing the state in Draw only unbinds it.
  const auto constants =
      Buffer(64, D3D11_BIND_CONSTANT_BUFFER, D3D11_USAGE_DEFAULT, 0, stored);

  const std::string vs =
      Functions("Transformation", {"ApplyWorldToProjectionSpace"}) +
      "cbuffer ConstantBuffer:register(b0){float4x4 WorldToProjectionSpace;};"
      "\nvoid Main(float3 Position:POSITION,out float4 OutPosition:"
      "SV_Position,out float3 WorldSpacePosition:TEXCOORD0){\n"
      "ApplyWorldToProjectionSpace(OutPosition,WorldToProjectionSpace,"
      "Position);\nWorldSpacePosition=Position;}\n";
  // Each text assigns BRDFCoefficient, which the program declares just before the insertion point.
  // The order must match the `brdf` numbers of LitFloor, and so must the powers 8 and 20.
  const char *const brdfs[3] = {
      "BRDFCoefficient=0.318309886f;\n",
      "float factor;\nComputeCosineLobeFactor(factor,8.0f);\nfloat3 "
      "reflection;\nComputeWorldSpaceViewReflectionDirection(reflection,"
      "view,normal);\nComputeCosineLobeBRDF(BRDFCoefficient,factor,8.0f,"
      "reflection,light);\n",
      "float factor,fresnel,power,lerpFactor;\n"
      "ComputeTorranceSparrowConstants(factor,fresnel,power,lerpFactor,20.0f);"
      "\nComputeTorranceSparrowBRDF(BRDFCoefficient,factor,fresnel,power,"
      "lerpFactor,normal,view,light);\n"};
  // Clockwise seen from above the floor's front side.
  const std::vector<float> floor = {-10, 0, 10,  10, 0, 10,
                                    -10, 0, -10, 10, 0, -10};
  for (int brdf = 0; brdf < 3; ++brdf) {
    SCOPED_TRACE("BRDF " + std::to_string(brdf));
    const std::string ps =
        Functions("Lighting",
                  {"ComputeWorldSpaceViewDirection",
                   "ComputeWorldSpaceViewReflectionDirection",
                   "ComputeIrradianceCosineFactor", "ApplyShadowIntensity",
                   "IdealIntegrator", "ComputeCosineLobeFactor",
                   "ComputeCosineLobeBRDF", "ComputeTorranceSparrowConstants",
                   "ComputeTorranceSparrowBRDF"}) +
        Functions("ParticipatingMedia", {"ComputeExtinctionCoefficient",
                                         "ComputeViewRayLengthFromWorldSpace",
                                         "ApplyAbsorptionToOutgoingRadiance"}) +
        "float4 Main(float4 Position:SV_Position,float3 WorldSpacePosition:"
        "TEXCOORD0):SV_Target{\n"
        "const float3 eye=float3(0.0f,3.0f,-6.0f);\n"
        "const float3 normal=float3(0.0f,1.0f,0.0f);\n"
        "const float3 light=normalize(float3(0.3f,-1.0f,0.5f));\n"
        "float3 view;\nComputeWorldSpaceViewDirection(view,WorldSpacePosition,"
        "eye);\nfloat cosine;\nComputeIrradianceCosineFactor(cosine,normal,"
        "light);\nfloat3 irradiance;\nApplyShadowIntensity(irradiance,"
        "float3(0.9f,0.8f,0.7f),0.0f);\nfloat BRDFCoefficient;\n" +
        brdfs[brdf] +
        "float3 radiance;\nIdealIntegrator(radiance,BRDFCoefficient,cosine,"
        "irradiance);\nfloat sigma;\nComputeExtinctionCoefficient(sigma,"
        "20.0f);\nfloat distance;\nComputeViewRayLengthFromWorldSpace("
        "distance,WorldSpacePosition,eye);\nfloat3 received;\n"
        "ApplyAbsorptionToOutgoingRadiance(received,radiance,distance,sigma);"
        "\nreturn float4(received,1.0f);}\n";
    const std::vector<BYTE> image =
        Draw(vs, ps, floor, 3, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP, kWidth,
             kHeight, nullptr, constants.Get());
    ASSERT_EQ(image.size(), std::size_t(kWidth * kHeight * 4));
    int compared = 0, wrong = 0;
    for (int py = 0; py < kHeight; ++py)
      for (int px = 0; px < kWidth; ++px) {
        // The view ray through the pixel centre meets the floor at y = 0.
        const float nx = (px + 0.5f) / kWidth * 2 - 1;
        const float ny = 1 - (py + 0.5f) / kHeight * 2;
        V direction{};
        // Undoes the projection: dividing by the scales turns clip coordinates into view slopes at
        // depth 1. The direction is not normalised, so t below is a multiple of it, not a
        // distance.
        for (int i = 0; i < 3; ++i)
          direction[i] = nx / xs * right[i] + ny / ys * up[i] + forward[i];
        // Rays that are level or point upwards never meet the floor, and nearly level ones would
        // give a huge t.
        if (direction[1] >= -1e-3f)
          continue;
        // Solves eye y + t * direction y = 0. Straight ahead, 3 / 0.447 gives t of about 6.71 and
        // the point is the origin.
        const float t = -eye[1] / direction[1];
        const V point = {eye[0] + t * direction[0], 0.0f,
                         eye[2] + t * direction[2]};
        // The floor ends at 10 in x and z; staying within 9.5 leaves out pixels at its border,
        // where the centre may or may not be covered.
        if (std::fabs(point[0]) > 9.5f || std::fabs(point[2]) > 9.5f)
          continue;
        const std::array<float, 3> expected = LitFloor(brdf, eye, point);
        ++compared;
        for (int c = 0; c < 3; ++c) {
          // Clamping, scaling by 255 and rounding to nearest is how a UNORM target stores a
          // colour, so what remains to tolerate is arithmetic error.
          const int e =
              int(std::lround(std::clamp(expected[c], 0.0f, 1.0f) * 255.0f));
          const int a = image[(py * kWidth + px) * 4 + c];
          // The count grows only when the difference exceeds 2, because the right side of && is
          // not evaluated otherwise.
          if (std::abs(a - e) > 2 && ++wrong <= 5)
            ADD_FAILURE() << "pixel (" << px << ", " << py << ") channel " << c
                          << ": " << a << " instead of " << e;
        }
      }
    // Guards against passing on nothing: more than 768 of the 3072 pixels must have been compared,
    // so a change of camera or limits that skips most of them fails.
    EXPECT_GT(compared, kWidth * kHeight / 4);
    EXPECT_EQ(wrong, 0);
  }
}

} // namespace
