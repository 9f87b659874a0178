// Parallax.fx: three parallax techniques on a height map (height in the red
// channel, 1 = surface, 0 = deepest; the cone-step map adds the cone ratio
// in green): parallax mapping with offset limiting, relief mapping (linear
// search then binary search along the view ray) and cone step mapping.
// Tangent space has x along the texture's u, y along v and z out of the
// surface; the view direction points from the surface to the viewer.
// Quality coefficients are (search step, refinement tolerance, depth
// scale, 1). Outputs come first.

#include "MathConstants.fxh"

// Rows tangent, bitangent, normal transposed: a mesh-space row vector
// times the matrix gives its tangent-space coordinates.
void ComputeMeshToTangentSpace(out float3x3 OutMeshToTangentSpace, float3 MeshSpaceNormal = float3(0.0f, 0.0f, 1.0f), float3 MeshSpaceTangent = float3(1.0f, 0.0f, 0.0f), float3 MeshSpaceBitangent = float3(0.0f, 1.0f, 0.0f))
{
	const float3 t = MeshSpaceTangent, b = MeshSpaceBitangent, n = MeshSpaceNormal;
	OutMeshToTangentSpace = float3x3(t.x, b.x, n.x, t.y, b.y, n.y, t.z, b.z, n.z);
}

// Quality q scales the search steps: (0.02 / q, 0.002 / q, 0.2, 1). A
// quality of 0 switches parallax off and gives zeros.
void ProcessParallaxQuality(out float4 OutParallaxQualityCoefficients, float ParallaxQuality)
{
	if (ParallaxQuality == 0.0f)
	{
		OutParallaxQualityCoefficients = float4(0.0f, 0.0f, 0.0f, 0.0f);
		return;
	}
	const float r = 1.0f / ParallaxQuality;
	OutParallaxQualityCoefficients = float4(r * 0.02f, r * 0.002f, 0.2f, 1.0f);
}

// The effect fades with the distance d from start s to end e:
// k = 1 / (s^2 - e^2) gives saturate(k d^2 - k e^2), 1 at s and 0 at e.
void ProcessParallaxDistance(out float2 OutParallaxDistanceCoefficients, float ParallaxDecreaseStartDistance, float ParallaxDecreaseEndDistance)
{
	const float s = ParallaxDecreaseStartDistance;
	const float e = ParallaxDecreaseEndDistance;
	const float k = 1.0f / (s * s - e * e);
	OutParallaxDistanceCoefficients = float2(k, -(e * e * k));
}

// Per-vertex data: the texture-coordinate offset per unit depth (scaled by
// the depth scale and the distance fade) in xy, its length in z, the fade
// in w. Offset limiting leaves out the division by the view's z.
void PrepareParallaxSimple(out float4 OutParallaxDataSimple, float3 TangentSpaceViewDirection = float3(0.0f, 0.0f, 1.0f), float4 ParallaxQualityCoefficients = float4(0.02f, 0.002f, 0.2f, 1.0f), float2 ParallaxDistanceCoefficients = float2(0.0f, 1.0f), float ParallaxViewDistance = 0.0f)
{
	const float fade = saturate(ParallaxDistanceCoefficients.x * ParallaxViewDistance * ParallaxViewDistance + ParallaxDistanceCoefficients.y);
	const float3 view = SafeNormalize(TangentSpaceViewDirection);
	const float2 offset = -view.xy * (ParallaxQualityCoefficients.z * fade);
	OutParallaxDataSimple = float4(offset, length(offset), fade);
}

void PrepareParallaxRF(out float4 OutParallaxDataRF, float3 TangentSpaceViewDirection = float3(0.0f, 0.0f, 1.0f), float4 ParallaxQualityCoefficients = float4(0.02f, 0.002f, 0.2f, 1.0f), float2 ParallaxDistanceCoefficients = float2(0.0f, 1.0f), float ParallaxViewDistance = 0.0f)
{
	const float fade = saturate(ParallaxDistanceCoefficients.x * ParallaxViewDistance * ParallaxViewDistance + ParallaxDistanceCoefficients.y);
	const float3 view = SafeNormalize(TangentSpaceViewDirection);
	const float2 offset = -view.xy / max(view.z, 0.05f) * (ParallaxQualityCoefficients.z * fade);
	OutParallaxDataRF = float4(offset, length(offset), fade);
}

