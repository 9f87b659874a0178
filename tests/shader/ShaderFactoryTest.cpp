// ShaderFactoryTest.cpp: the shading-language component, the shared part
// of the shader factories (child, bindings, archive layout, compile), and
// the dump of generated programs.
#include "shader/ShaderFactory.h"
#include "shader/ShadingLanguage.h"

#include "render/Factory.h"

#include "framework/PlainParentComponent.h"
#include "framework/Root.h"
#include "framework/UpdateManager.h"

#include "tests/render/ArchiveRoundTrip.h"
#include "tests/render/BindingRows.h"
#include "tests/shader/fakes/PipelineDoubles.h"
#include "tests/shader/fakes/ShaderDeviceDoubles.h"
#include "tests/support/ContextTree.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

using shaderdoubles::ChildNames;
using shaderdoubles::ContextOf;
using shaderdoubles::CTestShaderFactory;

TEST(ShadingLanguages, HLSLIsATagThatLoadsUnderItsStoredName) {
  // Built without a name, the language already calls itself "HLSL".
  const CHighLevelShadingLanguage language;
  EXPECT_EQ(language.GetName(), "HLSL");
  EXPECT_TRUE(archivetest::InOrder(
      archivetest::WriteXml(&language),
      {"<BaseType", "<BaseType", "<BaseType", "<Name", "HLSL", "<ChildCount"}));
  // A second name shows that loading restores the stored one: "HLSL" alone would also match if the
  // reader kept the constructor's default.
  const CHighLevelShadingLanguage other("Other");
  for (const CHighLevelShadingLanguage *written : {&language, &other})
    for (const auto &read : archivetest::ReadXmlAndBinary(*written)) {
      ASSERT_TRUE(dynamic_cast<CHighLevelShadingLanguage *>(read.get()));
      EXPECT_EQ(read->GetName(), written->GetName());
      std::unique_ptr<CContext> context(read->CreateContext());
      // Comparing typeid demands exactly this context class, where a dynamic_cast would also
      // accept one derived from it. The created context belongs to the caller, hence the
      // unique_ptr.
      EXPECT_EQ(typeid(*context), typeid(CHighLevelShadingLanguageContext));
    }
}

TEST(ShaderFactories, NamedFactoryHoldsOnlyItsLanguageAndBindsItAfterParent) {
  const CTestShaderFactory factory("ShaderFactory");
  EXPECT_EQ(ChildNames(factory), std::vector<std::string>{"HLSL"});
  EXPECT_TRUE(
      dynamic_cast<CHighLevelShadingLanguage *>(FindChild(&factory, "HLSL")));
  EXPECT_TRUE(factory.ShaderDirectory.empty());
  // Built without a name, the factory starts with no children, so a language found after a load
  // has to come from the archive.
  const CTestShaderFactory loading;
  EXPECT_EQ(loading.GetName(), "TestShaderFactory");
  EXPECT_TRUE(loading.GetChildren().empty());

  // The addresses are compared, not the rows: the test factory must share the one static table
  // rather than have an equal copy.
  EXPECT_EQ(&factory.GetBindingTable(),
            &CShaderFactory::GetStaticBindingTable());
  // The parent's row comes first and asks only for the resolved state, while the language must be
  // compiled before the factory can compile.
  ExpectRows(factory.GetBindingTable(),
             {{"Parent", false, ORVCS_RESOLVED, "class CDeviceContext"},
              {"HLSL", false, ORVCS_COMPILED,
               "class CHighLevelShadingLanguageContext"}});
}

