// waithook.h: what a thread does while it waits long on another process
// (the image decoder, the HLSL compile server): it calls the hook that the
// program's loop registered for it now and then, which tells whether the
// user asked the program to end, so that the waiter gives up the work that
// remains.
#ifndef GV_PLATFORM_WAITHOOK_H
#define GV_PLATFORM_WAITHOOK_H

#include <functional>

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

} // namespace platform

#endif
