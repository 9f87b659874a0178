// ShadowLibraryTableTest.cpp: the shadow library of data/Shaders loads
// without a message and holds exactly the catalogue's 119 functions, each
// with its parameter names, directions and the types its data fix ("*"
// where the library chooses). The six functions evaluated on the CPU keep
// their parameter order; the others are bound by name, so their parameters
// are compared in any order. The depth and moment biases and the intensity
// factor default to 0, 0 and 1 for trees that lack them.
#include "tests/data/support/LibraryHarness.h"

#include "function/FXFile.h"
#include "function/FunctionCodeHLSL.h"
#include "function/FunctionDefinition.h"

#include "foundation/FunctionParameter.h"
#include "foundation/Type.h"

#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace datatest;

// Checks the functions that Shadow.fx yields against a signature table written out in the test.
// Each table row holds one function name and its parameters as text; that text and the loaded
// definition are both turned into the same plain list of direction, type and name, so the two
// sides compare field by field. Position in the table matters, because the leading rows are
// compared in declared order and the rest after both lists are sorted by name. A second test walks
// the functions the library itself reports and checks the default texts of three named parameters.
// The tests share only the constant table and the helpers, and each loads the library for itself.
struct SShadowRow {
  const char *Function;
  // The text is split at whitespace, so a type must be written without inner spaces:
  // "Texture2DMS<float,2>" reads as one word, while a space after its comma would shift every
  // later word of the row. Where a literal is broken over source lines, the space before the break
  // must stay, or two words would run together.
  const char *Parameters; // "direction type name" joined by ", "
};

// The functions with a CPU implementation come first.
constexpr std::size_t kCPUFunctionCount = 6;

