// ShadowIntensityTest.cpp: the shadow intensities of the shadow library
// (its filtering, moment and soft-shadow functions), run in the harness on
// the GL executor. Each function compiles in every stage without a
// message; the moment samplers and converters give the canonical moments
// back from the stored encodings; every intensity, fed the encodings of
// known depth mixtures, is lit in front of every occluder, shadowed behind
// a single one, non-decreasing in the receiver's depth and within the
// bounds of its kind for a 50/50 mixture; the percentage-closer filters and
// the blocker search equal their taps evaluated here.
#include "tests/data/support/GlDeviceTest.h"
#include "tests/data/support/LibraryHarness.h"
#include "tests/data/support/ShadowEncodings.h"

#include "library/DepthMomentVector.h"

#include "function/FXFile.h"
#include "function/FunctionDefinition.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace shadowintensitytest {

using namespace datatest;
using d3dtest::Ref;
using Values = std::vector<float>;

constexpr float kMomentBias = 3.0e-5f;
constexpr float kDepthBias = 5.0e-4f;

// The functions of the filtering, moment and soft-shadow sections.
const char *const kIntensityFunctions[] = {
    "SampleShadowMap",
    "ComputeHardShadowIntensity",
    "ComputePCFShadowIntensity1x1",
    "ComputePCFShadowIntensity5x5",
    "ComputePCFShadowIntensity7x7",
    "ComputePCFShadowIntensity9x9",
    "ComputePCFShadowIntensity15x15",
    "ComputePCFShadowIntensityPoisson",
    "SampleExponentialShadowMap",
    "ComputeExponentialShadowIntensity",
    "SampleConvolutionShadowMap8",
    "SampleConvolutionShadowMap16",
    "ComputeConvolutionShadowIntensity8",
    "ComputeConvolutionShadowIntensity16",
    "Sample2MomentShadowMap",
    "Sample2MomentOptimizedShadowMap",
    "Sample4MomentShadowMap",
    "Sample4MomentOptimizedShadowMap",
    "Sample4MomentSplitShadowMap",
    "Sample4MomentOptimizedSplitShadowMap",
    "Compute2MomentShadowIntensity",
    "Compute4MomentShadowIntensity",
    "Compute4MomentUnboundedShadowIntensity",
    "Compute4MomentUnboundedShadowIntensitySmartBias",
    "Sample2TMSMShadowMap",
    "ComputeCanonical2TMSMShadowIntensity",
    "SampleExponentialVarianceShadowMap",
    "SampleExponentialVarianceSplitShadowMap",
    "ComputeExponentialVarianceShadowIntensity",
    "EstimatePenumbraSize",
    "GetBlockerSearchRectangle",
    "GetShadowFilterRectangle",
    "PickShadowIntensity",
    "ComputePCSSAverageBlockerDepth",
    "ComputePCSSShadowIntensity",
    "ComputeIntegerPCSSShadowIntensity",
    "Convert2MomentToCanonical",
    "Convert2MomentOptimizedToCanonical",
    "Convert4MomentToCanonical",
    "Convert4MomentOptimizedToCanonical",
    "ConvertSplit4MomentToCanonical",
    "ConvertSplit4MomentOptimizedToCanonical",
    "Compute2MomentAverageBlockerDepth",
    "Compute4MomentAverageBlockerDepth",
};

// A depth mixture: depths and their weights.
struct SMixture {
  std::vector<std::pair<float, float>> Parts;
};

// The weighted mean of an encoding over the mixture.
Values Average(const SMixture &mixture,
               const std::function<Values(float)> &encoding) {
  Values sum;
  for (const auto &[depth, weight] : mixture.Parts) {
    const Values value = encoding(depth);
    sum.resize(value.size(), 0.0f);
    for (std::size_t i = 0; i < value.size(); ++i)
      sum[i] += weight * value[i];
  }
  return sum;
}

