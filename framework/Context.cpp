// Context.cpp: the context state machine, places in the context tree, the
// reactions of binders to lowered contexts, and context descriptions.
#include "framework/Context.h"

#include "framework/BindingTable.h"
#include "framework/Component.h"
#include "framework/ContextBinding.h"
#include "framework/ContextLookup.h"
#include "framework/ContextPath.h"
#include "framework/PersistentContextPath.h"
#include "framework/Root.h"
#include "framework/UpdateManager.h"

#include "foundation/CausalException.h"
#include "foundation/Logger.h"
#include "foundation/TypeNames.h"

#include <algorithm>
#include <typeinfo>

namespace {

// Bits of m_nFlags, each switched on its own through SetFlag. A new context starts with only the
// automatic compilation bit set.
constexpr std::uint8_t kGeneratedFlag = 0x10;
constexpr std::uint8_t kDependencyFlag = 0x20;
constexpr std::uint8_t kAutomaticCompilationFlag = 0x40;

const char *const kDisconnectWarning =
    "Failed to disconnect an event listener on its destruction. The "
    "associated object was not found by one of its senders.";

// The two "started" states exist only while a step is running, so a request for one is rounded up
// to the state in which that step ends.
ORV_CONTEXT_STATE RaiseTarget(ORV_CONTEXT_STATE target) {
  if (target == ORVCS_RESOLUTION_STARTED)
    return ORVCS_RESOLVED;
  if (target == ORVCS_COMPILATION_STARTED)
    return ORVCS_COMPILED;
  return target;
}

// The counterpart for lowering rounds down to the stable state before the step: a request for
// ORVCS_COMPILATION_STARTED lowers to ORVCS_RESOLVED.
ORV_CONTEXT_STATE LowerTarget(ORV_CONTEXT_STATE target) {
  if (target == ORVCS_RESOLUTION_STARTED)
    return ORVCS_DEFINED;
  if (target == ORVCS_COMPILATION_STARTED)
    return ORVCS_RESOLVED;
  return target;
}

// The binding of the bound context at the index when that context is below
// the state the binding requires; null otherwise.
const CContextBinding *UnmetBinding(const std::vector<CContext *> &bound,
                                    const CBindingTable &table,
                                    std::size_t index) {
  // Slot i of the bound array belongs to binding i of the component's table, so one index serves
  // both. An empty slot or one without a binding counts as met.
  const CContextBinding *binding =
      table.GetBinding(static_cast<std::uint32_t>(index));
  if (!bound[index] || !binding ||
      bound[index]->GetState() >= binding->GetRequiredState())
    return nullptr;
  return binding;
}

bool HasEntryFor(const CContextListenerList &list, const CContext *listener) {
  for (const SContextListenerEntry &entry : list)
    if (entry.Listener == listener)
      return true;
  return false;
}

} // namespace

CContext::CContext() : m_nFlags(kAutomaticCompilationFlag) {}

// Expects a context already lowered to ORVCS_CREATED, as Release does. Otherwise it logs a warning
// and does the lowering itself, then cuts the listener links in both directions.
CContext::~CContext() {
  if (GetState() != ORVCS_CREATED) {
    GetLogger().LogWarning(
        "A context, which is about to be deleted is still in the state " +
        GetContextStateName(GetState()) +
        ". This probably means that it has not been deleted using "
        "CContext::Release(). This is not allowed. Memory might be leaked and "
        "the context tree might end up being in an invalid state.");
    ReleaseChildContexts();
    LowerState(ORVCS_CREATED);
  }
  // Walks a copy, because each disconnection takes entries out of m_vListeners.
  const CContextListenerList listeners = m_vListeners;
  for (const SContextListenerEntry &entry : listeners)
    DisconnectContextListener(m_vListeners, entry.Listener, ORVCE_ALL);
  // The other direction: the lists of senders in which this context is the listener. A list that
  // no longer has an entry for it is only reported.
  const CContextListenerRegistrations registrations = m_vRegistrations;
  for (CContextListenerList *list : registrations) {
    if (HasEntryFor(*list, this))
      DisconnectContextListener(*list, this, ORVCE_ALL);
    else
      GetLogger().LogWarning(kDisconnectWarning);
  }
  m_vRegistrations.clear();
}

