// ContainedImageDecodingTest.cpp: image files decoded in the image decoder
// process: the files that once hung a decoder or took gigabytes are refused
// within a second and the budget, naming the limit, and the next file
// decodes as if nothing had happened.
#include "image/ContainedImageDecoding.h"
#include "image/FreeImageStream.h"
#include "image/ImageDecoderChannel.h"
#include "image/SceneImageBudget.h"

#include "foundation/CausalException.h"
#include "platform/waithook.h"

#include "tests/support/SourceTree.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <FreeImage.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
#include <unistd.h>

namespace {

std::vector<char> SavedImageInput(const std::string &name) {
  std::ifstream file(
      testsupport::SourcePath("tests/image/fuzz/image_file/" + name),
      std::ios::binary);
  return {std::istreambuf_iterator<char>(file),
          std::istreambuf_iterator<char>()};
}

// A 3 x 2 PNG of known pixels: red, green, blue over white, black, grey.
std::vector<char> SmallPng() {
  InitialiseFreeImageOnce();
  FIBITMAP *bitmap = FreeImage_Allocate(3, 2, 24);
  const std::uint8_t top[] = {0, 0, 255, 0, 255, 0, 255, 0, 0};
  const std::uint8_t bottom[] = {255, 255, 255, 0, 0, 0, 128, 128, 128};
  std::copy(std::begin(top), std::end(top), FreeImage_GetScanLine(bitmap, 1));
  std::copy(std::begin(bottom), std::end(bottom),
            FreeImage_GetScanLine(bitmap, 0));
  FIMEMORY *memory = FreeImage_OpenMemory();
  EXPECT_TRUE(FreeImage_SaveToMemory(FIF_PNG, bitmap, memory, 0));
  BYTE *data = nullptr;
  DWORD size = 0;
  FreeImage_AcquireMemory(memory, &data, &size);
  std::vector<char> bytes(data, data + size);
  FreeImage_CloseMemory(memory);
  FreeImage_Unload(bitmap);
  return bytes;
}

void ExpectSmallPngDecodes() {
  const std::unique_ptr<CImageData> image =
      DecodeImageBytesContained(SmallPng(), "Next.png", "Failed.");
  ASSERT_TRUE(image);
  EXPECT_EQ(image->Size.Width, 3u);
  EXPECT_EQ(image->Size.Height, 2u);
  EXPECT_EQ(image->Format.ToWord(), 0x0303);
  const std::vector<std::uint8_t> expected = {
      255, 0,   0,   0, 255, 0, 0,   0,   255, // top row, as R, G, B
      255, 255, 255, 0, 0,   0, 128, 128, 128};
  EXPECT_EQ(
      std::vector<std::uint8_t>(image->Pixels.get(), image->Pixels.get() + 18),
      expected);
}

// The refusal's reason, or "" when the file decoded.
std::string Refusal(const std::vector<char> &bytes, const std::string &path) {
  try {
    DecodeImageBytesContained(bytes, path, "Failed.");
    return "";
  } catch (const CCausalException &exception) {
    return exception.FormatCauses();
  }
}

// A value of the decoder's /proc status or limits file, by the start of
// its line: the first number after it.
std::uint64_t DecoderProcValue(const char *file, const std::string &line) {
  std::ifstream in("/proc/" + std::to_string(ImageDecoderProcessId()) + "/" +
                   file);
  std::string each;
  while (std::getline(in, each))
    if (each.compare(0, line.size(), line) == 0)
      return std::strtoull(each.c_str() + line.size(), nullptr, 10);
  return 0;
}

TEST(ContainedImageDecoding,
     FilesThatOnceTookGigabytesOrHungAreRefusedWithinTheBounds) {
  // Each with the words of its refusal, where a limit decides it.
  const struct {
    const char *file;
    const char *reason;
  } cases[] = {
      {"image_xbm_64_short_hang.xbm",
       "ends before its pixel data: the XBM decoder read past its end"},
      {"image_tiff_16px_lzw_tile_16384.tif",
       "was refused: decoding needs more than"},
      {"image_png_1bit_16384.png", ""},
      {"image_gif_8192x6144_3k.gif", ""},
      {"image_jpeg_prog_16384_pad128k.jpg", ""},
      {"image_jpeg_prog_16384_fillbyte_4k.jpg", ""},
      {"image_exr_tiled_1x1_tile16384.exr", ""},
      {"image_exr_433_chlist_1p7gb.exr", ""},
      {"image_oom_4gb.bin", ""},
      {"image_gif_65535_frame_hugealloc.gif", ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.file);
    const auto start = std::chrono::steady_clock::now();
    const std::string reason =
        Refusal(SavedImageInput(c.file), std::string("Bad/") + c.file);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
            .count();
    EXPECT_NE(reason, "");
    EXPECT_NE(reason.find(std::string("The image file provided by the "
                                      "context at Bad/") +
                          c.file),
              std::string::npos)
        << reason;
    EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
    EXPECT_LT(seconds, 3.0);
    ExpectSmallPngDecodes();
  }
}

TEST(ContainedImageDecoding, AFileThatEndsWhileItDecodesIsRefusedAtOnce) {
  // FreeImage's XBM reader, answered with zeros past the end of this file,
  // reads on for ever: the first read past the end ends the decode, long
  // before the time limit would.
  ExpectSmallPngDecodes();
  const auto start = std::chrono::steady_clock::now();
  const std::string reason =
      Refusal(SavedImageInput("image_xbm_64_short_hang.xbm"), "Bad/Short.xbm");
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
          .count();
  EXPECT_EQ(reason, "Failed.\nReason: The image file provided by the context "
                    "at Bad/Short.xbm ends before its pixel data: the XBM "
                    "decoder read past its end; it is refused.\n");
  EXPECT_LT(seconds, 0.5);
  // The decoder ended with the refusal; the next file gets a fresh one.
  const unsigned starts = ImageDecoderStarts();
  ExpectSmallPngDecodes();
  EXPECT_EQ(ImageDecoderStarts(), starts + 1);
}

// The refusals of the checks before and while decoding name the file as
// the limits' refusals do, its name escaped.
TEST(ContainedImageDecoding, RefusalsNameTheFile) {
  const struct {
    const char *input;
    const char *name;
    const char *reason;
  } cases[] = {
      {"image_exr_header_hang.exr", "Wood.exr",
       "The image file \"Wood.exr\" provided by the context at Bad/Stream "
       "was refused before decoding. Its OpenEXR attribute pixelAspectRatio "
       "has the wrong size."},
      {"image_xbm_64_short_hang.xbm", "Textures/\x1b[7mX.xbm",
       "The image file \"Textures/\\x1B[7mX.xbm\" provided by the context "
       "at Bad/Stream ends before its pixel data: the XBM decoder read past "
       "its end; it is refused."},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.input);
    std::string reason;
    try {
      DecodeImageBytesContained(SavedImageInput(c.input), "Bad/Stream",
                                "Failed.", c.name);
    } catch (const CCausalException &exception) {
      reason = exception.FormatCauses();
    }
    EXPECT_EQ(reason, std::string("Failed.\nReason: ") + c.reason + "\n");
  }
}

