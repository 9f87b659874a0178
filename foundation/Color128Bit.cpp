// Color128Bit.cpp: the archive layout of SColor128Bit.
#include "foundation/Color128Bit.h"

#include "persistence/Archive.h"

// Saves and loads the four channels through one function, so their names and order are the same in
// both directions and form the archive layout.
template <class Archive>
void SColor128Bit::serialize(Archive &archive, const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp("r", r);
  archive &boost::serialization::make_nvp("g", g);
  archive &boost::serialization::make_nvp("b", b);
  archive &boost::serialization::make_nvp("a", a);
}

GV_INSTANTIATE_ARCHIVES(SColor128Bit);
