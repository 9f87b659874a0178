// CPUFunctionTest.cpp: parameter registration, created values, binding and
// typed access of CPU implementations.
#include "function/CPUFunction.h"

#include "foundation/ArrayValue.h"
#include "foundation/MatrixValue.h"
#include "foundation/ScalarValue.h"
#include "foundation/Type.h"
#include "foundation/VectorValue.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

namespace {

using Float = CScalarValue<4>;
using Float2 = CVectorValue<2, 4>;
using Float3 = CVectorValue<3, 4>;
using Float4x4 = CMatrixValue<4, 4, 4>;

// The parameters of ComputeSpotConeCoefficients: two outputs, three inputs.
class CSpotConeFunction : public CCPUFunction {
public:
  // The order of these members is the order of the parameters, which the first test checks by
  // comparing addresses.
  P<Float2> ConeAngleCoefficients;
  P<Float3> MaxUnitSphereIrradiance;
  P<Float const> Alpha;
  P<Float const> Beta;
  P<Float3 const> Power;

  CSpotConeFunction() { EndParameterRegistration(); }
  void Evaluate() override {}
};

// Copies its input to its output and counts the calls.
class CCopyMatrix : public CCPUFunction {
public:
  P<Float4x4> Output;
  P<Float4x4 const> Input;
  int nCall = 0;

