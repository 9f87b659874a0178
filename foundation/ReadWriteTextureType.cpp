// ReadWriteTextureType.cpp: the shader type of a read-write 2D texture.
#include "foundation/ReadWriteTextureType.h"
#include "persistence/Archive.h"
#include <boost/serialization/unique_ptr.hpp>

// Describes a read-write 2D texture as a shader type that owns its texel type and builds its name
// around the texel's name. The object can be built without a texel type, as happens before
// loading, so naming, copying and validation each test for null first.
CReadWriteTextureType::CReadWriteTextureType(std::unique_ptr<CType> texelType)
    : m_pTexelType(std::move(texelType)) {}

// The texel type has a single owner, so a copy needs its own clone; Clone relies on this
// constructor.
CReadWriteTextureType::CReadWriteTextureType(const CReadWriteTextureType &other)
    : CType(other),
      m_pTexelType(other.m_pTexelType ? other.m_pTexelType->Clone() : nullptr) {
}

std::string CReadWriteTextureType::GetName() const {
  return "RWTexture2D<" +
         (m_pTexelType ? m_pTexelType->GetName() : std::string()) + ">";
}

bool CReadWriteTextureType::IsCopyable() const { return false; }

std::unique_ptr<CType> CReadWriteTextureType::Clone() const {
  return std::make_unique<CReadWriteTextureType>(*this);
}

ORV_SHADER_SCALAR_TYPE CReadWriteTextureType::GetScalarType() const {
  return ORVSST_VOID;
}

std::int32_t CReadWriteTextureType::GetRegisterCount() const { return -1; }

// The register test refuses texels with a negative count, such as another CReadWriteTextureType,
// which reports -1.
bool CReadWriteTextureType::IsValid() const {
  return m_pTexelType && m_pTexelType->IsValid() &&
         m_pTexelType->GetRegisterCount() >= 0;
}

template <class Archive>
void CReadWriteTextureType::serialize(Archive &archive,
                                      const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType", boost::serialization::base_object<CType>(*this));
  archive &boost::serialization::make_nvp("pTexelType", m_pTexelType);
}

GV_REGISTER_TYPE(CReadWriteTextureType);
