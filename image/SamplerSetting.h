// SamplerSetting.h: the settings that say how a sampler reads its texture:
// filters, mip-mapping, addressing, comparison and sRGB decoding.
#ifndef GV_IMAGE_SAMPLERSETTING_H
#define GV_IMAGE_SAMPLERSETTING_H

#include "render/BatchSetting.h"

#include "foundation/Color128Bit.h"

#include <cstddef>
#include <cstdint>

// Minification applies where a texel covers less than a pixel,
// magnification where it covers more.
enum ORV_TEXTURE_FILTER : std::int32_t {
  ORVTF_POINT = 0,
  ORVTF_LINEAR = 1,
  // At most MaxAnisotropy samples.
  ORVTF_ANISOTROPIC = 2
};

enum ORV_MIP_MAP_MODE : std::int32_t {
  // Only the most detailed level.
  ORVMM_NONE = 0,
  // The nearest level.
  ORVMM_POINT = 1,
  // A blend of the two nearest levels.
  ORVMM_LINEAR = 2
};

// For coordinates outside [0, 1], per axis.
enum ORV_TEXTURE_ADDRESS_MODE : std::int32_t {
  ORVTA_WRAP = 0,
  ORVTA_MIRROR = 1,
  ORVTA_CLAMP = 2,
  // The border colour outside the texture.
  ORVTA_BORDER = 3,
  // Mirrored once about 0, then clamped.
  ORVTA_MIRROR_ONCE = 4
};

// Comparison sampling: when the reference value passes against the texel.
enum ORV_TEXTURE_THRESHOLD_MODE : std::int32_t {
  // Plain sampling.
  ORVTT_NONE = 0,
  ORVTT_NEVER = 1,
  ORVTT_ALWAYS = 2,
  ORVTT_GREATER_EQUAL = 3,
  ORVTT_GREATER = 4,
  ORVTT_LESS_EQUAL = 5,
  ORVTT_LESS = 6
};

// The number of codes of each enumeration, as in render/BatchSetting.h.
inline constexpr std::size_t kTextureFilterCount = ORVTF_ANISOTROPIC + 1;
inline constexpr std::size_t kMipMapModeCount = ORVMM_LINEAR + 1;
inline constexpr std::size_t kTextureAddressModeCount = ORVTA_MIRROR_ONCE + 1;
inline constexpr std::size_t kTextureThresholdModeCount = ORVTT_LESS + 1;

// Every sampler setting is one; a sampler refuses any other batch setting.
// Archives hold the base part as "CBatchSetting", and each concrete class
// its base part as "CSamplerSetting".
class CSamplerSetting : public CBatchSetting {
public:
  ~CSamplerSetting() override;
  // True.
  bool IsSamplerSetting() const override;

private:
  GV_DECLARE_SERIALIZE();
};

BOOST_SERIALIZATION_ASSUME_ABSTRACT(CSamplerSetting)

// "MinificationFilter", "MagnificationFilter", "MaxAnisotropy".
class CTextureInterpolationSetting : public CSamplerSetting {
public:
  explicit CTextureInterpolationSetting(
      ORV_TEXTURE_FILTER minificationFilter = ORVTF_LINEAR,
      ORV_TEXTURE_FILTER magnificationFilter = ORVTF_LINEAR,
      std::uint32_t maxAnisotropy = 1)
      : MinificationFilter(minificationFilter),
        MagnificationFilter(magnificationFilter), MaxAnisotropy(maxAnisotropy) {
  }
  CBatchSetting *Clone() const override;

  ORV_TEXTURE_FILTER MinificationFilter;
  ORV_TEXTURE_FILTER MagnificationFilter;
  std::uint32_t MaxAnisotropy;

private:
  GV_DECLARE_SERIALIZE();
};

// "Mode".
class CMipMapSetting : public CSamplerSetting {
public:
  explicit CMipMapSetting(ORV_MIP_MAP_MODE mode = ORVMM_POINT) : Mode(mode) {}
  CBatchSetting *Clone() const override;

  ORV_MIP_MAP_MODE Mode;

private:
  GV_DECLARE_SERIALIZE();
};

// "AddressModeU", "AddressModeV", "AddressModeW", "BorderColor".
class CTextureAddressSetting : public CSamplerSetting {
public:
  explicit CTextureAddressSetting(
      ORV_TEXTURE_ADDRESS_MODE addressModeU = ORVTA_WRAP,
      ORV_TEXTURE_ADDRESS_MODE addressModeV = ORVTA_WRAP,
      ORV_TEXTURE_ADDRESS_MODE addressModeW = ORVTA_WRAP,
      SColor128Bit borderColor = SColor128Bit())
      : AddressModeU(addressModeU), AddressModeV(addressModeV),
        AddressModeW(addressModeW), BorderColor(borderColor) {}
  CBatchSetting *Clone() const override;

  ORV_TEXTURE_ADDRESS_MODE AddressModeU;
  ORV_TEXTURE_ADDRESS_MODE AddressModeV;
  ORV_TEXTURE_ADDRESS_MODE AddressModeW;
  SColor128Bit BorderColor;

private:
  GV_DECLARE_SERIALIZE();
};

// "Mode"; anything but ORVTT_NONE selects the comparison filters.
class CTextureThresholdSetting : public CSamplerSetting {
public:
  explicit CTextureThresholdSetting(
      ORV_TEXTURE_THRESHOLD_MODE mode = ORVTT_NONE)
      : Mode(mode) {}
  CBatchSetting *Clone() const override;

  ORV_TEXTURE_THRESHOLD_MODE Mode;

private:
  GV_DECLARE_SERIALIZE();
};

// "UseSRGBTexture": colours are decoded from sRGB when read.
class CSRGBTextureSetting : public CSamplerSetting {
public:
  explicit CSRGBTextureSetting(bool useSRGBTexture = false)
      : UseSRGBTexture(useSRGBTexture) {}
  CBatchSetting *Clone() const override;

  bool UseSRGBTexture;

private:
  GV_DECLARE_SERIALIZE();
};

GV_EXPORT_KEY(CTextureInterpolationSetting)
GV_EXPORT_KEY(CMipMapSetting)
GV_EXPORT_KEY(CTextureAddressSetting)
GV_EXPORT_KEY(CTextureThresholdSetting)
GV_EXPORT_KEY(CSRGBTextureSetting)

#endif
