// LibraryTableTest.cpp: the function libraries of data/Shaders load without
// a message, hold exactly the catalogue's functions with its parameter
// names, directions and types, and take the CPU implementations of their
// libraries without a word, also when Lighting.fx is loaded again.
#include "tests/data/support/LibraryHarness.h"

#include "function/CPUFunctionMatch.h"
#include "function/CPUFunctions2DDrawing.h"
#include "function/CPUFunctionsColors.h"
#include "function/CPUFunctionsConstants.h"
#include "function/CPUFunctionsLightSources.h"
#include "function/CPUFunctionsLighting.h"
#include "function/CPUFunctionsParallax.h"
#include "function/CPUFunctionsParticipatingMedia.h"
#include "function/CPUFunctionsShadow.h"
#include "function/FXFile.h"
#include "function/FunctionDefinition.h"
#include "function/SumIntegratorDefinition.h"

#include "framework/PlainParentComponent.h"
#include "framework/Root.h"
#include "framework/UpdateManager.h"

#include "foundation/FunctionParameter.h"
#include "foundation/Type.h"

#include "tests/support/FunctionFolder.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace datatest;

// Two checks of the shader function libraries share these helpers. One loads each listed library
// by itself, renders the parameters of its functions as text and compares that text with a table
// row found by library and function name. The other loads the files into a function folder,
// declares the CPU implementations against the root, then walks each library to match and count
// the definitions that carry one. Loading comes before declaring, and where sum integrators are
// generated they go in between. Exact totals at the end guard both checks against loops that skip
// work without failing.
struct SRow {
  // The file name without ".fx". It must equal an entry of kLibraries letter for letter, because
  // the rows of a library that is not listed there are never visited, which shows only in the
  // total at the end of the signature test.
  const char *Library;
  // Unique within its library. The expected names are gathered in a set, so a row entered twice
  // would not disturb the comparison of names but would be checked twice and push the total above
  // 118.
  const char *Function;
  // Compared as a whole string with the output of Signature, so order, spacing and spelling all
  // count. A single space stands between direction, type and name, and swapping two parameters of
  // the same type is a failure as well.
  const char *Parameters; // "direction type name" joined by ", "
};

