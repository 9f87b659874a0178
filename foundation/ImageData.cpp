// ImageData.cpp: allocation and byte size of image data, and region clipping.
#include "foundation/ImageData.h"

#include "foundation/CausalException.h"
#include "foundation/TextFormat.h"

#include <algorithm>
#include <limits>
#include <new>
#include <utility>

namespace {

constexpr std::uint64_t kMaxByteSize =
    std::numeric_limits<std::uint32_t>::max();

// Element size x channel count x height x width, or nothing when the product
// does not fit in 32 bits. An element type above 16 has the size 0.
bool ComputeByteSize(const SSize &size, SVectorType format,
                     std::uint32_t &byteSize) {
  const std::uint64_t texelSize = format.GetSize(); // at most 8 x 255
  const std::uint64_t texelCount =
      static_cast<std::uint64_t>(size.Width) * size.Height; // fits 64 bits
  std::uint64_t bytes = 0;
  if (__builtin_mul_overflow(texelSize, texelCount, &bytes) ||
      bytes > kMaxByteSize)
    return false;
  byteSize = static_cast<std::uint32_t>(bytes);
  return true;
}

} // namespace

CImageData::CImageData() = default;

CImageData::~CImageData() { Reset(); }

void CImageData::Reset() {
  Pixels.reset();
  m_nByteSize = 0;
  Size = SSize{};
  Format = SVectorType{};
}

void CImageData::Swap(CImageData &other) noexcept {
  std::swap(Size, other.Size);
  std::swap(Format, other.Format);
  std::swap(Pixels, other.Pixels);
  std::swap(m_nByteSize, other.m_nByteSize);
}

void CImageData::Resize(const SSize &size, SVectorType format) {
  Size = size;
  Format = format;
  ReallocatePixels();
}

void CImageData::ReallocatePixels() {
  Pixels.reset();
  m_nByteSize = 0;

  std::uint32_t byteSize = 0;
  if (!ComputeByteSize(Size, Format, byteSize)) {
    const SSize size = Size;
    const SVectorType format = Format;
    Reset();
    throw CCausalException(
        FormatString(true,
                     "The image data of %u x %u texels in the format 0x%04X "
                     "would take more than 4294967295 bytes.",
                     size.Width, size.Height,
                     static_cast<unsigned>(format.ToWord())),
        "");
  }
  if (byteSize == 0)
    return;
  try {
    Pixels = std::make_unique_for_overwrite<std::uint8_t[]>(byteSize);
  } catch (const std::bad_alloc &) {
    Reset();
    throw;
  }
  m_nByteSize = byteSize;
}

void ClampRectToImage(const CImageData &image, SImageRegion &region) {
  // In 64 bits: Left + Width and Top + Height cannot overflow, and the image
  // size counts as its unsigned value.
  const std::int64_t right = std::min<std::int64_t>(
      image.Size.Width, std::int64_t{region.Left} + region.Width);
  const std::int64_t bottom = std::min<std::int64_t>(
      image.Size.Height, std::int64_t{region.Top} + region.Height);
  const std::int32_t left = std::max(region.Left, 0);
  const std::int32_t top = std::max(region.Top, 0);
  // Each difference is at most the region's own Width or Height.
  region.Width = right > left ? static_cast<std::int32_t>(right - left) : 0;
  region.Height = bottom > top ? static_cast<std::int32_t>(bottom - top) : 0;
  region.Left = left;
  region.Top = top;
}
