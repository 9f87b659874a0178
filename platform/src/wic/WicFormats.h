// WicFormats.h: the WIC pixel formats the layer knows, with their stored
// layout, bits per pixel and properties.
#ifndef GV_PLATFORM_SRC_WIC_WICFORMATS_H
#define GV_PLATFORM_SRC_WIC_WICFORMATS_H

#include <wincodec.h>

#include "platform/src/common/FourFloatCodec.h"

namespace platform::wic {

struct SWicFormat {
  const GUID *guid;
  detail::ORV_PIXEL_LAYOUT layout;
  UINT bitsPerPixel;
  bool transparency; // the format stores alpha
  bool gray;         // one gray channel (or black and white)
};

// The format with this GUID, or null.
const SWicFormat *FindWicFormat(REFGUID guid);

// True unless the conversion would need colour-to-gray weighting: a colour
// or alpha format into a gray one. Formats equal or both known otherwise.
bool CanConvertWicFormats(const SWicFormat &from, const SWicFormat &to);

} // namespace platform::wic

#endif
