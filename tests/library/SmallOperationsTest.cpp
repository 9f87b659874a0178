// SmallOperationsTest.cpp: parallax technique names and the vertex
// animation rebinding of a transformation library instance.
#include "tests/library/support/TreeDump.h"

#include "library/LightLibrary.h"
#include "library/ParallaxLibrary.h"
#include "library/TransformationLibrary.h"

#include <gtest/gtest.h>

using librarytest::ReferencePath;

// Both sides of the valid range are probed: 3 lies just past the last technique and -1 below the
// first, and each must give an empty string.
TEST(ParallaxTechniqueName, NamesTheThreeTechniques) {
  EXPECT_EQ(ParallaxTechniqueName(0), "Simple");
  EXPECT_EQ(ParallaxTechniqueName(1), "RF");
  EXPECT_EQ(ParallaxTechniqueName(2), "ConeStep");
  EXPECT_EQ(ParallaxTechniqueName(3), "");
  EXPECT_EQ(ParallaxTechniqueName(-1), "");
}

namespace {

// The order fixes the columns of the expected table in the next test, so a name moved here must
// move in every row there.
const char *const kNames[5] = {
    "MeshSpacePositionCombined", "WorldSpacePositionNoOffset",
    "MeshSpaceNormalCombined", "WorldSpaceNormalNoOffset", "MeshToWorldSpace"};

// The five overrides' stored paths, "<none>" where absent.
std::vector<std::string> Overrides(const CTransformationLibrary &instance) {
  // The result holds five entries whatever is present, because an absent override still takes its
  // slot.
  std::vector<std::string> paths;
  for (const char *name : kNames)
    paths.push_back(ReferencePath(instance, name));
  return paths;
}

} // namespace

TEST(SelectVertexAnimation, LeavesExactlyTheModesOverrides) {
  const std::vector<std::string> expected[3] = {
      {"<none>", "Parent/WorldSpacePositionUnskinned", "<none>",
       "Parent/WorldSpaceNormalUnskinned", "<none>"},
      {"Parent/MeshSpacePositionTweened", "Parent/WorldSpacePositionUnskinned",
       "Parent/MeshSpaceNormalTweened", "Parent/WorldSpaceNormalUnskinned",
       "<none>"},
      {"<none>", "Parent/WorldSpacePositionSkinned", "<none>",
       "Parent/WorldSpaceNormalSkinned", "Parent/MeshToWorldSpaceSkinned"},
  };
  for (int mode = 0; mode < 3; ++mode) {
    // Mode 1 sets the two mesh space overrides that modes 0 and 2 lack, so selecting it first
    // shows whether a later selection removes them. For mode 1 itself the second pass selects the
    // same mode twice.
    for (bool afterTweening : {false, true}) {
      SCOPED_TRACE(testing::Message()
                   << "mode " << mode
                   << (afterTweening ? " after mode 1" : ""));
      CTransformationLibrary instance("Transformation");
      if (afterTweening)
        instance.SelectVertexAnimation(1);
      instance.SelectVertexAnimation(mode);
      EXPECT_EQ(Overrides(instance), expected[mode]);
      std::size_t present = 0;
      for (const std::string &path : expected[mode])
        present += path != "<none>";
      // The five names alone would miss a child under another name or a duplicate; the child count
      // catches both.
      EXPECT_EQ(instance.GetChildren().size(), present);
    }
  }
}

// An out-of-range mode must neither add overrides to an empty instance nor clear those of an
// earlier selection, so both starting states are tried.
TEST(SelectVertexAnimation, OtherModesChangeNothing) {
  for (int mode : {3, -1}) {
    CTransformationLibrary fresh("Transformation");
    fresh.SelectVertexAnimation(mode);
    EXPECT_TRUE(fresh.GetChildren().empty()) << mode;
    CTransformationLibrary skinned("Transformation");
    skinned.SelectVertexAnimation(2);
    const std::vector<std::string> before = Overrides(skinned);
    skinned.SelectVertexAnimation(mode);
    EXPECT_EQ(Overrides(skinned), before) << mode;
  }
}

// Default construction supplies the fixed name, and the full path is available without building a
// tree.
TEST(FixedPathLibraries, PathsAndLoadingNames) {
  const CTransformationLibrary transformation;
  EXPECT_EQ(transformation.GetName(), "TransformationLibrary");
  EXPECT_EQ(transformation.GetPath().ToString(),
            "/Definition/ShaderLibrary/TransformationLibrary");
  const CLightLibrary light;
  EXPECT_EQ(light.GetName(), "LightLibrary");
  EXPECT_EQ(light.GetPath().ToString(),
            "/Definition/ShaderLibrary/LightLibrary");
}