Values Join(Values a, const Values &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// ---------------------------------------------------------------------------
// The fixture: the library, the samplers and a runner.

class ShadowIntensity : public GlDeviceTest {
protected:
  void SetUp() override {
    GlDeviceTest::SetUp();
    m_file = LoadLibraryFile(DataShaderDirectory() / "Shadow.fx");
    D3D11_SAMPLER_DESC desc{};
    desc.Filter = D3D11_FILTER_MIN_MAG_MIP_POINT;
    desc.AddressU = desc.AddressV = desc.AddressW = D3D11_TEXTURE_ADDRESS_CLAMP;
    desc.ComparisonFunc = D3D11_COMPARISON_NEVER;
    desc.MaxLOD = D3D11_FLOAT32_MAX;
    ASSERT_EQ(m_device->CreateSamplerState(&desc, m_point.Out()), S_OK);
    desc.Filter = D3D11_FILTER_COMPARISON_MIN_MAG_LINEAR_MIP_POINT;
    desc.ComparisonFunc = D3D11_COMPARISON_GREATER_EQUAL;
    ASSERT_EQ(m_device->CreateSamplerState(&desc, m_comparison.Out()), S_OK);
    // Pair i uses s(2i) and s(2i + 1).
    ID3D11SamplerState *samplers[] = {m_point.Get(), m_comparison.Get(),
                                      m_point.Get(), m_comparison.Get()};
    m_context->CSSetSamplers(0, 4, samplers);
  }
  void TearDown() override {
    ID3D11SamplerState *none[4] = {};
    if (m_context)
      m_context->CSSetSamplers(0, 4, none);
    m_point = {};
    m_comparison = {};
    m_programs.clear();
    GlDeviceTest::TearDown();
  }

  // The outputs of the function for each input row, computed on the
  // device; the textures are the function's sampler pairs in order.
  std::vector<Values>
  Run(const std::string &function, const std::vector<Values> &inputs,
      const std::vector<ID3D11ShaderResourceView *> &textures = {}) {
    return RunLibraryFunction(m_device.Get(), m_context.Get(), *m_file,
                              function, inputs, m_programs, textures);
  }

  // A shader-resource view of a width x height texture of the format with
  // the given texels (rows packed).
  Ref<ID3D11ShaderResourceView> TextureView(UINT width, UINT height,
                                            DXGI_FORMAT format,
                                            const Values &texels) {
    const UINT channels = format == DXGI_FORMAT_R32_FLOAT      ? 1
                          : format == DXGI_FORMAT_R32G32_FLOAT ? 2
                                                               : 4;
    EXPECT_EQ(texels.size(), std::size_t(width) * height * channels);
    const D3D11_TEXTURE2D_DESC desc =
        d3dtest::TextureDesc(width, height, format, D3D11_BIND_SHADER_RESOURCE);
    const D3D11_SUBRESOURCE_DATA data{
        texels.data(), width * channels * UINT(sizeof(float)), 0};
    Ref<ID3D11Texture2D> texture = Texture2D(desc, &data);
    Ref<ID3D11ShaderResourceView> view;
    if (texture) {
      EXPECT_EQ(m_device->CreateShaderResourceView(texture.Get(), nullptr,
                                                   view.Out()),
                S_OK);
    }
    return view;
  }

  // A depth texture (32-bit float depth, read as R32_FLOAT) holding the
  // depths, as shadow maps of depth are: comparison sampling is defined
  // for depth formats only. The depths are drawn as SV_Depth.
  Ref<ID3D11ShaderResourceView> DepthMapView(UINT width, UINT height,
                                             const Values &depths) {
    auto source = TextureView(width, height, DXGI_FORMAT_R32_FLOAT, depths);
    auto texture = Texture2D(d3dtest::TextureDesc(
        width, height, DXGI_FORMAT_R32_TYPELESS,
        D3D11_BIND_DEPTH_STENCIL | D3D11_BIND_SHADER_RESOURCE));
    D3D11_DEPTH_STENCIL_VIEW_DESC target{};
    target.Format = DXGI_FORMAT_D32_FLOAT;
    target.ViewDimension = D3D11_DSV_DIMENSION_TEXTURE2D;
    D3D11_SHADER_RESOURCE_VIEW_DESC read{};
    read.Format = DXGI_FORMAT_R32_FLOAT;
    read.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2D;
    read.Texture2D.MipLevels = 1;
    Ref<ID3D11DepthStencilView> depthView;
    Ref<ID3D11ShaderResourceView> view;
    if (!texture ||
        m_device->CreateDepthStencilView(texture.Get(), &target,
                                         depthView.Out()) != S_OK ||
        m_device->CreateShaderResourceView(texture.Get(), &read, view.Out()) !=
            S_OK) {
      ADD_FAILURE() << "creating the depth map failed";
      return view;
    }
    const SCompiled vs = CompileProgram(
        "float4 Main(uint Vertex:SV_VertexID):SV_Position{float2 p=float2("
        "(Vertex<<1)&2,Vertex&2);return float4(p*float2(2,-2)+float2(-1,1),"
        "0,1);}\n",
        EStage::Vertex, DataIncludeDirectory());
    const SCompiled ps = CompileProgram(
        "Texture2D<float> Source:register(t0);float Main(float4 Position:"
        "SV_Position):SV_Depth{return Source.Load(int3(Position.xy,0));}\n",
        EStage::Pixel, DataIncludeDirectory());
    Ref<ID3D11VertexShader> vertexShader;
    Ref<ID3D11PixelShader> pixelShader;
    EXPECT_EQ(m_device->CreateVertexShader(vs.Code.data(), vs.Code.size(),
                                           nullptr, vertexShader.Out()),
              S_OK);
    EXPECT_EQ(m_device->CreatePixelShader(ps.Code.data(), ps.Code.size(),
                                          nullptr, pixelShader.Out()),
              S_OK);
    D3D11_DEPTH_STENCIL_DESC always{};
    always.DepthEnable = TRUE;
    always.DepthWriteMask = D3D11_DEPTH_WRITE_MASK_ALL;
    always.DepthFunc = D3D11_COMPARISON_ALWAYS;
    always.StencilReadMask = always.StencilWriteMask = 0xFF;
    always.FrontFace =
        always.BackFace = {D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP,
                           D3D11_STENCIL_OP_KEEP, D3D11_COMPARISON_ALWAYS};
    Ref<ID3D11DepthStencilState> state;
    EXPECT_EQ(m_device->CreateDepthStencilState(&always, state.Out()), S_OK);
    m_context->OMSetRenderTargets(0, nullptr, depthView.Get());
    m_context->OMSetDepthStencilState(state.Get(), 0);
    const D3D11_VIEWPORT viewport = {0, 0, float(width), float(height), 0, 1};
    m_context->RSSetViewports(1, &viewport);
    m_context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    m_context->VSSetShader(vertexShader.Get(), nullptr, 0);
    m_context->PSSetShader(pixelShader.Get(), nullptr, 0);
    ID3D11ShaderResourceView *views[] = {source.Get()};
    m_context->PSSetShaderResources(0, 1, views);
    m_context->Draw(3, 0);
    m_context->ClearState();
    // ClearState unbinds the samplers of the compute stage as well.
    ID3D11SamplerState *samplers[] = {m_point.Get(), m_comparison.Get(),
                                      m_point.Get(), m_comparison.Get()};
    m_context->CSSetSamplers(0, 4, samplers);
    return view;
  }

  std::unique_ptr<CFXFile> m_file;
  Ref<ID3D11SamplerState> m_point;
  Ref<ID3D11SamplerState> m_comparison;
  std::map<std::string, std::vector<std::uint8_t>> m_programs;
};

// ---------------------------------------------------------------------------
// Compiling

TEST_F(ShadowIntensity, EveryFunctionCompilesInEveryStage) {
  for (const char *name : kIntensityFunctions) {
    for (EStage stage :
         {EStage::Vertex, EStage::Geometry, EStage::Pixel, EStage::Compute}) {
      SCOPED_TRACE(std::string(name) + " " + ProfileOf(stage));
      const std::string text = WrapFunction(*m_file, name, stage);
      ASSERT_FALSE(text.empty());
      const SCompiled compiled =
          CompileProgram(text, stage, DataIncludeDirectory());
      EXPECT_TRUE(compiled.bCompiled) << compiled.Messages << "\n" << text;
      EXPECT_EQ(compiled.Messages, "") << text;
      if (compiled.bCompiled) {
        EXPECT_EQ(CreateShader(m_device.Get(), stage, compiled.Code), S_OK)
            << ::testing::PrintToString(
                   platform::testing::D3DExecutorDiagnostics(m_device.Get()));
      }
    }
  }
}

// ---------------------------------------------------------------------------
// The moment inverses

// 65 depths from 0 to 1.
std::vector<float> SixtyFiveDepths() {
  std::vector<float> depths;
  for (int i = 0; i <= 64; ++i)
    depths.push_back(float(i) / 64.0f);
  return depths;
}

void ExpectMoments(const std::vector<Values> &outputs,
                   const std::vector<float> &depths, int n,
                   const std::string &function) {
  ASSERT_EQ(outputs.size(), depths.size()) << function;
  for (std::size_t i = 0; i < depths.size(); ++i) {
    const Values expected = DepthPowers(depths[i], n);
    ASSERT_EQ(outputs[i].size(), expected.size()) << function;
    for (int k = 0; k < n; ++k)
      EXPECT_NEAR(outputs[i][k], expected[k], 1e-4f)
          << function << " depth " << depths[i] << " moment " << k + 1;
  }
}

TEST_F(ShadowIntensity, ConvertersGiveTheMomentsBack) {
  const std::vector<float> depths = SixtyFiveDepths();
  struct SConverter {
    const char *Name;
    int Moments;
    bool Optimized;
  };
  for (const SConverter &c :
       {SConverter{"Convert2MomentToCanonical", 2, false},
        {"Convert2MomentOptimizedToCanonical", 2, true},
        {"Convert4MomentToCanonical", 4, false},
        {"Convert4MomentOptimizedToCanonical", 4, true},
        {"ConvertSplit4MomentToCanonical", 4, false},
        {"ConvertSplit4MomentOptimizedToCanonical", 4, true}}) {
    std::vector<Values> inputs;
    for (float b : depths)
      inputs.push_back(ComputeDepthMomentVector(b, c.Moments, c.Optimized));
    ExpectMoments(Run(c.Name, inputs), depths, c.Moments, c.Name);
  }
}

TEST_F(ShadowIntensity, SamplersGiveTheMomentsBack) {
  const std::vector<float> depths = SixtyFiveDepths();
  const UINT width = UINT(depths.size());
  std::vector<Values> coordinates;
  for (UINT i = 0; i < width; ++i)
    coordinates.push_back({(float(i) + 0.5f) / float(width), 0.5f});
  // One texel a depth; the split maps hold moments 1, 2 and 3, 4.
  const auto texels = [&](int n, bool optimized, int first, int count) {
    Values all;
    for (float b : depths) {
      const Values m = ComputeDepthMomentVector(b, n, optimized);
      all.insert(all.end(), m.begin() + first, m.begin() + first + count);
    }
    return all;
  };
  for (bool optimized : {false, true}) {
    const std::string infix = optimized ? "Optimized" : "";
    auto two = TextureView(width, 1, DXGI_FORMAT_R32G32_FLOAT,
                           texels(2, optimized, 0, 2));
    ExpectMoments(
        Run("Sample2Moment" + infix + "ShadowMap", coordinates, {two.Get()}),
        depths, 2, "Sample2Moment" + infix + "ShadowMap");
    auto four = TextureView(width, 1, DXGI_FORMAT_R32G32B32A32_FLOAT,
                            texels(4, optimized, 0, 4));
    ExpectMoments(
        Run("Sample4Moment" + infix + "ShadowMap", coordinates, {four.Get()}),
        depths, 4, "Sample4Moment" + infix + "ShadowMap");
    auto first = TextureView(width, 1, DXGI_FORMAT_R32G32_FLOAT,
                             texels(4, optimized, 0, 2));
    auto second = TextureView(width, 1, DXGI_FORMAT_R32G32_FLOAT,
                              texels(4, optimized, 2, 2));
    ExpectMoments(Run("Sample4Moment" + infix + "SplitShadowMap", coordinates,
                      {first.Get(), second.Get()}),
                  depths, 4, "Sample4Moment" + infix + "SplitShadowMap");
  }
}

// ---------------------------------------------------------------------------
// Shadow properties

// What kind of bound an intensity is, for the 50/50 mixture at 0.3 and 0.7
// seen from 0.5: the moment, trigonometric and convolution reconstructions
// lie in [0.3, 0.7]; Chebyshev-type bounds (two moments, exponential
// variance) and the exponential test in [0, 0.5]; depth-map filters are
// compared with their taps instead.
enum class EKind { Reconstruction, Chebyshev, DepthMap };

// Every depth-map texel of a 16 x 16 map holds one depth of the mixture,
// chosen at random by weight.
constexpr UINT kMapSize = 16;

Values MixtureMap(const SMixture &mixture, unsigned shuffle) {
  std::mt19937 random(shuffle);
  std::uniform_real_distribution<float> uniform(0.0f, 1.0f);
  Values texels;
  for (UINT i = 0; i < kMapSize * kMapSize; ++i) {
    float u = uniform(random), depth = mixture.Parts.back().first;
    for (const auto &[d, w] : mixture.Parts) {
      if (u < w) {
        depth = d;
        break;
      }
      u -= w;
    }
    texels.push_back(depth);
  }
  return texels;
}

const Values kMapSizeValues = {float(kMapSize), float(kMapSize),
                               1.0f / kMapSize, 1.0f / kMapSize};
// Off the texel centres, so that the bilinear taps blend.
const Values kMapCentre = {0.5f + 0.3f / kMapSize, 0.5f - 0.2f / kMapSize};

struct SIntensityFunction {
  const char *Name;
  EKind Kind;
  // The input row for the mixture (its encoding) and the receiver's depth.
  std::function<Values(const SMixture &, float)> Input;
  std::size_t Output = 0;   // the intensity's element
  bool DepthMap = false;    // reads a map of the mixture (MixtureMap)
  bool SingleDepth = false; // takes one depth, not a mixture
};

const std::vector<SIntensityFunction> &IntensityFunctions() {
  // The mixture's first n moments, the receiver and the moment bias.
  const auto moments = [](int n) {
    return [n](const SMixture &m, float d) {
      return Join(Average(m, [n](float b) { return DepthPowers(b, n); }),
                  {d, kMomentBias});
    };
  };
  const auto pcf = [](const SMixture &, float d) {
    return Join(Join(kMapSizeValues, kMapCentre), {d, kDepthBias});
  };
  // PCSS: a rectangle of 4 texels around the centre.
  const auto region = [](const SMixture &, float d) {
    const float r = 4.0f / kMapSize;
    return Join(kMapSizeValues,
                {kMapCentre[0] - r, kMapCentre[1] - r, kMapCentre[0] + r,
                 kMapCentre[1] + r, d, kDepthBias});
  };
  static const std::vector<SIntensityFunction> functions = {
      {"ComputeHardShadowIntensity", EKind::DepthMap,
       [](const SMixture &m, float d) {
         return Values{m.Parts[0].first, d, kDepthBias};
       },
       0, false, true},
      {"ComputePCFShadowIntensity1x1", EKind::DepthMap, pcf, 0, true},
      {"ComputePCFShadowIntensity5x5", EKind::DepthMap, pcf, 0, true},
      {"ComputePCFShadowIntensity7x7", EKind::DepthMap, pcf, 0, true},
      {"ComputePCFShadowIntensity9x9", EKind::DepthMap, pcf, 0, true},
      {"ComputePCFShadowIntensity15x15", EKind::DepthMap, pcf, 0, true},
      {"ComputePCFShadowIntensityPoisson", EKind::DepthMap,
       [](const SMixture &, float d) {
         return Join(Join(kMapSizeValues, {3.6f}),
                     Join(kMapCentre, {d, kDepthBias}));
       },
       0, true},
      {"ComputePCSSAverageBlockerDepth", EKind::DepthMap, region, 1, true},
      {"ComputePCSSShadowIntensity", EKind::DepthMap, region, 0, true},
      {"ComputeIntegerPCSSShadowIntensity", EKind::DepthMap, region, 0, true},
      {"ComputeExponentialShadowIntensity", EKind::Chebyshev,
       [](const SMixture &m, float d) {
         return Join(
             Average(m,
                     [](float b) { return Values{ExponentialShadowValue(b)}; }),
             {d});
       }},
      {"ComputeConvolutionShadowIntensity8", EKind::Reconstruction,
       [](const SMixture &m, float d) {
         return Join(
             Average(m, [](float b) { return FourierTermValues(b, 8); }), {d});
       }},
      {"ComputeConvolutionShadowIntensity16", EKind::Reconstruction,
       [](const SMixture &m, float d) {
         return Join(
             Average(m, [](float b) { return FourierTermValues(b, 16); }), {d});
       }},
      {"Compute2MomentShadowIntensity", EKind::Chebyshev, moments(2)},
      {"Compute2MomentAverageBlockerDepth", EKind::Chebyshev, moments(2), 1},
      {"Compute4MomentShadowIntensity", EKind::Reconstruction, moments(4)},
      {"Compute4MomentUnboundedShadowIntensity", EKind::Reconstruction,
       moments(4)},
      {"Compute4MomentUnboundedShadowIntensitySmartBias", EKind::Reconstruction,
       moments(4)},
      {"Compute4MomentAverageBlockerDepth", EKind::Reconstruction, moments(4),
       1},
      {"ComputeCanonical2TMSMShadowIntensity", EKind::Reconstruction,
       [](const SMixture &m, float d) {
         return Join(Average(m, TrigonometricMomentValues), {d, kMomentBias});
       }},
      {"ComputeExponentialVarianceShadowIntensity", EKind::Chebyshev,
       [](const SMixture &m, float d) {
         return Join(Average(m, ExponentialVarianceValues), {d});
       }},
  };
  return functions;
}

// One receiver depth against one mixture.
struct SReceiver {
  SMixture Mixture;
  float Depth;
};

TEST_F(ShadowIntensity, IntensitiesOfKnownMixtures) {
  const std::vector<float> singles = {0.2f, 0.5f, 0.85f};
  const SMixture half = {{{0.3f, 0.5f}, {0.7f, 0.5f}}};
  const SMixture three = {{{0.2f, 0.3f}, {0.5f, 0.3f}, {0.9f, 0.4f}}};
  const SMixture cleared = {{{1.0f, 1.0f}}};
  const std::vector<SMixture> sweeps = {{{{0.4f, 1.0f}}}, half, three};

  for (const SIntensityFunction &f : IntensityFunctions()) {
    SCOPED_TRACE(f.Name);
    // The rows run together; depth-map functions once per run of
    // receivers of one mixture, on a map of it.
    const auto evaluate = [&](const std::vector<SReceiver> &receivers) {
      Values intensities(receivers.size(), NAN);
      for (std::size_t begin = 0, end = 0; begin < receivers.size();
           begin = end) {
        for (end = begin + 1;
             end < receivers.size() &&
             (!f.DepthMap ||
              receivers[end].Mixture.Parts == receivers[begin].Mixture.Parts);
             ++end) {
        }
        std::vector<Values> rows;
        for (std::size_t i = begin; i < end; ++i)
          rows.push_back(f.Input(receivers[i].Mixture, receivers[i].Depth));
        Ref<ID3D11ShaderResourceView> map;
        if (f.DepthMap)
          map = DepthMapView(kMapSize, kMapSize,
                             MixtureMap(receivers[begin].Mixture, 5));
        const auto out =
            Run(f.Name, rows,
                f.DepthMap ? std::vector<ID3D11ShaderResourceView *>{map.Get()}
                           : std::vector<ID3D11ShaderResourceView *>{});
        if (out.size() == rows.size())
          for (std::size_t i = begin; i < end; ++i)
            intensities[i] = out[i - begin].at(f.Output);
      }
      return intensities;
    };
    // In front of every occluder, and behind a single one.
    std::vector<SReceiver> front, behind;
    for (float z : singles) {
      front.push_back({{{{z, 1.0f}}}, z - 0.05f});
      behind.push_back({{{{z, 1.0f}}}, z + 0.1f});
    }
    if (!f.SingleDepth) {
      front.push_back({half, 0.25f});
      front.push_back({three, 0.15f});
    }
    const Values inFront = evaluate(front);
    for (std::size_t i = 0; i < front.size(); ++i)
      EXPECT_LE(inFront[i], 0.05f) << "receiver " << front[i].Depth;
    const Values behindOne = evaluate(behind);
    for (std::size_t i = 0; i < behind.size(); ++i)
      EXPECT_GE(behindOne[i], 0.9f) << "receiver " << behind[i].Depth;

    // A cleared texel (depth 1) shadows no receiver away from the near
    // plane.
    std::vector<SReceiver> overCleared;
    for (int i = 1; i <= 9; ++i)
      overCleared.push_back({cleared, 0.1f * float(i)});
    if (!f.SingleDepth) {
      for (float v : evaluate(overCleared))
        EXPECT_LE(v, 0.05f);
    }

    // Non-decreasing in the receiver's depth (within float noise).
    for (const SMixture &mixture : sweeps) {
      if (f.SingleDepth && mixture.Parts.size() > 1)
        continue;
      std::vector<SReceiver> sweep;
      for (int i = 5; i <= 95; ++i)
        sweep.push_back({mixture, 0.01f * float(i)});
      const Values v = evaluate(sweep);
      for (std::size_t i = 1; i < v.size(); ++i)
        EXPECT_GE(v[i], v[i - 1] - 1e-3f)
            << "mixture of " << mixture.Parts.size() << ", receiver "
            << sweep[i].Depth;
    }

    // The 50/50 mixture from 0.5.
    if (f.Kind != EKind::DepthMap) {
      const float v = evaluate({{half, 0.5f}})[0];
      if (f.Kind == EKind::Reconstruction) {
        EXPECT_GE(v, 0.3f);
        EXPECT_LE(v, 0.7f);
      } else {
        EXPECT_GE(v, 0.0f);
        EXPECT_LE(v, 0.5f);
      }
    }
  }
}

// The average blocker depths: a single occluder's depth, and the mean of
// both depths of the 50/50 mixture for a receiver behind both (four
// moments reconstruct the mixture).
TEST_F(ShadowIntensity, MomentBlockerSearchFindsTheOccluders) {
  for (float z : {0.2f, 0.5f, 0.8f}) {
    const auto two = Run("Compute2MomentAverageBlockerDepth",
                         {Join(DepthPowers(z, 2), {z + 0.15f, kMomentBias})});
    const auto four = Run("Compute4MomentAverageBlockerDepth",
                          {Join(DepthPowers(z, 4), {z + 0.15f, kMomentBias})});
    ASSERT_EQ(two.size(), 1u);
    ASSERT_EQ(four.size(), 1u);
    EXPECT_NEAR(two[0][0], z, 0.01f);
    EXPECT_NEAR(four[0][0], z, 0.01f);
  }
  const Values moments = Average({{{0.3f, 0.5f}, {0.7f, 0.5f}}},
                                 [](float b) { return DepthPowers(b, 4); });
  const auto mean = Run("Compute4MomentAverageBlockerDepth",
                        {Join(moments, {0.85f, kMomentBias})});
  ASSERT_EQ(mean.size(), 1u);
  EXPECT_NEAR(mean[0][0], 0.5f, 0.01f);
  EXPECT_NEAR(mean[0][1], 1.0f, 0.01f);
}

// ---------------------------------------------------------------------------
// Stored precision

// Each channel rounded to the nearest step of an unsigned normalized
// texel of `bits` bits, as a target of that format stores it.
Values RoundToUnorm(Values values, int bits) {
  const float steps = float((1u << bits) - 1u);
  for (float &v : values)
    v = std::round(std::clamp(v, 0.0f, 1.0f) * steps) / steps;
  return values;
}

// A surface that is the only occluder of its texels, drawn into a 16-bit
// depth buffer and stored in a 16-bit two-moment target: its own points,
// half a depth step in front of or behind the stored depth, stay lit, and
// a point 0.05 behind it is shadowed, with and without a moment bias (the
// "Variance (16 bit)" preset sets none). The variance of such a texel
// rounds to zero or below.
TEST_F(ShadowIntensity, StoredTwoMomentsLeaveTheSurfaceItselfLit) {
  const float depthStep = 1.0f / 65535.0f;
  std::vector<Values> stored;
  std::vector<float> receivers;
  for (int i = 0; i <= 200; ++i) {
    const float depth =
        std::round((0.1f + 0.85f * float(i) / 200.0f) / depthStep) * depthStep;
    const Values q = RoundToUnorm(ComputeDepthMomentVector(depth, 2, true), 16);
    for (float offset : {-0.5f, 0.0f, 0.5f, 0.05f / depthStep}) {
      stored.push_back(q);
      receivers.push_back(depth + offset * depthStep);
    }
  }
  const std::vector<Values> moments =
      Run("Convert2MomentOptimizedToCanonical", stored);
  ASSERT_EQ(moments.size(), stored.size());
  for (float momentBias : {0.0f, kMomentBias}) {
    SCOPED_TRACE("moment bias " + std::to_string(momentBias));
    std::vector<Values> rows;
    for (std::size_t i = 0; i < moments.size(); ++i)
      rows.push_back(Join(moments[i], {receivers[i], momentBias}));
    const std::vector<Values> intensities =
        Run("Compute2MomentShadowIntensity", rows);
    ASSERT_EQ(intensities.size(), rows.size());
    int selfShadowed = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const float v = intensities[i][0];
      if (i % 4 == 3) {
        EXPECT_GE(v, 0.9f) << "receiver " << receivers[i];
      } else if (v > 0.05f && selfShadowed++ < 3) {
        ADD_FAILURE() << "receiver " << receivers[i] << " on its own surface "
                      << "(stored depth " << receivers[i - i % 4 + 1]
                      << "): intensity " << v;
      }
    }
    EXPECT_EQ(selfShadowed, 0);
  }
}

