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

#include "ShadowFilters.fxh"

// The Gaussians filter along one axis around the texel of TexCoord, the
// edge texels repeated. The prefix sums run one thread per row
// (horizontal) or column (vertical), read their source with loads and only
// write their output; texel (x, y) of the result sums every source texel up
// to and including it. The integer tables hold fixed-point values modulo
// 2^32: only the horizontal pass converts, truncating v F (1 - 2^-20) of
// the value v clamped to [0, 1].

void ApplyGaussianFilterHorizontal5_float(SSamplerTexturePair2D_float SourceSampler, float2 TexCoord, float4 TextureSize, out float OutFilteredValue) { SHADOW_GAUSSIAN_FILTER(OutFilteredValue, SourceSampler, TexCoord, TextureSize, int2(1, 0), ShadowGaussianWeights5, 2) }
void ApplyGaussianFilterHorizontal5_float2(SSamplerTexturePair2D_float2 SourceSampler, float2 TexCoord, float4 TextureSize, out float2 OutFilteredValue) { SHADOW_GAUSSIAN_FILTER(OutFilteredValue, SourceSampler, TexCoord, TextureSize, int2(1, 0), ShadowGaussianWeights5, 2) }
void ApplyGaussianFilterHorizontal5_float4(SSamplerTexturePair2D SourceSampler, float2 TexCoord, float4 TextureSize, out float4 OutFilteredValue) { SHADOW_GAUSSIAN_FILTER(OutFilteredValue, SourceSampler, TexCoord, TextureSize, int2(1, 0), ShadowGaussianWeights5, 2) }
void ApplyGaussianFilterHorizontal7_float(SSamplerTexturePair2D_float SourceSampler, float2 TexCoord, float4 TextureSize, out float OutFilteredValue) { SHADOW_GAUSSIAN_FILTER(OutFilteredValue, SourceSampler, TexCoord, TextureSize, int2(1, 0), ShadowGaussianWeights7, 3) }
void ApplyGaussianFilterHorizontal7_float2(SSamplerTexturePair2D_float2 SourceSampler, float2 TexCoord, float4 TextureSize, out float2 OutFilteredValue) { SHADOW_GAUSSIAN_FILTER(OutFilteredValue, SourceSampler, TexCoord, TextureSize, int2(1, 0), ShadowGaussianWeights7, 3) }
void ApplyGaussianFilterHorizontal7_float4(SSamplerTexturePair2D SourceSampler, float2 TexCoord, float4 TextureSize, out float4 OutFilteredValue) { SHADOW_GAUSSIAN_FILTER(OutFilteredValue, SourceSampler, TexCoord, TextureSize, int2(1, 0), ShadowGaussianWeights7, 3) }
void ApplyGaussianFilterHorizontal9_float(SSamplerTexturePair2D_float SourceSampler, float2 TexCoord, float4 TextureSize, out float OutFilteredValue) { SHADOW_GAUSSIAN_FILTER(OutFilteredValue, SourceSampler, TexCoord, TextureSize, int2(1, 0), ShadowGaussianWeights9, 4) }
void ApplyGaussianFilterHorizontal9_float2(SSamplerTexturePair2D_float2 SourceSampler, float2 TexCoord, float4 TextureSize, out float2 OutFilteredValue) { SHADOW_GAUSSIAN_FILTER(OutFilteredValue, SourceSampler, TexCoord, TextureSize, int2(1, 0), ShadowGaussianWeights9, 4) }
void ApplyGaussianFilterHorizontal9_float4(SSamplerTexturePair2D SourceSampler, float2 TexCoord, float4 TextureSize, out float4 OutFilteredValue) { SHADOW_GAUSSIAN_FILTER(OutFilteredValue, SourceSampler, TexCoord, TextureSize, int2(1, 0), ShadowGaussianWeights9, 4) }
void ApplyGaussianFilterHorizontal15_float(SSamplerTexturePair2D_float SourceSampler, float2 TexCoord, float4 TextureSize, out float OutFilteredValue) { SHADOW_GAUSSIAN_FILTER(OutFilteredValue, SourceSampler, TexCoord, TextureSize, int2(1, 0), ShadowGaussianWeights15, 7) }
void ApplyGaussianFilterHorizontal15_float2(SSamplerTexturePair2D_float2 SourceSampler, float2 TexCoord, float4 TextureSize, out float2 OutFilteredValue) { SHADOW_GAUSSIAN_FILTER(OutFilteredValue, SourceSampler, TexCoord, TextureSize, int2(1, 0), ShadowGaussianWeights15, 7) }
void ApplyGaussianFilterHorizontal15_float4(SSamplerTexturePair2D SourceSampler, float2 TexCoord, float4 TextureSize, out float4 OutFilteredValue) { SHADOW_GAUSSIAN_FILTER(OutFilteredValue, SourceSampler, TexCoord, TextureSize, int2(1, 0), ShadowGaussianWeights15, 7) }
void ApplyGaussianFilterVertical5_float(SSamplerTexturePair2D_float SourceSampler, float2 TexCoord, float4 TextureSize, out float OutFilteredValue) { SHADOW_GAUSSIAN_FILTER(OutFilteredValue, SourceSampler, TexCoord, TextureSize, int2(0, 1), ShadowGaussianWeights5, 2) }
void ApplyGaussianFilterVertical5_float2(SSamplerTexturePair2D_float2 SourceSampler, float2 TexCoord, float4 TextureSize, out float2 OutFilteredValue) { SHADOW_GAUSSIAN_FILTER(OutFilteredValue, SourceSampler, TexCoord, TextureSize, int2(0, 1), ShadowGaussianWeights5, 2) }
void ApplyGaussianFilterVertical5_float4(SSamplerTexturePair2D SourceSampler, float2 TexCoord, float4 TextureSize, out float4 OutFilteredValue) { SHADOW_GAUSSIAN_FILTER(OutFilteredValue, SourceSampler, TexCoord, TextureSize, int2(0, 1), ShadowGaussianWeights5, 2) }
void ApplyGaussianFilterVertical7_float(SSamplerTexturePair2D_float SourceSampler, float2 TexCoord, float4 TextureSize, out float OutFilteredValue) { SHADOW_GAUSSIAN_FILTER(OutFilteredValue, SourceSampler, TexCoord, TextureSize, int2(0, 1), ShadowGaussianWeights7, 3) }
void ApplyGaussianFilterVertical7_float2(SSamplerTexturePair2D_float2 SourceSampler, float2 TexCoord, float4 TextureSize, out float2 OutFilteredValue) { SHADOW_GAUSSIAN_FILTER(OutFilteredValue, SourceSampler, TexCoord, TextureSize, int2(0, 1), ShadowGaussianWeights7, 3) }
void ApplyGaussianFilterVertical7_float4(SSamplerTexturePair2D SourceSampler, float2 TexCoord, float4 TextureSize, out float4 OutFilteredValue) { SHADOW_GAUSSIAN_FILTER(OutFilteredValue, SourceSampler, TexCoord, TextureSize, int2(0, 1), ShadowGaussianWeights7, 3) }
void ApplyGaussianFilterVertical9_float(SSamplerTexturePair2D_float SourceSampler, float2 TexCoord, float4 TextureSize, out float OutFilteredValue) { SHADOW_GAUSSIAN_FILTER(OutFilteredValue, SourceSampler, TexCoord, TextureSize, int2(0, 1), ShadowGaussianWeights9, 4) }
void ApplyGaussianFilterVertical9_float2(SSamplerTexturePair2D_float2 SourceSampler, float2 TexCoord, float4 TextureSize, out float2 OutFilteredValue) { SHADOW_GAUSSIAN_FILTER(OutFilteredValue, SourceSampler, TexCoord, TextureSize, int2(0, 1), ShadowGaussianWeights9, 4) }
void ApplyGaussianFilterVertical9_float4(SSamplerTexturePair2D SourceSampler, float2 TexCoord, float4 TextureSize, out float4 OutFilteredValue) { SHADOW_GAUSSIAN_FILTER(OutFilteredValue, SourceSampler, TexCoord, TextureSize, int2(0, 1), ShadowGaussianWeights9, 4) }
void ApplyGaussianFilterVertical15_float(SSamplerTexturePair2D_float SourceSampler, float2 TexCoord, float4 TextureSize, out float OutFilteredValue) { SHADOW_GAUSSIAN_FILTER(OutFilteredValue, SourceSampler, TexCoord, TextureSize, int2(0, 1), ShadowGaussianWeights15, 7) }
void ApplyGaussianFilterVertical15_float2(SSamplerTexturePair2D_float2 SourceSampler, float2 TexCoord, float4 TextureSize, out float2 OutFilteredValue) { SHADOW_GAUSSIAN_FILTER(OutFilteredValue, SourceSampler, TexCoord, TextureSize, int2(0, 1), ShadowGaussianWeights15, 7) }
void ApplyGaussianFilterVertical15_float4(SSamplerTexturePair2D SourceSampler, float2 TexCoord, float4 TextureSize, out float4 OutFilteredValue) { SHADOW_GAUSSIAN_FILTER(OutFilteredValue, SourceSampler, TexCoord, TextureSize, int2(0, 1), ShadowGaussianWeights15, 7) }
void ApplyPrefixSumHorizontal_float2(inout RWTexture2D<float2> OutFilteredTexture, SSamplerTexturePair2D_float2 SourceSampler, float2 FixedPrecision, uint3 ThreadID)
{
	uint width, height;
	OutFilteredTexture.GetDimensions(width, height);
	if (ThreadID.y < height)
	{
		float2 sum = 0;
		[loop] for (uint x = 0; x < width; ++x)
		{
			sum += SourceSampler.Texture.Load(int3((int)x, (int)ThreadID.y, 0));
			OutFilteredTexture[uint2(x, ThreadID.y)] = sum;
		}
	}
}
void ApplyPrefixSumHorizontal_float4(inout RWTexture2D<float4> OutFilteredTexture, SSamplerTexturePair2D SourceSampler, float2 FixedPrecision, uint3 ThreadID)
{
	uint width, height;
	OutFilteredTexture.GetDimensions(width, height);
	if (ThreadID.y < height)
	{
		float4 sum = 0;
		[loop] for (uint x = 0; x < width; ++x)
		{
			sum += SourceSampler.Texture.Load(int3((int)x, (int)ThreadID.y, 0));
			OutFilteredTexture[uint2(x, ThreadID.y)] = sum;
		}
	}
}
void ApplyPrefixSumHorizontal_uint2(inout RWTexture2D<uint2> OutFilteredTexture, SSamplerTexturePair2D_float2 SourceSampler, float2 FixedPrecision, uint3 ThreadID)
{
	uint width, height;
	OutFilteredTexture.GetDimensions(width, height);
	const float scale = ShadowFixedPointScale(FixedPrecision);
	if (ThreadID.y < height)
	{
		uint2 sum = 0;
		[loop] for (uint x = 0; x < width; ++x)
		{
			sum += (uint2)(saturate(SourceSampler.Texture.Load(int3((int)x, (int)ThreadID.y, 0))) * scale);
			OutFilteredTexture[uint2(x, ThreadID.y)] = sum;
		}
	}
}
void ApplyPrefixSumHorizontal_uint4(inout RWTexture2D<uint4> OutFilteredTexture, SSamplerTexturePair2D SourceSampler, float2 FixedPrecision, uint3 ThreadID)
{
	uint width, height;
	OutFilteredTexture.GetDimensions(width, height);
	const float scale = ShadowFixedPointScale(FixedPrecision);
	if (ThreadID.y < height)
	{
		uint4 sum = 0;
		[loop] for (uint x = 0; x < width; ++x)
		{
			sum += (uint4)(saturate(SourceSampler.Texture.Load(int3((int)x, (int)ThreadID.y, 0))) * scale);
			OutFilteredTexture[uint2(x, ThreadID.y)] = sum;
		}
	}
}
void ApplyPrefixSumHorizontal_half4(inout RWTexture2D<half4> OutFilteredTexture, SSamplerTexturePair2D SourceSampler, float2 FixedPrecision, uint3 ThreadID)
{
	uint width, height;
	OutFilteredTexture.GetDimensions(width, height);
	if (ThreadID.y < height)
	{
		float4 sum = 0;
		[loop] for (uint x = 0; x < width; ++x)
		{
			sum += SourceSampler.Texture.Load(int3((int)x, (int)ThreadID.y, 0));
			OutFilteredTexture[uint2(x, ThreadID.y)] = sum;
		}
	}
}
void ApplyPrefixSumVertical_float2(inout RWTexture2D<float2> OutFilteredTexture, SSamplerTexturePair2D_float2 SourceSampler, uint3 ThreadID)
{
	uint width, height;
	OutFilteredTexture.GetDimensions(width, height);
	if (ThreadID.x < width)
	{
		float2 sum = 0;
		[loop] for (uint y = 0; y < height; ++y)
		{
			sum += SourceSampler.Texture.Load(int3((int)ThreadID.x, (int)y, 0));
			OutFilteredTexture[uint2(ThreadID.x, y)] = sum;
		}
	}
}
void ApplyPrefixSumVertical_float4(inout RWTexture2D<float4> OutFilteredTexture, SSamplerTexturePair2D SourceSampler, uint3 ThreadID)
{
	uint width, height;
	OutFilteredTexture.GetDimensions(width, height);
	if (ThreadID.x < width)
	{
		float4 sum = 0;
		[loop] for (uint y = 0; y < height; ++y)
		{
			sum += SourceSampler.Texture.Load(int3((int)ThreadID.x, (int)y, 0));
			OutFilteredTexture[uint2(ThreadID.x, y)] = sum;
		}
	}
}
void ApplyPrefixSumVertical_uint2(inout RWTexture2D<uint2> OutFilteredTexture, SSamplerTexturePair2D_uint2 SourceSampler, uint3 ThreadID)
{
	uint width, height;
	OutFilteredTexture.GetDimensions(width, height);
	if (ThreadID.x < width)
	{
		uint2 sum = 0;
		[loop] for (uint y = 0; y < height; ++y)
		{
			sum += SourceSampler.Texture.Load(int3((int)ThreadID.x, (int)y, 0));
			OutFilteredTexture[uint2(ThreadID.x, y)] = sum;
		}
	}
}
void ApplyPrefixSumVertical_uint4(inout RWTexture2D<uint4> OutFilteredTexture, SSamplerTexturePair2D_uint4 SourceSampler, uint3 ThreadID)
{
	uint width, height;
	OutFilteredTexture.GetDimensions(width, height);
	if (ThreadID.x < width)
	{
		uint4 sum = 0;
		[loop] for (uint y = 0; y < height; ++y)
		{
			sum += SourceSampler.Texture.Load(int3((int)ThreadID.x, (int)y, 0));
			OutFilteredTexture[uint2(ThreadID.x, y)] = sum;
		}
	}
}
void ApplyPrefixSumVertical_half4(inout RWTexture2D<half4> OutFilteredTexture, SSamplerTexturePair2D_half4 SourceSampler, uint3 ThreadID)
{
	uint width, height;
	OutFilteredTexture.GetDimensions(width, height);
	if (ThreadID.x < width)
	{
		float4 sum = 0;
		[loop] for (uint y = 0; y < height; ++y)
		{
			sum += (float4)SourceSampler.Texture.Load(int3((int)ThreadID.x, (int)y, 0));
			OutFilteredTexture[uint2(ThreadID.x, y)] = sum;
		}
	}
}

