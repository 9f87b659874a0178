// BatchSetting.h: the render-state settings that batch setups hold: depth
// test, stencil, culling, blending, clipping, colour output and
// multisampling.
#ifndef GV_RENDER_BATCHSETTING_H
#define GV_RENDER_BATCHSETTING_H

#include "persistence/LoadedObjects.h"
#include "persistence/Serializable.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

// One render state. A setup holds at most one setting per class. Each
// concrete class is registered with the archives and holds its base part
// as "CBatchSetting", then its fields in declaration order.
class CBatchSetting {
public:
  // Archives note the settings they construct (persistence/LoadedObjects.h).
  using TLoadedObjectBase = CBatchSetting;

  virtual ~CBatchSetting();
  // False; true for the sampler settings.
  virtual bool IsSamplerSetting() const;
  // A new copy of the same class and values, owned by the caller.
  virtual CBatchSetting *Clone() const = 0;

private:
  GV_DECLARE_SERIALIZE();
};

BOOST_SERIALIZATION_ASSUME_ABSTRACT(CBatchSetting)

enum ORV_BLEND_MODE : std::int32_t {
  // source * source alpha + destination * (1 - source alpha)
  ORVBLM_SOURCE_ALPHA = 0,
  // source + destination
  ORVBLM_ADD = 1,
  // source * source alpha + destination
  ORVBLM_ADD_SOURCE_ALPHA = 2,
  ORVBLM_NONE = 3
};

enum ORV_CULLING_MODE : std::int32_t {
  ORVCUL_NONE = 0,
  // Counter-clockwise faces.
  ORVCUL_BACK = 1,
  // Clockwise faces.
  ORVCUL_FRONT = 2
};

// The depth comparison that lets a fragment pass.
enum ORV_DEPTH_TEST : std::int32_t {
  ORVDT_ALWAYS = 0,
  ORVDT_LESS = 1,
  ORVDT_LESS_EQUAL = 2,
  ORVDT_GREATER = 3,
  ORVDT_GREATER_EQUAL = 4
};

// What happens to the stored stencil value.
enum ORV_STENCIL_OUTPUT : std::int32_t {
  ORVSO_KEEP = 0,
  ORVSO_ZERO = 1,
  // Both wrap around.
  ORVSO_INCREMENT = 2,
  ORVSO_DECREMENT = 3
};

// The number of codes of each enumeration: the back ends translate a code
// by a table with one row per code, its size checked against these.
inline constexpr std::size_t kBlendModeCount = ORVBLM_NONE + 1;
inline constexpr std::size_t kCullingModeCount = ORVCUL_FRONT + 1;
inline constexpr std::size_t kDepthTestCount = ORVDT_GREATER_EQUAL + 1;
inline constexpr std::size_t kStencilOutputCount = ORVSO_DECREMENT + 1;

// Archives hold the codes as plain integers, so a stored code can lie
// outside its enumeration: the code when it lies in [0, count), else the
// fallback.
template <class Code>
constexpr Code CodeOr(Code code, std::size_t count,
                      std::type_identity_t<Code> fallback) {
  return code >= 0 && static_cast<std::size_t>(code) < count ? code : fallback;
}

// The row of a table with one row per code: the row of the fallback for a
// code outside the table.
template <class Row, std::size_t N, class Code>
constexpr const Row &RowOfCode(const Row (&table)[N], Code code,
                               std::type_identity_t<Code> fallback) {
  return table[CodeOr(code, N, fallback)];
}

// "BlendMode".
class CAlphaBlendingSetting : public CBatchSetting {
public:
  explicit CAlphaBlendingSetting(ORV_BLEND_MODE blendMode = ORVBLM_SOURCE_ALPHA)
      : BlendMode(blendMode) {}
  CBatchSetting *Clone() const override;
  bool operator==(const CAlphaBlendingSetting &) const = default;

  ORV_BLEND_MODE BlendMode;

private:
  GV_DECLARE_SERIALIZE();
};

// "ClipNearAndFarSurfaces": depth clipping.
class CClippingSetting : public CBatchSetting {
public:
  explicit CClippingSetting(bool clipNearAndFarSurfaces = true)
      : ClipNearAndFarSurfaces(clipNearAndFarSurfaces) {}
  CBatchSetting *Clone() const override;
  bool operator==(const CClippingSetting &) const = default;

