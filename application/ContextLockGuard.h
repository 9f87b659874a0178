// ContextLockGuard.h: one lock on a lockable context (an image, a stream, a
// source), released on every way out of the scope that took it.
#ifndef GV_APPLICATION_CONTEXTLOCKGUARD_H
#define GV_APPLICATION_CONTEXTLOCKGUARD_H

#include "application/Stream.h"

#include "framework/LockableContext.h"

// Takes the lock in its constructor (a failed lock throws and holds
// nothing) and gives it back through ReleaseContextLock in Release or, at
// the latest, in its destructor.
class CContextLockGuard {
public:
  explicit CContextLockGuard(CLockableContext &context) {
    context.Lock();
    m_pLocked = &context;
  }
  ~CContextLockGuard() { Release(); }
  CContextLockGuard(const CContextLockGuard &) = delete;
  CContextLockGuard &operator=(const CContextLockGuard &) = delete;

  // Unlocks now; later calls do nothing.
  void Release() { ReleaseContextLock(m_pLocked); }

private:
  CLockableContext *m_pLocked = nullptr;
};

#endif
