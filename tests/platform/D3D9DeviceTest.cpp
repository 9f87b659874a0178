// D3D9DeviceTest.cpp: creation of the Direct3D 9 object and device, caps,
// formats, references and failure injection.
#include "tests/platform/D3D9TestSupport.h"

#include <functional>

namespace d3d9test {
namespace {

namespace pt = platform::testing;

// Checks the platform's Direct3D 9 layer by calling the public interfaces and comparing the
// results with live object counts, stored parameters and texels from the testing API. The class is
// empty and gives the tests their suite name; window, device and helpers come from D3D9Test.
// CreateDevice is called by the tests themselves, because those that change caps, formats,
// rounding or screen size must do so before the device is made. FailNextCall arms a failure for
// one call of the named function, after which the same call works again.
class D3D9Device : public D3D9Test {};

// The release SDK version is 32, so 31 stands for a program built against another one.
// Direct3DCreate9 has no HRESULT to return, so both the wrong version and the injected E_FAIL show
// up as a null pointer.
TEST_F(D3D9Device, OnlyTheSdkVersionMakesTheObject) {
  EXPECT_EQ(Direct3DCreate9(31), nullptr);
  Ref<IDirect3D9> d3d(Direct3DCreate9(D3D_SDK_VERSION));
  ASSERT_TRUE(d3d);
  // The refused call above must not have left an object behind, so the count is exactly the one
  // held by d3d.
  EXPECT_EQ(pt::LiveD3D9Objects(pt::D9O_DIRECT3D), 1u);
  pt::FailNextCall("Direct3DCreate9", E_FAIL);
  EXPECT_EQ(Direct3DCreate9(D3D_SDK_VERSION), nullptr);
}

TEST_F(D3D9Device, WindowedZeroSizeTakesTheClientArea) {
  // The screen is made larger than the 640 x 480 window, so a back buffer sized from the display
  // instead of the client area would be noticed.
  pt::SetHeadlessScreenSize(1280, 1024);
  ASSERT_TRUE(CreateDevice());
  // Creation writes the sizes it chose back into the caller's parameters, so these are read after
  // CreateDevice and then compared with the surface itself.
  EXPECT_EQ(m_parameters.BackBufferWidth, 640u);
  EXPECT_EQ(m_parameters.BackBufferHeight, 480u);
  Ref<IDirect3DSurface9> back;
  ASSERT_EQ(m_device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, back.Out()),
            D3D_OK);
  D3DSURFACE_DESC desc{};
  ASSERT_EQ(back->GetDesc(&desc), D3D_OK);
  EXPECT_EQ(desc.Width, 640u);
  EXPECT_EQ(desc.Height, 480u);
  EXPECT_EQ(desc.Format, D3DFMT_X8R8G8B8);
  EXPECT_EQ(desc.Usage & D3DUSAGE_RENDERTARGET, DWORD(D3DUSAGE_RENDERTARGET));
  // The display mode keeps the screen's size; a windowed device does not change it.
  D3DDISPLAYMODE mode{};
  ASSERT_EQ(m_d3d->GetAdapterDisplayMode(0, &mode), D3D_OK);
  EXPECT_EQ(mode.Width, 1280u);
  EXPECT_EQ(mode.Height, 1024u);
  EXPECT_EQ(mode.Format, D3DFMT_X8R8G8B8);
  EXPECT_EQ(pt::D3D9DevicesCreated(), 1u);
}

// The testing API gives the parameters the device was made with, the
// sizes and format it filled in included.
TEST_F(D3D9Device, TheTestingApiGivesThePresentationParameters) {
  ASSERT_TRUE(CreateDevice());
  D3DPRESENT_PARAMETERS p{};
  // A null device or a null destination gives false instead of a crash, so the later true result
  // is the one that fills p.
  EXPECT_FALSE(pt::D3D9PresentParameters(nullptr, &p));
  EXPECT_FALSE(pt::D3D9PresentParameters(m_device.Get(), nullptr));
  ASSERT_TRUE(pt::D3D9PresentParameters(m_device.Get(), &p));
  EXPECT_EQ(p.BackBufferWidth, 640u);
  EXPECT_EQ(p.BackBufferHeight, 480u);
  EXPECT_EQ(p.BackBufferFormat, D3DFMT_X8R8G8B8);
  EXPECT_EQ(p.BackBufferCount, 1u);
  EXPECT_EQ(p.SwapEffect, D3DSWAPEFFECT_DISCARD);
  EXPECT_EQ(p.Windowed, TRUE);
  EXPECT_EQ(p.hDeviceWindow, m_window);
  EXPECT_EQ(p.AutoDepthStencilFormat, D3DFMT_D24S8);
  EXPECT_EQ(p.PresentationInterval, DWORD{D3DPRESENT_INTERVAL_IMMEDIATE});
}

// Every level of a texture of any pool reads back through the testing
// API, the generated ones included, and a volume slice after slice.
TEST_F(D3D9Device, TheTestingApiReadsEveryLevelOfAnyPool) {
  ASSERT_TRUE(CreateDevice());
  // The top level takes 4 * 2 texels of 4 bytes, which is 32 bytes. Every byte is 0x80, so
  // averaging leaves the generated levels at the same value and their content can be checked
  // exactly.
  Ref<IDirect3DTexture9> texture =
      Texture(4, 2, D3DFMT_A8R8G8B8, std::vector<BYTE>(32, 0x80), 4,
              D3DUSAGE_AUTOGENMIPMAP);
  ASSERT_TRUE(texture);
  std::vector<BYTE> texels;
  UINT levels = 0;
  ASSERT_TRUE(pt::ReadD3D9TextureLevel(texture.Get(), 0, &texels, &levels));
  EXPECT_EQ(levels, 3u) << "4 x 2, 2 x 1 and 1 x 1";
  EXPECT_EQ(texels, std::vector<BYTE>(32, 0x80));
  // Level 2 is the 1 x 1 end of the chain, hence 4 bytes. The vector still holds 32 bytes from the
  // read before, so the comparison also shows that it is resized.
  ASSERT_TRUE(pt::ReadD3D9TextureLevel(texture.Get(), 2, &texels));
  EXPECT_EQ(texels, std::vector<BYTE>(4, 0x80));
  // Three levels make 2 the last valid index, so 3 is the first one past the end.
  EXPECT_FALSE(pt::ReadD3D9TextureLevel(texture.Get(), 3, &texels));
  EXPECT_FALSE(pt::ReadD3D9TextureLevel(nullptr, 0, &texels));
  EXPECT_FALSE(pt::ReadD3D9TextureLevel(texture.Get(), 0, nullptr));

  Ref<IDirect3DVolumeTexture9> volume;
  ASSERT_EQ(m_device->CreateVolumeTexture(2, 2, 3, 1, 0, D3DFMT_A8R8G8B8,
                                          D3DPOOL_SYSTEMMEM, volume.Out(),
                                          nullptr),
            D3D_OK);
  D3DLOCKED_BOX box{};
  ASSERT_EQ(volume->LockBox(0, &box, nullptr, 0), D3D_OK);
  std::vector<BYTE> expected;
  // Here x counts bytes, 8 for a row of two texels. The value equals the byte's offset in tightly
  // packed data, from 0 up to 2 * 16 + 1 * 8 + 7 = 47, so swapped rows or slices, or pitch padding
  // left in the result, would break the comparison. Writing goes through the pitches that LockBox
  // returned, reading back must not show them.
  for (UINT z = 0; z < 3; ++z)
    for (UINT y = 0; y < 2; ++y)
      for (UINT x = 0; x < 8; ++x) {
        const BYTE value = static_cast<BYTE>(z * 16 + y * 8 + x);
        static_cast<BYTE *>(
            box.pBits)[z * box.SlicePitch + y * box.RowPitch + x] = value;
        expected.push_back(value);
      }
  // The read is refused while the box is locked, and the same read succeeds once UnlockBox has
  // run.
  EXPECT_FALSE(pt::ReadD3D9TextureLevel(volume.Get(), 0, &texels))
      << "a locked level";
  ASSERT_EQ(volume->UnlockBox(0), D3D_OK);
  ASSERT_TRUE(pt::ReadD3D9TextureLevel(volume.Get(), 0, &texels, &levels));
  EXPECT_EQ(levels, 1u);
  EXPECT_EQ(texels, expected);
}

TEST_F(D3D9Device, TheDevicesQueriesFailOnRequest) {
  ASSERT_TRUE(CreateDevice());
  // The pointer starts as the real object without a reference of its own, so the null check after
  // the failed call proves that the call cleared it.
  IDirect3D9 *d3d = m_d3d.Get();
  pt::FailNextCall("IDirect3DDevice9::GetDirect3D", D3DERR_INVALIDCALL);
  EXPECT_EQ(m_device->GetDirect3D(&d3d), D3DERR_INVALIDCALL);
  EXPECT_EQ(d3d, nullptr);
  ASSERT_EQ(m_device->GetDirect3D(&d3d), D3D_OK);
  EXPECT_EQ(d3d, m_d3d.Get());
  // GetDirect3D added a reference, and a raw pointer does not give it back by itself.
  d3d->Release();
  D3DDEVICE_CREATION_PARAMETERS parameters{};
  pt::FailNextCall("IDirect3DDevice9::GetCreationParameters", E_FAIL);
  EXPECT_EQ(m_device->GetCreationParameters(&parameters), E_FAIL);
  ASSERT_EQ(m_device->GetCreationParameters(&parameters), D3D_OK);
  EXPECT_EQ(parameters.DeviceType, D3DDEVTYPE_HAL);
}

// The query and the device must agree: a count the query accepts is then used for a real device,
// whose back buffer has to report it. Counts of 3 and 16 are answered with D3DERR_NOTAVAILABLE.
TEST_F(D3D9Device, MultisampleTypesTwoFourAndEightAreAccepted) {
  Ref<IDirect3D9> d3d(Direct3DCreate9(D3D_SDK_VERSION));
  const struct {
    D3DMULTISAMPLE_TYPE type;
    HRESULT expected;
  } cases[] = {{D3DMULTISAMPLE_NONE, D3D_OK},
               {D3DMULTISAMPLE_2_SAMPLES, D3D_OK},
               {D3DMULTISAMPLE_3_SAMPLES, D3DERR_NOTAVAILABLE},
               {D3DMULTISAMPLE_4_SAMPLES, D3D_OK},
               {D3DMULTISAMPLE_8_SAMPLES, D3D_OK},
               {D3DMULTISAMPLE_16_SAMPLES, D3DERR_NOTAVAILABLE}};
  for (const auto &c : cases) {
    // The value 99 is neither expected answer, so the check below shows that quality is written in
    // both cases: 1 level for an accepted type and 0 for a refused one.
    DWORD quality = 99;
    EXPECT_EQ(d3d->CheckDeviceMultiSampleType(
                  0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, TRUE, c.type, &quality),
              c.expected)
        << c.type;
    EXPECT_EQ(quality, c.expected == D3D_OK ? 1u : 0u);
  }
  ASSERT_TRUE(CreateDevice(D3DMULTISAMPLE_4_SAMPLES));
  Ref<IDirect3DSurface9> back;
  m_device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, back.Out());
  D3DSURFACE_DESC desc{};
  back->GetDesc(&desc);
  EXPECT_EQ(desc.MultiSampleType, D3DMULTISAMPLE_4_SAMPLES);
}

