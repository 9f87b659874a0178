// ScatteringPrefixSums.fxh: what the transmittance-weighted prefix sums of
// the participating-media library share between the passes that write them
// and the integrals that read them: rectified-space polar coordinates, the
// map coordinates of a point, the transmittance weight of a texel and the
// running weighted mean that the maps store.
//
// A prefiltered map texel (U, V) holds, per channel, the transmittance-
// weighted mean along its row, from U = 0 to the texel's far edge, of a
// function f with values in [0, 1] (an encoded Fourier term or moment) of
// the occluder's depth variable: the prefix sum of weight * f over the
// prefix sum of the weights. Means of values in [0, 1] lie in [0, 1], so
// 8- and 16-bit maps hold them for any medium, sigma = 0 included. A point
// is lit when its depth variable is at most the occluder's.
//
// Non-linear rectification: rectification space has its origin at the
// scene camera and z towards the light. U is the distance sqrt(x^2 + y^2)
// from the z axis over DistanceMinMax, V the azimuth atan2(y, x) over
// AzimuthMinMax, and the depth variable 1/4 + 1/2 of the inclination
// acos(z / |p|) over InclinationMinMax, clamped to [0, 1]: the rays of the
// view lie in [1/4, 3/4], occluders up to half the range beyond it keep
// their order, and no ray is a whole period of a Fourier series away from
// an occluder. A view ray keeps its azimuth and inclination, so it runs
// along one row at one depth variable; a texel is the light ray at its
// distance and azimuth.
// Linear rectification: the map is the shadow map's own texel grid; U, V
// are shadow-map texture coordinates, the depth variable the shadow-map
// depth.
//
// Transmittance weight: the view rays of one row lie at different
// depths, so a texel cannot carry each ray's own distance. The weight of a
// texel is the integral of e^(-sigma t) dt over the span of the row's
// reference distance t across the texel: t is the distance from the camera
// of the point at the texel's U on a reference ray, the ray halfway
// through the inclination range (non-linear, t = r / sin of the middle
// inclination), or the point at shadow-map depth 1/2 (linear). The first
// texel's span reaches back to the camera (t = 0): the part of a ray in
// front of the map counts with the row's first light ray.
//
// Reading: an integral samples the means at the ray end (half a texel
// back, see GetScatteringPrefixSumTexCoord), reconstructs the ray's lit
// fraction from them and returns it, clamped to [0, 1], times the ray's
// unoccluded integral of e^(-sigma t) dt over [0, ViewRayLength]. Fully lit
// and fully shadowed rays are exact; in between, the texels are weighted
// by the reference ray's transmittance.
#ifndef __SCATTERING_PREFIX_SUMS_FXH__
#define __SCATTERING_PREFIX_SUMS_FXH__

#include "MathConstants.fxh"

static const float kScatteringTwoPi = 6.28318531f;
// The smallest sine of the reference ray's inclination: a range centred on
// the light's axis would otherwise put the reference ray's points at
// infinity.
static const float kScatteringMinimumReferenceSine = 0.05f;

// ---------------------------------------------------------------------------
// Coordinates

// (distance from the z axis, inclination from +z in [0, pi], azimuth in
// [0, 2 pi)) of a rectification-space point.
float3 ComputeRectifiedSpacePolarCoordinates(float3 p)
{
	const float distance = sqrt(p.x * p.x + p.y * p.y);
	const float inclination = atan2(distance, p.z);
	float azimuth = atan2(p.y, p.x);
	if (azimuth < 0.0f)
		azimuth += kScatteringTwoPi;
	return float3(distance, inclination, azimuth);
}

// (x - range.x) / (range.y - range.x); an empty range gives 0.
float NormalizeToScatteringRange(float x, float2 range)
{
	const float width = range.y - range.x;
	return (width > 0.0f) ? (x - range.x) / width : 0.0f;
}

