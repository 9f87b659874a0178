// ContextLookup.h: finding contexts by name from a context's place: child
// contexts made on demand, names found through the base references, and the
// dereference chain of reference and instantiator contexts.
#ifndef GV_FRAMEWORK_CONTEXTLOOKUP_H
#define GV_FRAMEWORK_CONTEXTLOOKUP_H

#include <set>
#include <string>
#include <utility>

class CContext;

// Dereference kinds: the values Dereference reports and the bits of its
// allowed kinds.
enum ORV_DEREFERENCE_KIND {
  ORVDK_PARENT = 1,
  ORVDK_CHILD = 2,
  ORVDK_BASE = 4,
  ORVDK_REFERENCED = 8,
  ORVDK_GENERATED = 16,
  ORVDK_NONE = 32,
  ORVDK_FINAL = 64,
  ORVDK_ALL = 127
};

typedef std::set<CContext *> CVisitedContexts;
typedef std::set<std::pair<const CContext *, const CContext *>>
    CVisitedContextPairs;

// "Parent" gives the place parent (null below ORVCS_DEFINED). Any other
// name gives the context entered under it in the context's place; when
// there is none and create is set, the context of the same-named child
// component is made and defined there, searching the instantiator's own
// children first, then those of its instantiated components. A listener
// is connected to the context found (removal and renaming), or to the
// context searched when nothing was found (children changed).
CContext *FindChildContext(CContext *context, const std::string &name,
                           bool create, CContext *listener);
// Searches the base contexts ("Base0", "Base1" ... dereferenced) depth
// first, each base once. The listener is connected to the context found
// with ORVCE_SUPERSEDED.
CContext *FindContextThroughBases(CContext *context, const std::string &name,
                                  bool create, CContext *listener,
                                  CVisitedContexts *visited);
// Follows references and instantiator contexts to the final context,
// connecting the listener to each context passed. A chain that ends in
// nothing logs a plain message and gives null.
CContext *DereferenceContext(CContext *context, bool resolve,
                             CContext *listener);

// Equivalence of two contexts for sharing data: same component, both
// resolved, and equivalent bound contexts. When not equivalent,
// aOrdersFirst tells whether a orders before b. A pair already under
// comparison counts as equivalent.
bool AreContextsEquivalent(const CContext *a, bool *aOrdersFirst,
                           const CContext *b, CVisitedContextPairs &visited);

#endif
