// MatrixValue.h: values of R rows and C columns of bool, int, uint or float,
// stored column by column, one register per column.
//
// A matrix value holds the matrix its users compute with. For transforms,
// At(r, c) is m_rc of a matrix that points multiply as row vectors
// (p' = p * M): the translation is row 3, and A * B applies A first. A matrix
// handed over as 16 floats row by row becomes a value element for element,
// At(r, c) = M[r][c]. Nothing transposes a value on its way into the
// constant manager or into a shader: the back ends copy the storage, and a
// shader reads register j as column j, so it sees the same matrix and
// transforms with mul(float4(p, 1), M), its translation M[3].xyz.
#ifndef GV_FOUNDATION_MATRIXVALUE_H
#define GV_FOUNDATION_MATRIXVALUE_H

#include "foundation/MatrixType.h"
#include "foundation/TypedValue.h"
#include "persistence/Serializable.h"

#include <algorithm>
#include <typeinfo>

template <std::uint32_t R, std::uint32_t C, std::int32_t T>
class CMatrixValue : public CTypedValue<T> {
  static_assert(R >= 1 && R <= 4 && C >= 1 && C <= 4, "1 to 4 rows, columns");

public:
  using Element = typename CTypedValue<T>::Element;
  static constexpr std::uint32_t kRegisterCount = C;

  // All elements 0 (false).
  CMatrixValue() { this->m_pEntry = &m_ppEntry[0][0]; }
  CMatrixValue(const CMatrixValue &other) : CTypedValue<T>(other) {
    std::copy_n(&other.m_ppEntry[0][0], R * C, &m_ppEntry[0][0]);
    this->m_pEntry = &m_ppEntry[0][0];
  }
  CMatrixValue &operator=(const CMatrixValue &other) {
    std::copy_n(&other.m_ppEntry[0][0], R * C, &m_ppEntry[0][0]);
    return *this;
  }

  // Element (row, column), stored at index column * R + row.
  Element &At(std::uint32_t row, std::uint32_t column) {
    return m_ppEntry[column][row];
  }
  const Element &At(std::uint32_t row, std::uint32_t column) const {
    return m_ppEntry[column][row];
  }

  std::unique_ptr<CType> GetType() const override {
    return std::make_unique<CMatrixType>(
        R, C, static_cast<ORV_SHADER_SCALAR_TYPE>(T));
  }
  // The type's name, then the elements row by row in parentheses.
  std::string ToString() const override {
    std::string text = this->GetType()->GetName() + "(";
    for (std::uint32_t i = 0; i < R; ++i)
      for (std::uint32_t j = 0; j < C; ++j) {
        if (i != 0 || j != 0)
          text += ",";
        text += this->FormatElement(m_ppEntry[j][i]);
      }
    return text + ")";
  }
  std::uint32_t GetRegisterCount() const override { return C; }
  bool CopyFrom(const CValue &other) override {
    if (typeid(other) != typeid(*this))
      return false;
    const auto &source = static_cast<const CMatrixValue &>(other);
    std::copy_n(&source.m_ppEntry[0][0], R * C, &m_ppEntry[0][0]);
    return true;
  }
  std::unique_ptr<CValue> Clone() const override {
    return std::make_unique<CMatrixValue>(*this);
  }
  // Register j holds column j; a bool value writes only its first row.
  SRegisterValue GetRegister(std::uint32_t index) const override {
    SRegisterValue result;
    if (index >= C)
      return result;
    const std::uint32_t rows = T == ORVSST_BOOL ? 1 : R;
    for (std::uint32_t i = 0; i < rows; ++i)
      this->StoreElement(result, i, m_ppEntry[index][i]);
    return result;
  }

protected:
  Element m_ppEntry[C][R] = {};

public:
  // "CMatrixValue<R,C,name of T>", the export key.
  static std::string GetCMatrixValueTypeName() {
    return FormatString(true, "CMatrixValue<%u,%u,", R, C) +
           GetShaderScalarTypeName(static_cast<ORV_SHADER_SCALAR_TYPE>(T)) +
           ">";
  }

private:
  GV_DECLARE_SERIALIZE();
};

GV_EXPORT_BUILT_KEY(GetCMatrixValueTypeName, CMatrixValue<1, 1, 0>);
GV_EXPORT_BUILT_KEY(GetCMatrixValueTypeName, CMatrixValue<1, 1, 1>);
GV_EXPORT_BUILT_KEY(GetCMatrixValueTypeName, CMatrixValue<1, 1, 2>);
GV_EXPORT_BUILT_KEY(GetCMatrixValueTypeName, CMatrixValue<1, 1, 4>);
GV_EXPORT_BUILT_KEY(GetCMatrixValueTypeName, CMatrixValue<1, 2, 1>);
GV_EXPORT_BUILT_KEY(GetCMatrixValueTypeName, CMatrixValue<1, 2, 4>);
GV_EXPORT_BUILT_KEY(GetCMatrixValueTypeName, CMatrixValue<1, 3, 2>);
GV_EXPORT_BUILT_KEY(GetCMatrixValueTypeName, CMatrixValue<1, 3, 4>);
GV_EXPORT_BUILT_KEY(GetCMatrixValueTypeName, CMatrixValue<1, 4, 4>);
GV_EXPORT_BUILT_KEY(GetCMatrixValueTypeName, CMatrixValue<2, 2, 4>);
GV_EXPORT_BUILT_KEY(GetCMatrixValueTypeName, CMatrixValue<3, 2, 4>);
GV_EXPORT_BUILT_KEY(GetCMatrixValueTypeName, CMatrixValue<3, 3, 4>);
GV_EXPORT_BUILT_KEY(GetCMatrixValueTypeName, CMatrixValue<3, 4, 4>);
GV_EXPORT_BUILT_KEY(GetCMatrixValueTypeName, CMatrixValue<4, 3, 4>);
GV_EXPORT_BUILT_KEY(GetCMatrixValueTypeName, CMatrixValue<4, 4, 4>);

#endif
