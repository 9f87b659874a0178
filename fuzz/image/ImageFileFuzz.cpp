// ImageFileFuzz.cpp: image files through the FreeImage loading adapter into
// image data.
#include "foundation/ImageData.h"
#include "image/FileImageContext.h"

#include "fuzz/FuzzSupport.h"

#include "foundation/CausalException.h"

#include <algorithm>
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
    // On one line, so that the replay prints the reason after the failure.
    std::string causes = exception.FormatCauses();
    std::replace(causes.begin(), causes.end(), '\n', ' ');
    fuzzsupport::NoteRefusal(causes);
  }
  return 0;
}
