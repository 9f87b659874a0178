// ReadBackImageTest.cpp: screen and texture images read back through the
// fake device: one read per compile, failures without image data, the
// device the texture names, archive copies, and a PNG through a texture
// back into a file.
#include "image/ReadBackImage.h"

#include "image/ImageFileOutput.h"

#include "tests/image/TextureTestSupport.h"
#include "tests/render/ArchiveRoundTrip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

using imagetest::AddChildTo;
using imagetest::CDatalessTexture;
using imagetest::ChildNames;
using imagetest::LockFailure;
using imagetest::SaveRgbPng;

// Covers images whose pixels are read back from a render device. AddImage puts an image below the
// engine and returns its context; locking that context compiles it, which makes the device read,
// and the data is then found at GetImageData until the last unlock. The fake device logs its calls
// by name, so counting the "ReadBack" entries shows how often and on which device a read was
// tried, failed reads included. The later tests send the data on through a texture and a file
// output, and copy the images through archives.
long ReadBackCalls(const CFakeDeviceContext *device) {
  return std::count(device->Calls.begin(), device->Calls.end(), "ReadBack");
}

class ReadBackImages : public imagetest::TextureTreeTest {
protected:
  // TContext appears only in the return type, so callers name it, while TImage is deduced from the
  // argument. The update scope closes before the context is looked up by its path.
  template <class TContext, class TImage>
  TContext *AddImage(std::unique_ptr<TImage> image) {
    // The name is copied first, because the move below leaves the pointer empty.
    const std::string name = image->GetName();
    {
      CUpdateScope scope;
      AddChildTo(*engine, std::move(image));
    }
    return ContextAs<TContext>("/Engine/" + name);
  }
};

TEST_F(ReadBackImages, TablesAndReferencesOfBothClasses) {
  CUpdateScope scope;
  const auto &screen = CScreenImage::GetStaticBindingTable();
  // Comparing addresses shows that instances share one static table, so the pointer taken from a
  // temporary image stays valid after that image is gone.
  EXPECT_EQ(&CScreenImage().GetBindingTable(), &screen);
  ASSERT_EQ(screen.GetBindingCount(), 1u);
  EXPECT_EQ(screen.GetBinding(0), &screen.Device);
  const auto &texture = CTextureImage::GetStaticBindingTable();
  EXPECT_EQ(&CTextureImage().GetBindingTable(), &texture);
  ASSERT_EQ(texture.GetBindingCount(), 1u);
  EXPECT_EQ(texture.GetBinding(0), &texture.Texture);
  // The two bindings are separate members that may differ in type, so the casts give the list one
  // element type.
  for (const CContextBinding *binding :
       {static_cast<const CContextBinding *>(&screen.Device),
        static_cast<const CContextBinding *>(&texture.Texture)}) {
    // A required binding makes a lock fail when nothing is bound, which
    // TextureImagesWithoutTextureDataFail relies on for its "Loose" image.
    EXPECT_FALSE(binding->IsOptional());
    EXPECT_EQ(binding->GetRequiredState(), ORVCS_COMPILED);
    EXPECT_FALSE(binding->PropagatesChanges());
  }

  CScreenImage defaults;
  EXPECT_EQ(defaults.GetName(), "ScreenImage");
  // The default screen image already has a "Device" reference, while an explicit empty path adds
  // none. The default texture image has no reference at all, since there is no texture to assume.
  EXPECT_EQ(ChildNames(defaults), std::vector<std::string>{"Device"});
  EXPECT_EQ(ChildNames(CScreenImage("Screen", CComponentPath())),
            std::vector<std::string>{});
  EXPECT_EQ(CTextureImage().GetName(), "TextureImage");
  EXPECT_EQ(ChildNames(CTextureImage()), std::vector<std::string>{});
  EXPECT_EQ(ChildNames(CTextureImage("Dump", CComponentPath("Target"))),
            std::vector<std::string>{"Texture"});
}

