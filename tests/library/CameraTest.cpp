// CameraTest.cpp: the camera's matrices and projection, the camera
// definition's children and binding table, and the light cameras' trees.
#include "tests/library/support/TreeDump.h"

#include "library/Camera.h"
#include "library/CameraDefinition.h"
#include "library/LightCameras.h"

#include "function/Function.h"

#include "framework/PlainParentComponent.h"
#include "framework/Reference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <typeinfo>

using librarytest::ReferencePath;

namespace {

using CMatrixConstant = CConstant<CMatrixValue<4, 4, 4>>;

// Null when the child is missing or is not a 4x4 matrix constant. The static_cast relies on the
// dynamic_cast before it, which has already settled the type of the constant's value.
const CMatrixValue<4, 4, 4> *MatrixOf(const CParentComponent &camera,
                                      const std::string &name) {
  const auto *constant =
      dynamic_cast<const CMatrixConstant *>(FindChild(&camera, name));
  return constant
             ? static_cast<const CMatrixValue<4, 4, 4> *>(constant->GetValue())
             : nullptr;
}

// Builds the translation in row three, matching the row vector convention of the camera's
// matrices; the other entries stay as the default constructor leaves them.
CMatrix4x4 Translation(float x, float y, float z) {
  CMatrix4x4 m;
  m.m[3][0] = x;
  m.m[3][1] = y;
  m.m[3][2] = z;
  return m;
}

} // namespace

TEST(Camera, StoresThePerspectiveUntransposed) {
  // The values keep the expected matrix simple: half of the field of view is a quarter of pi,
  // whose tangent is 1, so with an aspect of 1 both scales on the diagonal are 1.
  const CCamera camera("Camera", CMatrix4x4(), std::numbers::pi_v<float> / 2,
                       1.0f, 1.0f, 100000.0f);
  EXPECT_EQ(camera.GetPath().ToString(), "/Definition/Camera/Base");
  const CMatrixValue<4, 4, 4> *projection =
      MatrixOf(camera, "ViewToProjectionSpace");
  ASSERT_NE(projection, nullptr);
  // Far / (far - near), here 100000 / 99999. Together with -depth * near in row three it maps view
  // depth 1 to 0 and view depth 100000 to w, which is 1 after the division.
  const float depth = 100000.0f / (100000.0f - 1.0f);
  for (unsigned r = 0; r < 4; ++r)
    for (unsigned c = 0; c < 4; ++c) {
      const float actual = projection->At(r, c);
      // The two scales come from a tangent and get a rounding tolerance; the remaining entries are
      // compared exactly.
      if (r == c && r < 2)
        EXPECT_FLOAT_EQ(actual, 1.0f) << r << "," << c;
      else if (r == 2 && c == 2)
        EXPECT_EQ(actual, depth);
      else if (r == 3 && c == 2)
        EXPECT_EQ(actual, -depth * 1.0f);
      else if (r == 2 && c == 3)
        EXPECT_EQ(actual, 1.0f);
      else
        EXPECT_EQ(actual, 0.0f) << r << "," << c;
    }
  const CMatrixValue<4, 4, 4> *viewToWorld =
      MatrixOf(camera, "ViewToWorldSpace");
  ASSERT_NE(viewToWorld, nullptr);
  EXPECT_EQ(FromMatrixValue(*viewToWorld), CMatrix4x4());
  EXPECT_EQ(ReferencePath(camera, "ConstantManager"),
            "/Engine/ConstantManager");
  // The three are the ConstantManager reference and the two matrix constants; the world to view
  // matrix and the other derived values are not children of the camera itself.
  EXPECT_EQ(camera.GetChildren().size(), 3u);
}

TEST(Camera, TheTranslationLandsInRowThree) {
  CCamera camera("Camera", Translation(4, 5, 6), 1.0f, 1.0f, 1.0f, 10.0f);
  const CMatrixValue<4, 4, 4> *viewToWorld =
      MatrixOf(camera, "ViewToWorldSpace");
  ASSERT_NE(viewToWorld, nullptr);
  EXPECT_EQ(viewToWorld->At(3, 0), 4.0f);
  EXPECT_EQ(viewToWorld->At(3, 1), 5.0f);
  EXPECT_EQ(viewToWorld->At(3, 2), 6.0f);
  // The mirrored entry must stay 0, so a translation stored in column three is caught as well.
  EXPECT_EQ(viewToWorld->At(0, 3), 0.0f);
}

