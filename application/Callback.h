// Callback.h: components that hold one callable, and their contexts, for
// the window's close and resize notifications and the like.
#ifndef GV_APPLICATION_CALLBACK_H
#define GV_APPLICATION_CALLBACK_H

#include "framework/Context.h"
#include "framework/ParentComponent.h"

#include "foundation/Size.h"

#include <string>

template <class F> class CCallbackContext;

// F is a function pointer that is given the callback's own context (as its
// first parameter in the application's callbacks). The callable is set at
// construction and may be null (empty). Archives hold the CParentComponent
// part as "BaseType" (application/CallbackArchive.h); the callable is never
// stored.
template <class F> class CCallback : public CParentComponent {
public:
  explicit CCallback(const std::string &name, F callable = nullptr)
      : CParentComponent(name), m_callable(callable) {}
  ~CCallback() override = default;

  // A new CCallbackContext<F>.
  CContext *CreateContext() override { return new CCallbackContext<F>(); }

  F GetCallable() const { return m_callable; }

private:
  GV_DECLARE_SERIALIZE();

  F m_callable;
};

// Compiles exactly when its component is a CCallback<F>.
template <class F> class CCallbackContext : public CContext {
public:
  bool DoCompile() override {
    return GetState() >= ORVCS_COMPONENT_SET &&
           dynamic_cast<CCallback<F> *>(GetComponent()) != nullptr;
  }

  // The callable of the context's component; null when the context has no
  // component, the component is no CCallback<F>, or its callable is empty.
  F GetCallable() const {
    const auto *callback = dynamic_cast<const CCallback<F> *>(
        GetState() >= ORVCS_COMPONENT_SET ? GetComponent() : nullptr);
    return callback ? callback->GetCallable() : nullptr;
  }
};

extern template class CCallback<void (*)(CContext &)>;
extern template class CCallback<void (*)(CContext &, SSize, SSize)>;
extern template class CCallbackContext<void (*)(CContext &)>;
extern template class CCallbackContext<void (*)(CContext &, SSize, SSize)>;

#endif
