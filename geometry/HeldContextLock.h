// HeldContextLock.h: one lock on a lockable context, released on every way
// out of the scope that took it.
#ifndef GV_GEOMETRY_HELDCONTEXTLOCK_H
#define GV_GEOMETRY_HELDCONTEXTLOCK_H

#include "application/Stream.h"

#include "framework/LockableContext.h"

// Takes the lock in its constructor (a failed lock throws and holds
// nothing) and gives it back through ReleaseContextLock in Release or, at
// the latest, in its destructor.
class CHeldContextLock {
public:
  explicit CHeldContextLock(CLockableContext &context) {
    context.Lock();
    m_pLocked = &context;
  }
  ~CHeldContextLock() { Release(); }
  CHeldContextLock(const CHeldContextLock &) = delete;
  CHeldContextLock &operator=(const CHeldContextLock &) = delete;

  // Unlocks now; later calls do nothing.
  void Release() { ReleaseContextLock(m_pLocked); }

private:
  CLockableContext *m_pLocked = nullptr;
};

#endif
