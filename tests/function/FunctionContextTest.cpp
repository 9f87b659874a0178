// FunctionContextTest.cpp: function instances in a tree: the decision for
// CPU evaluation, the compile errors, the lazy evaluation along a chain of
// functions and its invalidation through constants.
#include "function/FunctionContext.h"
#include "function/CPUFunction.h"
#include "function/Function.h"
#include "function/FunctionCodeHLSL.h"
#include "function/FunctionDefinition.h"
#include "function/FunctionOutputData.h"
#include "function/StageSetting.h"

#include "framework/Constant.h"
#include "framework/DataSourceContext.h"
#include "framework/DefinitionParentComponent.h"
#include "framework/PlainParentComponent.h"
#include "framework/Root.h"
#include "framework/TypedBinding.h"
#include "framework/UpdateManager.h"

#include "foundation/GeometryStreamType.h"
#include "foundation/Structure.h"

#include "tests/function/FunctionTestSupport.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using functiontest::CReader;

typedef CScalarValue<4> CFloat;
typedef CConstant<CFloat> CFloatConstant;

// The names of the implementations in the order they ran.
std::vector<std::string> g_calls;

// r = 2 x
class CTwice : public CCPUFunction {
public:
  // C++ constructs the members before it runs the constructor body, so the registration is closed
  // after r and x exist.
  explicit CTwice(const std::string &name) : m_name(name) {
    EndParameterRegistration();
  }
  // Logs the run before computing, so a test can tell from g_calls how often and in which order
  // implementations ran. With x = 1.5 the result is 3.
  void Evaluate() override {
    g_calls.push_back(m_name);
    r = CFloat(2.0f * x->Get());
  }

  // The output is declared before the input, as in the definitions "out float r, float x". The
  // definition "Swapped" reverses that order and is expected to be reported as a mismatch.
  P<CFloat> r;
  P<CFloat const> x;

private:
  // One class serves several definitions, so the name given at creation is what tells their
  // entries in g_calls apart.
  std::string m_name;
};

// v = (1, 2, 3, 4)
class CFour : public CCPUFunction {
public:
  CFour() { EndParameterRegistration(); }
  // Writes values that differ from zero in all four components, which lets a test distinguish an
  // evaluated output from a freshly created one.
  void Evaluate() override {
    g_calls.push_back("Four");
    v = CVectorValue<4, 4>{1, 2, 3, 4};
  }
  P<CVectorValue<4, 4>> v;
};

using functiontest::AddExpected;

// A data source of a geometry-stream type with a value.
class CStreamSource : public CDataSource {
public:
  explicit CStreamSource(const std::string &name) : CDataSource(name) {}
  // The reported type is a stream over a one-member structure and has nothing to do with the float
  // in m_value. Binding this source to a float input therefore exercises the check of the type.
  std::unique_ptr<CType> CreateValueType() const override {
    return std::make_unique<CGeometryStreamType>(
        CStructure("SVertex", "float4 Position;", nullptr).Clone(), 0);
  }
  // Returns a value that is not null, so a missing value cannot be the reason why a binding to
  // this source fails.
  const CValue *GetValue() const override { return &m_value; }

private:
  CFloat m_value;
};

