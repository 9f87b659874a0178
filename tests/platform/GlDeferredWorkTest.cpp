// GlDeferredWorkTest.cpp: work the OpenGL executor puts off. Mips are
// filtered by GL, level by level as the filter in main memory does within
// one unit of each format's last place, and made only when a view that
// reaches them is drawn with or the resource is written, with no read-back.
// Depth-stencil clears wait for the next draw that tests depth, or for any
// other use of the texture.
#include "tests/platform/GlTestSupport.h"

#include "platform/src/common/FourFloatCodec.h"
#include "platform/src/d3d11/ResourceMemory.h"
#include "platform/src/dxgi/FormatTable.h"

#include <cmath>
#include <cstring>
#include <random>

using namespace gltest;
using d3dtest::TextureDesc;
using platform::testing::D3DExecutorCounters;
using platform::testing::SD3DExecutorCounters;

namespace {

const char kFullScreenTriangle[] =
    "float4 Main(uint id:SV_VertexID):SV_Position{\n"
    "  float2 uv=float2((id<<1)&2,id&2);return "
    "float4(uv*float2(2,-2)+float2(-1,1),0,1);}\n";

// Level-0 bytes of `format`: random values of its range, encoded.
std::vector<BYTE> RandomTexels(DXGI_FORMAT format, std::size_t texels,
                               unsigned stream) {
  const platform::dxgi::SFormatInfo &info = platform::dxgi::FormatInfo(format);
  std::mt19937 random(stream);
  const bool signedRange = info.kind == platform::dxgi::FK_SNORM;
  std::uniform_real_distribution<float> value(signedRange ? -1.0f : 0.0f, 1.0f);
  std::vector<platform::detail::SFloat4> floats(texels);
  for (platform::detail::SFloat4 &f : floats)
    f = {value(random), value(random), value(random), value(random)};
  std::vector<BYTE> bytes(texels * info.bitsPerBlock / 8);
  platform::detail::EncodeChannelRow(info.layout, floats.data(), texels,
                                     bytes.data());
  return bytes;
}

// The stored value of each channel of each texel, signed channels sign
// extended: neighbouring values of every kind (floats of one sign
// included) differ by one.
std::vector<std::int64_t> ChannelValues(DXGI_FORMAT format,
                                        const std::vector<BYTE> &bytes) {
  const platform::detail::SChannelLayout &layout =
      platform::dxgi::FormatInfo(format).layout;
  std::vector<std::int64_t> values;
  for (std::size_t at = 0; at + layout.bytes <= bytes.size();
       at += layout.bytes) {
    for (unsigned k = 0; k < layout.count; ++k) {
      const platform::detail::SChannel &c = layout.channels[k];
      const unsigned first = c.offset / 8;
      std::uint64_t pixel = 0;
      std::memcpy(&pixel, bytes.data() + at + first,
                  std::min(8u, layout.bytes - first));
      const std::uint64_t mask = c.bits == 64 ? ~0ull : (1ull << c.bits) - 1;
      auto v = static_cast<std::int64_t>((pixel >> (c.offset % 8)) & mask);
      if ((c.kind == platform::detail::CK_SNORM ||
           c.kind == platform::detail::CK_SINT) &&
          (v >> (c.bits - 1)) != 0)
        v -= std::int64_t(1) << c.bits;
      values.push_back(v);
    }
  }
  return values;
}

class GlDeferredWork : public GlTest {
protected:
  void SetUp() override {
    GlTest::SetUp();
    CreateGlDevice();
  }
  void TearDown() override {
    m_sampleShader.Reset();
    m_sampleTarget.Reset();
    GlTest::TearDown();
  }

  SD3DExecutorCounters Counters() {
    return D3DExecutorCounters(m_device.Get());
  }

