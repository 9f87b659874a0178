// ImageFileCheckTest.cpp: what the image loader refuses before FreeImage
// decodes: damaged OpenEXR headers, stated sizes beyond the limit and
// uncompressed pixels that end early, with the inputs that once hung the
// decoder or asked for 2^64 bytes.
#include "image/ImageFileCheck.h"
#include "foundation/ImageData.h"
#include "image/FileImageContext.h"
#include "image/FreeImageStream.h"
#include "image/ImageFileDecoding.h"

#include "foundation/CausalException.h"

#include "tests/support/SourceTree.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <initializer_list>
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

std::string Bytes(std::initializer_list<int> values) {
  std::string bytes;
  for (const int value : values)
    bytes.push_back(static_cast<char>(value));
  return bytes;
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
                   unsigned width, unsigned height, unsigned bpp,
                   int flags = 0) {
  InitialiseFreeImageOnce();
  FIBITMAP *bitmap = FreeImage_AllocateT(type, width, height, bpp);
  std::ostringstream stream;
  CFreeImageOutputStream adapter(&stream);
  FreeImageIO io{};
  adapter.FillIO(io);
  const bool saved =
      FreeImage_SaveToHandle(format, bitmap, &io, &adapter, flags);
  FreeImage_Unload(bitmap);
  EXPECT_TRUE(saved);
  return stream.str();
}

// The same through FreeImage's memory stream, for writers that seek past
// the end of what they wrote (TIFF).
std::string EncodeInMemory(FREE_IMAGE_FORMAT format, unsigned width,
                           unsigned height, unsigned bpp, int flags) {
  InitialiseFreeImageOnce();
  FIBITMAP *bitmap = FreeImage_Allocate(width, height, bpp);
  FIMEMORY *memory = FreeImage_OpenMemory();
  EXPECT_TRUE(FreeImage_SaveToMemory(format, bitmap, memory, flags));
  BYTE *data = nullptr;
  DWORD size = 0;
  FreeImage_AcquireMemory(memory, &data, &size);
  std::string bytes(reinterpret_cast<const char *>(data), size);
  FreeImage_CloseMemory(memory);
  FreeImage_Unload(bitmap);
  return bytes;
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

// An attribute's name is the file's text: its refusals show it escaped.
TEST(ImageFileCheck, OpenEXRAttributeNamesReachMessagesEscaped) {
  const std::string written = SavedInput("sample_rgbaf.exr");
  const std::string window = "dataWindow";
  const std::size_t name = written.find(window);
  const std::size_t value =
      name + window.size() + 1 + std::string("box2i").size() + 1 + 4;
  std::string bytes = written;
  // The same length: "data", ESC, a byte above ASCII, "ndow".
  bytes.replace(name, window.size(), std::string("data\x1b\xe9ndow"));
  PutLittleEndian32(bytes, value - 4, 0x7ffffff0u);
  std::istringstream stream(bytes);
  EXPECT_EQ(CheckOpenEXRHeader(stream),
            "Its OpenEXR attribute data\\x1B\\xE9ndow has the wrong size.");
  EXPECT_NE(DecodeFailure(bytes).find("Its OpenEXR attribute "
                                      "data\\x1B\\xE9ndow has the wrong "
                                      "size."),
            std::string::npos)
      << DecodeFailure(bytes);
}

TEST(ImageFileCheck, OpenEXRValuesAreReadByTheirContentsAsTheDecoderDoes) {
  // Attributes inserted before the end of the header: name, type, stated
  // size, value.
  const std::string written = SavedInput("sample_rgbaf.exr");
  const auto attribute = [](const std::string &name, const std::string &type,
                            std::uint32_t size, const std::string &value) {
    std::string bytes = name + '\0' + type + '\0' + std::string(4, '\0');
    PutLittleEndian32(bytes, name.size() + type.size() + 2, size);
    return bytes + value;
  };
  const std::string channel = std::string("Z\0", 2) + std::string(16, '\0');
  std::string sampled = channel;
  sampled[2 + 8] = 1, sampled[2 + 12] = 1; // x and y sampling 1
  const std::string list = sampled + '\0';
  std::string preview(8 + 4, '\0');
  preview[0] = 1, preview[4] = 1;
  const struct {
    const char *label;
    std::string inserted;
    const char *reason; // "" for none
  } cases[] = {
      {"second channel list", attribute("extra", "chlist", 19, list), ""},
      // The decoder reads the list to its end and the next attribute from
      // there: a smaller stated size is damage, not a skip.
      {"second channel list, size too small",
       attribute("extra", "chlist", 2, list),
       "Its OpenEXR attribute extra is damaged."},
      {"preview of 1 x 1", attribute("thumb", "preview", 12, preview), ""},
      {"preview stating more pixels than its size",
       attribute("thumb", "preview", 8, preview.substr(0, 8)),
       "Its OpenEXR attribute thumb is damaged."},
      {"string vector",
       attribute("names", "stringvector", 6, std::string("\2\0\0\0ab", 6)), ""},
      {"string vector whose string ends after it",
       attribute("names", "stringvector", 6, std::string("\x7f\0\0\0ab", 6)),
       "Its OpenEXR attribute names is damaged."},
      {"double vector of the wrong size",
       attribute("origin", "v3d", 12, std::string(12, '\0')),
       "Its OpenEXR attribute origin has the wrong size."},
  };
  // The header ends with an empty name after the attributes, each a name,
  // a type, the value's size and the value.
  std::size_t end = 8;
  while (written[end] != '\0') {
    end = written.find('\0', written.find('\0', end) + 1) + 1;
    std::uint32_t size = 0;
    for (int i = 3; i >= 0; --i)
      size = size << 8 | static_cast<std::uint8_t>(written[end + i]);
    end += 4 + size;
  }
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    const std::string bytes =
        written.substr(0, end) + c.inserted + written.substr(end);
    std::istringstream stream(bytes);
    EXPECT_EQ(CheckOpenEXRHeader(stream), c.reason);
  }
}

