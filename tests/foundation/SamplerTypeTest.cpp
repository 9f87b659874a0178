// SamplerTypeTest.cpp: sampler, geometry-stream and read-write texture
// types: names, declarations, registers and validity.
#include "foundation/SamplerType.h"
#include "foundation/GeometryStreamType.h"
#include "foundation/ReadWriteTextureType.h"

#include "foundation/HLSLTypeName.h"
#include "foundation/ScalarType.h"
#include "foundation/VectorType.h"

#include "tests/foundation/TypeLibraryDouble.h"

#include <gtest/gtest.h>

namespace {

using typetest::CTypeLibraryDouble;

const CVectorType kFloat4(4, ORVSST_FLOAT);

} // namespace

TEST(SamplerType, NamesAndDeclarations) {
  struct SCase {
    std::unique_ptr<CSamplerType> Type;
    const char *Name;
    const char *Declaration;
  };
  // The second argument of C2DSamplerType is the sample count. With 0 the type is a structure that
  // pairs two sampler states with a texture, and the declaration spells that structure out. With 8
  // it is the built-in Texture2DMS, which needs no declaration. The texel type goes into the
  // structure's name as a suffix for uint and half, while float4 leaves the name bare.
  SCase cases[] = {
      {std::make_unique<C2DSamplerType>(kFloat4, 0), "SSamplerTexturePair2D",
       "struct SSamplerTexturePair2D{\n\tSamplerState Sampler;\n"
       "\tSamplerComparisonState SamplerComparison;\n"
       "\tTexture2D<float4> Texture;\n};"},
      {std::make_unique<C2DSamplerType>(kFloat4, 8), "Texture2DMS<float4,8>",
       ""},
      {std::make_unique<C3DSamplerType>(CScalarType(ORVSST_UINT)),
       "SSamplerTexturePair3D_uint",
       "struct SSamplerTexturePair3D_uint{\n\tSamplerState Sampler;\n"
       "\tSamplerComparisonState SamplerComparison;\n"
       "\tTexture3D<uint> Texture;\n};"},
      {std::make_unique<C3DSamplerType>(CScalarType(ORVSST_HALF)),
       "SSamplerTexturePair3D_half",
       "struct SSamplerTexturePair3D_half{\n\tSamplerState Sampler;\n"
       "\tSamplerComparisonState SamplerComparison;\n"
       "\tTexture3D<half> Texture;\n};"},
  };
  for (const SCase &c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(c.Type->GetName(), c.Name);
    EXPECT_EQ(c.Type->GetDeclaration(), c.Declaration);
    EXPECT_FALSE(c.Type->IsUserDefined());
    EXPECT_TRUE(c.Type->IsCopyable());
    EXPECT_TRUE(c.Type->IsValid());
    EXPECT_EQ(c.Type->GetScalarType(), ORVSST_VOID);
    // A sampler takes one register of size 4 although it has no scalar type, so the register count
    // alone does not tell that a type can be a structure member.
    EXPECT_EQ(c.Type->GetRegisterCount(), 1);
    EXPECT_EQ(c.Type->GetRegisterSize(0), 4u);
    EXPECT_EQ(c.Type->GetRegisterAccessor(0), "");
    EXPECT_FALSE(c.Type->CreateRegisterLayout());
    // The name parses back into the same type.
    const auto parsed = ParseHLSLTypeName(c.Name, "", nullptr);
    ASSERT_TRUE(parsed);
    bool less = true;
    EXPECT_TRUE(CompareTypes(*parsed, less, *c.Type));
    const auto clone = c.Type->Clone();
    EXPECT_EQ(clone->GetName(), c.Name);
    // The cast to a reference throws if the clone is not a sampler type, which fails the test
    // instead of comparing the wrong object.
    EXPECT_EQ(dynamic_cast<CSamplerType &>(*clone).GetDimensionText(),
              c.Type->GetDimensionText());
  }
  EXPECT_EQ(C2DSamplerType(kFloat4, 0).GetDimensionText(), "2D");
  EXPECT_EQ(C3DSamplerType(kFloat4).GetDimensionText(), "3D");
  EXPECT_EQ(C3DSamplerType(kFloat4).GetSampleCount(), 0u);
}

