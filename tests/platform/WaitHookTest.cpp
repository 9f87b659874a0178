// WaitHookTest.cpp: the wait hook is called on the thread that registered
// it, never from within itself, and only its owner removes it.
#include "platform/waithook.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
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

// Other threads hear the hook's answer once it was given, until the hook
// goes; a wait for a future asks the hook meanwhile.
TEST(WaitHooks, OtherThreadsHearTheAnswerUntilTheHookGoes) {
  const int owner = 0;
  bool ending = false;
  platform::SetWaitHook(&owner, [&] { return ending; });
  const auto elsewhere = [] {
    return std::async(std::launch::async,
                      [] { return platform::IsProgramEnding(); })
        .get();
  };
  EXPECT_FALSE(platform::IsProgramEnding());
  EXPECT_FALSE(elsewhere());
  ending = true;
  EXPECT_FALSE(elsewhere()); // not asked yet
  std::promise<void> done;
  std::future<void> waited = done.get_future();
  std::thread worker([&done] {
    while (!platform::IsProgramEnding())
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    done.set_value();
  });
  platform::WaitAskingWaitHook(waited);
  worker.join();
  EXPECT_TRUE(elsewhere());
  platform::RemoveWaitHook(&owner);
  EXPECT_FALSE(elsewhere());
}

} // namespace
