// ParticipatingMedia.fx: the participating medium. The functions here are
// those the transform-and-lighting shader reads: the extinction
// coefficient, the length of the view ray and the absorption along it.
// Outputs come first.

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
