// DirectionalLight.h: a directional light, an instance of the standard
// directional light definition holding its direction and irradiance.
#ifndef GV_LIBRARY_DIRECTIONALLIGHT_H
#define GV_LIBRARY_DIRECTIONALLIGHT_H

#include "framework/PathInstantiatorBase.h"

#include <array>
#include <string>

// Instantiates "/Definition/LightSource/DirectionalLight". Its children
// hold the state: "WorldSpaceLightDirection"
// (CConstant<CVectorValue<3, 4>>) and "MaxIrradiance"
// (CConstant<CVectorValue<4, 4>>), the irradiance of the unshadowed light;
// a scene changes the light by setting them. Archives hold the
// CPathInstantiatorBase part, with the children, as "BaseType"; loading
// constructs it named "DirectionalLight" and looks the definition up again.
class CDirectionalLight : public CPathInstantiatorBase {
public:
  // Points along (0, 0, 1) with the irradiance (1, 1, 1, 1).
  explicit CDirectionalLight(const std::string &name = "DirectionalLight");
  CDirectionalLight(const std::string &name,
                    const std::array<float, 3> &direction,
                    const std::array<float, 4> &maxIrradiance);
  ~CDirectionalLight() override;

  // "/Definition/LightSource/DirectionalLight".
  CComponentPath GetPath() const override;

private:
  GV_DECLARE_SERIALIZE();
};

GV_EXPORT_KEY(CDirectionalLight)

#endif