// ---------------------------------------------------------------------------
// Four moments against the sharp bound

// The least fraction of a distribution on [0, 1] with the moments m (m[0] =
// 1) that lies strictly in front of z, in long double: the weights in front
// of z of the representation with an atom at z, atoms in [0, 1] and
// non-negative weights, that is {z, z2, z3} (z2 and z3 the roots of the
// kernel polynomial of the Hankel matrix) or {0, x, z, 1}; a distribution
// on 0 and 1 alone has its weight at 0 in front. NaN when neither holds.
long double HausdorffBound(const std::array<long double, 5> &m, long double z) {
  if (z <= 0.0L)
    return 0.0L;
  z = std::min(z, 1.0L);
  if (m[1] - m[2] < 1e-15L)
    return 1.0L - m[1];
  const auto atLeastZero = [](long double w) { return w >= -1e-9L; };
  // B c = (1, z, z^2) by elimination with pivoting.
  long double e[3][4] = {{m[0], m[1], m[2], 1.0L},
                         {m[1], m[2], m[3], z},
                         {m[2], m[3], m[4], z * z}};
  for (int i = 0; i < 3; ++i) {
    int pivot = i;
    for (int r = i + 1; r < 3; ++r)
      if (std::fabs(e[r][i]) > std::fabs(e[pivot][i]))
        pivot = r;
    std::swap(e[i], e[pivot]);
    for (int r = 0; r < 3; ++r)
      if (r != i) {
        const long double f = e[r][i] / e[i][i];
        for (int k = 0; k < 4; ++k)
          e[r][k] -= f * e[i][k];
      }
  }
  const long double c1 = e[0][3] / e[0][0], c2 = e[1][3] / e[1][1],
                    c3 = e[2][3] / e[2][2];
  const long double discriminant = c2 * c2 - 4.0L * c3 * c1;
  if (std::isfinite(discriminant) && discriminant >= 0.0L && c3 != 0.0L) {
    const long double root = std::sqrt(discriminant);
    const long double a = (-c2 - root) / (2.0L * c3);
    const long double b = (-c2 + root) / (2.0L * c3);
    const long double z2 = std::min(a, b), z3 = std::max(a, b);
    if (z2 >= 0.0L && z3 <= 1.0L) {
      const long double w2 =
          (z * z3 - m[1] * (z + z3) + m[2]) / ((z3 - z2) * (z - z2));
      const long double w3 =
          (z * z2 - m[1] * (z + z2) + m[2]) / ((z3 - z2) * (z3 - z));
      if (atLeastZero(w2) && atLeastZero(w3) && atLeastZero(1.0L - w2 - w3))
        return (z2 < z ? w2 : 0.0L) + (z3 < z ? w3 : 0.0L);
    }
  }
  const long double cubic = m[3] - (1.0L + z) * m[2] + z * m[1];
  const long double x = (m[4] - (1.0L + z) * m[3] + z * m[2]) / cubic;
  const long double wx = cubic / (x * (x - 1.0L) * (x - z));
  const long double w0 =
      (m[3] - (1.0L + z + x) * m[2] + (z + x + z * x) * m[1] - z * x) /
      (-z * x);
  const long double w1 = z < 1.0L ? (m[3] - (x + z) * m[2] + x * z * m[1]) /
                                        ((1.0L - x) * (1.0L - z))
                                  : 0.0L;
  if (x >= 0.0L && x <= 1.0L && atLeastZero(w0) && atLeastZero(wx) &&
      atLeastZero(w1) && atLeastZero(1.0L - w0 - wx - w1))
    return w0 + (x < z ? wx : 0.0L);
  return NAN;
}

