// FailureOrigin.h: the context whose own step stopped the raise of another,
// read from the states the raise left behind.
#ifndef GV_FRAMEWORK_FAILUREORIGIN_H
#define GV_FRAMEWORK_FAILUREORIGIN_H

class CContext;

// The context whose own step stopped the last raise of this one: below
// ORVCS_COMPILED, the origin of its first binding short of the state it
// requires (a compile raises its bindings in index order), else the context
// itself; at ORVCS_COMPILED, the origin of the first member of its
// dependency closure, in the order the dependency step compiles them, that
// is not resolved or that automatic compilation left uncompiled, else the
// context itself; from ORVCS_DEPENDENCIES_COMPILED on (a failed
// registration), the context itself. It reads states and changes nothing,
// so it names the origin while nothing has raised or lowered the contexts
// on the way since. Null for null.
const CContext *FindFailureOrigin(const CContext *context);

#endif
