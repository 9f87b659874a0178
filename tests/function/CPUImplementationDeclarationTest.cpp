// CPUImplementationDeclarationTest.cpp: attaching CPU implementations by
// path: the paths that find no definition, mismatched signatures,
// replacement, and the recompile that the declaration causes.
#include "function/CPUImplementationDeclaration.h"

#include "function/CPUFunction.h"
#include "function/FXFile.h"
#include "function/Function.h"
#include "function/FunctionCodeHLSL.h"
#include "function/FunctionContext.h"
#include "function/FunctionDefinition.h"
#include "function/FunctionOutputData.h"

#include "framework/Constant.h"
#include "framework/DefinitionParentComponent.h"
#include "framework/PlainParentComponent.h"
#include "framework/Root.h"
#include "framework/UpdateManager.h"

#include "tests/function/FunctionTestSupport.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

// Attaches C++ implementations to shader function definitions by path and checks which definition
// ends up with one, what is logged, and when a bound function gets its evaluation record. The
// classes below are the candidates: their pointer members play the part of the HLSL parameters
// "out float r, float x". The fixture builds a component tree, and the tests make their
// declarations inside a CUpdateScope, because the compile comes when that scope ends. Results are
// read back through the contexts of the output r, and destructions are counted in a static that
// SetUp resets.
typedef CScalarValue<4> CDeclFloat;

// r = 3 x; counts its destructions. At namespace scope, so that warnings
// name it plainly.
class CTestTriple : public CCPUFunction {
public:
  ~CTestTriple() override { ++s_destroyed; }
  void Evaluate() override { r = CDeclFloat(3.0f * x->Get()); }

  // The members stand in the order of the HLSL parameters. A non-const pointee matches an out
  // parameter, a const one an input; the other order is the mismatch that CTestInputFirst shows.
  P<CDeclFloat> r;
  P<CDeclFloat const> x;

  // Static, so that the count can be read after the objects themselves are gone.
  static int s_destroyed;
};
int CTestTriple::s_destroyed = 0;

// r = x + 100, to tell a replacement from the first implementation.
class CTestOffset : public CCPUFunction {
public:
  // With X = 2 this gives 102 where CTestTriple gives 6, so a value read back tells which of the
  // two ran.
  void Evaluate() override { r = CDeclFloat(x->Get() + 100.0f); }

  P<CDeclFloat> r;
  P<CDeclFloat const> x;
};

// Shapes that do not fit "out float r, float x".
class CTestOneOutput : public CCPUFunction {
public:
  void Evaluate() override {}
  // Fits parameter 0 but leaves parameter 1 without a counterpart, so 1 is the index in the
  // message.
  P<CDeclFloat> r;
};
class CTestInputFirst : public CCPUFunction {
public:
  void Evaluate() override {}
  // An input where the definition has its out parameter, so the mismatch already shows at
  // parameter 0.
  P<CDeclFloat const> x;
  P<CDeclFloat> r;
};
class CTestVectorInput : public CCPUFunction {
public:
  void Evaluate() override {}
  P<CDeclFloat> r;
  // The direction is right, but the value is a vector where the HLSL parameter is a plain float;
  // parameter 1 is reported.
  P<CVectorValue<2, 4> const> x;
};

namespace {

using functiontest::AddExpected;

// Gives each definition the same signature, so a class that fits F also fits G, and a mismatch
// comes from the class and not from the chosen definition.
std::unique_ptr<CFunctionDefinition> Definition(const std::string &name) {
  return std::make_unique<CFunctionDefinition>(
      std::make_unique<CFunctionCodeHLSL>(
          functiontest::MakeHLSL(name, "void", "out float r, float x")),
      "", "");
}

// Raises the context of the component it references at "In".
class CDeclReader : public CPlainParentComponent {
public:
  CDeclReader(const std::string &name, const std::string &source)
      : CPlainParentComponent(name),
        m_table(&CComponent::GetStaticBindingTable()) {
    // The name has to be the one used for the reference string below, which supplies the path for
    // this binding.
    m_table.AddBinding(new CContextBinding("In", true, ORVCS_COMPILED, false));
    AddReferenceString("In", source);
  }
  const CBindingTable &GetBindingTable() const override { return m_table; }
  bool RequiresRegistration() const override { return true; }

private:
  // Belongs to the single object and is built on the static table of CComponent, so adding "In"
  // here leaves other components without it.
  CBindingTable m_table;
};

// "/Definition/Function/Lib" with the definitions F and G (no CPU
// implementation), "/World" with the constant X = 2.
class CPUImplementationDeclarationTest : public testsupport::LogCaptureTest {
protected:
  void SetUp() override {
    LogCaptureTest::SetUp();
    // The tree of an earlier test destroys its implementations in TearDown and so raises the
    // counter; without the reset, the expected counts would depend on the order of the tests.
    CTestTriple::s_destroyed = 0;
    root = std::make_unique<CRoot>("Root");
    CUpdateScope scope;
    auto *definitions = AddExpected(
        *root, std::make_unique<CDefinitionParentComponent>("Definition"));
    auto *functions = AddExpected(
        *definitions, std::make_unique<CPlainParentComponent>("Function"));
    library =
        AddExpected(*functions, std::make_unique<CPlainParentComponent>("Lib"));
    f = AddExpected(*library, Definition("F"));
    g = AddExpected(*library, Definition("G"));
    world =
        AddExpected(*root, std::make_unique<CPlainParentComponent>("World"));
    x = AddExpected(
        *world, std::make_unique<CConstant<CDeclFloat>>("X", CDeclFloat(2.0f)));
  }
  void TearDown() override {
    // Destroys the whole tree while the log capture is still in place. The raw pointers of the
    // fixture dangle from here on.
    root.reset();
    LogCaptureTest::TearDown();
  }

