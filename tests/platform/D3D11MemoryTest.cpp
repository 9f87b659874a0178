// D3D11MemoryTest.cpp: resources hold their bytes in the documented
// layouts, and copies, updates, clears, resolves, mips and maps act on them,
// with the same results on the recording executor and on OpenGL.
#include "tests/platform/D3D11TestSupport.h"

#include <Imath/half.h>

#include <algorithm>
#include <cstring>

using namespace d3dtest;

namespace {

using platform::testing::D3DExecutor;

// Runs each test once per executor. Results are judged by bytes read back through staging copies,
// so both executors must agree on layout and rounding; checks on the recorded call list are
// limited to the recording executor.
class D3D11Memory : public D3D11Test,
                    public ::testing::WithParamInterface<D3DExecutor> {
protected:
  void SetUp() override {
    D3D11Test::SetUp();
    // The choice has to precede CreateDevice, which makes the device that uses it. The assertion
    // on the kind afterwards keeps a device on the other executor from passing the tests under the
    // wrong name.
    platform::testing::SelectD3DExecutor(GetParam());
    ASSERT_TRUE(CreateDevice());
    ASSERT_EQ(platform::testing::D3DExecutorInfo(m_device.Get()).kind,
              GetParam());
  }
  void TearDown() override {
    // The device is null when SetUp stopped early. Otherwise its diagnostics must be empty, which
    // also catches problems that left the compared bytes correct, and they are read while m_device
    // is still held.
    if (m_device) {
      EXPECT_EQ(platform::testing::D3DExecutorDiagnostics(m_device.Get()),
                std::vector<std::string>{});
    }
    D3D11Test::TearDown();
    // The selection is not tied to this fixture, so it is put back for tests that create a device
    // without choosing an executor.
    platform::testing::SelectD3DExecutor(D3DExecutor::Recording);
  }
  bool Recording() const { return GetParam() == D3DExecutor::Recording; }

  // The bytes of one texel after clearing a 1 x 1 render target of
  // `format` to `colour`.
  std::vector<BYTE> ClearedTexel(DXGI_FORMAT format, const FLOAT colour[4],
                                 UINT bytes) {
    // A default-usage target cannot be mapped for reading, so the cleared texel travels through a
    // staging texture of the same size and format.
    Ref<ID3D11Texture2D> target =
        Texture2D(TextureDesc(1, 1, format, D3D11_BIND_RENDER_TARGET));
    Ref<ID3D11RenderTargetView> view;
    EXPECT_EQ(
        m_device->CreateRenderTargetView(target.Get(), nullptr, view.Out()),
        S_OK);
    m_context->ClearRenderTargetView(view.Get(), colour);
    // Staging textures may have no bind flags, hence the 0; size and format must equal the
    // target's for CopyResource.
    D3D11_TEXTURE2D_DESC desc = TextureDesc(1, 1, format, 0);
    desc.Usage = D3D11_USAGE_STAGING;
    desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
    Ref<ID3D11Texture2D> staging = Texture2D(desc);
    m_context->CopyResource(staging.Get(), target.Get());
    D3D11_MAPPED_SUBRESOURCE mapped{};
    EXPECT_EQ(m_context->Map(staging.Get(), 0, D3D11_MAP_READ, 0, &mapped),
              S_OK);
    // The only texel sits at the start of the mapping, so no pitch is involved. `bytes` must not
    // exceed what one texel of the format occupies.
    std::vector<BYTE> texel(bytes);
    std::memcpy(texel.data(), mapped.pData, bytes);
    m_context->Unmap(staging.Get(), 0);
    return texel;
  }
};

// Lays the values out as they stand in memory, so expectations can be written as numbers: on a
// little-endian machine the 16-bit value 0x3800 becomes the bytes 00 38.
template <class T> std::vector<BYTE> BytesOf(std::initializer_list<T> values) {
  std::vector<BYTE> bytes(values.size() * sizeof(T));
  std::memcpy(bytes.data(), values.begin(), bytes.size());
  return bytes;
}

TEST_P(D3D11Memory, CopyToStagingKeepsRowsAtAPaddedPitch) {
  // Every component gets its own value, so a swapped row, column or channel shows up: y = 2, x =
  // 1, c = 3 gives 213.25. The quarter is exact in binary.
  float texels[4][4][4];
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x)
      for (int c = 0; c < 4; ++c)
        texels[y][x][c] = static_cast<float>(y * 100 + x * 10 + c) + 0.25f;
  // The source rows are tightly packed: 4 texels of 16 bytes make a pitch of 64.
  D3D11_SUBRESOURCE_DATA data{texels, sizeof texels[0], 0};
  D3D11_TEXTURE2D_DESC desc = TextureDesc(4, 4, DXGI_FORMAT_R32G32B32A32_FLOAT,
                                          D3D11_BIND_SHADER_RESOURCE);
  desc.Usage = D3D11_USAGE_IMMUTABLE;
  Ref<ID3D11Texture2D> source = Texture2D(desc, &data);
  // The same description is turned into its staging twin; the bind flags must go and CPU read
  // access must come, or creation would be refused.
  desc.Usage = D3D11_USAGE_STAGING;
  desc.BindFlags = 0;
  desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
  Ref<ID3D11Texture2D> staging = Texture2D(desc);
  m_context->CopyResource(staging.Get(), source.Get());
  D3D11_MAPPED_SUBRESOURCE mapped{};
  ASSERT_EQ(m_context->Map(staging.Get(), 0, D3D11_MAP_READ, 0, &mapped), S_OK);
  // A row holds 64 bytes of texels but is padded to 256, and four such rows make the 1024 bytes of
  // the slice. Code that assumed packed rows would read padding from the second row on.
  EXPECT_EQ(mapped.RowPitch, 256u);
  EXPECT_EQ(mapped.DepthPitch, 1024u);
  for (int y = 0; y < 4; ++y)
    EXPECT_EQ(std::memcmp(static_cast<BYTE *>(mapped.pData) + y * 256,
                          texels[y], sizeof texels[y]),
              0)
        << "row " << y;
  m_context->Unmap(staging.Get(), 0);
}