// ---------------------------------------------------------------------------
// Rectangle averages over summed-area tables
// ---------------------------------------------------------------------------

// Each average is the mean over a window of whole texels: the rectangle's
// size rounded to whole texels around its centre, moved into the table.
// The filtered tables are sampled at the window's fractional corners, which
// a linear filter blends exactly and a point filter moves to the nearest
// texel edges. The integer tables are read with loads: the interpolated
// average blends the four whole-texel windows around the fractional origin,
// the integer average takes the nearest one, each an exact sum modulo 2^32
// scaled back by FixedPrecision.y.

void ComputeRectangleAverage_float2(float2 LeftTop, float2 RightBottom, SSamplerTexturePair2D_float2 SummedAreaTableSampler, float4 TextureSize, out float2 OutAverageValue) { SHADOW_TABLE_WINDOW_AVERAGE(OutAverageValue, 2, SummedAreaTableSampler, LeftTop, RightBottom, TextureSize) }
void ComputeRectangleAverage_float4(float2 LeftTop, float2 RightBottom, SSamplerTexturePair2D SummedAreaTableSampler, float4 TextureSize, out float4 OutAverageValue) { SHADOW_TABLE_WINDOW_AVERAGE(OutAverageValue, 4, SummedAreaTableSampler, LeftTop, RightBottom, TextureSize) }
void ComputeRectangleAverage_uint2(float2 LeftTop, float2 RightBottom, SSamplerTexturePair2D_uint2 SummedAreaTableSampler, float4 TextureSize, float2 FixedPrecision, out float2 OutAverageValue) { SHADOW_INTEGER_WINDOW_INTERPOLATED_AVERAGE(OutAverageValue, 2, SummedAreaTableSampler.Texture, LeftTop, RightBottom, TextureSize, FixedPrecision) }
void ComputeRectangleAverage_uint4(float2 LeftTop, float2 RightBottom, SSamplerTexturePair2D_uint4 SummedAreaTableSampler, float4 TextureSize, float2 FixedPrecision, out float4 OutAverageValue) { SHADOW_INTEGER_WINDOW_INTERPOLATED_AVERAGE(OutAverageValue, 4, SummedAreaTableSampler.Texture, LeftTop, RightBottom, TextureSize, FixedPrecision) }
void ComputeIntegerRectangleAverage_uint2(float2 LeftTop, float2 RightBottom, SSamplerTexturePair2D_uint2 SummedAreaTableSampler, float4 TextureSize, float2 FixedPrecision, out float2 OutAverageValue) { SHADOW_INTEGER_WINDOW_AVERAGE(OutAverageValue, 2, SummedAreaTableSampler.Texture, LeftTop, RightBottom, TextureSize, FixedPrecision) }
void ComputeIntegerRectangleAverage_uint4(float2 LeftTop, float2 RightBottom, SSamplerTexturePair2D_uint4 SummedAreaTableSampler, float4 TextureSize, float2 FixedPrecision, out float4 OutAverageValue) { SHADOW_INTEGER_WINDOW_AVERAGE(OutAverageValue, 4, SummedAreaTableSampler.Texture, LeftTop, RightBottom, TextureSize, FixedPrecision) }

