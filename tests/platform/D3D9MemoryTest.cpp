// D3D9MemoryTest.cpp: locks, copies, fills, resolves, clears and state
// blocks of the Direct3D 9 device on the recording executor.
#include "tests/platform/D3D9TestSupport.h"

#include "platform/src/d3d9/Device9.h"

#include <cstring>

namespace d3d9test {
namespace {

namespace pt = platform::testing;

// Checks how the Direct3D 9 device moves and fills memory: lock pitches and offsets, texture
// uploads with generated levels, colour fills, multisample resolves, clears, the viewport reset
// and state blocks. The tests mostly write through one interface call and read the result back
// through another, with ReadBack for surfaces and LockRect for system-memory textures. Where the
// interface does not reach the data, as with generated mip levels, a test casts to the
// implementation classes and copies through the executor's context. SetUp creates a device without
// multisampling; the resolve test replaces it with its own.
class D3D9Memory : public D3D9Test {
protected:
  void SetUp() override {
    D3D9Test::SetUp();
    ASSERT_TRUE(CreateDevice());
  }
};

TEST_F(D3D9Memory, SystemMemoryLocksHavePaddedPitchesAndDefaultTexturesNone) {
  Ref<IDirect3DTexture9> system, video;
  ASSERT_EQ(m_device->CreateTexture(100, 10, 1, 0, D3DFMT_A8R8G8B8,
                                    D3DPOOL_SYSTEMMEM, system.Out(), nullptr),
            D3D_OK);
  D3DLOCKED_RECT locked{};
  ASSERT_EQ(system->LockRect(0, &locked, nullptr, 0), D3D_OK);
  // A row of 100 texels takes 400 bytes, and the pitch is rounded up to a multiple of 256, so 512
  // is the smallest value that passes. Callers that assumed width times 4 would read skewed rows.
  EXPECT_GT(locked.Pitch, 400);
  EXPECT_EQ(locked.Pitch % 256, 0);
  EXPECT_NE(locked.pBits, nullptr);
  // A level takes one lock at a time, and an unlock without a lock is refused in the same way.
  EXPECT_EQ(system->LockRect(0, &locked, nullptr, 0), D3DERR_INVALIDCALL)
      << "locked twice";
  EXPECT_EQ(system->UnlockRect(0), D3D_OK);
  EXPECT_EQ(system->UnlockRect(0), D3DERR_INVALIDCALL);
  const RECT rect{8, 2, 16, 4};
  D3DLOCKED_RECT part{};
  ASSERT_EQ(system->LockRect(0, &part, &rect, 0), D3D_OK);
  system->UnlockRect(0);
  ASSERT_EQ(system->LockRect(0, &locked, nullptr, 0), D3D_OK);
  // The partial lock points at the rectangle's top left texel: two rows down and eight texels of 4
  // bytes in, which is 1056 bytes at a pitch of 512. The two pointers come from separate locks, so
  // the level must keep its memory in place between them.
  EXPECT_EQ(static_cast<BYTE *>(part.pBits) - static_cast<BYTE *>(locked.pBits),
            2 * locked.Pitch + 8 * 4);
  system->UnlockRect(0);

  ASSERT_EQ(m_device->CreateTexture(100, 10, 1, 0, D3DFMT_A8R8G8B8,
                                    D3DPOOL_DEFAULT, video.Out(), nullptr),
            D3D_OK);
  EXPECT_EQ(video->LockRect(0, &locked, nullptr, 0), D3DERR_INVALIDCALL);
  // The structure still held the pointer of the earlier successful lock, so this shows that a
  // refused lock clears it.
  EXPECT_EQ(locked.pBits, nullptr);
}

TEST_F(D3D9Memory, UpdateTextureCopiesLevelZeroAndGeneratesTheOthers) {
  // 4 x 4 texels whose 2 x 2 blocks average to known values.
  std::vector<BYTE> texels(4 * 4 * 4);
  for (UINT y = 0; y < 4; ++y)
    for (UINT x = 0; x < 4; ++x) {
      BYTE *t = texels.data() + (y * 4 + x) * 4;
      // Blue differs from texel to texel and reaches 150 at most, so it fits a byte and a
      // misplaced row or column changes the averages.
      t[0] = static_cast<BYTE>(x * 40 + y * 10); // blue
      // Green is a checkerboard of 100 and 200. A 2 x 2 block holds two of each, so each texel of
      // level 1 must come out near 150.
      t[1] = static_cast<BYTE>((x + y) % 2 ? 200 : 100);
      t[2] = 0;
      t[3] = 255;
    }
  Ref<IDirect3DTexture9> texture =
      Texture(4, 4, D3DFMT_A8R8G8B8, texels, 4, D3DUSAGE_AUTOGENMIPMAP);
  ASSERT_TRUE(texture);
  // A texture that generates its own levels reports one level to the application, however many it
  // keeps inside.
  EXPECT_EQ(texture->GetLevelCount(), 1u);
  // The generated levels are not reachable through the interface: copy
  // them through the executor into a system-memory chain.
  Ref<IDirect3DTexture9> chain;
  // A level count of 0 asks for the full chain, which for 4 x 4 is three levels of 4, 2 and 1
  // texels. The copy loop below relies on that number.
  ASSERT_EQ(m_device->CreateTexture(4, 4, 0, 0, D3DFMT_A8R8G8B8,
                                    D3DPOOL_SYSTEMMEM, chain.Out(), nullptr),
            D3D_OK);
  // The casts hold because the device and both textures come from this implementation and not from
  // a system library.
  auto *device = static_cast<platform::d3d9::CDevice9 *>(m_device.Get());
  auto *from = static_cast<platform::d3d9::CTexture9 *>(texture.Get());
  auto *to = static_cast<platform::d3d9::CTexture9 *>(chain.Get());
  // A texture with a single array slice numbers its subresources by level, so the same index names
  // the level on both sides.
  for (UINT level = 0; level < 3; ++level)
    device->Context().CopySubresourceRegion(to->Image().Resource(), level, 0, 0,
                                            0, from->Image().Resource(), level,
                                            nullptr);
  D3DLOCKED_RECT locked{};
  ASSERT_EQ(chain->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
  // Rows are compared one at a time, because the locked pitch may be larger than the 16 bytes of a
  // row while the source vector is packed tightly.
  for (UINT y = 0; y < 4; ++y)
    EXPECT_EQ(std::memcmp(static_cast<BYTE *>(locked.pBits) + y * locked.Pitch,
                          texels.data() + y * 16, 16),
              0);
  chain->UnlockRect(0);
  ASSERT_EQ(chain->LockRect(1, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
  for (UINT y = 0; y < 2; ++y)
    for (UINT x = 0; x < 2; ++x) {
      const BYTE *t =
          static_cast<BYTE *>(locked.pBits) + y * locked.Pitch + x * 4;
      // Averages the four source texels under this one. Block (0,0) has the blues 0, 40, 10 and
      // 50, so the expected value is 25; block (1,0) has 80, 120, 90 and 130, which gives 105. The
      // tolerance of 1 leaves room for rounding.
      double blue = 0;
      for (UINT dy = 0; dy < 2; ++dy)
        for (UINT dx = 0; dx < 2; ++dx)
          blue += texels[((2 * y + dy) * 4 + 2 * x + dx) * 4];
      EXPECT_NEAR(t[0], blue / 4, 1.0) << x << "," << y;
      EXPECT_NEAR(t[1], 150, 1.0);
      EXPECT_EQ(t[3], 255);
    }
  chain->UnlockRect(1);
}

TEST_F(D3D9Memory, ColorFillReadsBackAsBlueGreenRedAlphaBytes) {
  Ref<IDirect3DSurface9> target;
  ASSERT_EQ(m_device->CreateRenderTarget(8, 4, D3DFMT_A8R8G8B8,
                                         D3DMULTISAMPLE_NONE, 0, FALSE,
                                         target.Out(), nullptr),
            D3D_OK);
  // The colour is written as alpha, red, green, blue from the high byte down, so in little-endian
  // memory the bytes run 99, 66, 33, FF.
  ASSERT_EQ(m_device->ColorFill(target.Get(), nullptr, 0xFF336699), D3D_OK);
  const std::vector<BYTE> bytes = ReadBack(target.Get(), 4);
  ASSERT_EQ(bytes.size(), 8u * 4 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 4) {
    EXPECT_EQ(bytes[i], 0x99);
    EXPECT_EQ(bytes[i + 1], 0x66);
    EXPECT_EQ(bytes[i + 2], 0x33);
    EXPECT_EQ(bytes[i + 3], 0xFF);
  }
  // Right and bottom are exclusive: the rectangle covers columns 2 and 3 of rows 1 and 2, four
  // pixels in all. Everything else must keep the first fill.
  const RECT rect{2, 1, 4, 3};
  // The alpha of 0x80 tells a fill that wrote all four bytes from one that only blackened the
  // colour.
  ASSERT_EQ(m_device->ColorFill(target.Get(), &rect, 0x80000000), D3D_OK);
  const std::vector<BYTE> after = ReadBack(target.Get(), 4);
  for (UINT y = 0; y < 4; ++y)
    for (UINT x = 0; x < 8; ++x) {
      const bool inside = x >= 2 && x < 4 && y >= 1 && y < 3;
      EXPECT_EQ(after[(y * 8 + x) * 4], inside ? 0 : 0x99) << x << "," << y;
      EXPECT_EQ(after[(y * 8 + x) * 4 + 3], inside ? 0x80 : 0xFF);
    }
}

TEST_F(D3D9Memory, AFourSampleBackBufferIsResolvedByStretchRect) {
  // The sample count is fixed when the device is created, so the fixture's plain device makes way
  // for a multisampled one.
  ReleaseDevice();
  ASSERT_TRUE(CreateDevice(D3DMULTISAMPLE_4_SAMPLES));
  Ref<IDirect3DSurface9> back, target;
  ASSERT_EQ(m_device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, back.Out()),
            D3D_OK);
  ASSERT_EQ(m_device->ColorFill(back.Get(), nullptr, 0xFF204080), D3D_OK);
  ASSERT_EQ(m_device->CreateRenderTarget(640, 480, D3DFMT_X8R8G8B8,
                                         D3DMULTISAMPLE_NONE, 0, FALSE,
                                         target.Out(), nullptr),
            D3D_OK);
  // The formats and sizes fit, so the sample count is what this refusal is about. The way out is
  // the resolve through StretchRect below.
  EXPECT_EQ(m_device->GetRenderTargetData(back.Get(), target.Get()),
            D3DERR_INVALIDCALL)
      << "a multisampled surface is not read directly";
  ASSERT_EQ(m_device->StretchRect(back.Get(), nullptr, target.Get(), nullptr,
                                  D3DTEXF_NONE),
            D3D_OK);
  const std::vector<BYTE> bytes = ReadBack(target.Get(), 4);
  ASSERT_FALSE(bytes.empty());
  EXPECT_EQ(bytes[0], 0x80);
  EXPECT_EQ(bytes[1], 0x40);
  EXPECT_EQ(bytes[2], 0x20);
}

TEST_F(D3D9Memory, ClearingDepthNeedsADepthSurface) {
  EXPECT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER,
                            0xFF000000, 1.0f, 0),
            D3D_OK);
  // Without a depth surface, a clear that names depth or stencil fails, while a clear of the
  // colour alone still works.
  ASSERT_EQ(m_device->SetDepthStencilSurface(nullptr), D3D_OK);
  EXPECT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0),
            D3DERR_INVALIDCALL);
  EXPECT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_STENCIL, 0, 1.0f, 0),
            D3DERR_INVALIDCALL);
  EXPECT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0),
            D3D_OK);
  Ref<IDirect3DSurface9> back;
  m_device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, back.Out());
  const std::vector<BYTE> bytes = ReadBack(back.Get(), 4);
  ASSERT_FALSE(bytes.empty());
  // Index 1 is green and index 2 is red in the B, G, R, A order of the bytes, so this confirms
  // that the colour clear took effect after the refused ones.
  EXPECT_EQ(bytes[1], 0xFF);
  EXPECT_EQ(bytes[2], 0x00);
}

