// FunctionDefinitionTest.cpp: parameters, bindings and output children of
// function definitions, their implementations per language, copies, the
// generated sum integrators and the naming of function instances.
#include "function/FunctionDefinition.h"
#include "function/Function.h"
#include "function/FunctionCodeHLSL.h"
#include "function/FunctionOutputData.h"
#include "function/GeometryImplementation.h"
#include "function/StageSetting.h"
#include "function/SumIntegratorDefinition.h"

#include "framework/ContextBinding.h"
#include "framework/Reference.h"

#include "foundation/Structure.h"

#include "tests/function/FunctionTestSupport.h"
#include "tests/support/ComponentArchives.h"

#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>
#include <vector>

namespace {

// Wraps the parsed code in the owning pointer to the base class that the definitions take. Text
// that does not parse still gives an object, but an invalid one.
std::unique_ptr<CFunctionImplementation> HLSL(const std::string &name,
                                              const std::string &returnType,
                                              const std::string &parameters) {
  return std::make_unique<CFunctionCodeHLSL>(
      functiontest::MakeHLSL(name, returnType, parameters));
}

// The names come in the order of the child list. The expected lists below are sorted by character
// code, so "Return" stands before "b" although b is declared first.
std::vector<std::string> ChildNames(const CParentComponent &parent) {
  std::vector<std::string> names;
  for (const SChildEntry &entry : parent.GetChildren())
    names.push_back(entry.Name);
  return names;
}

// "name class optional required-state" of each binding, by index.
std::vector<std::string> Bindings(const CComponent &component) {
  std::vector<std::string> lines;
  const CBindingTable &table = component.GetBindingTable();
  for (std::uint32_t i = 0; i < table.GetBindingCount(); ++i) {
    const CContextBinding *binding = table.GetBinding(i);
    // Checks in passing that a binding's own index equals its place in the table.
    EXPECT_EQ(binding->GetIndex(), i);
    lines.push_back(binding->GetName() + " " + binding->DescribeType() + " " +
                    GetContextStateName(binding->GetRequiredState()));
  }
  return lines;
}

TEST(FunctionDefinition, InoutParameterAndReturnValue) {
  // The empty second argument leaves the naming to the implementation, so the definition is called
  // "f".
  CFunctionDefinition definition(
      HLSL("f", "float4", "float3 a, inout float b, float c = 1.0f"), "", "");
  EXPECT_EQ(definition.GetName(), "f");
  std::vector<std::string> names;
  for (const SFunctionParameter &parameter : definition.GetParameters())
    names.push_back(parameter.Name);
  EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "c", "Return"}));
  // The indices point into the parameter list. The inout parameter b, index 1, appears among the
  // inputs and the outputs alike.
  EXPECT_EQ(definition.GetInputIndices(),
            (std::vector<std::uint32_t>{0, 1, 2}));
  EXPECT_EQ(definition.GetOutputIndices(), (std::vector<std::uint32_t>{1, 3}));
  // The stage setting comes first, then the inputs, then the outputs. An inout parameter takes two
  // bindings, and the input side is called "_in_b" so that the two names differ. The default value
  // of c makes its binding optional. Inputs ask for a compiled source, outputs for a resolved
  // context.
  EXPECT_EQ(
      Bindings(definition),
      (std::vector<std::string>{
          "StageSetting class CStageSettingContext (optional) ORVCS_DEFINED",
          "a class CDataSourceContext ORVCS_COMPILED",
          "_in_b class CDataSourceContext ORVCS_COMPILED",
          "c class CDataSourceContext (optional) ORVCS_COMPILED",
          "b class CFunctionOutputContext ORVCS_RESOLVED",
          "Return class CFunctionOutputContext ORVCS_RESOLVED"}));
  // Outputs get a child of their own, inputs do not; the inout b counts as an output here.
  EXPECT_EQ(ChildNames(definition),
            (std::vector<std::string>{"Base0", "Return", "b"}));
  EXPECT_NE(dynamic_cast<CFunctionOutputData *>(FindChild(&definition, "b")),
            nullptr);
  auto *base = dynamic_cast<CReference *>(FindChild(&definition, "Base0"));
  ASSERT_NE(base, nullptr);
  EXPECT_EQ(base->GetPath().ToString(), "Parent/Parent");

  EXPECT_EQ(definition.GetInputName(1), "_in_b");
  EXPECT_EQ(definition.GetInputName(0), "a");
  // The argument counts within the outputs and not within all parameters: "Return" is output 1 but
  // parameter 3.
  EXPECT_EQ(definition.GetOutputName(1), "Return");
  // Starts at a value that no parameter has, so the 3 below must have been written by the search.
  std::uint32_t index = 9;
  EXPECT_TRUE(definition.FindParameterIndex("Return", index));
  EXPECT_EQ(index, 3u);
  EXPECT_FALSE(definition.FindParameterIndex("d", index));
  EXPECT_TRUE(definition.FindOutputIndex("b", index));
  // Parameter index 1, but the first of the outputs.
  EXPECT_EQ(index, 0u);
  // The name a belongs to a parameter, yet the search covers outputs alone.
  EXPECT_FALSE(definition.FindOutputIndex("a", index));
}

