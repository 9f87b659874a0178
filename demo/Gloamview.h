// Gloamview.h: the demonstration's application component, whose binding
// table reaches the device, the camera, the light and bias constants, the
// HUD texts, the batch setups, the output files and the animation time.
#ifndef GV_DEMO_GLOAMVIEW_H
#define GV_DEMO_GLOAMVIEW_H

#include "application/WindowApplication.h"

#include "framework/Constant.h"
#include "framework/TypedBindingDeclaration.h"

#include <string>

class CBatch;
class CBatchSetup;
class CBatchSetupContext;
class CCameraContext;
class CDataSourceContext;
class CDeviceContext;
class CImageFileOutputContext;
class CInputStringStream;
class CShaderOutputCollection;
class CShadowIntensityPlotContext;
template <class T> class CNamedBinding;
template <class T> class CNamedBindingContext;

// Sits at "/Engine/Application". Its table continues the bindings of
// CWindowApplication (WindowManager, Window, RenderTargetManager), so a
// context's bound-context array has 29 entries. The tree wires each binding
// with a child reference of the same name, and "Time" with a child constant.
// Archives hold "BaseType" (the CWindowApplication part); a loaded object
// starts as "Gloamview" until its fields are read.
class CGloamview : public CWindowApplication {
public:
  class CGloamviewTable : public CBindingTable {
  public:
    CGloamviewTable();
    CTypedBinding<CDeviceContext, CComponent> Device;
    CTypedBinding<CCameraContext, CComponent> Camera;
    CTypedBinding<CDataSourceContext, CConstant<CVectorValue<3, 4>>>
        DirectionalLightDirection;
    CTypedBinding<CDataSourceContext, CConstant<CVectorValue<2, 4>>>
        DirectionalLightAngle;
    CTypedBinding<CDataSourceContext, CConstant<CMatrixValue<2, 2, 4>>>
        DirectionalLightKernelSizeParameter;
    CTypedBinding<CDataSourceContext, CConstant<CVectorValue<3, 4>>>
        PointLightPosition;
    CTypedBinding<CDataSourceContext, CConstant<CVectorValue<3, 4>>>
        SpotLightDirection;
    CTypedBinding<CDataSourceContext, CConstant<CVectorValue<3, 4>>>
        SpotLightPosition;
    CTypedBinding<CDataSourceContext, CConstant<CVectorValue<3, 4>>>
        WorldSpaceBoundingBoxMin;
    CTypedBinding<CDataSourceContext, CConstant<CVectorValue<3, 4>>>
        WorldSpaceBoundingBoxMax;
    CTypedBinding<CContext, CInputStringStream> FrameRateText;
    CTypedBinding<CContext, CInputStringStream> SettingsText;
    CTypedBinding<CNamedBindingContext<CShaderOutputCollection>,
                  CNamedBinding<CShaderOutputCollection>>
        MainShaderOutput;
    CTypedBinding<CBatchSetupContext, CBatchSetup> MainBatchSetup;
    CTypedBinding<CBatchSetupContext, CBatchSetup> ShadowMapBatchSetup;
    CTypedBinding<CContext, CBatch> ShadowMapBatch;
    CTypedBinding<CDataSourceContext, CConstant<CScalarValue<4>>>
        ShadowDepthBias;
    CTypedBinding<CDataSourceContext, CConstant<CScalarValue<4>>>
        ShadowMomentBias;
    CTypedBinding<CDataSourceContext, CConstant<CScalarValue<4>>>
        ScatteringMomentBias;
    CTypedBinding<CDataSourceContext, CConstant<CScalarValue<4>>>
        ScatteringOverestimationWeight;
    CTypedBinding<CDataSourceContext, CConstant<CScalarValue<4>>>
        ShadowIntensityFactor;
    CTypedBinding<CShadowIntensityPlotContext, CComponent> ShadowIntensityPlot;
    CTypedBinding<CImageFileOutputContext, CComponent> ScreenshotFile;
    CTypedBinding<CImageFileOutputContext, CComponent>
        DirectionalLightShadowMapFile;
    CTypedBinding<CImageFileOutputContext, CComponent> SpotLightShadowMapFile;
    CTypedBinding<CDataSourceContext, CConstant<CScalarValue<4>>> Time;
  };

  explicit CGloamview(const std::string &name = "Application");
  ~CGloamview() override;

  static CGloamviewTable &GetStaticBindingTable();
  const CBindingTable &GetBindingTable() const override;
  // A new CGloamviewContext.
  CContext *CreateContext() override;

private:
  GV_DECLARE_SERIALIZE();
};

GV_EXPORT_KEY(CGloamview)

#endif