// Occluder depths with weights summing to 1.
struct SOccluders {
  std::vector<double> Depths, Weights;
};

// The moments of the occluders mixed with the moment bias's two-point
// distribution on 0 and 1, as the intensity biases them.
std::array<long double, 5> BiasedMoments(const SOccluders &o, double bias) {
  std::array<long double, 5> m{};
  for (std::size_t i = 0; i < o.Depths.size(); ++i)
    for (int k = 0; k < 5; ++k)
      m[k] +=
          (1.0L - bias) * o.Weights[i] * std::pow((long double)o.Depths[i], k);
  m[0] += bias;
  for (int k = 1; k < 5; ++k)
    m[k] += 0.5L * bias;
  return m;
}

// Random occluder sets: one occluder (a fifth of them near the light's
// near plane), two to four, some of them beside cleared texels (depth 1),
// and cleared texels alone.
std::vector<SOccluders> RandomOccluders(std::mt19937 &random, int count) {
  std::uniform_real_distribution<double> uniform(0.0, 1.0);
  std::vector<SOccluders> sets;
  for (int i = 0; i < count; ++i) {
    SOccluders o;
    const int kind = i % 8;
    const int n = kind < 3 ? 1 : kind < 6 ? 2 + kind % 3 : kind == 6 ? 1 : 0;
    for (int j = 0; j < n; ++j) {
      o.Depths.push_back(kind == 0 ? 0.005 + 0.05 * uniform(random)
                                   : 0.005 + 0.99 * uniform(random));
      o.Weights.push_back(0.05 + uniform(random));
    }
    if (kind >= 6) {
      o.Depths.push_back(1.0);
      o.Weights.push_back(kind == 6 ? uniform(random) + 0.05 : 1.0);
    }
    double sum = 0.0;
    for (double w : o.Weights)
      sum += w;
    for (double &w : o.Weights)
      w /= sum;
    sets.push_back(o);
  }
  return sets;
}

