// FailureInjection.cpp: queued failures of named call kinds.
#include "platform/src/common/FailureInjection.h"

#include "platform/testing.h"

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace {

struct Pending {
  HRESULT code;
  unsigned successesLeft;
};

struct Registry {
  std::mutex mutex;
  // Looked up by the caller's text without making a string of it: the
  // checked calls include per-draw ones such as Map, which must not
  // allocate.
  std::map<std::string, Pending, std::less<>> pending;
};

Registry &GetRegistry() {
  static Registry registry;
  return registry;
}

// Whether any failure is queued: checked calls (draw-time ones among them)
// take no lock while none is.
std::atomic<bool> g_anyPending{false};

} // namespace

namespace platform::detail {

bool ConsumeInjectedFailure(const char *kind, HRESULT *code) {
  if (!g_anyPending.load(std::memory_order_acquire))
    return false;
  Registry &r = GetRegistry();
  std::lock_guard lock(r.mutex);
  auto it = r.pending.find(std::string_view(kind));
  if (it == r.pending.end())
    return false;
  if (it->second.successesLeft > 0) {
    --it->second.successesLeft;
    return false;
  }
  if (code)
    *code = it->second.code;
  r.pending.erase(it);
  g_anyPending = !r.pending.empty();
  return true;
}

} // namespace platform::detail

namespace platform::testing {

void FailNextCall(const std::string &kind, HRESULT code,
                  unsigned afterSuccesses) {
  Registry &r = GetRegistry();
  std::lock_guard lock(r.mutex);
  r.pending[kind] = {code, afterSuccesses};
  g_anyPending = true;
}

void ClearInjectedFailures() {
  Registry &r = GetRegistry();
  std::lock_guard lock(r.mutex);
  r.pending.clear();
  g_anyPending = false;
}

bool HasPendingFailure(const std::string &kind) {
  Registry &r = GetRegistry();
  std::lock_guard lock(r.mutex);
  return r.pending.count(kind) != 0;
}

} // namespace platform::testing
