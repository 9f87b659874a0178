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
  // A texture readable by shaders and, when made read-write, by compute
  // programs through ReadWrite.
  struct SDeviceTexture {
    d3dtest::Ref<ID3D11Texture2D> Texture;
    d3dtest::Ref<ID3D11ShaderResourceView> View;
    d3dtest::Ref<ID3D11UnorderedAccessView> ReadWrite;
  };

  // A texture of the texels (rows `pitch` bytes apart), or an empty one
  // without texels.
  SDeviceTexture MakeTexture(int width, int height, DXGI_FORMAT format,
                             const void *texels, UINT pitch, bool readWrite) {
    SDeviceTexture t;
    const D3D11_SUBRESOURCE_DATA data{texels, pitch, 0};
    t.Texture = Texture2D(
        d3dtest::TextureDesc(width, height, format,
                             D3D11_BIND_SHADER_RESOURCE |
                                 (readWrite ? D3D11_BIND_UNORDERED_ACCESS : 0)),
        texels ? &data : nullptr);
    EXPECT_EQ(m_device->CreateShaderResourceView(t.Texture.Get(), nullptr,
                                                 t.View.Out()),
              S_OK);
    if (readWrite) {
      EXPECT_EQ(m_device->CreateUnorderedAccessView(t.Texture.Get(), nullptr,
                                                    t.ReadWrite.Out()),
                S_OK);
    }
    return t;
  }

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
