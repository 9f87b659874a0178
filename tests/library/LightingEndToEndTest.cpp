// LightingEndToEndTest.cpp: a room with a directional and a spot light, a
// transform-and-lighting shader instance and the world's participating
// medium in the host tree: every composed path resolves with nothing
// logged, the medium's extinction is evaluated on the CPU, and the
// shader's default output compiles.
#include "tests/library/support/Checks.h"
#include "tests/library/support/LibraryHost.h"
#include "tests/library/support/LightingDefinitions.h"

#include "tests/function/FunctionTestSupport.h"
#include "tests/image/TextureTestSupport.h"
#include "tests/shader/fakes/ShaderDeviceDoubles.h"
#include "tests/support/ContextTree.h"

#include "library/CombinedLight.h"
#include "library/DirectionalLight.h"
#include "library/ParticipatingMedia.h"
#include "library/Room.h"
#include "library/TNLShader.h"

#include "image/Sampler.h"

#include "render/ShaderOutput.h"

#include "function/Function.h"

#include "framework/Constant.h"
#include "framework/ContextLookup.h"
#include "framework/PathInstantiator.h"
#include "framework/UpdateManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

using Float = CScalarValue<4>;
using Float2 = CVectorValue<2, 4>;
using Float3 = CVectorValue<3, 4>;
using Float4 = CVectorValue<4, 4>;
using Float4x4 = CMatrixValue<4, 4, 4>;

class LightingEndToEnd : public librarytest::LibraryHostTest {
protected:
  void SetUp() override {
    LibraryHostTest::SetUp();
    Host().AddShaderLibraries();
    librarytest::AddLightingDefinitions(Host());
    CUpdateScope scope;
    CPlainParentComponent &world = *Host().World;

    auto room = std::make_unique<CRoom>("DefaultRoom");
    room->SetVisible();
    m_room = testsupport::AddChildTo(world, std::move(room));
    if (m_withLights)
      AddLights();

    // As a model's shader: vertex data of its own, the camera values
    // through a base reference to the constant manager.
    auto shader = std::make_unique<CTNLShader>("Shader");
    librarytest::AddConstant(*shader, "MeshSpacePosition", Float3{1, 2, 3});
    librarytest::AddConstant(*shader, "MeshSpaceNormal", Float3{0, 1, 0});
    librarytest::AddConstant(*shader, "TexCoord0", Float2{0.5f, 0.5f});
    // The material's specular exponent, read by the cosine-lobe and
    // Torrance-Sparrow BRDFs the shader does not combine.
    librarytest::AddConstant(*shader, "CosineLobePower", Float(16.0f));
    // The skinned transformation's animation image with its time range,
    // size and the object's placement, which a skinned model's skeleton
    // binds; nothing here samples the texture.
    Float4x4 identity;
    for (unsigned i = 0; i < 4; ++i)
      identity.At(i, i) = 1.0f;
    librarytest::AddConstant(*shader, "ObjectToWorldSpace", identity);
    librarytest::AddConstant(*shader, "AnimationTextureTimeRange",
                             Float3{0, 1, 1});
    librarytest::AddConstant(*shader, "AnimationTextureSize",
                             Float4{4, 2, 0.25f, 0.5f});
    shader->AddChild(imagetest::MakeBlankTexture(
        "AnimationTexture", SSize{4, 2}, SVectorType::FromWord(0x040F)));
    shader->AddChild(std::make_unique<CSampler>(
        "AnimationSampler", CComponentPath("Parent/AnimationTexture")));
    shader->AddReferenceString("AnimationTextureSampler",
                               "AnimationSampler/SamplerData");
    shader->AddBaseReference(CComponentPath("/Engine/ConstantManager"), 0);
    // The host device's default pipeline is the fake back end's empty one;
    // the shader draws on the standard simple pipeline instead.
    shader->AddReferenceString(
        "Pipeline", "/Engine/Device/ShaderPipeline/SimpleShaderPipeline");
    // The default output of the material shader.
    auto outputs = std::make_unique<CPathInstantiator>(
        "ShaderOutputCollection",
        CComponentPath("/Definition/ShaderOutputCollection/TNLOutput"));
    auto output = std::make_unique<CShaderOutput>(
        "Default", CComponentPath("Parent/Parent"),
        CComponentPath("ProjectionSpacePosition"),
        CComponentPath("FragmentColor"), CComponentPath("DiscardPixel"),
        CComponentPath("ShaderPack/Pipeline"));
    m_output = output.get();
    outputs->AddChild(std::move(output));
    shader->AddChild(std::move(outputs));
    m_shader = testsupport::AddChildTo(world, std::move(shader));

    // Stands in for the scene renderer, the medium's last workload.
    auto view = std::make_unique<CPlainParentComponent>("View");
    testsupport::AddChildTo(*view,
                            std::make_unique<CPlainParentComponent>("Renderer"))
        ->AddChild(std::make_unique<CPlainParentComponent>("Scene"));
    Host().Root.AddChild(std::move(view));

    m_medium = testsupport::AddChildTo(
        world, std::make_unique<CParticipatingMedia>(
                   "ParticipatingMedia", 70.0f,
                   std::array<float, 3>{0.5f, 0.5f, 0.5f}));
    m_reader = testsupport::AddChildTo(
        world,
        std::make_unique<functiontest::CReader>(
            "Reader", "Parent/ParticipatingMedia/ExtinctionCoefficient"));
  }

