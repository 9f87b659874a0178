// ShadowIntensityHelpers.fxh: the reconstructions behind the shadow
// intensities of the shadow library: percentage-closer taps, Chebyshev
// bounds, the four-moment and trigonometric-moment reconstructions and the
// convolution series. Intensity 0 is lit, 1 fully shadowed; a depth that is
// greater than or equal to an occluder's depth is shadowed by it.
#ifndef __SHADOW_INTENSITY_HELPERS_FXH__
#define __SHADOW_INTENSITY_HELPERS_FXH__

// ---------------------------------------------------------------------------
// Percentage-closer filtering

// One bilinear comparison tap compared by hand: the four texels around the
// position, each 1 where the reference is at or behind it, blended as a
// comparison sampler with linear filtering blends them.
float ComparePointSamplesBilinear(Texture2D<float> map, SamplerState pointSampler, float4 size, float2 texCoord, float reference)
{
	const float2 position = texCoord * size.xy - 0.5f;
	const float2 base = floor(position);
	const float2 weight = position - base;
	const float2 centre = (base + 0.5f) * size.zw;
	const float4 depths = float4(
		map.SampleLevel(pointSampler, centre, 0.0f),
		map.SampleLevel(pointSampler, centre + float2(size.z, 0.0f), 0.0f),
		map.SampleLevel(pointSampler, centre + float2(0.0f, size.w), 0.0f),
		map.SampleLevel(pointSampler, centre + size.zw, 0.0f));
	const float4 shadowed = step(depths, reference.xxxx);
	return lerp(lerp(shadowed.x, shadowed.y, weight.x), lerp(shadowed.z, shadowed.w, weight.x), weight.y);
}

// The slope of the receiver's plane in the shadow map: its depth change
// per unit of texture coordinate along u and v, solved from the screen
// derivatives of the coordinate and the depth. A filter whose taps lie
// texels away compares each tap with the plane's depth there, so that a
// receiver sloped against the light does not shadow itself wherever the
// slope over the kernel exceeds the depth bias (receiver plane depth
// bias). Derivatives exist in the pixel stage only; other stages, and a
// plane seen edge-on in the map, get no slope.
float2 ReceiverPlaneDepthSlope(float2 texCoord, float depth)
{
#ifdef SHADER_PROFILE_PS
	const float3 alongX = ddx(float3(texCoord, depth));
	const float3 alongY = ddy(float3(texCoord, depth));
	const float determinant = alongX.x * alongY.y - alongX.y * alongY.x;
	if (abs(determinant) < 1e-20f)
		return float2(0.0f, 0.0f);
	return float2(alongY.y * alongX.z - alongX.y * alongY.z, alongX.x * alongY.z - alongY.x * alongX.z) / determinant;
#else
	return float2(0.0f, 0.0f);
#endif
}

// How far the receiver's plane falls over one texel along u and along v:
// the texels a bilinear comparison tap blends lie up to a texel away from
// it in each direction, and one reference serves all four.
float BilinearTapSlopeAllowance(float2 slope, float4 size)
{
	return dot(abs(slope), size.zw);
}

// k x k bilinear comparison taps one texel apart, centred on the
// coordinate, averaged; each tap compares with the reference moved along
// the receiver's plane (`slope`, see ReceiverPlaneDepthSlope) and lowered
// by the plane's fall across the tap's texels.
float FilterComparisonTaps(Texture2D<float> map, SamplerComparisonState comparison, float4 size, float2 texCoord, float reference, float2 slope, int kernel)
{
	const float radius = 0.5f * (float)(kernel - 1);
	reference -= BilinearTapSlopeAllowance(slope, size);
	float sum = 0.0f;
	for (int y = 0; y < kernel; ++y)
		for (int x = 0; x < kernel; ++x)
		{
			const float2 offset = (float2(x, y) - radius) * size.zw;
			sum += map.SampleCmpLevelZero(comparison, texCoord + offset, reference + dot(slope, offset));
		}
	return sum / (float)(kernel * kernel);
}

