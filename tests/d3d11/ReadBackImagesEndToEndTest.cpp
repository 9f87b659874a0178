// ReadBackImagesEndToEndTest.cpp: screen and texture images read back from
// a Direct3D 11 device with its real texture factory: the back buffer into
// a PNG, a multisampled smart render target through its locks and a device
// removal, and a depth texture no shader reads.
#include "d3d11/TextureContextDataD3D11.h"

#include "tests/d3d11/D3D11DeviceFixture.h"
#include "tests/d3d11/ResourceContents.h"

#include "tests/render/fakes/FakeBatch.h"

#include "foundation/ImageData.h"
#include "image/FreeImageStream.h"
#include "image/ImageFileOutput.h"
#include "image/ReadBackImage.h"
#include "image/RenderTarget.h"
#include "image/RenderTargetCollection.h"

#include "render/BatchSet.h"
#include "render/ComReference.h"
#include "render/FactoryContext.h"
#include "render/RenderTargetManager.h"
#include "render/Renderer.h"

#include "application/Directory.h"

#include "framework/BindingLookup.h"
#include "framework/BoundContext.h"
#include "framework/PlainParentComponent.h"
#include "framework/UpdateManager.h"

#include "tests/support/ContextTree.h"

#include <FreeImage.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using platform::testing::LiveD3D11Objects;

// A 2D texture on "/Engine/Device" whose context asks the device's texture
// factory for a one-sample D32_FLOAT depth texture of 16 x 8 texels that
// no shader reads, and deletes it again on decompile.
class CUnreadDepthTexture : public C2DTextureBase {
public:
  explicit CUnreadDepthTexture(const std::string &name) : C2DTextureBase(name) {
    AddReferenceString("Device", "/Engine/Device");
  }
  CContext *CreateContext() override;
};

class CUnreadDepthTextureContext : public C2DTextureBaseContext {
public:
  ~CUnreadDepthTextureContext() override { delete GetContextData(); }
  bool DoCompile() override {
    const auto *device = GetBoundContextAs<CDeviceContext>(
        this, CTextureBase::GetStaticBindingTable().Device);
    auto *factory = dynamic_cast<C2DTextureFactoryContext *>(
        GetBoundContextByName(device, "_2DTextureFactory"));
    if (!factory)
      return false;
    std::unique_ptr<C2DTextureContextData> data(factory->CreateDepthTextureData(
        CTexelType::DepthStencil(ORVDST_D32_FLOAT), SSize{16, 8}, 1, false,
        false));
    if (!SetContextData(data.get()))
      return false;
    data.release();
    return true;
  }
  void DoDecompile() override {
    delete GetContextData();
    ForgetContextData();
  }
};

CContext *CUnreadDepthTexture::CreateContext() {
  return new CUnreadDepthTextureContext();
}

// Every texel of the image of four floats holds `color`.
::testing::AssertionResult EveryFloatTexelIs(const CImageData &image,
                                             const float (&color)[4]) {
  if (image.Format.ToWord() != 0x040F)
    return ::testing::AssertionFailure() << "format " << image.Format.ToWord();
  const std::size_t count = std::size_t{image.Size.Width} * image.Size.Height;
  for (std::size_t i = 0; i < count * 4; ++i) {
    float value = 0.0f;
    std::memcpy(&value, image.Pixels.get() + i * 4, 4);
    if (value != color[i % 4])
      return ::testing::AssertionFailure()
             << "channel " << i << ": " << value << " for " << color[i % 4];
  }
  return ::testing::AssertionSuccess();
}

class ReadBackImagesEndToEnd : public d3d11test::D3D11DeviceTest {
protected:
  void SetUp() override {
    D3D11DeviceTest::SetUp();
    AddDevice();
    InitialiseFreeImageOnce();
    CUpdateScope scope;
    auto resource = std::make_unique<CPlainParentComponent>("Resource");
    resource->AddChild(std::make_unique<CWorkingDirectory>());
    m_tree->Root->AddChild(std::move(resource));
  }

  CContext *ContextAt(const std::string &path) {
    return testsupport::FindContextAt(*m_tree->Root, path);
  }
  template <class T> T *ContextAs(const std::string &path) {
    return dynamic_cast<T *>(ContextAt(path));
  }
  template <class T>
  T *Add(CParentComponent &parent, std::unique_ptr<T> child) {
    CUpdateScope scope;
    T *added = child.get();
    parent.AddChild(std::move(child));
    return added;
  }

