// ContextPath.cpp: context paths made from component paths, and their
// archive layout.
#include "framework/ContextPath.h"

#include "framework/Component.h"
#include "framework/Context.h"
#include "framework/Root.h"

#include "persistence/Archive.h"

// Builds the name path of a context by walking its place parents twice: once to count the steps
// and check that the top is a root, once to fill in the names. Returning before the second walk
// leaves the path empty and relative.
CContextPath::CContextPath(const CComponentPath &path) : CPath(path) {}

CContextPath::CContextPath(const CContext *context) {
  if (!context)
    return;
  const CContext *start = context->GetPlaceContext();
  std::size_t steps = 0;
  const CContext *top = start;
  while (top->GetState() >= ORVCS_DEFINED && top->GetPlaceParent()) {
    top = top->GetPlaceParent();
    ++steps;
  }
  if (top->GetState() == ORVCS_CREATED ||
      !dynamic_cast<const CRoot *>(top->GetComponent()))
    return;
  std::vector<std::string> &elements = GetElements();
  elements.resize(steps);
  const CContext *current = start;
  // Filled from the back: for B below A below the root, steps is 2, B goes to index 1 and A to 0.
  for (std::size_t i = steps; i-- > 0;) {
    elements[i] = current->GetComponentName();
    current = current->GetPlaceParent();
  }
  SetAbsolute(true);
}

template <class Archive>
void CContextPath::serialize(Archive &archive, const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType", boost::serialization::base_object<CPath>(*this));
}

GV_REGISTER_TYPE(CContextPath);
