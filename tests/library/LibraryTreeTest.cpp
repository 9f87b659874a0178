// LibraryTreeTest.cpp: the transformation, parallax, light and camera
// libraries as built, against their tables.
#include "tests/library/support/TreeDump.h"

#include "library/CameraLibrary.h"
#include "library/LightLibrary.h"
#include "library/ParallaxLibrary.h"
#include "library/TransformationLibrary.h"

#include "function/Function.h"
#include "function/StageSetting.h"

#include "framework/Define.h"
#include "framework/Reference.h"

#include <gtest/gtest.h>

#include <typeinfo>

using librarytest::ReferencePath;

namespace {

// Tally of a library's direct children by exact type.
struct SCounts {
  int Functions = 0;
  int References = 0;
  int Others = 0;
};

// Does not descend: a reference inside a function, such as
// ComputeTangentToWorldSpace/WorldSpaceNormal, is not counted.
SCounts CountChildren(const CParentComponent &parent) {
  SCounts counts;
  for (const SChildEntry &entry : parent.GetChildren()) {
    // typeid compares the exact dynamic type. A class derived from CFunction or CReference would
    // land in Others, where a dynamic_cast would let it pass as its base.
    if (typeid(*entry.Child) == typeid(CFunction))
      ++counts.Functions;
    else if (typeid(*entry.Child) == typeid(CReference))
      ++counts.References;
    else
      ++counts.Others;
  }
  return counts;
}

// Null when the name is missing and also when the child is something else, such as a reference.
const CFunction *Function(const CParentComponent &parent,
                          const std::string &name) {
  return dynamic_cast<const CFunction *>(FindChild(&parent, name));
}

// The function's definition path, or "<none>".
std::string DefinitionPath(const CParentComponent &parent,
                           const std::string &name) {
  // A missing function yields a text that matches no definition path, so the table loops report it
  // as a plain mismatch with the row's name and go on.
  const CFunction *function = Function(parent, name);
  return function ? function->GetPath().ToString() : "<none>";
}

// Tests for a child "StageSetting" of the matching type, not for the stage stored in it. A missing
// function gives false as well, so the tests also check the definition paths.
bool HasFragmentStage(const CParentComponent &parent, const std::string &name) {
  const CFunction *function = Function(parent, name);
  return function &&
         dynamic_cast<CStageSetting *>(FindChild(function, "StageSetting"));
}

// Row of either kind of table: Path is a function's definition path or a reference's stored path.
// For references, Name may go one level down, as in "Function/Input".
struct SPathRow {
  const char *Name;
  const char *Path;
};

} // namespace

// The builders give a library that stands alone, so these tests need no host, device or update
// scope. Zero others means that the functions and references are all there is.
TEST(TransformationLibraryTree, HoldsThirteenFunctionsAndTwentyOneReferences) {
  auto library = BuildTransformationLibrary();
  EXPECT_EQ(library->GetName(), "TransformationLibrary");
  const SCounts counts = CountChildren(*library);
  EXPECT_EQ(counts.Functions, 13);
  EXPECT_EQ(counts.References, 21);
  EXPECT_EQ(counts.Others, 0);
}

// The thirteen rows match the function count of the test above, so each function of the library
// has its path checked.
TEST(TransformationLibraryTree, FunctionsInstantiateTheirDefinitions) {
  auto library = BuildTransformationLibrary();
  const SPathRow rows[] = {
      {"ComputeMeshSpacePositionTweened",
       "/Definition/Function/Transformation/ApplyTweening"},
      {"ComputeWorldSpacePositionDefault",
       "/Definition/Function/Transformation/ApplyMeshToWorldSpace"},
      {"ComputeWorldSpacePositionSkinned",
       "/Definition/Function/Skinning/ApplyMeshToWorldSpaceSkinning"},
      {"ComputeMeshSpaceNormalTweened",
       "/Definition/Function/Transformation/ApplyTweeningNormal"},
      {"ComputeWorldSpaceNormalUnskinned",
       "/Definition/Function/Transformation/ApplyMeshToWorldSpaceNormal"},
      {"ComputeProjectionSpacePositionDefault",
       "/Definition/Function/Transformation/ApplyWorldToProjectionSpace"},
      {"ComputeProjectionSpacePositionBackground",
       "/Definition/Function/Transformation/MaximizeProjectionZ"},
      {"ComputeMeshToWorldSpaceSkinned",
       "/Definition/Function/Skinning/ComputeMeshToWorldSpaceSkinned"},
      {"PrepareTangentToWorldSpace",
       "/Definition/Function/Transformation/PrepareTangentToWorldSpace"},
      {"ComputeTangentToWorldSpace",
       "/Definition/Function/Transformation/ComputeTangentToWorldSpace"},
      {"BillboardOffsetConstantSize",
       "/Definition/Function/Transformation/BillboardOffsetConstantSize"},
      {"BillboardOffsetVariableSize",
       "/Definition/Function/Transformation/BillboardOffsetVariableSize"},
      {"BillboardOffsetVariableSizeAndRotation",
       "/Definition/Function/Transformation/"
       "BillboardOffsetVariableSizeAndRotation"},
  };
  for (const SPathRow &row : rows)
    EXPECT_EQ(DefinitionPath(*library, row.Name), row.Path) << row.Name;
  // Runs over the same rows to check both sides: the one function must have a stage setting, and
  // the other twelve must not.
  for (const SPathRow &row : rows)
    EXPECT_EQ(HasFragmentStage(*library, row.Name),
              std::string(row.Name) == "PrepareTangentToWorldSpace")
        << row.Name;
}