  // The renderer "/Engine/Renderer" drawing into the smart target
  // "/Engine/Target" of four floats, 4 samples, which the manager
  // "/Engine/RenderTargetManager" lends it.
  void AddTarget() {
    CUpdateScope scope;
    CParentComponent &engine = *m_tree->Engine;
    AddSetsAndManager(engine, "/Engine/Device", "/Engine/Renderer");
    engine.AddChild(MakeSetsRenderer("Renderer", "/Engine", "/Engine/Device",
                                     "/Engine/Target"));
    auto target = std::make_unique<CSmart2DRenderTarget>(
        "Target", kTargetSize, SVectorType(ORVST_FLOAT, 4), 4, true, false);
    target->AddReferenceString("Workload", "/Engine/Renderer");
    engine.AddChild(std::move(target));
  }
  CRenderTargetManagerContext *Manager() {
    return ContextAs<CRenderTargetManagerContext>(
        "/Engine/RenderTargetManager");
  }
  C2DTextureContextDataD3D11 *TargetData() {
    auto *context = ContextAs<C2DTextureBaseContext>("/Engine/Target");
    return context ? dynamic_cast<C2DTextureContextDataD3D11 *>(
                         context->GetContextData())
                   : nullptr;
  }
  static bool Compile(CContext *context) {
    return testsupport::CompileFailure(context).empty();
  }

  // One frame: the manager's workloads between the scene phases, then the
  // present.
  bool Frame() {
    if (!DeviceContext()->BeginScene())
      return false;
    for (CWorkloadContext *workload : Manager()->GetOrderedWorkloads())
      if (!workload->Execute())
        return false;
    return DeviceContext()->EndScene() && DeviceContext()->Present();
  }
  // Clears the target's multisampled texture through its render-target
  // view, as drawing would write it.
  void ClearTarget(const float (&color)[4]) {
    C2DTextureContextDataD3D11 *data = TargetData();
    ASSERT_NE(data, nullptr);
    DeviceContext()->GetImmediateContext()->ClearRenderTargetView(
        data->GetRenderTargetView(), color);
  }

  static constexpr SSize kTargetSize{48, 20};
};

TEST_F(ReadBackImagesEndToEnd, TheScreenGoesIntoAPngOfItsBytes) {
  CComReference<ID3D11Texture2D> backBuffer;
  ASSERT_TRUE(SUCCEEDED(DeviceContext()->GetSwapChain()->GetBuffer(
      0, IID_ID3D11Texture2D, backBuffer.OutVoid())));
  CComReference<ID3D11RenderTargetView> view;
  ASSERT_TRUE(SUCCEEDED(
      Device()->CreateRenderTargetView(backBuffer.Get(), nullptr, view.Out())));
  const FLOAT color[4] = {0.0f, 0.5f, 1.0f, 0.25f};
  DeviceContext()->GetImmediateContext()->ClearRenderTargetView(view.Get(),
                                                                color);
  // The device rounds to nearest: 0.5 * 255 = 127.5 gives 128. The window
  // shows no alpha, and neither does the screen image: 255, not 64.
  const std::uint8_t expected[4] = {0, 128, 255, 255};

  Add(*m_tree->Engine, std::make_unique<CScreenImage>("Screen"));
  auto *screen = ContextAs<CScreenImageContext>("/Engine/Screen");
  ASSERT_NE(screen, nullptr);
  ASSERT_EQ(testsupport::LockFailure(screen), "");
  screen->Lock();
  const CImageData *image = screen->GetImageData();
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->Size, (SSize{640, 480}));
  EXPECT_EQ(image->Format.ToWord(), 0x0403);
  ASSERT_EQ(image->GetByteSize(), 640u * 480u * 4u);
  for (std::size_t i = 0; i < image->GetByteSize(); ++i)
    ASSERT_EQ(image->Pixels[i], expected[i % 4]) << i;
  screen->Unlock();

  {
    CUpdateScope scope;
    auto output =
        std::make_unique<CImageFileOutput>("Output", "png", "screen.png");
    output->AddReferenceString("Directory", "/Resource/WorkingDirectory");
    output->AddReferenceString("Image", "/Engine/Screen");
    m_tree->Root->AddChild(std::move(output));
  }
  auto *output = ContextAs<CImageFileOutputContext>("/Output");
  ASSERT_NE(output, nullptr);
  ASSERT_EQ(testsupport::LockFailure(output), "");

  // FreeImage writes a bitmap whose alpha is opaque everywhere as an RGB
  // PNG; its texels read back with an alpha of 255.
  FIBITMAP *file = FreeImage_Load(FIF_PNG, "screen.png", 0);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(FreeImage_GetImageType(file), FIT_BITMAP);
  const unsigned bytes = FreeImage_GetBPP(file) / 8;
  EXPECT_TRUE(bytes == 3 || bytes == 4) << bytes;
  EXPECT_EQ(FreeImage_GetWidth(file), 640u);
  EXPECT_EQ(FreeImage_GetHeight(file), 480u);
  std::size_t wrong = 0;
  for (unsigned y = 0;
       (bytes == 3 || bytes == 4) && y < FreeImage_GetHeight(file); ++y) {
    const BYTE *line = FreeImage_GetScanLine(file, static_cast<int>(y));
    for (unsigned x = 0; x < FreeImage_GetWidth(file); ++x) {
      const BYTE *texel = line + x * bytes;
      const BYTE alpha = bytes == 4 ? texel[FI_RGBA_ALPHA] : 255;
      wrong += texel[FI_RGBA_RED] != expected[0] ||
               texel[FI_RGBA_GREEN] != expected[1] ||
               texel[FI_RGBA_BLUE] != expected[2] || alpha != expected[3];
    }
  }
  FreeImage_Unload(file);
  EXPECT_EQ(wrong, 0u);
}