// Returns the one shared table by constant reference. A row's index carries meaning: indexes 0 to
// 5 are compared in declared order, and from index 6, ComputeFragmentDepth, the order is free. A
// new row put among the first six would push the last of them out of the strict group unless
// kCPUFunctionCount grows too. Any added or removed row also needs the expected total in the
// signature test changed.
const std::vector<SShadowRow> &ShadowRows() {
  // Built on the first call and kept until the program ends, so references to rows stay valid
  // throughout a test. The rows point at string literals, which live as long, so nothing has to
  // own or free the text.
  static const std::vector<SShadowRow> rows = {
      {"ComputeDirectionalLightCamera",
       "out float4x4 OutViewToWorldSpace, out float4x4 "
       "OutViewToProjectionSpace, in float3 WorldSpaceBoundingBoxMin, in "
       "float3 WorldSpaceBoundingBoxMax, in float3 WorldSpaceLightDirection"},
      {"ComputeDirectionalLightRectifiedCamera",
       "out float4x4 OutShadowMapViewToWorldSpace, out float4x4 "
       "OutShadowMapViewToProjectionSpace, in float4x4 "
       "CameraProjectionToWorldSpace, in float3 WorldSpaceCameraPosition, in "
       "float3 WorldSpaceLightDirection"},
      {"ComputeSpotLightCamera",
       "out float4x4 OutViewToWorldSpace, out float4x4 "
       "OutViewToProjectionSpace, in float3 WorldSpaceLightPosition, in float3 "
       "WorldSpaceConeAxisDirection, in float ConeHalfAngle, in float "
       "NearDistance, in float FarDistance"},
      {"GetSummedAreaTableThreadGroupCount",
       "out uint3 nOutThreadGroupHorizontal, out uint3 "
       "nOutThreadGroupVertical, in uint3 ThreadGroupSizeHorizontal, in uint3 "
       "ThreadGroupSizeVertical, in float4 TextureSize"},
      {"ComputeDirectionalLightSoftShadowParameters",
       "out float3x2 OutLightParameter, in float4x4 ViewToProjectionSpace, in "
       "float2 LightSourceAngle"},
      {"ComputeFixedPrecision", "out float2 OutFixedPrecision, in float2x2 "
                                "KernelSizeParameter, in float2 ShadowMapSize"},
      {"ComputeFragmentDepth",
       "out float OutFragmentDepth, in float4 ProjectionSpacePosition"},
      {"CombineVectorWithAlpha_float1",
       "out float4 OutVectorWithAlpha, in float Vector, in float Alpha"},
      {"CombineVectorWithAlpha_float2",
       "out float4 OutVectorWithAlpha, in float2 Vector, in float Alpha"},
      {"CombineVectorWithAlpha_float4",
       "out float4 OutVectorWithAlpha, in float4 Vector, in float Alpha"},
      {"ComputeShadowMapCoordinate",
       "out float2 OutShadowMapTexCoord, out float OutShadowMapDepth, in "
       "float4 ShadowMapProjectionSpacePosition, in float4 ShadowMapSize"},
      {"ScaleShadowIntensity",
       "out float OutShadowIntensity, in float ShadowIntensity, in float "
       "ShadowIntensityFactor"},
      {"LoadDepthSample1",
       "out float OutDepthSample, in SSamplerTexturePair2D_float ShadowMap, in "
       "float2 TexCoord, in float4 ShadowMapSize, in uint SampleIndex"},
      {"LoadDepthSample2",
       "out float OutDepthSample, in Texture2DMS<float,2> ShadowMap, in float2 "
       "TexCoord, in float4 ShadowMapSize, in uint SampleIndex"},
      {"LoadDepthSample4",
       "out float OutDepthSample, in Texture2DMS<float,4> ShadowMap, in float2 "
       "TexCoord, in float4 ShadowMapSize, in uint SampleIndex"},
      {"LoadDepthSample8",
       "out float OutDepthSample, in Texture2DMS<float,8> ShadowMap, in float2 "
       "TexCoord, in float4 ShadowMapSize, in uint SampleIndex"},
      {"AddShadowMapData_float",
       "out float OutSum, in float LHS, in float RHS"},
      {"AddShadowMapData_float2",
       "out float2 OutSum, in float2 LHS, in float2 RHS"},
      {"AddShadowMapData_float4",
       "out float4 OutSum, in float4 LHS, in float4 RHS"},
      {"ComputeSampleAverage_float",
       "out float OutSampleAverage, in float SampleSum, in uint nSample"},
      {"ComputeSampleAverage_float2",
       "out float2 OutSampleAverage, in float2 SampleSum, in uint nSample"},
      {"ComputeSampleAverage_float4",
       "out float4 OutSampleAverage, in float4 SampleSum, in uint nSample"},
      {"CopyFragmentDepth",
       "out float OutFragmentDepth, in float FragmentDepth"},
      {"ComputeMomentVector2Moments_float2",
       "out float2 Out2Moments_float2, in float FragmentDepth"},
      {"ComputeMomentVector2MomentsOptimized_float2",
       "out float2 Out2MomentsOptimized_float2, in float FragmentDepth"},
      {"ComputeMomentVector4Moments_float4",
       "out float4 Out4Moments_float4, in float FragmentDepth"},
      {"ComputeMomentVector4Moments_float2_float2",
       "out float2 Out4Moments0_float2, out float2 Out4Moments1_float2, in "
       "float FragmentDepth"},
      {"ComputeMomentVector4MomentsOptimized_float4",
       "out float4 Out4MomentsOptimized_float4, in float FragmentDepth"},
      {"ComputeMomentVector4MomentsOptimized_float2_float2",
       "out float2 Out4MomentsOptimized0_float2, out float2 "
       "Out4MomentsOptimized1_float2, in float FragmentDepth"},
      {"ComputeMomentVectorExponential",
       "out float OutExponential, in float FragmentDepth"},
      {"ComputeMomentVectorFourier8",
       "out float4 OutFourier1_2, out float4 OutFourier3_4, out float4 "
       "OutFourier5_6, out float4 OutFourier7_8, in float FragmentDepth"},
      {"ComputeMomentVectorFourier16",
       "out float4 OutFourier1_2, out float4 OutFourier3_4, out float4 "
       "OutFourier5_6, out float4 OutFourier7_8, out float4 OutFourier9_10, "
       "out float4 OutFourier11_12, out float4 OutFourier13_14, out float4 "
       "OutFourier15_16, in float FragmentDepth"},
      {"ComputeTrigonometricMomentVector",
       "out float4 OutFourier1_2, in float FragmentDepth"},
      {"ComputeExponentialVarianceVector",
       "out float4 OutDepthExponentialVariance, in float FragmentDepth"},
      {"ComputeExponentialVarianceVectorSplit",
       "out float2 OutDepthExponentialVariance0, out float2 "
       "OutDepthExponentialVariance1, in float FragmentDepth"},
      {"ApplyGaussianFilterHorizontal5_float",
       "in SSamplerTexturePair2D_float SourceSampler, in float2 TexCoord, in "
       "float4 TextureSize, out float OutFilteredValue"},
      {"ApplyGaussianFilterHorizontal5_float2",
       "in SSamplerTexturePair2D_float2 SourceSampler, in float2 TexCoord, in "
       "float4 TextureSize, out float2 OutFilteredValue"},
      {"ApplyGaussianFilterHorizontal5_float4",
       "in SSamplerTexturePair2D SourceSampler, in float2 TexCoord, in float4 "
       "TextureSize, out float4 OutFilteredValue"},
      {"ApplyGaussianFilterHorizontal7_float",
       "in SSamplerTexturePair2D_float SourceSampler, in float2 TexCoord, in "
       "float4 TextureSize, out float OutFilteredValue"},
      {"ApplyGaussianFilterHorizontal7_float2",
       "in SSamplerTexturePair2D_float2 SourceSampler, in float2 TexCoord, in "
       "float4 TextureSize, out float2 OutFilteredValue"},
      {"ApplyGaussianFilterHorizontal7_float4",
       "in SSamplerTexturePair2D SourceSampler, in float2 TexCoord, in float4 "
       "TextureSize, out float4 OutFilteredValue"},
      {"ApplyGaussianFilterHorizontal9_float",
       "in SSamplerTexturePair2D_float SourceSampler, in float2 TexCoord, in "
       "float4 TextureSize, out float OutFilteredValue"},
      {"ApplyGaussianFilterHorizontal9_float2",
       "in SSamplerTexturePair2D_float2 SourceSampler, in float2 TexCoord, in "
       "float4 TextureSize, out float2 OutFilteredValue"},
      {"ApplyGaussianFilterHorizontal9_float4",
       "in SSamplerTexturePair2D SourceSampler, in float2 TexCoord, in float4 "
       "TextureSize, out float4 OutFilteredValue"},
      {"ApplyGaussianFilterHorizontal15_float",
       "in SSamplerTexturePair2D_float SourceSampler, in float2 TexCoord, in "
       "float4 TextureSize, out float OutFilteredValue"},
      {"ApplyGaussianFilterHorizontal15_float2",
       "in SSamplerTexturePair2D_float2 SourceSampler, in float2 TexCoord, in "
       "float4 TextureSize, out float2 OutFilteredValue"},
      {"ApplyGaussianFilterHorizontal15_float4",
       "in SSamplerTexturePair2D SourceSampler, in float2 TexCoord, in float4 "
       "TextureSize, out float4 OutFilteredValue"},
      {"ApplyGaussianFilterVertical5_float",
       "in SSamplerTexturePair2D_float SourceSampler, in float2 TexCoord, in "
       "float4 TextureSize, out float OutFilteredValue"},
      {"ApplyGaussianFilterVertical5_float2",
       "in SSamplerTexturePair2D_float2 SourceSampler, in float2 TexCoord, in "
       "float4 TextureSize, out float2 OutFilteredValue"},
      {"ApplyGaussianFilterVertical5_float4",
       "in SSamplerTexturePair2D SourceSampler, in float2 TexCoord, in float4 "
       "TextureSize, out float4 OutFilteredValue"},
      {"ApplyGaussianFilterVertical7_float",
       "in SSamplerTexturePair2D_float SourceSampler, in float2 TexCoord, in "
       "float4 TextureSize, out float OutFilteredValue"},
      {"ApplyGaussianFilterVertical7_float2",
       "in SSamplerTexturePair2D_float2 SourceSampler, in float2 TexCoord, in "
       "float4 TextureSize, out float2 OutFilteredValue"},
      {"ApplyGaussianFilterVertical7_float4",
       "in SSamplerTexturePair2D SourceSampler, in float2 TexCoord, in float4 "
       "TextureSize, out float4 OutFilteredValue"},
      {"ApplyGaussianFilterVertical9_float",
       "in SSamplerTexturePair2D_float SourceSampler, in float2 TexCoord, in "
       "float4 TextureSize, out float OutFilteredValue"},
      {"ApplyGaussianFilterVertical9_float2",
       "in SSamplerTexturePair2D_float2 SourceSampler, in float2 TexCoord, in "
       "float4 TextureSize, out float2 OutFilteredValue"},
      {"ApplyGaussianFilterVertical9_float4",
       "in SSamplerTexturePair2D SourceSampler, in float2 TexCoord, in float4 "
       "TextureSize, out float4 OutFilteredValue"},
      {"ApplyGaussianFilterVertical15_float",
       "in SSamplerTexturePair2D_float SourceSampler, in float2 TexCoord, in "
       "float4 TextureSize, out float OutFilteredValue"},
      {"ApplyGaussianFilterVertical15_float2",
       "in SSamplerTexturePair2D_float2 SourceSampler, in float2 TexCoord, in "
       "float4 TextureSize, out float2 OutFilteredValue"},
      {"ApplyGaussianFilterVertical15_float4",
       "in SSamplerTexturePair2D SourceSampler, in float2 TexCoord, in float4 "
       "TextureSize, out float4 OutFilteredValue"},
      {"ApplyPrefixSumHorizontal_float2",
       "inout RWTexture2D<float2> OutFilteredTexture, in "
       "SSamplerTexturePair2D_float2 SourceSampler, in float2 FixedPrecision, "
       "in uint3 ThreadID"},
      {"ApplyPrefixSumHorizontal_float4",
       "inout RWTexture2D<float4> OutFilteredTexture, in SSamplerTexturePair2D "
       "SourceSampler, in float2 FixedPrecision, in uint3 ThreadID"},
      {"ApplyPrefixSumHorizontal_uint2",
       "inout RWTexture2D<uint2> OutFilteredTexture, in "
       "SSamplerTexturePair2D_float2 SourceSampler, in float2 FixedPrecision, "
       "in uint3 ThreadID"},
      {"ApplyPrefixSumHorizontal_uint4",
       "inout RWTexture2D<uint4> OutFilteredTexture, in SSamplerTexturePair2D "
       "SourceSampler, in float2 FixedPrecision, in uint3 ThreadID"},
      {"ApplyPrefixSumHorizontal_half4",
       "inout RWTexture2D<half4> OutFilteredTexture, in SSamplerTexturePair2D "
       "SourceSampler, in float2 FixedPrecision, in uint3 ThreadID"},
      {"ApplyPrefixSumVertical_float2",
       "inout RWTexture2D<float2> OutFilteredTexture, in "
       "SSamplerTexturePair2D_float2 SourceSampler, in uint3 ThreadID"},
      {"ApplyPrefixSumVertical_float4",
       "inout RWTexture2D<float4> OutFilteredTexture, in SSamplerTexturePair2D "
       "SourceSampler, in uint3 ThreadID"},
      {"ApplyPrefixSumVertical_uint2",
       "inout RWTexture2D<uint2> OutFilteredTexture, in "
       "SSamplerTexturePair2D_uint2 SourceSampler, in uint3 ThreadID"},
      {"ApplyPrefixSumVertical_uint4",
       "inout RWTexture2D<uint4> OutFilteredTexture, in "
       "SSamplerTexturePair2D_uint4 SourceSampler, in uint3 ThreadID"},
      {"ApplyPrefixSumVertical_half4",
       "inout RWTexture2D<half4> OutFilteredTexture, in "
       "SSamplerTexturePair2D_half4 SourceSampler, in uint3 ThreadID"},
      {"ComputeRectangleAverage_float2",
       "in float2 LeftTop, in float2 RightBottom, in "
       "SSamplerTexturePair2D_float2 SummedAreaTableSampler, in float4 "
       "TextureSize, out float2 OutAverageValue"},
      {"ComputeRectangleAverage_float4",
       "in float2 LeftTop, in float2 RightBottom, in SSamplerTexturePair2D "
       "SummedAreaTableSampler, in float4 TextureSize, out float4 "
       "OutAverageValue"},
      {"ComputeRectangleAverage_uint2",
       "in float2 LeftTop, in float2 RightBottom, in "
       "SSamplerTexturePair2D_uint2 SummedAreaTableSampler, in float4 "
       "TextureSize, in float2 FixedPrecision, out * OutAverageValue"},
      {"ComputeRectangleAverage_uint4",
       "in float2 LeftTop, in float2 RightBottom, in "
       "SSamplerTexturePair2D_uint4 SummedAreaTableSampler, in float4 "
       "TextureSize, in float2 FixedPrecision, out * OutAverageValue"},
      {"ComputeIntegerRectangleAverage_uint2",
       "in float2 LeftTop, in float2 RightBottom, in "
       "SSamplerTexturePair2D_uint2 SummedAreaTableSampler, in float4 "
       "TextureSize, in float2 FixedPrecision, out * OutAverageValue"},
      {"ComputeIntegerRectangleAverage_uint4",
       "in float2 LeftTop, in float2 RightBottom, in "
       "SSamplerTexturePair2D_uint4 SummedAreaTableSampler, in float4 "
       "TextureSize, in float2 FixedPrecision, out * OutAverageValue"},
      {"SampleShadowMap",
       "in SSamplerTexturePair2D_float ShadowMapSampler, in float2 "
       "ShadowMapTexCoord, out float OutShadowMapDepth"},
      {"ComputeHardShadowIntensity",
       "in float SampledShadowMapDepth, in float FragmentDepth, in float "
       "DepthBias, out float OutShadowIntensity"},
      {"ComputePCFShadowIntensity1x1",
       "in SSamplerTexturePair2D_float ShadowMapSampler, in float4 "
       "ShadowMapSize, in float2 ShadowMapTexCoord, in float FragmentDepth, in "
       "float DepthBias, out float OutShadowIntensity"},
      {"ComputePCFShadowIntensity5x5",
       "in SSamplerTexturePair2D_float ShadowMapSampler, in float4 "
       "ShadowMapSize, in float2 ShadowMapTexCoord, in float FragmentDepth, in "
       "float DepthBias, out float OutShadowIntensity"},
      {"ComputePCFShadowIntensity7x7",
       "in SSamplerTexturePair2D_float ShadowMapSampler, in float4 "
       "ShadowMapSize, in float2 ShadowMapTexCoord, in float FragmentDepth, in "
       "float DepthBias, out float OutShadowIntensity"},
      {"ComputePCFShadowIntensity9x9",
       "in SSamplerTexturePair2D_float ShadowMapSampler, in float4 "
       "ShadowMapSize, in float2 ShadowMapTexCoord, in float FragmentDepth, in "
       "float DepthBias, out float OutShadowIntensity"},
      {"ComputePCFShadowIntensity15x15",
       "in SSamplerTexturePair2D_float ShadowMapSampler, in float4 "
       "ShadowMapSize, in float2 ShadowMapTexCoord, in float FragmentDepth, in "
       "float DepthBias, out float OutShadowIntensity"},
      {"ComputePCFShadowIntensityPoisson",
       "in SSamplerTexturePair2D_float ShadowMapSampler, in float4 "
       "ShadowMapSize, in float KernelDiameter, in float2 ShadowMapTexCoord, "
       "in float FragmentDepth, in float DepthBias, out float "
       "OutShadowIntensity"},
      {"SampleExponentialShadowMap",
       "in SSamplerTexturePair2D_float ExponentialShadowMapSampler, in float2 "
       "ShadowMapTexCoord, out float OutExponentialShadowMap"},
      {"ComputeExponentialShadowIntensity",
       "in float ExponentialShadowMapSample, in float FragmentDepth, out float "
       "OutShadowIntensity"},
      {"SampleConvolutionShadowMap8",
       "in SSamplerTexturePair2D ConvolutionShadowMapSampler0, in "
       "SSamplerTexturePair2D ConvolutionShadowMapSampler1, in "
       "SSamplerTexturePair2D ConvolutionShadowMapSampler2, in "
       "SSamplerTexturePair2D ConvolutionShadowMapSampler3, in float2 "
       "ShadowMapTexCoord, out float4[4] pOutFourierCoefficient"},
      {"SampleConvolutionShadowMap16",
       "in SSamplerTexturePair2D ConvolutionShadowMapSampler0, in "
       "SSamplerTexturePair2D ConvolutionShadowMapSampler1, in "
       "SSamplerTexturePair2D ConvolutionShadowMapSampler2, in "
       "SSamplerTexturePair2D ConvolutionShadowMapSampler3, in "
       "SSamplerTexturePair2D ConvolutionShadowMapSampler4, in "
       "SSamplerTexturePair2D ConvolutionShadowMapSampler5, in "
       "SSamplerTexturePair2D ConvolutionShadowMapSampler6, in "
       "SSamplerTexturePair2D ConvolutionShadowMapSampler7, in float2 "
       "ShadowMapTexCoord, out float4[8] pOutFourierCoefficient"},
      {"ComputeConvolutionShadowIntensity8",
       "in * pFourierCoefficient, in float FragmentDepth, out float "
       "OutShadowIntensity"},
      {"ComputeConvolutionShadowIntensity16",
       "in * pFourierCoefficient, in float FragmentDepth, out float "
       "OutShadowIntensity"},
      {"Sample2MomentShadowMap",
       "in SSamplerTexturePair2D_float2 _2MomentShadowMapSampler, in float2 "
       "ShadowMapTexCoord, out float2 Out2Moments"},
      {"Sample2MomentOptimizedShadowMap",
       "in SSamplerTexturePair2D_float2 _2MomentOptimizedShadowMapSampler, in "
       "float2 ShadowMapTexCoord, out float2 Out2Moments"},
      {"Sample4MomentShadowMap",
       "in SSamplerTexturePair2D _4MomentShadowMapSampler, in float2 "
       "ShadowMapTexCoord, out float4 Out4Moments"},
      {"Sample4MomentOptimizedShadowMap",
       "in SSamplerTexturePair2D _4MomentOptimizedShadowMapSampler, in float2 "
       "ShadowMapTexCoord, out float4 Out4Moments"},
      {"Sample4MomentSplitShadowMap",
       "in SSamplerTexturePair2D_float2 _4MomentShadowMapSampler0, in "
       "SSamplerTexturePair2D_float2 _4MomentShadowMapSampler1, in float2 "
       "ShadowMapTexCoord, out float4 Out4Moments"},
      {"Sample4MomentOptimizedSplitShadowMap",
       "in SSamplerTexturePair2D_float2 _4MomentOptimizedShadowMapSampler0, in "
       "SSamplerTexturePair2D_float2 _4MomentOptimizedShadowMapSampler1, in "
       "float2 ShadowMapTexCoord, out float4 Out4Moments"},
      {"Compute2MomentShadowIntensity",
       "in float2 _2Moments, in float FragmentDepth, in float MomentBias, out "
       "float OutShadowIntensity"},
      {"Compute4MomentShadowIntensity",
       "in float4 _4Moments, in float FragmentDepth, in float MomentBias, out "
       "float OutShadowIntensity"},
      {"Compute4MomentUnboundedShadowIntensity",
       "in float4 _4Moments, in float FragmentDepth, in float MomentBias, out "
       "float OutShadowIntensity"},
      {"Compute4MomentUnboundedShadowIntensitySmartBias",
       "in float4 _4Moments, in float FragmentDepth, in float MomentBias, out "
       "float OutShadowIntensity"},
      {"Sample2TMSMShadowMap",
       "in SSamplerTexturePair2D _2TMSMShadowMapSampler, in float2 "
       "ShadowMapTexCoord, out * pOutFourierCoefficient"},
      {"ComputeCanonical2TMSMShadowIntensity",
       "in * pFourierCoefficient, in float FragmentDepth, in float MomentBias, "
       "out float OutShadowIntensity"},
      {"SampleExponentialVarianceShadowMap",
       "in SSamplerTexturePair2D ExponentialVarianceShadowMapSampler0, in "
       "float2 ShadowMapTexCoord, out float4 OutExponentialVarianceVector"},
      {"SampleExponentialVarianceSplitShadowMap",
       "in SSamplerTexturePair2D_float2 ExponentialVarianceShadowMapSampler0, "
       "in SSamplerTexturePair2D_float2 ExponentialVarianceShadowMapSampler1, "
       "in float2 ShadowMapTexCoord, out float4 OutExponentialVarianceVector"},
      {"ComputeExponentialVarianceShadowIntensity",
       "in float4 ExponentialVarianceVector, in float FragmentDepth, out float "
       "OutShadowIntensity"},
      {"EstimatePenumbraSize",
       "in float OccluderDepth, in float3x2 LightParameter, in float2x2 "
       "KernelSizeParameter, in float FragmentDepth, out * OutKernelSize"},
      {"GetBlockerSearchRectangle",
       "in float2 SearchRegionCenter, in float3x2 LightParameter, in float2x2 "
       "KernelSizeParameter, in float FragmentDepth, in float4 ShadowMapSize, "
       "out float2 OutSearchRegionLeftTop, out float2 "
       "OutSearchRegionRightBottom"},
      {"GetShadowFilterRectangle",
       "in float2 FilterRegionCenter, in * KernelSize, out float2 "
       "OutFilterRegionLeftTop, out float2 OutFilterRegionRightBottom"},
      {"PickShadowIntensity",
       "in float BlockerSearchShadowIntensity, in float "
       "FilteredShadowIntensity, out float OutShadowIntensity"},
      {"ComputePCSSAverageBlockerDepth",
       "in SSamplerTexturePair2D_float ShadowMapSampler, in float4 "
       "ShadowMapSize, in float2 SearchRegionLeftTop, in float2 "
       "SearchRegionRightBottom, in float FragmentDepth, in float DepthBias, "
       "out float OutAverageBlockerDepth, out float "
       "OutBlockerSearchShadowIntensity"},
      {"ComputePCSSShadowIntensity",
       "in SSamplerTexturePair2D_float ShadowMapSampler, in float4 "
       "ShadowMapSize, in float2 FilterRegionLeftTop, in float2 "
       "FilterRegionRightBottom, in float FragmentDepth, in float DepthBias, "
       "out float OutShadowIntensity"},
      {"ComputeIntegerPCSSShadowIntensity",
       "in SSamplerTexturePair2D_float ShadowMapSampler, in float4 "
       "ShadowMapSize, in float2 FilterRegionLeftTop, in float2 "
       "FilterRegionRightBottom, in float FragmentDepth, in float DepthBias, "
       "out float OutShadowIntensity"},
      {"Convert2MomentToCanonical",
       "in float2 Moments0, out float2 Out2Moments"},
      {"Convert2MomentOptimizedToCanonical",
       "in float2 OptimizedMoments0, out float2 Out2Moments"},
      {"Convert4MomentToCanonical",
       "in float4 Moments0, out float4 Out4Moments"},
      {"Convert4MomentOptimizedToCanonical",
       "in float4 OptimizedMoments0, out float4 Out4Moments"},
      {"ConvertSplit4MomentToCanonical",
       "in float2 Moments0, in float2 Moments1, out float4 Out4Moments"},
      {"ConvertSplit4MomentOptimizedToCanonical",
       "in float2 OptimizedMoments0, in float2 OptimizedMoments1, out float4 "
       "Out4Moments"},
      {"Compute2MomentAverageBlockerDepth",
       "in float2 BlockerSearch2Moments, in float FragmentDepth, in float "
       "MomentBias, out float OutAverageBlockerDepth, out float "
       "OutBlockerSearchShadowIntensity"},
      {"Compute4MomentAverageBlockerDepth",
       "in float4 BlockerSearch4Moments, in float FragmentDepth, in float "
       "MomentBias, out float OutAverageBlockerDepth, out float "
       "OutBlockerSearchShadowIntensity"},
  };
  return rows;
}

