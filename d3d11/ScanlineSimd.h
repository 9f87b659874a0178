// ScanlineSimd.h: vector loops for the row formats that mip-chain generation
// meets most (8-bit RGBA and BGRA, 16-bit float RGBA, 10:10:10:2).
//
// Each loop handles whole pairs of pixels and returns how many pixels it
// handled; the row codec finishes the rest with its per-texel code, whose
// results these loops reproduce bit for bit.
#ifndef GV_D3D11_SCANLINESIMD_H
#define GV_D3D11_SCANLINESIMD_H

#include "d3d11/Float4Pixel.h"

#include <cstdint>

// Decoding `count` texels at `source` into `destination`; `opaque` gives
// alpha 1 in place of the fourth byte (BGRX).
std::uint64_t DecodeRgba8Block(SFloat4Pixel *destination,
                               const std::uint8_t *source, std::uint64_t count);
std::uint64_t DecodeBgra8Block(SFloat4Pixel *destination,
                               const std::uint8_t *source, std::uint64_t count,
                               bool opaque);
std::uint64_t DecodeRgba16FloatBlock(SFloat4Pixel *destination,
                                     const std::uint8_t *source,
                                     std::uint64_t count);
std::uint64_t DecodeRgb10A2UnormBlock(SFloat4Pixel *destination,
                                      const std::uint8_t *source,
                                      std::uint64_t count);
std::uint64_t DecodeRgba16UnormBlock(SFloat4Pixel *destination,
                                     const std::uint8_t *source,
                                     std::uint64_t count);
std::uint64_t DecodeRg16UnormBlock(SFloat4Pixel *destination,
                                   const std::uint8_t *source,
                                   std::uint64_t count);

// Encoding `count` pixels at `source` into texels at `destination`;
// `opaque` writes 255 as the fourth byte (BGRX).
std::uint64_t EncodeRgba8Block(std::uint8_t *destination,
                               const SFloat4Pixel *source, std::uint64_t count);
std::uint64_t EncodeBgra8Block(std::uint8_t *destination,
                               const SFloat4Pixel *source, std::uint64_t count,
                               bool opaque);
std::uint64_t EncodeRgba16FloatBlock(std::uint8_t *destination,
                                     const SFloat4Pixel *source,
                                     std::uint64_t count);
std::uint64_t EncodeRgb10A2UnormBlock(std::uint8_t *destination,
                                      const SFloat4Pixel *source,
                                      std::uint64_t count);
std::uint64_t EncodeRgba16UnormBlock(std::uint8_t *destination,
                                     const SFloat4Pixel *source,
                                     std::uint64_t count);
std::uint64_t EncodeRg16UnormBlock(std::uint8_t *destination,
                                   const SFloat4Pixel *source,
                                   std::uint64_t count);

#endif
