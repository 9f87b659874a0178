// ShaderStageDescriptionTest.cpp: the order of stage descriptions and of
// their parts, the types of a stage, and the identifier and setup value
// tables.
#include "shader/ShaderStageDescription.h"

#include "shader/IdentifierTable.h"
#include "shader/ParameterDeclarationHLSL.h"
#include "shader/SetupValueTable.h"

#include "function/FunctionCodeHLSL.h"

#include "framework/Constant.h"
#include "framework/DataSourceContext.h"
#include "framework/Root.h"

#include "foundation/ScalarType.h"
#include "foundation/VectorType.h"

#include "tests/shader/fakes/PipelineDoubles.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using shaderdoubles::ContextOf;

std::unique_ptr<CType> Float(std::uint32_t n) {
  // One component gives a scalar type, named "float", and not a vector of length one. The type
  // collection test relies on the names "float", "float2" and "float4".
  if (n == 1)
    return std::make_unique<CScalarType>(ORVSST_FLOAT);
  return std::make_unique<CVectorType>(n, ORVSST_FLOAT);
}

std::unique_ptr<CParameterDeclaration> Declaration(const std::string &suffix) {
  // Only the suffix varies, so two declarations made here differ in nothing else, and ":COLOR0"
  // against ":COLOR1" tests the text alone.
  return std::make_unique<CParameterDeclarationHLSL>("in ", suffix,
                                                     "ParameterList");
}

// A fragment stage: an input, an output, a register, one call and an
// include.
std::unique_ptr<SShaderStageDescription> MakeStage() {
  // Each call builds new objects throughout. Two stages made here share no pointers, so they can
  // only compare equal by their contents.
  auto stage = std::make_unique<SShaderStageDescription>();
  stage->Name = "Fragment";
  // Position is the identifier's number: 0 is "Color", 1 "Temporary" and 2 "Interpolator0". The
  // descriptions, the component map and the call arguments below refer to variables by these
  // numbers.
  stage->vIdentifier.emplace_back("Color", 0, Float(4));
  stage->vIdentifier.emplace_back("Temporary", 1, Float(1));
  stage->vIdentifier.emplace_back("Interpolator0", 0, Float(4));
  stage->vpParameterDescription.push_back(
      std::make_unique<CShaderInputDescription>(Declaration(":COLOR0"), 0, 0));
  stage->vpParameterDescription.push_back(
      std::make_unique<CShaderOutputDescription>(Declaration(":SV_TARGET"), 0,
                                                 0, 1));
  std::vector<SInterpolatorComponentMap> map(1);
  map[0].Identifier = 1;
  map[0].vComponent = {{0, 0}, {1, 1}};
  stage->vpParameterDescription.push_back(
      std::make_unique<CInterpolatorDescription>(
          false, Declaration(":TEXCOORD0"), 2, 0, std::move(map)));
  stage->vpFunctionImplementation.push_back(std::make_unique<CFunctionCodeHLSL>(
      "Shade", "float4", "float4 c", "return c;", nullptr));
  // The call uses implementation 0 with identifiers 0 and 1 as arguments and has no in-out copies.
  stage->vInvocation.push_back({0, {0, 1}, {}});
  stage->vInclude.push_back({"Common.hlsl", false});
  // This has to run after the identifiers are in, because the types are taken from them; here it
  // finds float and float4. The cases below do not run it again after their change, so a new
  // identifier type leaves the type list as it was.
  stage->CollectTypes();
  return stage;
}

