// SamplerType.h: shader types of a texture bundled with its samplers, in 2D
// (optionally multisampled) and 3D.
#ifndef GV_FOUNDATION_SAMPLERTYPE_H
#define GV_FOUNDATION_SAMPLERTYPE_H

#include "foundation/Type.h"
#include "persistence/Serializable.h"

// A sampler type is not built from scalars (scalar type ORVSST_VOID), so it
// never becomes a structure member; it occupies one register.
class CSamplerType : public CType {
public:
  ~CSamplerType() override;

  // The type that sampling returns (a scalar or vector type).
  const CType *GetTexelType() const { return m_pTexelType.get(); }
  // 0 for a texture that is not multisampled.
  std::uint32_t GetSampleCount() const { return m_nSample; }

  // "Texture2DMS<T,n>" when multisampled; otherwise "SSamplerTexturePairD"
  // for float4 texels and "SSamplerTexturePairD_T" for any other texel type.
  std::string GetName() const override;
  // The structure bundling the texture with its samplers; "" when
  // multisampled. Ends with "};" and no line break.
  std::string GetDeclaration() const override;
  ORV_SHADER_SCALAR_TYPE GetScalarType() const override;
  std::int32_t GetRegisterCount() const override;
  // Appends the one pair (source base, shader base).
  bool MapRegisters(RegisterPairList &pairs, std::uint32_t &count,
                    const CType &other, std::int32_t shaderBase,
                    std::int32_t sourceBase) const override;
  bool IsValid() const override;

  // "2D" or "3D".
  virtual std::string GetDimensionText() const = 0;

protected:
  CSamplerType(const CType &texelType, std::uint32_t sampleCount);
  CSamplerType(const CSamplerType &other);
  CSamplerType &operator=(const CSamplerType &) = delete;

private:
  std::string GetTexelTypeName() const;

  std::unique_ptr<CType> m_pTexelType;
  std::uint32_t m_nSample;

private:
  GV_DECLARE_SERIALIZE();

protected:
  CSamplerType() : m_nSample(0) {}
};

class C2DSamplerType : public CSamplerType {
public:
  // Clones the texel type.
  C2DSamplerType(const CType &texelType, std::uint32_t sampleCount);

  std::unique_ptr<CType> Clone() const override;
  std::string GetDimensionText() const override;

private:
  GV_DECLARE_SERIALIZE();
  C2DSamplerType() = default;
};

GV_EXPORT_KEY(C2DSamplerType)

class C3DSamplerType : public CSamplerType {
public:
  // Clones the texel type; never multisampled.
  explicit C3DSamplerType(const CType &texelType);

  std::unique_ptr<CType> Clone() const override;
  std::string GetDimensionText() const override;

private:
  GV_DECLARE_SERIALIZE();
  C3DSamplerType() = default;
};

GV_EXPORT_KEY(C3DSamplerType)

#endif
