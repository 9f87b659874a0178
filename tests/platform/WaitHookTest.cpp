// WaitHookTest.cpp: the wait hook is called on the thread that registered
// it, never from within itself, and only its owner removes it.
#include "platform/waithook.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

TEST(WaitHooks, TheRegisteringThreadCallsItsOwnersHook) {
  EXPECT_FALSE(platform::CallWaitHook());
  int calls = 0, nested = 0;
  const int owner = 0, other = 0;
  platform::SetWaitHook(&owner, [&] {
    ++calls;
    nested += platform::CallWaitHook() ? 10 : 1; // not from within itself
    return true;
  });
  EXPECT_TRUE(platform::CallWaitHook());
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(nested, 1);
  std::thread([] { EXPECT_FALSE(platform::CallWaitHook()); }).join();
  EXPECT_EQ(calls, 1);
  platform::RemoveWaitHook(&other);
  EXPECT_TRUE(platform::CallWaitHook());
  // A later registration replaces it; its owner's removal leaves none.
  platform::SetWaitHook(&other, [] { return false; });
  platform::RemoveWaitHook(&owner);
  EXPECT_FALSE(platform::CallWaitHook());
  EXPECT_EQ(calls, 2);
  platform::RemoveWaitHook(&other);
  EXPECT_FALSE(platform::CallWaitHook());
}

} // namespace
