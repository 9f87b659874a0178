// TechniqueTable.h: the codes of the shadow and scattering techniques and
// of their quantizations, with one row per code saying what the standard
// shadow and scattering definitions build for it and what a setting may
// offer beside it. Every rule about a technique reads its row.
#ifndef GV_LIBRARY_TECHNIQUETABLE_H
#define GV_LIBRARY_TECHNIQUETABLE_H

#include "foundation/VectorType.h"

#include <cstdint>
#include <string>

// The technique codes of the standard shadow-map render chains and
// libraries. Settings files, archives and tests store the codes: they never
// change. A value without a row acts as ORVSMT_HARD.
enum ORV_SHADOW_MAPPING_TECHNIQUE : std::int32_t {
  ORVSMT_NONE = 0,
  ORVSMT_HARD = 1,
  ORVSMT_PCF = 2,
  ORVSMT_PCF_POISSON = 3,
  ORVSMT_VARIANCE = 4,
  ORVSMT_EXPONENTIAL = 5,
  ORVSMT_CONVOLUTION_8 = 6,
  ORVSMT_CONVOLUTION_16 = 7,
  ORVSMT_EXPONENTIAL_VARIANCE = 8,
  ORVSMT_HAUSDORFF_4_MOMENTS = 9,
  ORVSMT_HAMBURGER_4_MOMENTS = 10,
  ORVSMT_HAMBURGER_4_MOMENTS_SMART_BIAS = 11,
  ORVSMT_TRIGONOMETRIC_MOMENTS = 12,
  ORVSMT_PCSS = 13,
  ORVSMT_VARIANCE_SOFT = 14,
  ORVSMT_4_MOMENT_SOFT = 15,
  ORVSMT_COUNT
};

// Bits per texel of the shadow map. A value without a row acts as
// ORVSMBD_16_BIT.
enum ORV_SHADOW_MAP_BIT_DEPTH : std::int32_t {
  ORVSMBD_8_BIT = 0,
  ORVSMBD_16_BIT = 1,
  ORVSMBD_32_BIT_FLOAT = 2,
  ORVSMBD_32_BIT_UINT = 3,
  ORVSMBD_COUNT
};

// The technique codes of the standard scattering integrators. A value
// without a row acts as ORVSIT_DISABLED, with a warning where an
// integrator is set up.
enum ORV_SCATTERING_INTEGRATION_TECHNIQUE : std::int32_t {
  ORVSIT_DISABLED = 0,
  ORVSIT_NO_OCCLUSION = 1,
  ORVSIT_RAY_MARCHING = 2,
  ORVSIT_PREFILTERED_CONVOLUTION_8 = 3,
  ORVSIT_PREFILTERED_CONVOLUTION_16 = 4,
  ORVSIT_PREFILTERED_MOMENTS_4 = 5,
  ORVSIT_FILTERED_PREFILTERED_MOMENTS_4 = 6,
  ORVSIT_PREFILTERED_MOMENTS_6 = 7,
  ORVSIT_FILTERED_PREFILTERED_MOMENTS_6 = 8,
  ORVSIT_COUNT
};

// Bits per texel of the prefiltered maps that the scattering integrator
// reads. A value without a row acts as the mixed row of ORVSSMBD_10_BIT.
enum ORV_SCATTERING_SHADOW_MAP_BIT_DEPTH : std::int32_t {
  ORVSSMBD_8_BIT = 0,
  ORVSSMBD_10_BIT = 1,
  ORVSSMBD_16_BIT = 2,
  ORVSSMBD_32_BIT = 3,
  ORVSSMBD_COUNT
};

// The most colour targets Direct3D 9 binds at once.
constexpr std::uint32_t kDirect3D9MaxColorTargets = 4;

// Why Direct3D 9 (shader model 3: two stages, no compute passes, no
// read-write or readable multisampled textures, at most four colour targets)
// cannot run a technique. A technique of a limit is never built there.
enum class EDirect3D9Limit : std::uint8_t {
  None,
  // Compute passes that write read-write textures: summed-area tables and
  // prefiltered scattering maps.
  Compute,
  // A pass that renders into more colour targets than Direct3D 9 binds.
  RenderTargets,
};

