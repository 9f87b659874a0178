// ShadowLightCamera.fxh: the axes of light cameras and the texel a shadow
// map coordinate falls on.
#ifndef __SHADOW_LIGHT_CAMERA_FXH__
#define __SHADOW_LIGHT_CAMERA_FXH__

// Divides v by its length when its squared length exceeds 1e-8 and leaves
// it unchanged otherwise; true when it divided.
bool NormalizeShadowCameraAxis(inout float3 v)
{
	const float squared = dot(v, v);
	const bool normalized = squared > 1e-8f;
	v /= normalized ? sqrt(squared) : 1.0f;
	return normalized;
}

// The x and y axes of a camera looking along d: x = (0, 1, 0) x d, or
// (0, 0, 1) x d when d is parallel to the y axis; y = d x x.
void ComputeShadowCameraAxes(float3 d, out float3 x, out float3 y)
{
	x = float3(d.z, 0.0f, -d.x);
	if (!NormalizeShadowCameraAxis(x))
	{
		x = float3(-d.y, d.x, 0.0f);
		NormalizeShadowCameraAxis(x);
	}
	y = cross(d, x);
	NormalizeShadowCameraAxis(y);
}

// The index of the texel under a texture coordinate, clamped to the
// texture; Size holds (width, height, 1 / width, 1 / height).
int2 ComputeShadowMapTexel(float2 TexCoord, float4 Size)
{
	return (int2)clamp(floor(TexCoord * Size.xy), 0.0f, max(Size.xy - 1.0f, 0.0f));
}

#endif
