// LitMaterialQuadTest.cpp: a flat quad drawn through the engine's own
// material shader ("/Definition/Model/MaterialShader") of the default tree,
// whose function libraries come from data/Shaders, on Direct3D 11 with the
// GL executor: lit by one directional light through the Lambert, the
// normalised cosine-lobe or the Torrance-Sparrow BRDF of the light and
// absorbed by the world's participating medium, it equals the same formulas
// evaluated on the CPU at the pixel centres within 2/255, after every
// composed path of the shader resolved. The reference image is rasterised
// on the CPU with Direct3D 11's rules; each pixel takes the view ray's
// length from its own interpolated world position, as the shader does.
#include "tests/data/support/ComposedLibraries.h"

#include "tests/library/support/Checks.h"
#include "tests/library/support/DefaultTree.h"
#include "tests/library/support/StandardShaderCheck.h"
#include "tests/platform/support/ImageCompare.h"
#include "tests/platform/support/ReferenceRasterizer.h"

#include "library/Camera.h"
#include "library/CombinedLight.h"
#include "library/DirectionalLight.h"
#include "library/ParticipatingMedia.h"
#include "library/Room.h"

#include "d3d11/DeviceContextD3D11.h"

#include "foundation/ImageData.h"
#include "image/RenderTarget.h"
#include "image/RenderTargetCollection.h"
#include "image/TextureBase.h"
#include "image/TextureSize.h"

#include "render/Batch.h"

#include "framework/Constant.h"
#include "framework/PathInstantiator.h"
#include "framework/PlainParentComponent.h"
#include "framework/Root.h"
#include "framework/UpdateManager.h"

#include "platform/testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <memory>
#include <numbers>
#include <ostream>
#include <string>
#include <vector>

namespace {

using V3 = std::array<float, 3>;

float QuadDot(const V3 &a, const V3 &b) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

V3 QuadNormalized(const V3 &v) {
  const float length = std::sqrt(QuadDot(v, v));
  return {v[0] / length, v[1] / length, v[2] / length};
}

V3 Cross(const V3 &a, const V3 &b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2],
          a[0] * b[1] - a[1] * b[0]};
}

// One BRDF of the light: the name of its integrator below
// "SupportedBRDF", the material's specular exponent and the light's
// irradiance, chosen so that most of the quad stays below 1.
struct SBRDFCase {
  const char *Name;
  float Power;
  V3 Irradiance;
};

void PrintTo(const SBRDFCase &brdf, std::ostream *stream) {
  *stream << brdf.Name;
}

const SBRDFCase kCases[] = {
    {"Diffuse", 16.0f, {2.4f, 2.0f, 1.6f}},
    {"CosineLobe", 12.0f, {0.5f, 0.45f, 0.4f}},
    {"TorranceSparrow", 24.0f, {0.9f, 0.8f, 0.7f}},
};

constexpr int kWidth = 96;
constexpr int kHeight = 64;
constexpr float kHalfOpacityDistance = 20.0f;
const V3 kEye = {0.5f, 2.5f, -4.0f};
const V3 kTarget = {0.0f, 0.0f, 0.5f};
// The way the light travels.
const V3 kLightDirection = QuadNormalized({-0.2f, -0.7f, -0.7f});
const V3 kAlbedo = {0.9f, 0.7f, 0.5f};
constexpr float kHalfSide = 3.0f;

// The radiance that reaches the eye from the point of the quad (normal +y),
// before the target's clamping: the BRDF times the cosine times the
// irradiance, weighted with the albedo and absorbed along the view ray, as
// the published formulas give them: Lambert 1/pi; the cosine lobe
// (n + 2)/(2 pi) cos^n of the angle between the mirrored view direction and
// the direction towards the light; Torrance-Sparrow D F G / (4 cos cos)
// with the normalised Blinn-Phong distribution, Schlick's Fresnel term
// from 0.5 and Schlick-Smith visibility with k = 2 / sqrt(pi (n + 2)).
V3 Shade(const SBRDFCase &brdf, const V3 &point, float viewRayLength) {
  const float pi = std::numbers::pi_v<float>;
  const V3 normal = {0.0f, 1.0f, 0.0f};
  const V3 toLight = {-kLightDirection[0], -kLightDirection[1],
                      -kLightDirection[2]};
  const V3 view = QuadNormalized(
      {kEye[0] - point[0], kEye[1] - point[1], kEye[2] - point[2]});
  const float nl = std::max(0.0f, QuadDot(normal, toLight));
  const float nv = QuadDot(normal, view);
  const float n = brdf.Power;
  float f = 1.0f / pi;
  if (std::string(brdf.Name) == "CosineLobe") {
    const V3 mirrored = {2 * nv * normal[0] - view[0],
                         2 * nv * normal[1] - view[1],
                         2 * nv * normal[2] - view[2]};
    f = (n + 2.0f) / (2.0f * pi) *
        std::pow(std::max(0.0f, QuadDot(mirrored, toLight)), n);
  } else if (std::string(brdf.Name) == "TorranceSparrow") {
    const V3 half = QuadNormalized(
        {toLight[0] + view[0], toLight[1] + view[1], toLight[2] + view[2]});
    const float nh = QuadDot(normal, half), lh = QuadDot(toLight, half);
    const float k = 2.0f / std::sqrt(pi * (n + 2.0f));
    const float d = (n + 2.0f) / (2.0f * pi) * std::pow(nh, n);
    const float fresnel = 0.5f + 0.5f * std::pow(1.0f - lh, 5.0f);
    const float g = nl / (nl * (1 - k) + k) * (nv / (nv * (1 - k) + k));
    f = nl > 0.0f ? d * fresnel * g / (4.0f * nl * nv) : 0.0f;
  }
  const float transmitted =
      std::exp(-std::log(2.0f) / kHalfOpacityDistance * viewRayLength);
  V3 radiance;
  for (int c = 0; c < 3; ++c)
    radiance[c] = kAlbedo[c] * f * nl * brdf.Irradiance[c] * transmitted;
  return radiance;
}

