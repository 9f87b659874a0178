// ImageFileFuzz.cpp: image files through the image decoder process into
// image data, as the loader decodes them. A refusal (the decoder's own, a
// crash of it, or a file beyond its time or memory) is no fault; what the
// decoder hands back must be a whole image.
#include "image/ContainedImageDecoding.h"

#include "fuzz/FuzzSupport.h"

#include "foundation/CausalException.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data,
                                      std::size_t size) {
  fuzzsupport::SilenceLogger();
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
