// ReadWriteTextureType.h: the shader type of a read-write 2D texture
// ("RWTexture2D<float4>").
#ifndef GV_FOUNDATION_READWRITETEXTURETYPE_H
#define GV_FOUNDATION_READWRITETEXTURETYPE_H

#include "foundation/Type.h"
#include "persistence/Serializable.h"

// Not copyable, without a register count; valid only with a texel type.
class CReadWriteTextureType : public CType {
public:
  // Takes over the texel type (a scalar or vector type).
  explicit CReadWriteTextureType(std::unique_ptr<CType> texelType);
  CReadWriteTextureType(const CReadWriteTextureType &other);
  CReadWriteTextureType &operator=(const CReadWriteTextureType &) = delete;

  const CType *GetTexelType() const { return m_pTexelType.get(); }

  std::string GetName() const override;
  bool IsCopyable() const override;
  std::unique_ptr<CType> Clone() const override;
  ORV_SHADER_SCALAR_TYPE GetScalarType() const override;
  std::int32_t GetRegisterCount() const override;
  bool IsValid() const override;

private:
  std::unique_ptr<CType> m_pTexelType;

private:
  GV_DECLARE_SERIALIZE();
  CReadWriteTextureType() = default;
};

GV_EXPORT_KEY(CReadWriteTextureType)

#endif
