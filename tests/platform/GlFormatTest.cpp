// GlFormatTest.cpp: formats whose bytes or values GL could easily change:
// B8G8R8A8 round trips and samples its channels in place, an _SRGB target
// stores encoded values and samples back linear, and a typeless texture
// reads as R32_FLOAT and as R32_UINT.
#include "tests/platform/GlTestSupport.h"

#include <cmath>
#include <cstring>

using namespace gltest;
using d3dtest::TextureDesc;

namespace {

// Edge length of the square textures and of the viewport. The 16 values listed in the typeless
// test depend on it, so the two must change together.
constexpr UINT kFormatSize = 4;

class GlFormat : public GlTest {
protected:
  void SetUp() override {
    GlTest::SetUp();
    CreateGlDevice(kFormatSize, kFormatSize);
    m_vs = VertexShader("float4 Main(uint id:SV_VertexID):SV_Position{\n"
                        "  float2 uv=float2((id<<1)&2,id&2);"
                        "return float4(uv*float2(2,-2)+float2(-1,1),0,1);}\n");
  }
  // Unbinds everything first, so the context no longer holds the shader when it is released, and
  // does so before the base class ends the device.
  void TearDown() override {
    if (m_context)
      m_context->ClearState();
    m_vs.Reset();
    GlTest::TearDown();
  }

  // A full-screen pass of `ps` into `target`, with `views` at t0 and on.
  void Pass(ID3D11Texture2D *target, ID3D11PixelShader *ps,
            std::vector<ID3D11ShaderResourceView *> views,
            const D3D11_RENDER_TARGET_VIEW_DESC *rtvDesc = nullptr) {
    // The view is local to the pass and is unbound again before returning. `views` holds plain
    // pointers, so the caller must keep those views alive during the call.
    Ref<ID3D11RenderTargetView> rtv = TargetView(target, rtvDesc);
    ID3D11RenderTargetView *bound = rtv.Get();
    m_context->OMSetRenderTargets(1, &bound, nullptr);
    Viewport(kFormatSize, kFormatSize);
    // The vertex shader takes only SV_VertexID, so no input layout or vertex buffer is needed.
    m_context->IASetInputLayout(nullptr);
    m_context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    m_context->VSSetShader(m_vs.Get(), nullptr, 0);
    m_context->PSSetShader(ps, nullptr, 0);
    if (!views.empty())
      m_context->PSSetShaderResources(0, UINT(views.size()), views.data());
    m_context->Draw(3, 0);
    // Targets and resources are unbound so that a later pass may sample what this one drew.
    // Direct3D does not let a texture be bound for reading while it is still bound as a target.
    m_context->OMSetRenderTargets(0, nullptr, nullptr);
    std::vector<ID3D11ShaderResourceView *> none(views.size(), nullptr);
    if (!none.empty())
      m_context->PSSetShaderResources(0, UINT(none.size()), none.data());
  }

