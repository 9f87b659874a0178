// ConstantLayout.cpp: HLSL packing of constant-buffer variables.
#include "platform/src/hlsl/ConstantLayout.h"

namespace platform::hlsl {

namespace {

constexpr std::uint32_t kRegister = 16;

std::uint32_t RoundUp(std::uint32_t v) {
  return (v + kRegister - 1) / kRegister * kRegister;
}

std::uint32_t ScalarBytes(ScalarType s) {
  return s == ScalarType::Double ? 8 : 4;
}

bool StartsRegister(const ShaderType &t) {
  return t.elements > 0 || t.typeClass == VariableClass::MatrixRows ||
         t.typeClass == VariableClass::MatrixColumns ||
         t.typeClass == VariableClass::Struct;
}

// Places `t` at the first position at or after `cursor` that the rules
// allow; returns the offset and moves the cursor to its end.
std::uint32_t Place(ShaderType &t, std::uint32_t &cursor) {
  const std::uint32_t size = PackedSize(t);
  std::uint32_t offset = cursor;
  if (StartsRegister(t) || cursor % kRegister + size > kRegister)
    offset = RoundUp(cursor);
  cursor = offset + size;
  return offset;
}

// Bytes of one element.
std::uint32_t ElementSize(ShaderType &t) {
  switch (t.typeClass) {
  case VariableClass::Scalar:
  case VariableClass::Vector:
    return t.columns * ScalarBytes(t.scalar);
  case VariableClass::MatrixColumns:
    return t.columns == 0 ? 0
                          : (t.columns - 1) * kRegister +
                                t.rows * ScalarBytes(t.scalar);
  case VariableClass::MatrixRows:
    return t.rows == 0 ? 0
                       : (t.rows - 1) * kRegister +
                             t.columns * ScalarBytes(t.scalar);
  case VariableClass::Struct: {
    std::uint32_t cursor = 0;
    for (ShaderTypeMember &m : t.members)
      m.type.offset = Place(m.type, cursor);
    return cursor;
  }
  case VariableClass::Object:
    return 0;
  }
  return 0;
}

} // namespace

std::uint32_t PackedSize(ShaderType &type) {
  const std::uint32_t element = ElementSize(type);
  if (type.elements == 0)
    return element;
  return RoundUp(element) * (type.elements - 1) + element;
}

std::uint32_t LayOutConstantBuffer(std::vector<ShaderVariable> &variables) {
  std::uint32_t cursor = 0;
  for (ShaderVariable &v : variables) {
    v.type.offset = 0;
    v.offset = Place(v.type, cursor);
    v.size = PackedSize(v.type);
  }
  return RoundUp(cursor);
}

} // namespace platform::hlsl
