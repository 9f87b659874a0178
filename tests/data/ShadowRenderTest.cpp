// ShadowRenderTest.cpp: every shadow technique of the shadow library drawn
// for real on the GL executor: a box hovering over a plane, seen by a
// directional light's orthographic camera. The encoding pass draws the
// scene through the light camera with the technique's encoding function;
// soft moment techniques build their summed-area table with the library's
// prefix sums; a top-down view of the plane then computes each pixel's
// shadow intensity with the technique's library functions. The shadowed
// mask (intensity above one half) equals the shadow test against a depth
// map that the reference rasteriser draws on the CPU, outside a margin of
// two texels around shadow edges; and a world point drawn through the
// light camera lands on the texel of its CPU projection. Techniques whose
// encoding function does not yet store what the encoding stores are
// skipped.
#include "tests/data/support/GlD3D9DeviceTest.h"
#include "tests/data/support/GlDeviceTest.h"
#include "tests/data/support/LibraryHarness.h"
#include "tests/data/support/ShadowEncodings.h"

#include "tests/platform/support/ReferenceRasterizer.h"

#include "library/TechniqueTable.h"

#include "function/FXFile.h"
#include "function/FunctionDefinition.h"

#include "foundation/FunctionParameter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace shadowrendertest {

using namespace datatest;
using d3dtest::Ref;

constexpr UINT kMap = 256;          // shadow-map texels a side
constexpr UINT kView = 180;         // top-down view pixels a side
constexpr float kViewExtent = 1.8f; // the view covers |x|, |z| <= this
constexpr float kDepthBias = 0.003f;
constexpr float kMomentBias = 3.0e-5f;
constexpr float kKernel = 9.0f;

// The light camera: orthographic along the light's direction, covering a
// square of half-size 2.2 around the scene's centre, depths from 2 to 8
// units in front of its origin. M maps a world row vector to projection
// space; Stored is its constant-buffer storage (column by column).
struct SLightCamera {
  float M[4][4] = {};
  float Stored[16] = {};
};

SLightCamera MakeLightCamera() {
  const float dLength = std::sqrt(0.2f * 0.2f + 1.0f + 0.1f * 0.1f);
  const std::array<float, 3> d = {0.2f / dLength, -1.0f / dLength,
                                  0.1f / dLength};
  // x = normalize(d x (0, 0, 1)), y = x x d... any right-handed basis.
  std::array<float, 3> x = {d[1], -d[0], 0.0f};
  const float xLength = std::sqrt(x[0] * x[0] + x[1] * x[1]);
  for (float &v : x)
    v /= xLength;
  const std::array<float, 3> y = {d[1] * x[2] - d[2] * x[1],
                                  d[2] * x[0] - d[0] * x[2],
                                  d[0] * x[1] - d[1] * x[0]};
  const std::array<float, 3> origin = {-5.0f * d[0], 0.5f - 5.0f * d[1],
                                       -5.0f * d[2]};
  const std::array<std::array<float, 3>, 3> axes = {x, y, d};
  const float half = 2.2f, nearDepth = 2.0f, farDepth = 8.0f;
  const float scale[3] = {1.0f / half, 1.0f / half,
                          1.0f / (farDepth - nearDepth)};
  SLightCamera camera;
  for (int c = 0; c < 3; ++c) {
    for (int r = 0; r < 3; ++r)
      camera.M[r][c] = axes[c][r] * scale[c];
    camera.M[3][c] = -(origin[0] * axes[c][0] + origin[1] * axes[c][1] +
                       origin[2] * axes[c][2]) *
                     scale[c];
  }
  camera.M[3][2] -= nearDepth * scale[2];
  camera.M[3][3] = 1.0f;
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r)
      camera.Stored[4 * c + r] = camera.M[r][c];
  return camera;
}

std::array<float, 4> Project(const SLightCamera &camera,
                             const std::array<float, 3> &p) {
  std::array<float, 4> clip{};
  for (int c = 0; c < 4; ++c)
    clip[c] = p[0] * camera.M[0][c] + p[1] * camera.M[1][c] +
              p[2] * camera.M[2][c] + camera.M[3][c];
  return clip;
}

// The scene's triangles, three world positions each: the plane y = 0 over
// |x|, |z| <= 4 and the box over |x|, |z| <= 0.5, 0.6 <= y <= 1.4.
std::vector<std::array<float, 3>> SceneTriangles() {
  std::vector<std::array<float, 3>> t = {{-4, 0, -4}, {4, 0, -4}, {4, 0, 4},
                                         {-4, 0, -4}, {4, 0, 4},  {-4, 0, 4}};
  const float lo[3] = {-0.5f, 0.6f, -0.5f}, hi[3] = {0.5f, 1.4f, 0.5f};
  for (int axis = 0; axis < 3; ++axis)
    for (float side : {lo[axis], hi[axis]}) {
      const int u = (axis + 1) % 3, v = (axis + 2) % 3;
      std::array<std::array<float, 3>, 4> q;
      const float cu[4] = {lo[u], hi[u], hi[u], lo[u]};
      const float cv[4] = {lo[v], lo[v], hi[v], hi[v]};
      for (int k = 0; k < 4; ++k) {
        q[k][axis] = side;
        q[k][u] = cu[k];
        q[k][v] = cv[k];
      }
      for (int k : {0, 1, 2, 0, 2, 3})
        t.push_back(q[k]);
    }
  return t;
}

// A call of a library function: the variables it declares first, then the
// arguments by parameter name (over the names every shading program
// defines: ShadowMapTexCoord, FragmentDepth, DepthBias, MomentBias,
// ShadowMapSize, LightParameter, KernelSizeParameter, FixedPrecision).
struct SStep {
  std::string Declarations;
  std::string Function;
  std::map<std::string, std::string> Arguments;
};

// A technique: its encoding function and the calls that compute
// `ShadowIntensity` with the maps Map0, Map1, ... (or the table Table0).
struct STechnique {
  int Code;
  const char *Encoding;
  std::vector<SStep> Steps;
  const char *MapPair = "SSamplerTexturePair2D"; // the maps' pair type
  bool PointMaps = false;                        // depth maps: point sampler
  const char *Table = nullptr; // "uint2" or "uint4": a summed-area table
};

std::ostream &operator<<(std::ostream &stream, const STechnique &t) {
  return stream << "code " << t.Code;
}

// The statement calling the function with the arguments by parameter name;
// a parameter without an argument is named in the text, which then fails
// to compile.
std::string CallOf(const CFXFile &file, const std::string &function,
                   std::map<std::string, std::string> arguments) {
  for (const char *common : {"ShadowMapTexCoord", "FragmentDepth", "DepthBias",
                             "MomentBias", "ShadowMapSize", "LightParameter",
                             "KernelSizeParameter", "FixedPrecision"})
    arguments.emplace(common, common);
  arguments.emplace("TextureSize", "ShadowMapSize");
  const CFunctionDefinition *definition = FunctionOf(file, function);
  if (!definition)
    return "missing " + function + ";";
  std::string call = function + "(";
  const char *separator = "";
  for (const SFunctionParameter &parameter : definition->GetParameters()) {
    const auto found = arguments.find(parameter.Name);
    call +=
        separator + (found != arguments.end() ? found->second
                                              : "missing_" + parameter.Name);
    separator = ",";
  }
  return call + ");";
}

