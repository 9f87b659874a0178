// CameraEndToEndTest.cpp: a camera in a host tree with the camera library
// and the base camera definition, its derived values evaluated on the CPU.
#include "tests/function/FunctionTestSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/SourceTree.h"

#include "library/Camera.h"
#include "library/CameraDefinition.h"
#include "library/CameraLibrary.h"

#include "render/ConstantManager.h"

#include "function/CPUFunctionsConstants.h"
#include "function/FXFile.h"

#include "framework/DefinitionParentComponent.h"
#include "framework/PlainParentComponent.h"
#include "framework/Root.h"
#include "framework/UpdateManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <numbers>

namespace {

using Float4x4 = CMatrixValue<4, 4, 4>;

// The tests read these outputs by position, so the order is part of their contract: 0, 1 and 3 are
// matrices, 4 to 9 the clipping planes with the near one at 8, and 10 the camera position. A name
// inserted in the middle shifts the indices in both tests.
const char *const kOutputs[] = {
    "WorldToViewSpace",        "WorldToProjectionSpace",
    "ProjectionToViewSpace",   "ProjectionToWorldSpace",
    "LeftClippingPlane",       "RightClippingPlane",
    "BottomClippingPlane",     "TopClippingPlane",
    "NearClippingPlane",       "FarClippingPlane",
    "WorldSpaceCameraPosition"};

// SetUp builds the whole host tree under m_root, and each test then reads the camera's outputs
// through one reader component that sits beside the camera.
class CameraEndToEnd : public testsupport::LogCaptureTest {
protected:
  void SetUp() override {
    LogCaptureTest::SetUp();
    // Lives until SetUp returns, so the whole tree is built inside this one scope.
    CUpdateScope scope;
    // The names given here form the absolute paths that the camera parts look up: the camera
    // instantiates /Definition/Camera/Base, the definition refers to
    // /Definition/ShaderLibrary/CameraLibrary, and the constant manager is expected at
    // /Engine/ConstantManager. Renaming a node breaks those lookups.
    auto definitions =
        std::make_unique<CDefinitionParentComponent>("Definition");
    auto functions = std::make_unique<CPlainParentComponent>("Function");
    functions->AddChild(std::make_unique<CFXFile>(testsupport::SourcePath(
        "tests/library/fixtures/Shaders/Constants.fx")));
    definitions->AddChild(std::move(functions));
    auto libraries = std::make_unique<CPlainParentComponent>("ShaderLibrary");
    libraries->AddChild(BuildCameraLibrary());
    definitions->AddChild(std::move(libraries));
    auto cameras = std::make_unique<CPlainParentComponent>("Camera");
    cameras->AddChild(std::make_unique<CCameraDefinition>("Base"));
    definitions->AddChild(std::move(cameras));
    m_root.AddChild(std::move(definitions));
    DeclareCPUFunctionsConstants(&m_root);
    auto engine = std::make_unique<CPlainParentComponent>("Engine");
    engine->AddChild(std::make_unique<CConstantManager>("ConstantManager"));
    m_root.AddChild(std::move(engine));

    auto world = std::make_unique<CPlainParentComponent>("World");
    // Only the translation in row three is set, so the camera stands at (4, 5, 6) without a
    // rotation and looks along positive z.
    CMatrix4x4 position;
    position.m[3][0] = 4.0f;
    position.m[3][1] = 5.0f;
    position.m[3][2] = 6.0f;
    auto camera = std::make_unique<CCamera>("Camera", position,
                                            std::numbers::pi_v<float> / 2, 1.0f,
                                            1.0f, 100000.0f);
    // The plain pointer is taken before the move, because the unique_ptr is empty afterwards; the
    // tree owns the camera from then on.
    m_camera = camera.get();
    world->AddChild(std::move(camera));
    std::vector<std::string> sources;
    // The paths start at the reader: Parent is World, and Camera is the reader's sibling there.
    for (const char *output : kOutputs)
      sources.push_back(std::string("Parent/Camera/") + output);
    auto reader = std::make_unique<functiontest::CReader>("Reader", sources);
    m_reader = reader.get();
    world->AddChild(std::move(reader));
    m_root.AddChild(std::move(world));
  }

  // The value read for the output's index in kOutputs.
  template <class V> const V *Read(std::size_t output) const {
    // Gives null both when the output has no source and when its value has another type than V, so
    // callers assert on the result before they use it.
    const CDataSourceContext *source = m_reader->GetSource(output);
    return source ? dynamic_cast<const V *>(source->GetValue()) : nullptr;
  }

  // (x, y, z, 1) times the matrix.
  static void Transform(const Float4x4 &m, float x, float y, float z,
                        float (&out)[4]) {
    // The point is a row vector whose w is 1, which is why row three is added unscaled. There is
    // no division by out[3]; callers divide where the matrix projects.
    for (unsigned c = 0; c < 4; ++c)
      out[c] = x * m.At(0, c) + y * m.At(1, c) + z * m.At(2, c) + m.At(3, c);
  }