// The reason as the README and the warnings word it; "" for None.
const char *Direct3D9LimitReason(EDirect3D9Limit limit);

// The HLSL name of the shader type a format maps to ("float2", "uint4"),
// as the definitions' names spell it.
std::string ShaderTypeName(SVectorType format);

// The texel element types (ORVST_ values) that a shadow-map quantization
// gives moments, exponentials and summed-area tables.
struct SShadowQuantization {
  std::uint32_t Moment;
  std::uint32_t Exponential;
  std::uint32_t Table;
};

// The row of a quantization; a value without a row gets the 16-bit one.
const SShadowQuantization &GetShadowQuantization(ORV_SHADOW_MAP_BIT_DEPTH q);

// Which element of a quantization a shadow map's encoding stores.
enum class EEncodingElement : std::uint8_t { Moment, Exponential };

// The encoding of a filterable technique's shadow maps: the resolve or
// renderer definitions' name part, the channels and count of its targets.
// Typed names end in the shader type of each target
// ("4MomentsOptimized_float2_float2"); untyped split names end in "Split".
struct SShadowEncoding {
  // Empty for the depth-only techniques.
  const char *Name = "";
  bool Typed = false;
  EEncodingElement Element = EEncodingElement::Moment;
  // Channels of one target (and of every target before a split).
  std::uint32_t Channels = 1;
  std::uint32_t Targets = 1;
};

// What a technique's library name depends on besides its code.
struct SLibraryNameParts {
  std::uint32_t KernelSize = 1;
  // The shadow map holds the moments in two targets.
  bool Split = false;
  // The soft techniques interpolate between texels.
  bool Interpolated = false;
  // The element type of the summed-area tables that the chain builds.
  std::uint32_t TableElement = 0;
};

// One shadow technique: what its chain is made of, which library reads it
// and which settings apply.
struct SShadowTechnique {
  ORV_SHADOW_MAPPING_TECHNIQUE Technique;
  // The chain resolves the depth into an encoding that is filtered.
  bool Filterable = false;
  // Power moments the library reconstructs from (a moment bias
  // regularizes them); 0 for the rest.
  std::uint32_t Moments = 0;
  // The shadow's penumbra grows with the light size (the kernel is the
  // search region, not a filter).
  bool Soft = false;
  // The post-processor builds summed-area tables.
  bool SummedAreaTable = false;
  // The encoding may be split into two targets.
  bool Split = false;
  // The shadow map may be rendered with several samples.
  bool Antialiasing = false;
  // The chain may render translucent occluders (into several targets
  // without a depth buffer, not by a depth-only pass).
  bool TranslucentOccluders = false;
  SShadowEncoding Encoding;
  // The quantization the chain is built with for each selected one.
  // Exponential maps hold e^(80 (b - 1)), which half floats flush to zero
  // below b = 0.79 (e^-16.6, their least value): every surface further
  // from the light would shadow itself, so 16-bit exponential maps are
  // kept in 32-bit floats, as 32-bit integer ones are.
  ORV_SHADOW_MAP_BIT_DEPTH Quantization[ORVSMBD_COUNT] = {
      ORVSMBD_8_BIT, ORVSMBD_16_BIT, ORVSMBD_32_BIT_FLOAT, ORVSMBD_32_BIT_UINT};
  // The name of the library definition below "/Definition/Shadow"; null
  // only for ORVSMT_NONE, which deletes the library.
  std::string (*LibraryName)(const SLibraryNameParts &) = nullptr;
  // Back ends whose chain and library run; Direct3D 9 runs every technique
  // but those of its limit (with one sample: it reads no multisampled
  // depth).
  bool Direct3D11 = false;
  bool Direct3D9 = true;
  EDirect3D9Limit Direct3D9Limit = EDirect3D9Limit::None;
};

// The row of a technique; a code without a row gets ORVSMT_HARD's.
const SShadowTechnique &GetShadowTechnique(ORV_SHADOW_MAPPING_TECHNIQUE t);

