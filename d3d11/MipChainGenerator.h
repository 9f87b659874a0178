// MipChainGenerator.h: turns the top level of a texture into its full chain
// of smaller levels before the texture is created: 2D images and image
// arrays through the imaging component's bitmap scaler or the own filters,
// volumes through the own filters.
//
// Results: S_OK; E_INVALIDARG, E_POINTER, E_FAIL, E_OUTOFMEMORY; "not
// supported" is HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED); the scaler path
// adds E_NOINTERFACE, E_UNEXPECTED and the imaging component's own codes.
// Nothing is logged. A failure leaves `chain` released, or untouched when
// it came before the chain was filled. Runs on the calling thread; the only
// state shared between calls is the imaging factory.
#ifndef GV_D3D11_MIPCHAINGENERATOR_H
#define GV_D3D11_MIPCHAINGENERATOR_H

#include "d3d11/MipFilterFlags.h"
#include "d3d11/MipImageSet.h"

#include <windows.h>

#include <cstdint>

// Builds the chain of a 1D or 2D image set. `images` holds `imageCount`
// records, item i's top level at desc.ImageIndex(0, i, 0); `desc` describes
// the set with one level. `levels` is the wanted level count, 0 for the
// full chain; a chain of one level is refused with E_INVALIDARG. Images
// whose format or size differs from `desc`, or whose rows are shorter than
// their width in texels, fail with E_FAIL before the chain is created.
HRESULT GenerateMipChain2D(const MipImage *images, std::uint64_t imageCount,
                           const MipImageDesc &desc, MipFilterFlags flags,
                           std::uint64_t levels, MipImageSet &chain);

// The levels below the top of one 2D image's full chain with the default
// filter, as GenerateMipChain2D makes them, without a copy of the top:
// level m of the chain is level m - 1 of `below` (a chain of the image's
// half size). Only where the bitmap scaler scales the format directly;
// "not supported" otherwise (GenerateMipChain2D then makes the whole
// chain). E_INVALIDARG for an image of one level.
HRESULT GenerateMipLevelsBelowTop2D(const MipImage &top, MipImageSet &below);

// Builds the chain of a volume from its `depth` slices, slice 0 first, which
// share the format and size of slice 0. Level m of the result is one run of
// max(1, depth >> m) slices, slicePitch apart.
HRESULT GenerateMipChain3D(const MipImage *slices, std::uint64_t depth,
                           MipFilterFlags flags, std::uint64_t levels,
                           MipImageSet &chain);

// True when a 2D chain of `format` goes through the bitmap scaler: never
// with MIP_FILTER_OWN_ONLY, always with MIP_FILTER_WIC_ONLY, never for sRGB
// data; linear and cubic only without edge flags and for channels of at
// most 8 bits; never for triangle; always for the other modes.
bool ShouldFilterThroughWic(DXGI_FORMAT format, MipFilterFlags flags);

#endif
