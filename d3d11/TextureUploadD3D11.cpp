// TextureUploadD3D11.cpp: upload element types and 10:10:10:2 packing.
#include "d3d11/TextureUploadD3D11.h"

#include <cstring>

// Chooses the element type that upload data are converted into, and squeezes three 16-bit words
// per texel into one 32-bit 10:10:10:2 texel, working only in buffers the caller supplies.
std::uint8_t UploadElementType(std::uint8_t requested, std::uint8_t storage,
                               bool fallback) {
  if (!fallback &&
      ((requested == ORVST_LONG_NORMALIZED && storage == ORVST_LONG) ||
       (requested == ORVST_UNSIGNED_LONG_NORMALIZED &&
        storage == ORVST_UNSIGNED_LONG)))
    return requested;
  return storage;
}

bool IsPacked1010102(DXGI_FORMAT format) {
  return format == DXGI_FORMAT_R10G10B10A2_UNORM ||
         format == DXGI_FORMAT_R10G10B10A2_UINT;
}

void Pack1010102(const std::uint8_t *words, std::uint64_t texelCount,
                 bool normalized, std::uint8_t *packed) {
  // Alpha has two bits: 3 is 1.0 when read as normalised, while 1 is the integer one.
  const std::uint32_t alpha = normalized ? 3u : 1u;
  for (std::uint64_t i = 0; i < texelCount; ++i) {
    std::uint32_t fields[3];
    for (int c = 0; c < 3; ++c) {
      const std::uint8_t *word = words + i * 6 + c * 2;
      const std::uint32_t v = std::uint32_t{word[0]} | std::uint32_t{word[1]}
                                                           << 8;
      // Adding 32767, half the divisor, rounds to nearest: 32768 gives 33554431 / 65535 = 512. The
      // largest sum, 65535 * 1023 + 32767 = 67075072, still fits 32 bits.
      fields[c] = normalized ? (v * 1023u + 32767u) / 65535u : v & 0x3FFu;
    }
    const std::uint32_t texel =
        fields[0] | fields[1] << 10 | fields[2] << 20 | alpha << 30;
    // Splitting by shifts keeps the output little-endian whatever the byte order of the host.
    const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(texel),
                                   static_cast<std::uint8_t>(texel >> 8),
                                   static_cast<std::uint8_t>(texel >> 16),
                                   static_cast<std::uint8_t>(texel >> 24)};
    std::memcpy(packed + i * 4, bytes, 4);
  }
}
