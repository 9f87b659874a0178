// MipImageSet.cpp: creation, layout and lookup of mip-chain image sets, and
// the pitch and level-count rules behind them.
#include "d3d11/MipImageSet.h"

#include "d3d11/AlignedBuffer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Validates a description of a mip chain, works out how many images and bytes it needs, and
// allocates one record array and one pixel block for it. Each creation call rejects bad input and
// completes the level count before Allocate replaces the old contents. Allocate sizes both
// allocations with CountImagesAndBytes, then LayOutImages walks the same levels again and points
// each record into the block. ComputeImagePitches supplies the sizes in both walks, so they agree.
// Lookups turn level, item and slice into a position in the record array, which works only while
// ImageIndex and LayOutImages keep the same order.
const HRESULT kImageSetNotSupported = HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED);

// The full chain of the largest 64-bit size.
constexpr std::uint64_t kMaxLevels = 64;

bool IsFormatInRange(DXGI_FORMAT format) {
  return format >= 1 && format <= 120;
}

// These values lie inside the range IsFormatInRange accepts, so callers need this second test to
// refuse them. The comparison relies on the palettized formats being consecutive in the
// enumeration.
bool IsPalettized(DXGI_FORMAT format) {
  return format >= DXGI_FORMAT_AI44 && format <= DXGI_FORMAT_A8P8;
}

// Size of level `level` along one axis: halved step by step, never below 1.
std::uint64_t LevelExtent(std::uint64_t extent, std::uint64_t level) {
  // Stopping at 1 limits the loop to 63 halvings however large `level` is, whereas a plain shift
  // by 64 or more would be undefined. An extent of 5 gives 5, 2, 1, 1 for levels 0 to 3.
  for (std::uint64_t m = 0; m < level && extent > 1; ++m)
    extent /= 2;
  return std::max<std::uint64_t>(extent, 1);
}

// Image count and bytes of one item (all levels) of a 1D or 2D set.
bool CountItem(const MipImageDesc &desc, std::uint64_t *bytes) {
  *bytes = 0;
  std::uint64_t width = desc.width;
  std::uint64_t height = desc.height;
  for (std::uint64_t level = 0; level < desc.mipLevels; ++level) {
    std::uint64_t rowPitch, slicePitch;
    if (!ComputeImagePitches(desc.format, width, height, &rowPitch,
                             &slicePitch) ||
        !CheckedAdd(*bytes, slicePitch, bytes))
      return false;
    // The halving must match LevelExtent, which LayOutImages uses. If the two differed, the block
    // would not match the images placed in it.
    width = std::max<std::uint64_t>(width / 2, 1);
    height = std::max<std::uint64_t>(height / 2, 1);
  }
  return true;
}

// Full level count of a chain whose largest dimension is `largest`.
std::uint64_t FullLevelCount(std::uint64_t largest) {
  // Level 0 counts even when nothing can be halved, so a size of 1 has one level. A size of 5 goes
  // 5, 2, 1 and has three, and a size of 2^63 or more reaches 64, the value of kMaxLevels.
  std::uint64_t count = 1;
  for (; largest > 1; largest /= 2)
    ++count;
  return count;
}

// `levels` is both the request and the result: 0 is replaced by the full count, and any other
// value is left as it is, even when the answer is false. For a largest size of 8 the full count is
// 4, so 4 passes and 5 fails.
bool CompleteLevelCount(std::uint64_t largest, std::uint64_t &levels) {
  const std::uint64_t full = FullLevelCount(largest);
  if (levels == 0) {
    levels = full;
    return true;
  }
  return levels <= full;
}

} // namespace

