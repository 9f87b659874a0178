// Placeholder.h: an instantiator that stands for the same-named child of what
// the enclosing instantiator instantiates.
#ifndef GV_FRAMEWORK_PLACEHOLDER_H
#define GV_FRAMEWORK_PLACEHOLDER_H

#include "framework/Instantiator.h"

#include "foundation/ComponentPath.h"

// A placeholder named X under an instantiator finds the child X of the
// instantiated component, searching down that component's own chain of
// instantiators; nested placeholders resolve level by level.
class CPlaceholder : public CInstantiator {
public:
  using CInstantiator::UpdateInstantiatedComponent;

  explicit CPlaceholder(const std::string &name = "Placeholder");
  ~CPlaceholder() override;

  // Listens to each instantiator on the search chain (detached, target
  // changed), to each instantiated component without the name (target and
  // children changed) and to the child found (detached, path changed).
  CComponent *FindInstantiatedComponent() override;
  // Re-targets.
  void UpdateInstantiatedComponent(CComponent *sender,
                                   std::uint16_t mask) override;

private:
  GV_DECLARE_SERIALIZE();
};

GV_EXPORT_KEY(CPlaceholder)

// Places placeholders along the relative path below start and returns the
// innermost one: an existing placeholder of an element's name is reused,
// any other child of that name is replaced. Null for an absolute path, for
// a path that is empty or still steps to "Parent" once "Parent" steps after
// names are collapsed, and for an element that is not a valid name.
CComponent *CreatePlaceholderPath(CParentComponent *start,
                                  const CComponentPath &path);

#endif
