// D3D11FormatTest.cpp: the DXGI format table (sizes, families, support) and
// the channel codec that clears, resolves, mips and presents use.
#include <d3d11.h>

#include "platform/src/common/FourFloatCodec.h"
#include "platform/src/dxgi/FormatTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

using platform::detail::DecodeChannelRow;
using platform::detail::EncodeChannelRow;
using platform::detail::SFloat4;
using platform::dxgi::FormatInfo;
using platform::dxgi::InFamily;

TEST(D3D11Formats, TableCoversTheEnumeration) {
  for (unsigned f = 0; f <= DXGI_FORMAT_B4G4R4A4_UNORM; ++f)
    EXPECT_STRNE(FormatInfo(static_cast<DXGI_FORMAT>(f)).name, "") << f;
  for (unsigned f : {116u, 120u, 130u, 0xFFFFFFFFu}) {
    const auto &info = FormatInfo(static_cast<DXGI_FORMAT>(f));
    EXPECT_STREQ(info.name, "") << f;
    EXPECT_EQ(info.support, 0u) << f;
  }
  // Sizes and blocks of the formats the engine stores its texels in.
  const struct {
    DXGI_FORMAT format;
    UINT bits;
    UINT block;
  } sizes[] = {
      {DXGI_FORMAT_R8G8B8A8_UNORM, 32, 1},
      {DXGI_FORMAT_R16G16B16A16_UINT, 64, 1},
      {DXGI_FORMAT_R32G32B32_FLOAT, 96, 1},
      {DXGI_FORMAT_R10G10B10A2_UNORM, 32, 1},
      {DXGI_FORMAT_R16_UNORM, 16, 1},
      {DXGI_FORMAT_R8_SINT, 8, 1},
      {DXGI_FORMAT_D32_FLOAT_S8X24_UINT, 64, 1},
      {DXGI_FORMAT_BC1_UNORM, 64, 4},
      {DXGI_FORMAT_BC7_UNORM, 128, 4},
  };
  for (const auto &s : sizes) {
    EXPECT_EQ(FormatInfo(s.format).bitsPerBlock, s.bits) << s.format;
    EXPECT_EQ(FormatInfo(s.format).blockWidth, s.block) << s.format;
  }
}

TEST(D3D11Formats, FamiliesAndSupport) {
  EXPECT_TRUE(
      InFamily(DXGI_FORMAT_R24G8_TYPELESS, DXGI_FORMAT_D24_UNORM_S8_UINT));
  EXPECT_TRUE(
      InFamily(DXGI_FORMAT_R24G8_TYPELESS, DXGI_FORMAT_X24_TYPELESS_G8_UINT));
  EXPECT_FALSE(InFamily(DXGI_FORMAT_R24G8_TYPELESS, DXGI_FORMAT_R32_FLOAT));
  EXPECT_TRUE(
      InFamily(DXGI_FORMAT_R8G8B8A8_TYPELESS, DXGI_FORMAT_R8G8B8A8_UNORM_SRGB));
  // A typed resource is viewed in its own format only.
  EXPECT_FALSE(
      InFamily(DXGI_FORMAT_R8G8B8A8_UNORM, DXGI_FORMAT_R8G8B8A8_UNORM_SRGB));
  EXPECT_TRUE(
      InFamily(DXGI_FORMAT_B8G8R8A8_TYPELESS, DXGI_FORMAT_B8G8R8A8_UNORM));

  auto has = [](DXGI_FORMAT f, UINT bits) {
    return (FormatInfo(f).support & bits) == bits;
  };
  auto lacks = [](DXGI_FORMAT f, UINT bits) {
    return (FormatInfo(f).support & bits) == 0;
  };
  EXPECT_TRUE(has(DXGI_FORMAT_R8G8B8A8_UNORM,
                  D3D11_FORMAT_SUPPORT_RENDER_TARGET |
                      D3D11_FORMAT_SUPPORT_DISPLAY |
                      D3D11_FORMAT_SUPPORT_MIP_AUTOGEN |
                      D3D11_FORMAT_SUPPORT_MULTISAMPLE_RESOLVE |
                      D3D11_FORMAT_SUPPORT_IA_VERTEX_BUFFER));
  EXPECT_TRUE(has(DXGI_FORMAT_R32G32B32_FLOAT,
                  D3D11_FORMAT_SUPPORT_TEXTURE2D |
                      D3D11_FORMAT_SUPPORT_TEXTURE3D |
                      D3D11_FORMAT_SUPPORT_IA_VERTEX_BUFFER));
  EXPECT_TRUE(
      lacks(DXGI_FORMAT_R32G32B32_FLOAT, D3D11_FORMAT_SUPPORT_RENDER_TARGET));
  EXPECT_TRUE(
      has(DXGI_FORMAT_D24_UNORM_S8_UINT, D3D11_FORMAT_SUPPORT_DEPTH_STENCIL));
  EXPECT_TRUE(
      lacks(DXGI_FORMAT_D24_UNORM_S8_UINT, D3D11_FORMAT_SUPPORT_SHADER_SAMPLE |
                                               D3D11_FORMAT_SUPPORT_TEXTURE3D));
  EXPECT_TRUE(has(DXGI_FORMAT_R24_UNORM_X8_TYPELESS,
                  D3D11_FORMAT_SUPPORT_SHADER_SAMPLE));
  EXPECT_TRUE(lacks(DXGI_FORMAT_R24_UNORM_X8_TYPELESS,
                    D3D11_FORMAT_SUPPORT_DEPTH_STENCIL));
  EXPECT_TRUE(has(DXGI_FORMAT_R16_UINT, D3D11_FORMAT_SUPPORT_IA_INDEX_BUFFER));
  EXPECT_TRUE(lacks(DXGI_FORMAT_R8G8B8A8_UINT,
                    D3D11_FORMAT_SUPPORT_SHADER_SAMPLE |
                        D3D11_FORMAT_SUPPORT_MULTISAMPLE_RESOLVE));
  EXPECT_TRUE(lacks(DXGI_FORMAT_NV12, ~0u));
  EXPECT_TRUE(platform::dxgi::IsDisplayFormat(DXGI_FORMAT_B8G8R8A8_UNORM));
  EXPECT_FALSE(platform::dxgi::IsDisplayFormat(DXGI_FORMAT_R32_FLOAT));
}

