// String.cpp: the archive layout of CString.
#include "persistence/String.h"

#include "persistence/Archive.h"
#include "persistence/ArchiveBounds.h"

#include <boost/serialization/string.hpp>

#include <type_traits>

template <class Archive>
void CString::serialize(Archive &archive, const unsigned int /*version*/) {
  // Binary input archives read the text bounded: a damaged length runs
  // into the end of the stream and fails with CArchiveBoundException, never
  // a huge allocation.
  if constexpr (std::is_same_v<Archive, boost::archive::binary_iarchive>)
    LoadBinaryStringBounded(archive, GetStandardString(), "StandardString");
  else
    archive &boost::serialization::make_nvp("StandardString",
                                            GetStandardString());
}

GV_INSTANTIATE_ARCHIVES(CString);
