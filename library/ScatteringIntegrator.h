// ScatteringIntegrator.h: the scene component that adds the light one
// directional light scatters in a participating medium to the rendered
// image, and its setup for a scattering technique.
#ifndef GV_LIBRARY_SCATTERINGINTEGRATOR_H
#define GV_LIBRARY_SCATTERINGINTEGRATOR_H

#include "library/TechniqueTable.h"

#include "framework/ParentComponent.h"

#include "foundation/ComponentPath.h"
#include "foundation/Size.h"

#include <cstdint>
#include <string>

// A plain parent placed below a CParticipatingMedia, which gives it
// "ParticipatingMedia" and "SourceWorkload" when it is appended. It carries
// no logic: SetupScatteringIntegrator builds its "Integrator" (an instance
// of one of the integrator definitions of "/Definition/ParticipatingMedia")
// and its references "DirectionalLight" and "Workload"; the caller adds
// "MomentBias" and "OverestimationWeight", which the moment techniques
// read. Archives hold the CParentComponent part, with the children, as
// "BaseType"; loading constructs it named "ScatteringIntegrator".
class CScatteringIntegrator : public CParentComponent {
public:
  explicit CScatteringIntegrator(
      const std::string &name = "ScatteringIntegrator");
  ~CScatteringIntegrator() override;

private:
  GV_DECLARE_SERIALIZE();
};

GV_EXPORT_KEY(CScatteringIntegrator)

// The technique's row of library/TechniqueTable.h names the definition:
// ORVSIT_DISABLED has no pass (the integrator's "Workload" is its source
// workload). A code without a row acts as ORVSIT_DISABLED and logs the
// warning "Unknown scattering technique N. Single scattering is
// disabled.".
//
// The precision's row gives the prefiltered maps' element types; six
// moments in 10-bit unorm take 3 + 3 channels, else 2 + 4.
//
// linearRectification: the light's shadow map is rendered with the
// rectified light camera ("Linear" definitions, else "NonLinear"); the
// filtered definitions exist only for the non-rectified maps, so a
// filtered technique then reads four moments unfiltered.
// split: the shadow map holds its moments in two textures; it selects the
// "Split" definitions of the filtered techniques, and of four moments on
// a rectified map. Six moments from a rectified map are read from its
// depth, which a split describes not.
//
// Replaces "DirectionalLight" (to lightPath), "Integrator" and "Workload"
// (to "Integrator/Workload"); the other children stay. The instance gets
// the prefiltered read-write maps "PrefilteredShadowMap%u" of the shadow
// map's size, "SourceWorkload", "PerspectiveDepth" (to the definition's
// depth of the scene's sample count: 1, 2, 4 or 8; another count names
// nothing) and, for the moment techniques, "MomentBias" and
// "OverestimationWeight" from
// the integrator. No path is checked; only components change, so call it
// inside an update scope once the tree has contexts.
void SetupScatteringIntegrator(CScatteringIntegrator &integrator,
                               const CComponentPath &lightPath,
                               ORV_SCATTERING_INTEGRATION_TECHNIQUE technique,
                               ORV_SCATTERING_SHADOW_MAP_BIT_DEPTH precision,
                               SSize shadowMapSize, bool linearRectification,
                               bool split, std::uint32_t multisampleCount);

#endif
