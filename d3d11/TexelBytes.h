// TexelBytes.h: reading and writing the little-endian integers that texels
// are made of, at any byte alignment.
#ifndef GV_D3D11_TEXELBYTES_H
#define GV_D3D11_TEXELBYTES_H

#include <bit>
#include <cstdint>
#include <cstring>

static_assert(std::endian::native == std::endian::little,
              "texels are read as little-endian host integers");

template <class T> inline T LoadTexelWord(const std::uint8_t *bytes) {
  T value;
  std::memcpy(&value, bytes, sizeof value);
  return value;
}

template <class T> inline void StoreTexelWord(std::uint8_t *bytes, T value) {
  std::memcpy(bytes, &value, sizeof value);
}

#endif
