// MipFilters3D.h: the own filters that compute levels 1 to levels - 1 of a
// volume chain, each level from the level above it. While the source level
// has several slices a target slice is made from several source slices;
// once the depth is 1 a level is made as the 2D filter makes it.
//
// `depth` is the top-level slice count. Results as for the 2D filters, and
// E_INVALIDARG for a depth of 0.
#ifndef GV_D3D11_MIPFILTERS3D_H
#define GV_D3D11_MIPFILTERS3D_H

#include "d3d11/MipFilterFlags.h"
#include "d3d11/MipImageSet.h"

#include <windows.h>

#include <cstdint>

HRESULT FilterLevelsPoint3D(std::uint64_t depth, std::uint64_t levels,
                            MipImageSet &chain);
// 2 by 2 by 2 average; E_FAIL unless width, height and depth of the top
// level are powers of two.
HRESULT FilterLevelsBox3D(std::uint64_t depth, std::uint64_t levels,
                          MipFilterFlags flags, MipImageSet &chain);
HRESULT FilterLevelsLinear3D(std::uint64_t depth, std::uint64_t levels,
                             MipFilterFlags flags, MipImageSet &chain);
HRESULT FilterLevelsCubic3D(std::uint64_t depth, std::uint64_t levels,
                            MipFilterFlags flags, MipImageSet &chain);
HRESULT FilterLevelsTriangle3D(std::uint64_t depth, std::uint64_t levels,
                               MipFilterFlags flags, MipImageSet &chain);

#endif
