// ParticipatingMedia.fx: the participating medium: extinction and
// absorption, the view ray, rectification, single scattering in closed form
// and by ray marching, the transmittance-weighted prefix sums and the
// prefiltered single-scattering integrals. Outputs come first.
// Conventions are recorded in README.md.

// ---------------------------------------------------------------------------
// Extinction and absorption along the view ray
// ---------------------------------------------------------------------------

// The extinction coefficient of a medium that halves the light over the
// given distance: ln 2 / d.
void ComputeExtinctionCoefficient(out float OutExtinctionCoefficient, float HalfOpacityDistance)
{
	OutExtinctionCoefficient = 0.6931472f / HalfOpacityDistance;
}

// The distance from the camera to the shaded point.
void ComputeViewRayLengthFromWorldSpace(out float OutViewRayLength, float3 WorldSpacePosition, float3 WorldSpaceCameraPosition)
{
	OutViewRayLength = length(WorldSpacePosition - WorldSpaceCameraPosition);
}

// The radiance that reaches the viewer through the medium (Beer-Lambert):
// the outgoing radiance times exp(-extinction * length).
void ApplyAbsorptionToOutgoingRadiance(out float3 OutReceivedRadiance, float3 OutgoingRadiance, float ViewRayLength, float ExtinctionCoefficient)
{
	OutReceivedRadiance = OutgoingRadiance * exp(-ExtinctionCoefficient * ViewRayLength);
}

// ---------------------------------------------------------------------------
// Scene depth, the view ray and rectification
// ---------------------------------------------------------------------------

#include "MathConstants.fxh"
#include "SingleScattering.fxh"
#include "TexelFetch.fxh"

// The depth-buffer value of the pixel: sample 0 of each sample count. A
// scene rendered with one sample has a depth texture that is not
// multisampled; Direct3D 9 samples its texel's centre, at the texture's
// size, instead of loading it.
void GetPerspectiveDepth1(out float OutPerspectiveDepth, SSamplerTexturePair2D_float DepthStencilTexture, int2 TexelIndex, float4 TextureSize)
{
#if D3D_VERSION == 9
	OutPerspectiveDepth = SAMPLE_TEXEL_CENTRE(DepthStencilTexture, TexelIndex, TextureSize);
#else
	OutPerspectiveDepth = DepthStencilTexture.Texture.Load(int3(TexelIndex, 0));
#endif
}

void GetPerspectiveDepth2(out float OutPerspectiveDepth, Texture2DMS<float,2> DepthStencilTexture, int2 TexelIndex)
{
	OutPerspectiveDepth = DepthStencilTexture.Load(TexelIndex, 0);
}

void GetPerspectiveDepth4(out float OutPerspectiveDepth, Texture2DMS<float,4> DepthStencilTexture, int2 TexelIndex)
{
	OutPerspectiveDepth = DepthStencilTexture.Load(TexelIndex, 0);
}

void GetPerspectiveDepth8(out float OutPerspectiveDepth, Texture2DMS<float,8> DepthStencilTexture, int2 TexelIndex)
{
	OutPerspectiveDepth = DepthStencilTexture.Load(TexelIndex, 0);
}

// The view ray from the camera to the surface seen through the pixel: the
// texture coordinate (0 at the top left) and the depth-buffer value give
// the point in projection space, which goes back to view space and on to
// world space. The length is the distance in view space.
void ComputeViewRayFromProjectionSpace(out float OutViewRayLength, out float3 OutWorldSpaceRayStart, out float3 OutWorldSpaceRayEnd, float2 TexCoord, float4x4 ProjectionToViewSpace, float4x4 ViewToWorldSpace, float PerspectiveDepth)
{
	const float4 projection = float4(TexCoord.x * 2.0f - 1.0f, 1.0f - TexCoord.y * 2.0f, PerspectiveDepth, 1.0f);
	const float4 view = mul(projection, ProjectionToViewSpace);
	const float3 surface = view.xyz / view.w;
	OutViewRayLength = length(surface);
	OutWorldSpaceRayStart = ViewToWorldSpace[3].xyz;
	OutWorldSpaceRayEnd = mul(float4(surface, 1.0f), ViewToWorldSpace).xyz;
}

// The frame of a directional light around the scene camera: the rows X,
// -Y, -Z of the shadow camera's view-to-world matrix, then the camera
// position. Its z axis points against the light.
void ComputeRectificationToWorldSpaceDirectional(out float4x4 OutRectificationToWorldSpace, float3 WorldSpaceCameraPosition, float4x4 ShadowMapViewToWorldSpace)
{
	const float4x4 v = ShadowMapViewToWorldSpace;
	OutRectificationToWorldSpace = float4x4(float4(v[0].xyz, 0.0f), float4(-v[1].xyz, 0.0f), float4(-v[2].xyz, 0.0f), float4(WorldSpaceCameraPosition, 1.0f));
}

