// SamplerType.cpp: shader types of textures bundled with their samplers.
#include "foundation/SamplerType.h"
#include "persistence/Archive.h"
#include <boost/serialization/unique_ptr.hpp>

#include "foundation/TextFormat.h"

// Describes textures paired with their samplers, with the name and declaration text built in the
// base class and only the dimension supplied by the 2D and 3D classes. The sample count picks
// between two forms: zero gives a generated structure that must be declared, any other count gives
// a multisampled texture type with no declaration. Each object owns a clone of its texel type.
CSamplerType::CSamplerType(const CType &texelType, std::uint32_t sampleCount)
    : m_pTexelType(texelType.Clone()), m_nSample(sampleCount) {}

CSamplerType::CSamplerType(const CSamplerType &other)
    : CType(other),
      m_pTexelType(other.m_pTexelType ? other.m_pTexelType->Clone() : nullptr),
      m_nSample(other.m_nSample) {}

CSamplerType::~CSamplerType() = default;

std::string CSamplerType::GetTexelTypeName() const {
  return m_pTexelType ? m_pTexelType->GetName() : std::string();
}

std::string CSamplerType::GetName() const {
  const std::string texel = GetTexelTypeName();
  // With 4 samples, 2D and float4 texels the name is "Texture2DMS<float4,4>"; with no
  // multisampling, 3D and float texels it is "SSamplerTexturePair3D_float".
  if (m_nSample != 0)
    return "Texture" + GetDimensionText() + "MS<" + texel +
           FormatString(true, ",%u>", m_nSample);
  if (texel == "float4")
    return "SSamplerTexturePair" + GetDimensionText();
  return "SSamplerTexturePair" + GetDimensionText() + "_" + texel;
}

// The structure takes its name from GetName, so the texel suffix keeps structures for different
// texel types apart. Multisampled textures use a type built into HLSL and have nothing to declare.
std::string CSamplerType::GetDeclaration() const {
  if (m_nSample != 0)
    return std::string();
  return "struct " + GetName() +
         "{\n\tSamplerState Sampler;\n\tSamplerComparisonState "
         "SamplerComparison;\n\tTexture" +
         GetDimensionText() + "<" + GetTexelTypeName() + "> Texture;\n};";
}

ORV_SHADER_SCALAR_TYPE CSamplerType::GetScalarType() const {
  return ORVSST_VOID;
}

std::int32_t CSamplerType::GetRegisterCount() const { return 1; }

// The pair holds the source register first, the reverse of the parameter order. The count is set,
// not added to, so a caller that sums over several types must pass a fresh variable for each.
bool CSamplerType::MapRegisters(RegisterPairList &pairs, std::uint32_t &count,
                                const CType & /*other*/,
                                std::int32_t shaderBase,
                                std::int32_t sourceBase) const {
  pairs.emplace_back(sourceBase, shaderBase);
  count = 1;
  return true;
}

bool CSamplerType::IsValid() const { return m_pTexelType != nullptr; }

C2DSamplerType::C2DSamplerType(const CType &texelType,
                               std::uint32_t sampleCount)
    : CSamplerType(texelType, sampleCount) {}

std::unique_ptr<CType> C2DSamplerType::Clone() const {
  return std::make_unique<C2DSamplerType>(*this);
}

std::string C2DSamplerType::GetDimensionText() const { return "2D"; }

// The fixed count of 0 keeps 3D types on the structure form of the name and declaration.
C3DSamplerType::C3DSamplerType(const CType &texelType)
    : CSamplerType(texelType, 0) {}

std::unique_ptr<CType> C3DSamplerType::Clone() const {
  return std::make_unique<C3DSamplerType>(*this);
}

std::string C3DSamplerType::GetDimensionText() const { return "3D"; }

template <class Archive>
void CSamplerType::serialize(Archive &archive, const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType", boost::serialization::base_object<CType>(*this));
  // Archives are read back in the order they were written, so the order of these fields is part of
  // the stored format.
  archive &boost::serialization::make_nvp("pTexelType", m_pTexelType);
  archive &boost::serialization::make_nvp("nSample", m_nSample);
}

template <class Archive>
void C2DSamplerType::serialize(Archive &archive,
                               const unsigned int /*version*/) {
  // The texel type and sample count travel with the CSamplerType part; this class adds no fields
  // of its own.
  archive &boost::serialization::make_nvp(
      "BaseType", boost::serialization::base_object<CSamplerType>(*this));
}

template <class Archive>
void C3DSamplerType::serialize(Archive &archive,
                               const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType", boost::serialization::base_object<CSamplerType>(*this));
}

GV_INSTANTIATE_ARCHIVES(CSamplerType);
GV_REGISTER_TYPE(C2DSamplerType);
GV_REGISTER_TYPE(C3DSamplerType);
