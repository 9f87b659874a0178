// D3D11DeviceTest.cpp: device and swap-chain creation, reference counts and
// identity, feature queries, and the scripted failures of the testing API.
#include "tests/platform/D3D11TestSupport.h"

#include <chrono>

using namespace d3dtest;
using platform::testing::LiveD3D11Objects;

namespace {

// Fixture for the device tests. It adds nothing to D3D11Test, whose window, device, context, swap
// chain and helpers the tests use. A typical test first scripts the testing API, then calls
// CreateDevice and checks results, out pointers and reference counts. Views, textures and state
// objects have to be released before a test expects the count of live objects to be 0, because a
// child object keeps its device alive.
class D3D11Device : public D3D11Test {};

// Creates the device with 4 samples and follows that number and the 640 x 480 size from the swap
// chain's description to the texture behind buffer 0.
TEST_F(D3D11Device, EngineCreationOnAHeadlessWindow) {
  ASSERT_TRUE(CreateDevice(4));
  EXPECT_EQ(m_level, D3D_FEATURE_LEVEL_11_0);
  EXPECT_EQ(m_device->GetFeatureLevel(), D3D_FEATURE_LEVEL_11_0);

  DXGI_SWAP_CHAIN_DESC desc{};
  ASSERT_EQ(m_swapChain->GetDesc(&desc), S_OK);
  EXPECT_EQ(desc.BufferDesc.Width, 640u);
  EXPECT_EQ(desc.BufferDesc.Height, 480u);
  EXPECT_EQ(desc.OutputWindow, m_window);

  Ref<ID3D11Texture2D> back;
  ASSERT_EQ(m_swapChain->GetBuffer(0, IID_ID3D11Texture2D, back.OutVoid()),
            S_OK);
  D3D11_TEXTURE2D_DESC texture{};
  back->GetDesc(&texture);
  EXPECT_EQ(texture.Format, 28);
  EXPECT_EQ(texture.SampleDesc.Count, 4u);
  EXPECT_EQ(texture.Width, 640u);
  EXPECT_EQ(texture.BindFlags, UINT(D3D11_BIND_RENDER_TARGET));

  D3D11_FEATURE_DATA_DOUBLES doubles{};
  // The size passed has to match the feature's structure exactly. The doubles structure is one
  // 4-byte BOOL, so 4 is accepted and 8 refused; the threading structure holds two BOOLs, so 4 is
  // refused there.
  EXPECT_EQ(m_device->CheckFeatureSupport(D3D11_FEATURE_DOUBLES, &doubles, 4),
            S_OK);
  EXPECT_EQ(doubles.DoublePrecisionFloatShaderOps, TRUE);
  EXPECT_EQ(m_device->CheckFeatureSupport(D3D11_FEATURE_DOUBLES, &doubles, 8),
            E_INVALIDARG);
  EXPECT_EQ(m_device->CheckFeatureSupport(D3D11_FEATURE_THREADING, &doubles, 4),
            E_INVALIDARG);
}

// The level set through the testing API is what the next created device reports, so each pass sets
// it before CreateDevice. The last part shows that doubles can also be switched off on a device
// whose level would allow them.
TEST_F(D3D11Device, ConfiguredFeatureLevelsAndDoubles) {
  for (D3D_FEATURE_LEVEL level :
       {static_cast<D3D_FEATURE_LEVEL>(0xC000), D3D_FEATURE_LEVEL_10_1}) {
    // The expected doubles answer follows from comparing the level's number with 11_0, which is
    // 0xB000: 0xC000 lies above it and gives TRUE, while 10_1 (0xA100) lies below and gives FALSE.
    platform::testing::SetD3D11FeatureLevel(level);
    ASSERT_TRUE(CreateDevice());
    EXPECT_EQ(m_level, level);
    D3D11_FEATURE_DATA_DOUBLES doubles{};
    ASSERT_EQ(m_device->CheckFeatureSupport(D3D11_FEATURE_DOUBLES, &doubles,
                                            sizeof doubles),
              S_OK);
    // Doubles need level 11_0.
    EXPECT_EQ(doubles.DoublePrecisionFloatShaderOps,
              level >= D3D_FEATURE_LEVEL_11_0 ? TRUE : FALSE);
    // The device goes before the next pass, so that each level is seen on a device of its own.
    ReleaseDevice();
  }
  platform::testing::SetD3D11FeatureLevel(D3D_FEATURE_LEVEL_11_0);
  platform::testing::SetD3D11DoublesSupported(false);
  ASSERT_TRUE(CreateDevice());
  // Starts as TRUE so that the FALSE below can only come from the call writing it.
  D3D11_FEATURE_DATA_DOUBLES doubles{TRUE};
  m_device->CheckFeatureSupport(D3D11_FEATURE_DOUBLES, &doubles, 4);
  EXPECT_EQ(doubles.DoublePrecisionFloatShaderOps, FALSE);
}

// Each case spoils one thing in an otherwise good request, so the expected error can be put down
// to that one change. Faults in the swap-chain description answer DXGI_ERROR_INVALID_CALL; a wrong
// SDK version answers E_INVALIDARG.
TEST_F(D3D11Device, CreationChecksItsArguments) {
  struct SCase {
    const char *what;
    DXGI_SWAP_CHAIN_DESC desc;
    UINT sdk;
    HRESULT expected;
  };
  const DXGI_SWAP_CHAIN_DESC good = EngineChainDesc(m_window);
  // Copies the good description before changing it, so that no case inherits the change of
  // another.
  auto with = [&](auto change) {
    DXGI_SWAP_CHAIN_DESC d = good;
    change(d);
    return d;
  };
  const SCase cases[] = {
      {"sample count 0", with([](auto &d) { d.SampleDesc.Count = 0; }), 7,
       DXGI_ERROR_INVALID_CALL},
      {"unsupported count 3", with([](auto &d) { d.SampleDesc.Count = 3; }), 7,
       DXGI_ERROR_INVALID_CALL},
      {"quality beyond the levels", with([](auto &d) {
         // Quality counts from 0 and has to stay below the number of levels for the sample count,
         // so with a single level only quality 0 would pass.
         d.SampleDesc = {4, 1};
       }),
       7, DXGI_ERROR_INVALID_CALL},
      {"no buffers", with([](auto &d) { d.BufferCount = 0; }), 7,
       DXGI_ERROR_INVALID_CALL},
      {"not a display format",
       with([](auto &d) { d.BufferDesc.Format = DXGI_FORMAT_R32_FLOAT; }), 7,
       DXGI_ERROR_INVALID_CALL},
      {"no window", with([](auto &d) { d.OutputWindow = nullptr; }), 7,
       DXGI_ERROR_INVALID_CALL},
      {"SDK version 6", good, 6, E_INVALIDARG},
  };
  for (const SCase &c : cases) {
    // The address 1 is never used as an object. It is only a value other than null, so that the
    // checks below prove that the failing call cleared the out pointers and did not merely leave
    // them alone.
    IDXGISwapChain *chain = reinterpret_cast<IDXGISwapChain *>(1);
    ID3D11Device *device = reinterpret_cast<ID3D11Device *>(1);
    ID3D11DeviceContext *context = reinterpret_cast<ID3D11DeviceContext *>(1);
    D3D_FEATURE_LEVEL level = D3D_FEATURE_LEVEL_9_1;
    EXPECT_EQ(D3D11CreateDeviceAndSwapChain(
                  nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0,
                  c.sdk, &c.desc, &chain, &device, &level, &context),
              c.expected)
        << c.what;
    EXPECT_EQ(chain, nullptr) << c.what;
    EXPECT_EQ(device, nullptr) << c.what;
    EXPECT_EQ(context, nullptr) << c.what;
    // A creation that fails halfway must also release what it had already built.
    EXPECT_EQ(LiveD3D11Objects(), 0u) << c.what;
  }
}

// Covers the full-screen description and the out pointers that a caller may leave null. The live
// objects must follow the references handed out: dropping the only one, whichever interface it is
// on, frees the rest.
TEST_F(D3D11Device, FullScreenWithTwoBuffersAndOptionalOutputs) {
  const DXGI_SWAP_CHAIN_DESC full = EngineChainDesc(m_window, 1, true);
  ASSERT_EQ(CreateEngineDevice(full, m_swapChain.Out(), m_device.Out(), nullptr,
                               m_context.Out()),
            S_OK);
  DXGI_SWAP_CHAIN_DESC desc{};
  m_swapChain->GetDesc(&desc);
  EXPECT_EQ(desc.BufferCount, 2u);
  EXPECT_EQ(desc.Windowed, FALSE);
  ReleaseDevice(); // released while full screen: accepted

  // Only a device; then only a context, which keeps the device alive.
  ASSERT_EQ(CreateEngineDevice(full, nullptr, m_device.Out(), nullptr, nullptr),
            S_OK);
  // The device was the one object handed out, so its release must also free the context it made
  // internally.
  m_device.Reset();
  EXPECT_EQ(LiveD3D11Objects(), 0u);
  ASSERT_EQ(
      CreateEngineDevice(full, nullptr, nullptr, nullptr, m_context.Out()),
      S_OK);
  // GetDevice adds a reference for the caller, which this Ref gives back at the end of the test.
  Ref<ID3D11Device> device;
  m_context->GetDevice(device.Out());
  EXPECT_NE(device.Get(), nullptr);
}

// Walks the reference counts up and down in a fixed order, then leaks a texture on purpose to show
// how a leak appears in the counts.
TEST_F(D3D11Device, CountsReachZeroAndLeaksShow) {
  ASSERT_TRUE(CreateDevice());
  Ref<ID3D11Texture2D> texture = Texture2D(
      TextureDesc(4, 4, DXGI_FORMAT_R8G8B8A8_UNORM,
                  D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE));
  Ref<ID3D11RenderTargetView> view;
  ASSERT_EQ(
      m_device->CreateRenderTargetView(texture.Get(), nullptr, view.Out()),
      S_OK);
  ID3D11RenderTargetView *views[] = {view.Get()};
  m_context->OMSetRenderTargets(1, views, nullptr);
  EXPECT_EQ(RefCount(view.Get()), 2u); // the binding holds it
  // ClearState unbinds the render target, which drops the context's reference: the count goes from
  // 2 back to 1, the test's own.
  m_context->ClearState();
  EXPECT_EQ(RefCount(view.Get()), 1u);
  view.Reset();
  // With the view gone, nothing but the test's Ref holds the texture.
  EXPECT_EQ(RefCount(texture.Get()), 1u);

  m_swapChain.Reset();
  // A leaked texture keeps the device at 1.
  ID3D11Texture2D *leaked = texture.Detach();
  // Detach hands over the raw pointer without releasing it, so the test can call Release itself
  // and read the count it returns. The context goes before the device, otherwise the device's
  // count would not show the texture's hold alone.
  EXPECT_EQ(m_context.Detach()->Release(), 0u);
  EXPECT_EQ(m_device.Detach()->Release(), 1u);
  // Counts devices only; the leaked texture is a live object too and would raise the unfiltered
  // count.
  EXPECT_EQ(LiveD3D11Objects(platform::testing::DXO_DEVICE), 1u);
  // The last reference to the texture also gives up the last hold on the device, so one call
  // brings the total from two kinds of live objects to 0.
  EXPECT_EQ(leaked->Release(), 0u);
  EXPECT_EQ(LiveD3D11Objects(), 0u);
}

// A device made after another is released may take its address; its
// serial tells it apart all the same.
TEST_F(D3D11Device, EveryDeviceHasItsOwnSerial) {
  // 0 is the answer for no device, which is why a real device must not get it.
  EXPECT_EQ(platform::testing::D3D11DeviceSerial(nullptr), 0u);
  ASSERT_TRUE(CreateDevice());
  const std::uint64_t first =
      platform::testing::D3D11DeviceSerial(m_device.Get());
  EXPECT_NE(first, 0u);
  ReleaseDevice();
  ASSERT_TRUE(CreateDevice());
  // Greater and not merely different: serials grow with each creation, so a later device can also
  // be told from an earlier one by order.
  EXPECT_GT(platform::testing::D3D11DeviceSerial(m_device.Get()), first);
}

// Checks that repeated queries return the same interface pointer, so callers may compare pointers
// to compare objects. Each successful query still adds a reference, which the Refs release.
TEST_F(D3D11Device, SamePointersEveryTime) {
  ASSERT_TRUE(CreateDevice());
  Ref<ID3D11Texture2D> a, b;
  ASSERT_EQ(m_swapChain->GetBuffer(0, IID_ID3D11Texture2D, a.OutVoid()), S_OK);
  ASSERT_EQ(m_swapChain->GetBuffer(0, IID_ID3D11Texture2D, b.OutVoid()), S_OK);
  EXPECT_EQ(a.Get(), b.Get());
  Ref<ID3D11Texture2D> other;
  // Only buffer 0 can be fetched here; index 1 is refused.
  EXPECT_EQ(m_swapChain->GetBuffer(1, IID_ID3D11Texture2D, other.OutVoid()),
            DXGI_ERROR_INVALID_CALL);

  Ref<ID3D11RenderTargetView> view;
  ASSERT_EQ(m_device->CreateRenderTargetView(a.Get(), nullptr, view.Out()),
            S_OK);
  Ref<ID3D11Resource> r1, r2;
  view->GetResource(r1.Out());
  view->GetResource(r2.Out());
  EXPECT_EQ(r1.Get(), r2.Get());
  // Compared as plain addresses: the resource a view returns is the very texture it was made from,
  // not a wrapper around it.
  EXPECT_EQ(static_cast<void *>(r1.Get()), static_cast<void *>(a.Get()));

  Ref<ID3D11Device> d1, d2;
  view->GetDevice(d1.Out());
  m_context->GetDevice(d2.Out());
  EXPECT_EQ(d1.Get(), m_device.Get());
  EXPECT_EQ(d2.Get(), m_device.Get());

  // QueryInterface: one IUnknown per object; Texture2D only on 2D textures.
  Ref<IUnknown> u1, u2;
  // COM identifies an object by its IUnknown pointer, so asking through the texture and through
  // its base interface must end at the same address.
  ASSERT_EQ(a->QueryInterface(IID_IUnknown, u1.OutVoid()), S_OK);
  ASSERT_EQ(r1->QueryInterface(IID_IUnknown, u2.OutVoid()), S_OK);
  EXPECT_EQ(u1.Get(), u2.Get());
  Ref<ID3D11Texture2D> again;
  // The way back from the base interface to the derived one needs QueryInterface, which checks the
  // real kind of the resource.
  ASSERT_EQ(r1->QueryInterface(IID_ID3D11Texture2D, again.OutVoid()), S_OK);
  EXPECT_EQ(again.Get(), a.Get());

  Ref<ID3D11Buffer> buffer = Buffer(16, D3D11_BIND_CONSTANT_BUFFER);
  D3D11_TEXTURE3D_DESC volumeDesc{2,
                                  2,
                                  2,
                                  1,
                                  DXGI_FORMAT_R8G8B8A8_UNORM,
                                  D3D11_USAGE_DEFAULT,
                                  D3D11_BIND_SHADER_RESOURCE,
                                  0,
                                  0};
  Ref<ID3D11Texture3D> volume;
  ASSERT_EQ(m_device->CreateTexture3D(&volumeDesc, nullptr, volume.Out()),
            S_OK);
  // A refused QueryInterface must null its out pointer, so it starts as something other than null.
  void *none = reinterpret_cast<void *>(1);
  EXPECT_EQ(buffer->QueryInterface(IID_ID3D11Texture2D, &none), E_NOINTERFACE);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(volume->QueryInterface(IID_ID3D11Texture2D, &none), E_NOINTERFACE);
}

// Creating a state from a description equal to that of a living state returns the living object
// with one more reference. Code that relies on this may compare state pointers instead of
// descriptions.
TEST_F(D3D11Device, EqualStateDescriptionsShareAnObject) {
  ASSERT_TRUE(CreateDevice());
  D3D11_SAMPLER_DESC s = LinearWrapSamplerDesc();
  Ref<ID3D11SamplerState> a, b, c;
  ASSERT_EQ(m_device->CreateSamplerState(&s, a.Out()), S_OK);
  ASSERT_EQ(m_device->CreateSamplerState(&s, b.Out()), S_OK);
  EXPECT_EQ(a.Get(), b.Get());
  // Two creations gave one object, held once by each Ref.
  EXPECT_EQ(RefCount(a.Get()), 2u);
  // One differing field is enough to get a separate object.
  s.AddressU = D3D11_TEXTURE_ADDRESS_CLAMP;
  ASSERT_EQ(m_device->CreateSamplerState(&s, c.Out()), S_OK);
  EXPECT_NE(a.Get(), c.Get());

  const D3D11_BLEND_DESC blend = AlphaBlendDesc();
  Ref<ID3D11BlendState> b1, b2;
  ASSERT_EQ(m_device->CreateBlendState(&blend, b1.Out()), S_OK);
  ASSERT_EQ(m_device->CreateBlendState(&blend, b2.Out()), S_OK);
  EXPECT_EQ(b1.Get(), b2.Get());

  // A state that died is made anew.
  a.Reset();
  b.Reset();
  // Wraps again, so the description equals the first one, whose object died with its two Refs. A
  // count of 1 below shows that the device's lookup holds no reference of its own.
  s.AddressU = D3D11_TEXTURE_ADDRESS_WRAP;
  ASSERT_EQ(m_device->CreateSamplerState(&s, a.Out()), S_OK);
  EXPECT_EQ(RefCount(a.Get()), 1u);
}

// FailNextCall names a method and the code its next call returns. The arguments passed here are
// valid, so the scripted code is the only reason to fail, and out pointers preset to 1 show that
// each creation clears them.
TEST_F(D3D11Device, InjectedFailuresGiveNoObject) {
  ASSERT_TRUE(CreateDevice());
  using platform::testing::FailNextCall;
  const HRESULT code = E_OUTOFMEMORY;
  const D3D11_TEXTURE2D_DESC td =
      TextureDesc(4, 4, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_BIND_SHADER_RESOURCE);
  // Made before the first failure is scripted, because the view creation further down needs a real
  // texture.
  Ref<ID3D11Texture2D> texture = Texture2D(td);

  FailNextCall("ID3D11Device::CreateTexture2D", code);
  ID3D11Texture2D *t = reinterpret_cast<ID3D11Texture2D *>(1);
  EXPECT_EQ(m_device->CreateTexture2D(&td, nullptr, &t), code);
  EXPECT_EQ(t, nullptr);

  FailNextCall("ID3D11Device::CreateBuffer", code);
  D3D11_BUFFER_DESC bd{
      16, D3D11_USAGE_DEFAULT, D3D11_BIND_CONSTANT_BUFFER, 0, 0, 0};
  ID3D11Buffer *b = reinterpret_cast<ID3D11Buffer *>(1);
  EXPECT_EQ(m_device->CreateBuffer(&bd, nullptr, &b), code);
  EXPECT_EQ(b, nullptr);

  FailNextCall("ID3D11Device::CreateShaderResourceView", code);
  ID3D11ShaderResourceView *v = reinterpret_cast<ID3D11ShaderResourceView *>(1);
  EXPECT_EQ(m_device->CreateShaderResourceView(texture.Get(), nullptr, &v),
            code);
  EXPECT_EQ(v, nullptr);

  FailNextCall("ID3D11Device::CreateRasterizerState", code);
  const D3D11_RASTERIZER_DESC rd = SolidBackCullRasterizerDesc();
  ID3D11RasterizerState *r = reinterpret_cast<ID3D11RasterizerState *>(1);
  EXPECT_EQ(m_device->CreateRasterizerState(&rd, &r), code);
  EXPECT_EQ(r, nullptr);

  Ref<ID3D11Texture2D> staging;
  D3D11_TEXTURE2D_DESC sd = td;
  // A staging texture may not be bound to the pipeline, hence no bind flags, and needs CPU read
  // access before it can be mapped for reading.
  sd.Usage = D3D11_USAGE_STAGING;
  sd.BindFlags = 0;
  sd.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
  staging = Texture2D(sd);
  FailNextCall("ID3D11DeviceContext::Map", code);
  D3D11_MAPPED_SUBRESOURCE mapped{reinterpret_cast<void *>(1), 1, 1};
  EXPECT_EQ(m_context->Map(staging.Get(), 0, D3D11_MAP_READ, 0, &mapped), code);
  // A failed Map must clear the pointer, so that a caller who misses the result does not write
  // through an old address.
  EXPECT_EQ(mapped.pData, nullptr);

  FailNextCall("IDXGISwapChain::GetBuffer", code);
  void *back = reinterpret_cast<void *>(1);
  EXPECT_EQ(m_swapChain->GetBuffer(0, IID_ID3D11Texture2D, &back), code);
  EXPECT_EQ(back, nullptr);

  FailNextCall("IDXGISwapChain::GetDesc", code);
  DXGI_SWAP_CHAIN_DESC chain{};
  EXPECT_EQ(m_swapChain->GetDesc(&chain), code);

  FailNextCall("ID3D11Device::CheckFeatureSupport", E_FAIL);
  D3D11_FEATURE_DATA_DOUBLES doubles{};
  EXPECT_EQ(m_device->CheckFeatureSupport(D3D11_FEATURE_DOUBLES, &doubles, 4),
            E_FAIL);

  // The textures would keep the device alive past ReleaseDevice and spoil the final count of 0.
  texture.Reset();
  staging.Reset();
  ReleaseDevice();
  // The device is built by a free function, so the scripted name carries no interface prefix.
  // After the failure the fixture's members must be null and nothing may be left alive.
  FailNextCall("D3D11CreateDeviceAndSwapChain", E_FAIL);
  EXPECT_FALSE(CreateDevice());
  EXPECT_EQ(m_device.Get(), nullptr);
  EXPECT_EQ(m_swapChain.Get(), nullptr);
  EXPECT_EQ(LiveD3D11Objects(), 0u);
}

// Limits what the device claims to support and checks that the queries and the creations agree on
// it.
TEST_F(D3D11Device, DeniedFormatsAndQualityLevels) {
  // With a mask only the named support bits go: this format loses 2D textures but keeps 3D ones.
  // Without a mask, as in the next call, the format as a whole is denied and its query fails with
  // 0 support.
  platform::testing::DenyD3D11Format(DXGI_FORMAT_R32G32B32A32_FLOAT,
                                     D3D11_FORMAT_SUPPORT_TEXTURE2D);
  platform::testing::DenyD3D11Format(DXGI_FORMAT_R16G16_UNORM);
  // The arguments are the sample count and its number of quality levels; 0 levels means that the
  // count is not supported.
  platform::testing::SetD3D11QualityLevels(4, 3);
  platform::testing::SetD3D11QualityLevels(16, 1);
  platform::testing::SetD3D11QualityLevels(2, 0);
  ASSERT_TRUE(CreateDevice());

  UINT support = 0;
  ASSERT_EQ(
      m_device->CheckFormatSupport(DXGI_FORMAT_R32G32B32A32_FLOAT, &support),
      S_OK);
  EXPECT_EQ(support & D3D11_FORMAT_SUPPORT_TEXTURE2D, 0u);
  EXPECT_NE(support & D3D11_FORMAT_SUPPORT_TEXTURE3D, 0u);
  EXPECT_EQ(m_device->CheckFormatSupport(DXGI_FORMAT_R16G16_UNORM, &support),
            E_FAIL);
  EXPECT_EQ(support, 0u);
  ASSERT_EQ(m_device->CheckFormatSupport(DXGI_FORMAT_R8G8B8A8_UNORM, &support),
            S_OK);
  EXPECT_NE(support & D3D11_FORMAT_SUPPORT_TEXTURE2D, 0u);

  ID3D11Texture2D *texture = reinterpret_cast<ID3D11Texture2D *>(1);
  D3D11_TEXTURE2D_DESC desc = TextureDesc(4, 4, DXGI_FORMAT_R32G32B32A32_FLOAT,
                                          D3D11_BIND_SHADER_RESOURCE);
  // The creation obeys the same denied bit that the query reported.
  EXPECT_EQ(m_device->CreateTexture2D(&desc, nullptr, &texture), E_INVALIDARG);
  EXPECT_EQ(texture, nullptr);

  UINT levels = 0;
  const DXGI_FORMAT rgba = DXGI_FORMAT_R8G8B8A8_UNORM;
  m_device->CheckMultisampleQualityLevels(rgba, 4, &levels);
  EXPECT_EQ(levels, 3u);
  m_device->CheckMultisampleQualityLevels(rgba, 16, &levels);
  EXPECT_EQ(levels, 1u);
  m_device->CheckMultisampleQualityLevels(rgba, 2, &levels);
  EXPECT_EQ(levels, 0u);
  // No levels were set for 8 samples, so this shows the default of 1.
  m_device->CheckMultisampleQualityLevels(rgba, 8, &levels);
  EXPECT_EQ(levels, 1u);
  desc = TextureDesc(4, 4, rgba, D3D11_BIND_RENDER_TARGET, 1, 4);
  // Three levels for 4 samples allow the qualities 0 to 2, so 2 is the last one accepted and 3 the
  // first one refused.
  desc.SampleDesc.Quality = 2;
  Ref<ID3D11Texture2D> ok = Texture2D(desc);
  desc.SampleDesc.Quality = 3;
  EXPECT_EQ(m_device->CreateTexture2D(&desc, nullptr, &texture), E_INVALIDARG);
}

// Queued results are handed out in order, one for each Present. Most codes are only returned, but
// a removal also changes the device, which the later calls then report.
TEST_F(D3D11Device, ScriptedPresentsAndRemoval) {
  ASSERT_TRUE(CreateDevice());
  platform::testing::QueuePresentResult(DXGI_STATUS_OCCLUDED);
  platform::testing::QueuePresentResult(E_FAIL);
  platform::testing::QueuePresentResult(S_OK);
  platform::testing::QueuePresentResult(DXGI_ERROR_DEVICE_REMOVED);
  EXPECT_EQ(m_swapChain->Present(1, 0), DXGI_STATUS_OCCLUDED);
  EXPECT_EQ(m_swapChain->Present(1, 0), E_FAIL);
  EXPECT_EQ(m_swapChain->Present(1, 0), S_OK);
  // E_FAIL and the occluded status have passed by now without marking the device as removed.
  EXPECT_EQ(m_device->GetDeviceRemovedReason(), S_OK);
  EXPECT_EQ(m_swapChain->Present(1, 0), DXGI_ERROR_DEVICE_REMOVED);

  // Removed for good: presents, creations and maps answer the code.
  EXPECT_EQ(m_swapChain->Present(0, 0), DXGI_ERROR_DEVICE_REMOVED);
  EXPECT_EQ(m_device->GetDeviceRemovedReason(), DXGI_ERROR_DEVICE_REMOVED);
  // The description is valid, as the same kind of buffer is created on the new device below, so
  // the refusal comes from the removed state.
  D3D11_BUFFER_DESC bd{16,
                       D3D11_USAGE_DYNAMIC,
                       D3D11_BIND_CONSTANT_BUFFER,
                       D3D11_CPU_ACCESS_WRITE,
                       0,
                       0};
  ID3D11Buffer *buffer = nullptr;
  EXPECT_EQ(m_device->CreateBuffer(&bd, nullptr, &buffer),
            DXGI_ERROR_DEVICE_REMOVED);
  EXPECT_EQ(buffer, nullptr);
  ReleaseDevice();

  // A new device works.
  ASSERT_TRUE(CreateDevice());
  Ref<ID3D11Buffer> constants =
      Buffer(16, D3D11_BIND_CONSTANT_BUFFER, D3D11_USAGE_DYNAMIC,
             D3D11_CPU_ACCESS_WRITE);
  // WRITE_DISCARD needs a dynamic buffer with CPU write access, which the creation above asks for.
  D3D11_MAPPED_SUBRESOURCE mapped;
  EXPECT_EQ(
      m_context->Map(constants.Get(), 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped),
      S_OK);
  m_context->Unmap(constants.Get(), 0);
  EXPECT_EQ(m_swapChain->Present(0, 0), S_OK);
  // A reset counts as a removal as well. The buffer that was mapped a moment ago is now refused,
  // and with the reset code, not the removed one.
  platform::testing::QueuePresentResult(DXGI_ERROR_DEVICE_RESET);
  EXPECT_EQ(m_swapChain->Present(0, 0), DXGI_ERROR_DEVICE_RESET);
  EXPECT_EQ(
      m_context->Map(constants.Get(), 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped),
      DXGI_ERROR_DEVICE_RESET);
}

// Measures wall-clock time, so the limits are chosen around the waits: at least the two waits with
// pacing on, less than two waits with it off.
TEST_F(D3D11Device, SyncIntervalPacesPresents) {
  ASSERT_TRUE(CreateDevice());
  platform::testing::SetPresentPacing(true);
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 3; ++i)
    ASSERT_EQ(m_swapChain->Present(1, 0), S_OK);
  const auto paced = std::chrono::steady_clock::now() - start;
  // The first of three presents has nothing to wait for, so only two waits add up: 2 x 16.67 ms is
  // 33.3 ms.
  EXPECT_GE(paced, std::chrono::milliseconds(33)); // two waits of 1/60 s
  platform::testing::SetPresentPacing(false);
  const auto again = std::chrono::steady_clock::now();
  for (int i = 0; i < 3; ++i)
    ASSERT_EQ(m_swapChain->Present(1, 0), S_OK);
  EXPECT_LT(std::chrono::steady_clock::now() - again,
            std::chrono::milliseconds(30));
  // Sync intervals run from 0 to 4, so 5 is out of range whether pacing is on or off.
  EXPECT_EQ(m_swapChain->Present(5, 0), DXGI_ERROR_INVALID_CALL);
}

} // namespace

