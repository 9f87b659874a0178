// ExecutorTreeTest.h: the fixture of the checks on the default engine tree
// that run once on the recording executor (parameter false), where every
// draw is recorded and validated, and once on the GL executor (true),
// where the programs are translated, linked and drawn.
#ifndef GV_TESTS_DATA_SUPPORT_EXECUTORTREETEST_H
#define GV_TESTS_DATA_SUPPORT_EXECUTORTREETEST_H

#include "tests/library/support/DefaultTree.h"

#include "platform/testing.h"

#include <gtest/gtest.h>

#include <string>

namespace datatest {

class ExecutorTreeTest : public librarytest::DefaultTreeTest,
                         public ::testing::WithParamInterface<bool> {
protected:
  void SetUp() override {
    DefaultTreeTest::SetUp();
    if (GetParam())
      platform::testing::SelectD3DExecutor(platform::testing::D3DExecutor::Gl);
  }
  void TearDown() override {
    platform::testing::SelectD3DExecutor(
        platform::testing::D3DExecutor::Recording);
    DefaultTreeTest::TearDown();
  }
};

// The instance names "Gl" and "Recording".
inline std::string ExecutorName(const ::testing::TestParamInfo<bool> &info) {
  return info.param ? "Gl" : "Recording";
}

} // namespace datatest

#endif
