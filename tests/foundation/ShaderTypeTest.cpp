// ShaderTypeTest.cpp: scalar, vector and matrix types: names, validity,
// registers and accessors, layouts, the order on types, register pairing and
// the types of element formats.
#include "foundation/MatrixType.h"
#include "foundation/ScalarType.h"
#include "foundation/VectorType.h"

#include "foundation/ElementFormat.h"
#include "foundation/FunctionParameter.h"
#include "foundation/HLSLTypeName.h"

#include "tests/foundation/TypeLibraryDouble.h"

#include <gtest/gtest.h>

namespace {

using testsupport::LogCaptureTest;
using typetest::Warnings;

// Parses a bare type name, without an array suffix and without a type library. The result is null
// when the text names no type, so it has to be checked before use where that can happen.
std::unique_ptr<CType> Parse(const std::string &text) {
  return ParseHLSLTypeName(text, "", nullptr);
}

} // namespace

TEST(ShaderScalarType, NamesAndSizes) {
  const char *names[] = {"bool",  "int",    "uint", "half",
                         "float", "double", "void"};
  // Sizes are in bytes. Both tables are indexed by the enumeration value, so their order has to
  // follow the enumeration from 0 to 6.
  const std::uint32_t sizes[] = {1, 4, 4, 2, 4, 8, 0};
  for (std::int32_t i = 0; i < 7; ++i) {
    const auto type = static_cast<ORV_SHADER_SCALAR_TYPE>(i);
    EXPECT_EQ(GetShaderScalarTypeName(type), names[i]);
    EXPECT_EQ(GetShaderScalarTypeSize(type), sizes[i]);
  }
  // Values outside the enumeration, negative ones included, act like void: they have its name and
  // a size of 0.
  EXPECT_EQ(GetShaderScalarTypeName(static_cast<ORV_SHADER_SCALAR_TYPE>(9)),
            "void");
  EXPECT_EQ(GetShaderScalarTypeName(static_cast<ORV_SHADER_SCALAR_TYPE>(-1)),
            "void");
  EXPECT_EQ(GetShaderScalarTypeSize(static_cast<ORV_SHADER_SCALAR_TYPE>(9)),
            0u);
}

TEST(ArithmeticType, NamesAndValidity) {
  struct SCase {
    std::unique_ptr<CType> Type;
    const char *Name;
    bool Valid;
  };
  SCase cases[] = {
      {std::make_unique<CScalarType>(ORVSST_FLOAT), "float", true},
      {std::make_unique<CScalarType>(ORVSST_VOID), "void", false},
      {std::make_unique<CScalarType>(static_cast<ORV_SHADER_SCALAR_TYPE>(9)),
       "void", false},
      {std::make_unique<CVectorType>(4, ORVSST_FLOAT), "float4", true},
      {std::make_unique<CVectorType>(1, ORVSST_BOOL), "bool1", true},
      // Counts, rows and columns must be 1 to 4.
      {std::make_unique<CVectorType>(0, ORVSST_FLOAT), "float0", false},
      {std::make_unique<CVectorType>(5, ORVSST_INT), "int5", false},
      {std::make_unique<CVectorType>(3, ORVSST_VOID), "void3", false},
      {std::make_unique<CMatrixType>(4, 3, ORVSST_FLOAT), "float4x3", true},
      {std::make_unique<CMatrixType>(0, 3, ORVSST_FLOAT), "float0x3", false},
      {std::make_unique<CMatrixType>(3, 0, ORVSST_FLOAT), "float3x0", false},
      {std::make_unique<CMatrixType>(2, 5, ORVSST_DOUBLE), "double2x5", false},
  };
  for (const SCase &c : cases) {
    SCOPED_TRACE(c.Name);
    // Names are built from the given numbers even when these are out of range, so a name such as
    // float0 says nothing about validity. Only IsValid does.
    EXPECT_EQ(c.Type->GetName(), c.Name);
    EXPECT_EQ(c.Type->IsValid(), c.Valid);
    EXPECT_EQ(c.Type->GetNameSuffix(), "");
    EXPECT_FALSE(c.Type->IsUserDefined());
    EXPECT_EQ(c.Type->GetDeclaration(), "");
    EXPECT_TRUE(c.Type->IsCopyable());
    const std::unique_ptr<CType> clone = c.Type->Clone();
    EXPECT_EQ(clone->GetName(), c.Name);
    EXPECT_EQ(clone->IsValid(), c.Valid);
  }
}

