// ShaderFactoryD3D11Test.cpp: the Direct3D 11 shader factory component, its
// archive layout and lookup, and the compile check of its context.
#include "d3d11/ShaderFactoryD3D11.h"

#include "d3d11/DeviceD3D11.h"

#include "shader/DefaultShaderPipelines.h"
#include "shader/ShadingLanguage.h"

#include "framework/PlainParentComponent.h"
#include "framework/UpdateManager.h"

#include "tests/d3d11/D3D11DeviceFixture.h"
#include "tests/render/ArchiveRoundTrip.h"
#include "tests/render/fakes/FakeDevice.h"
#include "tests/shader/fakes/ShaderDeviceDoubles.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using archivetest::InOrder;

TEST(ShaderFactoryD3D11, TheNamedDeviceHasAFactoryWithTheLanguageChild) {
  CDeviceD3D11 device("Device", DXGI_SAMPLE_DESC{1, 0});
  CShaderFactoryD3D11 *factory = FindShaderFactoryD3D11(device);
  ASSERT_NE(factory, nullptr);
  EXPECT_EQ(factory->GetName(), "ShaderFactory");
  EXPECT_TRUE(factory->ShaderDirectory.empty());
  ASSERT_EQ(factory->GetChildren().size(), 1u);
  EXPECT_EQ(factory->GetChildren()[0].Name, "HLSL");
  EXPECT_NE(dynamic_cast<CHighLevelShadingLanguage *>(
                factory->GetChildren()[0].Child),
            nullptr);
  std::unique_ptr<CContext> context(factory->CreateContext());
  EXPECT_NE(dynamic_cast<CShaderFactoryContextD3D11 *>(context.get()), nullptr);
  // The archive's device has none.
  const CDeviceD3D11 loaded;
  EXPECT_EQ(FindShaderFactoryD3D11(loaded), nullptr);
}

TEST(ShaderFactoryD3D11, TheLoadConstructorHasNoChildren) {
  const CShaderFactoryD3D11 factory;
  EXPECT_EQ(factory.GetName(), "ShaderFactoryD3D11");
  EXPECT_TRUE(factory.GetChildren().empty());
  EXPECT_TRUE(factory.ShaderDirectory.empty());
  EXPECT_STREQ(boost::serialization::guid<CShaderFactoryD3D11>(),
               "CShaderFactoryD3D11");
}

TEST(ShaderFactoryD3D11, ArchivesKeepTheDirectoryAndTheLanguage) {
  CShaderFactoryD3D11 factory("ShaderFactory");
  factory.ShaderDirectory = "CreatedShaders/Stage";
  EXPECT_TRUE(
      InOrder(archivetest::WriteXml(&factory),
              {"<BaseType", "HLSL", "</BaseType>", "<ShaderDirectory",
               "<Path>CreatedShaders/Stage</Path>", "</ShaderDirectory>"}));
  for (const std::unique_ptr<CComponent> &copy :
       archivetest::ReadXmlAndBinary(factory)) {
    auto *read = dynamic_cast<CShaderFactoryD3D11 *>(copy.get());
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetName(), "ShaderFactory");
    EXPECT_EQ(read->ShaderDirectory, factory.ShaderDirectory);
    ASSERT_EQ(read->GetChildren().size(), 1u);
    EXPECT_EQ(read->GetChildren()[0].Name, "HLSL");
  }
  // Through the device, too.
  CDeviceD3D11 device("Device", DXGI_SAMPLE_DESC{1, 0});
  FindShaderFactoryD3D11(device)->ShaderDirectory = "Dumps";
  for (const std::unique_ptr<CComponent> &copy :
       archivetest::ReadXmlAndBinary(device)) {
    auto *read = dynamic_cast<CDeviceD3D11 *>(copy.get());
    ASSERT_NE(read, nullptr);
    CShaderFactoryD3D11 *readFactory = FindShaderFactoryD3D11(*read);
    ASSERT_NE(readFactory, nullptr);
    EXPECT_EQ(readFactory->ShaderDirectory, "Dumps");
  }
}

// Absent, or a shader factory of another class, gives null.
TEST(ShaderFactoryD3D11, FindNeedsAChildOfThisClass) {
  CPlainParentComponent parent("Parent");
  EXPECT_EQ(FindShaderFactoryD3D11(parent), nullptr);
  parent.AddChild(
      std::make_unique<shaderdoubles::CTestShaderFactory>("ShaderFactory"));
  EXPECT_EQ(FindShaderFactoryD3D11(parent), nullptr);
  parent.AddChild(std::make_unique<CShaderFactoryD3D11>("OtherName"));
  EXPECT_EQ(FindShaderFactoryD3D11(parent), nullptr);
  parent.AddChild(std::make_unique<CShaderFactoryD3D11>("ShaderFactory"));
  EXPECT_NE(FindShaderFactoryD3D11(parent), nullptr);
}

TEST(ShaderFactoryContextD3D11, DoesNotCompileWithoutItsComponent) {
  CShaderFactoryContextD3D11 context;
  EXPECT_FALSE(context.DoCompile());
}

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