TEST_F(D3D9Memory, SettingTargetZeroResetsTheViewport) {
  // Each field differs from what the reset must give, the depth range included, so no value can be
  // right by having been left alone.
  const D3DVIEWPORT9 small{10, 20, 30, 40, 0.25f, 0.5f};
  ASSERT_EQ(m_device->SetViewport(&small), D3D_OK);
  Ref<IDirect3DSurface9> target;
  ASSERT_EQ(m_device->CreateRenderTarget(256, 128, D3DFMT_A8R8G8B8,
                                         D3DMULTISAMPLE_NONE, 0, FALSE,
                                         target.Out(), nullptr),
            D3D_OK);
  // Binding target 0 sets the viewport to the whole new surface with depth 0 to 1. Code that wants
  // another viewport must set it after the target, not before.
  ASSERT_EQ(m_device->SetRenderTarget(0, target.Get()), D3D_OK);
  D3DVIEWPORT9 v{};
  m_device->GetViewport(&v);
  EXPECT_EQ(v.X, 0u);
  EXPECT_EQ(v.Y, 0u);
  EXPECT_EQ(v.Width, 256u);
  EXPECT_EQ(v.Height, 128u);
  EXPECT_EQ(v.MinZ, 0.0f);
  EXPECT_EQ(v.MaxZ, 1.0f);
  // Target 0 cannot be unbound, only replaced.
  EXPECT_EQ(m_device->SetRenderTarget(0, nullptr), D3DERR_INVALIDCALL);
}

