// ContextEvent.h: the events that contexts send to the contexts listening to
// them, and the events that components send to the instantiators listening
// to them, with the listener lists of both.
#ifndef GV_FRAMEWORK_CONTEXTEVENT_H
#define GV_FRAMEWORK_CONTEXTEVENT_H

#include <cstdint>
#include <unordered_map>
#include <vector>

class CComponent;
class CContext;
class CInstantiator;

// Bits of a context event mask. ORVCE_DERIVING and ORVCE_BINDING mark the
// role of a listener rather than an event.
enum ORV_CONTEXT_EVENT : std::uint16_t {
  ORVCE_REMOVED = 0x001,
  ORVCE_UNRESOLVED = 0x002,
  ORVCE_NAME_CHANGED = 0x004,
  ORVCE_PATH_CHANGED = 0x008,
  ORVCE_SUPERSEDED = 0x010,
  ORVCE_BASE_LIST_CHANGED = 0x020,
  ORVCE_BASE_CHANGED = 0x040,
  ORVCE_CHILDREN_CHANGED = 0x080,
  ORVCE_VISIBLE_NAMES_CHANGED = 0x100,
  ORVCE_DERIVING = 0x200,
  ORVCE_BINDING = 0x400,
  ORVCE_TARGET_CHANGED = 0x800,
  ORVCE_ALL = 0xFFF
};

// The bits that make a receiver resolve again.
constexpr std::uint16_t kContextEventsResolvingAgain = 0x895;
// The bits a generated context keeps in its own list; the others go to the
// list of the context holding its place.
constexpr std::uint16_t kGeneratedContextOwnEvents = 0xC03;
constexpr std::uint16_t kGeneratedContextPlaceEvents = 0x3FC;

// Bits of a component event mask. ORVCME_INSTANTIATES marks the role of a
// listener.
enum ORV_COMPONENT_EVENT : std::uint16_t {
  ORVCME_DETACHED = 0x01,
  ORVCME_NAME_CHANGED = 0x02,
  ORVCME_ATTACHED = 0x04,
  ORVCME_PATH_CHANGED = 0x08,
  ORVCME_MOVED = 0x10,
  ORVCME_TARGET_CHANGED = 0x20,
  ORVCME_CHILDREN_CHANGED = 0x40,
  ORVCME_INSTANTIATES = 0x80,
  ORVCME_ALL = 0xFF
};

// One listener of a context with the bits it receives; never 0.
struct SContextListenerEntry {
  CContext *Listener;
  std::uint16_t Mask;
};

// Sorted by listener address, one entry per listener.
typedef std::vector<SContextListenerEntry> CContextListenerList;
// The lists a context is entered in as listener.
typedef std::vector<CContextListenerList *> CContextListenerRegistrations;

// A zero mask does nothing. An entered listener gets the bits ORed in;
// otherwise it is entered at its sorted place and the list is added to the
// listener's registrations.
void ConnectContextListener(CContextListenerList &list, CContext *listener,
                            std::uint16_t mask);
// Clears the bits from the listener's entry, if any; an entry left without
// bits leaves the list, and the list leaves the listener's registrations.
void DisconnectContextListener(CContextListenerList &list, CContext *listener,
                               std::uint16_t mask);
// DisconnectContextListener on every list of (a copy of) the registrations.
void DisconnectFromAll(CContextListenerRegistrations &registrations,
                       CContext *listener, std::uint16_t mask);

// Delivers the event, with its implied bits, to every listener of (a copy
// of) the list whose mask shares bits with it, then passes it on through
// the sender's ForwardEventToDependents. One update scope is held around
// the whole delivery.
void SendContextEvent(const CContextListenerList &list, CContext *sender,
                      std::uint16_t mask);
// Sends the event from the context: ORVCE_UNRESOLVED also queues the context
// to resolve again. A generated context sends the bits it keeps from itself
// and the others from the context holding its place.
void SendEvent(CContext *context, std::uint16_t mask);

// One instantiator listening to a component, with its bits; never 0.
struct SComponentListenerEntry {
  CInstantiator *Listener;
  std::uint16_t Mask;
};

// Sorted by listener address, one entry per listener.
typedef std::vector<SComponentListenerEntry> CComponentListenerList;
// The lists an instantiator is entered in as listener.
typedef std::vector<CComponentListenerList *> CComponentListenerRegistrations;
// The listener list of each component that ever had a listener.
typedef std::unordered_map<const CComponent *, CComponentListenerList>
    CComponentListenerMap;

// The process-wide map, created on first use and destroyed at process exit.
CComponentListenerMap &GetComponentListenerMap();
// The component's list, created empty when missing.
CComponentListenerList &GetComponentListenerList(const CComponent *component);
// The component's list, or null when it has none; creates nothing.
CComponentListenerList *FindComponentListenerList(const CComponent *component);
// Drops the list of a component that is being destroyed when the list is
// empty; a list that still has entries stays, since registrations point at
// it.
void ReleaseComponentListenerList(const CComponent *component);

// As ConnectContextListener, for components; the list is recorded in the
// listener's registrations. A null listener or a zero mask does nothing.
void ConnectComponentListener(CComponentListenerList &list,
                              CInstantiator *listener, std::uint16_t mask);
void DisconnectComponentListener(CComponentListenerList &list,
                                 CInstantiator *listener, std::uint16_t mask);
void DisconnectComponentFromAll(CComponentListenerRegistrations &registrations,
                                CInstantiator *listener, std::uint16_t mask);

// True when the entry's mask makes the listener one that instantiates the
// component: ORVCME_INSTANTIATES or a higher bit.
inline bool IsInstantiationLink(std::uint16_t mask) {
  return mask >= ORVCME_INSTANTIATES;
}

// Appends every instantiator that instantiates the component, each followed
// by its own instantiators, depth first.
void CollectInstantiators(const CComponent *component,
                          std::vector<CComponent *> &instantiators);
// False for a null candidate; true when the candidate is the component,
// encloses its parent, or encloses an instantiator that instantiates it.
bool IsEnclosingComponent(const CComponent *component,
                          const CComponent *candidate);

#endif