// The same k x k taps from point samples: together they cover (k + 1)^2
// texels; the texels of the first row and column take the weight 1 - f of
// the taps' fraction f, those of the last row and column f, the others 1.
// Each texel compares with the receiver's plane at its own centre, which
// needs no allowance.
float FilterPointSamples(Texture2D<float> map, SamplerState pointSampler, float4 size, float2 texCoord, float reference, float2 slope, int kernel)
{
	const float radius = 0.5f * (float)(kernel - 1);
	const float2 position = texCoord * size.xy - 0.5f - radius;
	const float2 base = floor(position);
	const float2 fraction = position - base;
	float sum = 0.0f;
	for (int y = 0; y <= kernel; ++y)
	{
		const float weightY = ((y < kernel) ? 1.0f - fraction.y : 0.0f) + ((y > 0) ? fraction.y : 0.0f);
		for (int x = 0; x <= kernel; ++x)
		{
			const float weightX = ((x < kernel) ? 1.0f - fraction.x : 0.0f) + ((x > 0) ? fraction.x : 0.0f);
			const float2 centre = (base + float2(x, y) + 0.5f) * size.zw;
			const float depth = map.SampleLevel(pointSampler, centre, 0.0f);
			sum += weightX * weightY * step(depth, reference + dot(slope, centre - texCoord));
		}
	}
	return sum / (float)(kernel * kernel);
}

// A Poisson-disk pattern of 16 points in the unit disk, at least 0.39
// apart (dart throwing, the best of many runs).
static const float2 kPoissonDisk[16] = {
	float2(-0.4328f, 0.7622f), float2(0.2195f, -0.3396f), float2(-0.1053f, -0.8647f), float2(-0.5244f, 0.1124f),
	float2(0.2497f, 0.0929f), float2(-0.9066f, -0.1041f), float2(0.3987f, -0.8053f), float2(-0.3235f, -0.4177f),
	float2(0.5622f, 0.5456f), float2(0.6934f, 0.1667f), float2(-0.0842f, 0.5733f), float2(-0.7814f, -0.5150f),
	float2(0.2529f, 0.8188f), float2(0.7633f, -0.4119f), float2(-0.7357f, 0.4938f), float2(-0.4926f, -0.7919f)};

// The texel index range [first, last] of the texels whose centres lie in
// the rectangle, clamped to the map; the texel under the rectangle's
// centre when no centre lies in it.
void GetTexelRange(float2 leftTop, float2 rightBottom, float4 size, out int2 first, out int2 last)
{
	const float2 centre = floor(0.5f * (leftTop + rightBottom) * size.xy);
	float2 low = ceil(leftTop * size.xy - 0.5f);
	float2 high = floor(rightBottom * size.xy - 0.5f);
	if (high.x < low.x)
		low.x = high.x = centre.x;
	if (high.y < low.y)
		low.y = high.y = centre.y;
	first = (int2)clamp(low, 0.0f, size.xy - 1.0f);
	last = (int2)clamp(high, 0.0f, size.xy - 1.0f);
}

// At most this many texels per axis are read in a region: wider regions
// are read at evenly spread texels.
static const int kMaxRegionTaps = 8;

// Texel i of count taps spread over the n texels from first on.
int RegionTexel(int first, int n, int count, int i)
{
	return first + (int)floor(((float)i + 0.5f) * (float)n / (float)count);
}

// ---------------------------------------------------------------------------
// Moment reconstructions. Depths lie in [0, 1]; every moment vector is
// pulled towards a well-conditioned one by the moment bias before use.

// The Chebyshev (one-sided) lower bound of the fraction of a distribution
// with the mean and second moment that lies below x: 0 at or before the
// mean.
float ChebyshevShadowIntensity(float mean, float secondMoment, float x, float minimumVariance)
{
	const float variance = max(secondMoment - mean * mean, minimumVariance);
	const float distance = x - mean;
	return (x > mean) ? distance * distance / (variance + distance * distance) : 0.0f;
}

// The smallest variance of the two-moment test, in squared depth units.
// Where a surface is the only occluder of its texels, the stored mean and
// the surface's own depth differ only by rounding (of the depth buffer and
// of the stored moments) while the variance may round to zero or below;
// without a floor the surface would then shadow itself wherever its depth
// rounds behind the mean. The floor is far above the square of that
// rounding (about 2^-16 for 16-bit storage) and far below the variance of
// any visible depth step.
static const float kTwoMomentMinimumVariance = 1.0e-6f;

// The biased two-moment vector: a mix with the moments of the two-point
// distribution on 0 and 1.
float2 BiasTwoMoments(float2 moments, float momentBias)
{
	return lerp(moments, float2(0.5f, 0.5f), momentBias);
}

