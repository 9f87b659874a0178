// ImageFileOutputTest.cpp: images exported to files through FreeImage, the
// export errors, and a file image written out and read back.
#include "image/ImageFileOutput.h"

#include "image/FileImageContext.h"
#include "image/FreeImageStream.h"

#include "application/Stream.h"

#include "tests/image/ImageTestSupport.h"
#include "tests/support/TinyFilesystem.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <streambuf>

namespace {

using imagetest::AddChildTo;
using imagetest::LoadFile;

// An image of the given size, format and bytes.
class CFixedImageContext : public CImageContext {
public:
  // Defined after CFixedImage, because the cast to the component and the reads of its fields need
  // the complete type.
  bool DoCompile() override;
  // Frees what DoCompile allocated and clears the pointer, so a later compile starts again from
  // the component's current fields.
  void DoDecompile() override {
    delete m_pImageData;
    m_pImageData = nullptr;
  }
};

class CFixedImage : public CImage {
public:
  // The high byte of the format word is the channel count and the low byte the channel type:
  // 0x0303 takes three bytes a texel, 0x040F four floats.
  CFixedImage(const std::string &name, SSize size, std::uint16_t format,
              std::vector<std::uint8_t> bytes)
      : CImage(name), Size(size), Format(SVectorType::FromWord(format)),
        Bytes(std::move(bytes)) {}
  CContext *CreateContext() override { return new CFixedImageContext(); }
  // Size, Format and Bytes are read when the context compiles, not when the image is built, so a
  // test can change them in place between two exports.
  SSize Size;
  SVectorType Format;
  std::vector<std::uint8_t> Bytes;
};

bool CFixedImageContext::DoCompile() {
  auto *image = static_cast<CFixedImage *>(GetComponent());
  m_pImageData = new CImageData();
  m_pImageData->Resize(image->Size, image->Format);
  // Copies no more than the smaller of the two sizes. A 0 x 0 image given four bytes copies min(4,
  // 0) = 0 of them, and a short byte list is not read past its end.
  std::copy_n(
      image->Bytes.begin(),
      std::min<std::size_t>(image->Bytes.size(), m_pImageData->GetByteSize()),
      m_pImageData->Pixels.get());
  return true;
}

// Accepts four bytes, then fails.
class CFailingBuffer : public std::streambuf {
protected:
  // The buffer sets up no put area, so every character written arrives here. Calls one to four
  // succeed as m_nLeft goes from 4 to 0; the fifth returns eof, which makes the stream report an
  // error. not_eof keeps a successful call from returning the eof value itself.
  int_type overflow(int_type c) override {
    return m_nLeft-- > 0 ? traits_type::not_eof(c) : traits_type::eof();
  }

private:
  int m_nLeft = 4;
};

class CFailingStream : public std::ostream {
public:
  // The base is constructed before m_buffer, so only the buffer's address may be handed over here;
  // nothing can be written until the member exists.
  CFailingStream() : std::ostream(&m_buffer) {}

private:
  CFailingBuffer m_buffer;
};

class CFailingDirectoryContext : public CDirectoryBaseContext {
public:
  std::unique_ptr<std::istream>
  OpenForReading(const boost::filesystem::path &,
                 std::ios_base::openmode) override {
    return nullptr;
  }
  // Hands out a stream that opens properly and breaks during the write, so the export gets past
  // opening the file and fails in the encoder. Four bytes do not even hold the eight-byte PNG
  // signature.
  std::unique_ptr<std::ostream>
  OpenForWriting(const boost::filesystem::path &,
                 std::ios_base::openmode) override {
    return std::make_unique<CFailingStream>();
  }
  std::unique_ptr<std::iostream>
  OpenForReadingAndWriting(const boost::filesystem::path &,
                           std::ios_base::openmode) override {
    return nullptr;
  }
};

class CFailingDirectory : public CDirectoryBase {
public:
  // The name makes the directory reachable as /Resource/Failing, the path Export builds when it is
  // passed "Failing".
  CFailingDirectory() : CDirectoryBase("Failing") {}
  CContext *CreateContext() override { return new CFailingDirectoryContext(); }
};

class ImageFileOutputs : public imagetest::ImageTreeTest {
protected:
  void SetUp() override {
    ImageTreeTest::SetUp();
    InitialiseFreeImageOnce();
  }
  // Writes the image "Image<name>" (or "Image") through a new output
  // "<name>" and returns the lock's causes (empty on success).
  std::string Export(const std::string &name, const std::string &extension,
                     const std::string &file, std::uint16_t pixelType = 0x0003,
                     const std::string &directory = "WorkingDirectory") {
    {
      // The inner block ends this scope before the context of the new output is looked up.
      CUpdateScope scope;
      auto output = std::make_unique<CImageFileOutput>(name, extension, file);
      output->PixelType = SVectorType::FromWord(pixelType);
      output->AddReferenceString("Directory", "/Resource/" + directory);
      // The image has to be in the tree before Export runs, since ImageName picks the reference by
      // looking for it there.
      output->AddReferenceString("Image", "/Resource/" + ImageName(name));
      AddChildTo(*resource, std::move(output));
    }
    auto *context = ContextAs<CImageFileOutputContext>("/Resource/" + name);
    // A missing context gives a non-empty text, so callers that compare the result with "" fail
    // instead of dereferencing null.
    if (!context)
      return "no context";
    // Locking the output's context is what makes it compile and write the file; no separate export
    // call exists here.
    return imagetest::LockFailure(context);
  }
  std::string ImageName(const std::string &name) {
    // Tests with one image per output call it "Image" plus the output's name; otherwise the plain
    // "Image" is taken.
    return FindChild(resource, "Image" + name) ? "Image" + name : "Image";
  }
  // The tree owns the image; the returned pointer is only for changing its fields later.
  CFixedImage *SetImage(const std::string &name, SSize size,
                        std::uint16_t format, std::vector<std::uint8_t> bytes) {
    CUpdateScope scope;
    return AddChildTo(*resource,
                      std::make_unique<CFixedImage>("Image" + name, size,
                                                    format, std::move(bytes)));
  }
};

TEST_F(ImageFileOutputs, ExportsChooseATypeTheFormatAccepts) {
  const float f[] = {0.5f, 1.5f, 2.0f, 9.0f};
  std::vector<std::uint8_t> floats(sizeof f);
  std::memcpy(floats.data(), f, sizeof f);
  // Twelve bytes are the first three floats, 0.5, 1.5 and 2.0. The fourth, 9.0, is the alpha that
  // an RGBF file has no room for. Values above 1 also show that nothing is clamped.
  std::vector<std::uint8_t> rgbf(floats.begin(), floats.begin() + 12);
  struct SCase {
    const char *Name;
    std::uint16_t Format;
    std::vector<std::uint8_t> Bytes; // 1 x 2, top row first
    const char *Extension;
    std::uint16_t PixelType;
    FREE_IMAGE_TYPE Type;
    unsigned Bpp;
    std::vector<std::uint8_t> Expected; // the file's bytes, top row first
  };
  // FreeImage keeps 8-bit colour as blue, green, red here, so the texel 1, 2, 3, 4 is expected as
  // 3, 2, 1, 4. A single channel lands in red: 9 becomes 0, 0, 9. With pixel type 0x0109 the red
  // value 255 widens to 65535, the bytes 255, 255. The two rows differ, so a vertical flip would
  // show.
  const std::vector<SCase> cases = {
      {"Rgba",
       0x0403,
       {1, 2, 3, 4, 5, 6, 7, 8},
       "png",
       0x0003,
       FIT_BITMAP,
       32,
       {3, 2, 1, 4, 7, 6, 5, 8}},
      {"Rgb",
       0x0303,
       {1, 2, 3, 4, 5, 6},
       "png",
       0x0003,
       FIT_BITMAP,
       24,
       {3, 2, 1, 6, 5, 4}},
      {"One",
       0x0103,
       {9, 10},
       "png",
       0x0003,
       FIT_BITMAP,
       24,
       {0, 0, 9, 0, 0, 10}},
      {"Float", 0x040F, floats, "tif", 0x0003, FIT_RGBF, 96, rgbf},
      {"Short",
       0x0403,
       {0, 0, 0, 0, 255, 0, 0, 0},
       "png",
       0x0109,
       FIT_UINT16,
       16,
       {0, 0, 255, 255}},
  };
  for (const SCase &each : cases) {
    SCOPED_TRACE(each.Name);
    const bool floatCase = each.Format == 0x040F;
    // The 16 float bytes make just one RGBA texel, hence one row instead of two.
    SetImage(each.Name, SSize{1, floatCase ? 1u : 2u}, each.Format, each.Bytes);
    const std::string file = std::string(each.Name) + "." + each.Extension;
    EXPECT_EQ(Export(each.Name, each.Extension, file, each.PixelType), "");
    const imagetest::SLoaded loaded = LoadFile(file);
    EXPECT_EQ(loaded.Type, each.Type);
    EXPECT_EQ(loaded.Bpp, each.Bpp);
    EXPECT_EQ(loaded.Bytes, each.Expected);
  }
}

TEST_F(ImageFileOutputs, WritingAgainRewritesTheFile) {
  CFixedImage *image =
      SetImage("Out", SSize{2, 2}, 0x0303, std::vector<std::uint8_t>(12, 50));
  ASSERT_EQ(Export("Out", "png", "out.png"), "");
  // Shrinks the image from 2 x 2 to 1 x 1 while the output stays the same, so the width and the
  // three bytes read back can only come from the second write.
  image->Size = SSize{1, 1};
  image->Bytes = {1, 2, 3};
  auto *context = ContextAs<CImageFileOutputContext>("/Resource/Out");
  ASSERT_EQ(imagetest::LockFailure(context), "");
  const imagetest::SLoaded loaded = LoadFile("out.png");
  EXPECT_EQ(loaded.Width, 1u);
  EXPECT_EQ(loaded.Bytes, (std::vector<std::uint8_t>{3, 2, 1}));
}

TEST_F(ImageFileOutputs, FailuresNameTheirCauseAndLeaveNoFile) {
  {
    CUpdateScope scope;
    AddChildTo(*resource, std::make_unique<CFailingDirectory>());
  }
  const std::string start = "Failed to compile the image file output "
                            "context at /Resource/";
  struct SCase {
    const char *Name;
    SSize Size;
    const char *Extension;
    const char *Directory;
    std::string Reason;
  };
  // Each case stops for a different reason: an unknown extension, a format that can be read but
  // not written, an image without texels, a format that takes none of the candidate types, and a
  // stream that breaks during the write.
  const std::vector<SCase> cases = {
      {"O1",
       {1, 1},
       "xyz",
       "WorkingDirectory",
       "FreeImage does not know how to write files with file format "
       "extension xyz."},
      {"O2",
       {1, 1},
       "pcx",
       "WorkingDirectory",
       "FreeImage knows about the file format with file format extension "
       "pcx, but it does not support writing such files."},
      {"O3",
       {0, 0},
       "png",
       "WorkingDirectory",
       "The image data of the bound image context at /Resource/ImageO3 is "
       "empty."},
      {"O4",
       {1, 1},
       "wbmp",
       "WorkingDirectory",
       "No image type was found, which can be used to export the image "
       "context at /Resource/ImageO4 to an image with file format extension "
       "wbmp. The best way to fix this is usually to use a different image "
       "format, e.g. png, exr or tiff."},
      {"O6",
       {1, 1},
       "png",
       "Failing",
       "FreeImage failed to export the image context at /Resource/ImageO6 to "
       "an image with file format extension png for an unknown reason."},
  };
  for (const SCase &each : cases) {
    SCOPED_TRACE(each.Name);
    SetImage(each.Name, each.Size, 0x0403, {1, 2, 3, 4});
    // The file name ends in .out, so the format has to come from the extension argument.
    const std::string file = std::string(each.Name) + ".out";
    const std::string causes =
        Export(each.Name, each.Extension, file, 0x0003, each.Directory);
    // Searches instead of comparing whole texts, as the causes may hold more than this entry. The
    // closing newline pins the end of the reason.
    EXPECT_NE(
        causes.find(start + each.Name + ".\nReason: " + each.Reason + "\n"),
        std::string::npos)
        << causes;
    EXPECT_FALSE(std::filesystem::exists(file));
    auto *image =
        ContextAs<CImageContext>("/Resource/Image" + std::string(each.Name));
    ASSERT_TRUE(image);
    // A failed export must still release its lock on the image; a leaked one would leave the count
    // above zero.
    EXPECT_EQ(image->GetLockCount(), 0u);
  }
}

TEST_F(ImageFileOutputs, AFullOrReadOnlyDiskLeavesNoFileAndNamesTheReason) {
  // 64 x 64 pixels of noise: a file far larger than the 4 KiB disk.
  std::vector<std::uint8_t> noise(64 * 64 * 3);
  // The fixed seed gives the same noise on every run. Noise hardly compresses, so the PNG stays
  // near 64 * 64 * 3 = 12288 bytes, about three times the disk.
  std::mt19937 random(7);
  for (std::uint8_t &byte : noise)
    byte = static_cast<std::uint8_t>(random());
  const struct {
    const char *name;
    bool readOnly;
    const char *reason;
  } cases[] = {{"Full", false, "No space left on device"},
               {"ReadOnly", true, "Read-only file system"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    SetImage(c.name, SSize{64, 64}, 0x0303, noise);
    const std::string folder = c.name;
    // The callback returns a single string: the causes, a "|", then each file name after a space.
    // The folder is listed inside the callback, while the small filesystem is in use. A bare "|"
    // at the end therefore means an empty folder.
    const std::optional<std::string> result = testsupport::RunOnTinyFilesystem(
        std::filesystem::absolute(folder), 4, c.readOnly, [&] {
          std::string files;
          const std::string causes =
              Export(c.name, "png", folder + "/shot.png");
          for (const auto &entry : std::filesystem::directory_iterator(folder))
            files += " " + entry.path().filename().string();
          return causes + "|" + files;
        });
    // Skipping returns from the whole test, so the remaining case is not tried either.
    if (!result)
      GTEST_SKIP() << "no right to mount a filesystem";
    EXPECT_NE(result->find("Reason: The image file \"" + folder +
                           "/shot.png\" could not be written: " + c.reason +
                           ".\n"),
              std::string::npos)
        << *result;
    // No empty or partial file, no temporary file.
    EXPECT_EQ(result->substr(result->find('|')), "|") << *result;
  }
}

// The output's context gives its component; any other context, one
// without a component yet and null give null.
TEST_F(ImageFileOutputs, TheBoundOutputIsFoundOnlyAtAnOutputsContext) {
  SetImage("Out", SSize{1, 1}, 0x0303, {1, 2, 3});
  ASSERT_EQ(Export("Out", "png", "out.png"), "");
  CImageFileOutput *output =
      dynamic_cast<CImageFileOutput *>(FindChild(resource, "Out"));
  ASSERT_TRUE(output);
  {
    CUpdateScope scope;
    auto stream = std::make_unique<CFileStream<2>>("Stream", "s.txt");
    stream->AddReferenceString("Directory", "/Resource/WorkingDirectory");
    AddChildTo(*resource, std::move(stream));
  }
  // Never attached to a component, unlike the contexts taken from the tree.
  CImageFileOutputContext unset;
  struct SCase {
    const char *Name;
    const CContext *Context;
    CImageFileOutput *Expected;
  } cases[] = {
      {"output", ContextAt("/Resource/Out"), output},
      {"stream", ContextAt("/Resource/Stream"), nullptr},
      {"no component yet", &unset, nullptr},
      {"null", nullptr, nullptr},
  };
  // Without this check a failed lookup of the stream would pass null and merely repeat the last
  // case.
  ASSERT_TRUE(cases[0].Context && cases[1].Context);
  for (const SCase &c : cases)
    EXPECT_EQ(GetBoundImageFileOutput(c.Context), c.Expected) << c.Name;
}

TEST_F(ImageFileOutputs, AFileImageWrittenOutReadsBackTheSameTexels) {
  // The bitmap bytes are in blue, green, red order, so the texels expected at the end are 1, 2, 3
  // and 4, 5, 6.
  ASSERT_TRUE(imagetest::SaveBitmap(
      imagetest::MakeBitmap(FIT_BITMAP, 2, 1, 24, {3, 2, 1, 6, 5, 4}, 3),
      FIF_PNG, "in.png"));
  {
    CUpdateScope scope;
    auto image = std::make_unique<CFileImage>("Image", "in.png");
    image->AddReferenceString("Directory", "/Resource/WorkingDirectory");
    AddChildTo(*resource, std::move(image));
  }
  // No "ImageOut" exists in this test, so the export falls back to "Image", the file image added
  // above.
  ASSERT_EQ(Export("Out", "tif", "dump.tif"), "");
  {
    // Added only after the export, when dump.tif is already there to be read.
    CUpdateScope scope;
    auto back = std::make_unique<CFileImage>("Back", "dump.tif");
    back->AddReferenceString("Directory", "/Resource/WorkingDirectory");
    AddChildTo(*resource, std::move(back));
  }
  auto *back = ContextAs<CFileImageContext>("/Resource/Back");
  ASSERT_TRUE(back);
  // The image data is read only between Lock and Unlock; the reference taken below must not be
  // used after the unlock.
  back->Lock();
  ASSERT_TRUE(back->GetImageData());
  const CImageData &data = *back->GetImageData();
  EXPECT_EQ(data.Format.ToWord(), 0x0303);
  EXPECT_EQ(std::vector<std::uint8_t>(data.Pixels.get(),
                                      data.Pixels.get() + data.GetByteSize()),
            (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6}));
  back->Unlock();
  // Holds only once Back is unlocked and the export has let go of the source image, so it also
  // catches a lock left behind by either.
  EXPECT_EQ(GetSharedImageCache().GetEntryCount(), 0u);
}

} // namespace
