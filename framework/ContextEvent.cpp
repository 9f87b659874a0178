// ContextEvent.cpp: listener lists of contexts and components, and the
// delivery of context events.
#include "framework/ContextEvent.h"

#include "framework/Component.h"
#include "framework/Context.h"
#include "framework/Instantiator.h"
#include "framework/UpdateManager.h"

#include <algorithm>

namespace {

// Keeps the listener lists of contexts and components and delivers context events through them.
// Connect and Disconnect serve both kinds and change two sides together: the entry in the list and
// the list's address in the listener's registrations, which the two functions that disconnect from
// all lists walk later. SendEvent picks the context an event goes out from, and SendContextEvent
// calls the handlers. Component lists live in one map, and their instantiation entries double as
// upward links for CollectInstantiators and IsEnclosingComponent.
template <class List, class Listener>
typename List::iterator FindListenerEntry(List &list,
                                          const Listener *listener) {
  // std::less orders even pointers to unrelated objects, which a plain < does not promise. Connect
  // inserts by the same order, so the two comparisons must stay alike.
  auto position = std::lower_bound(
      list.begin(), list.end(), listener,
      [](const typename List::value_type &entry, const Listener *key) {
        return std::less<const Listener *>()(entry.Listener, key);
      });
  return position != list.end() && position->Listener == listener ? position
                                                                  : list.end();
}

template <class List, class Listener, class Registrations>
void Connect(List &list, Listener *listener, std::uint16_t mask,
             Registrations &registrations) {
  auto position = std::lower_bound(
      list.begin(), list.end(), listener,
      [](const typename List::value_type &entry, const Listener *key) {
        return std::less<const Listener *>()(entry.Listener, key);
      });
  if (position != list.end() && position->Listener == listener) {
    // A second connection only widens the mask: 0x001 and then 0x004 gives 0x005, still with one
    // entry and one registration.
    position->Mask = static_cast<std::uint16_t>(position->Mask | mask);
    return;
  }
  list.insert(position, typename List::value_type{listener, mask});
  // The address is kept, so a list must not move or be destroyed while it has entries.
  registrations.push_back(&list);
}

template <class List, class Listener, class Registrations>
void Disconnect(List &list, Listener *listener, std::uint16_t mask,
                Registrations &registrations) {
  auto position = FindListenerEntry(list, listener);
  if (position == list.end())
    return;
  // An entry of 0x005 disconnected with 0x001 stays with 0x004; clearing its last bit removes
  // entry and registration together.
  position->Mask = static_cast<std::uint16_t>(position->Mask & ~mask);
  if (position->Mask != 0)
    return;
  list.erase(position);
  auto registration =
      std::find(registrations.begin(), registrations.end(), &list);
  if (registration != registrations.end())
    registrations.erase(registration);
}

} // namespace

void ConnectContextListener(CContextListenerList &list, CContext *listener,
                            std::uint16_t mask) {
  if (!listener || mask == 0)
    return;
  Connect(list, listener, mask, listener->GetRegistrations());
}

void DisconnectContextListener(CContextListenerList &list, CContext *listener,
                               std::uint16_t mask) {
  if (!listener)
    return;
  Disconnect(list, listener, mask, listener->GetRegistrations());
}

void DisconnectFromAll(CContextListenerRegistrations &registrations,
                       CContext *listener, std::uint16_t mask) {
  // Disconnecting erases from the listener's registrations, which would invalidate the iterators
  // of a loop running over them directly.
  const CContextListenerRegistrations copy = registrations;
  for (CContextListenerList *list : copy)
    DisconnectContextListener(*list, listener, mask);
}

void SendContextEvent(const CContextListenerList &list, CContext *sender,
                      std::uint16_t mask) {
  if (mask & ORVCE_NAME_CHANGED)
    mask |= ORVCE_PATH_CHANGED;
  if (mask & (ORVCE_BASE_LIST_CHANGED | ORVCE_CHILDREN_CHANGED))
    mask |= ORVCE_VISIBLE_NAMES_CHANGED;
  // Handlers only queue work while the scope is open, so no context of the
  // copy is released before its delivery.
  CUpdateScope scope;
  if (!list.empty()) {
    // Handlers may connect or disconnect listeners during the loop. The copy keeps the iteration
    // valid, and such changes first count at the next delivery.
    const CContextListenerList copy = list;
    for (const SContextListenerEntry &entry : copy)
      if (entry.Mask & mask)
        entry.Listener->HandleContextEvent(
            sender, static_cast<std::uint16_t>(mask & entry.Mask));
  }
  // Runs even when the list is empty, and with the widened mask: a plain 0x004 arrives here as
  // 0x00C.
  sender->ForwardEventToDependents(mask);
}

