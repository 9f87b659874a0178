// ValueTest.cpp: value texts, types, registers, copies and clones.
#include "foundation/ArrayValue.h"
#include "foundation/MatrixValue.h"
#include "foundation/ScalarValue.h"
#include "foundation/VectorValue.h"

#include "foundation/HLSLTypeName.h"

#include <gtest/gtest.h>

namespace {

SRegisterValue Floats(float x, float y, float z, float w) {
  SRegisterValue r;
  r.SetFloat(0, x);
  r.SetFloat(1, y);
  r.SetFloat(2, z);
  r.SetFloat(3, w);
  return r;
}

SRegisterValue UInts(std::uint32_t x, std::uint32_t y, std::uint32_t z,
                     std::uint32_t w) {
  SRegisterValue r;
  r.SetUInt(0, x);
  r.SetUInt(1, y);
  r.SetUInt(2, z);
  r.SetUInt(3, w);
  return r;
}

// A matrix whose element (i, j) is 1 + i * C + j: rows count up.
template <class M> M Counting(std::uint32_t rows, std::uint32_t columns) {
  M value;
  for (std::uint32_t i = 0; i < rows; ++i)
    for (std::uint32_t j = 0; j < columns; ++j)
      value.At(i, j) = static_cast<float>(1 + i * columns + j);
  return value;
}

using CFloat4Array = CArrayValue<CVectorValue<4, 4>>;

} // namespace

TEST(Value, TextsTypesAndCounts) {
  struct SCase {
    std::unique_ptr<CValue> Value;
    const char *Text;
    const char *TypeName;
    ORV_SHADER_SCALAR_TYPE ElementType;
    std::uint32_t Registers;
  };
  SCase cases[] = {
      {std::make_unique<CVectorValue<4, 4>>(
           CVectorValue<4, 4>{0.0f, 0.0f, 0.0f, 1.0f}),
       "float4(0.000000,0.000000,0.000000,1.000000)", "float4", ORVSST_FLOAT,
       1},
      {std::make_unique<CScalarValue<0>>(true), "bool(true)", "bool",
       ORVSST_BOOL, 1},
      {std::make_unique<CScalarValue<0>>(), "bool(false)", "bool", ORVSST_BOOL,
       1},
      {std::make_unique<CScalarValue<2>>(4294967295u), "uint(-1)", "uint",
       ORVSST_UINT, 1},
      {std::make_unique<CScalarValue<1>>(-7), "int(-7)", "int", ORVSST_INT, 1},
      {std::make_unique<CScalarValue<4>>(0.5f), "float(0.500000)", "float",
       ORVSST_FLOAT, 1},
      {std::make_unique<CVectorValue<3, 2>>(CVectorValue<3, 2>{8, 4, 1}),
       "uint3(8,4,1)", "uint3", ORVSST_UINT, 1},
      {std::make_unique<CVectorValue<2, 1>>(CVectorValue<2, 1>{-1, 2}),
       "int2(-1,2)", "int2", ORVSST_INT, 1},
      {std::make_unique<CMatrixValue<2, 2, 4>>(
           Counting<CMatrixValue<2, 2, 4>>(2, 2)),
       "float2x2(1.000000,2.000000,3.000000,4.000000)", "float2x2",
       ORVSST_FLOAT, 2},
      {std::make_unique<CMatrixValue<4, 3, 4>>(
           Counting<CMatrixValue<4, 3, 4>>(4, 3)),
       "float4x3(1.000000,2.000000,3.000000,4.000000,5.000000,6.000000,"
       "7.000000,8.000000,9.000000,10.000000,11.000000,12.000000)",
       "float4x3", ORVSST_FLOAT, 3},
      {std::make_unique<CMatrixValue<1, 3, 2>>(), "uint1x3(0,0,0)", "uint1x3",
       ORVSST_UINT, 3},
      {std::make_unique<CMatrixValue<1, 1, 0>>(), "bool1x1(false)", "bool1x1",
       ORVSST_BOOL, 1},
      {std::make_unique<CFloat4Array>(), "{}", "float4", ORVSST_FLOAT, 0},
      {std::make_unique<CFloat4Array>(
           std::vector<CVectorValue<4, 4>>{{1.0f, 2.0f, 3.0f, 4.0f}, {}}),
       "{float4(1.000000,2.000000,3.000000,4.000000),"
       "float4(0.000000,0.000000,0.000000,0.000000)}",
       "float4", ORVSST_FLOAT, 2},
  };
  for (const SCase &c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(c.Value->ToString(), c.Text);
    EXPECT_EQ(c.Value->GetType()->GetName(), c.TypeName);
    EXPECT_TRUE(c.Value->GetType()->IsValid());
    EXPECT_EQ(c.Value->GetElementType(), c.ElementType);
    EXPECT_EQ(c.Value->GetRegisterCount(), c.Registers);
    EXPECT_EQ(static_cast<std::int32_t>(c.Value->GetRegisterCount()),
              c.Value->GetType()->GetRegisterCount());
  }
}