// Reads the capture file from its start on each call, so the text holds everything that has
// reached the file so far.
std::string LoggedText(const testsupport::LogCapture &capture) {
  std::ifstream file(capture.FilePath());
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// "/Definition/Function/Lib" with the definitions, "/World" with the
// constant X = 1.5 and whatever a test adds.
class FunctionContextTest : public testsupport::LogCaptureTest {
protected:
  // Builds the common tree inside one update scope, which ends when the method returns. The tests
  // open scopes of their own for what they add and look at contexts after those have closed.
  void SetUp() override {
    LogCaptureTest::SetUp();
    // The list is global and outlives a test, so entries of an earlier one would otherwise show up
    // in the next.
    g_calls.clear();
    root = std::make_unique<CRoot>("Root");
    CUpdateScope scope;
    auto *definitions = AddExpected(
        *root, std::make_unique<CDefinitionParentComponent>("Definition"));
    auto *functions = AddExpected(
        *definitions, std::make_unique<CPlainParentComponent>("Function"));
    library = AddExpected(*functions, MakeLibrary());
    world =
        AddExpected(*root, std::make_unique<CPlainParentComponent>("World"));
    x = AddExpected(*world,
                    std::make_unique<CFloatConstant>("X", CFloat(1.5f)));
  }
  // The tree goes first, while the log capture of the base class is still in place. Afterwards
  // library, world and x must not be used, as they point into that tree.
  void TearDown() override {
    root.reset();
    LogCaptureTest::TearDown();
  }

  // Makes a new, complete library on each call and touches no fixture state, so a test can build a
  // second one to take the place of the first.
  static std::unique_ptr<CPlainParentComponent> MakeLibrary() {
    auto library = std::make_unique<CPlainParentComponent>("Lib");
    AddExpected(*library, functiontest::MakeDefinition(
                              "Twice", "out float r, float x",
                              CCPUFunction::Create<CTwice>("Twice")));
    AddExpected(*library, functiontest::MakeDefinition(
                              "Twice2", "out float r, float x",
                              CCPUFunction::Create<CTwice>("Twice2")));
    // The null implementation gives a valid definition that cannot be evaluated on the CPU.
    AddExpected(*library, functiontest::MakeDefinition(
                              "NoCPU", "out float r, float x", nullptr));
    // The default makes the input optional, so a function of this definition can be compiled with
    // x unbound.
    AddExpected(*library, functiontest::MakeDefinition(
                              "Default", "out float r, float x = 1.0f",
                              CCPUFunction::Create<CTwice>("Default")));
    // Its output child gone, nothing is bound at its optional output.
    delete FindChild(
        AddExpected(*library, functiontest::MakeDefinition(
                                  "OptionalOut", "out float r = 0.0f, float x",
                                  CCPUFunction::Create<CTwice>("OptionalOut"))),
        "r");
    AddExpected(*library,
                functiontest::MakeDefinition("Four", "out float4 v",
                                             CCPUFunction::Create<CFour>()));
    // Text and class disagree here on purpose: the text puts the input first, while CTwice
    // declares its output first.
    AddExpected(*library, functiontest::MakeDefinition(
                              "Swapped", "float x, out float r",
                              CCPUFunction::Create<CTwice>("Swapped")));
    // The stream parameter has no inout modifier, which is what the error expected in
    // CompileErrors complains about.
    AddExpected(*library, functiontest::MakeDefinition(
                              "Stream", "out float r, TriangleStream<SLight> s",
                              nullptr));
    return library;
  }

  // A function of the definition Lib/<definition> under /World, its input x
  // bound to `source` (a path from the function, or none).
  CFunction *AddFunction(const std::string &name, const std::string &definition,
                         const std::string &source,
                         const std::string &output = "r") {
    // The reader refers to the output by path and is added before the function that provides it.
    // With an empty output name the path ends at the function itself, for definitions that have no
    // output child.
    AddExpected(*world,
                std::make_unique<CReader>(
                    "Read" + name,
                    "Parent/" + name + (output.empty() ? "" : "/" + output)));
    auto function = std::make_unique<CFunction>(
        CComponentPath("/Definition/Function/Lib/" + definition), name);
    // An empty source leaves x unbound instead of adding a reference with an empty path.
    if (!source.empty())
      function->AddReferenceString("x", source);
    return AddExpected(*world, std::move(function));
  }

  // The context of the definition at /World/<name>.
  CFunctionContext *ContextOf(const std::string &name) {
    // The contexts hang on the definitions in the library, not on the function component under
    // /World. The search therefore goes through the contexts of the library's children and picks
    // the one whose path is that of the instance.
    const std::string path = "/World/" + name;
    for (const SChildEntry &entry : library->GetChildren())
      for (CContext *context : entry.Child->GetContexts())
        if (context->GetPathString() == path)
          return dynamic_cast<CFunctionContext *>(context);
    return nullptr;
  }

  // The context of the output of the function at /World/<name>.
  CFunctionOutputContext *OutputOf(const std::string &name,
                                   const std::string &output = "r") {
    // Like ContextOf, but one level deeper: the output contexts belong to the output child of a
    // definition. Definitions without a child of that name are skipped, and the cast relies on the
    // library holding nothing but parent components.
    const std::string path = "/World/" + name + "/" + output;
    for (const SChildEntry &entry : library->GetChildren())
      if (CComponent *child =
              FindChild(static_cast<CParentComponent *>(entry.Child), output))
        for (CContext *context : child->GetContexts())
          if (context->GetPathString() == path)
            return dynamic_cast<CFunctionOutputContext *>(context);
    return nullptr;
  }

  // Asking the output for its value is what starts a pending evaluation. The result is -1 when the
  // output is missing or has no float value, so the tests expect results other than -1.
  float Read(const std::string &name) {
    CFunctionOutputContext *output = OutputOf(name);
    const auto *value =
        output ? dynamic_cast<const CFloat *>(output->GetValue()) : nullptr;
    return value ? value->Get() : -1.0f;
  }

  std::unique_ptr<CRoot> root;
  // The raw pointers are borrowed from the tree under root. ContextOf and OutputOf search whatever
  // library points to, so it has to be set anew when the library is replaced.
  CPlainParentComponent *library = nullptr;
  CPlainParentComponent *world = nullptr;
  CFloatConstant *x = nullptr;
};

// A function gets an evaluation record if it can run on the CPU. The table varies one condition at
// a time: stage, implementation, bound input, value and class of the input, bound output.
TEST_F(FunctionContextTest, CPUDecision) {
  struct SCase {
    const char *Name;
    const char *Definition;
    const char *Source;
    const char *Stage; // null: no stage setting; "load": a loaded one
    // Whether an evaluation record is expected. False does not mean that compiling fails.
    bool Record;
    const char *Output = "r";
  };
  // "NoValue" reads the output of the row "Fragment", which has no record and hence no value, so
  // the lack of a value passes on to the next function. "WrongClass" binds X3, a vector constant,
  // where the implementation wants a CFloat. "Batch" keeps its record while "Fragment" loses it,
  // although the two differ in nothing but the stage.
  const SCase cases[] = {
      {"NoStage", "Twice", "Parent/X", nullptr, true},
      {"Batch", "Twice", "Parent/X", "Batch", true},
      {"Loaded", "Twice", "Parent/X", "load", true},
      {"Fragment", "Twice", "Parent/X", "Fragment", false},
      {"WithoutCPU", "NoCPU", "Parent/X", nullptr, false},
      {"UnboundDefault", "Default", "", nullptr, false},
      {"NoValue", "Twice", "Parent/Fragment/r", nullptr, false},
      {"WrongClass", "Twice", "Parent/X3", nullptr, false},
      {"UnboundOptionalOutput", "OptionalOut", "Parent/X", nullptr, false, ""},
      {"NoInputs", "Four", "", nullptr, true, "v"},
  };
  {
    CUpdateScope scope;
    // This constant has to stand under /World because the row "WrongClass" names it as
    // "Parent/X3".
    AddExpected(*world, std::make_unique<CConstant<CVectorValue<3, 4>>>("X3"));
    for (const SCase &test : cases) {
      CFunction *function =
          AddFunction(test.Name, test.Definition, test.Source, test.Output);
      if (!test.Stage)
        continue;
      if (std::string(test.Stage) != "load") {
        AddStageSetting(*function, test.Stage);
        continue;
      }
      // Made by the load constructor, the archive's stage read over it.
      CStageSetting setting("Batch", "StageSetting");
      // The clone is added in place of the local setting, which lives on the stack and ends with
      // this iteration.
      function->AddChild(std::unique_ptr<CComponent>(CloneComponent(&setting)));
    }
  }
  for (const SCase &test : cases) {
    CFunctionContext *context = ContextOf(test.Name);
    ASSERT_NE(context, nullptr) << test.Name;
    // All rows must compile, including those without a record: not being able to run on the CPU is
    // a decision, not an error.
    EXPECT_EQ(context->GetState() >= ORVCS_COMPILED, true) << test.Name;
    EXPECT_EQ(context->GetEvaluation() != nullptr, test.Record) << test.Name;
    // The row with the empty output name has no output child, so there is no output context to ask
    // for a value.
    if (!test.Record && *test.Output) {
      ASSERT_NE(OutputOf(test.Name), nullptr) << test.Name;
      EXPECT_EQ(OutputOf(test.Name)->GetValue(), nullptr) << test.Name;
    }
  }
  CFunctionOutputContext *four = OutputOf("NoInputs", "v");
  ASSERT_NE(four, nullptr);
  // GetOutputValue gives the value object without running the function. It still holds zeros,
  // whereas an evaluation by CFour would have left 1, 2, 3, 4.
  const auto *created =
      dynamic_cast<const CVectorValue<4, 4> *>(four->GetOutputValue());
  ASSERT_NE(created, nullptr);
  for (std::uint32_t i = 0; i < 4; ++i)
    EXPECT_EQ((*created)[i], 0.0f);
  EXPECT_EQ(ContextOf("Batch")->GetEarliestStage(), "Batch");
  EXPECT_EQ(ContextOf("NoStage")->GetEarliestStage(), "");
  // The record is usable and not merely present: 2 * 1.5 = 3.
  EXPECT_EQ(Read("Batch"), 3.0f);
}

// Three ways to fail, each with its own message: an invalid definition, an unsuitable data source,
// and an implementation that does not match the definition.
TEST_F(FunctionContextTest, CompileErrors) {
  {
    CUpdateScope scope;
    // Both inputs are bound, so the failure comes from the definition and not from an open
    // parameter.
    AddFunction("Stream", "Stream", "Parent/X")
        ->AddReferenceString("s", "Parent/X");
    AddExpected(*world, std::make_unique<CStreamSource>("S"));
    AddFunction("Fed", "Twice", "Parent/S");
    AddFunction("Swapped", "Swapped", "Parent/X");
  }
  // Read after the scope has closed, when the contexts have been through their compile attempt.
  const std::string log = LoggedText(Log());
  EXPECT_NE(
      log.find("Failed to compile the function context at path /World/Stream."
               "\nReason: The function definition is invalid. It has a "
               "parameter named s with a non-copyable type which is not an "
               "input-output-parameter. This is not allowed."),
      std::string::npos)
      << log;
  EXPECT_NE(log.find("Failed to compile the function at path /World/Fed.\n"
                     "Reason: The data source at path /World/S is bound "
                     "at the parameter x but its type is not copyable and "
                     "implicit copying would be required since the parameter "
                     "is a pure input parameter."),
            std::string::npos)
      << log;
  // The mismatch names the context and the parameter.
  EXPECT_NE(log.find("The CPU implementation of the function context at path "
                     "/World/Swapped does not match its definition: "),
            std::string::npos)
      << log;
  // A mismatching implementation keeps "Swapped" below the compiled state, unlike a missing one,
  // which CPUDecision accepts. The contexts themselves exist in all three cases.
  for (const char *name : {"Stream", "Fed", "Swapped"}) {
    ASSERT_NE(ContextOf(name), nullptr) << name;
    EXPECT_LT(ContextOf(name)->GetState(), ORVCS_COMPILED) << name;
  }
}

// Evaluation happens on demand and its result is kept until an input changes. With X = 1.5, A
// gives 3 and B gives 6.
TEST_F(FunctionContextTest, LazyChain) {
  {
    CUpdateScope scope;
    AddFunction("A", "Twice", "Parent/X");
    AddFunction("B", "Twice2", "Parent/A/r");
  }
  ASSERT_NE(ContextOf("A"), nullptr);
  SFunctionEvaluation *a = ContextOf("A")->GetEvaluation();
  SFunctionEvaluation *b = ContextOf("B")->GetEvaluation();
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  // The link is kept at both ends but not in the same form: A's record lists the record of B,
  // while B's record lists the context of A.
  EXPECT_EQ(a->DependentSet.count(b), 1u);
  EXPECT_EQ(b->UpstreamSet.count(ContextOf("A")), 1u);
  // B's compile read A's output, which evaluated A.
  EXPECT_TRUE(a->Evaluated);
  EXPECT_FALSE(b->Evaluated);
  // A has already run during the compile; clearing the list leaves just the runs caused by the
  // reads below.
  g_calls.clear();
  EXPECT_EQ(Read("B"), 6.0f);
  // A's stored result is reused, so B is the one implementation that runs.
  EXPECT_EQ(g_calls, (std::vector<std::string>{"Twice2"}));
  EXPECT_EQ(Read("B"), 6.0f);
  // The second read is answered from the stored result and adds no run.
  EXPECT_EQ(g_calls.size(), 1u);

  // A new value: both out of date, A runs first; nothing recompiles.
  x->SetValue(CFloat(3.0f));
  // The change reaches both records at once, but nothing is computed before the next read.
  EXPECT_FALSE(a->Evaluated);
  EXPECT_FALSE(b->Evaluated);
  g_calls.clear();
  // X = 3 makes A 6 and B 12.
  EXPECT_EQ(Read("B"), 12.0f);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"Twice", "Twice2"}));
  // The same record as before shows that the new value caused an evaluation and no new compile.
  EXPECT_EQ(ContextOf("B")->GetEvaluation(), b);

  // B gone: A no longer lists it, and a change reaches only A.
  delete FindChild(world, "B");
  // The record of A stays valid after B is deleted. An entry for B left in this set would point to
  // a record that is gone.
  EXPECT_TRUE(a->DependentSet.empty());
  x->SetValue(CFloat(4.0f));
  EXPECT_EQ(Read("A"), 8.0f);
}