// The four-moment intensity (the Hausdorff bound of moments on [0, 1]) of
// random occluders, stored in 32-bit floats and in a 16-bit optimized map,
// at the default bias: receivers in front of every occluder stay lit,
// cleared texels shadow no receiver, and with 32-bit moments no receiver
// anywhere in the depth range gets more shadow than the sharp bound that
// the occluders' moments allow (computed here in long double).
TEST_F(ShadowIntensity, FourMomentIntensityStaysWithinTheHausdorffBound) {
  std::mt19937 random(1503);
  std::uniform_real_distribution<double> uniform(0.0, 1.0);
  const std::vector<SOccluders> sets = RandomOccluders(random, 1600);
  for (int bits : {32, 16}) {
    SCOPED_TRACE(std::to_string(bits) + "-bit moments");
    // Each set's moments as the map holds them: 32-bit means of the
    // moments, or 16-bit means of the optimized moments, decoded.
    std::vector<Values> stored;
    for (const SOccluders &o : sets) {
      Values mean(4, 0.0f);
      for (std::size_t i = 0; i < o.Depths.size(); ++i) {
        const Values v =
            ComputeDepthMomentVector(float(o.Depths[i]), 4, bits == 16);
        for (int k = 0; k < 4; ++k)
          mean[k] += float(o.Weights[i]) * v[k];
      }
      stored.push_back(bits == 16 ? RoundToUnorm(mean, 16) : mean);
    }
    const std::vector<Values> moments =
        bits == 16 ? Run("Convert4MomentOptimizedToCanonical", stored) : stored;
    ASSERT_EQ(moments.size(), sets.size());
    // Per set: a receiver in front of every occluder and one anywhere.
    std::vector<Values> rows;
    std::vector<float> depths;
    for (std::size_t i = 0; i < sets.size(); ++i) {
      const double nearest =
          *std::min_element(sets[i].Depths.begin(), sets[i].Depths.end());
      for (double z : {nearest * uniform(random), uniform(random)}) {
        rows.push_back(Join(moments[i], {float(z), kMomentBias}));
        depths.push_back(float(z));
      }
    }
    const std::vector<Values> out = Run("Compute4MomentShadowIntensity", rows);
    ASSERT_EQ(out.size(), rows.size());
    int failures = 0, unbounded = 0;
    for (std::size_t r = 0; r < rows.size(); ++r) {
      const SOccluders &o = sets[r / 2];
      const bool cleared = o.Depths.size() == 1 && o.Depths[0] == 1.0;
      const bool inFront = r % 2 == 0;
      const long double bound =
          HausdorffBound(BiasedMoments(o, kMomentBias), depths[r]);
      if (std::isnan(bound))
        ++unbounded;
      double limit = 2.0;
      if (cleared)
        limit = 0.01;
      else if (inFront)
        limit = bits == 32 ? 0.01 : 0.05;
      else if (bits == 32 && !std::isnan(bound))
        limit = double(bound) + 0.03;
      if (out[r][0] > limit && ++failures <= 5) {
        std::string text;
        for (std::size_t i = 0; i < o.Depths.size(); ++i)
          text += " " + std::to_string(o.Depths[i]) + " (" +
                  std::to_string(o.Weights[i]) + ")";
        ADD_FAILURE() << "occluders" << text << ", receiver " << depths[r]
                      << ": intensity " << out[r][0] << " above " << limit
                      << " (bound " << double(bound) << ")";
      }
    }
    EXPECT_EQ(failures, 0);
    EXPECT_LT(unbounded, int(rows.size() / 100));
  }
}

