// Colors.fx: colour operations. The texture-stage functions take the
// previous stage's colour as Argument1 and the stage's texture sample as
// Argument2 and write OutColor; the others are small RGBA helpers. Outputs
// come first.

void MultiplyColors(out float4 OutColor, float4 Argument1, float4 Argument2)
{
	OutColor = Argument1 * Argument2;
}

// Twice the product of the colours; the alpha is the plain product.
void MultiplyColorsX2(out float4 OutColor, float4 Argument1, float4 Argument2)
{
	OutColor = float4(2.0f * Argument1.rgb * Argument2.rgb, Argument1.a * Argument2.a);
}

void AddColors(out float4 OutColor, float4 Argument1, float4 Argument2)
{
	OutColor = Argument1 + Argument2;
}

void SubtractColors(out float4 OutColor, float4 Argument1, float4 Argument2)
{
	OutColor = Argument1 - Argument2;
}

// a + b - a * b: adds without exceeding 1 for inputs in [0, 1].
void AddColorsSmooth(out float4 OutColor, float4 Argument1, float4 Argument2)
{
	OutColor = Argument1 + Argument2 - Argument1 * Argument2;
}

// The texture sample laid over the previous colour by the sample's alpha;
// the alpha of the previous colour is kept.
void AlphaBlendColors(out float4 OutColor, float4 Argument1, float4 Argument2)
{
	OutColor = float4(lerp(Argument1.rgb, Argument2.rgb, Argument2.a), Argument1.a);
}

// The dot product of the colours read as signed vectors (c - 0.5) * 2,
// clamped to [0, 1], in all four channels.
void DotProduct3(out float4 OutColor, float4 Argument1, float4 Argument2)
{
	OutColor = saturate(4.0f * dot(Argument1.rgb - 0.5f, Argument2.rgb - 0.5f)).xxxx;
}

void UseFirstColor(out float4 OutColor, float4 Argument1, float4 Argument2)
{
	OutColor = Argument1;
}

void UseSecondColor(out float4 OutColor, float4 Argument1, float4 Argument2)
{
	OutColor = Argument2;
}

void GetAlpha(out float OutAlpha, float4 Color)
{
	OutAlpha = Color.a;
}

// Pixels with an alpha below one half are discarded.
void DiscardTransparentPixel(out bool OutDiscardPixel, float Alpha)
{
	OutDiscardPixel = Alpha < 0.5f;
}

void AppendAlpha(out float4 OutColorAlpha, float3 RGBColor, float4 RGBAColor)
{
	OutColorAlpha = float4(RGBColor, RGBAColor.a);
}

void SplitColorAndAlpha(out float3 OutColor, out float OutAlpha, float4 RGBAColor)
{
	OutColor = RGBAColor.rgb;
	OutAlpha = RGBAColor.a;
}

// The colour when Use is set, opaque black otherwise.
void ChooseAdditiveColor(out float4 OutColor, bool Use, float4 Color)
{
	OutColor = Use ? Color : float4(0.0f, 0.0f, 0.0f, 1.0f);
}

// (B - A) * Weight + A in every channel.
void LerpColors(out float4 OutColor, float4 A, float4 B, float Weight)
{
	OutColor = (B - A) * Weight + A;
}

void ApplyAlpha(out float4 OutColor, float4 Color, float Alpha)
{
	OutColor = float4(Color.rgb, Alpha);
}
