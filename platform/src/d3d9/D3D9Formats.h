// D3D9Formats.h: the one table that turns Direct3D 9 formats into the
// executor's DXGI formats.
//
// Each format that has a DXGI twin names the resource format (typeless
// where sRGB or depth views of it are taken), the format its colour views
// read and write, the sRGB view format, the depth-stencil view format, and
// the channel swizzle its colour views apply, so that luminance reads as
// (L, L, L, 1) and missing channels read 1 as Direct3D 9 documents.
// Formats without a twin (R8G8B8, A2R10G10B10, D32, ...) are not in the
// table: the device refuses them.
#ifndef GV_PLATFORM_SRC_D3D9_D3D9FORMATS_H
#define GV_PLATFORM_SRC_D3D9_D3D9FORMATS_H

#include <d3d9.h>
#include <dxgiformat.h>

namespace platform::d3d9 {

struct SFormat9 {
  D3DFORMAT format = D3DFMT_UNKNOWN;
  DXGI_FORMAT resource = DXGI_FORMAT_UNKNOWN;
  DXGI_FORMAT view = DXGI_FORMAT_UNKNOWN;      // colour views
  DXGI_FORMAT srgbView = DXGI_FORMAT_UNKNOWN;  // UNKNOWN: no sRGB reading
  DXGI_FORMAT depthView = DXGI_FORMAT_UNKNOWN; // depth formats only
  UINT bytes = 0;            // of a texel, or of a 4 x 4 block
  UINT block = 1;            // texels per block side
  bool depth = false;        // a depth-stencil format
  bool sampledDepth = false; // INTZ: a depth texture that samples as depth
  bool renderTarget = false;
  // Colour views read component i from channel swizzle[i]: 'r', 'g', 'b',
  // 'a', '0' or '1'. "rgba" keeps the channels.
  char swizzle[5] = "rgba";
};

// The entry of `format`; null for a format without a twin.
const SFormat9 *FindFormat9(D3DFORMAT format);

// Bytes of one row of `width` texels (blocks for compressed formats).
UINT RowBytes9(const SFormat9 &format, UINT width);

} // namespace platform::d3d9

#endif