TEST(ArithmeticType, RegistersAndAccessors) {
  struct SRegister {
    std::uint32_t Index;
    const char *Accessor;
    std::uint32_t Size;
  };
  struct SCase {
    const char *Text;
    std::int32_t Registers;
    std::uint32_t Components;
    std::vector<SRegister> Checked;
  };
  // A matrix takes one register per column, and a register holds as many components as there are
  // rows. So float2x3 has 3 registers of 2 components, 6 in all, and register 2 is read as
  // ._m02_m12, the third column from top to bottom. Scalars and vectors fit into one register and
  // need no accessor.
  const SCase cases[] = {
      {"float", 1, 1, {{0, "", 1}}},
      {"uint3", 1, 3, {{0, "", 3}}},
      {"float2x3", 3, 6, {{0, "._m00_m10", 2}, {2, "._m02_m12", 2}}},
      {"float1x2", 2, 2, {{1, "._m01", 1}}},
      {"float3x4", 4, 12, {{3, "._m03_m13_m23", 3}}},
      {"float4x4", 4, 16, {{2, "._m02_m12_m22_m32", 4}}},
  };
  for (const SCase &c : cases) {
    SCOPED_TRACE(c.Text);
    const std::unique_ptr<CType> type = Parse(c.Text);
    ASSERT_TRUE(type);
    EXPECT_EQ(type->GetRegisterCount(), c.Registers);
    EXPECT_EQ(type->CountComponents(), c.Components);
    for (const SRegister &r : c.Checked) {
      EXPECT_EQ(type->GetRegisterAccessor(r.Index), r.Accessor);
      EXPECT_EQ(type->GetRegisterSize(r.Index), r.Size);
    }
  }
}

TEST(ArithmeticType, ComponentAccessors) {
  struct SCase {
    const char *Text;
    std::uint32_t Component;
    const char *Accessor;
  };
  // Components are numbered column by column. The index divided by the number of rows gives the
  // register, and the remainder gives the letter. For float3x4, component 11 is in register 11 / 3
  // = 3 with remainder 2, hence ._m03_m13_m23.z. An index past the end, such as 12 here, gives an
  // empty text. A scalar has the accessor .x for its only component, although its register
  // accessor is empty.
  const SCase cases[] = {
      {"float4", 2, ".z"},
      {"float4", 4, ""},
      {"float", 0, ".x"},
      {"float", 1, ""},
      {"float3x3", 4, "._m01_m11_m21.y"},
      {"float3x4", 11, "._m03_m13_m23.z"},
      {"float3x4", 12, ""},
  };
  for (const SCase &c : cases) {
    SCOPED_TRACE(std::string(c.Text) + " " + std::to_string(c.Component));
    EXPECT_EQ(Parse(c.Text)->GetComponentAccessor(c.Component), c.Accessor);
  }
}

