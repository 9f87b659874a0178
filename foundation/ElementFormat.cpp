// ElementFormat.cpp: the archive layout of the element format word.
#include "foundation/ElementFormat.h"

#include "persistence/Archive.h"

// Archives the format word as two named 32-bit integers, which are filled from the bytes before
// the archive calls and copied back only when loading; a stored 259 is then kept as 3.
template <class Archive>
void SVectorType::serialize(Archive &archive, const unsigned int /*version*/) {
  std::int32_t scalarType = ScalarType;
  std::int32_t entrySet = EntrySet;
  archive &boost::serialization::make_nvp("ScalarType", scalarType);
  archive &boost::serialization::make_nvp("EntrySet", entrySet);
  if constexpr (Archive::is_loading::value) {
    ScalarType = static_cast<std::uint8_t>(scalarType);
    EntrySet = static_cast<std::uint8_t>(entrySet);
  }
}

GV_INSTANTIATE_ARCHIVES(SVectorType);
