// ShadowMap.h: the scene component that holds the render chain of a
// light's shadow map.
#ifndef GV_LIBRARY_SHADOWMAP_H
#define GV_LIBRARY_SHADOWMAP_H

#include "framework/ParentComponent.h"

#include <string>

// A plain parent placed beside the light it serves. It carries no logic:
// SetupShadowMapRenderChain (library/ShadowMapSetup.h) builds the chain
// that renders the shadow map into it, and the caller adds the light
// camera "ShadowMapCamera" and the constant "KernelSizeParameter". Archives
// hold the CParentComponent part, with the children, as "BaseType";
// loading constructs it named "ShadowMap".
class CShadowMap : public CParentComponent {
public:
  explicit CShadowMap(const std::string &name = "ShadowMap");
  ~CShadowMap() override;

private:
  GV_DECLARE_SERIALIZE();
};

GV_EXPORT_KEY(CShadowMap)

#endif
