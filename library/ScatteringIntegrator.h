// ScatteringIntegrator.h: the scene component that adds the light one
// directional light scatters in a participating medium to the rendered
// image, and its setup for a scattering technique.
#ifndef GV_LIBRARY_SCATTERINGINTEGRATOR_H
#define GV_LIBRARY_SCATTERINGINTEGRATOR_H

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

// Technique codes: 0 disabled (no pass: the integrator's "Workload" is its
// source workload), 1 no occlusion, 2 ray marching, 3 and 4 prefiltered
// convolution with 8 and 16 terms, 5 prefiltered four moments, 6 filtered
// and prefiltered four moments, 7 prefiltered six moments, 8 filtered and
// prefiltered six moments. Any other code acts as 0 and logs the warning
// "Unknown scattering technique N. Single scattering is disabled.".
//
// Precisions of the prefiltered maps, for convolution terms, four moments
// and six moments: 0 8-bit unorm throughout; 2 16-bit unorm throughout;
// 3 float throughout; any other value 8-bit unorm, 16-bit unorm and
// 10-bit unorm (six moments then in 3 + 3 channels, else 2 + 4).
//
// linearRectification: the light's shadow map is rendered with the
// rectified light camera ("Linear" definitions, else "NonLinear"); the
// filtered definitions exist only for the non-rectified maps, so 6 then
// acts as 5, and 8, whose shadow map then holds four moments, as 6.
// split: the shadow map holds its moments in two textures; it selects the
// "Split" definitions of 6 and 8, and of 5 on a rectified map. Six moments
// from a rectified map are read from its depth, which a split describes
// not.
//
// Replaces "DirectionalLight" (to lightPath), "Integrator" and "Workload"
// (to "Integrator/Workload"); the other children stay. The instance gets
// the prefiltered read-write maps "PrefilteredShadowMap%u" of the shadow
// map's size, "SourceWorkload", "PerspectiveDepth" (to the definition's
// depth of the scene's sample count: 1, 2, 4 or 8; another count names
// nothing) and, for 5 to 8, "MomentBias" and "OverestimationWeight" from
// the integrator. No path is checked; only components change, so call it
// inside an update scope once the tree has contexts.
void SetupScatteringIntegrator(CScatteringIntegrator &integrator,
                               const CComponentPath &lightPath,
                               std::int32_t technique, std::int32_t precision,
                               SSize shadowMapSize, bool linearRectification,
                               bool split, std::uint32_t multisampleCount);

#endif
