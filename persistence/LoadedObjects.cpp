// LoadedObjects.cpp: the list of objects constructed by input archives.
#include "persistence/LoadedObjects.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

namespace {

struct SLoadedObject {
  void *Object;
  void (*Destroy)(void *);
};

// Never destroyed: objects of static storage forget themselves during exit.
// Objects may be destroyed on any thread, so the list is guarded; the count
// lets the destructors of the many objects never noted skip the lock.
struct SLoadedObjectList {
  std::mutex Mutex;
  std::vector<SLoadedObject> Objects;
  std::atomic<std::size_t> Count{0};
};

SLoadedObjectList &LoadedObjects() {
  static auto *const list = new SLoadedObjectList;
  return *list;
}

} // namespace

void NoteLoadedObject(void *object, void (*destroy)(void *)) {
  SLoadedObjectList &list = LoadedObjects();
  const std::lock_guard lock(list.Mutex);
  list.Objects.push_back({object, destroy});
  list.Count = list.Objects.size();
}

void ForgetLoadedObject(const void *object) {
  SLoadedObjectList &list = LoadedObjects();
  if (list.Count.load(std::memory_order_relaxed) == 0)
    return;
  const std::lock_guard lock(list.Mutex);
  const auto found =
      std::find_if(list.Objects.rbegin(), list.Objects.rend(),
                   [&](const SLoadedObject &o) { return o.Object == object; });
  if (found != list.Objects.rend())
    list.Objects.erase(std::next(found).base());
  list.Count = list.Objects.size();
}

std::size_t GetLoadedObjectCount() {
  SLoadedObjectList &list = LoadedObjects();
  const std::lock_guard lock(list.Mutex);
  return list.Objects.size();
}

void ForgetLoadedObjects(std::size_t mark) {
  SLoadedObjectList &list = LoadedObjects();
  const std::lock_guard lock(list.Mutex);
  if (mark < list.Objects.size())
    list.Objects.resize(mark);
  list.Count = list.Objects.size();
}

void DeleteLoadedObjects(std::size_t mark) {
  SLoadedObjectList &list = LoadedObjects();
  // Oldest first: an archive constructs an owner before what it reads into
  // it, so the oldest object left is owned by nobody. Deleting it deletes
  // what it owns, and those forget their own entries.
  for (;;) {
    SLoadedObject oldest;
    {
      const std::lock_guard lock(list.Mutex);
      if (list.Objects.size() <= mark)
        return;
      oldest = list.Objects[mark];
      list.Objects.erase(list.Objects.begin() +
                         static_cast<std::ptrdiff_t>(mark));
      list.Count = list.Objects.size();
    }
    oldest.Destroy(oldest.Object);
  }
}