// The catalogue's rows for these libraries with the settled conventions:
// outputs first, narrowest widths, "CosineLobePower", float3 skin weights.
const std::vector<SRow> &Rows() {
  // Built on the first call and kept for the whole run, so the reference handed out stays valid.
  // The order of the rows does not matter, only that of the parameters inside each. Long texts are
  // split into adjacent literals which the language joins, sometimes in the middle of a word:
  // "...SplitM" and "SM4" form one function name. A new row also needs its function in the library
  // file and a higher total in the signature test.
  static const std::vector<SRow> rows = {
      {"_2DDrawing", "Apply2DScalingAndTranslation",
       "out float2 OutTransformedPosition, in float2 Position, in float4 "
       "ScalingAndTranslation"},
      {"_2DDrawing", "ComputeSpriteToViewportSpace",
       "out float3x2 OutSpriteToViewportSpace, in float2 "
       "ViewportSpaceSpritePosition, in float SpriteRotation, in float2 "
       "SpriteSpaceCenter, in float2 SpriteSize"},
      {"_2DDrawing", "ComputeViewportToProjectionSpace",
       "out float3x4 OutViewportToProjectionSpace, in float2 ViewportSize"},
      {"_2DDrawing", "Apply2DTransformation",
       "out float2 OutTransformedPosition, in float2 Position, in float3x2 "
       "Transformation"},
      {"_2DDrawing", "Apply2DProjectionSpaceTransform",
       "out float4 OutProjectionSpacePosition, in float2 "
       "ViewportSpacePosition, in float3x4 ViewportToProjectionSpace"},
      {"_2DDrawing", "ComputePlanarProjectionSpacePosition",
       "out float4 OutProjectionSpacePosition, in float2 Position"},
      {"_2DDrawing", "NormalizeSpriteSpacePosition",
       "out float2 OutSpriteSpacePosition, in float2 Position, in float4 "
       "Divisor"},
      {"_2DDrawing", "ComputeTextColor",
       "out float4 OutFragmentColor, in float4 FragmentColor, in float4 "
       "TextColor"},
      {"_2DDrawing", "GenerateGraphQuad",
       "inout TriangleStream<SGraphOutputVertex> OutTriangleStream, in "
       "SGraphInputVertex[2] pLineVertex, in float2 DomainTransform, in float4 "
       "Divisor, in float3x2 SpriteToViewportSpace, in float3x4 "
       "ViewportToProjectionSpace"},
      {"_2DDrawing", "ComputeGraphPosition",
       "out float2 OutPosition, in float XCoordinate, in float YCoordinate, in "
       "float2 DomainTransform, in float YOffset"},
      {"_2DDrawing", "ComputeInverseTranslation",
       "out float2 OutTranslation, in float2 Translation"},
      {"Colors", "MultiplyColors",
       "out float4 OutColor, in float4 Argument1, in float4 Argument2"},
      {"Colors", "MultiplyColorsX2",
       "out float4 OutColor, in float4 Argument1, in float4 Argument2"},
      {"Colors", "AddColors",
       "out float4 OutColor, in float4 Argument1, in float4 Argument2"},
      {"Colors", "SubtractColors",
       "out float4 OutColor, in float4 Argument1, in float4 Argument2"},
      {"Colors", "AddColorsSmooth",
       "out float4 OutColor, in float4 Argument1, in float4 Argument2"},
      {"Colors", "AlphaBlendColors",
       "out float4 OutColor, in float4 Argument1, in float4 Argument2"},
      {"Colors", "DotProduct3",
       "out float4 OutColor, in float4 Argument1, in float4 Argument2"},
      {"Colors", "UseFirstColor",
       "out float4 OutColor, in float4 Argument1, in float4 Argument2"},
      {"Colors", "UseSecondColor",
       "out float4 OutColor, in float4 Argument1, in float4 Argument2"},
      {"Colors", "GetAlpha", "out float OutAlpha, in float4 Color"},
      {"Colors", "DiscardTransparentPixel",
       "out bool OutDiscardPixel, in float Alpha"},
      {"Colors", "AppendAlpha",
       "out float4 OutColorAlpha, in float3 RGBColor, in float4 RGBAColor"},
      {"Colors", "SplitColorAndAlpha",
       "out float3 OutColor, out float OutAlpha, in float4 RGBAColor"},
      {"Colors", "ChooseAdditiveColor",
       "out float4 OutColor, in bool Use, in float4 Color"},
      {"Colors", "LerpColors",
       "out float4 OutColor, in float4 A, in float4 B, in float Weight"},
      {"Colors", "ApplyAlpha",
       "out float4 OutColor, in float4 Color, in float Alpha"},
      {"Constants", "InvertMatrix", "out float4x4 OutBToA, in float4x4 AToB"},
      {"Constants", "TransformMatrix",
       "out float4x4 OutAToCSpace, in float4x4 AToBSpace, in float4x4 "
       "BToCSpace"},
      {"Constants", "ComputeAverageScaling",
       "out float OutAverageScaling, in float4x4 Matrix"},
      {"Constants", "ComputeClippingPlanes",
       "out float4 OutLeft, out float4 OutRight, out float4 OutTop, out float4 "
       "OutBottom, out float4 OutNear, out float4 OutFar, in float4x4 "
       "WorldToProjectionSpace"},
      {"Constants", "ComputeBillboardData",
       "out float3 OutDirection, out float3 OutRight, out float3 OutUp, out "
       "float3 OutScaledRight, out float3 OutScaledUp, in float2 Size, in "
       "float4x4 Matrix"},
      {"Constants", "ComputeWorldSpaceCameraPosition",
       "out float3 OutWorldSpaceCameraPosition, in float4x4 ViewToWorldSpace"},
      {"Constants", "ComputeMeshSpaceCameraPosition",
       "out float3 OutMeshSpaceCameraPosition, in float4x4 ViewToMeshSpace"},
      {"Lighting", "NormalizeNormal",
       "out float3 NormalizedNormal, in float3 Normal"},
      {"Lighting", "CopyWorldSpacePosition",
       "out float3 OutWorldSpacePosition, in float3 WorldSpacePosition"},
      {"Lighting", "ComputeWorldSpaceViewDirection",
       "out float3 WorldSpaceViewDirection, in float3 WorldSpacePosition, in "
       "float3 WorldSpaceCameraPosition"},
      {"Lighting", "ComputeWorldSpaceViewReflectionDirection",
       "out float3 WorldSpaceViewReflectionDirection, in float3 "
       "WorldSpaceViewDirection, in float3 WorldSpaceNormal"},
      {"Lighting", "ApplyShadowIntensity",
       "out float3 OutShadowedIrradiance, in float3 Irradiance, in float "
       "ShadowIntensity"},
      {"Lighting", "ComputeIrradianceCosineFactor",
       "out float IrradianceCosineFactor, in float3 WorldSpaceNormal, in "
       "float3 IdealIncomingWorldSpaceLightDirection"},
      {"Lighting", "IdealIntegrator",
       "out float3 OutgoingRadiance, in float IdealBRDFCoefficient, in float "
       "IrradianceCosineFactor, in float3 IdealIncomingIrradiance"},
      {"Lighting", "ComputeCosineLobeFactor",
       "out float CosineLobeFactor, in float CosineLobePower"},
      {"Lighting", "ComputeCosineLobeBRDF",
       "out float BRDFCoefficient, in float CosineLobeFactor, in float "
       "CosineLobePower, in float3 WorldSpaceViewReflectionDirection, in "
       "float3 IdealIncomingWorldSpaceLightDirection"},
      {"Lighting", "ComputeTorranceSparrowConstants",
       "out float TorranceSparrowFactor, out float MinFresnelTerm, out float "
       "NormalDistributionPower, out float SchlickSmithLerpFactor, in float "
       "CosineLobePower"},
      {"Lighting", "ComputeTorranceSparrowBRDF",
       "out float BRDFCoefficient, in float TorranceSparrowFactor, in float "
       "MinFresnelTerm, in float NormalDistributionPower, in float "
       "SchlickSmithLerpFactor, in float3 WorldSpaceNormal, in float3 "
       "WorldSpaceViewDirection, in float3 "
       "IdealIncomingWorldSpaceLightDirection"},
      {"Lighting", "ScaleRadiance",
       "out float3 OutRadiance, in float3 Factor, in float3 Radiance"},
      {"Lighting", "ScaleAndAddRadiance",
       "out float3 OutRadiance, in float3 Factor, in float3 Radiance1, in "
       "float3 Radiance2"},
      {"Lighting", "AddRadiance",
       "out float3 OutRadiance, in float3 Radiance1, in float3 Radiance2"},
      {"LightSources", "ComputePointLightDirection",
       "out float3 IdealIncomingWorldSpaceLightDirection, out float "
       "InvLightDistance, in float3 WorldSpacePosition, in float3 "
       "WorldSpaceLightPosition"},
      {"LightSources", "ComputePointLightIrradiance",
       "out float3 IdealIncomingIrradiance, in float InvLightDistance, in "
       "float3 UnitSphereIrradiance"},
      {"LightSources", "ComputePointLightUnitSphereIrradiance",
       "out float3 UnitSphereIrradiance, in float3 Phi"},
      {"LightSources", "ComputeSpotConeCoefficients",
       "out float2 ConeAngleCoefficients, out float3 MaxUnitSphereIrradiance, "
       "in float Alpha, in float Beta, in float3 Phi"},
      {"LightSources", "ComputeSpotConeAttenuation",
       "out float SpotConeAttenuation, in float2 ConeAngleCoefficients, in "
       "float3 WorldSpaceConeAxisDirection, in float3 "
       "IdealIncomingWorldSpaceLightDirection"},
      {"LightSources", "ComputeSpotLightUnitSphereIrradiance",
       "out float3 UnitSphereIrradiance, in float3 MaxUnitSphereIrradiance, in "
       "float SpotConeAttenuation"},
      {"Parallax", "ComputeMeshToTangentSpace",
       "out float3x3 OutMeshToTangentSpace, in float3 MeshSpaceNormal, in "
       "float3 MeshSpaceTangent, in float3 MeshSpaceBitangent"},
      {"Parallax", "ProcessParallaxQuality",
       "out float4 OutParallaxQualityCoefficients, in float ParallaxQuality"},
      {"Parallax", "ProcessParallaxDistance",
       "out float2 OutParallaxDistanceCoefficients, in float "
       "ParallaxDecreaseStartDistance, in float ParallaxDecreaseEndDistance"},
      {"Parallax", "PrepareParallaxSimple",
       "out float4 OutParallaxDataSimple, in float3 TangentSpaceViewDirection, "
       "in float4 ParallaxQualityCoefficients, in float2 "
       "ParallaxDistanceCoefficients, in float ParallaxViewDistance"},
      {"Parallax", "PrepareParallaxRF",
       "out float4 OutParallaxDataRF, in float3 TangentSpaceViewDirection, in "
       "float4 ParallaxQualityCoefficients, in float2 "
       "ParallaxDistanceCoefficients, in float ParallaxViewDistance"},
      {"Parallax", "PrepareParallaxConeStep",
       "out float4 OutParallaxDataConeStep, in float3 "
       "TangentSpaceViewDirection, in float4 ParallaxQualityCoefficients, in "
       "float2 ParallaxDistanceCoefficients, in float ParallaxViewDistance"},
      {"Parallax", "ApplyParallaxSimple",
       "out float2 OutTexCoord, in SSamplerTexturePair2D "
       "ParallaxHeightMapSampler, in float4 ParallaxDataSimple, in float2 "
       "ParallaxTexCoord"},
      {"Parallax", "ApplyParallaxRF",
       "out float2 OutTexCoord, in SSamplerTexturePair2D "
       "ParallaxHeightMapSampler, in float4 ParallaxDataRF, in float2 "
       "ParallaxTexCoord, in float4 ParallaxQualityCoefficients"},
      {"Parallax", "ApplyParallaxConeStep",
       "out float2 OutTexCoord, in SSamplerTexturePair2D "
       "ParallaxHeightMapSampler, in float4 ParallaxDataConeStep, in float2 "
       "ParallaxTexCoord, in float4 ParallaxQualityCoefficients"},
      {"Sampling", "ApplyQuadTexCoordOffset",
       "out float2 OutOffsetTexCoord, in float2 TexCoord, in float4 "
       "TextureSize"},
      {"Sampling", "ComputeTexelIndex",
       "out int2 OutTexelIndex, in float2 TexCoord, in float4 TextureSize"},
      {"Sampling", "Sample2DTexture_float",
       "out float4 OutColor, in SSamplerTexturePair2D_float UsedSampler, in "
       "float2 TexCoord"},
      {"Sampling", "Sample2DTexture_float4",
       "out float4 OutColor, in SSamplerTexturePair2D UsedSampler, in float2 "
       "TexCoord"},
      {"Skinning", "ComputeMeshToWorldSpaceSkinned",
       "out float4x4 MeshToWorldSpaceSkinned, in float3 "
       "AnimationTextureTimeRange, in float4 AnimationTextureSize, in "
       "SSamplerTexturePair2D AnimationTextureSampler, in float4x4 "
       "ObjectToWorldSpace, in float3 SkinWeights, in uint4 SkinIndices, in "
       "float Time"},
      {"Skinning", "ApplyMeshToWorldSpaceSkinning",
       "out float3 WorldSpacePositionSkinned, in float3 "
       "MeshSpacePositionCombined, in float4x4 MeshToWorldSpaceSkinned"},
      {"Transformation", "ApplyTweening",
       "out float3 MeshSpacePositionTweened, in float3 MeshSpacePosition, in "
       "float3 MeshSpacePosition2, in float TweeningFactor"},
      {"Transformation", "ApplyMeshToWorldSpace",
       "out float3 WorldSpacePosition, in float3 MeshSpacePositionCombined, in "
       "float4x4 MeshToWorldSpace"},
      {"Transformation", "ApplyTweeningNormal",
       "out float3 MeshSpaceNormalTweened, in float3 MeshSpaceNormal, in "
       "float3 MeshSpaceNormal2, in float TweeningFactor"},
      {"Transformation", "ApplyMeshToWorldSpaceNormal",
       "out float3 WorldSpaceNormal, in float3 MeshSpaceNormalCombined, in "
       "float4x4 MeshToWorldSpace"},
      {"Transformation", "ApplyWorldToProjectionSpace",
       "out float4 ProjectionSpacePosition, in float4x4 "
       "WorldToProjectionSpace, in float3 WorldSpacePosition"},
      {"Transformation", "MaximizeProjectionZ",
       "out float4 ProjectionSpacePositionBackground, in float4 "
       "ProjectionSpacePosition"},
      {"Transformation", "PrepareTangentToWorldSpace",
       "out float3 OutWorldSpaceTangent, out float OutBitangentFactor, in "
       "float3 MeshSpaceTangent, in float3 MeshSpaceBitangent, in float3 "
       "MeshSpaceNormal, in float4x4 MeshToWorldSpace"},
      {"Transformation", "ComputeTangentToWorldSpace",
       "out float3x3 OutTangentToWorldSpace, in float3 WorldSpaceNormal, in "
       "float3 WorldSpaceTangent, in float BitangentFactor"},
      {"Transformation", "BillboardOffsetConstantSize",
       "out float3 WorldSpacePositionOffset, in float2 BillboardTexCoord, in "
       "float4x4 ViewToWorldSpace, in float2 BillboardSize"},
      {"Transformation", "BillboardOffsetVariableSize",
       "out float3 WorldSpacePositionOffset, in float2 BillboardTexCoord, in "
       "float4x4 ViewToWorldSpace, in float2 BillboardVertexSize"},
      {"Transformation", "BillboardOffsetVariableSizeAndRotation",
       "out float3 WorldSpacePositionOffset, in float2 BillboardTexCoord, in "
       "float4x4 ViewToWorldSpace, in float2 BillboardVertexSize, in float "
       "BillboardVertexRotation"},
      {"Transformation", "TangentSpaceNormalToWorldSpace",
       "out float3 OutWorldSpaceNormal, in float3x3 TangentToWorldSpace, in "
       "float3 TangentSpaceNormal"},
      {"ParticipatingMedia", "ComputeExtinctionCoefficient",
       "out float OutExtinctionCoefficient, in float HalfOpacityDistance"},
      {"ParticipatingMedia", "ComputeViewRayLengthFromWorldSpace",
       "out float OutViewRayLength, in float3 WorldSpacePosition, in float3 "
       "WorldSpaceCameraPosition"},
      {"ParticipatingMedia", "ApplyAbsorptionToOutgoingRadiance",
       "out float3 OutReceivedRadiance, in float3 OutgoingRadiance, in float "
       "ViewRayLength, in float ExtinctionCoefficient"},
      {"ParticipatingMedia", "GetPerspectiveDepth1",
       "out float OutPerspectiveDepth, in SSamplerTexturePair2D_float "
       "DepthStencilTexture, in int2 TexelIndex, in float4 TextureSize"},
      {"ParticipatingMedia", "GetPerspectiveDepth2",
       "out float OutPerspectiveDepth, in Texture2DMS<float,2> "
       "DepthStencilTexture, in int2 TexelIndex"},
      {"ParticipatingMedia", "GetPerspectiveDepth4",
       "out float OutPerspectiveDepth, in Texture2DMS<float,4> "
       "DepthStencilTexture, in int2 TexelIndex"},
      {"ParticipatingMedia", "GetPerspectiveDepth8",
       "out float OutPerspectiveDepth, in Texture2DMS<float,8> "
       "DepthStencilTexture, in int2 TexelIndex"},
      {"ParticipatingMedia", "ComputeViewRayFromProjectionSpace",
       "out float OutViewRayLength, out float3 OutWorldSpaceRayStart, out "
       "float3 OutWorldSpaceRayEnd, in float2 TexCoord, in float4x4 "
       "ProjectionToViewSpace, in float4x4 ViewToWorldSpace, in float "
       "PerspectiveDepth"},
      {"ParticipatingMedia", "ComputeRectificationToWorldSpaceDirectional",
       "out float4x4 OutRectificationToWorldSpace, in float3 "
       "WorldSpaceCameraPosition, in float4x4 ShadowMapViewToWorldSpace"},
      {"ParticipatingMedia", "GetRectifiedSpaceFrustumBounds",
       "out float2 OutDistanceMinMax, out float2 OutInclinationMinMax, out "
       "float2 OutAzimuthMinMax, in float4x4 CameraProjectionToWorldSpace, in "
       "float4x4 CameraWorldToProjectionSpace, in float4x4 "
       "RectificationToWorldSpace, in float4x4 WorldToRectificationSpace"},
      {"ParticipatingMedia",
       "ComputePrefilteredSingleScatteringCoordinatesLinearRectification",
       "out float2 OutRayEndTexCoord, out float OutRayDepth, in float4x4 "
       "ShadowMapWorldToProjectionSpace, in float3 WorldSpaceViewRayEnd"},
      {"ParticipatingMedia",
       "ComputePrefilteredSingleScatteringCoordinatesNonLinearRectification",
       "out float2 OutRayEndTexCoord, out float OutRayDepth, in float3 "
       "WorldSpaceViewRayEnd, in float4x4 WorldToRectificationSpace, in float2 "
       "DistanceMinMax, in float2 InclinationMinMax, in float2 AzimuthMinMax"},
      {"ParticipatingMedia", "ComputeSingleScatteringNoOcclusionDirectional",
       "out float OutScatteringIntegral, in float4 DirectionalLightIrradiance, "
       "in float ExtinctionCoefficient, in float ViewRayLength"},
      {"ParticipatingMedia", "ComputeSingleScatteringFactors",
       "out float3 OutPhaseTimesAlbedoTimesIrradiance, in float3 "
       "DirectionalLightIrradiance, in float3 PhaseTimesAlbedo"},
      {"ParticipatingMedia", "ComputeSingleScatteringRadiance",
       "out float3 OutScatteringRadiance, in float3 "
       "PhaseTimesAlbedoTimesIrradiance, in float ScatteringIntegral, in float "
       "ExtinctionCoefficient"},
      {"ParticipatingMedia", "ComputeScatteringColor",
       "out float4 OutScatteringColor, in float3 ScatteringRadiance"},
      {"ParticipatingMedia", "ComputeSingleScatteringRayMarchingDirectional",
       "out float OutScatteringIntegral, in SSamplerTexturePair2D_float "
       "ShadowMapSampler, in float4x4 ShadowMapWorldToProjectionSpace, in "
       "float3 WorldSpaceViewRayStart, in float3 WorldSpaceViewRayEnd, in "
       "float ExtinctionCoefficient, in float4 ShadowMapSize"},
      {"ParticipatingMedia", "GetPrefixSumThreadGroupCount",
       "out uint3 nOutThreadGroup, in uint3 ThreadGroupSize, in float4 "
       "TextureSize"},
      {"ParticipatingMedia",
       "ApplyTransmittanceWeightedPrefixSumNonLinearRectificationCSM",
       "inout RWTexture2D<float4> OutFilteredShadowMap0, in "
       "SSamplerTexturePair2D_float ShadowMapSampler0, in uint3 ThreadID, in "
       "float ExtinctionCoefficient, in float4x4 "
       "RectificationToShadowMapProjectionSpace, in float2 DistanceMinMax, in "
       "float2 InclinationMinMax, in float2 AzimuthMinMax, in float "
       "FourierCoefficientOrder"},
      {"ParticipatingMedia",
       "ApplyTransmittanceWeightedPrefixSumLinearRectification",
       "inout RWTexture2D<float4> OutFilteredShadowMap0, in "
       "SSamplerTexturePair2D ShadowMapSampler0, in uint3 ThreadID, in float "
       "ExtinctionCoefficient, in float4x4 ShadowMapProjectionToWorldSpace, in "
       "float3 WorldSpaceCameraPosition"},
      {"ParticipatingMedia",
       "ApplyTransmittanceWeightedPrefixSumNonLinearRectificationMSM4",
       "inout RWTexture2D<float4> OutFilteredShadowMap0, in "
       "SSamplerTexturePair2D_float ShadowMapSampler0, in uint3 ThreadID, in "
       "float ExtinctionCoefficient, in float4x4 "
       "RectificationToShadowMapProjectionSpace, in float2 DistanceMinMax, in "
       "float2 InclinationMinMax, in float2 AzimuthMinMax"},
      {"ParticipatingMedia",
       "ApplyTransmittanceWeightedPrefixSumNonLinearRectificationMSM2_4",
       "inout RWTexture2D<float2> OutFilteredShadowMap0, inout "
       "RWTexture2D<float4> OutFilteredShadowMap1, in "
       "SSamplerTexturePair2D_float ShadowMapSampler0, in uint3 ThreadID, in "
       "float ExtinctionCoefficient, in float4x4 "
       "RectificationToShadowMapProjectionSpace, in float2 DistanceMinMax, in "
       "float2 InclinationMinMax, in float2 AzimuthMinMax"},
      {"ParticipatingMedia",
       "ApplyTransmittanceWeightedPrefixSumNonLinearRectificationMSM3_3",
       "inout RWTexture2D<float3> OutFilteredShadowMap0, inout "
       "RWTexture2D<float3> OutFilteredShadowMap1, in "
       "SSamplerTexturePair2D_float ShadowMapSampler0, in uint3 ThreadID, in "
       "float ExtinctionCoefficient, in float4x4 "
       "RectificationToShadowMapProjectionSpace, in float2 DistanceMinMax, in "
       "float2 InclinationMinMax, in float2 AzimuthMinMax"},
      {"ParticipatingMedia",
       "ApplyTransmittanceWeightedPrefixSumFilteredNonLinearRectificationMSM4",
       "inout RWTexture2D<float4> OutFilteredShadowMap0, in "
       "SSamplerTexturePair2D ShadowMapSampler0, in uint3 ThreadID, in float "
       "ExtinctionCoefficient, in float4x4 "
       "RectificationToShadowMapProjectionSpace, in float2 DistanceMinMax, in "
       "float2 InclinationMinMax, in float2 AzimuthMinMax"},
      {"ParticipatingMedia",
       "ApplyTransmittanceWeightedPrefixSumFilteredNonLinearRectificationMSM2_"
       "4",
       "inout RWTexture2D<float2> OutFilteredShadowMap0, inout "
       "RWTexture2D<float4> OutFilteredShadowMap1, in SSamplerTexturePair2D "
       "ShadowMapSampler0, in uint3 ThreadID, in float ExtinctionCoefficient, "
       "in float4x4 RectificationToShadowMapProjectionSpace, in float2 "
       "DistanceMinMax, in float2 InclinationMinMax, in float2 AzimuthMinMax"},
      {"ParticipatingMedia",
       "ApplyTransmittanceWeightedPrefixSumFilteredNonLinearRectificationMSM3_"
       "3",
       "inout RWTexture2D<float3> OutFilteredShadowMap0, inout "
       "RWTexture2D<float3> OutFilteredShadowMap1, in SSamplerTexturePair2D "
       "ShadowMapSampler0, in uint3 ThreadID, in float ExtinctionCoefficient, "
       "in float4x4 RectificationToShadowMapProjectionSpace, in float2 "
       "DistanceMinMax, in float2 InclinationMinMax, in float2 AzimuthMinMax"},
      {"ParticipatingMedia",
       "ApplyTransmittanceWeightedPrefixSumFilteredNonLinearRectificationSplitM"
       "SM4",
       "inout RWTexture2D<float4> OutFilteredShadowMap0, in "
       "SSamplerTexturePair2D_float2 ShadowMapSampler0, in "
       "SSamplerTexturePair2D_float2 ShadowMapSampler1, in uint3 ThreadID, in "
       "float ExtinctionCoefficient, in float4x4 "
       "RectificationToShadowMapProjectionSpace, in float2 DistanceMinMax, in "
       "float2 InclinationMinMax, in float2 AzimuthMinMax"},
      {"ParticipatingMedia",
       "ApplyTransmittanceWeightedPrefixSumFilteredNonLinearRectificationSplitM"
       "SM2_4",
       "inout RWTexture2D<float2> OutFilteredShadowMap0, inout "
       "RWTexture2D<float4> OutFilteredShadowMap1, in "
       "SSamplerTexturePair2D_float2 ShadowMapSampler0, in "
       "SSamplerTexturePair2D_float2 ShadowMapSampler1, in uint3 ThreadID, in "
       "float ExtinctionCoefficient, in float4x4 "
       "RectificationToShadowMapProjectionSpace, in float2 DistanceMinMax, in "
       "float2 InclinationMinMax, in float2 AzimuthMinMax"},
      {"ParticipatingMedia",
       "ApplyTransmittanceWeightedPrefixSumFilteredNonLinearRectificationSplitM"
       "SM3_3",
       "inout RWTexture2D<float3> OutFilteredShadowMap0, inout "
       "RWTexture2D<float3> OutFilteredShadowMap1, in "
       "SSamplerTexturePair2D_float2 ShadowMapSampler0, in "
       "SSamplerTexturePair2D_float2 ShadowMapSampler1, in uint3 ThreadID, in "
       "float ExtinctionCoefficient, in float4x4 "
       "RectificationToShadowMapProjectionSpace, in float2 DistanceMinMax, in "
       "float2 InclinationMinMax, in float2 AzimuthMinMax"},
      {"ParticipatingMedia",
       "ApplyTransmittanceWeightedPrefixSumLinearRectificationMSM2_4",
       "inout RWTexture2D<float2> OutFilteredShadowMap0, inout "
       "RWTexture2D<float4> OutFilteredShadowMap1, in "
       "SSamplerTexturePair2D_float ShadowMapSampler0, in uint3 ThreadID, in "
       "float ExtinctionCoefficient, in float4x4 "
       "ShadowMapProjectionToWorldSpace, in float3 WorldSpaceCameraPosition"},
      {"ParticipatingMedia",
       "ApplyTransmittanceWeightedPrefixSumLinearRectificationMSM3_3",
       "inout RWTexture2D<float3> OutFilteredShadowMap0, inout "
       "RWTexture2D<float3> OutFilteredShadowMap1, in "
       "SSamplerTexturePair2D_float ShadowMapSampler0, in uint3 ThreadID, in "
       "float ExtinctionCoefficient, in float4x4 "
       "ShadowMapProjectionToWorldSpace, in float3 WorldSpaceCameraPosition"},
      {"ParticipatingMedia",
       "ApplyTransmittanceWeightedPrefixSumLinearRectificationSplitMSM4",
       "inout RWTexture2D<float4> OutFilteredShadowMap0, in "
       "SSamplerTexturePair2D_float2 ShadowMapSampler0, in "
       "SSamplerTexturePair2D_float2 ShadowMapSampler1, in uint3 ThreadID, in "
       "float ExtinctionCoefficient, in float4x4 "
       "ShadowMapProjectionToWorldSpace, in float3 WorldSpaceCameraPosition"},
      {"ParticipatingMedia", "ComputePrefilteredSingleScatteringConvolution8",
       "out float OutScatteringIntegral, in float2 RayEndTexCoord, in float "
       "RayDepth, in SSamplerTexturePair2D ShadowMapSampler0, in "
       "SSamplerTexturePair2D ShadowMapSampler1, in SSamplerTexturePair2D "
       "ShadowMapSampler2, in SSamplerTexturePair2D ShadowMapSampler3, in "
       "float ExtinctionCoefficient, in float ViewRayLength"},
      {"ParticipatingMedia", "ComputePrefilteredSingleScatteringConvolution16",
       "out float OutScatteringIntegral, in float2 RayEndTexCoord, in float "
       "RayDepth, in SSamplerTexturePair2D ShadowMapSampler0, in "
       "SSamplerTexturePair2D ShadowMapSampler1, in SSamplerTexturePair2D "
       "ShadowMapSampler2, in SSamplerTexturePair2D ShadowMapSampler3, in "
       "SSamplerTexturePair2D ShadowMapSampler4, in SSamplerTexturePair2D "
       "ShadowMapSampler5, in SSamplerTexturePair2D ShadowMapSampler6, in "
       "SSamplerTexturePair2D ShadowMapSampler7, in float "
       "ExtinctionCoefficient, in float ViewRayLength"},
      {"ParticipatingMedia", "ComputePrefilteredSingleScattering4Moments",
       "out float OutScatteringIntegral, in float2 RayEndTexCoord, in float "
       "RayDepth, in SSamplerTexturePair2D ShadowMapSampler0, in float4x4 "
       "ShadowMapWorldToProjectionSpace, in float4x4 "
       "ShadowMapProjectionToWorldSpace, in float MomentBias, in float "
       "OverestimationWeight, in float ExtinctionCoefficient, in float "
       "ViewRayLength"},
      {"ParticipatingMedia", "ComputePrefilteredSingleScattering2_4Moments",
       "out float OutScatteringIntegral, in float2 RayEndTexCoord, in float "
       "RayDepth, in SSamplerTexturePair2D_float2 ShadowMapSampler0, in "
       "SSamplerTexturePair2D ShadowMapSampler1, in float4x4 "
       "ShadowMapWorldToProjectionSpace, in float4x4 "
       "ShadowMapProjectionToWorldSpace, in float MomentBias, in float "
       "OverestimationWeight, in float ExtinctionCoefficient, in float "
       "ViewRayLength"},
      {"ParticipatingMedia", "ComputePrefilteredSingleScattering3_3Moments",
       "out float OutScatteringIntegral, in float2 RayEndTexCoord, in float "
       "RayDepth, in SSamplerTexturePair2D_float3 ShadowMapSampler0, in "
       "SSamplerTexturePair2D_float3 ShadowMapSampler1, in float4x4 "
       "ShadowMapWorldToProjectionSpace, in float4x4 "
       "ShadowMapProjectionToWorldSpace, in float MomentBias, in float "
       "OverestimationWeight, in float ExtinctionCoefficient, in float "
       "ViewRayLength"},
  };
  return rows;
}

