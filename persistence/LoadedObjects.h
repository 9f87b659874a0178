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
#ifndef GV_PERSISTENCE_LOADEDOBJECTS_H
#define GV_PERSISTENCE_LOADEDOBJECTS_H

#include <cstddef>

void NoteLoadedObject(void *object, void (*destroy)(void *object));
void ForgetLoadedObject(const void *object);
std::size_t GetLoadedObjectCount();
void ForgetLoadedObjects(std::size_t mark);
void DeleteLoadedObjects(std::size_t mark);

#endif
