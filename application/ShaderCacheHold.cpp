// ShaderCacheHold.cpp: the hold hook of the shader cache.
#include "application/ShaderCacheHold.h"

namespace {

// The one pointer the whole process shares lives in this local static; returning it by reference
// lets SetShaderCacheHoldHook assign to it.
const SShaderCacheHoldHook *&Hook() {
  static const SShaderCacheHoldHook *hook = nullptr;
  return hook;
}

} // namespace

const SShaderCacheHoldHook *
SetShaderCacheHoldHook(const SShaderCacheHoldHook *hook) {
  const SShaderCacheHoldHook *previous = Hook();
  Hook() = hook;
  return previous;
}

const SShaderCacheHoldHook *GetShaderCacheHoldHook() { return Hook(); }

SShaderCache *TakeShaderCacheHold() {
  const SShaderCacheHoldHook *hook = Hook();
  return hook && hook->Take ? hook->Take() : nullptr;
}

void GiveBackShaderCacheHold(SShaderCache *&cache) {
  if (!cache)
    return;
  const SShaderCacheHoldHook *hook = Hook();
  if (hook && hook->GiveBack)
    hook->GiveBack(cache);
  // Cleared even when no hook took the cache, so a second call gives nothing back.
  cache = nullptr;
}
