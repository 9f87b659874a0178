// CPUFunctionDeclarationTest.cpp: the eight library declarations attach
// their CPU implementations to the definitions of the signature fixtures,
// loaded as HLSL libraries, again after a reload, and warn once per
// function, in their order, on a tree without the definitions.
#include "function/CPUFunctionMatch.h"
#include "function/CPUFunctions2DDrawing.h"
#include "function/CPUFunctionsColors.h"
#include "function/CPUFunctionsConstants.h"
#include "function/CPUFunctionsLightSources.h"
#include "function/CPUFunctionsLighting.h"
#include "function/CPUFunctionsParallax.h"
#include "function/CPUFunctionsParticipatingMedia.h"
#include "function/CPUFunctionsShadow.h"
#include "function/FXFile.h"
#include "function/Function.h"
#include "function/FunctionDefinition.h"

#include "framework/Constant.h"
#include "framework/PlainParentComponent.h"
#include "framework/Root.h"
#include "framework/UpdateManager.h"

#include "foundation/TypeNames.h"

#include "tests/function/CPUFunctionTestSupport.h"
#include "tests/function/FunctionTestSupport.h"
#include "tests/support/FunctionFolder.h"
#include "tests/support/SourceTree.h"

#include <boost/filesystem/path.hpp>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

namespace {

// One HLSL library: its name (also the fixture's file stem), its
// declaration and its functions in the order they are declared.
struct SLibrary {
  const char *Name;
  // Called with the tree's root; the declaration itself looks up the function definitions below
  // it.
  void (*Declare)(CRoot *);
  // Names without the leading C of the implementation class. The warning test compares messages in
  // this order, so it must stay the order in which Declare handles the functions.
  std::vector<std::string> Functions;
};

// The table that drives the warning test and the fixture test. It is a function-local static,
// built on the first call, so the returned reference and the Name pointers stay valid for the rest
// of the run.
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
  // The eight lists hold 7, 6, 2, 2, 5, 3, 5 and 8 names, 38 in all. A function added here must
  // also be added to the fixture and to the final count in the fixture test.
  return libraries;
}

// The fixture of the library, found next to this source.
boost::filesystem::path FixturePath(const std::string &library) {
  return testsupport::SourcePath("tests/function/fixtures/cpu") /
         (library + ".fx");
}

// Ends with a slash so that a function name can be appended directly, as in
// "/Definition/Function/Shadow/" followed by "ComputeSpotLightCamera".
std::string LibraryPath(const SLibrary &library) {
  return std::string("/Definition/Function/") + library.Name + "/";
}

using CPUFunctionDeclaration = testsupport::FunctionFolderTest;

// Covers two ways of lacking a definition, a library component without children and no library
// component at all. Both must give the same warning text.
TEST_F(CPUFunctionDeclaration, MissingDefinitionsWarnOncePerFunction) {
  // The Shadow library is there but empty; the others are missing.
  {
    // The scope closes before the loop starts, so the empty library is settled in the tree by the
    // time its functions are declared.
    CUpdateScope scope;
    ASSERT_TRUE(
        functions->AddChild(std::make_unique<CPlainParentComponent>("Shadow")));
  }
  for (const SLibrary &library : Libraries()) {
    SCOPED_TRACE(library.Name);
    // The log keeps growing over the loop. Remembering its length lets each library be compared
    // with just the messages it added itself.
    const std::size_t before = Log().Messages().size();
    {
      CUpdateScope scope;
      library.Declare(root.get());
    }
    const std::vector<std::string> messages = Log().Messages();
    std::vector<std::string> expected;
    // For InvertMatrix this gives type CInvertMatrix and the path
    // "/Definition/Function/Constants/InvertMatrix".
    for (const std::string &name : library.Functions)
      expected.push_back("* Warning: Failed to declare a CPU implementation of "
                         "type C" +
                         name + " for the function at path " +
                         LibraryPath(library) + name +
                         ". There is no function definition at this path.");
    // Comparing whole vectors checks number, order and text at once, so a repeated or an
    // additional message fails as well.
    EXPECT_EQ(
        std::vector<std::string>(messages.begin() + before, messages.end()),
        expected);
  }
  // A failed declaration must not leave a placeholder behind in the library it searched.
  EXPECT_TRUE(
      static_cast<const CParentComponent *>(FindChild(functions, "Shadow"))
          ->GetChildren()
          .empty());
}

