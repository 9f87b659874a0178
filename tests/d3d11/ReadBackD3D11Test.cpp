// ReadBackD3D11Test.cpp: reading the back buffer and 2D textures back into
// image data through the Direct3D 11 device context.
#include "tests/d3d11/D3D11DeviceFixture.h"
#include "tests/d3d11/ResourceContents.h"
#include "tests/d3d11/TestTextureD3D11.h"

#include "d3d11/TextureFactoryContextsD3D11.h"

#include "render/ComReference.h"

#include "foundation/ImageData.h"

#include "framework/ParentComponent.h"

#include "tests/render/fakes/FakeTextureData.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

#define ASSERT_SUCCEEDED(call) ASSERT_TRUE(SUCCEEDED(call))

using d3d11test::CountCalls;
using platform::testing::LiveD3D11Objects;

// Texture data holding the shader-resource view it is given.
class CSampledOnly : public C2DTextureContextDataD3D11 {
public:
  explicit CSampledOnly(ID3D11ShaderResourceView *srv) {
    SetViews(srv, nullptr, nullptr, nullptr);
  }
};

// Writes RGBA8 texels as a PAM file.
void WritePam(const std::filesystem::path &path, std::uint32_t width,
              std::uint32_t height, const std::uint8_t *rgba) {
  std::ofstream file(path, std::ios::binary);
  file << "P7\nWIDTH " << width << "\nHEIGHT " << height
       << "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
  file.write(reinterpret_cast<const char *>(rgba),
             static_cast<std::streamsize>(std::size_t{width} * height * 4));
}

// Every texel of the RGBA8 image is `expected`. On a difference the
// expected, actual and difference images go to failed-images/ under the
// working directory, named after the test.
::testing::AssertionResult EveryTexelIs(const CImageData &image,
                                        const std::uint8_t (&expected)[4]) {
  if (image.Format.ToWord() != 0x0403)
    return ::testing::AssertionFailure() << "format " << image.Format.ToWord();
  const std::size_t count = std::size_t{image.Size.Width} * image.Size.Height;
  std::vector<std::uint8_t> want(count * 4), difference(count * 4);
  std::size_t wrong = 0;
  for (std::size_t i = 0; i < count * 4; ++i) {
    want[i] = expected[i % 4];
    const int d = int(image.Pixels[i]) - int(want[i]);
    difference[i] = static_cast<std::uint8_t>(i % 4 == 3 ? 255 : std::abs(d));
    wrong += d != 0;
  }
  if (wrong == 0)
    return ::testing::AssertionSuccess();
  const ::testing::TestInfo *test =
      ::testing::UnitTest::GetInstance()->current_test_info();
  const std::filesystem::path dir =
      std::filesystem::current_path() / "failed-images";
  std::filesystem::create_directories(dir);
  const std::string stem =
      std::string(test->test_suite_name()) + "." + test->name();
  WritePam(dir / (stem + ".expected.pam"), image.Size.Width, image.Size.Height,
           want.data());
  WritePam(dir / (stem + ".actual.pam"), image.Size.Width, image.Size.Height,
           image.Pixels.get());
  WritePam(dir / (stem + ".difference.pam"), image.Size.Width,
           image.Size.Height, difference.data());
  return ::testing::AssertionFailure()
         << wrong << " channels differ; images in " << dir.string();
}

class ReadBackD3D11 : public d3d11test::D3D11DeviceTest {
protected:
  void SetUp() override {
    D3D11DeviceTest::SetUp();
    AddDevice();
    ASSERT_NE(Device(), nullptr);
    m_context = DeviceContext();
    m_immediate = m_context->GetImmediateContext();
  }

  // An image of 2 x 1 float texels (1, 2) that no read-back may touch.
  static void FillMarker(CImageData &image) {
    image.Resize(SSize{2, 1}, SVectorType(ORVST_FLOAT, 1));
    const float values[2] = {1.0f, 2.0f};
    std::memcpy(image.Pixels.get(), values, sizeof(values));
  }
  static ::testing::AssertionResult IsMarker(const CImageData &image) {
    const float values[2] = {1.0f, 2.0f};
    if (image.Size == SSize{2, 1} &&
        image.Format == SVectorType(ORVST_FLOAT, 1) &&
        image.GetByteSize() == 8 &&
        std::memcmp(image.Pixels.get(), values, 8) == 0)
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the image was changed";
  }

