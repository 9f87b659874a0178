// ComponentArchiveFuzz.cpp: component archives of every kind the engine
// reads: the first byte chooses a binary archive, a text archive or a
// binary archive through the polymorphic interface; the rest is the
// archive, which holds one component pointer with every registered class
// known. The polymorphic kinds are the engine's bounded input archives.
#include "framework/ComponentArchive.h"

#include "fuzz/FuzzSupport.h"

#include "persistence/ArchiveBounds.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <sstream>
#include <string>

namespace {

template <class Archive> void ReadPolymorphic(std::istream &stream) {
  Archive concrete(stream);
  boost::archive::polymorphic_iarchive &archive = concrete;
  RegisterAllTypes(archive);
  std::unique_ptr<CComponent>(LoadComponentPointer(archive, "Component"));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data,
                                      std::size_t size) {
  if (size == 0)
    return 0;
  fuzzsupport::SilenceLogger();
  std::istringstream stream = fuzzsupport::InputStream(data + 1, size - 1);
  try {
    switch (data[0] % 3) {
    case 0: {
      CBinaryInputArchive archive(stream);
      RegisterAllTypes(archive);
      std::unique_ptr<CComponent>(LoadComponentPointer(archive, "Component"));
      break;
    }
    case 1:
      ReadPolymorphic<CTextInputArchive>(stream);
      break;
    case 2:
      ReadPolymorphic<CPolymorphicBinaryInputArchive>(stream);
      break;
    }
  } catch (const std::exception &exception) {
    fuzzsupport::NoteRefusal(exception.what());
  }
  return 0;
}