// The binding lines appear from ORVCS_RESOLVED on, since m_vBound is filled by resolving and
// cleared by Unresolve. A slot without a binding is printed with an empty name.
std::string CContext::Describe() const {
  std::string text =
      "Pointer: " + FormatPointer(this) + "\n" +
      "Type: " + GetRuntimeClassName(typeid(*this)) + "\n" +
      "Name: " + GetComponentName() + "\n" +
      "Owner: " + FormatPointer(m_pParent) + "\n" +
      "Generated: " + (IsGenerated() ? "true\n" : "false\n") +
      "Component path: " + (m_pComponent ? m_pComponent->GetPathString() : "") +
      "\n" + "Context path: " + GetPathString() + "\n" +
      "State: " + GetContextStateName(GetState()) + "\n";
  if (GetState() >= ORVCS_RESOLVED) {
    text += "Bindings:\n";
    const CBindingTable *table =
        m_pComponent ? &m_pComponent->GetBindingTable() : nullptr;
    for (std::size_t i = 0; i != m_vBound.size(); ++i) {
      const CContextBinding *binding =
          table ? table->GetBinding(static_cast<std::uint32_t>(i)) : nullptr;
      text += (binding ? binding->GetName() : std::string()) + ": " +
              FormatPointer(m_vBound[i]) + "\n";
    }
  }
  return text;
}

// The default has nothing to compile and succeeds. Returning false makes CompileStep throw with an
// unknown reason, so an override that knows the cause does better to throw a CCausalException.
bool CContext::DoCompile() { return true; }

void CContext::DoDecompile() {}

bool CContext::DoRegister() { return true; }

void CContext::DoUnregister() {}

// By default a context leads to itself, whatever the caller allows; kind may be null.
CContext *CContext::Dereference(bool /*resolve*/, int *kind,
                                int /*allowedKinds*/) {
  if (kind)
    *kind = 64;
  return this;
}

// PrepareCompile is called only on contexts that return true here.
bool CContext::PreparesCompileAhead() const { return false; }

void CContext::PrepareCompile() {}

// Registrations of an earlier resolution go first, so that the connections held afterwards stem
// from this one alone.
void CContext::Resolve() {
  DisconnectFromAll(m_vRegistrations, this, ORVCE_ALL);
  ResolveBaseContexts();
  BindContexts();
}

// Emptying m_vBound here is why loops that raise other contexts walk the array by index and test
// its size on each turn.
void CContext::Unresolve() {
  DisconnectFromAll(m_vRegistrations, this, ORVCE_ALL);
  m_vBound.clear();
}

// Turns events of a child that is a base reference into base events of this context, then queues a
// new resolution if the mask asks for one. A renamed base reference sends both base bits; a
// removed one sends only ORVCE_BASE_CHANGED.
void CContext::HandleContextEvent(CContext *sender, std::uint16_t mask) {
  if (sender && sender->GetState() >= ORVCS_DEFINED &&
      sender->GetPlaceParent() == this && sender->m_pComponent &&
      IsBaseReferenceName(sender->m_pComponent->GetName())) {
    std::uint16_t baseEvents = 0;
    if (mask & ORVCE_NAME_CHANGED)
      baseEvents |= ORVCE_BASE_LIST_CHANGED;
    if (mask & (ORVCE_REMOVED | ORVCE_NAME_CHANGED | ORVCE_TARGET_CHANGED))
      baseEvents |= ORVCE_BASE_CHANGED;
    if (baseEvents)
      SendEvent(this, baseEvents);
  }
  if (mask & kContextEventsResolvingAgain)
    QueueStateUpdate(this, ORVCS_DEFINED);
}

// Climbs one step at a time and skips the steps already done: from ORVCS_DEFINED to
// ORVCS_REGISTERED it resolves, compiles, compiles the dependencies and registers. A failing step
// throws, and the steps completed before it stay in effect. The result is the state in force at
// the end, which may be above the target.
ORV_CONTEXT_STATE CContext::RaiseState(ORV_CONTEXT_STATE target) {
  target = RaiseTarget(target);
  if (GetState() >= target)
    return GetState();
  // Resolving needs a place in the context tree, which only Define or DefineGenerated gives.
  if (GetState() < ORVCS_DEFINED)
    throw CCausalException(
        "Raising the state of the context at " + GetPathString() + " to " +
            GetContextStateName(target) +
            " failed, because it is not defined yet (current state is " +
            GetContextStateName(GetState()) + ").",
        "");
  if (GetState() < ORVCS_RESOLVED && target >= ORVCS_RESOLVED)
    ResolveStep();
  if (GetState() < ORVCS_COMPILED && target >= ORVCS_COMPILED)
    CompileStep();
  if (GetState() < ORVCS_DEPENDENCIES_COMPILED &&
      target >= ORVCS_DEPENDENCIES_COMPILED)
    CompileDependenciesStep();
  if (target == ORVCS_REGISTERED && GetState() != ORVCS_REGISTERED)
    RegisterStep();
  return GetState();
}