// Each compile reads the back buffer once; the data lives from the first
// lock to the last unlock.
TEST_F(ReadBackImages, AScreenImageReadsBackOncePerCompile) {
  auto *context = AddImage<CScreenImageContext>(std::make_unique<CScreenImage>(
      "Screen", CComponentPath("/Engine/Device")));
  ASSERT_TRUE(context);
  CFakeDeviceContext *device = DeviceContext();
  EXPECT_EQ(context->GetImageData(), nullptr);

  context->Lock();
  // The second lock finds the context compiled and only raises the count to 2, so the device is
  // still read once.
  context->Lock();
  EXPECT_EQ(ReadBackCalls(device), 1);
  ASSERT_TRUE(context->GetImageData());
  EXPECT_EQ(context->GetImageData()->Size, (SSize{800, 600}));
  // Unlock returns the locks that remain: 1 keeps the data, and 0 below releases it.
  EXPECT_EQ(context->Unlock(), 1u);
  EXPECT_TRUE(context->GetImageData());
  EXPECT_EQ(context->Unlock(), 0u);
  EXPECT_EQ(context->GetImageData(), nullptr);

  // The data was dropped at count 0, so this lock compiles again and the total rises from 1 to 2.
  context->Lock();
  EXPECT_EQ(ReadBackCalls(device), 2);
  EXPECT_TRUE(context->GetImageData());
  context->Unlock();

  // Failing names the calls that the fake device refuses. The refused call is logged too, which
  // takes the count to 3.
  device->Failing = {"ReadBack"};
  EXPECT_NE(LockFailure(context), "");
  EXPECT_EQ(ReadBackCalls(device), 3);
  EXPECT_EQ(context->GetImageData(), nullptr);
  // A failed lock must not be counted, otherwise callers would owe an Unlock for a lock they never
  // got.
  EXPECT_EQ(context->GetLockCount(), 0u);
}

// The window shows the back buffer without its alpha: a screen image reads
// a fourth channel as the format's 1.0, whatever the back buffer holds; the
// other channels and formats without a displayable alpha stay as read.
TEST_F(ReadBackImages, AScreenImageIsOpaqueAsTheWindowShowsIt) {
  using Bytes = std::vector<std::uint8_t>;
  struct SCase {
    std::uint16_t format;
    Bytes texel, expected;
  };
  // In each changed row only the bytes of the fourth channel differ. Multi-byte channels are
  // little-endian: half 1.0 is 0x3C00, stored as 00 3C, and float 1.0 is 0x3F800000, stored as 00
  // 00 80 3F.
  const SCase cases[] = {
      {0x0403, {10, 20, 30, 0x40}, {10, 20, 30, 0xFF}},
      {0x0409, {1, 2, 3, 4, 5, 6, 0, 0}, {1, 2, 3, 4, 5, 6, 0xFF, 0xFF}},
      // Half 0.25 and float 0.25 become 1.0.
      {0x040E, {0, 0, 0, 0, 0, 0, 0x00, 0x34}, {0, 0, 0, 0, 0, 0, 0x00, 0x3C}},
      {0x040F,
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0, 0, 0x80, 0x3E},
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0, 0, 0x80, 0x3F}},
      // No alpha, and an alpha of plain integers: as read.
      {0x0303, {10, 20, 30}, {10, 20, 30}},
      {0x0402, {10, 20, 30, 0x40}, {10, 20, 30, 0x40}},
  };
  auto *context = AddImage<CScreenImageContext>(std::make_unique<CScreenImage>(
      "Screen", CComponentPath("/Engine/Device")));
  ASSERT_TRUE(context);
  CFakeDeviceContext *device = DeviceContext();
  // One context serves all the rows. The Unlock at the end of each pass drops the data, so the
  // next Lock reads the back buffer in its new format.
  for (const SCase &row : cases) {
    SCOPED_TRACE(row.format);
    device->BackBufferFormat = SVectorType::FromWord(row.format);
    device->BackBufferTexel = row.texel;
    context->Lock();
    const CImageData *image = context->GetImageData();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->Format.ToWord(), row.format);
    // Rows follow each other without padding: a 4-byte texel gives 800 * 600 * 4 = 1920000 bytes.
    // The modulo below depends on this.
    ASSERT_EQ(image->GetByteSize(), 800u * 600u * row.texel.size());
    // Mismatches are counted and checked once, so that a wrong channel gives one failure and not
    // one for each texel.
    std::size_t wrong = 0;
    // The remainder gives the byte's place in its texel: with 4-byte texels, byte 7 is compared
    // with expected[3], the alpha.
    for (std::uint32_t i = 0; i < image->GetByteSize(); ++i)
      wrong += image->Pixels[i] != row.expected[i % row.expected.size()];
    EXPECT_EQ(wrong, 0u);
    context->Unlock();
  }
}

