// Serializable.h: what the header of a serializable class needs: access for
// the archives, export keys and the mark of abstract bases. Light enough for
// every header; the archives themselves come with persistence/Archive.h.
#ifndef GV_PERSISTENCE_SERIALIZABLE_H
#define GV_PERSISTENCE_SERIALIZABLE_H

#include <boost/serialization/assume_abstract.hpp>
#include <boost/serialization/export.hpp>

namespace boost {
namespace serialization {
class access;
} // namespace serialization
} // namespace boost

// Declares the layout of a class: one serialize operation for every archive,
// defined in the class's source file and instantiated there for the four
// archive kinds (GV_INSTANTIATE_ARCHIVES, persistence/Archive.h).
#define GV_DECLARE_SERIALIZE()                                                 \
  friend class boost::serialization::access;                                  \
  template <class Archive>                                                     \
  void serialize(Archive &archive, const unsigned int version)

// The export key of a concrete class is its class name. Given at namespace
// scope in the class's header, so that every translation unit sees it.
#define GV_EXPORT_KEY(T) BOOST_CLASS_EXPORT_KEY2(T, #T)

#endif