TEST(ImageFileCheck, StatedImagesBeyondTheBudgetAreRefusedBeforeDecoding) {
  // A progressive grey JPEG header of 16384 x 16384 pixels in 26 bytes:
  // its bitmap, 32-bit conversion and image data take 2.25 GiB, with the
  // decoder's buffers more than the ceiling.
  const std::string jpeg = Bytes({0xff, 0xd8, 0xff, 0xc2, 0x00, 0x0b, 0x08,
                                  0x40, 0x00, 0x40, 0x00, 0x01, 0x01, 0x11,
                                  0x00, 0xff, 0xda, 0x00, 0x08, 0x01, 0x01,
                                  0x00, 0x00, 0x00, 0x00, 0x00});
  const auto start = std::chrono::steady_clock::now();
  const std::string failure = DecodeFailure(jpeg);
  EXPECT_LT(
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
          .count(),
      1.0);
  EXPECT_NE(failure.find("was refused before decoding. Its JPEG header "
                         "states 16384 x 16384 pixels, which take 3690987520 "
                         "bytes decoded, converted and in the decoder, more "
                         "than the 3072 MB a file may cost."),
            std::string::npos)
      << failure;
  // A small image from such a file is decoded (and refused as it ends
  // early).
  EXPECT_EQ(DecodeFailure("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 64 +X 64\n")
                .find("refused before decoding"),
            std::string::npos);
  // The bitmap, its 32-bit conversion, the image data and the decoder's
  // buffers count, whatever the file's size: textures of 8192 x 8192 of up
  // to 16 bits per channel or three floats fit, four floats do not, nor
  // does a 1-bit PNG of 16384 x 16384 pixels.
  EXPECT_EQ(CheckDecodingBudget(8192, 8192, FIT_BITMAP, 32, "PNG"), "");
  EXPECT_EQ(CheckDecodingBudget(8192, 8192, FIT_UINT16, 16, "PNG"), "");
  EXPECT_EQ(CheckDecodingBudget(8192, 8192, FIT_RGBA16, 64, "PNG"), "");
  EXPECT_EQ(CheckDecodingBudget(8192, 8192, FIT_RGBF, 96, "EXR"), "");
  EXPECT_NE(CheckDecodingBudget(8192, 8192, FIT_RGBAF, 128, "EXR"), "");
  EXPECT_EQ(CheckDecodingBudget(8192, 6144, FIT_BITMAP, 8, "GIF"), "");
  EXPECT_NE(CheckDecodingBudget(16384, 16384, FIT_BITMAP, 1, "PNG"), "");
  const std::string large = Encode(FIF_HDR, FIT_RGBF, 2048, 1400, 96);
  EXPECT_EQ(DecodeFailure(large), "");
}

TEST(ImageFileCheck, DecodersRunningOutOfDataGiveNoImage) {
  const std::string jpeg = Encode(FIF_JPEG, FIT_BITMAP, 64, 64, 24);
  const std::size_t scan = jpeg.find("\xFF\xDA");
  ASSERT_NE(scan, std::string::npos);
  // An uncompressed 8-bit PCX file of 3 x 2 pixels (rows of 4 bytes)
  // whose palette of 256 colours, at the end of the file, is missing.
  std::string pcx(128, '\0');
  pcx[0] = 0x0A, pcx[1] = 5, pcx[3] = 8, pcx[8] = 2, pcx[10] = 1;
  pcx[65] = 1, pcx[66] = 4;
  pcx += std::string(8, '\1');
  const std::string ended = "The image file provided by the context at "
                            "Input.file ends before its pixel data: the ";
  const struct {
    const char *label;
    std::string bytes;
    std::string refusal; // "": decoded
  } cases[] = {
      {"jpeg", jpeg, ""},
      {"jpeg cut in its scan", jpeg.substr(0, scan + 20), ended},
      {"jpeg without its end marker", jpeg.substr(0, jpeg.size() - 2), ended},
      {"pcx", pcx + "\x0C" + std::string(768, '\0'), ""},
      // Missing from its stored pixels, before the decoder runs.
      {"pcx without its palette", pcx,
       "It states 3 x 2 pixels, which take 777 bytes, but it ends after 8 "
       "bytes of pixel data."},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    const std::string failure = DecodeFailure(c.bytes);
    if (c.refusal.empty())
      EXPECT_EQ(failure, "");
    else
      EXPECT_NE(failure.find(c.refusal), std::string::npos) << failure;
  }
}

TEST(ImageFileCheck, StatedSizeBeyondTheLimitIsRefusedBeforeDecoding) {
  // A bitmap file of 16384 x 1 pixels whose header claims 16385 x 1.
  std::string bytes = Encode(FIF_BMP, FIT_BITMAP, kMaxImageFileSide, 1, 24);
  PutLittleEndian32(bytes, 18, kMaxImageFileSide + 1);
  const std::string failure = DecodeFailure(bytes);
  EXPECT_NE(failure.find("was refused before decoding. Its BMP header "
                         "states a size of 16385 x 1 pixels; an image may "
                         "have at most 16384 pixels in each direction."),
            std::string::npos)
      << failure;
  PutLittleEndian32(bytes, 18, kMaxImageFileSide);
  EXPECT_EQ(DecodeFailure(bytes).find("refused"), std::string::npos);
}

