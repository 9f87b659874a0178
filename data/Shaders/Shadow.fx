// Shadow.fx: the shadow-map library: light cameras, encodings, resolves,
// filters and summed-area tables, and the shadow intensities of every
// technique. Conventions are recorded in README.md.

// ---------------------------------------------------------------------------
// Light cameras and parameters evaluated on the CPU
// ---------------------------------------------------------------------------

#include "ShadowLightCamera.fxh"
#include "TexelFetch.fxh"

// An orthographic camera looking along the light direction d that covers
// the box between the two corners: its x and y axes from
// ComputeShadowCameraAxes, its origin at the centre of the box's near face
// along d; x and y of the box map to [-1, 1], depth from the near to the
// far face to [0, 1].
void ComputeDirectionalLightCamera(out float4x4 OutViewToWorldSpace, out float4x4 OutViewToProjectionSpace, float3 WorldSpaceBoundingBoxMin, float3 WorldSpaceBoundingBoxMax, float3 WorldSpaceLightDirection)
{
	const float3 a = WorldSpaceBoundingBoxMin;
	const float3 b = WorldSpaceBoundingBoxMax;
	const float3 d = WorldSpaceLightDirection;
	float3 x, y;
	ComputeShadowCameraAxes(d, x, y);
	// Corner i takes x from b when bit 2 of i is set, y for bit 1, z for
	// bit 0.
	static const float3 kCorners[8] = {
		float3(0.0f, 0.0f, 0.0f), float3(0.0f, 0.0f, 1.0f), float3(0.0f, 1.0f, 0.0f), float3(0.0f, 1.0f, 1.0f),
		float3(1.0f, 0.0f, 0.0f), float3(1.0f, 0.0f, 1.0f), float3(1.0f, 1.0f, 0.0f), float3(1.0f, 1.0f, 1.0f)};
	float3 minimum = 0.0f;
	float3 maximum = 0.0f;
	[unroll] for (int i = 0; i < 8; ++i)
	{
		const float3 corner = kCorners[i];
		const float3 p = float3((corner.x > 0.5f) ? b.x : a.x, (corner.y > 0.5f) ? b.y : a.y, (corner.z > 0.5f) ? b.z : a.z);
		const float3 q = float3(dot(p, x), dot(p, y), dot(p, d));
		minimum = (i == 0) ? q : min(minimum, q);
		maximum = (i == 0) ? q : max(maximum, q);
	}
	const float2 centre = 0.5f * minimum.xy + 0.5f * maximum.xy;
	const float3 origin = centre.x * x + centre.y * y + minimum.z * d;
	OutViewToWorldSpace = float4x4(float4(x, 0.0f), float4(y, 0.0f), float4(d, 0.0f), float4(origin, 1.0f));
	const float3 extent = maximum - minimum;
	OutViewToProjectionSpace = float4x4(
		2.0f / extent.x, 0.0f, 0.0f, 0.0f,
		0.0f, 2.0f / extent.y, 0.0f, 0.0f,
		0.0f, 0.0f, 1.0f / extent.z, 0.0f,
		0.0f, 0.0f, 0.0f, 1.0f);
}

