// ContextState.cpp: the names of the context states.
#include "framework/ContextState.h"

std::string GetContextStateName(int state) {
  static const char *const names[] = {
      "ORVCS_CREATED",   "ORVCS_COMPONENT_SET",
      "ORVCS_DEFINED",   "ORVCS_RESOLUTION_STARTED",
      "ORVCS_RESOLVED",  "ORVCS_COMPILATION_STARTED",
      "ORVCS_COMPILED",  "ORVCS_DEPENDENCIES_COMPILED",
      "ORVCS_REGISTERED"};
  const unsigned value = static_cast<unsigned>(state) & 0xFFu;
  return value < sizeof(names) / sizeof(names[0]) ? names[value]
                                                  : "<Bad state>";
}
