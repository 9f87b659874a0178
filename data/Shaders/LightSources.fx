// LightSources.fx: point and spot lights. Incoming light directions point
// the way the light travels, from the light to the lit point. Outputs come
// first.

#include "MathConstants.fxh"

// The unit direction from the light to the point and the reciprocal of
// their distance (a point on the light gets the zero direction).
void ComputePointLightDirection(out float3 IdealIncomingWorldSpaceLightDirection, out float InvLightDistance, float3 WorldSpacePosition, float3 WorldSpaceLightPosition)
{
	const float3 offset = WorldSpacePosition - WorldSpaceLightPosition;
	const float squaredDistance = dot(offset, offset);
	InvLightDistance = rsqrt(max(squaredDistance, 1e-30f));
	IdealIncomingWorldSpaceLightDirection = (squaredDistance > 0.0f) ? offset * InvLightDistance : float3(0.0f, 0.0f, 0.0f);
}

// Inverse square law: the irradiance at distance 1 over the squared
// distance.
void ComputePointLightIrradiance(out float3 IdealIncomingIrradiance, float InvLightDistance, float3 UnitSphereIrradiance)
{
	IdealIncomingIrradiance = UnitSphereIrradiance * (InvLightDistance * InvLightDistance);
}

// The irradiance at distance 1 of an isotropic light of power Phi:
// Phi / (4 pi).
void ComputePointLightUnitSphereIrradiance(out float3 UnitSphereIrradiance, float3 Phi)
{
	UnitSphereIrradiance = Phi * 0.07957747f;
}

// A spot light whose intensity falls linearly in the cosine of the angle
// to its axis, from full at Alpha to zero at Beta (half angles, radians):
// coefficients c = 1 / (cos Alpha - cos Beta) give the attenuation
// cos(angle) * c - c * cos Beta; the power Phi spread over that cone gives
// the irradiance at distance 1 on the axis, Phi / (pi (2 - cos Alpha -
// cos Beta)).
void ComputeSpotConeCoefficients(out float2 ConeAngleCoefficients, out float3 MaxUnitSphereIrradiance, float Alpha, float Beta, float3 Phi)
{
	const float cosAlpha = cos(Alpha);
	const float cosBeta = cos(Beta);
	const float c = 1.0f / (cosAlpha - cosBeta);
	ConeAngleCoefficients = float2(c, -c * cosBeta);
	MaxUnitSphereIrradiance = Phi * (1.0f / ((2.0f - cosAlpha - cosBeta) * 3.1415927f));
}

// The attenuation, clamped to [0, 1].
void ComputeSpotConeAttenuation(out float SpotConeAttenuation, float2 ConeAngleCoefficients, float3 WorldSpaceConeAxisDirection, float3 IdealIncomingWorldSpaceLightDirection)
{
	const float cosAngle = dot(SafeNormalize(WorldSpaceConeAxisDirection), IdealIncomingWorldSpaceLightDirection);
	SpotConeAttenuation = saturate(cosAngle * ConeAngleCoefficients.x + ConeAngleCoefficients.y);
}

void ComputeSpotLightUnitSphereIrradiance(out float3 UnitSphereIrradiance, float3 MaxUnitSphereIrradiance, float SpotConeAttenuation)
{
	UnitSphereIrradiance = MaxUnitSphereIrradiance * SpotConeAttenuation;
}