// The far corners of the scene camera's frustum seen from the camera in
// rectification space, as polar bounds around its z axis: the largest
// distance from the axis, the inclinations to it (with a margin of 5 %
// either way, within [0, pi]) and the azimuth range, which is the full
// circle when the axis or its opposite lies in view.
void GetRectifiedSpaceFrustumBounds(out float2 OutDistanceMinMax, out float2 OutInclinationMinMax, out float2 OutAzimuthMinMax, float4x4 CameraProjectionToWorldSpace, float4x4 CameraWorldToProjectionSpace, float4x4 RectificationToWorldSpace, float4x4 WorldToRectificationSpace)
{
	const float4 corners[4] = { float4(-1.0f, -1.0f, 1.0f, 1.0f), float4(-1.0f, 1.0f, 1.0f, 1.0f), float4(1.0f, 1.0f, 1.0f, 1.0f), float4(1.0f, -1.0f, 1.0f, 1.0f) };
	float4 p[4];
	float distance = 0.0f;
	[unroll] for (int i = 0; i < 4; ++i)
	{
		p[i] = mul(mul(corners[i], CameraProjectionToWorldSpace), WorldToRectificationSpace);
		p[i] *= 1.0f / p[i].w;
		const float d = sqrt(p[i].x * p[i].x + p[i].y * p[i].y);
		if (d > distance)
			distance = d;
	}
	OutDistanceMinMax = float2(0.0f, distance);

	// The point one unit along the z axis in the camera's clip space.
	const float4 u = mul(mul(float4(0.0f, 0.0f, 1.0f, 1.0f), RectificationToWorldSpace), CameraWorldToProjectionSpace);
	const bool right = u.w >= u.x;
	const bool left = u.x >= -u.w;
	const bool top = u.w >= u.y;
	const bool bottom = u.y >= -u.w;
	const bool inside = right && left && top && bottom;
	const bool behind = !right && !left && !top && !bottom;

	// The widest angle between two corner directions around the axis; no
	// pair is taken when every dot product is NaN.
	OutAzimuthMinMax = float2(0.0f, 2.0f * kPi);
	if (!inside && !behind)
	{
		float2 n[4];
		[unroll] for (int j = 0; j < 4; ++j)
			n[j] = p[j].xy / sqrt(p[j].x * p[j].x + p[j].y * p[j].y);
		const int2 pairs[6] = { int2(1, 0), int2(2, 0), int2(2, 1), int2(3, 0), int2(3, 1), int2(3, 2) };
		float threshold = 2.0f;
		float2 a = 0.0f;
		float2 b = 0.0f;
		bool chosen = false;
		[unroll] for (int k = 0; k < 6; ++k)
		{
			const float2 ni = n[pairs[k].x];
			const float2 nj = n[pairs[k].y];
			const float g = ni.y * nj.y + nj.x * ni.x;
			if (g < threshold)
			{
				threshold = g;
				a = ni;
				b = nj;
				chosen = true;
			}
		}
		if (chosen)
		{
			const float2 s = (a.x * b.y - a.y * b.x > 0.0f) ? a : b;
			float phi = atan2(s.y, s.x);
			if (phi < 0.0f)
				phi = phi + 2.0f * kPi;
			OutAzimuthMinMax = float2(phi, phi + RectifiedArcCosine(threshold));
		}
	}

	// Inclinations of the corners and of the points of the edges where the
	// angle to the axis is stationary.
	float2 inclination = float2(kPi, 0.0f);
	[unroll] for (int c = 0; c < 4; ++c)
	{
		const float3 q = p[c].xyz;
		WidenRectifiedRange(RectifiedArcCosine(q.z / sqrt(q.x * q.x + (q.y * q.y + q.z * q.z))), inclination);
		const float3 d = p[(c + 1) % 4].xyz - q;
		const float b = d.x * q.x + (d.y * q.y + d.z * q.z);
		const float q2 = q.x * q.x + (q.y * q.y + q.z * q.z);
		const float d2 = d.x * d.x + (d.y * d.y + d.z * d.z);
		float t = (q.z * b - d.z * q2) / (d.z * b - d2 * q.z);
		if (t >= 1.0f || isnan(t))
			t = 1.0f;
		if (t <= 0.0f)
			t = 0.0f;
		const float3 e = q + t * d;
		WidenRectifiedRange(RectifiedArcCosine(e.z / sqrt(e.x * e.x + (e.y * e.y + e.z * e.z))), inclination);
	}
	if (inside)
		inclination.x = 0.0f;
	if (behind)
		inclination.y = kPi;
	const float2 margin = float2(1.05f * inclination.x - 0.05f * inclination.y, 1.05f * inclination.y - 0.05f * inclination.x);
	[unroll] for (int m = 0; m < 2; ++m)
		OutInclinationMinMax[m] = !(margin[m] < kPi) ? kPi : ((margin[m] <= 0.0f) ? 0.0f : margin[m]);
}

// ---------------------------------------------------------------------------
// Single scattering without prefiltering: closed form, ray marching, factors and colour
// ---------------------------------------------------------------------------

// Every integral of single scattering is the integral of the transmittance
// exp(-sigma t) from the camera over the lit part of the view ray, in
// world units; the light's irradiance and the scattering coefficient are
// applied by ComputeSingleScatteringRadiance.

// The integral over the whole ray, nothing shadowed. The irradiance is not
// part of it.
void ComputeSingleScatteringNoOcclusionDirectional(out float OutScatteringIntegral, float4 DirectionalLightIrradiance, float ExtinctionCoefficient, float ViewRayLength)
{
	OutScatteringIntegral = ComputeScatteringRayIntegral(ExtinctionCoefficient, ViewRayLength);
}

// The integral by ray marching through the shadow map: the ray is cut into
// 64 equal segments, each lit or shadowed as a whole by the map's depth at
// its middle, and a lit segment adds its exact transmittance integral. A
// point is lit where its depth in the shadow map is not behind the stored
// one; points outside the map, and a stored depth of 1 for points past the
// map's far plane, count as lit. The map is read with loads of whole
// texels; Direct3D 9, which has neither loads nor the texture's
// dimensions, samples the texels' centres at the map's size.
void ComputeSingleScatteringRayMarchingDirectional(out float OutScatteringIntegral, SSamplerTexturePair2D_float ShadowMapSampler, float4x4 ShadowMapWorldToProjectionSpace, float3 WorldSpaceViewRayStart, float3 WorldSpaceViewRayEnd, float ExtinctionCoefficient, float4 ShadowMapSize)
{
	const int kSegmentCount = 64;
#if D3D_VERSION == 9
	const float2 size = ShadowMapSize.xy;
#else
	uint width, height;
	ShadowMapSampler.Texture.GetDimensions(width, height);
	const float2 size = float2(width, height);
#endif
	const float4 start = mul(float4(WorldSpaceViewRayStart, 1.0f), ShadowMapWorldToProjectionSpace);
	const float4 end = mul(float4(WorldSpaceViewRayEnd, 1.0f), ShadowMapWorldToProjectionSpace);
	const float segmentLength = length(WorldSpaceViewRayEnd - WorldSpaceViewRayStart) / kSegmentCount;
	const float segmentIntegral = ComputeScatteringRayIntegral(ExtinctionCoefficient, segmentLength);
	const float segmentTransmittance = exp(-ExtinctionCoefficient * segmentLength);
	float transmittance = 1.0f;
	float integral = 0.0f;
	[loop] for (int i = 0; i < kSegmentCount; ++i)
	{
		const float4 projection = lerp(start, end, (i + 0.5f) / kSegmentCount);
		const float3 p = projection.xyz / projection.w;
		const float2 texCoord = p.xy * float2(0.5f, -0.5f) + 0.5f;
		bool lit = any(texCoord < 0.0f) || any(texCoord > 1.0f);
		if (!lit)
		{
			const int2 texel = (int2)clamp(floor(texCoord * size), 0.0f, size - 1.0f);
#if D3D_VERSION == 9
			lit = min(p.z, 1.0f) <= SAMPLE_TEXEL_CENTRE(ShadowMapSampler, texel, ShadowMapSize);
#else
			lit = min(p.z, 1.0f) <= ShadowMapSampler.Texture.Load(int3(texel, 0));
#endif
		}
		integral += lit ? transmittance * segmentIntegral : 0.0f;
		transmittance *= segmentTransmittance;
	}
	OutScatteringIntegral = integral;
}

// The product of the light's irradiance and the medium's phase function
// times albedo, per channel.
void ComputeSingleScatteringFactors(out float3 OutPhaseTimesAlbedoTimesIrradiance, float3 DirectionalLightIrradiance, float3 PhaseTimesAlbedo)
{
	OutPhaseTimesAlbedoTimesIrradiance = DirectionalLightIrradiance * PhaseTimesAlbedo;
}

