// ValueDataSource.h: a data source that holds its value and the value's type,
// the common part of constants and defines.
#ifndef GV_FRAMEWORK_VALUEDATASOURCE_H
#define GV_FRAMEWORK_VALUEDATASOURCE_H

#include "framework/DataSource.h"

#include "foundation/Type.h"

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

  V m_value;
  std::unique_ptr<CType> m_pType;

private:
  GV_DECLARE_SERIALIZE();

};

template <class V> CValueDataSource<V>::~CValueDataSource() = default;

#endif