SFloat4 RoundTrip(DXGI_FORMAT format, SFloat4 in) {
  const auto &layout = FormatInfo(format).layout;
  BYTE bytes[16] = {};
  EXPECT_TRUE(EncodeChannelRow(layout, &in, 1, bytes));
  SFloat4 out{};
  EXPECT_TRUE(DecodeChannelRow(layout, bytes, 1, &out));
  return out;
}

TEST(D3D11Formats, ChannelCodecRoundTrips) {
  const struct {
    DXGI_FORMAT format;
    SFloat4 in;
    SFloat4 out;
    float tolerance;
  } cases[] = {
      // Small floats keep their values to their precision; negatives give 0.
      {DXGI_FORMAT_R11G11B10_FLOAT,
       {1.0f, 0.5f, 65024.0f, 0.3f},
       {1.0f, 0.5f, 64512.0f, 1.0f},
       0.0f},
      {DXGI_FORMAT_R11G11B10_FLOAT,
       {-2.0f, 3.0e-5f, 0.1f, 0.0f},
       {0.0f, 3.0e-5f, 0.1f, 1.0f},
       2e-3f},
      // sRGB: linear 0.5 is stored as 188 and reads back near 0.5.
      {DXGI_FORMAT_R8G8B8A8_UNORM_SRGB,
       {0.5f, 0.0f, 1.0f, 0.5f},
       {0.5f, 0.0f, 1.0f, 0.5f},
       4e-3f},
      // SNORM reads -128 as -1.
      {DXGI_FORMAT_R8G8_SNORM,
       {-1.0f, 0.25f, 0.0f, 0.0f},
       {-1.0f, 32.0f / 127.0f, 0.0f, 1.0f},
       1e-6f},
      {DXGI_FORMAT_R10G10B10_XR_BIAS_A2_UNORM,
       {0.0f, 1.0f, -0.5f, 1.0f},
       {0.0f, 1.0f, -0.5f, 1.0f},
       2e-3f},
      {DXGI_FORMAT_A8_UNORM,
       {0.3f, 0.3f, 0.3f, 0.6f},
       {0.0f, 0.0f, 0.0f, 153.0f / 255.0f},
       1e-6f},
      {DXGI_FORMAT_D24_UNORM_S8_UINT,
       {0.5f, 7.9f, 0.0f, 0.0f},
       {8388608.0f / 16777215.0f, 7.0f, 0.0f, 1.0f},
       1e-6f},
  };
  for (const auto &c : cases) {
    const SFloat4 got = RoundTrip(c.format, c.in);
    EXPECT_NEAR(got.r, c.out.r, c.tolerance) << c.format;
    EXPECT_NEAR(got.g, c.out.g, c.tolerance * std::fabs(c.out.g) + c.tolerance)
        << c.format;
    EXPECT_NEAR(got.b, c.out.b, c.tolerance * std::fabs(c.out.b) + c.tolerance)
        << c.format;
    EXPECT_NEAR(got.a, c.out.a, c.tolerance) << c.format;
  }
  BYTE srgb[4];
  const SFloat4 half{0.5f, 0.5f, 0.5f, 0.5f};
  EncodeChannelRow(FormatInfo(DXGI_FORMAT_R8G8B8A8_UNORM_SRGB).layout, &half, 1,
                   srgb);
  EXPECT_EQ(srgb[0], 188);
  EXPECT_EQ(srgb[3], 128);
  // Formats without channels have no codec.
  SFloat4 none{};
  EXPECT_FALSE(EncodeChannelRow(FormatInfo(DXGI_FORMAT_BC1_UNORM).layout, &none,
                                1, srgb));
}

} // namespace
