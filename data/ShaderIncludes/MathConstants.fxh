// MathConstants.fxh: numeric constants and small helpers shared by the
// function libraries.
#ifndef __MATH_CONSTANTS_FXH__
#define __MATH_CONSTANTS_FXH__

static const float kPi = 3.14159265f;
static const float kInvPi = 0.318309886f;
static const float kInvTwoPi = 0.159154943f;
static const float kInvFourPi = 0.0795774715f;

// v divided by its length; the zero vector stays zero instead of turning
// into NaNs.
float3 SafeNormalize(float3 v)
{
	const float squaredLength = dot(v, v);
	return (squaredLength > 0.0f) ? v * rsqrt(squaredLength) : float3(0.0f, 0.0f, 0.0f);
}

#endif