// The camera's view to world matrix for row vectors: the view axes as
// rows (x right, y up, z forward), then the eye.
CMatrix4x4 ViewToWorld() {
  const V3 forward = QuadNormalized(
      {kTarget[0] - kEye[0], kTarget[1] - kEye[1], kTarget[2] - kEye[2]});
  const V3 right = QuadNormalized(Cross({0.0f, 1.0f, 0.0f}, forward));
  const V3 up = Cross(forward, right);
  CMatrix4x4 m;
  for (int c = 0; c < 3; ++c) {
    m.m[0][c] = right[c];
    m.m[1][c] = up[c];
    m.m[2][c] = forward[c];
    m.m[3][c] = kEye[c];
  }
  return m;
}

// Its inverse: the transposed rotation and the eye taken back.
CMatrix4x4 WorldToView(const CMatrix4x4 &viewToWorld) {
  CMatrix4x4 m;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      m.m[r][c] = viewToWorld.m[c][r];
  for (int c = 0; c < 3; ++c)
    m.m[3][c] =
        -(kEye[0] * m.m[0][c] + kEye[1] * m.m[1][c] + kEye[2] * m.m[2][c]);
  return m;
}

// The quad on y = 0, both triangles clockwise seen from above.
librarytest::SCheckModelMesh QuadMesh() {
  const float s = kHalfSide;
  const float corners[4][2] = {{-s, -s}, {-s, s}, {s, s}, {s, -s}};
  librarytest::SCheckModelMesh mesh;
  for (const auto &corner : corners) {
    const float vertex[8] = {corner[0],
                             0.0f,
                             corner[1],
                             0.0f,
                             1.0f,
                             0.0f,
                             corner[0] / (2 * s) + 0.5f,
                             0.5f - corner[1] / (2 * s)};
    mesh.Vertices.insert(mesh.Vertices.end(), std::begin(vertex),
                         std::end(vertex));
  }
  mesh.Indices = {0, 1, 2, 0, 2, 3};
  return mesh;
}

