// ContextState.h: the states through which a context is raised and lowered,
// and their names in messages.
#ifndef GV_FRAMEWORK_CONTEXTSTATE_H
#define GV_FRAMEWORK_CONTEXTSTATE_H

#include <string>

// A context goes up through these states one by one and comes down the same
// way; the two "started" states are transient and mark a resolution or a
// compilation in progress.
enum ORV_CONTEXT_STATE {
  ORVCS_CREATED = 0,
  ORVCS_COMPONENT_SET = 1,
  ORVCS_DEFINED = 2,
  ORVCS_RESOLUTION_STARTED = 3,
  ORVCS_RESOLVED = 4,
  ORVCS_COMPILATION_STARTED = 5,
  ORVCS_COMPILED = 6,
  ORVCS_DEPENDENCIES_COMPILED = 7,
  ORVCS_REGISTERED = 8
};

// The enumerator's name ("ORVCS_COMPILED"); only the low 8 bits of the value
// count, and a value outside 0 to 8 gives "<Bad state>".
std::string GetContextStateName(int state);

#endif