// Runs Resolve between a "started" mark and ORVCS_RESOLVED. Any exception puts the state back to
// ORVCS_DEFINED, so the resolution can be tried again later.
void CContext::ResolveStep() {
  if (GetState() == ORVCS_RESOLUTION_STARTED)
    throw CCausalException(
        "The context at " + GetPathString() +
            " has triggered its own resolution during resolution. This "
            "indicates a deadlock. To avoid endless recursion the second "
            "request for resolution has failed.",
        "");
  if (GetState() < ORVCS_DEFINED)
    throw CCausalException("Failed to resolve the context at " +
                               GetPathString() + ".",
                           "It has not been defined yet.");
  // This mark is what a nested request finds: if Resolve leads back here through other contexts,
  // the test at the top throws instead of recursing without end.
  SetState(ORVCS_RESOLUTION_STARTED);
  try {
    Resolve();
  } catch (CCausalException &exception) {
    SetState(ORVCS_DEFINED);
    exception.AddCause(
        "Failed to resolve the context at " + GetPathString() + ".", "");
    throw;
  } catch (...) {
    SetState(ORVCS_DEFINED);
    throw;
  }
  SetState(ORVCS_RESOLVED);
}

// Brings each bound context to the state its binding requires, then calls DoCompile. Every failure
// handled here returns this context to ORVCS_RESOLVED before the exception leaves.
void CContext::CompileStep() {
  if (GetState() < ORVCS_RESOLVED)
    throw CCausalException("The context at " + GetPathString() +
                               " could not be compiled.",
                           "It has not been resolved yet.");
  if (GetState() == ORVCS_COMPILATION_STARTED)
    throw CCausalException(
        "The context at " + GetPathString() +
            " has triggered its own compilation during compilation. This "
            "indicates a deadlock. To avoid endless recursion the second "
            "request for compilation has failed.",
        "");
  SetState(ORVCS_COMPILATION_STARTED);
  // m_pComponent is set by now: a context gets its component before it can be defined, and loses
  // it only on the way down to ORVCS_CREATED.
  const CBindingTable &table = m_pComponent->GetBindingTable();
  PrepareBoundContexts(table);
  // Indexed, since raising a bound context may empty the array.
  for (std::size_t i = 0; i < m_vBound.size(); ++i) {
    const CContextBinding *binding = UnmetBinding(m_vBound, table, i);
    if (!binding)
      continue;
    CContext *bound = m_vBound[i];
    try {
      // May recurse through the whole chain of bindings. A chain that returns to this context and
      // asks for ORVCS_COMPILED finds it in ORVCS_COMPILATION_STARTED and ends in the deadlock
      // exception.
      bound->RaiseState(binding->GetRequiredState());
    } catch (CCausalException &exception) {
      SetState(ORVCS_RESOLVED);
      exception.AddCause(
          "Failed to compile the context at path " + GetPathString() + ".",
          "The binding " + binding->GetName() +
              " requires, that the bound context is at least in state " +
              GetContextStateName(binding->GetRequiredState()) + ".");
      throw;
    } catch (...) {
      SetState(ORVCS_RESOLVED);
      throw;
    }
  }
  bool compiled = false;
  try {
    // Runs only after the loop above, so an override can rely on bound contexts having been raised
    // as their bindings demand.
    compiled = DoCompile();
  } catch (CCausalException &exception) {
    SetState(ORVCS_RESOLVED);
    exception.AddCause(
        "Failed to compile the context at " + GetPathString() + ".",
        GetClassName() + "::DoCompile() has led to an exception.");
    throw;
  } catch (...) {
    SetState(ORVCS_RESOLVED);
    throw;
  }
  if (!compiled) {
    SetState(ORVCS_RESOLVED);
    throw CCausalException(GetClassName() +
                               "::DoCompile() has failed for the context at " +
                               GetPathString() + " for an unknown reason.",
                           "");
  }
  SetState(ORVCS_COMPILED);
}

// Lets bound contexts do part of their compilation ahead, before CompileStep compiles them one
// after the other. It is optional work: a bound context that cannot be made ready is passed over,
// and CompileStep meets the same failure again and reports it.
void CContext::PrepareBoundContexts(const CBindingTable &table) {
  // The bound contexts that want to prepare and still have to compile.
  const auto waiting = [&](std::size_t i) {
    CContext *bound = m_vBound[i];
    const CContextBinding *binding =
        table.GetBinding(static_cast<std::uint32_t>(i));
    return bound && binding && binding->GetRequiredState() >= ORVCS_COMPILED &&
           bound->GetState() < ORVCS_COMPILED && bound->PreparesCompileAhead();
  };
  // The count stops at two, which is all that matters: with a single waiting context nothing is
  // prepared ahead, and CompileStep compiles it directly.
  std::size_t count = 0;
  for (std::size_t i = 0; i < m_vBound.size() && count < 2; ++i)
    count += waiting(i);
  if (count < 2)
    return;
  // Indexed, since resolving a bound context may empty the array.
  for (std::size_t i = 0; i < m_vBound.size(); ++i) {
    if (!waiting(i))
      continue;
    CContext *bound = m_vBound[i];
    try {
      bound->RaiseState(ORVCS_RESOLVED);
      // PrepareCompile is reached only when the context is resolved and its own bound contexts
      // have the states they need, the same conditions under which DoCompile would run.
      if (!bound->RaiseBoundContextsQuietly())
        continue;
    } catch (CCausalException &) {
      // Raised again, and reported, in its turn below.
      continue;
    } catch (...) {
      // CompileStep has already set ORVCS_COMPILATION_STARTED and calls this function outside its
      // try blocks, so the state has to be put back here.
      SetState(ORVCS_RESOLVED);
      throw;
    }
    bound->PrepareCompile();
  }
}