std::uint64_t MipImageDesc::ImageIndex(std::uint64_t level, std::uint64_t item,
                                       std::uint64_t slice) const {
  // All ones cannot pass a comparison with a real image count, so FindImage needs no separate test
  // for a failed lookup.
  const std::uint64_t none = ~std::uint64_t(0);
  if (level >= mipLevels)
    return none;
  switch (dimension) {
  case MIP_DIMENSION_1D:
  case MIP_DIMENSION_2D: {
    if (slice != 0 || item >= arraySize)
      return none;
    std::uint64_t index;
    // With 3 levels per item, item 2 at level 1 has index 2 * 3 + 1 = 7.
    if (!CheckedMultiply(item, mipLevels, &index) ||
        !CheckedAdd(index, level, &index))
      return none;
    return index;
  }
  case MIP_DIMENSION_3D: {
    if (item != 0)
      return none;
    // Sum the slices of the levels above; once depth is 1 each level adds 1.
    std::uint64_t index = 0;
    // With depth 4, level 3 starts at index 7: levels 0 and 1 add 4 and 2, the loop stops at one
    // slice with m at 2, and the remaining 3 - 2 levels add 1.
    std::uint64_t slices = std::max<std::uint64_t>(depth, 1);
    std::uint64_t m = 0;
    for (; m < level && slices > 1; ++m) {
      index += slices;
      slices /= 2;
    }
    index += level - m;
    // `slices` now holds the slice count of the requested level. Without this test a slice past
    // its end would give the index of an image in a deeper level.
    if (slice >= slices)
      return none;
    return index + slice;
  }
  }
  return none;
}

HRESULT MipImageSet::Create(const MipImageDesc &desc, std::uint32_t) {
  if (!IsFormatInRange(desc.format))
    return E_INVALIDARG;
  if (IsPalettized(desc.format))
    return kImageSetNotSupported;
  // The level count is completed in a copy because `desc` is const. The copy also lets a caller
  // pass this set's own GetDesc(), which Allocate clears through Release before reading its
  // argument.
  MipImageDesc completed = desc;
  switch (desc.dimension) {
  case MIP_DIMENSION_1D:
    if (desc.width == 0 || desc.height != 1 || desc.depth != 1 ||
        desc.arraySize == 0 ||
        !CountMipLevels2D(desc.width, 1, completed.mipLevels))
      return E_INVALIDARG;
    break;
  case MIP_DIMENSION_2D:
    // Zero is refused before the cube test, since 0 % 6 is 0 and would pass it.
    if (desc.width == 0 || desc.height == 0 || desc.depth != 1 ||
        desc.arraySize == 0 ||
        ((desc.miscFlags & MIP_MISC_TEXTURECUBE) && desc.arraySize % 6 != 0) ||
        !CountMipLevels2D(desc.width, desc.height, completed.mipLevels))
      return E_INVALIDARG;
    break;
  case MIP_DIMENSION_3D:
    if (desc.width == 0 || desc.height == 0 || desc.depth == 0 ||
        desc.arraySize != 1 ||
        !CountMipLevels3D(desc.width, desc.height, desc.depth,
                          completed.mipLevels))
      return E_INVALIDARG;
    break;
  default:
    return kImageSetNotSupported;
  }
  return Allocate(completed);
}

HRESULT MipImageSet::Create2D(DXGI_FORMAT format, std::uint64_t width,
                              std::uint64_t height, std::uint64_t arraySize,
                              std::uint64_t levels, std::uint32_t) {
  if (!IsFormatInRange(format) || width == 0 || height == 0 || arraySize == 0)
    return E_INVALIDARG;
  if (IsPalettized(format))
    return kImageSetNotSupported;
  // `levels` is a by-value parameter, so the completed count lands in the local copy that goes
  // into the description below.
  if (!CountMipLevels2D(width, height, levels))
    return E_INVALIDARG;
  MipImageDesc desc{};
  desc.width = width;
  desc.height = height;
  desc.depth = 1;
  desc.arraySize = arraySize;
  desc.mipLevels = levels;
  desc.format = format;
  desc.dimension = MIP_DIMENSION_2D;
  return Allocate(desc);
}

HRESULT MipImageSet::Create3D(DXGI_FORMAT format, std::uint64_t width,
                              std::uint64_t height, std::uint64_t depth,
                              std::uint64_t levels, std::uint32_t) {
  if (!IsFormatInRange(format) || width == 0 || height == 0 || depth == 0)
    return E_INVALIDARG;
  if (IsPalettized(format))
    return kImageSetNotSupported;
  // Depth takes part in the level limit: a 4 by 4 by 16 volume may have 5 levels, where a 4 by 4
  // image may have 3.
  if (!CountMipLevels3D(width, height, depth, levels))
    return E_INVALIDARG;
  MipImageDesc desc{};
  desc.width = width;
  desc.height = height;
  desc.depth = depth;
  desc.arraySize = 1;
  desc.mipLevels = levels;
  desc.format = format;
  desc.dimension = MIP_DIMENSION_3D;
  return Allocate(desc);
}

