// Shadow.fx: the shadow-map library: light cameras, encodings, resolves,
// filters and summed-area tables, and the shadow intensities of every
// technique. Conventions are recorded in README.md.

// ---------------------------------------------------------------------------
// Light cameras and parameters evaluated on the CPU
// ---------------------------------------------------------------------------

void ComputeDirectionalLightCamera(out float4x4 OutViewToWorldSpace, out float4x4 OutViewToProjectionSpace, float3 WorldSpaceBoundingBoxMin, float3 WorldSpaceBoundingBoxMax, float3 WorldSpaceLightDirection) { OutViewToWorldSpace = (float4x4)0; OutViewToProjectionSpace = (float4x4)0; }
void ComputeDirectionalLightRectifiedCamera(out float4x4 OutShadowMapViewToWorldSpace, out float4x4 OutShadowMapViewToProjectionSpace, float4x4 CameraProjectionToWorldSpace, float3 WorldSpaceCameraPosition, float3 WorldSpaceLightDirection) { OutShadowMapViewToWorldSpace = (float4x4)0; OutShadowMapViewToProjectionSpace = (float4x4)0; }
void ComputeSpotLightCamera(out float4x4 OutViewToWorldSpace, out float4x4 OutViewToProjectionSpace, float3 WorldSpaceLightPosition, float3 WorldSpaceConeAxisDirection, float ConeHalfAngle, float NearDistance, float FarDistance) { OutViewToWorldSpace = (float4x4)0; OutViewToProjectionSpace = (float4x4)0; }
void GetSummedAreaTableThreadGroupCount(out uint3 nOutThreadGroupHorizontal, out uint3 nOutThreadGroupVertical, uint3 ThreadGroupSizeHorizontal, uint3 ThreadGroupSizeVertical, float4 TextureSize) { nOutThreadGroupHorizontal = 0; nOutThreadGroupVertical = 0; }
void ComputeDirectionalLightSoftShadowParameters(out float3x2 OutLightParameter, float4x4 ViewToProjectionSpace, float2 LightSourceAngle) { OutLightParameter = (float3x2)0; }
void ComputeFixedPrecision(out float2 OutFixedPrecision, float2x2 KernelSizeParameter, float2 ShadowMapSize) { OutFixedPrecision = 0; }

// ---------------------------------------------------------------------------
// Renderer, resolve and base-library pieces
// ---------------------------------------------------------------------------

void ComputeFragmentDepth(float4 ProjectionSpacePosition, out float OutFragmentDepth) { OutFragmentDepth = ProjectionSpacePosition.z / ProjectionSpacePosition.w; }
void CombineVectorWithAlpha_float1(float Vector, float Alpha, out float4 OutVectorWithAlpha) { OutVectorWithAlpha = 0; }
void CombineVectorWithAlpha_float2(float2 Vector, float Alpha, out float4 OutVectorWithAlpha) { OutVectorWithAlpha = 0; }
void CombineVectorWithAlpha_float4(float4 Vector, float Alpha, out float4 OutVectorWithAlpha) { OutVectorWithAlpha = 0; }
void ComputeShadowMapCoordinate(float4 ShadowMapProjectionSpacePosition, float4 ShadowMapSize, out float2 OutShadowMapTexCoord, out float OutShadowMapDepth) { OutShadowMapTexCoord = ShadowMapProjectionSpacePosition.xy / ShadowMapProjectionSpacePosition.w * float2(0.5, -0.5) + 0.5 + 0.5 * ShadowMapSize.zw; OutShadowMapDepth = ShadowMapProjectionSpacePosition.z / ShadowMapProjectionSpacePosition.w; }
void ScaleShadowIntensity(float ShadowIntensity, float ShadowIntensityFactor, out float OutShadowIntensity) { OutShadowIntensity = ShadowIntensity * ShadowIntensityFactor; }
void LoadDepthSample1(SSamplerTexturePair2D_float ShadowMap, float2 TexCoord, float4 ShadowMapSize, uint SampleIndex, out float OutDepthSample) { OutDepthSample = ShadowMap.Texture.Load(int3(int2(TexCoord * ShadowMapSize.xy), 0)); }
void LoadDepthSample2(Texture2DMS<float,2> ShadowMap, float2 TexCoord, float4 ShadowMapSize, uint SampleIndex, out float OutDepthSample) { OutDepthSample = ShadowMap.Load(int2(TexCoord * ShadowMapSize.xy), SampleIndex); }
void LoadDepthSample4(Texture2DMS<float,4> ShadowMap, float2 TexCoord, float4 ShadowMapSize, uint SampleIndex, out float OutDepthSample) { OutDepthSample = ShadowMap.Load(int2(TexCoord * ShadowMapSize.xy), SampleIndex); }
void LoadDepthSample8(Texture2DMS<float,8> ShadowMap, float2 TexCoord, float4 ShadowMapSize, uint SampleIndex, out float OutDepthSample) { OutDepthSample = ShadowMap.Load(int2(TexCoord * ShadowMapSize.xy), SampleIndex); }
void AddShadowMapData_float(float LHS, float RHS, out float OutSum) { OutSum = LHS + RHS; }
void AddShadowMapData_float2(float2 LHS, float2 RHS, out float2 OutSum) { OutSum = LHS + RHS; }
void AddShadowMapData_float4(float4 LHS, float4 RHS, out float4 OutSum) { OutSum = LHS + RHS; }
void ComputeSampleAverage_float(float SampleSum, uint nSample, out float OutSampleAverage) { OutSampleAverage = SampleSum / nSample; }
void ComputeSampleAverage_float2(float2 SampleSum, uint nSample, out float2 OutSampleAverage) { OutSampleAverage = SampleSum / nSample; }
void ComputeSampleAverage_float4(float4 SampleSum, uint nSample, out float4 OutSampleAverage) { OutSampleAverage = SampleSum / nSample; }

// ---------------------------------------------------------------------------
// Encodings: what a shadow map stores for a fragment depth
// ---------------------------------------------------------------------------

