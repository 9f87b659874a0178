// ConstantManagerContext.h: the context of the constant manager, which
// exists so that the manager's bindings resolve and others can bind it.
#ifndef GV_RENDER_CONSTANTMANAGERCONTEXT_H
#define GV_RENDER_CONSTANTMANAGERCONTEXT_H

#include "framework/Component.h"
#include "framework/Context.h"
#include "framework/TypedBindingDeclaration.h"

class CConstantManagerContext : public CContext {
public:
  ~CConstantManagerContext() override;
};

extern template class CTypedBinding<CConstantManagerContext, CComponent>;

#endif
