// waithook.h: what a thread does while it waits long on another process
// (the image decoder, the HLSL compile server): it calls the hook that the
// program's loop registered for it now and then, which tells whether the
// user asked the program to end, so that the waiter gives up the work that
// remains.
#ifndef GV_PLATFORM_WAITHOOK_H
#define GV_PLATFORM_WAITHOOK_H

#include <chrono>
#include <functional>
#include <future>

namespace platform {

// Registers the hook for the calling thread under the owner, in place of
// the one registered before. The hook answers true when the program is to
// end; it must not change the program's objects (it is called in the
// middle of their work) nor register or remove hooks.
void SetWaitHook(const void *owner, std::function<bool()> hook);

// Removes the hook when the owner registered it; from any thread.
void RemoveWaitHook(const void *owner);

// Calls the hook when one is registered for the calling thread (not from
// within itself): true when the program is to end.
bool CallWaitHook();

// On the thread of the registered hook, CallWaitHook; on another thread
// (a worker that compiles for it), true once the hook answered true, until
// it is replaced or removed. For waits that work for the hook's thread.
bool IsProgramEnding();

// The words of a compilation given up because the program is ending, in its
// error messages: the logger counts the warnings that carry them instead of
// writing each (foundation/FirstLoggedError.h).
inline constexpr char kCompilationLeftAtTheEnd[] =
    "the shader was not compiled: the program is ending";
// The same for an image file whose decoding was given up.
inline constexpr char kDecodingLeftAtTheEnd[] =
    "was not decoded: the program is ending";

// How often a waiter asks the hook.
constexpr std::chrono::milliseconds kWaitHookInterval{20};

// Waits until `future` is ready, asking the hook every interval, so that
// the work it waits for on other threads learns that the program is ending
// (IsProgramEnding) and gives up.
template <class T> void WaitAskingWaitHook(const std::future<T> &future) {
  while (future.wait_for(kWaitHookInterval) != std::future_status::ready)
    CallWaitHook();
}

} // namespace platform

#endif
