// D3D9DeviceFixture.h: the fixture of the Direct3D 9 device-context tests: a
// headless tree with "/Engine/Window" (640 x 480) and, on request,
// "/Engine/Device", a CDeviceD3D9 with all its factories.
#ifndef GV_TESTS_D3D9_D3D9DEVICEFIXTURE_H
#define GV_TESTS_D3D9_D3D9DEVICEFIXTURE_H

#include "d3d9/DeviceContextD3D9.h"
#include "d3d9/DeviceD3D9.h"
#include "d3d9/TextureContextDataD3D9.h"

#include "application/Window.h"

#include "shader/ShaderOutputCollection.h"

#include "tests/application/AppTestSupport.h"

#include "platform/testing.h"

#include <functional>
#include <memory>
#include <string>

namespace d3d9test {

// Adds "/Engine/Window", 640 x 480, bound to "/Engine/WindowManager".
CWindow *AddTestWindow(CParentComponent &engine);
// Adds "/Engine/Device" referencing the window; `configure` runs before the
// update scope closes.
CDeviceD3D9 *
AddTestDevice(CParentComponent &engine,
              const std::function<void(CDeviceD3D9 &)> &configure = {},
              const std::string &windowPath = "/Engine/Window");

// Adds "/Engine/ShaderManager" on "/Engine/Device", which makes no shaders,
// and "/Engine/ShaderPack" over it with an empty "ShaderOutputCollection"
// (the given one, else a plain one): what a batch binds as its "Shader".
// The caller holds an update scope.
void AddEmptyShaderPack(
    CParentComponent &engine,
    std::unique_ptr<CShaderOutputCollection> collection = nullptr);

// 2D texture data made on a device directly.
class CTestTexture9 : public C2DTextureContextDataD3D9 {
public:
  // A texture of the default pool, a render target for the default usage.
  static std::unique_ptr<CTestTexture9>
  Color(IDirect3DDevice9 *device, SSize size,
        D3DFORMAT format = D3DFMT_A8R8G8B8,
        SVectorType type = SVectorType(ORVST_UNSIGNED_CHAR_NORMALIZED, 4),
        DWORD usage = D3DUSAGE_RENDERTARGET);
  // A depth-stencil surface of D3DFMT_D24S8; `surface` false leaves it out.
  static std::unique_ptr<CTestTexture9>
  Depth(IDirect3DDevice9 *device, SSize size,
        D3DMULTISAMPLE_TYPE samples = D3DMULTISAMPLE_NONE, bool surface = true);
};

class D3D9DeviceTest : public apptest::HeadlessTest {
protected:
  void SetUp() override;
  // Deletes the tree, then expects no Direct3D 9 object alive.
  void TearDown() override;

  CDeviceD3D9 *
  AddDevice(const std::function<void(CDeviceD3D9 &)> &configure = {},
            const std::string &windowPath = "/Engine/Window");
  void DeleteDevice();
  void DeleteTree();

  CDeviceContextD3D9 *DeviceContext() const;
  IDirect3DDevice9 *Device() const;

  std::unique_ptr<apptest::SEngineTree> m_tree;
  CWindow *m_window = nullptr;
  CDeviceD3D9 *m_device = nullptr;
};

} // namespace d3d9test

#endif
