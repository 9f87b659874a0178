// ElementType.h: the seventeen element types of texels and vertex members with
// their sizes, scales, signedness, display names and shader scalar types.
#ifndef GV_FOUNDATION_ELEMENTTYPE_H
#define GV_FOUNDATION_ELEMENTTYPE_H

#include "foundation/ShaderScalarType.h"

#include <array>
#include <cstdint>
#include <string>

// The numbers are stored in archives and files and never change. Values
// above ORVST_DOUBLE can be stored; every lookup below checks the range.
enum ORV_SCALAR_TYPE : std::int32_t {
  ORVST_CHAR = 0,
  ORVST_CHAR_NORMALIZED = 1,
  ORVST_UNSIGNED_CHAR = 2,
  ORVST_UNSIGNED_CHAR_NORMALIZED = 3,
  ORVST_UNSIGNED_INT_10BIT = 4,
  ORVST_UNSIGNED_INT_10BIT_NORMALIZED = 5,
  ORVST_SHORT = 6,
  ORVST_SHORT_NORMALIZED = 7,
  ORVST_UNSIGNED_SHORT = 8,
  ORVST_UNSIGNED_SHORT_NORMALIZED = 9,
  ORVST_LONG = 10,
  ORVST_LONG_NORMALIZED = 11,
  ORVST_UNSIGNED_LONG = 12,
  ORVST_UNSIGNED_LONG_NORMALIZED = 13,
  ORVST_HALF = 14,
  ORVST_FLOAT = 15,
  ORVST_DOUBLE = 16,
};

// Number of element types; valid type values are 0 to kScalarTypeCount - 1.
inline constexpr std::uint32_t kScalarTypeCount = 17;
static_assert(kScalarTypeCount == ORVST_DOUBLE + 1,
              "the element types run from 0 to ORVST_DOUBLE");

// How the stored value of an element type is encoded.
enum ORV_SCALAR_TYPE_SIGNEDNESS : std::int32_t {
  ORVSTS_SIGNED = 0,   // two's complement integer
  ORVSTS_UNSIGNED = 1, // unsigned integer
  ORVSTS_FLOATING = 2, // IEEE 754 binary16, binary32 or binary64
};

// The tables, one row per element type in enumerator order. Use the checked
// lookups below rather than indexing them directly.
inline constexpr auto kScalarTypeSizeTable = std::to_array<std::uint32_t>({
    1, // ORVST_CHAR
    1, // ORVST_CHAR_NORMALIZED
    1, // ORVST_UNSIGNED_CHAR
    1, // ORVST_UNSIGNED_CHAR_NORMALIZED
    2, // ORVST_UNSIGNED_INT_10BIT
    2, // ORVST_UNSIGNED_INT_10BIT_NORMALIZED
    2, // ORVST_SHORT
    2, // ORVST_SHORT_NORMALIZED
    2, // ORVST_UNSIGNED_SHORT
    2, // ORVST_UNSIGNED_SHORT_NORMALIZED
    4, // ORVST_LONG
    4, // ORVST_LONG_NORMALIZED
    4, // ORVST_UNSIGNED_LONG
    4, // ORVST_UNSIGNED_LONG_NORMALIZED
    2, // ORVST_HALF
    4, // ORVST_FLOAT
    8, // ORVST_DOUBLE
});
static_assert(kScalarTypeSizeTable.size() == kScalarTypeCount,
              "one size per element type");

// Scale N(T) of the normalised types (0.0 for the others): the stored integer
// v stands for v / N(T). Both 10-bit types are 16-bit containers.
inline constexpr auto kScalarTypeScaleTable = std::to_array<double>({
    0.0,          // ORVST_CHAR
    127.0,        // ORVST_CHAR_NORMALIZED
    0.0,          // ORVST_UNSIGNED_CHAR
    255.0,        // ORVST_UNSIGNED_CHAR_NORMALIZED
    0.0,          // ORVST_UNSIGNED_INT_10BIT
    65535.0,      // ORVST_UNSIGNED_INT_10BIT_NORMALIZED
    0.0,          // ORVST_SHORT
    32767.0,      // ORVST_SHORT_NORMALIZED
    0.0,          // ORVST_UNSIGNED_SHORT
    65535.0,      // ORVST_UNSIGNED_SHORT_NORMALIZED
    0.0,          // ORVST_LONG
    2147483647.0, // ORVST_LONG_NORMALIZED
    0.0,          // ORVST_UNSIGNED_LONG
    4294967295.0, // ORVST_UNSIGNED_LONG_NORMALIZED
    0.0,          // ORVST_HALF
    0.0,          // ORVST_FLOAT
    0.0,          // ORVST_DOUBLE
});
static_assert(kScalarTypeScaleTable.size() == kScalarTypeCount,
              "one scale per element type");

