// Constants.fx: values derived from the constant manager's matrices, also
// evaluated on the CPU when their inputs are known there. Matrices hold
// row-vector transformations: AToB followed by BToC is mul(AToB, BToC),
// and the translation is row 3. Outputs come first.

// The inverse by cofactors; a matrix with a zero determinant is copied.
void InvertMatrix(out float4x4 OutBToA, float4x4 AToB)
{
	const float4x4 m = AToB;
	// 2x2 minors of rows 0, 1 and of rows 2, 3.
	const float s0 = m[0][0] * m[1][1] - m[1][0] * m[0][1];
	const float s1 = m[0][0] * m[1][2] - m[1][0] * m[0][2];
	const float s2 = m[0][0] * m[1][3] - m[1][0] * m[0][3];
	const float s3 = m[0][1] * m[1][2] - m[1][1] * m[0][2];
	const float s4 = m[0][1] * m[1][3] - m[1][1] * m[0][3];
	const float s5 = m[0][2] * m[1][3] - m[1][2] * m[0][3];
	const float c5 = m[2][2] * m[3][3] - m[3][2] * m[2][3];
	const float c4 = m[2][1] * m[3][3] - m[3][1] * m[2][3];
	const float c3 = m[2][1] * m[3][2] - m[3][1] * m[2][2];
	const float c2 = m[2][0] * m[3][3] - m[3][0] * m[2][3];
	const float c1 = m[2][0] * m[3][2] - m[3][0] * m[2][2];
	const float c0 = m[2][0] * m[3][1] - m[3][0] * m[2][1];
	const float determinant = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
	if (determinant == 0.0f)
	{
		OutBToA = m;
		return;
	}
	const float r = 1.0f / determinant;
	OutBToA = float4x4(
		( m[1][1] * c5 - m[1][2] * c4 + m[1][3] * c3) * r,
		(-m[0][1] * c5 + m[0][2] * c4 - m[0][3] * c3) * r,
		( m[3][1] * s5 - m[3][2] * s4 + m[3][3] * s3) * r,
		(-m[2][1] * s5 + m[2][2] * s4 - m[2][3] * s3) * r,
		(-m[1][0] * c5 + m[1][2] * c2 - m[1][3] * c1) * r,
		( m[0][0] * c5 - m[0][2] * c2 + m[0][3] * c1) * r,
		(-m[3][0] * s5 + m[3][2] * s2 - m[3][3] * s1) * r,
		( m[2][0] * s5 - m[2][2] * s2 + m[2][3] * s1) * r,
		( m[1][0] * c4 - m[1][1] * c2 + m[1][3] * c0) * r,
		(-m[0][0] * c4 + m[0][1] * c2 - m[0][3] * c0) * r,
		( m[3][0] * s4 - m[3][1] * s2 + m[3][3] * s0) * r,
		(-m[2][0] * s4 + m[2][1] * s2 - m[2][3] * s0) * r,
		(-m[1][0] * c3 + m[1][1] * c1 - m[1][2] * c0) * r,
		( m[0][0] * c3 - m[0][1] * c1 + m[0][2] * c0) * r,
		(-m[3][0] * s3 + m[3][1] * s1 - m[3][2] * s0) * r,
		( m[2][0] * s3 - m[2][1] * s1 + m[2][2] * s0) * r);
}

void TransformMatrix(out float4x4 OutAToCSpace, float4x4 AToBSpace, float4x4 BToCSpace)
{
	OutAToCSpace = mul(AToBSpace, BToCSpace);
}

// The mean length of the first three elements of rows 0 to 2.
void ComputeAverageScaling(out float OutAverageScaling, float4x4 Matrix)
{
	OutAverageScaling = (length(Matrix[0].xyz) + length(Matrix[1].xyz) + length(Matrix[2].xyz)) * (1.0f / 3.0f);
}

// The six clipping planes of a transformation into projection space, built
// from its columns, so that dot(float4(p, 1), plane) >= 0 holds inside.
// Each plane is divided by the magnitude of the sum of its coefficients
// (a zero sum leaves it as it is), which keeps the inside on the
// non-negative side.
void ComputeClippingPlanes(out float4 OutLeft, out float4 OutRight, out float4 OutTop, out float4 OutBottom, out float4 OutNear, out float4 OutFar, float4x4 WorldToProjectionSpace)
{
	const float4x4 m = WorldToProjectionSpace;
	const float4 x = float4(m[0][0], m[1][0], m[2][0], m[3][0]);
	const float4 y = float4(m[0][1], m[1][1], m[2][1], m[3][1]);
	const float4 z = float4(m[0][2], m[1][2], m[2][2], m[3][2]);
	const float4 w = float4(m[0][3], m[1][3], m[2][3], m[3][3]);
	float4 planes[6] = { x + w, w - x, w - y, y + w, z, w - z };
	[unroll] for (int i = 0; i < 6; ++i)
	{
		const float sum = planes[i].x + planes[i].y + planes[i].z + planes[i].w;
		if (sum != 0.0f)
			planes[i] *= 1.0f / abs(sum);
	}
	OutLeft = planes[0];
	OutRight = planes[1];
	OutTop = planes[2];
	OutBottom = planes[3];
	OutNear = planes[4];
	OutFar = planes[5];
}

// Facing direction, right and up axes of a world-to-view matrix (its
// columns 2, 0 and 1), and right and up scaled by the width and height.
void ComputeBillboardData(out float3 OutDirection, out float3 OutRight, out float3 OutUp, out float3 OutScaledRight, out float3 OutScaledUp, float2 Size, float4x4 Matrix)
{
	const float3 right = float3(Matrix[0][0], Matrix[1][0], Matrix[2][0]);
	const float3 up = float3(Matrix[0][1], Matrix[1][1], Matrix[2][1]);
	OutDirection = -float3(Matrix[0][2], Matrix[1][2], Matrix[2][2]);
	OutRight = right;
	OutUp = up;
	OutScaledRight = Size.x * right;
	OutScaledUp = Size.y * up;
}

void ComputeWorldSpaceCameraPosition(out float3 OutWorldSpaceCameraPosition, float4x4 ViewToWorldSpace)
{
	OutWorldSpaceCameraPosition = ViewToWorldSpace[3].xyz;
}

void ComputeMeshSpaceCameraPosition(out float3 OutMeshSpaceCameraPosition, float4x4 ViewToMeshSpace)
{
	OutMeshSpaceCameraPosition = ViewToMeshSpace[3].xyz;
}
