// PathInstantiatorBase.cpp: path resolution of path instantiators.
#include "framework/PathInstantiatorBase.h"

#include "framework/ComponentArchive.h"

namespace {

// Component events that make a path instantiator look again.
constexpr std::uint16_t kFoundEvents = ORVCME_DETACHED | ORVCME_PATH_CHANGED;
constexpr std::uint16_t kMissingEvents =
    ORVCME_DETACHED | ORVCME_PATH_CHANGED | ORVCME_CHILDREN_CHANGED;

} // namespace

CPathInstantiatorBase::CPathInstantiatorBase(const std::string &name)
    : CInstantiator(name) {}

CPathInstantiatorBase::~CPathInstantiatorBase() = default;

std::string CPathInstantiatorBase::Describe() const {
  return CInstantiator::Describe() +
         "Instantiated component path: " + GetPath().ToString() + "\n";
}

CComponent *CPathInstantiatorBase::FindInstantiatedComponent() {
  CComponentPath path = GetPath();
  CComponentPath::CollapseParentSteps(path);
  CComponent *lastReached = nullptr;
  CComponent *found = ResolveComponentPath(this, path, &lastReached, nullptr);
  if (found) {
    ListenTo(found, kFoundEvents);
    return found;
  }
  // An absolute path in a tree without root leaves the instantiator itself
  // as the last component reached.
  ListenTo(lastReached ? lastReached : this, kMissingEvents);
  return nullptr;
}

void CPathInstantiatorBase::UpdateInstantiatedComponent(
    CComponent * /*sender*/, std::uint16_t /*mask*/) {
  UpdateInstantiatedComponent();
}

template <class Archive>
void CPathInstantiatorBase::serialize(Archive &archive,
                                      const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType", boost::serialization::base_object<CInstantiator>(*this));
}

GV_INSTANTIATE_ARCHIVES(CPathInstantiatorBase);
