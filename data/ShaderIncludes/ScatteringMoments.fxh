// ScatteringMoments.fxh: the moment side of prefiltered single scattering:
// what the moment prefix sums hold for one occluder depth, how a filtered
// moment texel becomes occluder depths again, and the bounds of the lit
// fraction of a view ray that its moments give. Depth variables lie in
// [0, 1]; a ray point is lit where its depth variable is at or before the
// occluder's.
#ifndef __SCATTERING_MOMENTS_FXH__
#define __SCATTERING_MOMENTS_FXH__

#include "ScatteringPrefixSums.fxh"
#include "ShadowIntensityHelpers.fxh"
#include "ShadowMomentDecoding.fxh"
#include "ShadowMomentEncoding.fxh"

// ---------------------------------------------------------------------------
// What one occluder depth b adds to the prefix sums, per layout. Every
// channel is a linear function of the powers of b (plus a constant) that
// maps [0, 1] into [0, 1], so the transmittance-weighted means stay linear
// and fit unsigned normalised maps.
//   {4}: the optimized four-moment quantization of the shadow maps, the
//        same four channels the four-moment shadow maps hold;
//   {2, 4} and {3, 3}: the Legendre polynomials P1 ... P6 of s = 2 b - 1,
//        each mapped by 0.5 P + 0.5, split (P1, P2), (P3 ... P6) or
//        (P1, P2, P3), (P4, P5, P6). Power moments up to b^6 lose all but
//        a few bits to cancellation when read back from 8, 10 or 16 bits;
//        the Legendre moments are the coordinates in which the moments of
//        depths in [0, 1] are well conditioned.

float4 GetScatteringMoments4(float b)
{
	const float b2 = b * b;
	return QuantizeFourShadowMoments(float4(b, b2, b2 * b, b2 * b2));
}

// P1 ... P6 of s = 2 b - 1 by the recurrence
// (k + 1) P(k+1) = (2k + 1) s P(k) - k P(k-1).
void GetLegendreMoments(float b, out float3 low, out float3 high)
{
	const float s = 2.0f * b - 1.0f;
	const float p2 = 1.5f * s * s - 0.5f;
	const float p3 = (5.0f * s * p2 - 2.0f * s) / 3.0f;
	const float p4 = (7.0f * s * p3 - 3.0f * p2) / 4.0f;
	const float p5 = (9.0f * s * p4 - 4.0f * p3) / 5.0f;
	const float p6 = (11.0f * s * p5 - 5.0f * p4) / 6.0f;
	low = float3(s, p2, p3);
	high = float3(p4, p5, p6);
}

void GetScatteringMoments2_4(float b, out float2 low, out float4 high)
{
	float3 p123, p456;
	GetLegendreMoments(b, p123, p456);
	low = 0.5f * p123.xy + 0.5f;
	high = 0.5f * float4(p123.z, p456) + 0.5f;
}

void GetScatteringMoments3_3(float b, out float3 low, out float3 high)
{
	float3 p123, p456;
	GetLegendreMoments(b, p123, p456);
	low = 0.5f * p123 + 0.5f;
	high = 0.5f * p456 + 0.5f;
}

// The inverses: the mean moments of the occluder depths from the means of
// the channels; for six moments the means of P1 ... P6.
float4 GetMeanMoments4(float4 mean)
{
	return DecodeOptimized4Moments(mean);
}

void GetMeanMoments2_4(float2 low, float4 high, out float3 p123, out float3 p456)
{
	p123 = 2.0f * float3(low, high.x) - 1.0f;
	p456 = 2.0f * high.yzw - 1.0f;
}

void GetMeanMoments3_3(float3 low, float3 high, out float3 p123, out float3 p456)
{
	p123 = 2.0f * low - 1.0f;
	p456 = 2.0f * high - 1.0f;
}