// The common form for both sides of the comparison. Strings are held by value, so a list can be
// sorted or changed without touching the table or the loaded definition.
struct SParameter {
  // One of "in", "out" or "inout", spelled as in the table, since it is compared as plain text.
  std::string Direction;
  // The full type name including any array part, such as "float4[4]". On the expected side it may
  // be "*", which switches off the type check; on the loaded side it is "?" when the parameter has
  // no type.
  std::string Type;
  std::string Name;
};

// Turns a row's text into parameters by reading three words at a time. "out float
// OutFragmentDepth, in float4 ProjectionSpacePosition" gives two entries: out, float,
// OutFragmentDepth and in, float4, ProjectionSpacePosition. Order is kept as written, which the
// leading rows of the table depend on. Empty text gives an empty list.
std::vector<SParameter> Parse(const std::string &text) {
  std::vector<SParameter> parameters;
  std::istringstream stream(text);
  SParameter parameter;
  // The chain is true only when all three words were read, so the loop ends at the end of the
  // text. An incomplete group at the end is dropped without a message here and can only show up
  // later as a difference in parameter count.
  while (stream >> parameter.Direction >> parameter.Type >> parameter.Name) {
    // The separator comma clings to the name because only whitespace splits words, so "OutSum,"
    // must become "OutSum"; the last name has no comma and stays as it is. Calling back() is valid
    // because a successful read never leaves the string empty. Commas inside a type are untouched,
    // as only the name is trimmed.
    if (parameter.Name.back() == ',')
      parameter.Name.pop_back();
    // Stores a copy, so the same variable can be filled again for the next group; each read
    // replaces the old word.
    parameters.push_back(parameter);
  }
  return parameters;
}

