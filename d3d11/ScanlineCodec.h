// ScanlineCodec.h: the row codec of mip-chain generation, which turns one
// row of texels of any DXGI format a texture can hold into four-float pixels
// and back, exact to the bit.
//
// Texels are little-endian. Besides the named formats, the unnamed values
// 116 and 117 (R10G10B10 as 7e3 and 6e4 floats with two bits of alpha) are
// supported. Block-compressed, planar, palettized and typeless formats (apart
// from the depth-stencil views that decoding reads) are not.
//
// The functions keep no state, allocate nothing, throw nothing and may run
// on any number of threads at once on distinct buffers.
#ifndef GV_D3D11_SCANLINECODEC_H
#define GV_D3D11_SCANLINECODEC_H

#include "d3d11/Float4Pixel.h"
#include "d3d11/MipFilterFlags.h"
#include "d3d11/MipImageSet.h"

#include <dxgiformat.h>
#include <windows.h>

#include <cstdint>

// Decodes the texels of one row of `size` bytes at `source` into at most
// `count` pixels. R32G32B32A32_FLOAT copies min(size, 16 * count) bytes as
// they are and succeeds for any size. Every other format walks whole texels
// and stops once `count` pixels are written (two-pixel texels may stop after
// their first pixel); R1_UNORM walks every byte, bit 7 first. Entries past
// the last pixel written keep their contents.
// Returns false, writing nothing, when a pointer is null, the format is not
// supported or `size` is smaller than one texel.
bool DecodePixelRow(SFloat4Pixel *destination, std::uint64_t count,
                    const void *source, std::uint64_t size, DXGI_FORMAT format);

// Colour-space decision of the two linear codecs: the three 8-bit
// _UNORM_SRGB formats always convert (both sRGB bits are set), the colour
// formats that may hold sRGB data follow the caller's bits, and every other
// format (integer, signed, depth, alpha-only, one-bit, extended-range, YUV,
// 116 and 117) never converts.

// DecodePixelRow, then, when the decision above leaves MIP_FILTER_SRGB_IN
// set, converts all `count` destination entries from sRGB to linear light,
// including entries the row did not reach.
bool DecodePixelRowLinear(SFloat4Pixel *destination, std::uint64_t count,
                          const void *source, std::uint64_t size,
                          DXGI_FORMAT format, MipFilterFlags flags);

// Encodes at most `count` pixels into the whole texels that fit in `size`
// bytes at `destination`, quantising each channel by the format's own rule
// (clamp, scale and rounding). Two-pixel texels take an all-zero second
// pixel when only one is left; R1_UNORM writes all `size` bytes (bit 7
// first, set when R > 0.25, zero past the last pixel). Other bytes after the
// last texel keep their contents. `threshold` is used by B5G5R5A1_UNORM
// alone: its alpha bit is set when alpha is greater.
// NaN channels take the lower bound of the channel's clamp and out-of-range
// values saturate, so no written code leaves the format's range.
// Returns false, writing nothing, when a pointer is null, the format is not
// supported or `size` is smaller than one texel.
bool EncodePixelRow(void *destination, std::uint64_t size, DXGI_FORMAT format,
                    const SFloat4Pixel *source, std::uint64_t count,
                    float threshold);

// When the decision above leaves MIP_FILTER_SRGB_OUT set, first
// converts the `count` pixels at `source` in place from linear light to
// sRGB (the caller's buffer keeps the converted values), then EncodePixelRow.
bool EncodePixelRowLinear(void *destination, std::uint64_t size,
                          DXGI_FORMAT format, SFloat4Pixel *source,
                          std::uint64_t count, MipFilterFlags flags,
                          float threshold);

// Decodes `image` into `result`, which becomes a one-level
// R32G32B32A32_FLOAT image of the same size. E_POINTER when the image has
// no pixels; E_FAIL when its row pitch is below its width in texels or a
// row does not decode; the failure of MipImageSet::Create2D. `result` is
// released on every failure after its creation.
HRESULT ConvertImageToFloat4(const MipImage &image, MipImageSet &result);

// Encodes the `imageCount` four-float images, laid out as `desc` describes,
// into `result`, a new set of that layout in `format`. E_POINTER for a null
// array or missing pixels; E_FAIL when the counts or sizes differ, a source
// is not an aligned four-float image of its width, or a row does not
// encode; the failure of MipImageSet::Create. `result` is released first
// and on every later failure.
HRESULT ConvertImagesFromFloat4(const MipImage *images,
                                std::uint64_t imageCount,
                                const MipImageDesc &desc, DXGI_FORMAT format,
                                MipImageSet &result);

// The version-2 flag of the WIC factory cache: false until the cache obtains
// the version-2 imaging factory, which sets it. A plain process-wide value
// without a lock; the cache is first used from one thread.
extern bool g_wicFactoryVersion2;

// Reads the version-2 flag.
bool IsWicFactoryVersion2();

#endif