TEST_F(D3D9Device, CapsFollowTheTestingApi) {
  Ref<IDirect3D9> d3d(Direct3DCreate9(D3D_SDK_VERSION));
  D3DCAPS9 caps{};
  ASSERT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3D_OK);
  EXPECT_EQ(caps.VertexShaderVersion, D3DVS_VERSION(3, 0));
  EXPECT_EQ(caps.PixelShaderVersion, D3DPS_VERSION(3, 0));
  EXPECT_EQ(caps.NumSimultaneousRTs, 4u);
  // The same d3d object answers with the new numbers afterwards, so its caps are not fixed when it
  // is created.
  pt::SetD3D9ShaderVersions(D3DVS_VERSION(3, 0), D3DPS_VERSION(1, 4));
  pt::SetD3D9SimultaneousTargets(1);
  ASSERT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3D_OK);
  EXPECT_EQ(caps.PixelShaderVersion, D3DPS_VERSION(1, 4));
  EXPECT_EQ(caps.NumSimultaneousRTs, 1u);
  ASSERT_TRUE(CreateDevice());
  // The device must report the same lowered caps as the object that made it.
  ASSERT_EQ(m_device->GetDeviceCaps(&caps), D3D_OK);
  EXPECT_EQ(caps.VertexShaderVersion, D3DVS_VERSION(3, 0));
  EXPECT_EQ(caps.PixelShaderVersion, D3DPS_VERSION(1, 4));
  Ref<IDirect3DSurface9> target;
  ASSERT_EQ(m_device->CreateRenderTarget(64, 64, D3DFMT_A8R8G8B8,
                                         D3DMULTISAMPLE_NONE, 0, FALSE,
                                         target.Out(), nullptr),
            D3D_OK);
  // With one simultaneous target, index 0 is the only valid slot. The surface itself was created
  // without error, so the refusal is about the index.
  EXPECT_EQ(m_device->SetRenderTarget(1, target.Get()), D3DERR_INVALIDCALL);
}

