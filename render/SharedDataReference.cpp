// SharedDataReference.cpp: the warning about a reference that a cache of
// shared context data does not hold.
#include "render/SharedDataReference.h"

#include "foundation/Logger.h"

void WarnMissingSharedReference(const CContext *context) {
  GetLogger().LogWarning("Failed to remove a reference to shared context data "
                         "for the context at " +
                         context->GetPathString() + ".");
}