TEST(ContainedImageDecoding,
     EachFileHasADecoderOfItsOwnAndRefusalsKeepTheirCauses) {
  // A decoder is never given a second file: one that a file took over
  // cannot answer for the next. The next file's decoder is started while a
  // file decodes.
  ExpectSmallPngDecodes();
  const int first = ImageDecoderProcessId();
  const unsigned starts = ImageDecoderStarts();
  ExpectSmallPngDecodes();
  EXPECT_NE(ImageDecoderProcessId(), first);
  ExpectSmallPngDecodes();
  EXPECT_EQ(ImageDecoderStarts(), starts + 2);
  // The decoder's own refusal arrives with its text and reason.
  EXPECT_EQ(
      Refusal({'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'},
              "Text.txt"),
      "Failed.\nReason: The image file format of the file provided by "
      "the context at Text.txt could not be determined.\n");
  ExpectSmallPngDecodes();
}

// A file is read at most as far as the ceiling: a sparse file of 50 GB is
// refused by its size at once, without a read.
TEST(ContainedImageDecoding, AFileLargerThanTheCeilingIsRefusedUnread) {
  testsupport::TempDir dir;
  const std::string sparse = dir.File("Wood.png");
  std::ofstream(sparse).close();
  std::filesystem::resize_file(sparse, std::uint64_t{50} << 30);
  std::ifstream stream(sparse, std::ios::binary);
  const auto start = std::chrono::steady_clock::now();
  std::string reason;
  try {
    ReadImageFileBytes(&stream, "Big", "Failed.", "Wood.png");
  } catch (const CCausalException &exception) {
    reason = exception.FormatCauses();
  }
  EXPECT_LT(
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
          .count(),
      0.5);
  EXPECT_EQ(reason, "Failed.\nReason: The image file \"Wood.png\" provided by "
                    "the context at Big was refused: decoding needs more than "
                    "3072 MB.\n");
}