// The handle was valid once, and DestroyWindow makes it stale before the parameters are built.
// Creation must fail and leave the device reference empty.
TEST_F(D3D9Device, ADeadWindowIsRefused) {
  Ref<IDirect3D9> d3d(Direct3DCreate9(D3D_SDK_VERSION));
  HWND window = MakeWindow();
  DestroyWindow(window);
  D3DPRESENT_PARAMETERS p = EngineParameters(window);
  Ref<IDirect3DDevice9> device;
  EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window,
                              D3DCREATE_HARDWARE_VERTEXPROCESSING, &p,
                              device.Out()),
            D3DERR_INVALIDCALL);
  EXPECT_FALSE(device);
}

TEST_F(D3D9Device, FormatsWithoutATwinAreRefused) {
  Ref<IDirect3D9> d3d(Direct3DCreate9(D3D_SDK_VERSION));
  // A format is judged together with its usage and resource type. D24S8 passes as a depth surface
  // but not as a depth texture, where INTZ passes, and L8 can be sampled but not rendered to. L8
  // with automatic levels gets D3DOK_NOAUTOGEN, which is neither D3D_OK nor an error.
  const struct {
    D3DFORMAT format;
    DWORD usage;
    D3DRESOURCETYPE type;
    HRESULT expected;
  } cases[] = {
      {D3DFMT_A8R8G8B8, D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, D3D_OK},
      {D3DFMT_R8G8B8, 0, D3DRTYPE_TEXTURE, D3DERR_NOTAVAILABLE},
      {D3DFMT_A2R10G10B10, 0, D3DRTYPE_TEXTURE, D3DERR_NOTAVAILABLE},
      {D3DFMT_D32, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE,
       D3DERR_NOTAVAILABLE},
      {D3DFMT_D24S8, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3D_OK},
      {D3DFMT_D24S8, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_TEXTURE,
       D3DERR_NOTAVAILABLE},
      {D3DFMT_INTZ, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_TEXTURE, D3D_OK},
      {D3DFMT_L8, 0, D3DRTYPE_TEXTURE, D3D_OK},
      {D3DFMT_L8, D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, D3DERR_NOTAVAILABLE},
      {D3DFMT_A8R8G8B8, D3DUSAGE_AUTOGENMIPMAP, D3DRTYPE_TEXTURE, D3D_OK},
      {D3DFMT_L8, D3DUSAGE_AUTOGENMIPMAP, D3DRTYPE_TEXTURE, D3DOK_NOAUTOGEN},
  };
  // The exact code is compared, because a test with SUCCEEDED could not tell D3DOK_NOAUTOGEN from
  // D3D_OK.
  for (const auto &c : cases)
    EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8,
                                     c.usage, c.type, c.format),
              c.expected)
        << c.format << " usage " << c.usage;
  ASSERT_TRUE(CreateDevice());
  Ref<IDirect3DTexture9> texture;
  // Creation must agree with the query, but with another code: the query says D3DERR_NOTAVAILABLE
  // where CreateTexture says D3DERR_INVALIDCALL.
  EXPECT_EQ(m_device->CreateTexture(4, 4, 1, 0, D3DFMT_R8G8B8, D3DPOOL_DEFAULT,
                                    texture.Out(), nullptr),
            D3DERR_INVALIDCALL);
  for (D3DFORMAT depth : {D3DFMT_D16, D3DFMT_D24S8})
    EXPECT_EQ(m_device->CreateTexture(4, 4, 1, D3DUSAGE_DEPTHSTENCIL, depth,
                                      D3DPOOL_DEFAULT, texture.Out(), nullptr),
              D3DERR_INVALIDCALL);
  EXPECT_EQ(m_device->CreateTexture(256, 256, 1, D3DUSAGE_DEPTHSTENCIL,
                                    D3DFMT_INTZ, D3DPOOL_DEFAULT, texture.Out(),
                                    nullptr),
            D3D_OK);
  // The depth texture has to work as a depth buffer too, so its only level is bound as the
  // device's depth-stencil surface.
  Ref<IDirect3DSurface9> level;
  ASSERT_EQ(texture->GetSurfaceLevel(0, level.Out()), D3D_OK);
  EXPECT_EQ(m_device->SetDepthStencilSurface(level.Get()), D3D_OK);
}

