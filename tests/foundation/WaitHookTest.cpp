// WaitHookTest.cpp: the wait hook is called on the thread that registered
// it, never from within itself, and only its owner removes it.
#include "foundation/WaitHook.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

TEST(WaitHooks, TheRegisteringThreadCallsItsOwnersHook) {
  EXPECT_FALSE(CallWaitHook());
  int calls = 0, nested = 0;
  const int owner = 0, other = 0;
  SetWaitHook(&owner, [&] {
    ++calls;
    nested += CallWaitHook() ? 10 : 1; // not from within itself
    return true;
  });
  EXPECT_TRUE(CallWaitHook());
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(nested, 1);
  std::thread([] { EXPECT_FALSE(CallWaitHook()); }).join();
  EXPECT_EQ(calls, 1);
  RemoveWaitHook(&other);
  EXPECT_TRUE(CallWaitHook());
  // A later registration replaces it; its owner's removal leaves none.
  SetWaitHook(&other, [] { return false; });
  RemoveWaitHook(&owner);
  EXPECT_FALSE(CallWaitHook());
  EXPECT_EQ(calls, 2);
  RemoveWaitHook(&other);
  EXPECT_FALSE(CallWaitHook());
}

} // namespace