TEST(FunctionDefinition, MissingOrInvalidImplementation) {
  // Without an implementation there is no source for a name or parameters; what remains is the
  // binding of the stage setting.
  CFunctionDefinition none(nullptr, "", "");
  EXPECT_EQ(none.GetName(), "");
  EXPECT_FALSE(none.IsValid());
  EXPECT_EQ(Bindings(none).size(), 1u);

  // The parameter text does not parse: the given name stays.
  CFunctionDefinition invalid(HLSL("g", "void", "float3 a b"), "Named",
                              "Vertex");
  EXPECT_EQ(invalid.GetName(), "Named");
  EXPECT_TRUE(invalid.GetParameters().empty());
  EXPECT_EQ(Bindings(invalid).size(), 1u);
  // Code that failed to parse is not stored, so the definition ends up with no implementation at
  // all.
  EXPECT_TRUE(invalid.GetImplementations().empty());
  // The stage given to the constructor becomes a child component, whether or not the
  // implementation is usable.
  auto *setting =
      dynamic_cast<CStageSetting *>(FindChild(&invalid, "StageSetting"));
  ASSERT_NE(setting, nullptr);
  EXPECT_EQ(setting->GetEarliestStage(), "Vertex");
}

TEST(FunctionDefinition, ImplementationsPerLanguage) {
  CFunctionDefinition definition(HLSL("f", "void", "out float x, float y"), "",
                                 "");
  // There is one place per language. The newcomer is refused and the first implementation stays,
  // as the size below shows.
  EXPECT_FALSE(definition.AddImplementation(HLSL("f", "void", "out float z")));
  EXPECT_EQ(definition.GetImplementations().size(), 1u);
  // The language must match exactly: a shorter, longer or lower-case form finds nothing.
  // "FixedFunction" is also absent at this point, as it is added further down.
  for (const char *language : {"FixedFunction", "HLS", "HLSL2", "hlsl", ""})
    EXPECT_EQ(definition.CloneImplementation(language), nullptr) << language;
  std::unique_ptr<CFunctionImplementation> copy =
      definition.CloneImplementation("HLSL");
  ASSERT_NE(copy, nullptr);
  // The caller gets an object of its own; the definition keeps the stored one.
  EXPECT_NE(copy.get(), definition.GetImplementations().at("HLSL").get());
  EXPECT_EQ(copy->GetParameterCount(), 2u);

  // With "FixedFunction" present, it gives the parameters.
  CStructure vertex("SVertex", "float4 Position; float3 Normal;", nullptr);
  ASSERT_TRUE(definition.AddImplementation(
      std::make_unique<CPreGeometryImplementation>("f", vertex)));
  // After this rebuild the list no longer holds x and y of the HLSL code but the vertex list and
  // the two members of the structure.
  definition.RebuildParameterBindings(false);
  ASSERT_NE(definition.CloneImplementation("FixedFunction"), nullptr);
  std::vector<std::string> names;
  for (const SFunctionParameter &parameter : definition.GetParameters())
    names.push_back(parameter.Name);
  EXPECT_EQ(names, (std::vector<std::string>{MakeOutVertexListName(),
                                             "Position", "Normal"}));
  // The outputs made by the constructor stay; none is added.
  EXPECT_EQ(ChildNames(definition), (std::vector<std::string>{"Base0", "x"}));
}

