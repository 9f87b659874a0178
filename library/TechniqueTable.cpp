// TechniqueTable.cpp: the rows of the shadow and scattering techniques and
// of their quantizations, and the rules that read them.
#include "library/TechniqueTable.h"

#include "foundation/ElementFormat.h"
#include "foundation/TextFormat.h"

#include <algorithm>
#include <iterator>
#include <memory>

namespace {

using EE = EEncodingElement;

// A table holds running sums of up to a map's texel count: normalized 8-
// and 16-bit channels saturate at the first sum above 1, and 32-bit floats
// hold a 1024 x 1024 map's sums (up to 1e6) only to steps of 1/16, so that
// the difference of four corners misses a 9 x 9 window's mean by up to
// 2e-3, against moment biases near 3e-5: moment shadows speckle. Every
// quantization therefore builds its tables in the fixed-point integers,
// whose window sums are exact.
constexpr SShadowQuantization kShadowQuantizations[] = {
    // ORVSMBD_8_BIT
    {ORVST_UNSIGNED_CHAR_NORMALIZED, ORVST_UNSIGNED_CHAR_NORMALIZED,
     ORVST_UNSIGNED_LONG},
    // ORVSMBD_16_BIT
    {ORVST_UNSIGNED_SHORT_NORMALIZED, ORVST_HALF, ORVST_UNSIGNED_LONG},
    // ORVSMBD_32_BIT_FLOAT
    {ORVST_FLOAT, ORVST_FLOAT, ORVST_UNSIGNED_LONG},
    // ORVSMBD_32_BIT_UINT
    {ORVST_FLOAT, ORVST_FLOAT, ORVST_UNSIGNED_LONG},
};
// The array takes its size from its initializers, and GetShadowQuantization checks a code only
// against ORVSMBD_COUNT. A code added without a row would therefore be read past the end of the
// table; this stops the build instead.
static_assert(std::size(kShadowQuantizations) == ORVSMBD_COUNT,
              "one row per shadow-map quantization");

// Each row lists the elements for convolution terms, four moments and six moments, in that order.
// The 10-bit row shares its convolution element with the 8-bit row and its four-moment element
// with the 16-bit row, which matches the Precision arrays below: convolution techniques turn 10
// bits into 8, four-moment ones turn 10 into 16.
constexpr SScatteringPrecision kScatteringPrecisions[] = {
    // ORVSSMBD_8_BIT
    {ORVST_UNSIGNED_CHAR_NORMALIZED, ORVST_UNSIGNED_CHAR_NORMALIZED,
     ORVST_UNSIGNED_CHAR_NORMALIZED},
    // ORVSSMBD_10_BIT: each map at the least precision that holds it.
    {ORVST_UNSIGNED_CHAR_NORMALIZED, ORVST_UNSIGNED_SHORT_NORMALIZED,
     ORVST_UNSIGNED_INT_10BIT_NORMALIZED},
    // ORVSSMBD_16_BIT
    {ORVST_UNSIGNED_SHORT_NORMALIZED, ORVST_UNSIGNED_SHORT_NORMALIZED,
     ORVST_UNSIGNED_SHORT_NORMALIZED},
    // ORVSSMBD_32_BIT
    {ORVST_FLOAT, ORVST_FLOAT, ORVST_FLOAT},
};
// GetScatteringPrecision relies on this in the same way: it compares a code with ORVSSMBD_COUNT
// and then indexes the table.
static_assert(std::size(kScatteringPrecisions) == ORVSSMBD_COUNT,
              "one row per scattering quantization");

// An unsplit map adds nothing, so the name simply closes up: "_4MomentOptimized" is followed
// directly by "ShadowMapLibrary".
std::string SplitPart(const SLibraryNameParts &p) {
  return p.Split ? "Split" : "";
}

std::string InterpolatedPart(const SLibraryNameParts &p) {
  return p.Interpolated ? "Interpolated" : "";
}

// Joins the chain's table element with the channel count the library expects, one channel per
// moment. The result must spell the type exactly as the definitions' names do, or the library path
// finds no match.
std::string TableTypeName(const SLibraryNameParts &p, std::uint32_t channels) {
  return ShaderTypeName(SVectorType(p.TableElement, channels));
}

// All defaults: the empty Name is what ShadowRowsAreConsistent takes as the sign that a row has no
// encoding.
constexpr SShadowEncoding kDepthOnlyEncoding{};
// One target of two channels, shared by the variance row and its soft counterpart.
constexpr SShadowEncoding kTwoMomentEncoding{"2MomentsOptimized", true,
                                             EE::Moment, 2, 1};
// One target of four channels, shared by the four rows that set Moments to 4. Split, it becomes
// two targets of two channels.
constexpr SShadowEncoding kFourMomentEncoding{"4MomentsOptimized", true,
                                              EE::Moment, 4, 1};

// Members a row leaves out keep the defaults of SShadowTechnique. Direct3D9 defaults to true and
// Direct3D11 to false, so rows name Direct3D 9 only to exclude it but must name Direct3D 11 to run
// there. The lambdas capture nothing, which lets them convert to the plain function pointer
// LibraryName.
constexpr SShadowTechnique kShadowTechniques[] = {
    {.Technique = ORVSMT_NONE,
     .Encoding = kDepthOnlyEncoding,
     .Direct3D11 = true},
    {.Technique = ORVSMT_HARD,
     .Encoding = kDepthOnlyEncoding,
     .LibraryName = [](const SLibraryNameParts &) -> std::string {
       return "HardShadowMapLibrary";
     },
     .Direct3D11 = true},
    {.Technique = ORVSMT_PCF,
     .Encoding = kDepthOnlyEncoding,
     .LibraryName =
         [](const SLibraryNameParts &p) {
           // The kernel size is given twice, for width and height: 3 gives
           // "PCFShadowMapLibrary3x3".
           return FormatString(true, "PCFShadowMapLibrary%ux%u", p.KernelSize,
                               p.KernelSize);
         },
     .Direct3D11 = true},
    {.Technique = ORVSMT_PCF_POISSON,
     .Encoding = kDepthOnlyEncoding,
     .LibraryName =
         [](const SLibraryNameParts &p) {
           // Here the number appears once: a KernelSize of 8 gives "PCFShadowMapLibraryPoisson8".
           return FormatString(true, "PCFShadowMapLibraryPoisson%u",
                               p.KernelSize);
         },
     .Direct3D11 = true},
    {.Technique = ORVSMT_VARIANCE,
     .Filterable = true,
     .Moments = 2,
     .Antialiasing = true,
     .TranslucentOccluders = true,
     .Encoding = kTwoMomentEncoding,
     .LibraryName = [](const SLibraryNameParts &) -> std::string {
       return "_2MomentOptimizedShadowMapLibrary";
     },
     .Direct3D11 = true},
    {.Technique = ORVSMT_EXPONENTIAL,
     .Filterable = true,
     .Antialiasing = true,
     .Encoding = {"Exponential", false, EE::Exponential, 1, 1},
     .Quantization = {ORVSMBD_8_BIT, ORVSMBD_32_BIT_FLOAT, ORVSMBD_32_BIT_FLOAT,
                      ORVSMBD_32_BIT_FLOAT},
     .LibraryName = [](const SLibraryNameParts &) -> std::string {
       return "ExponentialShadowMapLibrary";
     },
     .Direct3D11 = true},
    {.Technique = ORVSMT_CONVOLUTION_8,
     .Filterable = true,
     .Antialiasing = true,
     .Encoding = {"Convolution8", false, EE::Moment, 4, 4},
     .LibraryName = [](const SLibraryNameParts &) -> std::string {
       // Four targets are exactly what Direct3D 9 can bind, so this row keeps its default of
       // running there.
       return "ConvolutionShadowMapLibrary8";
     },
     .Direct3D11 = true},
    {.Technique = ORVSMT_CONVOLUTION_16,
     .Filterable = true,
     .Antialiasing = true,
     .Encoding = {"Convolution16", false, EE::Moment, 4, 8},
     .LibraryName = [](const SLibraryNameParts &) -> std::string {
       // Eight targets exceed kDirect3D9MaxColorTargets, hence the RenderTargets limit in this
       // row.
       return "ConvolutionShadowMapLibrary16";
     },
     .Direct3D11 = true,
     .Direct3D9 = false,
     .Direct3D9Limit = EDirect3D9Limit::RenderTargets},
    {.Technique = ORVSMT_EXPONENTIAL_VARIANCE,
     .Filterable = true,
     .Split = true,
     .Antialiasing = true,
     .TranslucentOccluders = true,
     .Encoding = {"ExponentialVariance", false, EE::Exponential, 4, 1},
     .Quantization = {ORVSMBD_8_BIT, ORVSMBD_16_BIT, ORVSMBD_32_BIT_FLOAT,
                      ORVSMBD_32_BIT_FLOAT},
     .LibraryName =
         [](const SLibraryNameParts &p) {
           // Although its encoding has four channels, this row leaves Moments at 0. A scattering
           // technique that needs four moments therefore replaces it rather than reading its
           // exponentials as power moments.
           return "ExponentialVariance" + SplitPart(p) + "ShadowMapLibrary";
         },
     .Direct3D11 = true},
    {.Technique = ORVSMT_HAUSDORFF_4_MOMENTS,
     .Filterable = true,
     .Moments = 4,
     .Split = true,
     .Antialiasing = true,
     .TranslucentOccluders = true,
     .Encoding = kFourMomentEncoding,
     .LibraryName =
         [](const SLibraryNameParts &p) {
           return "_4MomentOptimized" + SplitPart(p) + "ShadowMapLibrary";
         },
     .Direct3D11 = true},
    {.Technique = ORVSMT_HAMBURGER_4_MOMENTS,
     .Filterable = true,
     .Moments = 4,
     .Split = true,
     .Antialiasing = true,
     .TranslucentOccluders = true,
     .Encoding = kFourMomentEncoding,
     .LibraryName =
         [](const SLibraryNameParts &p) {
           // This technique is also the Replacement in kNeedsFourMoments, so this library can be
           // wanted when another technique was selected.
           return "_4MomentOptimizedUnbounded" + SplitPart(p) +
                  "ShadowMapLibrary";
         },
     .Direct3D11 = true},
    {.Technique = ORVSMT_HAMBURGER_4_MOMENTS_SMART_BIAS,
     .Filterable = true,
     .Moments = 4,
     .Split = true,
     .Antialiasing = true,
     .TranslucentOccluders = true,
     .Encoding = kFourMomentEncoding,
     .LibraryName =
         [](const SLibraryNameParts &p) {
           return "_4MomentOptimizedUnboundedSmartBias" + SplitPart(p) +
                  "ShadowMapLibrary";
         },
     .Direct3D11 = true},
    {.Technique = ORVSMT_TRIGONOMETRIC_MOMENTS,
     .Filterable = true,
     .Antialiasing = true,
     .Encoding = {"Trigonometric", false, EE::Moment, 4, 1},
     .LibraryName = [](const SLibraryNameParts &) -> std::string {
       // Moments stays 0 here too, despite the four channels, so EffectiveTechnique does not
       // accept this map where four power moments are needed.
       return "Canonical2TMSMShadowMapLibrary";
     },
     .Direct3D11 = true},
    {.Technique = ORVSMT_PCSS,
     .Soft = true,
     .Encoding = kDepthOnlyEncoding,
     .LibraryName =
         [](const SLibraryNameParts &p) {
           // This soft technique has no encoding and is not filterable, so it survives a
           // depth-only requirement, unlike the two soft techniques that follow.
           return InterpolatedPart(p) + "PCSSShadowMapLibrary";
         },
     .Direct3D11 = true},
    {.Technique = ORVSMT_VARIANCE_SOFT,
     .Filterable = true,
     .Moments = 2,
     .Soft = true,
     .SummedAreaTable = true,
     .Antialiasing = true,
     .TranslucentOccluders = true,
     .Encoding = kTwoMomentEncoding,
     .LibraryName =
         [](const SLibraryNameParts &p) {
           // With interpolation and an element whose two-channel type is "uint2", the name is
           // "_2MomentOptimizedInterpolatedSoftShadowMapLibrary_uint2".
           return "_2MomentOptimized" + InterpolatedPart(p) +
                  "SoftShadowMapLibrary_" + TableTypeName(p, 2);
         },
     .Direct3D11 = true,
     .Direct3D9 = false,
     .Direct3D9Limit = EDirect3D9Limit::Compute},
    {.Technique = ORVSMT_4_MOMENT_SOFT,
     .Filterable = true,
     .Moments = 4,
     .Soft = true,
     .SummedAreaTable = true,
     .Split = true,
     .Antialiasing = true,
     .TranslucentOccluders = true,
     .Encoding = kFourMomentEncoding,
     .LibraryName =
         [](const SLibraryNameParts &p) {
           // The table type has four channels whether or not the shadow map is split; Split
           // changes only the middle of the name.
           return "_4MomentOptimized" + InterpolatedPart(p) + "Soft" +
                  SplitPart(p) + "ShadowMapLibrary_" + TableTypeName(p, 4);
         },
     .Direct3D11 = true,
     .Direct3D9 = false,
     .Direct3D9Limit = EDirect3D9Limit::Compute},
};
// Together with the order check below, this lets GetShadowTechnique use a code directly as an
// index.
static_assert(std::size(kShadowTechniques) == ORVSMT_COUNT,
              "one row per shadow technique");

// The checks a new row must pass.
constexpr bool ShadowRowsAreConsistent() {
  // The loop runs in the compiler through the static_assert below, so a row that breaks a rule
  // fails the build and costs nothing at run time.
  for (std::size_t i = 0; i != std::size(kShadowTechniques); ++i) {
    const SShadowTechnique &row = kShadowTechniques[i];
    // Rows in code order: a code indexes its row.
    if (row.Technique != static_cast<std::int32_t>(i))
      return false;
    // Multisampled depth is averaged by the resolve of a filterable
    // encoding; a split, several targets and translucent occluders need an
    // encoding; summed-area tables are filters; moments are encoded.
    if (!row.Filterable &&
        (row.Antialiasing || row.Split || row.TranslucentOccluders ||
         row.SummedAreaTable || row.Moments != 0 || *row.Encoding.Name))
      return false;
    // Tests the first character, which is the terminator for an empty name. With the check above,
    // a row has an encoding name exactly when it is filterable.
    if (row.Filterable && !*row.Encoding.Name)
      return false;
    // A split halves the channels into two targets.
    if (row.Split &&
        (row.Encoding.Targets != 1 || row.Encoding.Channels % 2 != 0))
      return false;
    // Direct3D 9 leaves out exactly the techniques of its limits: tables
    // are built by compute passes, and an encoding of more targets than it
    // binds at once cannot be rendered in one pass; every other technique
    // runs there (PCSS compares point samples in the shader).
    const EDirect3D9Limit limit =
        row.SummedAreaTable ? EDirect3D9Limit::Compute
        : row.Encoding.Targets > kDirect3D9MaxColorTargets
            ? EDirect3D9Limit::RenderTargets
            : EDirect3D9Limit::None;
    // Both fields must agree with the derived limit. ORVSMT_CONVOLUTION_8 has 4 targets, gets None
    // and must run; ORVSMT_CONVOLUTION_16 has 8, gets RenderTargets and must not; the soft moment
    // rows build tables and get Compute.
    if (row.Direct3D9Limit != limit ||
        row.Direct3D9 != (limit == EDirect3D9Limit::None))
      return false;
  }
  return true;
}
static_assert(ShadowRowsAreConsistent(),
              "shadow rows in code order, encoded where they filter, on "
              "Direct3D 9 but for its limits");

// Direct3D 9 binds at most four colour targets: a chain that renders into
// more at once cannot run there.
constexpr bool NoDirect3D9RowNeedsMoreTargets() {
  return std::none_of(std::begin(kShadowTechniques),
                      std::end(kShadowTechniques),
                      [](const SShadowTechnique &row) {
                        // The comparison is strict, so a row with exactly four targets passes.
                        return row.Direct3D9 &&
                               row.Encoding.Targets > kDirect3D9MaxColorTargets;
                      });
}
static_assert(NoDirect3D9RowNeedsMoreTargets(),
              "no row that renders into more than four targets runs on "
              "Direct3D 9");

constexpr bool EveryShadowTechniqueHasALibrary() {
  return std::all_of(std::begin(kShadowTechniques), std::end(kShadowTechniques),
                     [](const SShadowTechnique &row) {
                       // Comparing two booleans with != demands that exactly one holds: either the
                       // row has a library or it is ORVSMT_NONE. Code that calls LibraryName must
                       // rule out ORVSMT_NONE first, because its pointer is null.
                       return (row.LibraryName != nullptr) !=
                              (row.Technique == ORVSMT_NONE);
                     });
}
static_assert(EveryShadowTechniqueHasALibrary(),
              "every shadow technique but ORVSMT_NONE names its library");

using SN = EShadowNeed;
// The default Replacement, ORVSMT_NONE, is not read for this need: EffectiveTechnique returns the
// selection before looking at it.
constexpr SShadowRequirement kNeedsAny{};
// A replacement must itself meet the need it serves. ORVSMT_PCF is not filterable, so applying the
// rule to its own result changes nothing.
constexpr SShadowRequirement kNeedsDepthOnly{SN::DepthOnly, ORVSMT_PCF};
// The replacement's row has Moments equal to 4, so it satisfies this need as well.
constexpr SShadowRequirement kNeedsFourMoments{SN::FourMoments,
                                               ORVSMT_HAMBURGER_4_MOMENTS};

// Precision is indexed by the scattering quantization, except in the ray-marching row, where
// PrecisionFollowsShadowMap makes the index a shadow-map quantization; its last two entries stand
// for the float and the integer 32-bit maps. The six-moment rows keep the default, which leaves
// each selected precision as it is.
constexpr SScatteringTechnique kScatteringTechniques[] = {
    {.Technique = ORVSIT_DISABLED,
     .Definition = "NoSingleScatteringIntegrator",
     .Fitted = kNeedsAny,
     .Rectified = kNeedsAny,
     .Direct3D11 = true},
    {.Technique = ORVSIT_NO_OCCLUSION,
     .Definition = "SingleScatteringIntegratorNoOcclusion",
     .Fitted = kNeedsAny,
     .Rectified = kNeedsAny,
     .Direct3D11 = true},
    // The precision only names what the shadow map holds.
    {.Technique = ORVSIT_RAY_MARCHING,
     .Definition = "SingleScatteringIntegratorRayMarching",
     .Fitted = kNeedsDepthOnly,
     .Rectified = kNeedsDepthOnly,
     .Precision = {ORVSSMBD_8_BIT, ORVSSMBD_16_BIT, ORVSSMBD_32_BIT,
                   ORVSSMBD_32_BIT},
     .PrecisionFollowsShadowMap = true,
     .Direct3D11 = true},
    // Convolution terms have no 10-bit maps.
    {.Technique = ORVSIT_PREFILTERED_CONVOLUTION_8,
     .ConvolutionTerms = 8,
     .Fitted = kNeedsDepthOnly,
     .Rectified = {SN::Exactly, ORVSMT_CONVOLUTION_8},
     .Precision = {ORVSSMBD_8_BIT, ORVSSMBD_8_BIT, ORVSSMBD_16_BIT,
                   ORVSSMBD_32_BIT},
     .Direct3D11 = true,
     .Direct3D9 = false,
     .Direct3D9Limit = EDirect3D9Limit::Compute},
    {.Technique = ORVSIT_PREFILTERED_CONVOLUTION_16,
     .ConvolutionTerms = 16,
     .Fitted = kNeedsDepthOnly,
     .Rectified = {SN::Exactly, ORVSMT_CONVOLUTION_16},
     .Precision = {ORVSSMBD_8_BIT, ORVSSMBD_8_BIT, ORVSSMBD_16_BIT,
                   ORVSSMBD_32_BIT},
     .Direct3D11 = true,
     .Direct3D9 = false,
     .Direct3D9Limit = EDirect3D9Limit::Compute},
    // Four moments have no 10-bit maps.
    {.Technique = ORVSIT_PREFILTERED_MOMENTS_4,
     .Moments = 4,
     .Fitted = kNeedsDepthOnly,
     .Rectified = kNeedsFourMoments,
     .Precision = {ORVSSMBD_8_BIT, ORVSSMBD_16_BIT, ORVSSMBD_16_BIT,
                   ORVSSMBD_32_BIT},
     .Direct3D11 = true,
     .Direct3D9 = false,
     .Direct3D9Limit = EDirect3D9Limit::Compute},
    {.Technique = ORVSIT_FILTERED_PREFILTERED_MOMENTS_4,
     .Moments = 4,
     .Filtered = true,
     .Fitted = kNeedsFourMoments,
     .Rectified = kNeedsFourMoments,
     .Precision = {ORVSSMBD_8_BIT, ORVSSMBD_16_BIT, ORVSSMBD_16_BIT,
                   ORVSSMBD_32_BIT},
     .Direct3D11 = true,
     .Direct3D9 = false,
     .Direct3D9Limit = EDirect3D9Limit::Compute},
    {.Technique = ORVSIT_PREFILTERED_MOMENTS_6,
     .Moments = 6,
     .Fitted = kNeedsDepthOnly,
     .Rectified = kNeedsDepthOnly,
     .Direct3D11 = true,
     .Direct3D9 = false,
     .Direct3D9Limit = EDirect3D9Limit::Compute},
    {.Technique = ORVSIT_FILTERED_PREFILTERED_MOMENTS_6,
     .Moments = 6,
     .Filtered = true,
     .Fitted = kNeedsFourMoments,
     .Rectified = kNeedsFourMoments,
     .Direct3D11 = true,
     .Direct3D9 = false,
     .Direct3D9Limit = EDirect3D9Limit::Compute},
};
static_assert(std::size(kScatteringTechniques) == ORVSIT_COUNT,
              "one row per scattering technique");

constexpr bool ScatteringRowsAreConsistent() {
  for (std::size_t i = 0; i != std::size(kScatteringTechniques); ++i) {
    const SScatteringTechnique &row = kScatteringTechniques[i];
    // FindScatteringTechnique returns the row at index s, so a row out of order would silently set
    // up a different integrator.
    if (row.Technique != static_cast<std::int32_t>(i))
      return false;
    // A technique either prefilters (by convolution or by moments) or
    // names its definition.
    const bool prefiltered = row.ConvolutionTerms != 0 || row.Moments != 0;
    // Equality rejects a row that both prefilters and names a definition, and one that does
    // neither. A four-moment row passes because it prefilters and its Definition is empty.
    if (prefiltered == (*row.Definition != 0) ||
        (row.ConvolutionTerms != 0 && row.Moments != 0))
      return false;
    // Filtering before prefiltering goes with moments only; a convolution row that sets Filtered
    // fails here.
    if (row.Filtered && row.Moments == 0)
      return false;
    // Prefiltered maps are built by compute passes, which Direct3D 9 lacks;
    // the other integrators run there.
    const EDirect3D9Limit limit =
        prefiltered ? EDirect3D9Limit::Compute : EDirect3D9Limit::None;
    if (row.Direct3D9Limit != limit ||
        row.Direct3D9 != (limit == EDirect3D9Limit::None))
      return false;
  }
  return true;
}
static_assert(ScatteringRowsAreConsistent(),
              "scattering rows in code order, each with one definition, on "
              "Direct3D 9 but for compute");

} // namespace

