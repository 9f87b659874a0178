// ScanlineCodec.cpp: the colour-space decision of the row codecs, their sRGB
// variants, and the version flag of the WIC factory cache.
#include "d3d11/ScanlineCodec.h"

#include "d3d11/PackedFloat.h"

bool g_wicFactoryVersion2 = false;

bool IsWicFactoryVersion2() { return g_wicFactoryVersion2; }

namespace {

// sRGB bits as the format calls for them: forced on for the 8-bit sRGB
// formats, the caller's for colour formats that may hold sRGB data, off for
// every other format.
MipFilterFlags AdjustSrgbFlags(DXGI_FORMAT format, MipFilterFlags flags) {
  switch (format) {
  case DXGI_FORMAT_R8G8B8A8_UNORM_SRGB:
  case DXGI_FORMAT_B8G8R8A8_UNORM_SRGB:
  case DXGI_FORMAT_B8G8R8X8_UNORM_SRGB:
    return flags | MIP_FILTER_SRGB;
  case DXGI_FORMAT_R32G32B32A32_FLOAT:
  case DXGI_FORMAT_R32G32B32_FLOAT:
  case DXGI_FORMAT_R16G16B16A16_FLOAT:
  case DXGI_FORMAT_R16G16B16A16_UNORM:
  case DXGI_FORMAT_R32G32_FLOAT:
  case DXGI_FORMAT_R10G10B10A2_UNORM:
  case DXGI_FORMAT_R11G11B10_FLOAT:
  case DXGI_FORMAT_R8G8B8A8_UNORM:
  case DXGI_FORMAT_R16G16_FLOAT:
  case DXGI_FORMAT_R16G16_UNORM:
  case DXGI_FORMAT_R32_FLOAT:
  case DXGI_FORMAT_R8G8_UNORM:
  case DXGI_FORMAT_R16_FLOAT:
  case DXGI_FORMAT_R16_UNORM:
  case DXGI_FORMAT_R8_UNORM:
  case DXGI_FORMAT_R9G9B9E5_SHAREDEXP:
  case DXGI_FORMAT_R8G8_B8G8_UNORM:
  case DXGI_FORMAT_G8R8_G8B8_UNORM:
  case DXGI_FORMAT_B5G6R5_UNORM:
  case DXGI_FORMAT_B5G5R5A1_UNORM:
  case DXGI_FORMAT_B8G8R8A8_UNORM:
  case DXGI_FORMAT_B8G8R8X8_UNORM:
  case DXGI_FORMAT_B4G4R4A4_UNORM:
    return flags;
  default:
    return flags & ~MIP_FILTER_SRGB;
  }
}

} // namespace

bool DecodePixelRowLinear(SFloat4Pixel *destination, std::uint64_t count,
                          const void *source, std::uint64_t size,
                          DXGI_FORMAT format, MipFilterFlags flags) {
  if (!DecodePixelRow(destination, count, source, size, format))
    return false;
  if (AdjustSrgbFlags(format, flags) & MIP_FILTER_SRGB_IN)
    for (std::uint64_t i = 0; i < count; ++i)
      destination[i] = SrgbToLinear(destination[i]);
  return true;
}

bool EncodePixelRowLinear(void *destination, std::uint64_t size,
                          DXGI_FORMAT format, SFloat4Pixel *source,
                          std::uint64_t count, MipFilterFlags flags,
                          float threshold) {
  if (destination == nullptr || source == nullptr)
    return false;
  if (AdjustSrgbFlags(format, flags) & MIP_FILTER_SRGB_OUT)
    for (std::uint64_t i = 0; i < count; ++i)
      source[i] = LinearToSrgb(source[i]);
  return EncodePixelRow(destination, size, format, source, count, threshold);
}
