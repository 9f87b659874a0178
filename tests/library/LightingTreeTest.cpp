// LightingTreeTest.cpp: the BRDF, light-source, combined-light, radiance
// combiner, transform-and-lighting and participating-medium definitions as
// built, against their tables.
#include "tests/library/support/TreeDump.h"

#include "library/CombinedLightDefinition.h"
#include "library/IdealSupportedBRDF.h"
#include "library/LightSourceDefinitions.h"
#include "library/ParticipatingMedia.h"
#include "library/RadianceCombiner.h"
#include "library/TNLShader.h"

#include "function/Function.h"

#include "framework/Define.h"
#include "framework/PathInstantiator.h"
#include "framework/Reference.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <typeinfo>
#include <vector>

using librarytest::DumpTree;
using librarytest::FindLine;

namespace {

// One string per component: its path below the dumped root, its class, then the path or value it
// holds. The root's own path is blank, so its line starts with " : class", and the tables list
// lines in alphabetical order of path, a parent ahead of its children.
typedef std::vector<std::string> CLines;

// The children that are references.
int CountReferences(const CParentComponent &parent) {
  int count = 0;
  // typeid compares the dynamic type exactly, so a child of a class derived from CReference is not
  // counted, where a dynamic_cast would accept it. The comparison yields a bool, which adds 0 or
  // 1.
  for (const SChildEntry &entry : parent.GetChildren())
    count += typeid(*entry.Child) == typeid(CReference);
  return count;
}

} // namespace

// The dump prints six decimals, which many neighbouring floats share, so the test goes on to take
// the define out of the tree and compare the bits of its value.
TEST(BRDFTree, DiffuseHoldsTheDefineOneOverPi) {
  auto brdf = BuildDiffuseBRDF();
  EXPECT_EQ(DumpTree(*brdf),
            (CLines{" : class CPlainParentComponent : ",
                    "IdealBRDFCoefficient : class CDefine<CScalarValue<4> > : "
                    "float(0.318310)"}));
  // A define, not a constant: the value is compiled into the shaders.
  const auto *coefficient = dynamic_cast<const CDefine<CScalarValue<4>> *>(
      FindChild(brdf.get(), "IdealBRDFCoefficient"));
  // ASSERT rather than EXPECT: the lines below dereference the pointer, and a null one has to end
  // the test here. The same holds for the other ASSERT_NE checks on cast results.
  ASSERT_NE(coefficient, nullptr);
  EXPECT_TRUE(coefficient->IsDefine());
  const auto *value =
      dynamic_cast<const CScalarValue<4> *>(coefficient->GetValue());
  ASSERT_NE(value, nullptr);
  // 0x3EA2F983 is the single-precision number nearest to 1/pi, about 0.31830987. Comparing bits
  // admits no rounding error at all, so a value computed in another way that lands one step off
  // fails here although it still prints as 0.318310.
  EXPECT_EQ(std::bit_cast<std::uint32_t>(value->Get()), 0x3EA2F983u);
}

