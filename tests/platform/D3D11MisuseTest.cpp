// D3D11MisuseTest.cpp: descriptions and calls the runtime refuses give
// E_INVALIDARG and no object.
#include "tests/platform/D3D11TestSupport.h"

#include <functional>

using namespace d3dtest;

namespace {

// Holds a device and four 8 x 8 textures that the tests use as sources for valid and refused
// views. The textures are made once per test, so a refusal can be traced to the view or call being
// tried.
class D3D11Misuse : public D3D11Test {
protected:
  void SetUp() override {
    D3D11Test::SetUp();
    ASSERT_TRUE(CreateDevice());
    // A depth texture of the R24G8 family, readable by shaders, and a
    // 4-sample colour target.
    D3D11_TEXTURE2D_DESC depth =
        TextureDesc(8, 8, DXGI_FORMAT_R24G8_TYPELESS,
                    D3D11_BIND_DEPTH_STENCIL | D3D11_BIND_SHADER_RESOURCE);
    // The format has to be typeless: only then can the same memory be seen as depth by one view
    // and as a shader input by another, which DepthFamilyViews relies on.
    m_depth = Texture2D(depth);
    m_multisampled = Texture2D(TextureDesc(
        8, 8, DXGI_FORMAT_R8G8B8A8_UNORM,
        D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE, 1, 4));
    m_colour = Texture2D(TextureDesc(8, 8, DXGI_FORMAT_R8G8B8A8_UNORM,
                                     D3D11_BIND_SHADER_RESOURCE));
    m_typeless = Texture2D(
        TextureDesc(8, 8, DXGI_FORMAT_R8G8B8A8_TYPELESS,
                    D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_RENDER_TARGET));
  }
  // The fixture's own references are dropped before the base class tears down, so none of these
  // textures is still held by then.
  void TearDown() override {
    m_depth.Reset();
    m_multisampled.Reset();
    m_colour.Reset();
    m_typeless.Reset();
    D3D11Test::TearDown();
  }