// The lit fraction of four moments that the scattering integrators use,
// with its bounds blended by the overestimation weight: a map without
// occluders (cleared, b = (1, 1, 1, 1), in 32 bits and as a 16-bit map
// holds it) lights every depth up to and including the far plane; behind
// a single occluder no depth is lit, the far plane included.
TEST_F(ShadowIntensity, FourMomentLitFractionOfAnEmptyMapIsOneToTheFarPlane) {
  const std::string text =
      "#include \"ShadowIntensityHelpers.fxh\"\n"
      "#include \"ScatteringMoments.fxh\"\n"
      "Texture2D<float4> HarnessInput:register(t0);\n"
      "RWTexture2D<float4> HarnessOutput:register(u0);\n"
      "[numthreads(1,1,1)]\nvoid Main(uint3 Thread:SV_DispatchThreadID){\n"
      "const float4 b=HarnessInput.Load(int3(0,Thread.y,0));\n"
      "const float4 p=HarnessInput.Load(int3(1,Thread.y,0));\n"
      "HarnessOutput[uint2(0,Thread.y)]=float4(GetLitFraction4Moments(b,p.x,"
      "p.y,p.z),0,0,0);}\n";
  const SCompiled compiled =
      CompileProgram(text, EStage::Compute, DataIncludeDirectory());
  ASSERT_TRUE(compiled.bCompiled) << compiled.Messages;
  const Values cleared16 =
      Run("Convert4MomentOptimizedToCanonical",
          {RoundToUnorm(ComputeDepthMomentVector(1.0f, 4, true), 16)})
          .at(0);
  struct SCase {
    Values Moments;
    float Depth;
    bool Lit;
  };
  std::vector<SCase> cases;
  for (const Values &empty : {Values{1, 1, 1, 1}, cleared16})
    for (float z : {0.1f, 0.5f, 0.9f, 0.99f, 0.999f, 0.99999f, 1.0f})
      cases.push_back({empty, z, true});
  for (float z : {0.1f, 0.3f})
    cases.push_back({DepthPowers(0.5f, 4), z, true});
  for (float z : {0.7f, 0.999f, 1.0f})
    cases.push_back({DepthPowers(0.5f, 4), z, false});
  std::vector<Values> rows;
  for (const SCase &c : cases)
    for (float weight : {0.0f, 0.5f, 1.0f})
      rows.push_back(Join(c.Moments, {c.Depth, kMomentBias, weight, 0.0f}));
  std::string failure;
  const auto out = RunCompute(m_device.Get(), m_context.Get(), compiled.Code,
                              rows, 4, &failure);
  ASSERT_EQ(out.size(), rows.size()) << failure;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const SCase &c = cases[r / 3];
    EXPECT_NEAR(out[r][0], c.Lit ? 1.0f : 0.0f, 0.01f)
        << "moments " << c.Moments[0] << ", " << c.Moments[1] << ", "
        << c.Moments[2] << ", " << c.Moments[3] << ", depth " << c.Depth
        << ", overestimation weight " << rows[r][6];
  }
}

