// ScalarTypeDispatch.h: turns runtime element type codes into compile-time
// types, so that one call reaches the code instantiated for its type or pair
// of types.
//
// Usage:
//
//   bool converted = DispatchScalarTypePair(sourceCode, destinationCode,
//       [&](auto source, auto destination) {
//         constexpr ORV_SCALAR_TYPE S = decltype(source)::value;
//         constexpr ORV_SCALAR_TYPE D = decltype(destination)::value;
//         ... ConvertChannel<S, D>(...) ...
//       });
//
// The visitor is instantiated for the canonical types only: code 4 arrives
// as ORVST_UNSIGNED_SHORT and code 5 as ORVST_UNSIGNED_SHORT_NORMALIZED, which
// store and convert exactly alike. A code above 16 calls nothing and the
// result is false; no bits of the code are masked off here.
#ifndef GV_TEXEL_SCALARTYPEDISPATCH_H
#define GV_TEXEL_SCALARTYPEDISPATCH_H

#include "texel/ScalarTypeTraits.h"

#include <cstdint>

// Calls visitor(SScalarTypeTag<T>{}) for the canonical type T of `type` and
// returns true; returns false without a call when `type` is above 16.
template <class TVisitor>
inline bool DispatchScalarType(std::uint32_t type, TVisitor &&visitor) {
  switch (type) {
  case ORVST_CHAR:
    visitor(SScalarTypeTag<ORVST_CHAR>{});
    return true;
  case ORVST_CHAR_NORMALIZED:
    visitor(SScalarTypeTag<ORVST_CHAR_NORMALIZED>{});
    return true;
  case ORVST_UNSIGNED_CHAR:
    visitor(SScalarTypeTag<ORVST_UNSIGNED_CHAR>{});
    return true;
  case ORVST_UNSIGNED_CHAR_NORMALIZED:
    visitor(SScalarTypeTag<ORVST_UNSIGNED_CHAR_NORMALIZED>{});
    return true;
  case ORVST_UNSIGNED_INT_10BIT: // a 16-bit container
  case ORVST_UNSIGNED_SHORT:
    visitor(SScalarTypeTag<ORVST_UNSIGNED_SHORT>{});
    return true;
  case ORVST_UNSIGNED_INT_10BIT_NORMALIZED: // a 16-bit container
  case ORVST_UNSIGNED_SHORT_NORMALIZED:
    visitor(SScalarTypeTag<ORVST_UNSIGNED_SHORT_NORMALIZED>{});
    return true;
  case ORVST_SHORT:
    visitor(SScalarTypeTag<ORVST_SHORT>{});
    return true;
  case ORVST_SHORT_NORMALIZED:
    visitor(SScalarTypeTag<ORVST_SHORT_NORMALIZED>{});
    return true;
  case ORVST_LONG:
    visitor(SScalarTypeTag<ORVST_LONG>{});
    return true;
  case ORVST_LONG_NORMALIZED:
    visitor(SScalarTypeTag<ORVST_LONG_NORMALIZED>{});
    return true;
  case ORVST_UNSIGNED_LONG:
    visitor(SScalarTypeTag<ORVST_UNSIGNED_LONG>{});
    return true;
  case ORVST_UNSIGNED_LONG_NORMALIZED:
    visitor(SScalarTypeTag<ORVST_UNSIGNED_LONG_NORMALIZED>{});
    return true;
  case ORVST_HALF:
    visitor(SScalarTypeTag<ORVST_HALF>{});
    return true;
  case ORVST_FLOAT:
    visitor(SScalarTypeTag<ORVST_FLOAT>{});
    return true;
  case ORVST_DOUBLE:
    visitor(SScalarTypeTag<ORVST_DOUBLE>{});
    return true;
  default:
    return false;
  }
}

// Calls visitor(SScalarTypeTag<S>{}, SScalarTypeTag<D>{}) once for the
// canonical pair of the two codes and returns true; returns false without a
// call when either code is above 16. Each call site instantiates the visitor
// for the 15 x 15 canonical pairs.
template <class TVisitor>
inline bool DispatchScalarTypePair(std::uint32_t sourceType,
                                   std::uint32_t destinationType,
                                   TVisitor &&visitor) {
  if (!IsValidScalarType(sourceType) || !IsValidScalarType(destinationType))
    return false;
  return DispatchScalarType(sourceType, [&](auto source) {
    DispatchScalarType(destinationType,
                       [&](auto destination) { visitor(source, destination); });
  });
}

#endif