// The texture's data go to the device bound at the texture's own "Device",
// which gives back the texels the texture was made from.
TEST_F(ReadBackImages, ATextureImageReadsThroughTheTexturesDevice) {
  // A second device next to the default one, so that a read on the wrong device shows up in the
  // counts.
  AddDevice("Other");
  ASSERT_TRUE(SaveRgbPng("rgb.png", 2, 1, {1, 2, 3, 4, 5, 6}));
  {
    CUpdateScope scope;
    AddChildTo(*engine, MakeTexture("Texture", "rgb.png", "/Engine/Other"));
  }
  auto *context =
      AddImage<CTextureImageContext>(std::make_unique<CTextureImage>(
          "Dump", CComponentPath("/Engine/Texture")));
  ASSERT_TRUE(context);
  EXPECT_EQ(LockFailure(context), "");
  context->Lock();
  const CImageData *image = context->GetImageData();
  ASSERT_TRUE(image && image->Pixels);
  EXPECT_EQ(image->Size, (SSize{2, 1}));
  EXPECT_EQ(image->Format.ToWord(), 0x0303);
  // The file was saved from blue, green, red bytes and the texture holds red first, so each texel
  // comes back reversed: 1, 2, 3 as 3, 2, 1.
  EXPECT_EQ(
      std::vector<std::uint8_t>(image->Pixels.get(), image->Pixels.get() + 6),
      (std::vector<std::uint8_t>{3, 2, 1, 6, 5, 4}));
  context->Unlock();
  // Two reads, one by the lock inside LockFailure and one by the explicit Lock. LockFailure
  // therefore gives back a lock that succeeds, or the second would not have compiled.
  EXPECT_EQ(ReadBackCalls(DeviceContext("Other")), 2);
  EXPECT_EQ(ReadBackCalls(DeviceContext()), 0);

  DeviceContext("Other")->Failing = {"ReadBack"};
  EXPECT_NE(LockFailure(context), "");
  EXPECT_EQ(context->GetImageData(), nullptr);
}

TEST_F(ReadBackImages, TextureImagesWithoutTextureDataFail) {
  {
    CUpdateScope scope;
    AddChildTo(*engine, std::make_unique<CDatalessTexture>("Dataless"));
  }
  // Three stages of failure: an empty path leaves the required binding unbound, a device is bound
  // but has the wrong type, and a texture of the right type gives no data when the image compiles.
  struct Case {
    const char *name;
    const char *path;
    const char *cause;
  } cases[] = {
      {"Loose", "", "No context is bound at Texture"},
      {"OnDevice", "/Engine/Device", "does not match the type requirements"},
      {"OnDataless", "/Engine/Dataless",
       "CTextureImageContext::DoCompile() has failed for the context at "
       "/Engine/OnDataless for an unknown reason."},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    auto *context = AddImage<CTextureImageContext>(
        std::make_unique<CTextureImage>(c.name, CComponentPath(c.path)));
    ASSERT_TRUE(context);
    EXPECT_NE(LockFailure(context).find(c.cause), std::string::npos)
        << LockFailure(context);
    EXPECT_EQ(context->GetImageData(), nullptr);
  }
  // All three causes stop the compile before the device is asked to read.
  EXPECT_EQ(ReadBackCalls(DeviceContext()), 0);
}

