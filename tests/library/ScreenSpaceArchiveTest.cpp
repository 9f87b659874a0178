// ScreenSpaceArchiveTest.cpp: archives of the 2D library instance and of
// the screen-space templates.
#include "tests/library/support/LibraryHost.h"
#include "tests/library/support/TreeDump.h"
#include "tests/support/ComponentArchives.h"

#include "library/2DLibrary.h"
#include "library/2DShaderDefinition.h"
#include "library/PostEffectDefinitions.h"
#include "library/TextAndPlotDefinitions.h"

#include "framework/PlainParentComponent.h"
#include "framework/UpdateManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <typeinfo>

namespace {

// Each row pairs a label with a function that builds a new component, so the archive check gets
// objects of its own. Text, plot and graph appear twice because their builders take a flag that
// selects Direct3D 11 or 9.
std::vector<librarytest::SArchiveRow> ScreenSpaceRows() {
  return {
      {"2DLibrary instance",
       [] { return std::make_unique<C2DLibrary>("Lib"); }},
      {"_2DLibrary", [] { return Build2DLibrary(); }},
      {"_2DShader", [] { return Build2DShader(); }},
      {"PostProcessingEffect", [] { return BuildPostProcessingEffect(); }},
      {"PostComputeEffect", [] { return BuildPostComputeEffect(); }},
      {"GlyphText for Direct3D 11", [] { return BuildGlyphText(true); }},
      {"GlyphText for Direct3D 9", [] { return BuildGlyphText(false); }},
      {"Plot for Direct3D 11", [] { return BuildPlot(true); }},
      {"Plot for Direct3D 9", [] { return BuildPlot(false); }},
      {"Graph for Direct3D 11", [] { return BuildGraph(true); }},
      {"Graph for Direct3D 9", [] { return BuildGraph(false); }},
  };
}

} // namespace

TEST(ScreenSpaceArchives, DeepCopiesAndRoundTripsKeepClassAndChildren) {
  librarytest::ExpectRowsCopyAndRoundTrip(ScreenSpaceRows());
}

TEST(ScreenSpaceArchives, TwoDLibraryStoresNoPath) {
  const C2DLibrary library("Lib");
  const std::string xml = testsupport::WriteXml(&library);
  // The path is fixed by the class, so neither its folder name nor a path element may appear in
  // the XML.
  EXPECT_EQ(xml.find("ShaderLibrary"), std::string::npos) << xml;
  EXPECT_EQ(xml.find("<Path"), std::string::npos) << xml;
  // What loading starts from.
  EXPECT_EQ(C2DLibrary().GetName(), "_2DLibrary");
}

namespace {

class TwoDLibraryCopy : public librarytest::LibraryHostTest {};

} // namespace

// A deep copy, put in a tree, instantiates the library again.
TEST_F(TwoDLibraryCopy, InstantiatesTheLibraryAgain) {
  C2DLibrary original("Lib");
  original.AddParentBaseReference(0);
  // The copy is made before any library exists in the host tree, so it can't carry over an
  // instantiated component.
  std::unique_ptr<CComponent> copy(CloneComponent(&original));
  // Keeps access to the copy after its ownership moves to the world below.
  auto *instance = dynamic_cast<C2DLibrary *>(copy.get());
  ASSERT_TRUE(instance);
  {
    // Both additions share one update scope, which closes before the results are read.
    CUpdateScope scope;
    Host().ShaderLibraries->AddChild(Build2DLibrary());
    Host().World->AddChild(std::move(copy));
  }
  const CComponent *library =
      FindChild(Host().ShaderLibraries, std::string("_2DLibrary"));
  ASSERT_TRUE(library);
  // Compares addresses: the copy must have found the library in the tree, not one of its own.
  EXPECT_EQ(instance->GetInstantiatedComponent(), library);
  EXPECT_EQ(instance->GetPath().ToString(),
            "/Definition/ShaderLibrary/_2DLibrary");
  EXPECT_TRUE(Log().Messages().empty());
}
