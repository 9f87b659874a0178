// MipFilters2D.h: the own filters that compute levels 1 to levels - 1 of one
// array item of a two-dimensional chain, each level from the level above it,
// row by row on four-float pixels.
//
// Each filter allocates its buffers once per call and frees them on every
// exit. Results: S_OK; E_INVALIDARG for a chain without images; E_POINTER
// for a missing level image; E_FAIL when a row does not decode or encode
// (and, for the box filter, when the top level is not a power of two in
// both sizes); E_OUTOFMEMORY. A failure leaves the levels written so far;
// the caller releases the chain.
#ifndef GV_D3D11_MIPFILTERS2D_H
#define GV_D3D11_MIPFILTERS2D_H

#include "d3d11/MipFilterFlags.h"
#include "d3d11/MipImageSet.h"

#include <windows.h>

#include <cstdint>

// Nearest texel in 16.16 fixed point, through the plain row codecs; flags
// play no part.
HRESULT FilterLevelsPoint2D(std::uint64_t levels, MipImageSet &chain,
                            std::uint64_t item);

// 2 by 2 average.
HRESULT FilterLevelsBox2D(std::uint64_t levels, MipFilterFlags flags,
                          MipImageSet &chain, std::uint64_t item);

// Bilinear; MIP_FILTER_WRAP_U and _V wrap the edges.
HRESULT FilterLevelsLinear2D(std::uint64_t levels, MipFilterFlags flags,
                             MipImageSet &chain, std::uint64_t item);

// Bicubic; wrap or mirror flags of U and V choose the edges.
HRESULT FilterLevelsCubic2D(std::uint64_t levels, MipFilterFlags flags,
                            MipImageSet &chain, std::uint64_t item);

// Separable tent filter accumulated from the source rows, each read once;
// wrap flags of U and V choose the edges.
HRESULT FilterLevelsTriangle2D(std::uint64_t levels, MipFilterFlags flags,
                               MipImageSet &chain, std::uint64_t item);

#endif