// Replaces the set by a new one for the validated, completed `desc`.
HRESULT MipImageSet::Allocate(const MipImageDesc &desc) {
  // The old contents go first, so the two blocks never exist together, but a later failure leaves
  // the set empty instead of restoring them. `desc` must not refer to m_desc, which this call
  // resets.
  Release();
  m_desc = desc;
  std::uint64_t imageCount, bytes;
  // The record array size is computed in 64 bits and compared with SIZE_MAX, because where size_t
  // is narrower the memset length below would be cut short.
  std::uint64_t arrayBytes;
  // A size that overflows could never be allocated.
  if (!CountImagesAndBytes(desc, &imageCount, &bytes) ||
      !CheckedMultiply(imageCount, sizeof(MipImage), &arrayBytes) ||
      arrayBytes > SIZE_MAX) {
    Release();
    return E_OUTOFMEMORY;
  }
  m_images = new (std::nothrow) MipImage[imageCount];
  if (m_images == nullptr) {
    Release();
    return E_OUTOFMEMORY;
  }
  std::memset(static_cast<void *>(m_images), 0, arrayBytes);
  m_imageCount = imageCount;
  // Release passes this pointer to std::free, so the allocator used here must return memory that
  // std::free accepts.
  m_memory = static_cast<std::uint8_t *>(AllocateAligned16(bytes));
  if (m_memory == nullptr) {
    Release();
    return E_OUTOFMEMORY;
  }
  m_size = bytes;
  // Placement checks each image against both totals again, so a mismatch between counting and
  // layout ends in E_FAIL and not in records that point past the block.
  if (!LayOutImages(m_memory, m_size, m_desc, m_images, m_imageCount)) {
    Release();
    return E_FAIL;
  }
  return S_OK;
}

// Both deallocations accept null, and the pointers are cleared afterwards, so repeated calls and
// the destructor free nothing twice. Pointers obtained earlier from FindImage, GetImages or
// GetPixels are dangling after this.
void MipImageSet::Release() {
  delete[] m_images;
  std::free(m_memory);
  m_imageCount = 0;
  m_size = 0;
  m_desc = MipImageDesc{};
  m_images = nullptr;
  m_memory = nullptr;
}

// The result points into the set's own record array, so it lasts only until the set is released,
// refilled or destroyed.
const MipImage *MipImageSet::FindImage(std::uint64_t level, std::uint64_t item,
                                       std::uint64_t slice) const {
  if (m_images == nullptr || m_desc.dimension < MIP_DIMENSION_1D)
    return nullptr;
  const std::uint64_t index = m_desc.ImageIndex(level, item, slice);
  if (index >= m_imageCount)
    return nullptr;
  return &m_images[index];
}

bool CountMipLevels2D(std::uint64_t width, std::uint64_t height,
                      std::uint64_t &levels) {
  return CompleteLevelCount(std::max(width, height), levels);
}

bool CountMipLevels3D(std::uint64_t width, std::uint64_t height,
                      std::uint64_t depth, std::uint64_t &levels) {
  return CompleteLevelCount(std::max({width, height, depth}), levels);
}

