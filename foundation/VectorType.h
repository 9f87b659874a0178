// VectorType.h: the shader type of a vector of 1 to 4 scalars ("float4"), and
// the shader type of a texel or vertex element format.
#ifndef GV_FOUNDATION_VECTORTYPE_H
#define GV_FOUNDATION_VECTORTYPE_H

#include "foundation/Type.h"
#include "persistence/Serializable.h"

struct SVectorType;

class CVectorType : public CType {
public:
  CVectorType(std::uint32_t componentCount, ORV_SHADER_SCALAR_TYPE scalarType);

  std::uint32_t GetComponentCount() const { return m_nColumn; }

  // The scalar name followed by the count ("float4").
  std::string GetName() const override;
  std::unique_ptr<CType> Clone() const override;
  ORV_SHADER_SCALAR_TYPE GetScalarType() const override;
  std::int32_t GetRegisterCount() const override;
  std::uint32_t GetRegisterSize(std::uint32_t index) const override;
  std::unique_ptr<SLayoutNode> CreateRegisterLayout() const override;
  // Valid for the scalar types bool to double and 1 to 4 components.
  bool IsValid() const override;

private:
  std::uint32_t m_nColumn;
  ORV_SHADER_SCALAR_TYPE m_EntryType;

private:
  GV_DECLARE_SERIALIZE();
  CVectorType() : m_nColumn(0), m_EntryType(ORVSST_VOID) {}
};

GV_EXPORT_KEY(CVectorType)

// The shader type that a shader sees for an element format: a CScalarType of
// the element type's shader scalar type when the entry count is 1, otherwise
// a CVectorType with that many components (invalid unless 2 to 4). None for
// an element type above 16.
std::unique_ptr<CType> CreateTypeFromVectorType(SVectorType format);

#endif
