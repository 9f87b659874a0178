// ShadowMomentDecoding.fxh: the inverses of the optimized moment
// quantizations. A moment shadow map stores the row vector of depth
// moments m = (b, b^2, ...) as q = m A + o; these transforms give back
// m = (q - o) A^-1. The inverse of the four-moment matrix was computed
// exactly from the stored single-precision A and rounded to single
// precision once.
#ifndef __SHADOW_MOMENT_DECODING_FXH__
#define __SHADOW_MOMENT_DECODING_FXH__

// Two moments: q = (b, 4b - 4b^2), so b^2 = q.x - q.y / 4.
float2 DecodeOptimized2Moments(float2 q)
{
	return float2(q.x, q.x - 0.25f * q.y);
}

static const float4 kOptimized4MomentOffset = float4(0.035955884f, 0.0f, 0.0f, 0.0f);

// A^-1 for row vectors: row i is the image of component i of q - o.
static const float4x4 kOptimized4MomentInverse = float4x4(
	0.2227745f, 0.1549681f, 0.14519912f, 0.1631277f,
	0.0771974f, 0.13946313f, 0.21202047f, 0.25914353f,
	0.79269916f, 0.7963425f, 0.72587067f, 0.6539107f,
	0.031941604f, -0.17228256f, -0.2758018f, -0.33761355f);

float4 DecodeOptimized4Moments(float4 q)
{
	return mul(q - kOptimized4MomentOffset, kOptimized4MomentInverse);
}

#endif
