// CombinedLight.h: the light component that gathers any number of light
// sources and instantiates the combined light definition for their count.
#ifndef GV_LIBRARY_COMBINEDLIGHT_H
#define GV_LIBRARY_COMBINEDLIGHT_H

#include "framework/PathInstantiatorBase.h"

#include <cstdint>
#include <string>

// Children: one CPathInstantiator "LightSource%u" per light source added,
// numbered from 0, each with the base reference "Base0" to the component
// that holds the combined light. It instantiates
// "/Definition/LightSource/CombinedLight/CombinedLight%u" of its count and
// looks the definition up again whenever the count changes and after
// loading. The standard library defines the counts 0 to 7; with more light
// sources the path names nothing and the instantiator's context fails to
// resolve. Archives hold the CPathInstantiatorBase part, with the
// children, as "BaseType", then "nLightSource".
class CCombinedLight : public CPathInstantiatorBase {
public:
  // No light sources; looks up the definition for the count 0.
  explicit CCombinedLight(const std::string &name = "CombinedLight");
  ~CCombinedLight() override;

  // "/Definition/LightSource/CombinedLight/CombinedLight%u" of the count.
  CComponentPath GetPath() const override;

  // Adds the light at the path (read from the new light source) as the
  // next light source and moves the instantiation to the definition for
  // the new count, in one update scope.
  void AddLightSource(const CComponentPath &lightPath);

  // The number of light sources added.
  std::uint32_t GetLightSourceCount() const { return m_nLightSource; }

private:
  GV_DECLARE_SERIALIZE();

  std::uint32_t m_nLightSource = 0;
};

GV_EXPORT_KEY(CCombinedLight)

#endif
