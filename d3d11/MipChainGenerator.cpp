// MipChainGenerator.cpp: validation, level count and the choice of path and
// filter of mip-chain generation.
#include "d3d11/MipChainGenerator.h"

#include "d3d11/MipFilterSteps.h"
#include "d3d11/MipFilters2D.h"
#include "d3d11/MipFilters3D.h"
#include "d3d11/WicMipScaling.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <new>

namespace {

// Checks the caller's images, settles the level count and filter mode, then hands the work to the
// bitmap scaler or to the own filters. In both full-chain entry points these checks come before
// the chain is created, so a refused call costs no pixel copy. The own filters get no separate
// source image: the top level is first copied into level 0 of the chain, and each filter then
// works inside that chain. If a filter fails, the whole chain is released, so that half-filtered
// levels are not handed back.
const HRESULT kNotSupported = HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED);

// Two ranges, because the formats from 85 to 93 between them are not compressed; 87, for one, must
// still pass as filterable.
bool IsBlockCompressed(unsigned f) {
  return (f >= 70 && f <= 84) || (f >= 94 && f <= 99);
}

bool IsOneOf(unsigned f, std::initializer_list<unsigned> formats) {
  return std::find(formats.begin(), formats.end(), f) != formats.end();
}

// Typeless, partly typeless formats included.
bool IsTypelessFormat(unsigned f) {
  return IsOneOf(f, {1,  5,  9,  15, 19, 21, 22, 23, 27, 33, 39, 44, 46,  47,
                     48, 53, 60, 70, 73, 76, 79, 82, 90, 92, 94, 97, 119, 120});
}

bool IsVideoFormat(unsigned f) {
  return (f >= 103 && f <= 106) || f == 110 || (f >= 118 && f <= 120);
}

bool IsPalettizedFormat(unsigned f) { return f >= 111 && f <= 114; }

// Works by exclusion: a format that none of the four tests names passes, so a format to be refused
// has to be added to one of them.
bool IsFilterable(DXGI_FORMAT format) {
  const unsigned f = static_cast<unsigned>(format);
  return !IsBlockCompressed(f) && !IsTypelessFormat(f) && !IsVideoFormat(f) &&
         !IsPalettizedFormat(f);
}

bool IsSrgbFormat(DXGI_FORMAT format) {
  return IsOneOf(static_cast<unsigned>(format), {29, 72, 75, 78, 91, 93, 99});
}

// Bits of the widest channel of a filterable format, exact where they are
// 8 or less (the 8-bit formats, R1, B5G6R5, B5G5R5A1 and B4G4R4A4); every
// other format has a channel of 10 bits or more.
unsigned WidestChannelBits(DXGI_FORMAT format) {
  const unsigned f = static_cast<unsigned>(format);
  // 89 is cut out of its range because its channels are wider than 8 bits; it falls through to the
  // default. ShouldFilterThroughWic compares the result with 8, so the 16 there merely means
  // "wider than 8".
  if ((f >= 27 && f <= 32) || (f >= 48 && f <= 52) || (f >= 60 && f <= 65) ||
      f == 68 || f == 69 || (f >= 87 && f <= 93 && f != 89) || f == 100 ||
      f == 107)
    return 8;
  switch (f) {
  case 66:
    return 1;
  case 85:
    return 6;
  case 86:
    return 5;
  case 115:
    return 4;
  default:
    return 16;
  }
}

MipFilterMode ModeOf(MipFilterFlags flags) {
  return flags & MIP_FILTER_MODE_MASK;
}

// False for a row pitch that holds less than the image's width in texels,
// which would leave part of each copied row undefined.
bool RowsHoldWidth(const MipImage &image) {
  std::uint64_t rowPitch, slicePitch;
  // The pitch is computed for a single row, and rowPitch is read only once ComputeImagePitches has
  // succeeded; a failed computation counts as too short.
  return ComputeImagePitches(image.format, image.width, 1, &rowPitch,
                             &slicePitch) &&
         image.rowPitch >= rowPitch;
}

