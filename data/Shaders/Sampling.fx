// Sampling.fx: texture coordinates and texture samples. Outputs come
// first.

// The coordinate that reads the texel under the pixel of a full-screen or
// texel-aligned quad. Direct3D 10 and later put pixel and texel centres at
// half-integers, so the coordinate stays; Direct3D 9 puts pixel centres on
// integers, so the coordinate moves by half a texel.
void ApplyQuadTexCoordOffset(out float2 OutOffsetTexCoord, float2 TexCoord, float4 TextureSize)
{
#if D3D_VERSION == 9
	OutOffsetTexCoord = TexCoord + 0.5f * TextureSize.zw;
#else
	OutOffsetTexCoord = TexCoord;
#endif
}

// The integer index of the texel under the coordinate, clamped to the
// texture.
void ComputeTexelIndex(out int2 OutTexelIndex, float2 TexCoord, float4 TextureSize)
{
	OutTexelIndex = (int2)clamp(floor(TexCoord * TextureSize.xy), 0.0f, max(TextureSize.xy - 1.0f, 0.0f));
}

// A one-channel texture's sample repeated in all four channels.
void Sample2DTexture_float(out float4 OutColor, SSamplerTexturePair2D_float UsedSampler, float2 TexCoord)
{
	OutColor = UsedSampler.Texture.Sample(UsedSampler.Sampler, TexCoord).xxxx;
}

void Sample2DTexture_float4(out float4 OutColor, SSamplerTexturePair2D UsedSampler, float2 TexCoord)
{
	OutColor = UsedSampler.Texture.Sample(UsedSampler.Sampler, TexCoord);
}
