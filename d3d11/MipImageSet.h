// MipImageSet.h: the images of a mip chain in one pixel block (every level
// of every item of a 1D or 2D image set, or every slice of every level of a
// volume), with the level-count and pitch rules they are laid out by.
#ifndef GV_D3D11_MIPIMAGESET_H
#define GV_D3D11_MIPIMAGESET_H

#include <dxgiformat.h>
#include <windows.h>

#include <cstdint>

// The kind of image set; the values are those of the resource dimensions.
enum MipImageDimension : std::int32_t {
  MIP_DIMENSION_1D = 2,
  MIP_DIMENSION_2D = 3,
  MIP_DIMENSION_3D = 4,
};

// MipImageDesc::miscFlags bit of a cube map (array size a multiple of 6).
inline constexpr std::uint32_t MIP_MISC_TEXTURECUBE = 0x4;

// One two-dimensional image: a level of an array item, or one slice of a
// volume level. `pixels` is not owned.
struct MipImage {
  std::uint64_t width;
  std::uint64_t height;
  DXGI_FORMAT format;
  std::uint64_t rowPitch;
  std::uint64_t slicePitch;
  std::uint8_t *pixels;
};

// The description of a whole image set; depth is 1 and arraySize counts the
// items unless the set is a volume (array size 1).
struct MipImageDesc {
  std::uint64_t width;
  std::uint64_t height;
  std::uint64_t depth;
  std::uint64_t arraySize;
  std::uint64_t mipLevels;
  std::uint32_t miscFlags;  // MIP_MISC_TEXTURECUBE
  std::uint32_t miscFlags2; // carried along, not interpreted
  DXGI_FORMAT format;
  MipImageDimension dimension;

  // Index of the image of (level, item, slice) in the set's order, or all
  // ones when the set has no such image. 1D and 2D sets are item-major
  // (item * mipLevels + level, slice 0 only); volumes are level-major with
  // max(1, depth >> m) slices in level m (item 0 only).
  std::uint64_t ImageIndex(std::uint64_t level, std::uint64_t item,
                           std::uint64_t slice) const;
};

// Owns the image records and the one 16-byte aligned pixel block of a mip
// chain. Each image's pixels follow the previous image's directly, so the
// slices of a volume level lie slicePitch apart and a level can be handed on
// as one run. Not copyable; empty (all zero) until created.
class MipImageSet {
public:
  MipImageSet() = default;
  ~MipImageSet() { Release(); }
  MipImageSet(const MipImageSet &) = delete;
  MipImageSet &operator=(const MipImageSet &) = delete;

  // Creates the set for `desc` (`flags` is reserved and 0). A mipLevels of
  // 0 becomes the full chain. Results: E_INVALIDARG for a format outside
  // 1-120, sizes or array size that do not fit the dimension, a cube
  // whose array size is not a multiple of 6, or too many levels;
  // HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED) for a palettized format or a
  // dimension other than 2-4 - all of these leave the set unchanged.
  // E_OUTOFMEMORY when the sizes overflow 64 bits or an allocation fails,
  // E_FAIL when the images cannot be laid out - these leave it empty.
  HRESULT Create(const MipImageDesc &desc, std::uint32_t flags);
  // A two-dimensional set (depth 1, no misc flags).
  HRESULT Create2D(DXGI_FORMAT format, std::uint64_t width,
                   std::uint64_t height, std::uint64_t arraySize,
                   std::uint64_t levels, std::uint32_t flags);
  // A volume (array size 1, no misc flags).
  HRESULT Create3D(DXGI_FORMAT format, std::uint64_t width,
                   std::uint64_t height, std::uint64_t depth,
                   std::uint64_t levels, std::uint32_t flags);

  // Frees everything and empties the set; safe on an empty set.
  void Release();

  // The image of (level, item, slice) (see MipImageDesc::ImageIndex), or
  // null.
  const MipImage *FindImage(std::uint64_t level, std::uint64_t item,
                            std::uint64_t slice) const;

  std::uint64_t GetImageCount() const { return m_imageCount; }
  std::uint64_t GetSize() const { return m_size; }
  const MipImageDesc &GetDesc() const { return m_desc; }
  const MipImage *GetImages() const { return m_images; }
  std::uint8_t *GetPixels() const { return m_memory; }

private:
  HRESULT Allocate(const MipImageDesc &desc);

  std::uint64_t m_imageCount = 0;
  std::uint64_t m_size = 0;
  MipImageDesc m_desc{};
  MipImage *m_images = nullptr;
  std::uint8_t *m_memory = nullptr;
};

// Level counts. The full count is 1 + floor(log2(largest dimension)). A
// wanted count of 0 becomes the full count; any other is kept when it does
// not exceed the full count, and the call returns false otherwise.
bool CountMipLevels2D(std::uint64_t width, std::uint64_t height,
                      std::uint64_t &levels);
bool CountMipLevels3D(std::uint64_t width, std::uint64_t height,
                      std::uint64_t depth, std::uint64_t &levels);

// Image count and pixel bytes of the set `desc` describes (zero for a
// dimension other than 2-4); false when a size overflows 64 bits.
bool CountImagesAndBytes(const MipImageDesc &desc, std::uint64_t *imageCount,
                         std::uint64_t *bytes);

// Fills `images` in the set's order from the start of `block`; false when
// the array is missing, the description is empty or of another dimension,
// or the images would not fit `imageCount` records or `blockSize` bytes.
bool LayOutImages(std::uint8_t *block, std::uint64_t blockSize,
                  const MipImageDesc &desc, MipImage *images,
                  std::uint64_t imageCount);

// Row and slice pitch of a width by height image: whole 4x4 blocks for the
// block-compressed formats, texel pairs for the packed 4:2:2 formats, the
// chroma planes for the planar ones, and whole bytes per row (no further
// alignment) for the rest. False when a pitch overflows 64 bits.
bool ComputeImagePitches(DXGI_FORMAT format, std::uint64_t width,
                         std::uint64_t height, std::uint64_t *rowPitch,
                         std::uint64_t *slicePitch);

// Bits of one texel (of one 4x4 block divided by 16 for the block formats);
// 0 for values outside the enumeration.
unsigned FormatBitsPerTexel(DXGI_FORMAT format);

#endif
