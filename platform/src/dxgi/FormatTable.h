// FormatTable.h: what the layer knows about every DXGI_FORMAT: its name,
// size, block shape, typeless family, kind, the device's support bits and
// the channel layout through which clears, resolves, mips and presents
// read and write its texels.
#ifndef GV_PLATFORM_SRC_DXGI_FORMATTABLE_H
#define GV_PLATFORM_SRC_DXGI_FORMATTABLE_H

#include "platform/src/common/FourFloatCodec.h"

#include <dxgiformat.h>
#include <windows.h>

namespace platform::dxgi {

// What the values of a format are.
enum ORV_FORMAT_KIND : std::uint8_t {
  FK_NONE, // unknown, typeless and formats without a numeric meaning
  FK_UNORM,
  FK_SNORM,
  FK_UINT,
  FK_SINT,
  FK_FLOAT,
  FK_SRGB,
  FK_DEPTH, // depth (and stencil) formats of depth-stencil views
  FK_COMPRESSED,
};

struct SFormatInfo {
  const char *name;  // without the DXGI_FORMAT_ prefix; "" when unnamed
  UINT bitsPerBlock; // 0 for formats the layer does not know
  UINT blockWidth;   // texels per block: 4 for BC, 2 for 4:2:2 pairs
  UINT blockHeight;
  DXGI_FORMAT family; // the typeless format of its family, or itself
  bool typeless;
  ORV_FORMAT_KIND kind;
  UINT support;                  // D3D11_FORMAT_SUPPORT bits of the device
  detail::SChannelLayout layout; // count 0: no codec
};

// The entry of `format`; an entry with no name, size or support for values
// outside the enumeration.
const SFormatInfo &FormatInfo(DXGI_FORMAT format);

// The support bits of every format of the family of `format`, or-ed.
UINT FamilySupport(DXGI_FORMAT format);

// True when `view` may view a resource of format `resource`: the same
// format, or a member of the typeless family `resource` heads.
bool InFamily(DXGI_FORMAT resource, DXGI_FORMAT view);

// Bytes of one block (one texel for plain formats).
inline UINT BlockBytes(const SFormatInfo &info) {
  return info.bitsPerBlock / 8;
}

// Number of blocks covering `texels` texels in a direction of blocks of
// `block` texels.
inline UINT BlockCount(UINT texels, UINT block) {
  return (texels + block - 1) / block;
}

// Formats a swap chain can show.
bool IsDisplayFormat(DXGI_FORMAT format);

} // namespace platform::dxgi

#endif
