// InstantiatorContext.h: the context of an instantiator, which owns the
// generated context made for the instantiated component.
#ifndef GV_FRAMEWORK_INSTANTIATORCONTEXT_H
#define GV_FRAMEWORK_INSTANTIATORCONTEXT_H

#include "framework/Context.h"

// The generated context lives from the resolution to the unresolution or
// release of the instantiator context. The child contexts of the
// instantiated component's children are children of this context.
class CInstantiatorContext : public CContext {
public:
  CInstantiatorContext();
  // Releases the generated context.
  ~CInstantiatorContext() override;

  // The context description, "Generated context: 0x...\n" and the generated
  // context's own description.
  std::string Describe() const override;
  // Without ORVDK_GENERATED allowed the context is final itself. Otherwise,
  // resolving first when asked, the generated context (ORVDK_GENERATED) or
  // null (ORVDK_NONE).
  CContext *Dereference(bool resolve, int *kind, int allowedKinds) override;
  // Makes and defines the generated context, then resolves the bases and
  // binds; a failure releases the generated context again.
  void Resolve() override;
  // Tells its listeners the target changed, releases the generated context
  // and leaves every listener list.
  void Unresolve() override;

  CContext *GetGeneratedContext() const { return GetTarget(); }

private:
  void ReleaseGeneratedContext();
};

// True for a context of an instantiator.
bool IsInstantiatorContext(const CContext *context);

#endif