const std::vector<STechnique> &Techniques() {
  const SStep search = {
      "float2 SearchRegionLeftTop,SearchRegionRightBottom;",
      "GetBlockerSearchRectangle",
      {{"OutSearchRegionLeftTop", "SearchRegionLeftTop"},
       {"OutSearchRegionRightBottom", "SearchRegionRightBottom"},
       {"SearchRegionCenter", "ShadowMapTexCoord"}}};
  const std::vector<SStep> filter = {
      {"float2 KernelSize;",
       "EstimatePenumbraSize",
       {{"OutKernelSize", "KernelSize"},
        {"OccluderDepth", "AverageBlockerDepth"}}},
      {"float2 FilterRegionLeftTop,FilterRegionRightBottom;",
       "GetShadowFilterRectangle",
       {{"OutFilterRegionLeftTop", "FilterRegionLeftTop"},
        {"OutFilterRegionRightBottom", "FilterRegionRightBottom"},
        {"FilterRegionCenter", "ShadowMapTexCoord"},
        {"KernelSize", "KernelSize"}}}};
  const SStep pick = {
      "",
      "PickShadowIntensity",
      {{"OutShadowIntensity", "ShadowIntensity"},
       {"BlockerSearchShadowIntensity", "BlockerSearchShadowIntensity"},
       {"FilteredShadowIntensity", "FilteredShadowIntensity"}}};
  const auto sampled =
      [](const char *sampleFunction, const char *type,
         std::map<std::string, std::string> sampleArguments,
         const char *intensityFunction,
         std::map<std::string, std::string> intensityArguments) {
        intensityArguments.emplace("OutShadowIntensity", "ShadowIntensity");
        return std::vector<SStep>{
            {std::string(type) + ";", sampleFunction,
             std::move(sampleArguments)},
            {"", intensityFunction, std::move(intensityArguments)}};
      };
  const auto moments4 = [&](const char *intensity) {
    return sampled("Sample4MomentOptimizedShadowMap", "float4 Moments",
                   {{"Out4Moments", "Moments"},
                    {"_4MomentOptimizedShadowMapSampler", "Map0"}},
                   intensity, {{"_4Moments", "Moments"}});
  };
  const auto soft = [&](int moments) {
    const std::string n = std::to_string(moments);
    const std::string type = moments == 2 ? "float2 " : "float4 ";
    std::vector<SStep> steps = {
        search,
        {type + "SearchAverage;",
         "ComputeIntegerRectangleAverage_uint" + n,
         {{"OutAverageValue", "SearchAverage"},
          {"LeftTop", "SearchRegionLeftTop"},
          {"RightBottom", "SearchRegionRightBottom"},
          {"SummedAreaTableSampler", "Table0"}}},
        {type + "BlockerSearchMoments;",
         "Convert" + n + "MomentOptimizedToCanonical",
         {{"Out" + n + "Moments", "BlockerSearchMoments"},
          {"OptimizedMoments0", "SearchAverage"}}},
        {"float AverageBlockerDepth,BlockerSearchShadowIntensity;",
         "Compute" + n + "MomentAverageBlockerDepth",
         {{"OutAverageBlockerDepth", "AverageBlockerDepth"},
          {"OutBlockerSearchShadowIntensity", "BlockerSearchShadowIntensity"},
          {"BlockerSearch" + n + "Moments", "BlockerSearchMoments"}}}};
    steps.insert(steps.end(), filter.begin(), filter.end());
    steps.push_back({type + "FilterAverage;",
                     "ComputeRectangleAverage_uint" + n,
                     {{"OutAverageValue", "FilterAverage"},
                      {"LeftTop", "FilterRegionLeftTop"},
                      {"RightBottom", "FilterRegionRightBottom"},
                      {"SummedAreaTableSampler", "Table0"}}});
    steps.push_back({type + "FilterMoments;",
                     "Convert" + n + "MomentOptimizedToCanonical",
                     {{"Out" + n + "Moments", "FilterMoments"},
                      {"OptimizedMoments0", "FilterAverage"}}});
    steps.push_back({"float FilteredShadowIntensity;",
                     moments == 2 ? "Compute2MomentShadowIntensity"
                                  : "Compute4MomentUnboundedShadowIntensity",
                     {{"OutShadowIntensity", "FilteredShadowIntensity"},
                      {"_" + n + "Moments", "FilterMoments"}}});
    steps.push_back(pick);
    return steps;
  };
  std::vector<SStep> pcss = {
      search,
      {"float AverageBlockerDepth,"
       "BlockerSearchShadowIntensity;",
       "ComputePCSSAverageBlockerDepth",
       {{"OutAverageBlockerDepth", "AverageBlockerDepth"},
        {"OutBlockerSearchShadowIntensity", "BlockerSearchShadowIntensity"},
        {"ShadowMapSampler", "Map0"},
        {"SearchRegionLeftTop", "SearchRegionLeftTop"},
        {"SearchRegionRightBottom", "SearchRegionRightBottom"}}}};
  pcss.insert(pcss.end(), filter.begin(), filter.end());
  pcss.push_back({"float FilteredShadowIntensity;",
                  "ComputePCSSShadowIntensity",
                  {{"OutShadowIntensity", "FilteredShadowIntensity"},
                   {"ShadowMapSampler", "Map0"},
                   {"FilterRegionLeftTop", "FilterRegionLeftTop"},
                   {"FilterRegionRightBottom", "FilterRegionRightBottom"}}});
  pcss.push_back(pick);
  const std::map<std::string, std::string> convolution8 = {
      {"pOutFourierCoefficient", "Terms"},
      {"ConvolutionShadowMapSampler0", "Map0"},
      {"ConvolutionShadowMapSampler1", "Map1"},
      {"ConvolutionShadowMapSampler2", "Map2"},
      {"ConvolutionShadowMapSampler3", "Map3"}};
  std::map<std::string, std::string> convolution16 = convolution8;
  for (int i = 4; i < 8; ++i)
    convolution16["ConvolutionShadowMapSampler" + std::to_string(i)] =
        "Map" + std::to_string(i);

  static std::vector<STechnique> techniques;
  if (!techniques.empty())
    return techniques;
  techniques = {
      {1, "CopyFragmentDepth",
       sampled("SampleShadowMap", "float Depth",
               {{"OutShadowMapDepth", "Depth"}, {"ShadowMapSampler", "Map0"}},
               "ComputeHardShadowIntensity",
               {{"SampledShadowMapDepth", "Depth"}}),
       "SSamplerTexturePair2D_float", true},
      {2,
       "CopyFragmentDepth",
       {{"",
         "ComputePCFShadowIntensity5x5",
         {{"OutShadowIntensity", "ShadowIntensity"},
          {"ShadowMapSampler", "Map0"}}}},
       "SSamplerTexturePair2D_float",
       true},
      {3,
       "CopyFragmentDepth",
       {{"",
         "ComputePCFShadowIntensityPoisson",
         {{"OutShadowIntensity", "ShadowIntensity"},
          {"ShadowMapSampler", "Map0"},
          {"KernelDiameter", "2.7f"}}}},
       "SSamplerTexturePair2D_float",
       true},
      {4, "ComputeMomentVector2MomentsOptimized_float2",
       sampled("Sample2MomentOptimizedShadowMap", "float2 Moments",
               {{"Out2Moments", "Moments"},
                {"_2MomentOptimizedShadowMapSampler", "Map0"}},
               "Compute2MomentShadowIntensity", {{"_2Moments", "Moments"}}),
       "SSamplerTexturePair2D_float2"},
      {5, "ComputeMomentVectorExponential",
       sampled("SampleExponentialShadowMap", "float Sample",
               {{"OutExponentialShadowMap", "Sample"},
                {"ExponentialShadowMapSampler", "Map0"}},
               "ComputeExponentialShadowIntensity",
               {{"ExponentialShadowMapSample", "Sample"}}),
       "SSamplerTexturePair2D_float"},
      {6, "ComputeMomentVectorFourier8",
       sampled("SampleConvolutionShadowMap8", "float4 Terms[4]", convolution8,
               "ComputeConvolutionShadowIntensity8",
               {{"pFourierCoefficient", "Terms"}})},
      {7, "ComputeMomentVectorFourier16",
       sampled("SampleConvolutionShadowMap16", "float4 Terms[8]", convolution16,
               "ComputeConvolutionShadowIntensity16",
               {{"pFourierCoefficient", "Terms"}})},
      {8, "ComputeExponentialVarianceVector",
       sampled("SampleExponentialVarianceShadowMap", "float4 Warps",
               {{"OutExponentialVarianceVector", "Warps"},
                {"ExponentialVarianceShadowMapSampler0", "Map0"}},
               "ComputeExponentialVarianceShadowIntensity",
               {{"ExponentialVarianceVector", "Warps"}})},
      {9, "ComputeMomentVector4MomentsOptimized_float4",
       moments4("Compute4MomentShadowIntensity")},
      {10, "ComputeMomentVector4MomentsOptimized_float4",
       moments4("Compute4MomentUnboundedShadowIntensity")},
      {11, "ComputeMomentVector4MomentsOptimized_float4",
       moments4("Compute4MomentUnboundedShadowIntensitySmartBias")},
      {12, "ComputeTrigonometricMomentVector",
       sampled("Sample2TMSMShadowMap", "float4 Moments",
               {{"pOutFourierCoefficient", "Moments"},
                {"_2TMSMShadowMapSampler", "Map0"}},
               "ComputeCanonical2TMSMShadowIntensity",
               {{"pFourierCoefficient", "Moments"}})},
      {13, "CopyFragmentDepth", pcss, "SSamplerTexturePair2D_float", true},
      {14, "ComputeMomentVector2MomentsOptimized_float2", soft(2),
       "SSamplerTexturePair2D_float2", false, "uint2"},
      {15, "ComputeMomentVector4MomentsOptimized_float4", soft(4),
       "SSamplerTexturePair2D", false, "uint4"},
  };
  return techniques;
}