TEST_F(D3D9Device, TheTestingApiRefusesFormatsAndAnswersNoAutoGen) {
  Ref<IDirect3D9> d3d(Direct3DCreate9(D3D_SDK_VERSION));
  // The refusal reaches an object that already exists, and further down it makes CreateTexture
  // fail as well, although INTZ is accepted by default.
  pt::RefuseD3D9Format(D3DFMT_INTZ, D3DUSAGE_DEPTHSTENCIL);
  EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8,
                                   D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_TEXTURE,
                                   D3DFMT_INTZ),
            D3DERR_NOTAVAILABLE);
  pt::AnswerD3D9NoAutoGen(D3DFMT_A8R8G8B8);
  const HRESULT hr = d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8,
                                            D3DUSAGE_AUTOGENMIPMAP,
                                            D3DRTYPE_TEXTURE, D3DFMT_A8R8G8B8);
  EXPECT_EQ(hr, D3DOK_NOAUTOGEN);
  // D3DOK_NOAUTOGEN is a success code, so a caller that only tests for failure would take the
  // format as able to generate its levels.
  EXPECT_TRUE(SUCCEEDED(hr));
  ASSERT_TRUE(CreateDevice());
  Ref<IDirect3DTexture9> texture;
  EXPECT_EQ(m_device->CreateTexture(4, 4, 1, D3DUSAGE_DEPTHSTENCIL, D3DFMT_INTZ,
                                    D3DPOOL_DEFAULT, texture.Out(), nullptr),
            D3DERR_INVALIDCALL);
}