// Reference paths are compared as text and start at the reference itself. From
// ComputeCosineLobeBRDF/CosineLobeFactor the first Parent is the function, the second is the
// BRDF's root, and from there the path goes down into ComputeCosineLobeFactor. The root's
// IdealBRDFCoefficient needs a single Parent for the same reason. In both BRDFs one function
// prepares values, a second one reads them, and IdealBRDFCoefficient exposes the second one's
// result.
TEST(BRDFTree, CosineLobeAndTorranceSparrowAsTabled) {
  EXPECT_EQ(DumpTree(*BuildCosineLobeBRDF()),
            (CLines{
                " : class CPlainParentComponent : ",
                "ComputeCosineLobeBRDF : class CFunction : "
                "/Definition/Function/Lighting/ComputeCosineLobeBRDF",
                "ComputeCosineLobeBRDF/CosineLobeFactor : class CReference : "
                "Parent/Parent/ComputeCosineLobeFactor/CosineLobeFactor",
                "ComputeCosineLobeFactor : class CFunction : "
                "/Definition/Function/Lighting/ComputeCosineLobeFactor",
                "IdealBRDFCoefficient : class CReference : "
                "Parent/ComputeCosineLobeBRDF/BRDFCoefficient",
            }));
  // Kept in a variable, unlike the cosine lobe above, because the function inside it is looked up
  // again after the dump and the pointer must stay valid.
  auto torranceSparrow = BuildTorranceSparrowBRDF();
  EXPECT_EQ(
      DumpTree(*torranceSparrow),
      (CLines{
          " : class CPlainParentComponent : ",
          "ComputeTorranceSparrowBRDF : class CFunction : "
          "/Definition/Function/Lighting/ComputeTorranceSparrowBRDF",
          "ComputeTorranceSparrowBRDF/MinFresnelTerm : class CReference : "
          "Parent/Parent/ComputeTorranceSparrowConstants/MinFresnelTerm",
          "ComputeTorranceSparrowBRDF/NormalDistributionPower : class "
          "CReference : "
          "Parent/Parent/ComputeTorranceSparrowConstants/"
          "NormalDistributionPower",
          "ComputeTorranceSparrowBRDF/SchlickSmithLerpFactor : class "
          "CReference : "
          "Parent/Parent/ComputeTorranceSparrowConstants/"
          "SchlickSmithLerpFactor",
          "ComputeTorranceSparrowBRDF/TorranceSparrowFactor : class "
          "CReference : "
          "Parent/Parent/ComputeTorranceSparrowConstants/"
          "TorranceSparrowFactor",
          "ComputeTorranceSparrowConstants : class CFunction : "
          "/Definition/Function/Lighting/ComputeTorranceSparrowConstants",
          "IdealBRDFCoefficient : class CReference : "
          "Parent/ComputeTorranceSparrowBRDF/BRDFCoefficient",
      }));
  // Exactly the four constants; every other parameter is found by name.
  const auto *function = dynamic_cast<const CParentComponent *>(
      FindChild(torranceSparrow.get(), "ComputeTorranceSparrowBRDF"));
  ASSERT_NE(function, nullptr);
  // The size and the count of references have to be read together: four children of which four are
  // plain references leaves no room for a child of another class.
  EXPECT_EQ(function->GetChildren().size(), 4u);
  EXPECT_EQ(CountReferences(*function), 4);
}

// The six are Base0, the cosine-factor function, the reference to its result, and one instance for
// each of the three BRDF names. Each is looked up below, so the size check is what rules out an
// additional child.
TEST(BRDFTree, IdealSupportedBRDFHasSixChildren) {
  const CIdealSupportedBRDF brdf("IdealSupportedBRDF");
  EXPECT_EQ(brdf.GetChildren().size(), 6u);
  const CLines dump = DumpTree(brdf);
  // The first Parent is the supported BRDF and the second is whatever component holds it. Here the
  // object stands alone with no holder, so the path can be checked as text but would lead nowhere.
  EXPECT_EQ(FindLine(dump, "Base0"),
            "Base0 : class CReference : Parent/Parent");
  EXPECT_EQ(FindLine(dump, "ComputeIrradianceCosineFactor"),
            "ComputeIrradianceCosineFactor : class CFunction : "
            "/Definition/Function/Lighting/ComputeIrradianceCosineFactor");
  EXPECT_EQ(FindLine(dump, "IrradianceCosineFactor"),
            "IrradianceCosineFactor : class CReference : "
            "Parent/ComputeIrradianceCosineFactor/IrradianceCosineFactor");
  // The braces hold character pointers. Declaring the loop variable as std::string converts each
  // one, which the concatenations below rely on, since two character pointers cannot be added.
  for (const std::string brdfName :
       {"Diffuse", "CosineLobe", "TorranceSparrow"}) {
    SCOPED_TRACE(brdfName);
    const auto *instance =
        dynamic_cast<const CPathInstantiator *>(FindChild(&brdf, brdfName));
    ASSERT_NE(instance, nullptr);
    // The cast above also accepts classes derived from CPathInstantiator; this line insists on
    // that class itself.
    EXPECT_EQ(typeid(*instance), typeid(CPathInstantiator));
    EXPECT_EQ(instance->GetPath().ToString(), "/Definition/BRDF/" + brdfName);
    // Base0 and Integrator, both checked next. What the instantiated definition itself contributes
    // is not among these children.
    EXPECT_EQ(instance->GetChildren().size(), 2u);
    EXPECT_EQ(FindLine(dump, brdfName + "/Base0"),
              brdfName + "/Base0 : class CReference : Parent/Parent");
    // An ideal light integrates with IdealIntegrator. The combined light puts its SumIntegrator
    // under the same child name, Integrator, so that name is what the two kinds of light have in
    // common.
    EXPECT_EQ(FindLine(dump, brdfName + "/Integrator"),
              brdfName + "/Integrator : class CFunction : "
                         "/Definition/Function/Lighting/IdealIntegrator");
  }
}

