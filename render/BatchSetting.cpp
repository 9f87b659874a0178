// BatchSetting.cpp: copies and archive layouts of the render-state
// settings.
#include "render/BatchSetting.h"

#include "persistence/Archive.h"

// Copies the render-state settings and defines what archives hold of each. A holder that knows a
// setting only as CBatchSetting copies it through Clone, and serialize runs the same statements
// for saving and loading, so their order is the stored layout. Each concrete class puts the base
// part first and its own fields after it. The base destructor tells the loaded-object notes to
// forget the address, which covers every derived class.
CBatchSetting::~CBatchSetting() { ForgetLoadedObject(this); }

bool CBatchSetting::IsSamplerSetting() const { return false; }

// The base has no fields, but the function must exist because each derived class archives its base
// part through it.
template <class Archive>
void CBatchSetting::serialize(Archive &, const unsigned int /*version*/) {}

GV_INSTANTIATE_ARCHIVES(CBatchSetting);

// The base part of a setting, under the base class's name.
#define GV_SETTING_BASE(archive)                                               \
  archive &boost::serialization::make_nvp(                                     \
      "CBatchSetting",                                                         \
      boost::serialization::base_object<CBatchSetting>(*this))

// The copy constructor carries all fields over, so a field added to the class is cloned without a
// change here. The same holds for the other Clone methods.
CBatchSetting *CAlphaBlendingSetting::Clone() const {
  return new CAlphaBlendingSetting(*this);
}

template <class Archive>
void CAlphaBlendingSetting::serialize(Archive &archive,
                                      const unsigned int /*version*/) {
  GV_SETTING_BASE(archive);
  // The code is not range-checked on loading: a stored 7 stays 7 in the setting, and CodeOr with
  // the count 4 is what turns it into a fallback.
  archive &boost::serialization::make_nvp("BlendMode", BlendMode);
}

CBatchSetting *CClippingSetting::Clone() const {
  return new CClippingSetting(*this);
}

template <class Archive>
void CClippingSetting::serialize(Archive &archive,
                                 const unsigned int /*version*/) {
  GV_SETTING_BASE(archive);
  archive &boost::serialization::make_nvp("ClipNearAndFarSurfaces",
                                          ClipNearAndFarSurfaces);
}

CBatchSetting *CColorOutputSetting::Clone() const {
  return new CColorOutputSetting(*this);
}

template <class Archive>
void CColorOutputSetting::serialize(Archive &archive,
                                    const unsigned int /*version*/) {
  GV_SETTING_BASE(archive);
  // The two flags have separate names and a fixed order; swapping them would misread archives that
  // store values by position only.
  archive &boost::serialization::make_nvp("WriteColor", WriteColor);
  archive &boost::serialization::make_nvp("UseSRGBColorBuffer",
                                          UseSRGBColorBuffer);
}

CBatchSetting *CCullingSetting::Clone() const {
  return new CCullingSetting(*this);
}

template <class Archive>
void CCullingSetting::serialize(Archive &archive,
                                const unsigned int /*version*/) {
  GV_SETTING_BASE(archive);
  // CSurfaceRemovalSetting uses the name "Mode" too, for codes of another enumeration; each
  // belongs to its own object's part.
  archive &boost::serialization::make_nvp("Mode", Mode);
}

CBatchSetting *CMultiSampleSetting::Clone() const {
  return new CMultiSampleSetting(*this);
}

template <class Archive>
void CMultiSampleSetting::serialize(Archive &archive,
                                    const unsigned int /*version*/) {
  GV_SETTING_BASE(archive);
  archive &boost::serialization::make_nvp("UseMultiSampleAntiAliasing",
                                          UseMultiSampleAntiAliasing);
}

CBatchSetting *CStencilSetting::Clone() const {
  return new CStencilSetting(*this);
}

bool CStencilSetting::IsWithoutStencilTest() const {
  // A default setting gives true. Clearing PassIfEqual alone gives false, since fragments could
  // then be rejected. With all three flags set any comparison passes, so reference values 0 and 5
  // both give true although operator== tells such settings apart.
  return StencilFailOutput == ORVSO_KEEP && DepthFailOutput == ORVSO_KEEP &&
         PassOutput == ORVSO_KEEP && PassIfLess && PassIfEqual && PassIfGreater;
}

template <class Archive>
void CStencilSetting::serialize(Archive &archive,
                                const unsigned int /*version*/) {
  GV_SETTING_BASE(archive);
  // The outputs come before the flags and the reference value last, matching the declaration order
  // in the class.
  archive &boost::serialization::make_nvp("StencilFailOutput",
                                          StencilFailOutput);
  archive &boost::serialization::make_nvp("DepthFailOutput", DepthFailOutput);
  archive &boost::serialization::make_nvp("PassOutput", PassOutput);
  archive &boost::serialization::make_nvp("PassIfLess", PassIfLess);
  archive &boost::serialization::make_nvp("PassIfEqual", PassIfEqual);
  archive &boost::serialization::make_nvp("PassIfGreater", PassIfGreater);
  archive &boost::serialization::make_nvp("StencilReferenceValue",
                                          StencilReferenceValue);
}

CBatchSetting *CSurfaceRemovalSetting::Clone() const {
  return new CSurfaceRemovalSetting(*this);
}

template <class Archive>
void CSurfaceRemovalSetting::serialize(Archive &archive,
                                       const unsigned int /*version*/) {
  GV_SETTING_BASE(archive);
  archive &boost::serialization::make_nvp("Mode", Mode);
  archive &boost::serialization::make_nvp("WriteDepth", WriteDepth);
}

// Settings are handled through base pointers, so the archives must know each concrete class to
// restore the right one. A new setting class needs its line here and its export key in the header.
GV_REGISTER_TYPE(CAlphaBlendingSetting);
GV_REGISTER_TYPE(CClippingSetting);
GV_REGISTER_TYPE(CColorOutputSetting);
GV_REGISTER_TYPE(CCullingSetting);
GV_REGISTER_TYPE(CMultiSampleSetting);
GV_REGISTER_TYPE(CStencilSetting);
GV_REGISTER_TYPE(CSurfaceRemovalSetting);
