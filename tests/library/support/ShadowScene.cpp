// ShadowScene.cpp: the shadowed light of the shadow tests and their checks.
#include "tests/library/support/ShadowScene.h"

#include "tests/library/support/DefaultTree.h"
#include "tests/library/support/StandardShaderCheck.h"

#include "library/Camera.h"
#include "library/CombinedLight.h"
#include "library/DirectionalLight.h"
#include "library/ParticipatingMedia.h"
#include "library/Room.h"
#include "library/ScatteringIntegrator.h"
#include "library/ShadowMap.h"

#include "shader/ShaderOutputCollection.h"

#include "d3d11/TextureContextDataD3D11.h"

#include "render/RenderTargetManager.h"

#include "image/TextureBase.h"

#include "framework/Constant.h"
#include "framework/PathInstantiator.h"
#include "framework/Root.h"

#include "foundation/MatrixValue.h"
#include "foundation/ScalarValue.h"
#include "foundation/TextFormat.h"
#include "foundation/VectorValue.h"

#include "model/Matrix4x4.h"

#include "platform/testing.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <numbers>

namespace librarytest {

// Builds the shadowed light scenes of the shadow tests and gathers what those tests compare.
// BuildShadowedTree makes the whole tree and ends with AddShadowedDirectionalLight, which takes
// its shadow map from MakeTestShadowMap; AddScatteringScene puts a camera and a participating
// medium around the same kind of light. The other helpers order render workloads, filter resolve
// failures and read back view names and shader outputs. Components find each other by path, so the
// tree must exist before lights or media are added. This path leads to the shader
// LitShaderResolveFailures checks.
const char *const kLitShader = "/World/Model/Material/Material0/Shader";

// Returns a detached shadow map with its camera and kernel constant; the caller adds it to the
// tree. The light path is stored as a reference of the camera, so a relative path starts at the
// camera, two levels below the shadow map's parent.
std::unique_ptr<CShadowMap> MakeTestShadowMap(const std::string &name,
                                              const std::string &lightPath,
                                              SSize resolution) {
  auto shadowMap = std::make_unique<CShadowMap>(name);
  // An instance of the definition, as the program makes it, so that a new
  // path (the rectified camera) takes effect.
  auto camera = std::make_unique<CPathInstantiator>(
      "ShadowMapCamera",
      CComponentPath("/Definition/Camera/DirectionalLightCamera"));
  camera->AddReferenceString("DirectionalLight", lightPath);
  // The two corners span a cube of 4 units a side around the world origin.
  camera->AddChild(std::make_unique<CConstant<CVectorValue<3, 4>>>(
      "WorldSpaceBoundingBoxMin", CVectorValue<3, 4>{-2.0f, -2.0f, -2.0f}));
  camera->AddChild(std::make_unique<CConstant<CVectorValue<3, 4>>>(
      "WorldSpaceBoundingBoxMax", CVectorValue<3, 4>{2.0f, 2.0f, 2.0f}));
  shadowMap->AddChild(std::move(camera));
  const float kernel = 9.0f;
  const float w = static_cast<float>(resolution.Width);
  const float h = static_cast<float>(resolution.Height);
  CMatrixValue<2, 2, 4> parameter;
  // The second index picks the axis, 0 for width and 1 for height. The first picks half a texel or
  // half the 9-texel kernel, both as a fraction of the map. At a width of 512 that is 0.5 / 512 =
  // 0.00098 and 4.5 / 512 = 0.0088. Neither dimension may be zero.
  parameter.At(0, 0) = 0.5f / w;
  parameter.At(1, 0) = kernel * 0.5f / w;
  parameter.At(0, 1) = 0.5f / h;
  parameter.At(1, 1) = kernel * 0.5f / h;
  shadowMap->AddChild(std::make_unique<CConstant<CMatrixValue<2, 2, 4>>>(
      "KernelSizeParameter", parameter));
  return shadowMap;
}

// Adds the light and its shadow map to the default room, then enters the light in the room's light
// source. If the room is missing or of another type it returns without adding anything, so a test
// notices only through its later checks.
void AddShadowedDirectionalLight(CRoot &root, const std::string &lightName,
                                 const std::string &shadowMapName,
                                 SSize resolution) {
  const std::string room = "/World/DefaultRoom";
  auto *defaultRoom =
      dynamic_cast<CRoom *>(ResolveComponentPath(&root, CComponentPath(room)));
  if (!defaultRoom)
    return;

  // The direction has unit length, since 0.6 squared plus 0.8 squared is 0.36 + 0.64 = 1. Keep
  // that when changing it.
  auto light = std::make_unique<CDirectionalLight>(
      lightName, std::array<float, 3>{0.0f, -0.6f, 0.8f},
      std::array<float, 4>{8.3f, 8.3f, 8.3f, 1.0f});
  light->AddChild(std::make_unique<CConstant<CVectorValue<2, 4>>>(
      "LightSourceAngle", CVectorValue<2, 4>{0.05f, 0.05f}));
  light->AddChild(std::make_unique<CConstant<CScalarValue<4>>>(
      "DepthBias", CScalarValue<4>(0.0005f)));
  light->AddChild(std::make_unique<CConstant<CScalarValue<4>>>(
      "MomentBias", CScalarValue<4>(3.0e-5f)));
  light->AddChild(std::make_unique<CConstant<CScalarValue<4>>>(
      "ShadowIntensityFactor", CScalarValue<4>(1.0f)));
  defaultRoom->AddChild(std::move(light));

  // The path is read from the shadow map's camera: the first Parent is the shadow map, the second
  // the room, and the light is the room's child. It holds only while the light and the map are
  // siblings.
  auto shadowMap = MakeTestShadowMap(shadowMapName,
                                     "Parent/Parent/" + lightName, resolution);
  defaultRoom->AddChild(std::move(shadowMap));
  // The light source refers to the light by its absolute path; the room keeps owning it.
  defaultRoom->GetLightSource()->AddLightSource(
      CComponentPath(room + "/" + lightName));
}

// Extends a tree that already has the scene renderer, the engine, the world and the default room.
// The lookups are used without a test, so each path must lead to a parent component.
void AddScatteringScene(CRoot &root, SSize shadowMapResolution,
                        std::uint32_t samples, float overestimationWeight) {
  const auto at = [&root](const std::string &path) {
    return static_cast<CParentComponent *>(
        ResolveComponentPath(&root, CComponentPath(path)));
  };
  CMatrix4x4 position;
  // Puts (0, 1, -6) into the last row, which places the camera outside the 4-unit cube the shadow
  // map covers.
  position.At(3, 2) = -6.0f;
  position.At(3, 1) = 1.0f;
  at("/View/Renderer/Scene")
      ->AddChild(std::make_unique<CCamera>("Camera", position,
                                           std::numbers::pi_v<float> / 3,
                                           4.0f / 3.0f, 0.5f, 50.0f));
  AddShadowedDirectionalLight(root, "DirectionalLight",
                              "DirectionalLightShadowMap", shadowMapResolution);
  // The shadow map camera exists only once the light has been added, so this reference has to come
  // after that call.
  at("/World/DefaultRoom/DirectionalLightShadowMap/ShadowMapCamera")
      ->AddReferenceString("SceneCamera", "/View/Renderer/Scene/Camera");
  // The two weights become engine constants because the integrator takes them by path. The
  // overestimation weight is thus set by the test, while the moment bias equals the one on the
  // light.
  CParentComponent &engine = *at("/Engine");
  engine.AddChild(std::make_unique<CConstant<CScalarValue<4>>>(
      "ScatteringMomentBias", CScalarValue<4>(3.0e-5f)));
  engine.AddChild(std::make_unique<CConstant<CScalarValue<4>>>(
      "ScatteringOverestimationWeight", CScalarValue<4>(overestimationWeight)));
  auto medium = std::make_unique<CParticipatingMedia>(
      "ParticipatingMedia", 70.0f, std::array<float, 3>{0.5f, 0.5f, 0.5f});
  auto integrator = std::make_unique<CScatteringIntegrator>(
      "DirectionalLightScatteringIntegrator");
  // The integrator gets the same resolution as the shadow map made above; keep the two in step.
  SetupScatteringIntegrator(
      *integrator, CComponentPath("/World/DefaultRoom/DirectionalLight"),
      ORVSIT_DISABLED, ORVSSMBD_10_BIT, shadowMapResolution, false, false,
      samples);
  integrator->AddReferenceString("MomentBias", "/Engine/ScatteringMomentBias");
  integrator->AddReferenceString("OverestimationWeight",
                                 "/Engine/ScatteringOverestimationWeight");
  medium->AppendIntegrator(std::move(integrator));
  at("/World")->AddChild(std::move(medium));
}

// The order matters: the root is used right after BuildComponentTree, and the light comes last
// because it needs the default room in place.
void BuildShadowedTree(CApplicationData &data, SSize resolution) {
  data.BuildComponentTree();
  AddProgramComponents(*data.pRoot);
  AddStandardShaderInstances(*data.pRoot);
  AddShadowedDirectionalLight(*data.pRoot, "DirectionalLight",
                              "DirectionalLightShadowMap", resolution);
}

// Puts the given workloads first and the scene, the effect and the HUD after them, numbered
// without gaps. Two given workloads fill Workload0 and Workload1, and the fixed three become
// Workload2 to Workload4. Without a render target manager nothing changes.
void ListWorkloadsBeforeTheScene(CRoot &root,
                                 const std::vector<std::string> &workloads) {
  auto *manager = dynamic_cast<CRenderTargetManager *>(ResolveComponentPath(
      &root, CComponentPath("/Engine/RenderTargetManager")));
  if (!manager)
    return;
  std::vector<std::string> all = workloads;
  for (const char *later :
       {"/View/Renderer/Scene", "/World/Effect/Workload", "/View/Renderer/HUD"})
    all.push_back(later);
  manager->SetCount(static_cast<std::uint32_t>(all.size()));
  for (std::uint32_t i = 0; i < all.size(); ++i)
    manager->AddReferenceString(FormatString(true, "Workload%u", i), all[i]);
}

// Drops failures whose path contains one of the listed helpers. The match is by substring, so it
// works at any depth. The last entry has no leading slash and so also fits a longer name that ends
// in "ShadowMapResolve"; the same sampler elsewhere is still reported.
std::vector<SResolveFailure>
WithoutUnreadSourceHelpers(std::vector<SResolveFailure> failures) {
  std::erase_if(failures, [](const SResolveFailure &failure) {
    for (const char *helper :
         {"/ApplyDepthStencilQuadTexCoordOffset",
          "/ComputeDepthStencilTexelIndex", "/SourceDepthStencilSize",
          "/ApplyRenderTargetQuadTexCoordOffset",
          "/ComputeRenderTargetTexelIndex", "/SourceRenderTargetSize",
          "ShadowMapResolve/SourceRenderTargetSampler"})
      if (failure.Path.find(helper) != std::string::npos)
        return true;
    return false;
  });
  return failures;
}

// Checks the lit shader and leaves out failures below its light's SupportedBRDF. A missing shader
// is returned as a failure itself, so a test that expects an empty list cannot pass for lack of a
// shader.
std::vector<SResolveFailure> LitShaderResolveFailures(CRoot &root) {
  const std::string shader = kLitShader;
  CComponent *component = ResolveComponentPath(&root, CComponentPath(shader));
  if (!component)
    return {{shader, "no component"}};
  std::vector<SResolveFailure> failures = ResolveCheck(*component);
  std::erase_if(failures, [&](const SResolveFailure &failure) {
    // The closing slash limits the filter to what lies beneath SupportedBRDF; a failure of
    // SupportedBRDF itself stays in the list.
    return failure.Path.starts_with(shader +
                                    "/Light/LightSource/SupportedBRDF/");
  });
  return failures;
}

// Skips empty names and the text "null", so {"", "null", "A"} gives "A". An empty result means
// that no view was bound.
std::string FirstView(const std::vector<std::string> &views) {
  for (const std::string &view : views)
    if (!view.empty() && view != "null")
      return view;
  return "";
}

// Names the view through which the texture at the path is written: the unordered access view if
// readWrite is set, otherwise the render target view. A path without a 2D texture context, or with
// data of another back end, gives an empty string, because a failed cast carries through as null.
std::string TargetView(CApplicationData &data, const std::string &path,
                       bool readWrite) {
  const auto *context =
      dynamic_cast<const C2DTextureBaseContext *>(ContextAt(data, path));
  const auto *texture = context
                            ? dynamic_cast<const CTextureContextDataD3D11 *>(
                                  context->GetTextureData())
                            : nullptr;
  if (!texture)
    return "";
  return readWrite ? platform::testing::D3D11ObjectName(
                         texture->GetUnorderedAccessView())
                   : platform::testing::D3D11ObjectName(
                         texture->GetRenderTargetView());
}

// Checks that the collection ends with "Default", one "ShadowMap" element per encoding in the
// given order, and "Position". Elements before these are ignored: with one encoding and five
// elements, only indices 2 to 4 are compared.
void ExpectTNLOutputTail(CComponent &root,
                         const std::vector<SShadowMapEncoding> &encodings) {
  const auto *tnl =
      dynamic_cast<const CShaderOutputCollection *>(ResolveComponentPath(
          &root,
          CComponentPath("/Definition/ShaderOutputCollection/TNLOutput")));
  // A failed ASSERT leaves only this function, and the calling test goes on.
  ASSERT_NE(tnl, nullptr);
  std::vector<std::string> expected = {"Default"};
  for (const SShadowMapEncoding &encoding : encodings)
    expected.push_back("ShadowMap" + encoding.Name);
  expected.push_back("Position");
  const std::uint32_t count = tnl->GetElementCount();
  // Also protects the loop's start below, where the unsigned subtraction would wrap around if
  // there were fewer elements than expected names.
  ASSERT_GE(count, expected.size());
  std::vector<std::string> tail;
  for (std::uint32_t i = count - static_cast<std::uint32_t>(expected.size());
       i < count; ++i)
    tail.push_back(tnl->GetChildName(i));
  EXPECT_EQ(tail, expected);
}

} // namespace librarytest
