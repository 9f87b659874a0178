// InstantiatorContext.cpp: resolution of instantiator contexts and their
// generated contexts.
#include "framework/InstantiatorContext.h"

#include "framework/Component.h"
#include "framework/ContextLookup.h"
#include "framework/Instantiator.h"

#include "foundation/CausalException.h"

// Resolving has the component that the instantiator currently instantiates make a context, which
// becomes the target of this one. Dereferencing hands out that target in place of the instantiator
// context, resolving first if asked. The target is owned here, so a failed resolution, unresolving
// and destruction all release it.
CInstantiatorContext::CInstantiatorContext() = default;

CInstantiatorContext::~CInstantiatorContext() { ReleaseGeneratedContext(); }

std::string CInstantiatorContext::Describe() const {
  std::string text = CContext::Describe() +
                     "Generated context: " + FormatPointer(GetTarget()) + "\n";
  if (const CContext *generated = GetTarget())
    text += generated->Describe();
  return text;
}

CContext *CInstantiatorContext::Dereference(bool resolve, int *kind,
                                            int allowedKinds) {
  int ignored = 0;
  // Callers may pass no kind; the local takes the writes below, so that they need no null check.
  if (!kind)
    kind = &ignored;
  if (!(allowedKinds & ORVDK_GENERATED)) {
    *kind = ORVDK_FINAL;
    return this;
  }
  // With resolve false nothing is made: without a target the caller gets null and ORVDK_NONE, not
  // an exception.
  if (resolve && GetState() < ORVCS_RESOLVED) {
    try {
      RaiseState(ORVCS_RESOLVED);
    } catch (CCausalException &exception) {
      exception.AddCause("Failed to retrieve the generated context of the "
                         "instantiator context at " +
                             GetPathString() + ".",
                         "The instantiator could not be resolved.");
      throw;
    }
  }
  CContext *generated = GetTarget();
  *kind = generated ? ORVDK_GENERATED : ORVDK_NONE;
  return generated;
}

void CInstantiatorContext::Resolve() {
  DisconnectFromAll(GetRegistrations(), this, ORVCE_ALL);
  CInstantiator *instantiator = dynamic_cast<CInstantiator *>(GetComponent());
  if (!instantiator)
    throw CCausalException("The associated component of the instantiator "
                           "context at " +
                               GetPathString() +
                               " is not an instantiator or is missing.",
                           "");
  CComponent *instantiated = instantiator->GetInstantiatedComponent();
  if (!instantiated)
    throw CCausalException("The instantiated component for the instantiator "
                           "context at " +
                               GetPathString() + " is currently unknown.",
                           "");
  CContext *generated = instantiated->CreateContext();
  // A context still in ORVCS_CREATED has no component set up yet and gets it here; one already
  // past that state is left as it is.
  if (generated && generated->GetState() == ORVCS_CREATED)
    generated->SetComponent(instantiated);
  // A refused context is released through the local pointer, as it cannot be counted on to be the
  // target.
  if (!generated || !DefineGenerated(generated, this)) {
    if (generated)
      generated->Release();
    throw CCausalException("Failed to set up an instantiator context for the "
                           "generated context of the context at " +
                               GetPathString() + ".",
                           "");
  }
  try {
    SendEvent(this, ORVCE_TARGET_CHANGED);
    ResolveBaseContexts();
    BindContexts();
  } catch (...) {
    // The target was already announced and set, so a failure in the bases or bindings must take it
    // back before the exception goes on.
    ReleaseGeneratedContext();
    throw;
  }
}

void CInstantiatorContext::Unresolve() {
  // Sent before the release, so that listeners hear of the change while the old target still
  // exists.
  SendEvent(this, ORVCE_TARGET_CHANGED);
  ReleaseGeneratedContext();
  DisconnectFromAll(GetRegistrations(), this, ORVCE_ALL);
  ClearBoundContexts();
}

void CInstantiatorContext::ReleaseGeneratedContext() {
  CContext *generated = GetTarget();
  if (!generated)
    return;
  // Cleared before the release, so that a call arriving meanwhile finds no target and cannot
  // release it twice.
  SetTarget(nullptr);
  generated->Release();
}

bool IsInstantiatorContext(const CContext *context) {
  return dynamic_cast<const CInstantiatorContext *>(context) != nullptr;
}