// The libraries whose signatures are compared. TexCoord has no row in the table, so its file
// passes only when it holds no function at all. Shadow is not listed here and takes part only in
// the tests of the CPU implementations. The entries are used both to build the file path and to
// select the rows.
const char *const kLibraries[] = {
    "_2DDrawing",   "Colors",         "Constants",         "Lighting",
    "LightSources", "Parallax",       "Sampling",          "Skinning",
    "TexCoord",     "Transformation", "ParticipatingMedia"};

// Renders a parameter list in the form the table uses. For GetAlpha the first parameter gives "out
// float OutAlpha"; the second finds the text no longer empty, so the separator goes in first and
// the result is "out float OutAlpha, in float4 Color". A function without parameters gives an
// empty string.
std::string Signature(const CFunctionDefinition &definition) {
  std::string text;
  for (const SFunctionParameter &parameter : definition.GetParameters()) {
    // The separator is written before every parameter but the first, so the text never ends in ",
    // ", which would make the comparison with the row fail.
    if (!text.empty())
      text += ", ";
    // Only the values 2 and 3 are told apart; any other modifier is rendered as "in ". Each word
    // carries its own trailing space because the type name follows directly.
    text += parameter.InputModifier == 2   ? "out "
            : parameter.InputModifier == 3 ? "inout "
                                           : "in ";
    // Name and suffix are joined before the parameter name is added, so an array extent stands
    // with the type, as in "SGraphInputVertex[2] pLineVertex", and not behind the name as in C. A
    // parameter without a type gives "?" instead of dereferencing a null pointer; no row contains
    // "?", so such a parameter turns up as a readable mismatch.
    text += parameter.pType
                ? parameter.pType->GetName() + parameter.pType->GetNameSuffix()
                : std::string("?");
    text += " " + parameter.Name;
  }
  return text;
}