  // Subresource `sub` of `texture`, rows and slices packed, through a
  // staging copy.
  std::vector<BYTE> ReadSubresource(ID3D11Resource *texture, UINT sub) {
    D3D11_RESOURCE_DIMENSION dimension;
    texture->GetType(&dimension);
    Ref<ID3D11Resource> staging;
    UINT width = 0, height = 0, depth = 1, mips = 0;
    DXGI_FORMAT format = DXGI_FORMAT_UNKNOWN;
    if (dimension == D3D11_RESOURCE_DIMENSION_TEXTURE3D) {
      D3D11_TEXTURE3D_DESC d;
      static_cast<ID3D11Texture3D *>(texture)->GetDesc(&d);
      d.Usage = D3D11_USAGE_STAGING;
      d.BindFlags = d.MiscFlags = 0;
      d.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
      Ref<ID3D11Texture3D> made;
      EXPECT_EQ(m_device->CreateTexture3D(&d, nullptr, made.Out()), S_OK);
      staging = Ref<ID3D11Resource>(made.Detach());
      width = d.Width, height = d.Height, depth = d.Depth, mips = d.MipLevels;
      format = d.Format;
    } else {
      D3D11_TEXTURE2D_DESC d;
      static_cast<ID3D11Texture2D *>(texture)->GetDesc(&d);
      d.Usage = D3D11_USAGE_STAGING;
      d.BindFlags = d.MiscFlags = 0;
      d.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
      Ref<ID3D11Texture2D> made;
      EXPECT_EQ(m_device->CreateTexture2D(&d, nullptr, made.Out()), S_OK);
      staging = Ref<ID3D11Resource>(made.Detach());
      width = d.Width, height = d.Height, mips = d.MipLevels;
      format = d.Format;
    }
    if (!staging)
      return {};
    m_context->CopyResource(staging.Get(), texture);
    D3D11_MAPPED_SUBRESOURCE mapped;
    EXPECT_EQ(m_context->Map(staging.Get(), sub, D3D11_MAP_READ, 0, &mapped),
              S_OK);
    const UINT mip = sub % mips;
    width = std::max(1u, width >> mip);
    height = std::max(1u, height >> mip);
    depth = std::max(1u, depth >> mip);
    const std::size_t row = std::size_t(width) *
                            platform::dxgi::FormatInfo(format).bitsPerBlock / 8;
    std::vector<BYTE> bytes(row * height * depth);
    for (UINT z = 0; z < depth; ++z)
      for (UINT y = 0; y < height; ++y)
        std::memcpy(bytes.data() + (std::size_t(z) * height + y) * row,
                    static_cast<const BYTE *>(mapped.pData) +
                        std::size_t(z) * mapped.DepthPitch +
                        std::size_t(y) * mapped.RowPitch,
                    row);
    m_context->Unmap(staging.Get(), sub);
    return bytes;
  }

  // Draws a full-screen triangle into a 4 x 4 target that samples `view`
  // at level `level` with a sampler whose largest level of detail is
  // `maxLod`.
  void Sample(ID3D11ShaderResourceView *view, float level, float maxLod) {
    if (!m_sampleShader) {
      m_sampleShader =
          PixelShader("Texture2D T:register(t0);SamplerState S:register(s0);\n"
                      "cbuffer C:register(b0){float Level;};\n"
                      "float4 Main(float4 p:SV_Position):SV_Target{\n"
                      "  return T.SampleLevel(S,p.xy/4.0,Level);}\n");
      m_sampleTarget = Texture2D(TextureDesc(4, 4, DXGI_FORMAT_R8G8B8A8_UNORM,
                                             D3D11_BIND_RENDER_TARGET));
    }
    D3D11_SAMPLER_DESC desc = d3dtest::LinearWrapSamplerDesc();
    desc.MaxLOD = maxLod;
    Ref<ID3D11SamplerState> sampler = Sampler(desc);
    const float constants[4] = {level, 0, 0, 0};
    Ref<ID3D11Buffer> buffer = Constants(constants, sizeof constants);
    Ref<ID3D11VertexShader> vs = VertexShader(kFullScreenTriangle);
    Ref<ID3D11RenderTargetView> target = TargetView(m_sampleTarget.Get());
    ID3D11RenderTargetView *rtv = target.Get();
    m_context->OMSetRenderTargets(1, &rtv, nullptr);
    Viewport(4, 4);
    m_context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    m_context->VSSetShader(vs.Get(), nullptr, 0);
    m_context->PSSetShader(m_sampleShader.Get(), nullptr, 0);
    m_context->PSSetShaderResources(0, 1, &view);
    ID3D11SamplerState *s = sampler.Get();
    m_context->PSSetSamplers(0, 1, &s);
    ID3D11Buffer *b = buffer.Get();
    m_context->PSSetConstantBuffers(0, 1, &b);
    m_context->Draw(3, 0);
    m_context->OMSetRenderTargets(0, nullptr, nullptr);
  }