// Loading and declaring use separate scopes here, with a log check after each, so a message can be
// traced to the step that caused it.
TEST_F(CPUFunctionDeclaration, FixtureLibrariesTakeEveryImplementation) {
  {
    CUpdateScope scope;
    for (const SLibrary &library : Libraries())
      ASSERT_TRUE(functions->AddChild(
          std::make_unique<CFXFile>(FixturePath(library.Name))))
          << library.Name;
  }
  // The fixtures load without a word and hold exactly the listed functions.
  ASSERT_EQ(Log().Messages(), std::vector<std::string>());
  {
    CUpdateScope scope;
    for (const SLibrary &library : Libraries())
      library.Declare(root.get());
  }
  EXPECT_EQ(Log().Messages(), std::vector<std::string>());

  std::size_t count = 0;
  for (const SLibrary &library : Libraries()) {
    // A static_cast of null stays null, so a missing library is caught by the assertion below. The
    // cast does not check the class of a child that was found.
    const auto *file = static_cast<const CParentComponent *>(
        FindChild(functions, library.Name));
    ASSERT_NE(file, nullptr) << library.Name;
    // Equal size together with finding each distinct name below means that the fixture has no
    // function beyond the list.
    EXPECT_EQ(file->GetChildren().size(), library.Functions.size())
        << library.Name;
    for (const std::string &name : library.Functions) {
      SCOPED_TRACE(LibraryPath(library) + name);
      // The dynamic_cast gives null both for a missing child and for one that is not a function
      // definition.
      const auto *definition =
          dynamic_cast<const CFunctionDefinition *>(FindChild(file, name));
      ASSERT_NE(definition, nullptr);
      const CCPUFunction *implementation = definition->GetCPUImplementation();
      ASSERT_NE(implementation, nullptr);
      // typeid on the dereferenced pointer yields the dynamic class, so an implementation attached
      // to the wrong function shows up by name even if its parameters happen to match.
      EXPECT_EQ(GetReadableClassName(typeid(*implementation)), "C" + name);
      SCPUFunctionMismatch mismatch;
      // Matches the attached pair once more, so that a failure prints which parameter differs.
      EXPECT_TRUE(MatchCPUFunction(definition->GetParameters(), *implementation,
                                   &mismatch))
          << mismatch.Description;
      ++count;
    }
  }
  // 7 + 6 + 2 + 2 + 5 + 3 + 5 + 8 = 38. The fixed number keeps the loops from passing on a table
  // that lost entries.
  EXPECT_EQ(count, 38u);
}

// A reload replaces the library with definitions that carry no CPU
// implementation; declared again, the spot-light camera follows its
// direction as before.
TEST_F(CPUFunctionDeclaration, ReloadedLibraryEvaluatesAfterDeclaringAgain) {
  using Float3 = CVectorValue<3, 4>;
  using Float4x4 = CMatrixValue<4, 4, 4>;
  // An ASSERT inside this lambda returns from the lambda alone, so the test body goes on after a
  // failed load. The ASSERT macros also require that the lambda returns void.
  auto loadShadow = [&](bool declare) {
    CUpdateScope scope;
    ASSERT_TRUE(
        functions->AddChild(std::make_unique<CFXFile>(FixturePath("Shadow"))));
    // Declares while the scope is still open. The empty log at the end of the test shows that the
    // new definitions can already be found at this point.
    if (declare)
      DeclareCPUFunctionsShadow(root.get());
  };
  loadShadow(true);
  // Both pointers only observe. The tree owns the components once they are moved into it, and root
  // must outlive every use of them.
  CConstant<Float3> *direction = nullptr;
  functiontest::CReader *reader = nullptr;
  {
    CUpdateScope scope;
    auto world = std::make_unique<CPlainParentComponent>("World");
    world->AddChild(std::make_unique<CConstant<Float3>>(
        "Position", cputest::Vector<Float3>({1, 2, 3})));
    auto light = std::make_unique<CConstant<Float3>>(
        "Direction", cputest::Vector<Float3>({0, 0, 1}));
    // Taken before the move, which leaves light empty.
    direction = light.get();
    world->AddChild(std::move(light));
    // 0.7853982 is pi/4 in single precision.
    const std::pair<const char *, float> scalars[] = {{"HalfAngle", 0.7853982f},
                                                      {"NearDistance", 1.0f},
                                                      {"FarDistance", 11.0f}};
    for (const auto &[name, value] : scalars)
      world->AddChild(std::make_unique<CConstant<CScalarValue<4>>>(
          name, CScalarValue<4>(value)));
    auto instance = std::make_unique<CFunction>(
        CComponentPath("/Definition/Function/Shadow/ComputeSpotLightCamera"),
        "Camera");
    // "Parent/" leads from the instance to World, so each input reads the sibling constant of the
    // same name.
    for (const char *input :
         {"Position", "Direction", "HalfAngle", "NearDistance", "FarDistance"})
      instance->AddReferenceString(input, std::string("Parent/") + input);
    world->AddChild(std::move(instance));
    auto read = std::make_unique<functiontest::CReader>(
        "Read", "Parent/Camera/OutViewToWorldSpace");
    reader = read.get();
    world->AddChild(std::move(read));
    ASSERT_TRUE(root->AddChild(std::move(world)));
  }
  // Asks the reader for its source on each call instead of keeping the pointer, because a reload
  // may change what the reader is connected to. The result is null without a source, without a
  // value or with a value of another class.
  auto viewToWorld = [&]() -> const Float4x4 * {
    const CDataSourceContext *source = reader->GetSource();
    return source ? dynamic_cast<const Float4x4 *>(source->GetValue())
                  : nullptr;
  };
  ASSERT_NE(viewToWorld(), nullptr);
  // The first three rows are the x, y and z axes of the camera and the last one is its position.
  // The z axis equals the direction (0, 0, 1).
  cputest::ExpectExact(*viewToWorld(), cputest::Rows({1, 0, 0, 0, 0, 1, 0, 0, 0,
                                                      0, 1, 0, 1, 2, 3, 1}));

  loadShadow(false);
  // The instance and its inputs are unchanged, yet without an implementation there is no matrix to
  // read.
  EXPECT_EQ(viewToWorld(), nullptr);

  loadShadow(true);
  // Changing the direction after the reload tells a fresh evaluation from a leftover matrix: the z
  // row must now be (1, 0, 0), with the x row turned to (0, 0, -1).
  direction->SetValue(cputest::Vector<Float3>({1, 0, 0}));
  ASSERT_NE(viewToWorld(), nullptr);
  cputest::ExpectExact(*viewToWorld(), cputest::Rows({0, 0, -1, 0, 0, 1, 0, 0,
                                                      1, 0, 0, 0, 1, 2, 3, 1}));
  EXPECT_EQ(Log().Messages(), std::vector<std::string>());
}

} // namespace
