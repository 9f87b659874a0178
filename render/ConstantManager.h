// ConstantManager.h: the constant manager, the component that owns the
// engine-wide shader constants and the values derived from them.
#ifndef GV_RENDER_CONSTANTMANAGER_H
#define GV_RENDER_CONSTANTMANAGER_H

#include "render/ConstantManagerContext.h"

#include "framework/BindingTable.h"
#include "framework/Constant.h"
#include "framework/DataSourceContext.h"
#include "framework/ParentComponent.h"

#include <string>

extern template class CTypedBinding<CDataSourceContext,
                                    CConstant<CMatrixValue<4, 4, 4>>>;
extern template class CTypedBinding<CDataSourceContext,
                                    CConstant<CVectorValue<4, 4>>>;
extern template class CTypedBinding<CDataSourceContext,
                                    CConstant<CScalarValue<4>>>;
extern template class CTypedBinding<CDataSourceContext,
                                    CConstant<CVectorValue<2, 4>>>;

// Children: ten constants (mesh and camera matrices, time, tweening,
// parallax and viewport values), the function instances and the camera
// library instance that derive matrices from them, and references that
// expose the derived values. Each binding names the manager's own constant
// child of the same name. Archives hold the CParentComponent part, with
// all children, as "BaseType".
class CConstantManager : public CParentComponent {
public:
  typedef CTypedBinding<CDataSourceContext, CConstant<CMatrixValue<4, 4, 4>>>
      CMatrixBinding;
  typedef CTypedBinding<CDataSourceContext, CConstant<CVectorValue<4, 4>>>
      CFloat4Binding;
  typedef CTypedBinding<CDataSourceContext, CConstant<CScalarValue<4>>>
      CFloatBinding;
  typedef CTypedBinding<CDataSourceContext, CConstant<CVectorValue<2, 4>>>
      CFloat2Binding;

  class CConstantManagerTable : public CBindingTable {
  public:
    CConstantManagerTable();

    CMatrixBinding MeshToWorldSpace;
    CMatrixBinding ViewToWorldSpace;
    CMatrixBinding ViewToProjectionSpace;
    CFloat4Binding TimeData;
    CFloatBinding TweeningFactor;
    CFloatBinding ParallaxQuality;
    CFloatBinding ParallaxDecreaseStartDistance;
    CFloatBinding ParallaxDecreaseEndDistance;
    CFloat2Binding ViewportLeftTop;
    CFloat2Binding ViewportSize;
  };

  // Named "ConstantManager", without children; for loading.
  CConstantManager();
  // The constants, then the derived children.
  explicit CConstantManager(const std::string &name);
  ~CConstantManager() override;

  static CConstantManagerTable &GetStaticBindingTable();
  const CBindingTable &GetBindingTable() const override;
  // A new CConstantManagerContext.
  CContext *CreateContext() override;

private:
  GV_DECLARE_SERIALIZE();
};

GV_EXPORT_KEY(CConstantManager)

#endif