// ---------------------------------------------------------------------------
// A filtered four-moment texel describes a distribution of shadow-map
// depths, not one depth. It is represented by the two depths with weights
// that match its moments b1, b2 and b3 (the two-point Gauss quadrature of
// the distribution), so that each can be carried into another depth
// variable. A distribution without spread gives its mean twice.
void GetTwoPointRepresentation(float4 b, out float2 depths, out float2 weights)
{
	const float variance = b.y - b.x * b.x;
	if (variance <= 1.0e-7f)
	{
		depths = float2(b.x, b.x);
		weights = float2(0.5f, 0.5f);
		return;
	}
	// The monic orthogonal polynomial x^2 + c1 x + c0 of degree two.
	const float c1 = (b.x * b.y - b.z) / variance;
	const float c0 = -(b.y + c1 * b.x);
	const float root = sqrt(max(0.25f * c1 * c1 - c0, 0.0f));
	depths = float2(-0.5f * c1 - root, -0.5f * c1 + root);
	const float spread = depths.y - depths.x;
	const float first = (spread > 1.0e-7f) ? saturate((depths.y - b.x) / spread) : 0.5f;
	weights = float2(first, 1.0f - first);
}

// ---------------------------------------------------------------------------
// The texels of the maps the moment passes write, one row per thread. A
// row is walked texel by texel; what is the same along the row is set up
// once, and the texel's light ray and transmittance weight are carried
// from texel to texel.
struct SScatteringMomentRow
{
	// Shadow-map texture coordinate of the texel's light ray.
	float2 shadowMapTexCoord;
	// Non-linear: the light ray's point at z = 0 and direction in shadow-map
	// projection space, the point's change and the polar distance.
	float4 origin;
	float4 originStep;
	float4 direction;
	float distance;
	float distanceStep;
	// The texel's transmittance weight; non-linear rows scale the next one
	// from texel to texel, linear ones carry the reference distance of the
	// far edge.
	float weight;
	float nextWeight;
	float weightFactor;
	float farDistance;
	float extinction;
	float4x4 projectionToWorld;
	float3 camera;
	float v;
	float columnWidth;
};

// Row `row` of a non-linear map of the given size, at its first texel.
// The first texel's span reaches back to the camera; past it the texels
// lie evenly in distance, so the weight of each span of the reference
// distance is the previous one times e^(-sigma dt).
SScatteringMomentRow BeginNonLinearMomentRow(uint row, float2 size, float ExtinctionCoefficient, float4x4 RectificationToShadowMapProjectionSpace, float2 DistanceMinMax, float2 InclinationMinMax, float2 AzimuthMinMax)
{
	SScatteringMomentRow r = (SScatteringMomentRow)0;
	const float2 polar = GetNonLinearRectificationTexelPolar(0.0f, (float)row, size, DistanceMinMax, AzimuthMinMax);
	float2 texCoord;
	float4 origin, direction;
	GetNonLinearRectificationLightRay(texCoord, origin, direction, polar, RectificationToShadowMapProjectionSpace);
	float s, c;
	sincos(polar.y, s, c);
	r.distanceStep = (DistanceMinMax.y - DistanceMinMax.x) / size.x;
	r.origin = origin;
	r.originStep = r.distanceStep * (c * RectificationToShadowMapProjectionSpace[0] + s * RectificationToShadowMapProjectionSpace[1]);
	r.direction = direction;
	r.distance = polar.x;
	const float t0 = GetNonLinearRectificationReferenceDistance(0.0f, DistanceMinMax, InclinationMinMax);
	const float t1 = GetNonLinearRectificationReferenceDistance(1.0f / size.x, DistanceMinMax, InclinationMinMax);
	const float t2 = GetNonLinearRectificationReferenceDistance(2.0f / size.x, DistanceMinMax, InclinationMinMax);
	r.weight = ComputeScatteringPrefixSumWeight(t0, t1, ExtinctionCoefficient);
	r.nextWeight = ComputeScatteringPrefixSumWeight(t1, t2, ExtinctionCoefficient);
	r.weightFactor = exp(-max(ExtinctionCoefficient, 0.0f) * (t2 - t1));
	r.shadowMapTexCoord = texCoord;
	return r;
}

// The next texel of a non-linear row.
void AdvanceNonLinearMomentRow(inout SScatteringMomentRow r)
{
	r.origin += r.originStep;
	r.distance += r.distanceStep;
	r.weight = r.nextWeight;
	r.nextWeight *= r.weightFactor;
	const float halfInverseW = 0.5f / r.origin.w;
	r.shadowMapTexCoord = float2(r.origin.x * halfInverseW + 0.5f, 0.5f - r.origin.y * halfInverseW);
}

// The texel after r's.
SScatteringMomentRow GetNextNonLinearMomentRow(SScatteringMomentRow r)
{
	AdvanceNonLinearMomentRow(r);
	return r;
}