// The irradiance runs from UnshadowedIdealIncomingIrradiance through ApplyShadowIntensity to
// IdealIncomingIrradiance. The first of these is not a child here: the point light base and the
// directional light in the next test each add it, so this definition is incomplete by itself.
TEST(LightSourceTree, IdealLightHasFourChildrenAndADefineShadowIntensity) {
  auto light = BuildIdealLight();
  EXPECT_EQ(
      DumpTree(*light),
      (CLines{
          " : class CPlainParentComponent : ",
          "ApplyShadowIntensity : class CFunction : "
          "/Definition/Function/Lighting/ApplyShadowIntensity",
          "ApplyShadowIntensity/Irradiance : class CReference : "
          "Parent/Parent/UnshadowedIdealIncomingIrradiance",
          "IdealIncomingIrradiance : class CReference : "
          "Parent/ApplyShadowIntensity/OutShadowedIrradiance",
          "ShadowIntensity : class CDefine<CScalarValue<4> > : float(0.000000)",
          "SupportedBRDF : class CPathInstantiator : "
          "/Engine/IdealSupportedBRDF",
      }));
  // The dump leaves the root's name blank, so a wrong name would pass the table above and needs
  // its own check.
  EXPECT_EQ(light->GetName(), "IdealLight");
  // The table has six lines, but one is the root and one, ApplyShadowIntensity/Irradiance, is a
  // grandchild, which leaves four direct children.
  EXPECT_EQ(light->GetChildren().size(), 4u);
  const auto *shadow = dynamic_cast<const CDefine<CScalarValue<4>> *>(
      FindChild(light.get(), "ShadowIntensity"));
  ASSERT_NE(shadow, nullptr);
  EXPECT_TRUE(shadow->IsDefine());
}