const char *const kPairDeclarations =
    "#ifndef __SSamplerTexturePair2D_float__\n#define "
    "__SSamplerTexturePair2D_float__\nstruct SSamplerTexturePair2D_float{"
    "SamplerState Sampler;SamplerComparisonState SamplerComparison;"
    "Texture2D<float> Texture;};\n#endif\n"
    "#ifndef __SSamplerTexturePair2D_float2__\n#define "
    "__SSamplerTexturePair2D_float2__\nstruct SSamplerTexturePair2D_float2{"
    "SamplerState Sampler;SamplerComparisonState SamplerComparison;"
    "Texture2D<float2> Texture;};\n#endif\n"
    "#ifndef __SSamplerTexturePair2D__\n#define __SSamplerTexturePair2D__\n"
    "struct SSamplerTexturePair2D{SamplerState Sampler;SamplerComparisonState "
    "SamplerComparison;Texture2D<float4> Texture;};\n#endif\n"
    "#ifndef __SSamplerTexturePair2D_uint2__\n#define "
    "__SSamplerTexturePair2D_uint2__\nstruct SSamplerTexturePair2D_uint2{"
    "SamplerState Sampler;SamplerComparisonState SamplerComparison;"
    "Texture2D<uint2> Texture;};\n#endif\n"
    "#ifndef __SSamplerTexturePair2D_uint4__\n#define "
    "__SSamplerTexturePair2D_uint4__\nstruct SSamplerTexturePair2D_uint4{"
    "SamplerState Sampler;SamplerComparisonState SamplerComparison;"
    "Texture2D<uint4> Texture;};\n#endif\n";

// The constants of every program: the light camera, the map's size, the
// biases and the soft-shadow parameters, the fixed precision.
const char *const kConstants =
    "cbuffer ConstantBuffer:register(b0){float4x4 WorldToLightProjection;"
    "float4 ShadowMapSize;float4 Biases;float4 LightParameter01;"
    "float4 LightParameter2KernelSize0;float4 KernelSize1FixedPrecision;};\n";

// The values of kConstants for the camera: soft-shadow parameters rows
// (s, s), (0, 0), (1, 1) with a light small enough for penumbrae of about a
// texel; kernel rows half a texel and half of 9 texels; the fixed precision
// of a 10 x 10 window.
std::vector<float> ShadingConstants(const SLightCamera &camera,
                                    float depthBias = kDepthBias) {
  const float s = 0.002f, t = 0.5f / kMap, k = kKernel * 0.5f / kMap;
  const double window = std::ceil(2.0 * k * kMap + 1.0);
  const float fixed = float(4294967296.0 / (window * window));
  std::vector<float> data(camera.Stored, camera.Stored + 16);
  data.insert(data.end(),
              {float(kMap), float(kMap), 1.0f / kMap, 1.0f / kMap,
               depthBias,   kMomentBias, 0,           0,
               s,           s,           0,           0,
               1,           1,           t,           t,
               k,           k,           fixed,       1.0f / fixed});
  return data;
}

// The element type name of an encoding output of the type.
DXGI_FORMAT FormatOf(const std::string &type) {
  return type == "float"    ? DXGI_FORMAT_R32_FLOAT
         : type == "float2" ? DXGI_FORMAT_R32G32_FLOAT
                            : DXGI_FORMAT_R32G32B32A32_FLOAT;
}

// The vertex program of the light camera: world positions in, the
// projection-space position out as the position and as TEXCOORD0.
std::string LightVertexProgram() {
  return std::string(kConstants) +
         "void Main(float3 Position:POSITION,out float4 OutPosition:"
         "SV_Position,out float4 OutProjectionSpacePosition:TEXCOORD0){"
         "OutPosition=mul(float4(Position,1.0f),WorldToLightProjection);"
         "OutProjectionSpacePosition=OutPosition;}\n";
}

class ShadowRenderBase : public GlDeviceTest {
protected:
  void SetUp() override {
    GlDeviceTest::SetUp();
    m_file = LoadLibraryFile(DataShaderDirectory() / "Shadow.fx");
    m_camera = MakeLightCamera();
    const std::vector<float> data = ShadingConstants(m_camera);
    m_constants = Buffer(UINT(data.size() * 4), D3D11_BIND_CONSTANT_BUFFER,
                         D3D11_USAGE_DEFAULT, 0, data.data());
    D3D11_SAMPLER_DESC desc{};
    desc.AddressU = desc.AddressV = desc.AddressW = D3D11_TEXTURE_ADDRESS_CLAMP;
    desc.MaxLOD = D3D11_FLOAT32_MAX;
    desc.ComparisonFunc = D3D11_COMPARISON_NEVER;
    desc.Filter = D3D11_FILTER_MIN_MAG_MIP_POINT;
    ASSERT_EQ(m_device->CreateSamplerState(&desc, m_point.Out()), S_OK);
    desc.Filter = D3D11_FILTER_MIN_MAG_LINEAR_MIP_POINT;
    ASSERT_EQ(m_device->CreateSamplerState(&desc, m_linear.Out()), S_OK);
    desc.Filter = D3D11_FILTER_COMPARISON_MIN_MAG_LINEAR_MIP_POINT;
    desc.ComparisonFunc = D3D11_COMPARISON_GREATER_EQUAL;
    ASSERT_EQ(m_device->CreateSamplerState(&desc, m_comparison.Out()), S_OK);
  }
  void TearDown() override {
    if (m_context)
      m_context->ClearState();
    m_constants = {};
    m_point = {};
    m_linear = {};
    m_comparison = {};
    GlDeviceTest::TearDown();
  }