  C2DTextureFactoryContextD3D11 *Factory() const {
    return apptest::ContextAs<C2DTextureFactoryContextD3D11>(
        FindChild(m_device, "_2DTextureFactory"));
  }
  // A colour target of 8 x 4 texels made by the texture factory.
  std::unique_ptr<C2DTextureContextDataD3D11>
  MakeTarget(std::uint16_t format, std::uint32_t samples,
             bool multisampledView) const {
    return std::unique_ptr<C2DTextureContextDataD3D11>(
        dynamic_cast<C2DTextureContextDataD3D11 *>(
            Factory()->CreateColorTextureData(
                CTexelType::Color(SVectorType::FromWord(format)), SSize{8, 4},
                samples, multisampledView ? 1u : 0u, multisampledView, true,
                false)));
  }

  CDeviceContextD3D11 *m_context = nullptr;
  ID3D11DeviceContext *m_immediate = nullptr;
};

TEST_F(ReadBackD3D11, TheBackBufferReadsAsFourBytesPerTexel) {
  CComReference<ID3D11Texture2D> backBuffer;
  ASSERT_SUCCEEDED(m_context->GetSwapChain()->GetBuffer(0, IID_ID3D11Texture2D,
                                                        backBuffer.OutVoid()));
  CComReference<ID3D11RenderTargetView> view;
  ASSERT_SUCCEEDED(
      Device()->CreateRenderTargetView(backBuffer.Get(), nullptr, view.Out()));
  const FLOAT color[4] = {0.0f, 0.5f, 1.0f, 1.0f};
  m_immediate->ClearRenderTargetView(view.Get(), color);

  CImageData image;
  ASSERT_TRUE(m_context->ReadBack(image, nullptr));
  EXPECT_EQ(image.Size, (SSize{640, 480}));
  EXPECT_EQ(image.Format.ToWord(), 0x0403);
  // The device rounds 0.5 * 255 to nearest.
  EXPECT_TRUE(EveryTexelIs(image, {0, 128, 255, 255}));
}

TEST_F(ReadBackD3D11, AMultisampledTargetIsResolved) {
  STestTextureDesc desc;
  desc.Size = {8, 4};
  desc.SampleCount = 4;
  CTestTexture2D texture(Device(), desc);
  ASSERT_TRUE(texture.IsValid());
  const FLOAT color[4] = {1.0f, 0.0f, 0.2f, 1.0f};
  m_immediate->ClearRenderTargetView(texture.GetRenderTargetView(), color);
  ClearCalls();
  CImageData image;
  ASSERT_TRUE(m_context->ReadBack(image, &texture));
  EXPECT_EQ(CountCalls(Calls(), "ResolveSubresource("), 1)
      << ::testing::PrintToString(Calls());
  EXPECT_EQ(image.Size, (SSize{8, 4}));
  EXPECT_TRUE(EveryTexelIs(image, {255, 0, 51, 255}));
}

TEST_F(ReadBackD3D11, LevelZeroReplacesTheOldPixels) {
  STestTextureDesc desc;
  desc.Size = {8, 4};
  desc.MipLevels = 0;
  CTestTexture2D texture(Device(), desc);
  ASSERT_TRUE(texture.IsValid());
  std::vector<std::uint8_t> texels(8 * 4 * 4);
  for (std::size_t i = 0; i < texels.size(); ++i)
    texels[i] = static_cast<std::uint8_t>(i * 7 + 3);
  m_immediate->UpdateSubresource(texture.RenderedTexture(), 0, nullptr,
                                 texels.data(), 8 * 4, 0);
  // A coarser level of other texels, which the read-back leaves alone.
  const std::vector<std::uint8_t> level1(4 * 2 * 4, 0x55);
  m_immediate->UpdateSubresource(texture.RenderedTexture(), 1, nullptr,
                                 level1.data(), 4 * 4, 0);

  CImageData image;
  FillMarker(image);
  ASSERT_TRUE(m_context->ReadBack(image, &texture));
  EXPECT_EQ(image.Size, (SSize{8, 4}));
  EXPECT_EQ(image.Format.ToWord(), 0x0403);
  ASSERT_EQ(image.GetByteSize(), texels.size());
  EXPECT_EQ(std::vector<std::uint8_t>(image.Pixels.get(),
                                      image.Pixels.get() + texels.size()),
            texels);
}