// The radiance scattered towards the camera: the scattering coefficient
// (the albedo, which the factors hold, times sigma) times the phase
// function and the irradiance times the transmittance integral. A medium
// with sigma 0 scatters nothing.
void ComputeSingleScatteringRadiance(out float3 OutScatteringRadiance, float3 PhaseTimesAlbedoTimesIrradiance, float ScatteringIntegral, float ExtinctionCoefficient)
{
	OutScatteringRadiance = PhaseTimesAlbedoTimesIrradiance * (ExtinctionCoefficient * ScatteringIntegral);
}

// The colour added onto the frame; alpha 0 leaves the frame's alpha as it
// is under additive blending.
void ComputeScatteringColor(out float4 OutScatteringColor, float3 ScatteringRadiance)
{
	OutScatteringColor = float4(ScatteringRadiance, 0.0f);
}

// ---------------------------------------------------------------------------
// Prefix-sum dispatch
// ---------------------------------------------------------------------------

// One thread per row of the prefiltered map: (1, H / n, 1) groups for the
// height H and the group size (1, n, 1), rounded down; a group size of 0
// gives no groups.
void GetPrefixSumThreadGroupCount(out uint3 nOutThreadGroup, uint3 ThreadGroupSize, float4 TextureSize)
{
	const uint rows = TruncateSizeToUInt32(TextureSize.y);
	const uint rowSize = ThreadGroupSize.y;
	nOutThreadGroup = uint3(1u, (rowSize == 0u) ? 0u : rows / max(rowSize, 1u), 1u);
}

// ---------------------------------------------------------------------------
// Prefiltered-map coordinates
// ---------------------------------------------------------------------------

#include "ScatteringPrefixSums.fxh"

// The ray end in a prefiltered map of a rectified shadow map: its
// shadow-map texture coordinate and depth.
void ComputePrefilteredSingleScatteringCoordinatesLinearRectification(out float2 OutRayEndTexCoord, out float OutRayDepth, float4x4 ShadowMapWorldToProjectionSpace, float3 WorldSpaceViewRayEnd)
{
	const float3 coordinates = ComputeLinearRectificationMapCoordinates(WorldSpaceViewRayEnd, ShadowMapWorldToProjectionSpace);
	OutRayEndTexCoord = coordinates.xy;
	OutRayDepth = coordinates.z;
}

// The ray end in a prefiltered map of polar rectification space: its
// normalised distance from the light's axis through the camera and its
// azimuth, and its depth variable, the normalised inclination.
void ComputePrefilteredSingleScatteringCoordinatesNonLinearRectification(out float2 OutRayEndTexCoord, out float OutRayDepth, float3 WorldSpaceViewRayEnd, float4x4 WorldToRectificationSpace, float2 DistanceMinMax, float2 InclinationMinMax, float2 AzimuthMinMax)
{
	const float3 rectifiedSpacePosition = mul(float4(WorldSpaceViewRayEnd, 1.0f), WorldToRectificationSpace).xyz;
	const float3 coordinates = ComputeNonLinearRectificationMapCoordinates(rectifiedSpacePosition, DistanceMinMax, InclinationMinMax, AzimuthMinMax);
	OutRayEndTexCoord = coordinates.xy;
	OutRayDepth = coordinates.z;
}

// ---------------------------------------------------------------------------
// Transmittance-weighted prefix sums: Fourier terms and linear rectification
// ---------------------------------------------------------------------------

#include "ShadowMomentEncoding.fxh"

// Row ThreadID.y of a non-linear map: for each texel the light ray at its
// distance and azimuth, its occluder from one look-up in the depth map,
// and Fourier terms FourierCoefficientOrder and the next of the occluder's
// depth variable, encoded as the convolution shadow map encodes depths;
// each texel stores their transmittance-weighted mean from the row's start.
void ApplyTransmittanceWeightedPrefixSumNonLinearRectificationCSM(inout RWTexture2D<float4> OutFilteredShadowMap0, SSamplerTexturePair2D_float ShadowMapSampler0, uint3 ThreadID, float ExtinctionCoefficient, float4x4 RectificationToShadowMapProjectionSpace, float2 DistanceMinMax, float2 InclinationMinMax, float2 AzimuthMinMax, float FourierCoefficientOrder)
{
	uint width, height;
	OutFilteredShadowMap0.GetDimensions(width, height);
	if (ThreadID.y < height)
	{
		const float2 size = float2((float)width, (float)height);
		float4 weightedSum = 0.0f;
		float weightSum = 0.0f;
		float start = GetNonLinearRectificationReferenceDistance(0.0f, DistanceMinMax, InclinationMinMax);
		[loop] for (uint x = 0; x < width; ++x)
		{
			const float2 polar = GetNonLinearRectificationTexelPolar((float)x, (float)ThreadID.y, size, DistanceMinMax, AzimuthMinMax);
			float2 shadowMapTexCoord;
			float4 origin, direction;
			GetNonLinearRectificationLightRay(shadowMapTexCoord, origin, direction, polar, RectificationToShadowMapProjectionSpace);
			const float depth = ShadowMapSampler0.Texture.SampleLevel(ShadowMapSampler0.Sampler, shadowMapTexCoord, 0.0f);
			const float occluder = GetNonLinearRectificationOccluderDepth(depth, polar.x, origin, direction, InclinationMinMax);
			const float4 value = ComputeShadowFourierTerms(occluder, FourierCoefficientOrder);
			const float end = GetNonLinearRectificationReferenceDistance(((float)x + 1.0f) / size.x, DistanceMinMax, InclinationMinMax);
			const float weight = ComputeScatteringPrefixSumWeight(start, end, ExtinctionCoefficient);
			start = end;
			weightedSum += weight * value;
			weightSum += weight;
			OutFilteredShadowMap0[uint2(x, ThreadID.y)] = GetScatteringPrefixSumMean(weightedSum, weightSum, value);
		}
	}
}

// Row ThreadID.y of a rectified shadow map's four channels (Fourier terms
// or moments, each in [0, 1]): each texel stores their transmittance-
// weighted mean from the row's start, linear in every channel.
void ApplyTransmittanceWeightedPrefixSumLinearRectification(inout RWTexture2D<float4> OutFilteredShadowMap0, SSamplerTexturePair2D ShadowMapSampler0, uint3 ThreadID, float ExtinctionCoefficient, float4x4 ShadowMapProjectionToWorldSpace, float3 WorldSpaceCameraPosition)
{
	uint width, height;
	OutFilteredShadowMap0.GetDimensions(width, height);
	if (ThreadID.y < height)
	{
		const float v = ((float)ThreadID.y + 0.5f) / (float)height;
		float4 weightedSum = 0.0f;
		float weightSum = 0.0f;
		float start = GetLinearRectificationReferenceDistance(float2(0.0f, v), ShadowMapProjectionToWorldSpace, WorldSpaceCameraPosition);
		[loop] for (uint x = 0; x < width; ++x)
		{
			const float4 value = ShadowMapSampler0.Texture.Load(int3((int)x, (int)ThreadID.y, 0));
			const float end = GetLinearRectificationReferenceDistance(float2(((float)x + 1.0f) / (float)width, v), ShadowMapProjectionToWorldSpace, WorldSpaceCameraPosition);
			const float weight = ComputeScatteringPrefixSumWeight(start, end, ExtinctionCoefficient);
			start = end;
			weightedSum += weight * value;
			weightSum += weight;
			OutFilteredShadowMap0[uint2(x, ThreadID.y)] = GetScatteringPrefixSumMean(weightedSum, weightSum, value);
		}
	}
}