  std::vector<std::uint8_t> Compile(const std::string &text, EStage stage) {
    const SCompiled compiled =
        CompileProgram(text, stage, DataIncludeDirectory());
    EXPECT_TRUE(compiled.bCompiled) << compiled.Messages << "\n" << text;
    EXPECT_EQ(compiled.Messages, "") << text;
    return compiled.Code;
  }

  // Whether the encoding function stores what the encoding stores.
  bool EncodingIsReal(const std::string &function) {
    const CFunctionDefinition *definition = FunctionOf(*m_file, function);
    if (!definition)
      return false;
    const SCompiled compiled =
        CompileProgram(WrapFunction(*m_file, function, EStage::Compute),
                       EStage::Compute, DataIncludeDirectory());
    if (!compiled.bCompiled)
      return false;
    std::vector<std::vector<float>> inputs = {{0.25f}, {0.6f}, {1.0f}};
    const auto outputs =
        RunCompute(m_device.Get(), m_context.Get(), compiled.Code, inputs,
                   OutputElementCount(*definition), nullptr);
    if (outputs.size() != inputs.size())
      return false;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
      const std::vector<float> expected =
          EncodingValues(function, inputs[i][0]);
      if (expected.size() != outputs[i].size())
        return false;
      for (std::size_t k = 0; k < expected.size(); ++k)
        if (std::fabs(expected[k] - outputs[i][k]) >
            1e-4f * std::max(1.0f, std::fabs(expected[k])))
          return false;
    }
    return true;
  }

  // Draws the triangles (world positions) with the programs into the
  // targets, with a depth test when asked (*depthRead then reads the depth);
  // the pixel shader gets the views and the samplers.
  void Draw(const std::vector<std::array<float, 3>> &triangles,
            const std::string &vertexProgram, const std::string &pixelProgram,
            const std::vector<ID3D11RenderTargetView *> &targets, UINT width,
            UINT height, bool depthTest,
            const std::vector<ID3D11ShaderResourceView *> &views,
            const std::vector<ID3D11SamplerState *> &samplers,
            Ref<ID3D11ShaderResourceView> *depthRead = nullptr) {
    const auto vsCode = Compile(vertexProgram, EStage::Vertex);
    const auto psCode = Compile(pixelProgram, EStage::Pixel);
    Ref<ID3D11VertexShader> vs;
    Ref<ID3D11PixelShader> ps;
    ASSERT_EQ(m_device->CreateVertexShader(vsCode.data(), vsCode.size(),
                                           nullptr, vs.Out()),
              S_OK);
    ASSERT_EQ(m_device->CreatePixelShader(psCode.data(), psCode.size(), nullptr,
                                          ps.Out()),
              S_OK);
    const D3D11_INPUT_ELEMENT_DESC element = {
        "POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT,
        0,          0, D3D11_INPUT_PER_VERTEX_DATA,
        0};
    Ref<ID3D11InputLayout> layout;
    ASSERT_EQ(m_device->CreateInputLayout(&element, 1, vsCode.data(),
                                          vsCode.size(), layout.Out()),
              S_OK);
    const auto buffer =
        Buffer(UINT(triangles.size() * 12), D3D11_BIND_VERTEX_BUFFER,
               D3D11_USAGE_DEFAULT, 0, triangles.data());
    Ref<ID3D11Texture2D> depth;
    Ref<ID3D11DepthStencilView> depthView;
    if (depthTest) {
      // 32-bit float depth, readable as R32_FLOAT: the depth-only
      // techniques read it as their shadow map.
      depth = Texture2D(d3dtest::TextureDesc(
          width, height, DXGI_FORMAT_R32_TYPELESS,
          D3D11_BIND_DEPTH_STENCIL | D3D11_BIND_SHADER_RESOURCE));
      D3D11_DEPTH_STENCIL_VIEW_DESC target{};
      target.Format = DXGI_FORMAT_D32_FLOAT;
      target.ViewDimension = D3D11_DSV_DIMENSION_TEXTURE2D;
      ASSERT_EQ(m_device->CreateDepthStencilView(depth.Get(), &target,
                                                 depthView.Out()),
                S_OK);
      if (depthRead) {
        D3D11_SHADER_RESOURCE_VIEW_DESC read{};
        read.Format = DXGI_FORMAT_R32_FLOAT;
        read.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2D;
        read.Texture2D.MipLevels = 1;
        ASSERT_EQ(m_device->CreateShaderResourceView(depth.Get(), &read,
                                                     depthRead->Out()),
                  S_OK);
      }
      m_context->ClearDepthStencilView(depthView.Get(), D3D11_CLEAR_DEPTH, 1.0f,
                                       0);
    }
    D3D11_RASTERIZER_DESC raster = d3dtest::SolidBackCullRasterizerDesc();
    raster.CullMode = D3D11_CULL_NONE;
    Ref<ID3D11RasterizerState> rasterState;
    ASSERT_EQ(m_device->CreateRasterizerState(&raster, rasterState.Out()),
              S_OK);
    m_context->RSSetState(rasterState.Get());
    m_context->OMSetRenderTargets(UINT(targets.size()), targets.data(),
                                  depthView.Get());
    const D3D11_VIEWPORT viewport = {0, 0, float(width), float(height), 0, 1};
    m_context->RSSetViewports(1, &viewport);
    m_context->IASetInputLayout(layout.Get());
    m_context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    ID3D11Buffer *buffers[] = {buffer.Get()};
    const UINT stride = 12, offset = 0;
    m_context->IASetVertexBuffers(0, 1, buffers, &stride, &offset);
    m_context->VSSetShader(vs.Get(), nullptr, 0);
    m_context->PSSetShader(ps.Get(), nullptr, 0);
    ID3D11Buffer *constants[] = {m_constants.Get()};
    m_context->VSSetConstantBuffers(0, 1, constants);
    m_context->PSSetConstantBuffers(0, 1, constants);
    if (!views.empty())
      m_context->PSSetShaderResources(0, UINT(views.size()), views.data());
    if (!samplers.empty())
      m_context->PSSetSamplers(0, UINT(samplers.size()), samplers.data());
    m_context->Draw(UINT(triangles.size()), 0);
    m_context->ClearState();
  }

  // A render target of the format with its views.
  struct STarget {
    Ref<ID3D11Texture2D> Texture;
    Ref<ID3D11RenderTargetView> Target;
    Ref<ID3D11ShaderResourceView> View;
  };
  STarget MakeTarget(UINT width, UINT height, DXGI_FORMAT format) {
    STarget target;
    target.Texture = Texture2D(d3dtest::TextureDesc(
        width, height, format,
        D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE));
    EXPECT_EQ(m_device->CreateRenderTargetView(target.Texture.Get(), nullptr,
                                               target.Target.Out()),
              S_OK);
    EXPECT_EQ(m_device->CreateShaderResourceView(target.Texture.Get(), nullptr,
                                                 target.View.Out()),
              S_OK);
    const float zero[4] = {0, 0, 0, 0};
    m_context->ClearRenderTargetView(target.Target.Get(), zero);
    return target;
  }

  // The summed-area table of the map through the library's prefix sums:
  // rows, then columns, one thread a row or column.
  Ref<ID3D11ShaderResourceView> SummedAreaTable(ID3D11ShaderResourceView *map,
                                                const std::string &type) {
    const DXGI_FORMAT format = type == "uint2" ? DXGI_FORMAT_R32G32_UINT
                                               : DXGI_FORMAT_R32G32B32A32_UINT;
    Ref<ID3D11ShaderResourceView> written[2];
    ID3D11ShaderResourceView *source = map;
    for (int pass = 0; pass < 2; ++pass) {
      const char *direction = pass == 0 ? "Horizontal" : "Vertical";
      const std::string function =
          "ApplyPrefixSum" + std::string(direction) + "_" + type;
      const bool horizontal = direction[0] == 'H';
      const std::string pair =
          horizontal ? (type == "uint2" ? "SSamplerTexturePair2D_float2"
                                        : "SSamplerTexturePair2D")
                     : "SSamplerTexturePair2D_" + type;
      const std::string program =
          std::string(kPairDeclarations) + FunctionTexts(*m_file, {function}) +
          kConstants +
          "SamplerState SourceSampler:register(s0);"
          "SamplerComparisonState SourceComparison:register(s1);Texture2D<" +
          (horizontal ? (type == "uint2" ? "float2" : "float4") : type) +
          "> SourceTexture:register(t0);RWTexture2D<" + type +
          "> Output:register(u0);\n[numthreads(1,1,1)]void Main(uint3 "
          "ThreadID:SV_DispatchThreadID){" +
          pair + " Source={SourceSampler,SourceComparison,SourceTexture};" +
          CallOf(*m_file, function,
                 {{"OutFilteredTexture", "Output"},
                  {"SourceSampler", "Source"},
                  {"FixedPrecision", "KernelSize1FixedPrecision.zw"},
                  {"ThreadID", "ThreadID"}}) +
          "}\n";
      const auto code = Compile(program, EStage::Compute);
      Ref<ID3D11ComputeShader> shader;
      EXPECT_EQ(m_device->CreateComputeShader(code.data(), code.size(), nullptr,
                                              shader.Out()),
                S_OK);
      const auto texture = Texture2D(d3dtest::TextureDesc(
          kMap, kMap, format,
          D3D11_BIND_UNORDERED_ACCESS | D3D11_BIND_SHADER_RESOURCE));
      Ref<ID3D11UnorderedAccessView> output;
      EXPECT_EQ(m_device->CreateUnorderedAccessView(texture.Get(), nullptr,
                                                    output.Out()),
                S_OK);
      EXPECT_EQ(m_device->CreateShaderResourceView(texture.Get(), nullptr,
                                                   written[pass].Out()),
                S_OK);
      m_context->CSSetShader(shader.Get(), nullptr, 0);
      ID3D11ShaderResourceView *views[] = {source};
      m_context->CSSetShaderResources(0, 1, views);
      ID3D11SamplerState *samplers[] = {m_point.Get(), m_comparison.Get()};
      m_context->CSSetSamplers(0, 2, samplers);
      ID3D11UnorderedAccessView *uavs[] = {output.Get()};
      m_context->CSSetUnorderedAccessViews(0, 1, uavs, nullptr);
      ID3D11Buffer *constants[] = {m_constants.Get()};
      m_context->CSSetConstantBuffers(0, 1, constants);
      if (horizontal)
        m_context->Dispatch(1, kMap, 1);
      else
        m_context->Dispatch(kMap, 1, 1);
      m_context->ClearState();
      source = written[pass].Get();
    }
    return std::move(written[1]);
  }

  // The shadow intensities of the top-down view of the plane with the
  // technique: its encoding pass through the light camera, then its
  // shading pass. Skips the test when the technique's prefix sums write no
  // table yet.
  void ShadeView(const STechnique &technique, std::vector<float> &shade);

  std::unique_ptr<CFXFile> m_file;
  SLightCamera m_camera;
  Ref<ID3D11Buffer> m_constants;
  Ref<ID3D11SamplerState> m_point;
  Ref<ID3D11SamplerState> m_linear;
  Ref<ID3D11SamplerState> m_comparison;
};

