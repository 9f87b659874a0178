// TypeSystemEndToEndTest.cpp: a library structure parsed from its body, used
// as an array, addressed register by register and paired with a data
// source's structure; a value's type matches the parsed name.
#include "foundation/HLSLTypeName.h"
#include "foundation/MatrixValue.h"
#include "foundation/Structure.h"

#include "tests/foundation/TypeLibraryDouble.h"

#include <gtest/gtest.h>

namespace {

using testsupport::LogCaptureTest;
using typetest::CTypeLibraryDouble;
using typetest::Warnings;

class TypeSystemEndToEnd : public LogCaptureTest {};

} // namespace

TEST_F(TypeSystemEndToEnd, LibraryStructureFromTextToRegisters) {
  const CTypeLibraryDouble library;
  const auto light = library.CloneType("SLight");
  ASSERT_TRUE(light);
  EXPECT_EQ(light->GetDeclaration(),
            "#ifndef __SLight__\n#define __SLight__\nstruct SLight{\n"
            "\tfloat4x4 World;\n\tfloat3 Direction;\n};\n#endif\n");

  const auto lights = ParseHLSLTypeName("SLight", "[2]", &library);
  ASSERT_TRUE(lights);
  EXPECT_TRUE(lights->IsValid());
  EXPECT_EQ(lights->GetRegisterCount(), 10);
  EXPECT_EQ(lights->GetRegisterAccessor(7), "[1].World._m02_m12_m22_m32");
  EXPECT_EQ(lights->GetRegisterSize(9), 3u);
  EXPECT_EQ(lights->GetComponentAccessor(36), "[1].Direction.y");

  // A data source's structure with a member of its own in front.
  const CStructure source(
      "SSourceLight", "float4 X; float4x4 World; float3 Direction;", &library);
  RegisterPairList pairs;
  std::uint32_t count = 0;
  EXPECT_TRUE(source.MapRegisters(pairs, count, *light, 0, 0));
  EXPECT_EQ(pairs, (RegisterPairList{{1, 0}, {2, 1}, {3, 2}, {4, 3}, {5, 4}}));
  EXPECT_EQ(count, 5u);

  const auto world = CMatrixValue<4, 4, 4>().GetType();
  bool less = true;
  EXPECT_TRUE(
      CompareTypes(*world, less, *ParseHLSLTypeName("float4x4", "", nullptr)));
  EXPECT_FALSE(less);
  EXPECT_TRUE(Warnings(Log()).empty());
}