// ---------------------------------------------------------------------------
// Transmittance-weighted prefix sums of moments
// ---------------------------------------------------------------------------

#include "ScatteringMoments.fxh"

// One thread a row (ThreadID.y; rows past the map are left alone) walks the
// row from U = 0 and writes, at every texel, the transmittance-weighted
// mean so far of the moments of the occluder's depth variable: four
// moments in one map ({4}) or six in two ({2, 4}, {3, 3}); the channels of
// each layout are in ScatteringMoments.fxh. The running sums stay in
// registers; the maps are only written.
// Non-linear rectification reads the occluder of each texel's light ray
// from the shadow map, as its depth (a depth map) or as the two depths that
// represent a filtered four-moment texel, and takes its inclination as the
// depth variable. Linear rectification walks the shadow map's own rows,
// whose depth is the depth variable.

void ApplyTransmittanceWeightedPrefixSumNonLinearRectificationMSM4(inout RWTexture2D<float4> OutFilteredShadowMap0, SSamplerTexturePair2D_float ShadowMapSampler0, uint3 ThreadID, float ExtinctionCoefficient, float4x4 RectificationToShadowMapProjectionSpace, float2 DistanceMinMax, float2 InclinationMinMax, float2 AzimuthMinMax)
{
	uint width, height;
	OutFilteredShadowMap0.GetDimensions(width, height);
	const uint row = ThreadID.y;
	SScatteringMomentRow r = BeginNonLinearMomentRow(row, float2((float)width, (float)height), ExtinctionCoefficient, RectificationToShadowMapProjectionSpace, DistanceMinMax, InclinationMinMax, AzimuthMinMax);
	float4 sum = 0.0f;
	float weightSum = 0.0f;
	// Four texels a step: their depth look-ups first, so that the reads
	// overlap, then their moments, then the running sums in column order;
	// then the last texels of a width that is not a multiple of four one at
	// a time.
	uint column = 0;
	for (; row < height && column + 4 <= width; column += 4)
	{
		const SScatteringMomentRow r1 = GetNextNonLinearMomentRow(r);
		const SScatteringMomentRow r2 = GetNextNonLinearMomentRow(r1);
		const SScatteringMomentRow r3 = GetNextNonLinearMomentRow(r2);
		const float4 depths = float4(
			ShadowMapSampler0.Texture.SampleLevel(ShadowMapSampler0.Sampler, r.shadowMapTexCoord, 0.0f),
			ShadowMapSampler0.Texture.SampleLevel(ShadowMapSampler0.Sampler, r1.shadowMapTexCoord, 0.0f),
			ShadowMapSampler0.Texture.SampleLevel(ShadowMapSampler0.Sampler, r2.shadowMapTexCoord, 0.0f),
			ShadowMapSampler0.Texture.SampleLevel(ShadowMapSampler0.Sampler, r3.shadowMapTexCoord, 0.0f));
		const float4 value0 = GetScatteringMoments4(GetNonLinearMomentRowOccluder(r, depths.x, InclinationMinMax));
		const float4 value1 = GetScatteringMoments4(GetNonLinearMomentRowOccluder(r1, depths.y, InclinationMinMax));
		const float4 value2 = GetScatteringMoments4(GetNonLinearMomentRowOccluder(r2, depths.z, InclinationMinMax));
		const float4 value3 = GetScatteringMoments4(GetNonLinearMomentRowOccluder(r3, depths.w, InclinationMinMax));
		OutFilteredShadowMap0[uint2(column, row)] = AddScatteringPrefixSumTexel(sum, weightSum, r.weight, value0);
		OutFilteredShadowMap0[uint2(column + 1, row)] = AddScatteringPrefixSumTexel(sum, weightSum, r1.weight, value1);
		OutFilteredShadowMap0[uint2(column + 2, row)] = AddScatteringPrefixSumTexel(sum, weightSum, r2.weight, value2);
		OutFilteredShadowMap0[uint2(column + 3, row)] = AddScatteringPrefixSumTexel(sum, weightSum, r3.weight, value3);
		r = GetNextNonLinearMomentRow(r3);
	}
	for (; row < height && column < width; ++column)
	{
		const float4 value = GetScatteringMoments4(GetNonLinearMomentRowOccluder(r, ShadowMapSampler0.Texture.SampleLevel(ShadowMapSampler0.Sampler, r.shadowMapTexCoord, 0.0f), InclinationMinMax));
		OutFilteredShadowMap0[uint2(column, row)] = AddScatteringPrefixSumTexel(sum, weightSum, r.weight, value);
		AdvanceNonLinearMomentRow(r);
	}
}

void ApplyTransmittanceWeightedPrefixSumNonLinearRectificationMSM2_4(inout RWTexture2D<float2> OutFilteredShadowMap0, inout RWTexture2D<float4> OutFilteredShadowMap1, SSamplerTexturePair2D_float ShadowMapSampler0, uint3 ThreadID, float ExtinctionCoefficient, float4x4 RectificationToShadowMapProjectionSpace, float2 DistanceMinMax, float2 InclinationMinMax, float2 AzimuthMinMax)
{
	uint width, height;
	OutFilteredShadowMap0.GetDimensions(width, height);
	const uint row = ThreadID.y;
	SScatteringMomentRow r = BeginNonLinearMomentRow(row, float2((float)width, (float)height), ExtinctionCoefficient, RectificationToShadowMapProjectionSpace, DistanceMinMax, InclinationMinMax, AzimuthMinMax);
	float4 lowSum = 0.0f;
	float4 highSum = 0.0f;
	float weightSum = 0.0f;
	for (uint column = 0; row < height && column < width; ++column)
	{
		float2 low;
		float4 high;
		GetScatteringMoments2_4(GetNonLinearMomentRowOccluder(r, ShadowMapSampler0.Texture.SampleLevel(ShadowMapSampler0.Sampler, r.shadowMapTexCoord, 0.0f), InclinationMinMax), low, high);
		weightSum += r.weight;
		const float4 lowValue = float4(low, 0.0f, 0.0f);
		const float4 highValue = high;
		lowSum += r.weight * lowValue;
		highSum += r.weight * highValue;
		OutFilteredShadowMap0[uint2(column, row)] = GetScatteringPrefixSumMean(lowSum, weightSum, lowValue).xy;
		OutFilteredShadowMap1[uint2(column, row)] = GetScatteringPrefixSumMean(highSum, weightSum, highValue);
		AdvanceNonLinearMomentRow(r);
	}
}