// A perspective light-space camera at the scene camera e that covers the
// scene camera's frustum: its x axis b halves the widest angle between the
// directions to the near corners flattened against the light direction l,
// its y axis is l x b and it looks along l. Projected, x runs from -1 at
// the nearest to 1 at the farthest corner, and depth from 0 to 1 over the
// near corners seen from the camera.
void ComputeDirectionalLightRectifiedCamera(out float4x4 OutShadowMapViewToWorldSpace, out float4x4 OutShadowMapViewToProjectionSpace, float4x4 CameraProjectionToWorldSpace, float3 WorldSpaceCameraPosition, float3 WorldSpaceLightDirection)
{
	// The frustum corners, near ones first.
	static const float4 kClipCorners[8] = {
		float4(-1.0f, -1.0f, 0.0f, 1.0f), float4(-1.0f, 1.0f, 0.0f, 1.0f), float4(1.0f, -1.0f, 0.0f, 1.0f), float4(1.0f, 1.0f, 0.0f, 1.0f),
		float4(-1.0f, -1.0f, 1.0f, 1.0f), float4(-1.0f, 1.0f, 1.0f, 1.0f), float4(1.0f, -1.0f, 1.0f, 1.0f), float4(1.0f, 1.0f, 1.0f, 1.0f)};
	float4 corner[8];
	[unroll] for (int k = 0; k < 8; ++k)
	{
		const float4 p = mul(kClipCorners[k], CameraProjectionToWorldSpace);
		corner[k] = p * (1.0f / p.w);
	}
	const float3 e = WorldSpaceCameraPosition;
	const float3 l = WorldSpaceLightDirection / sqrt(dot(WorldSpaceLightDirection, WorldSpaceLightDirection));

	// Directions to the near corners, flattened against the light.
	float3 v[4];
	[unroll] for (int i = 0; i < 4; ++i)
	{
		const float3 toCorner = corner[i].xyz - e;
		const float3 flat = toCorner - dot(l, toCorner) * l;
		v[i] = flat / sqrt(dot(flat, flat));
	}
	// The widest pair; a tie keeps the earlier pair and NaN never wins.
	static const int kFirst[6] = {0, 0, 1, 0, 1, 2};
	static const int kSecond[6] = {1, 2, 2, 3, 3, 3};
	float smallest = 2.0f;
	float3 sum = 0.0f;
	[unroll] for (int j = 0; j < 6; ++j)
	{
		const float g = dot(v[kFirst[j]], v[kSecond[j]]);
		if (g < smallest)
		{
			smallest = g;
			sum = v[kFirst[j]] + v[kSecond[j]];
		}
	}
	const float3 b = sum / sqrt(dot(sum, sum));
	const float3 c = cross(l, b);
	OutShadowMapViewToWorldSpace = float4x4(float4(b, 0.0f), float4(c, 0.0f), float4(l, 0.0f), float4(e, 1.0f));

	// The corners in light view space: x along b from the camera.
	const float4x4 worldToView = float4x4(
		b.x, c.x, l.x, 0.0f,
		b.y, c.y, l.y, 0.0f,
		b.z, c.z, l.z, 0.0f,
		-dot(b, e), -dot(c, e), -dot(l, e), 1.0f);
	float4 q[8];
	float minX = 0.0f;
	float maxX = 0.0f;
	[unroll] for (int m = 0; m < 8; ++m)
	{
		q[m] = mul(corner[m], worldToView);
		minX = (m == 0) ? q[m].x : min(minX, q[m].x);
		maxX = (m == 0) ? q[m].x : max(maxX, q[m].x);
	}
	// The near corners projected from the camera onto the plane x = minX.
	float2 minimum = 0.0f;
	float2 maximum = 0.0f;
	[unroll] for (int n = 0; n < 4; ++n)
	{
		const float2 r = q[n].yz * minX / q[n].x;
		minimum = (n == 0) ? r : min(minimum, r);
		maximum = (n == 0) ? r : max(maximum, r);
	}
	const float a = (maxX + minX) / (maxX - minX);
	OutShadowMapViewToProjectionSpace = float4x4(
		a, 0.0f, minimum.y / (minimum.y - maximum.y), 1.0f,
		0.0f, 2.0f * minX / (maximum.x - minimum.x), 0.0f, 0.0f,
		0.0f, 0.0f, minX / (maximum.y - minimum.y), 0.0f,
		(1.0f - a) * maxX, 0.0f, 0.0f, 0.0f);
}

// A perspective camera at the light looking along its cone axis, the axes
// chosen as for the directional camera (so a vertical axis gets an
// ordinary basis); the opening is twice the half angle, depth runs from 0
// at the near to 1 at the far distance, and every element of the
// projection is divided by far - near.
void ComputeSpotLightCamera(out float4x4 OutViewToWorldSpace, out float4x4 OutViewToProjectionSpace, float3 WorldSpaceLightPosition, float3 WorldSpaceConeAxisDirection, float ConeHalfAngle, float NearDistance, float FarDistance)
{
	const float3 d = WorldSpaceConeAxisDirection;
	float3 x, y;
	ComputeShadowCameraAxes(d, x, y);
	OutViewToWorldSpace = float4x4(float4(x, 0.0f), float4(y, 0.0f), float4(d, 0.0f), float4(WorldSpaceLightPosition, 1.0f));
	const float n = NearDistance;
	const float f = FarDistance;
	const float u = tan(ConeHalfAngle * 2.0f * 0.5f);
	const float k = f / (f - n);
	const float s = 1.0f / (f - n);
	const float scale = (1.0f / u) * s;
	OutViewToProjectionSpace = float4x4(
		scale, 0.0f, 0.0f, 0.0f,
		0.0f, scale, 0.0f, 0.0f,
		0.0f, 0.0f, k * s, s,
		0.0f, 0.0f, -(k * n) * s, 0.0f);
}

