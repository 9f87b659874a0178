// BoundContext.h: reading the context bound at one binding of a context.
#ifndef GV_FRAMEWORK_BOUNDCONTEXT_H
#define GV_FRAMEWORK_BOUNDCONTEXT_H

#include "framework/Context.h"
#include "framework/ContextBinding.h"

// The context bound at the binding's index, as T; null when nothing (or a
// context of another class) is bound there.
template <class T>
T *GetBoundContextAs(const CContext *context, const CContextBinding &binding) {
  if (!context)
    return nullptr;
  const std::vector<CContext *> &bound = context->GetBoundContexts();
  const std::uint32_t index = binding.GetIndex();
  return index < bound.size() ? dynamic_cast<T *>(bound[index]) : nullptr;
}

#endif