  // m_colour has no render-target bind, and m_typeless has both binds but no format of its own;
  // the refused cases depend on these properties.
  Ref<ID3D11Texture2D> m_depth, m_multisampled, m_colour, m_typeless;
};

// Size and format are fixed, and the defaults describe an ordinary one-level, single-sample
// texture, so a case shows just the setting that makes it invalid.
D3D11_TEXTURE2D_DESC Colour(UINT binds, UINT mips = 1, UINT samples = 1,
                            UINT misc = 0) {
  return TextureDesc(8, 8, DXGI_FORMAT_R8G8B8A8_UNORM, binds, mips, samples,
                     misc);
}

D3D11_SHADER_RESOURCE_VIEW_DESC Srv(DXGI_FORMAT format,
                                    D3D11_SRV_DIMENSION dimension) {
  D3D11_SHADER_RESOURCE_VIEW_DESC d{};
  d.Format = format;
  d.ViewDimension = dimension;
  // All levels from level 0 on. For a TEXTURE2DMS view these fields play no part, since such a
  // view has no mip range.
  d.Texture2D = {0, UINT(-1)};
  return d;
}

// Each case is stored as a deferred creation call. The void ** parameter hides the interface type,
// so textures, buffers and views can share one table and one loop that checks both the error code
// and the out-pointer.
TEST_F(D3D11Misuse, RefusedDescriptionsGiveNoObject) {
  ID3D11Device *device = m_device.Get();
  const BYTE bytes[256] = {};
  // Enough for one 8 x 8 image of 4-byte texels: 8 rows at a pitch of 32 bytes.
  const D3D11_SUBRESOURCE_DATA data{bytes, 32, 0};
  using Make = std::function<HRESULT(void **)>;
  auto texture = [&](D3D11_TEXTURE2D_DESC d,
                     const D3D11_SUBRESOURCE_DATA *initial = nullptr) {
    // The description is captured by value because the one passed in may be a temporary that is
    // gone when the loop makes the call.
    return Make([=](void **out) {
      return device->CreateTexture2D(&d, initial,
                                     reinterpret_cast<ID3D11Texture2D **>(out));
    });
  };
  auto buffer = [&](D3D11_BUFFER_DESC d,
                    const D3D11_SUBRESOURCE_DATA *initial = nullptr) {
    return Make([=](void **out) {
      return device->CreateBuffer(&d, initial,
                                  reinterpret_cast<ID3D11Buffer **>(out));
    });
  };
  // Only the pointers are captured here, so the resource and the view description must live until
  // the loop has run; the descriptions below are therefore locals of the test.
  auto srv = [&](ID3D11Resource *r, const D3D11_SHADER_RESOURCE_VIEW_DESC *d) {
    return Make([=](void **out) {
      return device->CreateShaderResourceView(
          r, d, reinterpret_cast<ID3D11ShaderResourceView **>(out));
    });
  };
  // Takes a copy and returns it changed, so it can wrap Colour inside a table entry.
  auto usage = [](D3D11_TEXTURE2D_DESC d, D3D11_USAGE u, UINT cpu) {
    d.Usage = u;
    d.CPUAccessFlags = cpu;
    return d;
  };
  auto quality = [](D3D11_TEXTURE2D_DESC d, UINT q) {
    d.SampleDesc.Quality = q;
    return d;
  };
  // 45 is the numeric value of this format in DXGI_FORMAT. It is meant for depth-stencil views;
  // shaders read the same texture through R24_UNORM_X8_TYPELESS instead.
  const D3D11_SHADER_RESOURCE_VIEW_DESC srv45 =
      Srv(DXGI_FORMAT_D24_UNORM_S8_UINT, D3D11_SRV_DIMENSION_TEXTURE2D);
  // Also 32 bits per texel like the texture's own format, so the refusal comes from the format
  // family and not from a difference in size.
  const D3D11_SHADER_RESOURCE_VIEW_DESC outsideFamily =
      Srv(DXGI_FORMAT_R16G16_FLOAT, D3D11_SRV_DIMENSION_TEXTURE2D);
  const D3D11_SHADER_RESOURCE_VIEW_DESC singleOnMulti =
      Srv(DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_SRV_DIMENSION_TEXTURE2D);
  const D3D11_SHADER_RESOURCE_VIEW_DESC multiOnSingle =
      Srv(DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_SRV_DIMENSION_TEXTURE2DMS);
  const UINT rtSrv = D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE;
  const UINT genMips = D3D11_RESOURCE_MISC_GENERATE_MIPS;

  // Some limits behind the entries: a constant buffer's size must be a multiple of 16, which 20 is
  // not, and with one quality level the only valid quality is 0. Multisampled textures must have
  // exactly one mip level, so both 0 and 2 are refused.
  const struct {
    const char *what;
    Make make;
  } cases[] = {
      {"immutable texture without data",
       texture(usage(Colour(D3D11_BIND_SHADER_RESOURCE), D3D11_USAGE_IMMUTABLE,
                     0))},
      {"immutable buffer without data",
       buffer({64, D3D11_USAGE_IMMUTABLE, D3D11_BIND_VERTEX_BUFFER, 0, 0, 0})},
      {"multisampling with MipLevels 0",
       texture(Colour(D3D11_BIND_RENDER_TARGET, 0, 4))},
      {"multisampling with MipLevels 2",
       texture(Colour(D3D11_BIND_RENDER_TARGET, 2, 4))},
      {"GENERATE_MIPS without render-target bind",
       texture(Colour(D3D11_BIND_SHADER_RESOURCE, 0, 1, genMips))},
      {"GENERATE_MIPS without shader-resource bind",
       texture(Colour(D3D11_BIND_RENDER_TARGET, 0, 1, genMips))},
      {"GENERATE_MIPS with multisampling",
       texture(Colour(rtSrv, 1, 4, genMips))},
      {"UAV on a multisampled texture",
       texture(Colour(D3D11_BIND_RENDER_TARGET | D3D11_BIND_UNORDERED_ACCESS, 1,
                      4))},
      {"depth bind on a colour format",
       texture(Colour(D3D11_BIND_DEPTH_STENCIL))},
      {"ByteWidth 0",
       buffer({0, D3D11_USAGE_DEFAULT, D3D11_BIND_VERTEX_BUFFER, 0, 0, 0})},
      {"constant buffer of 20 bytes",
       buffer({20, D3D11_USAGE_DEFAULT, D3D11_BIND_CONSTANT_BUFFER, 0, 0, 0})},
      {"staging with binds",
       texture(usage(Colour(D3D11_BIND_SHADER_RESOURCE), D3D11_USAGE_STAGING,
                     D3D11_CPU_ACCESS_READ))},
      {"CPU read on a default texture",
       texture(usage(Colour(D3D11_BIND_SHADER_RESOURCE), D3D11_USAGE_DEFAULT,
                     D3D11_CPU_ACCESS_READ))},
      {"CPU read on a dynamic buffer",
       buffer({64, D3D11_USAGE_DYNAMIC, D3D11_BIND_VERTEX_BUFFER,
               D3D11_CPU_ACCESS_READ | D3D11_CPU_ACCESS_WRITE, 0, 0})},
      {"quality level 1 of 1", texture(quality(Colour(rtSrv), 1))},
      {"quality level 1 of 1 with 4 samples",
       texture(quality(Colour(D3D11_BIND_RENDER_TARGET, 1, 4), 1))},
      {"view without its bind flag", srv(m_depth.Get(), nullptr)},
      {"null description on a typeless resource",
       srv(m_typeless.Get(), nullptr)},
      {"SRV of 45 on R24G8_TYPELESS", srv(m_depth.Get(), &srv45)},
      {"format outside the family", srv(m_colour.Get(), &outsideFamily)},
      {"TEXTURE2D view of 4 samples",
       srv(m_multisampled.Get(), &singleOnMulti)},
      {"TEXTURE2DMS view of 1 sample", srv(m_colour.Get(), &multiOnSingle)},
      {"render-target view without the bind", Make([&](void **out) {
         return device->CreateRenderTargetView(
             m_colour.Get(), nullptr,
             reinterpret_cast<ID3D11RenderTargetView **>(out));
       })},
  };
  // With data, an immutable texture is fine.
  Ref<ID3D11Texture2D> immutable = Texture2D(
      usage(Colour(D3D11_BIND_SHADER_RESOURCE), D3D11_USAGE_IMMUTABLE, 0),
      &data);
  // The counterpart to the first case: the same description passes once data is given, so it is
  // the missing data that gets refused.
  EXPECT_TRUE(immutable);
  for (const auto &c : cases) {
    // Starts as a non-null marker, so the call itself has to write the null.
    void *object = reinterpret_cast<void *>(1);
    EXPECT_EQ(c.make(&object), E_INVALIDARG) << c.what;
    EXPECT_EQ(object, nullptr) << c.what;
  }
  // None of the refused view descriptions may leave an object alive behind the null pointer.
  EXPECT_EQ(platform::testing::LiveD3D11Objects(
                platform::testing::DXO_SHADER_RESOURCE_VIEW),
            0u);
}

TEST_F(D3D11Misuse, DepthFamilyViews) {
  D3D11_DEPTH_STENCIL_VIEW_DESC dsv{};
  dsv.Format = DXGI_FORMAT_D24_UNORM_S8_UINT;
  dsv.ViewDimension = D3D11_DSV_DIMENSION_TEXTURE2D;
  Ref<ID3D11DepthStencilView> depthView;
  EXPECT_EQ(
      m_device->CreateDepthStencilView(m_depth.Get(), &dsv, depthView.Out()),
      S_OK);
  // This member of the R24G8 family exposes the 24 depth bits to shaders and leaves the stencil
  // byte unread.
  D3D11_SHADER_RESOURCE_VIEW_DESC srv =
      Srv(DXGI_FORMAT_R24_UNORM_X8_TYPELESS, D3D11_SRV_DIMENSION_TEXTURE2D);
  srv.Texture2D.MipLevels = 1;
  Ref<ID3D11ShaderResourceView> shaderView;
  EXPECT_EQ(
      m_device->CreateShaderResourceView(m_depth.Get(), &srv, shaderView.Out()),
      S_OK);
  // The DSV format cannot be sampled and a colour format cannot be a DSV.
  dsv.Format = DXGI_FORMAT_R24_UNORM_X8_TYPELESS;
  ID3D11DepthStencilView *refused = nullptr;
  EXPECT_EQ(m_device->CreateDepthStencilView(m_depth.Get(), &dsv, &refused),
            E_INVALIDARG);
  // A typed depth texture cannot be bound for shaders at all.
  D3D11_TEXTURE2D_DESC typed =
      TextureDesc(8, 8, DXGI_FORMAT_D24_UNORM_S8_UINT,
                  D3D11_BIND_DEPTH_STENCIL | D3D11_BIND_SHADER_RESOURCE);
  ID3D11Texture2D *texture = nullptr;
  EXPECT_EQ(m_device->CreateTexture2D(&typed, nullptr, &texture), E_INVALIDARG);
  // Validation only: a null out-pointer answers S_FALSE.
  typed.BindFlags = D3D11_BIND_DEPTH_STENCIL;
  EXPECT_EQ(m_device->CreateTexture2D(&typed, nullptr, nullptr), S_FALSE);
}

TEST_F(D3D11Misuse, MapOnlyWhatTheCpuCanReach) {
  const BYTE bytes[64] = {};
  const D3D11_SUBRESOURCE_DATA data{bytes, 0, 0};
  Ref<ID3D11Buffer> immutable =
      Buffer(64, D3D11_BIND_VERTEX_BUFFER, D3D11_USAGE_IMMUTABLE, 0, bytes);
  Ref<ID3D11Buffer> plain = Buffer(64, D3D11_BIND_VERTEX_BUFFER);
  Ref<ID3D11Buffer> dynamic =
      Buffer(64, D3D11_BIND_VERTEX_BUFFER, D3D11_USAGE_DYNAMIC,
             D3D11_CPU_ACCESS_WRITE);
  (void)data;
  D3D11_MAPPED_SUBRESOURCE mapped{};
  // A default-usage buffer has no CPU access at all. The mapping struct must still hold a null
  // pointer afterwards, so a caller that skips the error check gets no usable address.
  EXPECT_EQ(m_context->Map(plain.Get(), 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped),
            E_INVALIDARG);
  EXPECT_EQ(mapped.pData, nullptr);
  EXPECT_EQ(m_context->Map(immutable.Get(), 0, D3D11_MAP_READ, 0, &mapped),
            E_INVALIDARG);
  EXPECT_EQ(m_context->Map(dynamic.Get(), 0, D3D11_MAP_READ, 0, &mapped),
            E_INVALIDARG);
  // A buffer has a single subresource, so index 1 is out of range even though the map type suits a
  // dynamic buffer.
  EXPECT_EQ(
      m_context->Map(dynamic.Get(), 1, D3D11_MAP_WRITE_DISCARD, 0, &mapped),
      E_INVALIDARG);
  ASSERT_EQ(
      m_context->Map(dynamic.Get(), 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped),
      S_OK);
  D3D11_MAPPED_SUBRESOURCE twice{};
  // The map type is allowed for this buffer; the call is refused because the first map is still
  // open. The same call succeeds after Unmap, which isolates that reason.
  EXPECT_EQ(
      m_context->Map(dynamic.Get(), 0, D3D11_MAP_WRITE_NO_OVERWRITE, 0, &twice),
      E_INVALIDARG);
  m_context->Unmap(dynamic.Get(), 0);
  EXPECT_EQ(
      m_context->Map(dynamic.Get(), 0, D3D11_MAP_WRITE_NO_OVERWRITE, 0, &twice),
      S_OK);
  m_context->Unmap(dynamic.Get(), 0);
}

// Binding a buffer makes the context hold a reference, so the count tells whether a call took
// effect: 1 means only the test holds the buffer, 2 means it is bound.
TEST_F(D3D11Misuse, DroppedContextCallsChangeNothing) {
  Ref<ID3D11Buffer> constants = Buffer(16, D3D11_BIND_CONSTANT_BUFFER);
  Ref<ID3D11Buffer> vertices = Buffer(64, D3D11_BIND_VERTEX_BUFFER);
  ID3D11Buffer *list[] = {vertices.Get()};
  // A vertex buffer is no constant buffer; slot 14 does not exist.
  m_context->PSSetConstantBuffers(0, 1, list);
  EXPECT_EQ(RefCount(vertices.Get()), 1u);
  ID3D11Buffer *cb[] = {constants.Get()};
  m_context->PSSetConstantBuffers(14, 1, cb);
  EXPECT_EQ(RefCount(constants.Get()), 1u);
  // Slot 13 is the last of the 14 constant buffer slots, so this is the one call here that must
  // bind.
  m_context->PSSetConstantBuffers(13, 1, cb);
  EXPECT_EQ(RefCount(constants.Get()), 2u);
  // Without strides the buffer is not bound.
  m_context->IASetVertexBuffers(0, 1, list, nullptr, nullptr);
  EXPECT_EQ(RefCount(vertices.Get()), 1u);
  // The buffer was created with the vertex bind only, so it is refused as an index buffer.
  m_context->IASetIndexBuffer(vertices.Get(), DXGI_FORMAT_R16_UINT, 0);
  EXPECT_EQ(RefCount(vertices.Get()), 1u);
  const std::vector<std::string> calls =
      platform::testing::RecordedD3D11Calls(m_device.Get());
  // Four calls are dropped: the vertex buffer as constant buffer, slot 14, the missing strides,
  // and the index buffer. The comparison adds 1 for each line that starts with the prefix.
  std::size_t ignored = 0;
  for (const std::string &line : calls)
    ignored += line.rfind("IgnoredCall(", 0) == 0;
  EXPECT_EQ(ignored, 4u);
}

} // namespace

namespace {

TEST_F(D3D11Misuse, ResourcesBeyondTwoGigabytesAreRefused) {
  // Level 0 alone takes 16384 * 16384 * 16 bytes = 4 GiB, and a mip count of 0 adds the rest of
  // the chain. That size is exactly 2 to the power of 32 and would wrap to 0 in 32-bit arithmetic,
  // so sizes must be computed in 64 bits.
  D3D11_TEXTURE2D_DESC huge =
      TextureDesc(16384, 16384, DXGI_FORMAT_R32G32B32A32_FLOAT,
                  D3D11_BIND_SHADER_RESOURCE, 0);
  ID3D11Texture2D *texture = reinterpret_cast<ID3D11Texture2D *>(1);
  // Each field is valid by itself, so the answer is E_OUTOFMEMORY and not the E_INVALIDARG of a
  // malformed description; the marker must still be replaced by null.
  EXPECT_EQ(m_device->CreateTexture2D(&huge, nullptr, &texture), E_OUTOFMEMORY);
  EXPECT_EQ(texture, nullptr);
}

} // namespace
