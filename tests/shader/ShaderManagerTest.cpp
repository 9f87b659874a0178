// ShaderManagerTest.cpp: the shader code manager and the shader pack: their
// binding tables, the pack's default references, what binding a pack asks
// of its manager, and both through archives.
#include "shader/ShaderManager.h"
#include "shader/ShaderOutputCollection.h"
#include "shader/ShaderPack.h"

#include "render/ShaderOutput.h"

#include "application/Directory.h"

#include "framework/ContextLookup.h"
#include "framework/PlainParentComponent.h"
#include "framework/Reference.h"
#include "framework/Root.h"
#include "framework/UpdateManager.h"

#include "tests/render/ArchiveRoundTrip.h"
#include "tests/render/BindingRows.h"
#include "tests/shader/ShaderAssignmentFixture.h"
#include "tests/shader/fakes/PipelineDoubles.h"
#include "tests/shader/fakes/ShaderDeviceDoubles.h"
#include "tests/support/ContextTree.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using shaderdoubles::ContextOf;

// Each child by name: a reference's path text, else "".
std::map<std::string, std::string> Children(const CParentComponent &parent) {
  // The map sorts by name, so comparisons against it do not depend on the order in which children
  // were added. A failed cast gives null and marks a child held directly, such as a directory,
  // rather than a path to a component elsewhere.
  std::map<std::string, std::string> children;
  for (const SChildEntry &child : parent.GetChildren()) {
    const auto *reference = dynamic_cast<const CReference *>(child.Child);
    children[child.Name] = reference ? reference->GetPath().ToString() : "";
  }
  return children;
}

// A row holds the binding's name, a flag that is true just where the type text ends in
// "(optional)", the state the bound context has to reach, and the type text. The device and the
// log have to be compiled, the include directories only resolved.
TEST(ShaderManagers, CodeManagerBindsTheDeviceLogAndIncludeDirectories) {
  ExpectRows(CShaderCodeManager::GetStaticBindingTable(),
             {{"Device", false, ORVCS_COMPILED, "class CDeviceContext"},
              {"ShaderLog", true, ORVCS_COMPILED,
               "class CStreamContext<2> (optional)"},
              {"LocalIncludeDirectory", true, ORVCS_RESOLVED,
               "class CDirectoryBaseContext (optional)"},
              {"SystemIncludeDirectory", true, ORVCS_RESOLVED,
               "class CDirectoryBaseContext (optional)"}});
  // Addresses are compared here: the table has to chain to the one static table of the base class,
  // and an equal copy would not do.
  EXPECT_EQ(CShaderCodeManager::GetStaticBindingTable().GetBaseTable(),
            &CShaderManager::GetStaticBindingTable());
  // Asked through an instance, the table has to be that of the instance's own class and not the
  // one of its base.
  const CShaderCodeManager manager("ShaderManager", "HLSL");
  EXPECT_EQ(&manager.GetBindingTable(),
            &CShaderCodeManager::GetStaticBindingTable());

  // The collection is needed compiled but the manager only defined, so binding a pack does not ask
  // its manager to compile. PackNeedsItsManagerOnlyDefined checks the same rule on live contexts.
  ExpectRows(
      CShaderPack::GetStaticBindingTable(),
      {{"ShaderOutputCollection", false, ORVCS_COMPILED,
        "class CContext (class CShaderOutputCollection)"},
       {"ShaderManager", false, ORVCS_DEFINED, "class CShaderManagerContext"}});
}

