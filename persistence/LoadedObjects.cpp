// LoadedObjects.cpp: the list of objects constructed by input archives.
#include "persistence/LoadedObjects.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace {

struct SLoadedObject {
  void *Object;
  void (*Destroy)(void *);
};

// Never destroyed: objects of static storage forget themselves during exit.
std::vector<SLoadedObject> &LoadedObjects() {
  static auto *const objects = new std::vector<SLoadedObject>;
  return *objects;
}

} // namespace

void NoteLoadedObject(void *object, void (*destroy)(void *)) {
  LoadedObjects().push_back({object, destroy});
}

void ForgetLoadedObject(const void *object) {
  std::vector<SLoadedObject> &objects = LoadedObjects();
  const auto found =
      std::find_if(objects.rbegin(), objects.rend(),
                   [&](const SLoadedObject &o) { return o.Object == object; });
  if (found != objects.rend())
    objects.erase(std::next(found).base());
}

std::size_t GetLoadedObjectCount() { return LoadedObjects().size(); }

void ForgetLoadedObjects(std::size_t mark) {
  std::vector<SLoadedObject> &objects = LoadedObjects();
  if (mark < objects.size())
    objects.resize(mark);
}

void DeleteLoadedObjects(std::size_t mark) {
  std::vector<SLoadedObject> &objects = LoadedObjects();
  // Each destruction forgets its own entry and may forget others (objects
  // the deleted one owned): take the newest left each time.
  while (objects.size() > mark) {
    const SLoadedObject last = objects.back();
    objects.pop_back();
    last.Destroy(last.Object);
  }
}