// Brings the parameters of a loaded definition into the same form as Parse, in the order the
// definition lists them. The spellings produced here must match those of the table exactly,
// because the test compares strings and knows nothing of modifiers or type objects.
std::vector<SParameter> Loaded(const CFunctionDefinition &definition) {
  std::vector<SParameter> parameters;
  // Modifier 2 becomes "out" and 3 becomes "inout"; any other value falls through to "in", so an
  // unexpected modifier is not reported as such but fails wherever the row says otherwise. The
  // type name and its suffix are joined to form a single word like "float4[8]". A null type
  // becomes "?", which avoids a null access and differs from every concrete type in the table,
  // though a row with "*" accepts it.
  for (const SFunctionParameter &p : definition.GetParameters())
    parameters.push_back(
        {p.InputModifier == 2   ? "out"
         : p.InputModifier == 3 ? "inout"
                                : "in",
         p.pType ? p.pType->GetName() + p.pType->GetNameSuffix() : "?",
         p.Name});
  return parameters;
}

// Sorts in place, so callers pass their own copy of the list. It must be applied to both lists or
// to neither, otherwise equal signatures would be paired wrongly.
void SortByName(std::vector<SParameter> &parameters) {
  // Names compare by character code, so capitals come before the underscore and small letters:
  // Compute2MomentShadowIntensity sorts to FragmentDepth, MomentBias, OutShadowIntensity,
  // _2Moments. Only the name is a key, and entries with equal names would have no defined order,
  // so this relies on names being distinct within a function.
  std::sort(
      parameters.begin(), parameters.end(),
      [](const SParameter &a, const SParameter &b) { return a.Name < b.Name; });
}