void ApplyTransmittanceWeightedPrefixSumNonLinearRectificationMSM3_3(inout RWTexture2D<float3> OutFilteredShadowMap0, inout RWTexture2D<float3> OutFilteredShadowMap1, SSamplerTexturePair2D_float ShadowMapSampler0, uint3 ThreadID, float ExtinctionCoefficient, float4x4 RectificationToShadowMapProjectionSpace, float2 DistanceMinMax, float2 InclinationMinMax, float2 AzimuthMinMax)
{
	uint width, height;
	OutFilteredShadowMap0.GetDimensions(width, height);
	const uint row = ThreadID.y;
	SScatteringMomentRow r = BeginNonLinearMomentRow(row, float2((float)width, (float)height), ExtinctionCoefficient, RectificationToShadowMapProjectionSpace, DistanceMinMax, InclinationMinMax, AzimuthMinMax);
	float4 lowSum = 0.0f;
	float4 highSum = 0.0f;
	float weightSum = 0.0f;
	for (uint column = 0; row < height && column < width; ++column)
	{
		float3 low;
		float3 high;
		GetScatteringMoments3_3(GetNonLinearMomentRowOccluder(r, ShadowMapSampler0.Texture.SampleLevel(ShadowMapSampler0.Sampler, r.shadowMapTexCoord, 0.0f), InclinationMinMax), low, high);
		weightSum += r.weight;
		const float4 lowValue = float4(low, 0.0f);
		const float4 highValue = float4(high, 0.0f);
		lowSum += r.weight * lowValue;
		highSum += r.weight * highValue;
		OutFilteredShadowMap0[uint2(column, row)] = GetScatteringPrefixSumMean(lowSum, weightSum, lowValue).xyz;
		OutFilteredShadowMap1[uint2(column, row)] = GetScatteringPrefixSumMean(highSum, weightSum, highValue).xyz;
		AdvanceNonLinearMomentRow(r);
	}
}

void ApplyTransmittanceWeightedPrefixSumFilteredNonLinearRectificationMSM4(inout RWTexture2D<float4> OutFilteredShadowMap0, SSamplerTexturePair2D ShadowMapSampler0, uint3 ThreadID, float ExtinctionCoefficient, float4x4 RectificationToShadowMapProjectionSpace, float2 DistanceMinMax, float2 InclinationMinMax, float2 AzimuthMinMax)
{
	uint width, height;
	OutFilteredShadowMap0.GetDimensions(width, height);
	const uint row = ThreadID.y;
	SScatteringMomentRow r = BeginNonLinearMomentRow(row, float2((float)width, (float)height), ExtinctionCoefficient, RectificationToShadowMapProjectionSpace, DistanceMinMax, InclinationMinMax, AzimuthMinMax);
	float4 sum = 0.0f;
	float weightSum = 0.0f;
	for (uint column = 0; row < height && column < width; ++column)
	{
		float2 depths, weights;
		GetNonLinearMomentRowFilteredOccluders(depths, weights, r, ShadowMapSampler0.Texture.SampleLevel(ShadowMapSampler0.Sampler, r.shadowMapTexCoord, 0.0f), InclinationMinMax);
		const float4 value = weights.x * GetScatteringMoments4(depths.x) + weights.y * GetScatteringMoments4(depths.y);
		weightSum += r.weight;
		sum += r.weight * value;
		OutFilteredShadowMap0[uint2(column, row)] = GetScatteringPrefixSumMean(sum, weightSum, value);
		AdvanceNonLinearMomentRow(r);
	}
}

void ApplyTransmittanceWeightedPrefixSumFilteredNonLinearRectificationMSM2_4(inout RWTexture2D<float2> OutFilteredShadowMap0, inout RWTexture2D<float4> OutFilteredShadowMap1, SSamplerTexturePair2D ShadowMapSampler0, uint3 ThreadID, float ExtinctionCoefficient, float4x4 RectificationToShadowMapProjectionSpace, float2 DistanceMinMax, float2 InclinationMinMax, float2 AzimuthMinMax)
{
	uint width, height;
	OutFilteredShadowMap0.GetDimensions(width, height);
	const uint row = ThreadID.y;
	SScatteringMomentRow r = BeginNonLinearMomentRow(row, float2((float)width, (float)height), ExtinctionCoefficient, RectificationToShadowMapProjectionSpace, DistanceMinMax, InclinationMinMax, AzimuthMinMax);
	float4 lowSum = 0.0f;
	float4 highSum = 0.0f;
	float weightSum = 0.0f;
	for (uint column = 0; row < height && column < width; ++column)
	{
		float2 depths, weights;
		GetNonLinearMomentRowFilteredOccluders(depths, weights, r, ShadowMapSampler0.Texture.SampleLevel(ShadowMapSampler0.Sampler, r.shadowMapTexCoord, 0.0f), InclinationMinMax);
		float2 low, nextLow;
		float4 high, nextHigh;
		GetScatteringMoments2_4(depths.x, low, high);
		GetScatteringMoments2_4(depths.y, nextLow, nextHigh);
		low = weights.x * low + weights.y * nextLow;
		high = weights.x * high + weights.y * nextHigh;
		weightSum += r.weight;
		const float4 lowValue = float4(low, 0.0f, 0.0f);
		const float4 highValue = high;
		lowSum += r.weight * lowValue;
		highSum += r.weight * highValue;
		OutFilteredShadowMap0[uint2(column, row)] = GetScatteringPrefixSumMean(lowSum, weightSum, lowValue).xy;
		OutFilteredShadowMap1[uint2(column, row)] = GetScatteringPrefixSumMean(highSum, weightSum, highValue);
		AdvanceNonLinearMomentRow(r);
	}
}

void ApplyTransmittanceWeightedPrefixSumFilteredNonLinearRectificationMSM3_3(inout RWTexture2D<float3> OutFilteredShadowMap0, inout RWTexture2D<float3> OutFilteredShadowMap1, SSamplerTexturePair2D ShadowMapSampler0, uint3 ThreadID, float ExtinctionCoefficient, float4x4 RectificationToShadowMapProjectionSpace, float2 DistanceMinMax, float2 InclinationMinMax, float2 AzimuthMinMax)
{
	uint width, height;
	OutFilteredShadowMap0.GetDimensions(width, height);
	const uint row = ThreadID.y;
	SScatteringMomentRow r = BeginNonLinearMomentRow(row, float2((float)width, (float)height), ExtinctionCoefficient, RectificationToShadowMapProjectionSpace, DistanceMinMax, InclinationMinMax, AzimuthMinMax);
	float4 lowSum = 0.0f;
	float4 highSum = 0.0f;
	float weightSum = 0.0f;
	for (uint column = 0; row < height && column < width; ++column)
	{
		float2 depths, weights;
		GetNonLinearMomentRowFilteredOccluders(depths, weights, r, ShadowMapSampler0.Texture.SampleLevel(ShadowMapSampler0.Sampler, r.shadowMapTexCoord, 0.0f), InclinationMinMax);
		float3 low, nextLow;
		float3 high, nextHigh;
		GetScatteringMoments3_3(depths.x, low, high);
		GetScatteringMoments3_3(depths.y, nextLow, nextHigh);
		low = weights.x * low + weights.y * nextLow;
		high = weights.x * high + weights.y * nextHigh;
		weightSum += r.weight;
		const float4 lowValue = float4(low, 0.0f);
		const float4 highValue = float4(high, 0.0f);
		lowSum += r.weight * lowValue;
		highSum += r.weight * highValue;
		OutFilteredShadowMap0[uint2(column, row)] = GetScatteringPrefixSumMean(lowSum, weightSum, lowValue).xyz;
		OutFilteredShadowMap1[uint2(column, row)] = GetScatteringPrefixSumMean(highSum, weightSum, highValue).xyz;
		AdvanceNonLinearMomentRow(r);
	}
}