TEST_F(ReadBackD3D11, FloatTexelsReadBackBitExact) {
  STestTextureDesc desc;
  desc.Size = {5, 3};
  desc.TexelType = CTexelType::Color(SVectorType(ORVST_FLOAT, 4));
  CTestTexture2D texture(Device(), desc);
  ASSERT_TRUE(texture.IsValid());
  const float specials[] = {0.0f,    -0.0f,    1.0f / 3.0f, -2.5f,   FLT_MAX,
                            FLT_MIN, 1.0e-40f, -1.0e30f,    65504.0f};
  std::vector<float> texels(5 * 3 * 4);
  for (std::size_t i = 0; i < texels.size(); ++i)
    texels[i] = specials[i % std::size(specials)] * float(1 + i % 3);
  m_immediate->UpdateSubresource(texture.RenderedTexture(), 0, nullptr,
                                 texels.data(), 5 * 16, 0);
  CImageData image;
  ASSERT_TRUE(m_context->ReadBack(image, &texture));
  EXPECT_EQ(image.Format.ToWord(), 0x040F);
  ASSERT_EQ(image.GetByteSize(), texels.size() * sizeof(float));
  EXPECT_EQ(std::memcmp(image.Pixels.get(), texels.data(), image.GetByteSize()),
            0);
}

// Images made into textures by the texture factory read back as they went
// in, in the storage format: texels that take the storage format unchanged
// come back bit for bit (32-bit integers of all 32 bits and half NaNs
// included: the top level is the image, not the mip generator's copy of
// it), normalised 32-bit integers as the plain integers they are stored
// as.
TEST_F(ReadBackD3D11, ImageTexturesReadBackAsTheirImages) {
  auto *factory = apptest::ContextAs<C2DTextureFactoryContextD3D11>(
      FindChild(m_device, "_2DTextureFactory"));
  ASSERT_NE(factory, nullptr);
  const std::uint16_t formats[][2] = {
      {0x0403, 0x0403}, {0x0203, 0x0203}, {0x040F, 0x040F}, {0x020E, 0x020E},
      {0x0108, 0x0108}, {0x030A, 0x030A}, {0x010B, 0x010A}, {0x040D, 0x040C},
  };
  for (const auto &[format, storage] : formats) {
    SCOPED_TRACE(::testing::Message() << std::hex << format);
    CImageData source;
    source.Resize(SSize{6, 5}, SVectorType::FromWord(format));
    for (std::uint32_t i = 0; i < source.GetByteSize(); ++i)
      source.Pixels[i] = static_cast<std::uint8_t>(i * 13 + 5);
    const std::unique_ptr<C2DTextureContextData> texture(
        factory->CreateTextureData(CTexelType::Color(source.Format), source));
    ASSERT_NE(texture, nullptr);
    CImageData image;
    ASSERT_TRUE(m_context->ReadBack(image, texture.get()));
    EXPECT_EQ(image.Format.ToWord(), storage);
    EXPECT_EQ(image.Size, source.Size);
    ASSERT_EQ(image.GetByteSize(), source.GetByteSize());
    EXPECT_EQ(std::memcmp(image.Pixels.get(), source.Pixels.get(),
                          source.GetByteSize()),
              0);
  }
}

