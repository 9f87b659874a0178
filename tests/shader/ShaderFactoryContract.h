// ShaderFactoryContract.h: what every back end's shader factory keeps, as a
// typed test suite over a description of the back end. Include it in
// exactly one source of a test binary and instantiate the suite there:
//   INSTANTIATE_TYPED_TEST_SUITE_P(MyBackEnd, ShaderFactoryContract,
//                                  SMyBackEndShaderFactory);
// where the description names the classes and the helpers:
//   struct SMyBackEndShaderFactory {
//     using Device = ...;   // the back end's device component
//     using Factory = ...;  // its shader factory component
//     using Context = ...;  // the factory's context
//     static std::unique_ptr<Device> MakeDevice(); // named "Device"
//     static Factory *Find(const CParentComponent &parent);
//     static constexpr const char *kClassName = ...; // the archive key
//   };
#ifndef GV_TESTS_SHADER_SHADERFACTORYCONTRACT_H
#define GV_TESTS_SHADER_SHADERFACTORYCONTRACT_H

#include "shader/ShadingLanguage.h"

#include "framework/PlainParentComponent.h"

#include "tests/render/ArchiveRoundTrip.h"
#include "tests/shader/fakes/ShaderDeviceDoubles.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

template <class B> class ShaderFactoryContract : public ::testing::Test {
protected:
  using Device = typename B::Device;
  using Factory = typename B::Factory;
  using Context = typename B::Context;

  // The factory's one child is the language "HLSL".
  static void ExpectTheLanguageChild(const Factory &factory) {
    ASSERT_EQ(factory.GetChildren().size(), 1u);
    EXPECT_EQ(factory.GetChildren()[0].Name, "HLSL");
    EXPECT_NE(dynamic_cast<CHighLevelShadingLanguage *>(
                  factory.GetChildren()[0].Child),
              nullptr);
  }
};

TYPED_TEST_SUITE_P(ShaderFactoryContract);

// A named device has the factory "ShaderFactory" with the language child
// and no directory, whose context is the back end's; the archive's device
// (made by the load constructor) has none.
TYPED_TEST_P(ShaderFactoryContract,
             TheNamedDeviceHasAFactoryWithTheLanguageChild) {
  using Context = typename TypeParam::Context;
  const std::unique_ptr<typename TypeParam::Device> device =
      TypeParam::MakeDevice();
  typename TypeParam::Factory *factory = TypeParam::Find(*device);
  ASSERT_NE(factory, nullptr);
  EXPECT_EQ(factory->GetName(), "ShaderFactory");
  EXPECT_TRUE(factory->ShaderDirectory.empty());
  this->ExpectTheLanguageChild(*factory);
  std::unique_ptr<CContext> context(factory->CreateContext());
  EXPECT_NE(dynamic_cast<Context *>(context.get()), nullptr);
  const typename TypeParam::Device loaded;
  EXPECT_EQ(TypeParam::Find(loaded), nullptr);
}

// The load constructor names the factory after its class, without
// children; the archive key is the class name.
TYPED_TEST_P(ShaderFactoryContract, TheLoadConstructorHasNoChildren) {
  using Factory = typename TypeParam::Factory;
  const Factory factory;
  EXPECT_EQ("C" + factory.GetName(), TypeParam::kClassName);
  EXPECT_TRUE(factory.GetChildren().empty());
  EXPECT_TRUE(factory.ShaderDirectory.empty());
  EXPECT_STREQ(boost::serialization::guid<Factory>(), TypeParam::kClassName);
}

// The factory alone and through its device: the base part with the
// language, then the directory.
TYPED_TEST_P(ShaderFactoryContract, ArchivesKeepTheDirectoryAndTheLanguage) {
  using Factory = typename TypeParam::Factory;
  Factory factory("ShaderFactory");
  factory.ShaderDirectory = "CreatedShaders/Stage";
  EXPECT_TRUE(archivetest::InOrder(
      archivetest::WriteXml(&factory),
      {"<BaseType", "HLSL", "</BaseType>", "<ShaderDirectory",
       "<Path>CreatedShaders/Stage</Path>", "</ShaderDirectory>"}));
  for (const std::unique_ptr<CComponent> &copy :
       archivetest::ReadXmlAndBinary(factory)) {
    auto *read = dynamic_cast<Factory *>(copy.get());
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetName(), "ShaderFactory");
    EXPECT_EQ(read->ShaderDirectory, factory.ShaderDirectory);
    this->ExpectTheLanguageChild(*read);
  }
  const std::unique_ptr<typename TypeParam::Device> device =
      TypeParam::MakeDevice();
  TypeParam::Find(*device)->ShaderDirectory = "Dumps";
  EXPECT_TRUE(archivetest::InOrder(
      archivetest::WriteXml(TypeParam::Find(*device)),
      {"<BaseType", "HLSL", "</BaseType>", "<ShaderDirectory",
       "<Path>Dumps</Path>", "</ShaderDirectory>"}));
  for (const std::unique_ptr<CComponent> &copy :
       archivetest::ReadXmlAndBinary(*device)) {
    auto *read = dynamic_cast<typename TypeParam::Device *>(copy.get());
    ASSERT_NE(read, nullptr);
    Factory *readFactory = TypeParam::Find(*read);
    ASSERT_NE(readFactory, nullptr);
    EXPECT_EQ(readFactory->ShaderDirectory, "Dumps");
    this->ExpectTheLanguageChild(*readFactory);
  }
}

// Absent, a shader factory of another class, or one of this class under
// another name gives null; the child "ShaderFactory" of this class is found.
TYPED_TEST_P(ShaderFactoryContract, FindNeedsAChildOfThisClass) {
  using Factory = typename TypeParam::Factory;
  CPlainParentComponent parent("Parent");
  EXPECT_EQ(TypeParam::Find(parent), nullptr);
  parent.AddChild(
      std::make_unique<shaderdoubles::CTestShaderFactory>("ShaderFactory"));
  EXPECT_EQ(TypeParam::Find(parent), nullptr);
  parent.AddChild(std::make_unique<Factory>("OtherName"));
  EXPECT_EQ(TypeParam::Find(parent), nullptr);
  parent.AddChild(std::make_unique<Factory>("ShaderFactory"));
  EXPECT_NE(TypeParam::Find(parent), nullptr);
}

TYPED_TEST_P(ShaderFactoryContract,
             TheContextDoesNotCompileWithoutItsComponent) {
  typename TypeParam::Context context;
  EXPECT_FALSE(context.DoCompile());
}

REGISTER_TYPED_TEST_SUITE_P(ShaderFactoryContract,
                            TheNamedDeviceHasAFactoryWithTheLanguageChild,
                            TheLoadConstructorHasNoChildren,
                            ArchivesKeepTheDirectoryAndTheLanguage,
                            FindNeedsAChildOfThisClass,
                            TheContextDoesNotCompileWithoutItsComponent);

#endif