// Does for a bound context what CompileStep does before DoCompile, but answers false instead of
// throwing a CCausalException. The context itself stays uncompiled.
bool CContext::RaiseBoundContextsQuietly() {
  // A context that is in the middle of its own compilation is not in ORVCS_RESOLVED, so a cycle of
  // bindings stops here.
  if (GetState() != ORVCS_RESOLVED || !m_pComponent)
    return false;
  const CBindingTable &table = m_pComponent->GetBindingTable();
  // Indexed, since raising a bound context may empty the array.
  for (std::size_t i = 0; i < m_vBound.size(); ++i) {
    const CContextBinding *binding = UnmetBinding(m_vBound, table, i);
    if (!binding)
      continue;
    try {
      m_vBound[i]->RaiseState(binding->GetRequiredState());
    } catch (CCausalException &) {
      // The compile raises it again and reports the failure.
      return false;
    }
  }
  // Asked again, because raising the bound contexts may have changed the state of this one.
  return GetState() == ORVCS_RESOLVED;
}

// Gathers everything reachable through bindings, this context included, compiles the members with
// automatic compilation, and then marks the whole set. Marking waits for a second loop, so a
// failed compilation leaves no member marked by this call.
void CContext::CompileDependenciesStep() {
  if (GetState() < ORVCS_COMPILED)
    throw CCausalException("Failed to compile dependencies of the context at " +
                               GetPathString() +
                               ", because it is not in state ORVCS_COMPILED "
                               "yet.",
                           "");
  if (GetState() > ORVCS_COMPILED)
    return;
  // The path text only when a failure is reported: making it costs more
  // than compiling the dependencies of a usual context.
  const auto failure = [this] {
    return "Dependencies of the context at " + GetPathString() +
           " could not be compiled.";
  };
  CContextSet closure;
  try {
    // Also resolves each member on the way, since the bound contexts of an unresolved one are not
    // known.
    EnumerateDependencies(this, closure);
  } catch (CCausalException &exception) {
    exception.AddCause(failure(), "One of its directly or indirectly "
                                  "referenced contexts could not be resolved.");
    throw;
  }
  for (CContext *member : closure) {
    if (!member->HasAutomaticCompilation())
      continue;
    try {
      member->RaiseState(ORVCS_COMPILED);
    } catch (CCausalException &exception) {
      exception.AddCause(failure(),
                         "One of its directly or indirectly referenced "
                         "contexts requiring automated compilation could not "
                         "be compiled.");
      throw;
    }
  }
  for (CContext *member : closure) {
    // The flag goes to every member, but only those exactly in ORVCS_COMPILED move up. A member
    // left in ORVCS_RESOLVED for want of automatic compilation keeps its state, and so does one
    // already in ORVCS_REGISTERED.
    member->SetFlag(kDependencyFlag, true);
    if (member->GetState() == ORVCS_COMPILED)
      member->SetState(ORVCS_DEPENDENCIES_COMPILED);
  }
}

// The state changes only after DoRegister has returned true, so a failure leaves the context in
// ORVCS_DEPENDENCIES_COMPILED.
void CContext::RegisterStep() {
  if (GetState() < ORVCS_DEPENDENCIES_COMPILED)
    throw CCausalException("Failed to register the context at " +
                               GetPathString() +
                               ", because it is not in state "
                               "ORVCS_DEPENDENCIES_COMPILED yet.",
                           "");
  if (GetState() == ORVCS_REGISTERED)
    return;
  // Whether a context is registered depends on its place, so the question goes to the path and not
  // to the component alone.
  if (!CPersistentContextPath(this).RequiresRegistration())
    throw CCausalException("Failed to register the context at " +
                               GetPathString() +
                               ", because it does not require registration.",
                           "");
  bool registered = false;
  try {
    registered = DoRegister();
  } catch (CCausalException &exception) {
    exception.AddCause(
        "Failed to register the context at " + GetPathString() + ".",
        GetClassName() + "::DoRegister() has led to an exception.");
    throw;
  }
  if (!registered)
    throw CCausalException(GetClassName() +
                               "::DoRegister() has failed for the context at " +
                               GetPathString() + " for an unknown reason.",
                           "");
  SetState(ORVCS_REGISTERED);
}