bool CountImagesAndBytes(const MipImageDesc &desc, std::uint64_t *imageCount,
                         std::uint64_t *bytes) {
  *imageCount = 0;
  *bytes = 0;
  // No 64-bit size has more levels; larger counts come from no valid set.
  if (desc.mipLevels > kMaxLevels)
    return false;
  switch (desc.dimension) {
  case MIP_DIMENSION_1D:
  case MIP_DIMENSION_2D: {
    // Every item has the same levels: count one and multiply.
    std::uint64_t itemBytes;
    // A 4 by 4 set with 32-bit texels and three levels takes 64 + 16 + 4 = 84 bytes per item, so
    // two items give 6 images and 168 bytes.
    return CountItem(desc, &itemBytes) &&
           CheckedMultiply(desc.arraySize, desc.mipLevels, imageCount) &&
           CheckedMultiply(desc.arraySize, itemBytes, bytes);
  }
  case MIP_DIMENSION_3D: {
    std::uint64_t width = desc.width;
    std::uint64_t height = desc.height;
    std::uint64_t depth = desc.depth;
    // Depth shrinks along with width and height, so levels differ in slice count and must be
    // summed. A 4 by 4 by 4 volume with 32-bit texels and three levels has 4 + 2 + 1 = 7 images
    // and 256 + 32 + 4 = 292 bytes.
    for (std::uint64_t level = 0; level < desc.mipLevels; ++level) {
      std::uint64_t rowPitch, slicePitch, levelBytes;
      if (!ComputeImagePitches(desc.format, width, height, &rowPitch,
                               &slicePitch) ||
          !CheckedMultiply(depth, slicePitch, &levelBytes) ||
          !CheckedAdd(*bytes, levelBytes, bytes) ||
          !CheckedAdd(*imageCount, depth, imageCount))
        return false;
      width = std::max<std::uint64_t>(width / 2, 1);
      height = std::max<std::uint64_t>(height / 2, 1);
      depth = std::max<std::uint64_t>(depth / 2, 1);
    }
    return true;
  }
  }
  // Any other dimension succeeds with both totals still zero; LayOutImages is the one that refuses
  // it.
  return true;
}

bool LayOutImages(std::uint8_t *block, std::uint64_t blockSize,
                  const MipImageDesc &desc, MipImage *images,
                  std::uint64_t imageCount) {
  if (images == nullptr || desc.mipLevels == 0 || desc.mipLevels > kMaxLevels)
    return false;
  std::uint64_t index = 0;
  std::uint64_t position = 0;
  // Writes the next image of width by height; false when it does not fit.
  auto place = [&](std::uint64_t width, std::uint64_t height) {
    std::uint64_t rowPitch, slicePitch, end;
    // All checks come before the write, so a failure never touches a record beyond `imageCount`.
    // Records placed before it stay filled in, and Allocate discards them by releasing the set.
    if (index >= imageCount ||
        !ComputeImagePitches(desc.format, width, height, &rowPitch,
                             &slicePitch) ||
        !CheckedAdd(position, slicePitch, &end) || end > blockSize)
      return false;
    images[index++] = {width,    height,     desc.format,
                       rowPitch, slicePitch, block + position};
    position = end;
    return true;
  };
  switch (desc.dimension) {
  case MIP_DIMENSION_1D:
  case MIP_DIMENSION_2D:
    if (desc.arraySize == 0)
      return false;
    // Items outside and levels inside give the item * mipLevels + level order that ImageIndex
    // computes. Swapping the loops would make lookups return the wrong image.
    for (std::uint64_t item = 0; item < desc.arraySize; ++item)
      for (std::uint64_t level = 0; level < desc.mipLevels; ++level)
        if (!place(LevelExtent(desc.width, level),
                   LevelExtent(desc.height, level)))
          return false;
    return true;
  case MIP_DIMENSION_3D:
    if (desc.depth == 0)
      return false;
    // All slices of one level are placed before the next level starts, matching the sums in
    // ImageIndex.
    for (std::uint64_t level = 0; level < desc.mipLevels; ++level) {
      const std::uint64_t slices = LevelExtent(desc.depth, level);
      for (std::uint64_t slice = 0; slice < slices; ++slice)
        if (!place(LevelExtent(desc.width, level),
                   LevelExtent(desc.height, level)))
          return false;
    }
    return true;
  }
  return false;
}