TEST(Value, TypesCompareEqualToParsedNames) {
  struct SCase {
    std::unique_ptr<CValue> Value;
    const char *Type;
    const char *Array;
  };
  SCase cases[] = {
      {std::make_unique<CMatrixValue<4, 4, 4>>(), "float4x4", ""},
      {std::make_unique<CVectorValue<3, 2>>(), "uint3", ""},
      {std::make_unique<CScalarValue<1>>(), "int", ""},
      {std::make_unique<CMatrixValue<1, 4, 4>>(), "float1x4", ""},
      {std::make_unique<CFloat4Array>(std::vector<CVectorValue<4, 4>>(3)),
       "float4", "[3]"},
  };
  for (const SCase &c : cases) {
    SCOPED_TRACE(c.Type);
    const auto parsed = ParseHLSLTypeName(c.Type, c.Array, nullptr);
    ASSERT_TRUE(parsed);
    bool less = true;
    EXPECT_TRUE(CompareTypes(*c.Value->GetType(), less, *parsed));
    EXPECT_FALSE(less);
  }
  const auto empty = CFloat4Array().GetType();
  EXPECT_EQ(empty->GetNameSuffix(), "[0]");
  EXPECT_EQ(empty->GetRegisterCount(), 0);
}

TEST(Value, Registers) {
  // Column j of a matrix is register j.
  const auto m22 = Counting<CMatrixValue<2, 2, 4>>(2, 2);
  EXPECT_EQ(m22.GetRegister(0), Floats(1, 3, 0, 0));
  EXPECT_EQ(m22.GetRegister(1), Floats(2, 4, 0, 0));
  EXPECT_EQ(m22.GetRegister(2), SRegisterValue());
  const auto m43 = Counting<CMatrixValue<4, 3, 4>>(4, 3);
  EXPECT_EQ(m43.GetRegister(0), Floats(1, 4, 7, 10));
  EXPECT_EQ(m43.GetRegister(2), Floats(3, 6, 9, 12));
  const auto m34 = Counting<CMatrixValue<3, 4, 4>>(3, 4);
  EXPECT_EQ(m34.GetRegister(3), Floats(4, 8, 12, 0));
  // A one-row matrix gives one element per register.
  const auto m14 = Counting<CMatrixValue<1, 4, 4>>(1, 4);
  EXPECT_EQ(m14.GetRegister(2), Floats(3, 0, 0, 0));

  // A vector packs its components into one register.
  const CVectorValue<3, 4> v3{1.0f, 2.0f, 3.0f};
  EXPECT_EQ(v3.GetRegister(0), Floats(1, 2, 3, 0));
  EXPECT_EQ(v3.GetRegister(1), SRegisterValue());
  const CVectorValue<2, 1> v2{-1, 5};
  EXPECT_EQ(v2.GetRegister(0), UInts(0xFFFFFFFFu, 5, 0, 0));
  EXPECT_EQ((CVectorValue<3, 2>{1, 2, 3}.GetRegister(0)), UInts(1, 2, 3, 0));

  // Scalars: the element, then zeros; bool writes only component 0.
  EXPECT_EQ(CScalarValue<4>(2.5f).GetRegister(0), Floats(2.5f, 0, 0, 0));
  EXPECT_EQ(CScalarValue<2>(4294967295u).GetRegister(0),
            UInts(0xFFFFFFFFu, 0, 0, 0));
  EXPECT_EQ(CScalarValue<0>(true).GetRegister(0), UInts(1, 0, 0, 0));
  EXPECT_EQ(CScalarValue<0>(false).GetRegister(0), UInts(0, 0, 0, 0));
  CMatrixValue<1, 1, 0> boolMatrix;
  boolMatrix.At(0, 0) = true;
  EXPECT_EQ(boolMatrix.GetRegister(0), UInts(1, 0, 0, 0));
}

