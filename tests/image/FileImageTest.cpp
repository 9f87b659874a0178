// FileImageTest.cpp: image files decoded into image data, the loader's
// errors, sharing through the image cache, and the stream adapters.
#include "image/FileImageContext.h"
#include "image/FreeImageStream.h"

#include "application/Stream.h"

#include "tests/image/ImageTestSupport.h"

#include <boost/crc.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace {

using imagetest::AddChildTo;
using imagetest::MakeBitmap;
using imagetest::SaveBitmap;

std::vector<std::uint8_t> Bytes(const CImageData &image) {
  return {image.Pixels.get(), image.Pixels.get() + image.GetByteSize()};
}

template <class T> std::vector<std::uint8_t> AsBytes(std::vector<T> values) {
  std::vector<std::uint8_t> bytes(values.size() * sizeof(T));
  std::memcpy(bytes.data(), values.data(), bytes.size());
  return bytes;
}

// The component name of a fixture file: its name without the extension.
std::string NameOf(const std::string &file) {
  return file.substr(0, file.find('.'));
}

class FileImages : public imagetest::ImageTreeTest {
protected:
  CFileImageContext *AddImage(const std::string &name,
                              const std::string &path) {
    AddWithDirectory(std::make_unique<CFileImage>(name, path));
    return ContextAs<CFileImageContext>("/Resource/" + name);
  }
};

TEST_F(FileImages, FilesLoadInTheFormatOfTheirImageType) {
  InitialiseFreeImageOnce();
  FIBITMAP *palettised = FreeImage_Allocate(2, 1, 8);
  RGBQUAD *palette = FreeImage_GetPalette(palettised);
  palette[1] = RGBQUAD{30, 20, 10, 0};
  palette[2] = RGBQUAD{60, 50, 40, 0};
  FreeImage_GetScanLine(palettised, 0)[0] = 1;
  FreeImage_GetScanLine(palettised, 0)[1] = 2;
  const float f[] = {0.5f, 1.0f, 2.0f, 0.25f};
  std::vector<std::uint8_t> rgbaf(sizeof f);
  std::memcpy(rgbaf.data(), f, sizeof f);
  struct SCase {
    const char *File;
    FREE_IMAGE_FORMAT Format;
    FIBITMAP *Bitmap;
    std::uint16_t Word;
    std::vector<std::uint8_t> Expected; // top row first
  };
  const std::vector<SCase> cases = {
      {"rgb.png",
       FIF_PNG,
       MakeBitmap(FIT_BITMAP, 1, 2, 24, {3, 2, 1, 6, 5, 4}, 3),
       0x0303,
       {1, 2, 3, 4, 5, 6}},
      {"rgba.png",
       FIF_PNG,
       MakeBitmap(FIT_BITMAP, 1, 2, 32, {3, 2, 1, 9, 6, 5, 4, 200}, 4),
       0x0403,
       {1, 2, 3, 9, 4, 5, 6, 200}},
      {"palette.bmp",
       FIF_BMP,
       palettised,
       0x0403,
       {10, 20, 30, 255, 40, 50, 60, 255}},
      {"grey16.png", FIF_PNG,
       MakeBitmap(FIT_UINT16, 1, 2, 16,
                  AsBytes(std::vector<std::uint16_t>{0x1234, 0xFEDC}), 2),
       0x0109, AsBytes(std::vector<std::uint16_t>{0x1234, 0xFEDC})},
      {"float.tif", FIF_TIFF, MakeBitmap(FIT_RGBAF, 1, 1, 128, rgbaf, 16),
       0x040F, rgbaf},
  };
  for (const SCase &each : cases) {
    SCOPED_TRACE(each.File);
    ASSERT_TRUE(SaveBitmap(each.Bitmap, each.Format, each.File));
    CFileImageContext *context = AddImage(NameOf(each.File), each.File);
    ASSERT_TRUE(context);
    context->Lock();
    const CImageData *image = context->GetImageData();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->Format.ToWord(), each.Word);
    EXPECT_EQ(Bytes(*image), each.Expected);
    context->Unlock();
  }
  EXPECT_EQ(GetSharedImageCache().GetEntryCount(), 0u);
}