TEST(Camera, ASecondSetterCallKeepsOneConstant) {
  CCamera camera("Camera", CMatrix4x4(), 1.0f, 1.0f, 1.0f, 10.0f);
  // The constructor has already created the constant. Comparing addresses shows that the second
  // call writes into that same component, so pointers and references to it keep pointing at the
  // live value.
  const CComponent *first = FindChild(&camera, "ViewToWorldSpace");
  EXPECT_TRUE(camera.SetViewToWorldSpace(Translation(1, 2, 3)));
  EXPECT_EQ(FindChild(&camera, "ViewToWorldSpace"), first);
  EXPECT_EQ(camera.GetChildren().size(), 3u);
  EXPECT_EQ(FromMatrixValue(*MatrixOf(camera, "ViewToWorldSpace")),
            Translation(1, 2, 3));
}

TEST(Camera, AChildOfAnotherClassRefusesTheSetter) {
  CCamera camera("Camera", CMatrix4x4(), 1.0f, 1.0f, 1.0f, 10.0f);
  // After this call a lookup by that name finds the plain component, which the typeid check below
  // confirms, so the setter meets a child that is not a matrix constant.
  camera.AddChild(std::make_unique<CPlainParentComponent>("ViewToWorldSpace"));
  const CComponent *other = FindChild(&camera, "ViewToWorldSpace");
  // The setter reports the clash by returning false and leaves the foreign child in place;
  // FindMatrixConstant gives null for the same reason.
  EXPECT_FALSE(camera.SetViewToWorldSpace(Translation(1, 2, 3)));
  EXPECT_EQ(FindChild(&camera, "ViewToWorldSpace"), other);
  EXPECT_EQ(typeid(*other), typeid(CPlainParentComponent));
  EXPECT_EQ(camera.FindMatrixConstant("ViewToWorldSpace"), nullptr);
}

// FindMatrixConstant creates a missing constant on demand, so the test also checks that the
// refused names, the empty one and one with a path separator, leave no child behind.
TEST(Camera, FindMatrixConstantOfAnInvalidNameIsNull) {
  CCamera camera;
  EXPECT_EQ(camera.FindMatrixConstant(""), nullptr);
  EXPECT_EQ(camera.FindMatrixConstant("A/B"), nullptr);
  EXPECT_TRUE(camera.GetChildren().empty());
  // The first call with a valid name creates the child, and the second must return that same
  // object rather than add another.
  CMatrixConstant *created = camera.FindMatrixConstant("Other");
  ASSERT_NE(created, nullptr);
  EXPECT_EQ(camera.FindMatrixConstant("Other"), created);
}

// The default constructor sets no path and adds no children, unlike the one with arguments, which
// gives the camera its base path and three children.
TEST(Camera, ACameraForLoadingIsEmpty) {
  const CCamera camera;
  EXPECT_EQ(camera.GetName(), "Camera");
  EXPECT_EQ(camera.GetPath().ToString(), "");
  EXPECT_TRUE(camera.GetChildren().empty());
}

// The formula's infinities and NaNs are stored as they come.
TEST(Camera, DegenerateProjectionsStoreWhatTheFormulaGives) {
  struct SRow {
    float Fov, Aspect, Near, Far;
  };
  // The first three rows divide by zero: 5 / (5 - 5), a scale divided by aspect 0, and 1 / tan(0).
  // In the last row float pi / 2 is not exactly a right angle, so the tangent is huge but finite
  // and the scale is tiny.
  const SRow rows[] = {
      {1.0f, 1.0f, 5.0f, 5.0f},                       // far = near
      {1.0f, 0.0f, 1.0f, 10.0f},                      // aspect 0
      {0.0f, 1.0f, 1.0f, 10.0f},                      // no field of view
      {std::numbers::pi_v<float>, 1.0f, 1.0f, 10.0f}, // a half turn
  };
  for (const SRow &row : rows) {
    CCamera camera("Camera", CMatrix4x4(), row.Fov, row.Aspect, row.Near,
                   row.Far);
    // The constructor has stored the same projection already; this call shows that the setter
    // returns true for these inputs too instead of refusing them.
    EXPECT_TRUE(camera.SetPerspectiveProjection(row.Fov, row.Aspect, row.Near,
                                                row.Far));
    const CMatrixValue<4, 4, 4> *projection =
        MatrixOf(camera, "ViewToProjectionSpace");
    ASSERT_NE(projection, nullptr);
    // Computes the formula again in float and compares only whether the results are NaN or
    // infinite, not their size or sign.
    const float y = 1.0f / std::tan(row.Fov * 0.5f);
    const float depth = row.Far / (row.Far - row.Near);
    EXPECT_EQ(std::isnan(projection->At(0, 0)), std::isnan(y / row.Aspect));
    EXPECT_EQ(std::isinf(projection->At(0, 0)), std::isinf(y / row.Aspect));
    EXPECT_EQ(std::isinf(projection->At(2, 2)), std::isinf(depth));
  }
}