// The thread groups of the summed-area-table passes: (1, H / size.y, 1)
// for the rows and (W / size.x, 1, 1) for the columns, rounded down; a
// zero group size gives no groups. W and H are converted as a 64-bit
// integer conversion truncates them, keeping the low 32 bits (0 for NaN
// and values out of the 64-bit range).
void GetSummedAreaTableThreadGroupCount(out uint3 nOutThreadGroupHorizontal, out uint3 nOutThreadGroupVertical, uint3 ThreadGroupSizeHorizontal, uint3 ThreadGroupSizeVertical, float4 TextureSize)
{
	uint2 texels;
	[unroll] for (int i = 0; i < 2; ++i)
	{
		const float size = TextureSize[i];
		const bool inRange = size >= -9.22337204e18f && size < 9.22337204e18f;
		const float magnitude = trunc(abs(size));
		const float high = floor(magnitude * 2.32830644e-10f);
		const uint low = (uint)(magnitude - high * 4294967296.0f);
		texels[i] = inRange ? ((size < 0.0f) ? 0u - low : low) : 0u;
	}
	const uint rowSize = ThreadGroupSizeHorizontal.y;
	const uint columnSize = ThreadGroupSizeVertical.x;
	nOutThreadGroupHorizontal = uint3(1u, (rowSize == 0u) ? 0u : texels.y / max(rowSize, 1u), 1u);
	nOutThreadGroupVertical = uint3((columnSize == 0u) ? 0u : texels.x / max(columnSize, 1u), 1u, 1u);
}

// The penumbra of a light of the given angular size (x, y) over the depth
// of the light camera's view volume, relative to its width and height:
// rows (s_x, s_y), (0, 0), (1, 1).
void ComputeDirectionalLightSoftShadowParameters(out float3x2 OutLightParameter, float4x4 ViewToProjectionSpace, float2 LightSourceAngle)
{
	const float4x4 p = ViewToProjectionSpace;
	const float depth = (((p[3][2] * p[2][2] - p[3][2] * p[3][2]) - p[2][3] * p[2][2]) + p[2][2] * p[3][3]) / ((p[2][2] - p[3][2]) * p[2][2]);
	const float width = (p[3][3] * p[0][0] - p[3][0] * p[0][3]) * 2.0f / (p[0][0] * p[0][0] - p[3][0] * p[3][0]);
	const float height = (p[1][1] * p[3][3] - p[3][1] * p[1][3]) * 2.0f / (p[1][1] * p[1][1] - p[3][1] * p[3][1]);
	const float2 s = tan(LightSourceAngle * 0.5f) * depth / float2(width, height);
	OutLightParameter = float3x2(s.x, s.y, 0.0f, 0.0f, 1.0f, 1.0f);
}

// (F, 1 / F), F = 2^32 over the texel count of the largest filter window
// (row 1 of the kernel size parameters times the map size, both ways): the
// scale of integer summed-area tables and back.
void ComputeFixedPrecision(out float2 OutFixedPrecision, float2x2 KernelSizeParameter, float2 ShadowMapSize)
{
	precise float rows = ceil(KernelSizeParameter[1][1] * 2.0f * ShadowMapSize.y + 1.0f);
	precise float columns = ceil(KernelSizeParameter[1][0] * 2.0f * ShadowMapSize.x + 1.0f);
	const float f = 4294967296.0f / (rows * columns);
	OutFixedPrecision = float2(f, 1.0f / f);
}

// ---------------------------------------------------------------------------
// Renderer, resolve and base-library pieces
// ---------------------------------------------------------------------------

// The fragment's depth in the light's projection space, z / w: 0 at the
// near and 1 at the far plane.
void ComputeFragmentDepth(out float OutFragmentDepth, float4 ProjectionSpacePosition)
{
	OutFragmentDepth = ProjectionSpacePosition.z / ProjectionSpacePosition.w;
}

