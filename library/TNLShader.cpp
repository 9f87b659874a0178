// TNLShader.cpp: the transform-and-lighting shader's builder and instance.
#include "library/TNLShader.h"

#include "library/LightLibrary.h"
#include "library/ShaderLibraryBuilding.h"
#include "library/TransformationLibrary.h"

#include "image/TexturePipeline.h"

#include "function/FunctionDefinition.h"

#include "framework/ComponentArchive.h"

std::unique_ptr<CShaderPack> BuildTNLShader(const CComponentPath &lightSource) {
  auto shader = std::make_unique<CShaderPack>("TNLShader");
  CShaderPack &s = *shader;

  // Albedo: "PURE_WHITE" until a material adds texture stages.
  auto pipeline = std::make_unique<CTexturePipeline>("TexturePipeline");
  pipeline->AddParentBaseReference(0);
  s.AddChild(std::move(pipeline));
  s.AddReferenceString("DiffuseAlbedo", "TexturePipeline/FinalStageOutput");

  // Only the diffuse BRDF, weighted with the albedo.
  auto combiner = std::make_unique<CPathInstantiator>(
      "CombineBRDF",
      CComponentPath(
          "/Definition/ShaderLibrary/RadianceCombiner/RadianceCombiner1"));
  combiner->AddReferenceString(
      "Radiance0", "Parent/Light/LightSource/SupportedBRDF/Diffuse/Integrator/"
                   "OutgoingRadiance");
  combiner->AddReferenceString("Factor0", "Parent/DiffuseAlbedo");
  s.AddChild(std::move(combiner));
  s.AddReferenceString("OutgoingRadiance", "CombineBRDF/CombinedRadiance");

  // Absorption by the world's medium along the view ray. The ray's length
  // is taken per pixel: interpolated between the vertices it would come out
  // longer than the true length inside a triangle.
  AddStageSetting(AddFunction(s, "ComputeViewRayLength",
                              "/Definition/Function/ParticipatingMedia/"
                              "ComputeViewRayLengthFromWorldSpace"),
                  "Fragment");
  s.AddReferenceString("ViewRayLength",
                       "ComputeViewRayLength/OutViewRayLength");
  AddFunction(s, "ApplyAbsorptionToOutgoingRadiance",
              "/Definition/Function/ParticipatingMedia/"
              "ApplyAbsorptionToOutgoingRadiance");
  s.AddReferenceString("ExtinctionCoefficient",
                       "/World/ParticipatingMedia/ExtinctionCoefficient");
  s.AddReferenceString("ReceivedRadianceWithAbsorption",
                       "ApplyAbsorptionToOutgoingRadiance/OutReceivedRadiance");
  s.AddReferenceString("ReceivedRadiance", "ReceivedRadianceWithAbsorption");

  // Colour, alpha and the discard flag.
  CFunction &appendAlpha =
      AddFunction(s, "AppendAlpha", "/Definition/Function/Colors/AppendAlpha");
  appendAlpha.AddReferenceString("RGBColor", "ReceivedRadiance");
  appendAlpha.AddReferenceString("RGBAColor", "Parent/DiffuseAlbedo");
  s.AddReferenceString("FragmentColor", "AppendAlpha/OutColorAlpha");
  AddFunction(s, "GetAlpha", "/Definition/Function/Colors/GetAlpha")
      .AddReferenceString("Color", "FragmentColor");
  s.AddReferenceString("Alpha", "GetAlpha/OutAlpha");
  AddStageSetting(
      AddFunction(s, "DiscardTransparentPixel",
                  "/Definition/Function/Colors/DiscardTransparentPixel"),
      "Fragment");
  s.AddReferenceString("DiscardPixel",
                       "DiscardTransparentPixel/OutDiscardPixel");

  // Geometry, handed to the light library.
  auto transformation =
      std::make_unique<CTransformationLibrary>("Transformation");
  transformation->AddParentBaseReference(0);
  s.AddChild(std::move(transformation));
  s.AddReferenceString("ProjectionSpacePosition",
                       "Transformation/ProjectionSpacePosition");
  s.AddReferenceString("WorldSpaceNormalDefault",
                       "Transformation/WorldSpaceNormalDefault");
  s.AddReferenceString("WorldSpacePosition",
                       "Transformation/WorldSpacePosition");

  // The light source looks up what it does not define in the light
  // library, then in the shader.
  auto light = std::make_unique<CLightLibrary>("Light");
  light->AddParentBaseReference(0);
  auto source = std::make_unique<CPathInstantiator>("LightSource", lightSource);
  source->AddParentBaseReference(0);
  light->AddChild(std::move(source));
  s.AddChild(std::move(light));
  return shader;
}

CTNLShader::CTNLShader(const std::string &name)
    : CPathInstantiator(name, CComponentPath("/Definition/Shader/TNLShader")) {}

CTNLShader::~CTNLShader() = default;

template <class Archive>
void CTNLShader::serialize(Archive &archive, const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType", boost::serialization::base_object<CPathInstantiator>(*this));
}

GV_REGISTER_COMPONENT("TNLShader", CTNLShader);
