// HLSLTypeNameTest.cpp: the forms of HLSL type names that parse into types,
// and those that give none.
#include "foundation/HLSLTypeName.h"

#include "foundation/ArrayType.h"
#include "foundation/GeometryStreamType.h"
#include "foundation/MatrixType.h"
#include "foundation/ReadWriteTextureType.h"
#include "foundation/SamplerType.h"
#include "foundation/ScalarType.h"
#include "foundation/VectorType.h"

#include "tests/foundation/TypeLibraryDouble.h"

#include <gtest/gtest.h>

#include <typeinfo>

namespace {

using typetest::CTypeLibraryDouble;
using typetest::FullName;

// Expected outcome of a parse. None stands for a null result, the rest for the concrete class of
// the returned type.
enum class EKind {
  None,
  Scalar,
  Vector,
  Matrix,
  Array,
  Structure,
  Sampler2D,
  Sampler3D,
  Stream,
  ReadWrite
};

// Gives a pointer because None has no class to name. A type_info object lives until the program
// ends, so the pointer stays valid, but a caller must rule out None before dereferencing it.
const std::type_info *KindClass(EKind kind) {
  switch (kind) {
  case EKind::None:
    return nullptr;
  case EKind::Scalar:
    return &typeid(CScalarType);
  case EKind::Vector:
    return &typeid(CVectorType);
  case EKind::Matrix:
    return &typeid(CMatrixType);
  case EKind::Array:
    return &typeid(CArrayType);
  case EKind::Structure:
    return &typeid(CStructure);
  case EKind::Sampler2D:
    return &typeid(C2DSamplerType);
  case EKind::Sampler3D:
    return &typeid(C3DSamplerType);
  case EKind::Stream:
    return &typeid(CGeometryStreamType);
  case EKind::ReadWrite:
    return &typeid(CReadWriteTextureType);
  }
  // Reached only by a value outside the enumerators, since the switch returns for all of them.
  return nullptr;
}

// One row gives the type text and the array suffix as two separate arguments, as a declaration
// splits them around the variable name. For a row of kind None the printed form is left empty and
// is not compared.
struct SParseCase {
  const char *Type;
  const char *Array;
  EKind Kind;
  const char *Printed; // name and suffix of the result
};

// Parsed with the library double.
const SParseCase kParseCases[] = {
    // Basic forms.
    {"float", "", EKind::Scalar, "float"},
    {"bool", "", EKind::Scalar, "bool"},
    {"double", "", EKind::Scalar, "double"},
    {"float1", "", EKind::Vector, "float1"},
    {"uint3", "", EKind::Vector, "uint3"},
    {"float1x1", "", EKind::Matrix, "float1x1"},
    {"half2x4", "", EKind::Matrix, "half2x4"},
    {"float5", "", EKind::None, ""},
    {"float4x5", "", EKind::None, ""},
    {"float0", "", EKind::None, ""},
    {"Float4", "", EKind::None, ""},
    {"float 4", "", EKind::None, ""},
    {" float4", "", EKind::None, ""},
    {"matrix", "", EKind::None, ""},
    {"vector<float,4>", "", EKind::None, ""},
    {"", "", EKind::None, ""},
    // Sampler pair names.
    {"SSamplerTexturePair2D", "", EKind::Sampler2D, "SSamplerTexturePair2D"},
    {"SSamplerTexturePair3D", "", EKind::Sampler3D, "SSamplerTexturePair3D"},
    {"SSamplerTexturePair2D_uint2", "", EKind::Sampler2D,
     "SSamplerTexturePair2D_uint2"},
    {"SSamplerTexturePair3D_half", "", EKind::Sampler3D,
     "SSamplerTexturePair3D_half"},
    {"SSamplerTexturePair2D_float4", "", EKind::Sampler2D,
     "SSamplerTexturePair2D"},
    {"SSamplerTexturePair3D_float4x4", "", EKind::None, ""},
    {"SSamplerTexturePair2D_SVertex", "", EKind::None, ""},
    {"SSamplerTexturePair4D", "", EKind::None, ""},
    // Template forms.
    {"RWTexture2D<float4>", "", EKind::ReadWrite, "RWTexture2D<float4>"},
    {"RWTexture2D < uint > ", "", EKind::ReadWrite, "RWTexture2D<uint>"},
    {"RWTexture2D<float4x4>", "", EKind::None, ""},
    {"Texture2DMS<float4,4>", "", EKind::Sampler2D, "Texture2DMS<float4,4>"},
    {"Texture2DMS< float4, 16 >", "", EKind::Sampler2D,
     "Texture2DMS<float4,16>"},
    {"Texture2DMS<float4>", "", EKind::None, ""},
    {"Texture2DMS<float4,0>", "", EKind::None, ""},
    {"Texture2DMS<float4 ,4>", "", EKind::None, ""},
    {"Texture2DMS<float4,4294967296>", "", EKind::None, ""},
    {"Texture2DMS<SVertex,4>", "", EKind::None, ""},
    {"PointStream<float4>", "", EKind::Stream, "PointStream<float4>"},
    {"LineStream<SInner>", "", EKind::Stream, "LineStream<SInner>"},
    {"TriangleStream<SVertex>", "", EKind::Stream, "TriangleStream<SVertex>"},
    {"TriangleStream<Unknown>", "", EKind::None, ""},
    {"Texture2D<float4>", "", EKind::None, ""},
    // Library lookups.
    {"Foo", "", EKind::Structure, "Foo"},
    {"Foo<float4>", "", EKind::None, ""},
    {"foo", "", EKind::None, ""},
    {"Unknown", "", EKind::None, ""},
    // Arrays.
    {"float4", "[ 8 ]", EKind::Array, "float4[8]"},
    {"float3", "[MAX_LIGHTS]", EKind::Array, "float3[MAX_LIGHTS]"},
    {"SLight", "[2]", EKind::Array, "SLight[2]"},
    {"SSamplerTexturePair2D", "[4]", EKind::Array, "SSamplerTexturePair2D[4]"},
    {"float", "[]", EKind::Scalar, "float"},
    {"float", "4", EKind::Scalar, "float"},
    {"RWTexture2D<float4>", "[4]", EKind::ReadWrite, "RWTexture2D<float4>"},
    {"TriangleStream<SVertex>", "[2]", EKind::Stream,
     "TriangleStream<SVertex>"},
    {"Unknown", "[2]", EKind::None, ""},
};

} // namespace

