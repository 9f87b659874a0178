// ShaderFactoryD3D11Test.cpp: the shader factory contract kept by the
// Direct3D 11 shader factory, and the compile check of its context.
#include "d3d11/ShaderFactoryD3D11.h"

#include "d3d11/DeviceD3D11.h"

#include "shader/DefaultShaderPipelines.h"

#include "framework/UpdateManager.h"

#include "tests/d3d11/D3D11DeviceFixture.h"
#include "tests/render/fakes/FakeDevice.h"
#include "tests/shader/ShaderFactoryContract.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

namespace {

struct SShaderFactoryD3D11 {
  using Device = CDeviceD3D11;
  using Factory = CShaderFactoryD3D11;
  using Context = CShaderFactoryContextD3D11;
  static std::unique_ptr<Device> MakeDevice() {
    return std::make_unique<Device>("Device", DXGI_SAMPLE_DESC{1, 0});
  }
  static Factory *Find(const CParentComponent &parent) {
    return FindShaderFactoryD3D11(parent);
  }
  static constexpr const char *kClassName = "CShaderFactoryD3D11";
};

} // namespace

INSTANTIATE_TYPED_TEST_SUITE_P(D3D11, ShaderFactoryContract,
                               SShaderFactoryD3D11);

namespace {

using ShaderFactoryContextD3D11Test = d3d11test::D3D11DeviceTest;

// Under the fake back end's device the compile throws the parent check;
// under a Direct3D 11 device it compiles; a context of another component
// does not compile.
TEST_F(ShaderFactoryContextD3D11Test, CompilesOnlyUnderADirect3D11Device) {
  {
    CUpdateScope scope;
    auto fake = std::make_unique<CFakeDevice>(
        "FakeDevice", std::set<std::string>{"ShaderFactory"});
    fake->AddChild(std::make_unique<CShaderFactoryD3D11>("ShaderFactory"));
    fake->AddReferenceString("Window", "/Engine/Window");
    BuildDefaultShaderPipelines(*fake);
    apptest::Add(*m_tree->Engine, std::move(fake));
  }
  CContext *factory = apptest::MakeContextAs<CContext>(
      *m_tree->Root, "/Engine/FakeDevice/ShaderFactory");
  ASSERT_NE(factory, nullptr);
  const std::string causes = d3d11test::CompileFailureOf(factory);
  const std::string expected =
      "Failed to compile the factory context at "
      "/Engine/FakeDevice/ShaderFactory.\nReason: The parent context is not "
      "a class CDeviceContextD3D11.\n";
  ASSERT_GE(causes.size(), expected.size()) << causes;
  EXPECT_EQ(causes.substr(causes.size() - expected.size()), expected);

  AddDevice();
  auto *real = apptest::MakeContextAs<CShaderFactoryContextD3D11>(
      *m_tree->Root, "/Engine/Device/ShaderFactory");
  ASSERT_NE(real, nullptr);
  EXPECT_EQ(d3d11test::CompileFailureOf(real), "");
  EXPECT_GE(real->GetState(), ORVCS_COMPILED);

  // A factory template whose context is the shader factory context.
  {
    CUpdateScope scope;
    m_device->AddChild(
        std::make_unique<CFactoryTemplate<CShaderFactoryContextD3D11>>(
            "Templated"));
  }
  CContext *templated = apptest::MakeContextAs<CContext>(
      *m_tree->Root, "/Engine/Device/Templated");
  ASSERT_NE(templated, nullptr);
  EXPECT_NE(d3d11test::CompileFailureOf(templated), "");
  EXPECT_LT(templated->GetState(), ORVCS_COMPILED);
}

} // namespace
