// ShaderScalarType.cpp: names and layout sizes of the shader scalar types.
#include "foundation/ShaderScalarType.h"

#include <array>

namespace {

// Indexes above ORVSST_VOID (and negative ones) collapse onto ORVSST_VOID.
std::uint32_t ClampedIndex(ORV_SHADER_SCALAR_TYPE type) {
  const auto index = static_cast<std::uint32_t>(type);
  return index > ORVSST_VOID ? static_cast<std::uint32_t>(ORVSST_VOID) : index;
}

} // namespace

const std::string &GetShaderScalarTypeName(ORV_SHADER_SCALAR_TYPE type) {
  static const std::array<std::string, 7> names = {
      "bool", "int", "uint", "half", "float", "double", "void"};
  return names[ClampedIndex(type)];
}

std::uint32_t GetShaderScalarTypeSize(ORV_SHADER_SCALAR_TYPE type) {
  static constexpr std::array<std::uint32_t, 7> sizes = {1, 4, 4, 2, 4, 8, 0};
  return sizes[ClampedIndex(type)];
}