TEST(ParseHLSLTypeName, Forms) {
  const CTypeLibraryDouble library;
  for (const SParseCase &c : kParseCases) {
    // Quoting both texts makes leading blanks, trailing blanks and empty strings visible in a
    // failure message.
    SCOPED_TRACE(std::string("\"") + c.Type + "\" \"" + c.Array + "\"");
    const std::unique_ptr<CType> type =
        ParseHLSLTypeName(c.Type, c.Array, &library);
    if (c.Kind == EKind::None) {
      // The streamed operand is evaluated only when the expectation fails, that is when a type did
      // come back, so a null pointer is not dereferenced here.
      EXPECT_FALSE(type) << FullName(*type);
      continue;
    }
    // A fatal check, because the next lines dereference the result. It leaves the whole test, so
    // the rows after a failing one do not run.
    ASSERT_TRUE(type);
    // typeid on the dereferenced pointer gives the dynamic class and compares it exactly, so an
    // object of a class derived from the expected one would fail too. Rows of kind None have
    // already continued, so KindClass is not null here.
    EXPECT_EQ(typeid(*type), *KindClass(c.Kind));
    // The printed form is the normalized one, not the input: "Texture2DMS< float4, 16 >" has to
    // print as "Texture2DMS<float4,16>", and an array size keeps its text, as in
    // "float3[MAX_LIGHTS]".
    EXPECT_EQ(FullName(*type), c.Printed);
  }
}

