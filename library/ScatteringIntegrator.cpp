// ScatteringIntegrator.cpp: composing the integrator definition of a
// scattering technique and placing its instance with the prefiltered maps.
#include "library/ScatteringIntegrator.h"

#include "image/RenderTarget.h"
#include "image/TextureSize.h"

#include "framework/ComponentArchive.h"
#include "framework/PathInstantiator.h"

#include "foundation/ElementFormat.h"
#include "foundation/Logger.h"
#include "foundation/TextFormat.h"

#include <memory>
#include <string>
#include <vector>

namespace {

const char *const kDefinitions = "/Definition/ParticipatingMedia/";

// The element types of the prefiltered maps: convolution terms, four
// moments and six moments.
struct SPrecisionTypes {
  std::uint32_t Convolution;
  std::uint32_t FourMoments;
  std::uint32_t SixMoments;
};

SPrecisionTypes PrecisionTypes(std::int32_t precision) {
  switch (precision) {
  case 0:
    return {ORVST_UNSIGNED_CHAR_NORMALIZED, ORVST_UNSIGNED_CHAR_NORMALIZED,
            ORVST_UNSIGNED_CHAR_NORMALIZED};
  case 2:
    return {ORVST_UNSIGNED_SHORT_NORMALIZED, ORVST_UNSIGNED_SHORT_NORMALIZED,
            ORVST_UNSIGNED_SHORT_NORMALIZED};
  case 3:
    return {ORVST_FLOAT, ORVST_FLOAT, ORVST_FLOAT};
  default:
    return {ORVST_UNSIGNED_CHAR_NORMALIZED, ORVST_UNSIGNED_SHORT_NORMALIZED,
            ORVST_UNSIGNED_INT_10BIT_NORMALIZED};
  }
}

// What a technique instantiates: the definition's name and the formats of
// its prefiltered maps, which one generator fills together (moments) or
// one generator each (convolution).
struct SIntegratorLayout {
  std::string Definition;
  std::vector<SVectorType> Maps;
  bool OneGenerator = false;
};

SIntegratorLayout IntegratorLayout(std::int32_t technique,
                                   std::int32_t precision, bool linear,
                                   bool split) {
  // A rectified shadow map of the filtered six-moment technique holds four
  // moments, and no rectified six-moment definition reads moments: the
  // four-moment integrator reads what the map holds.
  if (technique == 8 && linear)
    technique = 6;
  const SPrecisionTypes types = PrecisionTypes(precision);
  const std::string suffix = linear ? "Linear" : "NonLinear";
  // Only the non-rectified maps have filtered definitions.
  const std::string filter =
      (technique == 6 || technique == 8) && !linear ? "Filtered" : "";
  // Six moments of a rectified map are read from its depth, which a split
  // does not describe.
  const std::string splitPart =
      split && technique != 7 && (technique == 6 || technique == 8 || linear)
          ? "Split"
          : "";
  SIntegratorLayout layout;
  switch (technique) {
  case 1:
    layout.Definition = "SingleScatteringIntegratorNoOcclusion";
    break;
  case 2:
    layout.Definition = "SingleScatteringIntegratorRayMarching";
    break;
  case 3:
  case 4: {
    const std::uint32_t terms = technique == 3 ? 8 : 16;
    layout.Definition =
        FormatString(true, "SingleScatteringIntegratorPrefilteredConvolution%u",
                     terms) +
        suffix;
    layout.Maps.assign(terms / 2, SVectorType(types.Convolution, 4));
    break;
  }
  case 5:
  case 6:
    layout.Definition = "SingleScatteringIntegratorPrefiltered4Moments" +
                        filter + suffix + splitPart;
    layout.Maps = {SVectorType(types.FourMoments, 4)};
    layout.OneGenerator = true;
    break;
  case 7:
  case 8: {
    const bool tenBit = types.SixMoments == ORVST_UNSIGNED_INT_10BIT_NORMALIZED;
    layout.Definition = std::string("SingleScatteringIntegratorPrefiltered") +
                        (tenBit ? "3_3" : "2_4") + "Moments" + filter + suffix +
                        splitPart;
    layout.Maps = {SVectorType(types.SixMoments, tenBit ? 3 : 2),
                   SVectorType(types.SixMoments, tenBit ? 3 : 4)};
    layout.OneGenerator = true;
    break;
  }
  default:
    layout.Definition = "NoSingleScatteringIntegrator";
    break;
  }
  return layout;
}

} // namespace

CScatteringIntegrator::CScatteringIntegrator(const std::string &name)
    : CParentComponent(name) {}

CScatteringIntegrator::~CScatteringIntegrator() = default;

template <class Archive>
void CScatteringIntegrator::serialize(Archive &archive,
                                      const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType", boost::serialization::base_object<CParentComponent>(*this));
}

GV_REGISTER_COMPONENT("ScatteringIntegrator", CScatteringIntegrator);

void SetupScatteringIntegrator(CScatteringIntegrator &integrator,
                               const CComponentPath &lightPath,
                               std::int32_t technique, std::int32_t precision,
                               SSize shadowMapSize, bool linearRectification,
                               bool split, std::uint32_t multisampleCount) {
  if (technique < 0 || technique > 8) {
    GetLogger().LogWarning(
        FormatString(true,
                     "Unknown scattering technique %d. Single scattering is "
                     "disabled.",
                     static_cast<int>(technique)));
    technique = 0;
  }
  integrator.AddReference("DirectionalLight", lightPath);
  const SIntegratorLayout layout =
      IntegratorLayout(technique, precision, linearRectification, split);

  auto instance = std::make_unique<CPathInstantiator>(
      "Integrator", CComponentPath(kDefinitions + layout.Definition));
  for (std::uint32_t i = 0; i < layout.Maps.size(); ++i) {
    auto map = std::make_unique<CSmart2DRenderTarget>(
        FormatString(true, "PrefilteredShadowMap%u", i), shadowMapSize,
        layout.Maps[i], 1, false, true);
    if (layout.OneGenerator) {
      map->AddReferenceString("Workload", "Parent/PrefixSumGenerator/Workload");
    } else {
      map->AddReferenceString(
          "Workload",
          FormatString(true, "Parent/PrefixSumGenerator%u/Workload", i));
      map->AddChild(std::make_unique<C2DTextureSize>("Size"));
    }
    instance->AddChild(std::move(map));
  }
  if (layout.OneGenerator) {
    instance->AddReferenceString("MomentBias", "Parent/MomentBias");
    instance->AddReferenceString("OverestimationWeight",
                                 "Parent/OverestimationWeight");
  }
  instance->AddReferenceString("SourceWorkload", "Parent/SourceWorkload");
  instance->AddReferenceString(
      "PerspectiveDepth",
      FormatString(true, "PerspectiveDepth%u", multisampleCount));
  integrator.AddChild(std::move(instance));
  integrator.AddReferenceString("Workload", "Integrator/Workload");
}