// The stored implementation item of the XML form again after itself, as a
// second implementation "g" of the same language: its tracked objects take
// the next object numbers, and its classes are written as known.
std::string WithSecondImplementation(const std::string &xml) {
  // The search starts at the implementation list, so items that occur earlier in the text are not
  // taken by mistake. The close pattern contains the indentation of the list's own items, which
  // keeps an item nested more deeply from ending the search too soon.
  const std::string open = "<item class_id=";
  const std::size_t list = xml.find("<vpImplementation");
  const std::size_t begin = xml.find(open, list);
  const std::string close = "\n\t\t</item>\n";
  const std::size_t end = xml.find(close, begin);
  // An empty result makes the test's search for the second name fail, where it is reported
  // together with the text.
  if (list == std::string::npos || begin == std::string::npos ||
      end == std::string::npos)
    return {};
  std::string item = xml.substr(begin, end + close.size() - begin);
  // Every object of the item is new, numbered from the item's own.
  const std::regex number("object_id=\"_([0-9]+)\"");
  std::vector<int> numbers;
  for (std::sregex_iterator at(item.begin(), item.end(), number), last;
       at != last; ++at)
    numbers.push_back(std::stoi((*at)[1]));
  // The shift is the count of numbers in the item and relies on their being consecutive: _3 and _4
  // give a shift of 2 and become _5 and _6 in the copy.
  const int shift = static_cast<int>(numbers.size());
  std::string copy;
  std::size_t from = 0;
  for (std::sregex_iterator at(item.begin(), item.end(), number), last;
       at != last; ++at) {
    // Takes over the text between two matches unchanged and writes the raised number in place of
    // the old one.
    copy += item.substr(from, at->position() - from) + "object_id=\"_" +
            std::to_string(std::stoi((*at)[1]) + shift) + "\"";
    from = at->position() + at->length();
  }
  // The part behind the last match is not covered by the loop; without it the copy would lack its
  // end.
  copy += item.substr(from);
  // Known classes: a tracked object names its class by reference, other
  // data carries no class attributes.
  copy = std::regex_replace(
      copy,
      std::regex("class_id=\"([0-9]+)\" tracking_level=\"[0-9]+\" "
                 "version=\"[0-9]+\" object_id="),
      "class_id_reference=\"$1\" object_id=");
  // Has to run after the replacement above. This pattern also fits the class attributes of tracked
  // objects and would strip them before they could be turned into references.
  copy = std::regex_replace(
      copy,
      std::regex(" class_id=\"[0-9]+\" tracking_level=\"[0-9]+\" "
                 "version=\"[0-9]+\""),
      "");
  // The other name makes it possible to tell which of the two implementations was kept after
  // loading.
  copy =
      std::regex_replace(copy, std::regex("<Name>f</Name>"), "<Name>g</Name>");
  std::string result = xml;
  // The copied text starts at the tag and not at its indentation, so the two tabs are added here.
  // Its line break at the end came along with the close pattern.
  result.insert(end + close.size(), "\t\t" + copy);
  const std::string one = "<count>1</count>";
  // The stored count must agree with the number of items that follow it. The position of the list
  // is still right, because the insertion happened behind it.
  result.replace(result.find(one, list), one.size(), "<count>2</count>");
  return result;
}

// A stored definition whose list holds a second implementation of the same
// language loads with the first one; the second is freed.
TEST(FunctionDefinition, ASecondStoredImplementationOfALanguageIsDropped) {
  CFunctionDefinition definition(HLSL("f", "void", "out float x, float y"), "F",
                                 "");
  const std::string xml =
      WithSecondImplementation(testsupport::WriteXml(&definition));
  // Makes sure that the altered text really holds the second implementation; otherwise the checks
  // below would pass without testing anything.
  ASSERT_NE(xml.find("<Name>g</Name>"), std::string::npos) << xml;
  std::unique_ptr<CComponent> read = testsupport::ReadXml(xml);
  const auto *loaded = dynamic_cast<const CFunctionDefinition *>(read.get());
  ASSERT_NE(loaded, nullptr) << xml;
  ASSERT_EQ(loaded->GetImplementations().size(), 1u);
  // "f" and not "g": the order in the stored list decides, as it does in AddImplementation.
  EXPECT_EQ(loaded->GetImplementations().at("HLSL")->GetName(), "f");
  std::vector<std::string> names;
  for (const SFunctionParameter &parameter : loaded->GetParameters())
    names.push_back(parameter.Name);
  EXPECT_EQ(names, (std::vector<std::string>{"x", "y"}));
}