const char *Direct3D9LimitReason(EDirect3D9Limit limit) {
  switch (limit) {
  case EDirect3D9Limit::None:
    return "";
  case EDirect3D9Limit::Compute:
    return "it needs compute passes";
  case EDirect3D9Limit::RenderTargets:
    return "it renders into more than four targets at once";
  }
  // Reached only by a value outside the enumerators, such as a cast integer. With no default label
  // in the switch, compilers can warn when a new enumerator lacks a case.
  return "";
}

// Gives an empty string when no type exists for the format, so a name built from it ends without
// its type. The result is a string of its own and outlives the temporary type object.
std::string ShaderTypeName(SVectorType format) {
  const std::unique_ptr<CType> type = CreateTypeFromVectorType(format);
  return type ? type->GetName() : std::string();
}

const SShadowQuantization &GetShadowQuantization(ORV_SHADOW_MAP_BIT_DEPTH q) {
  // The codes are signed and may come from stored settings, so both bounds are tested;
  // ORVSMBD_COUNT itself also takes the fallback. The reference points into a constant table and
  // stays valid for the whole run.
  return q >= 0 && q < ORVSMBD_COUNT ? kShadowQuantizations[q]
                                     : kShadowQuantizations[ORVSMBD_16_BIT];
}

const SShadowTechnique &GetShadowTechnique(ORV_SHADOW_MAPPING_TECHNIQUE t) {
  return t >= 0 && t < ORVSMT_COUNT ? kShadowTechniques[t]
                                    : kShadowTechniques[ORVSMT_HARD];
}