// Needs only the log capture of its base and no function folder, since the signature test loads
// each library as a separate file object.
class LibraryTable : public testsupport::LogCaptureTest {};

// Works in two passes over the same table. The rows are first reduced to a set of names for each
// library, which finds functions that are absent or surplus; then each row is compared in full
// with the definition of that name. The log is read right after each load, so that a message is
// reported under the library being loaded.
TEST_F(LibraryTable, FilesLoadSilentlyWithTheCatalogueSignatures) {
  // The keys are std::string, not the pointers from the tables, so that the same library name
  // written in two different literals leads to the same entry.
  std::map<std::string, std::set<std::string>> expected;
  for (const SRow &row : Rows())
    expected[row.Library].insert(row.Function);
  // Counts the rows whose signatures were compared, whether or not they agreed, since a failed
  // EXPECT does not leave the loop.
  std::size_t checked = 0;
  for (const char *library : kLibraries) {
    // Adds the library name to each failure reported in this pass. The comparisons of the log, the
    // names and the counts do not mention it themselves.
    SCOPED_TRACE(library);
    // The file object belongs to this pass of the loop. The definitions obtained from it below are
    // used only while it lives.
    const auto file =
        LoadLibraryFile(DataShaderDirectory() / (std::string(library) + ".fx"));
    EXPECT_EQ(Log().Messages(), std::vector<std::string>());
    const std::vector<std::string> names = FunctionNames(*file);
    // The vector of names is kept beside this set because the set drops repeated names, and the
    // size check below needs to see them.
    const std::set<std::string> present(names.begin(), names.end());
    // Operator[] creates an empty set for a library without rows, which is what makes TexCoord
    // compare against "no functions" instead of needing a special case. The reference stays valid
    // because a std::map does not move its elements on insertion.
    const std::set<std::string> &required = expected[library];
    // Comparing whole sets works in both directions: a function that only the file has fails just
    // like one that only the table has, and the failure prints both sets.
    EXPECT_EQ(present, required);
    // Catches what the set comparison cannot. If Colors defined AddColors twice, the set would
    // still hold its 16 names and equal the expected one, but the vector would have 17 entries.
    EXPECT_EQ(names.size(), required.size()) << "a name twice";
    for (const SRow &row : Rows()) {
      // One side is made a std::string so that the characters are compared; comparing two const
      // char pointers would compare addresses, which need not be equal for equal literals.
      if (library != std::string(row.Library) || !required.count(row.Function))
        continue;
      const CFunctionDefinition *definition = FunctionOf(*file, row.Function);
      // Has to be an ASSERT because the definition is dereferenced on the next line. It ends the
      // whole test, so the libraries after this one are not examined in that run; the comparison
      // of the name sets has already reported the absent function by then.
      ASSERT_NE(definition, nullptr) << row.Function;
      // Prints both texts on failure, which shows the first differing parameter directly; the
      // function name is added because the trace only gives the library.
      EXPECT_EQ(Signature(*definition), row.Parameters) << row.Function;
      ++checked;
    }
  }
  // One comparison for each row of the table: 11 for _2DDrawing, 16 for Colors, 7 for Constants,
  // 14 for Lighting, 6 for LightSources, 9 for Parallax, 4 for Sampling, 2 for Skinning, 12 for
  // Transformation and 37 for ParticipatingMedia make 118. A row with a misspelt library name
  // would be skipped by the loop and leave this number short.
  EXPECT_EQ(checked, 118u);
}

