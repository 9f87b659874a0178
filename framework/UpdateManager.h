// UpdateManager.h: the process-wide manager of deferred context updates and
// the update scopes that every edit of the tree holds.
#ifndef GV_FRAMEWORK_UPDATEMANAGER_H
#define GV_FRAMEWORK_UPDATEMANAGER_H

#include <cstdint>

// Counts the open update scopes. Work queued inside scopes runs when the
// outermost scope closes. Single thread; nothing is locked.
class CUpdateManager {
public:
  CUpdateManager();
  ~CUpdateManager();
  CUpdateManager(const CUpdateManager &) = delete;
  CUpdateManager &operator=(const CUpdateManager &) = delete;

  // Opens one update scope: the nesting count goes up by one.
  void OpenScope();

  // Closes one update scope. With no scope open it does nothing; with more
  // than one it only decrements the nesting count; closing the outermost
  // scope processes the queued work and leaves the count at 0.
  void ProcessUpdateTasks();

  // The number of open update scopes.
  std::uint32_t GetNesting() const { return m_nNesting; }
  // True while the close of the outermost scope processes queued work.
  bool IsProcessing() const { return m_bProcessing; }

private:
  std::uint32_t m_nNesting = 0;
  bool m_bProcessing = false;
};

// The single update manager, created on first use and destroyed at process
// exit.
CUpdateManager &GetUpdateManager();

// Holds one update scope for its lifetime: opened by the constructor, closed
// by the destructor, also while an exception unwinds.
class CUpdateScope {
public:
  CUpdateScope();
  ~CUpdateScope();
  CUpdateScope(const CUpdateScope &) = delete;
  CUpdateScope &operator=(const CUpdateScope &) = delete;
};

#endif
