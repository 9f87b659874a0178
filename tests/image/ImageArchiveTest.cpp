// ImageArchiveTest.cpp: file images and image file outputs through text,
// binary and XML archives: the copies keep their fields and references,
// decode the same texels and write the same bytes.
#include "image/FileImageContext.h"
#include "image/FreeImageStream.h"
#include "image/ImageFileOutput.h"

#include "application/Stream.h"

#include "tests/image/ImageTestSupport.h"
#include "tests/render/ArchiveRoundTrip.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

using imagetest::AddChildTo;
using imagetest::ReferencePath;

// Sends a file image and an image file output through text, binary and XML archives and checks
// that the copies work as the originals do. The one test first records what the originals give:
// the decoded texels of in.png and the bytes of out.tif. For each archive it compares fields and
// references, then moves the copies into a new folder below the root, locks their contexts and
// compares their results with the record. Originals and copies write to the same out.tif, so the
// order of removing, locking and reading matters.
std::vector<std::uint8_t> FileBytes(const std::string &path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file),
          std::istreambuf_iterator<char>()};
}

// The stored path of the component's "File" stream; "(none)" without one.
template <int N> std::string FilePathOf(const CComponent &component) {
  // The number is part of the stream's type: file images use 1 and outputs 2 here. Asking with the
  // wrong one makes the cast fail and gives "(none)", as a missing stream does.
  const auto *parent = dynamic_cast<const CParentComponent *>(&component);
  const auto *stream =
      parent ? dynamic_cast<const CFileStream<N> *>(FindChild(parent, "File"))
             : nullptr;
  return stream ? stream->GetFilePath().string() : "(none)";
}

class ImageArchives : public imagetest::ImageTreeTest {
protected:
  void SetUp() override {
    ImageTreeTest::SetUp();
    // FreeImage has to be ready before the test body, which saves a bitmap as its first step.
    InitialiseFreeImageOnce();
  }

  // The image data the file image's context decodes, as bytes, with its
  // format word first; empty when the lock fails.
  std::vector<std::uint8_t> Decoded(const std::string &path) {
    auto *context = ContextAs<CFileImageContext>(path);
    if (!context || !imagetest::LockFailure(context).empty())
      return {};
    // LockFailure returns only a text, so a lock is taken here to hold the image data while it is
    // read.
    context->Lock();
    const CImageData *data = context->GetImageData();
    std::vector<std::uint8_t> bytes;
    if (data) {
      // The format goes in front so that equal pixel bytes under different formats do not compare
      // equal. A word of 0x0409 becomes the bytes 04 and 09.
      const std::uint16_t word = data->Format.ToWord();
      bytes = {static_cast<std::uint8_t>(word >> 8),
               static_cast<std::uint8_t>(word)};
      // The pixels are copied while the lock is held; the vector then no longer depends on the
      // context.
      bytes.insert(bytes.end(), data->Pixels.get(),
                   data->Pixels.get() + data->GetByteSize());
    }
    context->Unlock();
    return bytes;
  }
};

