// ImageFileCheckTest.cpp: what the image loader refuses before FreeImage
// decodes: damaged OpenEXR headers and stated sizes beyond the limit, with
// the inputs that once hung the decoder or asked for 2^64 bytes.
#include "image/ImageFileCheck.h"
#include "image/FileImageContext.h"
#include "image/FreeImageStream.h"
#include "image/ImageData.h"

#include "foundation/CausalException.h"

#include "tests/support/SourceTree.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string ReadFile(const std::string &path) {
  std::ifstream file(path, std::ios::binary);
  return std::string{std::istreambuf_iterator<char>(file),
                     std::istreambuf_iterator<char>()};
}

std::string SavedInput(const std::string &name) {
  return ReadFile(
      testsupport::SourcePath("tests/image/fuzz/image_file/" + name).string());
}

// The reason of the CCausalException DecodeImageFile throws, "" when it
// decodes.
std::string DecodeFailure(const std::string &bytes) {
  std::istringstream stream(bytes);
  try {
    FIBITMAP *bitmap = DecodeImageFile(&stream, "Input.file", "Failed.");
    std::unique_ptr<CImageData> image(
        ImageDataFromDecodedBitmap(bitmap, "Failed."));
    return "";
  } catch (const CCausalException &exception) {
    return exception.FormatCauses();
  }
}

// The bytes FreeImage writes for a small image of the format. (Not for
// OpenEXR: its writer's array allocations do not pair with the array
// operators another test of this program replaces.)
std::string Encode(FREE_IMAGE_FORMAT format, FREE_IMAGE_TYPE type,
                   unsigned width, unsigned height, unsigned bpp) {
  InitialiseFreeImageOnce();
  FIBITMAP *bitmap = FreeImage_AllocateT(type, width, height, bpp);
  std::ostringstream stream;
  CFreeImageOutputStream adapter(&stream);
  FreeImageIO io{};
  adapter.FillIO(io);
  const bool saved = FreeImage_SaveToHandle(format, bitmap, &io, &adapter, 0);
  FreeImage_Unload(bitmap);
  EXPECT_TRUE(saved);
  return stream.str();
}

void PutLittleEndian32(std::string &bytes, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i)
    bytes[at + i] = static_cast<char>(v >> (8 * i));
}

TEST(ImageFileCheck, DamagedOpenEXRHeaderIsRefusedAtOnce) {
  // The decoder ran for over 100 s on this header, even for the header
  // alone.
  const auto start = std::chrono::steady_clock::now();
  const std::string failure =
      DecodeFailure(SavedInput("image_exr_header_hang.exr"));
  EXPECT_LT(
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
          .count(),
      1.0);
  EXPECT_NE(failure.find("The image file provided by the context at "
                         "Input.file was refused before decoding. Its "
                         "OpenEXR attribute pixelAspectRatio has the wrong "
                         "size."),
            std::string::npos)
      << failure;
}

TEST(ImageFileCheck, PhotoshopSectionsBeyondTheFileAreRefused) {
  // Found by fuzzing: a colour-mode section of 2 GB in a 88-byte file kept
  // the decoder busy past every time limit.
  const std::string failure = DecodeFailure(
      SavedInput("timeout-7c88dd44864a17ba6b4a8daf6ee082a8a97087d6"));
  EXPECT_NE(failure.find("was refused before decoding. Its Photoshop "
                         "sections end after the file."),
            std::string::npos)
      << failure;
  // Files that FreeImage writes and reads pass. (Its indexed files, with
  // the colour-mode length written little-endian, it cannot read either.)
  for (const char *name :
       {"sample_24bit.psd", "sample_rgbaf.psd", "sample_uint16.psd"}) {
    SCOPED_TRACE(name);
    std::istringstream stream(SavedInput(name));
    EXPECT_EQ(CheckPhotoshopHeader(stream), "");
    EXPECT_EQ(DecodeFailure(SavedInput(name)), "");
  }
}

TEST(ImageFileCheck, TargaFooterAloneCannotBeRead) {
  // The decoder asked for about 2^64 bytes for these 23 bytes.
  const std::string failure =
      DecodeFailure(SavedInput("image_tga_footer_only_hugealloc.tga"));
  EXPECT_NE(failure.find("The image file provided by the context at "
                         "Input.file could not be read."),
            std::string::npos)
      << failure;
}

TEST(ImageFileCheck, WrittenOpenEXRFilesPassAndLoad) {
  // Written by FreeImage (fuzz_make_samples).
  const std::string bytes = SavedInput("sample_rgbaf.exr");
  std::istringstream stream(bytes);
  EXPECT_EQ(CheckOpenEXRHeader(stream), "");
  EXPECT_EQ(DecodeFailure(bytes), "");
}

TEST(ImageFileCheck, OpenEXRHeadersBeyondTheRulesAreRefused) {
  const std::string written = SavedInput("sample_rgbaf.exr");
  const std::string window = "dataWindow";
  const std::size_t value = written.find(window) + window.size() + 1 +
                            std::string("box2i").size() + 1 + 4;
  const struct {
    const char *label;
    std::size_t at;
    std::uint32_t word;
    const char *reason;
  } cases[] = {
      {"magic", 0, 0, "Its OpenEXR header is damaged."},
      {"version 3", 4, 3, "It is an OpenEXR file of an unknown version."},
      {"multi-part", 4, 0x1002, "It is a deep or multi-part OpenEXR file"},
      {"empty window", value + 8, 0xfffffff0u, "Its dataWindow is empty."},
      {"window of 16385 columns", value + 8, 16384,
       "It states a size of 16385 x 2 pixels"},
      {"attribute size", value - 4, 0x7ffffff0u,
       "Its OpenEXR attribute dataWindow has the wrong size."},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    std::string bytes = written;
    PutLittleEndian32(bytes, c.at, c.word);
    std::istringstream stream(bytes);
    EXPECT_NE(CheckOpenEXRHeader(stream).find(c.reason), std::string::npos)
        << CheckOpenEXRHeader(*std::make_unique<std::istringstream>(bytes));
  }
}

TEST(ImageFileCheck, StatedSizeBeyondTheLimitIsRefusedBeforeDecoding) {
  // A bitmap file whose header claims 16385 x 1 pixels but holds 1 x 1.
  std::string bytes = Encode(FIF_BMP, FIT_BITMAP, 1, 1, 24);
  PutLittleEndian32(bytes, 18, kMaxImageFileSide + 1);
  const std::string failure = DecodeFailure(bytes);
  EXPECT_NE(failure.find("was refused before decoding. It states a size of "
                         "16385 x 1 pixels; an image may have at most 16384 "
                         "pixels in each direction."),
            std::string::npos)
      << failure;
  PutLittleEndian32(bytes, 18, kMaxImageFileSide);
  EXPECT_EQ(DecodeFailure(bytes).find("refused"), std::string::npos);
}

} // namespace
