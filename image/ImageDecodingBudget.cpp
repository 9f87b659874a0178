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

// Processor time per million pixels, with a margin of three to six over
// what the decoders take (processor time, which a busy machine stretches
// far less than the wall clock): libjpeg's progressive files take 50 ms,
// PNG and TIFF 20 to 40 ms, OpenJPEG's lossless files 270 ms and
// OpenEXR's float files 140 ms.
unsigned MillisecondsPerMegapixel(FREE_IMAGE_FORMAT format) {
  switch (format) {
  case FIF_J2K:
  case FIF_JP2:
    return 1500;
  case FIF_EXR:
    return 1000;
  default:
    return 200;
  }
}

// Processor time per megabyte of the file (receiving it, checksums, chunks
// skipped): a decoder received a PNG of 127 MB and read its header in
// 1.1 s at load 23.
constexpr unsigned kMillisecondsPerMegabyte = 20;

unsigned FileMilliseconds(std::uint64_t fileBytes) {
  return static_cast<unsigned>(std::min<std::uint64_t>(
      Product(fileBytes, kMillisecondsPerMegabyte) >> 20,
      kImageDecodingCeilingMilliseconds));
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
          std::min(kImageDecodingBaseMilliseconds + FileMilliseconds(fileBytes),
                   kImageDecodingCeilingMilliseconds)};
}

SImageDecodingBudget
ImageDecodingBudgetFor(std::uint64_t width, std::uint64_t height,
                       FREE_IMAGE_TYPE type, unsigned bitsPerPixel,
                       FREE_IMAGE_FORMAT format, std::uint64_t fileBytes,
                       std::uint64_t holdablePixels) {
  const std::uint64_t stated = Product(width, height);
  const std::uint64_t pixels = std::min(stated, holdablePixels);
  std::uint64_t held = DecodedImageBytes(width, height, type, bitsPerPixel);
  // Of an image its data cannot hold, what it can.
  if (pixels < stated)
    held = static_cast<std::uint64_t>(static_cast<long double>(held) *
                                      pixels / stated);
  // The decoder's own buffers (rows, strips, coefficients, a format's own
  // pixel layout before it is copied to the bitmap) come to about one more
  // bitmap: half of what is held. libwebp decodes a whole image of its own
  // (and, lossless, its transforms' rows) before FreeImage copies it: as
  // much again as is held.
  const std::uint64_t working = format == FIF_WEBP ? held : held / 2;
  SImageDecodingBudget budget = BaseImageDecodingBudget(fileBytes);
  budget.Bytes = Sum(budget.Bytes, Sum(held, working));
  const std::uint64_t time =
      Sum(Product(pixels, MillisecondsPerMegapixel(format)) / 1000000,
          FileMilliseconds(fileBytes));
  budget.Milliseconds = static_cast<unsigned>(
      std::min<std::uint64_t>(Sum(kStatedImageBaseMilliseconds, time),
                              kImageDecodingCeilingMilliseconds));
  return budget;
}
