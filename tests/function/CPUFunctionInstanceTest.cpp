// CPUFunctionInstanceTest.cpp: a CPU implementation evaluated through a
// function instance in a tree, fed by constants and read through the
// instance's outputs.
#include "function/CPUFunctionsShadow.h"
#include "function/Function.h"
#include "function/FunctionCodeHLSL.h"
#include "function/FunctionContext.h"
#include "function/FunctionDefinition.h"

#include "framework/Constant.h"
#include "framework/DefinitionParentComponent.h"
#include "framework/PlainParentComponent.h"
#include "framework/Root.h"
#include "framework/UpdateManager.h"

#include "tests/function/CPUFunctionTestSupport.h"
#include "tests/function/FunctionTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using cputest::ExpectExact;
using cputest::Float4x4;
using cputest::Rows;
using cputest::Vector;
using functiontest::CReader;

using Float = CScalarValue<4>;
using Float3 = CVectorValue<3, 4>;

using functiontest::AddExpected;

// Accepts a null source and returns null for it, and also for a value of another class, so callers
// need a single null check.
const Float4x4 *MatrixOf(const CDataSourceContext *source) {
  return source ? dynamic_cast<const Float4x4 *>(source->GetValue()) : nullptr;
}

// The spot light camera's definition under "/Definition/Function/Shadow",
// an instance of it at "/World/SpotLightCamera" fed by the constants of a
// spot light at (1, 2, 3) with a half angle of pi/4, near 1 and far 11, and
// a reader of both outputs.
TEST(CPUFunctionInstance, SpotLightCameraFollowsItsDirection) {
  // Owns the whole tree. The raw pointers below, and the sources taken from the reader, are used
  // only while it lives.
  auto root = std::make_unique<CRoot>("Root");
  CConstant<Float3> *direction = nullptr;
  CReader *reader = nullptr;
  {
    // Stays open while the tree is built and closes before the reader is asked for its sources, so
    // that the references between the components are resolved by then.
    CUpdateScope scope;
    // AddExpected returns the child it added, which lets the inner call serve as the parent of the
    // outer one.
    auto *functions = AddExpected(
        *AddExpected(
            *root, std::make_unique<CDefinitionParentComponent>("Definition")),
        std::make_unique<CPlainParentComponent>("Function"));
    auto *shadow = AddExpected(
        *functions, std::make_unique<CPlainParentComponent>("Shadow"));
    // The signature lists the two outputs first and then the five inputs, in the order in which
    // the implementation registers its parameters. Matching goes by position, so reordering either
    // side would break the pair.
    auto *definition = AddExpected(
        *shadow,
        std::make_unique<CFunctionDefinition>(
            std::make_unique<CFunctionCodeHLSL>(functiontest::MakeHLSL(
                "ComputeSpotLightCamera", "void",
                "out float4x4 OutViewToWorldSpace, "
                "out float4x4 OutViewToProjectionSpace, float3 Position, "
                "float3 Direction, float HalfAngle, float NearDistance, "
                "float FarDistance")),
            "", ""));
    // Attached directly to the definition, so this test does not depend on the library
    // declarations or on fixture files.
    definition->SetCPUImplementation(
        CCPUFunction::Create<CComputeSpotLightCamera>());

    auto *world =
        AddExpected(*root, std::make_unique<CPlainParentComponent>("World"));
    AddExpected(*world, std::make_unique<CConstant<Float3>>(
                            "Position", Vector<Float3>({1, 2, 3})));
    direction =
        AddExpected(*world, std::make_unique<CConstant<Float3>>(
                                "Direction", Vector<Float3>({0, 0, 1})));
    AddExpected(*world, std::make_unique<CConstant<Float>>("HalfAngle",
                                                           Float(0.7853982f)));
    AddExpected(*world, std::make_unique<CConstant<Float>>("NearDistance",
                                                           Float(1.0f)));
    AddExpected(*world, std::make_unique<CConstant<Float>>("FarDistance",
                                                           Float(11.0f)));
    auto *instance = AddExpected(
        *world, std::make_unique<CFunction>(
                    CComponentPath(
                        "/Definition/Function/Shadow/ComputeSpotLightCamera"),
                    "SpotLightCamera"));
    // Only the inputs get references. The outputs are reached from the other side, by the paths of
    // the reader.
    for (const char *input :
         {"Position", "Direction", "HalfAngle", "NearDistance", "FarDistance"})
      instance->AddReferenceString(input, std::string("Parent/") + input);
    // The order of the paths fixes the indices used with GetSource: 0 is the view matrix and 1 the
    // projection.
    reader = AddExpected(*world, std::make_unique<CReader>(
                                     "Read", std::vector<std::string>{
                                                 "Parent/SpotLightCamera/"
                                                 "OutViewToWorldSpace",
                                                 "Parent/SpotLightCamera/"
                                                 "OutViewToProjectionSpace"}));
  }
  // Both sources are taken once and kept. The loop at the end reads new values through the same
  // pointers.
  const CDataSourceContext *view = reader->GetSource(0);
  const CDataSourceContext *projection = reader->GetSource(1);
  ASSERT_NE(MatrixOf(view), nullptr);
  ASSERT_NE(MatrixOf(projection), nullptr);

  const Float4x4 alongZ =
      Rows({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1});
  ExpectExact(*MatrixOf(view), alongZ);
  const Float4x4 &p = *MatrixOf(projection);
  // With near 1 and far 11 every entry carries the factor 1/10. A point at z = 1 gets depth 0.11 -
  // 0.11 = 0, and one at z = 11 gets 1.21 - 0.11 = 1.1 with w = 1.1, which is depth 1 after the
  // division.
  EXPECT_FLOAT_EQ(p.At(0, 0), 0.1f);
  EXPECT_FLOAT_EQ(p.At(1, 1), 0.1f);
  EXPECT_FLOAT_EQ(p.At(2, 2), 0.11f);
  EXPECT_FLOAT_EQ(p.At(2, 3), 0.1f);
  EXPECT_FLOAT_EQ(p.At(3, 2), -0.11f);
  // Skips the diagonal and the two entries checked above, so the ten remaining ones must be
  // exactly zero.
  for (std::uint32_t r = 0; r < 4; ++r)
    for (std::uint32_t c = 0; c < 4; ++c)
      if (r != c && !(r == 2 && c == 3) && !(r == 3 && c == 2)) {
        EXPECT_EQ(p.At(r, c), 0.0f) << r << "," << c;
      }
  // The loop leaves out the diagonal, so this zero needs its own check. It makes w depend on z
  // alone.
  EXPECT_EQ(p.At(3, 3), 0.0f);

  // Each new direction shows at the next read; the light stays at (1, 2, 3)
  // and the projection does not depend on the direction.
  struct SCase {
    Float3 Direction;
    Float4x4 ViewToWorld;
  };
  // In each expected matrix the z row is the direction and equals the cross product of the x and y
  // rows. The last case goes back to the first direction, so a result that depended on earlier
  // evaluations would show.
  const SCase cases[] = {
      {Vector<Float3>({1, 0, 0}),
       Rows({0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 1, 2, 3, 1})},
      // Straight down: the second choice of the x axis.
      {Vector<Float3>({0, -1, 0}),
       Rows({1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 1, 2, 3, 1})},
      {Vector<Float3>({0, 0, 1}), alongZ},
  };
  // A copy, because p refers to the value held by the source, and comparing that with itself would
  // prove nothing.
  const Float4x4 firstProjection = p;
  for (const SCase &test : cases) {
    direction->SetValue(test.Direction);
    // Fetched again after each SetValue, since the new direction shows only when the value is
    // read.
    const Float4x4 *matrix = MatrixOf(view);
    ASSERT_NE(matrix, nullptr);
    SCOPED_TRACE(test.Direction.ToString());
    ExpectExact(*matrix, test.ViewToWorld);
    ExpectExact(*MatrixOf(projection), firstProjection);
  }
}

} // namespace
