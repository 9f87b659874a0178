// GlComparisonTest.cpp: comparison reads of colour textures on the OpenGL
// executor. GL compares depth textures only; a colour texture that a
// comparison sampler reads (R32_FLOAT, R16_UNORM: the colour formats the
// device reports comparable) is compared texel by texel before filtering,
// with every comparison function, by point and linear filters, and in
// gathers, against values the test computes.
#include "tests/platform/GlTestSupport.h"
#include "tests/platform/support/ImageCompare.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

using namespace gltest;
using d3dtest::TextureDesc;

namespace {

constexpr UINT kMapSize = 8;

const char kComparisonTriangle[] =
    "float4 Main(uint id:SV_VertexID):SV_Position{\n"
    "  float2 uv=float2((id<<1)&2,id&2);return "
    "float4(uv*float2(2,-2)+float2(-1,1),0,1);}\n";

// Each pixel reads at a point a quarter texel off the centre of its texel,
// so that linear filters weigh four texels, and compares with a reference
// of eighths from -1/8 to 3/4: equal to some texels, below every texel of
// a UNORM format at -1/8.
const char kReadPrelude[] =
    "Texture2D<float> Map:register(t0);\n"
    "SamplerComparisonState Compare:register(s0);\n"
    "float4 Main(float4 p:SV_Position):SV_Target{\n"
    "  float2 uv=(p.xy+0.25)/8.0;\n"
    "  float2 q=floor(p.xy);\n"
    "  float ref=(fmod(q.x*3.0+q.y*5.0,8.0)-1.0)/8.0;\n";

enum ORV_READ_KIND {
  RK_LEVEL_ZERO,
  RK_LEVEL_ZERO_OFFSET,
  RK_SAMPLE,
  RK_GATHER,
  RK_GATHER_RED_OFFSET,
};

struct SRead {
  ORV_READ_KIND kind;
  const char *name;
  const char *body;
};

const SRead kReads[] = {
    {RK_LEVEL_ZERO, "SampleCmpLevelZero",
     "  return float4(Map.SampleCmpLevelZero(Compare,uv,ref),0,0,1);}\n"},
    {RK_LEVEL_ZERO_OFFSET, "SampleCmpLevelZeroOffset",
     "  return float4(Map.SampleCmpLevelZero(Compare,uv,ref,int2(-1,2)),0,0,"
     "1);}\n"},
    {RK_SAMPLE, "SampleCmp",
     "  return float4(Map.SampleCmp(Compare,uv,ref),0,0,1);}\n"},
    {RK_GATHER, "GatherCmp",
     "  return Map.GatherCmp(Compare,uv,ref,int2(0,0));}\n"},
    {RK_GATHER_RED_OFFSET, "GatherCmpRedOffset",
     "  return Map.GatherCmpRed(Compare,uv,ref,int2(1,-1));}\n"},
};

bool Passes(D3D11_COMPARISON_FUNC func, float ref, float texel) {
  switch (func) {
  case D3D11_COMPARISON_NEVER:
    return false;
  case D3D11_COMPARISON_LESS:
    return ref < texel;
  case D3D11_COMPARISON_EQUAL:
    return ref == texel;
  case D3D11_COMPARISON_LESS_EQUAL:
    return ref <= texel;
  case D3D11_COMPARISON_GREATER:
    return ref > texel;
  case D3D11_COMPARISON_NOT_EQUAL:
    return ref != texel;
  case D3D11_COMPARISON_GREATER_EQUAL:
    return ref >= texel;
  case D3D11_COMPARISON_ALWAYS:
    return true;
  }
  return false;
}

struct SFormat {
  DXGI_FORMAT format;
  const char *name;
};

class GlComparison : public GlTest {
protected:
  void TearDown() override {
    m_fullScreen = {};
    GlTest::TearDown();
  }

