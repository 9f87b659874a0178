// LoadedObjects.h: objects that input archives construct through pointers,
// for classes that are not components (components have their own list,
// framework/ComponentArchive.h). When a read fails half-way, Boost leaves
// the object whose layout was being read to nobody; this list finds it.
//
// A class notes each object its archive constructs (NoteLoadedObject) and
// forgets it in its destructor (ForgetLoadedObject), so the list holds the
// loaded objects still alive. A reader marks the count before a read; when
// the read fails and every owner of what it built has let go, the objects
// noted after the mark that are still alive belong to nobody and are
// deleted (DeleteLoadedObjects); when it succeeds, they belong to their
// owners and the entries go (ForgetLoadedObjects). Reads run on one
// thread; the objects may be destroyed on any.
//
// A polymorphic base class takes part by naming itself as
// `TLoadedObjectBase` (public) and calling ForgetLoadedObject(this) in its
// virtual destructor (a class with no virtual functions and no registered
// derived class names itself and does so in its destructor); the construction
// hook below then notes every object of its classes that an archive constructs.
// A class with a construction hook of its own keeps it (it is more specialised)
// and is not noted.
#ifndef GV_PERSISTENCE_LOADEDOBJECTS_H
#define GV_PERSISTENCE_LOADEDOBJECTS_H

#include <boost/serialization/access.hpp>
#include <boost/serialization/serialization.hpp>

#include <cstddef>

void NoteLoadedObject(void *object, void (*destroy)(void *object));
void ForgetLoadedObject(const void *object);
std::size_t GetLoadedObjectCount();
void ForgetLoadedObjects(std::size_t mark);
void DeleteLoadedObjects(std::size_t mark);

template <class T>
concept CNotedLoad = requires {
  typename T::TLoadedObjectBase;
};

// Boost looks for the hook in boost::serialization; preferred to its
// default by the constraint.
namespace boost {
namespace serialization {
template <class Archive, CNotedLoad T>
void load_construct_data(Archive &, T *object, const unsigned int) {
  using TBase = typename T::TLoadedObjectBase;
  access::construct(object);
  NoteLoadedObject(static_cast<TBase *>(object),
                   [](void *noted) { delete static_cast<TBase *>(noted); });
}
} // namespace serialization
} // namespace boost

#endif
