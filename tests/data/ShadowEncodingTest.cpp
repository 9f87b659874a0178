// ShadowEncodingTest.cpp: the light cameras, resolve pieces and encodings
// of the shadow library compile in every stage without a message (those a
// Direct3D 9 shader may use for shader model 3 as well), and the
// encodings store what the shadow techniques read, run in the harness on
// the GL executor: the moments as the CPU's depth moment vector gives them,
// the warps and Fourier terms of their formulas within [0, 1], and for
// depth 1 the targets' clear values, which mean "nothing occludes".
#include "tests/data/support/GlDeviceTest.h"
#include "tests/data/support/LibraryHarness.h"
#include "tests/platform/D3DX9TestSupport.h"

#include "library/DepthMomentVector.h"
#include "library/ShadowMapEncoding.h"

#include "render/ComReference.h"

#include "function/FXFile.h"
#include "function/FunctionCodeHLSL.h"
#include "function/FunctionDefinition.h"

#include "foundation/FunctionParameter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace datatest;
using Row = std::vector<float>;

// The functions of the library's camera, resolve and encoding sections.
const char *const kShadowPieceFunctions[] = {
    "ComputeDirectionalLightCamera",
    "ComputeDirectionalLightRectifiedCamera",
    "ComputeSpotLightCamera",
    "GetSummedAreaTableThreadGroupCount",
    "ComputeDirectionalLightSoftShadowParameters",
    "ComputeFixedPrecision",
    "ComputeFragmentDepth",
    "CombineVectorWithAlpha_float1",
    "CombineVectorWithAlpha_float2",
    "CombineVectorWithAlpha_float4",
    "ComputeShadowMapCoordinate",
    "ScaleShadowIntensity",
    "LoadDepthSample1",
    "LoadDepthSample2",
    "LoadDepthSample4",
    "LoadDepthSample8",
    "AddShadowMapData_float",
    "AddShadowMapData_float2",
    "AddShadowMapData_float4",
    "ComputeSampleAverage_float",
    "ComputeSampleAverage_float2",
    "ComputeSampleAverage_float4",
    "CopyFragmentDepth",
    "ComputeMomentVector2Moments_float2",
    "ComputeMomentVector2MomentsOptimized_float2",
    "ComputeMomentVector4Moments_float4",
    "ComputeMomentVector4Moments_float2_float2",
    "ComputeMomentVector4MomentsOptimized_float4",
    "ComputeMomentVector4MomentsOptimized_float2_float2",
    "ComputeMomentVectorExponential",
    "ComputeMomentVectorFourier8",
    "ComputeMomentVectorFourier16",
    "ComputeTrigonometricMomentVector",
    "ComputeExponentialVarianceVector",
    "ComputeExponentialVarianceVectorSplit",
};

std::unique_ptr<CFXFile> LoadShadowLibraryFile() {
  return LoadLibraryFile(DataShaderDirectory() / "Shadow.fx");
}

class ShadowPieceCompile : public GlDeviceTest,
                           public ::testing::WithParamInterface<const char *> {
};

