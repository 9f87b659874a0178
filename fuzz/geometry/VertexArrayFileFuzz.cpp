// VertexArrayFileFuzz.cpp: vertex-array files through their reader. An
// input whose first byte is even is the content of a vertex-array file (a
// binary archive); an odd one is a vertex structure in a text archive.
#include "foundation/VertexArray.h"

#include "fuzz/FuzzSupport.h"

#include "persistence/ArchiveBounds.h"
#include "persistence/BoundedBinaryIArchive.h"

#include <boost/serialization/nvp.hpp>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data,
                                      std::size_t size) {
  if (size == 0)
    return 0;
  fuzzsupport::SilenceLogger();
  std::istringstream stream = fuzzsupport::InputStream(data + 1, size - 1);
  try {
    if (data[0] % 2 == 0) {
      // The archive the file readers open, knowing the stream's size.
      CBoundedBinaryIArchive archive(stream, size - 1);
      CVertexArray array;
      LoadCVertexArrayBinary(archive, array);
    } else {
      CTextInputArchive input(stream);
      boost::archive::polymorphic_iarchive &archive = input;
      CVertexStructure structure;
      archive >> boost::serialization::make_nvp("Structure", structure);
    }
  } catch (const std::exception &) {
    // Refused with an error: what the reader must do with bad input.
  }
  return 0;
}
