// Unpack1010102.h: the read-back side of the packed 10:10:10:2 formats:
// mapped rows of 32-bit texels unpacked into three 16-bit words a texel.
#ifndef GV_D3D11_UNPACK1010102_H
#define GV_D3D11_UNPACK1010102_H

#include <cstdint>

// Unpacks `height` rows of `width` little-endian 32-bit texels (red in bits
// 0-9, green 10-19, blue 20-29; the two alpha bits are dropped) into
// texels of three 16-bit words, packed one row after the other in `words`
// (width * height * 6 bytes). Row y starts at rows + y * rowPitch; only its
// first width * 4 bytes are read. Normalised (R10G10B10A2_UNORM): each word
// is the nearest 16-bit value of the 10-bit code f, (f * 65535 + 511) /
// 1023, so packing it again gives f; integer (R10G10B10A2_UINT): the word
// is f. Allocates nothing.
void Unpack1010102(const std::uint8_t *rows, std::uint32_t rowPitch,
                   std::uint32_t width, std::uint32_t height, bool normalized,
                   std::uint8_t *words);

#endif