// Adds nothing of its own; the base supplies Log(), through which the first test reads the
// messages. GoogleTest creates a new fixture object for each test, so neither test sees members
// changed by the other.
class ShadowLibraryTable : public testsupport::LogCaptureTest {};

// Works from coarse to fine: first the messages, then the set of names, then each signature. The
// early checks explain a broken library with one clear failure before the detailed comparison,
// which looks up every function by its table name.
TEST_F(ShadowLibraryTable, LoadsSilentlyWithTheCatalogueSignatures) {
  const auto file = LoadLibraryFile(DataShaderDirectory() / "Shadow.fx");
  // Comparing with an empty list instead of testing for emptiness makes a failure print the
  // messages themselves. The test goes on afterwards, so the name and signature differences that a
  // message may explain are shown as well.
  EXPECT_EQ(Log().Messages(), std::vector<std::string>());
  std::set<std::string> expectedNames;
  for (const SShadowRow &row : ShadowRows())
    expectedNames.insert(row.Function);
  // The set merges equal names, so 119 rows with one repeated would give 118 and stop the test
  // here. This checks the table, not the library, and comes first because the comparisons below
  // are only meaningful against a complete list of names.
  ASSERT_EQ(expectedNames.size(), 119u) << "a row twice";
  const std::vector<std::string> names = FunctionNames(*file);
  // Set equality works both ways: a function the library lacks and one the table does not know
  // both fail. The order in which the library reports its functions plays no part.
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), expectedNames);
  // The set above hides repeats, so the raw count is compared too. If the library listed one name
  // twice, the sets would still be equal while the counts read 120 and 119.
  EXPECT_EQ(names.size(), expectedNames.size()) << "a function twice";

  // Runs by index rather than over the rows directly because the index decides below whether
  // parameter order counts.
  for (std::size_t i = 0; i < ShadowRows().size(); ++i) {
    const SShadowRow &row = ShadowRows()[i];
    // Adds the function name to every failure in this pass. Without it, a message about "parameter
    // 2" would not say which of the many similar signatures it belongs to.
    SCOPED_TRACE(row.Function);
    const CFunctionDefinition *definition = FunctionOf(*file, row.Function);
    // Stops the whole test when the lookup finds nothing, since the definition is dereferenced
    // just below. A name missing from the library was already reported by the set comparison,
    // which does not stop the test.
    ASSERT_NE(definition, nullptr);
    // Both lists are fresh copies, so the sorting below changes neither the shared table nor the
    // loaded definition.
    std::vector<SParameter> expected = Parse(row.Parameters);
    std::vector<SParameter> actual = Loaded(*definition);
    // For index 6 and up, both lists are put into name order, so a library that declares DepthBias
    // before FragmentDepth matches a row that has them the other way round. The first six rows
    // skip this, and there a swap of two parameters fails on their names even if the types agree.
    if (i >= kCPUFunctionCount) {
      SortByName(expected);
      SortByName(actual);
    }
    // Must come before the loop, which indexes both lists with one counter: a shorter loaded list
    // would be read past its end, and a longer one would have its extra parameters ignored. A
    // mismatch ends the test, so later rows are not compared in that run.
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t k = 0; k < expected.size(); ++k) {
      // The number is the position in the compared lists, which for sorted rows is the place in
      // name order and not the declared place. When a name differs, the direction and type checks
      // after it compare unrelated parameters, so the name failure is the one to read first.
      EXPECT_EQ(actual[k].Name, expected[k].Name) << "parameter " << k;
      EXPECT_EQ(actual[k].Direction, expected[k].Direction) << expected[k].Name;
      // A row with "*", such as OutKernelSize of EstimatePenumbraSize, leaves only the type open;
      // its name and direction were still compared above.
      if (expected[k].Type != "*") {
        EXPECT_EQ(actual[k].Type, expected[k].Type) << expected[k].Name;
      }
    }
  }
}