void CopyFragmentDepth(float FragmentDepth, out float OutFragmentDepth) { OutFragmentDepth = FragmentDepth; }
void ComputeMomentVector2Moments_float2(float FragmentDepth, out float2 Out2Moments_float2) { Out2Moments_float2 = FragmentDepth; }
void ComputeMomentVector2MomentsOptimized_float2(float FragmentDepth, out float2 Out2MomentsOptimized_float2) { Out2MomentsOptimized_float2 = FragmentDepth; }
void ComputeMomentVector4Moments_float4(float FragmentDepth, out float4 Out4Moments_float4) { Out4Moments_float4 = FragmentDepth; }
void ComputeMomentVector4Moments_float2_float2(float FragmentDepth, out float2 Out4Moments0_float2, out float2 Out4Moments1_float2) { Out4Moments0_float2 = FragmentDepth; Out4Moments1_float2 = FragmentDepth; }
void ComputeMomentVector4MomentsOptimized_float4(float FragmentDepth, out float4 Out4MomentsOptimized_float4) { Out4MomentsOptimized_float4 = FragmentDepth; }
void ComputeMomentVector4MomentsOptimized_float2_float2(float FragmentDepth, out float2 Out4MomentsOptimized0_float2, out float2 Out4MomentsOptimized1_float2) { Out4MomentsOptimized0_float2 = FragmentDepth; Out4MomentsOptimized1_float2 = FragmentDepth; }
void ComputeMomentVectorExponential(float FragmentDepth, out float OutExponential) { OutExponential = FragmentDepth; }
void ComputeMomentVectorFourier8(float FragmentDepth, out float4 OutFourier1_2, out float4 OutFourier3_4, out float4 OutFourier5_6, out float4 OutFourier7_8) { OutFourier1_2 = FragmentDepth; OutFourier3_4 = FragmentDepth; OutFourier5_6 = FragmentDepth; OutFourier7_8 = FragmentDepth; }
void ComputeMomentVectorFourier16(float FragmentDepth, out float4 OutFourier1_2, out float4 OutFourier3_4, out float4 OutFourier5_6, out float4 OutFourier7_8, out float4 OutFourier9_10, out float4 OutFourier11_12, out float4 OutFourier13_14, out float4 OutFourier15_16) { OutFourier1_2 = FragmentDepth; OutFourier3_4 = FragmentDepth; OutFourier5_6 = FragmentDepth; OutFourier7_8 = FragmentDepth; OutFourier9_10 = FragmentDepth; OutFourier11_12 = FragmentDepth; OutFourier13_14 = FragmentDepth; OutFourier15_16 = FragmentDepth; }
void ComputeTrigonometricMomentVector(float FragmentDepth, out float4 OutFourier1_2) { OutFourier1_2 = FragmentDepth; }
void ComputeExponentialVarianceVector(float FragmentDepth, out float4 OutDepthExponentialVariance) { OutDepthExponentialVariance = FragmentDepth; }
void ComputeExponentialVarianceVectorSplit(float FragmentDepth, out float2 OutDepthExponentialVariance0, out float2 OutDepthExponentialVariance1) { OutDepthExponentialVariance0 = FragmentDepth; OutDepthExponentialVariance1 = FragmentDepth; }

// ---------------------------------------------------------------------------
// Separable Gaussian filters and prefix sums (summed-area tables)
// ---------------------------------------------------------------------------