TEST(CameraDefinition, TableHasSixBindingsInOrder) {
  // The table is checked by index, so both the order of the bindings and their required states are
  // fixed here.
  const CCameraDefinition::CCameraTable &table =
      CCameraDefinition::GetStaticBindingTable();
  EXPECT_EQ(table.GetBaseTable(), nullptr);
  ASSERT_EQ(table.GetBindingCount(), 6u);
  struct SRow {
    const char *Name;
    bool IsManager;
    ORV_CONTEXT_STATE State;
  };
  // The manager must be resolved and the two matrices supplied by the camera must be compiled,
  // while the three values derived in the definition only need to be defined.
  const SRow rows[] = {
      {"ConstantManager", true, ORVCS_RESOLVED},
      {"ViewToWorldSpace", false, ORVCS_COMPILED},
      {"ViewToProjectionSpace", false, ORVCS_COMPILED},
      {"WorldToViewSpace", false, ORVCS_DEFINED},
      {"WorldToProjectionSpace", false, ORVCS_DEFINED},
      {"WorldSpaceCameraPosition", false, ORVCS_DEFINED},
  };
  for (std::uint32_t i = 0; i < 6; ++i) {
    const CContextBinding *binding = table.GetBinding(i);
    EXPECT_EQ(binding->GetName(), rows[i].Name);
    EXPECT_FALSE(binding->IsOptional()) << rows[i].Name;
    EXPECT_EQ(binding->GetRequiredState(), rows[i].State) << rows[i].Name;
    // The context type differs by row: the manager binds a constant manager context, the other
    // five bind data sources. The dynamic_cast tells the two templates apart.
    if (rows[i].IsManager)
      EXPECT_NE((dynamic_cast<
                    const CTypedBinding<CConstantManagerContext, CComponent> *>(
                    binding)),
                nullptr);
    else
      EXPECT_NE(
          (dynamic_cast<const CTypedBinding<CDataSourceContext, CComponent> *>(
              binding)),
          nullptr);
  }
  // The named member and the entry at index 1 must be one object, so code may use either way to
  // reach the binding.
  EXPECT_EQ(&table.ViewToWorldSpace, table.GetBinding(1));
}

TEST(CameraDefinition, TwelveChildrenOverTheCameraLibrary) {
  CCameraDefinition definition("Base");
  // One instantiator for the library plus the eleven references named in the loop below.
  EXPECT_EQ(definition.GetChildren().size(), 12u);
  const auto *library = dynamic_cast<const CPathInstantiator *>(
      FindChild(&definition, "CameraLibrary"));
  ASSERT_NE(library, nullptr);
  EXPECT_EQ(library->GetPath().ToString(),
            "/Definition/ShaderLibrary/CameraLibrary");
  // Each reference has the name of the library output it leads to, and its path starts at the
  // definition, which is the reference's parent.
  for (const char *name :
       {"WorldToViewSpace", "WorldToProjectionSpace", "ProjectionToViewSpace",
        "ProjectionToWorldSpace", "LeftClippingPlane", "RightClippingPlane",
        "BottomClippingPlane", "TopClippingPlane", "NearClippingPlane",
        "FarClippingPlane", "WorldSpaceCameraPosition"})
    EXPECT_EQ(ReferencePath(definition, name),
              std::string("Parent/CameraLibrary/") + name);
  // The caller owns the context that CreateContext returns, so the test deletes it.
  CContext *context = definition.CreateContext();
  EXPECT_NE(dynamic_cast<CCameraContext *>(context), nullptr);
  delete context;
}

TEST(CameraDefinition, ADefinitionForLoadingIsEmpty) {
  const CCameraDefinition definition;
  EXPECT_EQ(definition.GetName(), "CameraDefinition");
  EXPECT_TRUE(definition.GetChildren().empty());
}

