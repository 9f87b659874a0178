// ShadowFilters.fxh: the pieces the shadow library's filters share: the
// weights of the separable Gaussian filters, the texel fetch of a filter
// tap, and the corner look-ups and window sums of summed-area tables.
#ifndef __SHADOW_FILTERS_FXH__
#define __SHADOW_FILTERS_FXH__

// Normalised weights of the centre tap and of the taps 1, 2, ... texels to
// either side of the separable Gaussian of K taps: w_i = exp(-i^2 / (2
// sigma^2)) / sum, sigma = 1.2, 1.8, 2.4 and 4.3 for K = 5, 7, 9 and 15,
// computed in double and rounded once.
static const float ShadowGaussianWeights5[3] = {0.343406479f, 0.242667597f, 0.085629164f};
static const float ShadowGaussianWeights7[4] = {0.23301804f, 0.199695736f, 0.12569168f, 0.0581035631f};
static const float ShadowGaussianWeights9[5] = {0.176635428f, 0.161949138f, 0.124819121f, 0.080869592f, 0.0440444342f};
static const float ShadowGaussianWeights15[8] = {0.100893288f, 0.0982015268f, 0.0905495153f, 0.0790980807f, 0.0654572398f, 0.0513170114f, 0.0381133349f, 0.0268166468f};

// The texel under a pass's texture coordinate. A quarter texel is added
// before rounding down, so that a coordinate at the texel's centre
// (Direct3D 10 and later) and one at its corner (the pixel centres of
// Direct3D 9) both find the texel.
int2 ShadowFilterCentreTexel(float2 TexCoord, float4 TextureSize)
{
	return (int2)floor(TexCoord * TextureSize.xy + 0.25f);
}

// The texel `Offset` texels along `Axis` from `Centre`, clamped to the
// texture, so that the filter repeats the edge texels.
int2 ShadowFilterTapTexel(int2 Centre, int2 Axis, int Offset, float4 TextureSize)
{
	return clamp(Centre + Offset * Axis, int2(0, 0), (int2)TextureSize.xy - 1);
}

// Reads texel `Texel` of a sampler pair: a load, or under Direct3D 9, which
// has no load, a sample at the texel's centre (exact whatever the filter).
#if D3D_VERSION == 9
#define SHADOW_FILTER_FETCH(Pair, Texel, TextureSize) Pair.Texture.SampleLevel(Pair.Sampler, ((float2)(Texel) + 0.5f) * TextureSize.zw, 0.0f)
#else
#define SHADOW_FILTER_FETCH(Pair, Texel, TextureSize) Pair.Texture.Load(int3(Texel, 0))
#endif

// The separable Gaussian of 2 Radius + 1 taps along `Axis` ((1, 0) or
// (0, 1)) around the texel of `TexCoord`, written to `OutValue`. The
// samplers force float texels, so every filter sums in float.
#define SHADOW_GAUSSIAN_FILTER(OutValue, Pair, TexCoord, TextureSize, Axis, Weights, Radius) \
	{ \
		const int2 ShadowGaussianCentre = ShadowFilterCentreTexel(TexCoord, TextureSize); \
		OutValue = Weights[0] * SHADOW_FILTER_FETCH(Pair, ShadowGaussianCentre, TextureSize); \
		[unroll] for (int ShadowGaussianTap = 1; ShadowGaussianTap <= Radius; ++ShadowGaussianTap) \
		{ \
			const int2 ShadowGaussianBefore = ShadowFilterTapTexel(ShadowGaussianCentre, Axis, -ShadowGaussianTap, TextureSize); \
			const int2 ShadowGaussianAfter = ShadowFilterTapTexel(ShadowGaussianCentre, Axis, ShadowGaussianTap, TextureSize); \
			OutValue += Weights[ShadowGaussianTap] * (SHADOW_FILTER_FETCH(Pair, ShadowGaussianBefore, TextureSize) + SHADOW_FILTER_FETCH(Pair, ShadowGaussianAfter, TextureSize)); \
		} \
	}

// Summed-area tables are built by compute passes and read with loads, which
// Direct3D 9 has neither of.
#if D3D_VERSION != 9

// The scale of the fixed-point conversion of the integer tables: F (1 -
// 2^-20), the values being truncated. A window of n texels of 1.0, n F =
// 2^32 at most, then sums to less than 2^32 instead of wrapping to 0.
float ShadowFixedPointScale(float2 FixedPrecision)
{
	return FixedPrecision.x * (1.0f - 1.0f / 1048576.0f);
}

// The scale back from fixed point: 1 / (F (1 - 2^-20)), as (1 / F) (1 +
// 2^-20), which differs from it by 2^-40 relative. Scaling back by 1 / F
// alone would shrink every mean by 2^-20, a millionth: as much as the
// table's whole error elsewhere, and enough to move the soft moment
// shadows of nearly flat windows by a few 1/255.
float ShadowFixedPointUnscale(float2 FixedPrecision)
{
	return FixedPrecision.y * (1.0f + 1.0f / 1048576.0f);
}

