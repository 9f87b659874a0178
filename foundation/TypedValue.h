// TypedValue.h: values whose elements are bool, int, uint or float, with
// access to their element storage and registers.
#ifndef GV_FOUNDATION_TYPEDVALUE_H
#define GV_FOUNDATION_TYPEDVALUE_H

#include "foundation/TextFormat.h"
#include "foundation/Value.h"
#include "persistence/Serializable.h"

#include <cstdint>
#include <string>

static_assert(sizeof(bool) == 1, "bool elements are 8 bits");

// C++ element type of the shader scalar type T: bool (8 bits), int, uint or
// float (32 bits).
template <std::int32_t T> struct SValueElement;
template <> struct SValueElement<ORVSST_BOOL> { using Type = bool; };
template <> struct SValueElement<ORVSST_INT> { using Type = std::int32_t; };
template <> struct SValueElement<ORVSST_UINT> { using Type = std::uint32_t; };
template <> struct SValueElement<ORVSST_FLOAT> { using Type = float; };

// T is the ORV_SHADER_SCALAR_TYPE code of the elements (0, 1, 2 or 4).
template <std::int32_t T> class CTypedValue : public CValue {
public:
  using Element = typename SValueElement<T>::Type;
  static constexpr std::int32_t kElementType = T;

  // The first element of the value's storage (for an array, the first
  // element value's); none for an empty array.
  Element *GetEntries() { return m_pEntry; }
  const Element *GetEntries() const { return m_pEntry; }

  ORV_SHADER_SCALAR_TYPE GetElementType() const override {
    return static_cast<ORV_SHADER_SCALAR_TYPE>(T);
  }

  // The content of register `index`; zeros beyond the last register. Does
  // not allocate.
  virtual SRegisterValue GetRegister(std::uint32_t index) const = 0;

protected:
  CTypedValue() = default;
  // The storage pointer belongs to each object: copies start without one and
  // the derived class points it at its own storage.
  CTypedValue(const CTypedValue &other) : CValue(other) {}
  CTypedValue &operator=(const CTypedValue &) { return *this; }

  // Element texts of the HLSL literals: floats with "%f", int and uint with
  // "%d", bool as "true" or "false".
  static std::string FormatElement(Element value) {
    if constexpr (T == ORVSST_BOOL)
      return value ? "true" : "false";
    else if constexpr (T == ORVSST_FLOAT)
      return FormatString(true, "%f", static_cast<double>(value));
    else
      return FormatString(true, "%d", static_cast<int>(value));
  }
  // Stores one element into component `i` of a register.
  static void StoreElement(SRegisterValue &r, std::uint32_t i, Element value) {
    if constexpr (T == ORVSST_FLOAT)
      r.SetFloat(i, value);
    else
      r.SetUInt(i, static_cast<std::uint32_t>(value));
  }

  Element *m_pEntry = nullptr;

private:
  GV_DECLARE_SERIALIZE();
};

#endif