// The inclination atan2(distance, z) in [0, pi] of a point at a polar
// distance >= 0 and z = numerator / denominator, by a minimax polynomial of
// atan on [0, 1] (error below 1e-5): the passes take it once a texel, where
// atan2 costs more than the rest of the texel. The ratio of the smaller to
// the larger of |z| and the distance is one quotient, without z itself, so
// any finite numerator and denominator (0 included) give a finite angle.
float GetMomentRowInclination(float distance, float numerator, float denominator)
{
	const float across = abs(numerator);
	const float scaledDistance = distance * abs(denominator);
	const float larger = max(across, scaledDistance);
	const float a = (larger > 0.0f) ? min(across, scaledDistance) / larger : 0.0f;
	const float a2 = a * a;
	const float atanA = a * (0.99986601f + a2 * (-0.33029950f + a2 * (0.18014100f + a2 * (-0.08513300f + a2 * 0.02083510f))));
	const float angle = (scaledDistance > across) ? 1.57079633f - atanA : atanA;
	const bool negativeZ = (numerator != 0.0f) && ((numerator < 0.0f) != (denominator < 0.0f));
	return negativeZ ? 3.14159265f - angle : angle;
}

// The occluder depth variable of a shadow-map depth on the texel's light
// ray (as GetNonLinearRectificationOccluderDepth).
float GetNonLinearMomentRowOccluder(SScatteringMomentRow r, float shadowMapDepth, float2 InclinationMinMax)
{
	const float denominator = r.direction.z - shadowMapDepth * r.direction.w;
	const float occluder = GetNonLinearRectificationDepthVariable(GetMomentRowInclination(r.distance, shadowMapDepth * r.origin.w - r.origin.z, denominator), InclinationMinMax);
	return (abs(denominator) <= 1.0e-20f) ? 1.0f : occluder;
}

// A filtered texel's two depths carried onto the texel's light ray as
// occluder depth variables, with their weights.
void GetNonLinearMomentRowFilteredOccluders(out float2 depths, out float2 weights, SScatteringMomentRow r, float4 optimizedMoments, float2 InclinationMinMax)
{
	float2 shadowMapDepths;
	GetTwoPointRepresentation(DecodeOptimized4Moments(optimizedMoments), shadowMapDepths, weights);
	depths.x = GetNonLinearMomentRowOccluder(r, shadowMapDepths.x, InclinationMinMax);
	depths.y = GetNonLinearMomentRowOccluder(r, shadowMapDepths.y, InclinationMinMax);
}

// The weight of the texel of a linear row whose far edge lies at texture
// coordinate u, from the reference distance of its near edge (carried) to
// that of its far edge.
float GetLinearMomentRowWeight(inout SScatteringMomentRow r, float u)
{
	const float t1 = GetLinearRectificationReferenceDistance(float2(u, r.v), r.projectionToWorld, r.camera);
	const float weight = ComputeScatteringPrefixSumWeight(r.farDistance, t1, r.extinction);
	r.farDistance = t1;
	return weight;
}

// Row `row` of a linear map (the shadow map's own grid) of the given size,
// at its first texel.
SScatteringMomentRow BeginLinearMomentRow(uint row, float2 size, float ExtinctionCoefficient, float4x4 ShadowMapProjectionToWorldSpace, float3 WorldSpaceCameraPosition)
{
	SScatteringMomentRow r = (SScatteringMomentRow)0;
	r.v = ((float)row + 0.5f) / size.y;
	r.columnWidth = 1.0f / size.x;
	r.extinction = ExtinctionCoefficient;
	r.projectionToWorld = ShadowMapProjectionToWorldSpace;
	r.camera = WorldSpaceCameraPosition;
	r.farDistance = GetLinearRectificationReferenceDistance(float2(0.0f, r.v), ShadowMapProjectionToWorldSpace, WorldSpaceCameraPosition);
	r.weight = GetLinearMomentRowWeight(r, r.columnWidth);
	r.shadowMapTexCoord = float2(0.5f * r.columnWidth, r.v);
	return r;
}

// The next texel of a linear row, `column` its index.
void AdvanceLinearMomentRow(inout SScatteringMomentRow r, uint column)
{
	r.weight = GetLinearMomentRowWeight(r, (float)(column + 1) * r.columnWidth);
	r.shadowMapTexCoord = float2(((float)column + 0.5f) * r.columnWidth, r.v);
}

