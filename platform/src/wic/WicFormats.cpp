// WicFormats.cpp: the table of known WIC pixel formats.
#include "platform/src/wic/WicFormats.h"

namespace platform::wic {
namespace {

using namespace platform::detail;

// Holds the known pixel formats and decides which conversions are allowed. Each entry ties a WIC
// GUID to its stored layout, bits per pixel, and flags for alpha and gray. FindWicFormat hands out
// pointers into this constant table, so they stay valid for the life of the program and the same
// format gives the same address.
const SWicFormat kFormats[] = {
    {&GUID_WICPixelFormat128bppRGBAFloat, PL_RGBA32F, 128, true, false},
    {&GUID_WICPixelFormat128bppRGBFloat, PL_RGBX32F, 128, false, false},
    {&GUID_WICPixelFormat96bppRGBFloat, PL_RGB32F, 96, false, false},
    {&GUID_WICPixelFormat32bppGrayFloat, PL_GRAY32F, 32, false, true},
    {&GUID_WICPixelFormat64bppRGBAHalf, PL_RGBA16F, 64, true, false},
    {&GUID_WICPixelFormat16bppGrayHalf, PL_GRAY16F, 16, false, true},
    {&GUID_WICPixelFormat64bppRGBA, PL_RGBA16, 64, true, false},
    {&GUID_WICPixelFormat32bppRGBA1010102, PL_RGB10A2, 32, true, false},
    {&GUID_WICPixelFormat32bppRGBA1010102XR, PL_RGB10A2_XR, 32, true, false},
    {&GUID_WICPixelFormat32bppBGRA, PL_BGRA8, 32, true, false},
    {&GUID_WICPixelFormat32bppBGR, PL_BGRX8, 32, false, false},
    {&GUID_WICPixelFormat24bppBGR, PL_BGR8, 24, false, false},
    {&GUID_WICPixelFormat16bppBGR565, PL_B5G6R5, 16, false, false},
    {&GUID_WICPixelFormat16bppBGRA5551, PL_B5G5R5A1, 16, true, false},
    {&GUID_WICPixelFormat16bppGray, PL_GRAY16, 16, false, true},
    {&GUID_WICPixelFormat8bppGray, PL_GRAY8, 8, false, true},
    {&GUID_WICPixelFormat8bppAlpha, PL_A8, 8, true, false},
    {&GUID_WICPixelFormatBlackWhite, PL_GRAY1, 1, false, true},
};

} // namespace

const SWicFormat *FindWicFormat(REFGUID guid) {
  for (const SWicFormat &format : kFormats)
    if (IsEqualGUID(*format.guid, guid))
      return &format;
  return nullptr;
}

// Only a target that is gray with a source that is not is refused: 24bppBGR to 8bppGray gives
// false, the reverse true. 8bppAlpha does not count as gray, so it cannot become 8bppGray either.
bool CanConvertWicFormats(const SWicFormat &from, const SWicFormat &to) {
  return from.gray || !to.gray;
}

} // namespace platform::wic
