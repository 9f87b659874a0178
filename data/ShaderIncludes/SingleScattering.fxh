// SingleScattering.fxh: the conversion of a texture size to a whole number
// of texels and the angles of the rectified frustum bounds.
#ifndef __SINGLE_SCATTERING_FXH__
#define __SINGLE_SCATTERING_FXH__

// A size held as a float truncated towards zero through a 64-bit integer,
// its low 32 bits kept; NaN and sizes out of the 64-bit range give 0.
uint TruncateSizeToUInt32(float Size)
{
	const bool inRange = Size >= -9.22337204e18f && Size < 9.22337204e18f;
	const float magnitude = trunc(abs(Size));
	const float high = floor(magnitude * 2.32830644e-10f);
	const uint low = (uint)(magnitude - high * 4294967296.0f);
	return inRange ? ((Size < 0.0f) ? 0u - low : low) : 0u;
}

// acos(x) as atan2(sqrt((1 - x)(1 + x)), x), which keeps single precision
// where a GPU's arc cosine is a coarser approximation; NaN outside [-1, 1].
float RectifiedArcCosine(float x)
{
	return atan2(sqrt((1.0f - x) * (1.0f + x)), x);
}

// Widens an angle range (x, y) to take in theta; NaN changes nothing.
void WidenRectifiedRange(float theta, inout float2 range)
{
	if (theta < range.x)
		range.x = theta;
	if (theta > range.y)
		range.y = theta;
}

#endif
