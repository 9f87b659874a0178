// GlDeviceTest.h: a fixture with a Direct3D 11 device on the GL executor
// (headless), for running library functions.
#ifndef GV_TESTS_DATA_SUPPORT_GLDEVICETEST_H
#define GV_TESTS_DATA_SUPPORT_GLDEVICETEST_H

#include "tests/platform/D3D11TestSupport.h"

#include "platform/testing.h"

#include <gtest/gtest.h>

namespace datatest {

class GlDeviceTest : public d3dtest::D3D11Test {
protected:
  void SetUp() override {
    D3D11Test::SetUp();
    platform::testing::SelectD3DExecutor(platform::testing::D3DExecutor::Gl);
    ASSERT_TRUE(CreateDevice());
    ASSERT_EQ(platform::testing::D3DExecutorInfo(m_device.Get()).kind,
              platform::testing::D3DExecutor::Gl);
  }
  void TearDown() override {
    if (m_device) {
      EXPECT_EQ(platform::testing::D3DExecutorDiagnostics(m_device.Get()),
                std::vector<std::string>{});
    }
    D3D11Test::TearDown();
    platform::testing::SelectD3DExecutor(
        platform::testing::D3DExecutor::Recording);
  }
};

} // namespace datatest

#endif
