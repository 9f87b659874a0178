// ConstantLayout.cpp: HLSL packing of constant-buffer variables.
#include "platform/src/hlsl/ConstantLayout.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace platform::hlsl {

namespace {

constexpr std::uint64_t kRegister = 16;

// Sizes saturate here, far beyond any buffer a shader may have, so that
// nested arrays of any length cannot wrap around.
constexpr std::uint64_t kSaturated = std::uint64_t(1) << 48;

std::uint64_t Saturate(std::uint64_t v) { return std::min(v, kSaturated); }

std::uint64_t Multiply(std::uint64_t a, std::uint64_t b) {
  return b != 0 && a > kSaturated / b ? kSaturated : Saturate(a * b);
}

std::uint64_t RoundUp(std::uint64_t v) {
  return Saturate((v + kRegister - 1) / kRegister * kRegister);
}

// A 64-bit size or offset in a 32-bit field: the buffer it belongs to is
// refused when it does not fit, so the clamped value is never used.
std::uint32_t Field(std::uint64_t v) {
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(v, UINT32_MAX));
}

std::uint64_t ScalarBytes(ScalarType s) {
  return s == ScalarType::Double ? 8 : 4;
}

bool StartsRegister(const ShaderType &t) {
  return t.elements > 0 || t.typeClass == VariableClass::MatrixRows ||
         t.typeClass == VariableClass::MatrixColumns ||
         t.typeClass == VariableClass::Struct;
}

// Places `t` at the first position at or after `cursor` that the rules
// allow; returns the offset and moves the cursor to its end.
std::uint64_t Place(ShaderType &t, std::uint64_t &cursor) {
  const std::uint64_t size = PackedSize(t);
  std::uint64_t offset = cursor;
  if (StartsRegister(t) || cursor % kRegister + size > kRegister)
    offset = RoundUp(cursor);
  cursor = Saturate(offset + size);
  return offset;
}

// Bytes of one element.
std::uint64_t ElementSize(ShaderType &t) {
  switch (t.typeClass) {
  case VariableClass::Scalar:
  case VariableClass::Vector:
    return std::uint64_t(t.columns) * ScalarBytes(t.scalar);
  case VariableClass::MatrixColumns:
    return t.columns == 0 ? 0
                          : (t.columns - 1) * kRegister +
                                std::uint64_t(t.rows) * ScalarBytes(t.scalar);
  case VariableClass::MatrixRows:
    return t.rows == 0 ? 0
                       : (t.rows - 1) * kRegister +
                             std::uint64_t(t.columns) * ScalarBytes(t.scalar);
  case VariableClass::Struct: {
    std::uint64_t cursor = 0;
    for (ShaderTypeMember &m : t.members)
      m.type.offset = Field(Place(m.type, cursor));
    return cursor;
  }
  case VariableClass::Object:
    return 0;
  }
  return 0;
}

} // namespace

std::uint64_t PackedSize(ShaderType &type) {
  const std::uint64_t element = ElementSize(type);
  if (type.elements == 0)
    return element;
  return Saturate(Multiply(RoundUp(element), type.elements - 1) + element);
}

std::uint64_t LayOutConstantBuffer(std::vector<ShaderVariable> &variables) {
  std::uint64_t cursor = 0;
  for (ShaderVariable &v : variables) {
    v.type.offset = 0;
    v.offset = Field(Place(v.type, cursor));
    v.size = Field(PackedSize(v.type));
  }
  return RoundUp(cursor);
}

namespace {

// "c9.z" for byte 152.
std::string PlaceName(std::uint64_t offset) {
  return "c" + std::to_string(offset / kRegister) + "." +
         "xyzw"[offset % kRegister / 4];
}

} // namespace

std::uint64_t LayOutConstantBuffer(std::vector<ShaderVariable> &variables,
                                   const std::vector<std::uint64_t> &placed,
                                   bool mayMix,
                                   std::optional<ConstantLayoutFault> *fault) {
  fault->reset();
  const auto isPlaced = [&](std::size_t i) {
    return i < placed.size() && placed[i] != kNotPlaced;
  };
  std::size_t placedCount = 0;
  for (std::size_t i = 0; i < variables.size(); ++i)
    placedCount += isPlaced(i);
  if (placedCount == 0)
    return LayOutConstantBuffer(variables);
  if (!mayMix && placedCount != variables.size())
    for (std::size_t i = 0; i < variables.size(); ++i)
      if (!isPlaced(i)) {
        *fault = ConstantLayoutFault{
            i, "cannot mix packoffset elements with nonpackoffset elements "
               "in a cbuffer ('" +
                   variables[i].name + "' has no packoffset)"};
        return 0;
      }
  // The placed variables first, each checked against those before it.
  std::uint64_t end = 0;
  for (std::size_t i = 0; i < variables.size(); ++i) {
    if (!isPlaced(i))
      continue;
    ShaderVariable &v = variables[i];
    v.type.offset = 0;
    const std::uint64_t offset = placed[i];
    const std::uint64_t size = PackedSize(v.type);
    const std::string at = "'" + v.name + "' at " + PlaceName(offset);
    if (offset % 4 != 0) {
      *fault = ConstantLayoutFault{i, at + " is not on a component"};
      return 0;
    }
    if (StartsRegister(v.type) && offset % kRegister != 0) {
      *fault = ConstantLayoutFault{
          i, at + ": an array, a matrix or a structure starts a register"};
      return 0;
    }
    if (!StartsRegister(v.type) && offset % kRegister + size > kRegister) {
      *fault = ConstantLayoutFault{i, at + " crosses a register boundary"};
      return 0;
    }
    for (std::size_t j = 0; j < i; ++j)
      if (isPlaced(j) && size > 0 && variables[j].size > 0 &&
          offset < std::uint64_t(variables[j].offset) + variables[j].size &&
          variables[j].offset < offset + size) {
        *fault = ConstantLayoutFault{i, at + " overlaps '" + variables[j].name +
                                            "' at " +
                                            PlaceName(variables[j].offset)};
        return 0;
      }
    v.offset = Field(offset);
    v.size = Field(size);
    end = std::max(end, Saturate(offset + size));
  }
  // The others after the end of the last placed one, packed as usual.
  std::uint64_t cursor = end;
  for (std::size_t i = 0; i < variables.size(); ++i) {
    if (isPlaced(i))
      continue;
    ShaderVariable &v = variables[i];
    v.type.offset = 0;
    v.offset = Field(Place(v.type, cursor));
    v.size = Field(PackedSize(v.type));
  }
  return RoundUp(cursor);
}

} // namespace platform::hlsl