TEST(ShaderManagers, CodeManagerThroughArchives) {
  // The default constructor leaves the children out, so that those read from an archive do not
  // meet any that are already there.
  const CShaderCodeManager loading;
  EXPECT_EQ(loading.GetName(), "ShaderCodeManager");
  EXPECT_EQ(loading.GetShadingLanguage(), "");
  EXPECT_TRUE(loading.GetChildren().empty());

  CShaderCodeManager manager("ShaderManager", "HLSL");
  manager.AddReferenceString("Device", "/Engine/Device");
  manager.AddChild(std::make_unique<CSubdirectory>("LocalIncludeDirectory",
                                                   "ShaderIncludes/"));
  // Three base elements open, two close before the language and one after it. The language is
  // therefore written at the outermost base level, behind everything that the levels below it
  // store, name and child count included.
  EXPECT_TRUE(archivetest::InOrder(
      archivetest::WriteXml(&manager),
      {"<BaseType", "<BaseType", "<BaseType", "<Name", "ShaderManager",
       "<ChildCount", "</BaseType>", "</BaseType>",
       "<ShadingLanguage>HLSL</ShadingLanguage>", "</BaseType>"}));
  // Both formats have to bring back the concrete class, which the cast checks. The assertion ends
  // the test on null before the pointer is used.
  for (const auto &read : archivetest::ReadXmlAndBinary(manager)) {
    const auto *loaded = dynamic_cast<const CShaderCodeManager *>(read.get());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->GetName(), "ShaderManager");
    EXPECT_EQ(loaded->GetShadingLanguage(), "HLSL");
    EXPECT_EQ(Children(*loaded), (std::map<std::string, std::string>{
                                     {"Device", "/Engine/Device"},
                                     {"LocalIncludeDirectory", ""}}));
  }
}

TEST(ShaderPacks, NamedPackReferencesTheEngineManagerAndItsDefaultPipeline) {
  CShaderPack pack("Shader");
  // The pipeline path is relative: from the reference up to the pack, through the pack's own
  // "ShaderManager" reference to the manager, and on through the manager's "Device". Pointing the
  // pack at another manager therefore moves the default pipeline along with it.
  const std::map<std::string, std::string> defaults = {
      {"ShaderManager", "/Engine/ShaderManager"},
      {"Pipeline", "Parent/ShaderManager/Device/DefaultShaderPipeline"}};
  EXPECT_EQ(Children(pack), defaults);

  // The pointer is kept to show that giving "Pipeline" a new path leaves the other default child
  // in place instead of building both again.
  CComponent *manager = FindChild(&pack, "ShaderManager");
  ASSERT_TRUE(pack.AddReferenceString(
      "Pipeline", "/Engine/Device/ShaderPipeline/ComputeShaderPipeline"));
  EXPECT_EQ(FindChild(&pack, "ShaderManager"), manager);
  EXPECT_EQ(Children(pack),
            (std::map<std::string, std::string>{
                {"ShaderManager", "/Engine/ShaderManager"},
                {"Pipeline",
                 "/Engine/Device/ShaderPipeline/ComputeShaderPipeline"}}));

  // Unlike the constructor that takes a name, the default one adds no default references. The
  // archive test below depends on this.
  const CShaderPack loading;
  EXPECT_EQ(loading.GetName(), "ShaderPack");
  EXPECT_TRUE(loading.GetChildren().empty());
}

TEST(ShaderPacks, LoadedPackHoldsOnlyTheStoredChildren) {
  CShaderPack pack("Shader");
  // The temporary unique_ptr takes over the raw pointer, Detach takes the child out of the pack,
  // and the component is deleted at the end of the statement. The child has to leave its parent
  // before it is deleted.
  std::unique_ptr<CComponent>(FindChild(&pack, "Pipeline"))->Detach();
  auto collection =
      std::make_unique<CShaderOutputCollection>("ShaderOutputCollection");
  collection->AddNamedChild(std::make_unique<CShaderOutput>("Opaque"));
  pack.AddChild(std::move(collection));
  // The count of 2 is the manager reference plus the collection, since "Pipeline" was detached and
  // the collection's own element is not counted here.
  EXPECT_TRUE(archivetest::InOrder(
      archivetest::WriteXml(&pack),
      {"<BaseType", "<BaseType", "<Name", "Shader", "<ChildCount>2<"}));

  for (const auto &read : archivetest::ReadXmlAndBinary(pack)) {
    const auto *loaded = dynamic_cast<const CShaderPack *>(read.get());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->GetName(), "Shader");
    // "Pipeline" has to stay absent. If loading added the defaults of a named pack, the removed
    // reference would come back.
    EXPECT_EQ(Children(*loaded), (std::map<std::string, std::string>{
                                     {"ShaderManager", "/Engine/ShaderManager"},
                                     {"ShaderOutputCollection", ""}}));
    const auto *outputs = dynamic_cast<const CShaderOutputCollection *>(
        FindChild(loaded, "ShaderOutputCollection"));
    ASSERT_TRUE(outputs);
    EXPECT_EQ(outputs->GetElementNames(), std::vector<std::string>{"Opaque"});
    EXPECT_TRUE(dynamic_cast<CShaderOutput *>(FindChild(outputs, "Opaque")));
  }
}