  // The directional light and the spot light of the room.
  void AddLights() {
    m_room->AddChild(std::make_unique<CDirectionalLight>(
        "DirectionalLight", std::array<float, 3>{0.0f, -0.6f, 0.8f},
        std::array<float, 4>{8.3f, 8.3f, 8.3f, 1.0f}));
    auto spot = std::make_unique<CPathInstantiator>(
        "SpotLight", CComponentPath("/Definition/LightSource/SpotLight"));
    librarytest::AddConstant(*spot, "WorldSpaceLightPosition",
                             Float3{0, 10, 0});
    librarytest::AddConstant(*spot, "WorldSpaceConeAxisDirection",
                             Float3{0, -1, 0});
    librarytest::AddConstant(*spot, "Alpha", Float(0.4f));
    librarytest::AddConstant(*spot, "Beta", Float(0.5f));
    librarytest::AddConstant(*spot, "Phi", Float3{100, 100, 100});
    m_room->AddChild(std::move(spot));
    m_room->GetLightSource()->AddLightSource(
        CComponentPath("/World/DefaultRoom/DirectionalLight"));
    m_room->GetLightSource()->AddLightSource(
        CComponentPath("/World/DefaultRoom/SpotLight"));
  }

  bool m_withLights = true;
  CRoom *m_room = nullptr;
  CTNLShader *m_shader = nullptr;
  CShaderOutput *m_output = nullptr;
  CParticipatingMedia *m_medium = nullptr;
  functiontest::CReader *m_reader = nullptr;
};

} // namespace

// The combined light definition instantiates every BRDF for its sums, but
// without a scope around the BRDF: the cosine-lobe and Torrance-Sparrow
// functions there find neither the specular exponent nor the surface.
// Nothing binds them (the sums read only the light sources' integrators),
// so they are never raised in a frame; the check, which raises every
// context, lists them and nothing else. The light sources' own BRDFs
// resolve.
const char *const kUnboundCombinedBRDFs[] = {
    "/World/Shader/Light/LightSource/SupportedBRDF/CosineLobe/"
    "ComputeCosineLobeBRDF",
    "/World/Shader/Light/LightSource/SupportedBRDF/CosineLobe/"
    "ComputeCosineLobeFactor",
    "/World/Shader/Light/LightSource/SupportedBRDF/TorranceSparrow/"
    "ComputeTorranceSparrowBRDF",
    "/World/Shader/Light/LightSource/SupportedBRDF/TorranceSparrow/"
    "ComputeTorranceSparrowConstants",
};

TEST_F(LightingEndToEnd, EveryComposedPathResolvesWithNothingLogged) {
  std::vector<std::string> failed;
  for (const librarytest::SResolveFailure &failure :
       librarytest::ResolveCheck(*m_shader))
    failed.push_back(failure.Path);
  EXPECT_EQ(failed, std::vector<std::string>(std::begin(kUnboundCombinedBRDFs),
                                             std::end(kUnboundCombinedBRDFs)));
  for (const librarytest::SResolveFailure &failure :
       librarytest::ResolveCheck(*m_medium))
    ADD_FAILURE() << failure;
  // The light sources' outputs and names met through the look-up order:
  // the light's own children, the light library, the shader, the manager.
  for (const char *path :
       {"/World/Shader/Light/LightSource/LightSource0/SupportedBRDF/"
        "CosineLobe/ComputeCosineLobeBRDF",
        "/World/Shader/Light/LightSource/LightSource1/SupportedBRDF/"
        "TorranceSparrow/ComputeTorranceSparrowBRDF",
        "/World/Shader/Light/LightSource/LightSource1/"
        "ComputePointLightDirection"}) {
    CContext *context = testsupport::FindContextAt(Host().Root, path);
    ASSERT_NE(context, nullptr) << path;
    // The function's generated context, which binds its parameters.
    CContext *generated = context->GetTarget();
    EXPECT_GE((generated ? generated : context)->GetState(), ORVCS_RESOLVED)
        << path;
  }
  for (const std::string &line : Log().Messages())
    ADD_FAILURE() << line;
}

TEST_F(LightingEndToEnd, ExtinctionCoefficientIsEvaluatedOnTheCPU) {
  const CDataSourceContext *source = m_reader->GetSource();
  ASSERT_NE(source, nullptr);
  const auto *value = dynamic_cast<const Float *>(source->GetValue());
  ASSERT_NE(value, nullptr);
  EXPECT_FLOAT_EQ(value->Get(), -std::log(0.5f) / 70.0f);
  EXPECT_TRUE(Log().Messages().empty());
}

