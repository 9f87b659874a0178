// PixelPacker.h: turns R8G8B8A8 pixels into the pixels of an X visual.
//
// A channel's 8-bit value v becomes (bits >= 8 ? v << (bits - 8)
// : v >> (8 - bits)) << shift for the channel's mask of `bits` ones from
// bit `shift`; alpha is dropped and bits outside the masks are 0. Visuals
// of 32 bits per pixel with little-endian images and 8-bit masks on byte
// boundaries (the usual BGRX and RGBX) take a byte shuffle, vectorised
// where the processor allows; other visuals take three 256-entry tables.
#ifndef GV_PLATFORM_SRC_DXGI_PIXELPACKER_H
#define GV_PLATFORM_SRC_DXGI_PIXELPACKER_H

#include <array>
#include <cstdint>

namespace platform::dxgi {

// What a visual and its images look like.
struct SPixelFormat {
  unsigned long redMask = 0;
  unsigned long greenMask = 0;
  unsigned long blueMask = 0;
  int bitsPerPixel = 32;
  bool msbFirst = false; // the image's byte order

  bool operator==(const SPixelFormat &) const = default;
};

class CPixelPacker {
public:
  explicit CPixelPacker(const SPixelFormat &format);

  // The pixel value of one R8G8B8A8 pixel.
  std::uint32_t Pixel(const std::uint8_t *rgba) const {
    return m_red[rgba[0]] | m_green[rgba[1]] | m_blue[rgba[2]];
  }

  // True for images of 32 bits per pixel, which PackRow writes.
  bool PacksRows() const { return m_format.bitsPerPixel == 32; }
  // True when PackRow takes the byte shuffle.
  bool Shuffles() const { return m_shuffle; }

  // Writes `count` pixels to `out` (4 bytes each, in the image's byte
  // order): pixel x comes from rgba + 4 * columns[x], or from rgba + 4 * x
  // without a column table. PacksRows() must be true.
  void PackRow(const std::uint8_t *rgba, const std::uint32_t *columns,
               unsigned count, void *out) const;

private:
  void ShuffleRow(const std::uint8_t *rgba, const std::uint32_t *columns,
                  unsigned count, std::uint32_t *out) const;
  void LookUpRow(const std::uint8_t *rgba, const std::uint32_t *columns,
                 unsigned count, std::uint32_t *out) const;

  SPixelFormat m_format;
  std::array<std::uint32_t, 256> m_red{};
  std::array<std::uint32_t, 256> m_green{};
  std::array<std::uint32_t, 256> m_blue{};
  bool m_shuffle = false;
  // For the shuffle: where red, green and blue go, in bits.
  unsigned m_redShift = 0;
  unsigned m_greenShift = 0;
  unsigned m_blueShift = 0;
  // Rows without a column table as one byte shuffle (AVX2), whose control
  // puts each pixel's source bytes at its channels' bytes.
  bool m_byteShuffle = false;
  std::array<std::uint8_t, 32> m_control{};
};

} // namespace platform::dxgi

#endif
