// D3D9Formats.cpp: the Direct3D 9 format table.
#include "platform/src/d3d9/D3D9Formats.h"

#include <array>

namespace platform::d3d9 {
namespace {

// Builds the row of a plain colour format. The depth fields keep their defaults, so such a row has
// no depth view. Because the swizzle is taken as an array of five characters, a literal that does
// not have exactly four letters fails to compile.
constexpr SFormat9 Colour(D3DFORMAT format, DXGI_FORMAT resource,
                          DXGI_FORMAT view, DXGI_FORMAT srgb, UINT bytes,
                          bool target, const char (&swizzle)[5]) {
  SFormat9 f;
  f.format = format;
  f.resource = resource;
  f.view = view;
  f.srgbView = srgb;
  f.bytes = bytes;
  f.renderTarget = target;
  // Five characters, not four: the terminating zero is copied too, so f.swizzle stays a valid
  // string.
  for (int i = 0; i < 5; ++i)
    f.swizzle[i] = swizzle[i];
  return f;
}

// Builds the row of a depth-stencil format. Here view is the colour view through which the texture
// is sampled, and it is unknown for formats that can't be sampled; depthView is the one that is
// bound and cleared. renderTarget stays false.
constexpr SFormat9 Depth(D3DFORMAT format, DXGI_FORMAT resource,
                         DXGI_FORMAT depthView, DXGI_FORMAT view, UINT bytes,
                         bool sampled) {
  SFormat9 f;
  f.format = format;
  f.resource = resource;
  f.view = view;
  f.depthView = depthView;
  f.bytes = bytes;
  f.depth = true;
  f.sampledDepth = sampled;
  // Depth arrives in the red channel alone, so a sampled row turns "rgba" into "rrrr" and a shader
  // finds the depth in whichever component it reads. The terminator from the default value stays
  // in place.
  if (sampled)
    for (int i = 0; i < 4; ++i)
      f.swizzle[i] = 'r';
  return f;
}

// Builds the row of a block-compressed format, where bytes is the size of a whole 4 x 4 block. It
// starts from a colour row with no sRGB view and no render-target use, and uses one DXGI format
// for both resource and view.
constexpr SFormat9 Compressed(D3DFORMAT format, DXGI_FORMAT dxgi, UINT bytes) {
  SFormat9 f =
      Colour(format, dxgi, dxgi, DXGI_FORMAT_UNKNOWN, bytes, false, "rgba");
  // RowBytes9 divides by this, and code that works texel by texel tests for block != 1 to turn
  // compressed formats away.
  f.block = 4;
  return f;
}

// Keeps the rows short: in a Colour row it means no sRGB view, in a Depth row no view to sample
// through.
constexpr DXGI_FORMAT N = DXGI_FORMAT_UNKNOWN;

// The table. A8R8G8B8 stores B, G, R, A bytes, which is B8G8R8A8; the
// ABGR-named formats store R first.
const std::array<SFormat9, 27> kFormats = {{
    Colour(D3DFMT_A8R8G8B8, DXGI_FORMAT_B8G8R8A8_TYPELESS,
           DXGI_FORMAT_B8G8R8A8_UNORM, DXGI_FORMAT_B8G8R8A8_UNORM_SRGB, 4, true,
           "rgba"),
    Colour(D3DFMT_X8R8G8B8, DXGI_FORMAT_B8G8R8X8_TYPELESS,
           DXGI_FORMAT_B8G8R8X8_UNORM, DXGI_FORMAT_B8G8R8X8_UNORM_SRGB, 4, true,
           "rgba"),
    Colour(D3DFMT_A8B8G8R8, DXGI_FORMAT_R8G8B8A8_TYPELESS,
           DXGI_FORMAT_R8G8B8A8_UNORM, DXGI_FORMAT_R8G8B8A8_UNORM_SRGB, 4, true,
           "rgba"),
    Colour(D3DFMT_R5G6B5, DXGI_FORMAT_B5G6R5_UNORM, DXGI_FORMAT_B5G6R5_UNORM, N,
           2, true, "rgba"),
    Colour(D3DFMT_A1R5G5B5, DXGI_FORMAT_B5G5R5A1_UNORM,
           DXGI_FORMAT_B5G5R5A1_UNORM, N, 2, true, "rgba"),
    Colour(D3DFMT_A8, DXGI_FORMAT_A8_UNORM, DXGI_FORMAT_A8_UNORM, N, 1, false,
           "rgba"),
    Colour(D3DFMT_A2B10G10R10, DXGI_FORMAT_R10G10B10A2_UNORM,
           DXGI_FORMAT_R10G10B10A2_UNORM, N, 4, true, "rgba"),
    Colour(D3DFMT_G16R16, DXGI_FORMAT_R16G16_UNORM, DXGI_FORMAT_R16G16_UNORM, N,
           4, true, "rg11"),
    Colour(D3DFMT_A16B16G16R16, DXGI_FORMAT_R16G16B16A16_UNORM,
           DXGI_FORMAT_R16G16B16A16_UNORM, N, 8, true, "rgba"),
    Colour(D3DFMT_L8, DXGI_FORMAT_R8_UNORM, DXGI_FORMAT_R8_UNORM, N, 1, false,
           "rrr1"),
    Colour(D3DFMT_A8L8, DXGI_FORMAT_R8G8_UNORM, DXGI_FORMAT_R8G8_UNORM, N, 2,
           false, "rrrg"),
    Colour(D3DFMT_L16, DXGI_FORMAT_R16_UNORM, DXGI_FORMAT_R16_UNORM, N, 2,
           false, "rrr1"),
    Colour(D3DFMT_V8U8, DXGI_FORMAT_R8G8_SNORM, DXGI_FORMAT_R8G8_SNORM, N, 2,
           false, "rg11"),
    Colour(D3DFMT_Q8W8V8U8, DXGI_FORMAT_R8G8B8A8_SNORM,
           DXGI_FORMAT_R8G8B8A8_SNORM, N, 4, false, "rgba"),
    Colour(D3DFMT_V16U16, DXGI_FORMAT_R16G16_SNORM, DXGI_FORMAT_R16G16_SNORM, N,
           4, false, "rg11"),
    Colour(D3DFMT_Q16W16V16U16, DXGI_FORMAT_R16G16B16A16_SNORM,
           DXGI_FORMAT_R16G16B16A16_SNORM, N, 8, false, "rgba"),
    Colour(D3DFMT_R16F, DXGI_FORMAT_R16_FLOAT, DXGI_FORMAT_R16_FLOAT, N, 2,
           true, "r111"),
    Colour(D3DFMT_G16R16F, DXGI_FORMAT_R16G16_FLOAT, DXGI_FORMAT_R16G16_FLOAT,
           N, 4, true, "rg11"),
    Colour(D3DFMT_A16B16G16R16F, DXGI_FORMAT_R16G16B16A16_FLOAT,
           DXGI_FORMAT_R16G16B16A16_FLOAT, N, 8, true, "rgba"),
    Colour(D3DFMT_R32F, DXGI_FORMAT_R32_FLOAT, DXGI_FORMAT_R32_FLOAT, N, 4,
           true, "r111"),
    Colour(D3DFMT_G32R32F, DXGI_FORMAT_R32G32_FLOAT, DXGI_FORMAT_R32G32_FLOAT,
           N, 8, true, "rg11"),
    Colour(D3DFMT_A32B32G32R32F, DXGI_FORMAT_R32G32B32A32_FLOAT,
           DXGI_FORMAT_R32G32B32A32_FLOAT, N, 16, true, "rgba"),
    Compressed(D3DFMT_DXT1, DXGI_FORMAT_BC1_UNORM, 8),
    Depth(D3DFMT_D16, DXGI_FORMAT_D16_UNORM, DXGI_FORMAT_D16_UNORM, N, 2,
          false),
    Depth(D3DFMT_D24S8, DXGI_FORMAT_R24G8_TYPELESS,
          DXGI_FORMAT_D24_UNORM_S8_UINT, N, 4, false),
    Depth(D3DFMT_D24X8, DXGI_FORMAT_R24G8_TYPELESS,
          DXGI_FORMAT_D24_UNORM_S8_UINT, N, 4, false),
    // The one depth format that can be sampled: an R24 colour view.
    Depth(D3DFMT_INTZ, DXGI_FORMAT_R24G8_TYPELESS,
          DXGI_FORMAT_D24_UNORM_S8_UINT, DXGI_FORMAT_R24_UNORM_X8_TYPELESS, 4,
          true),
}};

// Searched after kFormats. The length is written out and must match the rows: a larger number
// would leave default rows whose format is D3DFMT_UNKNOWN, and FindFormat9 would then find an
// entry for that value.
const std::array<SFormat9, 4> kMoreFormats = {{
    Compressed(D3DFMT_DXT3, DXGI_FORMAT_BC2_UNORM, 16),
    Compressed(D3DFMT_DXT5, DXGI_FORMAT_BC3_UNORM, 16),
    Depth(D3DFMT_D16_LOCKABLE, DXGI_FORMAT_D16_UNORM, DXGI_FORMAT_D16_UNORM, N,
          2, false),
    Depth(D3DFMT_D32F_LOCKABLE, DXGI_FORMAT_D32_FLOAT, DXGI_FORMAT_D32_FLOAT, N,
          4, false),
}};

} // namespace

// A linear search through both tables. The result points into static storage, so callers may keep
// it and must not free it.
const SFormat9 *FindFormat9(D3DFORMAT format) {
  for (const SFormat9 &f : kFormats)
    if (f.format == format)
      return &f;
  for (const SFormat9 &f : kMoreFormats)
    if (f.format == format)
      return &f;
  return nullptr;
}

// Rounds up to whole blocks before multiplying. A DXT1 row of 10 texels is (10 + 3) / 4 = 3 blocks
// of 8 bytes, 24 in all; the same width in A8R8G8B8, where block is 1, is 40 bytes.
UINT RowBytes9(const SFormat9 &format, UINT width) {
  return (width + format.block - 1) / format.block * format.bytes;
}

} // namespace platform::d3d9