// ---------------------------------------------------------------------------
// Filtering libraries: hard, PCF, exponential and convolution shadows
// ---------------------------------------------------------------------------

void SampleShadowMap(SSamplerTexturePair2D_float ShadowMapSampler, float2 ShadowMapTexCoord, out float OutShadowMapDepth) { OutShadowMapDepth = ShadowMapSampler.Texture.SampleLevel(ShadowMapSampler.Sampler, ShadowMapTexCoord, 0); }
void ComputeHardShadowIntensity(float SampledShadowMapDepth, float FragmentDepth, float DepthBias, out float OutShadowIntensity) { OutShadowIntensity = (FragmentDepth - DepthBias > SampledShadowMapDepth) ? 1.0 : 0.0; }
void ComputePCFShadowIntensity1x1(SSamplerTexturePair2D_float ShadowMapSampler, float4 ShadowMapSize, float2 ShadowMapTexCoord, float FragmentDepth, float DepthBias, out float OutShadowIntensity) {
#if D3D_VERSION == 11
	OutShadowIntensity = ShadowMapSampler.Texture.SampleCmpLevelZero(ShadowMapSampler.SamplerComparison, ShadowMapTexCoord, FragmentDepth - DepthBias);
#else
	OutShadowIntensity = (FragmentDepth - DepthBias > ShadowMapSampler.Texture.SampleLevel(ShadowMapSampler.Sampler, ShadowMapTexCoord, 0)) ? 1.0 : 0.0;
#endif
}
void ComputePCFShadowIntensity5x5(SSamplerTexturePair2D_float ShadowMapSampler, float4 ShadowMapSize, float2 ShadowMapTexCoord, float FragmentDepth, float DepthBias, out float OutShadowIntensity) {
#if D3D_VERSION == 11
	OutShadowIntensity = ShadowMapSampler.Texture.SampleCmpLevelZero(ShadowMapSampler.SamplerComparison, ShadowMapTexCoord + 2.0 * ShadowMapSize.zw, FragmentDepth - DepthBias);
#else
	OutShadowIntensity = (FragmentDepth - DepthBias > ShadowMapSampler.Texture.SampleLevel(ShadowMapSampler.Sampler, ShadowMapTexCoord, 0)) ? 1.0 : 0.0;
#endif
}
void ComputePCFShadowIntensity7x7(SSamplerTexturePair2D_float ShadowMapSampler, float4 ShadowMapSize, float2 ShadowMapTexCoord, float FragmentDepth, float DepthBias, out float OutShadowIntensity) { OutShadowIntensity = 0; }
void ComputePCFShadowIntensity9x9(SSamplerTexturePair2D_float ShadowMapSampler, float4 ShadowMapSize, float2 ShadowMapTexCoord, float FragmentDepth, float DepthBias, out float OutShadowIntensity) { OutShadowIntensity = 0; }
void ComputePCFShadowIntensity15x15(SSamplerTexturePair2D_float ShadowMapSampler, float4 ShadowMapSize, float2 ShadowMapTexCoord, float FragmentDepth, float DepthBias, out float OutShadowIntensity) { OutShadowIntensity = 0; }
void ComputePCFShadowIntensityPoisson(SSamplerTexturePair2D_float ShadowMapSampler, float4 ShadowMapSize, float KernelDiameter, float2 ShadowMapTexCoord, float FragmentDepth, float DepthBias, out float OutShadowIntensity) {
#if D3D_VERSION == 11
	OutShadowIntensity = ShadowMapSampler.Texture.SampleCmpLevelZero(ShadowMapSampler.SamplerComparison, ShadowMapTexCoord + KernelDiameter * ShadowMapSize.zw, FragmentDepth - DepthBias);
#else
	OutShadowIntensity = (FragmentDepth - DepthBias > ShadowMapSampler.Texture.SampleLevel(ShadowMapSampler.Sampler, ShadowMapTexCoord, 0)) ? 1.0 : 0.0;
#endif
}
void SampleExponentialShadowMap(SSamplerTexturePair2D_float ExponentialShadowMapSampler, float2 ShadowMapTexCoord, out float OutExponentialShadowMap) { OutExponentialShadowMap = ExponentialShadowMapSampler.Texture.Sample(ExponentialShadowMapSampler.Sampler, ShadowMapTexCoord); }
void ComputeExponentialShadowIntensity(float ExponentialShadowMapSample, float FragmentDepth, out float OutShadowIntensity) { OutShadowIntensity = 1.0 - saturate(ExponentialShadowMapSample * exp(-80.0 * FragmentDepth)); }
void SampleConvolutionShadowMap8(SSamplerTexturePair2D ConvolutionShadowMapSampler0, SSamplerTexturePair2D ConvolutionShadowMapSampler1, SSamplerTexturePair2D ConvolutionShadowMapSampler2, SSamplerTexturePair2D ConvolutionShadowMapSampler3, float2 ShadowMapTexCoord, out float4 pOutFourierCoefficient[4]) { pOutFourierCoefficient[0] = ConvolutionShadowMapSampler0.Texture.Sample(ConvolutionShadowMapSampler0.Sampler, ShadowMapTexCoord); pOutFourierCoefficient[1] = ConvolutionShadowMapSampler1.Texture.Sample(ConvolutionShadowMapSampler1.Sampler, ShadowMapTexCoord); pOutFourierCoefficient[2] = ConvolutionShadowMapSampler2.Texture.Sample(ConvolutionShadowMapSampler2.Sampler, ShadowMapTexCoord); pOutFourierCoefficient[3] = ConvolutionShadowMapSampler3.Texture.Sample(ConvolutionShadowMapSampler3.Sampler, ShadowMapTexCoord); }
void SampleConvolutionShadowMap16(SSamplerTexturePair2D ConvolutionShadowMapSampler0, SSamplerTexturePair2D ConvolutionShadowMapSampler1, SSamplerTexturePair2D ConvolutionShadowMapSampler2, SSamplerTexturePair2D ConvolutionShadowMapSampler3, SSamplerTexturePair2D ConvolutionShadowMapSampler4, SSamplerTexturePair2D ConvolutionShadowMapSampler5, SSamplerTexturePair2D ConvolutionShadowMapSampler6, SSamplerTexturePair2D ConvolutionShadowMapSampler7, float2 ShadowMapTexCoord, out float4 pOutFourierCoefficient[8]) { pOutFourierCoefficient[0] = ConvolutionShadowMapSampler0.Texture.Sample(ConvolutionShadowMapSampler0.Sampler, ShadowMapTexCoord); pOutFourierCoefficient[1] = ConvolutionShadowMapSampler1.Texture.Sample(ConvolutionShadowMapSampler1.Sampler, ShadowMapTexCoord); pOutFourierCoefficient[2] = ConvolutionShadowMapSampler2.Texture.Sample(ConvolutionShadowMapSampler2.Sampler, ShadowMapTexCoord); pOutFourierCoefficient[3] = ConvolutionShadowMapSampler3.Texture.Sample(ConvolutionShadowMapSampler3.Sampler, ShadowMapTexCoord); pOutFourierCoefficient[4] = ConvolutionShadowMapSampler4.Texture.Sample(ConvolutionShadowMapSampler4.Sampler, ShadowMapTexCoord); pOutFourierCoefficient[5] = ConvolutionShadowMapSampler5.Texture.Sample(ConvolutionShadowMapSampler5.Sampler, ShadowMapTexCoord); pOutFourierCoefficient[6] = ConvolutionShadowMapSampler6.Texture.Sample(ConvolutionShadowMapSampler6.Sampler, ShadowMapTexCoord); pOutFourierCoefficient[7] = ConvolutionShadowMapSampler7.Texture.Sample(ConvolutionShadowMapSampler7.Sampler, ShadowMapTexCoord); }
void ComputeConvolutionShadowIntensity8(float4 pFourierCoefficient[4], float FragmentDepth, out float OutShadowIntensity) { OutShadowIntensity = saturate(pFourierCoefficient[0].x + pFourierCoefficient[3].w * FragmentDepth); }
void ComputeConvolutionShadowIntensity16(float4 pFourierCoefficient[8], float FragmentDepth, out float OutShadowIntensity) { OutShadowIntensity = saturate(pFourierCoefficient[0].x + pFourierCoefficient[7].w * FragmentDepth); }

