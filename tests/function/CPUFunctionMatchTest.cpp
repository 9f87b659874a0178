// CPUFunctionMatchTest.cpp: matching CPU implementations against the
// parameter lists of parsed HLSL signatures.
#include "function/CPUFunctionMatch.h"

#include "function/CPUFunction.h"

#include "FunctionTestSupport.h"

#include "foundation/ScalarValue.h"
#include "foundation/VectorValue.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using functiontest::MakeHLSL;

// out float2, out float3, float, float, float3.
class CSpotCone : public CCPUFunction {
public:
  // Each P member registers itself while the object is built, so the declaration order is the
  // parameter order. A const value class makes an input, a plain one an output.
  P<CVectorValue<2, 4>> ConeAngleCoefficients;
  P<CVectorValue<3, 4>> MaxUnitSphereIrradiance;
  P<CScalarValue<4> const> Alpha;
  P<CScalarValue<4> const> Beta;
  P<CVectorValue<3, 4> const> Power;
  // The members are built before this body runs, so all five are registered when the registration
  // is closed.
  CSpotCone() { EndParameterRegistration(); }
  void Evaluate() override {}
};

// One output and one input of every value class the implementations use.
class CEveryClass : public CCPUFunction {
public:
  // The order O0 to O9, then I0 to I9, must follow the list of type names in the test that uses
  // this class.
  P<CScalarValue<0>> O0;
  P<CScalarValue<4>> O1;
  P<CVectorValue<2, 4>> O2;
  P<CVectorValue<3, 4>> O3;
  P<CVectorValue<4, 4>> O4;
  P<CVectorValue<3, 2>> O5;
  P<CMatrixValue<2, 2, 4>> O6;
  P<CMatrixValue<3, 2, 4>> O7;
  P<CMatrixValue<3, 4, 4>> O8;
  P<CMatrixValue<4, 4, 4>> O9;
  P<CScalarValue<0> const> I0;
  P<CScalarValue<4> const> I1;
  P<CVectorValue<2, 4> const> I2;
  P<CVectorValue<3, 4> const> I3;
  P<CVectorValue<4, 4> const> I4;
  P<CVectorValue<3, 2> const> I5;
  P<CMatrixValue<2, 2, 4> const> I6;
  P<CMatrixValue<3, 2, 4> const> I7;
  P<CMatrixValue<3, 4, 4> const> I8;
  P<CMatrixValue<4, 4, 4> const> I9;
  CEveryClass() { EndParameterRegistration(); }
  void Evaluate() override {}
};

// float3 in, float4 out: the order of a function that returns its result.
class CReturning : public CCPUFunction {
public:
  P<CVectorValue<3, 4> const> A;
  // Declared last because the return value of a signature is appended behind its parameters, as an
  // output.
  P<CVectorValue<4, 4>> Return;
  CReturning() { EndParameterRegistration(); }
  void Evaluate() override {}
};

struct SMatchCase {
  const char *Label;
  const char *ReturnType;
  const char *ParameterText;
  bool Matches;
  // Zero-based position of the first mismatch. It is not read for rows that match.
  std::uint32_t MismatchIndex;
};

// The cases vary one signature against the fixed parameters of CSpotCone, so that each row differs
// in one respect: modifier, type, count or order.
TEST(CPUFunctionMatch, MatchesOnlyEqualModifiersTypesAndCounts) {
  const CSpotCone spot;
  // With a count mismatch the index is the first position that one side lacks: six parameters
  // against five give 5, three against five give 3. In the last row the return value becomes a
  // fifth parameter, so the first difference is at 1, where an input float meets an output float3.
  const SMatchCase cases[] = {
      {"equal", "void",
       "out float2 a, out float3 b, float c, float d, float3 e", true, 0},
      {"explicit in", "void",
       "out float2 a, out float3 b, in float c, in float d, in float3 e", true,
       0},
      {"fewer CPU parameters", "void",
       "out float2 a, out float3 b, float c, float d, float3 e, float f", false,
       5},
      {"more CPU parameters", "void", "out float2 a, out float3 b, float c",
       false, 3},
      {"no parameters", "void", "", false, 0},
      {"input at an output", "void",
       "float2 a, out float3 b, float c, float d, float3 e", false, 0},
      {"output at an input", "void",
       "out float2 a, out float3 b, float c, out float d, float3 e", false, 3},
      {"inout at an output", "void",
       "inout float2 a, out float3 b, float c, float d, float3 e", false, 0},
      {"inout at an input", "void",
       "out float2 a, out float3 b, inout float c, float d, float3 e", false,
       2},
      {"swapped", "void",
       "float c, float d, float3 e, out float2 a, out float3 b", false, 0},
      {"wider type", "void",
       "out float2 a, out float3 b, float c, float d, float4 e", false, 4},
      {"other scalar type", "void",
       "out float2 a, out uint3 b, float c, float d, float3 e", false, 1},
      {"array of the type", "void",
       "out float2 a, out float3 b, float c[1], float d, float3 e", false, 2},
      {"return value last", "float3",
       "out float2 a, float c, float d, float3 e", false, 1},
  };
  for (const SMatchCase &row : cases) {
    SCOPED_TRACE(row.Label);
    const CFunctionCodeHLSL code =
        MakeHLSL("F", row.ReturnType, row.ParameterText);
    // A signature that failed to parse could also fail to match, which would let the negative rows
    // pass for the wrong reason.
    ASSERT_TRUE(code.IsValid());
    SCPUFunctionMismatch mismatch;
    // A marker that no row expects. It shows below that a successful match leaves the index
    // untouched and that a failed one writes it.
    mismatch.ParameterIndex = 99;
    EXPECT_EQ(MatchCPUFunction(code.GetParameters(), spot, &mismatch),
              row.Matches);
    // The mismatch argument is optional, and leaving it out must not change the answer.
    EXPECT_EQ(MatchCPUFunction(code.GetParameters(), spot), row.Matches);
    if (row.Matches) {
      EXPECT_EQ(mismatch.ParameterIndex, 99u);
      continue;
    }
    EXPECT_EQ(mismatch.ParameterIndex, row.MismatchIndex);
    EXPECT_FALSE(mismatch.Description.empty());
  }
}

