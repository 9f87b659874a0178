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
// maps [0, 1] into [0, 1], so the transmittance-weighted sums stay linear
// and fit unsigned normalised maps.
//   {4}: the optimized four-moment quantization of the shadow maps, the
//        same four channels the four-moment shadow maps hold;
//   {2, 4}: (b, 4 b - 4 b^2) and (b^3, b^4, b^5, b^6);
//   {3, 3}: (b, b^2, b^3) A3 + o3 and (b^4, b^5, b^6).

static const float3x3 kThreeMomentQuantization = float3x3(
	-0.5773176f, 4.0f, 9.0f,
	4.618711f, -4.0f, -24.0f,
	-3.0791392f, 0.0f, 16.0f);
static const float3 kThreeMomentQuantizationOffset = float3(0.018872976f, 0.0f, 0.0f);
// A3^-1, computed exactly from the single-precision A3 and rounded once.
static const float3x3 kThreeMomentQuantizationInverse = float3x3(
	0.8660255f, 0.8660255f, 0.81189895f,
	4.645723e-07f, -0.24999954f, -0.37499955f,
	0.16666332f, 0.16666332f, 0.21874687f);

float4 GetScatteringMoments4(float b)
{
	return QuantizeFourShadowMoments(ComputeShadowDepthMoments(b));
}

void GetScatteringMoments2_4(float b, out float2 low, out float4 high)
{
	const float b2 = b * b;
	const float b3 = b2 * b;
	low = QuantizeTwoShadowMoments(float2(b, b2));
	high = b3 * float4(1.0f, b, b2, b3);
}

void GetScatteringMoments3_3(float b, out float3 low, out float3 high)
{
	const float b2 = b * b;
	const float b3 = b2 * b;
	low = mul(float3(b, b2, b3), kThreeMomentQuantization) + kThreeMomentQuantizationOffset;
	high = b3 * float3(b, b2, b3);
}

// The inverses: the mean moments (b1, ..., bn) of the occluder depths from
// channel sums divided by the sum of their weights.
float4 GetMeanMoments4(float4 mean)
{
	return DecodeOptimized4Moments(mean);
}

void GetMeanMoments2_4(float2 low, float4 high, out float3 b123, out float3 b456)
{
	const float2 b12 = DecodeOptimized2Moments(low);
	b123 = float3(b12, high.x);
	b456 = high.yzw;
}