// ---------------------------------------------------------------------------
// Moment libraries: two, four and trigonometric moments, exponential variance
// ---------------------------------------------------------------------------

void Sample2MomentShadowMap(SSamplerTexturePair2D_float2 _2MomentShadowMapSampler, float2 ShadowMapTexCoord, out float2 Out2Moments) { Out2Moments = _2MomentShadowMapSampler.Texture.Sample(_2MomentShadowMapSampler.Sampler, ShadowMapTexCoord); }
void Sample2MomentOptimizedShadowMap(SSamplerTexturePair2D_float2 _2MomentOptimizedShadowMapSampler, float2 ShadowMapTexCoord, out float2 Out2Moments) { float2 q = _2MomentOptimizedShadowMapSampler.Texture.Sample(_2MomentOptimizedShadowMapSampler.Sampler, ShadowMapTexCoord); Out2Moments = float2(q.x, q.x - 0.25 * q.y); }
void Sample4MomentShadowMap(SSamplerTexturePair2D _4MomentShadowMapSampler, float2 ShadowMapTexCoord, out float4 Out4Moments) { Out4Moments = _4MomentShadowMapSampler.Texture.Sample(_4MomentShadowMapSampler.Sampler, ShadowMapTexCoord); }
void Sample4MomentOptimizedShadowMap(SSamplerTexturePair2D _4MomentOptimizedShadowMapSampler, float2 ShadowMapTexCoord, out float4 Out4Moments) { Out4Moments = _4MomentOptimizedShadowMapSampler.Texture.Sample(_4MomentOptimizedShadowMapSampler.Sampler, ShadowMapTexCoord); }
void Sample4MomentSplitShadowMap(SSamplerTexturePair2D_float2 _4MomentShadowMapSampler0, SSamplerTexturePair2D_float2 _4MomentShadowMapSampler1, float2 ShadowMapTexCoord, out float4 Out4Moments) { Out4Moments = float4(_4MomentShadowMapSampler0.Texture.Sample(_4MomentShadowMapSampler0.Sampler, ShadowMapTexCoord), _4MomentShadowMapSampler1.Texture.Sample(_4MomentShadowMapSampler1.Sampler, ShadowMapTexCoord)); }
void Sample4MomentOptimizedSplitShadowMap(SSamplerTexturePair2D_float2 _4MomentOptimizedShadowMapSampler0, SSamplerTexturePair2D_float2 _4MomentOptimizedShadowMapSampler1, float2 ShadowMapTexCoord, out float4 Out4Moments) { Out4Moments = float4(_4MomentOptimizedShadowMapSampler0.Texture.Sample(_4MomentOptimizedShadowMapSampler0.Sampler, ShadowMapTexCoord), _4MomentOptimizedShadowMapSampler1.Texture.Sample(_4MomentOptimizedShadowMapSampler1.Sampler, ShadowMapTexCoord)); }
void Compute2MomentShadowIntensity(float2 _2Moments, float FragmentDepth, float MomentBias, out float OutShadowIntensity) { OutShadowIntensity = saturate(_2Moments.x - FragmentDepth + MomentBias); }
void Compute4MomentShadowIntensity(float4 _4Moments, float FragmentDepth, float MomentBias, out float OutShadowIntensity) { OutShadowIntensity = saturate(_4Moments.x - FragmentDepth + MomentBias); }
void Compute4MomentUnboundedShadowIntensity(float4 _4Moments, float FragmentDepth, float MomentBias, out float OutShadowIntensity) { OutShadowIntensity = saturate(_4Moments.x - FragmentDepth + MomentBias); }
void Compute4MomentUnboundedShadowIntensitySmartBias(float4 _4Moments, float FragmentDepth, float MomentBias, out float OutShadowIntensity) { OutShadowIntensity = saturate(_4Moments.x - FragmentDepth + MomentBias); }
void Sample2TMSMShadowMap(SSamplerTexturePair2D _2TMSMShadowMapSampler, float2 ShadowMapTexCoord, out float4 pOutFourierCoefficient) { pOutFourierCoefficient = _2TMSMShadowMapSampler.Texture.Sample(_2TMSMShadowMapSampler.Sampler, ShadowMapTexCoord); }
void ComputeCanonical2TMSMShadowIntensity(float4 pFourierCoefficient, float FragmentDepth, float MomentBias, out float OutShadowIntensity) { OutShadowIntensity = saturate(pFourierCoefficient.x - FragmentDepth + MomentBias); }
void SampleExponentialVarianceShadowMap(SSamplerTexturePair2D ExponentialVarianceShadowMapSampler0, float2 ShadowMapTexCoord, out float4 OutExponentialVarianceVector) { OutExponentialVarianceVector = ExponentialVarianceShadowMapSampler0.Texture.Sample(ExponentialVarianceShadowMapSampler0.Sampler, ShadowMapTexCoord); }
void SampleExponentialVarianceSplitShadowMap(SSamplerTexturePair2D_float2 ExponentialVarianceShadowMapSampler0, SSamplerTexturePair2D_float2 ExponentialVarianceShadowMapSampler1, float2 ShadowMapTexCoord, out float4 OutExponentialVarianceVector) { OutExponentialVarianceVector = float4(ExponentialVarianceShadowMapSampler0.Texture.Sample(ExponentialVarianceShadowMapSampler0.Sampler, ShadowMapTexCoord), ExponentialVarianceShadowMapSampler1.Texture.Sample(ExponentialVarianceShadowMapSampler1.Sampler, ShadowMapTexCoord)); }
void ComputeExponentialVarianceShadowIntensity(float4 ExponentialVarianceVector, float FragmentDepth, out float OutShadowIntensity) { OutShadowIntensity = saturate(ExponentialVarianceVector.x - exp(5.544 * FragmentDepth)); }

