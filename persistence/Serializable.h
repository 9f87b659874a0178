// Serializable.h: what the header of a serializable class needs: access for
// the archives, export keys and the mark of abstract bases. Light enough for
// every header; the archives themselves come with persistence/Archive.h.
#ifndef GV_PERSISTENCE_SERIALIZABLE_H
#define GV_PERSISTENCE_SERIALIZABLE_H

#include <boost/serialization/assume_abstract.hpp>
#include <boost/serialization/export.hpp>

#include <string>

namespace boost {
namespace serialization {
class access;
} // namespace serialization
} // namespace boost

// Declares the layout of a class: one serialize operation for every archive,
// defined in the class's source file and instantiated there for the four
// archive kinds (GV_INSTANTIATE_ARCHIVES, persistence/Archive.h).
#define GV_DECLARE_SERIALIZE()                                                 \
  friend class boost::serialization::access;                                   \
  template <class Archive>                                                     \
  void serialize(Archive &archive, const unsigned int version)

// The export key of a concrete class is its class name. Given at namespace
// scope in the class's header, so that every translation unit sees it.
#define GV_EXPORT_KEY(T) BOOST_CLASS_EXPORT_KEY2(T, #T)

// The export key of a template instance, built at run time by the class's
// static type-name operation on the first query and kept for the whole run,
// so every query returns the same pointer. Given at namespace scope in
// the header of the template, once per instance the program registers.
// The text is never destroyed: the module whose copy of the query built it
// (the engine library, a test program) may run its exit destructors before
// Boost's type information, held by another module, lets go of the key.
#define GV_EXPORT_BUILT_KEY(operation, ...)                                    \
  namespace boost {                                                            \
  namespace serialization {                                                    \
  template <> struct guid_defined<__VA_ARGS__> : boost::mpl::true_ {};         \
  template <> inline const char *guid<__VA_ARGS__>() {                         \
    static const std::string *const key =                                      \
        new std::string(__VA_ARGS__::operation());                             \
    return key->c_str();                                                       \
  }                                                                            \
  }                                                                            \
  }                                                                            \
  static_assert(true, "")

#endif