void ApplyGaussianFilterHorizontal5_float(SSamplerTexturePair2D_float SourceSampler, float2 TexCoord, float4 TextureSize, out float OutFilteredValue) { OutFilteredValue = 0; }
void ApplyGaussianFilterHorizontal5_float2(SSamplerTexturePair2D_float2 SourceSampler, float2 TexCoord, float4 TextureSize, out float2 OutFilteredValue) { OutFilteredValue = 0; }
void ApplyGaussianFilterHorizontal5_float4(SSamplerTexturePair2D SourceSampler, float2 TexCoord, float4 TextureSize, out float4 OutFilteredValue) { OutFilteredValue = 0; }
void ApplyGaussianFilterHorizontal7_float(SSamplerTexturePair2D_float SourceSampler, float2 TexCoord, float4 TextureSize, out float OutFilteredValue) { OutFilteredValue = 0; }
void ApplyGaussianFilterHorizontal7_float2(SSamplerTexturePair2D_float2 SourceSampler, float2 TexCoord, float4 TextureSize, out float2 OutFilteredValue) { OutFilteredValue = 0; }
void ApplyGaussianFilterHorizontal7_float4(SSamplerTexturePair2D SourceSampler, float2 TexCoord, float4 TextureSize, out float4 OutFilteredValue) { OutFilteredValue = 0; }
void ApplyGaussianFilterHorizontal9_float(SSamplerTexturePair2D_float SourceSampler, float2 TexCoord, float4 TextureSize, out float OutFilteredValue) { OutFilteredValue = 0; }
void ApplyGaussianFilterHorizontal9_float2(SSamplerTexturePair2D_float2 SourceSampler, float2 TexCoord, float4 TextureSize, out float2 OutFilteredValue) { OutFilteredValue = 0; }
void ApplyGaussianFilterHorizontal9_float4(SSamplerTexturePair2D SourceSampler, float2 TexCoord, float4 TextureSize, out float4 OutFilteredValue) { OutFilteredValue = 0; }
void ApplyGaussianFilterHorizontal15_float(SSamplerTexturePair2D_float SourceSampler, float2 TexCoord, float4 TextureSize, out float OutFilteredValue) { OutFilteredValue = 0; }
void ApplyGaussianFilterHorizontal15_float2(SSamplerTexturePair2D_float2 SourceSampler, float2 TexCoord, float4 TextureSize, out float2 OutFilteredValue) { OutFilteredValue = 0; }
void ApplyGaussianFilterHorizontal15_float4(SSamplerTexturePair2D SourceSampler, float2 TexCoord, float4 TextureSize, out float4 OutFilteredValue) { OutFilteredValue = 0; }
void ApplyGaussianFilterVertical5_float(SSamplerTexturePair2D_float SourceSampler, float2 TexCoord, float4 TextureSize, out float OutFilteredValue) { OutFilteredValue = 0; }
void ApplyGaussianFilterVertical5_float2(SSamplerTexturePair2D_float2 SourceSampler, float2 TexCoord, float4 TextureSize, out float2 OutFilteredValue) { OutFilteredValue = 0; }
void ApplyGaussianFilterVertical5_float4(SSamplerTexturePair2D SourceSampler, float2 TexCoord, float4 TextureSize, out float4 OutFilteredValue) { OutFilteredValue = 0; }
void ApplyGaussianFilterVertical7_float(SSamplerTexturePair2D_float SourceSampler, float2 TexCoord, float4 TextureSize, out float OutFilteredValue) { OutFilteredValue = 0; }
void ApplyGaussianFilterVertical7_float2(SSamplerTexturePair2D_float2 SourceSampler, float2 TexCoord, float4 TextureSize, out float2 OutFilteredValue) { OutFilteredValue = 0; }
void ApplyGaussianFilterVertical7_float4(SSamplerTexturePair2D SourceSampler, float2 TexCoord, float4 TextureSize, out float4 OutFilteredValue) { OutFilteredValue = 0; }
void ApplyGaussianFilterVertical9_float(SSamplerTexturePair2D_float SourceSampler, float2 TexCoord, float4 TextureSize, out float OutFilteredValue) { OutFilteredValue = 0; }
void ApplyGaussianFilterVertical9_float2(SSamplerTexturePair2D_float2 SourceSampler, float2 TexCoord, float4 TextureSize, out float2 OutFilteredValue) { OutFilteredValue = 0; }
void ApplyGaussianFilterVertical9_float4(SSamplerTexturePair2D SourceSampler, float2 TexCoord, float4 TextureSize, out float4 OutFilteredValue) { OutFilteredValue = 0; }
void ApplyGaussianFilterVertical15_float(SSamplerTexturePair2D_float SourceSampler, float2 TexCoord, float4 TextureSize, out float OutFilteredValue) { OutFilteredValue = 0; }
void ApplyGaussianFilterVertical15_float2(SSamplerTexturePair2D_float2 SourceSampler, float2 TexCoord, float4 TextureSize, out float2 OutFilteredValue) { OutFilteredValue = 0; }
void ApplyGaussianFilterVertical15_float4(SSamplerTexturePair2D SourceSampler, float2 TexCoord, float4 TextureSize, out float4 OutFilteredValue) { OutFilteredValue = 0; }
void ApplyPrefixSumHorizontal_float2(inout RWTexture2D<float2> OutFilteredTexture, SSamplerTexturePair2D_float2 SourceSampler, float2 FixedPrecision, uint3 ThreadID) { OutFilteredTexture[ThreadID.xy] = 0; }
void ApplyPrefixSumHorizontal_float4(inout RWTexture2D<float4> OutFilteredTexture, SSamplerTexturePair2D SourceSampler, float2 FixedPrecision, uint3 ThreadID) { OutFilteredTexture[ThreadID.xy] = 0; }
void ApplyPrefixSumHorizontal_uint2(inout RWTexture2D<uint2> OutFilteredTexture, SSamplerTexturePair2D_float2 SourceSampler, float2 FixedPrecision, uint3 ThreadID) { OutFilteredTexture[ThreadID.xy] = 0; }
void ApplyPrefixSumHorizontal_uint4(inout RWTexture2D<uint4> OutFilteredTexture, SSamplerTexturePair2D SourceSampler, float2 FixedPrecision, uint3 ThreadID) { OutFilteredTexture[ThreadID.xy] = 0; }
void ApplyPrefixSumHorizontal_half4(inout RWTexture2D<half4> OutFilteredTexture, SSamplerTexturePair2D SourceSampler, float2 FixedPrecision, uint3 ThreadID) { OutFilteredTexture[ThreadID.xy] = 0; }
void ApplyPrefixSumVertical_float2(inout RWTexture2D<float2> OutFilteredTexture, SSamplerTexturePair2D_float2 SourceSampler, uint3 ThreadID) { OutFilteredTexture[ThreadID.xy] = 0; }
void ApplyPrefixSumVertical_float4(inout RWTexture2D<float4> OutFilteredTexture, SSamplerTexturePair2D SourceSampler, uint3 ThreadID) { OutFilteredTexture[ThreadID.xy] = 0; }
void ApplyPrefixSumVertical_uint2(inout RWTexture2D<uint2> OutFilteredTexture, SSamplerTexturePair2D_uint2 SourceSampler, uint3 ThreadID) { OutFilteredTexture[ThreadID.xy] = 0; }
void ApplyPrefixSumVertical_uint4(inout RWTexture2D<uint4> OutFilteredTexture, SSamplerTexturePair2D_uint4 SourceSampler, uint3 ThreadID) { OutFilteredTexture[ThreadID.xy] = 0; }
void ApplyPrefixSumVertical_half4(inout RWTexture2D<half4> OutFilteredTexture, SSamplerTexturePair2D_half4 SourceSampler, uint3 ThreadID) { OutFilteredTexture[ThreadID.xy] = 0; }

// ---------------------------------------------------------------------------
// Rectangle averages over summed-area tables
// ---------------------------------------------------------------------------