// An encoding's values as the colour of its render target. One and two
// channels leave z at 0 and put the alpha in w, which the translucent
// occluders' blending reads; four channels have no channel to spare and
// are written as they are.
void CombineVectorWithAlpha_float1(out float4 OutVectorWithAlpha, float Vector, float Alpha)
{
	OutVectorWithAlpha = float4(Vector, 0.0f, 0.0f, Alpha);
}

void CombineVectorWithAlpha_float2(out float4 OutVectorWithAlpha, float2 Vector, float Alpha)
{
	OutVectorWithAlpha = float4(Vector, 0.0f, Alpha);
}

void CombineVectorWithAlpha_float4(out float4 OutVectorWithAlpha, float4 Vector, float Alpha)
{
	OutVectorWithAlpha = Vector;
}

// The shadow-map texture coordinate and depth of a point given in the
// light's projection space. Direct3D 9 draws the shadow map with pixel
// centres on integer coordinates, so its texels lie half a texel up and
// left of the projected coordinate.
void ComputeShadowMapCoordinate(out float2 OutShadowMapTexCoord, out float OutShadowMapDepth, float4 ShadowMapProjectionSpacePosition, float4 ShadowMapSize)
{
	const float3 p = ShadowMapProjectionSpacePosition.xyz / ShadowMapProjectionSpacePosition.w;
	OutShadowMapTexCoord = p.xy * float2(0.5f, -0.5f) + 0.5f;
#if D3D_VERSION == 9
	OutShadowMapTexCoord += 0.5f * ShadowMapSize.zw;
#endif
	OutShadowMapDepth = p.z;
}

// The final shadow intensity, scaled by the light's factor (1 where the
// light has none).
void ScaleShadowIntensity(out float OutShadowIntensity, float ShadowIntensity, float ShadowIntensityFactor = 1.0f)
{
	OutShadowIntensity = ShadowIntensity * ShadowIntensityFactor;
}

// Sample SampleIndex of the depth texel under the coordinate. One sample
// is a plain depth texture (a multisampled view of a single-sample texture
// cannot be made); more are multisampled. Direct3D 9 samples the texel's
// centre instead of loading it.
void LoadDepthSample1(out float OutDepthSample, SSamplerTexturePair2D_float ShadowMap, float2 TexCoord, float4 ShadowMapSize, uint SampleIndex)
{
#if D3D_VERSION == 9
	OutDepthSample = SAMPLE_TEXEL_CENTRE(ShadowMap, ComputeShadowMapTexel(TexCoord, ShadowMapSize), ShadowMapSize);
#else
	OutDepthSample = ShadowMap.Texture.Load(int3(ComputeShadowMapTexel(TexCoord, ShadowMapSize), 0));
#endif
}

void LoadDepthSample2(out float OutDepthSample, Texture2DMS<float,2> ShadowMap, float2 TexCoord, float4 ShadowMapSize, uint SampleIndex)
{
	OutDepthSample = ShadowMap.Load(ComputeShadowMapTexel(TexCoord, ShadowMapSize), (int)SampleIndex);
}

void LoadDepthSample4(out float OutDepthSample, Texture2DMS<float,4> ShadowMap, float2 TexCoord, float4 ShadowMapSize, uint SampleIndex)
{
	OutDepthSample = ShadowMap.Load(ComputeShadowMapTexel(TexCoord, ShadowMapSize), (int)SampleIndex);
}

void LoadDepthSample8(out float OutDepthSample, Texture2DMS<float,8> ShadowMap, float2 TexCoord, float4 ShadowMapSize, uint SampleIndex)
{
	OutDepthSample = ShadowMap.Load(ComputeShadowMapTexel(TexCoord, ShadowMapSize), (int)SampleIndex);
}

// The resolve's sum of converted samples and their average.
void AddShadowMapData_float(out float OutSum, float LHS, float RHS)
{
	OutSum = LHS + RHS;
}

void AddShadowMapData_float2(out float2 OutSum, float2 LHS, float2 RHS)
{
	OutSum = LHS + RHS;
}

void AddShadowMapData_float4(out float4 OutSum, float4 LHS, float4 RHS)
{
	OutSum = LHS + RHS;
}

void ComputeSampleAverage_float(out float OutSampleAverage, float SampleSum, uint nSample)
{
	OutSampleAverage = SampleSum / (float)nSample;
}

void ComputeSampleAverage_float2(out float2 OutSampleAverage, float2 SampleSum, uint nSample)
{
	OutSampleAverage = SampleSum / (float)nSample;
}