TEST_F(FileImages, FailuresReleaseTheStreamAndLeaveTheCacheEmpty) {
  InitialiseFreeImageOnce();
  std::ofstream("garbage.png", std::ios::binary) << "this is no image at all";
  ASSERT_TRUE(SaveBitmap(
      MakeBitmap(FIT_BITMAP, 16, 16, 24, std::vector<std::uint8_t>(768, 7), 3),
      FIF_PNG, "whole.png"));
  {
    std::ifstream in("whole.png", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    std::ofstream("truncated.png", std::ios::binary)
        << bytes.substr(0, bytes.size() / 2);
  }
  struct SCase {
    const char *File;
    std::string Expected;
  };
  const std::vector<SCase> cases = {
      {"garbage.png",
       "The image file context at /Resource/garbage could not be "
       "compiled.\nReason: The image file format of the file provided by the "
       "context at /Resource/garbage/File could not be determined.\n"},
      {"truncated.png",
       "The image file context at /Resource/truncated could not be "
       "compiled.\nReason: The image file \"truncated.png\" provided by "
       "the context at /Resource/truncated/File could not be read.\n"},
      {"missing.png", "Failed to open the file at path \"missing.png\" for "
                      "reading."},
  };
  for (const SCase &each : cases) {
    SCOPED_TRACE(each.File);
    CFileImageContext *context = AddImage(NameOf(each.File), each.File);
    ASSERT_TRUE(context);
    const std::string causes = imagetest::LockFailure(context);
    EXPECT_NE(causes.find(each.Expected), std::string::npos) << causes;
    EXPECT_NE(causes.find("Failed to acquire a lock on the context at "
                          "/Resource/" +
                          NameOf(each.File)),
              std::string::npos)
        << causes;
    auto *stream = ContextAs<CStreamContext<1>>("/Resource/" +
                                                NameOf(each.File) + "/File");
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream->GetState(), ORVCS_RESOLVED);
    EXPECT_EQ(stream->GetLockCount(), 0u);
    EXPECT_EQ(context->GetImageData(), nullptr);
    EXPECT_EQ(GetSharedImageCache().GetEntryCount(), 0u);
  }
}

TEST_F(FileImages, AnOversizedHeaderIsRefusedBeforeAnythingIsRead) {
  InitialiseFreeImageOnce();
  // A 1 x 1 PNG whose header then claims 65536 x 65536.
  ASSERT_TRUE(SaveBitmap(MakeBitmap(FIT_BITMAP, 1, 1, 24, {1, 2, 3}, 3),
                         FIF_PNG, "big.png"));
  std::fstream file("big.png", std::ios::in | std::ios::out | std::ios::binary);
  file.seekp(16);
  const char size[8] = {0, 1, 0, 0, 0, 1, 0, 0};
  file.write(size, 8);
  char chunk[17];
  file.seekg(12);
  file.read(chunk, 17);
  boost::crc_32_type crc;
  crc.process_bytes(chunk, 17);
  const std::uint32_t sum = crc.checksum();
  const char sumBytes[4] = {char(sum >> 24), char(sum >> 16), char(sum >> 8),
                            char(sum)};
  file.seekp(29);
  file.write(sumBytes, 4);
  file.close();
  imagetest::SBitmap header(
      FreeImage_Load(FIF_PNG, "big.png", FIF_LOAD_NOPIXELS));
  ASSERT_TRUE(header.Bitmap);
  ASSERT_EQ(FreeImage_GetWidth(header.Bitmap), 65536u);
  CImageData image;
  EXPECT_THROW(ReadImageDataFromBitmap(image, header.Bitmap), CCausalException);
  EXPECT_EQ(image.Pixels, nullptr);
}