void CContext::LowerState(ORV_CONTEXT_STATE target) {
  target = LowerTarget(target);
  const ORV_CONTEXT_STATE entry = GetState();
  if (target >= entry)
    return;
  CUpdateScope scope;

  // Binders first, while this context still has its entry state. Indexed:
  // the handlers only queue work, but the list stays safe to walk.
  for (std::size_t i = 0; i < m_vListeners.size(); ++i) {
    const SContextListenerEntry listener = m_vListeners[i];
    if (listener.Mask & ORVCE_BINDING)
      listener.Listener->OnBoundContextLowered(this, target);
  }

  if (entry == ORVCS_REGISTERED) {
    DoUnregister();
    SetState(ORVCS_DEPENDENCIES_COMPILED);
    // A registered context asks to be registered again at its place. The path is taken here while
    // the context still has its parent; further down m_pParent becomes null.
    GetUpdateManager().AddTask(
        SUpdateTask{CPersistentContextPath(this), ORVCS_REGISTERED});
  }
  // A context without automatic compilation skips this block. If ORVCS_COMPILED is the target, it
  // therefore stays in ORVCS_DEPENDENCIES_COMPILED with its flag unchanged.
  if (entry >= ORVCS_DEPENDENCIES_COMPILED &&
      target < ORVCS_DEPENDENCIES_COMPILED && HasAutomaticCompilation()) {
    SetState(ORVCS_COMPILED);
    SetFlag(kDependencyFlag, false);
  }
  if (entry >= ORVCS_COMPILED && target < ORVCS_COMPILED) {
    DoDecompile();
    SetState(ORVCS_RESOLVED);
  }
  if (entry >= ORVCS_RESOLVED && target < ORVCS_RESOLVED) {
    Unresolve();
    SetState(ORVCS_DEFINED);
  }
  // The context leaves its place: the component's list, then the instantiator or the parent. The
  // component must still be set here, because the parent's entry is looked up by its name.
  if (entry >= ORVCS_DEFINED && target < ORVCS_DEFINED) {
    if (m_pComponent) {
      std::vector<CContext *> &contexts = m_pComponent->m_vContexts;
      auto position = std::find(contexts.begin(), contexts.end(), this);
      if (position != contexts.end())
        contexts.erase(position);
    }
    if (IsGenerated()) {
      // The instantiator context resolves, and generates, again.
      if (CContext *instantiator = m_pParent) {
        instantiator->LowerState(ORVCS_RESOLVED);
        // DefineGenerated refuses a resolved instantiator that still has a target, so the pointer
        // is cleared to make room for the next generated context.
        if (instantiator->m_pTarget == this)
          instantiator->m_pTarget = nullptr;
        // The remaining step to ORVCS_DEFINED is made directly, without calling the instantiator's
        // Unresolve or the OnBoundContextLowered of its binders.
        if (instantiator->GetState() == ORVCS_RESOLVED) {
          DisconnectFromAll(instantiator->m_vRegistrations, instantiator,
                            ORVCE_ALL);
          instantiator->m_vBound.clear();
          instantiator->SetState(ORVCS_DEFINED);
        }
      }
    } else if (m_pParent) {
      m_pParent->RemoveChild(GetComponentName(), this);
    }
    // Sent before the state and m_pParent change, because HandleContextEvent accepts a base
    // reference only while it is at least ORVCS_DEFINED and its place parent can be found.
    SendContextEvent(m_vListeners, this, ORVCE_REMOVED);
    SetState(ORVCS_COMPONENT_SET);
    m_pParent = nullptr;
  }
  if (target == ORVCS_CREATED) {
    SetState(ORVCS_CREATED);
    m_pComponent = nullptr;
    for (const SContextListenerEntry &listener : m_vListeners) {
      if (!(listener.Mask & ORVCE_BINDING))
        continue;
      // The slots are set to null and not erased: their index is the link to the binding table,
      // and erasing one would shift all later bindings.
      for (CContext *&bound : listener.Listener->m_vBound)
        if (bound == this)
          bound = nullptr;
    }
  }
}

// Takes effect only in ORVCS_CREATED. Later calls change nothing and tell whether the given
// component is the one already set; null always gives false.
bool CContext::SetComponent(CComponent *component) {
  if (GetState() == ORVCS_CREATED && component) {
    m_pComponent = component;
    SetState(ORVCS_COMPONENT_SET);
    return true;
  }
  return component && component == m_pComponent;
}

