// TexelConversionRequest.h: what one call of the texel conversion template is
// given: the request over an instance's foreign descriptor, the channel map
// between foreign and image channels, and the direction of the copy.
#ifndef GV_TEXEL_TEXELCONVERSIONREQUEST_H
#define GV_TEXEL_TEXELCONVERSIONREQUEST_H

#include "foundation/ImageData.h"

#include <array>
#include <cstdint>
#include <type_traits>
#include <utility>

// Which side a conversion reads and which it writes. Every foreign descriptor
// names its direction as `static constexpr ORV_TEXEL_DIRECTION Direction`.
enum ORV_TEXEL_DIRECTION : std::int32_t {
  ORVTD_EXPORT = 0, // image into foreign buffer (file export, uploads)
  ORVTD_IMPORT = 1, // foreign buffer into image (file import, read-backs)
};

// Correspondence of foreign and image channels. Map[j] is the image channel
// of foreign channel j; Inverse[i] is the foreign channel of image channel i.
// Default: both the identity. Entries beyond 0 to 3 lie outside the model.
struct SChannelMap {
  static constexpr std::array<std::uint8_t, 4> kIdentity = {0, 1, 2, 3};

  std::array<std::uint8_t, 4> Map = kIdentity;
  std::array<std::uint8_t, 4> Inverse = kIdentity;

  constexpr SChannelMap() = default;

  // Takes a permutation of 0 to 3 as Map and fills Inverse with
  // Inverse[Map[j]] = j. Any other set of entries leaves both tables at the
  // identity; maps that repeat a channel, such as {0, 0, 0, 3}, are written
  // into Map directly.
  constexpr SChannelMap(std::uint8_t m0, std::uint8_t m1, std::uint8_t m2,
                        std::uint8_t m3) {
    const std::array<std::uint8_t, 4> entries = {m0, m1, m2, m3};
    std::array<std::uint8_t, 4> inverse = {4, 4, 4, 4};
    for (std::uint8_t j = 0; j < 4; ++j) {
      if (entries[j] > 3 || inverse[entries[j]] != 4)
        return;
      inverse[entries[j]] = j;
    }
    Map = entries;
    Inverse = inverse;
  }

  // The blue-red exchange of 8-bit FreeImage bitmaps and of the Direct3D 9
  // formats that store blue first: Map = Inverse = (2, 1, 0, 3).
  static constexpr SChannelMap BlueRedExchange() { return {2, 1, 0, 3}; }

  // Exchanges the two tables.
  constexpr void Invert() { std::swap(Map, Inverse); }

  // True when Map is exactly (0, 1, 2, 3); Inverse is not looked at.
  constexpr bool IsIdentity() const { return Map == kIdentity; }

  friend constexpr bool operator==(const SChannelMap &,
                                   const SChannelMap &) = default;
};

static_assert(sizeof(SChannelMap) == 8, "two tables of four bytes");

// The parameters of one conversion, built on the caller's stack. TDescriptor
// is the instance's foreign descriptor (SFreeImageTarget, SScanlineTable,
// ...); the image is read only in the export direction.
//
//   ChannelCount  channels of one foreign texel, 1 to 4
//   Region        texels of the image; the same (x, y) address the foreign
//                 texel. Clipped to the image (and to the foreign extent,
//                 where the instance reports one) before any texel moves.
//   ChannelMap    identity: direct variant; otherwise remapped
//
// The foreign element type is not a field: the caller passes it beside the
// request to the entry.
template <class TDescriptor> struct STexelConversionRequest {
  using ImageType = std::conditional_t<TDescriptor::Direction == ORVTD_EXPORT,
                                       const CImageData, CImageData>;

  ImageType &Image;
  std::uint8_t ChannelCount;
  const TDescriptor &Foreign;
  const SImageRegion &Region;
  SChannelMap ChannelMap;
};

#endif