// The azimuth over its range; the range may run past 2 pi, so an azimuth
// below its start is taken one turn later.
float NormalizeScatteringAzimuth(float azimuth, float2 AzimuthMinMax)
{
	return NormalizeToScatteringRange((azimuth < AzimuthMinMax.x) ? azimuth + kScatteringTwoPi : azimuth, AzimuthMinMax);
}

// The depth variable of an inclination.
float GetNonLinearRectificationDepthVariable(float inclination, float2 InclinationMinMax)
{
	return saturate(0.25f + 0.5f * NormalizeToScatteringRange(inclination, InclinationMinMax));
}

// (U, V, depth variable) of a rectification-space point.
float3 ComputeNonLinearRectificationMapCoordinates(float3 rectifiedSpacePosition, float2 DistanceMinMax, float2 InclinationMinMax, float2 AzimuthMinMax)
{
	const float3 polar = ComputeRectifiedSpacePolarCoordinates(rectifiedSpacePosition);
	return float3(
		NormalizeToScatteringRange(polar.x, DistanceMinMax),
		NormalizeScatteringAzimuth(polar.z, AzimuthMinMax),
		GetNonLinearRectificationDepthVariable(polar.y, InclinationMinMax));
}

// (U, V, depth variable) of a world-space point in a shadow map: texture
// coordinates (0.5 x + 0.5, 0.5 - 0.5 y) and the depth.
float3 ComputeLinearRectificationMapCoordinates(float3 worldSpacePosition, float4x4 ShadowMapWorldToProjectionSpace)
{
	const float4 p = mul(float4(worldSpacePosition, 1.0f), ShadowMapWorldToProjectionSpace);
	const float3 q = p.xyz / p.w;
	return float3(0.5f * q.x + 0.5f, 0.5f - 0.5f * q.y, q.z);
}

// The polar distance and azimuth of the light ray through the centre of
// texel (column, row) of a non-linear map of the given size.
float2 GetNonLinearRectificationTexelPolar(float column, float row, float2 size, float2 DistanceMinMax, float2 AzimuthMinMax)
{
	const float2 uv = (float2(column, row) + 0.5f) / size;
	return float2(lerp(DistanceMinMax.x, DistanceMinMax.y, uv.x), lerp(AzimuthMinMax.x, AzimuthMinMax.y, uv.y));
}

// The light ray at polar distance and azimuth in shadow-map projection
// space: the point where it crosses z = 0 and the change per unit of z (a
// homogeneous point and direction), and its shadow-map texture coordinate.
void GetNonLinearRectificationLightRay(out float2 shadowMapTexCoord, out float4 origin, out float4 direction, float2 polar, float4x4 RectificationToShadowMapProjectionSpace)
{
	float s, c;
	sincos(polar.y, s, c);
	origin = mul(float4(polar.x * c, polar.x * s, 0.0f, 1.0f), RectificationToShadowMapProjectionSpace);
	direction = RectificationToShadowMapProjectionSpace[2];
	shadowMapTexCoord = float2(0.5f * origin.x / origin.w + 0.5f, 0.5f - 0.5f * origin.y / origin.w);
}

// The depth variable of the occluder that a shadow-map depth places on the
// light ray at the given polar distance: its rectification-space z solves
// (origin + z direction).z / (...).w = depth. A depth that places no point
// on the ray (a degenerate projection) reads as unoccluded.
float GetNonLinearRectificationOccluderDepth(float shadowMapDepth, float distance, float4 origin, float4 direction, float2 InclinationMinMax)
{
	const float denominator = direction.z - shadowMapDepth * direction.w;
	if (abs(denominator) <= 1.0e-20f)
		return 1.0f;
	const float z = (shadowMapDepth * origin.w - origin.z) / denominator;
	return GetNonLinearRectificationDepthVariable(atan2(distance, z), InclinationMinMax);
}

// ---------------------------------------------------------------------------
// Reference distances and transmittance weights

// Every row starts at the camera: the reference distance at U = 0 (and
// before) is 0, so that the first texel's span reaches back to it.