// ---------------------------------------------------------------------------
// Contact-hardening, PCSS and soft moment libraries
// ---------------------------------------------------------------------------

void EstimatePenumbraSize(float OccluderDepth, float3x2 LightParameter, float2x2 KernelSizeParameter, float FragmentDepth, out float2 OutKernelSize) { OutKernelSize = clamp(LightParameter[0] * (FragmentDepth - OccluderDepth), KernelSizeParameter[0], KernelSizeParameter[1]); }
void GetBlockerSearchRectangle(float2 SearchRegionCenter, float3x2 LightParameter, float2x2 KernelSizeParameter, float FragmentDepth, float4 ShadowMapSize, out float2 OutSearchRegionLeftTop, out float2 OutSearchRegionRightBottom) { float2 radius = min(LightParameter[0] * FragmentDepth, KernelSizeParameter[1]) + 0.5 * ShadowMapSize.zw; OutSearchRegionLeftTop = SearchRegionCenter - radius; OutSearchRegionRightBottom = SearchRegionCenter + radius; }
void GetShadowFilterRectangle(float2 FilterRegionCenter, float2 KernelSize, out float2 OutFilterRegionLeftTop, out float2 OutFilterRegionRightBottom) { OutFilterRegionLeftTop = FilterRegionCenter - KernelSize; OutFilterRegionRightBottom = FilterRegionCenter + KernelSize; }
void PickShadowIntensity(float BlockerSearchShadowIntensity, float FilteredShadowIntensity, out float OutShadowIntensity) { OutShadowIntensity = (BlockerSearchShadowIntensity == 0.0 || BlockerSearchShadowIntensity == 1.0) ? BlockerSearchShadowIntensity : FilteredShadowIntensity; }
void ComputePCSSAverageBlockerDepth(SSamplerTexturePair2D_float ShadowMapSampler, float4 ShadowMapSize, float2 SearchRegionLeftTop, float2 SearchRegionRightBottom, float FragmentDepth, float DepthBias, out float OutAverageBlockerDepth, out float OutBlockerSearchShadowIntensity) { float depth = ShadowMapSampler.Texture.Load(int3(SearchRegionLeftTop * ShadowMapSize.xy, 0)); OutBlockerSearchShadowIntensity = (FragmentDepth - DepthBias > depth) ? 1.0 : 0.0; OutAverageBlockerDepth = depth; }
void ComputePCSSShadowIntensity(SSamplerTexturePair2D_float ShadowMapSampler, float4 ShadowMapSize, float2 FilterRegionLeftTop, float2 FilterRegionRightBottom, float FragmentDepth, float DepthBias, out float OutShadowIntensity) {
#if D3D_VERSION == 11
	OutShadowIntensity = ShadowMapSampler.Texture.SampleCmpLevelZero(ShadowMapSampler.SamplerComparison, 0.5 * (FilterRegionLeftTop + FilterRegionRightBottom), FragmentDepth - DepthBias);
#else
	OutShadowIntensity = (FragmentDepth - DepthBias > ShadowMapSampler.Texture.SampleLevel(ShadowMapSampler.Sampler, FilterRegionLeftTop, 0)) ? 1.0 : 0.0;
#endif
}
void ComputeIntegerPCSSShadowIntensity(SSamplerTexturePair2D_float ShadowMapSampler, float4 ShadowMapSize, float2 FilterRegionLeftTop, float2 FilterRegionRightBottom, float FragmentDepth, float DepthBias, out float OutShadowIntensity) {
#if D3D_VERSION == 11
	OutShadowIntensity = ShadowMapSampler.Texture.SampleCmpLevelZero(ShadowMapSampler.SamplerComparison, (floor(FilterRegionLeftTop * ShadowMapSize.xy) + 0.5) * ShadowMapSize.zw, FragmentDepth - DepthBias);
#else
	OutShadowIntensity = (FragmentDepth - DepthBias > ShadowMapSampler.Texture.SampleLevel(ShadowMapSampler.Sampler, FilterRegionLeftTop, 0)) ? 1.0 : 0.0;
#endif
}
void Convert2MomentToCanonical(float2 Moments0, out float2 Out2Moments) { Out2Moments = Moments0; }
void Convert2MomentOptimizedToCanonical(float2 OptimizedMoments0, out float2 Out2Moments) { Out2Moments = float2(OptimizedMoments0.x, OptimizedMoments0.x - 0.25 * OptimizedMoments0.y); }
void Convert4MomentToCanonical(float4 Moments0, out float4 Out4Moments) { Out4Moments = Moments0; }
void Convert4MomentOptimizedToCanonical(float4 OptimizedMoments0, out float4 Out4Moments) { Out4Moments = OptimizedMoments0; }
void ConvertSplit4MomentToCanonical(float2 Moments0, float2 Moments1, out float4 Out4Moments) { Out4Moments = float4(Moments0, Moments1); }
void ConvertSplit4MomentOptimizedToCanonical(float2 OptimizedMoments0, float2 OptimizedMoments1, out float4 Out4Moments) { Out4Moments = float4(OptimizedMoments0, OptimizedMoments1); }
void Compute2MomentAverageBlockerDepth(float2 BlockerSearch2Moments, float FragmentDepth, float MomentBias, out float OutAverageBlockerDepth, out float OutBlockerSearchShadowIntensity) { OutAverageBlockerDepth = BlockerSearch2Moments.x; OutBlockerSearchShadowIntensity = saturate(BlockerSearch2Moments.x - FragmentDepth + MomentBias); }
void Compute4MomentAverageBlockerDepth(float4 BlockerSearch4Moments, float FragmentDepth, float MomentBias, out float OutAverageBlockerDepth, out float OutBlockerSearchShadowIntensity) { OutAverageBlockerDepth = BlockerSearch4Moments.x; OutBlockerSearchShadowIntensity = saturate(BlockerSearch4Moments.x - FragmentDepth + MomentBias); }
