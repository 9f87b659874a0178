// ScanlineImage.cpp: whole images through the row codec: into four-float
// pixels and back into a texture format.
#include "d3d11/ScanlineCodec.h"

#include <cstdint>

namespace {

// True when rows of `image` hold at least its width in texels.
bool HoldsItsWidth(const MipImage &image) {
  // Only the row pitch matters, so one row is measured and the slice pitch is ignored. When the
  // pitch computation fails, the && stops before rowPitch is read and the image counts as too
  // narrow.
  std::uint64_t rowPitch, slicePitch;
  return ComputeImagePitches(image.format, image.width, 1, &rowPitch,
                             &slicePitch) &&
         image.rowPitch >= rowPitch;
}

// Four-float rows are read as 16-byte aligned pixels.
bool IsFourFloatImage(const MipImage &image) {
  // With both the base address and the pitch multiples of 16, every row start is aligned. At width
  // 5 a row takes 80 bytes: a pitch of 96 passes, while 88 is refused although it holds the
  // texels.
  return image.format == DXGI_FORMAT_R32G32B32A32_FLOAT &&
         HoldsItsWidth(image) &&
         reinterpret_cast<std::uintptr_t>(image.pixels) % 16 == 0 &&
         image.rowPitch % 16 == 0;
}

} // namespace

// Decodes a single image into a new one-mip set. A null source leaves `result` untouched; a
// failure after creation releases it, so no half-decoded image is returned.
HRESULT ConvertImageToFloat4(const MipImage &image, MipImageSet &result) {
  if (image.pixels == nullptr)
    return E_POINTER;
  HRESULT hr = result.Create2D(DXGI_FORMAT_R32G32B32A32_FLOAT, image.width,
                               image.height, 1, 1, 0);
  if (FAILED(hr))
    return hr;
  const MipImage *target = result.FindImage(0, 0, 0);
  if (target == nullptr || target->pixels == nullptr) {
    result.Release();
    return E_POINTER;
  }
  // A short row would leave the rest of the target row undefined.
  if (!HoldsItsWidth(image)) {
    result.Release();
    return E_FAIL;
  }
  for (std::uint64_t y = 0; y < image.height; ++y) {
    auto *row =
        reinterpret_cast<SFloat4Pixel *>(target->pixels + y * target->rowPitch);
    // Source and target step by their own pitches, since their texel sizes and padding can differ.
    if (!DecodePixelRow(row, image.width, image.pixels + y * image.rowPitch,
                        image.rowPitch, image.format)) {
      result.Release();
      return E_FAIL;
    }
  }
  return S_OK;
}

// Encodes four-float images into a new set shaped by `desc` but stored in `format`. Sources pair
// with the set's images by index, so they must come in the same order. They must not belong to
// `result`, which is released before they are read.
HRESULT ConvertImagesFromFloat4(const MipImage *images,
                                std::uint64_t imageCount,
                                const MipImageDesc &desc, DXGI_FORMAT format,
                                MipImageSet &result) {
  if (images == nullptr)
    return E_POINTER;
  result.Release();
  MipImageDesc converted = desc;
  converted.format = format;
  HRESULT hr = result.Create(converted, 0);
  if (FAILED(hr))
    return hr;
  auto fail = [&](HRESULT code) {
    result.Release();
    return code;
  };
  // Checked before the loop because `imageCount` bounds the indexing of both arrays.
  if (result.GetImageCount() != imageCount)
    return fail(E_FAIL);
  if (result.GetImages() == nullptr)
    return fail(E_POINTER);
  for (std::uint64_t i = 0; i < imageCount; ++i) {
    const MipImage &source = images[i];
    const MipImage &target = result.GetImages()[i];
    if (source.width != target.width || source.height != target.height)
      return fail(E_FAIL);
    if (source.pixels == nullptr || target.pixels == nullptr)
      return fail(E_POINTER);
    // Sources are checked one at a time, so earlier images may already be encoded when a later one
    // fails; `fail` then drops them all.
    if (!IsFourFloatImage(source))
      return fail(E_FAIL);
    for (std::uint64_t y = 0; y < source.height; ++y) {
      const auto *row = reinterpret_cast<const SFloat4Pixel *>(
          source.pixels + y * source.rowPitch);
      if (!EncodePixelRow(target.pixels + y * target.rowPitch, target.rowPitch,
                          format, row, source.width, 0.0f))
        return fail(E_FAIL);
    }
  }
  return S_OK;
}