// The canonical representation of a four-moment vector b = (b1, ..., b4)
// (with b0 = 1) that has an atom at the depth z: its two other atoms
// z2 <= z3 are the roots of c1 + c2 x + c3 x^2, where c solves the Hankel
// system B c = (1, z, z^2), B = ((1, b1, b2), (b1, b2, b3), (b2, b3, b4)),
// solved through a Cholesky factorisation of B.
void GetFourMomentAtoms(float4 b, float z, out float z2, out float z3)
{
	const float l22 = sqrt(max(b.y - b.x * b.x, 1.0e-12f));
	const float l32 = (b.z - b.x * b.y) / l22;
	const float l33 = sqrt(max(b.w - b.y * b.y - l32 * l32, 1.0e-12f));
	const float y2 = (z - b.x) / l22;
	const float y3 = (z * z - b.y - l32 * y2) / l33;
	const float c3 = y3 / l33;
	const float c2 = (y2 - l32 * c3) / l22;
	const float c1 = 1.0f - b.x * c2 - b.y * c3;
	const float safeC3 = (abs(c3) > 1.0e-20f) ? c3 : 1.0e-20f;
	const float p = c2 / safeC3;
	const float q = c1 / safeC3;
	const float root = sqrt(max(0.25f * p * p - q, 0.0f));
	z2 = -0.5f * p - root;
	z3 = -0.5f * p + root;
}

// The weights of the atoms of that representation in front of z and the
// sum of their depths times their weights: the sharp lower bound of the
// fraction of the distribution in front of z on the real line (Hamburger
// moment problem).
void ReconstructHamburger(float4 b, float z, out float inFront, out float depthInFront)
{
	float z2, z3;
	GetFourMomentAtoms(b, z, z2, z3);
	if (z <= z2)
	{
		inFront = 0.0f;
		depthInFront = 0.0f;
	}
	else if (z <= z3)
	{
		// The weight of z2 alone.
		inFront = (z * z3 - b.x * (z + z3) + b.y) / ((z3 - z2) * (z - z2));
		depthInFront = inFront * z2;
	}
	else
	{
		// Everything but the weight of z.
		const float weightZ = (z2 * z3 - b.x * (z2 + z3) + b.y) / ((z - z2) * (z - z3));
		inFront = 1.0f - weightZ;
		depthInFront = b.x - weightZ * z;
	}
}

// The biased four-moment vector: a mix with the moments of the two-point
// distribution on 0 and 1.
float4 BiasFourMoments(float4 moments, float momentBias)
{
	return lerp(moments, float4(0.5f, 0.5f, 0.5f, 0.5f), momentBias);
}

// The smart bias mixes with the moments of the distribution 3/16, 5/8, 3/16
// on 0, 1/2 and 1 instead, which keeps the vector as well conditioned while
// moving the moments of depths near the middle of the range less.
float4 SmartBiasFourMoments(float4 moments, float momentBias)
{
	return lerp(moments, float4(0.5f, 0.34375f, 0.265625f, 0.2265625f), momentBias);
}

// Depths of a distribution whose spread E[t (1 - t)] = b1 - b2 stays below
// this lie within about its size of 0 and 1: a cleared texel (all depths
// at 1, mixed with 0 and 1 by the moment bias) or a texel without
// occluders away from the near and far planes.
static const float kHausdorffTwoPointSpread = 1.0e-5f;

// How far below 0 a weight of a representation may round and the
// representation still be taken (its negative weights then count as 0).
// The moments of a single occluder mixed with the bias lie on the boundary
// of those of [0, 1], where the weight at z of the four-atom
// representation is 0 and rounds to either side.
static const float kHausdorffWeightTolerance = 1.0e-2f;

