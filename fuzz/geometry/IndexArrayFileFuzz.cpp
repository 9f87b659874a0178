// IndexArrayFileFuzz.cpp: index-array files (binary archives) through their
// reader.
#include "geometry/IndexArray.h"

#include "fuzz/FuzzSupport.h"

#include "persistence/ArchiveBounds.h"
#include "persistence/BoundedBinaryIArchive.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data,
                                      std::size_t size) {
  fuzzsupport::SilenceLogger();
  std::istringstream stream = fuzzsupport::InputStream(data, size);
  try {
    // The archive the file readers open, knowing the stream's size.
    CBoundedBinaryIArchive archive(stream, size);
    CIndexArray array;
    LoadCIndexArrayBinary(archive, array);
    // What was read must be whole.
    std::uint32_t smallest = 0, greatest = 0;
    array.GetIndexRange(smallest, greatest, 0, array.GetCount());
  } catch (const std::exception &) {
  }
  return 0;
}