// Gives the context its place under a parent; only the context of a CRoot may do without one. In
// any state but ORVCS_COMPONENT_SET nothing changes, and the result tells whether the context is
// already defined under that same parent.
bool CContext::Define(CContext *parent) {
  if (GetState() != ORVCS_COMPONENT_SET)
    return parent == m_pParent && GetState() >= ORVCS_DEFINED;
  if (!parent && !dynamic_cast<CRoot *>(m_pComponent))
    return false;
  // LowerState does not clear this flag, so a context that was generated before could still carry
  // it.
  SetFlag(kGeneratedFlag, false);
  m_pParent = parent;
  if (parent)
    parent->InsertChild(m_pComponent->GetName(), this);
  SetState(ORVCS_DEFINED);
  AttachToComponent();
  return true;
}

// Gives a context the place of its instantiator's context. It becomes the target of that context
// and is not entered among its named children, so m_pParent means the instantiator here. A
// repeated call succeeds only for the same instantiator while that one has no target or is not yet
// resolved.
bool DefineGenerated(CContext *context, CContext *instantiatorContext) {
  if (!context || !instantiatorContext ||
      (instantiatorContext->GetState() >= ORVCS_RESOLVED &&
       instantiatorContext->m_pTarget))
    return false;
  if (context->GetState() != ORVCS_COMPONENT_SET)
    return context->m_pParent == instantiatorContext &&
           context->GetState() >= ORVCS_DEFINED;
  context->SetFlag(kGeneratedFlag, true);
  context->m_pParent = instantiatorContext;
  instantiatorContext->m_pTarget = context;
  context->SetState(ORVCS_DEFINED);
  context->AttachToComponent();
  return true;
}

// LowerState takes the entry out again when the context falls below ORVCS_DEFINED.
void CContext::AttachToComponent() {
  if (m_pComponent)
    m_pComponent->m_vContexts.push_back(this);
}

// Children go first, because each one removes itself from this context's child list while it is
// lowered. The pointer is invalid after the call.
void CContext::Release() {
  ReleaseChildContexts();
  LowerState(ORVCS_CREATED);
  delete this;
}

// The last entry is read anew on each turn, since releasing a child normally takes it out of
// m_vChildren.
void CContext::ReleaseChildContexts() {
  while (!m_vChildren.empty()) {
    CContext *child = m_vChildren.back().Child;
    child->Release();
    // A child that stayed listed (it never reached its place) is dropped.
    if (!m_vChildren.empty() && m_vChildren.back().Child == child)
      m_vChildren.pop_back();
  }
}

// Returns the setting in force afterwards. Switching on compiles at once, and a CCausalException
// from that switches the flag off again; switching off leaves the state as it is.
bool CContext::SetAutomaticCompilation(bool enable) {
  if (HasAutomaticCompilation() == enable)
    return enable;
  SetFlag(kAutomaticCompilationFlag, enable);
  if (!enable)
    return false;
  try {
    RaiseState(ORVCS_COMPILED);
  } catch (CCausalException &exception) {
    SetFlag(kAutomaticCompilationFlag, false);
    exception.AddCause("Failed to enable automatic compilation for the "
                       "context at " +
                           GetPathString() + ".",
                       "Compilation of the context has failed.");
    throw;
  }
  return true;
}

// Called on a binder before the bound context changes, so bound->GetState() is still the old state
// and newState the coming one. It queues this context's own lowering where a binding is no longer
// met, and otherwise passes on a data change.
void CContext::OnBoundContextLowered(CContext *bound,
                                     ORV_CONTEXT_STATE newState) {
  if (GetState() >= ORVCS_COMPILED && m_pComponent) {
    const CBindingTable &table = m_pComponent->GetBindingTable();
    bool violated = false;
    for (std::size_t i = 0; i != m_vBound.size(); ++i) {
      const CContext *context = m_vBound[i];
      const CContextBinding *binding =
          table.GetBinding(static_cast<std::uint32_t>(i));
      if (!context || !binding)
        continue;
      // The coming state stands in for the bound context's present one. With a binding that
      // requires ORVCS_COMPILED, a bound context going from ORVCS_REGISTERED to ORVCS_RESOLVED
      // fails the test, although it still reports ORVCS_REGISTERED.
      const int state = context == bound ? newState : context->GetState();
      if (state < binding->GetRequiredState()) {
        QueueStateUpdate(this, ORVCS_RESOLVED);
        violated = true;
        break;
      }
    }
    // All bindings still hold, but the bound context loses its compiled data, so binders that use
    // the data must compile again.
    if (!violated && bound->HasAutomaticCompilation() &&
        bound->GetState() >= ORVCS_COMPILED && newState < ORVCS_COMPILED) {
      CContextSet visited;
      RecompileIfDataBound(bound, visited);
    }
  }
  // The dependency mark no longer holds once a bound context is unresolved, or once an
  // automatically compiled one drops below ORVCS_DEPENDENCIES_COMPILED.
  if (newState < ORVCS_RESOLVED ||
      (bound->HasAutomaticCompilation() &&
       bound->GetState() >= ORVCS_DEPENDENCIES_COMPILED &&
       newState < ORVCS_DEPENDENCIES_COMPILED))
    RevokeDependencyFlag();
}

