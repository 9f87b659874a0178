// TextureUploadD3D11.h: the CPU side of filling an immutable Direct3D 11
// texture from image data: which element type the upload conversion writes,
// and the packing of three 10-bit channels into the 10:10:10:2 texels the
// packed DXGI formats hold.
#ifndef GV_D3D11_TEXTUREUPLOADD3D11_H
#define GV_D3D11_TEXTUREUPLOADD3D11_H

#include "foundation/ElementFormat.h"

#include <dxgiformat.h>

#include <cstdint>

// The element type the upload conversion writes for data of `requested`
// element type stored as `storage` element type. Normalised 32-bit data
// (element types 11 and 13) are stored as plain 32-bit integers of the same
// four bytes: they are converted into their own type, so the integers are
// kept, where a value conversion into 10 or 12 would give 0 or +-1. Every
// other type converts into the storage type, and so does a fallback format
// (`fallback`), which converts by value.
std::uint8_t UploadElementType(std::uint8_t requested, std::uint8_t storage,
                               bool fallback);

// Whether the DXGI format is one of the packed 10:10:10:2 formats, whose
// texels the upload writes as three 16-bit words first.
bool IsPacked1010102(DXGI_FORMAT format);

// Packs `texelCount` texels of three little-endian 16-bit words each (as
// the upload conversion writes the 10-bit element types) into 32-bit
// little-endian texels: red in bits 0-9, green 10-19, blue 20-29, alpha in
// 30-31. Normalised (R10G10B10A2_UNORM): each field is the nearest 10-bit
// code, (v * 1023 + 32767) / 65535, alpha 3; integer (R10G10B10A2_UINT):
// v & 0x3FF, wrapping as the engine's conversions do, alpha 1. `packed`
// holds texelCount * 4 bytes; the two buffers do not overlap.
void Pack1010102(const std::uint8_t *words, std::uint64_t texelCount,
                 bool normalized, std::uint8_t *packed);

#endif
