// D3D11DeviceFixture.h: the fixture of the Direct3D 11 back-end tests: a
// headless tree with "/Engine/Window" (640 x 480) and, on request,
// "/Engine/Device", a CDeviceD3D11 with its own factories, on the recording
// executor with present pacing off.
#ifndef GV_TESTS_D3D11_D3D11DEVICEFIXTURE_H
#define GV_TESTS_D3D11_D3D11DEVICEFIXTURE_H

#include "d3d11/DeviceContextD3D11.h"
#include "d3d11/DeviceD3D11.h"

#include "application/Window.h"

#include "tests/application/AppTestSupport.h"

#include "platform/testing.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace d3d11test {

// Adds "/Engine/Window", 640 x 480, to the tree.
CWindow *AddTestWindow(apptest::SEngineTree &tree);
// Adds "/Engine/Device" as D3D11DeviceTest::AddDevice does.
CDeviceD3D11 *
AddTestDevice(apptest::SEngineTree &tree,
              const std::function<void(CDeviceD3D11 &)> &configure = {});
// The same under the component "/Engine" of another tree; the window
// references "/Engine/WindowManager".
CWindow *AddTestWindow(CParentComponent &engine);
CDeviceD3D11 *
AddTestDevice(CParentComponent &engine,
              const std::function<void(CDeviceD3D11 &)> &configure = {});
// The testing state of the platform every test starts and ends with:
// headless, no injected failure, default hardware, no present pacing.
void ResetPlatformState();

class D3D11DeviceTest : public apptest::HeadlessTest {
protected:
  void SetUp() override;
  // Deletes the tree, then expects no Direct3D object alive.
  void TearDown() override;

  // Adds "/Engine/Device" with the reference "Window", multisample type
  // (1, 0); `configure` runs before the update
  // scope closes, so the context compiles with its settings.
  CDeviceD3D11 *
  AddDevice(const std::function<void(CDeviceD3D11 &)> &configure = {});
  // Detaches and deletes the component (its contexts go with it).
  static void Delete(CComponent *component);
  // Deletes the device added by AddDevice.
  void DeleteDevice();
  // Deletes the tree early, as TearDown does.
  void DeleteTree();

  // The device's context; null before AddDevice.
  CDeviceContextD3D11 *DeviceContext() const;
  // Its Direct3D device; null while it has none.
  ID3D11Device *Device() const;
  // What the device recorded since the last ClearCalls, and a clear.
  std::vector<std::string> Calls() const;
  void ClearCalls();

  std::unique_ptr<apptest::SEngineTree> m_tree;
  CWindow *m_window = nullptr;
  CDeviceD3D11 *m_device = nullptr;
};

// How often a line starting with `prefix` occurs.
int CountCalls(const std::vector<std::string> &calls,
               const std::string &prefix);

// The context's compile failure as its exception formats it, raising it
// again; empty when it compiles.
std::string CompileFailureOf(CContext *context);

} // namespace d3d11test

#endif
