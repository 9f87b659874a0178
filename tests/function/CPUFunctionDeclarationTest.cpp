// CPUFunctionDeclarationTest.cpp: the eight library declarations warn once
// per function, in their order, on a tree without the definitions.
#include "function/CPUFunctions2DDrawing.h"
#include "function/CPUFunctionsColors.h"
#include "function/CPUFunctionsConstants.h"
#include "function/CPUFunctionsLightSources.h"
#include "function/CPUFunctionsLighting.h"
#include "function/CPUFunctionsParallax.h"
#include "function/CPUFunctionsParticipatingMedia.h"
#include "function/CPUFunctionsShadow.h"
#include "function/FunctionDefinition.h"

#include "framework/DefinitionParentComponent.h"
#include "framework/PlainParentComponent.h"
#include "framework/Root.h"
#include "framework/UpdateManager.h"

#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// One HLSL library: its name (also the fixture's file stem), its
// declaration and its functions in the order they are declared.
struct SLibrary {
  const char *Name;
  void (*Declare)(CRoot *);
  std::vector<std::string> Functions;
};

const std::vector<SLibrary> &Libraries() {
  static const std::vector<SLibrary> libraries = {
      {"Constants",
       DeclareCPUFunctionsConstants,
       {"InvertMatrix", "TransformMatrix", "ComputeAverageScaling",
        "ComputeClippingPlanes", "ComputeBillboardData",
        "ComputeWorldSpaceCameraPosition", "ComputeMeshSpaceCameraPosition"}},
      {"Shadow",
       DeclareCPUFunctionsShadow,
       {"ComputeDirectionalLightCamera",
        "ComputeDirectionalLightRectifiedCamera", "ComputeSpotLightCamera",
        "GetSummedAreaTableThreadGroupCount",
        "ComputeDirectionalLightSoftShadowParameters",
        "ComputeFixedPrecision"}},
      {"LightSources",
       DeclareCPUFunctionsLightSources,
       {"ComputePointLightUnitSphereIrradiance",
        "ComputeSpotConeCoefficients"}},
      {"Parallax",
       DeclareCPUFunctionsParallax,
       {"ProcessParallaxQuality", "ProcessParallaxDistance"}},
      {"Lighting",
       DeclareCPUFunctionsLighting,
       {"ScaleRadiance", "ScaleAndAddRadiance", "AddRadiance",
        "ComputeCosineLobeFactor", "ComputeTorranceSparrowConstants"}},
      {"_2DDrawing",
       DeclareCPUFunctions2DDrawing,
       {"ComputeInverseTranslation", "ComputeSpriteToViewportSpace",
        "ComputeViewportToProjectionSpace"}},
      {"ParticipatingMedia",
       DeclareCPUFunctionsParticipatingMedia,
       {"ComputeRectificationToWorldSpaceDirectional",
        "GetRectifiedSpaceFrustumBounds", "ComputeExtinctionCoefficient",
        "ComputeSingleScatteringFactors", "GetPrefixSumThreadGroupCount"}},
      {"Colors",
       DeclareCPUFunctionsColors,
       {"ChooseAdditiveColor", "MultiplyColors", "AddColors", "LerpColors",
        "GetAlpha", "ApplyAlpha", "AppendAlpha", "SplitColorAndAlpha"}},
  };
  return libraries;
}

std::string LibraryPath(const SLibrary &library) {
  return std::string("/Definition/Function/") + library.Name + "/";
}

class CPUFunctionDeclaration : public testsupport::LogCaptureTest {
protected:
  void SetUp() override {
    LogCaptureTest::SetUp();
    root = std::make_unique<CRoot>("Root");
    CUpdateScope scope;
    auto definitions =
        std::make_unique<CDefinitionParentComponent>("Definition");
    auto functions = std::make_unique<CPlainParentComponent>("Function");
    this->functions = functions.get();
    ASSERT_TRUE(definitions->AddChild(std::move(functions)));
    ASSERT_TRUE(root->AddChild(std::move(definitions)));
  }
  void TearDown() override {
    root.reset();
    LogCaptureTest::TearDown();
  }

  std::unique_ptr<CRoot> root;
  CPlainParentComponent *functions = nullptr;
};

TEST_F(CPUFunctionDeclaration, MissingDefinitionsWarnOncePerFunction) {
  // The Shadow library is there but empty; the others are missing.
  {
    CUpdateScope scope;
    ASSERT_TRUE(
        functions->AddChild(std::make_unique<CPlainParentComponent>("Shadow")));
  }
  for (const SLibrary &library : Libraries()) {
    SCOPED_TRACE(library.Name);
    const std::size_t before = Log().Messages().size();
    {
      CUpdateScope scope;
      library.Declare(root.get());
    }
    const std::vector<std::string> messages = Log().Messages();
    std::vector<std::string> expected;
    for (const std::string &name : library.Functions)
      expected.push_back("* Warning: Failed to declare a CPU implementation of "
                         "type C" +
                         name + " for the function at path " +
                         LibraryPath(library) + name +
                         ". There is no function definition at this path.");
    EXPECT_EQ(
        std::vector<std::string>(messages.begin() + before, messages.end()),
        expected);
  }
  EXPECT_TRUE(
      static_cast<const CParentComponent *>(FindChild(functions, "Shadow"))
          ->GetChildren()
          .empty());
}

} // namespace
