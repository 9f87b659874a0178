// TypeDef.h: the shader type of an HLSL typedef, a new name for a clone of
// another type.
#ifndef GV_FUNCTION_TYPEDEF_H
#define GV_FUNCTION_TYPEDEF_H

#include "foundation/Type.h"

#include "persistence/Serializable.h"
#include "persistence/String.h"

#include <memory>
#include <string>

// Everything but the name, the declaration and the validity is the aliased
// type's. Archives hold the CType part as "BaseType", then "pAliasedType"
// (a polymorphic pointer) and "Name".
class CTypeDef : public CType {
public:
  // Clones `aliasedType`.
  CTypeDef(const CType &aliasedType, const std::string &name);
  CTypeDef(const CTypeDef &other);
  CTypeDef &operator=(const CTypeDef &) = delete;
  ~CTypeDef() override;

  const CType *GetAliasedType() const { return m_pAliasedType.get(); }

  std::string GetName() const override;
  bool IsUserDefined() const override;
  // The aliased type's declaration, then "\ntypedef <aliased> <name>;\n".
  std::string GetDeclaration() const override;
  bool IsCopyable() const override;
  std::unique_ptr<CType> Clone() const override;
  ORV_SHADER_SCALAR_TYPE GetScalarType() const override;
  std::int32_t GetRegisterCount() const override;
  std::uint32_t GetRegisterSize(std::uint32_t index) const override;
  std::string GetRegisterAccessor(std::uint32_t index) const override;
  std::unique_ptr<SLayoutNode> CreateRegisterLayout() const override;
  // An aliased type that is present and valid, and a name.
  bool IsValid() const override;

private:
  GV_DECLARE_SERIALIZE();
  // Empty and invalid; for loading.
  CTypeDef() = default;

  std::unique_ptr<CType> m_pAliasedType;
  CString m_Name;
};

GV_EXPORT_KEY(CTypeDef)

#endif
