// LibraryEndToEndTest.cpp: instances of the transformation, parallax and
// light libraries, a camera and the three light cameras in the host tree:
// every composed path resolves with nothing logged, and the cameras' CPU
// values follow their matrices.
#include "tests/library/support/Checks.h"
#include "tests/library/support/LibraryHost.h"

#include "tests/function/FunctionTestSupport.h"
#include "tests/image/TextureTestSupport.h"

#include "library/Camera.h"
#include "library/LightCameras.h"
#include "library/LightLibrary.h"
#include "library/TransformationLibrary.h"

#include "image/Sampler.h"

#include "framework/Constant.h"
#include "framework/PathInstantiator.h"
#include "framework/PlainParentComponent.h"
#include "framework/UpdateManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>

namespace {

using Float = CScalarValue<4>;
using Float2 = CVectorValue<2, 4>;
using Float3 = CVectorValue<3, 4>;
using Float4 = CVectorValue<4, 4>;
using Float4x4 = CMatrixValue<4, 4, 4>;

Float2 F2(float x, float y) {
  Float2 value;
  value[0] = x;
  value[1] = y;
  return value;
}

Float3 F3(float x, float y, float z) {
  Float3 value;
  value[0] = x;
  value[1] = y;
  value[2] = z;
  return value;
}

// Only the diagonal is written; the other elements stay as the default constructor leaves them.
Float4x4 Identity() {
  Float4x4 value;
  for (unsigned i = 0; i < 4; ++i)
    value.At(i, i) = 1.0f;
  return value;
}

// (x, y, z, 1) times the matrix.
void Transform(const Float4x4 &m, float x, float y, float z, float (&out)[4]) {
  // Multiplies a row vector by the matrix, so the sum runs down column c. Row 3 is added unscaled
  // because w is 1, which makes it the translation row, as in the camera matrix of SetUp. With the
  // identity, (1, 2, 3) gives (1, 2, 3, 1).
  for (unsigned c = 0; c < 4; ++c)
    out[c] = x * m.At(0, c) + y * m.At(1, c) + z * m.At(2, c) + m.At(3, c);
}

// The box is off the origin, with centre (1, 1, 3) and half extents (4, 3, 4), so a fit that
// ignored the centre would miss it.
const Float3 kBoxMin = F3(-3, -2, -1);
const Float3 kBoxMax = F3(5, 4, 7);

// The sources the reader reads, relative to it.
const char *const kSources[] = {
    "Parent/Camera/WorldSpaceCameraPosition",
    "Parent/Camera/WorldToViewSpace",
    "Parent/Camera/WorldToProjectionSpace",
    "Parent/Camera/LeftClippingPlane",
    "Parent/Camera/RightClippingPlane",
    "Parent/Camera/BottomClippingPlane",
    "Parent/Camera/TopClippingPlane",
    "Parent/Camera/NearClippingPlane",
    "Parent/Camera/FarClippingPlane",
    "Parent/DirectionalLightCamera/WorldToProjectionSpace",
    "Parent/DirectionalLightRectifiedCamera/WorldToProjectionSpace",
    "Parent/SpotLightCamera/WorldToProjectionSpace",
    "Parent/DirectionalLightCamera/LightParameter",
};
// Indices into kSources, to be kept in step with its order. The six planes take 3 to 8, so
// kNearPlane is the fifth of them, and the light cameras follow from 9.
enum {
  kPosition = 0,
  kWorldToView = 1,
  kWorldToProjection = 2,
  kFirstPlane = 3,
  kNearPlane = 7,
  kFitted = 9,
  kRectified = 10,
  kSpot = 11
};

// Builds one world for all tests here: a model with the libraries, a camera, two lights and the
// three light cameras, and a reader that binds each entry of kSources.
class LibraryEndToEnd : public librarytest::LibraryHostTest {
protected:
  void SetUp() override {
    LibraryHostTest::SetUp();
    // The instances made below point into /Definition/ShaderLibrary, so the definitions have to be
    // in the host first.
    Host().AddShaderLibraries();
    // Stays open until SetUp returns, so all the changes to the world below fall within one update
    // scope.
    CUpdateScope scope;
    CPlainParentComponent &world = *Host().World;

    // The libraries find what no reference binds through their parent.
    auto model = std::make_unique<CPlainParentComponent>("Model");
    librarytest::AddConstant(*model, "MeshSpacePosition", F3(1, 2, 3));
    librarytest::AddConstant(*model, "MeshSpaceNormal", F3(0, 1, 0));
    librarytest::AddConstant(*model, "TexCoord0", F2(0.5f, 0.5f));
    librarytest::AddConstant(*model, "MeshToWorldSpace", Identity());
    librarytest::AddConstant(*model, "WorldToProjectionSpace", Identity());
    librarytest::AddConstant(*model, "WorldSpaceNormalDefault", F3(0, 1, 0));
    librarytest::AddConstant(*model, "WorldSpacePosition", F3(1, 2, 3));
    librarytest::AddConstant(*model, "WorldSpaceCameraPosition", F3(4, 5, 6));
    librarytest::AddConstant(*model, "ParallaxQuality", Float(1.0f));
    librarytest::AddConstant(*model, "ParallaxDecreaseStartDistance",
                             Float(100.0f));
    librarytest::AddConstant(*model, "ParallaxDecreaseEndDistance",
                             Float(150.0f));
    // What the billboards, the parallax techniques and the skinned
    // transformation read without a default: the camera's axes, a height
    // map, and the animation image with its time range, size and the
    // object's placement. Nothing here samples the texture.
    librarytest::AddConstant(*model, "ViewToWorldSpace", Identity());
    librarytest::AddConstant(*model, "ObjectToWorldSpace", Identity());
    librarytest::AddConstant(*model, "AnimationTextureTimeRange",
                             F3(0.0f, 1.0f, 1.0f));
    // Width and height followed by their reciprocals: 1/4 is 0.25 and 1/2 is 0.5, matching the 4
    // by 2 texture created next.
    librarytest::AddConstant(*model, "AnimationTextureSize",
                             Float4{4, 2, 0.25f, 0.5f});
    model->AddChild(imagetest::MakeBlankTexture("Texture", SSize{4, 2},
                                                SVectorType::FromWord(0x040F)));
    for (const char *sampler :
         {"ParallaxHeightMapSampler", "AnimationTextureSampler"}) {
      const std::string name = std::string(sampler) + "Texture";
      // The path is relative to the sampler, so Parent/Texture is the blank texture just added to
      // the model. Both samplers share it.
      model->AddChild(
          std::make_unique<CSampler>(name, CComponentPath("Parent/Texture")));
      // The libraries look for the plain sampler name, so that name becomes a reference to the
      // data of the child: ParallaxHeightMapSampler leads to
      // ParallaxHeightMapSamplerTexture/SamplerData.
      model->AddReferenceString(sampler, name + "/SamplerData");
    }
    auto transformation = std::make_unique<CTransformationLibrary>();
    transformation->AddParentBaseReference(0);
    model->AddChild(std::move(transformation));
    auto parallax = std::make_unique<CPathInstantiator>(
        "ParallaxLibrary",
        CComponentPath("/Definition/ShaderLibrary/ParallaxLibrary"));
    parallax->AddParentBaseReference(0);
    model->AddChild(std::move(parallax));
    auto light = std::make_unique<CLightLibrary>();
    light->AddParentBaseReference(0);
    model->AddChild(std::move(light));
    world.AddChild(std::move(model));

    CMatrix4x4 position;
    // Puts the camera at (4, 5, 6). The tests below derive their points from this position, with
    // the near distance 1 and the far distance 100000 given to the constructor.
    position.m[3][0] = 4.0f;
    position.m[3][1] = 5.0f;
    position.m[3][2] = 6.0f;
    world.AddChild(std::make_unique<CCamera>("Camera", position,
                                             std::numbers::pi_v<float> / 2,
                                             1.0f, 1.0f, 100000.0f));

    // The light components hold the constants the light cameras look up.
    auto directional = std::make_unique<CPlainParentComponent>("Sun");
    // A unit vector, as 0.36 + 0.64 = 1; the cone axis of the spot light is one too.
    librarytest::AddConstant(*directional, "WorldSpaceLightDirection",
                             F3(0.0f, -0.6f, 0.8f));
    librarytest::AddConstant(*directional, "LightSourceAngle",
                             F2(0.05f, 0.05f));
    world.AddChild(std::move(directional));
    auto spot = std::make_unique<CPlainParentComponent>("Spot");
    librarytest::AddConstant(*spot, "WorldSpaceLightPosition", F3(0, 10, 0));
    librarytest::AddConstant(*spot, "WorldSpaceConeAxisDirection",
                             F3(0.6f, 0.0f, 0.8f));
    librarytest::AddConstant(*spot, "ConeHalfAngle", Float(0.5f));
    librarytest::AddConstant(*spot, "NearDistance", Float(1.0f));
    librarytest::AddConstant(*spot, "FarDistance", Float(50.0f));
    world.AddChild(std::move(spot));

    std::unique_ptr<CPathInstantiator> fitted = BuildDirectionalLightCamera();
    fitted->AddReferenceString("DirectionalLight", "/World/Sun");
    // The box is given to the camera as its own children, while the light's values are found
    // through the DirectionalLight reference.
    librarytest::AddConstant(*fitted, "WorldSpaceBoundingBoxMin", kBoxMin);
    librarytest::AddConstant(*fitted, "WorldSpaceBoundingBoxMax", kBoxMax);
    world.AddChild(std::move(fitted));
    std::unique_ptr<CPathInstantiator> rectified =
        BuildDirectionalLightRectifiedCamera();
    rectified->AddReferenceString("DirectionalLight", "/World/Sun");
    // This camera depends on the scene camera as well as on the light, so it needs a second
    // reference.
    rectified->AddReferenceString("SceneCamera", "/World/Camera");
    world.AddChild(std::move(rectified));
    std::unique_ptr<CPathInstantiator> spotCamera = BuildSpotLightCamera();
    spotCamera->AddReferenceString("SpotLight", "/World/Spot");
    world.AddChild(std::move(spotCamera));

    std::vector<std::string> sources(std::begin(kSources), std::end(kSources));
    auto reader = std::make_unique<functiontest::CReader>("Reader", sources);
    // The pointer is taken before the move, which leaves the local unique_ptr empty. The world
    // owns the reader from then on.
    m_reader = reader.get();
    world.AddChild(std::move(reader));
  }