  CCopyMatrix() { EndParameterRegistration(); }
  void Evaluate() override {
    ++nCall;
    // Assigning to the parameter writes into the bound value and does not rebind it. Both
    // parameters must be bound to a value before this runs.
    Output = *Input;
  }
};

// Leaves its registration open.
class CForgetful : public CCPUFunction {
public:
  // Registers as the sole parameter. With no constructor that closes the registration, that is
  // left to Create or to the end of the object's life.
  P<Float> Output;
  void Evaluate() override {}
};

// Throws from its body after its parameter registered.
class CThrowingBody : public CCPUFunction {
public:
  P<Float> Output;
  // Leaves the constructor with the registration still open. The base class part is already
  // complete, so its destructor runs during unwinding and can close it.
  CThrowingBody() { throw std::runtime_error("body"); }
  void Evaluate() override {}
};

struct SThrowingMember {
  SThrowingMember() { throw std::runtime_error("member"); }
};

// Throws while its members are built, before its body runs.
class CThrowingMember : public CCPUFunction {
public:
  // Must stand before Member, so that a parameter has registered when the exception is thrown.
  P<Float> Output;
  SThrowingMember Member;
  CThrowingMember() { EndParameterRegistration(); }
  void Evaluate() override {}
};

// The parameter list holds the addresses of the object's own members, so a copied or moved list
// would still point into the source object.
static_assert(!std::is_copy_constructible_v<CCPUFunction>);
static_assert(!std::is_copy_assignable_v<CCPUFunction>);
static_assert(!std::is_copy_constructible_v<CSpotConeFunction>);
static_assert(!std::is_move_constructible_v<CSpotConeFunction>);
static_assert(!std::is_copy_constructible_v<CCPUFunction::P<Float>>);

TEST(CPUFunction, ParametersAreListedInDeclarationOrder) {
  const CSpotConeFunction function;
  ASSERT_EQ(function.GetParameterCount(), 5u);
  // GetParameter is expected to return the members themselves, not copies, so addresses are
  // compared.
  const std::vector<const CCPUFunction::CUntypedParameter *> members = {
      &function.ConeAngleCoefficients, &function.MaxUnitSphereIrradiance,
      &function.Alpha, &function.Beta, &function.Power};
  const std::vector<bool> inputs = {false, false, true, true, true};
  const std::vector<std::string> types = {"float2", "float3", "float", "float",
                                          "float3"};
  for (std::uint32_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(function.GetParameter(i), members[i]);
    EXPECT_EQ(function.GetParameter(i)->bInput, inputs[i]);
    // Nothing is bound before the first Call.
    EXPECT_EQ(function.GetParameter(i)->pValue, nullptr);
    EXPECT_EQ(function.GetParameter(i)->CreateValue()->GetType()->GetName(),
              types[i]);
  }
  // Valid indices run from 0 to 4. The first one past the end gives null.
  EXPECT_EQ(function.GetParameter(5), nullptr);
  EXPECT_EQ(CCPUFunction::GetCurrentFunction(), nullptr);
}

template <class T> class CPUFunctionCreateValue : public ::testing::Test {};
using ValueClasses =
    ::testing::Types<CScalarValue<0>, CScalarValue<4>, CVectorValue<2, 4>,
                     CVectorValue<3, 4>, CVectorValue<4, 4>, CVectorValue<3, 2>,
                     CMatrixValue<2, 2, 4>, CMatrixValue<3, 2, 4>,
                     CMatrixValue<3, 4, 4>, CMatrixValue<4, 4, 4>>;
TYPED_TEST_SUITE(CPUFunctionCreateValue, ValueClasses);

// Outputs and inputs create zero values of exactly their class.
TYPED_TEST(CPUFunctionCreateValue, GivesZerosOfTheParameterClass) {
  // Built outside an implementation, so the parameters stand alone and need no registration to
  // create values.
  const CCPUFunction::P<TypeParam> output;
  const CCPUFunction::P<TypeParam const> input;
  for (const CCPUFunction::CUntypedParameter *parameter :
       {static_cast<const CCPUFunction::CUntypedParameter *>(&output),
        static_cast<const CCPUFunction::CUntypedParameter *>(&input)}) {
    const std::unique_ptr<CValue> value = parameter->CreateValue();
    ASSERT_NE(value, nullptr);
    // Compares the dynamic class exactly, which a dynamic_cast would not do, as it also accepts
    // derived classes. The static_cast below relies on this equality.
    EXPECT_EQ(typeid(*value), typeid(TypeParam));
    EXPECT_TRUE(parameter->IsOfValueClass(*value));
    const auto &typed = static_cast<const TypeParam &>(*value);
    // The number of elements, such as 16 for the 4x4 matrix, so the loop covers the whole value.
    const std::int32_t count = value->GetType()->CountComponents();
    for (std::int32_t i = 0; i < count; ++i)
      EXPECT_EQ(typed.GetEntries()[i], 0) << "element " << i;
  }
  EXPECT_TRUE(output.bInput == false && input.bInput == true);
}

TEST(CPUFunction, ValueClassIsExact) {
  // A scalar and the 1x1 matrix share storage but are different classes.
  const CCPUFunction::P<Float const> scalar;
  EXPECT_FALSE(scalar.IsOfValueClass(CMatrixValue<1, 1, 4>()));
  EXPECT_FALSE(scalar.IsOfValueClass(Float3()));
  EXPECT_TRUE(scalar.IsOfValueClass(Float(2.0f)));

  const CCPUFunction::P<CArrayValue<CVectorValue<4, 4>>> array;
  // The array class carries no fixed size, so the created value is an empty array without
  // registers.
  const std::unique_ptr<CValue> value = array.CreateValue();
  EXPECT_EQ(value->GetRegisterCount(), 0u);
}

TEST(CPUFunction, CallBindsInOrderAndPadsWithNull) {
  CCopyMatrix function;
  Float4x4 input, output, extra;
  // The elements run from 1 to 16, so the copy does not work on a matrix of zeros.
  for (std::uint32_t i = 0; i < 16; ++i)
    input.GetEntries()[i] = static_cast<float>(i + 1);

  // The list follows the declaration order, output first. Outputs also travel as pointers to
  // const, although Evaluate writes to them.
  const std::vector<const CValue *> exact = {&output, &input};
  function.Call(exact);
  EXPECT_EQ(function.nCall, 1);
  // The binding outlasts the call, which is what lets the tests inspect it afterwards.
  EXPECT_EQ(function.Output.pValue, &output);
  EXPECT_EQ(function.Input.pValue, &input);

  // Extra entries are neither bound nor touched.
  const std::vector<const CValue *> longer = {&output, &input, &extra};
  function.Call(longer);
  EXPECT_EQ(function.nCall, 2);
  EXPECT_EQ(function.Input.pValue, &input);
  for (std::uint32_t i = 0; i < 16; ++i)
    EXPECT_EQ(extra.GetEntries()[i], 0.0f);
}

// Only binds, so that short lists can be called safely.
class CBindOnly : public CCPUFunction {
public:
  P<Float> Output;
  P<Float const> A;
  P<Float const> B;
  int nCall = 0;
  CBindOnly() { EndParameterRegistration(); }
  // Does not dereference the parameters, since some of them are null in the calls below.
  void Evaluate() override { ++nCall; }
};

TEST(CPUFunction, ShortListBindsNullToTheMissingParameters) {
  CBindOnly function;
  Float output, a, b;
  const std::vector<const CValue *> full = {&output, &a, &b};
  // Binds all three first, so that the null checks after the shorter call prove that old bindings
  // are cleared and not just never set.
  function.Call(full);
  const std::vector<const CValue *> shorter = {&output};
  function.Call(shorter);
  EXPECT_EQ(function.nCall, 2);
  EXPECT_EQ(function.Output.pValue, &output);
  EXPECT_EQ(function.A.pValue, nullptr);
  EXPECT_EQ(function.B.pValue, nullptr);
  // An empty list still runs Evaluate, with every parameter set to null.
  function.Call({});
  EXPECT_EQ(function.Output.pValue, nullptr);
  EXPECT_EQ(function.nCall, 3);
}

TEST(CPUFunction, MatrixAssignmentWritesAllSixteenElements) {
  CCopyMatrix function;
  Float4x4 input, output;
  for (std::uint32_t r = 0; r < 4; ++r)
    for (std::uint32_t c = 0; c < 4; ++c)
      input.At(r, c) = static_cast<float>(10 * r + c + 1);
  // The input holds values from 1 to 34, so an element left unwritten would stand out as -1.
  for (std::uint32_t i = 0; i < 16; ++i)
    output.GetEntries()[i] = -1.0f;
  const std::vector<const CValue *> arguments = {&output, &input};
  function.Call(arguments);
  for (std::uint32_t r = 0; r < 4; ++r)
    for (std::uint32_t c = 0; c < 4; ++c)
      EXPECT_EQ(output.At(r, c), static_cast<float>(10 * r + c + 1))
          << r << "," << c;
  // Get, the dereference and the arrow all reach the bound value itself, not a copy.
  EXPECT_EQ(&function.Output.Get(), &output);
  EXPECT_EQ(&*function.Input, &input);
  EXPECT_EQ(function.Input->At(3, 2), 33.0f);
}

// The function under construction is shared state that parameters look up when they register. If
// it stayed set after a construction, a later unrelated parameter would be added to the wrong
// object.
TEST(CPUFunction, RegistrationEndsAfterEveryConstruction) {
  // Ended by the constructor.
  { const auto function = CCPUFunction::Create<CSpotConeFunction>(); }
  EXPECT_EQ(CCPUFunction::GetCurrentFunction(), nullptr);

  // Forgotten: Create ends it, so a later parameter registers nowhere.
  {
    const auto function = CCPUFunction::Create<CForgetful>();
    EXPECT_EQ(CCPUFunction::GetCurrentFunction(), nullptr);
    // Would raise the count to 2 if the registration of the object above were still open.
    const CCPUFunction::P<Float> stray;
    EXPECT_EQ(function->GetParameterCount(), 1u);
  }
  // Forgotten in a direct construction: ended when the object dies.
  {
    const CForgetful function;
    // Direct construction bypasses Create, so the object is still the current one here, and its
    // destructor has to reset that.
    EXPECT_EQ(CCPUFunction::GetCurrentFunction(), &function);
  }
  EXPECT_EQ(CCPUFunction::GetCurrentFunction(), nullptr);

  // Thrown from the body or from a member, directly or through Create.
  EXPECT_THROW(CCPUFunction::Create<CThrowingBody>(), std::runtime_error);
  EXPECT_EQ(CCPUFunction::GetCurrentFunction(), nullptr);
  EXPECT_THROW(CCPUFunction::Create<CThrowingMember>(), std::runtime_error);
  EXPECT_EQ(CCPUFunction::GetCurrentFunction(), nullptr);
  // The same two classes without Create, where only the unwinding of the object itself can end the
  // registration.
  EXPECT_THROW(CThrowingBody(), std::runtime_error);
  EXPECT_EQ(CCPUFunction::GetCurrentFunction(), nullptr);
  EXPECT_THROW(CThrowingMember(), std::runtime_error);
  EXPECT_EQ(CCPUFunction::GetCurrentFunction(), nullptr);

  // A parameter outside any implementation registers nowhere.
  const CCPUFunction::P<Float const> alone;
  EXPECT_EQ(alone.pValue, nullptr);
  EXPECT_TRUE(alone.bInput);
}

} // namespace
