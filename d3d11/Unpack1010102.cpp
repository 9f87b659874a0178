// Unpack1010102.cpp: 10:10:10:2 texels read back into 16-bit words.
#include "d3d11/Unpack1010102.h"

#include <cstddef>
#include <cstring>

// Turns mapped 10:10:10:2 rows into tightly packed 16-bit triples, walking the source by its pitch
// and the output by a running pointer.
void Unpack1010102(const std::uint8_t *rows, std::uint32_t rowPitch,
                   std::uint32_t width, std::uint32_t height, bool normalized,
                   std::uint8_t *words) {
  std::uint8_t *out = words;
  for (std::uint32_t y = 0; y < height; ++y) {
    // The pitch may exceed width * 4, so each row starts afresh from it; widening y lets the
    // product pass 32 bits on a 64-bit build.
    const std::uint8_t *row = rows + std::size_t{y} * rowPitch;
    for (std::uint32_t x = 0; x < width; ++x) {
      const std::uint8_t *bytes = row + std::size_t{x} * 4;
      const std::uint32_t texel =
          std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 |
          std::uint32_t{bytes[2]} << 16 | std::uint32_t{bytes[3]} << 24;
      std::uint8_t texelWords[6];
      for (int c = 0; c < 3; ++c) {
        const std::uint32_t field = texel >> (10 * c) & 0x3FFu;
        // Code 512 gives 33554431 / 1023 = 32800, which Pack1010102 turns back into 512.
        const std::uint32_t v =
            normalized ? (field * 65535u + 511u) / 1023u : field;
        texelWords[c * 2] = static_cast<std::uint8_t>(v);
        texelWords[c * 2 + 1] = static_cast<std::uint8_t>(v >> 8);
      }
      std::memcpy(out, texelWords, sizeof texelWords);
      out += sizeof texelWords;
    }
  }
}