// The sharp lower bound for depths in [0, 1] (Hausdorff moment problem) of
// the fraction of the distribution in front of z: the weights in front of z
// of the representation with an atom at z whose atoms lie in [0, 1] and
// whose weights are all non-negative. Tried in order: the two atoms 0 and 1
// of a texel without spread; the Hamburger representation {z, z2, z3} when
// z2 and z3 lie in [0, 1]; the representation with atoms at 0, 1, z and
// one more depth x, the root of E[(t - x) t (t - 1) (t - z)] = 0. When
// neither has non-negative weights the moments lie (by rounding) outside
// those of [0, 1], and the Hamburger bound, which holds for depths anywhere
// on the real line and so never exceeds the bound on [0, 1], is taken.
// Depths beyond 1 count as 1.
float ReconstructHausdorff(float4 b, float z)
{
	if (z <= 0.0f)
		return 0.0f;
	z = min(z, 1.0f);
	if (b.x - b.y <= kHausdorffTwoPointSpread)
		return saturate(1.0f - b.x);
	float z2, z3;
	GetFourMomentAtoms(b, z, z2, z3);
	if (z2 >= 0.0f && z3 <= 1.0f)
	{
		const float weight2 = (z * z3 - b.x * (z + z3) + b.y) / ((z3 - z2) * (z - z2));
		const float weight3 = (z * z2 - b.x * (z + z2) + b.y) / ((z3 - z2) * (z3 - z));
		const float weightZ = 1.0f - weight2 - weight3;
		if (min(min(weight2, weight3), weightZ) >= -kHausdorffWeightTolerance)
			return ((z2 < z) ? max(weight2, 0.0f) : 0.0f) + ((z3 < z) ? max(weight3, 0.0f) : 0.0f);
	}
	const float cubic = b.z - (1.0f + z) * b.y + z * b.x;
	const float quartic = b.w - (1.0f + z) * b.z + z * b.y;
	const float x = quartic / cubic;
	const float weightX = cubic / (x * (x - 1.0f) * (x - z));
	const float weight0 = (b.z - (1.0f + z + x) * b.y + (z + x + z * x) * b.x - z * x) / (-z * x);
	// At z = 1 the atoms at z and 1 are one.
	const float weight1 = (z < 1.0f) ? (b.z - (x + z) * b.y + x * z * b.x) / ((1.0f - x) * (1.0f - z)) : 0.0f;
	const float weightZ = 1.0f - weight0 - weightX - weight1;
	if (abs(cubic) > 1.0e-12f && x > 0.0f && x < 1.0f && min(min(weight0, weightX), min(weight1, weightZ)) >= -kHausdorffWeightTolerance)
	{
		const float front = max(weight0, 0.0f);
		return front + ((x < z) ? clamp(weightX, 0.0f, 1.0f - front - max(weight1, 0.0f)) : 0.0f);
	}
	float inFront, depthInFront;
	ReconstructHamburger(b, z, inFront, depthInFront);
	return inFront;
}

// ---------------------------------------------------------------------------
// Trigonometric moments: a depth b is the angle phi = (pi / 4) (1 - b) on
// the unit circle, so that nearer depths have greater angles; the map holds
// (cos phi, sin phi, cos 2 phi, sin 2 phi).

static const float kTrigonometricAngleScale = 0.785398163f;
// Angles are ordered along the circle cut opposite the middle of the range.
static const float kTrigonometricRangeMiddle = 0.392699082f;

float2 ComplexMultiply(float2 a, float2 b) { return float2(a.x * b.x - a.y * b.y, a.x * b.y + a.y * b.x); }
float2 ComplexConjugate(float2 a) { return float2(a.x, -a.y); }
float2 ComplexDivide(float2 a, float2 b) { return ComplexMultiply(a, ComplexConjugate(b)) / max(dot(b, b), 1.0e-30f); }
float2 ComplexSquareRoot(float2 a)
{
	const float magnitude = length(a);
	const float imaginary = sqrt(max(0.5f * (magnitude - a.x), 0.0f));
	return float2(sqrt(max(0.5f * (magnitude + a.x), 0.0f)), (a.y < 0.0f) ? -imaginary : imaginary);
}
// The position along the cut circle: greater for nearer depths.
float TrigonometricOrder(float2 z)
{
	const float2 turned = ComplexMultiply(z, float2(cos(kTrigonometricRangeMiddle), -sin(kTrigonometricRangeMiddle)));
	return atan2(turned.y, turned.x);
}

// The weight of atom a of three atoms a, o1, o2 that match the moments
// 1, c1, c2: the expectation of its Lagrange polynomial.
float TrigonometricAtomWeight(float2 c1, float2 c2, float2 a, float2 o1, float2 o2)
{
	const float2 numerator = c2 - ComplexMultiply(o1 + o2, c1) + ComplexMultiply(o1, o2);
	return ComplexDivide(numerator, ComplexMultiply(a - o1, a - o2)).x;
}

