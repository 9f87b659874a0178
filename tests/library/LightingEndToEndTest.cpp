// LightingEndToEndTest.cpp: a room with a directional and a spot light, a
// transform-and-lighting shader instance and the world's participating
// medium in the host tree: every composed path resolves with nothing
// logged, the medium's extinction is evaluated on the CPU, and the
// shader's default output compiles.
#include "tests/library/support/Checks.h"
#include "tests/library/support/LibraryHost.h"
#include "tests/library/support/LightingDefinitions.h"

#include "tests/function/FunctionTestSupport.h"
#include "tests/shader/fakes/ShaderDeviceDoubles.h"
#include "tests/support/ContextTree.h"

#include "library/CombinedLight.h"
#include "library/DirectionalLight.h"
#include "library/ParticipatingMedia.h"
#include "library/Room.h"
#include "library/TNLShader.h"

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

template <class V>
void AddConstant(CParentComponent &parent, const std::string &name,
                 const V &value) {
  parent.AddChild(std::make_unique<CConstant<V>>(name, value));
}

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
    m_room->AddChild(std::make_unique<CDirectionalLight>(
        "DirectionalLight", std::array<float, 3>{0.0f, -0.6f, 0.8f},
        std::array<float, 4>{8.3f, 8.3f, 8.3f, 1.0f}));
    auto spot = std::make_unique<CPathInstantiator>(
        "SpotLight", CComponentPath("/Definition/LightSource/SpotLight"));
    AddConstant(*spot, "WorldSpaceLightPosition", Float3{0, 10, 0});
    AddConstant(*spot, "WorldSpaceConeAxisDirection", Float3{0, -1, 0});
    AddConstant(*spot, "Alpha", Float(0.4f));
    AddConstant(*spot, "Beta", Float(0.5f));
    AddConstant(*spot, "Phi", Float3{100, 100, 100});
    m_room->AddChild(std::move(spot));
    m_room->GetLightSource()->AddLightSource(
        CComponentPath("/World/DefaultRoom/DirectionalLight"));
    m_room->GetLightSource()->AddLightSource(
        CComponentPath("/World/DefaultRoom/SpotLight"));

    // As a model's shader: vertex data of its own, the camera values
    // through a base reference to the constant manager.
    auto shader = std::make_unique<CTNLShader>("Shader");
    AddConstant(*shader, "MeshSpacePosition", Float3{1, 2, 3});
    AddConstant(*shader, "MeshSpaceNormal", Float3{0, 1, 0});
    AddConstant(*shader, "TexCoord0", Float2{0.5f, 0.5f});
    // The material's specular exponent, read by the cosine-lobe and
    // Torrance-Sparrow BRDFs the shader does not combine.
    AddConstant(*shader, "CosineLobePower", Float(16.0f));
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

  CRoom *m_room = nullptr;
  CTNLShader *m_shader = nullptr;
  CShaderOutput *m_output = nullptr;
  CParticipatingMedia *m_medium = nullptr;
  functiontest::CReader *m_reader = nullptr;
};

} // namespace

TEST_F(LightingEndToEnd, EveryComposedPathResolvesWithNothingLogged) {
  for (CComponent *component : {static_cast<CComponent *>(m_shader),
                                static_cast<CComponent *>(m_medium)})
    for (const librarytest::SResolveFailure &failure :
         librarytest::ResolveCheck(*component))
      ADD_FAILURE() << failure;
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