void ApplyTransmittanceWeightedPrefixSumFilteredNonLinearRectificationSplitMSM4(inout RWTexture2D<float4> OutFilteredShadowMap0, SSamplerTexturePair2D_float2 ShadowMapSampler0, SSamplerTexturePair2D_float2 ShadowMapSampler1, uint3 ThreadID, float ExtinctionCoefficient, float4x4 RectificationToShadowMapProjectionSpace, float2 DistanceMinMax, float2 InclinationMinMax, float2 AzimuthMinMax)
{
	uint width, height;
	OutFilteredShadowMap0.GetDimensions(width, height);
	const uint row = ThreadID.y;
	SScatteringMomentRow r = BeginNonLinearMomentRow(row, float2((float)width, (float)height), ExtinctionCoefficient, RectificationToShadowMapProjectionSpace, DistanceMinMax, InclinationMinMax, AzimuthMinMax);
	float4 sum = 0.0f;
	float weightSum = 0.0f;
	for (uint column = 0; row < height && column < width; ++column)
	{
		float2 depths, weights;
		GetNonLinearMomentRowFilteredOccluders(depths, weights, r, float4(ShadowMapSampler0.Texture.SampleLevel(ShadowMapSampler0.Sampler, r.shadowMapTexCoord, 0.0f), ShadowMapSampler1.Texture.SampleLevel(ShadowMapSampler1.Sampler, r.shadowMapTexCoord, 0.0f)), InclinationMinMax);
		const float4 value = weights.x * GetScatteringMoments4(depths.x) + weights.y * GetScatteringMoments4(depths.y);
		weightSum += r.weight;
		sum += r.weight * value;
		OutFilteredShadowMap0[uint2(column, row)] = GetScatteringPrefixSumMean(sum, weightSum, value);
		AdvanceNonLinearMomentRow(r);
	}
}

void ApplyTransmittanceWeightedPrefixSumFilteredNonLinearRectificationSplitMSM2_4(inout RWTexture2D<float2> OutFilteredShadowMap0, inout RWTexture2D<float4> OutFilteredShadowMap1, SSamplerTexturePair2D_float2 ShadowMapSampler0, SSamplerTexturePair2D_float2 ShadowMapSampler1, uint3 ThreadID, float ExtinctionCoefficient, float4x4 RectificationToShadowMapProjectionSpace, float2 DistanceMinMax, float2 InclinationMinMax, float2 AzimuthMinMax)
{
	uint width, height;
	OutFilteredShadowMap0.GetDimensions(width, height);
	const uint row = ThreadID.y;
	SScatteringMomentRow r = BeginNonLinearMomentRow(row, float2((float)width, (float)height), ExtinctionCoefficient, RectificationToShadowMapProjectionSpace, DistanceMinMax, InclinationMinMax, AzimuthMinMax);
	float4 lowSum = 0.0f;
	float4 highSum = 0.0f;
	float weightSum = 0.0f;
	for (uint column = 0; row < height && column < width; ++column)
	{
		float2 depths, weights;
		GetNonLinearMomentRowFilteredOccluders(depths, weights, r, float4(ShadowMapSampler0.Texture.SampleLevel(ShadowMapSampler0.Sampler, r.shadowMapTexCoord, 0.0f), ShadowMapSampler1.Texture.SampleLevel(ShadowMapSampler1.Sampler, r.shadowMapTexCoord, 0.0f)), InclinationMinMax);
		float2 low, nextLow;
		float4 high, nextHigh;
		GetScatteringMoments2_4(depths.x, low, high);
		GetScatteringMoments2_4(depths.y, nextLow, nextHigh);
		low = weights.x * low + weights.y * nextLow;
		high = weights.x * high + weights.y * nextHigh;
		weightSum += r.weight;
		const float4 lowValue = float4(low, 0.0f, 0.0f);
		const float4 highValue = high;
		lowSum += r.weight * lowValue;
		highSum += r.weight * highValue;
		OutFilteredShadowMap0[uint2(column, row)] = GetScatteringPrefixSumMean(lowSum, weightSum, lowValue).xy;
		OutFilteredShadowMap1[uint2(column, row)] = GetScatteringPrefixSumMean(highSum, weightSum, highValue);
		AdvanceNonLinearMomentRow(r);
	}
}

void ApplyTransmittanceWeightedPrefixSumFilteredNonLinearRectificationSplitMSM3_3(inout RWTexture2D<float3> OutFilteredShadowMap0, inout RWTexture2D<float3> OutFilteredShadowMap1, SSamplerTexturePair2D_float2 ShadowMapSampler0, SSamplerTexturePair2D_float2 ShadowMapSampler1, uint3 ThreadID, float ExtinctionCoefficient, float4x4 RectificationToShadowMapProjectionSpace, float2 DistanceMinMax, float2 InclinationMinMax, float2 AzimuthMinMax)
{
	uint width, height;
	OutFilteredShadowMap0.GetDimensions(width, height);
	const uint row = ThreadID.y;
	SScatteringMomentRow r = BeginNonLinearMomentRow(row, float2((float)width, (float)height), ExtinctionCoefficient, RectificationToShadowMapProjectionSpace, DistanceMinMax, InclinationMinMax, AzimuthMinMax);
	float4 lowSum = 0.0f;
	float4 highSum = 0.0f;
	float weightSum = 0.0f;
	for (uint column = 0; row < height && column < width; ++column)
	{
		float2 depths, weights;
		GetNonLinearMomentRowFilteredOccluders(depths, weights, r, float4(ShadowMapSampler0.Texture.SampleLevel(ShadowMapSampler0.Sampler, r.shadowMapTexCoord, 0.0f), ShadowMapSampler1.Texture.SampleLevel(ShadowMapSampler1.Sampler, r.shadowMapTexCoord, 0.0f)), InclinationMinMax);
		float3 low, nextLow;
		float3 high, nextHigh;
		GetScatteringMoments3_3(depths.x, low, high);
		GetScatteringMoments3_3(depths.y, nextLow, nextHigh);
		low = weights.x * low + weights.y * nextLow;
		high = weights.x * high + weights.y * nextHigh;
		weightSum += r.weight;
		const float4 lowValue = float4(low, 0.0f);
		const float4 highValue = float4(high, 0.0f);
		lowSum += r.weight * lowValue;
		highSum += r.weight * highValue;
		OutFilteredShadowMap0[uint2(column, row)] = GetScatteringPrefixSumMean(lowSum, weightSum, lowValue).xyz;
		OutFilteredShadowMap1[uint2(column, row)] = GetScatteringPrefixSumMean(highSum, weightSum, highValue).xyz;
		AdvanceNonLinearMomentRow(r);
	}
}