// Acts on the first binding to the changed context that propagates changes; one is enough, so it
// returns there. A context that is resolved but not compiled queues nothing, yet still passes the
// change to its own binders.
void CContext::RecompileIfDataBound(CContext *changed, CContextSet &visited) {
  if (GetState() < ORVCS_RESOLVED || !m_pComponent)
    return;
  const CBindingTable &table = m_pComponent->GetBindingTable();
  for (std::size_t i = 0; i != m_vBound.size(); ++i) {
    if (m_vBound[i] != changed)
      continue;
    const CContextBinding *binding =
        table.GetBinding(static_cast<std::uint32_t>(i));
    if (!binding || !binding->PropagatesChanges())
      continue;
    if (GetState() >= ORVCS_COMPILED)
      QueueStateUpdate(this, ORVCS_RESOLVED);
    PropagateDataChange(this, visited);
    return;
  }
}

// Calls RecompileIfDataBound on each binder, which calls back here for the binder itself. The
// visited set ends cycles: if A and B bind each other, the second arrival at A returns at once.
void PropagateDataChange(CContext *context, CContextSet &visited) {
  if (!visited.insert(context).second)
    return;
  const CContextListenerList &listeners = context->GetListeners();
  for (std::size_t i = 0; i < listeners.size(); ++i) {
    const SContextListenerEntry listener = listeners[i];
    if (listener.Mask & ORVCE_BINDING)
      listener.Listener->RecompileIfDataBound(context, visited);
  }
}

// Follows the binders upward for as long as they carry the flag. It is cleared before the
// recursion, so a cycle of bindings ends at the first context already handled.
void CContext::RevokeDependencyFlag() {
  if (!HasDependencyFlag())
    return;
  SetFlag(kDependencyFlag, false);
  QueueStateUpdate(this, ORVCS_COMPILED);
  for (std::size_t i = 0; i < m_vListeners.size(); ++i) {
    const SContextListenerEntry listener = m_vListeners[i];
    if (listener.Mask & ORVCE_BINDING)
      listener.Listener->RevokeDependencyFlag();
  }
}

// Depth-first walk over the bindings that puts the context itself and everything it reaches into
// the closure. A context is inserted before its bound ones are visited, which ends cycles. When a
// resolution fails, the members found so far stay in the set.
void EnumerateDependencies(CContext *context, CContextSet &closure) {
  if (!closure.insert(context).second)
    return;
  try {
    // m_vBound has its entries only after resolving.
    context->RaiseState(ORVCS_RESOLVED);
  } catch (CCausalException &exception) {
    exception.AddCause("Directly referenced contexts of the context at " +
                           context->GetPathString() +
                           " could not be enumerated.",
                       "Enumeration of referenced contexts requires state "
                       "ORVCS_RESOLVED.");
    throw;
  }
  const std::vector<CContext *> &bound = context->GetBoundContexts();
  for (std::size_t i = 0; i < bound.size(); ++i) {
    if (!bound[i])
      continue;
    try {
      EnumerateDependencies(bound[i], closure);
    } catch (CCausalException &exception) {
      exception.AddCause("Indirectly referenced contexts of the context at " +
                             context->GetPathString() +
                             " could not be enumerated.",
                         "");
      throw;
    }
  }
}

// The set is thrown away; resolving every member is a side effect of enumerating them.
void ResolveAllDependencies(CContext *context) {
  CContextSet closure;
  try {
    EnumerateDependencies(context, closure);
  } catch (CCausalException &exception) {
    exception.AddCause("Failed to resolve all dependencies of the context at " +
                           context->GetPathString() + ".",
                       "Resolution of all dependencies requires enumeration "
                       "of all dependencies.");
    throw;
  }
}

// For a generated context the mask is split: events of its own are heard from the context itself,
// events of the place from the outermost instantiator context, which holds that place. Bits in
// neither group are not connected.
void CContext::ConnectListener(CContext *listener, std::uint16_t mask) {
  if (!listener)
    return;
  if (!IsGenerated()) {
    ConnectContextListener(m_vListeners, listener, mask);
    return;
  }
  if (mask & kGeneratedContextOwnEvents)
    ConnectContextListener(m_vListeners, listener,
                           mask & kGeneratedContextOwnEvents);
  if (mask & kGeneratedContextPlaceEvents)
    ConnectContextListener(GetPlaceContext()->m_vListeners, listener,
                           mask & kGeneratedContextPlaceEvents);
}