// The reference distance at U of a non-linear map: the polar distance at U
// over the sine of the middle inclination.
float GetNonLinearRectificationReferenceDistance(float u, float2 DistanceMinMax, float2 InclinationMinMax)
{
	const float sine = max(sin(0.5f * (InclinationMinMax.x + InclinationMinMax.y)), kScatteringMinimumReferenceSine);
	return (u > 0.0f) ? lerp(DistanceMinMax.x, DistanceMinMax.y, u) / sine : 0.0f;
}

// The reference distance at texture coordinate (U, V) of a linear map:
// the distance from origin of the point at shadow-map depth 1/2, taken
// through ProjectionToSpace (ShadowMapProjectionToWorldSpace with the
// camera position, or ShadowMapProjectionToRectificationSpace with the
// origin 0).
float GetLinearRectificationReferenceDistance(float2 texCoord, float4x4 ProjectionToSpace, float3 origin)
{
	const float4 p = mul(float4(2.0f * texCoord.x - 1.0f, 1.0f - 2.0f * texCoord.y, 0.5f, 1.0f), ProjectionToSpace);
	return (texCoord.x > 0.0f && p.w > 0.0f) ? length(p.xyz / p.w - origin) : 0.0f;
}

// The integral of e^(-sigma t) dt over [t0, t1], written
// e^(-sigma t0) (t1 - t0) (1 - e^(-x)) / x with x = sigma (t1 - t0), which
// stays accurate as sigma goes to 0. A span that runs backwards weighs 0.
float ComputeScatteringPrefixSumWeight(float t0, float t1, float ExtinctionCoefficient)
{
	const float sigma = max(ExtinctionCoefficient, 0.0f);
	const float span = max(t1 - t0, 0.0f);
	const float x = sigma * span;
	const float ratio = (x < 1.0e-3f) ? 1.0f - x * (0.5f - x / 6.0f) : (1.0f - exp(-x)) / x;
	return exp(-sigma * t0) * span * ratio;
}

// The integral of e^(-sigma t) dt over [0, length]: the ray's unoccluded
// integral.
float ComputeScatteringRayIntegral(float ExtinctionCoefficient, float length)
{
	return ComputeScatteringPrefixSumWeight(0.0f, length, ExtinctionCoefficient);
}

// The weighted mean of a row so far from its running sums, by one
// reciprocal for the four channels; before any weight (every weight
// underflowed) the latest value.
float4 GetScatteringPrefixSumMean(float4 weightedSum, float weightSum, float4 value)
{
	return (weightSum > 0.0f) ? saturate(weightedSum * (1.0f / weightSum)) : value;
}

// Adds a texel's weighted value to a row's running sums and gives the
// mean that the texel stores.
float4 AddScatteringPrefixSumTexel(inout float4 weightedSum, inout float weightSum, float weight, float4 value)
{
	weightSum += weight;
	weightedSum += weight * value;
	return GetScatteringPrefixSumMean(weightedSum, weightSum, value);
}

// ---------------------------------------------------------------------------
// Reading

// Where to sample a map of the given width for the means up to U: texel i
// holds the mean up to its far edge (i + 1) / width, so the texture
// coordinate moves back by half a texel and linear filtering interpolates
// between edges; the first texel serves the ray ends before its edge.
float2 GetScatteringPrefixSumTexCoord(float2 RayEndTexCoord, float width)
{
	return float2(max(saturate(RayEndTexCoord.x) - 0.5f / width, 0.5f / width), RayEndTexCoord.y);
}

// The lit integral of a ray: its lit fraction, clamped to [0, 1], times
// its unoccluded integral. A fraction that is not a number (a degenerate
// ray end) counts as 0, so that no pass adds NaNs to the frame.
float ScaleScatteringRayIntegral(float litFraction, float ExtinctionCoefficient, float ViewRayLength)
{
	const float fraction = (litFraction > 0.0f) ? min(litFraction, 1.0f) : 0.0f;
	return fraction * ComputeScatteringRayIntegral(ExtinctionCoefficient, ViewRayLength);
}

#endif
