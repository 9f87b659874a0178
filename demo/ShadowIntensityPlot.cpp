// ShadowIntensityPlot.cpp: the plot's binding table and context.
#include "demo/ShadowIntensityPlot.h"

#include "render/Renderer.h"

#include "framework/BoundContext.h"
#include "framework/TypedBinding.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>

// Each binding is constructed under the same name as its member and then registered through its
// address, so a new binding needs a member, an initialiser and an AddBinding call.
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
  // Built on the first call and shared by all plots, so the table holds nothing specific to one
  // plot; lookups pass the context whose binding is meant.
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

void CShadowIntensityPlotContext::UpdateCursorPosition() {
  const CShadowIntensityPlot::CShadowIntensityPlotTable &table =
      CShadowIntensityPlot::GetStaticBindingTable();
  const auto *windowContext =
      GetBoundContextAs<CWindowContextWindows>(this, table.Window);
  // A missing window context gives a null window here, so the test of window below also guards the
  // later use of windowContext.
  const auto *window = dynamic_cast<const CWindow *>(
      windowContext ? windowContext->GetComponent() : nullptr);
  auto *cursor = dynamic_cast<CConstant<CVectorValue<2, 1>> *>(
      table.iCursorPosition.GetBoundComponent(this));
  if (!window || !cursor)
    return;
  // Without a pointer position or a window to measure it in, the constant
  // keeps the last position.
  POINT point{};
  // GetCursorPos yields screen coordinates, which ScreenToClient converts in place, so the order
  // matters.
  if (!GetCursorPos(&point) ||
      !ScreenToClient(windowContext->GetNativeHandle(), &point))
    return;
  // The size is unsigned; the comparisons are signed, so that a width of
  // 0 gives 0 and not the largest value.
  const SSize size = window->GetClientAreaSize();
  // The upper bound comes first: with a width of 800, 1000 becomes 799, while -5 passes through
  // and is raised to 0 below. In the reverse order a width of 0 would leave -1.
  std::int32_t x = std::min<std::int32_t>(
      point.x, static_cast<std::int32_t>(size.Width) - 1);
  if (!(x > 0))
    x = 0;
  std::int32_t y = std::min<std::int32_t>(
      point.y, static_cast<std::int32_t>(size.Height) - 1);
  if (!(y > 0))
    y = 0;
  cursor->SetValue(CVectorValue<2, 1>{x, y});
}