TEST(StageDescriptions, OrderByTheFirstDifference) {
  // kUnequal asks only that the stages differ. It serves cases where the test leaves the direction
  // of the order open.
  enum EResult { kEqual, kLess, kGreater, kUnequal };
  struct SCase {
    const char *Label;
    std::function<void(SShaderStageDescription &)> Change; // of the second
    EResult Expected; // of the first against the changed one
  };
  const std::vector<SCase> cases = {
      {"same", [](SShaderStageDescription &) {}, kEqual},
      {"identifier names",
       [](SShaderStageDescription &s) {
         // Names take no part in the order, so stages that differ only in what their variables are
         // called count as equal. The kind and type of an identifier do take part, as later cases
         // show.
         s.vIdentifier[0].Name = "Albedo";
         s.vIdentifier[2].Name = "Interpolator7";
       },
       kEqual},
      {"stage name", [](SShaderStageDescription &s) { s.Name = "Vertex"; },
       kLess},
      {"a declaration orders first",
       [](SShaderStageDescription &s) {
         // A missing declaration is allowed in the comparison and orders behind one that is
         // present.
         s.vpParameterDescription[0]->pDeclaration.reset();
       },
       kLess},
      {"declaration text",
       [](SShaderStageDescription &s) {
         s.vpParameterDescription[0]->pDeclaration = Declaration(":COLOR1");
       },
       kLess},
      {"count before elements",
       [](SShaderStageDescription &s) {
         // Fewer identifiers, although the first one orders later.
         s.vIdentifier.resize(1);
         // The two changes pull in opposite directions. Kind 1 against 0 would place the changed
         // stage later, but its one identifier against three places it earlier, and the count
         // decides.
         s.vIdentifier[0].Kind = 1;
       },
       kGreater},
      {"types count before identifiers",
       [](SShaderStageDescription &s) {
         // Here, too, the changes disagree: three types against two put the changed stage later,
         // while no identifiers against three would put it earlier. The expected kLess shows that
         // types are compared first.
         s.vpType.push_back(Float(2));
         s.vIdentifier.clear();
       },
       kLess},
      {"kind", [](SShaderStageDescription &s) { s.vIdentifier[1].Kind = 0; },
       kGreater},
      {"identifier type",
       [](SShaderStageDescription &s) { s.vIdentifier[1].pType = Float(2); },
       kLess},
      {"-1 orders last",
       [](SShaderStageDescription &s) {
         // As a plain signed number -1 would come before 0 and the result would be kGreater. The
         // expected kLess means that -1 is ranked behind the ordinary numbers.
         s.vpParameterDescription[0]->Identifier = -1;
       },
       kLess},
      {"class of a parameter description",
       [](SShaderStageDescription &s) {
         // Text and numbers match those of the original input description and only the class
         // differs. That alone has to make the stages unequal.
         s.vpParameterDescription[0] =
             std::make_unique<CShaderParameterDescription>(
                 false, Declaration(":COLOR0"), 0, 0);
       },
       kUnequal},
      {"source identifier",
       [](SShaderStageDescription &s) {
         // static_cast checks nothing at run time, so the index has to match the order in which
         // MakeStage adds its descriptions: 0 input, 1 output, 2 interpolator.
         static_cast<CShaderOutputDescription &>(*s.vpParameterDescription[1])
             .SourceIdentifier = 2;
       },
       kLess},
      {"component map",
       [](SShaderStageDescription &s) {
         // One component pair is left against two in the unchanged stage, and the shorter list
         // orders first.
         static_cast<CInterpolatorDescription &>(*s.vpParameterDescription[2])
             .vComponentMap[0]
             .vComponent.pop_back();
       },
       kGreater},
      {"output flag",
       [](SShaderStageDescription &s) {
         s.vpParameterDescription[2]->Output = true;
       },
       kLess},
      {"argument",
       [](SShaderStageDescription &s) { s.vInvocation[0].vArgument[1] = -1; },
       kLess},
      {"in-out copies count before arguments",
       [](SShaderStageDescription &s) {
         s.vInvocation[0].vArgument[0] = -1;
         s.vInvocation[0].vInOutCopy.push_back({3, 0});
       },
       kLess},
      {"implementation",
       [](SShaderStageDescription &s) {
         // The signature stays the same and only the body changes, so the implementation's code
         // has to be part of the comparison.
         s.vpFunctionImplementation[0] = std::make_unique<CFunctionCodeHLSL>(
             "Shade", "float4", "float4 c", "return 2*c;", nullptr);
       },
       kUnequal},
      {"include path",
       [](SShaderStageDescription &s) { s.vInclude[0].Path = "Alpha.hlsl"; },
       kGreater},
      {"quoted before angled",
       [](SShaderStageDescription &s) { s.vInclude[0].System = true; }, kLess},
  };
  for (const SCase &c : cases) {
    // Both stages are built anew for each case, so no change carries over into the next one.
    const std::unique_ptr<SShaderStageDescription> a = MakeStage();
    const std::unique_ptr<SShaderStageDescription> b = MakeStage();
    c.Change(*b);
    bool aLess = true, bLess = true;
    // Less returns whether the stages are equal and puts the order into its second argument. The
    // result is therefore not the usual answer of a less-than function.
    const bool equal = a->Less(*b, aLess);
    // Equality has to come out the same from both sides.
    EXPECT_EQ(b->Less(*a, bLess), equal) << c.Label;
    if (c.Expected == kEqual) {
      EXPECT_TRUE(equal) << c.Label;
      // For equal stages the order flag is not looked at, so nothing here depends on what Less
      // leaves in it.
      continue;
    }
    EXPECT_FALSE(equal) << c.Label;
    // Exactly one side may be the lesser one. Both flags start as true, so a comparison that
    // reported a difference without setting them would fail here.
    EXPECT_NE(aLess, bLess) << c.Label;
    if (c.Expected != kUnequal) {
      EXPECT_EQ(aLess, c.Expected == kLess) << c.Label;
    }
  }
}