TEST_F(ImageArchives, FileImagesAndOutputsSurviveEveryArchive) {
  // The twelve channel values all differ, so a swapped row, column or channel would show in the
  // comparison.
  ASSERT_TRUE(imagetest::SaveBitmap(
      imagetest::MakeBitmap(FIT_BITMAP, 2, 2, 24,
                            {3, 2, 1, 6, 5, 4, 9, 8, 7, 12, 11, 10}, 3),
      FIF_PNG, "in.png"));
  CFileImage *image =
      AddWithDirectory(std::make_unique<CFileImage>("Image", "in.png"));
  auto made = std::make_unique<CImageFileOutput>("Out", "tif", "out.tif");
  made->PixelType = SVectorType::FromWord(0x0409);
  made->FileFormatFlags = TIFF_NONE;
  made->AddReferenceString("Image", "/Resource/Image");
  CImageFileOutput *output = AddWithDirectory(std::move(made));
  const std::vector<std::uint8_t> decoded = Decoded("/Resource/Image");
  // Two bytes of format and 2 x 2 pixels of 3 bytes make 14. This also rules out the empty result
  // of a failed lock, which would otherwise let two failures compare equal.
  ASSERT_EQ(decoded.size(), 2u + 2 * 2 * 3);
  auto *outputContext = ContextAs<CImageFileOutputContext>("/Resource/Out");
  ASSERT_TRUE(outputContext);
  // Locking the output's context is what writes out.tif, so the file is read only afterwards.
  ASSERT_EQ(imagetest::LockFailure(outputContext), "");
  const std::vector<std::uint8_t> written = FileBytes("out.tif");
  // FileBytes gives an empty vector for a file it cannot open, which must not become the expected
  // result.
  ASSERT_FALSE(written.empty());

  struct SArchive {
    const char *Name;
    std::function<std::unique_ptr<CComponent>(const CComponent *)> Copy;
  };
  const SArchive archives[] = {
      {"text",
       [](const CComponent *c) {
         return archivetest::ReadText(archivetest::WriteText(c));
       }},
      {"binary",
       [](const CComponent *c) {
         return archivetest::ReadBinary(archivetest::WriteBinary(c));
       }},
      {"XML",
       [](const CComponent *c) {
         return archivetest::ReadXml(archivetest::WriteXml(c));
       }},
  };
  for (const SArchive &archive : archives) {
    SCOPED_TRACE(archive.Name);
    std::unique_ptr<CComponent> imageCopy = archive.Copy(image);
    std::unique_ptr<CComponent> outputCopy = archive.Copy(output);
    // These pointers only observe; the copies stay owned by the unique pointers until they are
    // moved into the folder below.
    auto *copiedImage = dynamic_cast<CFileImage *>(imageCopy.get());
    auto *copiedOutput = dynamic_cast<CImageFileOutput *>(outputCopy.get());
    ASSERT_TRUE(copiedImage && copiedOutput);

    EXPECT_EQ(copiedImage->GetName(), "Image");
    EXPECT_EQ(FilePathOf<1>(*copiedImage), "in.png");
    EXPECT_EQ(ReferencePath(*copiedImage, "Directory"),
              ReferencePath(*image, "Directory"));
    EXPECT_EQ(copiedOutput->GetName(), "Out");
    EXPECT_EQ(copiedOutput->FileFormatExtension, "tif");
    EXPECT_EQ(copiedOutput->FileFormatFlags, TIFF_NONE);
    EXPECT_EQ(copiedOutput->PixelType.ToWord(), 0x0409);
    EXPECT_EQ(FilePathOf<2>(*copiedOutput), "out.tif");
    // The reference is an absolute path, so the copied output still takes its texels from the
    // original image and not from the copy beside it. The copied image is tested by decoding it.
    EXPECT_EQ(ReferencePath(*copiedOutput, "Image"), "/Resource/Image");
    EXPECT_EQ(ReferencePath(*copiedOutput, "Directory"),
              ReferencePath(*output, "Directory"));

    // In a folder of their own, the copies decode and write as the
    // originals do.
    const std::string folder = std::string("Copy") + archive.Name;
    {
      CUpdateScope scope;
      auto *parent =
          AddChildTo(*root, std::make_unique<CPlainParentComponent>(folder));
      parent->AddChild(std::move(imageCopy));
      parent->AddChild(std::move(outputCopy));
    }
    EXPECT_EQ(Decoded("/" + folder + "/Image"), decoded);
    // Without this, a copy that wrote nothing would pass on the file left by the previous writer.
    // Removing a file that does not exist is no error.
    std::filesystem::remove("out.tif");
    auto *copiedContext =
        ContextAs<CImageFileOutputContext>("/" + folder + "/Out");
    ASSERT_TRUE(copiedContext);
    ASSERT_EQ(imagetest::LockFailure(copiedContext), "");
    EXPECT_EQ(FileBytes("out.tif"), written);
  }
}

} // namespace
