// Structure.h: the shader type of an HLSL structure, named members built
// from one scalar type, with its guarded declaration and member-wise
// registers.
#ifndef GV_FOUNDATION_STRUCTURE_H
#define GV_FOUNDATION_STRUCTURE_H

#include "foundation/Type.h"
#include "persistence/Serializable.h"
#include "persistence/String.h"

#include <utility>
#include <vector>

class CTypeLibrary;

// Members are based on one scalar type (bool to double), have a known
// register count and unique, non-empty names. Members are only appended.
class CStructure : public CType {
public:
  // Parses the members from the text between the braces of a struct
  // declaration; `library` (or none) resolves named member types. Members
  // that fail to parse or break the member rules are skipped with a warning.
  CStructure(const std::string &name, const std::string &body,
             const CTypeLibrary *library);
  // An empty structure with room for `capacity` members.
  CStructure(const std::string &name, std::uint32_t capacity);
  CStructure(const CStructure &other);
  CStructure &operator=(const CStructure &) = delete;

  // Appends a clone of `type` under `name`. False without a message for an
  // empty or taken name or an invalid type; false with a warning when the
  // member rules refuse the type.
  bool AddMember(const CType &type, const std::string &name);

  std::uint32_t GetMemberCount() const;
  // The member's name; "" past the last member.
  std::string GetMemberName(std::uint32_t index) const;
  // A clone of the member's type; none past the last member.
  std::unique_ptr<CType> GetMemberType(std::uint32_t index) const;

  std::string GetName() const override;
  bool IsUserDefined() const override;
  // "#ifndef __Name__ ... struct Name{ ... };\n#endif\n", preceded by the
  // declarations the members need, each once.
  std::string GetDeclaration() const override;
  std::unique_ptr<CType> Clone() const override;
  // The members' scalar type; ORVSST_VOID without members.
  ORV_SHADER_SCALAR_TYPE GetScalarType() const override;
  std::int32_t GetRegisterCount() const override;
  std::uint32_t GetRegisterSize(std::uint32_t index) const override;
  // "." + member name + the member type's accessor.
  std::string GetRegisterAccessor(std::uint32_t index) const override;
  // Against another structure: pairs members of equal names, which this
  // structure must hold in the same relative order. Otherwise the register
  // by register pairing of CType.
  bool MapRegisters(RegisterPairList &pairs, std::uint32_t &count,
                    const CType &other, std::int32_t shaderBase,
                    std::int32_t sourceBase) const override;
  bool IsValid() const override;

private:
  using SMember = std::pair<std::unique_ptr<CType>, CString>;

  bool HasMember(const std::string &name) const;
  // Applies the member rules; on acceptance appends `type` under `name`.
  bool AcceptMember(std::unique_ptr<CType> type, const std::string &name);
  void RebuildRegisterMap();

  CString m_Name;
  std::vector<SMember> m_vMember;
  ORV_SHADER_SCALAR_TYPE m_ScalarType = ORVSST_VOID;
  // One (member index, register within the member) pair per register.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> m_RegisterMap;

private:
  GV_DECLARE_SERIALIZE();
  CStructure() = default;
};

GV_EXPORT_KEY(CStructure)

#endif