TEST_P(D3D11Memory, VolumeSlicesAreOneDepthPitchApart) {
  // 24 texels, each with its own index in the top byte, so texel 23 is 0x17000000 and no two are
  // alike.
  std::vector<std::uint32_t> texels(4 * 2 * 3);
  for (std::size_t i = 0; i < texels.size(); ++i)
    texels[i] = 0x01000000u * static_cast<std::uint32_t>(i);
  // The initial data is packed: 4 texels of 4 bytes give a row pitch of 16, and 2 rows give a
  // slice pitch of 32. The mapping below uses wider pitches, so creation has to spread the rows
  // out.
  D3D11_SUBRESOURCE_DATA data{texels.data(), 16, 32};
  // Staging usage lets the volume be filled at creation and mapped directly, with no copy in
  // between.
  D3D11_TEXTURE3D_DESC desc{4,
                            2,
                            3,
                            1,
                            DXGI_FORMAT_R8G8B8A8_UNORM,
                            D3D11_USAGE_STAGING,
                            0,
                            D3D11_CPU_ACCESS_READ,
                            0};
  Ref<ID3D11Texture3D> volume;
  ASSERT_EQ(m_device->CreateTexture3D(&desc, &data, volume.Out()), S_OK);
  D3D11_MAPPED_SUBRESOURCE mapped{};
  ASSERT_EQ(m_context->Map(volume.Get(), 0, D3D11_MAP_READ, 0, &mapped), S_OK);
  EXPECT_EQ(mapped.RowPitch, 256u);
  // Two rows of 256 bytes each.
  EXPECT_EQ(mapped.DepthPitch, 512u);
  std::uint32_t last = 0;
  // Slice 2, row 1, column 3 is byte 1024 + 256 + 12 = 1292 of the mapping, and index 2 * 8 + 1 *
  // 4 + 3 = 23 of the packed source.
  std::memcpy(&last, static_cast<BYTE *>(mapped.pData) + 2 * 512 + 256 + 3 * 4,
              4);
  EXPECT_EQ(last, texels[23]);
  m_context->Unmap(volume.Get(), 0);
}

