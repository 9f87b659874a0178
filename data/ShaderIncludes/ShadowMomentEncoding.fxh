// ShadowMomentEncoding.fxh: what the shadow-map encodings store for a depth
// b in [0, 1]: its powers, the optimized moment quantizations, and the
// exponential and trigonometric warps. The quantization sums its rows in
// the order the CPU sums them for the clear values, which depth 1 gives
// exactly.
#ifndef __SHADOW_MOMENT_ENCODING_FXH__
#define __SHADOW_MOMENT_ENCODING_FXH__

#include "MathConstants.fxh"

// The quantization q = m A + o of the moment row vector m = (b, b^2, ...):
// for two moments (b, 4 b - 4 b^2), for four moments the optimized
// quantization of moment shadow mapping. Row i of A multiplies b^(i + 1).
static const float2x2 kTwoMomentQuantization = float2x2(
	1.0f, 4.0f,
	0.0f, -4.0f);
static const float4x4 kFourMomentQuantization = float4x4(
	-2.0722466f, 13.794886f, 0.105877705f, 9.792406f,
	32.237038f, -59.4684f, -1.9077467f, -33.76521f,
	-68.571075f, 82.03597f, 9.349655f, 47.94561f,
	39.370327f, -35.364902f, -6.654349f, -23.972805f);
static const float4 kFourMomentQuantizationOffset = float4(0.035955884f, 0.0f, 0.0f, 0.0f);

// Exponential shadow maps store e^(80 (b - 1)); exponential variance shadow
// maps e^(5.544 (b - 1)) and e^(-5.544 b) with their squares. Every stored
// value lies in (0, 1], so 8- and 16-bit targets hold it; depth 1 stores 1
// in the positive warps.
static const float kExponentialEncodingExponent = 80.0f;
static const float kExponentialVarianceEncodingExponent = 5.544f;

// (b, b^2, b^3, b^4): b^2 is the float nearest to its exact value, b^3 and
// b^4 lie within two units in the last place of theirs, below the rounding
// of the quantization's sums and far below the step of 16-bit targets (1
// gives 1 exactly, the clear value).
float4 ComputeShadowDepthMoments(float b)
{
	const float square = b * b;
	return float4(b, square, square * b, square * square);
}

// m A + o for two moments: the rows summed in order.
float2 QuantizeTwoShadowMoments(float2 m)
{
	precise float2 q = m.x * kTwoMomentQuantization[0];
	q += m.y * kTwoMomentQuantization[1];
	return q;
}

// m A + o for four moments: the rows summed in order, then the offset.
float4 QuantizeFourShadowMoments(float4 m)
{
	precise float4 q = m.x * kFourMomentQuantization[0];
	q += m.y * kFourMomentQuantization[1];
	q += m.z * kFourMomentQuantization[2];
	q += m.w * kFourMomentQuantization[3];
	q += kFourMomentQuantizationOffset;
	return q;
}

// Terms k and k + 1 of the convolution shadow map's Fourier expansion,
// (cos c b, sin c b) for the odd frequencies c = (2k - 1) pi and
// (2k + 1) pi, each mapped by 0.5 v + 0.5 into [0, 1]. Since c is an odd
// multiple of pi, cos c b = -cos c (1 - b) and sin c b = sin c (1 - b):
// the angles are taken from depth 1, which stores (0, 0.5, 0, 0.5)
// exactly.
float4 ComputeShadowFourierTerms(float b, float k)
{
	const float2 frequency = (2.0f * float2(k, k + 1.0f) - 1.0f) * kPi;
	float2 s, c;
	sincos(frequency * (1.0f - b), s, c);
	return 0.5f * float4(-c.x, s.x, -c.y, s.y) + 0.5f;
}

#endif