// ---------------------------------------------------------------------------
// The depth-map filters against their taps

// A comparison tap with linear filtering and clamped addresses: the four
// texels around the point, 1 where the reference is at or behind them.
float CompareBilinear(const Values &map, float u, float v, float reference) {
  const float x = u * kMapSize - 0.5f, y = v * kMapSize - 0.5f;
  const float x0 = std::floor(x), y0 = std::floor(y);
  const float fx = x - x0, fy = y - y0;
  const auto at = [&](float tx, float ty) {
    const int cx = std::clamp(int(tx), 0, int(kMapSize) - 1);
    const int cy = std::clamp(int(ty), 0, int(kMapSize) - 1);
    return reference >= map[std::size_t(cy) * kMapSize + cx] ? 1.0f : 0.0f;
  };
  return (1 - fy) * ((1 - fx) * at(x0, y0) + fx * at(x0 + 1, y0)) +
         fy * ((1 - fx) * at(x0, y0 + 1) + fx * at(x0 + 1, y0 + 1));
}

// The texels whose centres lie in [low, high] of one axis, clamped; the
// texel under the middle when none does; at most 8 spread evenly.
std::vector<int> RegionTexels(float low, float high) {
  float first = std::ceil(low * kMapSize - 0.5f);
  float last = std::floor(high * kMapSize - 0.5f);
  if (last < first)
    first = last = std::floor(0.5f * (low + high) * kMapSize);
  const int a = std::clamp(int(first), 0, int(kMapSize) - 1);
  const int b = std::clamp(int(last), 0, int(kMapSize) - 1);
  const int n = b - a + 1, count = std::min(n, 8);
  std::vector<int> texels;
  for (int i = 0; i < count; ++i)
    texels.push_back(
        a + int(std::floor((float(i) + 0.5f) * float(n) / float(count))));
  return texels;
}