// A format announced with D3DOK_NOAUTOGEN still makes a texture asked for
// generated levels: its one level, which a one-level staging texture fills.
TEST_F(D3D9Device, ATextureWithoutAutomaticLevelsHasOneLevel) {
  pt::AnswerD3D9NoAutoGen(D3DFMT_A8R8G8B8);
  ASSERT_TRUE(CreateDevice());
  // The two formats get the same answer in different ways: A8R8G8B8 through the testing API, L8 by
  // default.
  for (const D3DFORMAT format : {D3DFMT_A8R8G8B8, D3DFMT_L8}) {
    SCOPED_TRACE(format);
    // Bytes per texel, which makes the 8 x 8 data 64 bytes for L8 and 256 for A8R8G8B8.
    const UINT bytes = format == D3DFMT_L8 ? 1 : 4;
    Ref<IDirect3DTexture9> texture =
        Texture(8, 8, format, std::vector<BYTE>(64 * bytes, 0x33), bytes,
                D3DUSAGE_AUTOGENMIPMAP);
    ASSERT_TRUE(texture);
    // A full chain for 8 x 8 would have four levels, so a count of 1 shows that no generated ones
    // were added.
    EXPECT_EQ(texture->GetLevelCount(), 1u);
    std::vector<BYTE> texels;
    UINT levels = 0;
    ASSERT_TRUE(pt::ReadD3D9TextureLevel(texture.Get(), 0, &texels, &levels));
    EXPECT_EQ(levels, 1u);
    EXPECT_EQ(texels, std::vector<BYTE>(64 * bytes, 0x33));
  }
}

// Sides go up to the next power of two, each by itself: 100 becomes 128 and 60 becomes 64. The
// level description reports the rounded size, not the one asked for.
TEST_F(D3D9Device, RoundingMakesSidesPowersOfTwo) {
  pt::SetD3D9RoundToPowersOfTwo(true);
  ASSERT_TRUE(CreateDevice());
  Ref<IDirect3DTexture9> texture;
  ASSERT_EQ(m_device->CreateTexture(100, 60, 0, D3DUSAGE_AUTOGENMIPMAP,
                                    D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                                    texture.Out(), nullptr),
            D3D_OK);
  D3DSURFACE_DESC desc{};
  ASSERT_EQ(texture->GetLevelDesc(0, &desc), D3D_OK);
  EXPECT_EQ(desc.Width, 128u);
  EXPECT_EQ(desc.Height, 64u);
}

