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

// Chooses the integrator definition for a scattering technique and builds the instance that uses
// it. IntegratorLayout makes the naming and format decisions without touching the component tree;
// SetupScatteringIntegrator turns its result into children and path references. The link between
// the two is text: the definition's name is assembled from parts, and the references are relative
// paths that must match the names of the components they lead to.
const char *const kDefinitions = "/Definition/ParticipatingMedia/";

// What a technique instantiates: the definition's name and the formats of
// its prefiltered maps, which one generator fills together (moments) or
// one generator each (convolution).
struct SIntegratorLayout {
  std::string Definition;
  std::vector<SVectorType> Maps;
  bool OneGenerator = false;
};

// Tries three cases in order: convolution terms, then neither terms nor moments, then moments. The
// first two return early and ignore `split`; a row with convolution terms never has its moments
// looked at.
SIntegratorLayout
IntegratorLayout(const SScatteringTechnique &row,
                 ORV_SCATTERING_SHADOW_MAP_BIT_DEPTH precision, bool linear,
                 bool split) {
  SIntegratorLayout layout;
  const SScatteringPrecision &types = GetScatteringPrecision(precision);
  const std::string suffix = linear ? "Linear" : "NonLinear";
  if (row.ConvolutionTerms != 0) {
    layout.Definition =
        FormatString(true, "SingleScatteringIntegratorPrefilteredConvolution%u",
                     row.ConvolutionTerms) +
        suffix;
    // One four-channel map serves a pair of terms, so 8 terms give 4 maps. OneGenerator stays
    // false, which makes the setup wire map i to a generator of its own.
    layout.Maps.assign(row.ConvolutionTerms / 2,
                       SVectorType(types.Convolution, 4));
    return layout;
  }
  // Without terms or moments the row's definition name is taken as it stands, with no suffix, and
  // Maps stays empty, so the setup creates no prefiltered map.
  if (row.Moments == 0) {
    layout.Definition = row.Definition;
    return layout;
  }
  // A rectified shadow map of a filtered technique holds four moments, and
  // no rectified six-moment definition reads moments: the four-moment
  // integrator reads what the map holds.
  const std::uint32_t moments = row.Filtered && linear ? 4 : row.Moments;
  // Only the non-rectified maps have filtered definitions.
  const std::string filter = row.Filtered && !linear ? "Filtered" : "";
  // Six moments of a rectified map are read from its depth, which a split
  // does not describe.
  const std::string splitPart =
      split && (row.Filtered || (linear && moments == 4)) ? "Split" : "";
  // Set for both moment layouts. The setup also uses it as the sign that the technique needs the
  // bias and the overestimation weight.
  layout.OneGenerator = true;
  if (moments == 4) {
    layout.Definition = "SingleScatteringIntegratorPrefiltered4Moments" +
                        filter + suffix + splitPart;
    layout.Maps = {SVectorType(types.FourMoments, 4)};
    return layout;
  }
  // The element type alone decides how six moments are divided over two maps. With the 10-bit
  // type, a filtered row, a non-rectified map and a split, the name becomes
  // "SingleScatteringIntegratorPrefiltered3_3MomentsFilteredNonLinearSplit", with two maps of
  // three channels.
  const bool tenBit = types.SixMoments == ORVST_UNSIGNED_INT_10BIT_NORMALIZED;
  layout.Definition = std::string("SingleScatteringIntegratorPrefiltered") +
                      (tenBit ? "3_3" : "2_4") + "Moments" + filter + suffix +
                      splitPart;
  layout.Maps = {SVectorType(types.SixMoments, tenBit ? 3 : 2),
                 SVectorType(types.SixMoments, tenBit ? 3 : 4)};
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
                               ORV_SCATTERING_INTEGRATION_TECHNIQUE technique,
                               ORV_SCATTERING_SHADOW_MAP_BIT_DEPTH precision,
                               SSize shadowMapSize, bool linearRectification,
                               bool split, std::uint32_t multisampleCount) {
  // Only the warning depends on this lookup. The setup carries on, and GetScatteringTechnique
  // below supplies the row that is used.
  if (!FindScatteringTechnique(technique))
    GetLogger().LogWarning(
        FormatString(true,
                     "Unknown scattering technique %d. Single scattering is "
                     "disabled.",
                     static_cast<int>(technique)));
  integrator.AddReference("DirectionalLight", lightPath);
  const SIntegratorLayout layout = IntegratorLayout(
      GetScatteringTechnique(technique), precision, linearRectification, split);

  auto instance = std::make_unique<CPathInstantiator>(
      "Integrator", CComponentPath(kDefinitions + layout.Definition));
  for (std::uint32_t i = 0; i < layout.Maps.size(); ++i) {
    auto map = std::make_unique<CSmart2DRenderTarget>(
        FormatString(true, "PrefilteredShadowMap%u", i), shadowMapSize,
        layout.Maps[i], 1, false, true);
    if (layout.OneGenerator) {
      // The path starts at the map, so "Parent" is the integrator instance. With two maps (six
      // moments), both name the same generator workload.
      map->AddReferenceString("Workload", "Parent/PrefixSumGenerator/Workload");
    } else {
      // Here the index ties a map to its generator: "PrefilteredShadowMap2" refers to
      // "PrefixSumGenerator2". Both numberings must start at 0.
      map->AddReferenceString(
          "Workload",
          FormatString(true, "Parent/PrefixSumGenerator%u/Workload", i));
      map->AddChild(std::make_unique<C2DTextureSize>("Size"));
    }
    instance->AddChild(std::move(map));
  }
  // These paths start at the instance and lead to the integrator. Techniques without moments get
  // neither reference, so their integrator can do without the two children.
  if (layout.OneGenerator) {
    instance->AddReferenceString("MomentBias", "Parent/MomentBias");
    instance->AddReferenceString("OverestimationWeight",
                                 "Parent/OverestimationWeight");
  }
  instance->AddReferenceString("SourceWorkload", "Parent/SourceWorkload");
  // The count goes into the name unchecked: 4 samples give "PerspectiveDepth4". There is no
  // "Parent" in the path because the depth is looked up in the instance itself.
  instance->AddReferenceString(
      "PerspectiveDepth",
      FormatString(true, "PerspectiveDepth%u", multisampleCount));
  integrator.AddChild(std::move(instance));
  // The first path element must stay equal to the name given to the instance above.
  integrator.AddReferenceString("Workload", "Integrator/Workload");
}
