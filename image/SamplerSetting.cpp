// SamplerSetting.cpp: copies and archive layouts of the sampler settings.
#include "image/SamplerSetting.h"

#include "persistence/Archive.h"

// Gives each sampler setting a polymorphic copy and an archive layout. A setting is archived from
// the base outwards: the CBatchSetting part lies inside the CSamplerSetting part, and the concrete
// class's own fields follow. Cloning lets code that holds only a CBatchSetting pointer duplicate
// the full concrete object.
CSamplerSetting::~CSamplerSetting() = default;

// CSamplerContext::DoCompile relies on this answer to accept a setting. The five concrete classes
// inherit it without overriding it.
bool CSamplerSetting::IsSamplerSetting() const { return true; }

template <class Archive>
void CSamplerSetting::serialize(Archive &archive,
                                const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "CBatchSetting", boost::serialization::base_object<CBatchSetting>(*this));
}

// The serialize template is defined in this source file, so its instantiations must be made here
// for other files to link against.
GV_INSTANTIATE_ARCHIVES(CSamplerSetting);

// The base part of a concrete setting, under the base class's name.
#define GV_SAMPLER_SETTING_BASE(archive)                                       \
  archive &boost::serialization::make_nvp(                                     \
      "CSamplerSetting",                                                       \
      boost::serialization::base_object<CSamplerSetting>(*this))

// The copy constructor takes over all fields, so a field added later is cloned without a change
// here. The result is a separate object that the caller has to dispose of.
CBatchSetting *CTextureInterpolationSetting::Clone() const {
  return new CTextureInterpolationSetting(*this);
}

template <class Archive>
void CTextureInterpolationSetting::serialize(Archive &archive,
                                             const unsigned int /*version*/) {
  GV_SAMPLER_SETTING_BASE(archive);
  archive &boost::serialization::make_nvp("MinificationFilter",
                                          MinificationFilter);
  archive &boost::serialization::make_nvp("MagnificationFilter",
                                          MagnificationFilter);
  // Stored whatever the filters are, though it matters only with ORVTF_ANISOTROPIC.
  archive &boost::serialization::make_nvp("MaxAnisotropy", MaxAnisotropy);
}

CBatchSetting *CMipMapSetting::Clone() const {
  return new CMipMapSetting(*this);
}

template <class Archive>
void CMipMapSetting::serialize(Archive &archive,
                               const unsigned int /*version*/) {
  GV_SAMPLER_SETTING_BASE(archive);
  // Boost stores an enumeration as its integer, so ORVMM_LINEAR is written as 2. Renumbering the
  // codes would change what existing archives mean.
  archive &boost::serialization::make_nvp("Mode", Mode);
}

CBatchSetting *CTextureAddressSetting::Clone() const {
  return new CTextureAddressSetting(*this);
}

template <class Archive>
void CTextureAddressSetting::serialize(Archive &archive,
                                       const unsigned int /*version*/) {
  GV_SAMPLER_SETTING_BASE(archive);
  archive &boost::serialization::make_nvp("AddressModeU", AddressModeU);
  archive &boost::serialization::make_nvp("AddressModeV", AddressModeV);
  archive &boost::serialization::make_nvp("AddressModeW", AddressModeW);
  // Written for every address mode, so the layout stays the same even when no axis uses
  // ORVTA_BORDER.
  archive &boost::serialization::make_nvp("BorderColor", BorderColor);
}

CBatchSetting *CTextureThresholdSetting::Clone() const {
  return new CTextureThresholdSetting(*this);
}

template <class Archive>
void CTextureThresholdSetting::serialize(Archive &archive,
                                         const unsigned int /*version*/) {
  GV_SAMPLER_SETTING_BASE(archive);
  archive &boost::serialization::make_nvp("Mode", Mode);
}

CBatchSetting *CSRGBTextureSetting::Clone() const {
  return new CSRGBTextureSetting(*this);
}

template <class Archive>
void CSRGBTextureSetting::serialize(Archive &archive,
                                    const unsigned int /*version*/) {
  GV_SAMPLER_SETTING_BASE(archive);
  archive &boost::serialization::make_nvp("UseSRGBTexture", UseSRGBTexture);
}

// Only the concrete settings are listed; CSamplerSetting is abstract, so loading can never create
// one.
GV_REGISTER_TYPE(CTextureInterpolationSetting);
GV_REGISTER_TYPE(CMipMapSetting);
GV_REGISTER_TYPE(CTextureAddressSetting);
GV_REGISTER_TYPE(CTextureThresholdSetting);
GV_REGISTER_TYPE(CSRGBTextureSetting);
