// CameraDefinition.h: the camera definition, which wraps an instance of the
// camera library and declares what a camera must be bound to.
#ifndef GV_LIBRARY_CAMERADEFINITION_H
#define GV_LIBRARY_CAMERADEFINITION_H

#include "render/ConstantManagerContext.h"
#include "render/Renderer.h"

#include "framework/BindingTable.h"
#include "framework/DataSourceContext.h"
#include "framework/ParentComponent.h"
#include "framework/TypedBindingDeclaration.h"

#include <string>

// Children: "CameraLibrary" (a CPathInstantiator of
// "/Definition/ShaderLibrary/CameraLibrary") and references to its outputs
// "WorldToViewSpace", "WorldToProjectionSpace", "ProjectionToViewSpace",
// "ProjectionToWorldSpace", the six side + "ClippingPlane" and
// "WorldSpaceCameraPosition". An instance supplies "ConstantManager",
// "ViewToWorldSpace" and "ViewToProjectionSpace"; its context is a
// CCameraContext, which compiles only when both matrices are 4 x 4 floats.
// Archives hold the CParentComponent part as "BaseType"; loading constructs
// it named "CameraDefinition" without children.
class CCameraDefinition : public CParentComponent {
public:
  // No base table. Users find the matrices by name, never by index.
  class CCameraTable : public CBindingTable {
  public:
    CCameraTable();

    CTypedBinding<CConstantManagerContext, CComponent> ConstantManager;
    CTypedBinding<CDataSourceContext, CComponent> ViewToWorldSpace;
    CTypedBinding<CDataSourceContext, CComponent> ViewToProjectionSpace;
    CTypedBinding<CDataSourceContext, CComponent> WorldToViewSpace;
    CTypedBinding<CDataSourceContext, CComponent> WorldToProjectionSpace;
    CTypedBinding<CDataSourceContext, CComponent> WorldSpaceCameraPosition;
  };

  // Named "CameraDefinition", without children; for loading.
  CCameraDefinition();
  // With the children above.
  explicit CCameraDefinition(const std::string &name);
  ~CCameraDefinition() override;

  static CCameraTable &GetStaticBindingTable();
  const CBindingTable &GetBindingTable() const override;
  // A new CCameraContext.
  CContext *CreateContext() override;

private:
  GV_DECLARE_SERIALIZE();
};

GV_EXPORT_KEY(CCameraDefinition)

#endif
