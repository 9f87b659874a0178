// ComponentContexts.cpp: the contexts of a component: their creation and
// destruction, the name change sets sent when children come and go, the
// component events, and the update tasks that refresh, recompile and
// re-resolve them.
#include "framework/Component.h"

#include "framework/Context.h"
#include "framework/ContextEvent.h"
#include "framework/ContextLookup.h"
#include "framework/Instantiator.h"
#include "framework/ParentComponent.h"
#include "framework/Root.h"
#include "framework/UpdateManager.h"

#include <utility>
#include <vector>

namespace {

void CollectPlaces(CComponent *component,
                   std::vector<CPersistentContextPath> &places,
                   bool skipDefinitions);

} // namespace

bool CComponent::RequiresRegistration() const { return false; }

CContext *CComponent::CreateContext() { return new CContext(); }

void CComponent::DestroyContexts() {
  while (!m_vContexts.empty()) {
    CContext *context = m_vContexts.back();
    context->ReleaseChildContexts();
    context->LowerState(ORVCS_CREATED);
    // A context that stayed listed (it never left its place) is dropped.
    if (!m_vContexts.empty() && m_vContexts.back() == context)
      m_vContexts.pop_back();
    delete context;
  }
}

void CParentComponent::DestroyContexts() {
  for (std::size_t i = 0; i < m_vChildren.size(); ++i)
    m_vChildren[i].Child->DestroyContexts();
  CComponent::DestroyContexts();
}

void CComponent::Refresh() {
  CUpdateScope scope;
  CUpdateManager &manager = GetUpdateManager();
  if (manager.IsProcessing())
    QueueRefreshTasks(this);
  else
    manager.DeferRefresh(this);
}

void QueueRefreshTasks(CComponent *component) {
  std::vector<CPersistentContextPath> places;
  // Places inside a definition get no task: they are left out early.
  CollectPlaces(component, places, true);
  CUpdateManager &manager = GetUpdateManager();
  const auto queue = [&manager](const CPersistentContextPath &place) {
    if (place.RequiresRegistration())
      manager.AddTask(SUpdateTask{place, ORVCS_REGISTERED});
  };
  for (CPersistentContextPath &place : places) {
    place.TrimGenerations();
    if (place.IsInsideDefinition())
      continue;
    queue(place);
    place.ForEachPathBelow(queue);
  }
}

namespace {

// The walk that passes a path or move change down a subtree: the components
// still to be told, the next one last, and the one being told. That one,
// when it has children, adds them to the walk instead of telling them
// itself, so a deep tree needs no deep call stack. Main thread only.
struct SChangeWalk {
  std::vector<std::pair<CComponent *, std::uint16_t>> Pending;
  const CComponent *Current = nullptr;
};

SChangeWalk *g_pChangeWalk = nullptr;

// Adds the children to the walk so that the first is told first.
void AddChildrenToWalk(SChangeWalk &walk, const CParentComponent &parent,
                       std::uint16_t mask) {
  const CChildArray &children = parent.GetChildren();
  for (std::size_t i = children.size(); i-- > 0;)
    walk.Pending.emplace_back(children[i].Child, mask);
}

} // namespace

void CComponent::NotifyChange(std::uint16_t mask) {
  if (mask & ORVCME_ATTACHED)
    mask |= ORVCME_MOVED;
  if (mask & (ORVCME_NAME_CHANGED | ORVCME_MOVED))
    mask |= ORVCME_PATH_CHANGED;
  if (const CComponentListenerList *list = FindComponentListenerList(this)) {
    const CComponentListenerList copy = *list;
    for (const SComponentListenerEntry &entry : copy)
      if (entry.Mask & mask)
        entry.Listener->UpdateInstantiatedComponent(
            this, static_cast<std::uint16_t>(mask & entry.Mask));
  }
  if (!(mask & (ORVCME_PATH_CHANGED | ORVCME_MOVED)))
    return;
  const auto *parent = dynamic_cast<const CParentComponent *>(this);
  if (!parent)
    return;
  const auto down =
      static_cast<std::uint16_t>(mask & (ORVCME_PATH_CHANGED | ORVCME_MOVED));
  // Told by a walk: the walk tells the children, depth first, in name order.
  if (g_pChangeWalk && g_pChangeWalk->Current == this) {
    g_pChangeWalk->Current = nullptr;
    AddChildrenToWalk(*g_pChangeWalk, *parent, down);
    return;
  }
  SChangeWalk walk;
  AddChildrenToWalk(walk, *parent, down);
  struct SRestore {
    SChangeWalk *Outer;
    ~SRestore() { g_pChangeWalk = Outer; }
  } restore{std::exchange(g_pChangeWalk, &walk)};
  while (!walk.Pending.empty()) {
    const auto [child, childMask] = walk.Pending.back();
    walk.Pending.pop_back();
    walk.Current = child;
    child->NotifyChange(childMask);
  }
}

