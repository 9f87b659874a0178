// Context.h: the runtime object of a component at one place of the context
// tree, raised and lowered through the context states.
#ifndef GV_FRAMEWORK_CONTEXT_H
#define GV_FRAMEWORK_CONTEXT_H

#include "framework/ContextEvent.h"
#include "framework/ContextState.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

class CBindingTable;
class CComponent;

// One child context, under its component's name.
struct SContextChildEntry {
  std::string Name;
  CContext *Child;
};

// Child contexts ascending by name in byte order.
typedef std::vector<SContextChildEntry> CContextChildArray;
// Contexts ordered by address: dependency closures and visited sets.
typedef std::set<CContext *> CContextSet;

// Created with automatic compilation on, then given its component and
// defined at its place: under its parent context, entered there by its
// component's name, or as the generated context of an instantiator context.
// Resolving binds the contexts it depends on, compiling raises them to the
// states their bindings require first. Failures of a raise throw
// CCausalException and fall back to the stable state below the failed step.
// A context owns its child contexts; it is destroyed through Release.
class CContext {
public:
  CContext();
  CContext(const CContext &) = delete;
  CContext &operator=(const CContext &) = delete;

  // "Pointer", "Type", "Name", "Owner", "Generated", "Component path",
  // "Context path" and "State" lines; from ORVCS_RESOLVED on also
  // "Bindings:" with one line per bound entry.
  virtual std::string Describe() const;
  // A context not yet lowered to ORVCS_CREATED logs a warning and is lowered
  // first, reaching only CContext's own hooks: a derived context frees what
  // it owns in its own destructor. Then the context leaves every listener
  // list and drops its own listeners.
  virtual ~CContext();
  // The work of the component class. DoCompile and DoRegister report failure
  // by returning false or throwing CCausalException; the other two undo them
  // and must not throw.
  virtual bool DoCompile();
  virtual void DoDecompile();
  virtual bool DoRegister();
  virtual void DoUnregister();
  // One step of the dereference chain: sets kind to 64 (final) and returns
  // the context itself.
  virtual CContext *Dereference(bool resolve, int *kind, int allowedKinds);
  // Leaves every listener list, then resolves the base contexts and binds
  // the bound contexts.
  virtual void Resolve();
  // Leaves every listener list and empties the bound contexts.
  virtual void Unresolve();
  // A change of a base-reference child is passed on as a base change; the
  // bits of kContextEventsResolvingAgain queue the context to resolve again.
  virtual void HandleContextEvent(CContext *sender, std::uint16_t mask);
  // A context that answers true is resolved and asked to prepare its
  // compile as soon as its binder starts compiling, ahead of the other
  // contexts bound there, when the binder holds two or more of them that
  // still wait for their compile: work that each compile will wait for
  // (compiling shaders) then runs beside the others. False here.
  virtual bool PreparesCompileAhead() const;
  // Starts that work. It may change nothing that its compile would not
  // change, and throws nothing; the compile reports what went wrong.
  virtual void PrepareCompile();

  // Raises the context to the target (a transient target means the stable
  // state above it) and returns the state reached. Throws CCausalException.
  ORV_CONTEXT_STATE RaiseState(ORV_CONTEXT_STATE target);
  // Lowers the context to the target (a transient target means the stable
  // state below it); each step that applies runs once. Binders are told
  // first; leaving ORVCS_REGISTERED queues the re-registration.
  void LowerState(ORV_CONTEXT_STATE target);

  // In ORVCS_CREATED: sets the component (ORVCS_COMPONENT_SET) and returns
  // true. Otherwise true only for the component already set.
  bool SetComponent(CComponent *component);
  // In ORVCS_COMPONENT_SET: enters the context under the parent (null only
  // for a CRoot's context) and in its component's list (ORVCS_DEFINED).
  // Otherwise true when it is defined under that parent already.
  bool Define(CContext *parent);
  // Appends the context to its component's context list.
  void AttachToComponent();
  // Releases the child contexts, last first, lowers the context to
  // ORVCS_CREATED and deletes it.
  void Release();
  // Releases the child contexts, last first.
  void ReleaseChildContexts();
  // Switching on raises the context to ORVCS_COMPILED; a failure switches it
  // off again and throws. Switching off lowers nothing. Returns the flag.
  bool SetAutomaticCompilation(bool enable);

  // What a binder does when a context it binds is lowered to newState.
  void OnBoundContextLowered(CContext *bound, ORV_CONTEXT_STATE newState);
  // Queues the context to compile again when it binds changed through a
  // binding that propagates changes, and passes the change on.
  void RecompileIfDataBound(CContext *changed, CContextSet &visited);
  // Clears the dependency flag, queues the dependency check and passes the
  // revocation on to the binders.
  void RevokeDependencyFlag();

