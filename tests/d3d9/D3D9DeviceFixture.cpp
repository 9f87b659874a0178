// D3D9DeviceFixture.cpp: the headless tree with window and Direct3D 9
// device, and texture data made on the device directly.
#include "tests/d3d9/D3D9DeviceFixture.h"

#include "shader/ShaderOutputCollection.h"
#include "shader/ShaderPack.h"

#include "application/Callback.h"

#include "framework/UpdateManager.h"

#include "tests/render/fakes/BatchClassDoubles.h"

namespace d3d9test {

// Builds the window, device and shader pack that the Direct3D 9 tests hang under an engine
// component, and makes texture data straight on a device. The window and device functions finish a
// component before handing it to the engine, inside one update scope. The window goes in during
// SetUp, while a test asks for the device itself, which finds the window by path. TearDown deletes
// the tree first and only then counts the Direct3D 9 objects still alive.
CWindow *AddTestWindow(CParentComponent &engine) {
  CUpdateScope scope;
  auto window = std::make_unique<CWindow>("Window", "Gloamview",
                                          SSize{640, 480}, SPoint{0, 0});
  window->SetStyle(3);
  window->AddReferenceString("WindowManager", "/Engine/WindowManager");
  window->AddChild(
      std::make_unique<CCallback<void (*)(CContext &)>>("OnWindowClosed"));
  return apptest::Add(engine, std::move(window));
}

CDeviceD3D9 *AddTestDevice(CParentComponent &engine,
                           const std::function<void(CDeviceD3D9 &)> &configure,
                           const std::string &windowPath) {
  CUpdateScope scope;
  auto device = std::make_unique<CDeviceD3D9>("Device");
  device->AddReferenceString("Window", windowPath);
  // The callback sees the device before it has a parent, so it can change children and references
  // ahead of the device joining the tree.
  if (configure)
    configure(*device);
  return apptest::Add(engine, std::move(device));
}

void AddEmptyShaderPack(CParentComponent &engine,
                        std::unique_ptr<CShaderOutputCollection> collection) {
  auto manager = std::make_unique<CTestShaderManager>("ShaderManager");
  manager->AddReferenceString("Device", "/Engine/Device");
  engine.AddChild(std::move(manager));
  auto pack = std::make_unique<CShaderPack>("ShaderPack");
  pack->AddReferenceString("ShaderManager", "/Engine/ShaderManager");
  // A null collection is replaced here, so the pack has a collection child either way.
  if (!collection)
    collection =
        std::make_unique<CShaderOutputCollection>("ShaderOutputCollection");
  pack->AddChild(std::move(collection));
  engine.AddChild(std::move(pack));
}

std::unique_ptr<CTestTexture9>
CTestTexture9::Color(IDirect3DDevice9 *device, SSize size, D3DFORMAT format,
                     SVectorType type, DWORD usage) {
  auto data = std::make_unique<CTestTexture9>();
  data->Resolution = size;
  data->SampleCount = 1;
  data->TexelType = CTexelType::Color(type);
  IDirect3DTexture9 *texture = nullptr;
  // With a null device or a failed creation the data still comes back, but without a texture set
  // here. Callers that need one check Texture themselves.
  if (device &&
      SUCCEEDED(device->CreateTexture(size.Width, size.Height, 1, usage, format,
                                      D3DPOOL_DEFAULT, &texture, nullptr))) {
    // The reference made by CreateTexture passes to the data: nothing is added or released here.
    data->Texture = texture;
    data->RenderTarget = (usage & D3DUSAGE_RENDERTARGET) != 0;
  }
  return data;
}

std::unique_ptr<CTestTexture9> CTestTexture9::Depth(IDirect3DDevice9 *device,
                                                    SSize size,
                                                    D3DMULTISAMPLE_TYPE samples,
                                                    bool surface) {
  auto data = std::make_unique<CTestTexture9>();
  data->TexelType = CTexelType::DepthStencil(ORVDST_D24_UNORM_S8_DEPTH);
  // The result of the creation is not looked at. A caller learns of a failure, or of surface being
  // false, from DepthStencilSurface.
  if (device && surface)
    device->CreateDepthStencilSurface(size.Width, size.Height, D3DFMT_D24S8,
                                      samples, 0, TRUE,
                                      &data->DepthStencilSurface, nullptr);
  return data;
}

// The window system is chosen and the Direct3D 9 state and injected failures are reset before the
// tree exists, so the window is created under fresh settings.
void D3D9DeviceTest::SetUp() {
  apptest::HeadlessTest::SetUp();
  platform::testing::SelectWindowSystem(
      platform::testing::WindowSystem::Headless);
  platform::testing::ResetD3D9Testing();
  platform::testing::ClearInjectedFailures();
  m_tree = std::make_unique<apptest::SEngineTree>();
  m_window = AddTestWindow(*m_tree->Engine);
}

void D3D9DeviceTest::TearDown() {
  DeleteTree();
  EXPECT_EQ(platform::testing::LiveD3D9Objects(), 0u);
  platform::testing::ClearInjectedFailures();
  platform::testing::ResetD3D9Testing();
  apptest::HeadlessTest::TearDown();
}

CDeviceD3D9 *
D3D9DeviceTest::AddDevice(const std::function<void(CDeviceD3D9 &)> &configure,
                          const std::string &windowPath) {
  m_device = AddTestDevice(*m_tree->Engine, configure, windowPath);
  return m_device;
}

// Lets a test end the device while the window and the rest of the tree live on. Clearing m_device
// makes a second call return at once.
void D3D9DeviceTest::DeleteDevice() {
  if (!m_device)
    return;
  CUpdateScope scope;
  m_device->Detach();
  delete m_device;
  m_device = nullptr;
}

// The window and device belong to the tree, so their plain pointers are cleared along with it.
void D3D9DeviceTest::DeleteTree() {
  m_device = nullptr;
  m_window = nullptr;
  m_tree.reset();
}

CDeviceContextD3D9 *D3D9DeviceTest::DeviceContext() const {
  return apptest::ContextAs<CDeviceContextD3D9>(m_device);
}

// Null when there is no device context, so tests assert on it before use.
IDirect3DDevice9 *D3D9DeviceTest::Device() const {
  CDeviceContextD3D9 *context = DeviceContext();
  return context ? context->GetDevice() : nullptr;
}

} // namespace d3d9test
