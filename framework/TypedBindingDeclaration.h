// TypedBindingDeclaration.h: the class of typed bindings without the bodies
// of its checking members, for headers that name a typed binding whose
// context or component class is only declared.
#ifndef GV_FRAMEWORK_TYPEDBINDINGDECLARATION_H
#define GV_FRAMEWORK_TYPEDBINDINGDECLARATION_H

#include "framework/ContextBinding.h"

#include <string>

// Ctx is CContext or a context class, Comp CComponent or a component class.
// With Ctx = CContext only the component is tested; with Comp = CComponent
// the component only has to exist. The members below are defined in
// framework/TypedBinding.h, which the files that instantiate a binding
// include; a header may instead declare the instance extern template.
template <class Ctx, class Comp> class CTypedBinding : public CContextBinding {
public:
  using CContextBinding::CContextBinding;
  CTypedBinding(const CTypedBinding &other) : CContextBinding(other) {}

  // Throws CCausalException when the context is not a Ctx or its component
  // is not a Comp.
  void CheckBoundContext(CContext *context) const override;
  // The type name of Ctx, " (optional)" for an optional binding, then
  // " (" + the type name of Comp + ")" unless Comp is CComponent.
  std::string DescribeType() const override;
  CContextBinding *Clone() const override;

private:
  std::string MismatchText() const;
};

#endif
