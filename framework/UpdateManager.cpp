// UpdateManager.cpp: update scopes, the queue of update tasks and the passes
// that work it off when the outermost scope closes.
#include "framework/UpdateManager.h"

#include "framework/Component.h"
#include "framework/Context.h"
#include "framework/ContextEvent.h"
#include "framework/ParentComponent.h"

#include "foundation/CausalException.h"
#include "foundation/Logger.h"
#include "foundation/TextFormat.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

namespace {

constexpr unsigned kMaxPasses = 100;

// Runs one step of the passes; nothing it throws ends the processing.
template <class Operation> void RunGuarded(Operation operation) {
  try {
    operation();
  } catch (CCausalException &exception) {
    GetLogger().LogWarning(exception.FormatCauses());
  } catch (const std::exception &exception) {
    GetLogger().LogWarning(
        std::string("An update task has led to an exception: ") +
        exception.what());
  } catch (...) {
    GetLogger().LogWarning("An update task has led to an unknown exception.");
  }
}

// Copies what() of an escaped exception; an allocation failure while
// copying leaves a fixed text instead.
void CopyEscapedText(std::string &text, const char *what) {
  try {
    text = what ? what : "";
  } catch (...) {
    text.clear();
  }
}

// Logs the error that Compose builds. A text that cannot be built, or a
// logger that throws, still leaves a line on standard error: a failure of
// the update manager is never silent.
template <class Compose> void ReportFailure(Compose compose) {
  std::string text;
  try {
    text = compose();
    GetLogger().LogError(text);
    return;
  } catch (...) {
  }
  std::fputs("Error: ", stderr);
  if (text.empty())
    text = "The update manager failed to process all update tasks.";
  std::fputs(text.c_str(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

} // namespace

bool CUpdateManager::STaskOrder::operator()(const SUpdateTask *a,
                                            const SUpdateTask *b) const {
  return ComparePersistentPaths(a->Path.GetSteps(), b->Path.GetSteps());
}

bool CUpdateManager::STaskOrder::operator()(
    const SUpdateTask *a, const CPersistentContextPath &b) const {
  return ComparePersistentPaths(a->Path.GetSteps(), b.GetSteps());
}

bool CUpdateManager::STaskOrder::operator()(const CPersistentContextPath &a,
                                            const SUpdateTask *b) const {
  return ComparePersistentPaths(a.GetSteps(), b->Path.GetSteps());
}

CUpdateManager::CUpdateManager() = default;

CUpdateManager::~CUpdateManager() { DeleteAllTasks(); }

void CUpdateManager::OpenScope() { ++m_nNesting; }

void CUpdateManager::ProcessUpdateTasks() {
  if (m_nNesting == 0)
    return;
  if (m_nNesting > 1) {
    --m_nNesting;
    return;
  }
  // The outermost scope closes. Its count stays at 1 while it processes, so
  // that scopes opened and closed meanwhile only nest.
  const char *escaped = nullptr;
  std::string what;
  try {
    // Queued as held tasks, as they would have been when asked for.
    RunDeferredRefreshes();
    m_bProcessing = true;
    ProcessPasses();
  } catch (const std::exception &exception) {
    escaped = "";
    CopyEscapedText(what, exception.what());
  } catch (...) {
    escaped = "an unknown exception";
  }
  const std::size_t remaining =
      escaped ? m_tasks.size() + m_pending.size() : m_pending.size();
  // Whatever happened, the manager is ready for the next scope before
  // anything is reported.
  m_nNesting = 0;
  DeleteAllTasks();
  m_bProcessing = false;
  if (escaped)
    ReportFailure([&] {
      return "The update manager failed to process all update tasks, "
             "because an exception escaped its passes: " +
             (*escaped ? std::string(escaped) : what) + ". " +
             std::to_string(remaining) +
             " remaining update tasks have been ignored.";
    });
  else if (remaining != 0)
    ReportFailure([&] {
      return FormatString(
          true,
          "The update manager failed to process all update tasks, because "
          "the maximal iteration count has been exceeded. Most likely this "
          "is due to a deadlock, where registering a context yields update "
          "tasks requiring the registered context to be reset. %u remaining "
          "update tasks have been ignored.\nIf this error is not fixed, a "
          "lot of computing time is wasted on redundant update tasks.",
          static_cast<unsigned>(remaining));
    });
}

void CUpdateManager::ProcessPasses() {
  ForEachHeldTask(
      [this](const CPersistentContextPath &path, std::uint8_t level) {
        LowerTaskContext(path, level);
      });
  for (unsigned pass = 0;;) {
    TakePendingTasks();
    // A stranded place that many tasks reach is raised once a pass: one
    // that still fails would compile its failing contexts again each time.
    std::vector<CPersistentContextPath> raised;
    ForEachHeldTask(
        [this, &raised](const CPersistentContextPath &path, std::uint8_t) {
          // Asked once: registering a context leaves the components, and so
          // what the place requires, as they are.
          if (path.RequiresRegistration())
            RunGuarded([&path] { path.Register(); });
          else
            RunGuarded([this, &path, &raised] {
              RegisterStrandedBinders(path, raised);
            });
        });
    if (m_pending.empty() || ++pass == kMaxPasses)
      return;
  }
}

void CUpdateManager::RegisterStrandedBinders(
    const CPersistentContextPath &path,
    std::vector<CPersistentContextPath> &raised) {
  CContext *context = path.FindContext(false);
  if (!context)
    return;
  // Binders left resolved by a failed compile, or compiled by a failed
  // compile of their dependencies, hold on to their bindings and stay
  // entered as binding listeners; the walk goes up through them.
  std::vector<CPersistentContextPath> stranded;
  CContextSet visited{context};
  std::vector<CContext *> open{context};
  while (!open.empty()) {
    CContext *at = open.back();
    open.pop_back();
    for (const SContextListenerEntry &entry : at->GetListeners()) {
      CContext *binder = entry.Listener;
      if (!(entry.Mask & ORVCE_BINDING) ||
          (binder->GetState() != ORVCS_RESOLVED &&
           binder->GetState() != ORVCS_COMPILED) ||
          !visited.insert(binder).second)
        continue;
      open.push_back(binder);
      const CPersistentContextPath place(binder);
      if (place.RequiresRegistration() && !GetHeldTask(place))
        stranded.push_back(place);
    }
  }
  const auto less = [](const CPersistentContextPath &a,
                       const CPersistentContextPath &b) {
    return ComparePersistentPaths(a.GetSteps(), b.GetSteps());
  };
  // Their failure was reported when it happened; one that still fails
  // stays as it is, quietly.
  for (const CPersistentContextPath &place : stranded) {
    const auto at = std::lower_bound(raised.begin(), raised.end(), place, less);
    if (at != raised.end() && !less(place, *at))
      continue;
    raised.insert(at, place);
    try {
      if (CContext *binder = place.FindContext(false))
        binder->RaiseState(ORVCS_REGISTERED);
    } catch (CCausalException &) {
    }
  }
}

template <class Operation>
void CUpdateManager::ForEachHeldTask(Operation operation) {
  // No iterator is held across the operation, which may delete tasks.
  auto position = m_tasks.begin();
  while (position != m_tasks.end()) {
    const CPersistentContextPath path = (*position)->Path;
    operation(path, (*position)->Level);
    position = m_tasks.upper_bound(path);
  }
}

void CUpdateManager::LowerTaskContext(const CPersistentContextPath &path,
                                      std::uint8_t level) {
  RunGuarded([&path, level] {
    if (CContext *context = path.FindContext(false))
      context->LowerState(static_cast<ORV_CONTEXT_STATE>(level));
  });
}

void CUpdateManager::TakePendingTasks() {
  while (!m_pending.empty()) {
    SUpdateTask *task = m_pending.front();
    m_pending.pop_front();
    m_pendingPositions.erase(task);
    UnindexTask(task);
    auto held = m_tasks.find(task->Path);
    if (held == m_tasks.end()) {
      // Held before its context is lowered, so that a component destroyed
      // meanwhile takes the task with it.
      m_tasks.insert(task);
      IndexTask(task);
      const CPersistentContextPath path = task->Path;
      LowerTaskContext(path, task->Level);
      continue;
    }
    const std::uint8_t level = task->Level;
    delete task;
    if (level < (*held)->Level) {
      (*held)->Level = level;
      const CPersistentContextPath path = (*held)->Path;
      LowerTaskContext(path, level);
    }
  }
}

void CUpdateManager::AddTask(const SUpdateTask &task) {
  if (task.Path.IsEmpty() || MergeHeldTask(task))
    return;
  InsertTask(new SUpdateTask(task));
}

bool CUpdateManager::FindTask(const SUpdateTask &task) {
  RunDeferredRefreshes();
  return MergeHeldTask(task);
}

void CUpdateManager::DeferRefresh(CComponent *component) {
  if (component && m_deferredRefreshSet.insert(component).second)
    m_vDeferredRefreshes.push_back(component);
}

namespace {

// True when an instantiator instantiates the component.
bool IsInstantiated(const CComponent *component) {
  const CComponentListenerList *list = FindComponentListenerList(component);
  return list && std::any_of(list->begin(), list->end(),
                             [](const SComponentListenerEntry &entry) {
                               return IsInstantiationLink(entry.Mask);
                             });
}

// True when the walk of an ancestor in the set queues every task of the
// component's: each place of the component then extends a place of that
// ancestor by descent alone, since no component from it up to the ancestor
// is instantiated anywhere else.
bool IsCoveredByAncestor(
    const CComponent *component,
    const std::unordered_set<const CComponent *> &refreshed) {
  for (const CComponent *c = component; c->GetParent(); c = c->GetParent()) {
    if (IsInstantiated(c))
      return false;
    if (refreshed.count(c->GetParent()) != 0)
      return true;
  }
  return false;
}

} // namespace

void CUpdateManager::RunDeferredRefreshes() {
  // A component listed twice (destroyed, and another made at its address)
  // is walked once, and one below another listed one is walked with it.
  while (!m_vDeferredRefreshes.empty()) {
    std::vector<CComponent *> components;
    components.swap(m_vDeferredRefreshes);
    std::vector<CComponent *> walked;
    std::unordered_set<const CComponent *> taken;
    for (CComponent *component : components)
      if (m_deferredRefreshSet.count(component) != 0 &&
          !IsCoveredByAncestor(component, m_deferredRefreshSet) &&
          taken.insert(component).second)
        walked.push_back(component);
    for (CComponent *component : components)
      m_deferredRefreshSet.erase(component);
    for (CComponent *component : walked)
      QueueRefreshTasks(component);
  }
}

bool CUpdateManager::MergeHeldTask(const SUpdateTask &task) {
  if (m_bProcessing)
    return false;
  auto held = m_tasks.find(task.Path);
  if (held == m_tasks.end())
    return false;
  (*held)->Level = std::min((*held)->Level, task.Level);
  return true;
}

void CUpdateManager::InsertTask(SUpdateTask *task) {
  if (!task)
    return;
  if (task->Path.IsEmpty()) {
    delete task;
    return;
  }
  if (m_bProcessing) {
    m_pending.push_back(task);
    m_pendingPositions.emplace(task, std::prev(m_pending.end()));
    IndexTask(task);
    return;
  }
  if (!m_tasks.insert(task).second) {
    delete task;
    return;
  }
  IndexTask(task);
}

void CUpdateManager::RemoveComponentTasks(const CComponent *component) {
  if (!m_deferredRefreshSet.empty())
    m_deferredRefreshSet.erase(component);
  if (m_componentIndex.empty())
    return;
  auto entry = m_componentIndex.lower_bound({component, nullptr});
  if (entry == m_componentIndex.end() || entry->first != component)
    return;
  // In task order within the component, so sorted already.
  std::vector<SUpdateTask *> tasks;
  for (; entry != m_componentIndex.end() && entry->first == component; ++entry)
    if (tasks.empty() || tasks.back() != entry->second)
      tasks.push_back(entry->second);
  for (SUpdateTask *task : tasks) {
    UnindexTask(task);
    auto pending = m_pendingPositions.find(task);
    if (pending != m_pendingPositions.end()) {
      m_pending.erase(pending->second);
      m_pendingPositions.erase(pending);
    } else {
      auto held = m_tasks.find(task);
      if (held != m_tasks.end() && *held == task)
        m_tasks.erase(held);
    }
    delete task;
  }
}

const SUpdateTask *
CUpdateManager::GetHeldTask(const CPersistentContextPath &path) {
  RunDeferredRefreshes();
  auto held = m_tasks.find(path);
  return held != m_tasks.end() ? *held : nullptr;
}

std::size_t CUpdateManager::GetHeldTaskCount() {
  RunDeferredRefreshes();
  return m_tasks.size();
}

std::size_t CUpdateManager::GetPendingTaskCount() {
  RunDeferredRefreshes();
  return m_pending.size();
}

std::size_t CUpdateManager::GetIndexSize() {
  RunDeferredRefreshes();
  return m_componentIndex.size();
}

void CUpdateManager::IndexTask(SUpdateTask *task) {
  for (const SContextPathStep &step : task->Path.GetSteps())
    if (step.Component)
      m_componentIndex.emplace(step.Component, task);
}

void CUpdateManager::UnindexTask(SUpdateTask *task) {
  for (const SContextPathStep &step : task->Path.GetSteps()) {
    if (!step.Component)
      continue;
    auto entry = m_componentIndex.find({step.Component, task});
    if (entry != m_componentIndex.end())
      m_componentIndex.erase(entry);
  }
}

void CUpdateManager::DeleteAllTasks() {
  for (SUpdateTask *task : m_tasks)
    delete task;
  m_tasks.clear();
  for (SUpdateTask *task : m_pending)
    delete task;
  m_pending.clear();
  // Erased entry by entry: clear() zeroes every bucket, and the tables keep
  // the buckets of the largest scope ever processed, so that every later
  // close of an outermost scope, even an empty one, would pay for them.
  m_pendingPositions.erase(m_pendingPositions.begin(),
                           m_pendingPositions.end());
  m_vDeferredRefreshes.clear();
  m_deferredRefreshSet.erase(m_deferredRefreshSet.begin(),
                             m_deferredRefreshSet.end());
  m_componentIndex.clear();
}

CUpdateManager &GetUpdateManager() {
  static CUpdateManager manager;
  return manager;
}

CUpdateScope::CUpdateScope() { GetUpdateManager().OpenScope(); }

CUpdateScope::~CUpdateScope() {
  try {
    GetUpdateManager().ProcessUpdateTasks();
  } catch (...) {
    // ProcessUpdateTasks lets nothing escape; this only keeps the
    // destructor from throwing whatever changes there.
  }
}

void QueueStateUpdate(CContext *context, ORV_CONTEXT_STATE level) {
  if (!context)
    return;
  CUpdateScope scope;
  GetUpdateManager().AddTask(SUpdateTask{CPersistentContextPath(context),
                                         static_cast<std::uint8_t>(level)});
}