// Replaces the library of the producer A while the consumer B lives on. B must pick up the new A
// and go on receiving changes of X.
TEST_F(FunctionContextTest, ReloadOfProducingLibrary) {
  auto *functions = static_cast<CParentComponent *>(library->GetParent());
  {
    CUpdateScope scope;
    // The definition of B gets a library of its own, so replacing "Lib" does not remove it.
    auto consumers = std::make_unique<CPlainParentComponent>("Lib2");
    AddExpected(*consumers, functiontest::MakeDefinition(
                                "Twice2", "out float r, float x",
                                CCPUFunction::Create<CTwice>("Consumer")));
    AddExpected(*functions, std::move(consumers));
    AddFunction("A", "Twice", "Parent/X");
    // Built by hand because AddFunction takes its definitions from Lib.
    AddExpected(*world,
                std::make_unique<CFunction>(
                    CComponentPath("/Definition/Function/Lib2/Twice2"), "B"))
        ->AddReferenceString("x", "Parent/A/r");
    AddExpected(*world, std::make_unique<CReader>("ReadB", "Parent/B/r"));
  }
  auto *consumer =
      static_cast<CParentComponent *>(FindChild(functions, "Lib2"));
  // Looks the context up anew on each call rather than keeping a pointer across the replacement.
  // OutputOf is no help here, since it searches the library of A.
  auto outputOfB = [&]() -> const CValue * {
    auto *twice =
        static_cast<CParentComponent *>(FindChild(consumer, "Twice2"));
    for (CContext *context : FindChild(twice, "r")->GetContexts())
      if (context->GetPathString() == "/World/B/r")
        return static_cast<CFunctionOutputContext *>(context)->GetValue();
    return nullptr;
  };
  ASSERT_NE(outputOfB(), nullptr);
  EXPECT_EQ(static_cast<const CFloat *>(outputOfB())->Get(), 6.0f);

  // The library of A is replaced while B stays compiled elsewhere.
  {
    CUpdateScope scope;
    // The new library has the same name, so the path stored in A leads to the new definition. The
    // fixture pointer is updated with it because the old library is gone.
    library = AddExpected(*functions, MakeLibrary());
  }
  x->SetValue(CFloat(2.0f));
  const auto *value = dynamic_cast<const CFloat *>(outputOfB());
  ASSERT_NE(value, nullptr);
  // 2 * 2 * 2 = 8: the value has come through the newly made context of A. The old result would be
  // 6.
  EXPECT_EQ(value->Get(), 8.0f);
  x->SetValue(CFloat(0.5f));
  // A second change, 0.5 to 2, shows that the link to the new producer lasts beyond the first
  // read.
  EXPECT_EQ(static_cast<const CFloat *>(outputOfB())->Get(), 2.0f);
}

// The whole path from constant to final output, with a negative value as the second input: -1
// gives -2 in First and -4 in Second.
TEST_F(FunctionContextTest, EndToEnd) {
  {
    CUpdateScope scope;
    AddFunction("First", "Twice", "Parent/X");
    AddFunction("Second", "Twice2", "Parent/First/r");
  }
  EXPECT_EQ(Read("Second"), 6.0f);
  SFunctionEvaluation *record = ContextOf("Second")->GetEvaluation();
  x->SetValue(CFloat(-1.0f));
  EXPECT_EQ(Read("Second"), -4.0f);
  // The record must survive the change of the constant; another pointer would mean a new compile.
  EXPECT_EQ(ContextOf("Second")->GetEvaluation(), record);
}

} // namespace
