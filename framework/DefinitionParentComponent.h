// DefinitionParentComponent.h: a folder of definitions. The contexts below a
// definition folder are neither registered nor refreshed; components
// elsewhere instantiate the definitions.
#ifndef GV_FRAMEWORK_DEFINITIONPARENTCOMPONENT_H
#define GV_FRAMEWORK_DEFINITIONPARENTCOMPONENT_H

#include "framework/ParentComponent.h"

// Archives hold its CParentComponent part as "BaseType".
class CDefinitionParentComponent : public CParentComponent {
public:
  explicit CDefinitionParentComponent(const std::string &name);
  ~CDefinitionParentComponent() override;

  // True.
  bool IsDefinitionParent() const override;

private:
  GV_DECLARE_SERIALIZE();
};

GV_EXPORT_KEY(CDefinitionParentComponent)

#endif
