// ScalarValue.h: values of one bool, int, uint or float.
#ifndef GV_FOUNDATION_SCALARVALUE_H
#define GV_FOUNDATION_SCALARVALUE_H

#include "foundation/MatrixValue.h"
#include "foundation/ScalarType.h"

// Shares the storage and registers of a 1x1 matrix value, but not its type
// or name; CopyFrom refuses values of the matrix class.
template <std::int32_t T> class CScalarValue : public CMatrixValue<1, 1, T> {
public:
  using Element = typename CTypedValue<T>::Element;

  CScalarValue() = default;
  explicit CScalarValue(Element value) { this->m_ppEntry[0][0] = value; }

  Element &Get() { return this->m_ppEntry[0][0]; }
  const Element &Get() const { return this->m_ppEntry[0][0]; }

  std::unique_ptr<CType> GetType() const override {
    return std::make_unique<CScalarType>(
        static_cast<ORV_SHADER_SCALAR_TYPE>(T));
  }
  std::unique_ptr<CValue> Clone() const override {
    return std::make_unique<CScalarValue>(*this);
  }
};

#endif