// Works on the function folder and the root that the base fixture provides. The helpers look a
// library up by name each time they need it and keep no pointer to it, which lets a test load the
// same library again between two calls.
class LibraryDeclaration : public testsupport::FunctionFolderTest {
protected:
  // Adds the library file to the function folder. It opens its own update scope, so the tests call
  // it outside theirs. A failing ASSERT returns only from this helper and not from the calling
  // test, which then goes on and usually fails again at its count.
  void Load(const std::string &library) {
    // Declared before the child is added, so it is still open during AddChild and ends when the
    // helper returns, before the caller declares implementations or reads the log.
    CUpdateScope scope;
    // The file object is handed over as a unique_ptr, so this fixture keeps no ownership of it.
    // The path is turned into a string first because CFXFile is given a boost::filesystem::path
    // here.
    ASSERT_TRUE(
        functions->AddChild(std::make_unique<CFXFile>(boost::filesystem::path(
            (DataShaderDirectory() / (library + ".fx")).string()))));
  }
  // Compares the parameters of every definition in the library with those of the CPU
  // implementation attached to it. Definitions without an implementation are passed over, so an
  // implementation that failed to attach does not fail here; it only makes m_nMatched too small.
  // That is why each test compares the count after calling this.
  void ExpectMatches(const std::string &library) {
    // The lookup uses the bare library name, without the ".fx" that Load appends to the path. The
    // cast comes before the null check, which is harmless because a static_cast of a null pointer
    // yields null.
    const auto *file =
        static_cast<const CParentComponent *>(FindChild(functions, library));
    ASSERT_NE(file, nullptr);
    for (const SChildEntry &entry : file->GetChildren()) {
      // The children of a file are handled as general components, so the dynamic_cast picks out
      // the function definitions and gives null for anything else.
      const auto *definition =
          dynamic_cast<const CFunctionDefinition *>(entry.Child);
      // The order of the two tests matters: the second one dereferences the pointer that the first
      // has found not to be null.
      if (!definition || !definition->GetCPUImplementation())
        continue;
      // A fresh object for each definition, so the description printed below cannot stem from an
      // earlier function.
      SCPUFunctionMismatch mismatch;
      // The text after the macro is evaluated only when the match has failed, thus after
      // MatchCPUFunction has had the chance to fill in the mismatch.
      EXPECT_TRUE(MatchCPUFunction(definition->GetParameters(),
                                   *definition->GetCPUImplementation(),
                                   &mismatch))
          << library << "/" << entry.Name << ": " << mismatch.Description;
      // Counts every implementation found, also one whose parameters did not match, because
      // EXPECT_TRUE carries on. A wrong total therefore means that an implementation is absent or
      // surplus, while a wrong signature is reported by its own message.
      ++m_nMatched;
    }
  }

