// SkinningHelpers.fxh: reading bone transformations from an animation
// image (two rows of float4 texels per bone: the rotation quaternion
// x, y, z, w, then the translation and the uniform scale; one column per
// time step) and turning them into matrices for row vectors.
#ifndef __SKINNING_HELPERS_FXH__
#define __SKINNING_HELPERS_FXH__

// The matrix that scales a row vector by s, rotates it by the unit
// quaternion q and then translates it by t: p' = p * M.
float4x4 BoneTransformationMatrix(float4 q, float3 t, float s)
{
	const float x = q.x, y = q.y, z = q.z, w = q.w;
	// Rows are the images of the axes, i.e. the columns of the rotation
	// matrix that acts on column vectors.
	const float3 xAxis = 2.0f * float3(0.5f - y * y - z * z, x * y + w * z, x * z - w * y);
	const float3 yAxis = 2.0f * float3(x * y - w * z, 0.5f - x * x - z * z, y * z + w * x);
	const float3 zAxis = 2.0f * float3(x * z + w * y, y * z - w * x, 0.5f - x * x - y * y);
	return float4x4(float4(s * xAxis, 0.0f), float4(s * yAxis, 0.0f), float4(s * zAxis, 0.0f), float4(t, 1.0f));
}

// q divided by its length; a zero quaternion becomes the identity.
float4 NormalizeQuaternion(float4 q)
{
	const float squaredLength = dot(q, q);
	return (squaredLength > 1e-20f) ? q * rsqrt(squaredLength) : float4(0.0f, 0.0f, 0.0f, 1.0f);
}

// The texel in the given column and row of the animation image. Direct3D 9
// has no Load: it samples the texel's centre at level 0 instead.
float4 LoadAnimationTexel(Texture2D<float4> image, SamplerState imageSampler, float4 imageSize, uint column, uint row)
{
#if D3D_VERSION >= 10
	return image.Load(int3(column, row, 0));
#else
	return image.SampleLevel(imageSampler, (float2(column, row) + 0.5f) * imageSize.zw, 0.0f);
#endif
}

// The bone's transformation at a fractional column: the texels of the two
// neighbouring columns blended linearly, as a linear filter along the time
// axis would, with the quaternion normalised after the blend.
float4x4 SampleBoneTransformation(Texture2D<float4> image, SamplerState imageSampler, float4 imageSize, float column, uint bone)
{
	const float lastColumn = max(imageSize.x - 1.0f, 0.0f);
	const float clamped = clamp(column, 0.0f, lastColumn);
	const float first = floor(clamped);
	const float weight = clamped - first;
	const uint c0 = (uint)first;
	const uint c1 = (uint)min(first + 1.0f, lastColumn);
	const uint row = 2u * bone;
	const float4 rotation = lerp(LoadAnimationTexel(image, imageSampler, imageSize, c0, row), LoadAnimationTexel(image, imageSampler, imageSize, c1, row), weight);
	const float4 translationScale = lerp(LoadAnimationTexel(image, imageSampler, imageSize, c0, row + 1u), LoadAnimationTexel(image, imageSampler, imageSize, c1, row + 1u), weight);
	return BoneTransformationMatrix(NormalizeQuaternion(rotation), translationScale.xyz, translationScale.w);
}

#endif
