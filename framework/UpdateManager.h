// UpdateManager.h: the process-wide manager of deferred context updates and
// the update scopes that every edit of the tree holds.
#ifndef GV_FRAMEWORK_UPDATEMANAGER_H
#define GV_FRAMEWORK_UPDATEMANAGER_H

#include "framework/ContextState.h"
#include "framework/PersistentContextPath.h"

#include <cstdint>
#include <list>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

class CComponent;
class CContext;

// One queued update: the context at the place goes down to the level, then
// up again when it must be registered.
struct SUpdateTask {
  CPersistentContextPath Path;
  std::uint8_t Level;
};

// Collects update tasks while scopes are open, at most one per place and
// each at the lowest level asked for, and works them off when the outermost
// scope closes: every queued context is lowered to its level, then every
// queued place that requires registration is registered, as is every
// context needing registration that a queued place without registration
// strands (see RegisterStrandedBinders), and the work this queues runs in
// further passes, at most 100. Single thread; nothing is locked.
class CUpdateManager {
public:
  CUpdateManager();
  // Deletes every task still held.
  ~CUpdateManager();
  CUpdateManager(const CUpdateManager &) = delete;
  CUpdateManager &operator=(const CUpdateManager &) = delete;

  // Opens one update scope: the nesting count goes up by one.
  void OpenScope();

  // Closes one update scope. With no scope open it does nothing; with more
  // than one it only decrements the nesting count; closing the outermost
  // scope processes the queued tasks and leaves the count at 0, nothing
  // processing and no task held or pending, whatever escapes the passes:
  // such an exception ends the processing with one logged error (on
  // standard error when the logger throws too) and does not propagate.
  void ProcessUpdateTasks();

  // Queues a copy of the task unless FindTask merges it into a held one.
  // A task with an empty path names no place and is dropped.
  void AddTask(const SUpdateTask &task);
  // False while processing. Otherwise, when a task of an equal path is held,
  // it takes the lower of the two levels and the result is true.
  bool FindTask(const SUpdateTask &task);
  // Notes a refresh of the component (see CComponent::Refresh) asked for
  // while no close processes: its places are collected once, however often
  // it is asked for, when the outermost scope closes or the held tasks are
  // looked at, from the tree as it is then. A component destroyed meanwhile
  // is dropped.
  void DeferRefresh(CComponent *component);
  // Takes ownership. While processing the task waits in the pending list;
  // otherwise it is held, unless a task of an equal path is held already,
  // and then it is deleted.
  void InsertTask(SUpdateTask *task);
  // Deletes every held or pending task whose path names the component.
  void RemoveComponentTasks(const CComponent *component);

  // The number of open update scopes.
  std::uint32_t GetNesting() const { return m_nNesting; }
  // True while the close of the outermost scope processes queued work.
  bool IsProcessing() const { return m_bProcessing; }
  // The held task of the place, or null. These four queue the tasks of the
  // deferred refreshes first.
  const SUpdateTask *GetHeldTask(const CPersistentContextPath &path);
  std::size_t GetHeldTaskCount();
  std::size_t GetPendingTaskCount();
  // Entries of the component index, one per task and step.
  std::size_t GetIndexSize();

private:
  struct STaskOrder {
    typedef void is_transparent;
    bool operator()(const SUpdateTask *a, const SUpdateTask *b) const;
    bool operator()(const SUpdateTask *a,
                    const CPersistentContextPath &b) const;
    bool operator()(const CPersistentContextPath &a,
                    const SUpdateTask *b) const;
  };
  typedef std::set<SUpdateTask *, STaskOrder> CTaskSet;
  typedef std::list<SUpdateTask *> CPendingList;

  // Runs the passes of the outermost close.
  void ProcessPasses();
  // Queues the tasks of every deferred refresh, in the order first asked
  // for.
  void RunDeferredRefreshes();
  // FindTask without running the deferred refreshes.
  bool MergeHeldTask(const SUpdateTask &task);
  // Lowers the context at the place, if there is one, to the level.
  void LowerTaskContext(const CPersistentContextPath &path, std::uint8_t level);
  // Moves the pending tasks into the set, lowering their contexts.
  void TakePendingTasks();
  // For the place of a task that needs no registration: raises to
  // ORVCS_REGISTERED every context that needs registration, binds the
  // place's context directly or through contexts left resolved, was left
  // resolved itself by a failed compile and has no task of its own, so
  // that it comes back once the contexts it binds can be compiled again.
  // Contexts compiled whose dependencies failed are raised the same way.
  // A place in `raised` (the places raised in this pass) is not raised
  // again; each one raised is added.
  void RegisterStrandedBinders(const CPersistentContextPath &path,
                               std::vector<CPersistentContextPath> &raised);
  // Runs the operation for every held task in set order; a task removed
  // meanwhile is skipped by going on after the path last visited.
  template <class Operation> void ForEachHeldTask(Operation operation);

  void IndexTask(SUpdateTask *task);
  void UnindexTask(SUpdateTask *task);
  void DeleteAllTasks();

  CTaskSet m_tasks;
  std::uint32_t m_nNesting = 0;
  bool m_bProcessing = false;
  CPendingList m_pending;
  // One entry per task (held or pending) and step component, ordered by
  // component: a component's tasks are one range, and one task's entry is
  // found without walking the others of its component (a component high
  // in the tree is on the path of thousands of tasks).
  std::multiset<std::pair<const CComponent *, SUpdateTask *>> m_componentIndex;
  std::unordered_map<const SUpdateTask *, CPendingList::iterator>
      m_pendingPositions;
  // The deferred refreshes: each component once in the set, in the order
  // of its first request in the list (a destroyed one stays listed, but
  // leaves the set).
  std::vector<CComponent *> m_vDeferredRefreshes;
  std::unordered_set<const CComponent *> m_deferredRefreshSet;
};

// The single update manager, created on first use and destroyed at process
// exit.
CUpdateManager &GetUpdateManager();

// Holds one update scope for its lifetime: opened by the constructor, closed
// by the destructor, also while an exception unwinds. Nothing escapes the
// close.
class CUpdateScope {
public:
  CUpdateScope();
  ~CUpdateScope();
  CUpdateScope(const CUpdateScope &) = delete;
  CUpdateScope &operator=(const CUpdateScope &) = delete;
};

// The work of CComponent::Refresh, done now: queues an update task for
// every place of the component and below it that requires registration,
// leaving out places inside a definition.
void QueueRefreshTasks(CComponent *component);

// Queues the context's place with the level inside an update scope: with no
// other scope open the task is processed before the call returns.
void QueueStateUpdate(CContext *context, ORV_CONTEXT_STATE level);

#endif