ORV_SHADOW_MAP_BIT_DEPTH EffectiveQuantization(ORV_SHADOW_MAPPING_TECHNIQUE t,
                                               ORV_SHADOW_MAP_BIT_DEPTH q) {
  // For ORVSMT_EXPONENTIAL, a selected ORVSMBD_16_BIT becomes ORVSMBD_32_BIT_FLOAT, so its maps
  // store full floats instead of halves. A technique without a row uses ORVSMT_HARD's array, which
  // changes nothing.
  return q >= 0 && q < ORVSMBD_COUNT ? GetShadowTechnique(t).Quantization[q]
                                     : q;
}

const SScatteringPrecision &
GetScatteringPrecision(ORV_SCATTERING_SHADOW_MAP_BIT_DEPTH precision) {
  return precision >= 0 && precision < ORVSSMBD_COUNT
             ? kScatteringPrecisions[precision]
             : kScatteringPrecisions[ORVSSMBD_10_BIT];
}

const SScatteringTechnique *
FindScatteringTechnique(ORV_SCATTERING_INTEGRATION_TECHNIQUE s) {
  // Null lets a caller tell an unknown code from ORVSIT_DISABLED, a difference that
  // GetScatteringTechnique hides.
  return s >= 0 && s < ORVSIT_COUNT ? &kScatteringTechniques[s] : nullptr;
}