// The window of whole texels that a rectangle of texture coordinates stands
// for, in texels: its size rounded to whole texels (at least one, at most
// the texture) around the rectangle's centre, moved into the texture. The
// origin keeps its fraction.
void ShadowFilterWindow(float2 LeftTop, float2 RightBottom, float4 TextureSize, out float2 Origin, out float2 Size)
{
	const float2 extent = abs(RightBottom - LeftTop) * TextureSize.xy;
	Size = clamp(floor(extent + 0.5f), 1.0f, TextureSize.xy);
	const float2 centre = 0.5f * (LeftTop + RightBottom) * TextureSize.xy;
	Origin = clamp(centre - 0.5f * Size, 0.0f, TextureSize.xy - Size);
}

// The sum of the texels left of and above the texel corner `Corner` (whole
// texels, 0 to the texture's size) of a filtered table, sampled at the centre
// of the texel left of and above the corner, so that a linear filter blends
// the sums at fractional corners exactly. A corner on the left or top edge
// sums nothing.
float2 ShadowTableCorner2(Texture2D<float2> Table, SamplerState TableSampler, float2 Corner, float4 TextureSize)
{
	const float2 weight = min(Corner, 1.0f);
	return (weight.x * weight.y) * Table.SampleLevel(TableSampler, (max(Corner, 1.0f) - 0.5f) * TextureSize.zw, 0.0f);
}

float4 ShadowTableCorner4(Texture2D<float4> Table, SamplerState TableSampler, float2 Corner, float4 TextureSize)
{
	const float2 weight = min(Corner, 1.0f);
	return (weight.x * weight.y) * Table.SampleLevel(TableSampler, (max(Corner, 1.0f) - 0.5f) * TextureSize.zw, 0.0f);
}

// How far a window's origin stays from a texel centre, in texels.
static const float kShadowTexelCentreMargin = 1.0f / 256.0f;

// A point filter reads a corner's sum at the texel edge nearest to the
// corner. A corner within rounding of a texel centre may round to either
// edge, and the two corners of an axis, which share the origin's fraction,
// could round to different sides: the sum would then cover one texel more
// or less than the window's size it is divided by. Origins that near a
// centre move the margin off it, less than a linear filter resolves.
float2 ShadowKeepOffTexelCentres(float2 origin)
{
	const float2 centre = floor(origin) + 0.5f;
	const float2 offset = origin - centre;
	const float2 moved = centre + (2.0f * step(0.0f, offset) - 1.0f) * kShadowTexelCentreMargin;
	return lerp(origin, moved, step(abs(offset), kShadowTexelCentreMargin));
}