TEST_P(D3D11Memory, ClearsConvertAsTheRuntimeDoes) {
  // One colour covers a rounding tie, a negative value, a value above 1 and an exact 1. For UNORM,
  // 0.5 * 255 = 127.5 becomes 128; for SNORM, 0.5 * 127 = 63.5 becomes 64 and -0.5 becomes -64,
  // stored as 0xC0.
  const FLOAT mixed[4] = {0.5f, -0.5f, 2.7f, 1.0f};
  // A third gives 85 of 255 and 341 of 1023. In the 10-10-10-2 case the alpha of 0.5 * 3 = 1.5
  // rounds to 2 and is stored in the top two bits. The BGRA case has the same values with blue
  // first.
  const FLOAT third[4] = {1.0f / 3.0f, 0.0f, 1.0f, 0.5f};
  const struct {
    DXGI_FORMAT format;
    const FLOAT *colour;
    std::vector<BYTE> expected;
  } cases[] = {
      // UNORM rounds to nearest and clamps.
      {DXGI_FORMAT_R8G8B8A8_UNORM, mixed, {128, 0, 255, 255}},
      {DXGI_FORMAT_R8G8B8A8_UNORM, third, {85, 0, 255, 128}},
      // SNORM rounds to nearest and clamps to [-1, 1].
      {DXGI_FORMAT_R8G8B8A8_SNORM, mixed, {64, 0xC0, 127, 127}},
      // Integer formats truncate.
      {DXGI_FORMAT_R8G8B8A8_UINT, mixed, {0, 0, 2, 1}},
      {DXGI_FORMAT_R16G16_SINT, mixed, BytesOf<std::int16_t>({0, 0})},
      // IEEE half.
      {DXGI_FORMAT_R16G16B16A16_FLOAT, third,
       BytesOf<std::uint16_t>(
           {Imath::half(1.0f / 3.0f).bits(), 0, 0x3C00, 0x3800})},
      {DXGI_FORMAT_R32_FLOAT, mixed, BytesOf<float>({0.5f})},
      {DXGI_FORMAT_B8G8R8A8_UNORM, third, {255, 0, 85, 128}},
      {DXGI_FORMAT_R10G10B10A2_UNORM, third,
       BytesOf<std::uint32_t>({341u | 1023u << 20 | 2u << 30})},
  };
  // The length of the expected bytes also tells ClearedTexel how much to read, so each entry must
  // list one whole texel.
  for (const auto &c : cases)
    EXPECT_EQ(
        ClearedTexel(c.format, c.colour, static_cast<UINT>(c.expected.size())),
        c.expected)
        << "format " << c.format;
}

