// FunctionCodeHLSLTest.cpp: parsing HLSL signatures into parameters, the
// return value and the call statements of HLSL functions.
#include "function/FunctionCodeHLSL.h"

#include "tests/function/FunctionTestSupport.h"

#include "foundation/ArrayType.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using functiontest::FullName;
using functiontest::MakeHLSL;

// One row of the table below: the text is handed over as the whole parameter list of a void
// function. When Valid is false, the fields after it are not read, so their zeros and empty
// strings carry no meaning.
struct SDeclarationRow {
  const char *Declaration;
  bool Valid;
  // The rows expect 1 for "in", "uniform" and a missing modifier, 2 for "out" and 3 for "inout",
  // so inout is the sum of the two directions.
  std::int32_t InputModifier;
  const char *Name;
  const char *TypeName; // with its suffix
  // The text after the equals sign, with its trailing blanks and line breaks kept: "float a = 1
  // \n" gives "1 \n". Empty stands for no default.
  const char *Default;
};

TEST(FunctionCodeHLSL, ParsesSingleDeclarations) {
  const SDeclarationRow rows[] = {
      {"inout float b", true, 3, "b", "float", ""},
      {"out float4 c", true, 2, "c", "float4", ""},
      {"in float a", true, 1, "a", "float", ""},
      {"uniform float a", true, 1, "a", "float", ""},
      {"float a", true, 1, "a", "float", ""},
      {"float4x4 m[2]", true, 1, "m", "float4x4[2]", ""},
      {"float a = float2(0, 1).x", true, 1, "a", "float", "float2(0, 1).x"},
      {"float a = 1 \n", true, 1, "a", "float", "1 \n"},
      {"float4 c:COLOR0", true, 1, "c", "float4", ""},
      {"float4 c:TEXCOORD0 centroid", true, 1, "c", "float4", ""},
      {"float4 c[2]centroid", true, 1, "c", "float4[2]", ""},
      {"SLight l", true, 1, "l", "SLight", ""},
      // "linear" needs a colon or a blank before it, the others do not.
      {"float4 c[2]linear", false, 0, "", "", ""},
      {"float4 c : COLOR0", false, 0, "", "", ""},
      {"nointerpolation float4 c", false, 0, "", "", ""},
      {"const float a", false, 0, "", "", ""},
      {"float a =", false, 0, "", "", ""},
      {"Foo x", false, 0, "", "", ""},
  };
  for (const SDeclarationRow &row : rows) {
    SCOPED_TRACE(row.Declaration);
    const CFunctionCodeHLSL code = MakeHLSL("F", "void", row.Declaration);
    EXPECT_EQ(row.Valid, code.IsValid());
    // A declaration that fails leaves the object without name and parameters, so the row ends
    // here; the checks further down index parameter 0.
    if (!row.Valid) {
      EXPECT_EQ("", code.GetName());
      EXPECT_EQ(0u, code.GetParameterCount());
      continue;
    }
    ASSERT_EQ(1u, code.GetParameterCount());
    const SFunctionParameter &parameter = code.GetParameters()[0];
    EXPECT_EQ(row.InputModifier, parameter.InputModifier);
    EXPECT_EQ(row.Name, parameter.Name);
    EXPECT_EQ(row.TypeName, FullName(parameter.pType.get()));
    ASSERT_EQ(1u, code.GetParameterDefaults().size());
    EXPECT_EQ(row.Default, code.GetParameterDefaults()[0]);
    // The flag is compared as an integer derived from the default text: "float a = 1 \n" expects
    // 1, "float a" expects 0.
    EXPECT_EQ(std::string(row.Default).empty() ? 0 : 1,
              parameter.DefaultValueAvailable);
  }
  // FullName compares text alone, so a type that merely prints "[2]" would pass above. The cast
  // proves that the suffix produced a real array type.
  const CFunctionCodeHLSL array = MakeHLSL("F", "void", "float4x4 m[2]");
  EXPECT_NE(nullptr, dynamic_cast<const CArrayType *>(
                         array.GetParameters()[0].pType.get()));
}

// Names lists the parameters that are expected even if Valid is false: one bad part makes the
// whole code invalid, but the parts that parse are still kept.
struct STextRow {
  const char *ParameterText;
  bool Valid;
  std::vector<std::string> Names;
};

// The splitter counts brackets and separates at commas where the count is 0. In "float a = b < c,
// float d" the "<" raises the count to 1, so the rest of the text belongs to the default of a. A
// trailing comma leaves an empty last part, which fails, and "void" is accepted as the whole text
// but not as one part among others.
TEST(FunctionCodeHLSL, SplitsParameterTextsAtCommasOutsideBrackets) {
  const STextRow rows[] = {
      {"", true, {}},
      {"void", true, {}},
      {" \n", true, {}},
      {" void ", true, {}},
      {"float a,", false, {"a"}},
      {"Foo x, float2 uv", false, {"uv"}},
      {"Texture2DMS<float4,4> t, float2 uv", true, {"t", "uv"}},
      {"float4x4 m[2], float a = float2(0, 1).x, inout float b",
       true,
       {"m", "a", "b"}},
      {"float a = b < c, float d", true, {"a"}},
      // A closing bracket takes its count below 0: the comma stays inside.
      {"float a = b > c, float d", true, {"a"}},
      // The type parser knows no Texture2D<T> form.
      {"Texture2D<float4> t, float2 uv", false, {"uv"}},
      {"float a, void", false, {"a"}},
  };
  for (const STextRow &row : rows) {
    SCOPED_TRACE(row.ParameterText);
    const CFunctionCodeHLSL code = MakeHLSL("F", "void", row.ParameterText);
    EXPECT_EQ(row.Valid, code.IsValid());
    // The name doubles as a sign of success: it is cleared as soon as one part fails, although the
    // parsed parameters remain.
    EXPECT_EQ(row.Valid ? "F" : "", code.GetName());
    std::vector<std::string> names;
    for (const SFunctionParameter &parameter : code.GetParameters())
      names.push_back(parameter.Name);
    EXPECT_EQ(row.Names, names);
    // The defaults run parallel to the parameters, also after a failed part, so one index serves
    // both lists.
    EXPECT_EQ(row.Names.size(), code.GetParameterDefaults().size());
  }
  // Shows where the text behind the uncounted comma goes: it becomes part of the default instead
  // of a second parameter.
  const CFunctionCodeHLSL angle =
      MakeHLSL("F", "void", "float a = b < c, float d");
  EXPECT_EQ("b < c, float d", angle.GetParameterDefaults()[0]);
  // The comma in "<float4,4>" lies at bracket count 1 and does not split, so index 1 is uv and not
  // a remnant of the texture type.
  const CFunctionCodeHLSL multisampled =
      MakeHLSL("F", "void", "Texture2DMS<float4,4> t, float2 uv");
  EXPECT_EQ("float2", FullName(multisampled.GetParameters()[1].pType.get()));
}

