// ImageFileFuzz.cpp: image files through the FreeImage loading adapter into
// image data.
#include "foundation/ImageData.h"
#include "image/FileImageContext.h"

#include "fuzz/FuzzSupport.h"

#include "foundation/CausalException.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data,
                                      std::size_t size) {
  fuzzsupport::SilenceLogger();
  std::istringstream stream = fuzzsupport::InputStream(data, size);
  try {
    FIBITMAP *bitmap = DecodeImageFile(&stream, "Input", "Decoding failed.");
    std::unique_ptr<CImageData> image(
        ImageDataFromDecodedBitmap(bitmap, "Decoding failed."));
  } catch (const CCausalException &exception) {
    fuzzsupport::NoteRefusal(exception.FormatCauses());
  }
  return 0;
}
