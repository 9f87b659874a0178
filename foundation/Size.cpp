// Size.cpp: the archive layout of SSize.
#include "foundation/Size.h"

#include "persistence/Archive.h"

template <class Archive>
void SSize::serialize(Archive &archive, const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp("Width", Width);
  archive &boost::serialization::make_nvp("Height", Height);
}

GV_INSTANTIATE_ARCHIVES(SSize);
