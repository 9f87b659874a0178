// LoadConstructed.h: the component an archive constructs for a pointer
// before it reads the stored fields.
#ifndef GV_TESTS_MODEL_LOADCONSTRUCTED_H
#define GV_TESTS_MODEL_LOADCONSTRUCTED_H

#include "framework/ComponentArchive.h"

#include <boost/archive/polymorphic_iarchive.hpp>
#include <boost/archive/polymorphic_text_iarchive.hpp>
#include <boost/archive/polymorphic_text_oarchive.hpp>

#include <memory>
#include <new>
#include <sstream>

// Makes the construction hook that the class's source file defines for the
// registration visible to a test (it is instantiated there for the
// polymorphic archives).
// Hand ConstructForLoading
//   &boost::serialization::load_construct_data<boost::archive::polymorphic_iarchive>
// after this declaration.
#define GV_TEST_DECLARE_LOAD_CONSTRUCT(Class)                                  \
  namespace boost {                                                            \
  namespace serialization {                                                    \
  template <class Archive>                                                     \
  void load_construct_data(Archive &, Class *, const unsigned int);            \
  extern template void load_construct_data(                                    \
      boost::archive::polymorphic_iarchive &, Class *, const unsigned int);    \
  }                                                                            \
  }

namespace modeltest {

template <class T>
using LoadConstruct = void (*)(boost::archive::polymorphic_iarchive &, T *,
                               const unsigned int);

// Constructs a T as an archive does, through its registered construction
// hook, and hands it over; the archive's bookkeeping of the load is dropped.
template <class T>
std::unique_ptr<T> ConstructForLoading(LoadConstruct<T> construct) {
  std::stringstream stream;
  { boost::archive::polymorphic_text_oarchive header(stream); }
  boost::archive::polymorphic_text_iarchive archive(stream);
  auto *storage = static_cast<T *>(::operator new(sizeof(T)));
  const std::size_t mark = GetUnclaimedLoadCount();
  construct(archive, storage, 0u);
  ForgetUnclaimedLoads(mark);
  return std::unique_ptr<T>(storage);
}

} // namespace modeltest

#endif
