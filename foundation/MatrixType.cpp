// MatrixType.cpp: the shader type of a matrix.
#include "foundation/MatrixType.h"
#include "persistence/Archive.h"

#include "foundation/TextFormat.h"

#include <climits>

// Describes a matrix to shader code as one register per column, with the row count as register
// size, and supplies its name, accessors and layout tree. The constructor takes any counts, so
// invalid matrices can exist; CreateRegisterLayout checks IsValid itself, while the other methods
// answer regardless.
CMatrixType::CMatrixType(std::uint32_t rowCount, std::uint32_t columnCount,
                         ORV_SHADER_SCALAR_TYPE scalarType)
    : m_nRow(rowCount), m_nColumn(columnCount), m_EntryType(scalarType) {}

std::string CMatrixType::GetName() const {
  std::string name = GetShaderScalarTypeName(m_EntryType);
  name += std::to_string(static_cast<int>(m_nRow));
  name += 'x';
  name += std::to_string(static_cast<int>(m_nColumn));
  return name;
}

std::unique_ptr<CType> CMatrixType::Clone() const {
  return std::make_unique<CMatrixType>(*this);
}

ORV_SHADER_SCALAR_TYPE CMatrixType::GetScalarType() const {
  return m_EntryType;
}

std::int32_t CMatrixType::GetRegisterCount() const {
  // Column counts beyond the signed range only come with invalid matrices.
  return m_nColumn > INT32_MAX ? -1 : static_cast<std::int32_t>(m_nColumn);
}

std::uint32_t CMatrixType::GetRegisterSize(std::uint32_t /*index*/) const {
  return m_nRow;
}

// Column 2 of a four-row matrix gives "._m02_m12_m22_m32". Row counts outside 1 to 4 also take the
// four-row form.
std::string CMatrixType::GetRegisterAccessor(std::uint32_t index) const {
  switch (m_nRow) {
  case 1:
    return FormatString(true, "._m0%u", index);
  case 2:
    return FormatString(true, "._m0%u_m1%u", index, index);
  case 3:
    return FormatString(true, "._m0%u_m1%u_m2%u", index, index, index);
  default:
    return FormatString(true, "._m0%u_m1%u_m2%u_m3%u", index, index, index,
                        index);
  }
}

std::unique_ptr<SLayoutNode> CMatrixType::CreateRegisterLayout() const {
  if (!IsValid())
    return nullptr;
  auto root = std::make_unique<SLayoutNode>();
  // Columns are packed without padding: 4 rows of 4-byte entries put three columns at bytes 0, 16
  // and 32.
  const std::uint32_t columnBytes =
      m_nRow * GetShaderScalarTypeSize(m_EntryType);
  for (std::uint32_t i = 0; i < m_nColumn; ++i)
    root->AddChild(
        SLayoutNode(m_EntryType, m_nRow, i * columnBytes, i + 1 < m_nColumn));
  return root;
}

// The cast makes a negative type code large, so one comparison bounds both ends.
bool CMatrixType::IsValid() const {
  return static_cast<std::uint32_t>(m_EntryType) <= ORVSST_DOUBLE &&
         m_nRow >= 1 && m_nRow <= 4 && m_nColumn >= 1 && m_nColumn <= 4;
}

// Fields load in the order they were saved, so changing order or names breaks existing archives.
template <class Archive>
void CMatrixType::serialize(Archive &archive, const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType", boost::serialization::base_object<CType>(*this));
  archive &boost::serialization::make_nvp("nRow", m_nRow);
  archive &boost::serialization::make_nvp("nColumn", m_nColumn);
  SerializeScalarTypeCode(archive, "EntryType", m_EntryType);
}

GV_REGISTER_TYPE(CMatrixType);