TEST_P(D3D11Memory, ResolvedTargetAndBackBufferHoldTheClearColour) {
  // SetUp already made a device; it is replaced by one whose back buffer has 4 samples. The
  // executor selected in SetUp still applies.
  ReleaseDevice();
  ASSERT_TRUE(CreateDevice(4));
  const FLOAT colour[4] = {0.0f, 0.5f, 1.0f, 1.0f};
  Ref<ID3D11Texture2D> target = Texture2D(TextureDesc(
      8, 8, DXGI_FORMAT_R16G16B16A16_FLOAT, D3D11_BIND_RENDER_TARGET, 1, 4));
  Ref<ID3D11RenderTargetView> view;
  ASSERT_EQ(m_device->CreateRenderTargetView(target.Get(), nullptr, view.Out()),
            S_OK);
  // All four samples of a pixel receive the same colour, so their average is that colour exactly
  // and the resolve can be compared bit for bit.
  m_context->ClearRenderTargetView(view.Get(), colour);
  Ref<ID3D11Texture2D> resolved = Texture2D(TextureDesc(
      8, 8, DXGI_FORMAT_R16G16B16A16_FLOAT, D3D11_BIND_SHADER_RESOURCE));
  m_context->ResolveSubresource(resolved.Get(), 0, target.Get(), 0,
                                DXGI_FORMAT_R16G16B16A16_FLOAT);
  const std::vector<BYTE> pixels = ReadBack(resolved.Get());
  // 8 x 8 texels of 8 bytes: ReadBack returns packed rows, without the padding a mapping has.
  ASSERT_EQ(pixels.size(), 8u * 8 * 8);
  for (std::size_t i = 0; i < pixels.size(); i += 8) {
    // Compared as raw half bits: 0x3800 is 0.5 and 0x3C00 is 1.0.
    std::uint16_t texel[4];
    std::memcpy(texel, pixels.data() + i, 8);
    ASSERT_EQ(texel[0], 0u);
    ASSERT_EQ(texel[1], 0x3800u);
    ASSERT_EQ(texel[2], 0x3C00u);
    ASSERT_EQ(texel[3], 0x3C00u);
  }

  // The 4-sample back buffer, resolved as the engine's read-back does.
  Ref<ID3D11Texture2D> back;
  ASSERT_EQ(m_swapChain->GetBuffer(0, IID_ID3D11Texture2D, back.OutVoid()),
            S_OK);
  Ref<ID3D11RenderTargetView> backView;
  ASSERT_EQ(
      m_device->CreateRenderTargetView(back.Get(), nullptr, backView.Out()),
      S_OK);
  m_context->ClearRenderTargetView(backView.Get(), colour);
  // A resolve needs a single-sample destination of the same size and a matching format, here that
  // of the 640 x 480 back buffer.
  Ref<ID3D11Texture2D> single =
      Texture2D(TextureDesc(640, 480, DXGI_FORMAT_R8G8B8A8_UNORM, 0));
  m_context->ResolveSubresource(single.Get(), 0, back.Get(), 0,
                                DXGI_FORMAT_R8G8B8A8_UNORM);
  const std::vector<BYTE> rgba = ReadBack(single.Get());
  ASSERT_EQ(rgba.size(), 640u * 480 * 4);
  // The 0.5 of the clear colour is 127.5 of 255 and rounds up to 128.
  const BYTE expected[4] = {0, 128, 255, 255};
  // The first and last pixels stand for the whole image; a clear or resolve that covered only part
  // of it would most likely miss one of them.
  EXPECT_EQ(std::memcmp(rgba.data(), expected, 4), 0);
  EXPECT_EQ(std::memcmp(rgba.data() + rgba.size() - 4, expected, 4), 0);

  // Integer formats cannot be resolved: the call is dropped.
  Ref<ID3D11Texture2D> integers = Texture2D(TextureDesc(
      8, 8, DXGI_FORMAT_R8G8B8A8_UINT, D3D11_BIND_RENDER_TARGET, 1, 4));
  Ref<ID3D11Texture2D> integerTarget =
      Texture2D(TextureDesc(8, 8, DXGI_FORMAT_R8G8B8A8_UINT, 0));
  m_context->ResolveSubresource(integerTarget.Get(), 0, integers.Get(), 0,
                                DXGI_FORMAT_R8G8B8A8_UINT);
  // Only the recording executor's call list is inspected. rfind with position 0 is a prefix test,
  // and the ignored resolve must be the latest entry, so no other context call may come between.
  if (Recording()) {
    const auto calls = platform::testing::RecordedD3D11Calls(m_device.Get());
    EXPECT_EQ(calls.back().rfind("IgnoredCall(ResolveSubresource", 0), 0u)
        << calls.back();
  }
}