TEST_F(ReadBackD3D11, SourcesItCannotReadGiveFalse) {
  // A texture of another device.
  CComReference<ID3D11Device> other;
  ASSERT_SUCCEEDED(D3D11CreateDeviceAndSwapChain(
      nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0,
      D3D11_SDK_VERSION, nullptr, nullptr, other.Out(), nullptr, nullptr));
  STestTextureDesc colorDesc;
  CTestTexture2D foreign(other.Get(), colorDesc);
  // Depth data without a shader-resource view.
  STestTextureDesc depthDesc;
  depthDesc.TexelType = CTexelType::DepthStencil(ORVDST_D32_FLOAT);
  depthDesc.ShaderResource = false;
  CTestTexture2D depth(Device(), depthDesc);
  // Texture data of the fake back end.
  SFakeViews views;
  views.ShaderResource = true;
  CFakeTextureData fake(m_context, CTexelType::Color(SVectorType()), {4, 4}, 1,
                        views);
  // A format whose mapped texels the image cannot hold as they are: a
  // typeless one (2 bytes against the 4 of the format it reads as). The
  // packed 10-bit formats are unpacked instead (tests below).
  D3D11_TEXTURE2D_DESC typelessDesc{};
  typelessDesc.Width = typelessDesc.Height = 4;
  typelessDesc.MipLevels = typelessDesc.ArraySize = 1;
  typelessDesc.Format = DXGI_FORMAT_R16_TYPELESS;
  typelessDesc.SampleDesc = {1, 0};
  typelessDesc.BindFlags = D3D11_BIND_SHADER_RESOURCE;
  CComReference<ID3D11Texture2D> typelessTexture;
  ASSERT_SUCCEEDED(
      Device()->CreateTexture2D(&typelessDesc, nullptr, typelessTexture.Out()));
  D3D11_SHADER_RESOURCE_VIEW_DESC typelessView{};
  typelessView.Format = DXGI_FORMAT_R16_UNORM;
  typelessView.ViewDimension = D3D_SRV_DIMENSION_TEXTURE2D;
  typelessView.Texture2D.MipLevels = 1;
  CComReference<ID3D11ShaderResourceView> typelessSrv;
  ASSERT_SUCCEEDED(Device()->CreateShaderResourceView(
      typelessTexture.Get(), &typelessView, typelessSrv.Out()));
  CSampledOnly typeless(typelessSrv.Detach());

  struct SCase {
    const char *What;
    C2DTextureContextData *Texture;
  };
  const SCase cases[] = {
      {"another device", &foreign},
      {"depth without a shader view", &depth},
      {"fake texture data", &fake},
      {"R16_TYPELESS", &typeless},
  };
  ASSERT_NE(foreign.GetShaderResourceView(), nullptr);
  for (const SCase &c : cases) {
    SCOPED_TRACE(c.What);
    const unsigned live = LiveD3D11Objects();
    ClearCalls();
    CImageData image;
    FillMarker(image);
    EXPECT_FALSE(m_context->ReadBack(image, c.Texture));
    EXPECT_TRUE(IsMarker(image));
    EXPECT_EQ(LiveD3D11Objects(), live);
    EXPECT_TRUE(Calls().empty()) << ::testing::PrintToString(Calls());
  }
}

TEST_F(ReadBackD3D11, FailedStepsLeaveTheImageAndNoObject) {
  STestTextureDesc desc;
  desc.Size = {8, 4};
  desc.SampleCount = 4;
  CTestTexture2D texture(Device(), desc);
  ASSERT_TRUE(texture.IsValid());
  struct SCase {
    const char *What;
    const char *Kind;
    unsigned AfterSuccesses;
  };
  const SCase cases[] = {
      {"resolve texture", "ID3D11Device::CreateTexture2D", 0},
      {"staging texture", "ID3D11Device::CreateTexture2D", 1},
      {"map", "ID3D11DeviceContext::Map", 0},
  };
  for (const SCase &c : cases) {
    SCOPED_TRACE(c.What);
    const unsigned live = LiveD3D11Objects();
    platform::testing::FailNextCall(c.Kind, E_OUTOFMEMORY, c.AfterSuccesses);
    CImageData image;
    FillMarker(image);
    EXPECT_FALSE(m_context->ReadBack(image, &texture));
    EXPECT_FALSE(platform::testing::HasPendingFailure(c.Kind));
    EXPECT_TRUE(IsMarker(image));
    EXPECT_EQ(LiveD3D11Objects(), live);
  }
  CImageData image;
  EXPECT_TRUE(m_context->ReadBack(image, &texture));
}

// The nearest 16-bit value of a 10-bit code.
std::uint16_t Widen10(std::uint32_t code) {
  return static_cast<std::uint16_t>((code * 65535u + 511u) / 1023u);
}

