// VectorValue.h: values of N components of bool, int, uint or float in one
// register.
#ifndef GV_FOUNDATION_VECTORVALUE_H
#define GV_FOUNDATION_VECTORVALUE_H

#include "foundation/MatrixValue.h"
#include "foundation/VectorType.h"
#include "persistence/Serializable.h"

#include <initializer_list>

// Shares the storage of a one-row matrix value, but not its type, name or
// register count; CopyFrom refuses values of the matrix class.
template <std::uint32_t N, std::int32_t T>
class CVectorValue : public CMatrixValue<1, N, T> {
public:
  using Element = typename CTypedValue<T>::Element;
  static constexpr std::uint32_t kRegisterCount = 1;

  CVectorValue() = default;
  // The first components from the list, the rest 0.
  CVectorValue(std::initializer_list<Element> components) {
    std::uint32_t i = 0;
    for (auto it = components.begin(); it != components.end() && i < N; ++it)
      (*this)[i++] = *it;
  }

  Element &operator[](std::uint32_t i) { return this->m_ppEntry[i][0]; }
  const Element &operator[](std::uint32_t i) const {
    return this->m_ppEntry[i][0];
  }

  std::unique_ptr<CType> GetType() const override {
    return std::make_unique<CVectorType>(
        N, static_cast<ORV_SHADER_SCALAR_TYPE>(T));
  }
  std::uint32_t GetRegisterCount() const override { return 1; }
  std::unique_ptr<CValue> Clone() const override {
    return std::make_unique<CVectorValue>(*this);
  }
  // The N components, then zeros; a bool value writes only the first.
  SRegisterValue GetRegister(std::uint32_t index) const override {
    SRegisterValue result;
    if (index != 0)
      return result;
    const std::uint32_t count = T == ORVSST_BOOL ? 1 : N;
    for (std::uint32_t i = 0; i < count; ++i)
      this->StoreElement(result, i, (*this)[i]);
    return result;
  }

  // "CVectorValue<N,name of T>", the export key.
  static std::string GetCVectorValueTypeName() {
    return FormatString(true, "CVectorValue<%u,", N) +
           GetShaderScalarTypeName(static_cast<ORV_SHADER_SCALAR_TYPE>(T)) +
           ">";
  }

private:
  GV_DECLARE_SERIALIZE();
};

GV_EXPORT_BUILT_KEY(GetCVectorValueTypeName, CVectorValue<2, 1>);
GV_EXPORT_BUILT_KEY(GetCVectorValueTypeName, CVectorValue<2, 4>);
GV_EXPORT_BUILT_KEY(GetCVectorValueTypeName, CVectorValue<3, 2>);
GV_EXPORT_BUILT_KEY(GetCVectorValueTypeName, CVectorValue<3, 4>);
GV_EXPORT_BUILT_KEY(GetCVectorValueTypeName, CVectorValue<4, 4>);

#endif