// Expected values are read as one little-endian number. For D24S8, depth 1.0 fills the low 24 bits
// and the stencil 0x5A is the byte above. For D32S8X24 the float 1.0, 0x3F800000, comes first and
// the stencil is the fifth byte.
TEST_P(D3D11Memory, DepthStencilClearWritesDepthAndStencil) {
  // The last texel's bytes that hold depth and stencil, little-endian.
  const struct {
    DXGI_FORMAT texture;
    DXGI_FORMAT view;
    UINT bytes;
    std::uint64_t expected;
  } formats[] = {
      {DXGI_FORMAT_R24G8_TYPELESS, DXGI_FORMAT_D24_UNORM_S8_UINT, 4,
       0x5AFFFFFFu},
      {DXGI_FORMAT_R32G8X24_TYPELESS, DXGI_FORMAT_D32_FLOAT_S8X24_UINT, 5,
       0x5A3F800000u},
      {DXGI_FORMAT_R16_TYPELESS, DXGI_FORMAT_D16_UNORM, 2, 0xFFFFu},
      {DXGI_FORMAT_R32_TYPELESS, DXGI_FORMAT_D32_FLOAT, 4, 0x3F800000u},
  };
  for (const auto &f : formats) {
    // The textures are typeless and the view names the depth format, so the view needs an explicit
    // description.
    Ref<ID3D11Texture2D> depth =
        Texture2D(TextureDesc(4, 4, f.texture, D3D11_BIND_DEPTH_STENCIL));
    D3D11_DEPTH_STENCIL_VIEW_DESC dsv{};
    dsv.Format = f.view;
    dsv.ViewDimension = D3D11_DSV_DIMENSION_TEXTURE2D;
    Ref<ID3D11DepthStencilView> view;
    ASSERT_EQ(m_device->CreateDepthStencilView(depth.Get(), &dsv, view.Out()),
              S_OK);
    // Three clears in a fixed order: 0.25 must be overwritten by the second, which sets depth and
    // stencil together. The third passes stencil 7 without the stencil flag, so 0x5A has to
    // survive; a clear that ignored the flags would leave 7.
    m_context->ClearDepthStencilView(view.Get(), D3D11_CLEAR_DEPTH, 0.25f, 0);
    m_context->ClearDepthStencilView(
        view.Get(), D3D11_CLEAR_DEPTH | D3D11_CLEAR_STENCIL, 1.0f, 0x5A);
    m_context->ClearDepthStencilView(view.Get(), D3D11_CLEAR_DEPTH, 1.0f, 7);
    D3D11_TEXTURE2D_DESC desc = TextureDesc(4, 4, f.texture, 0);
    desc.Usage = D3D11_USAGE_STAGING;
    desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
    Ref<ID3D11Texture2D> staging = Texture2D(desc);
    m_context->CopyResource(staging.Get(), depth.Get());
    D3D11_MAPPED_SUBRESOURCE mapped{};
    ASSERT_EQ(m_context->Map(staging.Get(), 0, D3D11_MAP_READ, 0, &mapped),
              S_OK);
    // The 64-bit format is compared on 5 bytes only, since its last 24 bits are unused, yet its
    // texels still lie 8 bytes apart.
    const UINT texel = f.bytes == 5 ? 8 : f.bytes;
    // Row 3, column 3: the last texel shows that the clear reached the end of the texture. The
    // mapped pitch is used because rows may be padded.
    const BYTE *last =
        static_cast<BYTE *>(mapped.pData) + 3 * mapped.RowPitch + 3 * texel;
    // Starts at zero because the copy below fills only the low bytes, and the rest must not
    // disturb the comparison.
    std::uint64_t v = 0;
    std::memcpy(&v, last, f.bytes);
    EXPECT_EQ(v, f.expected) << "view format " << f.view;
    m_context->Unmap(staging.Get(), 0);
  }
}