// Sends path changes down to the children of the place and base events on to the contexts that
// derive from this one; other events stop here.
void CContext::ForwardEventToDependents(std::uint16_t mask) {
  if (mask & ORVCE_PATH_CHANGED) {
    const CContextChildArray &children = GetPlaceContext()->m_vChildren;
    for (std::size_t i = 0; i < children.size(); ++i)
      SendEvent(children[i].Child, ORVCE_PATH_CHANGED);
  }
  constexpr std::uint16_t baseEvents = ORVCE_BASE_LIST_CHANGED |
                                       ORVCE_BASE_CHANGED |
                                       ORVCE_VISIBLE_NAMES_CHANGED;
  if (!(mask & baseEvents))
    return;
  // Contexts may derive from each other in a cycle; a context already
  // passing base events on does not pass them on again.
  static CContextSet forwarding;
  // The set is shared by all contexts, so nested calls see each other. If A and B derive from each
  // other, A sends to B, and B leaves out A because A is still in the set.
  if (!forwarding.insert(this).second)
    return;
  // The destructor removes the entry even when a listener throws; a leftover entry would keep this
  // context from ever forwarding base events again.
  struct SLeave {
    CContext *Context;
    ~SLeave() { forwarding.erase(Context); }
  } leave{this};
  const CContextListenerList listeners = m_vListeners;
  for (const SContextListenerEntry &listener : listeners)
    if ((listener.Mask & ORVCE_DERIVING) &&
        !forwarding.count(listener.Listener))
      SendEvent(listener.Listener, mask & baseEvents);
}

// Climbs from a generated context through its instantiators to the first one that was not
// generated. For a context generated by one that was itself generated, that takes two steps.
CContext *CContext::GetPlaceContext() {
  CContext *context = this;
  while (context->IsGenerated() && context->m_pParent)
    context = context->m_pParent;
  return context;
}

const CContext *CContext::GetPlaceContext() const {
  return const_cast<CContext *>(this)->GetPlaceContext();
}

// Differs from m_pParent for a generated context, where m_pParent is the instantiator and not the
// parent in the tree.
CContext *CContext::GetPlaceParent() const {
  return GetPlaceContext()->m_pParent;
}

CContext *CContext::GetInstantiatorContext() const {
  return IsGenerated() ? m_pParent : nullptr;
}

std::string CContext::GetComponentName() const {
  return m_pComponent ? std::string(m_pComponent->GetName()) : std::string();
}

std::string CContext::GetPathString() const {
  return CContextPath(this).ToString();
}

// A strict order: false for the context itself and for an equivalent one, so neither of two
// equivalent contexts comes before the other.
bool CContext::IsEquivalenceLess(const CContext *other) const {
  if (this == other)
    return false;
  CVisitedContextPairs visited;
  bool ordersFirst = false;
  return !AreContextsEquivalent(this, &ordersFirst, other, visited) &&
         ordersFirst;
}

std::string CContext::GetClassName() const {
  return GetReadableClassName(typeid(*this));
}

// Keeps the children sorted by name, as the binary searches below require. A child with a name
// already present goes behind the others of that name.
void CContext::InsertChild(const std::string &name, CContext *child) {
  auto position = std::upper_bound(
      m_vChildren.begin(), m_vChildren.end(), name,
      [](const std::string &key, const SContextChildEntry &entry) {
        return key < entry.Name;
      });
  m_vChildren.insert(position, SContextChildEntry{name, child});
}

void CContext::RemoveChild(const std::string &name, const CContext *child) {
  auto position =
      std::lower_bound(m_vChildren.begin(), m_vChildren.end(), name,
                       [](const SContextChildEntry &entry,
                          const std::string &key) { return entry.Name < key; });
  // Several children may share a name, so the run of equal names is searched for the pointer.
  while (position != m_vChildren.end() && position->Name == name &&
         position->Child != child)
    ++position;
  // If the child is not listed under the given name, the whole array is searched by pointer. A
  // child that is not listed at all is ignored.
  if (position == m_vChildren.end() || position->Child != child)
    position = std::find_if(m_vChildren.begin(), m_vChildren.end(),
                            [child](const SContextChildEntry &entry) {
                              return entry.Child == child;
                            });
  if (position != m_vChildren.end())
    m_vChildren.erase(position);
}

// Moves the first child of that component from the old name to its sorted position under the new
// one; without a match nothing happens.
void CContext::RenameChild(const std::string &oldName,
                           const std::string &newName,
                           const CComponent *component) {
  auto position =
      std::lower_bound(m_vChildren.begin(), m_vChildren.end(), oldName,
                       [](const SContextChildEntry &entry,
                          const std::string &key) { return entry.Name < key; });
  for (; position != m_vChildren.end() && position->Name == oldName;
       ++position) {
    if (position->Child->GetComponent() != component)
      continue;
    // Saved before the erase, which invalidates the iterator; for the same reason the loop is left
    // right after the insertion.
    CContext *child = position->Child;
    m_vChildren.erase(position);
    InsertChild(newName, child);
    return;
  }
}