// Image texels of three 16-bit words, through the texture factory into a
// packed 10:10:10:2 texture and back: the image returned is the image.
TEST_F(ReadBackD3D11, PackedTenBitTexelsRoundTrip) {
  ASSERT_NE(Factory(), nullptr);
  struct SCase {
    const char *What;
    std::uint16_t Format;
    SSize Size;
    DXGI_FORMAT Storage;
  };
  const SCase cases[] = {
      // Every code once in each channel, each as its nearest 16-bit value.
      {"every normalised code",
       0x0305,
       {1024, 1},
       DXGI_FORMAT_R10G10B10A2_UNORM},
      // Integers below 1024, in rows narrower than the padded pitch.
      {"integers", 0x0304, {37, 5}, DXGI_FORMAT_R10G10B10A2_UINT},
  };
  for (const SCase &c : cases) {
    SCOPED_TRACE(c.What);
    CImageData source;
    source.Resize(c.Size, SVectorType::FromWord(c.Format));
    const std::uint32_t count = c.Size.Width * c.Size.Height;
    std::vector<std::uint16_t> words(std::size_t{count} * 3);
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::uint32_t codes[3] = {i % 1024, 1023 - i % 1024,
                                      (i * 389 + 17) % 1024};
      for (int ch = 0; ch < 3; ++ch)
        words[i * 3 + ch] = c.Format == 0x0305
                                ? Widen10(codes[ch])
                                : static_cast<std::uint16_t>(codes[ch]);
    }
    std::memcpy(source.Pixels.get(), words.data(), source.GetByteSize());
    const std::unique_ptr<C2DTextureContextData> texture(
        Factory()->CreateTextureData(CTexelType::Color(source.Format), source));
    ASSERT_NE(texture, nullptr);
    const auto *data =
        dynamic_cast<C2DTextureContextDataD3D11 *>(texture.get());
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(d3d11test::Texture2DDescOf(data->GetShaderResourceView()).Format,
              c.Storage);

    CImageData image;
    FillMarker(image);
    ASSERT_TRUE(m_context->ReadBack(image, texture.get()));
    EXPECT_EQ(image.Format.ToWord(), c.Format);
    EXPECT_EQ(image.Size, c.Size);
    ASSERT_EQ(image.GetByteSize(), source.GetByteSize());
    EXPECT_EQ(std::memcmp(image.Pixels.get(), source.Pixels.get(),
                          source.GetByteSize()),
              0);
  }
}

// A multisampled target sampled through its resolve texture holds its new
// drawing there only once prepared; the read-back prepares it and clears
// its flag, each time the target is bound and cleared anew.
TEST_F(ReadBackD3D11, AWrittenTargetIsPreparedBeforeItIsRead) {
  ASSERT_NE(Factory(), nullptr);
  const auto target = MakeTarget(0x0403, 4, false);
  ASSERT_NE(target, nullptr);
  ASSERT_NE(d3d11test::Texture2DDescOf(target->GetRenderTargetView())
                .SampleDesc.Count,
            1u);
  ASSERT_EQ(d3d11test::Texture2DDescOf(target->GetShaderResourceView())
                .SampleDesc.Count,
            1u);
  const std::vector<C2DTextureContextData *> targets = {target.get()};
  const struct {
    FLOAT Color[4];
    std::uint8_t Expected[4];
  } rounds[] = {{{1.0f, 0.0f, 0.2f, 1.0f}, {255, 0, 51, 255}},
                {{0.0f, 0.6f, 1.0f, 0.4f}, {0, 153, 255, 102}}};
  for (const auto &round : rounds) {
    ASSERT_TRUE(m_context->SetRenderTargets(nullptr, nullptr));
    ASSERT_TRUE(m_context->SetRenderTargets(&targets, nullptr));
    ASSERT_TRUE(target->NeedsPreparation());
    m_immediate->ClearRenderTargetView(target->GetRenderTargetView(),
                                       round.Color);
    ClearCalls();
    CImageData image;
    ASSERT_TRUE(m_context->ReadBack(image, target.get()));
    EXPECT_TRUE(EveryTexelIs(image, round.Expected));
    EXPECT_FALSE(target->NeedsPreparation());
    // The preparation's resolve into the sampled texture; the source has
    // one sample, so the read-back itself resolves nothing.
    EXPECT_EQ(CountCalls(Calls(), "ResolveSubresource("), 1)
        << ::testing::PrintToString(Calls());
  }
  // Without a new binding nothing is prepared again.
  ClearCalls();
  CImageData image;
  ASSERT_TRUE(m_context->ReadBack(image, target.get()));
  EXPECT_EQ(CountCalls(Calls(), "ResolveSubresource("), 0);
  EXPECT_EQ(CountCalls(Calls(), "GenerateMips("), 0);
  // Binding the bound target again, as the next frame does, makes no call
  // but marks it as written, so what is drawn next is read.
  ClearCalls();
  ASSERT_TRUE(m_context->SetRenderTargets(&targets, nullptr));
  EXPECT_TRUE(Calls().empty()) << ::testing::PrintToString(Calls());
  EXPECT_TRUE(target->NeedsPreparation());
  const FLOAT color[4] = {0.2f, 0.4f, 0.6f, 0.8f};
  m_immediate->ClearRenderTargetView(target->GetRenderTargetView(), color);
  ASSERT_TRUE(m_context->ReadBack(image, target.get()));
  EXPECT_TRUE(EveryTexelIs(image, {51, 102, 153, 204}));
}