// The lights are layered: PointLightBase and DirectionalLight instantiate IdealLight, while
// PointLight and SpotLight instantiate PointLightBase and add their own UnitSphereIrradiance. Each
// table holds just what the builder adds on top of the instantiated path, so a child inherited
// from a lower layer must not be listed.
TEST(LightSourceTree, DerivedLightsAsTabled) {
  // Name is both the trace label and the name expected of the root. The row owns its light, which
  // makes it movable but not copyable.
  struct SRow {
    const char *Name;
    std::unique_ptr<CPathInstantiator> Light;
    CLines Dump;
  };
  // A plain array is initialized in place. A std::vector filled from a braced list would have to
  // copy the rows, which the unique_ptr member forbids.
  SRow rows[] = {
      {"PointLightBase",
       BuildPointLightBase(),
       {" : class CPathInstantiator : /Definition/LightSource/IdealLight",
        "ComputePointLightDirection : class CFunction : "
        "/Definition/Function/LightSources/ComputePointLightDirection",
        "ComputePointLightIrradiance : class CFunction : "
        "/Definition/Function/LightSources/ComputePointLightIrradiance",
        "ComputePointLightIrradiance/InvLightDistance : class CReference : "
        "Parent/Parent/ComputePointLightDirection/InvLightDistance",
        "IdealIncomingWorldSpaceLightDirection : class CReference : "
        "Parent/ComputePointLightDirection/"
        "IdealIncomingWorldSpaceLightDirection",
        "UnshadowedIdealIncomingIrradiance : class CReference : "
        "Parent/ComputePointLightIrradiance/IdealIncomingIrradiance"}},
      {"DirectionalLight",
       BuildDirectionalLightDefinition(),
       {" : class CPathInstantiator : /Definition/LightSource/IdealLight",
        "IdealIncomingWorldSpaceLightDirection : class CReference : "
        "Parent/WorldSpaceLightDirection",
        "UnshadowedIdealIncomingIrradiance : class CReference : "
        "Parent/MaxIrradiance"}},
      {"PointLight",
       BuildPointLight(),
       {" : class CPathInstantiator : /Definition/LightSource/PointLightBase",
        "ComputePointLightUnitSphereIrradiance : class CFunction : "
        "/Definition/Function/LightSources/"
        "ComputePointLightUnitSphereIrradiance",
        "UnitSphereIrradiance : class CReference : "
        "Parent/ComputePointLightUnitSphereIrradiance/UnitSphereIrradiance"}},
      {"SpotLight",
       BuildSpotLight(),
       {" : class CPathInstantiator : /Definition/LightSource/PointLightBase",
        "ComputeSpotConeAttenuation : class CFunction : "
        "/Definition/Function/LightSources/ComputeSpotConeAttenuation",
        "ComputeSpotConeAttenuation/ConeAngleCoefficients : class CReference "
        ": Parent/Parent/ComputeSpotConeCoefficients/ConeAngleCoefficients",
        "ComputeSpotConeCoefficients : class CFunction : "
        "/Definition/Function/LightSources/ComputeSpotConeCoefficients",
        "ComputeSpotLightUnitSphereIrradiance : class CFunction : "
        "/Definition/Function/LightSources/"
        "ComputeSpotLightUnitSphereIrradiance",
        "ComputeSpotLightUnitSphereIrradiance/MaxUnitSphereIrradiance : class "
        "CReference : "
        "Parent/Parent/ComputeSpotConeCoefficients/MaxUnitSphereIrradiance",
        "ComputeSpotLightUnitSphereIrradiance/SpotConeAttenuation : class "
        "CReference : "
        "Parent/Parent/ComputeSpotConeAttenuation/SpotConeAttenuation",
        "UnitSphereIrradiance : class CReference : "
        "Parent/ComputeSpotLightUnitSphereIrradiance/UnitSphereIrradiance"}},
  };
  for (const SRow &row : rows) {
    SCOPED_TRACE(row.Name);
    // Checked apart from the dump, whose root line shows the class and the instantiated path but
    // no name.
    EXPECT_EQ(row.Light->GetName(), row.Name);
    EXPECT_EQ(DumpTree(*row.Light), row.Dump);
  }
}

// For 0 and 7 light sources: three integrators of the count's sum and one
// "Radiance%u" per light source of that BRDF.
TEST(CombinedLightDefinitionTree, IntegratorsSumTheLightSources) {
  // Zero is the edge case: the integrators must still exist, named SumIntegrator0 and without
  // children, so the inner loop runs no times and the size check carries the test.
  for (std::uint32_t count : {0u, 7u}) {
    SCOPED_TRACE(count);
    // The empty name asks for the default one, "CombinedLight" and the count; the last line of the
    // test shows that a given name is kept as it is.
    const CCombinedLightDefinition definition(count, "");
    EXPECT_EQ(definition.GetName(), "CombinedLight" + std::to_string(count));
    // SupportedBRDF is the sole child, so the LightSource0, LightSource1 and so on that the
    // integrators refer to are not part of the definition and must come from whoever instantiates
    // it.
    ASSERT_EQ(definition.GetChildren().size(), 1u);
    const auto *supported = dynamic_cast<const CParentComponent *>(
        FindChild(&definition, "SupportedBRDF"));
    ASSERT_NE(supported, nullptr);
    ASSERT_EQ(supported->GetChildren().size(), 3u);
    for (const std::string brdf :
         {"Diffuse", "CosineLobe", "TorranceSparrow"}) {
      SCOPED_TRACE(brdf);
      const auto *instance =
          dynamic_cast<const CPathInstantiator *>(FindChild(supported, brdf));
      ASSERT_NE(instance, nullptr);
      EXPECT_EQ(instance->GetPath().ToString(), "/Definition/BRDF/" + brdf);
      ASSERT_EQ(instance->GetChildren().size(), 1u);
      const auto *integrator =
          dynamic_cast<const CFunction *>(FindChild(instance, "Integrator"));
      ASSERT_NE(integrator, nullptr);
      EXPECT_EQ(integrator->GetPath().ToString(),
                "/Definition/Function/Lighting/SumIntegrator" +
                    std::to_string(count));
      // Must equal the number of lights exactly, because the loop below looks up expected names
      // and would not notice a surplus child.
      ASSERT_EQ(integrator->GetChildren().size(), count);
      // The four Parents climb from the radiance reference to Integrator, to the BRDF, to
      // SupportedBRDF and to the definition, where the light sources are expected as siblings of
      // SupportedBRDF. For i = 2 and Diffuse the path ends in
      // LightSource2/SupportedBRDF/Diffuse/Integrator/OutgoingRadiance, so each BRDF sums the
      // matching BRDF of each light.
      for (std::uint32_t i = 0; i < count; ++i)
        EXPECT_EQ(librarytest::ReferencePath(*integrator,
                                             "Radiance" + std::to_string(i)),
                  "Parent/Parent/Parent/Parent/LightSource" +
                      std::to_string(i) + "/SupportedBRDF/" + brdf +
                      "/Integrator/OutgoingRadiance");
    }
  }
  EXPECT_EQ(CCombinedLightDefinition(3, "Named").GetName(), "Named");
}