// Most names are links of a chain. WorldSpacePosition leads to WorldSpacePositionNoOffset, then to
// WorldSpacePositionUnskinned, and that to the output of ComputeWorldSpacePositionDefault. A
// changed link redirects each name that passes through it.
TEST(TransformationLibraryTree, LibraryNamesAndFunctionReferences) {
  auto library = BuildTransformationLibrary();
  // Stored paths: the builder's relative paths behind "Parent".
  const SPathRow rows[] = {
      {"MeshSpacePositionTweened",
       "Parent/ComputeMeshSpacePositionTweened/MeshSpacePositionTweened"},
      {"WorldSpacePositionUnskinned",
       "Parent/ComputeWorldSpacePositionDefault/WorldSpacePosition"},
      {"MeshSpaceNormalTweened",
       "Parent/ComputeMeshSpaceNormalTweened/MeshSpaceNormalTweened"},
      {"WorldSpaceNormalUnskinned",
       "Parent/ComputeWorldSpaceNormalUnskinned/WorldSpaceNormal"},
      {"ProjectionSpacePositionDefault",
       "Parent/ComputeProjectionSpacePositionDefault/ProjectionSpacePosition"},
      {"ProjectionSpacePositionBackground",
       "Parent/ComputeProjectionSpacePositionBackground/"
       "ProjectionSpacePositionBackground"},
      {"WorldSpacePositionSkinned", "Parent/WorldSpacePositionUnskinned"},
      {"WorldSpaceNormalSkinned", "Parent/WorldSpaceNormalUnskinned"},
      {"MeshToWorldSpaceSkinned",
       "Parent/ComputeMeshToWorldSpaceSkinned/MeshToWorldSpaceSkinned"},
      {"TangentToWorldSpace",
       "Parent/ComputeTangentToWorldSpace/OutTangentToWorldSpace"},
      {"WorldSpacePositionNoOffset", "Parent/WorldSpacePositionUnskinned"},
      {"BillboardTexCoord", "Parent/TexCoord0"},
      {"WorldSpacePositionOffsetConstantSize",
       "Parent/BillboardOffsetConstantSize/WorldSpacePositionOffset"},
      {"WorldSpacePositionOffsetVariableSize",
       "Parent/BillboardOffsetVariableSize/WorldSpacePositionOffset"},
      {"WorldSpacePositionOffsetVariableSizeAndRotation",
       "Parent/BillboardOffsetVariableSizeAndRotation/"
       "WorldSpacePositionOffset"},
      {"MeshSpacePositionCombined", "Parent/MeshSpacePosition"},
      {"MeshSpaceNormalCombined", "Parent/MeshSpaceNormal"},
      {"WorldSpacePosition", "Parent/WorldSpacePositionNoOffset"},
      {"WorldSpaceNormalNoOffset", "Parent/WorldSpaceNormalUnskinned"},
      {"WorldSpaceNormalDefault", "Parent/WorldSpaceNormalNoOffset"},
      {"ProjectionSpacePosition", "Parent/ProjectionSpacePositionDefault"},
      {"ComputeProjectionSpacePositionBackground/ProjectionSpacePosition",
       "Parent/ProjectionSpacePositionDefault"},
      {"ComputeTangentToWorldSpace/WorldSpaceNormal",
       "Parent/WorldSpaceNormalDefault"},
      {"ComputeTangentToWorldSpace/WorldSpaceTangent",
       "Parent/Parent/PrepareTangentToWorldSpace/OutWorldSpaceTangent"},
      {"ComputeTangentToWorldSpace/BitangentFactor",
       "Parent/Parent/PrepareTangentToWorldSpace/OutBitangentFactor"},
  };
  // 25 rows: the library's 21 own references and four inputs bound inside functions, which the
  // child count does not include.
  for (const SPathRow &row : rows)
    EXPECT_EQ(ReferencePath(*library, row.Name), row.Path) << row.Name;
}

