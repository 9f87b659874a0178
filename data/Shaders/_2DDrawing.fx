// _2DDrawing.fx: sprites, text and plots. Sprite space is the unit square
// of a sprite; viewport space is in pixels, (0, 0) top left, y down.
// Matrices hold row-vector transformations. Outputs come first, except the
// graph's triangle stream, which is input and output.

struct SGraphInputVertex{float XCoordinate; float YCoordinate; float HalfLineWidth;};
struct SGraphOutputVertex{float4 ProjectionSpacePosition;};

void Apply2DScalingAndTranslation(out float2 OutTransformedPosition, float2 Position, float4 ScalingAndTranslation)
{
	OutTransformedPosition = Position * ScalingAndTranslation.xy + ScalingAndTranslation.zw;
}

// Sprite to viewport space for row vectors (x, y, 1): moves the centre o
// to the origin, scales by s, rotates by a and moves to t.
void ComputeSpriteToViewportSpace(out float3x2 OutSpriteToViewportSpace, float2 ViewportSpaceSpritePosition, float SpriteRotation, float2 SpriteSpaceCenter, float2 SpriteSize)
{
	float s, c;
	sincos(SpriteRotation, s, c);
	const float2 row0 = float2(c * SpriteSize.x, -s * SpriteSize.x);
	const float2 row1 = float2(s * SpriteSize.y, c * SpriteSize.y);
	const float2 row2 = ViewportSpaceSpritePosition - SpriteSpaceCenter.x * row0 - SpriteSpaceCenter.y * row1;
	OutSpriteToViewportSpace = float3x2(row0, row1, row2);
}

// Pixels to projection space: x from [0, w] to [-1, 1], y from [0, h] to
// [1, -1].
void ComputeViewportToProjectionSpace(out float3x4 OutViewportToProjectionSpace, float2 ViewportSize)
{
	OutViewportToProjectionSpace = float3x4(2.0f / ViewportSize.x, 0.0f, 0.0f, 0.0f, 0.0f, -2.0f / ViewportSize.y, 0.0f, 0.0f, -1.0f, 1.0f, 0.0f, 1.0f);
}

void Apply2DTransformation(out float2 OutTransformedPosition, float2 Position, float3x2 Transformation)
{
	OutTransformedPosition = mul(float3(Position, 1.0f), Transformation);
}

// Direct3D 9 puts pixel centres on integers: its positions move up and left
// by half a pixel, so that a texel-sized quad at whole pixels covers the
// pixels whose texels it maps, centre on centre.
void Apply2DProjectionSpaceTransform(out float4 OutProjectionSpacePosition, float2 ViewportSpacePosition, float3x4 ViewportToProjectionSpace)
{
#if D3D_VERSION == 9
	OutProjectionSpacePosition = mul(float3(ViewportSpacePosition - 0.5f, 1.0f), ViewportToProjectionSpace);
#else
	OutProjectionSpacePosition = mul(float3(ViewportSpacePosition, 1.0f), ViewportToProjectionSpace);
#endif
}

// The unit-square quad, (0, 0) top left, over the whole target.
void ComputePlanarProjectionSpacePosition(out float4 OutProjectionSpacePosition, float2 Position)
{
	OutProjectionSpacePosition = float4(2.0f * Position.x - 1.0f, 1.0f - 2.0f * Position.y, 0.0f, 1.0f);
}

// The position divided by the size held in Divisor (w, h, 1 / w, 1 / h).
void NormalizeSpriteSpacePosition(out float2 OutSpriteSpacePosition, float2 Position, float4 Divisor)
{
	OutSpriteSpacePosition = Position / Divisor.xy;
}

void ComputeTextColor(out float4 OutFragmentColor, float4 FragmentColor, float4 TextColor)
{
	OutFragmentColor = FragmentColor * TextColor;
}

// Widens one line segment of a graph into a quad: each end moves up and
// down by its half line width in pixels (DomainTransform maps values to
// pixels), the pixels go to sprite space through the domain size and on
// through the sprite and viewport transformations.
void GenerateGraphQuad(inout TriangleStream<SGraphOutputVertex> OutTriangleStream, SGraphInputVertex pLineVertex[2], float2 DomainTransform, float4 Divisor, float3x2 SpriteToViewportSpace, float3x4 ViewportToProjectionSpace)
{
	SGraphOutputVertex vertex;
	[unroll] for (int i = 0; i < 4; ++i)
	{
		const SGraphInputVertex end = pLineVertex[i / 2];
		const float offset = ((i & 1) != 0) ? end.HalfLineWidth : -end.HalfLineWidth;
		const float2 pixel = float2(end.XCoordinate, end.YCoordinate) * DomainTransform + float2(0.0f, offset);
		const float2 viewport = mul(float3(pixel / Divisor.xy, 1.0f), SpriteToViewportSpace);
		vertex.ProjectionSpacePosition = mul(float3(viewport, 1.0f), ViewportToProjectionSpace);
		OutTriangleStream.Append(vertex);
	}
	OutTriangleStream.RestartStrip();
}

// The pixel position of one vertex of a graph drawn as triangles: the
// value in pixels, moved by the signed half line width.
void ComputeGraphPosition(out float2 OutPosition, float XCoordinate, float YCoordinate, float2 DomainTransform, float YOffset)
{
	OutPosition = float2(XCoordinate, YCoordinate) * DomainTransform + float2(0.0f, YOffset);
}

// The negated translation.
void ComputeInverseTranslation(out float2 OutTranslation, float2 Translation)
{
	OutTranslation = -Translation;
}
