// Win32BaseTest.cpp: base types, message boxes and the performance counter.
#include <windows.h>

#include "platform/testing.h"

#include <gtest/gtest.h>

#include <ctime>

// Pins down the basics that code on the Win32 layer builds on: type widths, HRESULT values,
// recorded message boxes and the performance counter. The message-box record and the choice of
// clock outlive a single test, so the tests that change them put them back before they end.
TEST(Win32Base, TypeSizes) {
  // LONG must stay at 4 bytes even where the compiler's own long has 8, as under LP64.
  EXPECT_EQ(sizeof(LONG), 4u);
  EXPECT_EQ(sizeof(DWORD), 4u);
  EXPECT_EQ(sizeof(UINT), 4u);
  EXPECT_EQ(sizeof(BOOL), 4u);
  EXPECT_EQ(sizeof(HRESULT), 4u);
  EXPECT_EQ(sizeof(LARGE_INTEGER), 8u);
  EXPECT_EQ(sizeof(WPARAM), sizeof(void *));
  EXPECT_EQ(sizeof(LPARAM), sizeof(void *));
  EXPECT_EQ(sizeof(LRESULT), sizeof(void *));
}

TEST(Win32Base, ErrorCodes) {
  // Failing codes are negative as HRESULT, so values are compared as unsigned. ERROR_NOT_SUPPORTED
  // is 50, or 0x32, which gives 0x80070032. S_FALSE is nonzero yet counts as success.
  struct Case {
    HRESULT hr;
    std::uint32_t value;
    bool failed;
  } cases[] = {
      {S_OK, 0x0u, false},
      {S_FALSE, 0x1u, false},
      {E_FAIL, 0x80004005u, true},
      {E_INVALIDARG, 0x80070057u, true},
      {E_OUTOFMEMORY, 0x8007000Eu, true},
      {E_NOINTERFACE, 0x80004002u, true},
      {E_POINTER, 0x80004003u, true},
      {E_NOTIMPL, 0x80004001u, true},
      {HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED), 0x80070032u, true},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(static_cast<std::uint32_t>(c.hr), c.value);
    EXPECT_EQ(FAILED(c.hr), c.failed);
    EXPECT_EQ(SUCCEEDED(c.hr), !c.failed);
  }
}

TEST(Win32Base, MessageBoxReturnsAtOnceAndIsRecorded) {
  // Boxes recorded earlier would break the count of one below.
  platform::testing::ClearMessageBoxes();
  testing::internal::CaptureStderr();
  EXPECT_EQ(MessageBoxA(nullptr, "Something broke.", "Error", MB_OK), IDOK);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Error"), std::string::npos);
  EXPECT_NE(err.find("Something broke."), std::string::npos);
  auto boxes = platform::testing::RecordedMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "Error");
  EXPECT_EQ(boxes[0].text, "Something broke.");
  platform::testing::ClearMessageBoxes();
  EXPECT_TRUE(platform::testing::RecordedMessageBoxes().empty());
}

TEST(Win32Base, RealCounterIncreases) {
  LARGE_INTEGER f{}, a{}, b{};
  ASSERT_TRUE(QueryPerformanceFrequency(&f));
  // One tick is a nanosecond, so the 1,000,000 ns pause below must move the counter.
  EXPECT_EQ(f.QuadPart, 1000000000);
  ASSERT_TRUE(QueryPerformanceCounter(&a));
  timespec pause{0, 1000000};
  nanosleep(&pause, nullptr);
  ASSERT_TRUE(QueryPerformanceCounter(&b));
  EXPECT_GT(b.QuadPart, a.QuadPart);
}

TEST(Win32Base, ManualClock) {
  platform::testing::UseManualClock();
  LARGE_INTEGER c{}, f{};
  // Setting replaces the counter and advancing adds to it: 100 + 50 = 150.
  platform::testing::SetManualCounter(100);
  platform::testing::AdvanceManualCounter(50);
  platform::testing::SetManualFrequency(1000);
  QueryPerformanceCounter(&c);
  QueryPerformanceFrequency(&f);
  EXPECT_EQ(c.QuadPart, 150);
  EXPECT_EQ(f.QuadPart, 1000);
  // Without this, later tests would still read the manual clock.
  platform::testing::UseRealClock();
  QueryPerformanceFrequency(&f);
  EXPECT_EQ(f.QuadPart, 1000000000);
}
