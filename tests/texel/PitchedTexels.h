// PitchedTexels.h: a test-only foreign buffer addressed by texel stride and
// row pitch, in both directions, that drives the conversion template
// outside FreeImage; its row loops and its per-texel loop are instantiated
// in translation units of their own.
#ifndef GV_TESTS_TEXEL_PITCHEDTEXELS_H
#define GV_TESTS_TEXEL_PITCHEDTEXELS_H

#include "texel/ScalarTypeConversionMatrix.h"
#include "texel/TexelConversionRequest.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// Texel (x, y) at Data + y * RowPitch + x * TexelStride, or with the rows
// in the opposite order when BottomUp, as FreeImage keeps them; TexelSize
// bytes are stored or fetched. Extent: the columns and rows the buffer
// holds.
template <ORV_TEXEL_DIRECTION D> struct SPitchedTexels {
  static constexpr ORV_TEXEL_DIRECTION Direction = D;

  std::uint8_t *Data = nullptr;
  std::uint32_t TexelSize = 0;
  std::size_t TexelStride = 0;
  std::size_t RowPitch = 0;
  SSize Extent;
  bool BottomUp = false;
};

using SPitchedTarget = SPitchedTexels<ORVTD_EXPORT>;
using SPitchedSource = SPitchedTexels<ORVTD_IMPORT>;

template <ORV_TEXEL_DIRECTION D, bool PerTexel, bool BlueFirst = false>
struct SPitchedAccess {
  using Descriptor = SPitchedTexels<D>;
  using Byte =
      std::conditional_t<D == ORVTD_EXPORT, std::uint8_t, const std::uint8_t>;
  static constexpr bool PerTexelOnly = PerTexel;
  static constexpr std::array<std::uint8_t, 4> FetchOrder =
      BlueFirst ? std::array<std::uint8_t, 4>{2, 1, 0, 3}
                : SChannelMap::kIdentity;

  explicit SPitchedAccess(const Descriptor &texels) : Texels(texels) {}

  std::uint32_t TexelSize() const { return Texels.TexelSize; }
  std::size_t TexelStride() const { return Texels.TexelStride; }
  Byte *Row(std::uint32_t y) const {
    const std::size_t row = Texels.BottomUp ? Texels.Extent.Height - 1 - y : y;
    return Texels.Data + row * Texels.RowPitch;
  }
  SSize Extent() const { return Texels.Extent; }

  const Descriptor &Texels;
};

// The entry through the row loops or through the per-texel loop.
void CopyConvertPitchedRows(const STexelConversionRequest<SPitchedTarget> &,
                            std::uint8_t foreignType);
void CopyConvertPitchedPerTexel(const STexelConversionRequest<SPitchedTarget> &,
                                std::uint8_t foreignType);
void CopyConvertPitchedRows(const STexelConversionRequest<SPitchedSource> &,
                            std::uint8_t foreignType);
void CopyConvertPitchedPerTexel(const STexelConversionRequest<SPitchedSource> &,
                                std::uint8_t foreignType);

template <class TRequest>
void CopyConvertPitched(const TRequest &request, std::uint8_t foreignType,
                        bool perTexel) {
  if (perTexel)
    CopyConvertPitchedPerTexel(request, foreignType);
  else
    CopyConvertPitchedRows(request, foreignType);
}

// Import of unsigned char normalized texels fetched blue first, as the
// 8-bit FreeImage scan lines are: the direct level-2 dispatcher.
void ReadPitchedBlueFirst(const STexelConversionRequest<SPitchedSource> &,
                          bool perTexel);

// A buffer for `columns` x `rows` texels with the given stride and pitch,
// filled with `fill`, and its descriptor.
template <ORV_TEXEL_DIRECTION D> struct SPitchedBuffer {
  SPitchedBuffer(std::uint32_t columns, std::uint32_t rows,
                 std::uint32_t texelSize, std::size_t stride, std::size_t pitch,
                 std::uint8_t fill = 0xCD, std::size_t offset = 0)
      : Bytes(offset + pitch * rows, fill) {
    Texels.Data = Bytes.data() + offset;
    Texels.TexelSize = texelSize;
    Texels.TexelStride = stride;
    Texels.RowPitch = pitch;
    Texels.Extent = {columns, rows};
  }

  std::vector<std::uint8_t> Bytes;
  SPitchedTexels<D> Texels;
};

#endif