inline constexpr auto kScalarTypeSignednessTable =
    std::to_array<ORV_SCALAR_TYPE_SIGNEDNESS>({
        ORVSTS_SIGNED,   // ORVST_CHAR
        ORVSTS_SIGNED,   // ORVST_CHAR_NORMALIZED
        ORVSTS_UNSIGNED, // ORVST_UNSIGNED_CHAR
        ORVSTS_UNSIGNED, // ORVST_UNSIGNED_CHAR_NORMALIZED
        ORVSTS_UNSIGNED, // ORVST_UNSIGNED_INT_10BIT
        ORVSTS_UNSIGNED, // ORVST_UNSIGNED_INT_10BIT_NORMALIZED
        ORVSTS_SIGNED,   // ORVST_SHORT
        ORVSTS_SIGNED,   // ORVST_SHORT_NORMALIZED
        ORVSTS_UNSIGNED, // ORVST_UNSIGNED_SHORT
        ORVSTS_UNSIGNED, // ORVST_UNSIGNED_SHORT_NORMALIZED
        ORVSTS_SIGNED,   // ORVST_LONG
        ORVSTS_SIGNED,   // ORVST_LONG_NORMALIZED
        ORVSTS_UNSIGNED, // ORVST_UNSIGNED_LONG
        ORVSTS_UNSIGNED, // ORVST_UNSIGNED_LONG_NORMALIZED
        ORVSTS_FLOATING, // ORVST_HALF
        ORVSTS_FLOATING, // ORVST_FLOAT
        ORVSTS_FLOATING, // ORVST_DOUBLE
    });
static_assert(kScalarTypeSignednessTable.size() == kScalarTypeCount,
              "one signedness per element type");

// Plain signed integers map to int, plain unsigned ones to uint, every
// normalised type to float, and the floating types to themselves.
inline constexpr auto kScalarTypeShaderScalarTable =
    std::to_array<ORV_SHADER_SCALAR_TYPE>({
        ORVSST_INT,    // ORVST_CHAR
        ORVSST_FLOAT,  // ORVST_CHAR_NORMALIZED
        ORVSST_UINT,   // ORVST_UNSIGNED_CHAR
        ORVSST_FLOAT,  // ORVST_UNSIGNED_CHAR_NORMALIZED
        ORVSST_UINT,   // ORVST_UNSIGNED_INT_10BIT
        ORVSST_FLOAT,  // ORVST_UNSIGNED_INT_10BIT_NORMALIZED
        ORVSST_INT,    // ORVST_SHORT
        ORVSST_FLOAT,  // ORVST_SHORT_NORMALIZED
        ORVSST_UINT,   // ORVST_UNSIGNED_SHORT
        ORVSST_FLOAT,  // ORVST_UNSIGNED_SHORT_NORMALIZED
        ORVSST_INT,    // ORVST_LONG
        ORVSST_FLOAT,  // ORVST_LONG_NORMALIZED
        ORVSST_UINT,   // ORVST_UNSIGNED_LONG
        ORVSST_FLOAT,  // ORVST_UNSIGNED_LONG_NORMALIZED
        ORVSST_HALF,   // ORVST_HALF
        ORVSST_FLOAT,  // ORVST_FLOAT
        ORVSST_DOUBLE, // ORVST_DOUBLE
    });
static_assert(kScalarTypeShaderScalarTable.size() == kScalarTypeCount,
              "one shader scalar type per element type");

// True for the values 0 to 16.
constexpr bool IsValidScalarType(std::uint32_t type) {
  return type < kScalarTypeCount;
}

// Bytes per element (1, 2, 4 or 8); 0 for a value above 16.
constexpr std::uint32_t GetScalarTypeSize(std::uint32_t type) {
  return IsValidScalarType(type) ? kScalarTypeSizeTable[type] : 0;
}

// Scale of a normalised type; 0.0 for plain and floating types and for a
// value above 16.
constexpr double GetScalarTypeScale(std::uint32_t type) {
  return IsValidScalarType(type) ? kScalarTypeScaleTable[type] : 0.0;
}

// True for the normalised types 1, 3, 5, 7, 9, 11 and 13.
constexpr bool IsNormalizedScalarType(std::uint32_t type) {
  return GetScalarTypeScale(type) != 0.0;
}

// Encoding of the stored value. A value above 16 has none: the result is
// false from every test below.
constexpr bool IsSignedScalarType(std::uint32_t type) {
  return IsValidScalarType(type) &&
         kScalarTypeSignednessTable[type] == ORVSTS_SIGNED;
}
constexpr bool IsUnsignedScalarType(std::uint32_t type) {
  return IsValidScalarType(type) &&
         kScalarTypeSignednessTable[type] == ORVSTS_UNSIGNED;
}
constexpr bool IsFloatingScalarType(std::uint32_t type) {
  return IsValidScalarType(type) &&
         kScalarTypeSignednessTable[type] == ORVSTS_FLOATING;
}

// Shader scalar type that a shader sees for the element type; ORVSST_VOID
// for a value above 16.
constexpr ORV_SHADER_SCALAR_TYPE
GetShaderScalarTypeOfScalarType(std::uint32_t type) {
  return IsValidScalarType(type) ? kScalarTypeShaderScalarTable[type]
                                 : ORVSST_VOID;
}

// Display name for messages ("char", "char (normalized)" ... "double"). Only
// the low byte of the value counts; 17 to 255 give "<unknown>".
std::string ScalarTypeDisplayName(std::uint32_t type);

#endif
