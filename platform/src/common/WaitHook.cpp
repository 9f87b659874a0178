// WaitHook.cpp: the one registered wait hook and its thread.
#include "platform/waithook.h"

#include <atomic>
#include <mutex>
#include <thread>
#include <utility>

namespace {

// Keeps one process-wide hook that a waiting thread can call to learn whether the program is
// ending. SetWaitHook binds the hook to the calling thread, and CallWaitHook runs it on that
// thread alone. A true answer is also kept in an atomic flag, which IsProgramEnding reads on
// threads that may not run the hook.
struct SRegisteredWaitHook {
  std::mutex Mutex;
  const void *Owner = nullptr;
  std::thread::id Thread;
  std::function<bool()> Hook;
};

SRegisteredWaitHook &RegisteredWaitHook() {
  static SRegisteredWaitHook registered;
  return registered;
}

thread_local bool t_inWaitHook = false;

// The registered hook answered true.
std::atomic<bool> g_answeredEnding{false};

} // namespace

namespace platform {

void SetWaitHook(const void *owner, std::function<bool()> hook) {
  SRegisteredWaitHook &registered = RegisteredWaitHook();
  const std::lock_guard<std::mutex> lock(registered.Mutex);
  registered.Owner = owner;
  registered.Thread = std::this_thread::get_id();
  registered.Hook = std::move(hook);
  g_answeredEnding = false;
}

// A mismatched owner changes nothing, so an earlier owner that leaves late cannot remove the hook
// that replaced its own.
void RemoveWaitHook(const void *owner) {
  SRegisteredWaitHook &registered = RegisteredWaitHook();
  const std::lock_guard<std::mutex> lock(registered.Mutex);
  if (registered.Owner != owner)
    return;
  registered.Owner = nullptr;
  registered.Hook = nullptr;
  g_answeredEnding = false;
}

bool CallWaitHook() {
  // This test must precede the lock: a hook that itself waits would otherwise lock the
  // non-recursive mutex a second time on its own thread.
  if (t_inWaitHook)
    return false;
  // Called under the lock, so that its owner cannot go meanwhile.
  SRegisteredWaitHook &registered = RegisteredWaitHook();
  const std::lock_guard<std::mutex> lock(registered.Mutex);
  if (!registered.Hook || registered.Thread != std::this_thread::get_id())
    return false;
  t_inWaitHook = true;
  // The destructor clears the mark even if the hook throws.
  struct SLeave {
    ~SLeave() { t_inWaitHook = false; }
  } leave;
  const bool ending = registered.Hook();
  if (ending)
    g_answeredEnding = true;
  return ending;
}

bool IsProgramEnding() { return CallWaitHook() || g_answeredEnding; }

} // namespace platform