  Ref<ID3D11VertexShader> m_vs;
};

TEST_F(GlFormat, BgraBytesRoundTripAndSampleInPlace) {
  std::vector<BYTE> bytes(kFormatSize * kFormatSize * 4);
  // The pattern starts 7, 20, 33, 46 and wraps at 256. As 13 is odd, all 64 bytes differ, so
  // swapped channels or misplaced texels cannot go unnoticed.
  for (std::size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<BYTE>(i * 13 + 7);
  D3D11_SUBRESOURCE_DATA data{bytes.data(), kFormatSize * 4, 0};
  Ref<ID3D11Texture2D> bgra = Texture2D(TextureDesc(kFormatSize, kFormatSize,
                                                    DXGI_FORMAT_B8G8R8A8_UNORM,
                                                    D3D11_BIND_SHADER_RESOURCE),
                                        &data);
  // Uploading and reading back must keep the bytes in B, G, R, A order, even if GL stores them
  // differently in between.
  EXPECT_EQ(ReadBack(bgra.Get()), bytes);

  Ref<ID3D11ShaderResourceView> view = ResourceView(bgra.Get());
  Ref<ID3D11Texture2D> rgba = Texture2D(TextureDesc(kFormatSize, kFormatSize,
                                                    DXGI_FORMAT_R8G8B8A8_UNORM,
                                                    D3D11_BIND_RENDER_TARGET));
  // Load fetches a texel by its integer position without filtering, so the values arrive
  // unblended.
  Ref<ID3D11PixelShader> copy =
      PixelShader("Texture2D T:register(t0);"
                  "float4 Main(float4 p:SV_Position):SV_Target{return "
                  "T.Load(int3(p.xy,0));}");
  Pass(rgba.Get(), copy.Get(), {view.Get()});
  const std::vector<BYTE> copied = ReadBack(rgba.Get());
  // The shader sees red as red, so bytes 0 and 2 change places in the RGBA target. Texel 0 is
  // stored as 7, 20, 33, 46 and must come out as 33, 20, 7, 46.
  for (std::size_t i = 0; i < bytes.size(); i += 4) {
    EXPECT_EQ(copied[i + 0], bytes[i + 2]) << "red of texel " << i / 4;
    EXPECT_EQ(copied[i + 1], bytes[i + 1]) << "green of texel " << i / 4;
    EXPECT_EQ(copied[i + 2], bytes[i + 0]) << "blue of texel " << i / 4;
    EXPECT_EQ(copied[i + 3], bytes[i + 3]) << "alpha of texel " << i / 4;
  }
}

TEST_F(GlFormat, SrgbTargetStoresEncodedAndSamplesBackLinear) {
  Ref<ID3D11Texture2D> srgb = Texture2D(
      TextureDesc(kFormatSize, kFormatSize, DXGI_FORMAT_R8G8B8A8_UNORM_SRGB,
                  D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE));
  Ref<ID3D11PixelShader> grey =
      PixelShader("float4 Main(float4 p:SV_Position):SV_Target{return "
                  "float4(0.5,0.2,0.8,0.5);}");
  Pass(srgb.Get(), grey.Get(), {});
  // The sRGB transfer function, scaled to a byte. A linear 0.5 becomes about 0.735 and so 188,
  // where a target that did not encode would hold 128.
  const auto encode = [](float linear) {
    const float s = linear <= 0.0031308f
                        ? linear * 12.92f
                        : 1.055f * std::pow(linear, 1 / 2.4f) - 0.055f;
    return static_cast<BYTE>(std::lround(s * 255));
  };
  const std::vector<BYTE> stored = ReadBack(srgb.Get());
  // One step of tolerance leaves room for rounding, yet is far smaller than the gap between
  // encoded and linear values.
  EXPECT_NEAR(stored[0], encode(0.5f), 1);
  EXPECT_NEAR(stored[1], encode(0.2f), 1);
  EXPECT_NEAR(stored[2], encode(0.8f), 1);
  EXPECT_NEAR(stored[3], 128, 1); // alpha is linear

  Ref<ID3D11ShaderResourceView> view = ResourceView(srgb.Get());
  // A float target keeps the decoded values as they are, without rounding them to bytes a second
  // time.
  Ref<ID3D11Texture2D> out = Texture2D(
      TextureDesc(kFormatSize, kFormatSize, DXGI_FORMAT_R32G32B32A32_FLOAT,
                  D3D11_BIND_RENDER_TARGET));
  Ref<ID3D11PixelShader> copy =
      PixelShader("Texture2D T:register(t0);"
                  "float4 Main(float4 p:SV_Position):SV_Target{return "
                  "T.Load(int3(p.xy,0));}");
  Pass(out.Get(), copy.Get(), {view.Get()});
  const std::vector<float> linear = ReadFloats(out.Get());
  // One byte step is worth about 0.006 at 0.5 and 0.008 at 0.8 after decoding, so 0.01 covers the
  // rounding of storage. Without decoding, red would read about 0.735.
  EXPECT_NEAR(linear[0], 0.5f, 0.01f);
  EXPECT_NEAR(linear[1], 0.2f, 0.01f);
  EXPECT_NEAR(linear[2], 0.8f, 0.01f);
  EXPECT_NEAR(linear[3], 0.5f, 0.01f);
}

TEST_F(GlFormat, TypelessTextureReadsAsFloatAndAsUint) {
  // Fractions and a negative number are included because a conversion by value would change them,
  // while reading the same bits would not.
  const float values[kFormatSize * kFormatSize] = {
      1.5f, -2.0f, 3.25f, 1e-3f, 0, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17};
  D3D11_SUBRESOURCE_DATA data{values, kFormatSize * 4, 0};
  Ref<ID3D11Texture2D> typeless =
      Texture2D(TextureDesc(kFormatSize, kFormatSize, DXGI_FORMAT_R32_TYPELESS,
                            D3D11_BIND_SHADER_RESOURCE),
                &data);
  D3D11_SHADER_RESOURCE_VIEW_DESC desc{};
  desc.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2D;
  // Starts at mip 0 and covers one level, the only one the texture is asked to have. Both views
  // share this description and differ in Format alone.
  desc.Texture2D = {0, 1};
  desc.Format = DXGI_FORMAT_R32_FLOAT;
  Ref<ID3D11ShaderResourceView> asFloat = ResourceView(typeless.Get(), &desc);
  desc.Format = DXGI_FORMAT_R32_UINT;
  Ref<ID3D11ShaderResourceView> asUint = ResourceView(typeless.Get(), &desc);
  Ref<ID3D11Texture2D> out =
      Texture2D(TextureDesc(kFormatSize, kFormatSize, DXGI_FORMAT_R32G32_UINT,
                            D3D11_BIND_RENDER_TARGET));
  // asuint keeps the bits of the float, so both channels carry raw bits, and the integer target
  // stores them without conversion.
  Ref<ID3D11PixelShader> read = PixelShader(
      "Texture2D<float> F:register(t0);Texture2D<uint> U:register(t1);\n"
      "uint2 Main(float4 p:SV_Position):SV_Target{\n"
      "  int3 at=int3(p.xy,0);return uint2(asuint(F.Load(at)),U.Load(at));}\n");
  Pass(out.Get(), read.Get(), {asFloat.Get(), asUint.Get()});
  const std::vector<BYTE> bytes = ReadBack(out.Get());
  // Each output texel is 8 bytes: the float view's bits, then the uint view's. For 1.5f both must
  // be 0x3FC00000; a converted value would be 1. The memcpy calls read the bits without breaking
  // aliasing rules.
  for (UINT i = 0; i < kFormatSize * kFormatSize; ++i) {
    std::uint32_t bits, pair[2];
    std::memcpy(&bits, &values[i], 4);
    std::memcpy(pair, &bytes[i * 8], 8);
    EXPECT_EQ(pair[0], bits) << "as R32_FLOAT, texel " << i;
    EXPECT_EQ(pair[1], bits) << "as R32_UINT, texel " << i;
  }
}

} // namespace