void GetMeanMoments3_3(float3 low, float3 high, out float3 b123, out float3 b456)
{
	b123 = mul(low - kThreeMomentQuantizationOffset, kThreeMomentQuantizationInverse);
	b456 = high;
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
// The texels of the maps the moment passes write, one row per thread.

// Texel (column, row) of a non-linear map of the given size: the weight of
// its span of the row, the shadow-map texture coordinate of its light ray,
// and the ray's polar distance, point at z = 0 and direction in shadow-map
// projection space.
void GetNonLinearRectificationMomentTexel(out float weight, out float2 shadowMapTexCoord, out float distance, out float4 origin, out float4 direction, uint column, uint row, float2 size, float ExtinctionCoefficient, float4x4 RectificationToShadowMapProjectionSpace, float2 DistanceMinMax, float2 InclinationMinMax, float2 AzimuthMinMax)
{
	const float t0 = GetNonLinearRectificationReferenceDistance((float)column / size.x, DistanceMinMax, InclinationMinMax);
	const float t1 = GetNonLinearRectificationReferenceDistance((float)(column + 1) / size.x, DistanceMinMax, InclinationMinMax);
	weight = ComputeScatteringPrefixSumWeight(t0, t1, ExtinctionCoefficient);
	const float2 polar = GetNonLinearRectificationTexelPolar((float)column, (float)row, size, DistanceMinMax, AzimuthMinMax);
	distance = polar.x;
	GetNonLinearRectificationLightRay(shadowMapTexCoord, origin, direction, polar, RectificationToShadowMapProjectionSpace);
}

// Texel (column, row) of a linear map of the given size (the shadow map's
// own grid): the weight of its span of the row and its centre.
void GetLinearRectificationMomentTexel(out float weight, out float2 shadowMapTexCoord, uint column, uint row, float2 size, float ExtinctionCoefficient, float4x4 ShadowMapProjectionToWorldSpace, float3 WorldSpaceCameraPosition)
{
	const float v = ((float)row + 0.5f) / size.y;
	const float t0 = GetLinearRectificationReferenceDistance(float2((float)column / size.x, v), ShadowMapProjectionToWorldSpace, WorldSpaceCameraPosition);
	const float t1 = GetLinearRectificationReferenceDistance(float2((float)(column + 1) / size.x, v), ShadowMapProjectionToWorldSpace, WorldSpaceCameraPosition);
	weight = ComputeScatteringPrefixSumWeight(t0, t1, ExtinctionCoefficient);
	shadowMapTexCoord = float2(((float)column + 0.5f) / size.x, v);
}

// A filtered texel's two depths carried onto the light ray of a non-linear
// texel as occluder depth variables, with their weights.
void GetNonLinearRectificationFilteredOccluders(out float2 depths, out float2 weights, float4 optimizedMoments, float distance, float4 origin, float4 direction, float2 InclinationMinMax)
{
	float2 shadowMapDepths;
	GetTwoPointRepresentation(DecodeOptimized4Moments(optimizedMoments), shadowMapDepths, weights);
	depths.x = GetNonLinearRectificationOccluderDepth(shadowMapDepths.x, distance, origin, direction, InclinationMinMax);
	depths.y = GetNonLinearRectificationOccluderDepth(shadowMapDepths.y, distance, origin, direction, InclinationMinMax);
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
// 1 - z.
float GetLitFraction4Moments(float4 b, float z, float momentBias, float overestimationWeight)
{
	const float4 biased = BiasFourMoments(b, momentBias);
	const float4 mirrored = float4(
		1.0f - biased.x,
		1.0f - 2.0f * biased.x + biased.y,
		1.0f - 3.0f * biased.x + 3.0f * biased.y - biased.z,
		1.0f - 4.0f * biased.x + 6.0f * biased.y - 4.0f * biased.z + biased.w);
	const float lower = (z >= 1.0f) ? 1.0f : ReconstructHausdorff(biased, z);
	const float behind = (z <= 0.0f) ? 1.0f : ReconstructHausdorff(mirrored, 1.0f - z);
	return BlendLitFraction(saturate(lower), saturate(1.0f - behind), overestimationWeight);
}

// The three real roots of x^3 + a x^2 + b x + c, largest first
// (trigonometric solution); a vanishing discriminant gives repeated roots.
float3 SolveMonicCubic(float a, float b, float c)
{
	const float shift = a / 3.0f;
	const float p = b - a * shift;
	const float q = (2.0f * shift * shift - b) * shift + c;
	const float r = sqrt(max(-p / 3.0f, 0.0f));
	const float cosine = (r > 1.0e-12f) ? clamp(-0.5f * q / (r * r * r), -1.0f, 1.0f) : 0.0f;
	const float angle = acos(cosine) / 3.0f;
	return 2.0f * r * cos(angle - float3(0.0f, 2.0943951f, 4.1887902f)) - shift;
}

// Six moments: the Hamburger bounds with four atoms. The kernel polynomial
// whose roots are the other three atoms solves the Hankel system
// B c = (1, z, z^2, z^3), B = (b_(i+j)), i, j = 0..3, by a Cholesky
// factorisation; each atom's weight is the expectation of the Lagrange
// polynomial of the others. The moments are first mixed with those of the
// uniform distribution on [0, 1] by the bias, which keeps B definite.
float GetLitFraction6Moments(float3 b123, float3 b456, float z, float momentBias, float overestimationWeight)
{
	// The moments 1 / (k + 1) of the uniform distribution.
	float m[7];
	m[0] = 1.0f;
	m[1] = lerp(b123.x, 0.5f, momentBias);
	m[2] = lerp(b123.y, 1.0f / 3.0f, momentBias);
	m[3] = lerp(b123.z, 0.25f, momentBias);
	m[4] = lerp(b456.x, 0.2f, momentBias);
	m[5] = lerp(b456.y, 1.0f / 6.0f, momentBias);
	m[6] = lerp(b456.z, 1.0f / 7.0f, momentBias);

	// Cholesky factor L of B (lower triangular, row by row).
	float l[4][4];
	[unroll] for (int i = 0; i < 4; ++i)
	{
		[unroll] for (int j = 0; j < 4; ++j)
			l[i][j] = 0.0f;
	}
	[unroll] for (int row = 0; row < 4; ++row)
	{
		[unroll] for (int column = 0; column <= row; ++column)
		{
			float sum = m[row + column];
			[unroll] for (int k = 0; k < column; ++k)
				sum -= l[row][k] * l[column][k];
			if (row == column)
				l[row][column] = sqrt(max(sum, 1.0e-12f));
			else
				l[row][column] = sum / l[column][column];
		}
	}
	// Forward and back substitution for c.
	const float rhs[4] = { 1.0f, z, z * z, z * z * z };
	float y[4];
	[unroll] for (int f = 0; f < 4; ++f)
	{
		float sum = rhs[f];
		[unroll] for (int k = 0; k < f; ++k)
			sum -= l[f][k] * y[k];
		y[f] = sum / l[f][f];
	}
	float c[4];
	[unroll] for (int g = 3; g >= 0; --g)
	{
		float sum = y[g];
		[unroll] for (int k = g + 1; k < 4; ++k)
			sum -= l[k][g] * c[k];
		c[g] = sum / l[g][g];
	}
	const float leading = (abs(c[3]) > 1.0e-20f) ? c[3] : 1.0e-20f;
	const float3 others = SolveMonicCubic(c[2] / leading, c[1] / leading, c[0] / leading);

	// The weights of the four atoms x = (z, others).
	const float x[4] = { z, others.x, others.y, others.z };
	float lower = 0.0f;
	float atZ = 0.0f;
	[unroll] for (int a = 0; a < 4; ++a)
	{
		// The product of (t - x_j) over the other atoms: t^3 - e1 t^2 + e2 t - e3.
		float e1 = 0.0f, e2 = 0.0f, e3 = 1.0f, denominator = 1.0f;
		[unroll] for (int o = 0; o < 4; ++o)
		{
			if (o != a)
			{
				e2 += e1 * x[o];
				e1 += x[o];
				e3 *= x[o];
				denominator *= x[a] - x[o];
			}
		}
		const float expectation = m[3] - e1 * m[2] + e2 * m[1] - e3;
		const float safeDenominator = (abs(denominator) > 1.0e-20f) ? denominator : 1.0e-20f;
		const float weight = saturate(expectation / safeDenominator);
		if (a == 0)
			atZ = weight;
		else if (x[a] < z)
			lower += weight;
	}
	return BlendLitFraction(saturate(lower), saturate(lower + atZ), overestimationWeight);
}

#endif
