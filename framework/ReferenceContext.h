// ReferenceContext.h: the context of a reference, which stands for the
// context found at the reference's path.
#ifndef GV_FRAMEWORK_REFERENCECONTEXT_H
#define GV_FRAMEWORK_REFERENCECONTEXT_H

#include "framework/Context.h"

#include <vector>

class CContextPath;

// The referenced context is valid from a resolution to the next
// unresolution; an event caught by its listeners queues a new resolution
// instead of changing it at once.
class CReferenceContext : public CContext {
public:
  CReferenceContext();
  ~CReferenceContext() override;

  // The context description, "Referenced context: 0x...\n" and, when there
  // is one, "Referenced context path: " + its path + "\n".
  std::string Describe() const override;
  // Without ORVDK_REFERENCED allowed: null (ORVDK_NONE). Otherwise,
  // resolving first when asked, the referenced context (ORVDK_REFERENCED)
  // or null (ORVDK_NONE).
  CContext *Dereference(bool resolve, int *kind, int allowedKinds) override;
  // Resolves the bases, walks the path to the referenced context listening
  // to the contexts on the way, then binds. Throws CCausalException when the
  // path leads nowhere.
  void Resolve() override;
  // Leaves every listener list, empties the bound contexts and forgets the
  // referenced context.
  void Unresolve() override;
  // A change on the way queues the context to resolve again and tells its
  // listeners that the target changed; its own target change coming back
  // to it is ignored.
  void HandleContextEvent(CContext *sender, std::uint16_t mask) override;

  CContext *GetReferencedContext() const { return GetTarget(); }
};

// One step of a context path walk: the context reached and the kind of the
// step (ORV_DEREFERENCE_KIND).
struct SContextPathWalkStep {
  CContext *Context;
  int Kind;
};

// Walks the path from the context: children are looked up, and made, by
// name, then through the base references; references met on the way are
// followed; an instantiator context is final. An absolute path starts at the
// top of the context's chain, which needs the context defined. Returns the
// context reached, or null; steps, when given, receives each step taken.
// Throws CCausalException when a reference on the way cannot be resolved.
CContext *WalkContextPath(CContext *start, const CContextPath &path,
                          std::vector<SContextPathWalkStep> *steps);

#endif