// The lower bound of the fraction in front of the depth: the canonical
// representation on the circle with an atom at the depth's point w has two
// more atoms, the roots of the kernel polynomial K(x, w) of the Toeplitz
// matrix of the moments; the weights of those in front are summed.
float ReconstructTrigonometric(float2 c1, float2 c2, float depth)
{
	const float angle = kTrigonometricAngleScale * (1.0f - depth);
	const float2 w = float2(cos(angle), sin(angle));
	const float2 w2 = ComplexMultiply(w, w);
	// Solve T y = (1, w, w^2), T = ((1, c1*, c2*), (c1, 1, c1*), (c2, c1, 1)),
	// by elimination; T is Hermitian positive definite.
	const float g11 = 1.0f - dot(c1, c1);
	const float2 g12 = ComplexConjugate(c1) - ComplexMultiply(c1, ComplexConjugate(c2));
	const float2 g21 = c1 - ComplexMultiply(c2, ComplexConjugate(c1));
	const float g22 = 1.0f - dot(c2, c2);
	const float2 r1 = w - c1;
	const float2 r2 = w2 - c2;
	const float2 m = g21 / max(g11, 1.0e-20f);
	const float2 g22Reduced = float2(g22, 0.0f) - ComplexMultiply(m, g12);
	const float2 r2Reduced = r2 - ComplexMultiply(m, r1);
	const float2 y2 = ComplexDivide(r2Reduced, g22Reduced);
	const float2 y1 = (r1 - ComplexMultiply(g12, y2)) / max(g11, 1.0e-20f);
	const float2 y0 = float2(1.0f, 0.0f) - ComplexMultiply(ComplexConjugate(c1), y1) - ComplexMultiply(ComplexConjugate(c2), y2);
	// K(x, w) = a0 + a1 x + a2 x^2 with a = conj(y).
	const float2 a0 = ComplexConjugate(y0);
	const float2 a1 = ComplexConjugate(y1);
	const float2 a2 = ComplexConjugate(y2);
	const float2 root = ComplexSquareRoot(ComplexMultiply(a1, a1) - 4.0f * ComplexMultiply(a2, a0));
	float2 x2 = ComplexDivide(-a1 + root, 2.0f * a2);
	float2 x3 = ComplexDivide(-a1 - root, 2.0f * a2);
	x2 /= max(length(x2), 1.0e-20f);
	x3 /= max(length(x3), 1.0e-20f);
	const float order = TrigonometricOrder(w);
	float inFront = 0.0f;
	if (TrigonometricOrder(x2) > order)
		inFront += TrigonometricAtomWeight(c1, c2, x2, w, x3);
	if (TrigonometricOrder(x3) > order)
		inFront += TrigonometricAtomWeight(c1, c2, x3, w, x2);
	return saturate(inFront);
}

// ---------------------------------------------------------------------------
// Exponential warps

static const float kExponentialShadowExponent = 80.0f;
static const float kExponentialVarianceExponent = 5.544f;
// The smallest variance of the exponential variance test, in squared depth
// units; it becomes a variance of the warped depths through the warp's
// derivative.
static const float kExponentialVarianceMinimumVariance = 1.0e-5f;

// ---------------------------------------------------------------------------
// Convolution shadow maps: the shadow test H(d - z) of a receiver d and an
// occluder z as a Fourier series in odd frequencies c_k = (2k - 1) pi,
//   H(t) = 1/2 + 2 sum_k sin(c_k t) / c_k,
// and sin(c_k (d - z)) = sin(c_k d) cos(c_k z) - cos(c_k d) sin(c_k z) is
// linear in the map's terms (cos(c_k z), sin(c_k z)), stored as 0.5 v + 0.5.
// Lanczos sigma factors, sinc((2k - 1) pi / (2n + 1)), raised to the sixth
// power, suppress the ringing of the truncated series, so that the
// reconstruction rises monotonically; it is then moved slightly behind the
// receiver and steepened fivefold about one half.

static const float kConvolutionOffset = 0.025f;
static const float kConvolutionSharpness = 5.0f;

// Term k (from 1) of n terms for the stored pair.
float ConvolutionTerm(int k, int n, float2 storedTerm, float receiver)
{
	const float order = (float)(2 * k - 1);
	const float frequency = 3.14159265f * order;
	const float x = frequency / (float)(2 * n + 1);
	const float sigma = sin(x) / x;
	const float sigma2 = sigma * sigma;
	const float attenuation = sigma2 * sigma2 * sigma2;
	const float2 term = 2.0f * storedTerm - 1.0f;
	return 2.0f * attenuation / frequency * (sin(frequency * receiver) * term.x - cos(frequency * receiver) * term.y);
}

#endif