TEST_F(D3D9Memory, StateBlocksRecordWithoutChangingTheLiveState) {
  Ref<IDirect3DTexture9> texture;
  ASSERT_EQ(m_device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8,
                                    D3DPOOL_DEFAULT, texture.Out(), nullptr),
            D3D_OK);
  // From here to EndStateBlock the Set calls go into the recording, and the Get calls still answer
  // from the live state.
  ASSERT_EQ(m_device->BeginStateBlock(), D3D_OK);
  EXPECT_EQ(m_device->BeginStateBlock(), D3DERR_INVALIDCALL) << "nested";
  m_device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  m_device->SetRenderState(D3DRS_ZFUNC, D3DCMP_GREATER);
  // Setting the same state twice in one recording keeps the last value, which Apply shows further
  // down.
  m_device->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
  m_device->SetSamplerState(D3DVERTEXTEXTURESAMPLER2, D3DSAMP_MAGFILTER,
                            D3DTEXF_LINEAR);
  m_device->SetTexture(5, texture.Get());
  // Eight floats fill two registers, 10 and 11.
  const float values[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  m_device->SetVertexShaderConstantF(10, values, 2);
  DWORD value = 0;
  // The live values read back here are still the defaults: counter-clockwise culling, point
  // filtering, no texture and zeroed constants.
  m_device->GetRenderState(D3DRS_CULLMODE, &value);
  EXPECT_EQ(value, DWORD(D3DCULL_CCW));
  m_device->GetSamplerState(D3DVERTEXTEXTURESAMPLER2, D3DSAMP_MAGFILTER,
                            &value);
  EXPECT_EQ(value, DWORD(D3DTEXF_POINT));
  Ref<IDirect3DBaseTexture9> bound;
  m_device->GetTexture(5, bound.Out());
  EXPECT_FALSE(bound);
  float registers[8] = {};
  m_device->GetVertexShaderConstantF(10, registers, 2);
  EXPECT_EQ(registers[0], 0.0f);
  Ref<IDirect3DStateBlock9> block;
  ASSERT_EQ(m_device->EndStateBlock(block.Out()), D3D_OK);
  Ref<IDirect3DStateBlock9> none;
  EXPECT_EQ(m_device->EndStateBlock(none.Out()), D3DERR_INVALIDCALL)
      << "no recording";

  // Changes the live state after the recording. Culling was recorded and must be overwritten by
  // Apply, whereas the depth test was not and must keep this value.
  m_device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
  m_device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
  ASSERT_EQ(block->Apply(), D3D_OK);
  m_device->GetRenderState(D3DRS_CULLMODE, &value);
  EXPECT_EQ(value, DWORD(D3DCULL_NONE));
  m_device->GetRenderState(D3DRS_ZFUNC, &value);
  EXPECT_EQ(value, DWORD(D3DCMP_ALWAYS));
  m_device->GetRenderState(D3DRS_ZENABLE, &value);
  EXPECT_EQ(value, DWORD(D3DZB_FALSE)) << "not recorded, not applied";
  m_device->GetSamplerState(D3DVERTEXTEXTURESAMPLER2, D3DSAMP_MAGFILTER,
                            &value);
  EXPECT_EQ(value, DWORD(D3DTEXF_LINEAR));
  // Pixel sampler 0 keeps its default, so the recorded vertex sampler was not mixed up with one of
  // the pixel samplers.
  m_device->GetSamplerState(0, D3DSAMP_MAGFILTER, &value);
  EXPECT_EQ(value, DWORD(D3DTEXF_POINT));
  m_device->GetTexture(5, bound.Out());
  EXPECT_EQ(static_cast<void *>(bound.Get()),
            static_cast<void *>(texture.Get()));
  m_device->GetVertexShaderConstantF(10, registers, 2);
  EXPECT_EQ(std::memcmp(registers, values, sizeof values), 0);
  // Apply bound the texture to the live device, so it is taken off again before the test's own
  // references go.
  m_device->SetTexture(5, nullptr);
}