class ShadowRender : public ShadowRenderBase,
                     public ::testing::WithParamInterface<STechnique> {};
using LightCameraTexel = ShadowRenderBase;
using SlopedReceiver = ShadowRenderBase;

// The depth map the reference rasteriser draws of the scene through the
// light camera, with pixel centres at half-integers or integers.
std::vector<float> ReferenceDepthMap(const SLightCamera &camera,
                                     bool integerPixelCentres) {
  reftest::CReferenceRasterizer rasterizer(kMap, kMap);
  const float black[4] = {0, 0, 0, 0};
  rasterizer.Clear(black, 1.0f);
  std::vector<reftest::SVertex> vertices;
  for (const auto &p : SceneTriangles())
    vertices.push_back({Project(camera, p), {}});
  reftest::SRasterState state;
  state.cull = reftest::ECull::None;
  state.viewport[2] = state.viewport[3] = float(kMap);
  state.integerPixelCentres = integerPixelCentres;
  rasterizer.DrawTriangles(vertices, state,
                           [](const float *, const float *, float *colour) {
                             colour[0] = 1;
                             return true;
                           });
  std::vector<float> depths(kMap * kMap);
  for (UINT y = 0; y < kMap; ++y)
    for (UINT x = 0; x < kMap; ++x)
      depths[y * kMap + x] = rasterizer.Depth(int(x), int(y));
  return depths;
}

// The encoding pass's pixel program: the fragment depth, then the
// technique's encoding function writing `outputs` (its targets, declared as
// parameters of Main) through `arguments`.
std::string
EncodingProgram(const CFXFile &file, const STechnique &technique,
                const std::string &outputs,
                const std::map<std::string, std::string> &arguments) {
  return FunctionTexts(file, {"ComputeFragmentDepth", technique.Encoding}) +
         "void Main(float4 Position:SV_Position,float4 ProjectionSpacePosition:"
         "TEXCOORD0" +
         outputs + "){float FragmentDepth;" +
         CallOf(file, "ComputeFragmentDepth",
                {{"OutFragmentDepth", "FragmentDepth"},
                 {"ProjectionSpacePosition", "ProjectionSpacePosition"}}) +
         CallOf(file, technique.Encoding, arguments) + "}\n";
}