void ComputeSampleAverage_float4(out float4 OutSampleAverage, float4 SampleSum, uint nSample)
{
	OutSampleAverage = SampleSum / (float)nSample;
}

// ---------------------------------------------------------------------------
// Encodings: what a shadow map stores for a fragment depth
// ---------------------------------------------------------------------------

#include "ShadowMomentEncoding.fxh"

// Each encoding turns one depth b in [0, 1] into the values its shadow map
// stores; the resolve averages them over the samples of a texel. The
// encoding of depth 1 is the value the targets are cleared to, except for
// the exponential warps, whose clear values (e^80, e^5.544 and e^11.088)
// lie above every stored value and read as unoccluded as well.
void CopyFragmentDepth(out float OutFragmentDepth, float FragmentDepth)
{
	OutFragmentDepth = FragmentDepth;
}

// (b, b^2).
void ComputeMomentVector2Moments_float2(out float2 Out2Moments_float2, float FragmentDepth)
{
	Out2Moments_float2 = ComputeShadowDepthMoments(FragmentDepth).xy;
}

// (b, 4 b - 4 b^2).
void ComputeMomentVector2MomentsOptimized_float2(out float2 Out2MomentsOptimized_float2, float FragmentDepth)
{
	Out2MomentsOptimized_float2 = QuantizeTwoShadowMoments(ComputeShadowDepthMoments(FragmentDepth).xy);
}

// (b, b^2, b^3, b^4), in one target or two.
void ComputeMomentVector4Moments_float4(out float4 Out4Moments_float4, float FragmentDepth)
{
	Out4Moments_float4 = ComputeShadowDepthMoments(FragmentDepth);
}

void ComputeMomentVector4Moments_float2_float2(out float2 Out4Moments0_float2, out float2 Out4Moments1_float2, float FragmentDepth)
{
	const float4 m = ComputeShadowDepthMoments(FragmentDepth);
	Out4Moments0_float2 = m.xy;
	Out4Moments1_float2 = m.zw;
}

// The optimized quantization of the four moments, in one target or two.
void ComputeMomentVector4MomentsOptimized_float4(out float4 Out4MomentsOptimized_float4, float FragmentDepth)
{
	Out4MomentsOptimized_float4 = QuantizeFourShadowMoments(ComputeShadowDepthMoments(FragmentDepth));
}

void ComputeMomentVector4MomentsOptimized_float2_float2(out float2 Out4MomentsOptimized0_float2, out float2 Out4MomentsOptimized1_float2, float FragmentDepth)
{
	const float4 q = QuantizeFourShadowMoments(ComputeShadowDepthMoments(FragmentDepth));
	Out4MomentsOptimized0_float2 = q.xy;
	Out4MomentsOptimized1_float2 = q.zw;
}

// e^(80 (b - 1)).
void ComputeMomentVectorExponential(out float OutExponential, float FragmentDepth)
{
	OutExponential = exp(kExponentialEncodingExponent * (FragmentDepth - 1.0f));
}

// The first 8 or 16 terms of the Fourier expansion, two terms per target.
void ComputeMomentVectorFourier8(out float4 OutFourier1_2, out float4 OutFourier3_4, out float4 OutFourier5_6, out float4 OutFourier7_8, float FragmentDepth)
{
	OutFourier1_2 = ComputeShadowFourierTerms(FragmentDepth, 1.0f);
	OutFourier3_4 = ComputeShadowFourierTerms(FragmentDepth, 3.0f);
	OutFourier5_6 = ComputeShadowFourierTerms(FragmentDepth, 5.0f);
	OutFourier7_8 = ComputeShadowFourierTerms(FragmentDepth, 7.0f);
}

void ComputeMomentVectorFourier16(out float4 OutFourier1_2, out float4 OutFourier3_4, out float4 OutFourier5_6, out float4 OutFourier7_8, out float4 OutFourier9_10, out float4 OutFourier11_12, out float4 OutFourier13_14, out float4 OutFourier15_16, float FragmentDepth)
{
	OutFourier1_2 = ComputeShadowFourierTerms(FragmentDepth, 1.0f);
	OutFourier3_4 = ComputeShadowFourierTerms(FragmentDepth, 3.0f);
	OutFourier5_6 = ComputeShadowFourierTerms(FragmentDepth, 5.0f);
	OutFourier7_8 = ComputeShadowFourierTerms(FragmentDepth, 7.0f);
	OutFourier9_10 = ComputeShadowFourierTerms(FragmentDepth, 9.0f);
	OutFourier11_12 = ComputeShadowFourierTerms(FragmentDepth, 11.0f);
	OutFourier13_14 = ComputeShadowFourierTerms(FragmentDepth, 13.0f);
	OutFourier15_16 = ComputeShadowFourierTerms(FragmentDepth, 15.0f);
}