// The mean over a window of a filtered table of `Channels` (2 or 4)
// channels, from its sampler pair. A point filter reads the sum
// at the texel edge nearest to a corner; a window of whole texels has both
// its edges the same distance from the nearest ones, so the point-filtered
// sum covers whole texels of the same count, as long as both corners round
// the same way (ShadowKeepOffTexelCentres). Only the first texel from the
// left and top edges, where the corner's sum is blended with zero by hand,
// would break that: origins there move to the nearest texel edge.
#define SHADOW_TABLE_WINDOW_AVERAGE(OutAverage, Channels, Pair, LeftTop, RightBottom, TextureSize) \
	{ \
		float2 ShadowWindowOrigin, ShadowWindowSize; \
		ShadowFilterWindow(LeftTop, RightBottom, TextureSize, ShadowWindowOrigin, ShadowWindowSize); \
		ShadowWindowOrigin = lerp(floor(ShadowWindowOrigin + 0.5f), ShadowKeepOffTexelCentres(ShadowWindowOrigin), step(1.0f, ShadowWindowOrigin)); \
		const float2 ShadowWindowEnd = ShadowWindowOrigin + ShadowWindowSize; \
		OutAverage = (ShadowTableCorner##Channels(Pair.Texture, Pair.Sampler, ShadowWindowEnd, TextureSize) - ShadowTableCorner##Channels(Pair.Texture, Pair.Sampler, float2(ShadowWindowOrigin.x, ShadowWindowEnd.y), TextureSize) - ShadowTableCorner##Channels(Pair.Texture, Pair.Sampler, float2(ShadowWindowEnd.x, ShadowWindowOrigin.y), TextureSize) + ShadowTableCorner##Channels(Pair.Texture, Pair.Sampler, ShadowWindowOrigin, TextureSize)) / (ShadowWindowSize.x * ShadowWindowSize.y); \
	}

// The sum of the texels left of and above the texel corner `Corner` of an
// integer table, which holds inclusive prefix sums modulo 2^32: texel
// (x, y) sums the texels up to and including it. Corners on the left or top
// edge sum nothing; corners past the texture read its last texels.
uint2 ShadowIntegerTableCorner2(Texture2D<uint2> Table, int2 Corner, float4 TextureSize)
{
	const int2 texel = min(Corner, (int2)TextureSize.xy) - 1;
	return (texel.x < 0 || texel.y < 0) ? uint2(0, 0) : Table.Load(int3(max(texel, 0), 0));
}

uint4 ShadowIntegerTableCorner4(Texture2D<uint4> Table, int2 Corner, float4 TextureSize)
{
	const int2 texel = min(Corner, (int2)TextureSize.xy) - 1;
	return (texel.x < 0 || texel.y < 0) ? uint4(0, 0, 0, 0) : Table.Load(int3(max(texel, 0), 0));
}

// The fixed-point sum over the window [Origin, Origin + Size) of texels, as
// a float: the exact difference of its four corners modulo 2^32, which is
// the true sum as long as that stays below 2^32.
float2 ShadowIntegerWindowSum2(Texture2D<uint2> Table, int2 Origin, int2 Size, float4 TextureSize)
{
	const int2 end = Origin + Size;
	return (float2)(ShadowIntegerTableCorner2(Table, end, TextureSize) - ShadowIntegerTableCorner2(Table, int2(Origin.x, end.y), TextureSize) - ShadowIntegerTableCorner2(Table, int2(end.x, Origin.y), TextureSize) + ShadowIntegerTableCorner2(Table, Origin, TextureSize));
}

float4 ShadowIntegerWindowSum4(Texture2D<uint4> Table, int2 Origin, int2 Size, float4 TextureSize)
{
	const int2 end = Origin + Size;
	return (float4)(ShadowIntegerTableCorner4(Table, end, TextureSize) - ShadowIntegerTableCorner4(Table, int2(Origin.x, end.y), TextureSize) - ShadowIntegerTableCorner4(Table, int2(end.x, Origin.y), TextureSize) + ShadowIntegerTableCorner4(Table, Origin, TextureSize));
}

// The mean over the window of whole texels nearest to the rectangle, from
// an integer table of `Channels` (2 or 4) channels: one exact window sum
// scaled back (ShadowFixedPointUnscale).
#define SHADOW_INTEGER_WINDOW_AVERAGE(OutAverage, Channels, Table, LeftTop, RightBottom, TextureSize, FixedPrecision) \
	{ \
		float2 ShadowWindowOrigin, ShadowWindowSize; \
		ShadowFilterWindow(LeftTop, RightBottom, TextureSize, ShadowWindowOrigin, ShadowWindowSize); \
		OutAverage = ShadowIntegerWindowSum##Channels(Table, (int2)floor(ShadowWindowOrigin + 0.5f), (int2)ShadowWindowSize, TextureSize) * (ShadowFixedPointUnscale(FixedPrecision) / (ShadowWindowSize.x * ShadowWindowSize.y)); \
	}

// The mean over the window at its fractional origin, from an integer table,
// as a linear filter would blend a filtered table: the four windows of the
// same size at the whole-texel origins around it, each an exact integer
// sum, blended by the origin's fraction and scaled back
// (ShadowFixedPointUnscale).
#define SHADOW_INTEGER_WINDOW_INTERPOLATED_AVERAGE(OutAverage, Channels, Table, LeftTop, RightBottom, TextureSize, FixedPrecision) \
	{ \
		float2 ShadowWindowOrigin, ShadowWindowSize; \
		ShadowFilterWindow(LeftTop, RightBottom, TextureSize, ShadowWindowOrigin, ShadowWindowSize); \
		const float2 ShadowWindowFirst = floor(ShadowWindowOrigin); \
		const float2 ShadowWindowFraction = ShadowWindowOrigin - ShadowWindowFirst; \
		const int2 ShadowWindowTexel = (int2)ShadowWindowFirst; \
		const int2 ShadowWindowTexels = (int2)ShadowWindowSize; \
		OutAverage = (lerp(lerp(ShadowIntegerWindowSum##Channels(Table, ShadowWindowTexel, ShadowWindowTexels, TextureSize), ShadowIntegerWindowSum##Channels(Table, ShadowWindowTexel + int2(1, 0), ShadowWindowTexels, TextureSize), ShadowWindowFraction.x), lerp(ShadowIntegerWindowSum##Channels(Table, ShadowWindowTexel + int2(0, 1), ShadowWindowTexels, TextureSize), ShadowIntegerWindowSum##Channels(Table, ShadowWindowTexel + int2(1, 1), ShadowWindowTexels, TextureSize), ShadowWindowFraction.x), ShadowWindowFraction.y)) * (ShadowFixedPointUnscale(FixedPrecision) / (ShadowWindowSize.x * ShadowWindowSize.y)); \
	}

#endif

#endif