void ComputeRectangleAverage_float2(float2 LeftTop, float2 RightBottom, SSamplerTexturePair2D_float2 SummedAreaTableSampler, float4 TextureSize, out float2 OutAverageValue) { OutAverageValue = SummedAreaTableSampler.Texture.SampleLevel(SummedAreaTableSampler.Sampler, RightBottom, 0) - SummedAreaTableSampler.Texture.SampleLevel(SummedAreaTableSampler.Sampler, LeftTop, 0); }
void ComputeRectangleAverage_float4(float2 LeftTop, float2 RightBottom, SSamplerTexturePair2D SummedAreaTableSampler, float4 TextureSize, out float4 OutAverageValue) { OutAverageValue = SummedAreaTableSampler.Texture.SampleLevel(SummedAreaTableSampler.Sampler, RightBottom, 0) - SummedAreaTableSampler.Texture.SampleLevel(SummedAreaTableSampler.Sampler, LeftTop, 0); }
void ComputeRectangleAverage_uint2(float2 LeftTop, float2 RightBottom, SSamplerTexturePair2D_uint2 SummedAreaTableSampler, float4 TextureSize, float2 FixedPrecision, out float2 OutAverageValue) { OutAverageValue = (SummedAreaTableSampler.Texture.Load(int3(RightBottom * TextureSize.xy, 0)) - SummedAreaTableSampler.Texture.Load(int3(LeftTop * TextureSize.xy, 0))) * FixedPrecision.y; }
void ComputeRectangleAverage_uint4(float2 LeftTop, float2 RightBottom, SSamplerTexturePair2D_uint4 SummedAreaTableSampler, float4 TextureSize, float2 FixedPrecision, out float4 OutAverageValue) { OutAverageValue = (SummedAreaTableSampler.Texture.Load(int3(RightBottom * TextureSize.xy, 0)) - SummedAreaTableSampler.Texture.Load(int3(LeftTop * TextureSize.xy, 0))) * FixedPrecision.y; }
void ComputeIntegerRectangleAverage_uint2(float2 LeftTop, float2 RightBottom, SSamplerTexturePair2D_uint2 SummedAreaTableSampler, float4 TextureSize, float2 FixedPrecision, out float2 OutAverageValue) { OutAverageValue = (SummedAreaTableSampler.Texture.Load(int3(RightBottom * TextureSize.xy, 0)) - SummedAreaTableSampler.Texture.Load(int3(LeftTop * TextureSize.xy, 0))) * FixedPrecision.y; }
void ComputeIntegerRectangleAverage_uint4(float2 LeftTop, float2 RightBottom, SSamplerTexturePair2D_uint4 SummedAreaTableSampler, float4 TextureSize, float2 FixedPrecision, out float4 OutAverageValue) { OutAverageValue = (SummedAreaTableSampler.Texture.Load(int3(RightBottom * TextureSize.xy, 0)) - SummedAreaTableSampler.Texture.Load(int3(LeftTop * TextureSize.xy, 0))) * FixedPrecision.y; }

// ---------------------------------------------------------------------------
// Filtering libraries: hard, PCF, exponential and convolution shadows
// ---------------------------------------------------------------------------

#include "ShadowIntensityHelpers.fxh"

