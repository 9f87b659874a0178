// ComBaseTest.cpp: reference counts, QueryInterface and failure injection.
#include <objbase.h>

#include "platform/src/com/ComObject.h"
#include "platform/src/common/FailureInjection.h"
#include "platform/testing.h"

#include <gtest/gtest.h>

namespace {

// {11111111-2222-3333-4444-555555555555}
constexpr IID IID_ITestThing = {
    0x11111111,
    0x2222,
    0x3333,
    {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55}};
// Differs from IID_ITestThing in the last byte alone (0x56 against 0x55), so a comparison that
// stops short of all 16 bytes would take the two for equal.
constexpr IID IID_IOther = {0x11111111,
                            0x2222,
                            0x3333,
                            {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x56}};

class ITestThing : public IUnknown {
public:
  virtual int Value() = 0;
};

// Counts destructor runs; being global, it is set back to zero by the test that reads it.
int g_destroyed = 0;

class TestThing : public platform::com::ComObject<ITestThing> {
public:
  // IUnknown is not listed, yet QueryInterface must answer it too.
  TestThing() : ComObject({IID_ITestThing}) {}
  ~TestThing() override { ++g_destroyed; }
  int Value() override { return 7; }
};

} // namespace

TEST(ComBase, CountsAndIdentity) {
  g_destroyed = 0;
  auto *thing = new TestThing;
  // A new object already holds one reference, hence 2 here. The two successful queries below raise
  // it to 4, while the refused ones add nothing, so the first Release returns 3.
  EXPECT_EQ(thing->AddRef(), 2u);
  void *unknown = nullptr, *same = nullptr, *other = nullptr;
  ASSERT_EQ(thing->QueryInterface(IID_IUnknown, &unknown), S_OK);
  ASSERT_EQ(thing->QueryInterface(IID_ITestThing, &same), S_OK);
  EXPECT_EQ(unknown, same);
  EXPECT_EQ(thing->QueryInterface(IID_IOther, &other), E_NOINTERFACE);
  EXPECT_EQ(other, nullptr);
  EXPECT_EQ(thing->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
  EXPECT_EQ(thing->Release(), 3u);
  EXPECT_EQ(thing->Release(), 2u);
  EXPECT_EQ(thing->Release(), 1u);
  EXPECT_EQ(g_destroyed, 0);
  // The last reference destroys the object; thing dangles from here on.
  EXPECT_EQ(thing->Release(), 0u);
  EXPECT_EQ(g_destroyed, 1);
}

TEST(ComBase, GuidEquality) {
  EXPECT_TRUE(IsEqualGUID(IID_ITestThing, IID_ITestThing));
  EXPECT_FALSE(IsEqualGUID(IID_ITestThing, IID_IOther));
  EXPECT_EQ(sizeof(GUID), 16u);
}

TEST(FailureInjection, NextCallFailsAfterSuccesses) {
  using platform::detail::ConsumeInjectedFailure;
  HRESULT code = S_OK;
  EXPECT_FALSE(ConsumeInjectedFailure("Thing", &code));
  // Two "Thing" calls pass before the third fails; the "Other" call in between does not use up
  // either of them.
  platform::testing::FailNextCall("Thing", E_OUTOFMEMORY, 2);
  EXPECT_TRUE(platform::testing::HasPendingFailure("Thing"));
  EXPECT_FALSE(ConsumeInjectedFailure("Thing", &code));
  EXPECT_FALSE(ConsumeInjectedFailure("Other", &code));
  EXPECT_FALSE(ConsumeInjectedFailure("Thing", &code));
  EXPECT_TRUE(ConsumeInjectedFailure("Thing", &code));
  EXPECT_EQ(code, E_OUTOFMEMORY);
  // An injected failure is spent once it has been reported.
  EXPECT_FALSE(ConsumeInjectedFailure("Thing", &code));
  platform::testing::FailNextCall("Thing", E_FAIL);
  platform::testing::ClearInjectedFailures();
  EXPECT_FALSE(ConsumeInjectedFailure("Thing", &code));
}