// Copies the rows of `source` into `target`, each the shorter of the two
// row pitches.
void CopyRows(const MipImage &source, const MipImage &target,
              std::uint64_t height) {
  // The shorter pitch keeps the copy inside both images. With a source pitch of 256 and a target
  // pitch of 240, 240 bytes are copied per row, and y still advances each side by its own pitch.
  const std::uint64_t bytes = std::min(source.rowPitch, target.rowPitch);
  for (std::uint64_t y = 0; y < height; ++y)
    std::memcpy(target.pixels + y * target.rowPitch,
                source.pixels + y * source.rowPitch, bytes);
}

HRESULT CopyBaseLevels2D(const MipImage *const *baseImages,
                         std::uint64_t itemCount, const MipImageDesc &desc,
                         MipImageSet &chain) {
  // An array size of 0 passes the per-item checks of GenerateMipChain2D, which have nothing to
  // look at, and is refused here on the own-filter path.
  if (baseImages == nullptr || itemCount == 0)
    return E_INVALIDARG;
  HRESULT hr = chain.Create(desc, 0);
  if (FAILED(hr))
    return hr;
  for (std::uint64_t item = 0; item < itemCount; ++item) {
    const MipImage *target = chain.FindImage(0, item, 0);
    // The chain already exists here, so it is released before the error goes back; the caller
    // returns the code without any clean-up of its own.
    if (target == nullptr || target->pixels == nullptr) {
      chain.Release();
      return E_POINTER;
    }
    CopyRows(*baseImages[item], *target, desc.height);
  }
  return S_OK;
}

// Slices are the third index of FindImage, where array items are the second. The size and format
// of slice 0 stand for all slices, which holds because GenerateMipChain3D has compared them first.
HRESULT CopyBaseSlices3D(const MipImage *slices, std::uint64_t depth,
                         std::uint64_t levels, MipImageSet &chain) {
  HRESULT hr = chain.Create3D(slices[0].format, slices[0].width,
                              slices[0].height, depth, levels, 0);
  if (FAILED(hr))
    return hr;
  for (std::uint64_t slice = 0; slice < depth; ++slice) {
    const MipImage *target = chain.FindImage(0, 0, slice);
    if (target == nullptr || target->pixels == nullptr) {
      chain.Release();
      return E_POINTER;
    }
    CopyRows(slices[slice], *target, slices[0].height);
  }
  return S_OK;
}

// Needs level 0 of the item to be filled, as the chain is the only image the filters receive.
// Point takes no flags, so edge and sRGB flags do not affect it.
HRESULT FilterItem2D(MipFilterMode mode, std::uint64_t levels,
                     MipFilterFlags flags, MipImageSet &chain,
                     std::uint64_t item) {
  switch (mode) {
  case MIP_FILTER_POINT:
    return FilterLevelsPoint2D(levels, chain, item);
  case MIP_FILTER_LINEAR:
    return FilterLevelsLinear2D(levels, flags, chain, item);
  case MIP_FILTER_CUBIC:
    return FilterLevelsCubic2D(levels, flags, chain, item);
  case MIP_FILTER_BOX:
    return FilterLevelsBox2D(levels, flags, chain, item);
  case MIP_FILTER_TRIANGLE:
    return FilterLevelsTriangle2D(levels, flags, chain, item);
  default:
    return kNotSupported;
  }
}

HRESULT FilterVolume(MipFilterMode mode, std::uint64_t depth,
                     std::uint64_t levels, MipFilterFlags flags,
                     MipImageSet &chain) {
  switch (mode) {
  case MIP_FILTER_POINT:
    return FilterLevelsPoint3D(depth, levels, chain);
  case MIP_FILTER_LINEAR:
    return FilterLevelsLinear3D(depth, levels, flags, chain);
  case MIP_FILTER_CUBIC:
    return FilterLevelsCubic3D(depth, levels, flags, chain);
  case MIP_FILTER_BOX:
    return FilterLevelsBox3D(depth, levels, flags, chain);
  case MIP_FILTER_TRIANGLE:
    return FilterLevelsTriangle3D(depth, levels, flags, chain);
  default:
    return kNotSupported;
  }
}