// Two trigonometric moments (cos p, sin p, cos 2p, sin 2p) of the angle
// p = (pi / 4) (1 - b): depth 1 is the angle 0, which stores (1, 0, 1, 0),
// and every value lies in [0, 1] (kept there where cos 2p at depth 0
// rounds below 0).
void ComputeTrigonometricMomentVector(out float4 OutFourier1_2, float FragmentDepth)
{
	const float angle = 0.25f * kPi * (1.0f - FragmentDepth);
	float2 s, c;
	sincos(float2(angle, 2.0f * angle), s, c);
	OutFourier1_2 = saturate(float4(c.x, s.x, c.y, s.y));
}

// The positive warp e^(5.544 (b - 1)) and the negative warp e^(-5.544 b),
// stored positive, each with its square, in one target or two.
void ComputeExponentialVarianceVector(out float4 OutDepthExponentialVariance, float FragmentDepth)
{
	const float positive = exp(kExponentialVarianceEncodingExponent * (FragmentDepth - 1.0f));
	const float negative = exp(-kExponentialVarianceEncodingExponent * FragmentDepth);
	OutDepthExponentialVariance = float4(positive, positive * positive, negative, negative * negative);
}

void ComputeExponentialVarianceVectorSplit(out float2 OutDepthExponentialVariance0, out float2 OutDepthExponentialVariance1, float FragmentDepth)
{
	const float positive = exp(kExponentialVarianceEncodingExponent * (FragmentDepth - 1.0f));
	const float negative = exp(-kExponentialVarianceEncodingExponent * FragmentDepth);
	OutDepthExponentialVariance0 = float2(positive, positive * positive);
	OutDepthExponentialVariance1 = float2(negative, negative * negative);
}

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
// scaled back by the inverse of the fixed-point scale it was summed with.

void ComputeRectangleAverage_float2(float2 LeftTop, float2 RightBottom, SSamplerTexturePair2D_float2 SummedAreaTableSampler, float4 TextureSize, out float2 OutAverageValue) { SHADOW_TABLE_WINDOW_AVERAGE(OutAverageValue, 2, SummedAreaTableSampler, LeftTop, RightBottom, TextureSize) }
void ComputeRectangleAverage_float4(float2 LeftTop, float2 RightBottom, SSamplerTexturePair2D SummedAreaTableSampler, float4 TextureSize, out float4 OutAverageValue) { SHADOW_TABLE_WINDOW_AVERAGE(OutAverageValue, 4, SummedAreaTableSampler, LeftTop, RightBottom, TextureSize) }
void ComputeRectangleAverage_uint2(float2 LeftTop, float2 RightBottom, SSamplerTexturePair2D_uint2 SummedAreaTableSampler, float4 TextureSize, float2 FixedPrecision, out float2 OutAverageValue) { SHADOW_INTEGER_WINDOW_INTERPOLATED_AVERAGE(OutAverageValue, 2, SummedAreaTableSampler.Texture, LeftTop, RightBottom, TextureSize, FixedPrecision) }
void ComputeRectangleAverage_uint4(float2 LeftTop, float2 RightBottom, SSamplerTexturePair2D_uint4 SummedAreaTableSampler, float4 TextureSize, float2 FixedPrecision, out float4 OutAverageValue) { SHADOW_INTEGER_WINDOW_INTERPOLATED_AVERAGE(OutAverageValue, 4, SummedAreaTableSampler.Texture, LeftTop, RightBottom, TextureSize, FixedPrecision) }
void ComputeIntegerRectangleAverage_uint2(float2 LeftTop, float2 RightBottom, SSamplerTexturePair2D_uint2 SummedAreaTableSampler, float4 TextureSize, float2 FixedPrecision, out float2 OutAverageValue) { SHADOW_INTEGER_WINDOW_AVERAGE(OutAverageValue, 2, SummedAreaTableSampler.Texture, LeftTop, RightBottom, TextureSize, FixedPrecision) }
void ComputeIntegerRectangleAverage_uint4(float2 LeftTop, float2 RightBottom, SSamplerTexturePair2D_uint4 SummedAreaTableSampler, float4 TextureSize, float2 FixedPrecision, out float4 OutAverageValue) { SHADOW_INTEGER_WINDOW_AVERAGE(OutAverageValue, 4, SummedAreaTableSampler.Texture, LeftTop, RightBottom, TextureSize, FixedPrecision) }

