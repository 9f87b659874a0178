// TypedBinding.h: a binding that accepts only contexts of a context class
// whose component is of a component class, with its checking members.
#ifndef GV_FRAMEWORK_TYPEDBINDING_H
#define GV_FRAMEWORK_TYPEDBINDING_H

#include "framework/Component.h"
#include "framework/Context.h"
#include "framework/TypedBindingDeclaration.h"

#include "foundation/CausalException.h"
#include "foundation/TextFormat.h"
#include "foundation/TypeNames.h"

#include <string>
#include <type_traits>
#include <typeinfo>

// Out of the class and not inline, so that an extern template declaration
// keeps them from being instantiated anywhere but at the explicit
// instantiation.
template <class Ctx, class Comp>
void CTypedBinding<Ctx, Comp>::CheckBoundContext(CContext *context) const {
  // The order of the tests matters: the later ones call members of the context and take its
  // typeid, so null has to be ruled out first.
  if (!context)
    throw CCausalException(MismatchText(), "No context is bound.");
  // With Ctx = CContext any context that is not null fits, so the cast is left out at compile
  // time.
  if constexpr (!std::is_same_v<Ctx, CContext>) {
    if (!dynamic_cast<Ctx *>(context))
      throw CCausalException(
          MismatchText(),
          "The context " + context->GetPathString() +
              " is bound, but it has type " +
              GetRuntimeClassName(typeid(*context)) +
              ", which is incompatible with the required type " +
              GetRuntimeClassName(typeid(Ctx)) + ".");
  }
  CComponent *component =
      context->GetState() == ORVCS_CREATED ? nullptr : context->GetComponent();
  bool fits = component != nullptr;
  // A cast of a null pointer gives null, so a missing component fails here as well.
  if constexpr (!std::is_same_v<Comp, CComponent>)
    fits = dynamic_cast<Comp *>(component) != nullptr;
  if (!fits)
    throw CCausalException(
        MismatchText(),
        "The context " + context->GetPathString() +
            " is bound, but its associated component has type " +
            (component ? GetRuntimeClassName(typeid(*component))
                       : std::string("<none>")) +
            ", which is incompatible with the required type " +
            GetRuntimeClassName(typeid(Comp)) + ".");
}

template <class Ctx, class Comp>
std::string CTypedBinding<Ctx, Comp>::DescribeType() const {
  std::string text = GetRuntimeClassName(typeid(Ctx));
  if (IsOptional())
    text += " (optional)";
  // The temporary string behind c_str() lives until the whole expression ends, so the pointer
  // stays valid during the call.
  if constexpr (!std::is_same_v<Comp, CComponent>)
    text +=
        FormatString(true, " (%s)", GetRuntimeClassName(typeid(Comp)).c_str());
  return text;
}

template <class Ctx, class Comp>
CContextBinding *CTypedBinding<Ctx, Comp>::Clone() const {
  // The class name here means the same Ctx and Comp, so the clone makes the same checks. No fields
  // are added to CContextBinding, whose copy therefore carries everything.
  return new CTypedBinding(*this);
}

template <class Ctx, class Comp>
std::string CTypedBinding<Ctx, Comp>::MismatchText() const {
  // DescribeType is virtual, so an override in a derived class also shows in the errors of
  // CheckBoundContext.
  return "The context bound to the binding " + GetName() +
         " does not match the type requirements: " + DescribeType();
}

#endif