TEST_F(D3D9Memory, VolumeTexturesLockBoxesThroughSystemMemory) {
  Ref<IDirect3DVolumeTexture9> system, video;
  ASSERT_EQ(m_device->CreateVolumeTexture(8, 8, 4, 1, 0, D3DFMT_A8R8G8B8,
                                          D3DPOOL_SYSTEMMEM, system.Out(),
                                          nullptr),
            D3D_OK);
  D3DLOCKED_BOX box{};
  ASSERT_EQ(system->LockBox(0, &box, nullptr, 0), D3D_OK);
  // A row of 8 texels takes at least 32 bytes, and a slice at least 8 rows of whatever pitch was
  // chosen. Padding may make both larger, so these are lower bounds.
  EXPECT_GE(box.RowPitch, 32);
  EXPECT_GE(box.SlicePitch, 8 * box.RowPitch);
  system->UnlockBox(0);
  ASSERT_EQ(m_device->CreateVolumeTexture(8, 8, 4, 0, D3DUSAGE_AUTOGENMIPMAP,
                                          D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                                          video.Out(), nullptr),
            D3D_OK);
  // The source has a single level and the destination generates its own, so the upload needs to
  // supply level 0 only.
  EXPECT_EQ(m_device->UpdateTexture(system.Get(), video.Get()), D3D_OK);
  D3DVOLUME_DESC desc{};
  ASSERT_EQ(video->GetLevelDesc(0, &desc), D3D_OK);
  EXPECT_EQ(desc.Depth, 4u);
}

} // namespace
} // namespace d3d9test
