// FunctionImplementationOrderTest.cpp: the total order of function
// implementations and of their parameters, key by key.
#include "function/FunctionImplementation.h"

#include "tests/function/FunctionTestSupport.h"

#include "function/GeometryImplementation.h"

#include "foundation/ScalarType.h"
#include "foundation/TypeNames.h"
#include "foundation/VectorType.h"

#include <gtest/gtest.h>

#include <functional>
#include <typeinfo>

namespace {

using functiontest::MakeHLSL;
using Maker = std::function<std::unique_ptr<CFunctionImplementation>()>;

// Checks the order of implementations and parameters with pairs that are equal up to one key and,
// where possible, reversed in a later key, so that a wrong key order changes the result. A
// comparison returns whether the two are equal and reports through `less` whether the first comes
// first. ExpectOrdered and ExpectEqual run each pair in both directions. The tests go from the
// keys of whole implementations, through the HLSL class's own fields and the choice by class, to
// the keys of a single parameter.
Maker HLSLMaker(const std::string &name, const std::string &parameters,
                const std::string &body = "") {
  // Capturing by value copies the strings behind the reference parameters. The maker runs long
  // after the temporaries passed in are gone.
  return [=] {
    return std::make_unique<CFunctionCodeHLSL>(
        MakeHLSL(name, "void", parameters, body));
  };
}

// The flag is set to the opposite of the expected value before each call, so a comparison that
// leaves it untouched fails.
void ExpectOrdered(const CFunctionImplementation &first,
                   const CFunctionImplementation &second) {
  bool less = false;
  EXPECT_FALSE(CompareFunctionImplementation(first, second, less));
  EXPECT_TRUE(less);
  less = true;
  EXPECT_FALSE(CompareFunctionImplementation(second, first, less));
  EXPECT_FALSE(less);
}

// Equality must hold in both directions, and `less` must be written as false even though it starts
// as true.
void ExpectEqual(const CFunctionImplementation &a,
                 const CFunctionImplementation &b) {
  bool less = true;
  EXPECT_TRUE(CompareFunctionImplementation(a, b, less));
  EXPECT_FALSE(less);
  less = true;
  EXPECT_TRUE(CompareFunctionImplementation(b, a, less));
  EXPECT_FALSE(less);
}

// Holds makers in place of finished objects, so a row's implementations are built only when the
// loop reaches it. Key labels the row in a failure message.
struct SOrderRow {
  const char *Key;
  Maker First;
  Maker Second;
};

TEST(FunctionImplementationOrder, EachKeyDecidesInItsTurn) {
  // The explicit length keeps the NUL as a second character; converting the plain literal would
  // stop in front of it.
  const std::string nulName("F\0", 2);
  // The later keys often point the other way. In the count row one parameter comes before two
  // although z sorts after a. In the byte rows 0x7f is 127 and 0x80 is 128, but as a signed char
  // 0x80 would be -128 and come first.
  const SOrderRow rows[] = {
      {"name before parameters", HLSLMaker("A", "float b"),
       HLSLMaker("B", "float a")},
      {"name as unsigned bytes", HLSLMaker("F\x7f", "float a"),
       HLSLMaker("F\x80", "float a")},
      {"parameter count before parameters", HLSLMaker("F", "float z"),
       HLSLMaker("F", "float a, float b")},
      {"modifier before name", HLSLMaker("F", "float z"),
       HLSLMaker("F", "out float a")},
      {"out before inout", HLSLMaker("F", "out float a"),
       HLSLMaker("F", "inout float a")},
      {"no default before a default", HLSLMaker("F", "float z"),
       HLSLMaker("F", "float a = 1")},
      {"name before type", HLSLMaker("F", "float4 a"),
       HLSLMaker("F", "float b")},
      {"shorter name first", HLSLMaker("F", "float a"),
       HLSLMaker("F", "float ab")},
      {"type", HLSLMaker("F", "float a"), HLSLMaker("F", "float4 a")},
      {"code text", HLSLMaker("F", "float a", "return a;"),
       HLSLMaker("F", "float a", "return b;")},
      {"code text as unsigned bytes", HLSLMaker("F", "float a", "\x7f"),
       HLSLMaker("F", "float a", "\x80")},
      // The code texts end at the NUL in the name, so the defaults decide.
      {"default texts", HLSLMaker(nulName, "float a = 1"),
       HLSLMaker(nulName, "float a = 2")},
  };
  for (const SOrderRow &row : rows) {
    SCOPED_TRACE(row.Key);
    // The pointers returned by the makers are temporaries that live until the end of this
    // statement, which covers both comparisons inside the helper.
    ExpectOrdered(*row.First(), *row.Second());
  }
}

TEST(FunctionImplementationOrder, HLSLComparesCodeThenDefaults) {
  // The code texts end at the NUL in the name: the number of default texts
  // decides, then the texts themselves.
  const std::string nulName("F\0", 2);
  // These rows call the class's own Compare, without the shared name and parameter keys. In the
  // first row the code text with "float a" comes first although it has two defaults against one.
  // In the last row the default 2 precedes 3 although the parameter name b follows a.
  const struct {
    const char *Key;
    CFunctionCodeHLSL First;
    CFunctionCodeHLSL Second;
  } rows[] = {
      {"code text before the defaults",
       MakeHLSL("F", "void", "float a, float b"),
       MakeHLSL("F", "void", "float b")},
      {"number of default texts", MakeHLSL(nulName, "void", "float b"),
       MakeHLSL(nulName, "void", "float a, float b")},
      {"default texts", MakeHLSL(nulName, "void", "float b = 2"),
       MakeHLSL(nulName, "void", "float a = 3")},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.Key);
    bool less = false;
    EXPECT_FALSE(row.First.Compare(row.Second, less));
    EXPECT_TRUE(less);
    EXPECT_FALSE(row.Second.Compare(row.First, less));
    EXPECT_FALSE(less);
  }
}