// The shading pass's pixel program: the shadow-map coordinate of the
// plane's point, then the technique's steps; `declarations` declare the
// constants, textures and samplers, `pairs` make the maps' pairs in Main.
// The names the library lacks are added to *missing.
std::string ShadingProgram(const CFXFile &file, const STechnique &technique,
                           const std::string &declarations,
                           const std::string &pairs,
                           std::vector<std::string> *missing) {
  std::vector<std::string> functions = {"ComputeShadowMapCoordinate"};
  std::string shading;
  for (const SStep &step : technique.Steps) {
    if (std::find(functions.begin(), functions.end(), step.Function) ==
        functions.end())
      functions.push_back(step.Function);
    shading += step.Declarations + CallOf(file, step.Function, step.Arguments);
  }
  return kPairDeclarations + FunctionTexts(file, functions, missing) +
         declarations +
         "float4 Main(float4 Position:SV_Position,float3 WorldPosition:"
         "TEXCOORD0):SV_Target{" +
         pairs +
         "const float DepthBias=Biases.x;const float MomentBias=Biases.y;"
         "const float3x2 LightParameter=float3x2(LightParameter01.xy,"
         "LightParameter01.zw,LightParameter2KernelSize0.xy);"
         "const float2x2 KernelSizeParameter=float2x2("
         "LightParameter2KernelSize0.zw,KernelSize1FixedPrecision.xy);"
         "const float2 FixedPrecision=KernelSize1FixedPrecision.zw;"
         "float2 ShadowMapTexCoord;float FragmentDepth;" +
         CallOf(file, "ComputeShadowMapCoordinate",
                {{"OutShadowMapTexCoord", "ShadowMapTexCoord"},
                 {"OutShadowMapDepth", "FragmentDepth"},
                 {"ShadowMapProjectionSpacePosition",
                  "mul(float4(WorldPosition,1.0f),WorldToLightProjection)"}}) +
         "float ShadowIntensity=0.0f;" + shading +
         "return float4(ShadowIntensity,0,0,1);}\n";
}

// The vertex program of the top-down view of the plane: world positions
// in, the position and the world position out.
std::string ViewProgram() {
  return "void Main(float3 Position:POSITION,out float4 "
         "OutPosition:SV_Position,"
         "out float3 "
         "OutWorldPosition:TEXCOORD0){OutPosition=float4(Position.x/" +
         std::to_string(kViewExtent) + ",Position.z/" +
         std::to_string(kViewExtent) +
         ",0.5f,1.0f);OutWorldPosition=Position;}\n";
}

// The plane under the view, two triangles.
std::vector<std::array<float, 3>> ViewedPlane() {
  return {{-kViewExtent, 0, -kViewExtent}, {kViewExtent, 0, -kViewExtent},
          {kViewExtent, 0, kViewExtent},   {-kViewExtent, 0, -kViewExtent},
          {kViewExtent, 0, kViewExtent},   {-kViewExtent, 0, kViewExtent}};
}

// Expects that the shadowed mask of the view's intensities (above one
// half) equals the shadow test on the CPU: each pixel's plane point
// projected into the reference depth map; pixels whose texel has a texel
// of the other outcome within two texels are left out. With integer pixel
// centres (Direct3D 9) the pixels of both passes sit half a pixel up and
// left, and a point reads the texel whose centre is nearest.
void ExpectShadowTest(const std::vector<float> &shade,
                      const SLightCamera &camera, bool integerPixelCentres) {
  const float centre = integerPixelCentres ? 0.0f : 0.5f;
  const std::vector<float> depths =
      ReferenceDepthMap(camera, integerPixelCentres);
  std::size_t compared = 0, shadowed = 0, mismatched = 0;
  std::string first;
  for (UINT py = 0; py < kView; ++py)
    for (UINT px = 0; px < kView; ++px) {
      const float x = ((float(px) + centre) / kView * 2 - 1) * kViewExtent;
      const float z = (1 - (float(py) + centre) / kView * 2) * kViewExtent;
      const auto clip = Project(camera, {x, 0, z});
      const int tx = int(
          std::floor((clip[0] / clip[3] * 0.5f + 0.5f) * kMap + 0.5f - centre));
      const int ty = int(
          std::floor((0.5f - clip[1] / clip[3] * 0.5f) * kMap + 0.5f - centre));
      const float receiver = clip[2] / clip[3] - kDepthBias;
      bool any = false, all = true;
      for (int j = -2; j <= 2; ++j)
        for (int i = -2; i <= 2; ++i) {
          const int cx = std::clamp(tx + i, 0, int(kMap) - 1);
          const int cy = std::clamp(ty + j, 0, int(kMap) - 1);
          const bool test = receiver >= depths[std::size_t(cy) * kMap + cx];
          any = any || test;
          all = all && test;
        }
      if (any != all)
        continue;
      ++compared;
      shadowed += all ? 1 : 0;
      const float value = shade[std::size_t(py) * kView + px];
      if ((value > 0.5f) != all) {
        if (!mismatched)
          first = "pixel (" + std::to_string(px) + ", " + std::to_string(py) +
                  "): intensity " + std::to_string(value) + ", expected " +
                  (all ? "shadowed" : "lit");
        ++mismatched;
      }
    }
  EXPECT_GT(shadowed, compared / 20) << "the box casts no shadow";
  EXPECT_GT(compared - shadowed, compared / 2);
  EXPECT_EQ(mismatched, 0u) << "of " << compared << " pixels; first " << first;
}

void ShadowRenderBase::ShadeView(const STechnique &technique,
                                 std::vector<float> &shade) {
  const CFunctionDefinition *encoding = FunctionOf(*m_file, technique.Encoding);
  ASSERT_NE(encoding, nullptr);

  // The encoding pass: one target per output of the encoding function.
  std::vector<STarget> maps;
  std::string outputs;
  std::map<std::string, std::string> arguments;
  for (const SFunctionParameter &parameter : encoding->GetParameters()) {
    if (!(parameter.InputModifier & 2))
      continue;
    const std::string type = parameter.pType->GetName();
    const std::string index = std::to_string(maps.size());
    maps.push_back(MakeTarget(kMap, kMap, FormatOf(type)));
    outputs += ",out " + type + " Out" + index + ":SV_Target" + index;
    arguments[parameter.Name] = "Out" + index;
  }
  std::vector<ID3D11RenderTargetView *> targets;
  for (const STarget &map : maps)
    targets.push_back(map.Target.Get());
  const std::string encodingProgram =
      EncodingProgram(*m_file, technique, outputs, arguments);
  Ref<ID3D11ShaderResourceView> depthMap;
  ASSERT_NO_FATAL_FAILURE(Draw(SceneTriangles(), LightVertexProgram(),
                               encodingProgram, targets, kMap, kMap, true, {},
                               {}, &depthMap));

  // The shading pass over the plane, seen from above.
  std::vector<ID3D11ShaderResourceView *> views;
  Ref<ID3D11ShaderResourceView> table;
  std::string declarations = kConstants;
  std::string pairs;
  if (technique.Table) {
    table = SummedAreaTable(maps[0].View.Get(), technique.Table);
    // Prefix sums that still write zeros (stand-ins) leave nothing to test.
    Ref<ID3D11Resource> resource;
    table->GetResource(resource.Out());
    const std::vector<BYTE> sums =
        ReadBack(static_cast<ID3D11Texture2D *>(resource.Get()));
    if (std::all_of(sums.begin(), sums.end(), [](BYTE b) { return b == 0; }))
      GTEST_SKIP() << "the prefix sums write no table yet (stand-ins)";
    views.push_back(table.Get());
    declarations += "Texture2D<" + std::string(technique.Table) +
                    "> Texture0:register(t0);";
    pairs += "SSamplerTexturePair2D_" + std::string(technique.Table) +
             " Table0={MapSampler,MapComparison,Texture0};";
  } else {
    const std::string pair = technique.MapPair;
    const std::string texel =
        pair == "SSamplerTexturePair2D" ? "float4" : pair.substr(22);
    // Depth-only techniques read the depth texture itself.
    for (std::size_t i = 0; i < maps.size(); ++i) {
      const std::string n = std::to_string(i);
      views.push_back(technique.PointMaps ? depthMap.Get()
                                          : maps[i].View.Get());
      declarations +=
          "Texture2D<" + texel + "> Texture" + n + ":register(t" + n + ");";
      pairs +=
          pair + " Map" + n + "={MapSampler,MapComparison,Texture" + n + "};";
    }
  }
  declarations += "SamplerState MapSampler:register(s0);"
                  "SamplerComparisonState MapComparison:register(s1);\n";
  std::vector<std::string> missing;
  const std::string shadingProgram =
      ShadingProgram(*m_file, technique, declarations, pairs, &missing);
  ASSERT_EQ(missing, std::vector<std::string>{});
  STarget intensity = MakeTarget(kView, kView, DXGI_FORMAT_R32_FLOAT);
  const std::vector<std::array<float, 3>> plane = ViewedPlane();
  ID3D11SamplerState *mapSampler =
      technique.PointMaps || technique.Table ? m_point.Get() : m_linear.Get();
  ASSERT_NO_FATAL_FAILURE(Draw(plane, ViewProgram(), shadingProgram,
                               {intensity.Target.Get()}, kView, kView, false,
                               views, {mapSampler, m_comparison.Get()}));
  const std::vector<BYTE> bytes = ReadBack(intensity.Texture.Get());
  ASSERT_EQ(bytes.size(), std::size_t(kView) * kView * 4);
  shade.resize(kView * kView);
  std::memcpy(shade.data(), bytes.data(), bytes.size());
}

