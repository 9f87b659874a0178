// ScalarTypeTraits.h: compile-time description of each element type (its
// stored C++ type, kind, signedness and scale), the tag that carries a type
// through generic code, and the canonical type that conversions use.
#ifndef GV_TEXEL_SCALARTYPETRAITS_H
#define GV_TEXEL_SCALARTYPETRAITS_H

#include "foundation/ElementType.h"

#include <cstdint>
#include <type_traits>

// How the stored value of an element type stands for a number.
enum ORV_CHANNEL_KIND : std::int32_t {
  ORVCK_PLAIN = 0,      // an integer that is its own value
  ORVCK_NORMALIZED = 1, // an integer v that stands for v / N(T)
  ORVCK_FLOATING = 2,   // half, float or double
};

// The type that conversions treat a type as: the two 10-bit types are 16-bit
// containers and convert exactly as ORVST_UNSIGNED_SHORT and
// ORVST_UNSIGNED_SHORT_NORMALIZED; every other type is its own canonical type.
constexpr ORV_SCALAR_TYPE CanonicalScalarType(ORV_SCALAR_TYPE type) {
  if (type == ORVST_UNSIGNED_INT_10BIT)
    return ORVST_UNSIGNED_SHORT;
  if (type == ORVST_UNSIGNED_INT_10BIT_NORMALIZED)
    return ORVST_UNSIGNED_SHORT_NORMALIZED;
  return type;
}

namespace texel_detail {

template <ORV_SCALAR_TYPE T> struct SStorageOf;
template <> struct SStorageOf<ORVST_CHAR> { using Type = std::int8_t; };
template <> struct SStorageOf<ORVST_CHAR_NORMALIZED> {
  using Type = std::int8_t;
};
template <> struct SStorageOf<ORVST_UNSIGNED_CHAR> {
  using Type = std::uint8_t;
};
template <> struct SStorageOf<ORVST_UNSIGNED_CHAR_NORMALIZED> {
  using Type = std::uint8_t;
};
template <> struct SStorageOf<ORVST_UNSIGNED_INT_10BIT> {
  using Type = std::uint16_t;
};
template <> struct SStorageOf<ORVST_UNSIGNED_INT_10BIT_NORMALIZED> {
  using Type = std::uint16_t;
};
template <> struct SStorageOf<ORVST_SHORT> { using Type = std::int16_t; };
template <> struct SStorageOf<ORVST_SHORT_NORMALIZED> {
  using Type = std::int16_t;
};
template <> struct SStorageOf<ORVST_UNSIGNED_SHORT> {
  using Type = std::uint16_t;
};
template <> struct SStorageOf<ORVST_UNSIGNED_SHORT_NORMALIZED> {
  using Type = std::uint16_t;
};
template <> struct SStorageOf<ORVST_LONG> { using Type = std::int32_t; };
template <> struct SStorageOf<ORVST_LONG_NORMALIZED> {
  using Type = std::int32_t;
};
template <> struct SStorageOf<ORVST_UNSIGNED_LONG> {
  using Type = std::uint32_t;
};
template <> struct SStorageOf<ORVST_UNSIGNED_LONG_NORMALIZED> {
  using Type = std::uint32_t;
};
template <> struct SStorageOf<ORVST_HALF> {
  using Type = std::uint16_t;
}; // binary16 bits
template <> struct SStorageOf<ORVST_FLOAT> { using Type = float; };
template <> struct SStorageOf<ORVST_DOUBLE> { using Type = double; };

} // namespace texel_detail

// Everything the conversions need to know of element type T, resolved at
// compile time. T must be 0 to 16.
//
// Storage is the C++ type of one stored element: int8_t/uint8_t,
// int16_t/uint16_t, int32_t/uint32_t, float, double, and for ORVST_HALF the
// raw binary16 bits as uint16_t (halves are moved as bits, never as values).
template <ORV_SCALAR_TYPE T> struct SScalarTypeTraits {
  static_assert(IsValidScalarType(T), "element types are 0 to 16");

  using Storage = typename texel_detail::SStorageOf<T>::Type;

  static constexpr ORV_SCALAR_TYPE Type = T;
  static constexpr ORV_SCALAR_TYPE Canonical = CanonicalScalarType(T);
  static constexpr ORV_CHANNEL_KIND Kind =
      IsFloatingScalarType(T)     ? ORVCK_FLOATING
      : IsNormalizedScalarType(T) ? ORVCK_NORMALIZED
                                  : ORVCK_PLAIN;
  // Two's complement integer types (0, 1, 6, 7, 10, 11).
  static constexpr bool IsSigned = IsSignedScalarType(T);
  // N(T), the stored value that stands for 1.0; 0.0 unless normalised.
  static constexpr double Scale = GetScalarTypeScale(T);
  static constexpr std::uint32_t Size = GetScalarTypeSize(T);

  static_assert(sizeof(Storage) == Size, "storage matches the size table");
};

// Carries an element type through generic code as a type: a visitor given
// SScalarTypeTag<T> reads T as decltype(tag)::value.
template <ORV_SCALAR_TYPE T>
struct SScalarTypeTag : std::integral_constant<ORV_SCALAR_TYPE, T> {};

#endif