// The testing API keeps the arguments and the result of the latest creation call. The test reads
// the record after a success, after a failure and after a reset.
TEST_F(D3D11Device, TheLastDeviceCreationIsRecordedAsGiven) {
  platform::testing::SD3D11CreateDeviceCall call;
  // With no creation recorded yet the query returns false, so this has to come before the first
  // device is made.
  EXPECT_FALSE(platform::testing::LastD3D11CreateDeviceCall(&call));

  const DXGI_SWAP_CHAIN_DESC desc = EngineChainDesc(MakeWindow(), 4, true);
  IDXGISwapChain *chain = nullptr;
  ID3D11Device *device = nullptr;
  ID3D11DeviceContext *context = nullptr;
  ASSERT_EQ(CreateEngineDevice(desc, &chain, &device, nullptr, &context), S_OK);
  // The objects go before the record is read, which shows that it does not depend on them being
  // alive.
  chain->Release();
  context->Release();
  device->Release();
  ASSERT_TRUE(platform::testing::LastD3D11CreateDeviceCall(&call));
  EXPECT_EQ(call.driverType, D3D_DRIVER_TYPE_HARDWARE);
  EXPECT_EQ(call.flags, UINT{D3D11_CREATE_DEVICE_SINGLETHREADED});
  EXPECT_FALSE(call.featureLevelListGiven);
  EXPECT_EQ(call.sdkVersion, UINT{D3D11_SDK_VERSION});
  ASSERT_TRUE(call.swapChainDescGiven);
  EXPECT_EQ(call.swapChainDesc.SampleDesc.Count, 4u);
  EXPECT_EQ(call.swapChainDesc.BufferCount, 2u);
  EXPECT_EQ(call.swapChainDesc.Windowed, FALSE);
  EXPECT_EQ(call.result, S_OK);

  // A failed call is recorded too, with its list and its result.
  const D3D_FEATURE_LEVEL levels[] = {D3D_FEATURE_LEVEL_11_1,
                                      D3D_FEATURE_LEVEL_10_0};
  platform::testing::FailNextCall("D3D11CreateDeviceAndSwapChain", E_FAIL);
  // Differs from the first call in the driver type, the flags, the level list and the missing
  // swap-chain description, so a value left over from the first record would show.
  EXPECT_EQ(D3D11CreateDeviceAndSwapChain(
                nullptr, D3D_DRIVER_TYPE_REFERENCE, nullptr, 0, levels, 2,
                D3D11_SDK_VERSION, nullptr, nullptr, &device, nullptr, nullptr),
            E_FAIL);
  ASSERT_TRUE(platform::testing::LastD3D11CreateDeviceCall(&call));
  EXPECT_EQ(call.driverType, D3D_DRIVER_TYPE_REFERENCE);
  EXPECT_EQ(call.flags, 0u);
  EXPECT_TRUE(call.featureLevelListGiven);
  EXPECT_EQ(call.featureLevelCount, 2u);
  // Compares the contents and the order of the list, not just its length.
  EXPECT_EQ(call.featureLevels,
            (std::vector<D3D_FEATURE_LEVEL>{D3D_FEATURE_LEVEL_11_1,
                                            D3D_FEATURE_LEVEL_10_0}));
  EXPECT_FALSE(call.swapChainDescGiven);
  EXPECT_EQ(call.result, E_FAIL);

  // A reset forgets the record, so the next test starts as if no device had been created.
  platform::testing::ResetD3D11Testing();
  EXPECT_FALSE(platform::testing::LastD3D11CreateDeviceCall(&call));
}