// A lookup by name returns one child and cannot reveal a second of the same name, so the children
// are counted first.
TEST(TransformationLibraryTree, TheSkinnedPositionIsOneAliasOfTheUnskinnedOne) {
  auto library = BuildTransformationLibrary();
  int count = 0;
  // The comparison adds 1 for each match and 0 otherwise.
  for (const SChildEntry &entry : library->GetChildren())
    count += entry.Name == "WorldSpacePositionSkinned";
  EXPECT_EQ(count, 1);
  EXPECT_EQ(ReferencePath(*library, "WorldSpacePositionSkinned"),
            "Parent/WorldSpacePositionUnskinned");
  // The function stays, unnamed by the library.
  EXPECT_NE(Function(*library, "ComputeWorldSpacePositionSkinned"), nullptr);
}

// Nine functions are three shared ones, for tangent space, quality and distance, plus a Prepare
// and an Apply function for each of Simple, RF and ConeStep. The nine references name one output
// of each.
TEST(ParallaxLibraryTree, ThreeTechniquesOfTwoFunctionsEach) {
  auto library = BuildParallaxLibrary();
  EXPECT_EQ(library->GetName(), "ParallaxLibrary");
  const SCounts counts = CountChildren(*library);
  EXPECT_EQ(counts.Functions, 9);
  EXPECT_EQ(counts.References, 9);
  EXPECT_EQ(counts.Others, 0);
  int techniqueFunctions = 0;
  // References are dropped because Function gives null for them. The shared functions are dropped
  // by their prefixes: "ProcessParallax" is neither "PrepareParallax" nor "ApplyParallax". That
  // leaves 3 x 2 = 6.
  for (const SChildEntry &entry : library->GetChildren())
    techniqueFunctions += Function(*library, entry.Name) &&
                          (entry.Name.starts_with("PrepareParallax") ||
                           entry.Name.starts_with("ApplyParallax"));
  EXPECT_EQ(techniqueFunctions, 6);
  // The three shared functions and one function of each technique; the partners, such as
  // ApplyParallaxSimple, appear in the reference paths below.
  const SPathRow functions[] = {
      {"ComputeMeshToTangentSpace",
       "/Definition/Function/Parallax/ComputeMeshToTangentSpace"},
      {"ProcessParallaxQuality",
       "/Definition/Function/Parallax/ProcessParallaxQuality"},
      {"ProcessParallaxDistance",
       "/Definition/Function/Parallax/ProcessParallaxDistance"},
      {"PrepareParallaxSimple",
       "/Definition/Function/Parallax/PrepareParallaxSimple"},
      {"ApplyParallaxRF", "/Definition/Function/Parallax/ApplyParallaxRF"},
      {"PrepareParallaxConeStep",
       "/Definition/Function/Parallax/PrepareParallaxConeStep"},
  };
  for (const SPathRow &row : functions)
    EXPECT_EQ(DefinitionPath(*library, row.Name), row.Path) << row.Name;
  const SPathRow references[] = {
      {"MeshToTangentSpace",
       "Parent/ComputeMeshToTangentSpace/OutMeshToTangentSpace"},
      {"ParallaxQualityCoefficients",
       "Parent/ProcessParallaxQuality/OutParallaxQualityCoefficients"},
      {"ParallaxDistanceCoefficients",
       "Parent/ProcessParallaxDistance/OutParallaxDistanceCoefficients"},
      {"ParallaxDataSimple",
       "Parent/PrepareParallaxSimple/OutParallaxDataSimple"},
      {"ParallaxTexCoordSimple", "Parent/ApplyParallaxSimple/OutTexCoord"},
      {"ParallaxDataRF", "Parent/PrepareParallaxRF/OutParallaxDataRF"},
      {"ParallaxTexCoordRF", "Parent/ApplyParallaxRF/OutTexCoord"},
      {"ParallaxDataConeStep",
       "Parent/PrepareParallaxConeStep/OutParallaxDataConeStep"},
      {"ParallaxTexCoordConeStep", "Parent/ApplyParallaxConeStep/OutTexCoord"},
  };
  // These nine rows are all the references counted above.
  for (const SPathRow &row : references)
    EXPECT_EQ(ReferencePath(*library, row.Name), row.Path) << row.Name;
}