TEST_P(D3D11Memory, GenerateMipsAveragesOnlyWithTheFlag) {
  // Each 2 x 2 quadrant averages to one texel of level 1: the reds 0, 40, 40, 0 give 20, and the
  // blues 4, 8, 12, 20 give 44 / 4 = 11.
  const BYTE texels[4][4][4] = {
      {{0, 0, 0, 255}, {40, 0, 0, 255}, {200, 0, 0, 255}, {200, 0, 0, 255}},
      {{40, 0, 0, 255}, {0, 0, 0, 255}, {200, 0, 0, 255}, {200, 0, 0, 255}},
      {{0, 100, 0, 255}, {0, 100, 0, 255}, {0, 0, 4, 255}, {0, 0, 8, 255}},
      {{0, 100, 0, 255}, {0, 100, 0, 255}, {0, 0, 12, 255}, {0, 0, 20, 255}},
  };
  // GENERATE_MIPS requires both the render-target and the shader-resource bind, and a mip count of
  // 0 requests levels of 4, 2 and 1 texels.
  Ref<ID3D11Texture2D> texture = Texture2D(
      TextureDesc(4, 4, DXGI_FORMAT_R8G8B8A8_UNORM,
                  D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE, 0, 1,
                  D3D11_RESOURCE_MISC_GENERATE_MIPS));
  m_context->UpdateSubresource(texture.Get(), 0, nullptr, texels, 16, 0);
  D3D11_TEXTURE2D_DESC made{};
  texture->GetDesc(&made);
  EXPECT_EQ(made.MipLevels, 3u); // 0 asked for the full chain
  // MipLevels -1: every level from the most detailed one on.
  D3D11_SHADER_RESOURCE_VIEW_DESC all{};
  all.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
  all.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2D;
  all.Texture2D = {0, UINT(-1)};
  Ref<ID3D11ShaderResourceView> view;
  ASSERT_EQ(m_device->CreateShaderResourceView(texture.Get(), &all, view.Out()),
            S_OK);
  // Starting at level 1, three levels would reach level 3, but the chain ends at level 2.
  all.Texture2D = {1, 3}; // one level too many
  ID3D11ShaderResourceView *refused = nullptr;
  EXPECT_EQ(m_device->CreateShaderResourceView(texture.Get(), &all, &refused),
            E_INVALIDARG);
  m_context->GenerateMips(view.Get());
  const std::vector<BYTE> level1 = ReadBack(texture.Get(), 1);
  const std::vector<BYTE> expected1 = {20, 0,   0, 255, 200, 0, 0,  255,
                                       0,  100, 0, 255, 0,   0, 11, 255};
  EXPECT_EQ(level1, expected1);
  const std::vector<BYTE> level2 = ReadBack(texture.Get(), 2);
  // Averages of level 1: red (20 + 200) / 4 = 55, green 100 / 4 = 25, and blue 11 / 4 = 2.75,
  // which rounds to 3. Truncation would give 2.
  const std::vector<BYTE> expected2 = {55, 25, 3, 255};
  EXPECT_EQ(level2, expected2);

  // A one-level texture without the flag: recorded, and nothing changes.
  Ref<ID3D11Texture2D> plain = Texture2D(
      TextureDesc(4, 4, DXGI_FORMAT_R8G8B8A8_UNORM,
                  D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE));
  m_context->UpdateSubresource(plain.Get(), 0, nullptr, texels, 16, 0);
  Ref<ID3D11ShaderResourceView> plainView;
  ASSERT_EQ(
      m_device->CreateShaderResourceView(plain.Get(), nullptr, plainView.Out()),
      S_OK);
  m_context->GenerateMips(plainView.Get());
  // The call must be the last one recorded, so this look at the list comes before the ReadBack
  // below.
  if (Recording()) {
    const auto calls = platform::testing::RecordedD3D11Calls(m_device.Get());
    EXPECT_NE(calls.back().find("GenerateMips"), std::string::npos)
        << calls.back();
  }
  const std::vector<BYTE> unchanged = ReadBack(plain.Get());
  EXPECT_EQ(std::memcmp(unchanged.data(), texels, sizeof texels), 0);
}