  Ref<ID3D11PixelShader> m_sampleShader;
  Ref<ID3D11Texture2D> m_sampleTarget;
};

struct SMipCase {
  DXGI_FORMAT format;
  D3D11_RESOURCE_DIMENSION dimension;
  UINT width, height, depthOrSlices;
  UINT firstSlice, slices; // of the view, for arrays
};

// Odd sizes, whose last row and column the filter leaves out, a slice range
// of an array and a volume, each level against the filter in main memory:
// within one unit of the last place per level, as each level is made from
// the one above.
TEST_F(GlDeferredWork, MipsGlFiltersAsMainMemoryDoesWithinTheLastPlace) {
  constexpr auto k2D = D3D11_RESOURCE_DIMENSION_TEXTURE2D;
  const SMipCase cases[] = {
      {DXGI_FORMAT_R8G8B8A8_UNORM, k2D, 13, 6, 1, 0, 1},
      {DXGI_FORMAT_R8G8B8A8_UNORM_SRGB, k2D, 13, 6, 1, 0, 1},
      {DXGI_FORMAT_B8G8R8A8_UNORM, k2D, 13, 6, 1, 0, 1},
      {DXGI_FORMAT_B8G8R8X8_UNORM, k2D, 13, 6, 1, 0, 1},
      {DXGI_FORMAT_R8G8_SNORM, k2D, 13, 6, 1, 0, 1},
      {DXGI_FORMAT_A8_UNORM, k2D, 13, 6, 1, 0, 1},
      {DXGI_FORMAT_R16G16B16A16_UNORM, k2D, 13, 6, 1, 0, 1},
      {DXGI_FORMAT_R16G16B16A16_FLOAT, k2D, 13, 6, 1, 0, 1},
      {DXGI_FORMAT_R16G16_FLOAT, k2D, 13, 6, 1, 0, 1},
      {DXGI_FORMAT_R32G32B32A32_FLOAT, k2D, 13, 6, 1, 0, 1},
      {DXGI_FORMAT_R32_FLOAT, k2D, 13, 6, 1, 0, 1},
      {DXGI_FORMAT_R10G10B10A2_UNORM, k2D, 13, 6, 1, 0, 1},
      {DXGI_FORMAT_R11G11B10_FLOAT, k2D, 13, 6, 1, 0, 1},
      {DXGI_FORMAT_B5G6R5_UNORM, k2D, 13, 6, 1, 0, 1},
      {DXGI_FORMAT_R16G16B16A16_UNORM, k2D, 9, 16, 4, 1, 2},
      {DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_RESOURCE_DIMENSION_TEXTURE3D, 9, 6, 5,
       0, 1},
  };
  for (const SMipCase &c : cases) {
    const platform::dxgi::SFormatInfo &info =
        platform::dxgi::FormatInfo(c.format);
    SCOPED_TRACE(std::string(info.name) + " " + std::to_string(c.width) + "x" +
                 std::to_string(c.height) + "x" +
                 std::to_string(c.depthOrSlices));
    const bool volume = c.dimension == D3D11_RESOURCE_DIMENSION_TEXTURE3D;
    UINT levels = 1;
    while ((std::max({c.width, c.height, volume ? c.depthOrSlices : 1u}) >>
            levels) > 0)
      ++levels;
    const UINT slices = volume ? 1 : c.depthOrSlices;
    const UINT depth = volume ? c.depthOrSlices : 1;
    const UINT bind = D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE;
    Ref<ID3D11Resource> texture;
    if (volume) {
      const D3D11_TEXTURE3D_DESC d{
          c.width, c.height, depth,
          levels,  c.format, D3D11_USAGE_DEFAULT,
          bind,    0,        D3D11_RESOURCE_MISC_GENERATE_MIPS};
      Ref<ID3D11Texture3D> made;
      ASSERT_EQ(m_device->CreateTexture3D(&d, nullptr, made.Out()), S_OK);
      texture = Ref<ID3D11Resource>(made.Detach());
    } else {
      D3D11_TEXTURE2D_DESC d =
          TextureDesc(c.width, c.height, c.format, bind, levels, 1,
                      D3D11_RESOURCE_MISC_GENERATE_MIPS);
      d.ArraySize = slices;
      texture = Ref<ID3D11Resource>(Texture2D(d).Detach());
    }
    ASSERT_TRUE(texture);

    // What the filter in main memory makes of the same top levels.
    platform::d3d11::SResourceDesc desc;
    desc.dimension = c.dimension;
    desc.width = c.width;
    desc.height = c.height;
    desc.depth = depth;
    desc.mipLevels = levels;
    desc.arraySize = slices;
    desc.format = c.format;
    desc.usage = D3D11_USAGE_STAGING;
    std::unique_ptr<platform::d3d11::CResourceMemory> expected =
        platform::d3d11::CResourceMemory::Create(desc);
    ASSERT_TRUE(expected);
    const std::size_t texels = std::size_t(c.width) * c.height * depth;
    for (UINT slice = 0; slice < slices; ++slice) {
      const std::vector<BYTE> top = RandomTexels(c.format, texels, slice + 1);
      const UINT row = c.width * info.bitsPerBlock / 8;
      m_context->UpdateSubresource(texture.Get(), slice * levels, nullptr,
                                   top.data(), row, row * c.height);
      expected->Update(slice * levels, nullptr, top.data(), row,
                       row * c.height);
    }
    D3D11_SHADER_RESOURCE_VIEW_DESC viewDesc{};
    viewDesc.Format = c.format;
    if (volume) {
      viewDesc.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE3D;
      viewDesc.Texture3D.MipLevels = levels;
    } else {
      viewDesc.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2DARRAY;
      viewDesc.Texture2DArray = {0, levels, c.firstSlice, c.slices};
    }
    Ref<ID3D11ShaderResourceView> view;
    ASSERT_EQ(m_device->CreateShaderResourceView(texture.Get(), &viewDesc,
                                                 view.Out()),
              S_OK);
    platform::d3d11::SViewDesc filtered;
    filtered.name.kind = platform::testing::DXO_SHADER_RESOURCE_VIEW;
    filtered.format = c.format;
    filtered.mipCount = levels;
    filtered.firstSlice = volume ? 0 : c.firstSlice;
    filtered.sliceCount = volume ? 1 : c.slices;
    expected->GenerateMips(filtered);

    const SD3DExecutorCounters before = Counters();
    m_context->GenerateMips(view.Get());
    for (UINT slice = 0; slice < slices; ++slice)
      for (UINT mip = 1; mip < levels; ++mip) {
        const UINT sub = mip + slice * levels;
        const std::vector<BYTE> made = ReadSubresource(texture.Get(), sub);
        const platform::d3d11::SSubresourceLayout &l = expected->Layout(sub);
        std::vector<BYTE> wanted;
        for (UINT z = 0; z < l.depth; ++z)
          for (UINT y = 0; y < l.height; ++y) {
            const BYTE *from = expected->Data(sub) +
                               std::size_t(z) * l.depthPitch +
                               std::size_t(y) * l.rowPitch;
            wanted.insert(wanted.end(), from, from + l.rowBytes);
          }
        const std::vector<std::int64_t> a = ChannelValues(c.format, made);
        const std::vector<std::int64_t> b = ChannelValues(c.format, wanted);
        ASSERT_EQ(a.size(), b.size());
        for (std::size_t i = 0; i < a.size(); ++i)
          ASSERT_LE(std::abs(a[i] - b[i]), std::int64_t(mip))
              << "slice " << slice << ", level " << mip << ", value " << i
              << ": " << a[i] << " made, " << b[i] << " expected";
      }
    const SD3DExecutorCounters after = Counters();
    EXPECT_EQ(after.deviceMipChains - before.deviceMipChains, 1u);
    EXPECT_EQ(after.memoryMipChains, before.memoryMipChains);
  }
}

// Mips wait for the first draw whose view and sampler reach them, or for
// the next write of the resource, whose old top level they are made from;
// nothing is read back meanwhile.
TEST_F(GlDeferredWork, MipsMadeWhenReachedOrBeforeTheNextWriteOnly) {
  Ref<ID3D11Texture2D> texture = Texture2D(
      TextureDesc(8, 8, DXGI_FORMAT_R8G8B8A8_UNORM,
                  D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE, 4, 1,
                  D3D11_RESOURCE_MISC_GENERATE_MIPS));
  Ref<ID3D11RenderTargetView> target = TargetView(texture.Get());
  Ref<ID3D11ShaderResourceView> view = ResourceView(texture.Get());
  D3D11_SHADER_RESOURCE_VIEW_DESC topDesc{};
  topDesc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
  topDesc.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2D;
  topDesc.Texture2D = {0, 1};
  Ref<ID3D11ShaderResourceView> topView = ResourceView(texture.Get(), &topDesc);
  const float red[4] = {1, 0, 0, 1}, blue[4] = {0, 0, 1, 1};
  const SD3DExecutorCounters start = Counters();
  auto made = [&] {
    return Counters().deviceMipChains - start.deviceMipChains;
  };

  m_context->ClearRenderTargetView(target.Get(), red);
  m_context->GenerateMips(view.Get());
  m_context->GenerateMips(view.Get());
  EXPECT_EQ(made(), 0u) << "asked for";
  Sample(topView.Get(), 0, D3D11_FLOAT32_MAX);
  Sample(view.Get(), 0, 0.0f);
  EXPECT_EQ(made(), 0u) << "drawn with views and samplers of the top level";
  Sample(view.Get(), 2, D3D11_FLOAT32_MAX);
  EXPECT_EQ(made(), 1u) << "drawn with level 2";
  m_context->GenerateMips(view.Get());
  Sample(view.Get(), 2, D3D11_FLOAT32_MAX);
  EXPECT_EQ(made(), 1u) << "asked for again, nothing written";

  // Blue's mips, asked for, wait while red overwrites the top level they
  // come from (a copy of it kept), and are made from it when read.
  m_context->ClearRenderTargetView(target.Get(), blue);
  m_context->GenerateMips(view.Get());
  m_context->ClearRenderTargetView(target.Get(), red);
  EXPECT_EQ(made(), 1u) << "blue's wait, their top level kept";
  const std::vector<float> level1 = ReadFloats(texture.Get(), 1);
  EXPECT_EQ(made(), 2u) << "blue's, from the kept level, when read";
  ASSERT_EQ(level1.size(), 4u * 4 * 4);
  for (std::size_t i = 0; i < level1.size(); ++i)
    ASSERT_EQ(level1[i], blue[i % 4]) << i;

  // Asked for and never reached nor overwritten: never made.
  m_context->GenerateMips(view.Get());
  const SD3DExecutorCounters end = Counters();
  EXPECT_EQ(made(), 2u);
  EXPECT_EQ(end.memoryMipChains, start.memoryMipChains);
  EXPECT_EQ(end.readBacks - start.readBacks, 4u) << "ReadFloats' four levels";
  EXPECT_EQ(end.waits, start.waits);
}

// Whether a draw makes pending mips is decided from its program: reads
// that stay on the first level (a level of detail of constant 0, a Load
// of level 0, a gather) make none, whatever the view and sampler reach;
// implicit levels, gradients and other levels make the chain, and a read
// of level 2 sees the filtered level. Mips asked for and then overwritten
// at their top level before any read keep a copy of that level and are
// made from it when read.
TEST_F(GlDeferredWork, MipsMadeForProgramsThatReadAboveTheFirstLevel) {
  struct SCase {
    const char *name;
    const char *read; // HLSL of a float4 from T, S and uv
    bool makesMips;
  };
  const SCase cases[] = {
      {"a level of 0", "T.SampleLevel(S,uv,0)", false},
      {"a level of 0.0 through an int", "T.SampleLevel(S,uv,(float)0)", false},
      {"a Load of level 0", "T.Load(int3(p.xy,0))", false},
      {"gathers",
       "float4(T.GatherRed(S,uv).x,T.GatherGreen(S,uv).y,"
       "T.GatherBlue(S,uv).z,T.GatherAlpha(S,uv).w)",
       false},
      {"a level of 2", "T.SampleLevel(S,uv,2)", true},
      {"an implicit level", "T.Sample(S,uv)", true},
      {"gradients", "T.SampleGrad(S,uv,float2(0.5,0),float2(0,0.5))", true},
      {"a bias", "T.SampleBias(S,uv,1)", true},
      {"a Load of level 2", "T.Load(int3(p.xy/4,2))", true},
  };
  Ref<ID3D11Texture2D> texture = Texture2D(
      TextureDesc(8, 8, DXGI_FORMAT_R8G8B8A8_UNORM,
                  D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE, 4, 1,
                  D3D11_RESOURCE_MISC_GENERATE_MIPS));
  Ref<ID3D11RenderTargetView> target = TargetView(texture.Get());
  Ref<ID3D11ShaderResourceView> view = ResourceView(texture.Get());
  Ref<ID3D11Texture2D> out = Texture2D(
      TextureDesc(4, 4, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_BIND_RENDER_TARGET));
  Ref<ID3D11RenderTargetView> outView = TargetView(out.Get());
  Ref<ID3D11VertexShader> vs = VertexShader(kFullScreenTriangle);
  Ref<ID3D11SamplerState> sampler = Sampler(d3dtest::LinearWrapSamplerDesc());
  // Draws the read into the 4 x 4 target; its first texel.
  auto draw = [&](const char *read) {
    Ref<ID3D11PixelShader> ps = PixelShader(
        std::string("Texture2D T:register(t0);SamplerState S:register(s0);\n"
                    "float4 Main(float4 p:SV_Position):SV_Target{\n"
                    "  float2 uv=p.xy/4.0;return ") +
        read + ";}\n");
    ID3D11RenderTargetView *rtv = outView.Get();
    m_context->OMSetRenderTargets(1, &rtv, nullptr);
    Viewport(4, 4);
    m_context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    m_context->VSSetShader(vs.Get(), nullptr, 0);
    m_context->PSSetShader(ps.Get(), nullptr, 0);
    ID3D11ShaderResourceView *srv = view.Get();
    m_context->PSSetShaderResources(0, 1, &srv);
    ID3D11SamplerState *s = sampler.Get();
    m_context->PSSetSamplers(0, 1, &s);
    m_context->Draw(3, 0);
    m_context->OMSetRenderTargets(0, nullptr, nullptr);
    const std::vector<float> texels = ReadFloats(out.Get());
    return std::vector<float>(texels.begin(), texels.begin() + 4);
  };
  const float colour[4] = {0.2f, 0.4f, 0.6f, 1.0f};
  const std::vector<float> expected(colour, colour + 4);
  auto near = [](const std::vector<float> &a, const std::vector<float> &b) {
    for (std::size_t i = 0; i < a.size(); ++i)
      if (std::abs(a[i] - b[i]) > 1.0f / 255)
        return false;
    return true;
  };
  for (const SCase &c : cases) {
    // A texture whose levels are all made anew: cleared, mips made by a
    // read of every level, then the colour and its mips asked for.
    const float black[4] = {0, 0, 0, 0};
    m_context->ClearRenderTargetView(target.Get(), black);
    m_context->GenerateMips(view.Get());
    draw("T.SampleLevel(S,uv,3)");
    m_context->ClearRenderTargetView(target.Get(), colour);
    m_context->GenerateMips(view.Get());
    const SD3DExecutorCounters before = Counters();
    const std::vector<float> read = draw(c.read);
    const SD3DExecutorCounters after = Counters();
    EXPECT_EQ(after.deviceMipChains - before.deviceMipChains,
              c.makesMips ? 1u : 0u)
        << c.name;
    EXPECT_EQ(after.mipLevelDraws - before.mipLevelDraws, c.makesMips ? 3u : 0u)
        << c.name;
    // Every level holds the colour: the top one, or its filtered mips.
    EXPECT_TRUE(near(read, expected))
        << c.name << ": " << read[0] << " " << read[1] << " " << read[2];
  }

  // Blue's mips, asked for, then red over the top level: no chain is made
  // until level 2 is read, which sees blue's; the first level is red.
  const float blue[4] = {0, 0, 1, 1}, red[4] = {1, 0, 0, 1};
  m_context->ClearRenderTargetView(target.Get(), blue);
  m_context->GenerateMips(view.Get());
  const SD3DExecutorCounters start = Counters();
  m_context->ClearRenderTargetView(target.Get(), red);
  EXPECT_EQ(Counters().deviceMipChains, start.deviceMipChains);
  EXPECT_EQ(Counters().mipSourceCopies - start.mipSourceCopies, 1u);
  EXPECT_TRUE(near(draw("T.SampleLevel(S,uv,0)"), {1, 0, 0, 1}));
  EXPECT_EQ(Counters().deviceMipChains, start.deviceMipChains);
  EXPECT_TRUE(near(draw("T.SampleLevel(S,uv,2)"), {0, 0, 1, 1}));
  EXPECT_EQ(Counters().deviceMipChains - start.deviceMipChains, 1u);
  // Asked for again after a write: the kept level is dropped unused.
  m_context->ClearRenderTargetView(target.Get(), blue);
  m_context->GenerateMips(view.Get());
  m_context->ClearRenderTargetView(target.Get(), red);
  m_context->GenerateMips(view.Get());
  EXPECT_TRUE(near(draw("T.SampleLevel(S,uv,2)"), {1, 0, 0, 1}));
  const SD3DExecutorCounters end = Counters();
  EXPECT_EQ(end.deviceMipChains - start.deviceMipChains, 2u);
  EXPECT_EQ(end.mipSourceCopies - start.mipSourceCopies, 2u);
  EXPECT_EQ(end.memoryMipChains, start.memoryMipChains);
}

// Clears merge until a draw tests depth against them; a draw without depth
// or a read-back sees them as if made at once.
TEST_F(GlDeferredWork, DepthClearsMergeAndMeetTheNextDepthTest) {
  D3D11_TEXTURE2D_DESC desc =
      TextureDesc(8, 8, DXGI_FORMAT_R24G8_TYPELESS, D3D11_BIND_DEPTH_STENCIL);
  Ref<ID3D11Texture2D> depth = Texture2D(desc);
  D3D11_DEPTH_STENCIL_VIEW_DESC dsvDesc{};
  dsvDesc.Format = DXGI_FORMAT_D24_UNORM_S8_UINT;
  dsvDesc.ViewDimension = D3D11_DSV_DIMENSION_TEXTURE2D;
  Ref<ID3D11DepthStencilView> dsv;
  ASSERT_EQ(m_device->CreateDepthStencilView(depth.Get(), &dsvDesc, dsv.Out()),
            S_OK);
  Ref<ID3D11Texture2D> colour = Texture2D(
      TextureDesc(8, 8, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_BIND_RENDER_TARGET));
  Ref<ID3D11RenderTargetView> rtv = TargetView(colour.Get());
  // A triangle over the target at depth 0.4, red, no depth writes.
  Ref<ID3D11VertexShader> vs =
      VertexShader("float4 Main(uint id:SV_VertexID):SV_Position{\n"
                   "  float2 uv=float2((id<<1)&2,id&2);return "
                   "float4(uv*float2(2,-2)+float2(-1,1),0.4,1);}\n");
  Ref<ID3D11PixelShader> ps =
      PixelShader("float4 Main():SV_Target{return float4(1,0,0,1);}");
  D3D11_DEPTH_STENCIL_DESC tested = DepthDesc(D3D11_COMPARISON_LESS);
  tested.DepthWriteMask = D3D11_DEPTH_WRITE_MASK_ZERO;
  Ref<ID3D11DepthStencilState> testedState = DepthState(tested);
  Ref<ID3D11DepthStencilState> untestedState =
      DepthState(DepthDesc(D3D11_COMPARISON_LESS, false));
  auto draw = [&](ID3D11DepthStencilState *state) {
    const float black[4] = {0, 0, 0, 1};
    m_context->ClearRenderTargetView(rtv.Get(), black);
    ID3D11RenderTargetView *target = rtv.Get();
    m_context->OMSetRenderTargets(1, &target, dsv.Get());
    m_context->OMSetDepthStencilState(state, 0);
    Viewport(8, 8);
    m_context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    m_context->VSSetShader(vs.Get(), nullptr, 0);
    m_context->PSSetShader(ps.Get(), nullptr, 0);
    m_context->Draw(3, 0);
    m_context->OMSetRenderTargets(0, nullptr, nullptr);
    return ReadFloats(colour.Get())[0];
  };
  // Depth and stencil of every texel: all alike.
  auto stored = [&] {
    const std::vector<BYTE> bytes = ReadBack(depth.Get());
    std::uint32_t first = 0;
    std::memcpy(&first, bytes.data(), 4);
    for (std::size_t i = 0; i < bytes.size(); i += 4)
      EXPECT_EQ(std::memcmp(&first, bytes.data() + i, 4), 0) << i;
    return first;
  };

  m_context->ClearDepthStencilView(
      dsv.Get(), D3D11_CLEAR_DEPTH | D3D11_CLEAR_STENCIL, 0.25f, 3);
  m_context->ClearDepthStencilView(dsv.Get(), D3D11_CLEAR_DEPTH, 0.5f, 9);
  EXPECT_EQ(draw(testedState.Get()), 1.0f) << "0.4 < 0.5 passes";
  const std::uint32_t half = stored();
  EXPECT_EQ(half >> 24, 3u);
  EXPECT_NEAR(double(half & 0xFFFFFF), 8388607.5, 1.0);

  m_context->ClearDepthStencilView(dsv.Get(), D3D11_CLEAR_DEPTH, 0.25f, 0);
  EXPECT_EQ(draw(untestedState.Get()), 1.0f) << "no test";
  EXPECT_EQ(draw(testedState.Get()), 0.0f) << "0.4 < 0.25 fails";
  m_context->ClearDepthStencilView(dsv.Get(), D3D11_CLEAR_STENCIL, 0.0f, 7);
  EXPECT_EQ(draw(untestedState.Get()), 1.0f);
  const std::uint32_t quarter = stored();
  EXPECT_EQ(quarter >> 24, 7u);
  EXPECT_NEAR(double(quarter & 0xFFFFFF), 4194303.75, 1.0);
}

} // namespace