TEST(ArithmeticType, Layouts) {
  const std::unique_ptr<SLayoutNode> scalar =
      CScalarType(ORVSST_INT).CreateRegisterLayout();
  ASSERT_TRUE(scalar);
  EXPECT_TRUE(scalar->IsLeaf());
  EXPECT_EQ(scalar->ScalarType, ORVSST_INT);
  EXPECT_EQ(scalar->ComponentCount, 1u);

  const std::unique_ptr<SLayoutNode> vector =
      CVectorType(3, ORVSST_HALF).CreateRegisterLayout();
  ASSERT_TRUE(vector);
  EXPECT_EQ(vector->ScalarType, ORVSST_HALF);
  EXPECT_EQ(vector->ComponentCount, 3u);
  EXPECT_EQ(vector->ByteOffset, 0u);

  const std::unique_ptr<SLayoutNode> matrix =
      Parse("float3x2")->CreateRegisterLayout();
  ASSERT_TRUE(matrix);
  EXPECT_EQ(matrix->ScalarType, ORVSST_FLOAT);
  EXPECT_EQ(matrix->ComponentCount, 6u);
  EXPECT_EQ(matrix->ByteOffset, 0u);
  // The matrix node has one child per column. The second column starts after three floats, at 3 *
  // 4 = 12 bytes. Continuation is set on the first column and clear on the last, which ends the
  // matrix.
  ASSERT_EQ(matrix->Children.size(), 2u);
  EXPECT_EQ(matrix->Children[0].ComponentCount, 3u);
  EXPECT_EQ(matrix->Children[0].ByteOffset, 0u);
  EXPECT_TRUE(matrix->Children[0].Continuation);
  EXPECT_EQ(matrix->Children[1].ByteOffset, 12u);
  EXPECT_FALSE(matrix->Children[1].Continuation);

  // Columns of bool take one byte per row, of double eight.
  const auto boolMatrix = Parse("bool2x2")->CreateRegisterLayout();
  EXPECT_EQ(boolMatrix->Children[1].ByteOffset, 2u);
  const auto doubleMatrix = Parse("double2x3")->CreateRegisterLayout();
  // Two columns of two doubles come before the third: 2 * 2 * 8 = 32 bytes.
  EXPECT_EQ(doubleMatrix->Children[2].ByteOffset, 32u);

  // An invalid matrix has no layout.
  EXPECT_FALSE(CMatrixType(2, 0, ORVSST_FLOAT).CreateRegisterLayout());
}

TEST(LayoutNode, ChildrenFoldTypeAndCount) {
  // A default node has no scalar type and is not a leaf, so it can take children. The first child
  // sets its scalar type, a child of the same type keeps it, and one of another type turns it into
  // void. The component counts add up regardless of type: 4 + 2 + 1 = 7.
  SLayoutNode root;
  EXPECT_FALSE(root.IsLeaf());
  EXPECT_TRUE(root.AddChild(SLayoutNode(ORVSST_FLOAT, 4, 0)));
  EXPECT_EQ(root.ScalarType, ORVSST_FLOAT);
  EXPECT_TRUE(root.AddChild(SLayoutNode(ORVSST_FLOAT, 2, 16)));
  EXPECT_EQ(root.ScalarType, ORVSST_FLOAT);
  EXPECT_TRUE(root.AddChild(SLayoutNode(ORVSST_INT, 1, 24)));
  EXPECT_EQ(root.ScalarType, ORVSST_VOID);
  EXPECT_EQ(root.ComponentCount, 7u);
  EXPECT_EQ(root.Children.size(), 3u);

  SLayoutNode leaf(ORVSST_FLOAT, 1, 0);
  // A leaf refuses children and stays as it was, so its count must not grow by the refused one.
  EXPECT_FALSE(leaf.AddChild(SLayoutNode(ORVSST_FLOAT, 1, 0)));
  EXPECT_EQ(leaf.ComponentCount, 1u);
  EXPECT_TRUE(leaf.Children.empty());
}

TEST(CompareTypes, OrdersInvalidFirstThenNameThenDeclaration) {
  struct SCase {
    std::unique_ptr<CType> A;
    std::unique_ptr<CType> B;
    bool Equal;
    bool Less;
  };
  // Invalid types come before valid ones and are equal to one another whatever their names, as
  // int0 and void show. Two valid types are ordered by the characters of their names: float4x3 is
  // not less than float3x4 because 4 follows 3, and int3x4 is not less than float3x4 because i
  // follows f.
  SCase cases[] = {
      {Parse("float4"), Parse("float4"), true, false},
      {Parse("float3"), Parse("float4"), false, true},
      {Parse("float4"), Parse("float3"), false, false},
      {std::make_unique<CScalarType>(ORVSST_VOID), Parse("bool"), false, true},
      {Parse("bool"), std::make_unique<CScalarType>(ORVSST_VOID), false, false},
      {std::make_unique<CVectorType>(0, ORVSST_INT),
       std::make_unique<CScalarType>(ORVSST_VOID), true, false},
      // A prefix orders first.
      {Parse("float"), Parse("float4"), false, true},
      {Parse("float4"), Parse("float"), false, false},
      // Same shapes are equal; any other scalar type or shape orders by name.
      {Parse("float3x4"), Parse("float3x4"), true, false},
      {Parse("float4x3"), Parse("float3x4"), false, false},
      {Parse("int3x4"), Parse("float3x4"), false, false},
      {Parse("int"), Parse("int"), true, false},
      {Parse("uint2"), Parse("int2"), false, false},
  };
  for (const SCase &c : cases) {
    SCOPED_TRACE(c.A->GetName() + " vs " + c.B->GetName());
    // Starting from the opposite of the expected value makes the check fail if the call leaves the
    // flag untouched.
    bool less = !c.Less;
    EXPECT_EQ(CompareTypes(*c.A, less, *c.B), c.Equal);
    EXPECT_EQ(less, c.Less);
  }
}

