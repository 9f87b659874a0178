// PlainParentComponent.h: a parent component with no behaviour of its own,
// used for folders such as the root's children.
#ifndef GV_FRAMEWORK_PLAINPARENTCOMPONENT_H
#define GV_FRAMEWORK_PLAINPARENTCOMPONENT_H

#include "framework/ParentComponent.h"

// Archives hold its CParentComponent part as "BaseType".
class CPlainParentComponent : public CParentComponent {
public:
  explicit CPlainParentComponent(const std::string &name);
  ~CPlainParentComponent() override;

private:
  GV_DECLARE_SERIALIZE();
};

GV_EXPORT_KEY(CPlainParentComponent)

#endif