// A read-back that fails before its copy leaves the flag for the next
// sampling.
TEST_F(ReadBackD3D11, AFailedReadBackLeavesTheFlagSet) {
  CComReference<ID3D11Device> other;
  ASSERT_SUCCEEDED(D3D11CreateDeviceAndSwapChain(
      nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0,
      D3D11_SDK_VERSION, nullptr, nullptr, other.Out(), nullptr, nullptr));
  C2DTextureContextDataD3D11 foreign(
      other.Get(), CTexelType::Color(SVectorType(ORVST_FLOAT, 4)), SSize{8, 4},
      4, 0, 1, false, true, false);
  ASSERT_TRUE(foreign.IsValid());
  foreign.SetNeedsPreparation(true);
  ClearCalls();
  CImageData image;
  FillMarker(image);
  EXPECT_FALSE(m_context->ReadBack(image, &foreign));
  EXPECT_TRUE(IsMarker(image));
  EXPECT_TRUE(foreign.NeedsPreparation());
  EXPECT_TRUE(Calls().empty()) << ::testing::PrintToString(Calls());
}

// Multisampled targets read through a multisampled view: resolved when
// their format can be, refused without a resolve otherwise.
TEST_F(ReadBackD3D11, MultisampledViewsResolveOnlyResolvableFormats) {
  ASSERT_NE(Factory(), nullptr);
  struct SCase {
    const char *What;
    std::uint16_t Format;
    bool Resolvable;
  };
  const SCase cases[] = {
      {"four floats", 0x040F, true},
      {"four unsigned bytes", 0x0402, false},
  };
  for (const SCase &c : cases) {
    SCOPED_TRACE(c.What);
    const auto target = MakeTarget(c.Format, 4, true);
    ASSERT_NE(target, nullptr);
    ASSERT_EQ(d3d11test::Texture2DDescOf(target->GetShaderResourceView())
                  .SampleDesc.Count,
              4u);
    const FLOAT color[4] = {1.0f, 0.0f, 0.25f, 1.0f};
    m_immediate->ClearRenderTargetView(target->GetRenderTargetView(), color);
    const unsigned live = LiveD3D11Objects();
    ClearCalls();
    CImageData image;
    FillMarker(image);
    EXPECT_EQ(m_context->ReadBack(image, target.get()), c.Resolvable);
    EXPECT_EQ(LiveD3D11Objects(), live);
    if (!c.Resolvable) {
      EXPECT_TRUE(IsMarker(image));
      EXPECT_EQ(CountCalls(Calls(), "ResolveSubresource("), 0);
      EXPECT_EQ(CountCalls(Calls(), "CreateTexture2D("), 0);
      continue;
    }
    EXPECT_EQ(CountCalls(Calls(), "ResolveSubresource("), 1)
        << ::testing::PrintToString(Calls());
    ASSERT_EQ(image.Format.ToWord(), 0x040F);
    ASSERT_EQ(image.Size, (SSize{8, 4}));
    for (std::uint32_t i = 0; i < 8 * 4 * 4; ++i) {
      float value = 0.0f;
      std::memcpy(&value, image.Pixels.get() + i * 4, 4);
      ASSERT_EQ(value, color[i % 4]) << i;
    }
  }
}

