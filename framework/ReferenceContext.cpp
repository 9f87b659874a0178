// ReferenceContext.cpp: resolution of reference contexts by walking their
// paths through the context tree.
#include "framework/ReferenceContext.h"

#include "framework/Component.h"
#include "framework/ContextLookup.h"
#include "framework/ContextPath.h"
#include "framework/Reference.h"
#include "framework/UpdateManager.h"

#include "foundation/CausalException.h"

#include <algorithm>

namespace {

// Every kind but ORVDK_GENERATED: the walk never enters generated contexts.
constexpr int kWalkKinds = ORVDK_ALL & ~ORVDK_GENERATED;

// The events on the way that make a reference resolve again.
constexpr std::uint16_t kReferenceEvents = 0x979;

} // namespace

// Each element is tried as a direct child or parent first and, unless it is "Parent", through the
// base references next. What is found is then dereferenced until it is final, and the next element
// starts from there.
CContext *WalkContextPath(CContext *start, const CContextPath &path,
                          std::vector<SContextPathWalkStep> *steps) {
  if (!start)
    return nullptr;
  CContext *current = start;
  if (path.IsAbsolute()) {
    if (start->GetState() < ORVCS_DEFINED)
      return nullptr;
    while (current->GetParent())
      current = current->GetParent();
  }
  for (const std::string &element : path.GetElements()) {
    // The element that failed has already recorded its null step, so a failed walk ends with
    // ORVDK_NONE.
    if (!current)
      break;
    int kind = element == "Parent" ? ORVDK_PARENT : ORVDK_CHILD;
    CContext *found = FindChildContext(current, element, true, nullptr);
    if (!found && element != "Parent") {
      found = FindContextThroughBases(current, element, true, nullptr, nullptr);
      kind = found ? ORVDK_BASE : ORVDK_NONE;
    } else if (!found) {
      kind = ORVDK_NONE;
    }
    // Recorded before references are followed, so a reference comes before its own target in
    // steps. Resolve relies on this to step back to it.
    if (steps)
      steps->push_back(SContextPathWalkStep{found, kind});
    // References on the way are followed; a chain that comes back to a
    // context it passed ends in nothing.
    std::vector<const CContext *> passed;
    while (found) {
      int next = ORVDK_FINAL;
      CContext *result = found->Dereference(true, &next, kWalkKinds);
      if (next == ORVDK_FINAL)
        break;
      // With A referring to B and B back to A, passed holds A when B yields A again, and the chain
      // ends in null.
      if (std::find(passed.begin(), passed.end(), result) != passed.end()) {
        result = nullptr;
        next = ORVDK_NONE;
      }
      passed.push_back(found);
      if (steps)
        steps->push_back(SContextPathWalkStep{result, next});
      found = result;
    }
    current = found;
  }
  return current;
}

CReferenceContext::CReferenceContext() = default;

CReferenceContext::~CReferenceContext() = default;

std::string CReferenceContext::Describe() const {
  std::string text = CContext::Describe() +
                     "Referenced context: " + FormatPointer(GetTarget()) + "\n";
  if (const CContext *referenced = GetTarget())
    text += "Referenced context path: " + referenced->GetPathString() + "\n";
  return text;
}

CContext *CReferenceContext::Dereference(bool resolve, int *kind,
                                         int allowedKinds) {
  int ignored = 0;
  if (!kind)
    kind = &ignored;
  if (!(allowedKinds & ORVDK_REFERENCED)) {
    *kind = ORVDK_NONE;
    return nullptr;
  }
  if (resolve && GetState() < ORVCS_RESOLVED) {
    try {
      // The exception is caught by reference and rethrown as the same object, so a chain of
      // references gathers one cause for each reference it fails through.
      RaiseState(ORVCS_RESOLVED);
    } catch (CCausalException &exception) {
      exception.AddCause("Failed to retrieve the referenced context of the "
                         "reference context at " +
                             GetPathString() + ".",
                         "The reference context could not be resolved.");
      throw;
    }
  }
  CContext *referenced = GetTarget();
  *kind = referenced ? ORVDK_REFERENCED : ORVDK_NONE;
  return referenced;
}

