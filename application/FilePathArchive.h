// FilePathArchive.h: the archive layout of a file path: one field "Path",
// its text in 8-bit characters as the path converts itself.
#ifndef GV_APPLICATION_FILEPATHARCHIVE_H
#define GV_APPLICATION_FILEPATHARCHIVE_H

#include "persistence/Archive.h"
#include "persistence/ArchiveBounds.h"

#include <boost/filesystem/path.hpp>
#include <boost/serialization/split_free.hpp>
#include <boost/serialization/string.hpp>

#include <string>

namespace boost {
namespace serialization {
template <class Archive>
void save(Archive &archive, const boost::filesystem::path &path,
          const unsigned int /*version*/) {
  const std::string text = path.string();
  archive &make_nvp("Path", text);
}

template <class Archive>
void load(Archive &archive, boost::filesystem::path &path,
          const unsigned int /*version*/) {
  std::string text;
  SerializeStringField(archive, "Path", text);
  path = text;
}

template <class Archive>
void serialize(Archive &archive, boost::filesystem::path &path,
               const unsigned int version) {
  split_free(archive, path, version);
}
} // namespace serialization
} // namespace boost

#endif
