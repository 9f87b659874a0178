// String.cpp: the archive layout of CString.
#include "persistence/String.h"

#include "persistence/Archive.h"

#include <boost/serialization/string.hpp>

template <class Archive>
void CString::serialize(Archive &archive, const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp("StandardString",
                                          GetStandardString());
}

GV_INSTANTIATE_ARCHIVES(CString);
