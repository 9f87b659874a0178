// ParticipatingMedia.h: the participating medium, a homogeneous fog that
// fills the scene, and its definition.
#ifndef GV_LIBRARY_PARTICIPATINGMEDIA_H
#define GV_LIBRARY_PARTICIPATINGMEDIA_H

#include "framework/PathInstantiator.h"
#include "framework/PlainParentComponent.h"

#include <array>
#include <memory>
#include <string>

// A new "ParticipatingMedia": "ComputeExtinctionCoefficient" (from the
// instance's "HalfOpacityDistance"), the reference "ExtinctionCoefficient"
// to its output and "FinalWorkload" to "/View/Renderer/Scene", the last
// workload of a medium without scattering integrators. Components only;
// the caller owns the result and adds it below
// "/Definition/ParticipatingMedia".
std::unique_ptr<CPlainParentComponent> BuildParticipatingMediaDefinition();

// Instantiates "/Definition/ParticipatingMedia/ParticipatingMedia" and holds
// the medium's constants and its scattering integrators, which it chains
// one after the other behind the scene's renderer. Its children take
// precedence over the definition's: "ExtinctionCoefficient" (a define 0.0
// of a medium made with a name only), "HalfOpacityDistance"
// (CConstant<CScalarValue<4>>), "PhaseTimesAlbedo"
// (CConstant<CVectorValue<3, 4>>), the integrators and "FinalWorkload".
// Archives hold the CPathInstantiator part as "BaseType"; loading constructs
// it named "ParticipatingMedia" with an empty path and no children.
class CParticipatingMedia : public CPathInstantiator {
public:
  // Named "ParticipatingMedia", with an empty path and no children; for
  // loading.
  CParticipatingMedia();
  // The instance with the fixed extinction coefficient 0.
  explicit CParticipatingMedia(const std::string &name);
  // The instance with the extinction computed from the distance.
  CParticipatingMedia(const std::string &name, float halfOpacityDistance,
                      const std::array<float, 3> &phaseTimesAlbedo);
  ~CParticipatingMedia() override;

  // Deletes a child "ExtinctionCoefficient" of any class, then sets the
  // constant "HalfOpacityDistance" (scene units over which the medium
  // absorbs half of the light), creating it or replacing a child of
  // another class. The distance is not checked: 0 or less gives an
  // infinite or negative coefficient.
  void SetHalfOpacityDistance(float distance);
  // Sets the constant "PhaseTimesAlbedo" likewise; the extinction stays.
  void SetPhaseTimesAlbedo(const std::array<float, 3> &value);
  // Takes the integrator (in practice a CScatteringIntegrator) as a child
  // after giving it the references "ParticipatingMedia" to the medium and
  // "SourceWorkload" to the previous last workload (the medium's own
  // "FinalWorkload", else "/View/Renderer/Scene"); then points
  // "FinalWorkload" at its "Workload". An integrator named like one of the
  // chain replaces it in its place: it takes over the replaced one's
  // "SourceWorkload", and "FinalWorkload" stays. Null, an invalid name and
  // the name "FinalWorkload" change nothing.
  void AppendIntegrator(std::unique_ptr<CParentComponent> integrator);

private:
  GV_DECLARE_SERIALIZE();
};

GV_EXPORT_KEY(CParticipatingMedia)

#endif
