// ScalarValue.h: values of one bool, int, uint or float.
#ifndef GV_FOUNDATION_SCALARVALUE_H
#define GV_FOUNDATION_SCALARVALUE_H

#include "foundation/MatrixValue.h"
#include "foundation/ScalarType.h"
#include "persistence/Serializable.h"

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

  // "CScalarValue<name of T>", the export key.
  static std::string GetCScalarValueTypeName() {
    return "CScalarValue<" +
           GetShaderScalarTypeName(static_cast<ORV_SHADER_SCALAR_TYPE>(T)) +
           ">";
  }

private:
  GV_DECLARE_SERIALIZE();
};

GV_EXPORT_BUILT_KEY(GetCScalarValueTypeName, CScalarValue<0>);
GV_EXPORT_BUILT_KEY(GetCScalarValueTypeName, CScalarValue<1>);
GV_EXPORT_BUILT_KEY(GetCScalarValueTypeName, CScalarValue<2>);
GV_EXPORT_BUILT_KEY(GetCScalarValueTypeName, CScalarValue<4>);

#endif
