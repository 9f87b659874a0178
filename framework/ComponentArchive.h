// ComponentArchive.h: archive plumbing of components: construction of a
// component read through a pointer, under its class's default name, and the
// release of components whose read failed half-way.
#ifndef GV_FRAMEWORK_COMPONENTARCHIVE_H
#define GV_FRAMEWORK_COMPONENTARCHIVE_H

#include "framework/Component.h"

#include "persistence/Archive.h"
#include "persistence/LoadedObjects.h"

#include <cstddef>
#include <string>

// Components that an input archive constructed for a pointer and whose read
// has not returned yet, newest last. A failed read leaves the object it
// constructed to nobody; the reader of the pointer deletes it from here.
void NoteLoadConstructed(CComponent *component);
std::size_t GetUnclaimedLoadCount();
// Keeps the first count entries and drops the others without deleting them:
// their reads have returned and their owners hold them.
void ForgetUnclaimedLoads(std::size_t count);
// Deletes the entries after the first count, newest first.
void DeleteUnclaimedLoads(std::size_t count);

// Reads a component pointer (null for a null pointer). When the read fails,
// the components it constructed are deleted, then the other objects it
// constructed that nobody owns (persistence/LoadedObjects.h), and the
// exception goes on.
template <class Archive>
CComponent *LoadComponentPointer(Archive &archive, const char *name) {
  const std::size_t mark = GetUnclaimedLoadCount();
  const std::size_t objectMark = GetLoadedObjectCount();
  CComponent *component = nullptr;
  try {
    archive >> boost::serialization::make_nvp(name, component);
  } catch (...) {
    DeleteUnclaimedLoads(mark);
    // What the deleted components owned is gone; the objects of the read
    // still alive belong to nobody.
    DeleteLoadedObjects(objectMark);
    throw;
  }
  ForgetUnclaimedLoads(mark);
  ForgetLoadedObjects(objectMark);
  return component;
}

// Instantiates the layout of a component class, defines its registration
// object and lets archives construct it with its name-taking constructor and
// the default name before its stored fields (the stored "Name" among them)
// are read. One use per class, in the class's own source file. The
// construction hook lives where Boost looks for it, in boost::serialization.
#define GV_REGISTER_COMPONENT(defaultName, ...)                                \
  namespace boost {                                                            \
  namespace serialization {                                                    \
  template <class Archive>                                                     \
  void load_construct_data(Archive &, __VA_ARGS__ *component,                  \
                           const unsigned int) {                               \
    ::new (component) __VA_ARGS__(std::string(defaultName));                   \
    ::NoteLoadConstructed(component);                                          \
  }                                                                            \
  }                                                                            \
  }                                                                            \
  GV_REGISTER_TYPE(__VA_ARGS__)

#endif