void SampleShadowMap(out float OutShadowMapDepth, SSamplerTexturePair2D_float ShadowMapSampler, float2 ShadowMapTexCoord) { OutShadowMapDepth = ShadowMapSampler.Texture.SampleLevel(ShadowMapSampler.Sampler, ShadowMapTexCoord, 0.0f); }
void ComputeHardShadowIntensity(out float OutShadowIntensity, float SampledShadowMapDepth, float FragmentDepth, float DepthBias = 0.0f) { OutShadowIntensity = step(SampledShadowMapDepth, FragmentDepth - DepthBias); }
void ComputePCFShadowIntensity1x1(out float OutShadowIntensity, SSamplerTexturePair2D_float ShadowMapSampler, float4 ShadowMapSize, float2 ShadowMapTexCoord, float FragmentDepth, float DepthBias = 0.0f) {
#if D3D_VERSION == 11
	OutShadowIntensity = FilterComparisonTaps(ShadowMapSampler.Texture, ShadowMapSampler.SamplerComparison, ShadowMapSize, ShadowMapTexCoord, FragmentDepth - DepthBias, 1);
#else
	OutShadowIntensity = FilterPointSamples(ShadowMapSampler.Texture, ShadowMapSampler.Sampler, ShadowMapSize, ShadowMapTexCoord, FragmentDepth - DepthBias, 1);
#endif
}
void ComputePCFShadowIntensity5x5(out float OutShadowIntensity, SSamplerTexturePair2D_float ShadowMapSampler, float4 ShadowMapSize, float2 ShadowMapTexCoord, float FragmentDepth, float DepthBias = 0.0f) {
#if D3D_VERSION == 11
	OutShadowIntensity = FilterComparisonTaps(ShadowMapSampler.Texture, ShadowMapSampler.SamplerComparison, ShadowMapSize, ShadowMapTexCoord, FragmentDepth - DepthBias, 5);
#else
	OutShadowIntensity = FilterPointSamples(ShadowMapSampler.Texture, ShadowMapSampler.Sampler, ShadowMapSize, ShadowMapTexCoord, FragmentDepth - DepthBias, 5);
#endif
}
void ComputePCFShadowIntensity7x7(out float OutShadowIntensity, SSamplerTexturePair2D_float ShadowMapSampler, float4 ShadowMapSize, float2 ShadowMapTexCoord, float FragmentDepth, float DepthBias = 0.0f) {
#if D3D_VERSION == 11
	OutShadowIntensity = FilterComparisonTaps(ShadowMapSampler.Texture, ShadowMapSampler.SamplerComparison, ShadowMapSize, ShadowMapTexCoord, FragmentDepth - DepthBias, 7);
#else
	OutShadowIntensity = FilterPointSamples(ShadowMapSampler.Texture, ShadowMapSampler.Sampler, ShadowMapSize, ShadowMapTexCoord, FragmentDepth - DepthBias, 7);
#endif
}
void ComputePCFShadowIntensity9x9(out float OutShadowIntensity, SSamplerTexturePair2D_float ShadowMapSampler, float4 ShadowMapSize, float2 ShadowMapTexCoord, float FragmentDepth, float DepthBias = 0.0f) {
#if D3D_VERSION == 11
	OutShadowIntensity = FilterComparisonTaps(ShadowMapSampler.Texture, ShadowMapSampler.SamplerComparison, ShadowMapSize, ShadowMapTexCoord, FragmentDepth - DepthBias, 9);
#else
	OutShadowIntensity = FilterPointSamples(ShadowMapSampler.Texture, ShadowMapSampler.Sampler, ShadowMapSize, ShadowMapTexCoord, FragmentDepth - DepthBias, 9);
#endif
}
void ComputePCFShadowIntensity15x15(out float OutShadowIntensity, SSamplerTexturePair2D_float ShadowMapSampler, float4 ShadowMapSize, float2 ShadowMapTexCoord, float FragmentDepth, float DepthBias = 0.0f) {
#if D3D_VERSION == 11
	OutShadowIntensity = FilterComparisonTaps(ShadowMapSampler.Texture, ShadowMapSampler.SamplerComparison, ShadowMapSize, ShadowMapTexCoord, FragmentDepth - DepthBias, 15);
#else
	OutShadowIntensity = FilterPointSamples(ShadowMapSampler.Texture, ShadowMapSampler.Sampler, ShadowMapSize, ShadowMapTexCoord, FragmentDepth - DepthBias, 15);
#endif
}
void ComputePCFShadowIntensityPoisson(out float OutShadowIntensity, SSamplerTexturePair2D_float ShadowMapSampler, float4 ShadowMapSize, float KernelDiameter, float2 ShadowMapTexCoord, float FragmentDepth, float DepthBias = 0.0f) {
	const float2 radius = 0.5f * KernelDiameter * ShadowMapSize.zw;
	float sum = 0.0f;
	for (int i = 0; i < 16; ++i) {
#if D3D_VERSION == 11
		sum += ShadowMapSampler.Texture.SampleCmpLevelZero(ShadowMapSampler.SamplerComparison, ShadowMapTexCoord + kPoissonDisk[i] * radius, FragmentDepth - DepthBias);
#else
		sum += ComparePointSamplesBilinear(ShadowMapSampler.Texture, ShadowMapSampler.Sampler, ShadowMapSize, ShadowMapTexCoord + kPoissonDisk[i] * radius, FragmentDepth - DepthBias);
#endif
	}
	OutShadowIntensity = sum / 16.0f;
}
void SampleExponentialShadowMap(out float OutExponentialShadowMap, SSamplerTexturePair2D_float ExponentialShadowMapSampler, float2 ShadowMapTexCoord) { OutExponentialShadowMap = ExponentialShadowMapSampler.Texture.SampleLevel(ExponentialShadowMapSampler.Sampler, ShadowMapTexCoord, 0.0f); }
void ComputeExponentialShadowIntensity(out float OutShadowIntensity, float ExponentialShadowMapSample, float FragmentDepth) {
	// The map holds the average of exp(c (z - 1)); the receiver is lit in
	// proportion to that average over exp(c (d - 1)).
	OutShadowIntensity = 1.0f - saturate(ExponentialShadowMapSample * exp(kExponentialShadowExponent * (1.0f - FragmentDepth)));
}
void SampleConvolutionShadowMap8(out float4 pOutFourierCoefficient[4], SSamplerTexturePair2D ConvolutionShadowMapSampler0, SSamplerTexturePair2D ConvolutionShadowMapSampler1, SSamplerTexturePair2D ConvolutionShadowMapSampler2, SSamplerTexturePair2D ConvolutionShadowMapSampler3, float2 ShadowMapTexCoord) {
	pOutFourierCoefficient[0] = ConvolutionShadowMapSampler0.Texture.SampleLevel(ConvolutionShadowMapSampler0.Sampler, ShadowMapTexCoord, 0.0f);
	pOutFourierCoefficient[1] = ConvolutionShadowMapSampler1.Texture.SampleLevel(ConvolutionShadowMapSampler1.Sampler, ShadowMapTexCoord, 0.0f);
	pOutFourierCoefficient[2] = ConvolutionShadowMapSampler2.Texture.SampleLevel(ConvolutionShadowMapSampler2.Sampler, ShadowMapTexCoord, 0.0f);
	pOutFourierCoefficient[3] = ConvolutionShadowMapSampler3.Texture.SampleLevel(ConvolutionShadowMapSampler3.Sampler, ShadowMapTexCoord, 0.0f);
}
void SampleConvolutionShadowMap16(out float4 pOutFourierCoefficient[8], SSamplerTexturePair2D ConvolutionShadowMapSampler0, SSamplerTexturePair2D ConvolutionShadowMapSampler1, SSamplerTexturePair2D ConvolutionShadowMapSampler2, SSamplerTexturePair2D ConvolutionShadowMapSampler3, SSamplerTexturePair2D ConvolutionShadowMapSampler4, SSamplerTexturePair2D ConvolutionShadowMapSampler5, SSamplerTexturePair2D ConvolutionShadowMapSampler6, SSamplerTexturePair2D ConvolutionShadowMapSampler7, float2 ShadowMapTexCoord) {
	pOutFourierCoefficient[0] = ConvolutionShadowMapSampler0.Texture.SampleLevel(ConvolutionShadowMapSampler0.Sampler, ShadowMapTexCoord, 0.0f);
	pOutFourierCoefficient[1] = ConvolutionShadowMapSampler1.Texture.SampleLevel(ConvolutionShadowMapSampler1.Sampler, ShadowMapTexCoord, 0.0f);
	pOutFourierCoefficient[2] = ConvolutionShadowMapSampler2.Texture.SampleLevel(ConvolutionShadowMapSampler2.Sampler, ShadowMapTexCoord, 0.0f);
	pOutFourierCoefficient[3] = ConvolutionShadowMapSampler3.Texture.SampleLevel(ConvolutionShadowMapSampler3.Sampler, ShadowMapTexCoord, 0.0f);
	pOutFourierCoefficient[4] = ConvolutionShadowMapSampler4.Texture.SampleLevel(ConvolutionShadowMapSampler4.Sampler, ShadowMapTexCoord, 0.0f);
	pOutFourierCoefficient[5] = ConvolutionShadowMapSampler5.Texture.SampleLevel(ConvolutionShadowMapSampler5.Sampler, ShadowMapTexCoord, 0.0f);
	pOutFourierCoefficient[6] = ConvolutionShadowMapSampler6.Texture.SampleLevel(ConvolutionShadowMapSampler6.Sampler, ShadowMapTexCoord, 0.0f);
	pOutFourierCoefficient[7] = ConvolutionShadowMapSampler7.Texture.SampleLevel(ConvolutionShadowMapSampler7.Sampler, ShadowMapTexCoord, 0.0f);
}
void ComputeConvolutionShadowIntensity8(out float OutShadowIntensity, float4 pFourierCoefficient[4], float FragmentDepth) {
	const float receiver = FragmentDepth - kConvolutionOffset;
	float series = 0.0f;
	for (int i = 0; i < 4; ++i)
		series += ConvolutionTerm(2 * i + 1, 8, pFourierCoefficient[i].xy, receiver) + ConvolutionTerm(2 * i + 2, 8, pFourierCoefficient[i].zw, receiver);
	OutShadowIntensity = saturate(kConvolutionSharpness * series + 0.5f);
}
void ComputeConvolutionShadowIntensity16(out float OutShadowIntensity, float4 pFourierCoefficient[8], float FragmentDepth) {
	const float receiver = FragmentDepth - kConvolutionOffset;
	float series = 0.0f;
	for (int i = 0; i < 8; ++i)
		series += ConvolutionTerm(2 * i + 1, 16, pFourierCoefficient[i].xy, receiver) + ConvolutionTerm(2 * i + 2, 16, pFourierCoefficient[i].zw, receiver);
	OutShadowIntensity = saturate(kConvolutionSharpness * series + 0.5f);
}