// A bias or factor given a default takes the neutral one; the intensity
// factor always has it.
TEST_F(ShadowLibraryTable, BiasesAndTheIntensityFactorDefaultToNeutral) {
  // Maps a parameter name to the value its default must have. The match is by exact name in
  // whatever function it appears, so a new bias parameter is covered only when its name is entered
  // here.
  const std::map<std::string, float> neutral = {
      {"DepthBias", 0.0f},
      {"MomentBias", 0.0f},
      {"ShadowIntensityFactor", 1.0f}};
  const auto file = LoadLibraryFile(DataShaderDirectory() / "Shadow.fx");
  // Collects "function/parameter" for each default that was really examined. It lets the last
  // check tell a pass from a run in which no default was found at all.
  std::set<std::string> defaulted;
  // Iterates over what the library reports instead of the table, so this test does not depend on
  // the rows and also covers a function that the table lacks.
  for (const std::string &name : FunctionNames(*file)) {
    const auto &parameters = FunctionOf(*file, name)->GetParameters();
    const auto &texts = CodeOf(*file, name)->GetParameterDefaults();
    // The two lists are parallel: entry k of the texts belongs to parameter k, and an empty text
    // stands for no default. Equal lengths are required before indexing, because otherwise a text
    // could be read past the end or tied to the wrong parameter.
    ASSERT_EQ(texts.size(), parameters.size()) << name;
    for (std::size_t k = 0; k < parameters.size(); ++k) {
      const auto value = neutral.find(parameters[k].Name);
      // Skips parameters outside the map and those without a default, so a bias with no default is
      // accepted. The order of the conditions does not matter for validity, but the map entry may
      // be used only after this line has ruled out end().
      if (value == neutral.end() || texts[k].empty())
        continue;
      // Includes the raw default text, because the failures below show just a parsed number or a
      // position, which would not reveal what the shader source says.
      SCOPED_TRACE(name + "/" + parameters[k].Name + " = " + texts[k]);
      // Receives the number of characters that stof consumed, including leading whitespace, and so
      // marks where the unparsed rest begins.
      std::size_t used = 0;
      // Exact comparison is fine here because 0 and 1 have exact float representations. Text that
      // does not begin with a number makes stof throw, which also fails the test.
      EXPECT_EQ(std::stof(texts[k], &used), value->second);
      // Since stof stops quietly at the first character it cannot use, the rest has to be checked
      // separately. For "1.0f" it consumes 3 characters and leaves "f", which is allowed. For "1.0
      // * x" it also yields 1, but the search from position 3 passes the space and stops at "*",
      // so an expression cannot pass as a plain number.
      EXPECT_EQ(texts[k].find_first_not_of("fF ", used), std::string::npos);
      // Recorded even when the checks above failed, as those do not stop the test; the set says
      // that a default exists, not that its value was right.
      defaulted.insert(name + "/" + parameters[k].Name);
    }
  }
  // Keeps the test from passing emptily: were every default text empty, the loop would skip
  // everything and report nothing. Only this one default is required to exist, while defaults on
  // the biases stay optional and are checked where present.
  EXPECT_EQ(defaulted.count("ScaleShadowIntensity/ShadowIntensityFactor"), 1u);
}

} // namespace
