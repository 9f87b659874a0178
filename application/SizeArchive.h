// SizeArchive.h: the archive layout of SSize: "Width", then "Height".
#ifndef GV_APPLICATION_SIZEARCHIVE_H
#define GV_APPLICATION_SIZEARCHIVE_H

#include "foundation/Size.h"

#include "persistence/Archive.h"

namespace boost {
namespace serialization {
template <class Archive>
void serialize(Archive &archive, SSize &size, const unsigned int /*version*/) {
  archive &make_nvp("Width", size.Width);
  archive &make_nvp("Height", size.Height);
}
} // namespace serialization
} // namespace boost

#endif