  // Finds the base contexts through "Base0", "Base1" ... and listens to
  // them as a deriving context.
  void ResolveBaseContexts();
  // Fills the bound contexts from the component's binding table. Throws
  // CCausalException for a non-optional binding left without a context.
  void BindContexts();
  // The child context of that name, else the one found through the bases;
  // dereferenced when asked.
  CContext *FindContextByName(const std::string &name, bool dereference,
                              bool create, CContext *listener);

  // Connects the listener to this context; a generated context keeps the
  // bits of kGeneratedContextOwnEvents and hands the others to the context
  // holding its place. A null listener does nothing.
  void ConnectListener(CContext *listener, std::uint16_t mask);
  // Passes path changes on to the child contexts and base changes to the
  // deriving listeners, once per context along a chain of deriving
  // contexts, so that contexts deriving from each other do not loop.
  void ForwardEventToDependents(std::uint16_t mask);

  ORV_CONTEXT_STATE GetState() const {
    return static_cast<ORV_CONTEXT_STATE>(m_nFlags & 0x0F);
  }
  bool IsGenerated() const { return (m_nFlags & 0x10) != 0; }
  bool HasDependencyFlag() const { return (m_nFlags & 0x20) != 0; }
  bool HasAutomaticCompilation() const { return (m_nFlags & 0x40) != 0; }

  // The parent context; for a generated context the instantiator context.
  CContext *GetParent() const { return m_pParent; }
  CComponent *GetComponent() const { return m_pComponent; }
  const CContextChildArray &GetChildren() const { return m_vChildren; }
  // One entry per binding of the component's table, at its index.
  const std::vector<CContext *> &GetBoundContexts() const { return m_vBound; }
  CContextListenerList &GetListeners() { return m_vListeners; }
  const CContextListenerList &GetListeners() const { return m_vListeners; }
  CContextListenerRegistrations &GetRegistrations() { return m_vRegistrations; }
  // The generated context of an instantiator context, the referenced context
  // of a reference context.
  CContext *GetTarget() const { return m_pTarget; }

  // The first non-generated context at or above this one: it holds the
  // place of a generated context.
  CContext *GetPlaceContext();
  const CContext *GetPlaceContext() const;
  // The parent of the place context.
  CContext *GetPlaceParent() const;
  // The parent of a generated context; null for any other.
  CContext *GetInstantiatorContext() const;

  // The component's name; empty in ORVCS_CREATED.
  std::string GetComponentName() const;
  // The text of the context's CContextPath.
  std::string GetPathString() const;

  // The strict order of contexts that share data: false for the context
  // itself and for equivalent contexts (AreContextsEquivalent with a fresh
  // visited set), otherwise whether this context orders first.
  bool IsEquivalenceLess(const CContext *other) const;

protected:
  void SetTarget(CContext *target) { m_pTarget = target; }
  void ClearBoundContexts() { m_vBound.clear(); }

private:
  friend class CComponent;
  friend bool DefineGenerated(CContext *context, CContext *instantiatorContext);

  void SetState(ORV_CONTEXT_STATE state) {
    m_nFlags = static_cast<std::uint8_t>((m_nFlags & 0xF0) | state);
  }
  void SetFlag(std::uint8_t flag, bool on) {
    m_nFlags =
        static_cast<std::uint8_t>(on ? (m_nFlags | flag) : (m_nFlags & ~flag));
  }
  std::string GetClassName() const;

  // The steps of RaiseState.
  void ResolveStep();
  void CompileStep();
  void PrepareBoundContexts(const CBindingTable &table);
  bool RaiseBoundContextsQuietly();
  void CompileDependenciesStep();
  void RegisterStep();

  void InsertChild(const std::string &name, CContext *child);
  void RemoveChild(const std::string &name, const CContext *child);
  // Moves the entry of the component's context from the old name to the new.
  void RenameChild(const std::string &oldName, const std::string &newName,
                   const CComponent *component);

  std::uint8_t m_nFlags;
  CContext *m_pParent = nullptr;
  CComponent *m_pComponent = nullptr;
  CContextChildArray m_vChildren;
  std::vector<CContext *> m_vBound;
  CContextListenerList m_vListeners;
  CContextListenerRegistrations m_vRegistrations;
  CContext *m_pTarget = nullptr;
};

// Defines the context as the generated context of the instantiator context.
// False for a null instantiator context or one that is resolved and has a
// generated context already; a context defined already gives true when it is
// this instantiator context's.
bool DefineGenerated(CContext *context, CContext *instantiatorContext);

// Enters the context and every context reachable through bound contexts into
// the closure, each raised to ORVCS_RESOLVED. Throws CCausalException.
void EnumerateDependencies(CContext *context, CContextSet &closure);
// Resolves the context and everything it depends on. Throws
// CCausalException.
void ResolveAllDependencies(CContext *context);
// Visits the context and, once per change, every context binding it through
// bindings that propagate changes, queueing the compiled ones to compile
// again.
void PropagateDataChange(CContext *context, CContextSet &visited);

#endif