TEST(Value, ArrayRegisters) {
  CFloat4Array array(std::vector<CVectorValue<4, 4>>{{1.0f, 2.0f, 3.0f, 4.0f},
                                                     {5.0f, 6.0f, 7.0f, 8.0f}});
  EXPECT_EQ(array.GetRegisterCount(), 2u);
  EXPECT_EQ(array.GetRegister(0), Floats(1, 2, 3, 4));
  EXPECT_EQ(array.GetRegister(1), Floats(5, 6, 7, 8));
  EXPECT_EQ(array.GetRegister(2), SRegisterValue());

  const CFloat4Array empty;
  EXPECT_EQ(empty.GetRegisterCount(), 0u);
  EXPECT_EQ(empty.GetRegister(0), SRegisterValue());
  EXPECT_EQ(empty.GetEntries(), nullptr);

  // Arrays of multi-register elements index by the element's count.
  CArrayValue<CMatrixValue<2, 2, 4>> matrices(
      std::vector<CMatrixValue<2, 2, 4>>(2));
  matrices.GetElement(1) = Counting<CMatrixValue<2, 2, 4>>(2, 2);
  EXPECT_EQ(matrices.GetRegisterCount(), 4u);
  EXPECT_EQ(matrices.GetRegister(3), Floats(2, 4, 0, 0));
}

TEST(Value, CopyFromRequiresTheSameClass) {
  CVectorValue<4, 4> vector{1.0f, 2.0f, 3.0f, 4.0f};
  CMatrixValue<1, 4, 4> matrix = Counting<CMatrixValue<1, 4, 4>>(1, 4);
  EXPECT_FALSE(vector.CopyFrom(matrix));
  EXPECT_FALSE(matrix.CopyFrom(vector));
  CScalarValue<4> scalar(3.0f);
  CMatrixValue<1, 1, 4> oneByOne;
  EXPECT_FALSE(scalar.CopyFrom(oneByOne));
  EXPECT_FALSE(oneByOne.CopyFrom(scalar));
  EXPECT_FALSE(scalar.CopyFrom(CScalarValue<1>(2)));
  EXPECT_EQ(scalar.Get(), 3.0f);
  EXPECT_EQ(vector.ToString(), "float4(1.000000,2.000000,3.000000,4.000000)");

  CVectorValue<4, 4> other{9.0f, 8.0f, 7.0f, 6.0f};
  EXPECT_TRUE(vector.CopyFrom(other));
  EXPECT_EQ(vector.GetRegister(0), Floats(9, 8, 7, 6));
  EXPECT_TRUE(scalar.CopyFrom(CScalarValue<4>(5.0f)));
  EXPECT_EQ(scalar.Get(), 5.0f);

  CFloat4Array array;
  EXPECT_FALSE(array.CopyFrom(vector));
  CFloat4Array source(std::vector<CVectorValue<4, 4>>(3));
  source.GetElement(2) = other;
  EXPECT_TRUE(array.CopyFrom(source));
  EXPECT_EQ(array.GetRegisterCount(), 3u);
  EXPECT_EQ(array.GetRegister(2), Floats(9, 8, 7, 6));
  EXPECT_EQ(array.GetEntries(), array.GetElement(0).GetEntries());
}

