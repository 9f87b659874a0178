// ArrayType.h: the shader type of an HLSL array, an element type with the
// declarator that follows a variable's name ("[4]").
#ifndef GV_FOUNDATION_ARRAYTYPE_H
#define GV_FOUNDATION_ARRAYTYPE_H

#include "foundation/Type.h"
#include "persistence/Serializable.h"
#include "persistence/String.h"

class CArrayType : public CType {
public:
  // Takes over the element type. The suffix is "[" + the text between the
  // brackets without surrounding blanks + "]" when the whole array text is
  // one bracketed declarator, and empty (an invalid array) otherwise.
  CArrayType(std::unique_ptr<CType> entryType, const std::string &arrayText);
  // An array of `count` elements, declarator "[count]".
  CArrayType(std::unique_ptr<CType> entryType, std::uint32_t count);
  CArrayType(const CArrayType &other);
  CArrayType &operator=(const CArrayType &) = delete;

  const CType *GetEntryType() const { return m_pEntryType.get(); }
  // The element count: the first bracket pair holding decimal digits alone,
  // at most 32 bits; -1 for any other declarator (a size given by a define
  // or an expression).
  std::int64_t GetElementCount() const;

  std::string GetName() const override;
  std::string GetNameSuffix() const override;
  bool IsUserDefined() const override;
  std::string GetDeclaration() const override;
  std::unique_ptr<CType> Clone() const override;
  ORV_SHADER_SCALAR_TYPE GetScalarType() const override;
  // Element count times element registers; -1 without an element count, for
  // an element without a register count, or for a total above INT32_MAX.
  std::int32_t GetRegisterCount() const override;
  std::uint32_t GetRegisterSize(std::uint32_t index) const override;
  // "[element]" followed by the element's accessor.
  std::string GetRegisterAccessor(std::uint32_t index) const override;
  // Pairs element by element with another array; false, appending nothing,
  // when `other` is no array or has no register count.
  bool MapRegisters(RegisterPairList &pairs, std::uint32_t &count,
                    const CType &other, std::int32_t shaderBase,
                    std::int32_t sourceBase) const override;
  bool IsValid() const override;

private:
  std::unique_ptr<CType> m_pEntryType;
  CString m_ArraySuffix;

private:
  GV_DECLARE_SERIALIZE();
  CArrayType() = default;
};

GV_EXPORT_KEY(CArrayType)

#endif