// None of these functions samples with derivatives or needs a stream, so
// each runs in every stage.
TEST_P(ShadowPieceCompile, CompilesInEveryStage) {
  const auto file = LoadShadowLibraryFile();
  for (EStage stage :
       {EStage::Vertex, EStage::Geometry, EStage::Pixel, EStage::Compute}) {
    SCOPED_TRACE(ProfileOf(stage));
    const std::string text = WrapFunction(*file, GetParam(), stage);
    ASSERT_FALSE(text.empty());
    const SCompiled compiled =
        CompileProgram(text, stage, DataIncludeDirectory());
    ASSERT_TRUE(compiled.bCompiled) << compiled.Messages << "\n" << text;
    EXPECT_EQ(compiled.Messages, "") << text;
    EXPECT_EQ(CreateShader(m_device.Get(), stage, compiled.Code), S_OK)
        << ::testing::PrintToString(
               platform::testing::D3DExecutorDiagnostics(m_device.Get()))
        << "\n"
        << text;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Shadow, ShadowPieceCompile, ::testing::ValuesIn(kShadowPieceFunctions),
    [](const ::testing::TestParamInfo<const char *> &info) {
      return std::string(info.param);
    });

// The depths of the checks: 0, 1 and 63 between.
std::vector<float> ShadowCheckDepths() {
  std::mt19937 random(1103);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  std::vector<float> depths = {0.0f, 1.0f};
  while (depths.size() < 65)
    depths.push_back(unit(random));
  return depths;
}

// An encoding's outputs for one depth in parameter (target) order.
using EncodedOutputs = std::vector<std::pair<std::string, Row>>;

// All outputs one after the other.
Row JoinedOutputs(const EncodedOutputs &outputs) {
  Row joined;
  for (const auto &[name, values] : outputs)
    joined.insert(joined.end(), values.begin(), values.end());
  return joined;
}

class ShadowEncodings : public GlDeviceTest {
protected:
  // The outputs of the encoding function for each depth.
  std::vector<EncodedOutputs> Encode(const std::string &function,
                                     const std::vector<float> &depths) {
    const auto file = LoadShadowLibraryFile();
    const CFunctionDefinition *definition = FunctionOf(*file, function);
    EXPECT_NE(definition, nullptr) << function;
    if (!definition)
      return {};
    const SCompiled compiled =
        CompileProgram(WrapFunction(*file, function, EStage::Compute),
                       EStage::Compute, DataIncludeDirectory());
    EXPECT_TRUE(compiled.bCompiled) << compiled.Messages;
    std::vector<Row> inputs;
    for (float depth : depths)
      inputs.push_back({depth});
    std::string failure;
    const auto rows =
        RunCompute(m_device.Get(), m_context.Get(), compiled.Code, inputs,
                   OutputElementCount(*definition), &failure);
    EXPECT_EQ(rows.size(), depths.size()) << function << ": " << failure;
    std::vector<EncodedOutputs> result;
    for (const Row &row : rows) {
      EncodedOutputs outputs;
      std::size_t next = 0;
      for (const SFunctionParameter &parameter : definition->GetParameters()) {
        if (parameter.InputModifier != 2)
          continue;
        const std::uint32_t count =
            ShapeOf(parameter.pType->GetName())->Count();
        outputs.emplace_back(parameter.Name, Row(row.begin() + next,
                                                 row.begin() + next + count));
        next += count;
      }
      result.push_back(outputs);
    }
    return result;
  }
};

// Plain and optimized moments, in one target and split, as the CPU
// computes moment vectors (and from them the clear values).
TEST_F(ShadowEncodings, MomentsMatchTheDepthMomentVector) {
  struct SMoments {
    const char *Function;
    std::uint32_t Count;
    bool Optimized;
  };
  const SMoments encodings[] = {
      {"ComputeMomentVector2Moments_float2", 2, false},
      {"ComputeMomentVector2MomentsOptimized_float2", 2, true},
      {"ComputeMomentVector4Moments_float4", 4, false},
      {"ComputeMomentVector4Moments_float2_float2", 4, false},
      {"ComputeMomentVector4MomentsOptimized_float4", 4, true},
      {"ComputeMomentVector4MomentsOptimized_float2_float2", 4, true},
  };
  const std::vector<float> depths = ShadowCheckDepths();
  for (const SMoments &encoding : encodings) {
    SCOPED_TRACE(encoding.Function);
    const auto values = Encode(encoding.Function, depths);
    ASSERT_EQ(values.size(), depths.size());
    for (std::size_t i = 0; i < depths.size(); ++i) {
      const std::vector<float> expected = ComputeDepthMomentVector(
          depths[i], encoding.Count, encoding.Optimized);
      const Row actual = JoinedOutputs(values[i]);
      ASSERT_EQ(actual.size(), expected.size());
      for (std::size_t k = 0; k < expected.size(); ++k)
        EXPECT_NEAR(actual[k], expected[k], 1e-5f)
            << "depth " << depths[i] << " moment " << k;
    }
  }
}

// The warps and Fourier terms of their formulas, every value in [0, 1].
TEST_F(ShadowEncodings, WarpsAndFourierTermsFollowTheirFormulas) {
  const double pi = 3.14159265358979323846;
  const std::vector<float> depths = ShadowCheckDepths();
  struct SFormula {
    const char *Function;
    std::function<std::vector<double>(double)> Expected;
    double Tolerance; // relative to max(1, |expected|)
  };
  auto evsm = [](double b) {
    const double p = std::exp(5.544 * (b - 1.0)), n = std::exp(-5.544 * b);
    return std::vector<double>{p, p * p, n, n * n};
  };
  auto fourier = [pi](int terms) {
    return [pi, terms](double b) {
      std::vector<double> v;
      for (int k = 1; k <= terms; ++k) {
        v.push_back(0.5 * std::cos((2 * k - 1) * pi * b) + 0.5);
        v.push_back(0.5 * std::sin((2 * k - 1) * pi * b) + 0.5);
      }
      return v;
    };
  };
  const SFormula formulas[] = {
      {"CopyFragmentDepth", [](double b) { return std::vector<double>{b}; },
       0.0},
      {"ComputeMomentVectorExponential",
       [](double b) { return std::vector<double>{std::exp(80.0 * (b - 1.0))}; },
       1e-5},
      {"ComputeExponentialVarianceVector", evsm, 1e-5},
      {"ComputeExponentialVarianceVectorSplit", evsm, 1e-5},
      {"ComputeMomentVectorFourier8", fourier(8), 2e-5},
      {"ComputeMomentVectorFourier16", fourier(16), 2e-5},
      {"ComputeTrigonometricMomentVector",
       [pi](double b) {
         const double p = pi / 4.0 * (1.0 - b);
         return std::vector<double>{std::cos(p), std::sin(p), std::cos(2 * p),
                                    std::sin(2 * p)};
       },
       1e-5},
  };
  for (const SFormula &formula : formulas) {
    SCOPED_TRACE(formula.Function);
    const auto values = Encode(formula.Function, depths);
    ASSERT_EQ(values.size(), depths.size());
    for (std::size_t i = 0; i < depths.size(); ++i) {
      const Row actual = JoinedOutputs(values[i]);
      const std::vector<double> expected = formula.Expected(depths[i]);
      ASSERT_EQ(actual.size(), expected.size());
      for (std::size_t k = 0; k < expected.size(); ++k) {
        EXPECT_NEAR(actual[k], expected[k],
                    formula.Tolerance * std::max(1.0, std::fabs(expected[k])))
            << "depth " << depths[i] << " value " << k;
        EXPECT_GE(actual[k], 0.0f);
        EXPECT_LE(actual[k], 1.0f);
      }
    }
  }
}

// Depth 1, the farthest depth, is what the targets are cleared to. Where
// the clear values are the fixed exponentials, both they and the encoding
// of depth 1 read as unoccluded for every receiver z in [0, 1]: positive
// warps at least e^(c (z - 1)) <= 1, negative warps at most e^(-c z).
TEST_F(ShadowEncodings, DepthOneIsTheClearValueAndMeansUnoccluded) {
  std::size_t compared = 0;
  for (const SShadowMapEncoding &encoding : BuildStandardShadowMapEncodings()) {
    SCOPED_TRACE(encoding.Name);
    const std::string function = encoding.FunctionPath.GetElements().back();
    const auto values = Encode(function, {1.0f});
    ASSERT_EQ(values.size(), 1u);
    for (const SShadowMapEncodingOutput &output : encoding.Outputs) {
      SCOPED_TRACE(output.OutputName);
      const auto found =
          std::find_if(values[0].begin(), values[0].end(), [&](const auto &o) {
            return o.first == output.OutputName;
          });
      ASSERT_NE(found, values[0].end());
      const Row &stored = found->second;
      ASSERT_EQ(stored.size(), output.ChannelCount);
      if (encoding.Name.rfind("Exponential", 0) != 0) {
        for (std::uint32_t c = 0; c < output.ChannelCount; ++c)
          EXPECT_NEAR(stored[c], output.ClearValue[c], 1e-6f) << c;
        ++compared;
        continue;
      }
      // Exponential: one positive warp; variance: a pair of positive or
      // negative warps (in one target, positive then negative).
      for (const Row &texel :
           {stored, Row(&output.ClearValue[0],
                        &output.ClearValue[0] + output.ChannelCount)}) {
        for (std::uint32_t c = 0; c < output.ChannelCount; ++c) {
          const bool negative =
              output.OutputName == "OutDepthExponentialVariance1" || c >= 2;
          if (!negative) {
            EXPECT_GE(texel[c], 1.0f) << c;
            continue;
          }
          const float limit = std::exp(-5.544f * float(c % 2 + 1));
          EXPECT_LE(texel[c], limit * (1.0f + 1e-5f)) << c;
        }
      }
    }
  }
  // Depth, four moment encodings of one and two targets, convolutions and
  // the trigonometric moments: 1 + 2 + 1 + 2 + 1 + 2 + 4 + 8 + 1.
  EXPECT_EQ(compared, 22u);
}

class ShadowDepthLoad : public GlDeviceTest {};

// The single-sample resolve reads the texel under the coordinate, clamped
// to the texture.
TEST_F(ShadowDepthLoad, OneSampleReadsTheTexelUnderTheCoordinate) {
  const UINT width = 4, height = 3;
  std::vector<float> depths(width * height);
  for (std::size_t i = 0; i < depths.size(); ++i)
    depths[i] = 0.05f * float(i + 1);
  D3D11_TEXTURE2D_DESC desc = d3dtest::TextureDesc(
      width, height, DXGI_FORMAT_R32_FLOAT, D3D11_BIND_SHADER_RESOURCE);
  const D3D11_SUBRESOURCE_DATA initial{depths.data(), width * 4, 0};
  CComReference<ID3D11Texture2D> texture;
  ASSERT_EQ(m_device->CreateTexture2D(&desc, &initial, texture.Out()), S_OK);
  CComReference<ID3D11ShaderResourceView> view;
  ASSERT_EQ(
      m_device->CreateShaderResourceView(texture.Get(), nullptr, view.Out()),
      S_OK);

  const auto file = LoadShadowLibraryFile();
  const SCompiled compiled =
      CompileProgram(WrapFunction(*file, "LoadDepthSample1", EStage::Compute),
                     EStage::Compute, DataIncludeDirectory());
  ASSERT_TRUE(compiled.bCompiled) << compiled.Messages;
  const Row size = {float(width), float(height), 1.0f / width, 1.0f / height};
  std::vector<Row> inputs;
  std::vector<float> expected;
  for (UINT y = 0; y < height; ++y)
    for (UINT x = 0; x < width; ++x) {
      Row row = {(x + 0.5f) / width, (y + 0.5f) / height};
      row.insert(row.end(), size.begin(), size.end());
      row.push_back(0.0f); // SampleIndex
      inputs.push_back(row);
      expected.push_back(depths[y * width + x]);
    }
  // Outside the texture: the nearest edge texel.
  inputs.push_back({-0.3f, 1.4f, size[0], size[1], size[2], size[3], 0.0f});
  expected.push_back(depths[(height - 1) * width]);
  inputs.push_back({1.0f, -0.0f, size[0], size[1], size[2], size[3], 0.0f});
  expected.push_back(depths[width - 1]);
  std::string failure;
  const auto rows = RunCompute(m_device.Get(), m_context.Get(), compiled.Code,
                               inputs, 1, &failure, {view.Get()});
  ASSERT_EQ(rows.size(), inputs.size()) << failure;
  for (std::size_t i = 0; i < rows.size(); ++i)
    EXPECT_EQ(rows[i][0], expected[i]) << "row " << i;
}

// The pieces with numeric parameters compile as vs_3_0 and ps_3_0 with
// D3D_VERSION 9 and the library's include files, which every Direct3D 9
// shader using the library reads: the depth-only encodings of translucent
// occluders, the base library's coordinate and scale, and the rest.
TEST(ShadowPiecesOnDirect3D9, CompileForShaderModel3) {
  const auto file = LoadShadowLibraryFile();
  d3dx9test::RecordingInclude include;
  include.files = DataIncludeFiles();
  const std::string includes = IncludeLines(*file);
  std::size_t compiled = 0;
  for (const char *name : kShadowPieceFunctions) {
    const auto &parameters = FunctionOf(*file, name)->GetParameters();
    if (!std::all_of(parameters.begin(), parameters.end(),
                     [](const SFunctionParameter &parameter) {
                       return ShapeOf(parameter.pType->GetName()).has_value();
                     }))
      continue; // sampler pairs: LibraryCompileD3D9 compiles those
    // Every input from the shader's input, every output into its result.
    std::string body;
    std::string call = std::string(name) + "(";
    std::uint32_t index = 0;
    for (const SFunctionParameter &parameter : parameters) {
      const std::string variable = "p" + std::to_string(index);
      body += parameter.pType->GetName() + " " + variable;
      body += parameter.InputModifier == 2
                  ? ";\n"
                  : "=(" + parameter.pType->GetName() + ")Input.x;\n";
      call += (index ? "," : "") + variable;
      ++index;
    }
    std::string sum;
    index = 0;
    for (const SFunctionParameter &parameter : parameters) {
      const std::string variable = "p" + std::to_string(index++);
      if (parameter.InputModifier != 2)
        continue;
      const auto shape = ShapeOf(parameter.pType->GetName());
      for (std::uint32_t k = 0; k < shape->Count(); ++k)
        sum +=
            "Result+=(float)" + variable +
            (shape->bMatrix ? "[" + std::to_string(k / shape->Columns) + "][" +
                                  std::to_string(k % shape->Columns) + "]"
             : shape->bVector ? "[" + std::to_string(k) + "]"
                              : "") +
            ";\n";
    }
    for (const char *profile : {"vs_3_0", "ps_3_0"}) {
      SCOPED_TRACE(std::string(name) + " " + profile);
      const bool vertex = profile[0] == 'v';
      const D3DXMACRO macros[] = {
          {"D3D_VERSION", "9"},
          {vertex ? "SHADER_PROFILE_VS" : "SHADER_PROFILE_PS", ""},
          {nullptr, nullptr}};
      const std::string text =
          includes + CodeOf(*file, name)->GetDefinition() +
          (vertex ? "void Main(float4 Input:TEXCOORD0,out float4 "
                    "Position:POSITION,out float4 Value:TEXCOORD0){\n"
                  : "float4 Main(float4 Input:TEXCOORD0):COLOR0{\n") +
          "float Result=0.0f;\n" + body + call + ");\n" + sum +
          (vertex ? "Position=Input;\nValue=Result;\n}\n"
                  : "return Result;\n}\n");
      const d3dx9test::Compiled result =
          d3dx9test::Compile(text, profile, 0, macros, &include);
      EXPECT_EQ(result.hr, S_OK) << result.messages << "\n" << text;
      EXPECT_EQ(result.messages, "") << text;
    }
    ++compiled;
  }
  EXPECT_EQ(compiled, std::size(kShadowPieceFunctions) - 4);
}

} // namespace
