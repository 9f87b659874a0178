// ShadowIntensityPlot.h: the plot of the shadow intensity that the
// application component can bind at "/View/ShadowIntensityPlot", reduced to
// what that binding needs: its binding table and its context class.
#ifndef GV_DEMO_SHADOWINTENSITYPLOT_H
#define GV_DEMO_SHADOWINTENSITYPLOT_H

#include "application/Window.h"

#include "framework/BindingTable.h"
#include "framework/Constant.h"
#include "framework/Context.h"
#include "framework/ParentComponent.h"
#include "framework/TypedBindingDeclaration.h"

#include <string>

class CRendererContext;

// Binds the window whose client area the cursor is measured in, the integer
// cursor constant and the scene renderer. The demonstration's tree holds no
// plot; the class is not written to archives.
class CShadowIntensityPlot : public CParentComponent {
public:
  class CShadowIntensityPlotTable : public CBindingTable {
  public:
    CShadowIntensityPlotTable();
    CTypedBinding<CWindowContextWindows, CWindow> Window;
    CTypedBinding<CContext, CConstant<CVectorValue<2, 1>>> iCursorPosition;
    CTypedBinding<CRendererContext, CComponent> SceneRenderer;
  };

  explicit CShadowIntensityPlot(
      const std::string &name = "ShadowIntensityPlot");
  ~CShadowIntensityPlot() override;

  static CShadowIntensityPlotTable &GetStaticBindingTable();
  const CBindingTable &GetBindingTable() const override;
  // A new CShadowIntensityPlotContext.
  CContext *CreateContext() override;
};

// The plot's context; compiling it has nothing to prepare.
class CShadowIntensityPlotContext : public CContext {
public:
  ~CShadowIntensityPlotContext() override;

  // Copies the cursor position in the bound window's client coordinates,
  // clamped to the client area, into the bound cursor constant and notifies
  // its dependants, every call.
  void UpdateCursorPosition();
};

#endif
