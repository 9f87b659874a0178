// FileResourceArchive.h: the archive layout of the file-resource template,
// for the source files that instantiate it.
#ifndef GV_APPLICATION_FILERESOURCEARCHIVE_H
#define GV_APPLICATION_FILERESOURCEARCHIVE_H

#include "application/FileResource.h"

#include "persistence/Archive.h"

template <class Base, int N>
template <class Archive>
void CFileResource<Base, N>::serialize(Archive &archive,
                                       const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType", boost::serialization::base_object<Base>(*this));
}

#endif
