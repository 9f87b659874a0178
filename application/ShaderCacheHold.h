// ShaderCacheHold.h: the process-wide hook through which the window
// application holds the shader cache while it runs.
#ifndef GV_APPLICATION_SHADERCACHEHOLD_H
#define GV_APPLICATION_SHADERCACHEHOLD_H

struct SShaderCache;

// Installed by the shader cache. Take raises the cache's holder count and
// returns the cache; GiveBack lowers it again (the last give-back purges the
// entries nobody uses any more).
struct SShaderCacheHoldHook {
  SShaderCache *(*Take)() = nullptr;
  void (*GiveBack)(SShaderCache *cache) = nullptr;
};

// Replaces the hook; null removes it. Returns the previous one. Without a
// hook nothing is held, which is right while no cache exists.
const SShaderCacheHoldHook *
SetShaderCacheHoldHook(const SShaderCacheHoldHook *hook);
const SShaderCacheHoldHook *GetShaderCacheHoldHook();

// Takes a hold through the hook: the cache, or null without a hook.
SShaderCache *TakeShaderCacheHold();
// Gives a held cache back through the hook and clears the pointer; a null
// pointer gives nothing back.
void GiveBackShaderCacheHold(SShaderCache *&cache);

#endif