TEST(ShaderFactories, ArchivesHoldTheFactoryPartThenTheDirectory) {
  CTestShaderFactory factory("ShaderFactory");
  factory.ShaderDirectory = "CreatedShaders/Stage";
  const std::string xml = archivetest::WriteXml(&factory);
  // The factory, parent and component parts, each once: the shared shader
  // factory class adds no part of its own.
  EXPECT_TRUE(archivetest::InOrder(
      xml, {"<BaseType", "<BaseType", "<BaseType", "<Name", "ShaderFactory",
            "<ChildCount", "HLSL", "</BaseType>", "</BaseType>", "</BaseType>",
            "<ShaderDirectory", "<Path>CreatedShaders/Stage</Path>",
            "</ShaderDirectory>"}));
  // Cutting at the first name keeps only the factory's own nested parts. The language child writes
  // base parts too, but after this point, and they would spoil the count.
  const std::string head = xml.substr(0, xml.find("<Name"));
  std::size_t parts = 0;
  // The search goes on one character past each match, or it would find the same part forever.
  // Closing tags don't count, since their slash keeps them from matching "<BaseType".
  for (std::size_t at = head.find("<BaseType"); at != std::string::npos;
       at = head.find("<BaseType", at + 1))
    ++parts;
  EXPECT_EQ(parts, 3u) << xml;

  for (const auto &read : archivetest::ReadXmlAndBinary(factory)) {
    auto *loaded = dynamic_cast<CTestShaderFactory *>(read.get());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->GetName(), "ShaderFactory");
    EXPECT_EQ(loaded->ShaderDirectory, factory.ShaderDirectory);
    EXPECT_EQ(ChildNames(*loaded), std::vector<std::string>{"HLSL"});
    EXPECT_TRUE(
        dynamic_cast<CHighLevelShadingLanguage *>(FindChild(loaded, "HLSL")));
  }
}

// A test device under a root, whose shader factory compiles once its
// language has.
class ShaderFactoryContextTest : public ::testing::Test {
protected:
  // The update scope ends when SetUp returns, so the device is added within it and each test body
  // starts after it has closed.
  void SetUp() override {
    CUpdateScope scope;
    device = shaderdoubles::AddTestDevice(root);
    factory =
        static_cast<CTestShaderFactory *>(FindChild(device, "ShaderFactory"));
  }

  CRoot root{"Root"};
  // Both pointers only look into the tree under the root, and the fixture never deletes them.
  // Googletest builds a new fixture for each test, so changes to the children don't carry over.
  shaderdoubles::CTestDevice *device = nullptr;
  CTestShaderFactory *factory = nullptr;
};

TEST_F(ShaderFactoryContextTest, CompilesAfterItsLanguage) {
  CContext *context = ContextOf(factory);
  ASSERT_TRUE(
      dynamic_cast<shaderdoubles::CTestShaderFactoryContext *>(context));
  // An empty text means that the compile succeeded.
  EXPECT_EQ(testsupport::CompileFailure(context), "");
  // States are ordered, so the language may be at the compiled state or beyond it.
  EXPECT_GE(ContextOf(FindChild(factory, "HLSL"))->GetState(), ORVCS_COMPILED);
  EXPECT_EQ(
      CShaderFactory::GetStaticBindingTable().HLSL.GetBoundComponent(context),
      FindChild(factory, "HLSL"));
}

TEST_F(ShaderFactoryContextTest, DoesNotCompileWithoutAnHLSLLanguage) {
  // The order matters: the first pass removes the real language, and the second puts a plain
  // component of the same name in the vacant place. The name alone must not satisfy the binding.
  for (const bool replace : {false, true}) {
    {
      // The inner block closes the update scope before the compile is tried.
      CUpdateScope scope;
      // On removal, the temporary unique_ptr takes the child, which is detached from its parent
      // first and destroyed at the end of the statement.
      if (replace)
        factory->AddChild(std::make_unique<CPlainParentComponent>("HLSL"));
      else
        std::unique_ptr<CComponent>(FindChild(factory, "HLSL"))->Detach();
    }
    const std::string failure = testsupport::CompileFailure(ContextOf(factory));
    EXPECT_NE(failure.find("HLSL"), std::string::npos) << failure;
    EXPECT_LT(ContextOf(factory)->GetState(), ORVCS_COMPILED);
  }
}