// The mode field moves in steps of 0x100000, so the range covers exactly the five named modes;
// 0x600000 is refused, and so is 0, which callers must replace by a default first.
bool IsListedMode(MipFilterMode mode) {
  return mode >= MIP_FILTER_POINT && mode <= MIP_FILTER_TRIANGLE;
}

} // namespace

bool ShouldFilterThroughWic(DXGI_FORMAT format, MipFilterFlags flags) {
  // The order decides conflicts: with both path flags set the own filters win, and
  // MIP_FILTER_WIC_ONLY is tested before sRGB, so it sends sRGB data to the scaler too.
  if (flags & MIP_FILTER_OWN_ONLY)
    return false;
  if (flags & MIP_FILTER_WIC_ONLY)
    return true;
  if (IsSrgbFormat(format) || (flags & MIP_FILTER_SRGB))
    return false;
  switch (ModeOf(flags)) {
  case MIP_FILTER_LINEAR:
    // Mirror flags do not matter here because the own linear filter ignores them; the cubic case
    // has to test them as well.
    return !(flags & MIP_FILTER_WRAP) && WidestChannelBits(format) <= 8;
  case MIP_FILTER_CUBIC:
    return !(flags & (MIP_FILTER_WRAP | MIP_FILTER_MIRROR)) &&
           WidestChannelBits(format) <= 8;
  case MIP_FILTER_TRIANGLE:
    return false;
  default:
    return true;
  }
}

HRESULT GenerateMipChain2D(const MipImage *images, std::uint64_t imageCount,
                           const MipImageDesc &desc, MipFilterFlags flags,
                           std::uint64_t levels, MipImageSet &chain) {
  if (images == nullptr || imageCount == 0 || desc.format < 1 ||
      desc.format > 120)
    return E_INVALIDARG;
  if (desc.dimension == MIP_DIMENSION_3D || !IsFilterable(desc.format))
    return kNotSupported;
  // The count is passed by reference: a wanted count of 0 comes back as the length of the full
  // chain, and the resolved value is used from here on.
  if (!CountMipLevels2D(desc.width, desc.height, levels) || levels <= 1)
    return E_INVALIDARG;

  // Every item's top level, checked against the description.
  for (std::uint64_t item = 0; item < desc.arraySize; ++item) {
    const std::uint64_t index = desc.ImageIndex(0, item, 0);
    // Tested before images[index] is touched, so a description with more items than records ends
    // in E_FAIL instead of a read past the array.
    if (index >= imageCount)
      return E_FAIL;
    const MipImage &image = images[index];
    if (image.pixels == nullptr)
      return E_POINTER;
    if (image.format != desc.format || image.width != desc.width ||
        image.height != desc.height || !RowsHoldWidth(image))
      return E_FAIL;
  }
  // arraySize is at most imageCount here, so the list can be held.
  std::unique_ptr<const MipImage *[]> baseImages(
      new (std::nothrow)
          const MipImage *[std::max<std::uint64_t>(desc.arraySize, 1)]);
  if (!baseImages)
    return E_OUTOFMEMORY;
  // Only pointers are gathered; the caller's records must stay alive until the chain is built.
  for (std::uint64_t item = 0; item < desc.arraySize; ++item)
    baseImages[item] = &images[desc.ImageIndex(0, item, 0)];

  MipImageDesc chainDesc = desc;
  chainDesc.mipLevels = levels;
  if (ShouldFilterThroughWic(desc.format, flags)) {
    // The scaler path ends at box. Triangle gets this far only through MIP_FILTER_WIC_ONLY, while
    // an unlisted mode such as 0x600000 also arrives through the default case of
    // ShouldFilterThroughWic.
    if (ModeOf(flags) > MIP_FILTER_BOX)
      return kNotSupported;
    return ScaleMipChain2DWithWic(baseImages.get(), chainDesc, flags, chain);
  }

  MipFilterMode mode = ModeOf(flags);
  // Box averages pairs of rows and columns, which fits sizes that halve exactly down to 1: 256 x
  // 128 gets box, 300 x 200 gets linear.
  if (mode == 0)
    mode = IsPowerOfTwo(desc.width) && IsPowerOfTwo(desc.height)
               ? MIP_FILTER_BOX
               : MIP_FILTER_LINEAR;
  if (!IsListedMode(mode))
    return kNotSupported;
  HRESULT hr =
      CopyBaseLevels2D(baseImages.get(), desc.arraySize, chainDesc, chain);
  if (FAILED(hr))
    return hr;
  for (std::uint64_t item = 0; item < desc.arraySize; ++item) {
    hr = FilterItem2D(mode, levels, flags, chain, item);
    if (FAILED(hr)) {
      // One failed item drops the finished items too, since they share the chain.
      chain.Release();
      return hr;
    }
  }
  return S_OK;
}