TEST(ImageFileCheck, UncompressedPixelsEndingEarlyAreRefusedAtOnce) {
  // Found by fuzzing: a 54-byte bitmap header stating 15106 x 9730 pixels of
  // 32 bits, which the decoder made up as a 588 MB image.
  const auto start = std::chrono::steady_clock::now();
  const std::string failure = DecodeFailure(
      SavedInput("timeout-60307db902002cad1ff64d1d6cc8dcf066214d5b"));
  EXPECT_LT(
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
          .count(),
      1.0);
  EXPECT_NE(failure.find("was refused before decoding. It states 15106 x "
                         "9730 pixels, which take 587925520 bytes, but it "
                         "ends after 0 bytes of pixel data."),
            std::string::npos)
      << failure;
}

TEST(ImageFileCheck, StoredPixelDataIsCheckedPerFormat) {
  const std::string bmp = Encode(FIF_BMP, FIT_BITMAP, 3, 2, 24);
  std::string bmpTaller = bmp, bmpTopDown = bmp, bmpTopDownTaller = bmp;
  PutLittleEndian32(bmpTaller, 22, 3);
  PutLittleEndian32(bmpTopDown, 22, static_cast<std::uint32_t>(-2));
  PutLittleEndian32(bmpTopDownTaller, 22, static_cast<std::uint32_t>(-3));
  // The rows of 9 bytes are padded to 12; the last row's padding may go.
  const std::string bmpUnpadded = bmp.substr(0, bmp.size() - 3);
  const std::string bmpShort = bmp.substr(0, bmp.size() - 4);
  const std::string tga = Encode(FIF_TARGA, FIT_BITMAP, 3, 2, 24);
  std::string tgaTaller = tga;
  tgaTaller[14] = 100; // the height, beyond what any footer holds
  // A run-length coded Targa file of 4 x 4 pixels of 32 bits: one run of
  // 16 pixels; a run of 8 pixels; a raw packet of 16 pixels with 4 of
  // them.
  const std::string tgaHeader =
      Bytes({0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 4, 0, 32, 8});
  const std::string tgaRuns = tgaHeader + "\x8F" + "abcd";
  const std::string tgaHalfRuns = tgaHeader + "\x87" + "abcd";
  const std::string tgaRawCut = tgaHeader + "\x0F" + std::string(16, 'a');
  const std::string ppm = Encode(FIF_PPMRAW, FIT_BITMAP, 3, 2, 24);
  const std::string pgm = Encode(FIF_PGM, FIT_BITMAP, 3, 2, 8);
  const std::string pfm = Encode(FIF_PFM, FIT_RGBF, 3, 2, 96);
  // Raw grey pixels after a header and three empty sections.
  const std::string psd = std::string("8BPS\0\1\0\0\0\0\0\0\0\1\0\0\0\2"
                                      "\0\0\0\3\0\x08\0\1",
                                      26) +
                          std::string(14, '\0') + "abcdef";
  const std::string tif = EncodeInMemory(FIF_TIFF, 3, 2, 24, TIFF_NONE);
  // The strip's offset (tag 273, one LONG) moved to 10 bytes before the
  // end of the file: 8 of its 18 bytes are missing.
  std::string tifLong = tif;
  const std::size_t stripOffset =
      tif.find(std::string("\x11\x01\x04\x00\x01\x00\x00\x00", 8));
  ASSERT_NE(stripOffset, std::string::npos);
  PutLittleEndian32(tifLong, stripOffset + 8,
                    static_cast<std::uint32_t>(tif.size() - 10));
  // Two rows of a run of 4 pixels, an end of line between them and the end
  // of the bitmap after them, under the size of the coded data (which
  // FreeImage's own writer leaves out: its reader reads that many bytes).
  std::string rle = Encode(FIF_BMP, FIT_BITMAP, 4, 2, 8, BMP_SAVE_RLE);
  rle = rle.substr(0, 1078) + std::string("\4\0\0\0\4\0\0\1", 8);
  PutLittleEndian32(rle, 34, 8);
  std::string rleTaller = rle;
  PutLittleEndian32(rleTaller, 22, 1000);
  std::string rleLonger = rle;
  PutLittleEndian32(rleLonger, 34, 0xFFFFFFFFu);
  // 3 x 2 pixels of 8 bits in one plane of 4 bytes per row, each row one
  // run of 4 bytes (0xC4, value); uncompressed with 8 bytes of rows.
  std::string pcx(128, '\0');
  pcx[0] = 0x0A, pcx[1] = 5, pcx[2] = 1, pcx[3] = 8, pcx[8] = 2, pcx[10] = 1;
  pcx[65] = 1, pcx[66] = 4;
  // The palette of 256 colours follows the pixels.
  const std::string palette = "\x0C" + std::string(768, '\0');
  pcx += "\xC4\x01\xC4\x02" + palette;
  std::string pcxTaller = pcx.substr(0, 132);
  pcxTaller[10] = 126; // 127 rows of 4 bytes: 9 runs at least
  std::string pcxRaw = pcx.substr(0, 128) + std::string(8, '\1') + palette;
  pcxRaw[2] = 0;
  const struct {
    const char *label;
    FREE_IMAGE_FORMAT format;
    std::string bytes;
    bool refused;
  } cases[] = {
      {"bitmap", FIF_BMP, bmp, false},
      {"bitmap, one row more", FIF_BMP, bmpTaller, true},
      {"bitmap top-down", FIF_BMP, bmpTopDown, false},
      {"bitmap top-down, one row more", FIF_BMP, bmpTopDownTaller, true},
      {"bitmap without the last padding", FIF_BMP, bmpUnpadded, false},
      {"bitmap one byte short", FIF_BMP, bmpShort, true},
      {"targa", FIF_TARGA, tga, false},
      {"targa, 100 rows", FIF_TARGA, tgaTaller, true},
      {"run-length targa", FIF_TARGA, tgaRuns, false},
      {"run-length targa, runs for half the pixels", FIF_TARGA, tgaHalfRuns,
       true},
      {"run-length targa, a raw packet cut short", FIF_TARGA, tgaRawCut, true},
      {"binary pixmap", FIF_PPMRAW, ppm, false},
      {"binary pixmap one byte short", FIF_PPMRAW,
       ppm.substr(0, ppm.size() - 1), true},
      {"text greymap", FIF_PGM, pgm, false},
      {"text greymap, header alone", FIF_PGM, "P2\n3 2\n255\n", true},
      {"float map", FIF_PFM, pfm, false},
      {"float map one byte short", FIF_PFM, pfm.substr(0, pfm.size() - 1),
       true},
      {"photoshop", FIF_PSD, psd, false},
      {"photoshop one byte short", FIF_PSD, psd.substr(0, psd.size() - 1),
       true},
      {"uncompressed tiff", FIF_TIFF, tif, false},
      {"uncompressed tiff, strip past the end", FIF_TIFF, tifLong, true},
      {"run-length bitmap", FIF_BMP, rle, false},
      {"run-length bitmap, 1000 rows", FIF_BMP, rleTaller, true},
      {"run-length bitmap, coded data past the end", FIF_BMP, rleLonger, true},
      {"run-length pcx", FIF_PCX, pcx, false},
      {"run-length pcx, 127 rows", FIF_PCX, pcxTaller, true},
      {"uncompressed pcx", FIF_PCX, pcxRaw, false},
      {"uncompressed pcx, header alone", FIF_PCX, pcxRaw.substr(0, 128), true},
      // Compressed formats are not judged by their length.
      {"png", FIF_PNG, Encode(FIF_PNG, FIT_BITMAP, 3, 2, 24), false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    std::istringstream stream(c.bytes);
    const std::string reason = CheckStoredPixelData(c.format, stream);
    const std::string failure = DecodeFailure(c.bytes);
    if (c.refused) {
      EXPECT_EQ(reason.rfind("It states ", 0), 0u) << reason;
      EXPECT_NE(failure.find("refused before decoding. " + reason),
                std::string::npos)
          << failure;
    } else {
      EXPECT_EQ(reason, "");
      EXPECT_EQ(failure, "");
    }
  }
}

// A Photoshop file of 2 x 1 pixels, one 8-bit grey channel, whose pixels
// are the run-length coded row given, under the byte count given.
std::string RunLengthPhotoshop(const std::string &row, int count) {
  std::string bytes = "8BPS";
  const auto put = [&](std::uint64_t value, int size) {
    for (int i = size - 1; i >= 0; --i)
      bytes.push_back(static_cast<char>(value >> (8 * i)));
  };
  put(1, 2); // version
  put(0, 6); // reserved
  put(1, 2); // channels
  put(1, 4); // height
  put(2, 4); // width
  put(8, 2); // depth
  put(1, 2); // grey
  put(0, 4); // colour-mode data
  put(0, 4); // image resources
  put(0, 4); // layers and masks
  put(1, 2); // run-length coded
  put(static_cast<std::uint64_t>(count), 2);
  return bytes + row;
}

TEST(ImageFileCheck, PhotoshopRunsMustUnpackToWholeRows) {
  // Found by fuzzing: runs past the rows made the decoder clear memory
  // with a negative size.
  const std::string failure = DecodeFailure(
      SavedInput("crash-920b1185fd3fbdeffa9522a72cab14b4d8a976b1"));
  EXPECT_NE(failure.find("was refused before decoding. Its Photoshop pixel "
                         "data"),
            std::string::npos)
      << failure;
  const struct {
    const char *label;
    std::string row;
    int count;
    const char *reason; // "" when it passes
  } cases[] = {
      {"two literal bytes", std::string("\x01\x10\x20", 3), 3, ""},
      {"a run of two", std::string("\xff\x10", 2), 2, ""},
      {"no-operation, then a run of two", std::string("\x80\xff\x10", 3), 3,
       ""},
      {"a run of three", std::string("\xfe\x10", 2), 2,
       "Its Photoshop pixel data is damaged: a row unpacks to 3 bytes "
       "instead of 2."},
      {"one byte", std::string("\x00\x10", 2), 2,
       "Its Photoshop pixel data is damaged: a row unpacks to 1 bytes "
       "instead of 2."},
      {"literal past the count", std::string("\x01\x10\x20", 3), 2,
       "Its Photoshop pixel data is damaged: a run goes past its row's byte "
       "count."},
      {"count past the file", std::string("\x01\x10\x20", 3), 4,
       "Its Photoshop pixel data ends after the file."},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    const std::string bytes = RunLengthPhotoshop(c.row, c.count);
    std::istringstream stream(bytes);
    EXPECT_EQ(CheckPhotoshopHeader(stream), c.reason);
    if (*c.reason == 0) {
      EXPECT_EQ(DecodeFailure(bytes), "");
    }
  }
}

// A GIF file with a logical screen and one frame of width x height, a
// global table of two colours and 13 sub-blocks of 255 zero bytes of coded
// pixels (enough to unpack to 53 million pixels).
std::string TwoColourGif(std::uint8_t widthHigh, std::uint8_t heightHigh) {
  std::string bytes =
      "GIF89a" + Bytes({0, widthHigh, 0, heightHigh, 0x80, 0, 0}) +
      Bytes({0, 0, 0, 0xff, 0xff, 0xff}) +
      Bytes({0x2c, 0, 0, 0, 0, 0, widthHigh, 0, heightHigh, 0, 2});
  for (int block = 0; block < 13; ++block)
    bytes += '\xff' + std::string(255, '\0');
  return bytes + Bytes({0, 0x3b});
}

// The 128-byte header of a DDS file of side x side pixels of 32 bits.
std::string UncompressedDds(std::uint32_t side) {
  std::string bytes = "DDS " + std::string(124, '\0');
  // The header's size, flags, height, width, pitch, depth, mip maps.
  const std::uint32_t header[] = {124, 0x100f, side, side, side * 4, 0, 1};
  for (std::size_t i = 0; i < std::size(header); ++i)
    PutLittleEndian32(bytes, 4 + 4 * i, header[i]);
  // The pixel format after 44 reserved bytes: size, flags (RGB with
  // alpha), four-character code, bits, then the red, green, blue and
  // alpha masks.
  const std::uint32_t format[] = {32,       0x41,   0,    32,
                                  0xff0000, 0xff00, 0xff, 0xff000000u};
  for (std::size_t i = 0; i < std::size(format); ++i)
    PutLittleEndian32(bytes, 76 + 4 * i, format[i]);
  return bytes;
}

TEST(ImageFileCheck, HeadersOfDecodersWithoutAHeaderOnlyLoadAreReadHere) {
  // Each of these made FreeImage allocate 1 to 4.3 GB before the size
  // could be checked, or decode made-up pixels.
  const struct {
    const char *label;
    std::string bytes;
    const char *reason;
  } cases[] = {
      {"26-byte GIF with a frame of 65535 x 65535",
       Bytes({0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x01,
              0x00, 0x00, 0x00, 0x00, 0x2c, 0x00, 0x00, 0x00, 0x00,
              0xff, 0xff, 0xff, 0xff, 0x00, 0x02, 0x00, 0x3b}),
       "Its GIF header states a size of 65535 x 65535 pixels; an image may "
       "have at most 16384 pixels in each direction."},
      {"51-byte GIF with a logical screen of 1 x 26880",
       Bytes({0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x00, 0x69, 0x2e,
              0x30, 0x03, 0x2c, 0x00, 0x00, 0x00, 0x5b, 0x00, 0xff, 0xff, 0xff,
              0xff, 0xff, 0xff, 0xff, 0xff, 0x02, 0x00, 0xfe, 0xfe, 0xfd, 0x02,
              0x02, 0x03, 0x7d, 0xfc, 0xfb, 0x04, 0x04, 0x08, 0x07, 0x00, 0xc1,
              0x80, 0x01, 0x02, 0x24, 0x20, 0x00, 0x3b}),
       "Its GIF header states a size of 1 x 26880 pixels; an image may have "
       "at most 16384 pixels in each direction."},
      {"GIF frame of 16384 x 16384 from 3 bytes of coded pixels",
       Bytes({0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x01, 0x00,
              0x00, 0x00, 0x00, 0x2c, 0x00, 0x00, 0x00, 0x00, 0x00, 0x40,
              0x00, 0x40, 0x00, 0x02, 0x03, 0x44, 0x01, 0x05, 0x00, 0x3b}),
       "Its GIF header states a frame of 16384 x 16384 pixels, but its 3 "
       "bytes of coded pixels unpack to fewer."},
      {"18-byte run-length Targa file of 15104 x 15104",
       Bytes({0x47, 0x00, 0x0a, 0x00, 0x00, 0x00, 0xcc, 0xcd, 0xfd, 0xfe, 0x24,
              0x20, 0x00, 0x3b, 0x00, 0x3b, 0x20, 0x3b}),
       "It states 15104 x 15104 pixels, which take at least 8911360 bytes, "
       "but it ends after 0 bytes of pixel data."},
      {"11-byte ICO of 15107 entries",
       Bytes(
           {0x00, 0x00, 0x01, 0x00, 0x03, 0x3b, 0x00, 0x00, 0x00, 0x3b, 0x00}),
       "Its ICO directory of 15107 entries ends after the file."},
      {"14-byte PPM of 6040 x 6404",
       Bytes({0x50, 0x36, 0x36, 0x30, 0x34, 0x30, 0x03, 0x36, 0x34, 0x30, 0x34,
              0xf5, 0x34, 0x40}),
       "It states 6040 x 6404 pixels, which take 116040480 bytes, but it "
       "ends after 0 bytes of pixel data."},
      {"27-byte PPM of 6401 x 6040 with non-digits around the numbers",
       Bytes({0x50, 0x36, 0xfb, 0xcd, 0xcf, 0x36, 0x34, 0x30, 0x31,
              0xcd, 0xcf, 0x36, 0x30, 0x34, 0x30, 0x03, 0x36, 0x34,
              0x30, 0x34, 0xf5, 0xdf, 0xcf, 0x36, 0x34, 0x40, 0x32}),
       "It states 6401 x 6040 pixels, which take 231972240 bytes, but it "
       "ends after 6 bytes of pixel data."},
      // A progressive JPEG file's header-only load allocates the
      // coefficients of every block (512 MB here); the frame is read here.
      {"progressive grey JPEG of 16384 x 16384 in 26 bytes",
       Bytes({0xff, 0xd8, 0xff, 0xc2, 0x00, 0x0b, 0x08, 0x40, 0x00,
              0x40, 0x00, 0x01, 0x01, 0x11, 0x00, 0xff, 0xda, 0x00,
              0x08, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00}),
       "Its JPEG header states 16384 x 16384 pixels, which take 3690987520 "
       "bytes decoded, converted and in the decoder, more than the 3072 MB "
       "a file may cost."},
      {"uncompressed DDS header of 16384 x 16384", UncompressedDds(16384),
       "Its DDS header states 16384 x 16384 pixels, which take 3288334336 "
       "bytes decoded, converted and in the decoder"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    const auto start = std::chrono::steady_clock::now();
    const std::string failure = DecodeFailure(c.bytes);
    EXPECT_LT(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
            .count(),
        1.0);
    EXPECT_NE(failure.find("The image file provided by the context at "
                           "Input.file was refused before decoding. " +
                           std::string(c.reason)),
              std::string::npos)
        << failure;
  }
  // The same GIF of 4096 x 2048 (4096 x 4096 with 8-bit colours) fits.
  EXPECT_EQ(DecodeFailure(TwoColourGif(0x10, 0x08)).find("before decoding"),
            std::string::npos);
  // Small files of these formats as FreeImage writes them pass.
  for (const FREE_IMAGE_FORMAT format :
       {FIF_GIF, FIF_ICO, FIF_TARGA, FIF_JPEG}) {
    SCOPED_TRACE(FreeImage_GetFormatFromFIF(format));
    EXPECT_EQ(DecodeFailure(Encode(format, FIT_BITMAP, 16, 16, 8)), "");
  }
}

TEST(ImageFileCheck, PortableMapHeadersAreReadAsFreeImageReadsThem) {
  // The pixel data is checked against the size FreeImage's own header
  // load states, for headers with comments, separators that are no white
  // space and leading zeros.
  const char *const headers[] = {"P5\n3 2\n255\n",
                                 "P5 3 2 255 ",
                                 "P5#c 9\n3 2 255\n",
                                 "P5\n3x2y255z",
                                 "P5\n003\n0002\n255\n",
                                 "P5\n3 # 7 7\n2\n255\n",
                                 "P5\n3\n2\n65535\n",
                                 "P6\xfb"
                                 "3\xcd"
                                 "2\x03"
                                 "255@",
                                 "P2 3 2 255 ",
                                 "PF\n3 2\n-1.0\n",
                                 "P4\n12 2\n"};
  InitialiseFreeImageOnce();
  for (const char *header : headers) {
    SCOPED_TRACE(header);
    std::string bytes = header;
    // Enough pixel data for any reading of 3 x 2 samples.
    bytes += std::string(3 * 2 * 3 * 4, '1');
    std::istringstream stream(bytes);
    CFreeImageInputStream adapter(&stream);
    FreeImageIO io{};
    adapter.FillIO(io);
    const FREE_IMAGE_FORMAT format =
        FreeImage_GetFileTypeFromHandle(&io, &adapter, 0);
    stream.clear();
    stream.seekg(0);
    FIBITMAP *loaded =
        FreeImage_LoadFromHandle(format, &io, &adapter, FIF_LOAD_NOPIXELS);
    ASSERT_TRUE(loaded);
    const unsigned width = FreeImage_GetWidth(loaded);
    const unsigned height = FreeImage_GetHeight(loaded);
    FreeImage_Unload(loaded);
    // The data passes; without it, the check states FreeImage's size.
    stream.clear();
    stream.seekg(0);
    EXPECT_EQ(CheckStoredPixelData(format, stream), "");
    std::istringstream headerOnly(header);
    const std::string reason = CheckStoredPixelData(format, headerOnly);
    EXPECT_EQ(reason.rfind("It states " + std::to_string(width) + " x " +
                               std::to_string(height) + " pixels",
                           0),
              0u)
        << reason;
  }
}

// An uncompressed interleaved YCbCr TIFF of 640 x 480 with 2 x 2 chroma
// subsampling, holding the given bytes of its 460800 of pixel data.
std::string YCbCrTiff(std::uint32_t held) {
  const std::uint32_t width = 640, height = 480, data = width * height * 3 / 2;
  std::string tiff = "II*";
  tiff.push_back('\0');
  const auto u16 = [&](std::uint32_t v) {
    tiff.push_back(static_cast<char>(v & 0xFF));
    tiff.push_back(static_cast<char>(v >> 8));
  };
  const auto u32 = [&](std::uint32_t v) {
    u16(v & 0xFFFF);
    u16(v >> 16);
  };
  const std::uint32_t directory = 8 + held;
  u32(directory);
  tiff += std::string(held, '\x40');
  const std::uint32_t bitsAt = directory + 2 + 10 * 12 + 4;
  u16(10);
  const auto shortEntry = [&](std::uint32_t tag, std::uint32_t count,
                              std::uint32_t a, std::uint32_t b = 0) {
    u16(tag), u16(3), u32(count), u16(a), u16(b);
  };
  const auto longEntry = [&](std::uint32_t tag, std::uint32_t value) {
    u16(tag), u16(4), u32(1), u32(value);
  };
  shortEntry(256, 1, width);
  shortEntry(257, 1, height);
  u16(258), u16(3), u32(3), u32(bitsAt);
  shortEntry(259, 1, 1);
  shortEntry(262, 1, 6);
  longEntry(273, 8);
  shortEntry(277, 1, 3);
  shortEntry(278, 1, height);
  longEntry(279, data);
  shortEntry(530, 2, 2, 2);
  u32(0);
  u16(8), u16(8), u16(8);
  return tiff;
}

// Files that the checks once refused although they are valid: their checks
// pass, and those small enough here decode.
TEST(ImageFileCheck, ValidFilesTheChecksOnceRefusedPass) {
  // Chroma subsampling: 4:2:0 stores half the bytes of 4:4:4.
  std::istringstream whole(YCbCrTiff(460800));
  EXPECT_EQ(CheckStoredPixelData(FIF_TIFF, whole), "");
  std::istringstream cut(YCbCrTiff(200000));
  EXPECT_EQ(CheckStoredPixelData(FIF_TIFF, cut)
                .rfind("It states 640 x 480 pixels, which take 460800 bytes, "
                       "but it ends after 200",
                       0),
            0u);
  // Only the data window of an OpenEXR file is decoded: a display window
  // of 20000 x 20000 passes, a data window of that size does not.
  const std::string exr = Encode(FIF_EXR, FIT_RGBAF, 64, 64, 128, EXR_NONE);
  const auto windowed = [&](const std::string &name) {
    std::string bytes = exr;
    const std::size_t at = bytes.find(name + std::string("\0box2i\0", 7));
    EXPECT_NE(at, std::string::npos);
    const std::size_t value = at + name.size() + 7 + 4;
    for (int i = 0; i < 2; ++i) // xMax, yMax = 19999
      bytes.replace(value + 8 + 4 * i, 4, Bytes({0x1f, 0x4e, 0x00, 0x00}));
    return bytes;
  };
  std::istringstream display(windowed("displayWindow"));
  EXPECT_EQ(CheckOpenEXRHeader(display), "");
  EXPECT_EQ(DecodeFailure(windowed("displayWindow")), "");
  std::istringstream data(windowed("dataWindow"));
  EXPECT_NE(CheckOpenEXRHeader(data), "");
  // An SGI image of one dimension is one row, whatever its height says.
  std::string sgi = Bytes({0x01, 0xda, 0x00, 0x01, 0x00, 0x01, 0x01, 0x00,
                           0x00, 0x00, 0x00, 0x01});
  sgi.resize(512, '\0');
  for (int i = 0; i < 256; ++i)
    sgi.push_back(static_cast<char>(i));
  std::istringstream row(sgi);
  EXPECT_EQ(CheckStatedImageSize(FIF_SGI, row), "");
  EXPECT_EQ(DecodeFailure(sgi), "");
  // The scans of a progressive JPEG are no longer counted: the decoder's
  // processor time bounds them.
  std::istringstream scans(SavedInput("image_jpeg_2896_176_scans.jpg"));
  EXPECT_EQ(CheckStatedImageSize(FIF_JPEG, scans), "");
  // WBMP has no signature: a file named so is taken as one.
  const std::string wbmp = Encode(FIF_WBMP, FIT_BITMAP, 64, 48, 1);
  for (const char *name : {"Sign.wbmp", "SIGN.WBMP", "Sign.png"}) {
    SCOPED_TRACE(name);
    std::istringstream stream(wbmp);
    std::string failure;
    try {
      FreeImage_Unload(DecodeImageFile(&stream, "Input.file", "Failed.", name));
    } catch (const CCausalException &exception) {
      failure = exception.FormatCauses();
    }
    EXPECT_EQ(failure.find("could not be determined") != std::string::npos,
              std::string(name) == "Sign.png")
        << failure;
  }
}

// A Koala picture is read whole at once: a file cut short is refused, no
// pixels made up.
TEST(ImageFileCheck, AShortKoalaFileIsRefused) {
  const std::string koala = Bytes({0x00, 0x60}) + std::string(100, '\x55');
  const std::string failure = DecodeFailure(koala);
  EXPECT_NE(failure.find("ends before its pixel data: the KOALA decoder read "
                         "past its end; it is refused."),
            std::string::npos)
      << failure;
  EXPECT_EQ(DecodeFailure(Bytes({0x00, 0x60}) + std::string(10001, '\x55')),
            "");
}

TEST(ImageFileCheck, DecodedImagesBeyondTheLimitHaveTheirOwnMessage) {
  // FreeImage reads the size of an XBM file only while it decodes it.
  std::string xbm = "#define i_width 16385\n#define i_height 1\nstatic char "
                    "i_bits[] = {\n";
  for (int i = 0; i < 2049; ++i)
    xbm += "0x00,";
  xbm += "};\n";
  const std::string failure = DecodeFailure(xbm);
  EXPECT_NE(failure.find("The image file provided by the context at "
                         "Input.file was decoded as a XBM image of 16385 x 1 "
                         "pixels, larger than an image may be (at most 16384 "
                         "pixels in each direction); it is refused."),
            std::string::npos)
      << failure;
  EXPECT_EQ(failure.find("refused before decoding"), std::string::npos);
}

} // namespace

namespace {

std::uint64_t Capacity(FREE_IMAGE_FORMAT format, const std::string &bytes) {
  std::istringstream stream(bytes);
  return CodedPixelCapacity(format, stream);
}

} // namespace

// What a file's coded data can hold bounds its budget: valid files (all
// zeros, the most a coding packs) hold their whole image, the saved files
// that state 8192 x 8192 pixels in a few bytes hold next to nothing, and
// codings without a floor are not bounded.
TEST(ImageFileCheck, CodedDataBoundsThePixelsItCanHold) {
  struct SValid {
    FREE_IMAGE_FORMAT Format;
    FREE_IMAGE_TYPE Type;
    unsigned Width, Height, Bpp;
    int Flags;
  };
  for (const SValid &valid : {
           SValid{FIF_PNG, FIT_BITMAP, 16384, 1024, 1, PNG_Z_BEST_COMPRESSION},
           SValid{FIF_PNG, FIT_BITMAP, 8192, 256, 32, PNG_Z_BEST_COMPRESSION},
           SValid{FIF_PNG, FIT_UINT16, 8192, 256, 16, PNG_Z_BEST_COMPRESSION},
           SValid{FIF_JPEG, FIT_BITMAP, 8192, 512, 8, JPEG_QUALITYBAD},
           SValid{FIF_JPEG, FIT_BITMAP, 8192, 512, 24,
                  JPEG_QUALITYBAD | JPEG_SUBSAMPLING_420},
           SValid{FIF_JPEG, FIT_BITMAP, 8192, 512, 24,
                  JPEG_QUALITYBAD | JPEG_SUBSAMPLING_444 | JPEG_PROGRESSIVE},
           SValid{FIF_HDR, FIT_RGBF, 8192, 64, 96, 0},
           SValid{FIF_HDR, FIT_RGBF, 7, 64, 96, 0}}) {
    SCOPED_TRACE(testing::Message() << valid.Format << " " << valid.Width
                                    << " x " << valid.Height << " "
                                    << valid.Bpp);
    const std::string bytes = Encode(valid.Format, valid.Type, valid.Width,
                                     valid.Height, valid.Bpp, valid.Flags);
    const std::uint64_t capacity = Capacity(valid.Format, bytes);
    EXPECT_GE(capacity, std::uint64_t{valid.Width} * valid.Height);
    EXPECT_NE(capacity, kUnboundedPixels);
  }
  struct SHostile {
    const char *Name;
    FREE_IMAGE_FORMAT Format;
    std::uint64_t AtMost;
  };
  for (const SHostile &hostile : {
           SHostile{"image_png16_8192_short_idat.png", FIF_PNG, 20000},
           SHostile{"image_jpeg_8192_truncated.jpg", FIF_JPEG, 200000},
           SHostile{"image_jpeg_2896_176_scans.jpg", FIF_JPEG,
                    2896u * 2896 / 4},
           SHostile{"image_hdr_8192_header_only.hdr", FIF_HDR, 1000}}) {
    SCOPED_TRACE(hostile.Name);
    EXPECT_LE(Capacity(hostile.Format, SavedInput(hostile.Name)),
              hostile.AtMost);
  }
  // A JPEG's other segments hold no blocks: a comment of 10,000 bytes
  // adds nothing.
  const std::string scans = SavedInput("image_jpeg_2896_176_scans.jpg");
  const std::string padded = scans.substr(0, 2) +
                             Bytes({0xFF, 0xFE, 0x27, 0x12}) +
                             std::string(10000, 'c') + scans.substr(2);
  EXPECT_EQ(Capacity(FIF_JPEG, padded), Capacity(FIF_JPEG, scans));
  // Arithmetic coding (SOF9) and compressed TIFF have no floor.
  std::string arithmetic = Encode(FIF_JPEG, FIT_BITMAP, 64, 64, 8);
  const std::size_t frame = arithmetic.find("\xFF\xC0");
  ASSERT_NE(frame, std::string::npos);
  arithmetic[frame + 1] = '\xC9';
  EXPECT_EQ(Capacity(FIF_JPEG, arithmetic), kUnboundedPixels);
  EXPECT_EQ(Capacity(FIF_TIFF, EncodeInMemory(FIF_TIFF, 64, 64, 24,
                                              TIFF_DEFLATE)),
            kUnboundedPixels);
}

// FreeImage's WebP reader has no header-only load: the first chunk's
// frame (lossy), its bit stream's sides (lossless) or its canvas
// (extended) state the image, which the budget follows.
TEST(ImageFileCheck, WebPHeadersStateTheirImage) {
  struct SCase {
    const char *Name;
    std::string Bytes;
    std::uint64_t Width, Height;
  };
  std::string extended = "RIFF" + std::string(4, '\0') + "WEBPVP8X" +
                         Bytes({10, 0, 0, 0, 0x10, 0, 0, 0}) +
                         Bytes({0xFF, 0x1F, 0, 0xFF, 0x0F, 0});
  for (const SCase &c :
       {SCase{"lossy", Encode(FIF_WEBP, FIT_BITMAP, 300, 200, 24), 300, 200},
        SCase{"lossless",
              Encode(FIF_WEBP, FIT_BITMAP, 301, 199, 32, WEBP_LOSSLESS), 301,
              199},
        SCase{"extended", extended, 8192, 4096}}) {
    SCOPED_TRACE(c.Name);
    std::istringstream stream(c.Bytes);
    SStatedImage stated;
    EXPECT_EQ(CheckStatedImageSize(FIF_WEBP, stream, &stated), "");
    EXPECT_EQ(stated.Width, c.Width);
    EXPECT_EQ(stated.Height, c.Height);
  }
}
