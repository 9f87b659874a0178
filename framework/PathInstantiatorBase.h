// PathInstantiatorBase.h: an instantiator that finds the component it
// instantiates by a component path.
#ifndef GV_FRAMEWORK_PATHINSTANTIATORBASE_H
#define GV_FRAMEWORK_PATHINSTANTIATORBASE_H

#include "framework/Instantiator.h"

#include "foundation/ComponentPath.h"

// The path is read from the instantiator; an absolute path from the root.
// The instantiator listens to the component found (detached, path changed),
// or to the last component reached when the path fails (detached, path and
// children changed), and looks again when one of them reports a change.
class CPathInstantiatorBase : public CInstantiator {
public:
  using CInstantiator::UpdateInstantiatedComponent;

  ~CPathInstantiatorBase() override = 0;

  // The instantiator's description, then "Instantiated component path: ",
  // the text of GetPath() and "\n".
  std::string Describe() const override;
  // Resolves GetPath() with "Parent" steps after names collapsed.
  CComponent *FindInstantiatedComponent() override;
  // Re-targets.
  void UpdateInstantiatedComponent(CComponent *sender,
                                   std::uint16_t mask) override;

  // The path of the component to instantiate.
  virtual CComponentPath GetPath() const = 0;

protected:
  explicit CPathInstantiatorBase(const std::string &name);

private:
  GV_DECLARE_SERIALIZE();
};

#endif
