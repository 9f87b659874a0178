// FxFileFuzz.cpp: HLSL library file text through the CFXFile loader.
#include "function/FXFile.h"

#include "fuzz/FuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data,
                                      std::size_t size) {
  fuzzsupport::SilenceLogger();
  const std::string text(reinterpret_cast<const char *>(data), size);
  CFXFile file;
  ParseFXFile(file, text);
  // The loaded types must clone, as the signature parser clones them.
  for (const auto &entry : file.GetTypes())
    file.CloneType(entry.first);
  return 0;
}
