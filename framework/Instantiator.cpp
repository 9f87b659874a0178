// Instantiator.cpp: the instantiator component: re-targeting, the release of
// contexts that no longer fit the tree, refreshes, destruction and the
// archive layout.
#include "framework/Instantiator.h"

#include "framework/Context.h"
#include "framework/ContextLookup.h"
#include "framework/InstantiatorContext.h"
#include "framework/UpdateManager.h"

#include "foundation/Logger.h"
#include "persistence/Archive.h"

#include <algorithm>
#include <set>
#include <vector>

namespace {

// Longer chains of instantiated components than any tree has: only a
// damaged tree reaches it.
constexpr std::size_t kMaxChain = 4096;

const char *const kInstantiatorDisconnectWarning =
    "Failed to disconnect an event listener on its destruction. The "
    "associated object was not found by one of its senders.";

// A null component is allowed: the cast then gives null, and so does the function.
CComponent *InstantiatedBy(const CComponent *component) {
  const CInstantiator *instantiator =
      dynamic_cast<const CInstantiator *>(component);
  return instantiator ? instantiator->GetInstantiatedComponent() : nullptr;
}

// The component, its instantiated component while it is an instantiator,
// and so on.
std::vector<CComponent *> BuildChain(CComponent *component) {
  // If I1 instantiates I2 and I2 instantiates C, the chain from I1 is {I1, I2, C}. A null start
  // gives an empty chain.
  std::vector<CComponent *> chain;
  for (CComponent *c = component; c && chain.size() < kMaxChain;
       c = InstantiatedBy(c)) {
    // Ends a loop of instantiators: if I1 targets I2 and I2 targets I1, the result is {I1, I2}.
    if (std::find(chain.begin(), chain.end(), c) != chain.end())
      break;
    chain.push_back(c);
  }
  return chain;
}

// Compares addresses without dereferencing the context, so a loop over a copied list can ask
// whether an entry is still listed before it uses it.
bool IsListed(const std::vector<CContext *> &contexts,
              const CContext *context) {
  return std::find(contexts.begin(), contexts.end(), context) != contexts.end();
}

// The context and everything it owns: its child contexts and its generated
// context, with theirs.
void CollectOwnedContexts(CContext *context, std::vector<CContext *> &owned) {
  owned.push_back(context);
  for (const SContextChildEntry &entry : context->GetChildren())
    if (entry.Child)
      CollectOwnedContexts(entry.Child, owned);
  // A target counts as owned only when it is generated and has this context as its parent; any
  // other target belongs elsewhere and must not be collected.
  CContext *target = context->GetTarget();
  if (target && target->IsGenerated() && target->GetParent() == context)
    CollectOwnedContexts(target, owned);
}

// Releases the child contexts of the context that the predicate picks.
template <class Predicate>
void ReleaseChildContexts(CContext *context, Predicate pick,
                          CNameChangeSet *changes) {
  // Picking is finished before the first release, because a release changes the child array being
  // walked.
  std::vector<CContext *> picked;
  for (const SContextChildEntry &entry : context->GetChildren())
    if (entry.Child && pick(entry))
      picked.push_back(entry.Child);
  for (CContext *child : picked) {
    // Releasing one child leaves its siblings in place; a child gone
    // meanwhile is skipped.
    const CContextChildArray &children = context->GetChildren();
    const bool present = std::any_of(children.begin(), children.end(),
                                     [child](const SContextChildEntry &entry) {
                                       return entry.Child == child;
                                     });
    if (!present)
      continue;
    // The set is keyed by context address, so the child and all it owns are taken out while they
    // can still be walked; after the release those entries would point at destroyed contexts.
    if (changes) {
      std::vector<CContext *> owned;
      CollectOwnedContexts(child, owned);
      for (CContext *released : owned)
        changes->erase(released);
    }
    child->Release();
  }
}

} // namespace

CInstantiator::CInstantiator(const std::string &name)
    : CParentComponent(name) {}