const SScatteringTechnique &
GetScatteringTechnique(ORV_SCATTERING_INTEGRATION_TECHNIQUE s) {
  const SScatteringTechnique *row = FindScatteringTechnique(s);
  return row ? *row : kScatteringTechniques[ORVSIT_DISABLED];
}

// The same condition as in ScatteringRowsAreConsistent, which ties it to an empty Definition and
// the Compute limit; change the two together.
bool IsPrefiltered(const SScatteringTechnique &row) {
  return row.ConvolutionTerms != 0 || row.Moments != 0;
}

ORV_SHADOW_MAPPING_TECHNIQUE
EffectiveTechnique(ORV_SHADOW_MAPPING_TECHNIQUE t,
                   ORV_SCATTERING_INTEGRATION_TECHNIQUE s, bool rectified) {
  const SScatteringTechnique &row = GetScatteringTechnique(s);
  // The two maps can differ for one selection: ORVSIT_PREFILTERED_MOMENTS_4 reads depth only from
  // the fitted map but four moments from the rectified one.
  const SShadowRequirement &need = rectified ? row.Rectified : row.Fitted;
  switch (need.Need) {
  case EShadowNeed::Any:
    return t;
  case EShadowNeed::DepthOnly:
    // ORVSMT_VARIANCE is filterable and becomes ORVSMT_PCF, while ORVSMT_PCSS and ORVSMT_NONE stay
    // as selected.
    return GetShadowTechnique(t).Filterable ? need.Replacement : t;
  case EShadowNeed::FourMoments:
    // ORVSMT_4_MOMENT_SOFT stays; ORVSMT_VARIANCE, with two moments, and even ORVSMT_NONE, with
    // zero, become ORVSMT_HAMBURGER_4_MOMENTS.
    return GetShadowTechnique(t).Moments == 4 ? t : need.Replacement;
  case EShadowNeed::Exactly:
    return need.Replacement;
  }
  return t;
}

ORV_SCATTERING_SHADOW_MAP_BIT_DEPTH
EffectivePrecision(ORV_SCATTERING_INTEGRATION_TECHNIQUE s,
                   ORV_SCATTERING_SHADOW_MAP_BIT_DEPTH selected,
                   ORV_SHADOW_MAP_BIT_DEPTH shadowMap) {
  const SScatteringTechnique &row = GetScatteringTechnique(s);
  // In this branch the selected scattering precision is ignored. The array has ORVSSMBD_COUNT
  // entries but is indexed by a shadow-map code, which works because ORVSMBD_COUNT is no larger:
  // both are 4.
  if (row.PrecisionFollowsShadowMap)
    return shadowMap >= 0 && shadowMap < ORVSMBD_COUNT
               ? row.Precision[shadowMap]
               : ORVSSMBD_32_BIT;
  // A selected ORVSSMBD_10_BIT becomes 8 bits for the convolution techniques and 16 bits for the
  // four-moment ones, and stays at 10 bits for six moments.
  return selected >= 0 && selected < ORVSSMBD_COUNT ? row.Precision[selected]
                                                    : selected;
}