TEST_F(ShadowIntensity, DepthMapFiltersEqualTheirTaps) {
  std::mt19937 random(31);
  std::uniform_real_distribution<float> depth(0.2f, 0.8f);
  Values map(kMapSize * kMapSize);
  for (float &texel : map)
    texel = depth(random);
  auto view = DepthMapView(kMapSize, kMapSize, map);
  std::uniform_real_distribution<float> offset(-1.5f, 1.5f);
  std::vector<Values> points; // u, v, receiver
  for (int i = 0; i < 24; ++i)
    points.push_back({0.5f + offset(random) / kMapSize,
                      0.5f + offset(random) / kMapSize, depth(random)});

  const auto check = [&](const std::string &name,
                         const std::function<Values(const Values &)> &input,
                         const std::function<float(const Values &)> &taps,
                         std::size_t output) {
    std::vector<Values> inputs;
    for (const Values &p : points)
      inputs.push_back(input(p));
    const auto gpu = Run(name, inputs, {view.Get()});
    ASSERT_EQ(gpu.size(), points.size()) << name;
    for (std::size_t i = 0; i < points.size(); ++i)
      EXPECT_NEAR(gpu[i][output], taps(points[i]), 0.01f)
          << name << " at " << points[i][0] << ", " << points[i][1]
          << " receiver " << points[i][2];
  };
  for (int k : {1, 5, 7, 9, 15}) {
    check(
        "ComputePCFShadowIntensity" + std::to_string(k) + "x" +
            std::to_string(k),
        [](const Values &p) {
          return Join(kMapSizeValues, {p[0], p[1], p[2], kDepthBias});
        },
        [&](const Values &p) {
          float sum = 0;
          const float r = 0.5f * float(k - 1);
          for (int y = 0; y < k; ++y)
            for (int x = 0; x < k; ++x)
              sum += CompareBilinear(map, p[0] + (float(x) - r) / kMapSize,
                                     p[1] + (float(y) - r) / kMapSize,
                                     p[2] - kDepthBias);
          return sum / float(k * k);
        },
        0);
  }
  // The interpolated PCSS filter: 8 x 8 taps over the rectangle; the
  // integer one and the blocker search: the texels of the rectangle.
  const float half = 2.7f / kMapSize;
  const auto rectangle = [&](const Values &p) {
    return Join(kMapSizeValues, {p[0] - half, p[1] - half, p[0] + half,
                                 p[1] + half, p[2], kDepthBias});
  };
  check(
      "ComputePCSSShadowIntensity", rectangle,
      [&](const Values &p) {
        float sum = 0;
        for (int y = 0; y < 8; ++y)
          for (int x = 0; x < 8; ++x)
            sum += CompareBilinear(
                map, p[0] - half + (float(x) + 0.5f) * 2 * half / 8,
                p[1] - half + (float(y) + 0.5f) * 2 * half / 8,
                p[2] - kDepthBias);
        return sum / 64.0f;
      },
      0);
  const auto texelTaps = [&](const Values &p, bool average) {
    float count = 0, blockers = 0, blockerDepth = 0;
    for (int y : RegionTexels(p[1] - half, p[1] + half))
      for (int x : RegionTexels(p[0] - half, p[0] + half)) {
        const float d = map[std::size_t(y) * kMapSize + x];
        const bool blocker = p[2] - kDepthBias >= d;
        count += 1;
        blockers += blocker ? 1.0f : 0.0f;
        blockerDepth += blocker ? d : 0.0f;
      }
    if (average)
      return blockers > 0 ? blockerDepth / blockers : p[2];
    return blockers / count;
  };
  check(
      "ComputeIntegerPCSSShadowIntensity", rectangle,
      [&](const Values &p) { return texelTaps(p, false); }, 0);
  check(
      "ComputePCSSAverageBlockerDepth", rectangle,
      [&](const Values &p) { return texelTaps(p, true); }, 0);
  check(
      "ComputePCSSAverageBlockerDepth", rectangle,
      [&](const Values &p) { return texelTaps(p, false); }, 1);
}

// The contact-hardening pieces: the penumbra grows with the distance from
// the blocker and is clamped to the kernel rows; the search rectangle
// covers the largest penumbra; the pick keeps a decided search.
TEST_F(ShadowIntensity, PenumbraAndRectangles) {
  // Light parameter rows (s, s), (0, 0), (1, 1); kernel rows half a texel
  // and 4.5 texels of a 1024 map.
  const float s = 0.05f, t = 0.5f / 1024, k = 4.5f / 1024;
  const Values light = {s, s, 0, 0, 1, 1}, kernel = {t, t, k, k};
  const auto penumbra = Run("EstimatePenumbraSize",
                            {Join(Join({0.5f}, light), Join(kernel, {0.52f})),
                             Join(Join({0.5f}, light), Join(kernel, {0.5f})),
                             Join(Join({0.2f}, light), Join(kernel, {0.9f}))});
  ASSERT_EQ(penumbra.size(), 3u);
  EXPECT_NEAR(penumbra[0][0], s * 0.02f, 1e-6f);
  EXPECT_NEAR(penumbra[1][0], t, 1e-7f);
  EXPECT_NEAR(penumbra[2][1], k, 1e-7f);
  const auto search =
      Run("GetBlockerSearchRectangle",
          {Join(Join({0.5f, 0.5f}, light),
                Join(kernel, {0.05f, 1024, 1024, 1.0f / 1024, 1.0f / 1024}))});
  ASSERT_EQ(search.size(), 1u);
  EXPECT_NEAR(search[0][0], 0.5f - s * 0.05f, 1e-6f);
  EXPECT_NEAR(search[0][3], 0.5f + s * 0.05f, 1e-6f);
  const auto pick =
      Run("PickShadowIntensity", {{0.0f, 0.4f}, {1.0f, 0.4f}, {0.5f, 0.4f}});
  ASSERT_EQ(pick.size(), 3u);
  EXPECT_EQ(pick[0][0], 0.0f);
  EXPECT_EQ(pick[1][0], 1.0f);
  EXPECT_FLOAT_EQ(pick[2][0], 0.4f);
}

} // namespace shadowintensitytest