CInstantiator::~CInstantiator() {
  // Registrations go first, then the component leaves the tree. What is still registered after
  // that is removed list by list below.
  DisconnectComponentFromAll(m_vListenerRegistrations, this, ORVCME_ALL);
  Detach();
  if (!m_vListenerRegistrations.empty()) {
    bool found = false;
    // The loop runs over a copy, so disconnecting can alter the member without disturbing the
    // iteration.
    const CComponentListenerRegistrations registrations =
        m_vListenerRegistrations;
    for (CComponentListenerList *list : registrations) {
      const bool entered =
          std::any_of(list->begin(), list->end(),
                      [this](const SComponentListenerEntry &entry) {
                        return entry.Listener == this;
                      });
      if (entered) {
        DisconnectComponentListener(*list, this, ORVCME_ALL);
        found = true;
      }
    }
    // The warning appears only when registrations remained and none of their lists held this
    // instantiator; one match is enough to suppress it.
    if (!found)
      GetLogger().LogWarning(kInstantiatorDisconnectWarning);
    m_vListenerRegistrations.clear();
  }
}

std::string CInstantiator::Describe() const {
  return CParentComponent::Describe() + "Instantiated component: " +
         (m_pInstantiatedComponent ? m_pInstantiatedComponent->GetPathString()
                                   : std::string("unknown")) +
         "\n";
}

CContext *CInstantiator::CreateContext() { return new CInstantiatorContext(); }

void CInstantiator::Refresh() {
  CComponent::Refresh();
  if (m_pInstantiatedComponent)
    m_pInstantiatedComponent->Refresh();
}

void CInstantiator::NotifyChange(std::uint16_t mask) {
  // Re-targeting comes before the base class hears of the attach or move, so a resulting
  // ORVCME_TARGET_CHANGED is passed on first.
  if (mask & (ORVCME_ATTACHED | ORVCME_MOVED))
    UpdateInstantiatedComponent();
  CParentComponent::NotifyChange(mask);
}

// An event from a listened component has no effect here; re-targeting is done by the overload
// without parameters.
void CInstantiator::UpdateInstantiatedComponent(CComponent * /*sender*/,
                                                std::uint16_t /*mask*/) {}

void CInstantiator::ListenTo(CComponent *component, std::uint16_t mask) {
  if (component)
    ConnectComponentListener(GetComponentListenerList(component), this, mask);
}

void CInstantiator::UpdateInstantiatedComponent() {
  // The old registrations are dropped before the lookup, since dropping them afterwards would also
  // remove those made for the new target.
  DisconnectComponentFromAll(m_vListenerRegistrations, this, ORVCME_ALL);
  CComponent *found = FindInstantiatedComponent();
  if (found == m_pInstantiatedComponent) {
    // The same target: only the registrations were made again, the
    // instantiation link among them.
    ListenTo(found, ORVCME_INSTANTIATES);
    return;
  }
  // Checked before anything is changed. A rejected target becomes null and the rest still runs, so
  // the old target is let go and its child contexts are released.
  if (found && IsEnclosingComponent(this, found)) {
    GetLogger().LogWarning(
        "The instantiator at path " + GetPathString() +
        " instantiates the component at " + found->GetPathString() +
        ". This might make the instantiator instantiate itself, which can "
        "lead to an infinite number of contexts. To avoid problems the "
        "instantiator is considered invalid.\nNote, that it is dangerous to "
        "ignore this issue, because any instantiator contributing to the "
        "issue may be considered invalid and it is not deterministic which "
        "one is considered invalid.\nPlease check your paths.");
    found = nullptr;
  }
  CUpdateScope scope;
  ListenTo(found, ORVCME_INSTANTIATES);
  for (CContext *context : std::vector<CContext *>(GetContexts()))
    if (IsListed(GetContexts(), context))
      context->LowerState(ORVCS_DEFINED);

  // The contexts made for children of the old target, wherever this
  // instantiator's contexts, or those of its own instantiators, hold them.
  const std::vector<CComponent *> oldChain =
      BuildChain(m_pInstantiatedComponent);
  // The chain starts at the old target, not at this instantiator, so contexts of this component's
  // own children stay. It has to be built before the member is overwritten below.
  const std::set<const CComponent *> oldParents(oldChain.begin(),
                                                oldChain.end());
  std::vector<CComponent *> affected;
  // Instantiators of this component see the old target's children through it, so their contexts
  // need the same treatment.
  CollectInstantiators(this, affected);
  affected.push_back(this);
  for (CComponent *component : affected)
    for (CContext *context : std::vector<CContext *>(component->GetContexts()))
      if (IsListed(component->GetContexts(), context) &&
          !context->IsGenerated())
        ReleaseChildContexts(
            context,
            [&oldParents](const SContextChildEntry &entry) {
              // A child context without a component is kept here, because nothing ties it to the
              // old target.
              CComponent *child = entry.Child->GetComponent();
              return child && oldParents.count(child->GetParent()) != 0;
            },
            nullptr);

  // Replaced only after the old children are released, and before the notifications and lookups
  // below, which must meet the new target.
  m_pInstantiatedComponent = found;
  NotifyChange(ORVCME_TARGET_CHANGED);

  // Contexts that are not generated may have changed in children and bases too; generated ones are
  // told only of the target.
  constexpr std::uint16_t kChanged =
      ORVCE_TARGET_CHANGED | ORVCE_CHILDREN_CHANGED | ORVCE_BASE_CHANGED |
      ORVCE_BASE_LIST_CHANGED;
  for (CContext *context : std::vector<CContext *>(GetContexts()))
    if (IsListed(GetContexts(), context))
      SendEvent(context, context->IsGenerated()
                             ? static_cast<std::uint16_t>(ORVCE_TARGET_CHANGED)
                             : kChanged);
  for (CComponent *component : affected) {
    // This instantiator's contexts received their events in the loop above.
    if (component == this)
      continue;
    for (CContext *context : std::vector<CContext *>(component->GetContexts()))
      if (IsListed(component->GetContexts(), context) &&
          !context->IsGenerated())
        SendEvent(context, kChanged);
  }

  // A name of the new target may now lead elsewhere than before.
  std::set<std::string> names;
  // Names are gathered along the whole new chain, and the set keeps a name shared by several
  // members to one lookup per context. Without a target there are no names and the loop below
  // sends nothing.
  for (CComponent *member : BuildChain(found))
    if (const auto *parent = dynamic_cast<const CParentComponent *>(member))
      for (const SChildEntry &entry : parent->GetChildren())
        names.insert(entry.Name);
  for (CComponent *component : affected)
    for (CContext *context :
         std::vector<CContext *>(component->GetContexts())) {
      if (!IsListed(component->GetContexts(), context) ||
          context->IsGenerated())
        continue;
      for (const std::string &name : names) {
        // A direct child context is preferred; the bases are searched only when there is none. The
        // one found was resolved under the old arrangement and is told that it may be superseded.
        CContext *child = FindChildContext(context, name, false, nullptr);
        if (!child)
          child =
              FindContextThroughBases(context, name, false, nullptr, nullptr);
        if (child)
          SendEvent(child, ORVCE_SUPERSEDED);
      }
    }

  Refresh();
}

