// ValueDataSource.h: a data source that holds its value and the value's type,
// the common part of constants and defines.
#ifndef GV_FRAMEWORK_VALUEDATASOURCE_H
#define GV_FRAMEWORK_VALUEDATASOURCE_H

#include "framework/DataSource.h"

#include "foundation/Type.h"
#include "foundation/VectorValue.h"

#include <bit>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>

// V is a value class, const-qualified for defines. The type object is made
// from the value when the data source is constructed; a constructor whose
// type cannot be made destroys what it built and lets the error go on.
template <class V> class CValueDataSource : public CDataSource {
public:
  using ValueType = std::remove_const_t<V>;

  ~CValueDataSource() override = 0;

  // True exactly when the type exists and is valid; the name does not
  // count here.
  bool IsValid() const override { return m_pType && m_pType->IsValid(); }
  // A clone of the owned type.
  std::unique_ptr<CType> CreateValueType() const override {
    return m_pType ? m_pType->Clone() : nullptr;
  }
  // The held value.
  const CValue *GetValue() const override { return &m_value; }

  const ValueType &GetCurrentValue() const { return m_value; }

protected:
  // The name through SetName, every entry of the value zero.
  explicit CValueDataSource(const std::string &name)
      : CDataSource(name), m_pType(m_value.GetType()) {}
  // The name through SetName, the entries copied from the value.
  CValueDataSource(const std::string &name, const ValueType &value)
      : CDataSource(name), m_value(value), m_pType(m_value.GetType()) {}
  // A float4 colour from the four bytes red, green, blue and alpha at rgba:
  // each byte as a float times 0x3B808081, the float nearest 1 / 255 (a
  // product, which differs from a division by 255 for some bytes).
  template <class U = ValueType>
  requires std::is_same_v<U, CVectorValue<4, 4>>
  CValueDataSource(const std::string &name, const std::uint8_t *rgba)
      : CDataSource(name), m_value(ByteColor<U>(rgba)),
        m_pType(m_value.GetType()) {}

  V m_value;
  std::unique_ptr<CType> m_pType;

private:
  GV_DECLARE_SERIALIZE();

  // A template, so that the explicit instances of other values leave it
  // out.
  template <class U> static U ByteColor(const std::uint8_t *rgba) {
    constexpr float kByteScale = std::bit_cast<float>(0x3B808081u);
    U color;
    for (std::uint32_t i = 0; i < 4; ++i)
      color[i] = static_cast<float>(rgba[i]) * kByteScale;
    return color;
  }
};

template <class V> CValueDataSource<V>::~CValueDataSource() = default;

#endif