// ---------------------------------------------------------------------------
// Bounds of the lit fraction. Given the mean moments of the occluder depths
// weighted along the ray, the fraction of the weight that lies in front of
// the ray's depth z (shadowed) is bounded sharply by the canonical
// representation with an atom at z: the weight of its atoms before z from
// below, with the weight at z added from above. The estimate blends the
// lit fractions of the two bounds: weight 0 gives the least light the
// moments allow, 1 the most.

float BlendLitFraction(float shadowedLower, float shadowedUpper, float overestimationWeight)
{
	return saturate(1.0f - lerp(shadowedUpper, shadowedLower, overestimationWeight));
}

// Four moments on [0, 1]. The upper bound is the lower bound of the depths
// behind z, found as the lower bound of the mirrored depths 1 - b before
// 1 - z. Depth 1 is the far plane, the depth of cleared texels, which hide
// no occluder: from there on both bounds are the fraction strictly in
// front of 1, so that a map without occluders lights every depth.
float GetLitFraction4Moments(float4 b, float z, float momentBias, float overestimationWeight)
{
	const float4 biased = BiasFourMoments(b, momentBias);
	if (z >= 1.0f)
		return saturate(1.0f - ReconstructHausdorff(biased, 1.0f));
	const float4 mirrored = float4(
		1.0f - biased.x,
		1.0f - 2.0f * biased.x + biased.y,
		1.0f - 3.0f * biased.x + 3.0f * biased.y - biased.z,
		1.0f - 4.0f * biased.x + 6.0f * biased.y - 4.0f * biased.z + biased.w);
	const float lower = ReconstructHausdorff(biased, z);
	const float behind = (z <= 0.0f) ? 1.0f : ReconstructHausdorff(mirrored, 1.0f - z);
	return BlendLitFraction(saturate(lower), saturate(1.0f - behind), overestimationWeight);
}

// c.x + c.y s + c.z s^2 + c.w s^3.
float EvaluateCubic(float4 c, float s)
{
	return ((c.w * s + c.z) * s + c.y) * s + c.x;
}

// The real roots of the cubic c in [-range, range], found by bisection
// between its turning points, which split the range into pieces where the
// cubic is monotonic; a piece without a root gives range + 1. Bisection
// stays accurate in single precision where closed-form solutions lose the
// roots of cubics with a small leading coefficient.
float3 FindCubicRootsInRange(float4 c, float range)
{
	// Turning points, the roots of 3 c.w s^2 + 2 c.z s + c.y.
	const float a = 3.0f * c.w;
	const float b = 2.0f * c.z;
	const float discriminant = b * b - 4.0f * a * c.y;
	float2 turns = float2(-range, range);
	if (discriminant > 0.0f)
	{
		const float q = -0.5f * (b + ((b < 0.0f) ? -1.0f : 1.0f) * sqrt(discriminant));
		const float first = (abs(a) > 1.0e-20f) ? q / a : range;
		const float second = (abs(q) > 1.0e-20f) ? c.y / q : range;
		turns = clamp(float2(min(first, second), max(first, second)), -range, range);
	}
	const float edges[4] = { -range, turns.x, turns.y, range };
	float3 roots;
	[unroll] for (int piece = 0; piece < 3; ++piece)
	{
		float low = edges[piece];
		float high = edges[piece + 1];
		const bool lowNegative = EvaluateCubic(c, low) < 0.0f;
		const bool found = lowNegative != (EvaluateCubic(c, high) < 0.0f);
		[unroll] for (int step = 0; step < 24; ++step)
		{
			const float middle = 0.5f * (low + high);
			if ((EvaluateCubic(c, middle) < 0.0f) == lowNegative)
				low = middle;
			else
				high = middle;
		}
		roots[piece] = found ? 0.5f * (low + high) : range + 1.0f;
	}
	return roots;
}

// The orthonormal Legendre polynomials on [0, 1] up to degree 3 at
// s = 2 x - 1.
float4 GetOrthonormalLegendre3(float s)
{
	return float4(1.0f, 1.7320508f * s, 2.236068f * (1.5f * s * s - 0.5f), 2.6457513f * (2.5f * s * s - 1.5f) * s);
}