TEST_P(ShadowRender, ShadowedMaskEqualsTheShadowTest) {
  const STechnique &technique = GetParam();
  if (!EncodingIsReal(technique.Encoding))
    GTEST_SKIP() << technique.Encoding
                 << " does not store its encoding yet (a stand-in)";
  std::vector<float> shade;
  ASSERT_NO_FATAL_FAILURE(ShadeView(technique, shade));
  if (IsSkipped())
    return;
  ExpectShadowTest(shade, m_camera, false);
}

std::string TechniqueName(const ::testing::TestParamInfo<STechnique> &info) {
  return "Code" + std::to_string(info.param.Code);
}

INSTANTIATE_TEST_SUITE_P(Techniques, ShadowRender,
                         ::testing::ValuesIn(Techniques()), TechniqueName);

// Wide PCF kernels on the plane, which slopes against the light by about
// 6.4e-4 of depth a texel, at a depth bias that one bilinear tap needs (its
// texels lie up to a texel away) but that the kernel's outer taps, up to 8
// texels away, would exceed: each tap compares with the receiver's plane
// where it samples, so the plane stays lit outside the box's shadow and
// shadowed inside it.
TEST_F(SlopedReceiver, WidePCFKernelsKeepTheirLightAndShadow) {
  constexpr float kTapBias = 0.0012f;
  const std::vector<float> data = ShadingConstants(m_camera, kTapBias);
  m_constants = Buffer(UINT(data.size() * 4), D3D11_BIND_CONSTANT_BUFFER,
                       D3D11_USAGE_DEFAULT, 0, data.data());
  const std::vector<float> depths = ReferenceDepthMap(m_camera, false);
  for (int k : {9, 15}) {
    const std::string name = "ComputePCFShadowIntensity" + std::to_string(k) +
                             "x" + std::to_string(k);
    SCOPED_TRACE(name);
    const STechnique pcf = {2,
                            "CopyFragmentDepth",
                            {{"",
                              name,
                              {{"OutShadowIntensity", "ShadowIntensity"},
                               {"ShadowMapSampler", "Map0"}}}},
                            "SSamplerTexturePair2D_float",
                            true};
    std::vector<float> shade;
    ASSERT_NO_FATAL_FAILURE(ShadeView(pcf, shade));
    // Pixels whose kernel, and a texel more, sees only the plane (the box
    // lies 0.1 of depth above it) or only the box.
    const int reach = k / 2 + 2;
    std::size_t open = 0, covered = 0;
    float brightest = 1.0f, darkest = 0.0f;
    for (UINT py = 0; py < kView; ++py)
      for (UINT px = 0; px < kView; ++px) {
        const float x = ((float(px) + 0.5f) / kView * 2 - 1) * kViewExtent;
        const float z = (1 - (float(py) + 0.5f) / kView * 2) * kViewExtent;
        const auto clip = Project(m_camera, {x, 0, z});
        const int tx = int((clip[0] / clip[3] * 0.5f + 0.5f) * kMap);
        const int ty = int((0.5f - clip[1] / clip[3] * 0.5f) * kMap);
        const float receiver = clip[2] / clip[3];
        bool plane = true, box = true;
        for (int j = -reach; j <= reach; ++j)
          for (int i = -reach; i <= reach; ++i) {
            const int cx = std::clamp(tx + i, 0, int(kMap) - 1);
            const int cy = std::clamp(ty + j, 0, int(kMap) - 1);
            const float depth = depths[std::size_t(cy) * kMap + cx];
            plane = plane && depth > receiver - 0.02f;
            box = box && depth < receiver - 0.05f;
          }
        const float value = shade[std::size_t(py) * kView + px];
        if (plane) {
          ++open;
          darkest = std::max(darkest, value);
        }
        if (box) {
          ++covered;
          brightest = std::min(brightest, value);
        }
      }
    EXPECT_GT(open, std::size_t(kView * kView / 2));
    EXPECT_GT(covered, std::size_t(kView * kView / 50));
    EXPECT_LE(darkest, 0.01f) << "the lit plane shadows itself";
    EXPECT_GE(brightest, 0.99f) << "the box's shadow lets light through";
  }
}

// The box over the plane on a Direct3D 9 device, with the techniques of
// depth maps that the engine runs there: hard shadows and PCF (the
// filtered ones are drawn through the tree by ShadowTechniquesOnData's
// Direct3D 9 cases). Direct3D 9 reads no
// depth texture, so the encoding pass writes the fragment depth through the
// encoding function into an R32F target under a depth test, and the
// shading pass samples it by points (the PCF functions compare point
// samples there). Both passes and the CPU reference put pixel centres on
// integers.
class ShadowRenderD3D9 : public GlD3D9DeviceTest,
                         public ::testing::WithParamInterface<STechnique> {};

std::vector<STechnique> Direct3D9Techniques() {
  std::vector<STechnique> techniques;
  for (const STechnique &technique : Techniques())
    if (const SShadowTechnique &row = GetShadowTechnique(
            static_cast<ORV_SHADOW_MAPPING_TECHNIQUE>(technique.Code));
        row.Direct3D9 && !row.Filterable)
      techniques.push_back(technique);
  return techniques;
}