TEST_F(FileImages, EquivalentContextsShareOneImageWhileEitherHoldsIt) {
  InitialiseFreeImageOnce();
  ASSERT_TRUE(SaveBitmap(MakeBitmap(FIT_BITMAP, 1, 1, 24, {3, 2, 1}, 3),
                         FIF_PNG, "shared.png"));
  auto image = std::make_unique<CFileImage>("Image", "shared.png");
  image->AddReferenceString("Directory", "/Resource/WorkingDirectory");
  AddInstances(std::move(image), {"A", "B"});
  auto *a = InstanceContextAs<CFileImageContext>("A", "Image");
  auto *b = InstanceContextAs<CFileImageContext>("B", "Image");
  ASSERT_TRUE(a && b);
  a->Lock();
  b->Lock();
  ASSERT_TRUE(a->GetImageData());
  EXPECT_EQ(a->GetImageData(), b->GetImageData());
  EXPECT_EQ(GetSharedImageCache().CountEntries(a->GetImageData()), 2u);
  a->Unlock();
  ASSERT_TRUE(b->GetImageData());
  EXPECT_EQ(Bytes(*b->GetImageData()), (std::vector<std::uint8_t>{1, 2, 3}));
  b->Unlock();
  EXPECT_EQ(GetSharedImageCache().GetEntryCount(), 0u);

  ASSERT_TRUE(SaveBitmap(MakeBitmap(FIT_BITMAP, 1, 1, 24, {9, 8, 7}, 3),
                         FIF_PNG, "shared.png"));
  a->Lock();
  ASSERT_TRUE(a->GetImageData());
  EXPECT_EQ(Bytes(*a->GetImageData()), (std::vector<std::uint8_t>{7, 8, 9}));
  a->Unlock();
  EXPECT_EQ(Log().Messages(), std::vector<std::string>{});
}