// ---------------------------------------------------------------------------
// Filtering libraries: hard, PCF, exponential and convolution shadows
// ---------------------------------------------------------------------------

#include "ShadowIntensityHelpers.fxh"

void SampleShadowMap(out float OutShadowMapDepth, SSamplerTexturePair2D_float ShadowMapSampler, float2 ShadowMapTexCoord) { OutShadowMapDepth = ShadowMapSampler.Texture.SampleLevel(ShadowMapSampler.Sampler, ShadowMapTexCoord, 0.0f); }
void ComputeHardShadowIntensity(out float OutShadowIntensity, float SampledShadowMapDepth, float FragmentDepth, float DepthBias = 0.0f) { OutShadowIntensity = step(SampledShadowMapDepth, FragmentDepth - DepthBias); }
void ComputePCFShadowIntensity1x1(out float OutShadowIntensity, SSamplerTexturePair2D_float ShadowMapSampler, float4 ShadowMapSize, float2 ShadowMapTexCoord, float FragmentDepth, float DepthBias = 0.0f) {
#if D3D_VERSION == 11
	OutShadowIntensity = FilterComparisonTaps(ShadowMapSampler.Texture, ShadowMapSampler.SamplerComparison, ShadowMapSize, ShadowMapTexCoord, FragmentDepth - DepthBias, ReceiverPlaneDepthSlope(ShadowMapTexCoord, FragmentDepth), 1);
#else
	OutShadowIntensity = FilterPointSamples(ShadowMapSampler.Texture, ShadowMapSampler.Sampler, ShadowMapSize, ShadowMapTexCoord, FragmentDepth - DepthBias, ReceiverPlaneDepthSlope(ShadowMapTexCoord, FragmentDepth), 1);
#endif
}
void ComputePCFShadowIntensity5x5(out float OutShadowIntensity, SSamplerTexturePair2D_float ShadowMapSampler, float4 ShadowMapSize, float2 ShadowMapTexCoord, float FragmentDepth, float DepthBias = 0.0f) {
#if D3D_VERSION == 11
	OutShadowIntensity = FilterComparisonTaps(ShadowMapSampler.Texture, ShadowMapSampler.SamplerComparison, ShadowMapSize, ShadowMapTexCoord, FragmentDepth - DepthBias, ReceiverPlaneDepthSlope(ShadowMapTexCoord, FragmentDepth), 5);
#else
	OutShadowIntensity = FilterPointSamples(ShadowMapSampler.Texture, ShadowMapSampler.Sampler, ShadowMapSize, ShadowMapTexCoord, FragmentDepth - DepthBias, ReceiverPlaneDepthSlope(ShadowMapTexCoord, FragmentDepth), 5);
#endif
}
void ComputePCFShadowIntensity7x7(out float OutShadowIntensity, SSamplerTexturePair2D_float ShadowMapSampler, float4 ShadowMapSize, float2 ShadowMapTexCoord, float FragmentDepth, float DepthBias = 0.0f) {
#if D3D_VERSION == 11
	OutShadowIntensity = FilterComparisonTaps(ShadowMapSampler.Texture, ShadowMapSampler.SamplerComparison, ShadowMapSize, ShadowMapTexCoord, FragmentDepth - DepthBias, ReceiverPlaneDepthSlope(ShadowMapTexCoord, FragmentDepth), 7);
#else
	OutShadowIntensity = FilterPointSamples(ShadowMapSampler.Texture, ShadowMapSampler.Sampler, ShadowMapSize, ShadowMapTexCoord, FragmentDepth - DepthBias, ReceiverPlaneDepthSlope(ShadowMapTexCoord, FragmentDepth), 7);
#endif
}
void ComputePCFShadowIntensity9x9(out float OutShadowIntensity, SSamplerTexturePair2D_float ShadowMapSampler, float4 ShadowMapSize, float2 ShadowMapTexCoord, float FragmentDepth, float DepthBias = 0.0f) {
#if D3D_VERSION == 11
	OutShadowIntensity = FilterComparisonTaps(ShadowMapSampler.Texture, ShadowMapSampler.SamplerComparison, ShadowMapSize, ShadowMapTexCoord, FragmentDepth - DepthBias, ReceiverPlaneDepthSlope(ShadowMapTexCoord, FragmentDepth), 9);
#else
	OutShadowIntensity = FilterPointSamples(ShadowMapSampler.Texture, ShadowMapSampler.Sampler, ShadowMapSize, ShadowMapTexCoord, FragmentDepth - DepthBias, ReceiverPlaneDepthSlope(ShadowMapTexCoord, FragmentDepth), 9);
#endif
}
void ComputePCFShadowIntensity15x15(out float OutShadowIntensity, SSamplerTexturePair2D_float ShadowMapSampler, float4 ShadowMapSize, float2 ShadowMapTexCoord, float FragmentDepth, float DepthBias = 0.0f) {
#if D3D_VERSION == 11
	OutShadowIntensity = FilterComparisonTaps(ShadowMapSampler.Texture, ShadowMapSampler.SamplerComparison, ShadowMapSize, ShadowMapTexCoord, FragmentDepth - DepthBias, ReceiverPlaneDepthSlope(ShadowMapTexCoord, FragmentDepth), 15);
#else
	OutShadowIntensity = FilterPointSamples(ShadowMapSampler.Texture, ShadowMapSampler.Sampler, ShadowMapSize, ShadowMapTexCoord, FragmentDepth - DepthBias, ReceiverPlaneDepthSlope(ShadowMapTexCoord, FragmentDepth), 15);
#endif
}
void ComputePCFShadowIntensityPoisson(out float OutShadowIntensity, SSamplerTexturePair2D_float ShadowMapSampler, float4 ShadowMapSize, float KernelDiameter, float2 ShadowMapTexCoord, float FragmentDepth, float DepthBias = 0.0f) {
	const float2 radius = 0.5f * KernelDiameter * ShadowMapSize.zw;
	const float2 slope = ReceiverPlaneDepthSlope(ShadowMapTexCoord, FragmentDepth);
	const float reference = FragmentDepth - DepthBias - BilinearTapSlopeAllowance(slope, ShadowMapSize);
	float sum = 0.0f;
	for (int i = 0; i < 16; ++i) {
		const float2 offset = kPoissonDisk[i] * radius;
#if D3D_VERSION == 11
		sum += ShadowMapSampler.Texture.SampleCmpLevelZero(ShadowMapSampler.SamplerComparison, ShadowMapTexCoord + offset, reference + dot(slope, offset));
#else
		sum += ComparePointSamplesBilinear(ShadowMapSampler.Texture, ShadowMapSampler.Sampler, ShadowMapSize, ShadowMapTexCoord + offset, reference + dot(slope, offset));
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
	OutShadowIntensity = ChebyshevShadowIntensity(moments.x, moments.y, FragmentDepth, kTwoMomentMinimumVariance);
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
#if D3D_VERSION == 9
			const float depth = SAMPLE_TEXEL_CENTRE(ShadowMapSampler, texel, ShadowMapSize);
#else
			const float depth = ShadowMapSampler.Texture.Load(int3(texel, 0));
#endif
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
#if D3D_VERSION == 11
			sum += ShadowMapSampler.Texture.SampleCmpLevelZero(ShadowMapSampler.SamplerComparison, FilterRegionLeftTop + (float2(x, y) + 0.5f) * spacing, reference);
#else
			sum += ComparePointSamplesBilinear(ShadowMapSampler.Texture, ShadowMapSampler.Sampler, ShadowMapSize, FilterRegionLeftTop + (float2(x, y) + 0.5f) * spacing, reference);
#endif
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
#if D3D_VERSION == 11
			sum += ShadowMapSampler.Texture.SampleCmpLevelZero(ShadowMapSampler.SamplerComparison, (texel + 0.5f) * ShadowMapSize.zw, reference);
#else
			sum += step(ShadowMapSampler.Texture.SampleLevel(ShadowMapSampler.Sampler, (texel + 0.5f) * ShadowMapSize.zw, 0.0f), reference);
#endif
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
	const float shadow = ChebyshevShadowIntensity(moments.x, moments.y, FragmentDepth, kTwoMomentMinimumVariance);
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