namespace {

// What differs between the three light cameras. Function names the child that computes the
// matrices, and the two fields after it name the outputs that the camera's matrices refer to.
struct SLightCameraRow {
  const char *Name;
  std::unique_ptr<CPathInstantiator> (*Build)();
  const char *Function;
  const char *ViewToWorld;
  const char *ViewToProjection;
  const char *Base; // null: no base reference on the function
  bool SoftShadows;
};

} // namespace

TEST(LightCameras, TreesOfTheThreeCameras) {
  const SLightCameraRow rows[] = {
      {"DirectionalLightCamera", BuildDirectionalLightCamera,
       "ComputeDirectionalLightCamera", "OutViewToWorldSpace",
       "OutViewToProjectionSpace", "Parent/Parent/DirectionalLight", true},
      {"DirectionalLightRectifiedCamera", BuildDirectionalLightRectifiedCamera,
       "ComputeDirectionalLightRectifiedCamera", "OutShadowMapViewToWorldSpace",
       "OutShadowMapViewToProjectionSpace", nullptr, true},
      {"SpotLightCamera", BuildSpotLightCamera, "ComputeSpotLightCamera",
       "OutViewToWorldSpace", "OutViewToProjectionSpace",
       "Parent/Parent/SpotLight", false},
  };
  for (const SLightCameraRow &row : rows) {
    SCOPED_TRACE(row.Name);
    const auto camera = row.Build();
    EXPECT_EQ(camera->GetName(), row.Name);
    EXPECT_EQ(camera->GetParent(), nullptr);
    EXPECT_EQ(camera->GetPath().ToString(), "/Definition/Camera/Base");
    // Four children are common: the ConstantManager reference, the two matrix references and the
    // function. Soft shadows add the function for the shadow parameters and the LightParameter
    // reference.
    EXPECT_EQ(camera->GetChildren().size(), row.SoftShadows ? 6u : 4u);
    EXPECT_EQ(ReferencePath(*camera, "ConstantManager"),
              "/Engine/ConstantManager");
    const std::string function = row.Function;
    // For the spot light this gives Parent/ComputeSpotLightCamera/OutViewToWorldSpace: the matrix
    // is a reference to the output of a sibling function, not a constant as in CCamera.
    EXPECT_EQ(ReferencePath(*camera, "ViewToWorldSpace"),
              "Parent/" + function + "/" + row.ViewToWorld);
    EXPECT_EQ(ReferencePath(*camera, "ViewToProjectionSpace"),
              "Parent/" + function + "/" + row.ViewToProjection);
    const auto *f =
        dynamic_cast<const CFunction *>(FindChild(camera.get(), function));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->GetPath().ToString(),
              "/Definition/Function/Shadow/" + function);
    EXPECT_EQ(ReferencePath(*f, "Base1"), row.Base ? row.Base : "<none>");
    EXPECT_EQ(FindChild(f, "Base0"), nullptr);
    EXPECT_EQ(ReferencePath(*camera, "LightParameter"),
              row.SoftShadows
                  ? "Parent/ComputeDirectionalLightSoftShadowParameters/"
                    "OutLightParameter"
                  : "<none>");
    // The name holds a slash, so the lookup goes one level down, to a child of the soft shadow
    // function.
    EXPECT_EQ(
        ReferencePath(*camera, "ComputeDirectionalLightSoftShadowParameters/"
                               "LightSourceAngle"),
        row.SoftShadows ? "Parent/Parent/DirectionalLight/LightSourceAngle"
                        : "<none>");
  }
}

TEST(LightCameras, TheRectifiedCameraReadsTheSceneCameraExplicitly) {
  const auto camera = BuildDirectionalLightRectifiedCamera();
  const auto *f = dynamic_cast<const CFunction *>(
      FindChild(camera.get(), "ComputeDirectionalLightRectifiedCamera"));
  ASSERT_NE(f, nullptr);
  // With no base reference on this function, each of its inputs is named by a child of its own:
  // two from the scene camera and one from the light.
  EXPECT_EQ(f->GetChildren().size(), 3u);
  EXPECT_EQ(ReferencePath(*f, "CameraProjectionToWorldSpace"),
            "Parent/Parent/SceneCamera/ProjectionToWorldSpace");
  EXPECT_EQ(ReferencePath(*f, "WorldSpaceCameraPosition"),
            "Parent/Parent/SceneCamera/WorldSpaceCameraPosition");
  EXPECT_EQ(ReferencePath(*f, "WorldSpaceLightDirection"),
            "Parent/Parent/DirectionalLight/WorldSpaceLightDirection");
}