void ApplyTransmittanceWeightedPrefixSumLinearRectificationMSM2_4(inout RWTexture2D<float2> OutFilteredShadowMap0, inout RWTexture2D<float4> OutFilteredShadowMap1, SSamplerTexturePair2D_float ShadowMapSampler0, uint3 ThreadID, float ExtinctionCoefficient, float4x4 ShadowMapProjectionToWorldSpace, float3 WorldSpaceCameraPosition)
{
	uint width, height;
	OutFilteredShadowMap0.GetDimensions(width, height);
	const uint row = ThreadID.y;
	SScatteringMomentRow r = BeginLinearMomentRow(row, float2((float)width, (float)height), ExtinctionCoefficient, ShadowMapProjectionToWorldSpace, WorldSpaceCameraPosition);
	float4 lowSum = 0.0f;
	float4 highSum = 0.0f;
	float weightSum = 0.0f;
	for (uint column = 0; row < height && column < width; ++column)
	{
		float2 low;
		float4 high;
		GetScatteringMoments2_4(ShadowMapSampler0.Texture.SampleLevel(ShadowMapSampler0.Sampler, r.shadowMapTexCoord, 0.0f), low, high);
		weightSum += r.weight;
		const float4 lowValue = float4(low, 0.0f, 0.0f);
		const float4 highValue = high;
		lowSum += r.weight * lowValue;
		highSum += r.weight * highValue;
		OutFilteredShadowMap0[uint2(column, row)] = GetScatteringPrefixSumMean(lowSum, weightSum, lowValue).xy;
		OutFilteredShadowMap1[uint2(column, row)] = GetScatteringPrefixSumMean(highSum, weightSum, highValue);
		AdvanceLinearMomentRow(r, column + 1);
	}
}

void ApplyTransmittanceWeightedPrefixSumLinearRectificationMSM3_3(inout RWTexture2D<float3> OutFilteredShadowMap0, inout RWTexture2D<float3> OutFilteredShadowMap1, SSamplerTexturePair2D_float ShadowMapSampler0, uint3 ThreadID, float ExtinctionCoefficient, float4x4 ShadowMapProjectionToWorldSpace, float3 WorldSpaceCameraPosition)
{
	uint width, height;
	OutFilteredShadowMap0.GetDimensions(width, height);
	const uint row = ThreadID.y;
	SScatteringMomentRow r = BeginLinearMomentRow(row, float2((float)width, (float)height), ExtinctionCoefficient, ShadowMapProjectionToWorldSpace, WorldSpaceCameraPosition);
	float4 lowSum = 0.0f;
	float4 highSum = 0.0f;
	float weightSum = 0.0f;
	for (uint column = 0; row < height && column < width; ++column)
	{
		float3 low;
		float3 high;
		GetScatteringMoments3_3(ShadowMapSampler0.Texture.SampleLevel(ShadowMapSampler0.Sampler, r.shadowMapTexCoord, 0.0f), low, high);
		weightSum += r.weight;
		const float4 lowValue = float4(low, 0.0f);
		const float4 highValue = float4(high, 0.0f);
		lowSum += r.weight * lowValue;
		highSum += r.weight * highValue;
		OutFilteredShadowMap0[uint2(column, row)] = GetScatteringPrefixSumMean(lowSum, weightSum, lowValue).xyz;
		OutFilteredShadowMap1[uint2(column, row)] = GetScatteringPrefixSumMean(highSum, weightSum, highValue).xyz;
		AdvanceLinearMomentRow(r, column + 1);
	}
}

void ApplyTransmittanceWeightedPrefixSumLinearRectificationSplitMSM4(inout RWTexture2D<float4> OutFilteredShadowMap0, SSamplerTexturePair2D_float2 ShadowMapSampler0, SSamplerTexturePair2D_float2 ShadowMapSampler1, uint3 ThreadID, float ExtinctionCoefficient, float4x4 ShadowMapProjectionToWorldSpace, float3 WorldSpaceCameraPosition)
{
	uint width, height;
	OutFilteredShadowMap0.GetDimensions(width, height);
	const uint row = ThreadID.y;
	SScatteringMomentRow r = BeginLinearMomentRow(row, float2((float)width, (float)height), ExtinctionCoefficient, ShadowMapProjectionToWorldSpace, WorldSpaceCameraPosition);
	float4 sum = 0.0f;
	float weightSum = 0.0f;
	for (uint column = 0; row < height && column < width; ++column)
	{
		const float4 value = float4(ShadowMapSampler0.Texture.SampleLevel(ShadowMapSampler0.Sampler, r.shadowMapTexCoord, 0.0f), ShadowMapSampler1.Texture.SampleLevel(ShadowMapSampler1.Sampler, r.shadowMapTexCoord, 0.0f));
		weightSum += r.weight;
		sum += r.weight * value;
		OutFilteredShadowMap0[uint2(column, row)] = GetScatteringPrefixSumMean(sum, weightSum, value);
		AdvanceLinearMomentRow(r, column + 1);
	}
}

// ---------------------------------------------------------------------------
// Prefiltered single scattering: convolution
// ---------------------------------------------------------------------------

#include "ShadowIntensityHelpers.fxh"

