// LibraryHostTest.cpp: the test support of the library tests: the fixture
// libraries, the host tree on the test device, and the resolve and compile
// checks, which must report what they are there to find.
#include "tests/library/support/LibraryHost.h"
#include "tests/library/support/Checks.h"
#include "tests/library/support/TreeDump.h"

#include "tests/support/LogCapture.h"
#include "tests/support/SourceTree.h"

#include "shader/ShaderOutputCollection.h"
#include "shader/ShaderPack.h"

#include "render/ShaderOutput.h"

#include "function/FXFile.h"
#include "function/Function.h"
#include "function/FunctionDefinition.h"

#include "framework/Constant.h"
#include "framework/PlainParentComponent.h"
#include "framework/UpdateManager.h"

#include "foundation/Type.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>

using librarytest::CLibraryHost;

namespace {

// One parameter as "in|out|inout type".
std::string Signature(const CFunctionDefinition &definition) {
  // Indexed by InputModifier, whose values 1 to 3 have names; entry 0 only fills the gap.
  static const char *const kModifiers[] = {"?", "in", "out", "inout"};
  std::string text;
  // Appends one piece per parameter in declaration order, so a swapped pair changes the text.
  // Modifier 2 with a type named T gives "out T, ", and the trailing comma is there for both
  // signatures compared. Parameter names are left out; CPUFunctionsTakeTheNamesLookedUp checks
  // those for five functions.
  for (const SFunctionParameter &parameter : definition.GetParameters()) {
    const int modifier = parameter.InputModifier;
    // The range test guards the array: a modifier of 0 or 4 gives "?" instead of reading past the
    // table. A null type gives "?" too.
    text += std::string(modifier >= 1 && modifier <= 3 ? kModifiers[modifier]
                                                       : "?") +
            " " + (parameter.pType ? parameter.pType->GetName() : "?") + ", ";
  }
  return text;
}

// Adds nothing to the base fixture; it gives these tests their own suite name.
class LibraryHost : public librarytest::LibraryHostTest {};

} // namespace

// Twelve files, TexCoord empty; each function of the CPU signature
// fixtures is there with its types, directions and order, and carries its
// CPU implementation; nothing is logged.
TEST_F(LibraryHost, FixtureLibrariesCarryEveryCPUFunction) {
  const CPlainParentComponent &functions = *Host().Functions;
  // The loop below finds a missing library but not an extra one; the exact count covers that.
  EXPECT_EQ(functions.GetChildren().size(), 12u);
  for (const char *library : librarytest::kLibraryNames)
    EXPECT_NE(dynamic_cast<const CFXFile *>(FindChild(&functions, library)),
              nullptr)
        << library;
  const auto *texCoord =
      dynamic_cast<const CFXFile *>(FindChild(&functions, "TexCoord"));
  ASSERT_NE(texCoord, nullptr);
  EXPECT_TRUE(texCoord->GetChildren().empty());

  // Counts over all files, whatever their names, so a CPU implementation in an unexpected library
  // shows up in the total.
  int withCPU = 0;
  // The static_cast is not checked at run time: it relies on each child of Functions being a
  // parent component, as the .fx files are.
  for (const SChildEntry &file : functions.GetChildren())
    for (const SChildEntry &entry :
         static_cast<const CParentComponent &>(*file.Child).GetChildren())
      if (const auto *definition =
              dynamic_cast<const CFunctionDefinition *>(entry.Child))
        if (definition->GetCPUImplementation())
          ++withCPU;
  EXPECT_EQ(withCPU, 38);

  // The files that have a signature fixture. Their 38 compared functions equal the 38 counted
  // above, so no CPU function lies outside these files.
  const char *const signatureFiles[] = {
      "_2DDrawing",   "Colors",   "Constants",          "Lighting",
      "LightSources", "Parallax", "ParticipatingMedia", "Shadow"};
  int compared = 0;
  for (const char *library : signatureFiles) {
    // Read straight from the source tree into a local object that never joins the host, so the
    // expected and the actual definitions come from separate files.
    const CFXFile signatures(testsupport::SourcePath(
        std::string("tests/function/fixtures/cpu/") + library + ".fx"));
    const CComponent *fixture = FindChild(&functions, library);
    ASSERT_NE(fixture, nullptr) << library;
    for (const SChildEntry &entry : signatures.GetChildren()) {
      const auto *expected =
          dynamic_cast<const CFunctionDefinition *>(entry.Child);
      // Children that are not function definitions have no signature to compare.
      if (!expected)
        continue;
      // Looked up by name, so the order of functions within a file does not matter; only the order
      // of parameters does.
      const auto *actual = dynamic_cast<const CFunctionDefinition *>(FindChild(
          static_cast<const CParentComponent *>(fixture), entry.Name));
      ASSERT_NE(actual, nullptr) << library << "/" << entry.Name;
      EXPECT_EQ(Signature(*actual), Signature(*expected))
          << library << "/" << entry.Name;
      EXPECT_NE(actual->GetCPUImplementation(), nullptr) << entry.Name;
      // Counted after the checks, and only for definitions. A fixture file that yielded no
      // functions would pass the loop unnoticed, but not the total below.
      ++compared;
    }
  }
  EXPECT_EQ(compared, 38);
  // front() is evaluated only when the check fails, that is when there is at least one message.
  EXPECT_TRUE(Log().Messages().empty()) << Log().Messages().front();
}

