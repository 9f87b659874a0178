// MatrixType.h: the shader type of a matrix of 1 to 4 rows and columns
// ("float4x3"); one register per column.
#ifndef GV_FOUNDATION_MATRIXTYPE_H
#define GV_FOUNDATION_MATRIXTYPE_H

#include "foundation/Type.h"
#include "persistence/Serializable.h"

class CMatrixType : public CType {
public:
  CMatrixType(std::uint32_t rowCount, std::uint32_t columnCount,
              ORV_SHADER_SCALAR_TYPE scalarType);

  std::uint32_t GetRowCount() const { return m_nRow; }
  std::uint32_t GetColumnCount() const { return m_nColumn; }

  // The scalar name followed by rows "x" columns ("float4x3").
  std::string GetName() const override;
  std::unique_ptr<CType> Clone() const override;
  ORV_SHADER_SCALAR_TYPE GetScalarType() const override;
  // One register per column, holding the column's rows.
  std::int32_t GetRegisterCount() const override;
  std::uint32_t GetRegisterSize(std::uint32_t index) const override;
  // Selects column `index`: "._m0j_m1j..." with one entry per row.
  std::string GetRegisterAccessor(std::uint32_t index) const override;
  // A composite node with one leaf per column; none for an invalid matrix.
  std::unique_ptr<SLayoutNode> CreateRegisterLayout() const override;
  // Valid for the scalar types bool to double and 1 to 4 rows and columns.
  bool IsValid() const override;

private:
  std::uint32_t m_nRow;
  std::uint32_t m_nColumn;
  ORV_SHADER_SCALAR_TYPE m_EntryType;

private:
  GV_DECLARE_SERIALIZE();
  CMatrixType() : m_nRow(0), m_nColumn(0), m_EntryType(ORVSST_VOID) {}
};

GV_EXPORT_KEY(CMatrixType)

#endif
