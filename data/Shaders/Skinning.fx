// Skinning.fx: skinning on the GPU from the animation image, whose texel
// rows 2k and 2k + 1 hold bone k's rotation quaternion and its translation
// and uniform scale, one column per time step. Runs in the vertex stage,
// so the image is read with Load.

#include "SkinningHelpers.fxh"

// The skinned mesh-to-world matrix: the bone transformations at the time,
// blended by the four weights (the fourth is 1 minus the three given),
// then the object-to-world matrix. AnimationTextureTimeRange holds
// (begin, end, 1 / (end - begin)); an infinite or NaN reciprocal (an empty
// range) reads the first column. Times outside the range are clamped.
void ComputeMeshToWorldSpaceSkinned(out float4x4 MeshToWorldSpaceSkinned, float3 AnimationTextureTimeRange, float4 AnimationTextureSize, SSamplerTexturePair2D AnimationTextureSampler, float4x4 ObjectToWorldSpace, float3 SkinWeights = float3(1.0f, 0.0f, 0.0f), uint4 SkinIndices = uint4(0, 0, 0, 0), float Time = 0.0f)
{
	const float inverseLength = AnimationTextureTimeRange.z;
	const bool finite = abs(inverseLength) <= 3.402823e38f;
	const float phase = finite ? saturate((Time - AnimationTextureTimeRange.x) * inverseLength) : 0.0f;
	const float column = phase * AnimationTextureSize.x;
	const float4 weights = float4(SkinWeights, 1.0f - SkinWeights.x - SkinWeights.y - SkinWeights.z);
	float4x4 blend = weights.x * SampleBoneTransformation(AnimationTextureSampler.Texture, AnimationTextureSampler.Sampler, AnimationTextureSize, column, SkinIndices.x);
	blend += weights.y * SampleBoneTransformation(AnimationTextureSampler.Texture, AnimationTextureSampler.Sampler, AnimationTextureSize, column, SkinIndices.y);
	blend += weights.z * SampleBoneTransformation(AnimationTextureSampler.Texture, AnimationTextureSampler.Sampler, AnimationTextureSize, column, SkinIndices.z);
	blend += weights.w * SampleBoneTransformation(AnimationTextureSampler.Texture, AnimationTextureSampler.Sampler, AnimationTextureSize, column, SkinIndices.w);
	MeshToWorldSpaceSkinned = mul(blend, ObjectToWorldSpace);
}

// The skinned world position of a mesh-space position.
void ApplyMeshToWorldSpaceSkinning(out float3 WorldSpacePositionSkinned, float3 MeshSpacePositionCombined, float4x4 MeshToWorldSpaceSkinned)
{
	WorldSpacePositionSkinned = mul(float4(MeshSpacePositionCombined, 1.0f), MeshToWorldSpaceSkinned).xyz;
}
