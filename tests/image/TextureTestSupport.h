// TextureTestSupport.h: the image test tree with an engine of fake devices
// under /Engine, and PNG fixtures for the texture and read-back tests.
#ifndef GV_TESTS_IMAGE_TEXTURETESTSUPPORT_H
#define GV_TESTS_IMAGE_TEXTURETESTSUPPORT_H

#include "image/2DTexture.h"
#include "image/FreeImageStream.h"

#include "shader/Pipeline.h"

#include "tests/image/ImageTestSupport.h"
#include "tests/render/fakes/FakeDevice.h"
#include "tests/render/fakes/FakeDeviceContext.h"
#include "tests/render/fakes/LaterClassDoubles.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace imagetest {

// An image of the size and format that its component holds, made on each
// compile; its texels are zero.
class CBlankImageContext : public CImageContext {
public:
  bool DoCompile() override;
  void DoDecompile() override {
    delete m_pImageData;
    m_pImageData = nullptr;
  }
};

class CBlankImage : public CImage {
public:
  CBlankImage(const std::string &name, SSize size, SVectorType format)
      : CImage(name), m_size(size), m_format(format) {}
  CContext *CreateContext() override { return new CBlankImageContext(); }

  // Users of the image make their data again.
  void SetSize(SSize size) {
    m_size = size;
    MarkChanged();
  }
  SSize GetSize() const { return m_size; }
  SVectorType GetFormat() const { return m_format; }

private:
  SSize m_size;
  SVectorType m_format;
};

inline bool CBlankImageContext::DoCompile() {
  const auto *image = dynamic_cast<const CBlankImage *>(GetComponent());
  if (!image)
    return false;
  m_pImageData = new CImageData();
  m_pImageData->Resize(image->GetSize(), image->GetFormat());
  return true;
}

// A texture on the device at the path whose child "Image" is a blank image.
inline std::unique_ptr<C2DTexture>
MakeBlankTexture(const std::string &name, SSize size, SVectorType format,
                 const std::string &devicePath = "/Engine/Device") {
  auto texture = std::make_unique<C2DTexture>(name);
  texture->AddChild(std::make_unique<CBlankImage>("Image", size, format));
  texture->AddReferenceString("Device", devicePath);
  return texture;
}

// A 2D texture on "/Engine/Device" whose context compiles without texture
// data.
class CDatalessTexture : public C2DTextureBase {
public:
  explicit CDatalessTexture(const std::string &name) : C2DTextureBase(name) {
    AddReferenceString("Device", "/Engine/Device");
  }
  CContext *CreateContext() override { return new C2DTextureBaseContext(); }
};

// /Engine with a window, a pipeline and the fake device "Device" with all
// its factories; more devices on request.
class TextureTreeTest : public ImageTreeTest {
protected:
  void SetUp() override {
    ImageTreeTest::SetUp();
    InitialiseFreeImageOnce();
    CFakeTextureData::LiveCount() = 0;
    CUpdateScope scope;
    engine =
        AddChildTo(*root, std::make_unique<CPlainParentComponent>("Engine"));
    AddChildTo(*engine, std::make_unique<CTestWindow>("Window"));
    AddChildTo(*engine, std::make_unique<CPipeline>("Pipeline"));
    AddDevice("Device");
  }
  void TearDown() override {
    root.reset();
    EXPECT_EQ(CFakeTextureData::LiveCount(), 0);
    EXPECT_EQ(GetSharedTextureCache().GetEntryCount(), 0u);
    ImageTreeTest::TearDown();
  }

  void AddDevice(const std::string &name) {
    CUpdateScope scope;
    auto device = std::make_unique<CFakeDevice>(name, std::set<std::string>());
    device->AddReferenceString("Window", "/Engine/Window");
    device->AddReferenceString("DefaultShaderPipeline", "/Engine/Pipeline");
    AddChildTo(*engine, std::move(device));
  }
  CFakeDeviceContext *DeviceContext(const std::string &name = "Device") {
    return ContextAs<CFakeDeviceContext>("/Engine/" + name);
  }
  CFake2DTextureFactoryContext *Factory(const std::string &device = "Device") {
    return ContextAs<CFake2DTextureFactoryContext>("/Engine/" + device +
                                                   "/_2DTextureFactory");
  }

  // A texture whose child "Image" is a file image of the file, on the
  // device at the path.
  static std::unique_ptr<C2DTexture>
  MakeTexture(const std::string &name, const std::string &file,
              const std::string &devicePath = "/Engine/Device") {
    auto texture = std::make_unique<C2DTexture>(name);
    auto image = std::make_unique<CFileImage>("Image", file);
    image->AddReferenceString("Directory", "/Resource/WorkingDirectory");
    texture->AddChild(std::move(image));
    texture->AddReferenceString("Device", devicePath);
    return texture;
  }

  CPlainParentComponent *engine = nullptr;
};

// Writes a 24-bit PNG whose texel bytes (blue, green, red) are given row by
// row from the top.
inline bool SaveRgbPng(const std::string &path, int width, int height,
                       const std::vector<std::uint8_t> &bgr) {
  return SaveBitmap(MakeBitmap(FIT_BITMAP, width, height, 24, bgr, 3), FIF_PNG,
                    path);
}

} // namespace imagetest

#endif