  // The value of the output r of the function /World/<name> of the
  // definition; -1 when it cannot be read.
  float Read(CFunctionDefinition *definition, const std::string &name) {
    // For the name "A" this is "/World/A/r". The output belongs to the definition and can have a
    // context for each function using it, so the full path picks the right one.
    const std::string path = "/World/" + name + "/r";
    if (CComponent *output = FindChild(definition, "r"))
      for (CContext *context : output->GetContexts())
        if (context->GetPathString() == path) {
          // The static_cast relies on the contexts of an output being CFunctionOutputContext
          // objects. The value type is checked, so a null value or one of another type ends in -1.
          const auto *value = dynamic_cast<const CDeclFloat *>(
              static_cast<CFunctionOutputContext *>(context)->GetValue());
          return value ? value->Get() : -1.0f;
        }
    return -1.0f;
  }

  // A function /World/<name> of the definition at the path, its x bound to
  // the constant X, and a reader of its output r.
  void AddFunction(const std::string &name, const std::string &definition) {
    // For "A" this adds "/World/ReadA", whose path leads through the parent World to "/World/A/r".
    // The function is added only afterwards, so callers hold one CUpdateScope around both.
    AddExpected(*world, std::make_unique<CDeclReader>("Read" + name,
                                                      "Parent/" + name + "/r"));
    auto function =
        std::make_unique<CFunction>(CComponentPath(definition), name);
    // Resolved from the function, whose parent is World, so this reaches "/World/X".
    function->AddReferenceString("x", "Parent/X");
    AddExpected(*world, std::move(function));
  }

  CFunctionContext *ContextOf(CFunctionDefinition *definition,
                              const std::string &name) {
    for (CContext *context : definition->GetContexts())
      if (context->GetPathString() == "/World/" + name)
        return dynamic_cast<CFunctionContext *>(context);
    // Null also stands for a context of another class, because of the dynamic_cast above. The
    // tests assert a result before they use it.
    return nullptr;
  }

