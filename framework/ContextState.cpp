// ContextState.cpp: the names of the context states.
#include "framework/ContextState.h"

#include <iterator>

namespace {

// Maps a context state to its name by using the value as an index, so the names must stand in the
// order of the enumerators.
constexpr const char *kStateNames[] = {
    "ORVCS_CREATED",               // ORVCS_CREATED
    "ORVCS_COMPONENT_SET",         // ORVCS_COMPONENT_SET
    "ORVCS_DEFINED",               // ORVCS_DEFINED
    "ORVCS_RESOLUTION_STARTED",    // ORVCS_RESOLUTION_STARTED
    "ORVCS_RESOLVED",              // ORVCS_RESOLVED
    "ORVCS_COMPILATION_STARTED",   // ORVCS_COMPILATION_STARTED
    "ORVCS_COMPILED",              // ORVCS_COMPILED
    "ORVCS_DEPENDENCIES_COMPILED", // ORVCS_DEPENDENCIES_COMPILED
    "ORVCS_REGISTERED",            // ORVCS_REGISTERED
};
// Catches a missing or extra name, but not two names swapped.
static_assert(std::size(kStateNames) == ORVCS_REGISTERED + 1,
              "one name per context state");

} // namespace

std::string GetContextStateName(int state) {
  // 0x106 is cut to 6 and gives "ORVCS_COMPILED"; -1 becomes 255 and gives "<Bad state>".
  const unsigned value = static_cast<unsigned>(state) & 0xFFu;
  return value < std::size(kStateNames) ? kStateNames[value] : "<Bad state>";
}