// A chain is filtered only when something reads or overwrites the
// resource, once however often it was asked for, and from what level 0
// held when it was asked for.
TEST_P(D3D11Memory, MipsAreFilteredWhenFirstNeededFromTheLevelAskedFor) {
  // The first image is a red ramp of 40 per column and 10 per row, at most 150, so it fits a byte.
  // The second is green with alpha 0, so a chain filtered from the wrong image is obvious.
  BYTE first[4][4][4] = {}, second[4][4][4] = {};
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      first[y][x][0] = BYTE(40 * x + 10 * y);
      first[y][x][3] = 255;
      second[y][x][1] = 200;
    }
  Ref<ID3D11Texture2D> texture = Texture2D(
      TextureDesc(4, 4, DXGI_FORMAT_R8G8B8A8_UNORM,
                  D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE, 0, 1,
                  D3D11_RESOURCE_MISC_GENERATE_MIPS));
  Ref<ID3D11ShaderResourceView> view;
  ASSERT_EQ(
      m_device->CreateShaderResourceView(texture.Get(), nullptr, view.Out()),
      S_OK);
  // Adds both counters, so the test holds whether the chain is filtered on the device or in
  // memory.
  const auto chains = [&] {
    const auto counters =
        platform::testing::D3DExecutorCounters(m_device.Get());
    return counters.deviceMipChains + counters.memoryMipChains;
  };
  // The order matters: fill, then ask twice, then look at the counter. Two requests with nothing
  // in between must leave it at 0, as no one has needed the levels yet.
  m_context->UpdateSubresource(texture.Get(), 0, nullptr, first, 16, 0);
  m_context->GenerateMips(view.Get());
  m_context->GenerateMips(view.Get());
  EXPECT_EQ(chains(), 0u);
  // Level 0 overwritten: the chain of the first contents comes first.
  m_context->UpdateSubresource(texture.Get(), 0, nullptr, second, 16, 0);
  // The overwrite forces out the pending chain, and the two requests count as one.
  EXPECT_EQ(chains(), 1u);
  const std::vector<BYTE> level1 = ReadBack(texture.Get(), 1);
  // Averages of the first image, not the second: the top-left block holds 0, 40, 10 and 50, which
  // gives 25, and the bottom-right block holds 100, 140, 110 and 150, which gives 125.
  const std::vector<BYTE> expected1 = {25, 0, 0, 255, 105, 0, 0, 255,
                                       45, 0, 0, 255, 125, 0, 0, 255};
  EXPECT_EQ(level1, expected1);
  // Still one: no chain was requested after the second image went in, so reading level 1 has
  // nothing left to filter.
  EXPECT_EQ(chains(), 1u);
}

