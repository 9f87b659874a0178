// TypedBinding.h: a binding that accepts only contexts of a context class
// whose component is of a component class.
#ifndef GV_FRAMEWORK_TYPEDBINDING_H
#define GV_FRAMEWORK_TYPEDBINDING_H

#include "framework/Component.h"
#include "framework/Context.h"
#include "framework/ContextBinding.h"

#include "foundation/CausalException.h"
#include "foundation/TextFormat.h"
#include "foundation/TypeNames.h"

#include <string>
#include <type_traits>
#include <typeinfo>

// Ctx is CContext or a context class, Comp CComponent or a component class.
// With Ctx = CContext only the component is tested; with Comp = CComponent
// the component only has to exist.
template <class Ctx, class Comp> class CTypedBinding : public CContextBinding {
public:
  using CContextBinding::CContextBinding;
  CTypedBinding(const CTypedBinding &other) : CContextBinding(other) {}

  // Throws CCausalException when the context is not a Ctx or its component
  // is not a Comp.
  void CheckBoundContext(CContext *context) const override {
    if (!context)
      throw CCausalException(MismatchText(), "No context is bound.");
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
    CComponent *component = context->GetState() == ORVCS_CREATED
                                ? nullptr
                                : context->GetComponent();
    bool fits = component != nullptr;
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

  // The type name of Ctx, " (optional)" for an optional binding, then
  // " (" + the type name of Comp + ")" unless Comp is CComponent.
  std::string DescribeType() const override {
    std::string text = GetRuntimeClassName(typeid(Ctx));
    if (IsOptional())
      text += " (optional)";
    if constexpr (!std::is_same_v<Comp, CComponent>)
      text += FormatString(true, " (%s)",
                           GetRuntimeClassName(typeid(Comp)).c_str());
    return text;
  }

  CContextBinding *Clone() const override { return new CTypedBinding(*this); }

private:
  std::string MismatchText() const {
    return "The context bound to the binding " + GetName() +
           " does not match the type requirements: " + DescribeType();
  }
};

#endif