// The names the standard definitions look up are the catalogue's.
TEST_F(LibraryHost, CPUFunctionsTakeTheNamesLookedUp) {
  // Each list is in parameter order, with the outputs first. The vectors are compared whole, so a
  // missing, extra, renamed or moved parameter fails the row.
  const struct {
    const char *Function;
    std::vector<std::string> Names;
  } rows[] = {
      {"Constants/ComputeClippingPlanes",
       {"OutLeft", "OutRight", "OutTop", "OutBottom", "OutNear", "OutFar",
        "WorldToProjectionSpace"}},
      {"Shadow/ComputeDirectionalLightCamera",
       {"OutViewToWorldSpace", "OutViewToProjectionSpace",
        "WorldSpaceBoundingBoxMin", "WorldSpaceBoundingBoxMax",
        "WorldSpaceLightDirection"}},
      {"Constants/ComputeWorldSpaceCameraPosition",
       {"OutWorldSpaceCameraPosition", "ViewToWorldSpace"}},
      {"Shadow/ComputeDirectionalLightSoftShadowParameters",
       {"OutLightParameter", "ViewToProjectionSpace", "LightSourceAngle"}},
      {"Parallax/ProcessParallaxDistance",
       {"OutParallaxDistanceCoefficients", "ParallaxDecreaseStartDistance",
        "ParallaxDecreaseEndDistance"}},
  };
  for (const auto &row : rows) {
    const std::string path = row.Function;
    // Splits at the first slash: in "Shadow/ComputeDirectionalLightCamera" it is at index 6, so
    // the file is "Shadow" and the function starts at 7. A failed lookup stays null through the
    // static_cast and is caught by the assertion.
    const auto *file = static_cast<const CParentComponent *>(
        FindChild(Host().Functions, path.substr(0, path.find('/'))));
    ASSERT_NE(file, nullptr) << path;
    const auto *definition = dynamic_cast<const CFunctionDefinition *>(
        FindChild(file, path.substr(path.find('/') + 1)));
    ASSERT_NE(definition, nullptr) << path;
    std::vector<std::string> names;
    for (const SFunctionParameter &parameter : definition->GetParameters())
      names.push_back(parameter.Name);
    EXPECT_EQ(names, row.Names) << path;
  }
}

// The tree as the library tests expect it, with the default pipelines on
// the test device and its compiling shader factory.
TEST_F(LibraryHost, HostTreeHoldsDefinitionsEngineAndWorld) {
  // Taken once and searched for each row; the rows are a selection of paths, not the whole tree.
  const std::vector<std::string> dump = librarytest::DumpTree(Host().Root);
  const struct {
    const char *Path;
    const char *Class;
  } rows[] = {
      {"Definition", "CDefinitionParentComponent"},
      {"Definition/Function/Lighting/SumIntegrator0",
       "CSumIntegratorDefinition"},
      {"Definition/Function/Lighting/SumIntegrator13",
       "CSumIntegratorDefinition"},
      {"Definition/ShaderLibrary", "CPlainParentComponent"},
      {"Definition/Camera", "CPlainParentComponent"},
      {"Definition/Shader", "CPlainParentComponent"},
      {"Definition/ShaderOutputCollection/TNLOutput",
       "CShaderOutputCollection"},
      {"Engine/Device", "CFakeDevice"},
      {"Engine/Device/ShaderFactory", "shaderdoubles::CTestShaderFactory"},
      {"Engine/Device/ShaderPipeline/SimpleShaderPipeline", "CPipeline"},
      {"Engine/RenderTargetManager", "CRenderTargetManager"},
      {"Engine/ConstantManager", "CConstantManager"},
      {"Engine/ShaderManager", "CShaderCodeManager"},
      {"World", "CPlainParentComponent"},
  };
  for (const auto &row : rows) {
    const std::string line = librarytest::FindLine(dump, row.Path);
    // Cuts the line after the class name. For "World" the search starts at 5 + 3 = 8, behind the
    // first " : ", so the next separator ends the class. With no further separator the whole line
    // is kept, and an empty line stays empty and fails the comparison.
    EXPECT_EQ(
        line.substr(0, line.find(" : ", std::string(row.Path).size() + 3)),
        std::string(row.Path) + " : class " + row.Class);
  }
  EXPECT_EQ(Host().TNLOutput->GetElementNames(),
            std::vector<std::string>{"Default"});
  EXPECT_NE(Host().ShaderFactory(), nullptr);
  // Covers everything under Engine; each failure is reported separately with its path and cause.
  for (const librarytest::SResolveFailure &failure :
       librarytest::ResolveCheck(*Host().Engine))
    ADD_FAILURE() << failure;
}

