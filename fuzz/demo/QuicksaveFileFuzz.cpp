// QuicksaveFileFuzz.cpp: quick-save file text read into its record.
#include "demo/GloamviewQuicksave.h"

#include "fuzz/FuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data,
                                      std::size_t size) {
  fuzzsupport::SilenceLogger();
  std::istringstream stream = fuzzsupport::InputStream(data, size);
  try {
    ReadQuicksave(stream);
  } catch (const std::exception &) {
    // A damaged file is refused as a whole.
  }
  return 0;
}
