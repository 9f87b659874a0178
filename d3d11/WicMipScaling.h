// WicMipScaling.h: the bitmap-scaler path of 2D mip-chain generation, where
// the Windows Imaging Component scales every level of an item from its top
// level: the process-wide imaging factory, the DXGI-to-WIC format map, the
// per-item scaling loop and its colour-and-alpha-apart variant.
//
// Every WIC object obtained is released before the call returns, except the
// cached factory, which lives for the process. Nothing here initialises COM.
#ifndef GV_D3D11_WICMIPSCALING_H
#define GV_D3D11_WICMIPSCALING_H

#include "d3d11/MipFilterFlags.h"
#include "d3d11/MipImageSet.h"

#include <wincodec.h>
#include <windows.h>

#include <cstdint>

// The process-wide imaging factory: the version-2 factory (which sets the
// version-2 flag, see IsWicFactoryVersion2) or else the version-1 one,
// created on first use and never released; null when neither can be made,
// in which case the next call tries again. The first call must not race
// another.
IWICImagingFactory *GetWicImagingFactory();

// The WIC pixel format that holds `format` with the same layout (channel
// order aside); false, with an all-zero GUID, when there is none.
// R32G32B32_FLOAT maps to 96bppRGBFloat only once a version-2 factory
// exists.
bool MapDxgiFormatToWic(DXGI_FORMAT format, GUID *guid);

// The scaler's interpolation for the flags' filter mode: nearest, linear,
// cubic, and Fant for the default and every other mode.
WICBitmapInterpolationMode WicInterpolationForMode(MipFilterFlags flags);

// The converters' dither for the flags' dither field.
WICBitmapDitherType WicDitherForFlags(MipFilterFlags flags);

// Writes level 0 of `item` of `chain` as a copy of `baseImage` (held in
// `wicFormat`) and levels 1 to levels - 1 as `baseImage` scaled straight to
// each level's size. E_POINTER for missing pixels or images, E_NOINTERFACE
// without a factory, E_INVALIDARG for a size or pitch beyond 32 bits,
// E_UNEXPECTED when the scaler's output cannot be converted to `wicFormat`,
// or the failing WIC call's result.
HRESULT ScaleMipChainWithWic(const MipImage &baseImage, MipFilterFlags flags,
                             std::uint64_t levels, REFGUID wicFormat,
                             MipImageSet &chain, std::uint64_t item);

// Levels 1 to levels - 1 of `baseImage`'s chain, as ScaleMipChainWithWic
// writes them, as levels 0 to levels - 2 of `below`, created here for a
// single image of half the size (no copy of the top level is made). The
// same results; E_INVALIDARG for fewer than two levels.
HRESULT ScaleLevelsBelowTopWithWic(const MipImage &baseImage,
                                   MipFilterFlags flags, std::uint64_t levels,
                                   REFGUID wicFormat, MipImageSet &below);

// One level scaled colour and alpha apart: the colour channels from a
// scaling of the alpha-less image, alpha from the scaling of the whole
// pixel, written into `image` in `source`'s pixel format. E_POINTER for a
// null argument or lock data, E_INVALIDARG when the merge would leave a
// locked buffer or a pitch is beyond 32 bits, E_UNEXPECTED for an
// impossible conversion, or the failing WIC call's result.
HRESULT ScaleWithSeparateAlpha(IWICImagingFactory *factory, IWICBitmap *source,
                               UINT width, UINT height, MipFilterFlags flags,
                               const MipImage *image);

// `source` in pixel format `wanted`: `source` itself (with a reference
// added) when it already is, else a bitmap of a format converter's output.
// E_POINTER for a null argument, E_UNEXPECTED when the conversion is
// impossible, or the failing WIC call's result; *out is null on failure.
HRESULT ConvertWicBitmapFormat(IWICImagingFactory *factory, IWICBitmap *source,
                               MipFilterFlags flags, REFGUID wanted,
                               IWICBitmap **out);

// Builds `chain` for `desc` (with its final level count) from the items'
// base images through the scaler. Formats with a WIC pixel format are
// scaled in place (a failure releases `chain`); the others are scaled as
// four-float images and converted back at the end (a failure before that
// leaves `chain` untouched).
HRESULT ScaleMipChain2DWithWic(const MipImage *const *baseImages,
                               const MipImageDesc &desc, MipFilterFlags flags,
                               MipImageSet &chain);

#endif