class LitMaterialQuad : public librarytest::DefaultTreeTest,
                        public ::testing::WithParamInterface<SBRDFCase> {
protected:
  void SetUp() override {
    DefaultTreeTest::SetUp();
    platform::testing::SelectD3DExecutor(platform::testing::D3DExecutor::Gl);
  }
  void TearDown() override {
    if (data.pRoot)
      librarytest::DeleteTree(data);
    platform::testing::SelectD3DExecutor(
        platform::testing::D3DExecutor::Recording);
    DefaultTreeTest::TearDown();
  }

  template <class T> T *At(const std::string &path) {
    return dynamic_cast<T *>(
        ResolveComponentPath(data.pRoot.get(), CComponentPath(path)));
  }

  // Inside the start-up scope: the quad with its batch, the light, the
  // medium's distance, the camera and the scene renderer's target.
  void AddScene(const SBRDFCase &brdf) {
    auto &world = *At<CParentComponent>("/World");
    std::unique_ptr<CPlainParentComponent> model =
        librarytest::BuildCheckModel("Quad", QuadMesh(), "LitQuad");
    // Placed where the mesh lies; found by the shaders before the constant
    // manager's.
    model->AddChild(std::make_unique<CConstant<CMatrixValue<4, 4, 4>>>(
        "MeshToWorldSpace", ToMatrixValue(CMatrix4x4())));
    auto *shader = dynamic_cast<CParentComponent *>(ResolveComponentPath(
        model.get(), CComponentPath("Material/Material0/Shader")));
    ASSERT_NE(shader, nullptr);
    // The material's albedo and exponent, and the light's radiance through
    // the BRDF under test in place of the template's diffuse term.
    auto *power = dynamic_cast<CConstant<CScalarValue<4>> *>(
        FindChild(shader, "CosineLobePower"));
    ASSERT_NE(power, nullptr);
    power->SetValue(CScalarValue<4>(brdf.Power));
    shader->AddChild(std::make_unique<CConstant<CVectorValue<4, 4>>>(
        "DiffuseAlbedoFactor",
        CVectorValue<4, 4>{kAlbedo[0], kAlbedo[1], kAlbedo[2], 1.0f}));
    shader->AddReferenceString("DiffuseAlbedo", "DiffuseAlbedoFactor");
    auto combiner = std::make_unique<CPathInstantiator>(
        "CombineBRDF",
        CComponentPath(
            "/Definition/ShaderLibrary/RadianceCombiner/RadianceCombiner1"));
    combiner->AddReferenceString(
        "Radiance0", std::string("Parent/Light/LightSource/SupportedBRDF/") +
                         brdf.Name + "/Integrator/OutgoingRadiance");
    combiner->AddReferenceString("Factor0", "Parent/DiffuseAlbedo");
    shader->AddChild(std::move(combiner));
    world.AddChild(std::move(model));
    At<CParentComponent>("/View/BatchSet/Scene")
        ->AddChild(librarytest::BuildCheckBatch(
            "QuadBatch", "/World/Quad",
            "/World/Quad/Material/Material0/Shader"));

    auto *room = At<CRoom>("/World/DefaultRoom");
    ASSERT_NE(room, nullptr);
    room->AddChild(std::make_unique<CDirectionalLight>(
        "Sun",
        std::array<float, 3>{kLightDirection[0], kLightDirection[1],
                             kLightDirection[2]},
        std::array<float, 4>{brdf.Irradiance[0], brdf.Irradiance[1],
                             brdf.Irradiance[2], 1.0f}));
    room->GetLightSource()->AddLightSource(
        CComponentPath("/World/DefaultRoom/Sun"));

    auto *medium = At<CParticipatingMedia>("/World/ParticipatingMedia");
    ASSERT_NE(medium, nullptr);
    medium->SetHalfOpacityDistance(kHalfOpacityDistance);

    auto camera =
        std::make_unique<CCamera>("Camera", ViewToWorld(), 1.0f,
                                  float(kWidth) / float(kHeight), 0.5f, 100.0f);
    m_camera = camera.get();
    world.AddChild(std::move(camera));
    auto &scene = *At<CParentComponent>("/View/Renderer/Scene");
    scene.AddReferenceString("Camera", "/World/Camera");
    auto target = std::make_unique<CSmart2DRenderTarget>(
        "SceneTarget", SSize{kWidth, kHeight}, SVectorType::FromWord(0x0403), 1,
        true, false);
    target->AddReferenceString("Workload", "/View/Renderer/Scene");
    target->AddChild(std::make_unique<C2DTextureSize>("Size"));
    world.AddChild(std::move(target));
    auto targets =
        std::make_unique<CRenderTargetCollection>("RenderTargetCollection", 1);
    targets->AddReferenceString("RenderTarget0", "/World/SceneTarget");
    scene.AddChild(std::move(targets));
  }

  // The scene target as floats, rows from the top.
  std::vector<float> ReadSceneTarget() {
    auto *target = dynamic_cast<C2DTextureBaseContext *>(
        librarytest::ContextAt(data, "/World/SceneTarget"));
    CDeviceContextD3D11 *device = librarytest::DeviceContextOf(data);
    CImageData image;
    if (!target || !device ||
        !device->ReadBack(image, target->GetContextData()))
      return {};
    EXPECT_EQ(image.Format.ToWord(), 0x0403);
    const std::size_t count =
        std::size_t{image.Size.Width} * image.Size.Height * 4;
    if (image.GetByteSize() != count)
      return {};
    std::vector<float> floats(count);
    const std::uint8_t *bytes = image.Pixels.get();
    for (std::size_t i = 0; i < count; ++i)
      floats[i] = bytes[i] / 255.0f;
    return floats;
  }

  // The quad rasterised on the CPU through the camera's matrices, each
  // pixel the formulas at the interpolated world position.
  reftest::CReferenceRasterizer Reference(const SBRDFCase &brdf) {
    const auto *projection = dynamic_cast<const CMatrixValue<4, 4, 4> *>(
        m_camera->FindMatrixConstant("ViewToProjectionSpace")->GetValue());
    const CMatrix4x4 worldToProjection = CMatrix4x4::Multiply(
        WorldToView(ViewToWorld()),
        projection ? FromMatrixValue(*projection) : CMatrix4x4());
    const librarytest::SCheckModelMesh mesh = QuadMesh();
    std::vector<reftest::SVertex> vertices;
    for (std::uint16_t index : mesh.Indices) {
      const float *p = &mesh.Vertices[std::size_t{index} * 8];
      reftest::SVertex vertex;
      for (int c = 0; c < 4; ++c)
        vertex.position[c] = p[0] * worldToProjection.m[0][c] +
                             p[1] * worldToProjection.m[1][c] +
                             p[2] * worldToProjection.m[2][c] +
                             worldToProjection.m[3][c];
      vertex.attributes = {p[0], p[1], p[2]};
      vertices.push_back(vertex);
    }
    reftest::CReferenceRasterizer rasterizer(kWidth, kHeight);
    const float background[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    rasterizer.Clear(background);
    reftest::SRasterState state;
    state.viewport[2] = float(kWidth);
    state.viewport[3] = float(kHeight);
    state.cull = reftest::ECull::None;
    rasterizer.DrawTriangles(
        vertices, state,
        [&brdf](const float *attributes, const float *, float colour[4]) {
          const V3 point = {attributes[0], attributes[1], attributes[2]};
          const V3 offset = {point[0] - kEye[0], point[1] - kEye[1],
                             point[2] - kEye[2]};
          const V3 radiance =
              Shade(brdf, point, std::sqrt(QuadDot(offset, offset)));
          for (int c = 0; c < 3; ++c)
            colour[c] = std::clamp(radiance[c], 0.0f, 1.0f);
          colour[3] = 1.0f;
          return true;
        });
    return rasterizer;
  }

  CApplicationData data;
  CCamera *m_camera = nullptr;
};

TEST_P(LitMaterialQuad, EqualsTheFormulasAtPixelCentres) {
  const SBRDFCase &brdf = GetParam();
  const std::filesystem::path libraries =
      datatest::ComposeLibraries(std::filesystem::current_path() / "Composed");
  librarytest::PrepareWorkingDirectory(std::filesystem::current_path(),
                                       libraries);
  data.OutputSize = SSize{kWidth, kHeight};
  NewMessages();
  {
    CUpdateScope scope;
    librarytest::BuildTree(data);
    AddScene(brdf);
  }
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(librarytest::Reports(NewMessages()), std::vector<std::string>{});

  // Every composed path of the shader resolves but the combined light's own
  // cosine-lobe and Torrance-Sparrow functions, which no sum reads: they
  // find neither the exponent nor the surface from there.
  const std::string shader = "/World/Quad/Material/Material0/Shader";
  std::vector<std::string> unresolved;
  for (const librarytest::SResolveFailure &failure :
       librarytest::ResolveCheck(*At<CComponent>(shader)))
    unresolved.push_back(failure.Path);
  const std::string combined = shader + "/Light/LightSource/SupportedBRDF/";
  EXPECT_EQ(unresolved,
            (std::vector<std::string>{
                combined + "CosineLobe/ComputeCosineLobeBRDF",
                combined + "CosineLobe/ComputeCosineLobeFactor",
                combined + "TorranceSparrow/ComputeTorranceSparrowBRDF",
                combined + "TorranceSparrow/ComputeTorranceSparrowConstants"}));

  ID3D11Device *device = librarytest::NativeDeviceOf(data);
  apptest::CTestWindowApplicationContext *application =
      librarytest::ApplicationContextOf(data);
  ASSERT_NE(device, nullptr);
  ASSERT_NE(application, nullptr);
  ASSERT_EQ(platform::testing::D3DExecutorInfo(device).kind,
            platform::testing::D3DExecutor::Gl);
  platform::testing::ClearD3DExecutorDiagnostics(device);
  EXPECT_TRUE(application->RenderFrame());
  EXPECT_EQ(librarytest::Reports(NewMessages()), std::vector<std::string>{});
  for (const std::string &diagnostic :
       platform::testing::D3DExecutorDiagnostics(device))
    if (diagnostic.find("may not be portable") == std::string::npos)
      ADD_FAILURE() << diagnostic;

  const std::vector<float> actual = ReadSceneTarget();
  ASSERT_EQ(actual.size(), std::size_t{kWidth} * kHeight * 4);
  const reftest::CReferenceRasterizer expected = Reference(brdf);
  // Most of the target shows the quad, lit.
  int lit = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      lit += expected.Pixel(x, y)[0] > 0.02f;
  EXPECT_GT(lit, kWidth * kHeight / 3);
  reftest::SCompareOptions options;
  options.prefix = std::string(brdf.Name) + "-";
  EXPECT_EQ(reftest::CompareWithReference(expected, actual, options), "");
}

INSTANTIATE_TEST_SUITE_P(BRDFs, LitMaterialQuad, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<SBRDFCase> &info) {
                           return std::string(info.param.Name);
                         });

} // namespace