  // Gives null both when the source did not bind and when its value has another type than V, so
  // callers assert on the result before reading it.
  template <class V> const V *Read(std::size_t source) const {
    const CDataSourceContext *context = m_reader->GetSource(source);
    return context ? dynamic_cast<const V *>(context->GetValue()) : nullptr;
  }

  // Not owned; valid as long as the reader stays in the host's world.
  functiontest::CReader *m_reader = nullptr;
};

} // namespace

TEST_F(LibraryEndToEnd, EveryComposedPathResolvesWithNothingLogged) {
  for (const librarytest::SResolveFailure &failure :
       librarytest::ResolveCheck(*Host().World))
    ADD_FAILURE() << failure;
  // Resolving the paths is not enough: the reader must also have obtained a context for each
  // source. Failures are listed by path instead of stopping at the first.
  for (std::size_t i = 0; i < std::size(kSources); ++i)
    EXPECT_NE(m_reader->GetSource(i), nullptr) << kSources[i];
  for (const std::string &line : Log().Messages())
    ADD_FAILURE() << line;
}

// The wrong product order or a transposed matrix misses these values.
TEST_F(LibraryEndToEnd, CameraValuesFollowItsMatrices) {
  const auto *position = Read<Float3>(kPosition);
  ASSERT_NE(position, nullptr);
  // Compared exactly, since these small whole numbers have exact float values.
  EXPECT_EQ((*position)[0], 4.0f);
  EXPECT_EQ((*position)[1], 5.0f);
  EXPECT_EQ((*position)[2], 6.0f);

  float out[4];
  const auto *worldToView = Read<Float4x4>(kWorldToView);
  ASSERT_NE(worldToView, nullptr);
  // The camera's own position must become the origin of view space, with w still 1.
  Transform(*worldToView, 4, 5, 6, out);
  EXPECT_NEAR(out[0], 0.0f, 1e-6);
  EXPECT_NEAR(out[1], 0.0f, 1e-6);
  EXPECT_NEAR(out[2], 0.0f, 1e-6);
  EXPECT_NEAR(out[3], 1.0f, 1e-6);

  const auto *worldToProjection = Read<Float4x4>(kWorldToProjection);
  ASSERT_NE(worldToProjection, nullptr);
  // One unit ahead of the camera in z lies on the near plane, so depth is 0. There w is 1, which
  // is why the values are compared without a division.
  Transform(*worldToProjection, 4, 5, 7, out);
  EXPECT_NEAR(out[0], 0.0f, 1e-5);
  EXPECT_NEAR(out[1], 0.0f, 1e-5);
  EXPECT_NEAR(out[2], 0.0f, 1e-5);
  EXPECT_NEAR(out[3], 1.0f, 1e-5);
  // z = 100006 is 100000 ahead of the camera, on the far plane. Here w is large, so depth comes to
  // 1 only after the division.
  Transform(*worldToProjection, 4, 5, 100006, out);
  EXPECT_NEAR(out[2] / out[3], 1.0f, 1e-5);

  // (4, 5, 56) lies inside all six planes, (4, 5, 5) outside the near one.
  for (std::size_t plane = kFirstPlane; plane < kFirstPlane + 6; ++plane) {
    const auto *p = Read<CVectorValue<4, 4>>(plane);
    ASSERT_NE(p, nullptr) << kSources[plane];
    // The plane's dot product with (x, y, z, 1) is positive on the inner side. The point is 50
    // units straight ahead of the camera, between near and far.
    EXPECT_GT(4 * (*p)[0] + 5 * (*p)[1] + 56 * (*p)[2] + (*p)[3], 0.0f)
        << kSources[plane];
    if (plane == kNearPlane) {
      // One unit behind the camera, the sign must turn. Without this check a plane that is
      // positive everywhere would pass.
      EXPECT_LT(4 * (*p)[0] + 5 * (*p)[1] + 5 * (*p)[2] + (*p)[3], 0.0f);
    }
  }
  EXPECT_TRUE(Log().Messages().empty());
}

