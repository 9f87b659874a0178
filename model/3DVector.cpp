// 3DVector.cpp: the archive layout of the three-float vector.
#include "model/3DVector.h"

#include "persistence/Archive.h"

template <class Archive>
void C3DVector::serialize(Archive &archive, const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp("X", x);
  archive &boost::serialization::make_nvp("Y", y);
  archive &boost::serialization::make_nvp("Z", z);
}

GV_INSTANTIATE_ARCHIVES(C3DVector);