TEST_F(FileImages, ARefusedFileIsNotDecodedAgainUntilItChanges) {
  InitialiseFreeImageOnce();
  // A JPEG file cut right after the start of its scan.
  ASSERT_TRUE(
      SaveBitmap(MakeBitmap(FIT_BITMAP, 64, 64, 24,
                            std::vector<std::uint8_t>(64 * 64 * 3, 9), 3),
                 FIF_JPEG, "cut.jpg"));
  std::string bytes;
  {
    std::ifstream in("cut.jpg", std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  const std::size_t scan = bytes.find("\xFF\xDA");
  ASSERT_NE(scan, std::string::npos);
  std::ofstream("cut.jpg", std::ios::binary | std::ios::trunc)
      << bytes.substr(0, scan + 16);
  CFileImageContext *context = AddImage("cut", "cut.jpg");
  ASSERT_TRUE(context);
  const std::string refused = imagetest::LockFailure(context);
  EXPECT_NE(refused.find("ends before its pixel data"), std::string::npos)
      << refused;
  // Without its decoder the file could not even be identified: the same
  // refusal again tells that it was not decoded again.
  struct SEnableJpeg {
    ~SEnableJpeg() { FreeImage_SetPluginEnabled(FIF_JPEG, TRUE); }
  } enableAgain;
  FreeImage_SetPluginEnabled(FIF_JPEG, FALSE);
  EXPECT_EQ(imagetest::LockFailure(context), refused);
  // Other bytes under the same name are decoded.
  ASSERT_TRUE(SaveBitmap(MakeBitmap(FIT_BITMAP, 1, 1, 24, {3, 2, 1}, 3),
                         FIF_PNG, "cut.jpg"));
  context->Lock();
  ASSERT_TRUE(context->GetImageData());
  EXPECT_EQ(Bytes(*context->GetImageData()),
            (std::vector<std::uint8_t>{1, 2, 3}));
  context->Unlock();
}

TEST_F(FileImages, AFileBeyondTheDecodersLimitsIsRefusedNamingTheFile) {
  // A decoder that takes the file and never answers, as one that cannot
  // finish it; a refused file first ends the decoder that runs.
  std::ofstream("Hang.jpg", std::ios::binary) << "not an image";
  EXPECT_NE(imagetest::LockFailure(AddImage("Text", "Hang.jpg")), "");
  ASSERT_TRUE(SaveBitmap(MakeBitmap(FIT_BITMAP, 1, 1, 24, {3, 2, 1}, 3),
                         FIF_PNG, "Hang.jpg"));
  std::ofstream("silent-decoder") << "#!/bin/sh\nexec sleep 30\n";
  std::filesystem::permissions("silent-decoder",
                               std::filesystem::perms::owner_all);
  const std::string silent =
      std::filesystem::absolute("silent-decoder").string();
  ASSERT_EQ(setenv("GV_IMAGE_DECODER", silent.c_str(), 1), 0);
  struct SUnset {
    ~SUnset() { unsetenv("GV_IMAGE_DECODER"); }
  } unset;
  CFileImageContext *context = AddImage("Hang", "Hang.jpg");
  ASSERT_TRUE(context);
  const std::string refused = imagetest::LockFailure(context);
  EXPECT_NE(refused.find("The image file context at /Resource/Hang could not "
                         "be compiled.\nReason: The image file \"Hang.jpg\" "
                         "provided by the context at /Resource/Hang/File did "
                         "not decode within its 1 s of processor time.\n"),
            std::string::npos)
      << refused;
  EXPECT_EQ(GetSharedImageCache().GetEntryCount(), 0u);
}

TEST(FreeImageStreams, CallbacksReportCountsPositionsAndFailures) {
  std::istringstream text("abcdef");
  CFreeImageInputStream input(&text);
  FreeImageIO io{};
  input.FillIO(io);
  EXPECT_EQ(io.write_proc, nullptr);
  char buffer[8] = {};
  EXPECT_EQ(io.read_proc(buffer, 0, 5, &input), 5u);
  EXPECT_EQ(io.tell_proc(&input), 0);
  std::fill(std::begin(buffer), std::end(buffer), 'x');
  EXPECT_EQ(io.read_proc(buffer, 4, 2, &input), 1u); // 6 bytes: one whole
  // What the stream did not have reads as zeros.
  EXPECT_EQ(std::string(buffer, 8), std::string("abcdef\0\0", 8));
  // The failed read is cleared by the seek, which itself succeeds.
  EXPECT_EQ(io.seek_proc(&input, 2, SEEK_SET), 0);
  EXPECT_EQ(io.tell_proc(&input), 2);
  EXPECT_EQ(io.seek_proc(&input, -1, SEEK_END), 0);
  EXPECT_EQ(io.tell_proc(&input), 5);
  EXPECT_EQ(io.seek_proc(&input, -10, SEEK_CUR), 1);
  EXPECT_TRUE(text.good());
  // A short last piece alone is no run past the end; a read after it or a
  // read that gets nothing is one, until a reset.
  EXPECT_FALSE(input.HasReadPastEnd());
  EXPECT_EQ(io.read_proc(buffer, 1, 1, &input), 1u);
  EXPECT_TRUE(input.HasReadPastEnd());
  input.ResetReads();
  EXPECT_EQ(io.seek_proc(&input, 2, SEEK_SET), 0);
  EXPECT_EQ(io.read_proc(buffer, 1, 8, &input), 4u);
  EXPECT_FALSE(input.HasReadPastEnd());
  EXPECT_EQ(io.read_proc(buffer, 1, 1, &input), 0u);
  EXPECT_TRUE(input.HasReadPastEnd());
  input.ResetReads();
  EXPECT_EQ(io.seek_proc(&input, 6, SEEK_SET), 0);
  EXPECT_EQ(io.read_proc(buffer, 1, 0, &input), 0u);
  EXPECT_FALSE(input.HasReadPastEnd());
  EXPECT_EQ(io.read_proc(buffer, 2, 1, &input), 0u);
  EXPECT_TRUE(input.HasReadPastEnd());

  std::ostringstream out;
  CFreeImageOutputStream output(&out);
  output.FillIO(io);
  EXPECT_EQ(io.read_proc, nullptr);
  char data[] = "xyz";
  EXPECT_EQ(io.write_proc(data, 1, 3, &output), 3u);
  EXPECT_EQ(io.tell_proc(&output), 3);
  EXPECT_EQ(io.seek_proc(&output, 1, SEEK_SET), 0);
  EXPECT_EQ(io.write_proc(data, 1, 1, &output), 1u);
  EXPECT_EQ(out.str(), "xxz");
  out.setstate(std::ios::badbit);
  EXPECT_EQ(io.write_proc(data, 1, 3, &output), 0u);
}

TEST(FreeImageStreams, SeekingAFilePastItsEndIsReportedByTell) {
  testsupport::TempDir dir;
  std::ofstream(dir.File("f.bin")) << "abc";
  std::ifstream in(dir.File("f.bin"), std::ios::binary);
  CFreeImageInputStream input(&in);
  FreeImageIO io{};
  input.FillIO(io);
  EXPECT_EQ(io.seek_proc(&input, 10, SEEK_SET), 0);
  EXPECT_EQ(io.tell_proc(&input), 10);
  char buffer[2];
  EXPECT_EQ(io.read_proc(buffer, 1, 2, &input), 0u);
}

} // namespace