  bool ClipNearAndFarSurfaces;

private:
  GV_DECLARE_SERIALIZE();
};

// "WriteColor" (all four channels of every target, or none) and
// "UseSRGBColorBuffer".
class CColorOutputSetting : public CBatchSetting {
public:
  explicit CColorOutputSetting(bool writeColor = true,
                               bool useSRGBColorBuffer = false)
      : WriteColor(writeColor), UseSRGBColorBuffer(useSRGBColorBuffer) {}
  CBatchSetting *Clone() const override;
  bool operator==(const CColorOutputSetting &) const = default;

  bool WriteColor;
  bool UseSRGBColorBuffer;

private:
  GV_DECLARE_SERIALIZE();
};

// "Mode".
class CCullingSetting : public CBatchSetting {
public:
  explicit CCullingSetting(ORV_CULLING_MODE mode = ORVCUL_BACK) : Mode(mode) {}
  CBatchSetting *Clone() const override;
  bool operator==(const CCullingSetting &) const = default;

  ORV_CULLING_MODE Mode;

private:
  GV_DECLARE_SERIALIZE();
};

// "UseMultiSampleAntiAliasing".
class CMultiSampleSetting : public CBatchSetting {
public:
  explicit CMultiSampleSetting(bool useMultiSampleAntiAliasing = true)
      : UseMultiSampleAntiAliasing(useMultiSampleAntiAliasing) {}
  CBatchSetting *Clone() const override;
  bool operator==(const CMultiSampleSetting &) const = default;

  bool UseMultiSampleAntiAliasing;

private:
  GV_DECLARE_SERIALIZE();
};

// The outputs for a failed stencil test, a passed stencil test with a
// failed depth test and both tests passed; the test passes when the stored
// value compares to the reference value as one of the set flags says (all
// three: always, none: never). The default is no stencil test at all.
class CStencilSetting : public CBatchSetting {
public:
  explicit CStencilSetting(ORV_STENCIL_OUTPUT stencilFailOutput = ORVSO_KEEP,
                           ORV_STENCIL_OUTPUT depthFailOutput = ORVSO_KEEP,
                           ORV_STENCIL_OUTPUT passOutput = ORVSO_KEEP,
                           bool passIfLess = true, bool passIfEqual = true,
                           bool passIfGreater = true,
                           std::uint32_t stencilReferenceValue = 0)
      : StencilFailOutput(stencilFailOutput), DepthFailOutput(depthFailOutput),
        PassOutput(passOutput), PassIfLess(passIfLess),
        PassIfEqual(passIfEqual), PassIfGreater(passIfGreater),
        StencilReferenceValue(stencilReferenceValue) {}
  CBatchSetting *Clone() const override;
  bool operator==(const CStencilSetting &) const = default;

  // Outputs all ORVSO_KEEP and all three pass flags set, whatever the
  // reference value.
  bool IsWithoutStencilTest() const;

  ORV_STENCIL_OUTPUT StencilFailOutput;
  ORV_STENCIL_OUTPUT DepthFailOutput;
  ORV_STENCIL_OUTPUT PassOutput;
  bool PassIfLess;
  bool PassIfEqual;
  bool PassIfGreater;
  std::uint32_t StencilReferenceValue;

private:
  GV_DECLARE_SERIALIZE();
};

// The depth test "Mode" and "WriteDepth".
class CSurfaceRemovalSetting : public CBatchSetting {
public:
  explicit CSurfaceRemovalSetting(ORV_DEPTH_TEST mode = ORVDT_LESS,
                                  bool writeDepth = true)
      : Mode(mode), WriteDepth(writeDepth) {}
  CBatchSetting *Clone() const override;
  bool operator==(const CSurfaceRemovalSetting &) const = default;

  ORV_DEPTH_TEST Mode;
  bool WriteDepth;

private:
  GV_DECLARE_SERIALIZE();
};

GV_EXPORT_KEY(CAlphaBlendingSetting)
GV_EXPORT_KEY(CClippingSetting)
GV_EXPORT_KEY(CColorOutputSetting)
GV_EXPORT_KEY(CCullingSetting)
GV_EXPORT_KEY(CMultiSampleSetting)
GV_EXPORT_KEY(CStencilSetting)
GV_EXPORT_KEY(CSurfaceRemovalSetting)

#endif
