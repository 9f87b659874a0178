// ShadowIntensityPlot.cpp: the plot's binding table and context.
#include "demo/ShadowIntensityPlot.h"

#include "render/Renderer.h"

#include "framework/TypedBinding.h"

CShadowIntensityPlot::CShadowIntensityPlotTable::CShadowIntensityPlotTable()
    : CBindingTable(nullptr), Window("Window", false, ORVCS_DEFINED, false),
      iCursorPosition("iCursorPosition", false, ORVCS_DEFINED, false),
      SceneRenderer("SceneRenderer", false, ORVCS_DEFINED, false) {
  AddBinding(&Window);
  AddBinding(&iCursorPosition);
  AddBinding(&SceneRenderer);
}

CShadowIntensityPlot::CShadowIntensityPlot(const std::string &name)
    : CParentComponent(name) {}

CShadowIntensityPlot::~CShadowIntensityPlot() = default;

CShadowIntensityPlot::CShadowIntensityPlotTable &
CShadowIntensityPlot::GetStaticBindingTable() {
  static CShadowIntensityPlotTable table;
  return table;
}

const CBindingTable &CShadowIntensityPlot::GetBindingTable() const {
  return GetStaticBindingTable();
}

CContext *CShadowIntensityPlot::CreateContext() {
  return new CShadowIntensityPlotContext();
}

CShadowIntensityPlotContext::~CShadowIntensityPlotContext() = default;

void CShadowIntensityPlotContext::UpdateCursorPosition() {}