template <class Archive>
void CInstantiator::serialize(Archive &archive,
                              const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType", boost::serialization::base_object<CParentComponent>(*this));
}

GV_INSTANTIATE_ARCHIVES(CInstantiator);

// Releases the contexts called name that can no longer be the right match once that name changes
// under parent. They may be held by parent itself, if it is an instantiator, or by any
// instantiator that reaches it.
void ReleaseChildContextsOfName(CParentComponent *parent,
                                const std::string &name,
                                CNameChangeSet &changes) {
  if (!parent)
    return;
  std::vector<CComponent *> holders;
  if (dynamic_cast<CInstantiator *>(parent))
    holders.push_back(parent);
  CollectInstantiators(parent, holders);
  // Sorting brings duplicates together for unique, so each holder is handled once.
  std::sort(holders.begin(), holders.end());
  holders.erase(std::unique(holders.begin(), holders.end()), holders.end());
  if (holders.empty())
    return;
  CUpdateScope scope;
  for (CComponent *holder : holders) {
    const std::vector<CComponent *> chain = BuildChain(holder);
    const auto position = std::find(chain.begin(), chain.end(), parent);
    // The chain from this holder does not reach the parent, so the change of name cannot affect
    // its contexts.
    if (position == chain.end())
      continue;
    // Only a child of a component searched before the parent keeps the
    // name; any other context under it will not be the one found.
    const std::set<const CComponent *> before(chain.begin(), position);
    // For a chain {I, P} and a change under P, before is {I}: a context for I's own child of that
    // name stays, one for a child of P goes. When the holder is the parent, before is empty and
    // each match is released.
    for (CContext *context : std::vector<CContext *>(holder->GetContexts()))
      if (IsListed(holder->GetContexts(), context) && !context->IsGenerated())
        ReleaseChildContexts(
            context,
            [&name, &before](const SContextChildEntry &entry) {
              if (entry.Name != name)
                return false;
              CComponent *child = entry.Child->GetComponent();
              // Unlike in re-targeting, a child context without a component is released, since
              // nothing shows that it comes from an earlier member of the chain.
              return !child || before.count(child->GetParent()) == 0;
            },
            &changes);
  }
}