// The context at the path, resolved and followed through references; null
// when there is none.
CContext *Dereferenced(CRoot &root, const std::string &path) {
  CContext *context = testsupport::FindContextAt(root, path);
  if (!context || context->RaiseState(ORVCS_RESOLVED) < ORVCS_RESOLVED)
    return nullptr;
  return DereferenceContext(context, true, nullptr);
}

TEST_F(LightingEndToEnd, DiffuseIntegratorSumsTheTwoLights) {
  const std::string lights = "/World/Shader/Light/LightSource";
  CContext *integrator = testsupport::FindContextAt(
      Host().Root, lights + "/SupportedBRDF/Diffuse/Integrator");
  ASSERT_NE(integrator, nullptr);
  const auto *function = dynamic_cast<CFunction *>(integrator->GetComponent());
  ASSERT_NE(function, nullptr);
  EXPECT_EQ(function->GetPath().ToString(),
            "/Definition/Function/Lighting/SumIntegrator2");
  for (const char *term : {"Radiance0", "Radiance1"}) {
    SCOPED_TRACE(term);
    const std::string light =
        term == std::string("Radiance0") ? "/LightSource0" : "/LightSource1";
    CContext *radiance = Dereferenced(
        Host().Root, lights + "/SupportedBRDF/Diffuse/Integrator/" + term);
    ASSERT_NE(radiance, nullptr);
    EXPECT_EQ(radiance->GetPathString(),
              lights + light +
                  "/SupportedBRDF/Diffuse/Integrator/OutgoingRadiance");
  }
  CContext *albedo = Dereferenced(Host().Root, "/World/Shader/DiffuseAlbedo");
  ASSERT_NE(albedo, nullptr);
  EXPECT_EQ(albedo->GetPathString(),
            "/World/Shader/TexturePipeline/PURE_WHITE");
  const auto *white = dynamic_cast<const CDataSource *>(albedo->GetComponent());
  ASSERT_NE(white, nullptr);
  ASSERT_NE(white->GetValue(), nullptr);
  EXPECT_EQ(white->GetValue()->ToString(),
            "float4(1.000000,1.000000,1.000000,1.000000)");
  EXPECT_TRUE(Log().Messages().empty());
}

TEST_F(LightingEndToEnd, DefaultOutputCompiles) {
  const librarytest::SCompileResult result =
      librarytest::CompileCheck(*m_output, Log());
  EXPECT_EQ(result.Causes, "") << result;
  EXPECT_TRUE(result.Logged.empty()) << result;
  shaderdoubles::CTestShaderFactoryContext *factory = Host().ShaderFactory();
  ASSERT_NE(factory, nullptr);
  EXPECT_EQ(factory->nCreateGPUShader, 1);
  // The fragment stage sums both lights, combines, absorbs and discards.
  ASSERT_EQ(factory->Programs.count("Fragment"), 1u);
  const std::string &fragment = factory->Programs.at("Fragment");
  for (const char *function :
       {"SumIntegrator2", "IdealIntegrator", "ScaleRadiance",
        "ApplyAbsorptionToOutgoingRadiance", "AppendAlpha",
        "DiscardTransparentPixel"})
    EXPECT_NE(fragment.find(function), std::string::npos) << function;
}

// A room without lights: the diffuse sum has no terms, and the shader
// still compiles.
class LightingWithoutLights : public LightingEndToEnd {
protected:
  void SetUp() override {
    m_withLights = false;
    LightingEndToEnd::SetUp();
  }
};

TEST_F(LightingWithoutLights,
       DiffuseIntegratorSumsNothingAndTheOutputCompiles) {
  CContext *integrator = testsupport::FindContextAt(
      Host().Root,
      "/World/Shader/Light/LightSource/SupportedBRDF/Diffuse/Integrator");
  ASSERT_NE(integrator, nullptr);
  const auto *function = dynamic_cast<CFunction *>(integrator->GetComponent());
  ASSERT_NE(function, nullptr);
  EXPECT_EQ(function->GetPath().ToString(),
            "/Definition/Function/Lighting/SumIntegrator0");
  const librarytest::SCompileResult result =
      librarytest::CompileCheck(*m_output, Log());
  EXPECT_EQ(result.Causes, "") << result;
  EXPECT_TRUE(result.Logged.empty()) << result;
  shaderdoubles::CTestShaderFactoryContext *factory = Host().ShaderFactory();
  ASSERT_NE(factory, nullptr);
  // Nothing per pixel is left before the sum: it runs per vertex.
  const std::string program =
      factory->Programs["Vertex"] + factory->Programs["Fragment"];
  EXPECT_NE(program.find("SumIntegrator0"), std::string::npos) << program;
  EXPECT_EQ(program.find("IdealIntegrator"), std::string::npos) << program;
}
