// Transformation.fx: vertex transformations of the model shaders: tweening,
// mesh to world to projection space, tangent frames and billboards.
// Matrices hold row-vector transformations (p' = mul(float4(p, 1), M)).
// Every function writes its outputs first in the parameter list.

#include "MathConstants.fxh"

// Blends the two key positions of a tweened mesh by the tweening factor.
void ApplyTweening(out float3 MeshSpacePositionTweened, float3 MeshSpacePosition, float3 MeshSpacePosition2 = float3(0.0f, 0.0f, 0.0f), float TweeningFactor = 0.0f)
{
	MeshSpacePositionTweened = lerp(MeshSpacePosition, MeshSpacePosition2, TweeningFactor);
}

void ApplyMeshToWorldSpace(out float3 WorldSpacePosition, float3 MeshSpacePositionCombined, float4x4 MeshToWorldSpace)
{
	WorldSpacePosition = mul(float4(MeshSpacePositionCombined, 1.0f), MeshToWorldSpace).xyz;
}

// Blends the two key normals; the result is normalised later.
void ApplyTweeningNormal(out float3 MeshSpaceNormalTweened, float3 MeshSpaceNormal, float3 MeshSpaceNormal2 = float3(0.0f, 0.0f, 0.0f), float TweeningFactor = 0.0f)
{
	MeshSpaceNormalTweened = lerp(MeshSpaceNormal, MeshSpaceNormal2, TweeningFactor);
}

// The normal turned by the upper 3x3 part and normalised (exact for
// rotations and uniform scaling).
void ApplyMeshToWorldSpaceNormal(out float3 WorldSpaceNormal, float3 MeshSpaceNormalCombined, float4x4 MeshToWorldSpace)
{
	WorldSpaceNormal = SafeNormalize(mul(MeshSpaceNormalCombined, (float3x3)MeshToWorldSpace));
}

void ApplyWorldToProjectionSpace(out float4 ProjectionSpacePosition, float4x4 WorldToProjectionSpace, float3 WorldSpacePosition)
{
	ProjectionSpacePosition = mul(float4(WorldSpacePosition, 1.0f), WorldToProjectionSpace);
}

// Moves the position onto the far plane (depth 1) without moving it on
// the screen.
void MaximizeProjectionZ(out float4 ProjectionSpacePositionBackground, float4 ProjectionSpacePosition)
{
	ProjectionSpacePositionBackground = float4(ProjectionSpacePosition.xy, ProjectionSpacePosition.w, ProjectionSpacePosition.w);
}

// The world-space tangent and the handedness of the tangent frame: -1 when
// the bitangent points against cross(normal, tangent), else 1.
void PrepareTangentToWorldSpace(out float3 OutWorldSpaceTangent, out float OutBitangentFactor, float3 MeshSpaceTangent = float3(1.0f, 0.0f, 0.0f), float3 MeshSpaceBitangent = float3(0.0f, 1.0f, 0.0f), float3 MeshSpaceNormal = float3(0.0f, 0.0f, 1.0f), float4x4 MeshToWorldSpace = float4x4(1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f))
{
	OutWorldSpaceTangent = SafeNormalize(mul(MeshSpaceTangent, (float3x3)MeshToWorldSpace));
	OutBitangentFactor = (dot(cross(MeshSpaceNormal, MeshSpaceTangent), MeshSpaceBitangent) < 0.0f) ? -1.0f : 1.0f;
}

// Rows tangent, bitangent and normal of an orthonormal frame (the tangent
// made orthogonal to the normal), so that a tangent-space row vector times
// the matrix is in world space.
void ComputeTangentToWorldSpace(out float3x3 OutTangentToWorldSpace, float3 WorldSpaceNormal, float3 WorldSpaceTangent, float BitangentFactor)
{
	const float3 normal = SafeNormalize(WorldSpaceNormal);
	const float3 tangent = SafeNormalize(WorldSpaceTangent - dot(WorldSpaceTangent, normal) * normal);
	const float3 bitangent = BitangentFactor * cross(normal, tangent);
	OutTangentToWorldSpace = float3x3(tangent, bitangent, normal);
}

// Billboards: the corner of a camera-facing quad given by its texture
// coordinate ((0, 0) top left, (1, 1) bottom right), offset along the
// camera's right and up axes (rows 0 and 1 of the view-to-world matrix).
// The constant size is one value for all billboards; the variable size
// (and rotation) come with each vertex.
void BillboardOffsetConstantSize(out float3 WorldSpacePositionOffset, float2 BillboardTexCoord, float4x4 ViewToWorldSpace, float2 BillboardSize = float2(1.0f, 1.0f))
{
	const float2 corner = (BillboardTexCoord - 0.5f) * float2(1.0f, -1.0f) * BillboardSize;
	WorldSpacePositionOffset = corner.x * ViewToWorldSpace[0].xyz + corner.y * ViewToWorldSpace[1].xyz;
}

void BillboardOffsetVariableSize(out float3 WorldSpacePositionOffset, float2 BillboardTexCoord, float4x4 ViewToWorldSpace, float2 BillboardVertexSize = float2(1.0f, 1.0f))
{
	const float2 corner = (BillboardTexCoord - 0.5f) * float2(1.0f, -1.0f) * BillboardVertexSize;
	WorldSpacePositionOffset = corner.x * ViewToWorldSpace[0].xyz + corner.y * ViewToWorldSpace[1].xyz;
}

// The rotation turns the quad counter-clockwise on the screen, in radians.
void BillboardOffsetVariableSizeAndRotation(out float3 WorldSpacePositionOffset, float2 BillboardTexCoord, float4x4 ViewToWorldSpace, float2 BillboardVertexSize = float2(1.0f, 1.0f), float BillboardVertexRotation = 0.0f)
{
	const float2 corner = (BillboardTexCoord - 0.5f) * float2(1.0f, -1.0f) * BillboardVertexSize;
	float s, c;
	sincos(BillboardVertexRotation, s, c);
	const float2 rotated = float2(c * corner.x - s * corner.y, s * corner.x + c * corner.y);
	WorldSpacePositionOffset = rotated.x * ViewToWorldSpace[0].xyz + rotated.y * ViewToWorldSpace[1].xyz;
}

void TangentSpaceNormalToWorldSpace(out float3 OutWorldSpaceNormal, float3x3 TangentToWorldSpace = float3x3(1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f), float3 TangentSpaceNormal = float3(0.0f, 0.0f, 1.0f))
{
	OutWorldSpaceNormal = SafeNormalize(mul(TangentSpaceNormal, TangentToWorldSpace));
}