TEST(CPUFunctionMatch, EveryValueClassHasItsHLSLType) {
  const std::string types[] = {"bool",     "float",   "float2",   "float3",
                               "float4",   "uint3",   "float2x2", "float3x2",
                               "float3x4", "float4x4"};
  std::string text;
  // Builds one long parameter list, "out bool obool, out float ofloat, ..." followed by "bool
  // ibool, float ifloat, ...". The prefixes o and i keep the names distinct.
  for (const std::string &type : types)
    text += "out " + type + " o" + type + ", ";
  for (const std::string &type : types)
    text += type + " i" + type + ", ";
  // Drops the ", " left behind the last parameter.
  text.resize(text.size() - 2);
  const CFunctionCodeHLSL code = MakeHLSL("F", "void", text);
  ASSERT_TRUE(code.IsValid());
  // Ten outputs and ten inputs. Checking the count first separates a parsing problem from a
  // matching one.
  ASSERT_EQ(code.GetParameterCount(), 20u);
  const CEveryClass function;
  SCPUFunctionMismatch mismatch;
  EXPECT_TRUE(MatchCPUFunction(code.GetParameters(), function, &mismatch))
      << mismatch.Description;
}

TEST(CPUFunctionMatch, ReturnValueIsTheLastParameter) {
  const CReturning function;
  EXPECT_TRUE(MatchCPUFunction(
      MakeHLSL("F", "float4", "float3 a").GetParameters(), function));
  // The same two types and modifiers in the opposite order fail, so position counts and an output
  // is not searched for.
  EXPECT_FALSE(MatchCPUFunction(
      MakeHLSL("F", "void", "out float4 r, float3 a").GetParameters(),
      function));
}

// One mismatch object serves all the calls, so each failure must replace the description of the
// one before.
TEST(CPUFunctionMatch, DescriptionNamesTheFirstMismatchingParameter) {
  const CSpotCone spot;
  SCPUFunctionMismatch mismatch;
  // The parameters c, d and e all differ from the implementation, at 2, 3 and 4, but the
  // description stops at the first.
  ASSERT_FALSE(MatchCPUFunction(
      MakeHLSL("F", "void",
               "out float2 a, out float3 b, inout float c, float4 d, float e")
          .GetParameters(),
      spot, &mismatch));
  EXPECT_EQ(mismatch.Description,
            "the parameter 2 \"c\" (inout float) does not match the CPU "
            "parameter 2 (in float)");

  ASSERT_FALSE(MatchCPUFunction(
      MakeHLSL("F", "void", "out float2 a, out float3 b, float c")
          .GetParameters(),
      spot, &mismatch));
  EXPECT_EQ(mismatch.Description,
            "the CPU parameter 3 (in float) has no counterpart among the 3 "
            "parameters of the definition");

  // The first five parameters match, so the extra one at index 5 is reported, with its array size
  // in the type name.
  ASSERT_FALSE(MatchCPUFunction(
      MakeHLSL("F", "void",
               "out float2 a, out float3 b, float c, float d, float3 e, "
               "float4x4 m[2]")
          .GetParameters(),
      spot, &mismatch));
  EXPECT_EQ(mismatch.Description,
            "the parameter 5 \"m\" (in float4x4[2]) has no counterpart among "
            "the 5 parameters of the CPU implementation");

  // A parameter without a type never matches.
  std::vector<SFunctionParameter> untyped =
      MakeHLSL("F", "void",
               "out float2 a, out float3 b, float c, float d, "
               "float3 e")
          .GetParameters();
  // Works on a copy of the parameter list, where the type of the last parameter can be removed
  // without touching a parsed signature.
  untyped[4].pType.reset();
  ASSERT_FALSE(MatchCPUFunction(untyped, spot, &mismatch));
  EXPECT_EQ(mismatch.Description,
            "the parameter 4 \"e\" (in no type) does not match the CPU "
            "parameter 4 (in float3)");
}

} // namespace