// A target drawn into four samples of unsigned bytes and sampled through a
// resolve texture never has its drawing resolved: its read-back is refused
// before anything is made or prepared, and the flag stays for the next
// sampling.
TEST_F(ReadBackD3D11, AnUnresolvableResolveTextureIsRefused) {
  ASSERT_NE(Factory(), nullptr);
  // One level: integer texels have no mips made on the GPU.
  const std::unique_ptr<C2DTextureContextDataD3D11> target(
      dynamic_cast<C2DTextureContextDataD3D11 *>(
          Factory()->CreateColorTextureData(
              CTexelType::Color(SVectorType(ORVST_UNSIGNED_CHAR, 4)),
              SSize{8, 4}, 4, 1, false, true, false)));
  ASSERT_NE(target, nullptr);
  ASSERT_NE(target->GetRenderTargetView(), nullptr);
  ASSERT_EQ(d3d11test::Texture2DDescOf(target->GetShaderResourceView())
                .SampleDesc.Count,
            1u);
  const std::vector<C2DTextureContextData *> targets = {target.get()};
  ASSERT_TRUE(m_context->SetRenderTargets(&targets, nullptr));
  ASSERT_TRUE(target->NeedsPreparation());
  const unsigned live = LiveD3D11Objects();
  ClearCalls();
  CImageData image;
  FillMarker(image);
  EXPECT_FALSE(m_context->ReadBack(image, target.get()));
  EXPECT_TRUE(IsMarker(image));
  EXPECT_TRUE(target->NeedsPreparation());
  EXPECT_EQ(LiveD3D11Objects(), live);
  EXPECT_TRUE(Calls().empty()) << ::testing::PrintToString(Calls());
}

// Once the device denies the resolve of half floats, a multisampled half
// target is refused like an integer one.
TEST_F(ReadBackD3D11, ADeniedResolveIsRefused) {
  platform::testing::DenyD3D11Format(DXGI_FORMAT_R16G16B16A16_FLOAT,
                                     D3D11_FORMAT_SUPPORT_MULTISAMPLE_RESOLVE);
  DeleteDevice();
  AddDevice();
  ASSERT_NE(Device(), nullptr);
  m_context = DeviceContext();
  m_immediate = m_context->GetImmediateContext();
  ASSERT_NE(Factory(), nullptr);
  const auto target = MakeTarget(0x040E, 4, true);
  ASSERT_NE(target, nullptr);
  const unsigned live = LiveD3D11Objects();
  ClearCalls();
  CImageData image;
  FillMarker(image);
  EXPECT_FALSE(m_context->ReadBack(image, target.get()));
  EXPECT_TRUE(IsMarker(image));
  EXPECT_EQ(LiveD3D11Objects(), live);
  EXPECT_EQ(CountCalls(Calls(), "ResolveSubresource("), 0);
}

// A readable depth-stencil texture of every depth-stencil type reads back
// as the one channel its shader view samples: float depth, 24-bit depth
// widened to 32-bit normalised, 16-bit normalised depth, or the stencil
// byte, each texel cleared to depth 0.25 and stencil 7.
TEST_F(ReadBackD3D11, DepthStencilTexturesReadAsTheChannelTheySample) {
  ASSERT_NE(Factory(), nullptr);
  struct SCase {
    ORV_DEPTH_STENCIL_TYPE Type;
    SVectorType Format;
    double Expected; // the value read, normalised ones over their maximum
  };
  const SCase cases[] = {
      {ORVDST_D32_FLOAT, SVectorType(ORVST_FLOAT, 1), 0.25},
      {ORVDST_D32_FLOAT_S8_DEPTH, SVectorType(ORVST_FLOAT, 1), 0.25},
      {ORVDST_D32_FLOAT_S8_STENCIL, SVectorType(ORVST_UNSIGNED_CHAR, 1), 7.0},
      {ORVDST_D24_UNORM_S8_DEPTH,
       SVectorType(ORVST_UNSIGNED_LONG_NORMALIZED, 1), 0.25},
      {ORVDST_D24_UNORM_S8_STENCIL, SVectorType(ORVST_UNSIGNED_CHAR, 1), 7.0},
      {ORVDST_D16_UNORM, SVectorType(ORVST_UNSIGNED_SHORT_NORMALIZED, 1), 0.25},
  };
  for (const SCase &c : cases) {
    SCOPED_TRACE("depth-stencil type " + std::to_string(c.Type));
    const std::unique_ptr<C2DTextureContextData> texture(
        Factory()->CreateDepthTextureData(CTexelType::DepthStencil(c.Type),
                                          SSize{8, 4}, 1, false, true));
    auto *depth = dynamic_cast<C2DTextureContextDataD3D11 *>(texture.get());
    ASSERT_NE(depth, nullptr);
    ASSERT_NE(depth->GetDepthStencilView(), nullptr);
    m_immediate->ClearDepthStencilView(depth->GetDepthStencilView(),
                                       D3D11_CLEAR_DEPTH | D3D11_CLEAR_STENCIL,
                                       0.25f, 7);
    CImageData image;
    ASSERT_TRUE(m_context->ReadBack(image, depth));
    EXPECT_EQ(image.Size, (SSize{8, 4}));
    ASSERT_EQ(image.Format, c.Format);
    for (std::uint32_t i = 0; i < 32; ++i) {
      double value = 0.0;
      const std::uint8_t *texel = image.Pixels.get() + i * c.Format.GetSize();
      switch (c.Format.ScalarType) {
      case ORVST_FLOAT: {
        float f;
        std::memcpy(&f, texel, 4);
        value = f;
        break;
      }
      case ORVST_UNSIGNED_LONG_NORMALIZED: {
        std::uint32_t u;
        std::memcpy(&u, texel, 4);
        value = u / 4294967295.0;
        break;
      }
      case ORVST_UNSIGNED_SHORT_NORMALIZED: {
        std::uint16_t u;
        std::memcpy(&u, texel, 2);
        value = u / 65535.0;
        break;
      }
      default:
        value = *texel;
      }
      ASSERT_NEAR(value, c.Expected, 1e-4) << "texel " << i;
    }
  }
}