  // A kMapSize x kMapSize map of `format` whose texel (x, y) holds ((3x + 7y)
  // mod 8) / 8 as the format stores it; `values` gets the stored values.
  Ref<ID3D11Texture2D> Map(DXGI_FORMAT format, std::vector<float> &values) {
    values.assign(kMapSize * kMapSize, 0.0f);
    std::vector<float> floats(kMapSize * kMapSize);
    std::vector<std::uint16_t> unorms(kMapSize * kMapSize);
    for (UINT y = 0; y < kMapSize; ++y)
      for (UINT x = 0; x < kMapSize; ++x) {
        const float v = float((3 * x + 7 * y) % 8) / 8.0f;
        const UINT i = y * kMapSize + x;
        floats[i] = v;
        unorms[i] = static_cast<std::uint16_t>(std::lround(v * 65535.0f));
        values[i] = format == DXGI_FORMAT_R16_UNORM ? unorms[i] / 65535.0f : v;
      }
    const bool unorm = format == DXGI_FORMAT_R16_UNORM;
    const D3D11_SUBRESOURCE_DATA data{
        unorm ? static_cast<const void *>(unorms.data()) : floats.data(),
        kMapSize * (unorm ? 2u : 4u), 0};
    return Texture2D(
        TextureDesc(kMapSize, kMapSize, format, D3D11_BIND_SHADER_RESOURCE),
        &data);
  }

  void Draw(ID3D11RenderTargetView *target, ID3D11PixelShader *pixel,
            ID3D11ShaderResourceView *view, ID3D11SamplerState *sampler) {
    if (!m_fullScreen)
      m_fullScreen = VertexShader(kComparisonTriangle);
    m_context->OMSetRenderTargets(1, &target, nullptr);
    Viewport(kMapSize, kMapSize);
    m_context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    m_context->VSSetShader(m_fullScreen.Get(), nullptr, 0);
    m_context->PSSetShader(pixel, nullptr, 0);
    m_context->PSSetShaderResources(0, 1, &view);
    m_context->PSSetSamplers(0, 1, &sampler);
    m_context->Draw(3, 0);
  }