  // The declarations of the eight libraries in the order the program makes
  // them at start-up.
  void DeclareAll() {
    // A single scope spans all eight declarations, unlike the loading, where each file has its
    // own. It closes when the helper returns, so the callers read the log after the update has
    // ended.
    CUpdateScope scope;
    // The declarations receive the root and not the function folder, as a plain pointer; the
    // fixture remains the owner. The order is the same as in kDeclaredLibraries, and the two lists
    // have to change together, since a library found in only one of them is either declared
    // without being loaded or loaded without being declared.
    DeclareCPUFunctions2DDrawing(root.get());
    DeclareCPUFunctionsConstants(root.get());
    DeclareCPUFunctionsLightSources(root.get());
    DeclareCPUFunctionsLighting(root.get());
    DeclareCPUFunctionsColors(root.get());
    DeclareCPUFunctionsParallax(root.get());
    DeclareCPUFunctionsShadow(root.get());
    DeclareCPUFunctionsParticipatingMedia(root.get());
  }
  // The sum integrators generated into the lighting library, as after
  // every load of it. Inside an update scope.
  void AddSumIntegrators() {
    // Looked up at the time of the call, so Lighting has to be loaded first, and after a reload
    // the integrators go into whatever the folder then holds under that name.
    auto *lighting =
        static_cast<CParentComponent *>(FindChild(functions, "Lighting"));
    // Leaves only this helper when the library is absent. The calling test continues with its
    // declaration and fails again later, in ExpectMatches.
    ASSERT_NE(lighting, nullptr);
    // Adds 14 definitions, with the indices 0 to 13. No scope is opened here because the callers
    // place this step and the declaration that follows it in one common scope.
    for (std::uint32_t i = 0; i < 14; ++i)
      lighting->AddChild(std::make_unique<CSumIntegratorDefinition>(i, ""));
  }

