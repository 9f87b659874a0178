// Lighting.fx: shading with ideal (single-direction) lights: view
// directions, the cosine factor, three BRDFs (Lambert through the constant
// coefficient of the ideal BRDF, the normalised cosine lobe and
// Torrance-Sparrow with Schlick's Fresnel term and Schlick-Smith
// visibility) and radiance sums. View directions point from the surface to
// the viewer; incoming light directions point the way the light travels.
// Outputs come first.

#include "MathConstants.fxh"

void NormalizeNormal(out float3 NormalizedNormal, float3 Normal)
{
	NormalizedNormal = SafeNormalize(Normal);
}

void CopyWorldSpacePosition(out float3 OutWorldSpacePosition, float3 WorldSpacePosition)
{
	OutWorldSpacePosition = WorldSpacePosition;
}

void ComputeWorldSpaceViewDirection(out float3 WorldSpaceViewDirection, float3 WorldSpacePosition, float3 WorldSpaceCameraPosition)
{
	WorldSpaceViewDirection = SafeNormalize(WorldSpaceCameraPosition - WorldSpacePosition);
}

// The view direction mirrored at the normal.
void ComputeWorldSpaceViewReflectionDirection(out float3 WorldSpaceViewReflectionDirection, float3 WorldSpaceViewDirection, float3 WorldSpaceNormal)
{
	const float3 normal = SafeNormalize(WorldSpaceNormal);
	WorldSpaceViewReflectionDirection = 2.0f * dot(normal, WorldSpaceViewDirection) * normal - WorldSpaceViewDirection;
}

// The irradiance that reaches the point: 0 means unshadowed, 1 fully
// shadowed.
void ApplyShadowIntensity(out float3 OutShadowedIrradiance, float3 Irradiance, float ShadowIntensity)
{
	OutShadowedIrradiance = Irradiance * (1.0f - ShadowIntensity);
}

// The cosine between the normal and the direction towards the light,
// zero for light from behind.
void ComputeIrradianceCosineFactor(out float IrradianceCosineFactor, float3 WorldSpaceNormal, float3 IdealIncomingWorldSpaceLightDirection)
{
	IrradianceCosineFactor = saturate(-dot(SafeNormalize(WorldSpaceNormal), IdealIncomingWorldSpaceLightDirection));
}

// Outgoing radiance of an ideal light: BRDF times cosine times irradiance.
void IdealIntegrator(out float3 OutgoingRadiance, float IdealBRDFCoefficient, float IrradianceCosineFactor, float3 IdealIncomingIrradiance)
{
	OutgoingRadiance = (IdealBRDFCoefficient * IrradianceCosineFactor) * IdealIncomingIrradiance;
}

// The normalisation (n + 2) / (2 pi) of the cosine lobe of power n.
void ComputeCosineLobeFactor(out float CosineLobeFactor, float CosineLobePower)
{
	CosineLobeFactor = CosineLobePower * 0.15915494f + 0.31830987f;
}

// Normalised cosine lobe: factor * cos^n of the angle between the
// reflected view direction and the direction towards the light.
void ComputeCosineLobeBRDF(out float BRDFCoefficient, float CosineLobeFactor, float CosineLobePower, float3 WorldSpaceViewReflectionDirection, float3 IdealIncomingWorldSpaceLightDirection)
{
	const float cosine = saturate(-dot(SafeNormalize(WorldSpaceViewReflectionDirection), IdealIncomingWorldSpaceLightDirection));
	BRDFCoefficient = CosineLobeFactor * ((cosine > 0.0f) ? pow(cosine, CosineLobePower) : 0.0f);
}

// The constants of the Torrance-Sparrow BRDF for a Blinn-Phong exponent n:
// the normalisation (n + 2) / (8 pi) of distribution and 1/4, Schlick's
// Fresnel term at normal incidence, the exponent, and the k of
// Schlick-Smith visibility, 2 / sqrt(pi (n + 2)).
void ComputeTorranceSparrowConstants(out float TorranceSparrowFactor, out float MinFresnelTerm, out float NormalDistributionPower, out float SchlickSmithLerpFactor, float CosineLobePower)
{
	TorranceSparrowFactor = (CosineLobePower + 2.0f) / 25.132742f;
	MinFresnelTerm = 0.5f;
	NormalDistributionPower = CosineLobePower;
	SchlickSmithLerpFactor = rsqrt(CosineLobePower * 0.7853982f + 1.5707964f);
}

// Torrance-Sparrow: D * F * G / (4 cos(light) cos(view)) with the
// normalised Blinn-Phong distribution, F = F0 + (1 - F0) (1 - l.h)^5 and
// G the product of (n.x) / lerp(k, 1, n.x) over light and view, so that
// the cosines cancel: factor * (n.h)^p * F / (lerp(k, 1, n.l) lerp(k, 1, n.v)).
void ComputeTorranceSparrowBRDF(out float BRDFCoefficient, float TorranceSparrowFactor, float MinFresnelTerm, float NormalDistributionPower, float SchlickSmithLerpFactor, float3 WorldSpaceNormal, float3 WorldSpaceViewDirection, float3 IdealIncomingWorldSpaceLightDirection)
{
	const float3 normal = SafeNormalize(WorldSpaceNormal);
	const float3 toLight = -IdealIncomingWorldSpaceLightDirection;
	const float3 halfway = SafeNormalize(toLight + WorldSpaceViewDirection);
	const float cosLight = saturate(dot(normal, toLight));
	const float cosView = saturate(dot(normal, WorldSpaceViewDirection));
	const float cosHalfway = saturate(dot(normal, halfway));
	const float oneMinusCos = 1.0f - saturate(dot(toLight, halfway));
	const float oneMinusCos2 = oneMinusCos * oneMinusCos;
	const float fresnel = MinFresnelTerm + (1.0f - MinFresnelTerm) * (oneMinusCos2 * oneMinusCos2 * oneMinusCos);
	const float distribution = (cosHalfway > 0.0f) ? pow(cosHalfway, NormalDistributionPower) : 0.0f;
	const float visibility = 1.0f / (lerp(SchlickSmithLerpFactor, 1.0f, cosLight) * lerp(SchlickSmithLerpFactor, 1.0f, cosView));
	BRDFCoefficient = (cosLight > 0.0f) ? TorranceSparrowFactor * distribution * fresnel * visibility : 0.0f;
}

void ScaleRadiance(out float3 OutRadiance, float3 Factor, float3 Radiance)
{
	OutRadiance = Factor * Radiance;
}

void ScaleAndAddRadiance(out float3 OutRadiance, float3 Factor, float3 Radiance1, float3 Radiance2)
{
	OutRadiance = Factor * Radiance1 + Radiance2;
}

void AddRadiance(out float3 OutRadiance, float3 Radiance1, float3 Radiance2)
{
	OutRadiance = Radiance1 + Radiance2;
}
