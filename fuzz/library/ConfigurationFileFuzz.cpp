// ConfigurationFileFuzz.cpp: configuration file text read into an
// application data object.
#include "library/ApplicationData.h"

#include "fuzz/FuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data,
                                      std::size_t size) {
  fuzzsupport::SilenceLogger();
  const std::string path = fuzzsupport::WriteInputFile(data, size, ".cfg");
  CApplicationData options;
  ReadConfigurationFile(options, path);
  return 0;
}
