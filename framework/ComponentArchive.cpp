// ComponentArchive.cpp: the components constructed by reads that have not
// returned yet.
#include "framework/ComponentArchive.h"

#include <vector>

namespace {

// A function-local static, so the list is made on the first call, whichever caller comes first.
std::vector<CComponent *> &GetUnclaimedLoads() {
  static std::vector<CComponent *> loads;
  return loads;
}

} // namespace

void NoteLoadConstructed(CComponent *component) {
  GetUnclaimedLoads().push_back(component);
}

std::size_t GetUnclaimedLoadCount() { return GetUnclaimedLoads().size(); }

void ForgetUnclaimedLoads(std::size_t count) {
  std::vector<CComponent *> &loads = GetUnclaimedLoads();
  // Without this test resize would pad a shorter list with null pointers.
  if (loads.size() > count)
    loads.resize(count);
}

void DeleteUnclaimedLoads(std::size_t count) {
  std::vector<CComponent *> &loads = GetUnclaimedLoads();
  while (loads.size() > count) {
    CComponent *component = loads.back();
    // Taken off the list before the delete, so no entry points to a component being destroyed.
    loads.pop_back();
    delete component;
  }
}