TEST_F(D3D9Device, SurfacesComeBackAsTheSameObjectWithOneMoreReference) {
  ASSERT_TRUE(CreateDevice());
  Ref<IDirect3DSurface9> a, b;
  ASSERT_EQ(m_device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, a.Out()),
            D3D_OK);
  // Taken while a holds its reference, so the second GetBackBuffer must add exactly one to it.
  const ULONG count = RefCount(a.Get());
  ASSERT_EQ(m_device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, b.Out()),
            D3D_OK);
  EXPECT_EQ(a.Get(), b.Get());
  EXPECT_EQ(RefCount(a.Get()), count + 1);

  Ref<IDirect3DTexture9> texture;
  // Zero levels asks for the full chain, 8, 4, 2 and 1, hence the count of 4.
  ASSERT_EQ(m_device->CreateTexture(8, 8, 0, 0, D3DFMT_A8R8G8B8,
                                    D3DPOOL_DEFAULT, texture.Out(), nullptr),
            D3D_OK);
  EXPECT_EQ(texture->GetLevelCount(), 4u);
  Ref<IDirect3DSurface9> level, again;
  ASSERT_EQ(texture->GetSurfaceLevel(1, level.Out()), D3D_OK);
  // References to a level's surface are counted on the texture that contains it. The count is
  // therefore taken from the texture, with level already held, and asking for the same level again
  // raises it by one.
  const ULONG before = RefCount(texture.Get());
  ASSERT_EQ(texture->GetSurfaceLevel(1, again.Out()), D3D_OK);
  EXPECT_EQ(level.Get(), again.Get());
  EXPECT_EQ(RefCount(texture.Get()), before + 1);
  D3DSURFACE_DESC desc{};
  level->GetDesc(&desc);
  EXPECT_EQ(desc.Width, 4u);

  Ref<IDirect3DBaseTexture9> base;
  ASSERT_EQ(texture->QueryInterface(IID_IDirect3DBaseTexture9, base.OutVoid()),
            S_OK);
  // Compared as plain addresses, because the two pointers have different interface types.
  EXPECT_EQ(static_cast<void *>(base.Get()),
            static_cast<void *>(texture.Get()));
  // A texture is not itself a surface; its surfaces are reached through GetSurfaceLevel.
  Ref<IDirect3DSurface9> notASurface;
  EXPECT_EQ(
      texture->QueryInterface(IID_IDirect3DSurface9, notASurface.OutVoid()),
      E_NOINTERFACE);
}

// Follows one texture through its three holders: the test's reference, stage 0 of the device and a
// recorded state block. They are dropped one after another, and the texture may die only with the
// last.
TEST_F(D3D9Device, BindingsHoldWhatTheyReference) {
  ASSERT_TRUE(CreateDevice());
  Ref<IDirect3DTexture9> texture;
  ASSERT_EQ(m_device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8,
                                    D3DPOOL_DEFAULT, texture.Out(), nullptr),
            D3D_OK);
  ASSERT_EQ(m_device->SetTexture(0, texture.Get()), D3D_OK);
  ASSERT_EQ(m_device->BeginStateBlock(), D3D_OK);
  // Between BeginStateBlock and EndStateBlock the call is recorded and not applied, so stage 3 of
  // the device stays empty and the block alone holds this reference.
  m_device->SetTexture(3, texture.Get());
  Ref<IDirect3DStateBlock9> block;
  ASSERT_EQ(m_device->EndStateBlock(block.Out()), D3D_OK);
  // The test's reference goes first; from here on only the live count can tell whether the texture
  // exists.
  texture.Reset();
  EXPECT_EQ(pt::LiveD3D9Objects(pt::D9O_TEXTURE), 1u);
  m_device->SetTexture(0, nullptr);
  EXPECT_EQ(pt::LiveD3D9Objects(pt::D9O_TEXTURE), 1u) << "held by the block";
  block.Reset();
  EXPECT_EQ(pt::LiveD3D9Objects(pt::D9O_TEXTURE), 0u);
}

// A resource keeps its device alive. The program's last Release therefore returns 1 for the
// texture's hold instead of 0, and the device goes away when the texture does.
TEST_F(D3D9Device, ReleasingTheDeviceWithALiveTextureReturnsTheCount) {
  ASSERT_TRUE(CreateDevice());
  Ref<IDirect3DTexture9> texture;
  ASSERT_EQ(m_device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8,
                                    D3DPOOL_DEFAULT, texture.Out(), nullptr),
            D3D_OK);
  // Detach hands over the pointer without releasing it, so the test can call Release itself and
  // see the count it returns.
  IDirect3DDevice9 *device = m_device.Detach();
  EXPECT_EQ(device->Release(), 1u);
  EXPECT_EQ(pt::LiveD3D9Objects(pt::D9O_DEVICE), 1u);
  texture.Reset();
  EXPECT_EQ(pt::LiveD3D9Objects(pt::D9O_DEVICE), 0u);
}

