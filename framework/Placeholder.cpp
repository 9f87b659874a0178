// Placeholder.cpp: resolution of placeholders, and the placeholder paths
// that the component tree creates.
#include "framework/Placeholder.h"

#include "framework/ComponentArchive.h"

#include <algorithm>
#include <memory>

namespace {

// A chain of instantiators longer than any tree has.
constexpr unsigned kMaxDepth = 4096;

} // namespace

CPlaceholder::CPlaceholder(const std::string &name) : CInstantiator(name) {}

CPlaceholder::~CPlaceholder() = default;

// The search climbs from the parent. Each pass takes one instantiator and looks for this
// placeholder's name among the children of what it instantiates. On a miss, the instantiated
// component becomes the next one to examine, and the search ends in null unless that is an
// instantiator too. If the parent instantiates A, A has no such child and A instantiates B, the
// child of B is returned.
CComponent *CPlaceholder::FindInstantiatedComponent() {
  CComponent *current = GetParent();
  for (unsigned depth = 0; depth < kMaxDepth; ++depth) {
    auto *instantiator = dynamic_cast<CInstantiator *>(current);
    if (!instantiator)
      return nullptr;
    // Connected before the target is tested, so that an instantiator without a target is still
    // listened to when the search gives up.
    ListenTo(instantiator, ORVCME_DETACHED | ORVCME_TARGET_CHANGED);
    auto *target = dynamic_cast<CParentComponent *>(
        instantiator->GetInstantiatedComponent());
    if (!target)
      return nullptr;
    if (CComponent *child = FindChild(target, GetName())) {
      ListenTo(child, ORVCME_DETACHED | ORVCME_PATH_CHANGED);
      return child;
    }
    ListenTo(target, ORVCME_TARGET_CHANGED | ORVCME_CHILDREN_CHANGED);
    current = target;
  }
  return nullptr;
}

void CPlaceholder::UpdateInstantiatedComponent(CComponent * /*sender*/,
                                               std::uint16_t /*mask*/) {
  UpdateInstantiatedComponent();
}

CComponent *CreatePlaceholderPath(CParentComponent *start,
                                  const CComponentPath &path) {
  if (!start || path.IsAbsolute())
    return nullptr;
  CComponentPath collapsed = path;
  CComponentPath::CollapseParentSteps(collapsed);
  const std::vector<std::string> &elements = collapsed.GetElements();
  if (elements.empty() ||
      std::find(elements.begin(), elements.end(), "Parent") != elements.end())
    return nullptr;
  CParentComponent *current = start;
  for (const std::string &element : elements) {
    // The cast also gives null for a child of another class, which then takes the AddChild way
    // below.
    if (auto *existing =
            dynamic_cast<CPlaceholder *>(FindChild(current, element))) {
      current = existing;
      continue;
    }
    auto placeholder = std::make_unique<CPlaceholder>(element);
    CPlaceholder *added = placeholder.get();
    // Ownership moves into the tree here, hence the raw pointer taken beforehand. Placeholders
    // added for earlier elements stay when a later one is refused.
    if (!current->AddChild(std::move(placeholder)))
      return nullptr;
    current = added;
  }
  return current;
}

template <class Archive>
void CPlaceholder::serialize(Archive &archive, const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType", boost::serialization::base_object<CInstantiator>(*this));
}

GV_REGISTER_COMPONENT("Placeholder", CPlaceholder);