// The texture image of a multisampled smart target reads what was drawn
// into it: once for two locks, anew after the last unlock, and from the
// new device's texture after a removal.
TEST_F(ReadBackImagesEndToEnd, ATextureImageReadsItsMultisampledTarget) {
  AddTarget();
  ASSERT_TRUE(Compile(Manager()));
  ASSERT_TRUE(Compile(ContextAt("/Engine/Target")));
  Add(*m_tree->Engine, std::make_unique<CTextureImage>(
                           "Dump", CComponentPath("/Engine/Target")));
  auto *dump = ContextAs<CTextureImageContext>("/Engine/Dump");
  ASSERT_NE(dump, nullptr);
  ASSERT_NE(TargetData(), nullptr);
  ASSERT_EQ(d3d11test::Texture2DDescOf(TargetData()->GetRenderTargetView())
                .SampleDesc.Count,
            4u);

  // The frame binds the target; drawing clears it.
  ASSERT_TRUE(Frame());
  const float first[4] = {0.25f, 0.5f, 0.75f, 1.0f};
  ClearTarget(first);
  ClearCalls();
  dump->Lock();
  dump->Lock();
  EXPECT_EQ(d3d11test::CountCalls(Calls(), "Map("), 1)
      << ::testing::PrintToString(Calls());
  ASSERT_NE(dump->GetImageData(), nullptr);
  EXPECT_EQ(dump->GetImageData()->Size, kTargetSize);
  EXPECT_TRUE(EveryFloatTexelIs(*dump->GetImageData(), first));
  EXPECT_EQ(dump->Unlock(), 1u);
  EXPECT_EQ(dump->Unlock(), 0u);
  EXPECT_EQ(dump->GetImageData(), nullptr);

  // The next frame draws again; a new lock reads again.
  ASSERT_TRUE(Frame());
  const float second[4] = {1.0f, 0.0f, 0.5f, 0.125f};
  ClearTarget(second);
  ClearCalls();
  dump->Lock();
  EXPECT_EQ(d3d11test::CountCalls(Calls(), "Map("), 1);
  ASSERT_NE(dump->GetImageData(), nullptr);
  EXPECT_TRUE(EveryFloatTexelIs(*dump->GetImageData(), second));
  dump->Unlock();

  // A removed device is made anew in the frame's present; the target gets
  // a texture of the new device, which the next lock reads.
  const std::uint64_t old = platform::testing::D3D11DeviceSerial(Device());
  platform::testing::QueuePresentResult(DXGI_ERROR_DEVICE_REMOVED);
  ASSERT_TRUE(Frame());
  ASSERT_NE(platform::testing::D3D11DeviceSerial(Device()), old);
  ASSERT_TRUE(Compile(ContextAt("/Engine/Target")));
  ASSERT_NE(TargetData(), nullptr);
  CComReference<ID3D11Device> owner;
  TargetData()->GetShaderResourceView()->GetDevice(owner.Out());
  EXPECT_EQ(owner.Get(), Device());
  ASSERT_TRUE(Frame());
  const float third[4] = {0.0f, 1.0f, 0.0f, 0.5f};
  ClearTarget(third);
  ASSERT_EQ(testsupport::LockFailure(dump), "");
  dump->Lock();
  ASSERT_NE(dump->GetImageData(), nullptr);
  EXPECT_EQ(dump->GetImageData()->Size, kTargetSize);
  EXPECT_TRUE(EveryFloatTexelIs(*dump->GetImageData(), third));
  dump->Unlock();
}

TEST_F(ReadBackImagesEndToEnd, ADepthTextureNoShaderReadsFailsItsImage) {
  Add(*m_tree->Engine, std::make_unique<CUnreadDepthTexture>("Depth"));
  auto *depth = ContextAs<CUnreadDepthTextureContext>("/Engine/Depth");
  ASSERT_NE(depth, nullptr);
  ASSERT_TRUE(Compile(depth));
  auto *data =
      dynamic_cast<C2DTextureContextDataD3D11 *>(depth->GetContextData());
  ASSERT_NE(data, nullptr);
  ASSERT_NE(data->GetDepthStencilView(), nullptr);
  ASSERT_EQ(data->GetShaderResourceView(), nullptr);

  Add(*m_tree->Engine,
      std::make_unique<CTextureImage>("Dump", CComponentPath("/Engine/Depth")));
  auto *dump = ContextAs<CTextureImageContext>("/Engine/Dump");
  ASSERT_NE(dump, nullptr);
  const unsigned live = LiveD3D11Objects();
  const std::string failure = testsupport::LockFailure(dump);
  EXPECT_NE(failure.find("CTextureImageContext::DoCompile() has failed for "
                         "the context at /Engine/Dump"),
            std::string::npos)
      << failure;
  EXPECT_EQ(dump->GetImageData(), nullptr);
  EXPECT_EQ(dump->GetLockCount(), 0u);
  EXPECT_EQ(LiveD3D11Objects(), live);
}

} // namespace
