// ImageFileFuzz.cpp: image files through the image decoder process into
// image data, as the loader decodes them. A refusal (the decoder's own, a
// crash of it, or a file beyond its time or memory) is no fault; what the
// decoder hands back must be a whole image. The checks the decoder runs
// before FreeImage are run here too, on the input as a file of each format
// they read, so that the fuzzer sees their coverage (the decoder process
// is not instrumented).
#include "image/ContainedImageDecoding.h"
#include "image/ImageFileCheck.h"

#include "fuzz/FuzzSupport.h"

#include "foundation/CausalException.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

const FREE_IMAGE_FORMAT kCheckedFormats[] = {
    FIF_BMP, FIF_DDS,  FIF_GIF,    FIF_ICO,  FIF_IFF,    FIF_J2K,
    FIF_JP2, FIF_JPEG, FIF_MNG,    FIF_PBM,  FIF_PBMRAW, FIF_PCX,
    FIF_PFM, FIF_PGM,  FIF_PGMRAW, FIF_PICT, FIF_PPM,    FIF_PPMRAW,
    FIF_PSD, FIF_SGI,  FIF_TARGA,  FIF_TIFF, FIF_WBMP, FIF_WEBP};

void RunChecks(const std::uint8_t *data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char *>(data), size);
  for (const FREE_IMAGE_FORMAT format : kCheckedFormats) {
    std::istringstream stated(bytes);
    CheckStatedImageSize(format, stated);
    std::istringstream stored(bytes);
    CheckStoredPixelData(format, stored);
  }
  std::istringstream exr(bytes);
  CheckOpenEXRHeader(exr);
  std::istringstream psd(bytes);
  CheckPhotoshopHeader(psd);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data,
                                      std::size_t size) {
  fuzzsupport::SilenceLogger();
  RunChecks(data, size);
  const std::vector<char> bytes(data, data + size);
  try {
    const std::unique_ptr<CImageData> image =
        DecodeImageBytesContained(bytes, "Input", "Decoding failed.");
    if (image && (!image->Pixels ||
                  image->GetByteSize() != std::uint64_t{image->Size.Width} *
                                              image->Size.Height *
                                              image->Format.GetSize()))
      std::abort();
  } catch (const CCausalException &exception) {
    // On one line, so that the replay prints the reason after the failure.
    std::string causes = exception.FormatCauses();
    std::replace(causes.begin(), causes.end(), '\n', ' ');
    fuzzsupport::NoteRefusal(causes);
  }
  return 0;
}