// With no terms the result is a define of zeros. With one, ScaleRadiance takes Factor0 and
// Radiance0. A later term uses ScaleAndAddRadiance and also reads the result of the term before
// it, and CombinedRadiance refers to the last term. The Factor and Radiance inputs are sought on
// the combiner itself, three Parents up, and are not created by it: the TNL shader adds them to
// its CombineBRDF.
TEST(RadianceCombinerTree, ChainsItsTermsInIndexOrder) {
  EXPECT_EQ(DumpTree(CRadianceCombiner(0, "")),
            (CLines{
                " : class CRadianceCombiner : ",
                "CombinedRadiance : class CReference : "
                "Parent/Implementation/NULL_RADIANCE",
                "Implementation : class CPlainParentComponent : ",
                "Implementation/NULL_RADIANCE : class CDefine<CVectorValue<3u, "
                "4> > : float3(0.000000,0.000000,0.000000)",
            }));
  EXPECT_EQ(
      DumpTree(CRadianceCombiner(1, "")),
      (CLines{
          " : class CRadianceCombiner : ",
          "CombinedRadiance : class CReference : "
          "Parent/Implementation/MultiplyRadiance0/OutRadiance",
          "Implementation : class CPlainParentComponent : ",
          "Implementation/MultiplyRadiance0 : class CFunction : "
          "/Definition/Function/Lighting/ScaleRadiance",
          "Implementation/MultiplyRadiance0/Factor : class CReference : "
          "Parent/Parent/Parent/Factor0",
          "Implementation/MultiplyRadiance0/Radiance : class CReference : "
          "Parent/Parent/Parent/Radiance0",
      }));
  const CRadianceCombiner four(4, "");
  EXPECT_EQ(four.GetName(), "RadianceCombiner4");
  const CLines dump = DumpTree(four);
  // Three lines for the root, CombinedRadiance and Implementation; three for the first term, a
  // function with two references; and four for each of the other three terms, a function with
  // three references. That makes 18.
  EXPECT_EQ(dump.size(), 3u + 3u + 3u * 4u);
  EXPECT_EQ(FindLine(dump, "Implementation/MultiplyRadiance3"),
            "Implementation/MultiplyRadiance3 : class CFunction : "
            "/Definition/Function/Lighting/ScaleAndAddRadiance");
  EXPECT_EQ(FindLine(dump, "Implementation/MultiplyRadiance3/Factor"),
            "Implementation/MultiplyRadiance3/Factor : class CReference : "
            "Parent/Parent/Parent/Factor3");
  // The digits in Radiance1 and Radiance2 are parameter positions and not term indices. Radiance1
  // takes this term's own input, Radiance3 on the combiner.
  EXPECT_EQ(FindLine(dump, "Implementation/MultiplyRadiance3/Radiance1"),
            "Implementation/MultiplyRadiance3/Radiance1 : class CReference : "
            "Parent/Parent/Parent/Radiance3");
  // The running sum: the previous function's OutRadiance. Two Parents suffice because
  // MultiplyRadiance2 is a sibling inside Implementation, while the inputs lie one level further
  // up.
  EXPECT_EQ(FindLine(dump, "Implementation/MultiplyRadiance3/Radiance2"),
            "Implementation/MultiplyRadiance3/Radiance2 : class CReference : "
            "Parent/Parent/MultiplyRadiance2/OutRadiance");
  EXPECT_EQ(FindLine(dump, "CombinedRadiance"),
            "CombinedRadiance : class CReference : "
            "Parent/Implementation/MultiplyRadiance3/OutRadiance");
}

