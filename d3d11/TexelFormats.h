// TexelFormats.h: the one mapping between the engine's texel and vertex
// formats and DXGI formats: which DXGI format holds each engine format, the
// storage format that describes what such a resource really holds, and the
// fallback used when a device cannot make the first choice.
#ifndef GV_D3D11_TEXELFORMATS_H
#define GV_D3D11_TEXELFORMATS_H

#include "foundation/ElementFormat.h"

#include <dxgiformat.h>

// The DXGI format that stores `format` on the GPU; `format` becomes its
// storage format (three 8-bit, 16-bit or half channels widen to four,
// normalized 32-bit integers lose their normalization, double becomes
// float, one, two or four 10-bit channels become 16-bit ones). A storage
// format maps onto itself. Outside the domain (an element type above 16, or
// a channel count of 0 or above 4) the result is DXGI_FORMAT_UNKNOWN and
// `format` is left unchanged; callers refuse such formats.
DXGI_FORMAT GetDXGIFormat(SVectorType &format);

// The storage format that `format` holds: for every format that
// GetDXGIFormat gives, the storage format it gives with it; 0x0403 (four
// unsigned normalized 8-bit channels) for every other format, depth formats
// and the sRGB and blue-first 8-bit formats included.
SVectorType GetTexelFormatFromDXGI(DXGI_FORMAT format);

// The fallback for a texture whose first choice the device does not
// support: `storageFormat` (a result of GetDXGIFormat) becomes four
// channels of the fallback element type of its element type, and the DXGI
// format of that is returned. Applied once; the device is not asked about
// the result. Outside the domain as GetDXGIFormat.
DXGI_FORMAT GetFallbackDXGIFormat(SVectorType &storageFormat);

#endif