void SendEvent(CContext *context, std::uint16_t mask) {
  if (!context)
    return;
  CUpdateScope scope;
  if (mask & ORVCE_UNRESOLVED)
    QueueStateUpdate(context, ORVCS_DEFINED);
  if (!context->IsGenerated()) {
    SendContextEvent(context->GetListeners(), context, mask);
    return;
  }
  // The two constants share no bit and together cover 0xFFF. A mask of 0x805, for example, splits
  // into 0x801 for the context's own list and 0x004 for that of its place.
  const std::uint16_t own = mask & kGeneratedContextOwnEvents;
  const std::uint16_t place = mask & kGeneratedContextPlaceEvents;
  if (own)
    SendContextEvent(context->GetListeners(), context, own);
  if (place) {
    CContext *placeContext = context->GetPlaceContext();
    SendContextEvent(placeContext->GetListeners(), placeContext, place);
  }
}

CComponentListenerMap &GetComponentListenerMap() {
  static CComponentListenerMap map;
  return map;
}

CComponentListenerList &GetComponentListenerList(const CComponent *component) {
  // References to elements of an unordered_map survive rehashing, so registrations can keep
  // pointing at a list while others are added.
  return GetComponentListenerMap()[component];
}

CComponentListenerList *FindComponentListenerList(const CComponent *component) {
  CComponentListenerMap &map = GetComponentListenerMap();
  if (map.empty())
    return nullptr;
  auto position = map.find(component);
  return position != map.end() ? &position->second : nullptr;
}

void ReleaseComponentListenerList(const CComponent *component) {
  CComponentListenerMap &map = GetComponentListenerMap();
  if (map.empty())
    return;
  auto position = map.find(component);
  if (position != map.end() && position->second.empty())
    map.erase(position);
}

void ConnectComponentListener(CComponentListenerList &list,
                              CInstantiator *listener, std::uint16_t mask) {
  if (!listener || mask == 0)
    return;
  Connect(list, listener, mask, listener->GetListenerRegistrations());
}

void DisconnectComponentListener(CComponentListenerList &list,
                                 CInstantiator *listener, std::uint16_t mask) {
  if (!listener)
    return;
  Disconnect(list, listener, mask, listener->GetListenerRegistrations());
}

void DisconnectComponentFromAll(CComponentListenerRegistrations &registrations,
                                CInstantiator *listener, std::uint16_t mask) {
  const CComponentListenerRegistrations copy = registrations;
  for (CComponentListenerList *list : copy)
    DisconnectComponentListener(*list, listener, mask);
}

void CollectInstantiators(const CComponent *component,
                          std::vector<CComponent *> &instantiators) {
  const CComponentListenerList *list = FindComponentListenerList(component);
  if (!list)
    return;
  const CComponentListenerList copy = *list;
  for (const SComponentListenerEntry &entry : copy) {
    // Listeners that merely follow events are passed over: 0x42 is below ORVCME_INSTANTIATES, 0x82
    // is not.
    if (!IsInstantiationLink(entry.Mask))
      continue;
    instantiators.push_back(entry.Listener);
    // No visited set is kept: an instantiator reached by two routes is appended twice, and the
    // recursion relies on the links forming no cycle.
    CollectInstantiators(entry.Listener, instantiators);
  }
}

bool IsEnclosingComponent(const CComponent *component,
                          const CComponent *candidate) {
  if (!candidate || !component)
    return false;
  if (candidate == component)
    return true;
  if (IsEnclosingComponent(component->GetParent(), candidate))
    return true;
  const CComponentListenerList *list = FindComponentListenerList(component);
  if (!list)
    return false;
  for (const SComponentListenerEntry &entry : *list)
    if (IsInstantiationLink(entry.Mask) &&
        IsEnclosingComponent(entry.Listener, candidate))
      return true;
  return false;
}
