// VectorType.cpp: the shader type of a vector, and of an element format.
#include "foundation/VectorType.h"
#include "persistence/Archive.h"

#include "foundation/ElementFormat.h"
#include "foundation/ScalarType.h"

#include <string>

// Describes a vector shader type by a component count and a scalar type, and derives its name,
// register use and layout from those two values. The constructor accepts whatever it is given, so
// an unusable pair lives on until IsValid is asked. Element formats enter through
// CreateTypeFromVectorType, which chooses between a scalar and a vector type.
CVectorType::CVectorType(std::uint32_t componentCount,
                         ORV_SHADER_SCALAR_TYPE scalarType)
    : m_nColumn(componentCount), m_EntryType(scalarType) {}

std::string CVectorType::GetName() const {
  return GetShaderScalarTypeName(m_EntryType) +
         std::to_string(static_cast<int>(m_nColumn));
}

std::unique_ptr<CType> CVectorType::Clone() const {
  return std::make_unique<CVectorType>(*this);
}

ORV_SHADER_SCALAR_TYPE CVectorType::GetScalarType() const {
  return m_EntryType;
}

std::int32_t CVectorType::GetRegisterCount() const { return 1; }

std::uint32_t CVectorType::GetRegisterSize(std::uint32_t /*index*/) const {
  return m_nColumn;
}

std::unique_ptr<SLayoutNode> CVectorType::CreateRegisterLayout() const {
  return std::make_unique<SLayoutNode>(m_EntryType, m_nColumn, 0);
}

bool CVectorType::IsValid() const {
  // The cast to unsigned makes a negative code fail the upper bound too. A default-constructed
  // object fails on its count of 0.
  return static_cast<std::uint32_t>(m_EntryType) <= ORVSST_DOUBLE &&
         m_nColumn >= 1 && m_nColumn <= 4;
}

std::unique_ptr<CType> CreateTypeFromVectorType(SVectorType format) {
  if (!IsValidScalarType(format.ScalarType))
    return nullptr;
  const ORV_SHADER_SCALAR_TYPE scalarType =
      GetShaderScalarTypeOfScalarType(format.ScalarType);
  if (format.EntrySet == 1)
    return std::make_unique<CScalarType>(scalarType);
  // Entry counts such as 0 or 5 also arrive here and give an object whose IsValid is false, so a
  // non-null result is not yet a usable type.
  return std::make_unique<CVectorType>(format.EntrySet, scalarType);
}

template <class Archive>
void CVectorType::serialize(Archive &archive, const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType", boost::serialization::base_object<CType>(*this));
  archive &boost::serialization::make_nvp("nColumn", m_nColumn);
  SerializeScalarTypeCode(archive, "EntryType", m_EntryType);
}

GV_REGISTER_TYPE(CVectorType);