void CReferenceContext::Resolve() {
  // A failed resolution throws after it has connected listeners, so those of an earlier attempt
  // are dropped before new ones are made.
  DisconnectFromAll(GetRegistrations(), this, ORVCE_ALL);
  ResolveBaseContexts();
  const CReference *reference = dynamic_cast<CReference *>(GetComponent());
  const CContextPath path = reference ? reference->GetPath() : CContextPath();
  std::vector<SContextPathWalkStep> steps;
  CContext *result = WalkContextPath(this, path, &steps);
  // For a path "A" where A refers to B, the steps are A (child) and B (referenced); dropping B
  // leaves A as the result. A broken chain ends in a null ORVDK_NONE step, which is not dropped,
  // so it still counts as a failure.
  if (!steps.empty()) {
    // A path that ends at another reference yields that reference.
    while (steps.size() > 1 && steps.back().Kind == ORVDK_REFERENCED)
      steps.pop_back();
    result = steps.back().Context;
  }
  // Listen to the contexts of the walk, each step with the one before.
  SContextPathWalkStep previous{this, ORVDK_PARENT};
  // A child step connects nothing by itself. Its context is connected when the next step leaves
  // it, or after the loop when it is the last. With the steps A, Parent, B, A is connected at the
  // Parent step and B at the end.
  for (const SContextPathWalkStep &step : steps) {
    switch (step.Kind) {
    case ORVDK_PARENT:
      if (previous.Kind == ORVDK_CHILD)
        previous.Context->ConnectListener(this,
                                          ORVCE_REMOVED | ORVCE_PATH_CHANGED);
      break;
    case ORVDK_BASE:
      step.Context->ConnectListener(this, ORVCE_REMOVED | ORVCE_PATH_CHANGED |
                                              ORVCE_SUPERSEDED);
      previous.Context->ConnectListener(this, ORVCE_BASE_LIST_CHANGED |
                                                  ORVCE_BASE_CHANGED);
      break;
    case ORVDK_REFERENCED:
    case ORVDK_GENERATED:
      previous.Context->ConnectListener(this,
                                        ORVCE_REMOVED | ORVCE_TARGET_CHANGED);
      break;
    case ORVDK_NONE:
      // The last context reached is watched, so that a change in its visible names can set off
      // another attempt.
      previous.Context->ConnectListener(this, ORVCE_REMOVED | ORVCE_SUPERSEDED |
                                                  ORVCE_VISIBLE_NAMES_CHANGED |
                                                  ORVCE_TARGET_CHANGED);
      break;
    default:
      break;
    }
    // A failed step ends the walk; nothing follows it.
    if (!step.Context)
      break;
    previous = step;
  }
  if (result && !steps.empty() && steps.back().Kind == ORVDK_CHILD)
    result->ConnectListener(this, ORVCE_REMOVED | ORVCE_PATH_CHANGED);
  if (!result) {
    // The target is cleared before the throw, so no result of an earlier resolution survives. The
    // listeners stay connected.
    SetTarget(nullptr);
    throw CCausalException("Resolving the reference at " + GetPathString() +
                               " failed. Its context path is " +
                               path.ToString() + ".",
                           "");
  }
  SetTarget(result);
  BindContexts();
}

void CReferenceContext::Unresolve() {
  DisconnectFromAll(GetRegistrations(), this, ORVCE_ALL);
  ClearBoundContexts();
  SetTarget(nullptr);
}

void CReferenceContext::HandleContextEvent(CContext *sender,
                                           std::uint16_t mask) {
  if (!(mask & kReferenceEvents))
    return;
  // The walk can connect this context to itself, since previous starts as this. Without the test,
  // the event sent below could come back and queue the update again. A target change that arrives
  // with another watched event is still handled.
  if (sender == this && (mask & kReferenceEvents) == ORVCE_TARGET_CHANGED)
    return;
  if (GetState() <= ORVCS_COMPONENT_SET)
    return;
  // QueueStateUpdate opens a scope of its own, which would process the task at once if it were the
  // outermost. This one holds the task back until the listeners have been told, so that what they
  // queue is processed together with it.
  CUpdateScope scope;
  QueueStateUpdate(this, ORVCS_DEFINED);
  SendEvent(this, ORVCE_TARGET_CHANGED);
}
