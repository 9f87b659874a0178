// Archive.h: the archive plumbing for the source files that define layouts:
// the four archive kinds, the instantiation of a layout for all of them and
// the registration object of a class. The build precompiles this header for
// every engine source that includes it, or another header whose name ends in
// "Archive.h", directly.
#ifndef GV_PERSISTENCE_ARCHIVE_H
#define GV_PERSISTENCE_ARCHIVE_H

#include "persistence/RegisteredType.h"
#include "persistence/Serializable.h"

#include <boost/archive/binary_iarchive.hpp>
#include <boost/archive/binary_oarchive.hpp>
#include <boost/archive/detail/iserializer.hpp>
#include <boost/archive/polymorphic_iarchive.hpp>
#include <boost/archive/polymorphic_oarchive.hpp>
#include <boost/preprocessor/cat.hpp>
#include <boost/serialization/base_object.hpp>
#include <boost/serialization/nvp.hpp>

// Boost's binary archives read a stored truth value as the byte they find,
// though only 0 and 1 are truth values of a bool; the binary input archive
// reads it checked instead and fails with an archive_exception
// (CArchiveBoundException, persistence/ArchiveBounds.h) for another byte.
// Declared for every source that reads layouts.
namespace boost {
namespace archive {
template <>
void load_access::load_primitive<binary_iarchive, bool>(
    binary_iarchive &archive, bool &value);
} // namespace archive
} // namespace boost

// The registration object of the serializable class T: registering it with an
// archive makes Boost's pointer serializer of T for that archive and gives T
// the archive's next class identifier.
template <class T> class CRegisteredType final : public CRegisteredTypeBase {
public:
  CRegisteredType() : CRegisteredTypeBase(typeid(T)) {}
  void RegisterPolymorphicOArchive(
      boost::archive::polymorphic_oarchive &archive) const override {
    archive.template register_type<T>();
  }
  void RegisterPolymorphicIArchive(
      boost::archive::polymorphic_iarchive &archive) const override {
    archive.template register_type<T>();
  }
  void RegisterBinaryOArchive(
      boost::archive::binary_oarchive &archive) const override {
    archive.template register_type<T>();
  }
  void RegisterBinaryIArchive(
      boost::archive::binary_iarchive &archive) const override {
    archive.template register_type<T>();
  }
};

// Instantiates the layout (the serialize operation declared with
// GV_DECLARE_SERIALIZE) of a class for the four archive kinds: polymorphic
// output and input, binary output and input. Text archives are reached
// through the polymorphic interface. The class may be a template instance.
#define GV_INSTANTIATE_ARCHIVES(...)                                           \
  template void __VA_ARGS__::serialize<boost::archive::polymorphic_oarchive>(  \
      boost::archive::polymorphic_oarchive &, const unsigned int);             \
  template void __VA_ARGS__::serialize<boost::archive::polymorphic_iarchive>(  \
      boost::archive::polymorphic_iarchive &, const unsigned int);             \
  template void __VA_ARGS__::serialize<boost::archive::binary_oarchive>(       \
      boost::archive::binary_oarchive &, const unsigned int);                  \
  template void __VA_ARGS__::serialize<boost::archive::binary_iarchive>(       \
      boost::archive::binary_iarchive &, const unsigned int)

// Instantiates the layout of a class and defines its registration object.
// One use per class, in the class's own source file.
#define GV_REGISTER_TYPE(...)                                                  \
  GV_INSTANTIATE_ARCHIVES(__VA_ARGS__);                                        \
  namespace {                                                                  \
  const CRegisteredType<__VA_ARGS__> BOOST_PP_CAT(g_registeredType,            \
                                                  __COUNTER__);                \
  }                                                                            \
  static_assert(true, "")

#endif