TEST(FunctionDefinition, CopyKeepsBindingsAndOutputs) {
  // An inout parameter, a return value and a stage setting together cover the different kinds of
  // bindings and children that a copy has to bring back.
  CFunctionDefinition definition(HLSL("f", "float4", "float3 a, inout float b"),
                                 "", "Batch");
  std::unique_ptr<CComponent> copy(CloneComponent(&definition));
  auto *copied = dynamic_cast<CFunctionDefinition *>(copy.get());
  ASSERT_NE(copied, nullptr);
  EXPECT_EQ(copied->GetName(), "f");
  EXPECT_EQ(Bindings(*copied), Bindings(definition));
  EXPECT_EQ(ChildNames(*copied), ChildNames(definition));
  EXPECT_EQ(copied->GetImplementations().size(), 1u);

  CSumIntegratorDefinition sum(2, "Sum");
  std::unique_ptr<CComponent> sumCopy(CloneComponent(&sum));
  // The copy is made through the base component, so the cast checks that the derived class is not
  // lost.
  ASSERT_NE(dynamic_cast<CSumIntegratorDefinition *>(sumCopy.get()), nullptr);
  EXPECT_EQ(Bindings(*sumCopy), Bindings(sum));

  // The name is not given but taken from the last element of the path. The copy must have the name
  // as well as the path.
  CFunction function(CComponentPath("/Definition/Function/Lighting/Sum"), "");
  std::unique_ptr<CComponent> functionCopy(CloneComponent(&function));
  auto *copiedFunction = dynamic_cast<CFunction *>(functionCopy.get());
  ASSERT_NE(copiedFunction, nullptr);
  EXPECT_EQ(copiedFunction->GetName(), "Sum");
  EXPECT_EQ(copiedFunction->GetPath().ToString(),
            "/Definition/Function/Lighting/Sum");
}

TEST(SumIntegrator, GeneratedCode) {
  // With no summands there is nothing to join, so the code assigns a zero vector instead of
  // leaving the output without a value.
  EXPECT_EQ(GenerateSumIntegratorCode(0)->GetDefinition(),
            "void SumIntegrator0(out float3 OutgoingRadiance){\n"
            "\tOutgoingRadiance=float3(0.0f,0.0f,0.0f);\n}\n");
  // The inputs are numbered from 0 and joined with "+", so a count of 2 gives Radiance0 and
  // Radiance1.
  EXPECT_EQ(GenerateSumIntegratorCode(2)->GetDefinition(),
            "void SumIntegrator2(out float3 OutgoingRadiance,float3 "
            "Radiance0,float3 Radiance1){\n\tOutgoingRadiance=Radiance0+"
            "Radiance1;\n}\n");
  // The number is appended in plain decimal form.
  EXPECT_EQ(FormatRadianceName(12), "Radiance12");

  CSumIntegratorDefinition sum(2, "");
  // An empty name falls back to that of the generated function, which contains the number of
  // inputs.
  EXPECT_EQ(sum.GetName(), "SumIntegrator2");
  EXPECT_EQ(sum.GetOutputName(0), "OutgoingRadiance");
  EXPECT_EQ(sum.GetInputName(0), "Radiance0");
  EXPECT_EQ(sum.GetInputName(1), "Radiance1");
  // The radiance inputs show up as bindings but not as children; the single output is the one that
  // gets a child.
  EXPECT_EQ(ChildNames(sum),
            (std::vector<std::string>{"Base0", "OutgoingRadiance"}));
}

TEST(Function, Naming) {
  // Without a name of its own, a function is called after the last element of its definition path.
  EXPECT_EQ(
      CFunction(CComponentPath("/Definition/Function/Lighting/IdealIntegrator"),
                "")
          .GetName(),
      "IdealIntegrator");
  // An empty path has no last element, so the name stays empty. The default constructor differs
  // from this: it names the function "Function".
  EXPECT_EQ(CFunction(CComponentPath(), "").GetName(), "");
  EXPECT_EQ(CFunction(CComponentPath("A/B"), "Own").GetName(), "Own");
  EXPECT_EQ(CFunction().GetName(), "Function");
  // The root path has no elements, which must give an empty name and not the slash.
  EXPECT_EQ(GetLastPathElement(CComponentPath("/")), "");
}

TEST(Function, AddStageSettingReplaces) {
  CFunction function(CComponentPath("A"), "");
  ASSERT_TRUE(AddStageSetting(function, "Vertex"));
  // The second call finds a setting in place and is expected to succeed all the same.
  ASSERT_TRUE(AddStageSetting(function, "Fragment"));
  auto *setting =
      dynamic_cast<CStageSetting *>(FindChild(&function, "StageSetting"));
  ASSERT_NE(setting, nullptr);
  EXPECT_EQ(setting->GetEarliestStage(), "Fragment");
  // A single child proves that the old setting was removed and does not remain beside the new one.
  EXPECT_EQ(function.GetChildren().size(), 1u);
}

} // namespace