// The one child that is neither function nor reference is the define PURE_BLACK, checked at the
// end.
TEST(LightLibraryTree, PerPixelNamesOverTheEnclosingValues) {
  auto library = BuildLightLibrary();
  EXPECT_EQ(library->GetName(), "LightLibrary");
  const SCounts counts = CountChildren(*library);
  EXPECT_EQ(counts.Functions, 5);
  EXPECT_EQ(counts.References, 9);
  EXPECT_EQ(counts.Others, 1);
  // Nine library names and two function inputs. WorldSpaceNormal runs through the per-pixel name
  // to NormalizePerPixelNormal, whose input is the per-vertex normal. The position needs one
  // Parent more to leave the library: its own WorldSpacePosition leads through
  // WorldSpacePositionPerPixel to CopyWorldSpacePosition, so taking that name as the input would
  // close a circle.
  const SPathRow references[] = {
      {"WorldSpaceNormalPerVertex", "Parent/WorldSpaceNormalDefault"},
      {"NormalizePerPixelNormal/Normal", "Parent/WorldSpaceNormalPerVertex"},
      {"WorldSpaceNormalPerPixel",
       "Parent/NormalizePerPixelNormal/NormalizedNormal"},
      {"WorldSpaceNormalNormalMapped",
       "Parent/TangentSpaceNormalToWorldSpace/OutWorldSpaceNormal"},
      {"WorldSpaceNormal", "Parent/WorldSpaceNormalPerPixel"},
      {"CopyWorldSpacePosition/WorldSpacePosition",
       "Parent/Parent/Parent/WorldSpacePosition"},
      {"WorldSpacePositionPerPixel",
       "Parent/CopyWorldSpacePosition/OutWorldSpacePosition"},
      {"WorldSpacePositionPerVertex", "Parent/Parent/WorldSpacePosition"},
      {"WorldSpacePosition", "Parent/WorldSpacePositionPerPixel"},
      {"WorldSpaceViewDirection",
       "Parent/ComputeWorldSpaceViewDirection/WorldSpaceViewDirection"},
      {"WorldSpaceViewReflectionDirection",
       "Parent/ComputeWorldSpaceViewReflectionDirection/"
       "WorldSpaceViewReflectionDirection"},
  };
  for (const SPathRow &row : references)
    EXPECT_EQ(ReferencePath(*library, row.Name), row.Path) << row.Name;
  const SPathRow functions[] = {
      {"NormalizePerPixelNormal",
       "/Definition/Function/Lighting/NormalizeNormal"},
      {"TangentSpaceNormalToWorldSpace",
       "/Definition/Function/Transformation/TangentSpaceNormalToWorldSpace"},
      {"CopyWorldSpacePosition",
       "/Definition/Function/Lighting/CopyWorldSpacePosition"},
      {"ComputeWorldSpaceViewDirection",
       "/Definition/Function/Lighting/ComputeWorldSpaceViewDirection"},
      {"ComputeWorldSpaceViewReflectionDirection",
       "/Definition/Function/Lighting/"
       "ComputeWorldSpaceViewReflectionDirection"},
  };
  for (const SPathRow &row : functions)
    EXPECT_EQ(DefinitionPath(*library, row.Name), row.Path) << row.Name;
  // Three of the five functions carry a stage setting; the two whose names start with
  // "ComputeWorldSpaceView" must not.
  for (const SPathRow &row : functions)
    EXPECT_EQ(HasFragmentStage(*library, row.Name),
              !std::string(row.Name).starts_with("ComputeWorldSpaceView"))
        << row.Name;
  // The template argument is part of the check: a define of another type or size gives null here.
  const auto *black = dynamic_cast<const CDefine<CVectorValue<4, 4>> *>(
      FindChild(library.get(), "PURE_BLACK"));
  ASSERT_NE(black, nullptr);
  // The extra parentheses keep the comma of the template arguments from splitting the macro's
  // argument list.
  EXPECT_EQ(black->GetValue()->ToString(), (CVectorValue<4, 4>().ToString()));
}