// "/Engine" with a test device, the manager "ShaderManager" on it and the
// pack "Shader" with an empty output collection.
class ShaderPackTreeTest : public ::testing::Test {
protected:
  void SetUp() override {
    // One update scope spans the building of the whole tree and closes when SetUp returns, before
    // a test looks at any context.
    CUpdateScope scope;
    auto *engine = testsupport::AddChildTo(
        root, std::make_unique<CPlainParentComponent>("Engine"));
    shaderdoubles::AddTestDevice(*engine);
    auto manager =
        std::make_unique<shaderfixture::CTestShaderManager>("ShaderManager");
    manager->AddReferenceString("Device", "/Engine/Device");
    engine->AddChild(std::move(manager));
    // The named pack brings its own references to the manager and the pipeline, so the collection
    // is the one required binding left to add. The tree owns the pack, and the member is only a
    // pointer into it.
    pack = testsupport::AddChildTo(*engine,
                                   std::make_unique<CShaderPack>("Shader"));
    pack->AddChild(
        std::make_unique<CShaderOutputCollection>("ShaderOutputCollection"));
  }

  CContext *At(const std::string &path) {
    return testsupport::FindContextAt(root, path);
  }

  CRoot root{"Root"};
  CShaderPack *pack = nullptr;
};

TEST_F(ShaderPackTreeTest, PackNeedsItsManagerOnlyDefined) {
  CContext *context = At("/Engine/Shader");
  ASSERT_TRUE(dynamic_cast<CShaderPackContext *>(context));
  EXPECT_EQ(testsupport::CompileFailure(context), "");
  const std::vector<CContext *> &bound = context->GetBoundContexts();
  // Bound contexts stand in the order of the binding table, collection first. "Pipeline" is no row
  // of that table and so does not count. The second entry is the manager itself, not the pack's
  // reference to it.
  ASSERT_EQ(bound.size(), 2u);
  EXPECT_EQ(bound[0], At("/Engine/Shader/ShaderOutputCollection"));
  EXPECT_EQ(bound[1], At("/Engine/ShaderManager"));
  // Equality is meant here: a manager in a higher state would show that compiling the pack had
  // raised it. The collection may be further along than compiled, hence the looser check below.
  EXPECT_EQ(bound[1]->GetState(), ORVCS_DEFINED);
  EXPECT_GE(bound[0]->GetState(), ORVCS_COMPILED);

  // The default pipeline reference reaches the device's simple pipeline.
  EXPECT_EQ(DereferenceContext(At("/Engine/Shader/Pipeline"), true, nullptr),
            At("/Engine/Device/ShaderPipeline/SimpleShaderPipeline"));
}

TEST_F(ShaderPackTreeTest, PackWithoutCollectionOrManagerDoesNotResolve) {
  for (const char *missing : {"ShaderOutputCollection", "ShaderManager"}) {
    {
      // The inner block closes the update scope before the compile attempt, so the check runs on
      // the tree with the removal finished.
      CUpdateScope scope;
      std::unique_ptr<CComponent>(FindChild(pack, missing))->Detach();
    }
    const std::string failure =
        testsupport::CompileFailure(At("/Engine/Shader"));
    EXPECT_NE(failure.find(missing), std::string::npos) << failure;
    {
      // The removed child is put back, the manager as a reference and the collection as a
      // component. Otherwise the second round would lack both, and the failure could name the
      // collection instead of the manager.
      CUpdateScope scope;
      if (std::string(missing) == "ShaderManager")
        pack->AddReferenceString("ShaderManager", "/Engine/ShaderManager");
      else
        pack->AddChild(std::make_unique<CShaderOutputCollection>(missing));
    }
  }
}

} // namespace
