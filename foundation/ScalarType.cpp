// ScalarType.cpp: the shader type of a single scalar.
#include "foundation/ScalarType.h"
#include "persistence/Archive.h"

// Describes one scalar as a shader type that fills a single register, with its name looked up from
// the stored scalar type code. A code outside the known range can be held: it is then named
// "void", and IsValid reports it.
CScalarType::CScalarType(ORV_SHADER_SCALAR_TYPE scalarType)
    : m_Type(scalarType) {}

std::string CScalarType::GetName() const {
  return GetShaderScalarTypeName(m_Type);
}

std::unique_ptr<CType> CScalarType::Clone() const {
  return std::make_unique<CScalarType>(*this);
}

ORV_SHADER_SCALAR_TYPE CScalarType::GetScalarType() const { return m_Type; }

std::int32_t CScalarType::GetRegisterCount() const { return 1; }

std::uint32_t CScalarType::GetRegisterSize(std::uint32_t /*index*/) const {
  return 1;
}

std::unique_ptr<SLayoutNode> CScalarType::CreateRegisterLayout() const {
  return std::make_unique<SLayoutNode>(m_Type, 1, 0);
}

// The unsigned cast lets one comparison cover both ends: -1 becomes 4294967295 and fails just as
// ORVSST_VOID (6) does.
bool CScalarType::IsValid() const {
  return static_cast<std::uint32_t>(m_Type) <= ORVSST_DOUBLE;
}

template <class Archive>
void CScalarType::serialize(Archive &archive, const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType", boost::serialization::base_object<CType>(*this));
  SerializeScalarTypeCode(archive, "Type", m_Type);
}

GV_REGISTER_TYPE(CScalarType);