// The shadowed integral of the view ray from n Fourier terms: the maps'
// means at the ray end are the means of the terms along the ray, and the
// convolution series, linear in the terms, turns them into the mean
// shadow intensity at the ray's depth variable; the lit fraction, one
// minus it, scales the ray's unoccluded integral.
void ComputePrefilteredSingleScatteringConvolution8(out float OutScatteringIntegral, float2 RayEndTexCoord, float RayDepth, SSamplerTexturePair2D ShadowMapSampler0, SSamplerTexturePair2D ShadowMapSampler1, SSamplerTexturePair2D ShadowMapSampler2, SSamplerTexturePair2D ShadowMapSampler3, float ExtinctionCoefficient, float ViewRayLength)
{
	uint width, height;
	ShadowMapSampler0.Texture.GetDimensions(width, height);
	const float2 texCoord = GetScatteringPrefixSumTexCoord(RayEndTexCoord, (float)width);
	float4 means[4];
	means[0] = ShadowMapSampler0.Texture.SampleLevel(ShadowMapSampler0.Sampler, texCoord, 0.0f);
	means[1] = ShadowMapSampler1.Texture.SampleLevel(ShadowMapSampler1.Sampler, texCoord, 0.0f);
	means[2] = ShadowMapSampler2.Texture.SampleLevel(ShadowMapSampler2.Sampler, texCoord, 0.0f);
	means[3] = ShadowMapSampler3.Texture.SampleLevel(ShadowMapSampler3.Sampler, texCoord, 0.0f);
	float intensity = 0.5f;
	[unroll] for (int i = 0; i < 4; ++i)
		intensity += ConvolutionTerm(2 * i + 1, 8, means[i].xy, RayDepth) + ConvolutionTerm(2 * i + 2, 8, means[i].zw, RayDepth);
	OutScatteringIntegral = ScaleScatteringRayIntegral(1.0f - intensity, ExtinctionCoefficient, ViewRayLength);
}
void ComputePrefilteredSingleScatteringConvolution16(out float OutScatteringIntegral, float2 RayEndTexCoord, float RayDepth, SSamplerTexturePair2D ShadowMapSampler0, SSamplerTexturePair2D ShadowMapSampler1, SSamplerTexturePair2D ShadowMapSampler2, SSamplerTexturePair2D ShadowMapSampler3, SSamplerTexturePair2D ShadowMapSampler4, SSamplerTexturePair2D ShadowMapSampler5, SSamplerTexturePair2D ShadowMapSampler6, SSamplerTexturePair2D ShadowMapSampler7, float ExtinctionCoefficient, float ViewRayLength)
{
	uint width, height;
	ShadowMapSampler0.Texture.GetDimensions(width, height);
	const float2 texCoord = GetScatteringPrefixSumTexCoord(RayEndTexCoord, (float)width);
	float4 means[8];
	means[0] = ShadowMapSampler0.Texture.SampleLevel(ShadowMapSampler0.Sampler, texCoord, 0.0f);
	means[1] = ShadowMapSampler1.Texture.SampleLevel(ShadowMapSampler1.Sampler, texCoord, 0.0f);
	means[2] = ShadowMapSampler2.Texture.SampleLevel(ShadowMapSampler2.Sampler, texCoord, 0.0f);
	means[3] = ShadowMapSampler3.Texture.SampleLevel(ShadowMapSampler3.Sampler, texCoord, 0.0f);
	means[4] = ShadowMapSampler4.Texture.SampleLevel(ShadowMapSampler4.Sampler, texCoord, 0.0f);
	means[5] = ShadowMapSampler5.Texture.SampleLevel(ShadowMapSampler5.Sampler, texCoord, 0.0f);
	means[6] = ShadowMapSampler6.Texture.SampleLevel(ShadowMapSampler6.Sampler, texCoord, 0.0f);
	means[7] = ShadowMapSampler7.Texture.SampleLevel(ShadowMapSampler7.Sampler, texCoord, 0.0f);
	float intensity = 0.5f;
	[unroll] for (int i = 0; i < 8; ++i)
		intensity += ConvolutionTerm(2 * i + 1, 16, means[i].xy, RayDepth) + ConvolutionTerm(2 * i + 2, 16, means[i].zw, RayDepth);
	OutScatteringIntegral = ScaleScatteringRayIntegral(1.0f - intensity, ExtinctionCoefficient, ViewRayLength);
}

// ---------------------------------------------------------------------------
// Prefiltered single scattering: moments
// ---------------------------------------------------------------------------

// The ray's lit fraction from the mean moments at its end, between the
// sharp bounds the moments allow (weighted by OverestimationWeight, biased
// by MomentBias), times its unoccluded integral. The shadow-map matrices
// are not needed: the coordinates of the ray end are given.

void ComputePrefilteredSingleScattering4Moments(out float OutScatteringIntegral, float2 RayEndTexCoord, float RayDepth, SSamplerTexturePair2D ShadowMapSampler0, float4x4 ShadowMapWorldToProjectionSpace, float4x4 ShadowMapProjectionToWorldSpace, float MomentBias, float OverestimationWeight, float ExtinctionCoefficient, float ViewRayLength)
{
	uint width, height, levels;
	ShadowMapSampler0.Texture.GetDimensions(0, width, height, levels);
	const float2 texCoord = GetScatteringPrefixSumTexCoord(RayEndTexCoord, (float)width);
	const float4 mean = ShadowMapSampler0.Texture.SampleLevel(ShadowMapSampler0.Sampler, texCoord, 0.0f);
	const float lit = GetLitFraction4Moments(GetMeanMoments4(mean), RayDepth, MomentBias, OverestimationWeight);
	OutScatteringIntegral = ScaleScatteringRayIntegral(lit, ExtinctionCoefficient, ViewRayLength);
}

void ComputePrefilteredSingleScattering2_4Moments(out float OutScatteringIntegral, float2 RayEndTexCoord, float RayDepth, SSamplerTexturePair2D_float2 ShadowMapSampler0, SSamplerTexturePair2D ShadowMapSampler1, float4x4 ShadowMapWorldToProjectionSpace, float4x4 ShadowMapProjectionToWorldSpace, float MomentBias, float OverestimationWeight, float ExtinctionCoefficient, float ViewRayLength)
{
	uint width, height, levels;
	ShadowMapSampler0.Texture.GetDimensions(0, width, height, levels);
	const float2 texCoord = GetScatteringPrefixSumTexCoord(RayEndTexCoord, (float)width);
	float3 p123, p456;
	GetMeanMoments2_4(ShadowMapSampler0.Texture.SampleLevel(ShadowMapSampler0.Sampler, texCoord, 0.0f), ShadowMapSampler1.Texture.SampleLevel(ShadowMapSampler1.Sampler, texCoord, 0.0f), p123, p456);
	const float lit = GetLitFraction6Moments(p123, p456, RayDepth, MomentBias, OverestimationWeight);
	OutScatteringIntegral = ScaleScatteringRayIntegral(lit, ExtinctionCoefficient, ViewRayLength);
}

void ComputePrefilteredSingleScattering3_3Moments(out float OutScatteringIntegral, float2 RayEndTexCoord, float RayDepth, SSamplerTexturePair2D_float3 ShadowMapSampler0, SSamplerTexturePair2D_float3 ShadowMapSampler1, float4x4 ShadowMapWorldToProjectionSpace, float4x4 ShadowMapProjectionToWorldSpace, float MomentBias, float OverestimationWeight, float ExtinctionCoefficient, float ViewRayLength)
{
	uint width, height, levels;
	ShadowMapSampler0.Texture.GetDimensions(0, width, height, levels);
	const float2 texCoord = GetScatteringPrefixSumTexCoord(RayEndTexCoord, (float)width);
	float3 p123, p456;
	GetMeanMoments3_3(ShadowMapSampler0.Texture.SampleLevel(ShadowMapSampler0.Sampler, texCoord, 0.0f), ShadowMapSampler1.Texture.SampleLevel(ShadowMapSampler1.Sampler, texCoord, 0.0f), p123, p456);
	const float lit = GetLitFraction6Moments(p123, p456, RayDepth, MomentBias, OverestimationWeight);
	OutScatteringIntegral = ScaleScatteringRayIntegral(lit, ExtinctionCoefficient, ViewRayLength);
}