void CComponent::MarkChanged() {
  CUpdateScope scope;
  for (std::size_t i = 0; i < m_vContexts.size(); ++i) {
    CContext *context = m_vContexts[i];
    const bool compiled = context->GetState() > ORVCS_RESOLVED;
    if (compiled)
      GetUpdateManager().AddTask(
          SUpdateTask{CPersistentContextPath(context), ORVCS_RESOLVED});
    // Lowering passes a change on only for automatically compiled contexts;
    // the binders of any other one are told here.
    if (!compiled || !context->HasAutomaticCompilation()) {
      CContextSet visited;
      PropagateDataChange(context, visited);
    }
  }
}

void CComponent::MarkUnresolved() {
  CUpdateScope scope;
  for (std::size_t i = 0; i < m_vContexts.size(); ++i) {
    CContext *context = m_vContexts[i];
    QueueStateUpdate(context, ORVCS_DEFINED);
    SendContextEvent(context->GetListeners(), context, ORVCE_UNRESOLVED);
  }
}

namespace {

// CollectContextPlaces; with `skipDefinitions`, a place is dropped as soon
// as it is known to stay inside a definition whatever follows it: a place
// of one run of descendants that passed a definition parent above its last
// component (every extension of it keeps that parent among the components
// the check lists, and trimming trailing generations never removes the
// first run). The places kept are those of the full walk that are not
// inside a definition after trimming, in the same order.
void CollectPlaces(CComponent *component,
                   std::vector<CPersistentContextPath> &places,
                   bool skipDefinitions) {
  if (!component)
    return;
  // The chain from the topmost ancestor down to the component, walked in a
  // loop so that a deep tree needs no deep recursion: the top contributes
  // the place of a root, each further component extends the places found
  // so far, and each component adds the places of its instantiators.
  std::vector<CComponent *> chain;
  for (CComponent *step = component; step; step = step->GetParent())
    chain.push_back(step);
  const std::size_t begin = places.size();
  bool belowDefinition = false;
  for (std::size_t level = chain.size(); level-- > 0;) {
    CComponent *current = chain[level];
    if (level + 1 == chain.size()) {
      if (dynamic_cast<CRoot *>(current))
        places.emplace_back(current);
    } else {
      // Places whose extension is shadowed are dropped.
      std::size_t kept = begin;
      for (std::size_t i = begin; i != places.size(); ++i)
        if (places[i].AppendDescendant(current) &&
            !(belowDefinition && places[i].GetSteps().size() == 1)) {
          if (kept != i)
            places[kept] = std::move(places[i]);
          ++kept;
        }
      places.resize(kept);
    }
    if (skipDefinitions && !belowDefinition) {
      const auto *parent = dynamic_cast<const CParentComponent *>(current);
      belowDefinition = parent && parent->IsDefinitionParent();
    }
    const CComponentListenerList *list = FindComponentListenerList(current);
    if (!list)
      continue;
    std::vector<CInstantiator *> instantiators;
    for (const SComponentListenerEntry &entry : *list)
      if (IsInstantiationLink(entry.Mask))
        instantiators.push_back(entry.Listener);
    for (CInstantiator *instantiator : instantiators) {
      std::vector<CPersistentContextPath> instantiatorPlaces;
      CollectPlaces(instantiator, instantiatorPlaces, skipDefinitions);
      for (CPersistentContextPath &place : instantiatorPlaces)
        if (place.AppendGeneration(current))
          places.push_back(std::move(place));
    }
  }
}

} // namespace

void CollectContextPlaces(CComponent *component,
                          std::vector<CPersistentContextPath> &places) {
  CollectPlaces(component, places, false);
}

void BuildNameChangeSet(CParentComponent *parent, const std::string &name,
                        CNameChangeSet &changes) {
  const std::vector<CContext *> &contexts = parent->GetContexts();
  for (CContext *context : contexts) {
    CContext *found = FindChildContext(context, name, false, nullptr);
    if (!found)
      found = FindContextThroughBases(context, name, false, nullptr, nullptr);
    if (found)
      changes[found] |= ORVCE_SUPERSEDED;
  }
  // Instantiator contexts hold the child contexts of instantiated children
  // by name; those that the name will not lead to go.
  ReleaseChildContextsOfName(parent, name, changes);
  const std::uint16_t children =
      IsBaseReferenceName(name)
          ? static_cast<std::uint16_t>(ORVCE_BASE_LIST_CHANGED |
                                       ORVCE_CHILDREN_CHANGED)
          : static_cast<std::uint16_t>(ORVCE_CHILDREN_CHANGED);
  for (CContext *context : contexts)
    changes[context] |= children;
}

void SendNameChangeSet(const CNameChangeSet &changes) {
  CUpdateScope scope;
  for (const auto &change : changes)
    SendEvent(change.first, change.second);
}