// A return type other than "void" is appended behind the declared parameters as an output named
// "Return", with modifier 2 and no default.
TEST(FunctionCodeHLSL, ReturnValueIsTheLastParameter) {
  const CFunctionCodeHLSL code =
      MakeHLSL("Scale", "float4", "float4 v, float s = 2", "return v * s;");
  EXPECT_TRUE(code.IsValid());
  EXPECT_EQ("HLSL", code.GetLanguageName());
  // The definition joins return type, name, parameter text and body without reformatting them,
  // then adds a line break.
  EXPECT_EQ("float4 Scale(float4 v, float s = 2){return v * s;}\n",
            code.GetDefinition());
  ASSERT_EQ(3u, code.GetParameterCount());
  const SFunctionParameter &result = code.GetParameters()[2];
  EXPECT_EQ("Return", result.Name);
  EXPECT_EQ(2, result.InputModifier);
  EXPECT_EQ(0, result.DefaultValueAvailable);
  EXPECT_EQ("float4", FullName(result.pType.get()));
  // The return value gets an empty entry of its own, which keeps the defaults aligned with the
  // three parameters.
  EXPECT_EQ((std::vector<std::string>{"", "2", ""}),
            code.GetParameterDefaults());

  // Only the exact text "void" means no return value; the definition is
  // kept when parsing fails.
  for (const char *returnType : {"Foo", " void", "Void", "void "}) {
    SCOPED_TRACE(returnType);
    // Here the parameter text is good and the return type is not, so a survives while no "Return"
    // is appended.
    const CFunctionCodeHLSL failed = MakeHLSL("F", returnType, "float a", "");
    EXPECT_FALSE(failed.IsValid());
    EXPECT_EQ(std::string(returnType) + " F(float a){}\n",
              failed.GetDefinition());
    ASSERT_EQ(1u, failed.GetParameterCount());
    EXPECT_EQ("a", failed.GetParameters()[0].Name);
  }
  // A structure name works as a return type too. Without declared parameters the return value sits
  // at index 0.
  const CFunctionCodeHLSL light = MakeHLSL("L", "SLight", "");
  ASSERT_EQ(1u, light.GetParameterCount());
  EXPECT_EQ("SLight", FullName(light.GetParameters()[0].pType.get()));
}

struct SCallRow {
  const char *Function; // index into the functions below
  // Arguments follow the parameter order, so the variable that takes the return value comes last.
  std::vector<std::string> Arguments;
  // An empty statement is the expected result when a needed argument is missing.
  const char *Statement;
};

TEST(FunctionCodeHLSL, WritesCallStatements) {
  const CFunctionCodeHLSL withReturn =
      MakeHLSL("F", "float", "float a, float b");
  const CFunctionCodeHLSL withoutReturn =
      MakeHLSL("G", "void", "float a, float b");
  const CFunctionCodeHLSL empty = MakeHLSL("H", "void", "void");
  const CFunctionCodeHLSL defaults =
      MakeHLSL("D", "void", "float a, float b = float2(0, 1).x");
  // The explicit return type makes the lambda hand out a reference; a deduced one would return the
  // code object by value. Any name other than F, G or H selects the function with defaults.
  const auto pick = [&](const std::string &name) -> const CFunctionCodeHLSL & {
    return name == "F"   ? withReturn
           : name == "G" ? withoutReturn
           : name == "H" ? empty
                         : defaults;
  };
  // A missing or empty argument is replaced by the parameter's default: D with {"x"} becomes
  // "D(x,float2(0, 1).x);". Without a default the whole statement is empty, and so it is for F
  // when the target of the return value is absent or empty. Surplus arguments are ignored, as H
  // with {"x"} shows.
  const SCallRow rows[] = {
      {"F", {"x", "y", "r"}, "r=F(x,y);"},
      {"G", {"x", "y"}, "G(x,y);"},
      {"H", {}, "H();"},
      {"H", {"x"}, "H();"},
      {"G", {"x", "y", "z"}, "G(x,y);"},
      {"D", {"x"}, "D(x,float2(0, 1).x);"},
      {"D", {"x", ""}, "D(x,float2(0, 1).x);"},
      {"D", {"", "y"}, ""},
      {"G", {"x"}, ""},
      {"F", {"x", "y", ""}, ""},
      {"F", {"x", "y"}, ""},
  };
  for (const SCallRow &row : rows) {
    SCOPED_TRACE(std::string(row.Function) + " " +
                 std::to_string(row.Arguments.size()));
    EXPECT_EQ(row.Statement,
              pick(row.Function).GetCallStatement(row.Arguments));
  }
}

} // namespace
