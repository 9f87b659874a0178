// PointerArchiveCopy.h: copies of objects written through a base pointer
// into a binary or a polymorphic text archive and read back, every
// registered class known.
#ifndef GV_TESTS_FOUNDATION_POINTERARCHIVECOPY_H
#define GV_TESTS_FOUNDATION_POINTERARCHIVECOPY_H

#include "persistence/Archive.h"

#include <boost/archive/polymorphic_text_iarchive.hpp>
#include <boost/archive/polymorphic_text_oarchive.hpp>

#include <memory>
#include <sstream>
#include <string>

namespace archivecopy {

// The pointer goes through one binary archive as the field `name`.
template <class T>
std::unique_ptr<T> CopyBinary(const T *object, const char *name) {
  std::stringstream stream;
  boost::archive::binary_oarchive output(stream);
  boost::archive::binary_iarchive input(stream);
  RegisterAllTypes(output);
  RegisterAllTypes(input);
  output << boost::serialization::make_nvp(name, object);
  T *copy = nullptr;
  input >> boost::serialization::make_nvp(name, copy);
  return std::unique_ptr<T>(copy);
}

// The same through the polymorphic interface of text archives; the text
// written goes to `text` when given.
template <class T>
std::unique_ptr<T> CopyText(const T *object, const char *name,
                            std::string *text = nullptr) {
  std::stringstream stream;
  {
    boost::archive::polymorphic_text_oarchive output(stream);
    boost::archive::polymorphic_oarchive &archive = output;
    RegisterAllTypes(archive);
    archive << boost::serialization::make_nvp(name, object);
  }
  if (text)
    *text = stream.str();
  boost::archive::polymorphic_text_iarchive input(stream);
  boost::archive::polymorphic_iarchive &archive = input;
  RegisterAllTypes(archive);
  T *copy = nullptr;
  archive >> boost::serialization::make_nvp(name, copy);
  return std::unique_ptr<T>(copy);
}

} // namespace archivecopy

#endif
