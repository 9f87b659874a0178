// DeepCopy.h: deep copies of registered objects, written through a pointer
// into a binary archive in memory and read back as new objects.
#ifndef GV_PERSISTENCE_DEEPCOPY_H
#define GV_PERSISTENCE_DEEPCOPY_H

#include "persistence/Archive.h"

#include <sstream>

// Writes `object` (or null) as a polymorphic pointer and returns what `read`
// reads back from the paired input archive. Every class of the type registry
// is registered with both archives first, so that the two agree on the
// class identifiers.
template <class T, class Reader>
auto CopyThroughBinaryArchive(const T *object, Reader read) {
  std::stringstream stream;
  // The writer's constructor writes the header that the reader's reads.
  boost::archive::binary_oarchive output(stream);
  boost::archive::binary_iarchive input(stream);
  RegisterAllTypes(output);
  RegisterAllTypes(input);
  output << boost::serialization::make_nvp("Object", object);
  return read(input);
}

// The copy read back as a plain pointer, owned by the caller; null for null.
template <class T> T *CopyThroughBinaryArchive(const T *object) {
  return CopyThroughBinaryArchive(
      object, [](boost::archive::binary_iarchive &input) {
        T *copy = nullptr;
        input >> boost::serialization::make_nvp("Object", copy);
        return copy;
      });
}

#endif
