// PointArchive.h: the archive layout of SPoint: "X", then "Y".
#ifndef GV_APPLICATION_POINTARCHIVE_H
#define GV_APPLICATION_POINTARCHIVE_H

#include "application/Point.h"

#include "persistence/Archive.h"

namespace boost {
namespace serialization {
template <class Archive>
void serialize(Archive &archive, SPoint &point,
               const unsigned int /*version*/) {
  archive &make_nvp("X", point.X);
  archive &make_nvp("Y", point.Y);
}
} // namespace serialization
} // namespace boost

#endif