  Ref<ID3D11VertexShader> m_fullScreen;
};

// The value Direct3D gives at pixel (px, py) for `read` of `texels` with
// `func`, clamped addressing, point or linear filtering.
std::vector<float> Expected(const SRead &read, D3D11_COMPARISON_FUNC func,
                            bool linear, bool unorm,
                            const std::vector<float> &texels) {
  std::vector<float> out(kMapSize * kMapSize * 4, 0.0f);
  for (UINT py = 0; py < kMapSize; ++py)
    for (UINT px = 0; px < kMapSize; ++px) {
      float ref = (float((px * 3 + py * 5) % 8) - 1.0f) / 8.0f;
      if (unorm)
        ref = std::clamp(ref, 0.0f, 1.0f);
      auto test = [&](int x, int y) {
        x = std::clamp(x, 0, int(kMapSize) - 1);
        y = std::clamp(y, 0, int(kMapSize) - 1);
        return Passes(func, ref, texels[y * kMapSize + x]) ? 1.0f : 0.0f;
      };
      // Texel space of the read point: (p + 0.25) with p at the centre.
      const float u = float(px) + 0.75f, v = float(py) + 0.75f;
      float *o = &out[(py * kMapSize + px) * 4];
      int ox = 0, oy = 0;
      if (read.kind == RK_LEVEL_ZERO_OFFSET)
        ox = -1, oy = 2;
      if (read.kind == RK_GATHER_RED_OFFSET)
        ox = 1, oy = -1;
      const int x0 = int(std::floor(u - 0.5f)) + ox;
      const int y0 = int(std::floor(v - 0.5f)) + oy;
      const float fx = (u - 0.5f) - std::floor(u - 0.5f);
      const float fy = (v - 0.5f) - std::floor(v - 0.5f);
      if (read.kind == RK_GATHER || read.kind == RK_GATHER_RED_OFFSET) {
        o[0] = test(x0, y0 + 1);
        o[1] = test(x0 + 1, y0 + 1);
        o[2] = test(x0 + 1, y0);
        o[3] = test(x0, y0);
        continue;
      }
      if (!linear)
        o[0] = test(int(std::floor(u)) + ox, int(std::floor(v)) + oy);
      else
        o[0] = (test(x0, y0) * (1 - fx) + test(x0 + 1, y0) * fx) * (1 - fy) +
               (test(x0, y0 + 1) * (1 - fx) + test(x0 + 1, y0 + 1) * fx) * fy;
      o[3] = 1.0f;
    }
  return out;
}

TEST_F(GlComparison, ColourFormatsCompareAsDirect3DDefines) {
  CreateGlDevice(kMapSize, kMapSize);
  const SFormat formats[] = {{DXGI_FORMAT_R32_FLOAT, "R32_FLOAT"},
                             {DXGI_FORMAT_R16_UNORM, "R16_UNORM"}};
  Ref<ID3D11Texture2D> out =
      Texture2D(TextureDesc(kMapSize, kMapSize, DXGI_FORMAT_R32G32B32A32_FLOAT,
                            D3D11_BIND_RENDER_TARGET));
  Ref<ID3D11RenderTargetView> outView = TargetView(out.Get());
  for (const SFormat &format : formats) {
    UINT support = 0;
    ASSERT_EQ(m_device->CheckFormatSupport(format.format, &support), S_OK);
    ASSERT_TRUE(support & D3D11_FORMAT_SUPPORT_SHADER_SAMPLE_COMPARISON)
        << format.name;
    std::vector<float> texels;
    Ref<ID3D11Texture2D> map = Map(format.format, texels);
    Ref<ID3D11ShaderResourceView> view = ResourceView(map.Get());
    for (const SRead &read : kReads) {
      Ref<ID3D11PixelShader> pixel =
          PixelShader(std::string(kReadPrelude) + read.body);
      for (bool linear : {false, true}) {
        if (!linear &&
            (read.kind == RK_GATHER || read.kind == RK_GATHER_RED_OFFSET))
          continue; // a gather reads the same four texels either way
        for (int f = D3D11_COMPARISON_NEVER; f <= D3D11_COMPARISON_ALWAYS;
             ++f) {
          const auto func = static_cast<D3D11_COMPARISON_FUNC>(f);
          const std::string name = std::string(format.name) + "_" + read.name +
                                   (linear ? "_linear" : "_point") + "_func" +
                                   std::to_string(f);
          SCOPED_TRACE(name);
          D3D11_SAMPLER_DESC desc = d3dtest::LinearWrapSamplerDesc();
          desc.Filter = linear
                            ? D3D11_FILTER_COMPARISON_MIN_MAG_LINEAR_MIP_POINT
                            : D3D11_FILTER_COMPARISON_MIN_MAG_MIP_POINT;
          desc.AddressU = desc.AddressV = desc.AddressW =
              D3D11_TEXTURE_ADDRESS_CLAMP;
          desc.ComparisonFunc = func;
          Ref<ID3D11SamplerState> sampler = Sampler(desc);
          const float clear[4] = {-1, -1, -1, -1};
          m_context->ClearRenderTargetView(outView.Get(), clear);
          Draw(outView.Get(), pixel.Get(), view.Get(), sampler.Get());
          reftest::SCompareOptions options;
          options.tolerance = 1.0f / 64.0f; // the filter's weights
          options.prefix = name + "_";
          EXPECT_EQ(
              reftest::CompareImages(
                  kMapSize, kMapSize,
                  Expected(read, func, linear,
                           format.format == DXGI_FORMAT_R16_UNORM, texels),
                  ReadFloats(out.Get()), nullptr, options),
              "");
          if (HasFailure())
            return;
        }
      }
    }
  }
  EXPECT_TRUE(Diagnostics().empty());
  m_context->ClearState();
}

// SampleCmp of a mipmapped colour map at a level of detail of 1.25 (each
// level holds one value): the levels are compared before the mip filter
// blends them, a point mip filter takes the nearer level, and the
// sampler's least and greatest level of detail and its bias move the
// levels read; a sampler that reaches level 0 alone reads it whether it
// minifies or not.
TEST_F(GlComparison, MipmappedColourMapComparesEachLevel) {
  constexpr UINT kOut = 4;
  CreateGlDevice(kOut, kOut);
  const float levels[4] = {0.2f, 0.4f, 0.6f, 0.8f};
  std::vector<std::vector<float>> texels;
  D3D11_SUBRESOURCE_DATA data[4] = {};
  for (UINT m = 0; m < 4; ++m) {
    const UINT side = kMapSize >> m;
    texels.emplace_back(side * side, levels[m]);
    data[m] = {texels.back().data(), side * 4, 0};
  }
  Ref<ID3D11Texture2D> map =
      Texture2D(TextureDesc(kMapSize, kMapSize, DXGI_FORMAT_R32_FLOAT,
                            D3D11_BIND_SHADER_RESOURCE, 4),
                data);
  Ref<ID3D11ShaderResourceView> view = ResourceView(map.Get());
  Ref<ID3D11Texture2D> out = Texture2D(TextureDesc(
      kOut, kOut, DXGI_FORMAT_R32G32B32A32_FLOAT, D3D11_BIND_RENDER_TARGET));
  Ref<ID3D11RenderTargetView> outView = TargetView(out.Get());
  // 2^1.25 texels of the first level a pixel.
  Ref<ID3D11PixelShader> pixel =
      PixelShader("Texture2D<float> Map:register(t0);\n"
                  "SamplerComparisonState Compare:register(s0);\n"
                  "float4 Main(float4 p:SV_Position):SV_Target{\n"
                  "  float2 uv=p.xy*exp2(1.25)/8.0;\n"
                  "  return float4(Map.SampleCmp(Compare,uv,0.5),"
                  "Map.SampleCmp(Compare,uv,0.7),"
                  "Map.SampleCmp(Compare,uv,0.3),1);}\n");
  // The reference 0.5 passes levels 2 and 3, 0.7 level 3 only, 0.3 all
  // but level 0.
  struct SCase {
    D3D11_FILTER filter;
    float minLod, maxLod, bias;
    float at05, at07, at03;
  };
  const SCase cases[] = {
      {D3D11_FILTER_COMPARISON_MIN_MAG_MIP_LINEAR, 0, 16, 0, 0.25f, 0.0f, 1.0f},
      {D3D11_FILTER_COMPARISON_MIN_MAG_LINEAR_MIP_POINT, 0, 16, 0, 0.0f, 0.0f,
       1.0f},
      // Level 2 only.
      {D3D11_FILTER_COMPARISON_MIN_MAG_MIP_LINEAR, 2, 16, 0, 1.0f, 0.0f, 1.0f},
      // Level 1 only.
      {D3D11_FILTER_COMPARISON_MIN_MAG_MIP_LINEAR, 0, 1, 0, 0.0f, 0.0f, 1.0f},
      // 2.25: levels 2 and 3.
      {D3D11_FILTER_COMPARISON_MIN_MAG_MIP_LINEAR, 0, 16, 1, 1.0f, 0.25f, 1.0f},
      // Level 0 only, with either mip filter, and with a bias.
      {D3D11_FILTER_COMPARISON_MIN_MAG_MIP_LINEAR, 0, 0, 0, 0.0f, 0.0f, 0.0f},
      {D3D11_FILTER_COMPARISON_MIN_MAG_LINEAR_MIP_POINT, 0, 0, 1, 0.0f, 0.0f,
       0.0f},
  };
  for (const SCase &c : cases) {
    SCOPED_TRACE(std::to_string(c.filter) + " " + std::to_string(c.minLod) +
                 " " + std::to_string(c.maxLod) + " " + std::to_string(c.bias));
    D3D11_SAMPLER_DESC desc = d3dtest::LinearWrapSamplerDesc();
    desc.Filter = c.filter;
    desc.MinLOD = c.minLod;
    desc.MaxLOD = c.maxLod;
    desc.MipLODBias = c.bias;
    desc.ComparisonFunc = D3D11_COMPARISON_LESS_EQUAL;
    Ref<ID3D11SamplerState> sampler = Sampler(desc);
    if (!m_fullScreen)
      m_fullScreen = VertexShader(kComparisonTriangle);
    ID3D11RenderTargetView *target = outView.Get();
    m_context->OMSetRenderTargets(1, &target, nullptr);
    Viewport(kOut, kOut);
    m_context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    m_context->VSSetShader(m_fullScreen.Get(), nullptr, 0);
    m_context->PSSetShader(pixel.Get(), nullptr, 0);
    ID3D11ShaderResourceView *v = view.Get();
    m_context->PSSetShaderResources(0, 1, &v);
    ID3D11SamplerState *s = sampler.Get();
    m_context->PSSetSamplers(0, 1, &s);
    m_context->Draw(3, 0);
    std::vector<float> expected(kOut * kOut * 4, 0.0f);
    for (UINT i = 0; i < kOut * kOut; ++i) {
      expected[i * 4 + 0] = c.at05;
      expected[i * 4 + 1] = c.at07;
      expected[i * 4 + 2] = c.at03;
      expected[i * 4 + 3] = 1.0f;
    }
    reftest::SCompareOptions options;
    // llvmpipe approximates the level of detail (1.21 for 1.25); blending
    // the levels' values before comparing would give 0 at 0.5.
    options.tolerance = 0.05f;
    EXPECT_EQ(reftest::CompareImages(kOut, kOut, expected,
                                     ReadFloats(out.Get()), nullptr, options),
              "");
  }
  EXPECT_TRUE(Diagnostics().empty());
  m_context->ClearState();
}

// SampleCmpLevelZero reads level 0 whatever the sampler's bias, on a
// Texture2D and a Texture2DArray, with and without an offset, of a colour
// map and of a depth map. Level 0 holds 0.2, level 1 0.8: GREATER with the
// reference 0.5 passes level 0 alone.
TEST_F(GlComparison, LevelZeroReadsLevelZeroWhateverTheBias) {
  CreateGlDevice(kMapSize, kMapSize);
  Ref<ID3D11PixelShader> pixel = PixelShader(
      "Texture2D<float> Flat:register(t0);\n"
      "Texture2DArray<float> Slices:register(t1);\n"
      "SamplerComparisonState Compare:register(s0);\n"
      "float4 Main(float4 p:SV_Position):SV_Target{\n"
      "  float2 uv=(p.xy+0.25)/8.0;float3 at=float3(uv,0);\n"
      "  return float4(Flat.SampleCmpLevelZero(Compare,uv,0.5),\n"
      "    Slices.SampleCmpLevelZero(Compare,at,0.5),\n"
      "    Flat.SampleCmpLevelZero(Compare,uv,0.5,int2(1,0)),\n"
      "    Slices.SampleCmpLevelZero(Compare,at,0.5,int2(0,1)));}\n");
  ASSERT_TRUE(pixel);
  Ref<ID3D11Texture2D> out =
      Texture2D(TextureDesc(kMapSize, kMapSize, DXGI_FORMAT_R32G32B32A32_FLOAT,
                            D3D11_BIND_RENDER_TARGET));
  Ref<ID3D11RenderTargetView> outView = TargetView(out.Get());
  const float levels[2] = {0.2f, 0.8f};
  // The colour map with its levels as data.
  std::vector<std::vector<float>> texels;
  D3D11_SUBRESOURCE_DATA data[2] = {};
  for (UINT m = 0; m < 2; ++m) {
    const UINT side = kMapSize >> m;
    texels.emplace_back(side * side, levels[m]);
    data[m] = {texels.back().data(), side * 4, 0};
  }
  Ref<ID3D11Texture2D> colour =
      Texture2D(TextureDesc(kMapSize, kMapSize, DXGI_FORMAT_R32_FLOAT,
                            D3D11_BIND_SHADER_RESOURCE, 2),
                data);
  // The depth map with its levels cleared.
  Ref<ID3D11Texture2D> depth = Texture2D(
      TextureDesc(kMapSize, kMapSize, DXGI_FORMAT_R32_TYPELESS,
                  D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_DEPTH_STENCIL, 2));
  for (UINT m = 0; m < 2; ++m) {
    D3D11_DEPTH_STENCIL_VIEW_DESC dsvDesc{};
    dsvDesc.Format = DXGI_FORMAT_D32_FLOAT;
    dsvDesc.ViewDimension = D3D11_DSV_DIMENSION_TEXTURE2D;
    dsvDesc.Texture2D.MipSlice = m;
    Ref<ID3D11DepthStencilView> dsv;
    ASSERT_EQ(
        m_device->CreateDepthStencilView(depth.Get(), &dsvDesc, dsv.Out()),
        S_OK);
    m_context->ClearDepthStencilView(dsv.Get(), D3D11_CLEAR_DEPTH, levels[m],
                                     0);
  }
  for (ID3D11Texture2D *map : {colour.Get(), depth.Get()}) {
    D3D11_SHADER_RESOURCE_VIEW_DESC flatDesc{};
    flatDesc.Format = DXGI_FORMAT_R32_FLOAT;
    flatDesc.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2D;
    flatDesc.Texture2D.MipLevels = 2;
    D3D11_SHADER_RESOURCE_VIEW_DESC arrayDesc{};
    arrayDesc.Format = DXGI_FORMAT_R32_FLOAT;
    arrayDesc.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2DARRAY;
    arrayDesc.Texture2DArray.MipLevels = 2;
    arrayDesc.Texture2DArray.ArraySize = 1;
    Ref<ID3D11ShaderResourceView> views[2] = {ResourceView(map, &flatDesc),
                                              ResourceView(map, &arrayDesc)};
    for (const float bias : {0.0f, 0.75f, 1.5f}) {
      SCOPED_TRACE(std::string(map == colour.Get() ? "colour" : "depth") +
                   " map, bias " + std::to_string(bias));
      D3D11_SAMPLER_DESC desc = d3dtest::LinearWrapSamplerDesc();
      desc.Filter = D3D11_FILTER_COMPARISON_MIN_MAG_MIP_LINEAR;
      desc.ComparisonFunc = D3D11_COMPARISON_GREATER;
      desc.MipLODBias = bias;
      Ref<ID3D11SamplerState> sampler = Sampler(desc);
      if (!m_fullScreen)
        m_fullScreen = VertexShader(kComparisonTriangle);
      ID3D11RenderTargetView *target = outView.Get();
      m_context->OMSetRenderTargets(1, &target, nullptr);
      Viewport(kMapSize, kMapSize);
      m_context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
      m_context->VSSetShader(m_fullScreen.Get(), nullptr, 0);
      m_context->PSSetShader(pixel.Get(), nullptr, 0);
      ID3D11ShaderResourceView *bound[2] = {views[0].Get(), views[1].Get()};
      m_context->PSSetShaderResources(0, 2, bound);
      ID3D11SamplerState *s = sampler.Get();
      m_context->PSSetSamplers(0, 1, &s);
      m_context->Draw(3, 0);
      const std::vector<float> expected(kMapSize * kMapSize * 4, 1.0f);
      reftest::SCompareOptions options;
      options.tolerance = 1.0f / 64.0f;
      EXPECT_EQ(reftest::CompareImages(kMapSize, kMapSize, expected,
                                       ReadFloats(out.Get()), nullptr, options),
                "");
      m_context->ClearState();
    }
  }
  EXPECT_TRUE(Diagnostics().empty());
}

// GatherCmpRed with four offsets on a colour map links and draws: each
// component is the first texel of its own offset's footprint, as a depth
// map's comparison gather reads it.
TEST_F(GlComparison, GatherWithFourOffsetsOfAColourMap) {
  CreateGlDevice(kMapSize, kMapSize);
  std::vector<float> texels;
  Ref<ID3D11Texture2D> map = Map(DXGI_FORMAT_R32_FLOAT, texels);
  Ref<ID3D11ShaderResourceView> view = ResourceView(map.Get());
  D3D11_SAMPLER_DESC desc = d3dtest::LinearWrapSamplerDesc();
  desc.Filter = D3D11_FILTER_COMPARISON_MIN_MAG_LINEAR_MIP_POINT;
  desc.ComparisonFunc = D3D11_COMPARISON_LESS_EQUAL;
  Ref<ID3D11SamplerState> sampler = Sampler(desc);
  Ref<ID3D11Texture2D> out =
      Texture2D(TextureDesc(kMapSize, kMapSize, DXGI_FORMAT_R32G32B32A32_FLOAT,
                            D3D11_BIND_RENDER_TARGET));
  Ref<ID3D11RenderTargetView> outView = TargetView(out.Get());
  const char *offsets[4] = {"int2(-1,0)", "int2(1,0)", "int2(0,-1)",
                            "int2(2,1)"};
  std::string four = "  return Map.GatherCmpRed(Compare,uv,ref";
  std::string single = "  return float4(";
  for (int k = 0; k < 4; ++k) {
    four += std::string(",") + offsets[k];
    single += std::string(k ? "," : "") + "Map.GatherCmpRed(Compare,uv,ref," +
              offsets[k] + ").w";
  }
  std::vector<float> drawn[2];
  int i = 0;
  for (const std::string &body : {four + ");}\n", single + ");}\n"}) {
    Ref<ID3D11PixelShader> pixel = PixelShader(kReadPrelude + body);
    ASSERT_TRUE(pixel) << body;
    const float clear[4] = {-1, -1, -1, -1};
    m_context->ClearRenderTargetView(outView.Get(), clear);
    Draw(outView.Get(), pixel.Get(), view.Get(), sampler.Get());
    drawn[i++] = ReadFloats(out.Get());
  }
  reftest::SCompareOptions exact;
  exact.tolerance = 1e-6f;
  EXPECT_EQ(reftest::CompareImages(kMapSize, kMapSize, drawn[1], drawn[0],
                                   nullptr, exact),
            "");
  EXPECT_NE(std::count(drawn[1].begin(), drawn[1].end(), 1.0f), 0);
  EXPECT_TRUE(Diagnostics().empty());
  m_context->ClearState();
}

// An array of colour maps: each read compares the texels of its slice.
TEST_F(GlComparison, ArrayOfColourMapsComparesItsSlices) {
  CreateGlDevice(kMapSize, kMapSize);
  D3D11_TEXTURE2D_DESC desc = TextureDesc(
      kMapSize, kMapSize, DXGI_FORMAT_R32_FLOAT, D3D11_BIND_SHADER_RESOURCE);
  desc.ArraySize = 2;
  const std::vector<float> slices[2] = {
      std::vector<float>(kMapSize * kMapSize, 0.25f),
      std::vector<float>(kMapSize * kMapSize, 0.75f)};
  const D3D11_SUBRESOURCE_DATA data[2] = {{slices[0].data(), kMapSize * 4, 0},
                                          {slices[1].data(), kMapSize * 4, 0}};
  Ref<ID3D11Texture2D> maps = Texture2D(desc, data);
  Ref<ID3D11ShaderResourceView> view = ResourceView(maps.Get());
  Ref<ID3D11Texture2D> out =
      Texture2D(TextureDesc(kMapSize, kMapSize, DXGI_FORMAT_R32G32B32A32_FLOAT,
                            D3D11_BIND_RENDER_TARGET));
  Ref<ID3D11RenderTargetView> outView = TargetView(out.Get());
  // The reference 0.5 passes LESS against 0.75 (slice 1), not 0.25.
  Ref<ID3D11PixelShader> pixel = PixelShader(
      "Texture2DArray<float> Maps:register(t0);\n"
      "SamplerComparisonState Compare:register(s0);\n"
      "float4 Main(float4 p:SV_Position):SV_Target{\n"
      "  float2 uv=(p.xy+0.25)/8.0;\n"
      "  return float4(Maps.SampleCmpLevelZero(Compare,float3(uv,1),0.5),\n"
      "    Maps.SampleCmp(Compare,float3(uv,0),0.5),\n"
      "    Maps.GatherCmp(Compare,float3(uv,1),0.5,int2(0,0)).x,\n"
      "    Maps.GatherCmp(Compare,float3(uv,0),0.5,int2(0,0)).w+0.5);}\n");
  D3D11_SAMPLER_DESC samplerDesc = d3dtest::LinearWrapSamplerDesc();
  samplerDesc.Filter = D3D11_FILTER_COMPARISON_MIN_MAG_LINEAR_MIP_POINT;
  samplerDesc.ComparisonFunc = D3D11_COMPARISON_LESS;
  Ref<ID3D11SamplerState> sampler = Sampler(samplerDesc);
  Draw(outView.Get(), pixel.Get(), view.Get(), sampler.Get());
  std::vector<float> expected(kMapSize * kMapSize * 4);
  for (UINT i = 0; i < kMapSize * kMapSize; ++i) {
    expected[i * 4 + 0] = 1.0f;
    expected[i * 4 + 1] = 0.0f;
    expected[i * 4 + 2] = 1.0f;
    expected[i * 4 + 3] = 0.5f;
  }
  reftest::SCompareOptions options;
  options.tolerance = 1.0f / 64.0f;
  EXPECT_EQ(reftest::CompareImages(kMapSize, kMapSize, expected,
                                   ReadFloats(out.Get()), nullptr, options),
            "");
  EXPECT_TRUE(Diagnostics().empty());
  m_context->ClearState();
}

// A colour shadow map in the way of a contact-hardening shadow: the
// occluder's depth rendered into R32_FLOAT by a pixel shader, the receiver
// lit where its depth does not lie behind the stored one (LESS_EQUAL),
// point-compared texel by texel and bilinearly compared where it straddles
// the occluder's edge.
TEST_F(GlComparison, ColourShadowMapShadowsTheReceiver) {
  constexpr UINT kMap = 32;
  CreateGlDevice(kMap, kMap);
  Ref<ID3D11Texture2D> map = Texture2D(
      TextureDesc(kMap, kMap, DXGI_FORMAT_R32_FLOAT,
                  D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE));
  Ref<ID3D11RenderTargetView> mapTarget = TargetView(map.Get());
  Ref<ID3D11ShaderResourceView> mapView = ResourceView(map.Get());
  const float far[4] = {1, 1, 1, 1};
  m_context->ClearRenderTargetView(mapTarget.Get(), far);
  // The occluder covers the left half of the map at depth 0.25.
  Ref<ID3D11PixelShader> occluder =
      PixelShader("float4 Main(float4 p:SV_Position):SV_Target{"
                  "return p.x<16.0?0.25:1.0;}\n");
  if (!m_fullScreen)
    m_fullScreen = VertexShader(kComparisonTriangle);
  ID3D11RenderTargetView *target = mapTarget.Get();
  m_context->OMSetRenderTargets(1, &target, nullptr);
  Viewport(kMap, kMap);
  m_context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
  m_context->VSSetShader(m_fullScreen.Get(), nullptr, 0);
  m_context->PSSetShader(occluder.Get(), nullptr, 0);
  m_context->Draw(3, 0);

  // The receiver at depth 0.5: red the point comparison, green the
  // bilinear one half a texel to the right.
  Ref<ID3D11Texture2D> out = Texture2D(TextureDesc(
      kMap, kMap, DXGI_FORMAT_R32G32B32A32_FLOAT, D3D11_BIND_RENDER_TARGET));
  Ref<ID3D11RenderTargetView> outView = TargetView(out.Get());
  Ref<ID3D11PixelShader> receiver = PixelShader(
      "Texture2D<float> ShadowMap:register(t0);\n"
      "SamplerComparisonState Point:register(s0);\n"
      "SamplerComparisonState Linear:register(s1);\n"
      "float4 Main(float4 p:SV_Position):SV_Target{\n"
      "  float2 uv=p.xy/32.0;\n"
      "  return float4(ShadowMap.SampleCmpLevelZero(Point,uv,0.5),\n"
      "    ShadowMap.SampleCmpLevelZero(Linear,uv+float2(0.5/32.0,0),0.5),"
      "0,1);}\n");
  D3D11_SAMPLER_DESC desc = d3dtest::LinearWrapSamplerDesc();
  desc.AddressU = desc.AddressV = desc.AddressW = D3D11_TEXTURE_ADDRESS_CLAMP;
  desc.ComparisonFunc = D3D11_COMPARISON_LESS_EQUAL;
  desc.Filter = D3D11_FILTER_COMPARISON_MIN_MAG_MIP_POINT;
  Ref<ID3D11SamplerState> point = Sampler(desc);
  desc.Filter = D3D11_FILTER_COMPARISON_MIN_MAG_LINEAR_MIP_POINT;
  Ref<ID3D11SamplerState> linear = Sampler(desc);
  target = outView.Get();
  m_context->OMSetRenderTargets(1, &target, nullptr);
  m_context->PSSetShader(receiver.Get(), nullptr, 0);
  ID3D11ShaderResourceView *view = mapView.Get();
  m_context->PSSetShaderResources(0, 1, &view);
  ID3D11SamplerState *samplers[2] = {point.Get(), linear.Get()};
  m_context->PSSetSamplers(0, 2, samplers);
  m_context->Draw(3, 0);

  std::vector<float> expected(kMap * kMap * 4, 0.0f);
  for (UINT y = 0; y < kMap; ++y)
    for (UINT x = 0; x < kMap; ++x) {
      float *o = &expected[(y * kMap + x) * 4];
      o[0] = x < 16 ? 0.0f : 1.0f;
      // The bilinear read sits on the line between texels x and x + 1.
      o[1] = x + 1 < 16 ? 0.0f : (x < 16 ? 0.5f : 1.0f);
      o[3] = 1.0f;
    }
  reftest::SCompareOptions options;
  options.tolerance = 1.0f / 64.0f;
  EXPECT_EQ(reftest::CompareImages(kMap, kMap, expected, ReadFloats(out.Get()),
                                   nullptr, options),
            "");
  EXPECT_TRUE(Diagnostics().empty());
  m_context->ClearState();
}

} // namespace