TEST_F(D3D9Device, ShadersComeOnlyFromBlobsOfTheirStage) {
  ASSERT_TRUE(CreateDevice());
  const std::vector<DWORD> vs = CompileShader9(kTexturedVertexShader, "vs_3_0");
  const std::vector<DWORD> ps = CompileShader9(kTexturedPixelShader, "ps_3_0");
  Ref<IDirect3DVertexShader9> vertex;
  Ref<IDirect3DPixelShader9> pixel;
  // Each blob is valid, only handed to the wrong stage, so the refusal must come from the kind of
  // shader.
  EXPECT_EQ(m_device->CreateVertexShader(ps.data(), vertex.Out()),
            D3DERR_INVALIDCALL);
  EXPECT_EQ(m_device->CreatePixelShader(vs.data(), pixel.Out()),
            D3DERR_INVALIDCALL);
  // The first word is no shader version token, so the data is refused from its start.
  std::vector<DWORD> garbage(64, 0x12345678u);
  EXPECT_EQ(m_device->CreateVertexShader(garbage.data(), vertex.Out()),
            D3DERR_INVALIDCALL);
  // A blob's version token with a broken body.
  garbage[0] = vs[0];
  // The second word holds the byte length of the whole buffer, 64 * 4 = 256, while the other 62
  // words stay filler.
  garbage[1] = static_cast<DWORD>(garbage.size() * 4);
  EXPECT_EQ(m_device->CreateVertexShader(garbage.data(), vertex.Out()),
            D3DERR_INVALIDCALL);
  EXPECT_EQ(m_device->CreateVertexShader(nullptr, vertex.Out()),
            D3DERR_INVALIDCALL);
  // None of the refused calls may have left a shader in the reference.
  EXPECT_FALSE(vertex);
  ASSERT_EQ(m_device->CreateVertexShader(vs.data(), vertex.Out()), D3D_OK);
  UINT size = 0;
  // A null destination asks for the size alone. It is given in bytes, and a DWORD has four.
  ASSERT_EQ(vertex->GetFunction(nullptr, &size), D3D_OK);
  EXPECT_EQ(size, vs.size() * 4);
  // A device of shader model 2 refuses 3.0 shaders.
  vertex.Reset();
  // The versions are lowered between two devices, so the refusal below comes from a device made
  // under shader model 2. The blob is the ps_3_0 one compiled above.
  ReleaseDevice();
  pt::SetD3D9ShaderVersions(D3DVS_VERSION(2, 0), D3DPS_VERSION(2, 0));
  ASSERT_TRUE(CreateDevice());
  EXPECT_EQ(m_device->CreatePixelShader(ps.data(), pixel.Out()),
            D3DERR_INVALIDCALL);
}

