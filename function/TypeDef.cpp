// TypeDef.cpp: HLSL typedefs, which forward to the type they alias.
#include "function/TypeDef.h"

#include "persistence/Archive.h"

#include <boost/serialization/unique_ptr.hpp>

// Gives an existing shader type a second name. The typedef owns a private clone of the aliased
// type and passes layout questions on to it, while the name, the declaration and the validity
// check are its own. Loading starts from an object without an aliased type, so each method that
// follows the pointer tests it first.
CTypeDef::CTypeDef(const CType &aliasedType, const std::string &name)
    : m_pAliasedType(aliasedType.Clone()), m_Name(name) {}

// The pointer is unique, so a copy needs its own clone of the aliased type. Clone relies on this
// constructor.
CTypeDef::CTypeDef(const CTypeDef &other)
    : CType(other),
      m_pAliasedType(other.m_pAliasedType ? other.m_pAliasedType->Clone()
                                          : nullptr),
      m_Name(other.m_Name) {}

CTypeDef::~CTypeDef() = default;

std::string CTypeDef::GetName() const { return m_Name; }

bool CTypeDef::IsUserDefined() const { return true; }

std::string CTypeDef::GetDeclaration() const {
  if (!m_pAliasedType)
    return std::string();
  // The aliased type's declaration must come first, because HLSL needs a type declared before use.
  // For an alias Direction of float3 the text ends in "typedef float3 Direction;".
  return m_pAliasedType->GetDeclaration() + "\ntypedef " +
         m_pAliasedType->GetName() + " " + m_Name + ";\n";
}

bool CTypeDef::IsCopyable() const { return true; }

std::unique_ptr<CType> CTypeDef::Clone() const {
  return std::make_unique<CTypeDef>(*this);
}

// The forwarding operations answer like an empty type when a loaded typedef
// lacks its aliased type.
ORV_SHADER_SCALAR_TYPE CTypeDef::GetScalarType() const {
  return m_pAliasedType ? m_pAliasedType->GetScalarType() : ORVSST_VOID;
}

std::int32_t CTypeDef::GetRegisterCount() const {
  return m_pAliasedType ? m_pAliasedType->GetRegisterCount() : 0;
}

std::uint32_t CTypeDef::GetRegisterSize(std::uint32_t index) const {
  return m_pAliasedType ? m_pAliasedType->GetRegisterSize(index)
                        : CType::GetRegisterSize(index);
}

std::string CTypeDef::GetRegisterAccessor(std::uint32_t index) const {
  return m_pAliasedType ? m_pAliasedType->GetRegisterAccessor(index)
                        : CType::GetRegisterAccessor(index);
}

std::unique_ptr<SLayoutNode> CTypeDef::CreateRegisterLayout() const {
  return m_pAliasedType ? m_pAliasedType->CreateRegisterLayout() : nullptr;
}

bool CTypeDef::IsValid() const {
  // The null test has to stay first, as the second operand follows the pointer.
  return m_pAliasedType && m_pAliasedType->IsValid() && !m_Name.empty();
}

template <class Archive>
void CTypeDef::serialize(Archive &archive, const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType", boost::serialization::base_object<CType>(*this));
  archive &boost::serialization::make_nvp("pAliasedType", m_pAliasedType);
  archive &boost::serialization::make_nvp("Name", m_Name);
}

GV_REGISTER_TYPE(CTypeDef);