  // Adds up over all calls of ExpectMatches within a test. It starts at zero in each test because
  // GoogleTest constructs a new fixture object for every one; a test that counts several rounds
  // separately has to reset it.
  std::size_t m_nMatched = 0;
};

// The eight libraries with CPU implementations, declared in the order the
// program declares them at start-up.
const char *const kDeclaredLibraries[] = {
    "_2DDrawing", "Constants", "LightSources", "Lighting",
    "Colors",     "Parallax",  "Shadow",       "ParticipatingMedia"};

// The plain start-up case: every file is loaded once, everything is declared once, and no sum
// integrators are generated.
TEST_F(LibraryDeclaration, CPUImplementationsAttachWithoutAWord) {
  for (const char *library : kDeclaredLibraries)
    Load(library);
  DeclareAll();
  // Read before the matching, so it covers the loading and declaring steps alone. Comparing with
  // an empty vector, not just testing for emptiness, makes a failure print the messages
  // themselves.
  EXPECT_EQ(Log().Messages(), std::vector<std::string>());
  for (const char *library : kDeclaredLibraries)
    ExpectMatches(library);
  // The sum over all eight libraries, since the counter is not reset between them. Giving a
  // function a CPU implementation, or taking one away, changes this number and also the smaller
  // totals below if the function belongs to a library counted there.
  EXPECT_EQ(m_nMatched, 38u);
}