TEST(CompareTypes, ComparesBytesAsUnsigned) {
  // The byte 0xE9 is 233 as an unsigned value and so comes after z, which is 122. Compared as
  // signed characters it would be negative, and the order would turn round on platforms where char
  // is signed.
  CStructure high("S\xE9", 0);
  CStructure low("Sz", 0);
  bool less = false;
  EXPECT_FALSE(CompareTypes(low, less, high));
  EXPECT_TRUE(less);
  EXPECT_FALSE(CompareTypes(high, less, low));
  EXPECT_FALSE(less);
}

TEST(CompareTypes, EqualNamesOrderByDeclaration) {
  // The names and scalar types agree, so the declarations decide, and these first differ in the
  // member names A and B.
  CStructure a("S", "float4 A;", nullptr);
  CStructure b("S", "float4 B;", nullptr);
  bool less = false;
  EXPECT_FALSE(CompareTypes(a, less, b));
  EXPECT_TRUE(less);
  const std::unique_ptr<CType> copy = a.Clone();
  // A clone has the same name and declaration and is therefore equal. The flag was true from the
  // call before and has to be reset.
  EXPECT_TRUE(CompareTypes(a, less, *copy));
  EXPECT_FALSE(less);
}

class MapRegistersBase : public LogCaptureTest {};

TEST_F(MapRegistersBase, PairsTheShorterRunAndWarnsOnMismatch) {
  struct SCase {
    const char *Source;
    const char *Shader;
    RegisterPairList Pairs;
    bool Warns;
  };
  // The run of pairs is as long as the smaller of the two register counts. It starts at source
  // register 0 and shader register 10, so float3x3 gives {0, 10}, {1, 11} and {2, 12}. Only
  // registers are compared: float4 onto float pairs one register with one and is no mismatch,
  // although the component counts differ.
  const SCase cases[] = {
      {"float4x4", "float4", {{0, 10}}, true},
      {"float4", "float4x4", {{0, 10}}, true},
      {"float3x3", "float3x3", {{0, 10}, {1, 11}, {2, 12}}, false},
      {"float4", "float", {{0, 10}}, false},
  };
  for (const SCase &c : cases) {
    SCOPED_TRACE(std::string(c.Source) + " onto " + c.Shader);
    RegisterPairList pairs;
    // The odd start value shows that the count is set by the call and not added to.
    std::uint32_t count = 99;
    EXPECT_TRUE(
        Parse(c.Source)->MapRegisters(pairs, count, *Parse(c.Shader), 10, 0));
    EXPECT_EQ(pairs, c.Pairs);
    EXPECT_EQ(count, c.Pairs.size());
  }
  // The whole list is compared, in the order of the cases, so the two cases with equal register
  // counts must not have logged anything.
  EXPECT_EQ(Warnings(Log()),
            (std::vector<std::string>{
                "A data source of type float4x4 is bound to a shader input, "
                "whose type is float4. These types have different numbers of "
                "registers, so the engine does not know how to pass the data "
                "correctly. This might lead to problems.",
                "A data source of type float4 is bound to a shader input, "
                "whose type is float4x4. These types have different numbers "
                "of registers, so the engine does not know how to pass the "
                "data correctly. This might lead to problems."}));
}

