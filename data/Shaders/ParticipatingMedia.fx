// ParticipatingMedia.fx: the participating medium: extinction and
// absorption, the view ray, rectification, single scattering in closed form
// and by ray marching, the transmittance-weighted prefix sums and the
// prefiltered single-scattering integrals. Outputs come first.
// Conventions are recorded in README.md.

// ---------------------------------------------------------------------------
// Extinction and absorption along the view ray
// ---------------------------------------------------------------------------

// The extinction coefficient of a medium that halves the light over the
// given distance: ln 2 / d.
void ComputeExtinctionCoefficient(out float OutExtinctionCoefficient, float HalfOpacityDistance)
{
	OutExtinctionCoefficient = 0.6931472f / HalfOpacityDistance;
}

// The distance from the camera to the shaded point.
void ComputeViewRayLengthFromWorldSpace(out float OutViewRayLength, float3 WorldSpacePosition, float3 WorldSpaceCameraPosition)
{
	OutViewRayLength = length(WorldSpacePosition - WorldSpaceCameraPosition);
}

// The radiance that reaches the viewer through the medium (Beer-Lambert):
// the outgoing radiance times exp(-extinction * length).
void ApplyAbsorptionToOutgoingRadiance(out float3 OutReceivedRadiance, float3 OutgoingRadiance, float ViewRayLength, float ExtinctionCoefficient)
{
	OutReceivedRadiance = OutgoingRadiance * exp(-ExtinctionCoefficient * ViewRayLength);
}

// ---------------------------------------------------------------------------
// Scene depth, the view ray and rectification
// ---------------------------------------------------------------------------

// ---------------------------------------------------------------------------
// Single scattering without prefiltering: closed form, ray marching, factors and colour
// ---------------------------------------------------------------------------

// ---------------------------------------------------------------------------
// Prefix-sum dispatch
// ---------------------------------------------------------------------------

// ---------------------------------------------------------------------------
// Prefiltered-map coordinates
// ---------------------------------------------------------------------------

// ---------------------------------------------------------------------------
// Transmittance-weighted prefix sums: Fourier terms and linear rectification
// ---------------------------------------------------------------------------

// ---------------------------------------------------------------------------
// Transmittance-weighted prefix sums of moments
// ---------------------------------------------------------------------------

// ---------------------------------------------------------------------------
// Prefiltered single scattering: convolution
// ---------------------------------------------------------------------------

// ---------------------------------------------------------------------------
// Prefiltered single scattering: moments
// ---------------------------------------------------------------------------