TEST(StageDescriptions, CollectOneTypeOfEachKindInTypeOrder) {
  SShaderStageDescription stage;
  // Five identifiers carry three different types, out of order and with repeats, so the result
  // shows both the sorting and the removal of duplicates.
  for (std::uint32_t n : {4, 1, 4, 2, 1})
    stage.vIdentifier.emplace_back("V", 0, Float(n));
  // An identifier without a type adds no entry and must not upset the collection.
  stage.vIdentifier.emplace_back("Untyped", 1, nullptr);
  stage.CollectTypes();
  std::vector<std::string> names;
  for (const auto &type : stage.vpType)
    names.push_back(type->GetName());
  EXPECT_EQ(names, (std::vector<std::string>{"float", "float2", "float4"}));
  // The clones belong to the stage.
  EXPECT_NE(stage.vpType[2].get(), stage.vIdentifier[0].pType.get());
}

TEST(IdentifierTables, NumberAndNameTheVariablesOfAStage) {
  CRoot root("Root");
  root.AddChild(std::make_unique<CConstant<CVectorValue<4, 4>>>("Color"));
  auto *color =
      dynamic_cast<CDataSourceContext *>(ContextOf(FindChild(&root, "Color")));
  // A context without component has no name.
  auto *bare = new CDataSourceContext();

  SIdentifierTable table;
  std::vector<SIdentifier> variables;
  // The returned number is the variable's position in the vector, and it keeps counting across
  // both ways of adding.
  EXPECT_EQ(table.AddIdentifier(variables, color, 0), 0);
  // This variable is given a type and a name but no source, so no context is mapped to it. Its
  // name clashes with number 0 and gets a suffix.
  EXPECT_EQ(table.AddTypedIdentifier(variables, Float(2), 0, "Color"), 1);
  EXPECT_EQ(table.AddIdentifier(variables, bare, 0), 2);
  EXPECT_EQ(table.AddIdentifier(variables, bare, 1), 3);
  // A second variable for the same source keeps the first one mapped.
  EXPECT_EQ(table.AddIdentifier(variables, color, 1), 4);
  EXPECT_EQ(table.AddTypedIdentifier(variables, nullptr, 1, ""), 5);
  EXPECT_EQ(table.nIdentifier, 6);

  std::vector<std::string> names;
  for (const SIdentifier &variable : variables)
    names.push_back(variable.Name);
  // Suffixes count separately for each base name. "Color" is taken by number 0, so number 1
  // becomes "Color_000" and number 4 "Color_001", while the second "Temporary" starts again at
  // "_000". Without a name from the context, kind 0 gives "Parameter" and kind 1 "Temporary".
  EXPECT_EQ(names, (std::vector<std::string>{"Color", "Color_000", "Parameter",
                                             "Temporary", "Color_001",
                                             "Temporary_000"}));
  // Number 4 was made for the same context later, yet the lookup still answers with the first.
  EXPECT_EQ(table.FindIdentifier(color), 0);
  EXPECT_EQ(table.FindIdentifier(bare), 2);
  EXPECT_EQ(variables[4].Kind, 1);
  // The type comes from the source's value. The bare context has none, so its variable is kept
  // with a null type that users have to expect.
  ASSERT_TRUE(variables[0].pType);
  EXPECT_EQ(variables[0].pType->GetName(), "float4");
  EXPECT_FALSE(variables[2].pType);

  // Sharing copies a number, and only from a context that has one.
  root.AddChild(std::make_unique<CConstant<CVectorValue<4, 4>>>("Other"));
  CContext *other = ContextOf(FindChild(&root, "Other"));
  // The context passed second has no number here, so nothing is copied and the lookup still gives
  // -1.
  table.ShareIdentifier(other, root.GetContexts().front());
  EXPECT_EQ(table.FindIdentifier(other), -1);
  // Now "Other" answers with the number of "Color". No variable is added, and the two contexts
  // stand for the same one.
  table.ShareIdentifier(other, color);
  EXPECT_EQ(table.FindIdentifier(other), 0);
  // The bare context belongs to no tree, so the test gives it up itself, after the last lookup
  // that uses it as a key.
  bare->Release();
}

TEST(SetupValueTables, HandOutIDsInStep) {
  CRoot root("Root");
  root.AddChild(std::make_unique<CConstant<CVectorValue<4, 4>>>("A"));
  auto *a =
      dynamic_cast<CDataSourceContext *>(ContextOf(FindChild(&root, "A")));
  SSetupValueTable table;
  // The ID is the index into vpValue. Adding the same source and value again gives a new ID, since
  // equal entries are not merged.
  EXPECT_EQ(table.AddValue(a, a->GetValue()), 0u);
  EXPECT_EQ(table.AddValue(a, a->GetValue()), 1u);
  EXPECT_EQ(table.vpValue.size(), 2u);
  EXPECT_EQ(table.vpValue[1], a->GetValue());
  EXPECT_TRUE(table.FunctionSet.empty());
  table.Clear();
  EXPECT_TRUE(table.vpValue.empty());
}

} // namespace