// The Cholesky factor L (lower triangular, L L^T = a) of a symmetric
// positive definite matrix; pivots are kept positive.
float4x4 FactorCholesky(float4x4 a)
{
	float4x4 l = 0.0f;
	[unroll] for (int row = 0; row < 4; ++row)
	{
		[unroll] for (int column = 0; column <= row; ++column)
		{
			float sum = a[row][column];
			[unroll] for (int k = 0; k < column; ++k)
				sum -= l[row][k] * l[column][k];
			if (row == column)
				l[row][column] = sqrt(max(sum, 1.0e-12f));
			else
				l[row][column] = sum / l[column][column];
		}
	}
	return l;
}

// x with L L^T x = rhs.
float4 SolveCholesky(float4x4 l, float4 rhs)
{
	float4 y;
	[unroll] for (int f = 0; f < 4; ++f)
	{
		float sum = rhs[f];
		[unroll] for (int k = 0; k < f; ++k)
			sum -= l[f][k] * y[k];
		y[f] = sum / l[f][f];
	}
	float4 x;
	[unroll] for (int g = 3; g >= 0; --g)
	{
		float sum = y[g];
		[unroll] for (int k = g + 1; k < 4; ++k)
			sum -= l[k][g] * x[k];
		x[g] = sum / l[g][g];
	}
	return x;
}

// Six moments: the Hamburger bounds with four atoms, from the means of the
// Legendre polynomials P1 ... P6. G, the Gram matrix of the orthonormal
// Legendre polynomials of degree <= 3 under the distribution, follows
// from them through the expansions of the products P_i P_j in P_0 ... P_6;
// it is the identity for the uniform distribution on [0, 1], and the bias
// mixes it with the identity. With p(x) the vector of those polynomials at
// x, the kernel K(z, x) = p(x) G^-1 p(z) vanishes at the three atoms other
// than z of the canonical representation through z, and each atom x weighs
// 1 / K(x, x).
float GetLitFraction6Moments(float3 p123, float3 p456, float z, float momentBias, float overestimationWeight)
{
	const float l1 = p123.x, l2 = p123.y, l3 = p123.z, l4 = p456.x, l5 = p456.y, l6 = p456.z;
	const float g01 = 1.7320508f * l1;
	const float g02 = 2.236068f * l2;
	const float g03 = 2.6457513f * l3;
	const float g11 = 1.0f + 2.0f * l2;
	const float g12 = 3.8729833f * (0.4f * l1 + 0.6f * l3);
	const float g13 = 4.5825757f * (0.42857143f * l2 + 0.5714286f * l4);
	const float g22 = 1.0f + 1.4285715f * l2 + 2.5714286f * l4;
	const float g23 = 5.9160798f * (0.25714287f * l1 + 0.26666668f * l3 + 0.47619048f * l5);
	const float g33 = 1.0f + 1.3333334f * l2 + 1.6363636f * l4 + 3.030303f * l6;
	const float4x4 gram = float4x4(
		1.0f, g01, g02, g03,
		g01, g11, g12, g13,
		g02, g12, g22, g23,
		g03, g13, g23, g33);
	const float4x4 identity = float4x4(1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f);
	const float4x4 l = FactorCholesky((1.0f - momentBias) * gram + momentBias * identity);

	const float sz = 2.0f * z - 1.0f;
	const float4 pz = GetOrthonormalLegendre3(sz);
	const float4 y = SolveCholesky(l, pz);
	const float atZ = 1.0f / max(dot(pz, y), 1.0f);
	// K(z, x) in powers of s; its roots beyond s = +-3 (depths -1 and 2)
	// weigh next to nothing.
	const float4 kernel = float4(y.x - 1.118034f * y.z, 1.7320508f * y.y - 3.968627f * y.w, 3.354102f * y.z, 6.614378f * y.w);
	const float3 others = FindCubicRootsInRange(kernel, 3.0f);
	float lower = 0.0f;
	[unroll] for (int a = 0; a < 3; ++a)
	{
		const float4 pa = GetOrthonormalLegendre3(others[a]);
		const float weight = 1.0f / max(dot(pa, SolveCholesky(l, pa)), 1.0f);
		if (others[a] < sz)
			lower += weight;
	}
	return BlendLitFraction(saturate(lower), saturate(lower + atZ), overestimationWeight);
}

#endif