void PrepareParallaxConeStep(out float4 OutParallaxDataConeStep, float3 TangentSpaceViewDirection = float3(0.0f, 0.0f, 1.0f), float4 ParallaxQualityCoefficients = float4(0.02f, 0.002f, 0.2f, 1.0f), float2 ParallaxDistanceCoefficients = float2(0.0f, 1.0f), float ParallaxViewDistance = 0.0f)
{
	const float fade = saturate(ParallaxDistanceCoefficients.x * ParallaxViewDistance * ParallaxViewDistance + ParallaxDistanceCoefficients.y);
	const float3 view = SafeNormalize(TangentSpaceViewDirection);
	const float2 offset = -view.xy / max(view.z, 0.05f) * (ParallaxQualityCoefficients.z * fade);
	OutParallaxDataConeStep = float4(offset, length(offset), fade);
}

// Offset limiting: the coordinate moves along the view by the height
// read there, centred on half the depth.
void ApplyParallaxSimple(out float2 OutTexCoord, SSamplerTexturePair2D ParallaxHeightMapSampler, float4 ParallaxDataSimple = float4(0.0f, 0.0f, 0.0f, 0.0f), float2 ParallaxTexCoord = float2(0.0f, 0.0f))
{
	const float height = ParallaxHeightMapSampler.Texture.SampleLevel(ParallaxHeightMapSampler.Sampler, ParallaxTexCoord, 0.0f).r;
	OutTexCoord = ParallaxTexCoord + ParallaxDataSimple.xy * (0.5f - height);
}

// Relief mapping: steps of the search step along the ray from depth 0
// until it is below the height field, then halves the last step until it
// is shorter than the tolerance.
void ApplyParallaxRF(out float2 OutTexCoord, SSamplerTexturePair2D ParallaxHeightMapSampler, float4 ParallaxDataRF = float4(0.0f, 0.0f, 0.0f, 0.0f), float2 ParallaxTexCoord = float2(0.0f, 0.0f), float4 ParallaxQualityCoefficients = float4(0.02f, 0.002f, 0.2f, 1.0f))
{
	const float step = clamp(ParallaxQualityCoefficients.x, 1.0f / 256.0f, 1.0f);
	const float tolerance = max(ParallaxQualityCoefficients.y, 1.0f / 65536.0f);
	float depth = 0.0f;
	[loop] for (int i = 0; i < 256 && depth < 1.0f; ++i)
	{
		const float surface = 1.0f - ParallaxHeightMapSampler.Texture.SampleLevel(ParallaxHeightMapSampler.Sampler, ParallaxTexCoord + ParallaxDataRF.xy * depth, 0.0f).r;
		if (depth >= surface)
			break;
		depth += step;
	}
	depth = min(depth, 1.0f);
	float size = step;
	[loop] for (int j = 0; j < 16 && size > tolerance; ++j)
	{
		size *= 0.5f;
		const float surface = 1.0f - ParallaxHeightMapSampler.Texture.SampleLevel(ParallaxHeightMapSampler.Sampler, ParallaxTexCoord + ParallaxDataRF.xy * depth, 0.0f).r;
		depth += (depth >= surface) ? -size : size;
	}
	OutTexCoord = ParallaxTexCoord + ParallaxDataRF.xy * saturate(depth);
}

// Cone step mapping: each step moves along the ray as far as the cone
// above the current texel (ratio of its radius to its depth, green
// channel) guarantees to be empty.
void ApplyParallaxConeStep(out float2 OutTexCoord, SSamplerTexturePair2D ParallaxHeightMapSampler, float4 ParallaxDataConeStep = float4(0.0f, 0.0f, 0.0f, 0.0f), float2 ParallaxTexCoord = float2(0.0f, 0.0f), float4 ParallaxQualityCoefficients = float4(0.02f, 0.002f, 0.2f, 1.0f))
{
	const float rayRatio = ParallaxDataConeStep.z;
	const float tolerance = max(ParallaxQualityCoefficients.y, 1.0f / 65536.0f);
	float depth = 0.0f;
	[loop] for (int i = 0; i < 64 && depth < 1.0f; ++i)
	{
		const float2 texel = ParallaxHeightMapSampler.Texture.SampleLevel(ParallaxHeightMapSampler.Sampler, ParallaxTexCoord + ParallaxDataConeStep.xy * depth, 0.0f).rg;
		const float gap = (1.0f - texel.r) - depth;
		if (gap <= tolerance)
			break;
		depth += gap * texel.g / (rayRatio + texel.g + 1e-6f);
	}
	OutTexCoord = ParallaxTexCoord + ParallaxDataConeStep.xy * saturate(depth);
}