// Each rebuilt tree must equal one freshly constructed with the same count, so neither a leftover
// term nor a CombinedRadiance still aimed at an old one can pass.
TEST(RadianceCombinerTree, RebuildingReplacesTheWholeSubtree) {
  CRadianceCombiner combiner(4, "Combiner");
  // Shrinking from four terms to none has to remove the functions and point CombinedRadiance at
  // NULL_RADIANCE.
  combiner.BuildImplementation(0);
  EXPECT_EQ(DumpTree(combiner), DumpTree(CRadianceCombiner(0, "Combiner")));
  // Growing again from none also has to remove NULL_RADIANCE, which a combiner with terms does not
  // contain.
  combiner.BuildImplementation(2);
  EXPECT_EQ(DumpTree(combiner), DumpTree(CRadianceCombiner(2, "Combiner")));
}

// Colour flows from the texture pipeline's DiffuseAlbedo and the light's diffuse OutgoingRadiance
// into CombineBRDF, through the absorption function to ReceivedRadiance, and then through
// AppendAlpha to FragmentColor, from which GetAlpha takes Alpha. The cosine lobe and
// Torrance-Sparrow results of the light are not referenced.
TEST(TNLShaderTree, TwentyOneChildrenBesidesThePacksReferences) {
  // The path passed in comes back in the table as the one instantiated by Light/LightSource.
  auto shader = BuildTNLShader("/World/DefaultRoom/LightSource");
  EXPECT_EQ(shader->GetName(), "TNLShader");
  // The two extra children are ShaderManager and Pipeline, the references checked just below. A
  // child added to the builder changes this sum as well as the table.
  EXPECT_EQ(shader->GetChildren().size(), 21u + 2u);
  const CLines dump = DumpTree(*shader);
  EXPECT_EQ(FindLine(dump, "ShaderManager"),
            "ShaderManager : class CReference : /Engine/ShaderManager");
  EXPECT_EQ(FindLine(dump, "Pipeline"),
            "Pipeline : class CReference : "
            "Parent/ShaderManager/Device/DefaultShaderPipeline");
  // The light source belongs under Light, where the table has Light/LightSource; it must not
  // appear a second time directly on the shader.
  EXPECT_EQ(FindChild(shader.get(), "LightSource"), nullptr);
  const CLines expected = {
      " : class CShaderPack : ",
      "Alpha : class CReference : Parent/GetAlpha/OutAlpha",
      "AppendAlpha : class CFunction : /Definition/Function/Colors/AppendAlpha",
      "AppendAlpha/RGBAColor : class CReference : Parent/Parent/DiffuseAlbedo",
      "AppendAlpha/RGBColor : class CReference : Parent/ReceivedRadiance",
      "ApplyAbsorptionToOutgoingRadiance : class CFunction : "
      "/Definition/Function/ParticipatingMedia/"
      "ApplyAbsorptionToOutgoingRadiance",
      "CombineBRDF : class CPathInstantiator : "
      "/Definition/ShaderLibrary/RadianceCombiner/RadianceCombiner1",
      "CombineBRDF/Factor0 : class CReference : Parent/Parent/DiffuseAlbedo",
      "CombineBRDF/Radiance0 : class CReference : "
      "Parent/Parent/Light/LightSource/SupportedBRDF/Diffuse/Integrator/"
      "OutgoingRadiance",
      "ComputeViewRayLength : class CFunction : "
      "/Definition/Function/ParticipatingMedia/"
      "ComputeViewRayLengthFromWorldSpace",
      "ComputeViewRayLength/StageSetting : class CStageSetting : ",
      "DiffuseAlbedo : class CReference : "
      "Parent/TexturePipeline/FinalStageOutput",
      "DiscardPixel : class CReference : "
      "Parent/DiscardTransparentPixel/OutDiscardPixel",
      "DiscardTransparentPixel : class CFunction : "
      "/Definition/Function/Colors/DiscardTransparentPixel",
      "DiscardTransparentPixel/StageSetting : class CStageSetting : ",
      "ExtinctionCoefficient : class CReference : "
      "/World/ParticipatingMedia/ExtinctionCoefficient",
      "FragmentColor : class CReference : Parent/AppendAlpha/OutColorAlpha",
      "GetAlpha : class CFunction : /Definition/Function/Colors/GetAlpha",
      "GetAlpha/Color : class CReference : Parent/FragmentColor",
      "Light : class CLightLibrary : /Definition/ShaderLibrary/LightLibrary",
      "Light/Base0 : class CReference : Parent/Parent",
      "Light/LightSource : class CPathInstantiator : "
      "/World/DefaultRoom/LightSource",
      "Light/LightSource/Base0 : class CReference : Parent/Parent",
      "OutgoingRadiance : class CReference : "
      "Parent/CombineBRDF/CombinedRadiance",
      "Pipeline : class CReference : "
      "Parent/ShaderManager/Device/DefaultShaderPipeline",
      "ProjectionSpacePosition : class CReference : "
      "Parent/Transformation/ProjectionSpacePosition",
      "ReceivedRadiance : class CReference : "
      "Parent/ReceivedRadianceWithAbsorption",
      "ReceivedRadianceWithAbsorption : class CReference : "
      "Parent/ApplyAbsorptionToOutgoingRadiance/OutReceivedRadiance",
      "ShaderManager : class CReference : /Engine/ShaderManager",
      "TexturePipeline : class CTexturePipeline : ",
      "TexturePipeline/Base0 : class CReference : Parent/Parent",
      "TexturePipeline/FinalStageOutput : class CReference : "
      "Parent/PURE_WHITE",
      "TexturePipeline/PURE_WHITE : class CDefine<CVectorValue<4u, 4> > : "
      "float4(1.000000,1.000000,1.000000,1.000000)",
      "Transformation : class CTransformationLibrary : "
      "/Definition/ShaderLibrary/TransformationLibrary",
      "Transformation/Base0 : class CReference : Parent/Parent",
      "ViewRayLength : class CReference : "
      "Parent/ComputeViewRayLength/OutViewRayLength",
      "WorldSpaceNormalDefault : class CReference : "
      "Parent/Transformation/WorldSpaceNormalDefault",
      "WorldSpacePosition : class CReference : "
      "Parent/Transformation/WorldSpacePosition",
  };
  // Length and order count as well as content, so a new line has to go into the table at its
  // alphabetical place.
  EXPECT_EQ(dump, expected);
}

// A default-constructed shader carries a name and the path of the definition and nothing else. The
// children in the previous test belong to the definition from BuildTNLShader, not to an instance
// of it.
TEST(TNLShaderTree, InstanceForLoadingHasTheFixedPath) {
  const CTNLShader shader;
  EXPECT_EQ(shader.GetName(), "TNLShader");
  EXPECT_EQ(shader.GetPath().ToString(), "/Definition/Shader/TNLShader");
  EXPECT_TRUE(shader.GetChildren().empty());
}

// The first row of Cases() in ParticipatingMediaTest.cpp repeats this table, so a change to the
// builder has to be entered in both places.
TEST(ParticipatingMediaTree, DefinitionHasItsThreeChildren) {
  EXPECT_EQ(DumpTree(*BuildParticipatingMediaDefinition()),
            (CLines{
                " : class CPlainParentComponent : ",
                "ComputeExtinctionCoefficient : class CFunction : "
                "/Definition/Function/ParticipatingMedia/"
                "ComputeExtinctionCoefficient",
                "ExtinctionCoefficient : class CReference : "
                "Parent/ComputeExtinctionCoefficient/OutExtinctionCoefficient",
                "FinalWorkload : class CReference : /View/Renderer/Scene",
            }));
}