TEST(SamplerType, MapsOneRegister) {
  RegisterPairList pairs;
  std::uint32_t count = 0;
  // The last two arguments are the first shader register, 3, and the first source register, 7. A
  // pair holds the source register first, so the result is {7, 3}. The sampler has one register
  // and the matrix four, and only one pair is made.
  EXPECT_TRUE(C2DSamplerType(kFloat4, 0)
                  .MapRegisters(pairs, count,
                                *ParseHLSLTypeName("float4x4", "", nullptr), 3,
                                7));
  EXPECT_EQ(pairs, (RegisterPairList{{7, 3}}));
  EXPECT_EQ(count, 1u);
}

TEST(GeometryStreamType, NamesAndValidity) {
  const CTypeLibraryDouble library;
  struct SCase {
    std::unique_ptr<CType> Vertex;
    std::uint32_t Topology;
    const char *Name;
    bool UserDefined;
    bool Valid;
  };
  // Topology 0, 1 and 2 select point, line and triangle streams. Any other number tried here gives
  // an empty name, but it does not make the stream invalid: validity follows the vertex type
  // alone, as the case with 5 shows.
  SCase cases[] = {
      {library.CloneType("SVertex"), 2, "TriangleStream<SVertex>", true, true},
      {library.CloneType("SVertex"), 0, "PointStream<SVertex>", true, true},
      {std::make_unique<CVectorType>(4, ORVSST_FLOAT), 1, "LineStream<float4>",
       false, true},
      {library.CloneType("SVertex"), 5, "", true, true},
      // A stream has no register count, so a stream of streams is invalid.
      {std::make_unique<CGeometryStreamType>(library.CloneType("SVertex"), 2),
       2, "TriangleStream<TriangleStream<SVertex>>", true, false},
      // Without a vertex type.
      {nullptr, 2, "TriangleStream<>", false, false},
      {nullptr, 7, "", false, false},
  };
  // The loop variable is not const because the vertex type is moved out of the case below.
  for (SCase &c : cases) {
    SCOPED_TRACE(c.Name);
    // The declaration is taken before the move, which leaves c.Vertex null. A stream adds nothing
    // of its own: it declares what its vertex type declares, and nothing without one.
    const std::string declaration =
        c.Vertex ? c.Vertex->GetDeclaration() : std::string();
    const CGeometryStreamType stream(std::move(c.Vertex), c.Topology);
    EXPECT_EQ(stream.GetName(), c.Name);
    EXPECT_EQ(stream.IsUserDefined(), c.UserDefined);
    EXPECT_EQ(stream.GetDeclaration(), declaration);
    EXPECT_EQ(stream.IsValid(), c.Valid);
    EXPECT_FALSE(stream.IsCopyable());
    EXPECT_EQ(stream.GetScalarType(), ORVSST_VOID);
    // A count of -1 means that there is no register count, as opposed to a count of zero.
    EXPECT_EQ(stream.GetRegisterCount(), -1);
    EXPECT_EQ(stream.Clone()->GetName(), c.Name);
  }
}

TEST(ReadWriteTextureType, ParsesPrintsAndRefusesCopies) {
  const auto type = ParseHLSLTypeName("RWTexture2D<float4>", "", nullptr);
  ASSERT_TRUE(type);
  EXPECT_EQ(type->GetName(), "RWTexture2D<float4>");
  // The printed name has to parse again, so the result is dereferenced without a check of its own.
  EXPECT_EQ(ParseHLSLTypeName(type->GetName(), "", nullptr)->GetName(),
            "RWTexture2D<float4>");
  EXPECT_EQ(type->GetRegisterCount(), -1);
  EXPECT_FALSE(type->IsCopyable());
  EXPECT_FALSE(type->IsUserDefined());
  EXPECT_EQ(type->GetDeclaration(), "");
  EXPECT_EQ(type->GetScalarType(), ORVSST_VOID);
  EXPECT_TRUE(type->IsValid());
  EXPECT_EQ(type->Clone()->GetName(), "RWTexture2D<float4>");

  // A missing texel type is allowed at construction. The name then has empty brackets, and only
  // IsValid reports the problem.
  const CReadWriteTextureType empty(nullptr);
  EXPECT_EQ(empty.GetName(), "RWTexture2D<>");
  EXPECT_FALSE(empty.IsValid());
  // The texture is also invalid when its texel type is, here a vector of zero components.
  EXPECT_FALSE(
      CReadWriteTextureType(std::make_unique<CVectorType>(0, ORVSST_FLOAT))
          .IsValid());
}