  // Owns the tree. The pointers below only refer into it and are valid from SetUp until TearDown
  // resets it.
  std::unique_ptr<CRoot> root;
  CPlainParentComponent *library = nullptr;
  CFunctionDefinition *f = nullptr;
  CFunctionDefinition *g = nullptr;
  CPlainParentComponent *world = nullptr;
  CConstant<CDeclFloat> *x = nullptr;
};

// The cases share one tree and one log, so each counts only the messages it adds. Both definitions
// named F are checked after every case, since a wrong lookup could reach either.
TEST_F(CPUImplementationDeclarationTest, NoDefinitionAtPath) {
  // A tree whose top is no CRoot, holding a definition at "/Lib/F".
  CPlainParentComponent detached("Top");
  CPlainParentComponent *detachedLibrary = nullptr;
  CFunctionDefinition *detachedF = nullptr;
  {
    CUpdateScope scope;
    detachedLibrary =
        AddExpected(detached, std::make_unique<CPlainParentComponent>("Lib"));
    detachedF = AddExpected(*detachedLibrary, Definition("F"));
  }

  struct SCase {
    const char *label;
    // The component from which the path is resolved; null is one of the cases.
    CComponent *start;
    const char *path;
  };
  // Some of these paths lead to something real: a library and an output exist but are no function
  // definitions, and "/Lib/F" exists below Top, which is no CRoot. They get the same message as a
  // path that leads nowhere.
  const std::vector<SCase> cases = {
      {"missing element", root.get(), "/Definition/Function/Lib/H"},
      {"missing library", root.get(), "/Definition/Function/Other/F"},
      {"relative, missing", library, "H"},
      {"top is no root", detachedLibrary, "/Lib/F"},
      {"a library, not a definition", root.get(), "/Definition/Function/Lib"},
      {"an output of a definition", root.get(), "/Definition/Function/Lib/F/r"},
      {"no start", nullptr, "/Definition/Function/Lib/F"},
  };
  for (const SCase &c : cases) {
    SCOPED_TRACE(c.label);
    const std::size_t before = Log().Messages().size();
    {
      CUpdateScope scope;
      DeclareCPUImplementation<CTestTriple>(c.start, CComponentPath(c.path));
    }
    const std::vector<std::string> messages = Log().Messages();
    // Has to stop the test on failure, because back() below needs at least one message.
    ASSERT_EQ(messages.size(), before + 1);
    EXPECT_NE(messages.back().find(
                  std::string("Failed to declare a CPU implementation of type "
                              "CTestTriple for the function at path ") +
                  c.path + ". There is no function definition at this path."),
              std::string::npos)
        << messages.back();
    EXPECT_EQ(f->GetCPUImplementation(), nullptr);
    EXPECT_EQ(detachedF->GetCPUImplementation(), nullptr);
  }
  // Nothing is made for a path without a definition.
  EXPECT_EQ(CTestTriple::s_destroyed, 0);
}

// Uses a different definition for each form of path, so that neither form can pass on the success
// of the other: F from the root, G by its bare name from the library.
TEST_F(CPUImplementationDeclarationTest,
       AbsoluteAndRelativePathsReachTheDefinition) {
  {
    CUpdateScope scope;
    DeclareCPUImplementation<CTestTriple>(
        root.get(), CComponentPath("/Definition/Function/Lib/F"));
    DeclareCPUImplementation<CTestTriple>(library, CComponentPath("G"));
  }
  EXPECT_NE(dynamic_cast<CTestTriple *>(f->GetCPUImplementation()), nullptr);
  EXPECT_NE(dynamic_cast<CTestTriple *>(g->GetCPUImplementation()), nullptr);
  EXPECT_TRUE(Log().Messages().empty());
}

// Gives each class a function of the same plain type, so that the table of the next test can hold
// them as pointers.
template <class C> void DeclareOnF(CComponent *start) {
  DeclareCPUImplementation<C>(start,
                              CComponentPath("/Definition/Function/Lib/F"));
}

// A fitting implementation is attached first, so the test also shows that a refused declaration
// leaves the earlier one in place.
TEST_F(CPUImplementationDeclarationTest, MismatchedSignatureAttachesNothing) {
  {
    CUpdateScope scope;
    DeclareOnF<CTestOffset>(root.get());
  }
  CCPUFunction *kept = f->GetCPUImplementation();
  ASSERT_NE(kept, nullptr);

  struct SCase {
    const char *label;
    void (*declare)(CComponent *);
    const char *className;
    // Zero-based index of the first parameter that does not fit. CTestInputFirst is wrong at both
    // places, and 0 is reported.
    unsigned parameter;
  };
  const std::vector<SCase> cases = {
      {"too few parameters", &DeclareOnF<CTestOneOutput>, "CTestOneOutput", 1},
      {"directions swapped", &DeclareOnF<CTestInputFirst>, "CTestInputFirst",
       0},
      {"value type differs", &DeclareOnF<CTestVectorInput>, "CTestVectorInput",
       1},
  };
  for (const SCase &c : cases) {
    SCOPED_TRACE(c.label);
    const std::size_t before = Log().Messages().size();
    {
      CUpdateScope scope;
      c.declare(root.get());
    }
    const std::vector<std::string> messages = Log().Messages();
    ASSERT_EQ(messages.size(), before + 1);
    EXPECT_NE(
        messages.back().find(
            std::string("Failed to declare a CPU implementation of type ") +
            c.className +
            " for the function at path /Definition/Function/Lib/F. Its "
            "parameter " +
            std::to_string(c.parameter) +
            " does not match the parameter of the function definition"),
        std::string::npos)
        << messages.back();
    EXPECT_EQ(f->GetCPUImplementation(), kept);
  }
}

TEST_F(CPUImplementationDeclarationTest, DeclaringAgainReplacesAndDestroys) {
  {
    CUpdateScope scope;
    DeclareOnF<CTestTriple>(root.get());
  }
  // Kept only for its address; the object is destroyed by the next declaration.
  CCPUFunction *first = f->GetCPUImplementation();
  {
    CUpdateScope scope;
    DeclareOnF<CTestTriple>(root.get());
  }
  // Declaring the same class again is no empty operation: the first object goes and a new one
  // takes its place.
  EXPECT_EQ(CTestTriple::s_destroyed, 1);
  EXPECT_NE(dynamic_cast<CTestTriple *>(f->GetCPUImplementation()), nullptr);
  EXPECT_NE(f->GetCPUImplementation(), first);
  {
    CUpdateScope scope;
    DeclareOnF<CTestOffset>(root.get());
  }
  // The second CTestTriple is gone now. CTestOffset does not count, so the number stays at 2 from
  // here.
  EXPECT_EQ(CTestTriple::s_destroyed, 2);
  EXPECT_NE(dynamic_cast<CTestOffset *>(f->GetCPUImplementation()), nullptr);
}

TEST_F(CPUImplementationDeclarationTest, DeclarationRecompilesTheFunction) {
  {
    CUpdateScope scope;
    AddFunction("A", "/Definition/Function/Lib/F");
  }
  ASSERT_NE(ContextOf(f, "A"), nullptr);
  // The function has its context without an implementation, but no evaluation record.
  EXPECT_EQ(ContextOf(f, "A")->GetEvaluation(), nullptr);

  {
    CUpdateScope scope;
    DeclareOnF<CTestTriple>(root.get());
    // The record comes with the compile at the end of the scope.
    EXPECT_EQ(ContextOf(f, "A")->GetEvaluation(), nullptr);
  }
  EXPECT_NE(ContextOf(f, "A")->GetEvaluation(), nullptr);
  EXPECT_EQ(Read(f, "A"), 6.0f);

  {
    CUpdateScope scope;
    DeclareOnF<CTestOffset>(root.get());
  }
  // 2 + 100: the replacement reaches a function that was already compiled with the first
  // implementation.
  EXPECT_EQ(Read(f, "A"), 102.0f);
  // A changed input needs no new declaration: -1 + 100 gives the 99 below.
  x->SetValue(CDeclFloat(-1.0f));
  EXPECT_EQ(Read(f, "A"), 99.0f);
}

TEST_F(CPUImplementationDeclarationTest, ReloadOfALibraryFileEvaluatesAgain) {
  std::filesystem::create_directory("Shaders");
  std::ofstream("Shaders/Effects.fx")
      << "void Scale(out float r, float x) { r = 3.0f * x; }\n";
  CParentComponent *functions = library->GetParent();
  const CComponentPath path("/Definition/Function/Effects/Scale");
  // Looks the definition up anew on each call, because the reload destroys the old one and a kept
  // pointer would dangle.
  auto scaleDefinition = [&] {
    return dynamic_cast<CFunctionDefinition *>(
        ResolveComponentPath(root.get(), path));
  };
  {
    CUpdateScope scope;
    AddExpected(*functions, std::make_unique<CFXFile>(
                                boost::filesystem::path("Shaders/Effects.fx")));
    // Works in the same scope as the adding of the file, since the definitions already exist once
    // the CFXFile is constructed and added.
    DeclareCPUImplementation<CTestTriple>(root.get(), path);
    AddFunction("A", path.ToString());
  }
  ASSERT_NE(scaleDefinition(), nullptr);
  EXPECT_EQ(Read(scaleDefinition(), "A"), 6.0f);

  // Reloaded: the new file replaces the old one with its definitions and
  // their implementations.
  {
    CUpdateScope scope;
    AddExpected(*functions, std::make_unique<CFXFile>(
                                boost::filesystem::path("Shaders/Effects.fx")));
    // The old file is destroyed at once when its successor is added, not at the end of the scope;
    // its implementation goes with it.
    EXPECT_EQ(CTestTriple::s_destroyed, 1);
    EXPECT_EQ(scaleDefinition()->GetCPUImplementation(), nullptr);
    // An implementation belongs to the definition object and not to the path, so it has to be
    // declared again after each reload.
    DeclareCPUImplementation<CTestTriple>(root.get(), path);
  }
  CFunctionDefinition *reloaded = scaleDefinition();
  // The function "A" was not added again; it has found the new definition through its path.
  ASSERT_NE(ContextOf(reloaded, "A"), nullptr);
  EXPECT_NE(ContextOf(reloaded, "A")->GetEvaluation(), nullptr);
  EXPECT_EQ(Read(reloaded, "A"), 6.0f);
  // 3 * 5 = 15 shows that the new implementation follows its input and that the 6 above was no
  // leftover value.
  x->SetValue(CDeclFloat(5.0f));
  EXPECT_EQ(Read(reloaded, "A"), 15.0f);
  EXPECT_TRUE(Log().Messages().empty());
}

} // namespace