  // Owns the components that the two pointers below refer to.
  CRoot m_root{"Root"};
  CCamera *m_camera = nullptr;
  functiontest::CReader *m_reader = nullptr;
};

} // namespace

TEST_F(CameraEndToEnd, DerivedValuesFollowTheUntransposedMatrices) {
  for (std::size_t i = 0; i < std::size(kOutputs); ++i)
    ASSERT_NE(m_reader->GetSource(i), nullptr) << kOutputs[i];

  const auto *position = Read<CVectorValue<3, 4>>(10);
  ASSERT_NE(position, nullptr);
  EXPECT_EQ((*position)[0], 4.0f);
  EXPECT_EQ((*position)[1], 5.0f);
  EXPECT_EQ((*position)[2], 6.0f);

  const Float4x4 *worldToView = Read<Float4x4>(0);
  ASSERT_NE(worldToView, nullptr);
  float out[4];
  // The camera's own position must land on the origin of view space: 4 - 4, 5 - 5 and 6 - 6.
  Transform(*worldToView, 4, 5, 6, out);
  EXPECT_NEAR(out[0], 0.0f, 1e-6);
  EXPECT_NEAR(out[1], 0.0f, 1e-6);
  EXPECT_NEAR(out[2], 0.0f, 1e-6);
  EXPECT_NEAR(out[3], 1.0f, 1e-6);

  // A wrong product order or a transposed matrix misses these.
  const Float4x4 *worldToProjection = Read<Float4x4>(1);
  ASSERT_NE(worldToProjection, nullptr);
  // One unit in front of the camera is exactly the near distance, so the depth is 0 and w is the
  // view depth, 1.
  Transform(*worldToProjection, 4, 5, 7, out);
  EXPECT_NEAR(out[0], 0.0f, 1e-5);
  EXPECT_NEAR(out[1], 0.0f, 1e-5);
  EXPECT_NEAR(out[2], 0.0f, 1e-5);
  EXPECT_NEAR(out[3], 1.0f, 1e-5);
  // z = 100006 is 100000 in front of the camera, the far distance, where depth divided by w
  // reaches 1.
  Transform(*worldToProjection, 4, 5, 100006, out);
  EXPECT_NEAR(out[2] / out[3], 1.0f, 1e-5);

  // (4, 5, 56) lies inside all six planes, (4, 5, 5) behind the near one.
  for (std::size_t plane = 4; plane < 10; ++plane) {
    const auto *p = Read<CVectorValue<4, 4>>(plane);
    ASSERT_NE(p, nullptr) << kOutputs[plane];
    const float inside = 4 * (*p)[0] + 5 * (*p)[1] + 56 * (*p)[2] + (*p)[3];
    EXPECT_GT(inside, 0.0f) << kOutputs[plane];
    const float behind = 4 * (*p)[0] + 5 * (*p)[1] + 5 * (*p)[2] + (*p)[3];
    // Only the near plane is tested for the point behind the camera: that point is still on the
    // inner side of the far plane, so the same check on all six would fail.
    if (plane == 8) {
      EXPECT_LT(behind, 0.0f);
    }
  }
  EXPECT_TRUE(Log().Messages().empty());
}

TEST_F(CameraEndToEnd, AMovedCameraIsSeenAtTheNextRead) {
  CMatrix4x4 moved;
  moved.m[3][0] = -1.0f;
  moved.m[3][1] = 2.0f;
  moved.m[3][2] = 3.0f;
  // Nothing but the setter runs between the move and the reads, so the derived values have to
  // follow from reading alone.
  ASSERT_TRUE(m_camera->SetViewToWorldSpace(moved));
  const auto *position = Read<CVectorValue<3, 4>>(10);
  ASSERT_NE(position, nullptr);
  EXPECT_EQ((*position)[0], -1.0f);
  EXPECT_EQ((*position)[1], 2.0f);
  EXPECT_EQ((*position)[2], 3.0f);
  const Float4x4 *projectionToWorld = Read<Float4x4>(3);
  ASSERT_NE(projectionToWorld, nullptr);
  // The projection-space origin at depth 0 is the near point in front of the
  // camera.
  float out[4];
  // The near distance is 1, so the expected point is (-1, 2, 3 + 1). The inverse projection gives
  // homogeneous coordinates, hence the divisions by out[3].
  Transform(*projectionToWorld, 0, 0, 0, out);
  EXPECT_NEAR(out[0] / out[3], -1.0f, 1e-4);
  EXPECT_NEAR(out[1] / out[3], 2.0f, 1e-4);
  EXPECT_NEAR(out[2] / out[3], 4.0f, 1e-4);
}