// The fitted light camera maps the corners of its box into x, y in [-1, 1]
// and depth in [0, 1].
TEST_F(LibraryEndToEnd, FittedLightCameraHoldsItsBox) {
  const auto *worldToProjection = Read<Float4x4>(kFitted);
  ASSERT_NE(worldToProjection, nullptr);
  const float epsilon = 1e-5f;
  // The three bits of the number choose maximum or minimum for x, y and z. Corner 5, binary 101,
  // is (5, -2, 7).
  for (unsigned corner = 0; corner < 8; ++corner) {
    const float x = (corner & 1) ? kBoxMax[0] : kBoxMin[0];
    const float y = (corner & 2) ? kBoxMax[1] : kBoxMin[1];
    const float z = (corner & 4) ? kBoxMax[2] : kBoxMin[2];
    float out[4];
    Transform(*worldToProjection, x, y, z, out);
    SCOPED_TRACE(corner);
    // Checked before the divisions: a negative w would flip the signs and could bring an outside
    // point into range.
    ASSERT_GT(out[3], 0.0f);
    // The corners may land right on the limits, so epsilon allows for rounding.
    EXPECT_LE(std::fabs(out[0] / out[3]), 1.0f + epsilon);
    EXPECT_LE(std::fabs(out[1] / out[3]), 1.0f + epsilon);
    EXPECT_GE(out[2] / out[3], -epsilon);
    EXPECT_LE(out[2] / out[3], 1.0f + epsilon);
  }
  // For the other two cameras only the presence of a matrix is checked, not its values.
  EXPECT_NE(Read<Float4x4>(kRectified), nullptr);
  EXPECT_NE(Read<Float4x4>(kSpot), nullptr);
  // Index 12 is the LightParameter of the fitted camera, the last entry of kSources; only its
  // binding is checked, not its type.
  EXPECT_NE(m_reader->GetSource(12), nullptr);
  EXPECT_TRUE(Log().Messages().empty());
}
