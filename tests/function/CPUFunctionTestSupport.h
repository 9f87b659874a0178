// CPUFunctionTestSupport.h: runs a CPU implementation on given inputs and
// builds vector values, for the CPU library tests.
#ifndef GV_TESTS_FUNCTION_CPUFUNCTIONTESTSUPPORT_H
#define GV_TESTS_FUNCTION_CPUFUNCTIONTESTSUPPORT_H

#include "function/CPUFunction.h"

#include "foundation/MatrixValue.h"
#include "foundation/ScalarValue.h"
#include "foundation/VectorValue.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

namespace cputest {

// The value types of the library's parameters.
using Bool = CScalarValue<0>;
using Float = CScalarValue<4>;
using Float2 = CVectorValue<2, 4>;
using Float3 = CVectorValue<3, 4>;
using Float4 = CVectorValue<4, 4>;
using UInt3 = CVectorValue<3, 2>;
using Float3x2 = CMatrixValue<3, 2, 4>;
using Float3x4 = CMatrixValue<3, 4, 4>;
using Float4x4 = CMatrixValue<4, 4, 4>;

template <class V> V Vector(std::initializer_list<float> elements) {
  V v;
  std::uint32_t i = 0;
  for (float e : elements)
    v[i++] = e;
  return v;
}

// Creates C, binds fresh outputs and the given inputs, evaluates, and keeps
// the outputs.
template <class C> struct SRun {
  std::unique_ptr<C> pFunction = CCPUFunction::Create<C>();
  std::vector<std::unique_ptr<CValue>> vpOutput;

  explicit SRun(std::vector<const CValue *> inputs) {
    std::vector<const CValue *> arguments;
    for (auto *parameter : pFunction->GetParameters())
      if (!parameter->bInput) {
        vpOutput.push_back(parameter->CreateValue());
        arguments.push_back(vpOutput.back().get());
      }
    arguments.insert(arguments.end(), inputs.begin(), inputs.end());
    pFunction->Call(arguments);
  }
  template <class V> const V &Out(std::size_t i) const {
    return static_cast<const V &>(*vpOutput.at(i));
  }
};

// A matrix from its elements written row by row.
inline Float4x4 Rows(std::initializer_list<float> elements) {
  Float4x4 m;
  std::uint32_t i = 0;
  for (float e : elements) {
    m.At(i / 4, i % 4) = e;
    ++i;
  }
  return m;
}

inline Float4x4 Diagonal(float a, float b, float c, float d) {
  return Rows({a, 0, 0, 0, 0, b, 0, 0, 0, 0, c, 0, 0, 0, 0, d});
}

template <std::uint32_t R, std::uint32_t Cn>
void ExpectExact(const CMatrixValue<R, Cn, 4> &actual,
                 const CMatrixValue<R, Cn, 4> &expected) {
  for (std::uint32_t r = 0; r < R; ++r)
    for (std::uint32_t c = 0; c < Cn; ++c)
      EXPECT_EQ(actual.At(r, c), expected.At(r, c)) << r << "," << c;
}

} // namespace cputest

#endif // GV_TESTS_FUNCTION_CPUFUNCTIONTESTSUPPORT_H