// The dump in a temporary working directory, with the log captured.
class ShaderDumpTest : public testsupport::LogCaptureTest {
protected:
  // Binary mode leaves line ends as they are on disk. A file that can't be opened reads as an
  // empty string, just like an empty file.
  static std::string Read(const boost::filesystem::path &path) {
    std::ifstream file(path.string(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
  }
};

TEST_F(ShaderDumpTest, NoDirectoryWritesNothingAndKeepsTheCounter) {
  std::uint32_t counter = 5;
  EXPECT_TRUE(DumpGeneratedShader("", "vs_5_0", "text", counter).empty());
  EXPECT_EQ(counter, 5u);
  // Only the log file is there.
  EXPECT_EQ(std::distance(boost::filesystem::directory_iterator("."),
                          boost::filesystem::directory_iterator()),
            1);
  EXPECT_TRUE(Log().Messages().empty());
}

TEST_F(ShaderDumpTest, DumpsAreNumberedFromTheCounterInACreatedDirectory) {
  const boost::filesystem::path directory = "Created/Nested";
  std::uint32_t counter = 0;
  boost::filesystem::path last;
  for (int i = 0; i < 8; ++i)
    last = DumpGeneratedShader(directory, "vs_5_0",
                               "float4 Main()\n{" + std::to_string(i) + "}",
                               counter);
  // Each dump uses the counter's value and then raises it: the eighth is numbered 0007 and leaves
  // 8 for the next.
  EXPECT_EQ(counter, 8u);
  EXPECT_EQ(last, directory / "vs_5_0_0007.fx");
  EXPECT_EQ(Read(last), "float4 Main()\n{7}");
  // The first file still has its own text, so later dumps did not overwrite it.
  EXPECT_EQ(Read(directory / "vs_5_0_0000.fx"), "float4 Main()\n{0}");
  // Another profile goes on with the same counter.
  EXPECT_EQ(DumpGeneratedShader(directory, "ps_4_0", "", counter),
            directory / "ps_4_0_0008.fx");
  // An empty program still makes a file. Reading it could not tell it from a missing one, so its
  // existence is checked.
  EXPECT_TRUE(boost::filesystem::is_regular_file(directory / "ps_4_0_0008.fx"));
  EXPECT_TRUE(Log().Messages().empty());
}

TEST_F(ShaderDumpTest, ADirectoryThatCannotBeMadeIsAWarningAndNoFile) {
  // A regular file takes the name of the parent directory, so "Blocker/Shaders" cannot be created.
  // The temporary stream closes the file at the end of the statement.
  std::ofstream("Blocker") << "a file";
  std::uint32_t counter = 3;
  boost::filesystem::path written;
  EXPECT_NO_THROW(written = DumpGeneratedShader("Blocker/Shaders", "gs_5_0",
                                                "text", counter));
  EXPECT_TRUE(written.empty());
  // The failed dump uses up its number: 3 becomes 4 although nothing was written.
  EXPECT_EQ(counter, 4u);
  const std::vector<std::string> messages = Log().Messages();
  // This must stop the test on failure, because the lines below index the first two messages.
  ASSERT_GE(messages.size(), 2u);
  EXPECT_EQ(messages[0],
            "* Warning: Failed to create a shader. The shader directory "
            "\"Blocker/Shaders\" could not be created. The exception is:");
  EXPECT_NE(messages[1].find("Blocker/Shaders"), std::string::npos)
      << messages[1];
}

TEST_F(ShaderDumpTest, AFileThatCannotBeOpenedIsSkippedSilently) {
  // A directory with the very name of the first dump, number 0000, makes opening that file fail.
  boost::filesystem::create_directories("Shaders/ps_5_0_0000.fx");
  std::uint32_t counter = 0;
  EXPECT_TRUE(
      DumpGeneratedShader("Shaders", "ps_5_0", "text", counter).empty());
  // The number is used up here too, so the next dump moves on to 0001 instead of meeting the same
  // obstacle again.
  EXPECT_EQ(counter, 1u);
  EXPECT_TRUE(Log().Messages().empty());
  EXPECT_EQ(DumpGeneratedShader("Shaders", "ps_5_0", "text", counter),
            boost::filesystem::path("Shaders") / "ps_5_0_0001.fx");
}

} // namespace