// ---------------------------------------------------------------------------
// Moment libraries: two, four and trigonometric moments, exponential variance
// ---------------------------------------------------------------------------

#include "ShadowMomentDecoding.fxh"

void Sample2MomentShadowMap(out float2 Out2Moments, SSamplerTexturePair2D_float2 _2MomentShadowMapSampler, float2 ShadowMapTexCoord) { Out2Moments = _2MomentShadowMapSampler.Texture.SampleLevel(_2MomentShadowMapSampler.Sampler, ShadowMapTexCoord, 0.0f); }
void Sample2MomentOptimizedShadowMap(out float2 Out2Moments, SSamplerTexturePair2D_float2 _2MomentOptimizedShadowMapSampler, float2 ShadowMapTexCoord) { Out2Moments = DecodeOptimized2Moments(_2MomentOptimizedShadowMapSampler.Texture.SampleLevel(_2MomentOptimizedShadowMapSampler.Sampler, ShadowMapTexCoord, 0.0f)); }
void Sample4MomentShadowMap(out float4 Out4Moments, SSamplerTexturePair2D _4MomentShadowMapSampler, float2 ShadowMapTexCoord) { Out4Moments = _4MomentShadowMapSampler.Texture.SampleLevel(_4MomentShadowMapSampler.Sampler, ShadowMapTexCoord, 0.0f); }
void Sample4MomentOptimizedShadowMap(out float4 Out4Moments, SSamplerTexturePair2D _4MomentOptimizedShadowMapSampler, float2 ShadowMapTexCoord) { Out4Moments = DecodeOptimized4Moments(_4MomentOptimizedShadowMapSampler.Texture.SampleLevel(_4MomentOptimizedShadowMapSampler.Sampler, ShadowMapTexCoord, 0.0f)); }
void Sample4MomentSplitShadowMap(out float4 Out4Moments, SSamplerTexturePair2D_float2 _4MomentShadowMapSampler0, SSamplerTexturePair2D_float2 _4MomentShadowMapSampler1, float2 ShadowMapTexCoord) { Out4Moments = float4(_4MomentShadowMapSampler0.Texture.SampleLevel(_4MomentShadowMapSampler0.Sampler, ShadowMapTexCoord, 0.0f), _4MomentShadowMapSampler1.Texture.SampleLevel(_4MomentShadowMapSampler1.Sampler, ShadowMapTexCoord, 0.0f)); }
void Sample4MomentOptimizedSplitShadowMap(out float4 Out4Moments, SSamplerTexturePair2D_float2 _4MomentOptimizedShadowMapSampler0, SSamplerTexturePair2D_float2 _4MomentOptimizedShadowMapSampler1, float2 ShadowMapTexCoord) { Out4Moments = DecodeOptimized4Moments(float4(_4MomentOptimizedShadowMapSampler0.Texture.SampleLevel(_4MomentOptimizedShadowMapSampler0.Sampler, ShadowMapTexCoord, 0.0f), _4MomentOptimizedShadowMapSampler1.Texture.SampleLevel(_4MomentOptimizedShadowMapSampler1.Sampler, ShadowMapTexCoord, 0.0f))); }
void Compute2MomentShadowIntensity(out float OutShadowIntensity, float2 _2Moments, float FragmentDepth, float MomentBias = 0.0f) {
	const float2 moments = BiasTwoMoments(_2Moments, MomentBias);
	OutShadowIntensity = ChebyshevShadowIntensity(moments.x, moments.y, FragmentDepth, 0.0f);
}
void Compute4MomentShadowIntensity(out float OutShadowIntensity, float4 _4Moments, float FragmentDepth, float MomentBias = 0.0f) { OutShadowIntensity = saturate(ReconstructHausdorff(BiasFourMoments(_4Moments, MomentBias), FragmentDepth)); }
void Compute4MomentUnboundedShadowIntensity(out float OutShadowIntensity, float4 _4Moments, float FragmentDepth, float MomentBias = 0.0f) {
	float inFront, depthInFront;
	ReconstructHamburger(BiasFourMoments(_4Moments, MomentBias), FragmentDepth, inFront, depthInFront);
	OutShadowIntensity = saturate(inFront);
}
void Compute4MomentUnboundedShadowIntensitySmartBias(out float OutShadowIntensity, float4 _4Moments, float FragmentDepth, float MomentBias = 0.0f) {
	float inFront, depthInFront;
	ReconstructHamburger(SmartBiasFourMoments(_4Moments, MomentBias), FragmentDepth, inFront, depthInFront);
	OutShadowIntensity = saturate(inFront);
}
void Sample2TMSMShadowMap(out float4 pOutFourierCoefficient, SSamplerTexturePair2D _2TMSMShadowMapSampler, float2 ShadowMapTexCoord) { pOutFourierCoefficient = _2TMSMShadowMapSampler.Texture.SampleLevel(_2TMSMShadowMapSampler.Sampler, ShadowMapTexCoord, 0.0f); }
void ComputeCanonical2TMSMShadowIntensity(out float OutShadowIntensity, float4 pFourierCoefficient, float FragmentDepth, float MomentBias = 0.0f) {
	// The bias mixes with the uniform distribution on the circle, whose
	// trigonometric moments are 0.
	const float4 moments = (1.0f - MomentBias) * pFourierCoefficient;
	OutShadowIntensity = ReconstructTrigonometric(moments.xy, moments.zw, FragmentDepth);
}
void SampleExponentialVarianceShadowMap(out float4 OutExponentialVarianceVector, SSamplerTexturePair2D ExponentialVarianceShadowMapSampler0, float2 ShadowMapTexCoord) { OutExponentialVarianceVector = ExponentialVarianceShadowMapSampler0.Texture.SampleLevel(ExponentialVarianceShadowMapSampler0.Sampler, ShadowMapTexCoord, 0.0f); }
void SampleExponentialVarianceSplitShadowMap(out float4 OutExponentialVarianceVector, SSamplerTexturePair2D_float2 ExponentialVarianceShadowMapSampler0, SSamplerTexturePair2D_float2 ExponentialVarianceShadowMapSampler1, float2 ShadowMapTexCoord) { OutExponentialVarianceVector = float4(ExponentialVarianceShadowMapSampler0.Texture.SampleLevel(ExponentialVarianceShadowMapSampler0.Sampler, ShadowMapTexCoord, 0.0f), ExponentialVarianceShadowMapSampler1.Texture.SampleLevel(ExponentialVarianceShadowMapSampler1.Sampler, ShadowMapTexCoord, 0.0f)); }
void ComputeExponentialVarianceShadowIntensity(out float OutShadowIntensity, float4 ExponentialVarianceVector, float FragmentDepth) {
	// The map holds the moments of exp(c (z - 1)) and of exp(-c z), both in
	// (0, 1]; the first grows with the depth, the second shrinks, so its
	// test runs on the negated values. Each Chebyshev bound is a lower bound
	// of the shadow; the greater one is taken.
	const float c = kExponentialVarianceExponent;
	const float positive = exp(c * (FragmentDepth - 1.0f));
	const float negative = exp(-c * FragmentDepth);
	const float positiveShadow = ChebyshevShadowIntensity(ExponentialVarianceVector.x, ExponentialVarianceVector.y, positive, kExponentialVarianceMinimumVariance * c * c * positive * positive);
	const float negativeShadow = ChebyshevShadowIntensity(-ExponentialVarianceVector.z, ExponentialVarianceVector.w, -negative, kExponentialVarianceMinimumVariance * c * c * negative * negative);
	OutShadowIntensity = max(positiveShadow, negativeShadow);
}

