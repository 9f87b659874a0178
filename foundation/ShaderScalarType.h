// ShaderScalarType.h: the scalar types of shader values and types, with their
// HLSL names and the byte sizes used by register layouts.
#ifndef GV_FOUNDATION_SHADERSCALARTYPE_H
#define GV_FOUNDATION_SHADERSCALARTYPE_H

#include <cstdint>
#include <string>

// Values above ORVSST_VOID can be stored (they come from archives and tables)
// and are treated as ORVSST_VOID by every lookup.
enum ORV_SHADER_SCALAR_TYPE : std::int32_t {
  ORVSST_BOOL = 0,
  ORVSST_INT = 1,
  ORVSST_UINT = 2,
  ORVSST_HALF = 3,
  ORVSST_FLOAT = 4,
  ORVSST_DOUBLE = 5,
  ORVSST_VOID = 6,
};

// The HLSL name ("bool" ... "double"); "void" for ORVSST_VOID and every value
// above it. The texts live for the whole process.
const std::string &GetShaderScalarTypeName(ORV_SHADER_SCALAR_TYPE type);

// Bytes of one scalar in a register layout: bool 1, half 2, int, uint and
// float 4, double 8; 0 for ORVSST_VOID and above.
std::uint32_t GetShaderScalarTypeSize(ORV_SHADER_SCALAR_TYPE type);

#endif