bool ComputeImagePitches(DXGI_FORMAT format, std::uint64_t width,
                         std::uint64_t height, std::uint64_t *rowPitch,
                         std::uint64_t *slicePitch) {
  // Counts rounded up without overflowing near the top of the range.
  auto halfUp = [](std::uint64_t n) { return n / 2 + n % 2; };
  auto quarterUp = [](std::uint64_t n) { return n / 4 + (n % 4 != 0); };
  const unsigned f = static_cast<unsigned>(format);
  // Block-compressed: 8 or 16 bytes per 4 by 4 block.
  const bool blocks8 = (f >= 70 && f <= 72) || (f >= 79 && f <= 81);
  // Partial blocks count as whole ones: a 5 by 5 image spans 2 by 2 blocks, so 8-byte blocks give
  // a row pitch of 16 and a slice pitch of 32. Here a row means a row of blocks, not of texels.
  const bool blocks16 =
      (f >= 73 && f <= 78) || (f >= 82 && f <= 84) || (f >= 94 && f <= 99);
  if (blocks8 || blocks16)
    return CheckedMultiply(std::max<std::uint64_t>(1, quarterUp(width)),
                           blocks8 ? 8 : 16, rowPitch) &&
           CheckedMultiply(*rowPitch,
                           std::max<std::uint64_t>(1, quarterUp(height)),
                           slicePitch);
  // Packed 4:2:2: 4 or 8 bytes per pair of texels.
  if (f == 68 || f == 69 || (f >= 107 && f <= 109))
    return CheckedMultiply(halfUp(width), f >= 108 ? 8 : 4, rowPitch) &&
           CheckedMultiply(*rowPitch, height, slicePitch);
  // Planar: a luma plane and chroma planes below it.
  if (f == 110)
    return CheckedMultiply(quarterUp(width), 4, rowPitch) &&
           CheckedMultiply(*rowPitch, height, slicePitch) &&
           CheckedMultiply(*slicePitch, 2, slicePitch);
  // The chroma rows share the luma row pitch and are added as half the height, rounded up. A 5 by
  // 5 image at 2 bytes per pair has a pitch of 6 and 5 + 3 = 8 rows, 48 bytes in all.
  if ((f >= 103 && f <= 106) || (f >= 118 && f <= 120)) {
    std::uint64_t rows;
    return CheckedMultiply(halfUp(width), f == 103 || f == 106 ? 2 : 4,
                           rowPitch) &&
           CheckedAdd(height, halfUp(height), &rows) &&
           CheckedMultiply(*rowPitch, rows, slicePitch);
  }
  // Bits are rounded up to bytes once per row, so 10 texels of 1 bit take 2 bytes. A format of
  // unknown size gives 0 bits and therefore zero pitches with a true result, not a failure.
  std::uint64_t bits;
  if (!CheckedMultiply(width, FormatBitsPerTexel(format), &bits))
    return false;
  *rowPitch = bits / 8 + (bits % 8 != 0);
  return CheckedMultiply(*rowPitch, height, slicePitch);
}

// The ranges cover every value from 1 to 120, the span IsFormatInRange accepts. If that span
// grows, new values need an entry here or their own branch in ComputeImagePitches, or their images
// get no bytes.
unsigned FormatBitsPerTexel(DXGI_FORMAT format) {
  const unsigned f = static_cast<unsigned>(format);
  if (f >= 1 && f <= 4)
    return 128;
  if (f >= 5 && f <= 8)
    return 96;
  if ((f >= 9 && f <= 22) || f == 102 || f == 108 || f == 109)
    return 64;
  if ((f >= 23 && f <= 47) || (f >= 67 && f <= 69) || (f >= 87 && f <= 93) ||
      f == 100 || f == 101 || f == 107 || f == 116 || f == 117)
    return 32;
  if ((f >= 48 && f <= 59) || f == 85 || f == 86 || f == 114 || f == 115)
    return 16;
  if ((f >= 60 && f <= 65) || (f >= 73 && f <= 78) || (f >= 82 && f <= 84) ||
      (f >= 94 && f <= 99) || (f >= 111 && f <= 113))
    return 8;
  if (f == 66)
    return 1;
  // ComputeImagePitches handles block-compressed, packed and planar formats before it asks for a
  // texel size, so their entries here do not affect the layout.
  if ((f >= 70 && f <= 72) || (f >= 79 && f <= 81))
    return 4;
  if (f == 103 || f == 106 || f == 110)
    return 12;
  if (f == 104 || f == 105 || (f >= 118 && f <= 120))
    return 24;
  return 0;
}