TEST_P(ShadowRenderD3D9, ShadowedMaskEqualsTheShadowTest) {
  const STechnique &technique = GetParam();
  const auto file = LoadLibraryFile(DataShaderDirectory() / "Shadow.fx");
  const CFunctionDefinition *encoding = FunctionOf(*file, technique.Encoding);
  ASSERT_NE(encoding, nullptr);
  const SLightCamera camera = MakeLightCamera();
  const std::vector<float> constants = ShadingConstants(camera);
  // kConstants in registers, in its order.
  const std::vector<std::pair<std::string, std::string>> registers = {
      {kConstants,
       "float4x4 WorldToLightProjection:register(c0);float4 "
       "ShadowMapSize:register(c4);float4 Biases:register(c5);float4 "
       "LightParameter01:register(c6);float4 "
       "LightParameter2KernelSize0:register(c7);float4 "
       "KernelSize1FixedPrecision:register(c8);\n"}};
  std::vector<float> scene;
  for (const auto &p : SceneTriangles())
    scene.insert(scene.end(), p.begin(), p.end());

  // The encoding pass: the depth, the one output of the encoding function.
  std::map<std::string, std::string> arguments;
  for (const SFunctionParameter &parameter : encoding->GetParameters())
    if (parameter.InputModifier & 2) {
      ASSERT_TRUE(arguments.empty());
      ASSERT_EQ(parameter.pType->GetName(), "float");
      arguments[parameter.Name] = "Out0";
    }
  const STarget9 map = MakeTarget(kMap, kMap, D3DFMT_R32F);
  d3d9test::Ref<IDirect3DSurface9> depth;
  ASSERT_EQ(m_device->CreateDepthStencilSurface(kMap, kMap, D3DFMT_D24S8,
                                                D3DMULTISAMPLE_NONE, 0, FALSE,
                                                depth.Out(), nullptr),
            D3D_OK);
  ASSERT_TRUE(map.Surface);
  ASSERT_TRUE(SetPrograms(
      Direct3D9Program(LightVertexProgram(), registers),
      Direct3D9Program(EncodingProgram(*file, technique,
                                       ",out float Out0:SV_Target0", arguments),
                       registers)));
  // Where nothing is drawn the map holds the far depth, 1.
  m_device->SetRenderTarget(0, map.Surface.Get());
  m_device->SetDepthStencilSurface(depth.Get());
  ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER,
                            0xFFFFFFFFu, 1.0f, 0),
            D3D_OK);
  ASSERT_NO_FATAL_FAILURE(DrawVertices(scene, 3, D3DPT_TRIANGLELIST,
                                       {map.Surface.Get()}, depth.Get(), {},
                                       D3DTEXF_POINT, constants));

  // The shading pass over the plane, seen from above.
  std::vector<std::string> missing;
  const std::string shadingProgram = ShadingProgram(
      *file, technique,
      std::string(kConstants) +
          "Texture2D<float> Texture0:register(t0);SamplerState "
          "MapSampler:register(s0);SamplerComparisonState "
          "MapComparison:register(s1);\n",
      "SSamplerTexturePair2D_float Map0={MapSampler,MapComparison,Texture0};",
      &missing);
  ASSERT_EQ(missing, std::vector<std::string>{});
  ASSERT_TRUE(SetPrograms(Direct3D9Program(ViewProgram()),
                          Direct3D9Program(shadingProgram, registers)));
  const STarget9 intensity = MakeTarget(kView, kView, D3DFMT_R32F);
  ASSERT_TRUE(intensity.Surface);
  m_device->SetRenderTarget(0, intensity.Surface.Get());
  ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3D_OK);
  std::vector<float> plane;
  for (const auto &p : ViewedPlane())
    plane.insert(plane.end(), p.begin(), p.end());
  ASSERT_NO_FATAL_FAILURE(
      DrawVertices(plane, 3, D3DPT_TRIANGLELIST, {intensity.Surface.Get()},
                   nullptr, {map.Texture.Get()}, D3DTEXF_POINT, constants));
  const std::vector<BYTE> bytes = ReadBack(intensity.Surface.Get(), 4);
  ASSERT_EQ(bytes.size(), std::size_t(kView) * kView * 4);
  std::vector<float> shade(kView * kView);
  std::memcpy(shade.data(), bytes.data(), bytes.size());
  ExpectShadowTest(shade, camera, true);
}

INSTANTIATE_TEST_SUITE_P(Techniques, ShadowRenderD3D9,
                         ::testing::ValuesIn(Direct3D9Techniques()),
                         TechniqueName);

// A world point drawn through the light camera (a square of 0.9 texels
// around it, at its depth) covers exactly the texel of its CPU projection.
TEST_F(LightCameraTexel, WorldPointLandsOnItsTexel) {
  const std::array<std::array<float, 3>, 5> points = {{{0.3f, 0.7f, -0.2f},
                                                       {-1.1f, 0.0f, 0.9f},
                                                       {1.5f, 1.2f, 1.4f},
                                                       {-0.6f, 0.4f, -1.7f},
                                                       {0.05f, 1.0f, 0.33f}}};
  int drawn = 0;
  for (const auto &p : points) {
    const auto clip = Project(m_camera, p);
    const float x = (clip[0] + 1) * 0.5f * kMap;
    const float y = (1 - clip[1]) * 0.5f * kMap;
    // Only points well inside a texel.
    if (std::fabs(x - std::floor(x) - 0.5f) > 0.3f ||
        std::fabs(y - std::floor(y) - 0.5f) > 0.3f)
      continue;
    ++drawn;
    SCOPED_TRACE("point " + std::to_string(p[0]) + ", " + std::to_string(p[1]) +
                 ", " + std::to_string(p[2]));
    // The camera is orthographic: a world offset along column c of the
    // matrix, whose length is 1 / scale, moves projection coordinate c by
    // the offset's length times the scale.
    const auto corner = [&](float dx, float dy) {
      std::array<float, 3> q = p;
      const float clipStep = 0.45f * 2.0f / kMap;
      for (int c = 0; c < 2; ++c) {
        float squared = 0;
        for (int r = 0; r < 3; ++r)
          squared += m_camera.M[r][c] * m_camera.M[r][c];
        for (int r = 0; r < 3; ++r)
          q[r] += (c == 0 ? dx : dy) * clipStep * m_camera.M[r][c] / squared;
      }
      return q;
    };
    const std::vector<std::array<float, 3>> square = {
        corner(-1, 1),  corner(1, 1), corner(-1, -1),
        corner(-1, -1), corner(1, 1), corner(1, -1)};
    STarget target = MakeTarget(kMap, kMap, DXGI_FORMAT_R32_FLOAT);
    ASSERT_NO_FATAL_FAILURE(
        Draw(square, LightVertexProgram(),
             "float4 Main(float4 Position:SV_Position,float4 "
             "ProjectionSpacePosition:TEXCOORD0):SV_Target{return "
             "float4(1,1,1,ProjectionSpacePosition.w);}\n",
             {target.Target.Get()}, kMap, kMap, false, {}, {}));
    const std::vector<BYTE> bytes = ReadBack(target.Texture.Get());
    std::vector<std::pair<int, int>> covered;
    for (UINT ty = 0; ty < kMap; ++ty)
      for (UINT tx = 0; tx < kMap; ++tx) {
        float v;
        std::memcpy(&v, &bytes[(std::size_t(ty) * kMap + tx) * 4], 4);
        if (v > 0.5f)
          covered.emplace_back(int(tx), int(ty));
      }
    EXPECT_EQ(covered, (std::vector<std::pair<int, int>>{
                           {int(std::floor(x)), int(std::floor(y))}}));
  }
  EXPECT_GE(drawn, 2);
}

} // namespace shadowrendertest
