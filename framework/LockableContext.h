// LockableContext.h: a context whose costly compiled data exists only while
// a user holds a lock on it.
#ifndef GV_FRAMEWORK_LOCKABLECONTEXT_H
#define GV_FRAMEWORK_LOCKABLECONTEXT_H

#include "framework/Context.h"

#include <cstdint>

// Made with automatic compilation off, so that it is not compiled as a
// dependency of other contexts. A lock enables automatic compilation, which
// compiles the context; the last unlock disables it again and lowers the
// context to ORVCS_RESOLVED. Users pair every Lock with an Unlock on every
// exit path.
class CLockableContext : public CContext {
public:
  CLockableContext();
  ~CLockableContext() override;

  // Takes one lock; the first compiles the context. A failed first lock
  // throws CCausalException and leaves the context unlocked.
  void Lock();
  // Releases one lock and returns the locks left. The last one drops the
  // compiled data; without a lock nothing changes and the result is 0.
  std::uint32_t Unlock();

  std::uint32_t GetLockCount() const { return m_nLockCount; }

private:
  std::uint32_t m_nLockCount = 0;
};

#endif