// 18 is 6 functions and 12 references, which leaves no room for a child of another type.
TEST(CameraLibraryTree, EighteenChildrenAndThreeInversions) {
  auto library = BuildCameraLibrary();
  EXPECT_EQ(library->GetName(), "CameraLibrary");
  EXPECT_EQ(library->GetChildren().size(), 18u);
  const SCounts counts = CountChildren(*library);
  EXPECT_EQ(counts.Functions, 6);
  EXPECT_EQ(counts.References, 12); // eleven names and the base reference
  // The base reference leads out of the library. ViewToWorldSpace and ViewToProjectionSpace are
  // not among its children, so they have to come from there.
  EXPECT_EQ(ReferencePath(*library, "Base0"), "Parent/Parent");
  // The chain starts from two matrices. Inverting ViewToWorldSpace gives WorldToViewSpace; joined
  // with ViewToProjectionSpace this gives WorldToProjectionSpace, and inverting that gives
  // ProjectionToWorldSpace. The third inversion works on ViewToProjectionSpace alone.
  const SPathRow inversions[] = {
      {"ComputeWorldToViewSpace", "Parent/ViewToWorldSpace"},
      {"ComputeProjectionToViewSpace", "Parent/ViewToProjectionSpace"},
      {"ComputeProjectionToWorldSpace", "Parent/WorldToProjectionSpace"},
  };
  // All three share one definition, so only the AToB reference tells them apart.
  for (const SPathRow &row : inversions) {
    EXPECT_EQ(DefinitionPath(*library, row.Name),
              "/Definition/Function/Constants/InvertMatrix");
    const CFunction *function = Function(*library, row.Name);
    ASSERT_NE(function, nullptr) << row.Name;
    // Exactly one child: the input and nothing else, not even a stage setting. The assertion also
    // guards the index below.
    ASSERT_EQ(function->GetChildren().size(), 1u) << row.Name;
    EXPECT_EQ(function->GetChildren()[0].Name, "AToB");
    EXPECT_EQ(ReferencePath(*function, "AToB"), row.Path);
  }
  // Eleven library names, which with Base0 make the twelve references counted, and the two inputs
  // of the matrix product. AToB is world to view and BToC is view to projection, so the output
  // AToC is world to projection.
  const SPathRow references[] = {
      {"WorldToViewSpace", "Parent/ComputeWorldToViewSpace/OutBToA"},
      {"ComputeWorldToProjectionSpace/AToBSpace", "Parent/WorldToViewSpace"},
      {"ComputeWorldToProjectionSpace/BToCSpace",
       "Parent/ViewToProjectionSpace"},
      {"WorldToProjectionSpace",
       "Parent/ComputeWorldToProjectionSpace/OutAToCSpace"},
      {"ProjectionToViewSpace", "Parent/ComputeProjectionToViewSpace/OutBToA"},
      {"ProjectionToWorldSpace",
       "Parent/ComputeProjectionToWorldSpace/OutBToA"},
      {"LeftClippingPlane", "Parent/DoComputeClippingPlanes/OutLeft"},
      {"RightClippingPlane", "Parent/DoComputeClippingPlanes/OutRight"},
      {"BottomClippingPlane", "Parent/DoComputeClippingPlanes/OutBottom"},
      {"TopClippingPlane", "Parent/DoComputeClippingPlanes/OutTop"},
      {"NearClippingPlane", "Parent/DoComputeClippingPlanes/OutNear"},
      {"FarClippingPlane", "Parent/DoComputeClippingPlanes/OutFar"},
      {"WorldSpaceCameraPosition",
       "Parent/ComputeWorldSpaceCameraPosition/OutWorldSpaceCameraPosition"},
  };
  for (const SPathRow &row : references)
    EXPECT_EQ(ReferencePath(*library, row.Name), row.Path) << row.Name;
  // The three functions left besides the inversions, which completes the six.
  EXPECT_EQ(DefinitionPath(*library, "ComputeWorldToProjectionSpace"),
            "/Definition/Function/Constants/TransformMatrix");
  EXPECT_EQ(DefinitionPath(*library, "DoComputeClippingPlanes"),
            "/Definition/Function/Constants/ComputeClippingPlanes");
  EXPECT_EQ(DefinitionPath(*library, "ComputeWorldSpaceCameraPosition"),
            "/Definition/Function/Constants/ComputeWorldSpaceCameraPosition");
}