TEST(FunctionImplementationOrder, ClassDecidesAfterTheName) {
  CStructure vertex("SVertex", 1);
  // Fatal, because a structure without members would make the geometry implementations below
  // invalid.
  ASSERT_TRUE(vertex.AddMember(CVectorType(4, ORVSST_FLOAT), "Position"));
  const auto code = MakeHLSL("F", "void", "float a");
  const CPreGeometryImplementation pre("F", vertex);
  const CPostGeometryImplementation post("F", vertex);
  const CFunctionImplementation *implementations[] = {&code, &pre, &post};
  for (const CFunctionImplementation *a : implementations)
    for (const CFunctionImplementation *b : implementations) {
      if (a == b)
        continue;
      // The order of type_info objects depends on the platform, so the expected direction is asked
      // for at run time and not written down.
      bool typeLess = false;
      CompareTypeInfos(typeLess, typeid(*a), typeid(*b));
      // Of the two visits to a pair, only the one in ascending order is checked; ExpectOrdered
      // covers the reverse itself.
      if (typeLess)
        ExpectOrdered(*a, *b);
    }
  // The name still comes first.
  ExpectOrdered(CPostGeometryImplementation("A", vertex), code);
  ExpectOrdered(code, CPreGeometryImplementation("G", vertex));
}

TEST(FunctionImplementationOrder, EqualImplementationsCompareEqual) {
  const std::string text = "float4x4 m[2], inout float b = 1 \n";
  // Each side is built separately, so equality has to come from the contents and not from a shared
  // object.
  ExpectEqual(MakeHLSL("F", "float4", text, "return 0;"),
              MakeHLSL("F", "float4", text, "return 0;"));
  ExpectEqual(MakeHLSL("F", "void", "Foo x"), MakeHLSL("F", "void", "Foo x"));
  CStructure vertex("SVertex", 1);
  ASSERT_TRUE(vertex.AddMember(CScalarType(ORVSST_FLOAT), "Size"));
  ExpectEqual(CPreGeometryImplementation("P", vertex),
              CPreGeometryImplementation("P", vertex));
  ExpectEqual(CPostGeometryImplementation("P", vertex),
              CPostGeometryImplementation("P", vertex));
}

TEST(FunctionImplementationOrder, ParameterKeys) {
  const CScalarType scalar(ORVSST_FLOAT);
  const CVectorType vector(2, ORVSST_FLOAT);
  SFunctionParameter untyped;
  // Not a literal copy, which trips a false GCC 12 -Wrestrict warning.
  untyped.Name.assign(1, 'a');
  // The first two rows reverse the keys after the one under test. The modifier row needs a signed
  // comparison: as an unsigned 32-bit number -1 would be 4294967295 and come after 1.
  const struct {
    const char *Key;
    SFunctionParameter First;
    SFunctionParameter Second;
  } rows[] = {
      {"signed modifier", SFunctionParameter(-1, 1, vector, "b"),
       SFunctionParameter(1, 0, scalar, "a")},
      {"default flag, false first", SFunctionParameter(1, 0, vector, "b"),
       SFunctionParameter(1, 1, scalar, "a")},
      {"name", SFunctionParameter(1, 0, vector, "a"),
       SFunctionParameter(1, 0, scalar, "b")},
      {"a type before none", SFunctionParameter(1, 0, vector, "a"), untyped},
      {"type", SFunctionParameter(1, 0, scalar, "a"),
       SFunctionParameter(1, 0, vector, "a")},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.Key);
    bool less = false;
    EXPECT_FALSE(CompareFunctionParameter(row.First, row.Second, less));
    EXPECT_TRUE(less);
    EXPECT_FALSE(CompareFunctionParameter(row.Second, row.First, less));
    EXPECT_FALSE(less);
  }
  bool less = true;
  // With no type on either side the two count as equal, so the type key has to handle a missing
  // type on both sides at once.
  EXPECT_TRUE(CompareFunctionParameter(untyped, untyped, less));
  EXPECT_FALSE(less);
}

} // namespace