TEST(ContainedImageDecoding, ADecoderThatCrashesOrCannotStartIsARefusal) {
  // A refusal ends the decoder: the next file starts the one
  // GV_IMAGE_DECODER names.
  const std::vector<char> text = {'t', 'e', 'x', 't'};
  EXPECT_NE(Refusal(text, "Text.txt"), "");
  testsupport::TempDir dir;
  const std::string crashing = dir.File("crashing-decoder");
  {
    std::ofstream script(crashing);
    script << "#!/bin/sh\nkill -SEGV $$\n";
  }
  std::filesystem::permissions(crashing, std::filesystem::perms::owner_all);
  ASSERT_EQ(setenv("GV_IMAGE_DECODER", crashing.c_str(), 1), 0);
  EXPECT_EQ(Refusal(SmallPng(), "Crash.png"),
            "Failed.\nReason: The image file provided by the context at "
            "Crash.png could not be read: its decoder ended with signal 11 "
            "(Segmentation fault).\n");
  const std::string missing = dir.File("missing-decoder");
  ASSERT_EQ(setenv("GV_IMAGE_DECODER", missing.c_str(), 1), 0);
  EXPECT_EQ(Refusal(SmallPng(), "Missing.png"),
            "Failed.\nReason: The image file provided by the context at "
            "Missing.png could not be decoded: the image decoder could not "
            "be started: " +
                missing + ": No such file or directory\n");
  ASSERT_EQ(unsetenv("GV_IMAGE_DECODER"), 0);
  ExpectSmallPngDecodes();
}

