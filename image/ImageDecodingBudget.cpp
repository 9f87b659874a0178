// ImageDecodingBudget.cpp: a file's decoding budget from its stated image.
#include "image/ImageDecodingBudget.h"

#include <algorithm>
#include <limits>

namespace {

constexpr std::uint64_t kSaturated = std::numeric_limits<std::uint64_t>::max();

std::uint64_t Sum(std::uint64_t a, std::uint64_t b) {
  return a > kSaturated - b ? kSaturated : a + b;
}

std::uint64_t Product(std::uint64_t a, std::uint64_t b) {
  return a != 0 && b > kSaturated / a ? kSaturated : a * b;
}

// Processor time per million pixels, with a margin of five to ten over
// what the decoders take on an idle machine, for a machine under load
// (eight processors running fifty processes took six to eight times as
// long): libjpeg's progressive files take 50 ms, PNG and TIFF 20 to 40 ms,
// OpenJPEG's lossless files 270 ms and OpenEXR's float files 140 ms.
unsigned MillisecondsPerMegapixel(FREE_IMAGE_FORMAT format) {
  switch (format) {
  case FIF_J2K:
  case FIF_JP2:
    return 1500;
  case FIF_EXR:
    return 1000;
  default:
    return 300;
  }
}

} // namespace

std::uint64_t DecodedImageBytes(std::uint64_t width, std::uint64_t height,
                                FREE_IMAGE_TYPE type, unsigned bitsPerPixel) {
  const std::uint64_t pixels = Product(width, height);
  const bool converted = type == FIT_BITMAP && bitsPerPixel <= 16;
  const std::uint64_t texelBytes =
      type == FIT_BITMAP ? (bitsPerPixel == 24 ? 3 : 4) : bitsPerPixel / 8;
  const std::uint64_t bitmapBytes =
      Product(Sum(Product(width, bitsPerPixel), 31) / 32 * 4, height);
  return Sum(Sum(bitmapBytes, converted ? Product(pixels, 4) : 0),
             Product(pixels, texelBytes));
}

SImageDecodingBudget BaseImageDecodingBudget(std::uint64_t fileBytes) {
  return {Sum(kImageDecodingBaseBytes, fileBytes),
          kImageDecodingBaseMilliseconds};
}

SImageDecodingBudget ImageDecodingBudgetFor(std::uint64_t width,
                                            std::uint64_t height,
                                            FREE_IMAGE_TYPE type,
                                            unsigned bitsPerPixel,
                                            FREE_IMAGE_FORMAT format,
                                            std::uint64_t fileBytes) {
  const std::uint64_t held =
      DecodedImageBytes(width, height, type, bitsPerPixel);
  // The decoder's own buffers (rows, strips, coefficients, a format's own
  // pixel layout before it is copied to the bitmap) come to about one more
  // bitmap: half of what is held.
  const std::uint64_t working = held / 2;
  SImageDecodingBudget budget = BaseImageDecodingBudget(fileBytes);
  budget.Bytes = Sum(budget.Bytes, Sum(held, working));
  const std::uint64_t megapixelTime =
      Product(Product(width, height), MillisecondsPerMegapixel(format)) /
      1000000;
  budget.Milliseconds = static_cast<unsigned>(
      std::min<std::uint64_t>(Sum(budget.Milliseconds, megapixelTime),
                              kImageDecodingCeilingMilliseconds));
  return budget;
}
