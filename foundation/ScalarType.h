// ScalarType.h: the shader type of a single scalar ("float", "uint" ...).
#ifndef GV_FOUNDATION_SCALARTYPE_H
#define GV_FOUNDATION_SCALARTYPE_H

#include "foundation/Type.h"
#include "persistence/Serializable.h"

class CScalarType : public CType {
public:
  explicit CScalarType(ORV_SHADER_SCALAR_TYPE scalarType);

  std::string GetName() const override;
  std::unique_ptr<CType> Clone() const override;
  ORV_SHADER_SCALAR_TYPE GetScalarType() const override;
  std::int32_t GetRegisterCount() const override;
  std::uint32_t GetRegisterSize(std::uint32_t index) const override;
  std::unique_ptr<SLayoutNode> CreateRegisterLayout() const override;
  // Valid for bool to double; void is not.
  bool IsValid() const override;

private:
  ORV_SHADER_SCALAR_TYPE m_Type;

private:
  GV_DECLARE_SERIALIZE();
  CScalarType() : m_Type(ORVSST_VOID) {}
};

GV_EXPORT_KEY(CScalarType)

#endif