// As the demonstration's reload does: the file again, the sum integrators
// generated into it, the declaration.
TEST_F(LibraryDeclaration, LightingReloadsWithoutAWord) {
  // The first round has no sum integrators, so the second load meets a library that has been
  // declared but has nothing generated into it.
  Load("Lighting");
  {
    // The inner block ends the scope before the next Load opens its own; without the braces it
    // would stay open until the end of the test and span the reload and the reading of the log.
    CUpdateScope scope;
    DeclareCPUFunctionsLighting(root.get());
  }
  Load("Lighting");
  {
    CUpdateScope scope;
    // Has to come after the second load, because it adds to the library found under the name at
    // this moment, and before the declaration, so that the declaration meets a library already
    // holding the generated definitions.
    AddSumIntegrators();
    DeclareCPUFunctionsLighting(root.get());
  }
  // Checked once, after both rounds, so the reload has to be as quiet as the first load.
  EXPECT_EQ(Log().Messages(), std::vector<std::string>());
  ExpectMatches("Lighting");
  // Only the state after the reload is counted. The 14 integrators are in the library by then and
  // the total has to be 5 with them present.
  EXPECT_EQ(m_nMatched, 5u);
}

// The shadow library takes its CPU implementations without a word, and
// again when the demonstration's F8 loads the file anew and declares them
// once more.
TEST_F(LibraryDeclaration, ShadowDeclaresAndReloadsWithoutAWord) {
  // Both passes run the same steps; the second differs only in that the folder already holds a
  // declared Shadow library. The pass number is added to the log check to tell the first load from
  // the reload.
  for (int load = 0; load < 2; ++load) {
    Load("Shadow");
    {
      // Closed at the end of the block, before the log is read and before the next pass calls
      // Load, which opens a scope of its own.
      CUpdateScope scope;
      DeclareCPUFunctionsShadow(root.get());
    }
    EXPECT_EQ(Log().Messages(), std::vector<std::string>()) << "load " << load;
    // Without this reset the second pass would arrive at 12 instead of 6, because ExpectMatches
    // only ever adds to the counter.
    m_nMatched = 0;
    ExpectMatches("Shadow");
    // Checked in each pass, so a reload that lost the implementations would be noticed even if it
    // logged nothing.
    EXPECT_EQ(m_nMatched, 6u);
  }
}

// The demonstration's reload of the shadow, medium and lighting libraries
// after all eight were declared: the three files again, the sum integrators
// generated into the lighting library, the three declarations again.
TEST_F(LibraryDeclaration, ReloadOfTheShadowMediumAndLightingLibraries) {
  // Brings the folder into its start-up state first, so that the reload below happens with the
  // five other libraries present and declared.
  for (const char *library : kDeclaredLibraries)
    Load(library);
  DeclareAll();
  // All three files are loaded before any of them is declared again, each in its own update scope.
  // The remaining five keep the declarations made by DeclareAll.
  for (const char *library : {"Shadow", "ParticipatingMedia", "Lighting"})
    Load(library);
  {
    CUpdateScope scope;
    // Placed after the loop above because Lighting is the last file loaded there, and ahead of its
    // declaration below. The integrators and the three declarations share one scope and thus form
    // a single update.
    AddSumIntegrators();
    DeclareCPUFunctionsShadow(root.get());
    DeclareCPUFunctionsParticipatingMedia(root.get());
    DeclareCPUFunctionsLighting(root.get());
  }
  // The only look at the log in this test, taken after the initial declarations and the reload are
  // both complete.
  EXPECT_EQ(Log().Messages(), std::vector<std::string>());
  for (const char *library : {"Shadow", "ParticipatingMedia", "Lighting"})
    ExpectMatches(library);
  // Counts only the three reloaded libraries: 6 for Shadow and 5 for Lighting, as in the tests
  // above, which leaves 5 for ParticipatingMedia. A change to the implementations of one of them
  // has to be carried into this total and into the 38 of the first test.
  EXPECT_EQ(m_nMatched, 16u);
}

} // namespace