// A PNG through a file image, a texture, a texture image and an image
// file output gives a PNG of the same texels.
TEST_F(ReadBackImages, APngThroughATextureComesBackUnchanged) {
  // The 18 values all differ, so a swapped row, texel or channel would show. A row takes 3 * 3 = 9
  // bytes, which FreeImage pads to 12, so padding taken for texels would show as well.
  const std::vector<std::uint8_t> bgr = {10,  20,  30,  40,  50,  60,
                                         70,  80,  90,  100, 110, 120,
                                         130, 140, 150, 160, 170, 180};
  ASSERT_TRUE(SaveRgbPng("source.png", 3, 2, bgr));
  {
    CUpdateScope scope;
    AddChildTo(*engine, MakeTexture("Texture", "source.png"));
    AddChildTo(*engine, std::make_unique<CTextureImage>(
                            "Dump", CComponentPath("/Engine/Texture")));
    auto output =
        std::make_unique<CImageFileOutput>("Output", "png", "copy.png");
    output->AddReferenceString("Directory", "/Resource/WorkingDirectory");
    output->AddReferenceString("Image", "/Engine/Dump");
    AddChildTo(*resource, std::move(output));
  }
  auto *output = ContextAs<CImageFileOutputContext>("/Resource/Output");
  ASSERT_TRUE(output);
  // This single lock drives the whole chain: the output needs the image, the image needs the
  // texture, and the texture needs the source file. The copy is on disk when it returns.
  EXPECT_EQ(LockFailure(output), "");

  const imagetest::SLoaded copy = imagetest::LoadFile("copy.png");
  EXPECT_EQ(copy.Type, FIT_BITMAP);
  EXPECT_EQ(copy.Bpp, 24u);
  EXPECT_EQ(copy.Width, 3u);
  EXPECT_EQ(copy.Height, 2u);
  EXPECT_EQ(copy.Bytes, bgr);
  // With the output's lock given back, nothing holds the texture image any longer and its data is
  // gone.
  EXPECT_EQ(ContextAs<CTextureImageContext>("/Engine/Dump")->GetImageData(),
            nullptr);
  EXPECT_EQ(Log().Messages(), std::vector<std::string>{});
}

// No tree is built here, so the paths lead nowhere; the references only have to survive as
// children.
TEST(ReadBackImageArchive, CopiesKeepTheirReferences) {
  CUpdateScope scope;
  CScreenImage screen("Screen", CComponentPath("/Engine/OtherDevice"));
  CTextureImage texture("Dump", CComponentPath("/Engine/Target"));
  CTextureImage loose("Loose");
  for (const CImage *image : {static_cast<const CImage *>(&screen),
                              static_cast<const CImage *>(&texture),
                              static_cast<const CImage *>(&loose)}) {
    SCOPED_TRACE(image->GetName());
    const std::string text = archivetest::WriteText(image);
    for (const std::unique_ptr<CComponent> &copy :
         {archivetest::ReadText(text),
          archivetest::ReadBinary(archivetest::WriteBinary(image))}) {
      ASSERT_TRUE(copy);
      // typeid of the dereferenced pointers compares the dynamic classes, so a copy loaded as a
      // base class would fail.
      EXPECT_EQ(typeid(*copy), typeid(*image));
      EXPECT_EQ(copy->GetName(), image->GetName());
      EXPECT_EQ(ChildNames(*static_cast<CParentComponent *>(copy.get())),
                ChildNames(*image));
      // Writing the copy again must give the same text, which also covers what the checks above
      // don't name, such as the reference paths.
      EXPECT_EQ(archivetest::WriteText(copy.get()), text);
    }
  }
  // The image part, its parent component part, then the component part.
  for (const CImage *image : {static_cast<const CImage *>(&screen),
                              static_cast<const CImage *>(&texture)})
    EXPECT_TRUE(archivetest::InOrder(archivetest::WriteXml(image),
                                     {"<Component", "<BaseType", "<BaseType",
                                      "<BaseType", "<Name", "</BaseType>",
                                      "<ChildCount", "</BaseType>",
                                      "</BaseType>", "</Component>"}));
}

} // namespace