TEST_P(D3D11Memory, BoxesLimitUpdatesAndCopies) {
  Ref<ID3D11Texture2D> texture = Texture2D(
      TextureDesc(4, 4, DXGI_FORMAT_R8_UNORM, D3D11_BIND_SHADER_RESOURCE));
  const BYTE block[2][2] = {{1, 2}, {3, 4}};
  // Boxes are left, top, front, right, bottom, back, with the far edges excluded: columns 1 and 2
  // of rows 2 and 3. The source pitch is 2, the width of the block.
  const D3D11_BOX box{1, 2, 0, 3, 4, 1};
  m_context->UpdateSubresource(texture.Get(), 0, &box, block, 2, 0);
  const std::vector<BYTE> after = ReadBack(texture.Get());
  const std::vector<BYTE> expected = {0, 0, 0, 0, 0, 0, 0, 0,
                                      0, 1, 2, 0, 0, 3, 4, 0};
  EXPECT_EQ(after, expected);

  Ref<ID3D11Texture2D> target =
      Texture2D(TextureDesc(4, 4, DXGI_FORMAT_R8_UNORM, 0));
  const D3D11_BOX source{1, 3, 0, 3, 4, 1}; // the row "3 4"
  m_context->CopySubresourceRegion(target.Get(), 0, 0, 0, 0, texture.Get(), 0,
                                   &source);
  const std::vector<BYTE> copied = ReadBack(target.Get());
  const std::vector<BYTE> expectedCopy = {3, 4, 0, 0, 0, 0, 0, 0,
                                          0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(copied, expectedCopy);

  // A box reaching past the source is dropped; so is one past the target.
  const D3D11_BOX tooWide{2, 0, 0, 5, 1, 1};
  m_context->CopySubresourceRegion(target.Get(), 0, 0, 0, 0, texture.Get(), 0,
                                   &tooWide);
  m_context->CopySubresourceRegion(target.Get(), 0, 3, 3, 0, texture.Get(), 0,
                                   &source);
  EXPECT_EQ(ReadBack(target.Get()), expectedCopy);

  // Buffers: boxes in bytes.
  Ref<ID3D11Buffer> buffer = Buffer(16, D3D11_BIND_VERTEX_BUFFER);
  const BYTE bytes[4] = {9, 8, 7, 6};
  // Only left and right count for a buffer, while the other extents must still be 0 to 1: bytes 4
  // to 7 receive 9, 8, 7, 6. The pitches are 0 because there is just one row.
  const D3D11_BOX range{4, 0, 0, 8, 1, 1};
  m_context->UpdateSubresource(buffer.Get(), 0, &range, bytes, 0, 0);
  Ref<ID3D11Buffer> staging =
      Buffer(16, 0, D3D11_USAGE_STAGING, D3D11_CPU_ACCESS_READ);
  // Bytes 4 and 5 of the source, 9 and 8, go to offset 10 of the staging buffer. The zeros checked
  // at 9 and 12 show that the copy neither starts early nor runs long.
  const D3D11_BOX part{4, 0, 0, 6, 1, 1};
  m_context->CopySubresourceRegion(staging.Get(), 0, 10, 0, 0, buffer.Get(), 0,
                                   &part);
  D3D11_MAPPED_SUBRESOURCE mapped{};
  ASSERT_EQ(m_context->Map(staging.Get(), 0, D3D11_MAP_READ, 0, &mapped), S_OK);
  const BYTE *p = static_cast<BYTE *>(mapped.pData);
  EXPECT_EQ(p[9], 0);
  EXPECT_EQ(p[10], 9);
  EXPECT_EQ(p[11], 8);
  EXPECT_EQ(p[12], 0);
  m_context->Unmap(staging.Get(), 0);
}

// A discarding map promises nothing about the old contents. Here the memory comes back filled with
// one non-zero byte, so code that relies on earlier data or on zeros fails visibly.
TEST_P(D3D11Memory, DiscardHandsOutAPattern) {
  Ref<ID3D11Buffer> buffer =
      Buffer(256, D3D11_BIND_CONSTANT_BUFFER, D3D11_USAGE_DYNAMIC,
             D3D11_CPU_ACCESS_WRITE);
  D3D11_MAPPED_SUBRESOURCE mapped{};
  ASSERT_EQ(
      m_context->Map(buffer.Get(), 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped),
      S_OK);
  EXPECT_EQ(mapped.RowPitch, 256u);
  const BYTE *p = static_cast<BYTE *>(mapped.pData);
  EXPECT_NE(p[0], 0);
  EXPECT_TRUE(std::all_of(p, p + 256, [&](BYTE b) { return b == p[0]; }));
  // Zeros are written so that the second map can tell: byte 17 would still be 0 if the old
  // contents were handed out again.
  std::memset(mapped.pData, 0, 256);
  m_context->Unmap(buffer.Get(), 0);
  ASSERT_EQ(
      m_context->Map(buffer.Get(), 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped),
      S_OK);
  EXPECT_NE(static_cast<BYTE *>(mapped.pData)[17], 0); // old contents gone
  m_context->Unmap(buffer.Get(), 0);
}

// Each test runs under both executors, and the generator puts the executor's name at the end of
// the test name in place of an index.
INSTANTIATE_TEST_SUITE_P(Executors, D3D11Memory,
                         ::testing::Values(D3DExecutor::Recording,
                                           D3DExecutor::Gl),
                         [](const ::testing::TestParamInfo<D3DExecutor> &info) {
                           return info.param == D3DExecutor::Gl ? "Gl"
                                                                : "Recording";
                         });

} // namespace