TEST_F(MapRegistersBase, UnknownCountSetsNoLimit) {
  // A define-sized array has no register count; the other count decides.
  const auto sized = ParseHLSLTypeName("float4", "[N]", nullptr);
  ASSERT_EQ(sized->GetRegisterCount(), -1);
  RegisterPairList pairs;
  std::uint32_t count = 99;
  EXPECT_TRUE(
      Parse("float4x2")->CType::MapRegisters(pairs, count, *sized, 3, 1));
  EXPECT_EQ(pairs, (RegisterPairList{{1, 3}, {2, 4}}));
  // Emptied so that a pair found afterwards could only come from the second call.
  pairs.clear();
  // With both counts unknown there is nothing to pair. The call still succeeds, with a count of 0.
  EXPECT_TRUE(sized->CType::MapRegisters(pairs, count, *sized, 3, 1));
  EXPECT_TRUE(pairs.empty());
  EXPECT_EQ(count, 0u);
}

TEST(CreateTypeFromVectorType, MapsEveryElementType) {
  // The index is the element type. Several element types share one shader type, so the mapping
  // cannot be reversed from the name.
  const char *scalarNames[kScalarTypeCount] = {
      "int",  "float", "uint", "float", "uint",  "float",
      "int",  "float", "uint", "float", "int",   "float",
      "uint", "float", "half", "float", "double"};
  for (std::uint32_t type = 0; type < kScalarTypeCount; ++type) {
    SCOPED_TRACE(type);
    // An entry count of 1 has to give a real scalar and not a vector of one component, whose name
    // would be float1 instead of float. The casts here and below tell the two classes apart.
    const auto scalar = CreateTypeFromVectorType(SVectorType(type, 1));
    ASSERT_TRUE(dynamic_cast<const CScalarType *>(scalar.get()));
    EXPECT_EQ(scalar->GetName(), scalarNames[type]);
    const auto vector = CreateTypeFromVectorType(SVectorType(type, 3));
    ASSERT_TRUE(dynamic_cast<const CVectorType *>(vector.get()));
    EXPECT_EQ(vector->GetName(), std::string(scalarNames[type]) + "3");
  }
}

TEST(CreateTypeFromVectorType, FormatsAndOutOfRangeWords) {
  struct SCase {
    std::uint16_t Word;
    const char *Name; // nullptr: none
    bool Valid;
  };
  // The high byte of a word is the entry count and the low byte the element type. So 0x020A means
  // two entries of element type 10, which is int, and gives int2. A bad count still gives a type,
  // though an invalid one, while an unknown element type gives a null pointer.
  const SCase cases[] = {
      {0x0101, "float", true},
      {0x0103, "float", true},
      {0x010F, "float", true},
      {0x020A, "int2", true},
      {0x0403, "float4", true},
      {0x030C, "uint3", true},
      {0x010E, "half", true},
      // Entry counts outside 1 to 4 give an invalid vector.
      {0x000F, "float0", false},
      {0x050F, "float5", false},
      {0xFF0F, "float255", false},
      // Element types above 16 give none.
      {0x0111, nullptr, false},
      {0x04FF, nullptr, false},
  };
  for (const SCase &c : cases) {
    SCOPED_TRACE(c.Word);
    const auto type = CreateTypeFromVectorType(SVectorType::FromWord(c.Word));
    // There is no object to ask for a name or validity in these cases, so the loop goes on with
    // the next word.
    if (!c.Name) {
      EXPECT_FALSE(type);
      continue;
    }
    ASSERT_TRUE(type);
    EXPECT_EQ(type->GetName(), c.Name);
    EXPECT_EQ(type->IsValid(), c.Valid);
  }
}

TEST(FunctionParameter, HoldsItsOwnClone) {
  auto type = Parse("float3");
  SFunctionParameter parameter(3, 0, *type, "Normal");
  // The source type is destroyed before the checks, so they only hold if the parameter keeps a
  // clone of its own.
  type.reset();
  EXPECT_EQ(parameter.InputModifier, 3);
  EXPECT_EQ(parameter.DefaultValueAvailable, 0);
  EXPECT_EQ(parameter.Name, "Normal");
  ASSERT_TRUE(parameter.pType);
  EXPECT_EQ(parameter.pType->GetName(), "float3");
  const SFunctionParameter copy = parameter;
  // Copying a parameter clones the type again. The two must not share one object, since both own
  // theirs.
  EXPECT_NE(copy.pType.get(), parameter.pType.get());
  EXPECT_EQ(copy.pType->GetName(), "float3");
  EXPECT_EQ(GetInputNamePrefix(), "_in_");
}