TEST(ParseHLSLTypeName, WithoutLibraryNamesGiveNone) {
  // Without a library, a structure name has nowhere to be looked up, either alone or as the
  // element of a stream. Built-in names such as float4 do not depend on it.
  EXPECT_FALSE(ParseHLSLTypeName("Foo", "", nullptr));
  EXPECT_FALSE(ParseHLSLTypeName("TriangleStream<SVertex>", "", nullptr));
  EXPECT_TRUE(ParseHLSLTypeName("float4", "", nullptr));
}

TEST(ParseHLSLTypeName, TemplateDetails) {
  const CTypeLibraryDouble library;
  const auto multisampled =
      ParseHLSLTypeName("Texture2DMS<float4,16>", "", &library);
  // The cast gives null both for a failed parse and for another class, so the one assertion below
  // covers both. The raw pointer borrows from multisampled and is valid only while that owner
  // lives.
  const auto *sampler =
      dynamic_cast<const C2DSamplerType *>(multisampled.get());
  ASSERT_TRUE(sampler);
  EXPECT_EQ(sampler->GetSampleCount(), 16u);
  EXPECT_EQ(sampler->GetTexelType()->GetName(), "float4");

  const auto pair = ParseHLSLTypeName("SSamplerTexturePair2D", "", &library);
  // The cast goes to the common sampler base, as the sample count and texel type are read through
  // it. A count of 0 tells a plain pair from a multisampled texture, which reports its own count,
  // 16 above.
  const auto *defaultSampler = dynamic_cast<const CSamplerType *>(pair.get());
  ASSERT_TRUE(defaultSampler);
  EXPECT_EQ(defaultSampler->GetSampleCount(), 0u);
  // With no suffix in the name the texel type falls back to a float4 vector. This is why the table
  // expects "SSamplerTexturePair2D_float4" to print without its suffix.
  EXPECT_EQ(typeid(*defaultSampler->GetTexelType()), typeid(CVectorType));
  EXPECT_EQ(defaultSampler->GetTexelType()->GetName(), "float4");

  // The order matters: the index of each name is also the topology value it must yield, 0 for
  // points, 1 for lines and 2 for triangles.
  const char *streams[] = {"PointStream<SVertex>", "LineStream<SVertex>",
                           "TriangleStream<SVertex>"};
  for (std::uint32_t topology = 0; topology < 3; ++topology) {
    const auto type = ParseHLSLTypeName(streams[topology], "", &library);
    const auto *stream = dynamic_cast<const CGeometryStreamType *>(type.get());
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream->GetTopology(), topology);
  }

  // The library's type is a clone: it lives on its own.
  auto foo = ParseHLSLTypeName("Foo", "", &library);
  ASSERT_TRUE(foo);
  EXPECT_TRUE(foo->IsValid());
  EXPECT_EQ(foo->GetRegisterCount(), 1);
}

TEST(ParseHLSLTypeName, PathologicalTextsGiveNone) {
  std::string nested = "float4";
  // Each pass adds 13 characters around the previous text, so the result is 2606 characters long
  // and well formed at every level. It must still give none, while the three levels at the end of
  // this test must parse: depth itself is limited.
  for (int i = 0; i < 200; ++i)
    nested = "PointStream<" + nested + ">";
  EXPECT_FALSE(ParseHLSLTypeName(nested, "", nullptr));
  // Two thousand opening brackets with no name and no closing bracket.
  EXPECT_FALSE(ParseHLSLTypeName(std::string(2000, '<'), "", nullptr));
  // A long run of blanks is followed by an ending that cannot match, since a comma stands where
  // the closing bracket belongs.
  EXPECT_FALSE(ParseHLSLTypeName(
      "RWTexture2D<" + std::string(2000, ' ') + "float4 ,", "", nullptr));
  // An unclosed bracket is no array suffix, so the element type is expected to come back, as it
  // does for "[]" in the table.
  EXPECT_TRUE(
      ParseHLSLTypeName("float", "[" + std::string(2000, ' '), nullptr));
  // Moderate nesting still parses.
  const auto stream = ParseHLSLTypeName(
      "PointStream<PointStream<PointStream<float4>>>", "", nullptr);
  ASSERT_TRUE(stream);
  EXPECT_EQ(stream->GetName(), "PointStream<PointStream<PointStream<float4>>>");
}
