// LockableContext.cpp: locks implemented by enabling automatic compilation
// for as long as they are held.
#include "framework/LockableContext.h"

#include "framework/UpdateManager.h"

#include "foundation/CausalException.h"

// The first lock turns automatic compilation on and the last unlock turns it off and lowers the
// state, while locks in between only move the count.
CLockableContext::CLockableContext() { SetAutomaticCompilation(false); }

CLockableContext::~CLockableContext() = default;

void CLockableContext::Lock() {
  if (m_nLockCount == 0) {
    try {
      SetAutomaticCompilation(true);
    } catch (CCausalException &exception) {
      exception.AddCause("Failed to acquire a lock on the context at " +
                             GetPathString() + ".",
                         "Locks are implemented by temporarily enabling "
                         "automatic compilation.");
      throw;
    }
  }
  // Reached only when compilation did not throw, so a failed first lock leaves the count at 0.
  ++m_nLockCount;
}

std::uint32_t CLockableContext::Unlock() {
  if (m_nLockCount == 1) {
    CUpdateScope scope;
    SetAutomaticCompilation(false);
    LowerState(ORVCS_RESOLVED);
  }
  if (m_nLockCount > 0)
    --m_nLockCount;
  return m_nLockCount;
}