// Each table entry pairs a call's name with a lambda that makes it. The loop runs every lambda
// twice, first with a failure armed and then without, and checks the result, the output pointer
// and the live objects, so a new checked call needs only another entry.
TEST_F(D3D9Device, EveryCheckedCallCanBeMadeToFail) {
  ASSERT_TRUE(CreateDevice());
  struct Case {
    const char *kind;
    // The lambdas share one output type so that a single loop can test and release any result. The
    // casts rely on each of these interfaces deriving from IUnknown.
    std::function<HRESULT(IUnknown **)> call;
  };
  // Borrowed from m_device, which must stay in place while the lambdas run. They capture this
  // pointer, the elements and both blobs by reference, so all of these have to outlive the loop.
  IDirect3DDevice9 *d = m_device.Get();
  const D3DVERTEXELEMENT9 elements[] = {
      {0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0}, D3DDECL_END()};
  const std::vector<DWORD> vs = CompileShader9(kTexturedVertexShader, "vs_3_0");
  const std::vector<DWORD> ps = CompileShader9(kTexturedPixelShader, "ps_3_0");
  const Case cases[] = {
      {"IDirect3DDevice9::CreateTexture",
       [&](IUnknown **out) {
         return d->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                                 reinterpret_cast<IDirect3DTexture9 **>(out),
                                 nullptr);
       }},
      {"IDirect3DDevice9::CreateVolumeTexture",
       [&](IUnknown **out) {
         return d->CreateVolumeTexture(
             4, 4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
             reinterpret_cast<IDirect3DVolumeTexture9 **>(out), nullptr);
       }},
      {"IDirect3DDevice9::CreateVertexBuffer",
       [&](IUnknown **out) {
         return d->CreateVertexBuffer(
             64, 0, 0, D3DPOOL_DEFAULT,
             reinterpret_cast<IDirect3DVertexBuffer9 **>(out), nullptr);
       }},
      {"IDirect3DDevice9::CreateIndexBuffer",
       [&](IUnknown **out) {
         return d->CreateIndexBuffer(
             64, 0, D3DFMT_INDEX16, D3DPOOL_DEFAULT,
             reinterpret_cast<IDirect3DIndexBuffer9 **>(out), nullptr);
       }},
      {"IDirect3DDevice9::CreateRenderTarget",
       [&](IUnknown **out) {
         return d->CreateRenderTarget(
             4, 4, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE,
             reinterpret_cast<IDirect3DSurface9 **>(out), nullptr);
       }},
      {"IDirect3DDevice9::CreateDepthStencilSurface",
       [&](IUnknown **out) {
         return d->CreateDepthStencilSurface(
             4, 4, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0, TRUE,
             reinterpret_cast<IDirect3DSurface9 **>(out), nullptr);
       }},
      {"IDirect3DDevice9::CreateOffscreenPlainSurface",
       [&](IUnknown **out) {
         return d->CreateOffscreenPlainSurface(
             4, 4, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM,
             reinterpret_cast<IDirect3DSurface9 **>(out), nullptr);
       }},
      {"IDirect3DDevice9::CreateVertexDeclaration",
       [&](IUnknown **out) {
         return d->CreateVertexDeclaration(
             elements, reinterpret_cast<IDirect3DVertexDeclaration9 **>(out));
       }},
      {"IDirect3DDevice9::CreateVertexShader",
       [&](IUnknown **out) {
         return d->CreateVertexShader(
             vs.data(), reinterpret_cast<IDirect3DVertexShader9 **>(out));
       }},
      {"IDirect3DDevice9::CreatePixelShader",
       [&](IUnknown **out) {
         return d->CreatePixelShader(
             ps.data(), reinterpret_cast<IDirect3DPixelShader9 **>(out));
       }},
      {"IDirect3DDevice9::GetBackBuffer",
       [&](IUnknown **out) {
         return d->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO,
                                 reinterpret_cast<IDirect3DSurface9 **>(out));
       }},
      {"IDirect3DDevice9::EndStateBlock",
       [&](IUnknown **out) {
         // EndStateBlock needs a recording to end, so one is started ahead of it in both rounds.
         d->BeginStateBlock();
         return d->EndStateBlock(
             reinterpret_cast<IDirect3DStateBlock9 **>(out));
       }},
      {"IDirect3D9::CreateDevice",
       [&](IUnknown **out) {
         // Built afresh for each round, because device creation writes the sizes it chose back
         // into the parameters. The new device uses the fixture's window while the first one is
         // still alive.
         D3DPRESENT_PARAMETERS p = EngineParameters(m_window);
         return m_d3d->CreateDevice(0, D3DDEVTYPE_HAL, m_window, 0, &p,
                                    reinterpret_cast<IDirect3DDevice9 **>(out));
       }},
  };
  // The baseline already includes the fixture's object and device, so the checks compare with it
  // rather than with zero.
  const unsigned live = pt::LiveD3D9Objects();
  for (const Case &c : cases) {
    // A value that is not null shows that a failing call clears the output; had it started as
    // null, an untouched pointer would pass too.
    IUnknown *out = reinterpret_cast<IUnknown *>(0x1);
    pt::FailNextCall(c.kind, D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(c.call(&out), D3DERR_OUTOFVIDEOMEMORY) << c.kind;
    EXPECT_EQ(out, nullptr) << c.kind;
    // A call that fails must not leave a half-made object behind.
    EXPECT_EQ(pt::LiveD3D9Objects(), live) << c.kind;
    // The failure was used up by the first round, so the same call must now work. The asserts stop
    // the test before Release could be called on a null pointer.
    ASSERT_EQ(c.call(&out), D3D_OK) << c.kind;
    ASSERT_NE(out, nullptr);
    out->Release();
    // Dropping the one returned reference must bring the count back, so neither the object nor
    // anything made along with it stays alive into the next case.
    EXPECT_EQ(pt::LiveD3D9Objects(), live) << c.kind;
  }
}

} // namespace
} // namespace d3d9test