HRESULT GenerateMipLevelsBelowTop2D(const MipImage &top, MipImageSet &below) {
  std::uint64_t levels = 0;
  if (top.pixels == nullptr)
    return E_POINTER;
  if (!CountMipLevels2D(top.width, top.height, levels) || levels <= 1)
    return E_INVALIDARG;
  GUID wicFormat{};
  // Flags of 0 ask for the default filter, so sRGB formats are turned away here. The format must
  // also map to an imaging format, which is passed on to the scaler.
  if (!IsFilterable(top.format) || !RowsHoldWidth(top) ||
      !ShouldFilterThroughWic(top.format, 0) ||
      !MapDxgiFormatToWic(top.format, &wicFormat))
    return kNotSupported;
  return ScaleLevelsBelowTopWithWic(top, 0, levels, wicFormat, below);
}

HRESULT GenerateMipChain3D(const MipImage *slices, std::uint64_t depth,
                           MipFilterFlags flags, std::uint64_t levels,
                           MipImageSet &chain) {
  if (slices == nullptr || depth == 0)
    return E_INVALIDARG;
  // The scaler handles two-dimensional images only, so a caller insisting on it is refused instead
  // of being given another filter.
  if (flags & MIP_FILTER_WIC_ONLY)
    return kNotSupported;
  const MipImage &first = slices[0];
  if (!CountMipLevels3D(first.width, first.height, depth, levels) ||
      levels <= 1)
    return E_INVALIDARG;
  // Slice 0 is compared with itself, which leaves its pixels and row pitch as the real checks;
  // later slices must also match its format and size.
  for (std::uint64_t slice = 0; slice < depth; ++slice) {
    const MipImage &image = slices[slice];
    if (image.pixels == nullptr)
      return E_POINTER;
    if (image.format != first.format || image.width != first.width ||
        image.height != first.height || !RowsHoldWidth(image))
      return E_FAIL;
  }
  if (!IsFilterable(first.format))
    return kNotSupported;

  MipFilterMode mode = ModeOf(flags);
  // All three axes must be powers of two for box. A 64 x 64 volume of 20 slices gets triangle,
  // where the 2D default would be linear.
  if (mode == 0)
    mode = IsPowerOfTwo(first.width) && IsPowerOfTwo(first.height) &&
                   IsPowerOfTwo(depth)
               ? MIP_FILTER_BOX
               : MIP_FILTER_TRIANGLE;
  if (!IsListedMode(mode))
    return kNotSupported;
  HRESULT hr = CopyBaseSlices3D(slices, depth, levels, chain);
  if (FAILED(hr))
    return hr;
  hr = FilterVolume(mode, depth, levels, flags, chain);
  // CopyBaseSlices3D releases a chain whose slices it cannot reach, so this release is for a
  // volume that was copied but failed in the filter.
  if (FAILED(hr))
    chain.Release();
  return hr;
}