TEST(ContainedImageDecoding, TheWaitAsksTheHookAndEndsWhenTheProgramEnds) {
  // A decoder that takes the file and never answers, as one busy with it.
  testsupport::TempDir dir;
  const std::string silent = dir.File("silent-decoder");
  {
    std::ofstream script(silent);
    script << "#!/bin/sh\nexec sleep 30\n";
  }
  std::filesystem::permissions(silent, std::filesystem::perms::owner_all);
  ASSERT_EQ(setenv("GV_IMAGE_DECODER", silent.c_str(), 1), 0);
  // A refusal ends the running decoder, so that the next file starts the
  // silent one.
  EXPECT_NE(Refusal({'t', 'e', 'x', 't'}, "Text.txt"), "");
  int calls = 0;
  bool ending = false;
  int owner = 0;
  platform::SetWaitHook(&owner, [&] {
    ++calls;
    return ending = calls >= 5;
  });
  const auto start = std::chrono::steady_clock::now();
  std::string reason;
  try {
    DecodeImageBytesContained(SmallPng(), "Slow.png", "Failed.", "Slow.png");
  } catch (const CImageDecodingAbandoned &exception) {
    reason = exception.FormatCauses();
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
          .count();
  EXPECT_EQ(reason, "Failed.\nReason: The image file \"Slow.png\" provided by "
                    "the context at Slow.png was not decoded: the program is "
                    "ending.\n");
  EXPECT_EQ(calls, 5); // once before the file is sent, then every slice
  EXPECT_LT(seconds, 0.5);
  // The files that remain are refused at once, no decoder started.
  const unsigned starts = ImageDecoderStarts();
  EXPECT_THROW(DecodeImageBytesContained(SmallPng(), "Next.png", "Failed."),
               CImageDecodingAbandoned);
  EXPECT_EQ(ImageDecoderStarts(), starts);
  EXPECT_EQ(calls, 6);
  // Another thread's wait does not call the hook.
  std::thread other([] { EXPECT_FALSE(platform::CallWaitHook()); });
  other.join();
  EXPECT_EQ(calls, 6);
  platform::RemoveWaitHook(&owner);
  ASSERT_EQ(unsetenv("GV_IMAGE_DECODER"), 0);
  ExpectSmallPngDecodes();
}

// An RGBA PNG of the size, all zeros, as FreeImage writes it.
std::vector<char> ZeroPng(unsigned width, unsigned height) {
  InitialiseFreeImageOnce();
  FIBITMAP *bitmap = FreeImage_Allocate(width, height, 32);
  FIMEMORY *memory = FreeImage_OpenMemory();
  EXPECT_TRUE(FreeImage_SaveToMemory(FIF_PNG, bitmap, memory, PNG_Z_BEST_SPEED));
  FreeImage_Unload(bitmap);
  BYTE *data = nullptr;
  DWORD size = 0;
  FreeImage_AcquireMemory(memory, &data, &size);
  std::vector<char> png(data, data + size);
  FreeImage_CloseMemory(memory);
  return png;
}

// A file's budget follows the image its header states: the decoder's
// address space and peak stay within it, a small image's budget is small,
// and an RGBA texture of 8192 x 4096 (256 MB decoded and converted, more
// than a file could cost before) fits.
TEST(ContainedImageDecoding, TheDecoderHoldsAFileToTheBudgetItsHeaderStates) {
  for (const unsigned side : {256u, 8192u}) {
    SCOPED_TRACE(side);
    BeginSceneImageBudget();
    const unsigned height = side / 2;
    const std::vector<char> png = ZeroPng(side, height);
    const SImageDecodingBudget budget = ImageDecodingBudgetFor(
        side, height, FIT_BITMAP, 32, FIF_PNG, png.size());
    const std::unique_ptr<CImageData> image =
        DecodeImageBytesContained(png, "Large.png", "Failed.");
    ASSERT_TRUE(image);
    EXPECT_EQ(image->GetByteSize(), std::uint64_t{side} * height * 4);
    ASSERT_GT(ImageDecoderProcessId(), 0);
    // Its address space is what it held idle and the budget, less what of
    // it was resident, so that its peak resident size stays within the
    // budget.
    const std::uint64_t space = DecoderProcValue("limits", "Max address space");
    const std::uint64_t held = DecoderProcValue("status", "VmSize:") * 1024;
    EXPECT_GT(space, 0u);
    EXPECT_LE(space, held + budget.Bytes);
    const std::uint64_t peak = DecoderProcValue("status", "VmHWM:") * 1024;
    EXPECT_GE(peak, 2 * image->GetByteSize());
    EXPECT_LE(peak, budget.Bytes);
    if (side == 256) {
      EXPECT_LT(budget.Bytes, std::uint64_t{80} << 20);
    }
  }
  BeginSceneImageBudget();
}

// An image of the format, type and size, all zeros, as FreeImage writes it.
std::vector<char> ZeroImage(FREE_IMAGE_FORMAT format, FREE_IMAGE_TYPE type,
                            unsigned width, unsigned height, unsigned bpp,
                            int flags) {
  InitialiseFreeImageOnce();
  FIBITMAP *bitmap = FreeImage_AllocateT(type, width, height, bpp);
  FIMEMORY *memory = FreeImage_OpenMemory();
  EXPECT_TRUE(FreeImage_SaveToMemory(format, bitmap, memory, flags));
  FreeImage_Unload(bitmap);
  BYTE *data = nullptr;
  DWORD size = 0;
  FreeImage_AcquireMemory(memory, &data, &size);
  std::vector<char> bytes(data, data + size);
  FreeImage_CloseMemory(memory);
  return bytes;
}

// A file's budget follows no more of its stated image than its data can
// hold: large valid textures made here decode (all zeros, the most their
// codings pack; the PNG of 8192 x 4096 above; a WebP, whose size only its
// first chunk states), while the saved files of a
// few bytes that state 8192 x 8192 pixels are refused at once when their
// decoder allocates the image, and the progressive JPEG of 176 scans of
// near-empty data within a second of processor time.
TEST(ContainedImageDecoding, BudgetsFollowWhatTheFilesDataCanHold) {
  BeginSceneImageBudget();
  struct SValid {
    FREE_IMAGE_FORMAT Format;
    FREE_IMAGE_TYPE Type;
    unsigned Width, Height, Bpp;
    int Flags;
    std::uint64_t Bytes;
  };
  for (const SValid &valid : {
           SValid{FIF_JPEG, FIT_BITMAP, 8192, 8192, 8, JPEG_PROGRESSIVE,
                  8192ull * 8192 * 4},
           SValid{FIF_HDR, FIT_RGBF, 4096, 2048, 96, 0, 4096ull * 2048 * 12},
           SValid{FIF_WEBP, FIT_BITMAP, 4096, 2048, 32, WEBP_LOSSLESS,
                  4096ull * 2048 * 4}}) {
    SCOPED_TRACE(testing::Message() << valid.Format << " " << valid.Width
                                    << " x " << valid.Height);
    std::unique_ptr<CImageData> image;
    try {
      image = DecodeImageBytesContained(
          ZeroImage(valid.Format, valid.Type, valid.Width, valid.Height,
                    valid.Bpp, valid.Flags),
          "Large.file", "Failed.");
    } catch (const CCausalException &exception) {
      FAIL() << exception.FormatCauses();
    }
    ASSERT_TRUE(image);
    EXPECT_EQ(image->GetByteSize(), valid.Bytes);
    BeginSceneImageBudget();
  }
  for (const char *name :
       {"image_hdr_8192_header_only.hdr", "image_png16_8192_short_idat.png",
        "image_jpeg_8192_truncated.jpg", "image_jpeg_2896_176_scans.jpg"}) {
    SCOPED_TRACE(name);
    const auto start = std::chrono::steady_clock::now();
    const std::string reason =
        Refusal(SavedImageInput(name), std::string("Hostile.file"));
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
            .count();
    const std::string subject =
        "Failed.\nReason: The image file provided by the context at "
        "Hostile.file ";
    ASSERT_EQ(reason.rfind(subject, 0), 0u) << reason;
    const std::string why = reason.substr(subject.size());
    if (std::string(name).find("176") != std::string::npos) {
      EXPECT_EQ(why.rfind("did not decode within its 0.", 0), 0u) << why;
    } else {
      EXPECT_EQ(why.rfind("was refused: decoding needs more than 6", 0), 0u)
          << why;
      EXPECT_LT(seconds, 0.5);
    }
  }
  BeginSceneImageBudget();
}

// A decoder that spends its processor time is ended when the file's runs
// out (or its wall-clock backstop), and the refusal says so.
TEST(ContainedImageDecoding, ADecodingPastItsProcessorTimeIsLate) {
  testsupport::TempDir dir;
  const std::string busy = dir.File("busy-decoder");
  {
    std::ofstream script(busy);
    script << "#!/bin/sh\nwhile :; do :; done\n";
  }
  std::filesystem::permissions(busy, std::filesystem::perms::owner_all);
  EXPECT_NE(Refusal({'t', 'e', 'x', 't'}, "Text.txt"), "");
  ASSERT_EQ(setenv("GV_IMAGE_DECODER", busy.c_str(), 1), 0);
  const auto start = std::chrono::steady_clock::now();
  std::string reason;
  try {
    DecodeImageBytesContained(SmallPng(), "Busy.png", "Failed.");
  } catch (const CImageDecodingLate &exception) {
    reason = exception.FormatCauses();
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
          .count();
  EXPECT_EQ(reason, "Failed.\nReason: The image file provided by the context "
                    "at Busy.png did not decode within its 1 s of processor "
                    "time.\n");
  EXPECT_GT(seconds, 1.0);
  EXPECT_LT(seconds, kImageDecodingWallClockFactor + 0.5);
  ASSERT_EQ(unsetenv("GV_IMAGE_DECODER"), 0);
  ExpectSmallPngDecodes();
}

// The files of one scene share a total: once it is used, the rest are
// refused without decoding, and the next scene starts whole.
TEST(ContainedImageDecoding, AScenesFilesShareOneTotal) {
  BeginSceneImageBudget();
  ExpectSmallPngDecodes();
  ChargeSceneImageBudget(0, kSceneImageBudgetMilliseconds);
  const unsigned starts = ImageDecoderStarts();
  for (int i = 1; i <= 3; ++i) {
    std::string reason;
    try {
      DecodeImageBytesContained(SmallPng(), "Scene.png", "Failed.");
    } catch (const CImageSceneBudgetSpent &exception) {
      reason = exception.FormatCauses();
    }
    EXPECT_EQ(reason,
              "Failed.\nReason: The image file provided by the context at "
              "Scene.png was refused: The textures of this scene have used "
              "their total of 2048 MB of image data and 30 s of decoding (" +
                  std::to_string(i) + " image files refused so far).\n");
  }
  EXPECT_EQ(ImageDecoderStarts(), starts);
  EXPECT_EQ(BeginSceneImageBudget(),
            "3 image files of the scene before were refused: its textures "
            "had used their total of 2048 MB of image data and 30 s of "
            "decoding.");
  EXPECT_EQ(BeginSceneImageBudget(), "");
  ExpectSmallPngDecodes();
}

// The sanitizers' allocation hooks, when the tests run under them.
extern "C" __attribute__((weak)) int __sanitizer_install_malloc_and_free_hooks(
    void (*allocated)(const volatile void *, std::size_t),
    void (*freed)(const volatile void *));

// The largest single allocation while the hook is installed.
std::atomic<std::size_t> g_largestAllocation{0};

void NoteAllocation(const volatile void *, std::size_t size) {
  std::size_t largest = g_largestAllocation.load();
  while (size > largest &&
         !g_largestAllocation.compare_exchange_weak(largest, size)) {
  }
}

void NoteFree(const volatile void *) {}

// The state letter of a process, 0 when it is gone.
char ProcessState(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  std::getline(in, stat);
  const std::size_t close = stat.rfind(')');
  return close == std::string::npos || close + 2 >= stat.size()
             ? 0
             : stat[close + 2];
}

TEST(ContainedImageDecoding, ADecoderTakenOverByAFileIsRefusedAndEnded) {
  // The stand-in (tests/image/support/StandInImageDecoder.cpp) under the
  // name of each behaviour, and the words of the refusal.
  const struct {
    const char *mode;
    const char *reason;
  } cases[] = {
      // The base budget of 8 MB: a second and 20 ms a megabyte.
      {"stops-reading", "Big.png\" provided by the context at Stream did not "
                        "decode within its 1.16 s of processor time."},
      {"huge-size", "the image decoder sent a malformed answer."},
      {"wrong-pixels", "the image decoder sent a malformed answer."},
      {"stale-answer", "the image decoder sent a malformed answer."},
      {"forks-spinner", "Failed.\nReason: spinner "},
      {"escapes", "Failed.\nReason: \\x1B[2J\\x1B]0;owned\\x07Gone.\n"},
  };
  testsupport::TempDir dir;
  // More than the socket's buffers hold, so that a decoder that does not
  // read holds the file's sending up.
  const std::vector<char> big(std::size_t{8} << 20, 'x');
  for (const auto &c : cases) {
    SCOPED_TRACE(c.mode);
    const std::string link = dir.File(c.mode);
    ASSERT_EQ(::symlink(GV_STANDIN_IMAGE_DECODER, link.c_str()), 0);
    ASSERT_EQ(setenv("GV_IMAGE_DECODER", link.c_str(), 1), 0);
    g_largestAllocation = 0;
    if (__sanitizer_install_malloc_and_free_hooks)
      __sanitizer_install_malloc_and_free_hooks(NoteAllocation, NoteFree);
    const auto start = std::chrono::steady_clock::now();
    std::string reason;
    try {
      DecodeImageBytesContained(std::string(c.mode) == "stops-reading"
                                    ? big
                                    : SmallPng(),
                                "Stream", "Failed.", "Big.png");
    } catch (const CCausalException &exception) {
      reason = exception.FormatCauses();
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
            .count();
    if (__sanitizer_install_malloc_and_free_hooks)
      __sanitizer_install_malloc_and_free_hooks(nullptr, nullptr);
    EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
    // One that takes nothing is held to the wall-clock backstop, four times
    // the base budget's 1.16 s of processor time.
    EXPECT_LT(seconds, std::string(c.mode) == "stops-reading"
                           ? kImageDecodingWallClockFactor * 1.16 + 1.0
                           : 3.0);
    EXPECT_LT(g_largestAllocation.load(), std::size_t{16} << 20);
    // What the decoder started ends with it.
    if (const std::size_t at = reason.find("spinner "); at != std::string::npos) {
      const pid_t spinner = std::atoi(reason.c_str() + at + 8);
      ASSERT_GT(spinner, 0);
      char state = ProcessState(spinner);
      for (int i = 0; i < 100 && state != 0 && state != 'Z'; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        state = ProcessState(spinner);
      }
      EXPECT_TRUE(state == 0 || state == 'Z') << state;
    }
  }
  ASSERT_EQ(unsetenv("GV_IMAGE_DECODER"), 0);
  ExpectSmallPngDecodes();
}

} // namespace

// A file is read into one block of its size (and a byte to tell its end):
// never moved to a larger one, which held it twice.
TEST(ContainedImageDecoding, AFileIsReadIntoOneBlockOfItsSize) {
  if (!__sanitizer_install_malloc_and_free_hooks)
    GTEST_SKIP() << "needs the sanitizers' allocation hooks";
  testsupport::TempDir dir;
  for (const std::size_t size :
       {std::size_t{1} << 20, (std::size_t{24} << 20) + 5}) {
    SCOPED_TRACE(size);
    const std::string path = dir.File("Wood.png");
    std::ofstream(path, std::ios::binary) << std::string(size, 'w');
    std::ifstream stream(path, std::ios::binary);
    g_largestAllocation = 0;
    __sanitizer_install_malloc_and_free_hooks(NoteAllocation, NoteFree);
    const std::vector<char> bytes =
        ReadImageFileBytes(&stream, "Wood", "Failed.", "Wood.png");
    __sanitizer_install_malloc_and_free_hooks(nullptr, nullptr);
    EXPECT_EQ(bytes.size(), size);
    EXPECT_EQ(bytes.capacity(), size + 1);
    EXPECT_LE(g_largestAllocation.load(), size + 1);
  }
}