// The failure rows above, on the texture factory's textures: another
// device's target, a depth texture without a shader view, and each failed
// step of a multisampled target.
TEST_F(ReadBackD3D11, FailuresOnFactoryTexturesLeaveTheImageAndNoObject) {
  ASSERT_NE(Factory(), nullptr);
  CComReference<ID3D11Device> other;
  ASSERT_SUCCEEDED(D3D11CreateDeviceAndSwapChain(
      nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0,
      D3D11_SDK_VERSION, nullptr, nullptr, other.Out(), nullptr, nullptr));
  C2DTextureContextDataD3D11 foreign(
      other.Get(), CTexelType::Color(SVectorType(ORVST_FLOAT, 4)), SSize{8, 4},
      1, 0, 1, false, true, false);
  ASSERT_TRUE(foreign.IsValid());
  const std::unique_ptr<C2DTextureContextData> depth(
      Factory()->CreateDepthTextureData(
          CTexelType::DepthStencil(ORVDST_D32_FLOAT), SSize{8, 4}, 1, false,
          false));
  ASSERT_NE(depth, nullptr);
  const auto target = MakeTarget(0x040F, 4, true);
  ASSERT_NE(target, nullptr);

  struct SCase {
    const char *What;
    C2DTextureContextData *Texture;
    const char *Kind; // a failed call, or none
    unsigned AfterSuccesses;
  };
  const SCase cases[] = {
      {"another device", &foreign, nullptr, 0},
      {"depth without a shader view", depth.get(), nullptr, 0},
      {"format support", target.get(), "ID3D11Device::CheckFormatSupport", 0},
      {"resolve texture", target.get(), "ID3D11Device::CreateTexture2D", 0},
      {"staging texture", target.get(), "ID3D11Device::CreateTexture2D", 1},
      {"map", target.get(), "ID3D11DeviceContext::Map", 0},
  };
  for (const SCase &c : cases) {
    SCOPED_TRACE(c.What);
    const unsigned live = LiveD3D11Objects();
    if (c.Kind)
      platform::testing::FailNextCall(c.Kind, E_OUTOFMEMORY, c.AfterSuccesses);
    CImageData image;
    FillMarker(image);
    EXPECT_FALSE(m_context->ReadBack(image, c.Texture));
    if (c.Kind) {
      EXPECT_FALSE(platform::testing::HasPendingFailure(c.Kind));
    }
    EXPECT_TRUE(IsMarker(image));
    EXPECT_EQ(LiveD3D11Objects(), live);
  }
  CImageData image;
  EXPECT_TRUE(m_context->ReadBack(image, target.get()));
}

} // namespace
