// SharedDataReference.h: how a context takes data that equivalent contexts
// share through a CSharedContextDataCache when it compiles, and gives its
// reference back when its compile is undone.
#ifndef GV_RENDER_SHAREDDATAREFERENCE_H
#define GV_RENDER_SHAREDDATAREFERENCE_H

#include "render/SharedContextDataCache.h"

#include "framework/Context.h"

#include <utility>

// Resolves everything the context depends on, so that the cache can compare
// it with other contexts, then gives the data of an equivalent context or,
// when none holds any, what create makes (a callable returning a new
// TData *, owned by the cache from then on, or null). Errors of the
// resolution and of create pass through, with nothing entered.
template <class TData, class FCreate>
TData *AcquireSharedData(CSharedContextDataCache<TData> &cache,
                         CContext *context, FCreate &&create) {
  ResolveAllDependencies(context);
  return cache.FindOrCreate(context, std::forward<FCreate>(create));
}

// Logs "Failed to remove a reference to shared context data for the context
// at <path>." as a warning.
void WarnMissingSharedReference(const CContext *context);

// Gives the context's reference to the data back (the last reference
// deletes the data) and clears the pointer; a reference that the cache does
// not hold is logged. A null pointer does nothing.
template <class TData>
void ReleaseSharedData(CSharedContextDataCache<TData> &cache,
                       const CContext *context, TData *&data) {
  if (!data)
    return;
  if (!cache.RemoveReference(context, data))
    WarnMissingSharedReference(context);
  data = nullptr;
}

// Back-end data as a creation step hands it to the cache: the data when it
// is valid; invalid data is deleted and null returned.
template <class TData> TData *KeepIfValid(TData *data) {
  if (data && !data->IsValid()) {
    delete data;
    return nullptr;
  }
  return data;
}

#endif