// A reference to a missing path is reported at the reference, with the
// framework's own cause; so is a function input nothing supplies, at the
// instance's generated context.
TEST_F(LibraryHost, ResolveCheckReportsWhatDoesNotResolve) {
  {
    CUpdateScope scope;
    auto holder = std::make_unique<CPlainParentComponent>("Holder");
    // One reference that cannot resolve beside a constant that has nothing to resolve. Exactly one
    // failure below shows that the check reports the first and leaves the second alone.
    holder->AddReferenceString("Missing", "/World/Nowhere");
    holder->AddChild(std::make_unique<CConstant<CScalarValue<4>>>("Value"));
    Host().World->AddChild(std::move(holder));
  }
  std::vector<librarytest::SResolveFailure> failures =
      librarytest::ResolveCheck(*Host().World);
  // Stops the test on any other count, since the next lines index the first entry.
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].Path, "/World/Holder/Missing");
  // Matches only the fixed start of the message; the context path that follows is left open.
  EXPECT_NE(failures[0].Causes.find("Resolving the reference at "
                                    "/World/Holder/Missing failed. Its "
                                    "context path is "),
            std::string::npos)
      << failures[0].Causes;

  {
    CUpdateScope scope;
    // Removes the holder, so its broken reference cannot appear among the failures of the second
    // check.
    Host().World->DeleteAllChildren();
    // Placed straight in the world, where nothing is named ProjectionSpacePosition. In the
    // transformation library the same function gets that input from a reference of its own.
    Host().World->AddChild(std::make_unique<CFunction>(
        CComponentPath(
            "/Definition/Function/Transformation/MaximizeProjectionZ"),
        "Maximize"));
  }
  failures = librarytest::ResolveCheck(*Host().World);
  // The number of failures is not fixed here, only that there is one: the loop searches them all,
  // and the message at the end reads the first.
  ASSERT_FALSE(failures.empty());
  bool reported = false;
  for (const librarytest::SResolveFailure &failure : failures)
    reported = reported || (failure.Path == "/World/Maximize" &&
                            failure.Causes.find("No context is bound at "
                                                "ProjectionSpacePosition.") !=
                                std::string::npos);
  EXPECT_TRUE(reported) << failures[0];
}

// A fixture body that does not compile fails the compile check with the
// compiler's message; a sound one compiles with nothing logged.
TEST_F(LibraryHost, CompileCheckReportsTheCompilersMessage) {
  // The name serves as file name, as part of the function path and as prefix of the pack, so both
  // rows can live in the same host tree.
  const struct {
    const char *Name;
    const char *Body;
    bool Compiles;
  } rows[] = {
      {"Sound",
       "void Shade(out float4 Color) { Color = float4(1, 0, 0, 1); }\n", true},
      {"Broken", "void Shade(out float4 Color) { Color = UndeclaredName; }\n",
       false},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.Name);
    // The path used below shows how the names connect: "Sound.fx" becomes
    // /Definition/Function/Sound, and its function is Sound/Shade.
    const std::string file = Dir().File(std::string(row.Name) + ".fx");
    {
      // The inner block closes the stream, which flushes the body to disk before CFXFile reads the
      // file.
      std::ofstream stream(file);
      stream << row.Body;
    }
    CShaderOutput *output = nullptr;
    {
      CUpdateScope scope;
      // Adds the definitions under Functions, where the path given to the CFunction below leads.
      Host().Functions->AddChild(std::make_unique<CFXFile>(file));
      auto pack = std::make_unique<CShaderPack>(std::string(row.Name) + "Pack");
      auto shade = std::make_unique<CFunction>(
          CComponentPath(std::string("/Definition/Function/") + row.Name +
                         "/Shade"),
          "Shade");
      pack->AddChild(std::move(shade));
      auto outputs =
          std::make_unique<CShaderOutputCollection>("ShaderOutputCollection");
      outputs->AddElement("Default");
      auto shaderOutput = std::make_unique<CShaderOutput>(
          "Default", CComponentPath("Parent/Parent"), CComponentPath(""),
          CComponentPath(""), CComponentPath(""),
          CComponentPath("/Engine/Device/ShaderPipeline/SimpleShaderPipeline"));
      output = shaderOutput.get();
      // Feeds the fragment colour from the out parameter Color of the Shade instance, which is
      // what brings the fixture body into the shader.
      output->AddParameter(CComponentPath("Fragment/Color"),
                           CComponentPath("Shade/Color"), 0);
      outputs->AddNamedChild(std::move(shaderOutput));
      pack->AddChild(std::move(outputs));
      Host().World->AddChild(std::move(pack));
    }
    const librarytest::SCompileResult result =
        librarytest::CompileCheck(*output, Log());
    if (row.Compiles) {
      EXPECT_EQ(result.Causes, "") << result;
      EXPECT_TRUE(result.Logged.empty()) << result;
    } else {
      // Two texts are required: the framework's own cause, and the undeclared identifier, which
      // can only come from the body and so shows that the compiler's message was passed on.
      EXPECT_NE(result.Causes.find("A GPU shader could not be created."),
                std::string::npos)
          << result;
      EXPECT_NE(result.Causes.find("UndeclaredName"), std::string::npos)
          << result;
    }
  }
}