// The quantization a technique's chain is built with when q is selected
// (its row's; a value without a row stays).
ORV_SHADOW_MAP_BIT_DEPTH EffectiveQuantization(ORV_SHADOW_MAPPING_TECHNIQUE t,
                                               ORV_SHADOW_MAP_BIT_DEPTH q);

// The element types of the prefiltered scattering maps: convolution terms,
// four moments and six moments.
struct SScatteringPrecision {
  std::uint32_t Convolution;
  std::uint32_t FourMoments;
  std::uint32_t SixMoments;
};

// The row of a precision; a value without a row gets the mixed 8-, 16- and
// 10-bit one.
const SScatteringPrecision &
GetScatteringPrecision(ORV_SCATTERING_SHADOW_MAP_BIT_DEPTH precision);

// What a scattering technique needs of the shadow map it reads, in one
// sampling of the shadow map.
enum class EShadowNeed : std::uint8_t {
  // Whatever technique is selected.
  Any,
  // A depth-only map: a filterable selection gives way to Replacement.
  DepthOnly,
  // Four moments: another selection gives way to Replacement.
  FourMoments,
  // Replacement, whatever is selected.
  Exactly
};

struct SShadowRequirement {
  EShadowNeed Need = EShadowNeed::Any;
  ORV_SHADOW_MAPPING_TECHNIQUE Replacement = ORVSMT_NONE;
};

// One scattering technique: which integrator definition it instantiates
// and what it needs of the shadow map.
struct SScatteringTechnique {
  ORV_SCATTERING_INTEGRATION_TECHNIQUE Technique;
  // The definition of the techniques without prefiltered maps.
  const char *Definition = "";
  // Terms of the prefiltered convolution; 0 for the rest.
  std::uint32_t ConvolutionTerms = 0;
  // Moments of the prefiltered maps; 0 for the rest.
  std::uint32_t Moments = 0;
  // The shadow map is filtered before prefiltering (definitions exist for
  // non-rectified maps only).
  bool Filtered = false;
  // Of the fitted and the rectified shadow map.
  SShadowRequirement Fitted;
  SShadowRequirement Rectified;
  // The precision built for each scattering quantization setting, or for
  // each shadow-map quantization where the precision follows the shadow
  // map.
  ORV_SCATTERING_SHADOW_MAP_BIT_DEPTH Precision[ORVSSMBD_COUNT] = {
      ORVSSMBD_8_BIT, ORVSSMBD_10_BIT, ORVSSMBD_16_BIT, ORVSSMBD_32_BIT};
  bool PrecisionFollowsShadowMap = false;
  // Back ends whose integrator runs, and why Direct3D 9 does not.
  bool Direct3D11 = false;
  bool Direct3D9 = true;
  EDirect3D9Limit Direct3D9Limit = EDirect3D9Limit::None;
};

// The row of a technique, null for a code without a row.
const SScatteringTechnique *
FindScatteringTechnique(ORV_SCATTERING_INTEGRATION_TECHNIQUE s);

// The row of a technique; a code without a row gets ORVSIT_DISABLED's.
const SScatteringTechnique &
GetScatteringTechnique(ORV_SCATTERING_INTEGRATION_TECHNIQUE s);

// True when the technique builds prefiltered maps.
bool IsPrefiltered(const SScatteringTechnique &row);

// The shadow technique that scattering technique s works with when t is
// selected, on the rectified or the fitted shadow map.
ORV_SHADOW_MAPPING_TECHNIQUE
EffectiveTechnique(ORV_SHADOW_MAPPING_TECHNIQUE t,
                   ORV_SCATTERING_INTEGRATION_TECHNIQUE s, bool rectified);

// The precision of scattering technique s's prefiltered maps for the
// selected scattering quantization and the shadow map's quantization. A
// selected value without a row stays; a shadow-map value without a row
// reads as 32 bits.
ORV_SCATTERING_SHADOW_MAP_BIT_DEPTH
EffectivePrecision(ORV_SCATTERING_INTEGRATION_TECHNIQUE s,
                   ORV_SCATTERING_SHADOW_MAP_BIT_DEPTH selected,
                   ORV_SHADOW_MAP_BIT_DEPTH shadowMap);

#endif
