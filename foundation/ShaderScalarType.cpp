// ShaderScalarType.cpp: names and layout sizes of the shader scalar types.
#include "foundation/ShaderScalarType.h"

#include <iterator>
#include <vector>

namespace {

constexpr const char *kScalarNames[] = {
    "bool",   // ORVSST_BOOL
    "int",    // ORVSST_INT
    "uint",   // ORVSST_UINT
    "half",   // ORVSST_HALF
    "float",  // ORVSST_FLOAT
    "double", // ORVSST_DOUBLE
    "void",   // ORVSST_VOID
};
static_assert(std::size(kScalarNames) == ORVSST_VOID + 1,
              "one name per shader scalar type");

// Bytes of one scalar in a constant-buffer layout.
constexpr std::uint32_t kScalarSizes[] = {
    1, // ORVSST_BOOL
    4, // ORVSST_INT
    4, // ORVSST_UINT
    2, // ORVSST_HALF
    4, // ORVSST_FLOAT
    8, // ORVSST_DOUBLE
    0, // ORVSST_VOID
};
static_assert(std::size(kScalarSizes) == ORVSST_VOID + 1,
              "one size per shader scalar type");

// Indexes above ORVSST_VOID (and negative ones) collapse onto ORVSST_VOID.
std::uint32_t ClampedIndex(ORV_SHADER_SCALAR_TYPE type) {
  const auto index = static_cast<std::uint32_t>(type);
  return index > ORVSST_VOID ? static_cast<std::uint32_t>(ORVSST_VOID) : index;
}

} // namespace

const std::string &GetShaderScalarTypeName(ORV_SHADER_SCALAR_TYPE type) {
  // Strings made once, since callers keep the reference.
  static const std::vector<std::string> names(std::begin(kScalarNames),
                                              std::end(kScalarNames));
  return names[ClampedIndex(type)];
}

std::uint32_t GetShaderScalarTypeSize(ORV_SHADER_SCALAR_TYPE type) {
  return kScalarSizes[ClampedIndex(type)];
}