// ---------------------------------------------------------------------------
// Contact-hardening, PCSS and soft moment libraries
// ---------------------------------------------------------------------------

void EstimatePenumbraSize(out float2 OutKernelSize, float OccluderDepth, float3x2 LightParameter, float2x2 KernelSizeParameter, float FragmentDepth) {
	// Similar triangles: the light's extent seen over the distance from the
	// blocker to the receiver, (s_x, s_y) (d - z) / (a z + c), from the
	// parameter rows (s_x, s_y), (a, a), (c, c); clamped to the smallest
	// penumbra and half the largest kernel.
	const float2 denominator = max(LightParameter[1] * OccluderDepth + LightParameter[2], 1.0e-6f);
	OutKernelSize = clamp(LightParameter[0] * max(FragmentDepth - OccluderDepth, 0.0f) / denominator, KernelSizeParameter[0], KernelSizeParameter[1]);
}
void GetBlockerSearchRectangle(out float2 OutSearchRegionLeftTop, out float2 OutSearchRegionRightBottom, float2 SearchRegionCenter, float3x2 LightParameter, float2x2 KernelSizeParameter, float FragmentDepth, float4 ShadowMapSize) {
	// The largest penumbra a blocker in front of the receiver can cast, that
	// of a blocker at depth 0, and at least half a texel.
	const float2 radius = clamp(LightParameter[0] * max(FragmentDepth, 0.0f) / max(LightParameter[2], 1.0e-6f), max(KernelSizeParameter[0], 0.5f * ShadowMapSize.zw), max(KernelSizeParameter[1], 0.5f * ShadowMapSize.zw));
	OutSearchRegionLeftTop = SearchRegionCenter - radius;
	OutSearchRegionRightBottom = SearchRegionCenter + radius;
}
void GetShadowFilterRectangle(out float2 OutFilterRegionLeftTop, out float2 OutFilterRegionRightBottom, float2 FilterRegionCenter, float2 KernelSize) { OutFilterRegionLeftTop = FilterRegionCenter - KernelSize; OutFilterRegionRightBottom = FilterRegionCenter + KernelSize; }
void PickShadowIntensity(out float OutShadowIntensity, float BlockerSearchShadowIntensity, float FilteredShadowIntensity) {
	// Without blockers, or with nothing but blockers, the search already
	// knows the answer; otherwise the filtered intensity holds.
	OutShadowIntensity = (BlockerSearchShadowIntensity <= 0.0f || BlockerSearchShadowIntensity >= 1.0f) ? saturate(BlockerSearchShadowIntensity) : FilteredShadowIntensity;
}
void ComputePCSSAverageBlockerDepth(out float OutAverageBlockerDepth, out float OutBlockerSearchShadowIntensity, SSamplerTexturePair2D_float ShadowMapSampler, float4 ShadowMapSize, float2 SearchRegionLeftTop, float2 SearchRegionRightBottom, float FragmentDepth, float DepthBias = 0.0f) {
	// Depths are loaded, never sampled, so that the comparison sampler of
	// the pair is the only sampler the shader uses.
	int2 first, last;
	GetTexelRange(SearchRegionLeftTop, SearchRegionRightBottom, ShadowMapSize, first, last);
	const int2 n = last - first + 1;
	const int2 count = min(n, kMaxRegionTaps);
	const float reference = FragmentDepth - DepthBias;
	float blockerDepth = 0.0f;
	float blockers = 0.0f;
	for (int y = 0; y < count.y; ++y)
		for (int x = 0; x < count.x; ++x) {
			const int2 texel = int2(RegionTexel(first.x, n.x, count.x, x), RegionTexel(first.y, n.y, count.y, y));
			const float depth = ShadowMapSampler.Texture.Load(int3(texel, 0));
			const float blocker = step(depth, reference);
			blockerDepth += blocker * depth;
			blockers += blocker;
		}
	OutAverageBlockerDepth = (blockers > 0.0f) ? blockerDepth / blockers : FragmentDepth;
	OutBlockerSearchShadowIntensity = blockers / (float)(count.x * count.y);
}
void ComputePCSSShadowIntensity(out float OutShadowIntensity, SSamplerTexturePair2D_float ShadowMapSampler, float4 ShadowMapSize, float2 FilterRegionLeftTop, float2 FilterRegionRightBottom, float FragmentDepth, float DepthBias = 0.0f) {
	// Bilinear comparison taps on an even grid over the rectangle.
	const float reference = FragmentDepth - DepthBias;
	const float2 spacing = (FilterRegionRightBottom - FilterRegionLeftTop) / (float)kMaxRegionTaps;
	float sum = 0.0f;
	for (int y = 0; y < kMaxRegionTaps; ++y)
		for (int x = 0; x < kMaxRegionTaps; ++x)
			sum += ShadowMapSampler.Texture.SampleCmpLevelZero(ShadowMapSampler.SamplerComparison, FilterRegionLeftTop + (float2(x, y) + 0.5f) * spacing, reference);
	OutShadowIntensity = sum / (float)(kMaxRegionTaps * kMaxRegionTaps);
}
void ComputeIntegerPCSSShadowIntensity(out float OutShadowIntensity, SSamplerTexturePair2D_float ShadowMapSampler, float4 ShadowMapSize, float2 FilterRegionLeftTop, float2 FilterRegionRightBottom, float FragmentDepth, float DepthBias = 0.0f) {
	// The texels whose centres lie in the rectangle, compared one by one at
	// their centres.
	int2 first, last;
	GetTexelRange(FilterRegionLeftTop, FilterRegionRightBottom, ShadowMapSize, first, last);
	const int2 n = last - first + 1;
	const int2 count = min(n, kMaxRegionTaps);
	const float reference = FragmentDepth - DepthBias;
	float sum = 0.0f;
	for (int y = 0; y < count.y; ++y)
		for (int x = 0; x < count.x; ++x) {
			const float2 texel = float2(RegionTexel(first.x, n.x, count.x, x), RegionTexel(first.y, n.y, count.y, y));
			sum += ShadowMapSampler.Texture.SampleCmpLevelZero(ShadowMapSampler.SamplerComparison, (texel + 0.5f) * ShadowMapSize.zw, reference);
		}
	OutShadowIntensity = sum / (float)(count.x * count.y);
}
void Convert2MomentToCanonical(out float2 Out2Moments, float2 Moments0) { Out2Moments = Moments0; }
void Convert2MomentOptimizedToCanonical(out float2 Out2Moments, float2 OptimizedMoments0) { Out2Moments = DecodeOptimized2Moments(OptimizedMoments0); }
void Convert4MomentToCanonical(out float4 Out4Moments, float4 Moments0) { Out4Moments = Moments0; }
void Convert4MomentOptimizedToCanonical(out float4 Out4Moments, float4 OptimizedMoments0) { Out4Moments = DecodeOptimized4Moments(OptimizedMoments0); }
void ConvertSplit4MomentToCanonical(out float4 Out4Moments, float2 Moments0, float2 Moments1) { Out4Moments = float4(Moments0, Moments1); }
void ConvertSplit4MomentOptimizedToCanonical(out float4 Out4Moments, float2 OptimizedMoments0, float2 OptimizedMoments1) { Out4Moments = DecodeOptimized4Moments(float4(OptimizedMoments0, OptimizedMoments1)); }
void Compute2MomentAverageBlockerDepth(out float OutAverageBlockerDepth, out float OutBlockerSearchShadowIntensity, float2 BlockerSearch2Moments, float FragmentDepth, float MomentBias = 0.0f) {
	// The Chebyshev bound gives the lit fraction p; taking the lit part at
	// the receiver's depth, the mean is p d + (1 - p) z_blocker.
	const float2 moments = BiasTwoMoments(BlockerSearch2Moments, MomentBias);
	const float shadow = ChebyshevShadowIntensity(moments.x, moments.y, FragmentDepth, 0.0f);
	OutBlockerSearchShadowIntensity = shadow;
	OutAverageBlockerDepth = (shadow > 0.0f) ? clamp((moments.x - (1.0f - shadow) * FragmentDepth) / shadow, 0.0f, FragmentDepth) : FragmentDepth;
}
void Compute4MomentAverageBlockerDepth(out float OutAverageBlockerDepth, out float OutBlockerSearchShadowIntensity, float4 BlockerSearch4Moments, float FragmentDepth, float MomentBias = 0.0f) {
	// The atoms in front of the receiver in the canonical representation
	// through its depth: their weight and their mean depth.
	float inFront, depthInFront;
	ReconstructHamburger(BiasFourMoments(BlockerSearch4Moments, MomentBias), FragmentDepth, inFront, depthInFront);
	OutBlockerSearchShadowIntensity = saturate(inFront);
	OutAverageBlockerDepth = (inFront > 0.0f) ? clamp(depthInFront / inFront, 0.0f, FragmentDepth) : FragmentDepth;
}