TEST(Value, CopiesAndClonesAreIndependent) {
  CMatrixValue<3, 3, 4> matrix = Counting<CMatrixValue<3, 3, 4>>(3, 3);
  CMatrixValue<3, 3, 4> copy = matrix;
  EXPECT_EQ(copy.GetEntries(), &copy.At(0, 0));
  matrix.At(0, 0) = 100.0f;
  EXPECT_EQ(copy.At(0, 0), 1.0f);
  EXPECT_EQ(*copy.GetEntries(), 1.0f);
  copy = matrix;
  EXPECT_EQ(copy.GetEntries(), &copy.At(0, 0));
  EXPECT_EQ(copy.At(0, 0), 100.0f);

  // Column-major storage through the entry pointer: (i, j) at j * R + i.
  EXPECT_EQ(matrix.GetEntries()[1 * 3 + 2], matrix.At(2, 1));

  auto vector = std::make_unique<CVectorValue<4, 4>>(
      CVectorValue<4, 4>{1.0f, 2.0f, 3.0f, 4.0f});
  const std::unique_ptr<CValue> clone = vector->Clone();
  (*vector)[0] = 50.0f;
  vector.reset();
  EXPECT_EQ(clone->ToString(), "float4(1.000000,2.000000,3.000000,4.000000)");
  const auto &typed = dynamic_cast<const CVectorValue<4, 4> &>(*clone);
  EXPECT_EQ(typed.GetEntries(), &typed[0]);

  auto array = std::make_unique<CFloat4Array>(
      std::vector<CVectorValue<4, 4>>{{1.0f, 1.0f, 1.0f, 1.0f}});
  const std::unique_ptr<CValue> arrayClone = array->Clone();
  CFloat4Array arrayCopy = *array;
  array->GetElement(0)[0] = 7.0f;
  array->Resize(4);
  EXPECT_EQ(array->GetEntries(), array->GetElement(0).GetEntries());
  array.reset();
  EXPECT_EQ(arrayClone->ToString(),
            "{float4(1.000000,1.000000,1.000000,1.000000)}");
  EXPECT_EQ(arrayCopy.GetRegister(0), Floats(1, 1, 1, 1));
  EXPECT_EQ(arrayCopy.GetEntries(), arrayCopy.GetElement(0).GetEntries());

  // The elements of a growing array keep pointing at their own storage.
  CFloat4Array growing;
  for (int i = 0; i < 9; ++i) {
    growing.Resize(growing.GetElementCount() + 1);
    growing.GetElement(growing.GetElementCount() - 1)[0] =
        static_cast<float>(i);
  }
  for (std::uint32_t i = 0; i < growing.GetElementCount(); ++i) {
    EXPECT_EQ(growing.GetElement(i).GetEntries(), &growing.GetElement(i)[0]);
    EXPECT_EQ(growing.GetRegister(i), Floats(static_cast<float>(i), 0, 0, 0));
  }
}

TEST(Value, DefaultsAreZero) {
  EXPECT_EQ((CMatrixValue<4, 4, 4>().ToString()),
            "float4x4(0.000000,0.000000,0.000000,0.000000,0.000000,0.000000,"
            "0.000000,0.000000,0.000000,0.000000,0.000000,0.000000,0.000000,"
            "0.000000,0.000000,0.000000)");
  EXPECT_EQ((CVectorValue<2, 1>().ToString()), "int2(0,0)");
  // Components beyond the list stay 0; extra ones are ignored.
  EXPECT_EQ((CVectorValue<3, 2>{7}).ToString(), "uint3(7,0,0)");
}
