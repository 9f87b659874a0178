// ImageFormatTableTest.cpp: one small valid file of every format and common
// variant the loader reads, written by FreeImage's own encoders or by hand,
// decoded through the image decoder process against the pixels it was
// written from; each one cut short is refused.
#include "image/ContainedImageDecoding.h"
#include "image/FreeImageStream.h"
#include "image/ImageFileDecoding.h"

#include "foundation/CausalException.h"

#include <gtest/gtest.h>

#include <FreeImage.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

// As small as the JPEG 2000 coder's six resolutions allow.
constexpr unsigned kSide = 32;

// The pixels a file is written from.
// Stripes8 is a palette image of horizontal stripes, for the run-length
// coded bitmap written here (FreeImage's reader refuses the absolute runs
// its own writer makes).
enum class ESource {
  Rgb24,
  Rgba32,
  Palette8,
  Stripes8,
  Grey8,
  Bit1,
  Uint16,
  Rgb16,
  Rgbf,
  Float
};

// A plain function of known type, so that decltype can name it as the deleter in BitmapPtr. A
// unique_ptr skips its deleter when it holds null, so a failed allocation never reaches this call.
void Unload(FIBITMAP *bitmap) { FreeImage_Unload(bitmap); }
using BitmapPtr = std::unique_ptr<FIBITMAP, decltype(&Unload)>;

// Smooth ramps, so that lossy coders stay near them.
BitmapPtr MakeSource(ESource source) {
  // Needed before the first allocation below; every case goes through MakeSource, so no test has
  // to initialise the library itself.
  InitialiseFreeImageOnce();
  // c is the byte position within a pixel, not a colour name. With x and y up to 31 the ramps stay
  // within a byte: 40 to 164, 30 to 216, 200 down to 45, and 255 down to 162 for alpha, so the
  // cast never wraps. A larger kSide could wrap and put sharp edges into the lossy cases.
  const auto ramp = [](unsigned x, unsigned y, unsigned c) {
    return static_cast<std::uint8_t>(c == 0   ? 40 + 4 * x
                                     : c == 1 ? 30 + 6 * y
                                     : c == 2 ? 200 - 3 * x - 2 * y
                                              : 255 - 3 * x);
  };
  FIBITMAP *bitmap = nullptr;
  switch (source) {
  case ESource::Rgb24:
  case ESource::Rgba32: {
    const unsigned bytes = source == ESource::Rgb24 ? 3 : 4;
    bitmap = FreeImage_Allocate(kSide, kSide, 8 * bytes);
    for (unsigned y = 0; y < kSide; ++y)
      for (unsigned x = 0; x < kSide; ++x)
        for (unsigned c = 0; c < bytes; ++c)
          FreeImage_GetScanLine(bitmap, y)[bytes * x + c] = ramp(x, y, c);
    break;
  }
  case ESource::Palette8:
  case ESource::Stripes8:
  case ESource::Grey8: {
    bitmap = FreeImage_Allocate(kSide, kSide, 8);
    RGBQUAD *palette = FreeImage_GetPalette(bitmap);
    // In the colour palette the first field equals the index, so all 256 entries differ and a
    // wrong index shows up as a wrong colour. The third field wraps on purpose of the cast: entry
    // 100 gets 300 - 256 = 44.
    for (unsigned i = 0; i < 256; ++i) {
      const auto grey = static_cast<BYTE>(i);
      palette[i] = source == ESource::Grey8
                       ? RGBQUAD{grey, grey, grey, 0}
                       : RGBQUAD{grey, static_cast<BYTE>(255 - i),
                                 static_cast<BYTE>(i * 3), 0};
    }
    // Grey and stripe values end at 4 * 31 + 3 * 31 = 217 and 7 * 31 = 217. The palette ramp wraps
    // at 256 instead: 32 * 8 = 256, so the indices repeat every 8 rows and each of the 256 is
    // used.
    for (unsigned y = 0; y < kSide; ++y)
      for (unsigned x = 0; x < kSide; ++x)
        FreeImage_GetScanLine(bitmap, y)[x] =
            static_cast<BYTE>(source == ESource::Grey8      ? 4 * x + 3 * y
                              : source == ESource::Stripes8 ? 7 * y
                                                            : kSide * y + x);
    break;
  }
  case ESource::Bit1: {
    bitmap = FreeImage_Allocate(kSide, kSide, 1);
    RGBQUAD *palette = FreeImage_GetPalette(bitmap);
    // White as 0 and black as 1, as portable bitmaps store them (their
    // writer takes the bits as they are).
    palette[0] = RGBQUAD{255, 255, 255, 0};
    palette[1] = RGBQUAD{0, 0, 0, 0};
    // Eight pixels to a byte, so 4 bytes fill a row. Even and odd rows differ, and with 32 rows an
    // upside-down read would swap the two patterns and be noticed.
    for (unsigned y = 0; y < kSide; ++y)
      std::fill_n(FreeImage_GetScanLine(bitmap, y), kSide / 8,
                  static_cast<BYTE>(y % 2 ? 0xA5 : 0x3C));
    break;
  }
  case ESource::Uint16:
  case ESource::Rgb16: {
    const unsigned channels = source == ESource::Uint16 ? 1 : 3;
    bitmap = FreeImage_AllocateT(channels == 1 ? FIT_UINT16 : FIT_RGB16, kSide,
                                 kSide);
    for (unsigned y = 0; y < kSide; ++y) {
      auto *row =
          reinterpret_cast<std::uint16_t *>(FreeImage_GetScanLine(bitmap, y));
      // x counts samples, not pixels, so an RGB row has 96 of them. The largest value is 1000 +
      // 200 * 95 + 300 * 31 = 29300, which fits 16 bits and is far too large for 8.
      for (unsigned x = 0; x < kSide * channels; ++x)
        row[x] = static_cast<std::uint16_t>(1000 + 200 * x + 300 * y);
    }
    break;
  }
  case ESource::Rgbf:
  case ESource::Float: {
    const unsigned channels = source == ESource::Float ? 1 : 3;
    bitmap =
        FreeImage_AllocateT(channels == 1 ? FIT_FLOAT : FIT_RGBF, kSide, kSide);
    for (unsigned y = 0; y < kSide; ++y) {
      auto *row = reinterpret_cast<float *>(FreeImage_GetScanLine(bitmap, y));
      // Each value is a multiple of 1/8, up to 0.25 + 11.875 + 15.5 = 27.625, so a float holds it
      // exactly and the uncompressed and lossless float cases can ask for a tolerance of 0. Most
      // values lie above 1, so clamping to the 0 to 1 range would fail the comparison.
      for (unsigned x = 0; x < kSide * channels; ++x)
        row[x] = 0.25f + 0.125f * static_cast<float>(x) +
                 0.5f * static_cast<float>(y);
    }
    break;
  }
  }
  return BitmapPtr(bitmap, &Unload);
}

// FreeImage's writer's bytes, written in a child process: some writers
// (Photoshop's) leak a row buffer, which is theirs, not the loader's.
std::vector<char> Encode(FIBITMAP *bitmap, FREE_IMAGE_FORMAT format,
                         int flags) {
  // No bytes at all is the failure result of this function; the decoding test reports an empty
  // file as one that could not be written.
  int fds[2];
  if (::pipe(fds) != 0)
    return {};
  const pid_t child = ::fork();
  // The child works on its own copy of the bitmap's memory. It leaves through _exit on every path,
  // so that it does not run the test program's exit handlers or flush its inherited output buffers
  // a second time.
  if (child == 0) {
    ::close(fds[0]);
    FIMEMORY *memory = FreeImage_OpenMemory();
    if (FreeImage_SaveToMemory(format, bitmap, memory, flags)) {
      BYTE *data = nullptr;
      DWORD size = 0;
      FreeImage_AcquireMemory(memory, &data, &size);
      // A pipe may take fewer bytes than offered, so the loop goes on from where the last write
      // stopped.
      for (DWORD done = 0; done < size;) {
        const ssize_t wrote = ::write(fds[1], data + done, size - done);
        if (wrote <= 0)
          _exit(1);
        done += static_cast<DWORD>(wrote);
      }
    }
    // Also reached when saving failed; nothing has been written then, and the parent ends up with
    // an empty vector. The memory stream is not closed, as it goes away with the process.
    _exit(0);
  }
  ::close(fds[1]);
  std::vector<char> bytes;
  char piece[4096];
  // Reading ends when every write end of the pipe is closed. The parent's own copy is therefore
  // closed before this loop; left open, it would keep the last read waiting forever.
  for (ssize_t got; (got = ::read(fds[0], piece, sizeof piece)) > 0;)
    bytes.insert(bytes.end(), piece, piece + got);
  ::close(fds[0]);
  // The child is waited for only after the pipe is drained: a file larger than the pipe's buffer
  // blocks the child in write until it is read, and waiting first would then never return.
  int status = 0;
  ::waitpid(child, &status, 0);
  return bytes;
}

// The value of channel c of texel i as a double (8- and 16-bit
// normalized integers as their integer values, floats as they are).
double Channel(const CImageData &image, std::size_t i, unsigned c) {
  const unsigned channels = image.Format.EntrySet;
  // Byte offset of the sample. For three 16-bit channels GetSize() is 6, so texel 2, channel 1
  // lies at (2 * 3 + 1) * 6 / 3 = 14.
  const std::uint8_t *at = image.Pixels.get() + (i * channels + c) *
                                                    image.Format.GetSize() /
                                                    channels;
  switch (image.Format.GetSize() / channels) {
  case 1:
    return *at;
  case 2: {
    // Copied out rather than read through a cast pointer, since the byte buffer need not be
    // aligned for the wider type.
    std::uint16_t value;
    std::memcpy(&value, at, 2);
    return value;
  }
  // Any sample size other than 1 or 2 is read as a 4-byte float.
  default: {
    float value;
    std::memcpy(&value, at, 4);
    return value;
  }
  }
}

// Every texel within the tolerance: the channels both have, and an alpha
// only the decoded image has as opaque.
void ExpectPixels(const CImageData &expected, const CImageData &actual,
                  double tolerance) {
  // The sizes have to agree before the loop indexes both buffers. A failed ASSERT returns from
  // this helper only, so the caller goes on with its next case.
  ASSERT_EQ(actual.Size.Width, expected.Size.Width);
  ASSERT_EQ(actual.Size.Height, expected.Size.Height);
  // Compares bytes per channel, so a 16-bit or float file that comes back as 8-bit fails here
  // instead of being compared on different scales.
  ASSERT_EQ(actual.Format.GetSize() / actual.Format.EntrySet,
            expected.Format.GetSize() / expected.Format.EntrySet);
  const unsigned common =
      std::min(actual.Format.EntrySet, expected.Format.EntrySet);
  // Only the largest difference is kept, which gives one failure for the image instead of one for
  // each texel that is off.
  double worst = 0;
  std::size_t worstAt = 0;
  for (std::size_t i = 0; i < std::size_t{kSide} * kSide; ++i) {
    for (unsigned c = 0; c < common; ++c) {
      const double difference =
          std::fabs(Channel(expected, i, c) - Channel(actual, i, c));
      if (difference > worst)
        worst = difference, worstAt = i;
    }
    // 255 is the opaque value of 8-bit channels; the comparison is made on the raw value that
    // Channel returns.
    if (actual.Format.EntrySet == 4 && expected.Format.EntrySet == 3) {
      EXPECT_EQ(Channel(actual, i, 3), 255) << "texel " << i;
    }
  }
  EXPECT_LE(worst, tolerance) << "worst at texel " << worstAt;
}

// Flags go to FreeImage's writer unchanged, so their meaning depends on Format. Tolerance is in
// the units of Channel: 20 means 20 steps of an 8-bit value, 0.02 a difference between floats.
struct SFormatCase {
  const char *Label;
  FREE_IMAGE_FORMAT Format;
  ESource Source;
  int Flags;
  double Tolerance; // 0: the pixels come back as written
};

// Each source has to be of a pixel type that the format's writer accepts, otherwise Encode returns
// nothing and the case fails. Lossless variants ask for exact pixels; only lossy coders and
// formats with reduced float precision get a tolerance.
const SFormatCase kCases[] = {
    {"BMP 24-bit", FIF_BMP, ESource::Rgb24, 0, 0},
    {"BMP 32-bit", FIF_BMP, ESource::Rgba32, 0, 0},
    {"BMP 8-bit palette", FIF_BMP, ESource::Palette8, 0, 0},
    {"BMP 1-bit", FIF_BMP, ESource::Bit1, 0, 0},
    {"PNG 24-bit", FIF_PNG, ESource::Rgb24, 0, 0},
    {"PNG 32-bit", FIF_PNG, ESource::Rgba32, 0, 0},
    {"PNG 8-bit palette", FIF_PNG, ESource::Palette8, 0, 0},
    {"PNG 8-bit grey", FIF_PNG, ESource::Grey8, 0, 0},
    {"PNG 1-bit", FIF_PNG, ESource::Bit1, 0, 0},
    {"PNG 16-bit grey", FIF_PNG, ESource::Uint16, 0, 0},
    {"PNG 48-bit", FIF_PNG, ESource::Rgb16, 0, 0},
    {"PNG interlaced", FIF_PNG, ESource::Rgb24, PNG_INTERLACED, 0},
    {"JPEG baseline", FIF_JPEG, ESource::Rgb24, JPEG_QUALITYSUPERB, 20},
    {"JPEG progressive", FIF_JPEG, ESource::Rgb24,
     JPEG_QUALITYSUPERB | JPEG_PROGRESSIVE, 20},
    {"JPEG grey", FIF_JPEG, ESource::Grey8, JPEG_QUALITYSUPERB, 6},
    {"TIFF uncompressed", FIF_TIFF, ESource::Rgb24, TIFF_NONE, 0},
    {"TIFF LZW", FIF_TIFF, ESource::Rgba32, TIFF_LZW, 0},
    {"TIFF deflate", FIF_TIFF, ESource::Rgb24, TIFF_DEFLATE, 0},
    {"TIFF PackBits", FIF_TIFF, ESource::Palette8, TIFF_PACKBITS, 0},
    {"TIFF JPEG", FIF_TIFF, ESource::Rgb24, TIFF_JPEG, 20},
    {"TIFF 16-bit grey", FIF_TIFF, ESource::Uint16, TIFF_NONE, 0},
    {"TIFF float", FIF_TIFF, ESource::Rgbf, TIFF_NONE, 0},
    {"GIF", FIF_GIF, ESource::Palette8, 0, 0},
    {"Targa 24-bit", FIF_TARGA, ESource::Rgb24, 0, 0},
    {"Targa 32-bit run-length", FIF_TARGA, ESource::Rgba32, TARGA_SAVE_RLE, 0},
    {"Targa 8-bit palette", FIF_TARGA, ESource::Palette8, 0, 0},
    {"Photoshop 24-bit", FIF_PSD, ESource::Rgb24, 0, 0},
    {"Photoshop 32-bit", FIF_PSD, ESource::Rgba32, 0, 0},
    {"Radiance HDR", FIF_HDR, ESource::Rgbf, 0, 0.02},
    {"OpenEXR uncompressed", FIF_EXR, ESource::Rgbf, EXR_NONE | EXR_FLOAT, 0},
    {"OpenEXR ZIP", FIF_EXR, ESource::Rgbf, EXR_ZIP | EXR_FLOAT, 0},
    {"OpenEXR PIZ", FIF_EXR, ESource::Rgbf, EXR_PIZ | EXR_FLOAT, 0},
    {"OpenEXR half", FIF_EXR, ESource::Rgbf, EXR_DEFAULT, 0.01},
    {"portable float map", FIF_PFM, ESource::Rgbf, 0, 0},
    {"portable float map grey", FIF_PFM, ESource::Float, 0, 0},
    {"JPEG 2000 codestream", FIF_J2K, ESource::Rgb24, 1, 0},
    {"JPEG 2000 JP2", FIF_JP2, ESource::Rgba32, 1, 0},
    {"WebP lossy", FIF_WEBP, ESource::Rgb24, 90, 24},
    {"WebP lossless", FIF_WEBP, ESource::Rgba32, WEBP_LOSSLESS, 0},
    {"PBM", FIF_PBM, ESource::Bit1, PNM_SAVE_ASCII, 0},
    {"PBM raw", FIF_PBMRAW, ESource::Bit1, 0, 0},
    {"PGM", FIF_PGM, ESource::Grey8, PNM_SAVE_ASCII, 0},
    {"PGM raw", FIF_PGMRAW, ESource::Grey8, 0, 0},
    {"PGM raw 16-bit", FIF_PGMRAW, ESource::Uint16, 0, 0},
    {"PPM", FIF_PPM, ESource::Rgb24, PNM_SAVE_ASCII, 0},
    {"PPM raw", FIF_PPMRAW, ESource::Rgb24, 0, 0},
    {"XPM", FIF_XPM, ESource::Palette8, 0, 0},
    {"ICO 24-bit", FIF_ICO, ESource::Rgb24, 0, 0},
    {"ICO 32-bit", FIF_ICO, ESource::Rgba32, 0, 0},
    {"JNG", FIF_JNG, ESource::Rgb24, JPEG_QUALITYSUPERB, 20},
};

// Formats FreeImage reads but does not write, written here.
void PutLittleEndian(std::vector<char> &bytes, std::size_t at, unsigned size,
                     std::uint32_t value) {
  // Overwrites bytes already in the vector, which must reach at least to at + size. The low byte
  // goes first: 1206 in 4 bytes is B6 04 00 00.
  for (unsigned i = 0; i < size; ++i)
    bytes[at + i] = static_cast<char>(value >> (8 * i));
}

// Each byte of a PCX row: a run of one, as a count byte for values that
// look like counts.
void PutPcxRow(std::vector<char> &bytes, const std::vector<std::uint8_t> &row) {
  for (const std::uint8_t value : row) {
    // A byte with its two top bits set is read as a count, with the length in the low six bits. So
    // 0xC8 is stored as C1 C8, a run of one, while 0x28 stands for itself.
    if (value >= 0xC0)
      bytes.push_back(static_cast<char>(0xC1));
    bytes.push_back(static_cast<char>(value));
  }
}

// The header is 128 bytes long and starts as zeros, so the fields not set here stay zero. The
// caller appends the rows straight after it.
std::vector<char> PcxHeader(unsigned planes) {
  std::vector<char> bytes(128, '\0');
  bytes[0] = 0x0A, bytes[1] = 5, bytes[2] = 1, bytes[3] = 8;
  // The far corner is given as the last column and row, counted from 0, hence 31 for a width and
  // height of 32.
  PutLittleEndian(bytes, 8, 2, kSide - 1);
  PutLittleEndian(bytes, 10, 2, kSide - 1);
  PutLittleEndian(bytes, 12, 2, 72);
  PutLittleEndian(bytes, 14, 2, 72);
  bytes[65] = static_cast<char>(planes);
  // Bytes per row of one plane, not of all planes together; it has to match what PutPcxRow is
  // given, which is kSide values each time.
  PutLittleEndian(bytes, 66, 2, kSide);
  PutLittleEndian(bytes, 68, 2, 1);
  return bytes;
}

// An 8-bit run-length coded PCX file with its palette at the end.
std::vector<char> WritePcx8(FIBITMAP *bitmap) {
  std::vector<char> bytes = PcxHeader(1);
  for (unsigned y = 0; y < kSide; ++y) {
    const BYTE *line = FreeImage_GetScanLine(bitmap, kSide - 1 - y);
    PutPcxRow(bytes, std::vector<std::uint8_t>(line, line + kSide));
  }
  // This marker and the 768 palette bytes have to be the last 769 bytes of the file, because
  // readers look for the palette from the end. Nothing may be appended after them.
  bytes.push_back(0x0C);
  const RGBQUAD *palette = FreeImage_GetPalette(bitmap);
  for (unsigned i = 0; i < 256; ++i) {
    // Stored by field name as red, green, blue, since the fields of RGBQUAD lie in another order
    // in memory.
    bytes.push_back(static_cast<char>(palette[i].rgbRed));
    bytes.push_back(static_cast<char>(palette[i].rgbGreen));
    bytes.push_back(static_cast<char>(palette[i].rgbBlue));
  }
  return bytes;
}

// A 24-bit PCX file: three planes of 8 bits, red, green and blue.
std::vector<char> WritePcx24(FIBITMAP *bitmap) {
  std::vector<char> bytes = PcxHeader(3);
  for (unsigned y = 0; y < kSide; ++y) {
    const BYTE *line = FreeImage_GetScanLine(bitmap, kSide - 1 - y);
    // The FI_RGBA constants are the byte positions of the colours in FreeImage's pixels, which
    // differ by platform. Each row writes its three planes one after another before the next row
    // starts.
    for (const unsigned channel : {FI_RGBA_RED, FI_RGBA_GREEN, FI_RGBA_BLUE}) {
      std::vector<std::uint8_t> plane(kSide);
      for (unsigned x = 0; x < kSide; ++x)
        plane[x] = line[3 * x + channel];
      PutPcxRow(bytes, plane);
    }
  }
  return bytes;
}

// A run-length coded 8-bit Windows bitmap: each row one run (the stripes),
// an end-of-line code after it and the end-of-bitmap code last.
std::vector<char> WriteBmpRle8(FIBITMAP *bitmap) {
  std::vector<char> data;
  // Rows go in FreeImage's order without a flip, since a bitmap with positive height is stored
  // from the bottom up too. Only the first pixel is read, so each row must have a single value:
  // row 3 of the stripes becomes 32, 21, 0, 0.
  for (unsigned y = 0; y < kSide; ++y) {
    data.push_back(static_cast<char>(kSide));
    data.push_back(static_cast<char>(FreeImage_GetScanLine(bitmap, y)[0]));
    data.push_back(0), data.push_back(0);
  }
  data.back() = 1; // the last end of line ends the bitmap
  // File header, info header and 256 palette entries of 4 bytes make 1078 bytes, the offset at
  // which the pixel data starts. With 32 rows of 4 bytes the whole file has 1206.
  std::vector<char> bytes(14 + 40 + 1024, '\0');
  bytes[0] = 'B', bytes[1] = 'M';
  PutLittleEndian(bytes, 2, 4,
                  static_cast<std::uint32_t>(bytes.size() + data.size()));
  PutLittleEndian(bytes, 10, 4, static_cast<std::uint32_t>(bytes.size()));
  PutLittleEndian(bytes, 14, 4, 40);
  PutLittleEndian(bytes, 18, 4, kSide);
  PutLittleEndian(bytes, 22, 4, kSide);
  PutLittleEndian(bytes, 26, 2, 1);
  PutLittleEndian(bytes, 28, 2, 8);
  // Compression type 1, 8-bit run-length coding; with 0 the runs would be read as plain pixels.
  PutLittleEndian(bytes, 30, 4, 1);
  PutLittleEndian(bytes, 34, 4, static_cast<std::uint32_t>(data.size()));
  PutLittleEndian(bytes, 46, 4, 256);
  // The palette can be copied as a block, because the file's entries have the same 4-byte layout
  // as RGBQUAD.
  std::memcpy(bytes.data() + 54, FreeImage_GetPalette(bitmap), 1024);
  bytes.insert(bytes.end(), data.begin(), data.end());
  return bytes;
}

// An X bitmap of the 1-bit pixels: its bits run from the left pixel up, a
// set bit is black.
std::vector<char> WriteXbm(FIBITMAP *bitmap) {
  std::string text = "#define ramp_width " + std::to_string(kSide) +
                     "\n#define ramp_height " + std::to_string(kSide) +
                     "\nstatic char ramp_bits[] = {\n";
  const RGBQUAD *palette = FreeImage_GetPalette(bitmap);
  // The palette decides which bit value is black, so the writer does not depend on the order
  // MakeSource chose.
  const bool oneIsBlack = palette[1].rgbRed == 0;
  for (unsigned y = 0; y < kSide; ++y) {
    const BYTE *line = FreeImage_GetScanLine(bitmap, kSide - 1 - y);
    for (unsigned byte = 0; byte < kSide / 8; ++byte) {
      unsigned value = 0;
      // FreeImage keeps the leftmost pixel in the top bit, this format in the lowest, so the bits
      // are mirrored: with 1 as black, 0xC0 becomes 0x03.
      for (unsigned bit = 0; bit < 8; ++bit)
        if (((line[byte] >> (7 - bit)) & 1) == (oneIsBlack ? 1 : 0))
          value |= 1u << bit;
      // Five characters such as 0x3c and its comma, plus the terminating zero, take 6 of the 8
      // bytes.
      char hex[8];
      std::snprintf(hex, sizeof hex, "0x%02x,", value);
      text += hex;
    }
    text += "\n";
  }
  text += "};\n";
  return {text.begin(), text.end()};
}

// Takes a plain function and has no tolerance, as these writers lose nothing and their files must
// decode exactly.
struct SHandWrittenCase {
  const char *Label;
  ESource Source;
  std::vector<char> (*Write)(FIBITMAP *);
};

const SHandWrittenCase kHandWritten[] = {
    {"PCX 8-bit run-length", ESource::Palette8, &WritePcx8},
    {"PCX 24-bit run-length", ESource::Rgb24, &WritePcx24},
    {"BMP 8-bit run-length", ESource::Stripes8, &WriteBmpRle8},
    {"X bitmap", ESource::Bit1, &WriteXbm},
};

// The file of a case, and the pixels it holds.
struct SWritten {
  // Bytes stays empty when the writer failed. The default initializer gives each case an image of
  // its own, which copies of the case then share.
  std::string Label;
  std::vector<char> Bytes;
  std::shared_ptr<CImageData> Expected = std::make_shared<CImageData>();
  double Tolerance = 0;
};

std::vector<SWritten> WriteEveryCase() {
  std::vector<SWritten> written;
  // write is a template parameter, so it takes both the capturing lambda around Encode and the
  // plain function pointers of the hand-written cases.
  const auto add = [&](const char *label, ESource source, auto write,
                       double tolerance) {
    const BitmapPtr bitmap = MakeSource(source);
    // This reference holds only until the next emplace_back, which may move the elements; each
    // call of add uses it for its own case alone.
    SWritten &each = written.emplace_back();
    each.Label = label;
    each.Bytes = write(bitmap.get());
    each.Tolerance = tolerance;
    // The expected pixels come straight from the source bitmap, without any file between, so the
    // tests compare the way through the file with the direct conversion. The label is passed along
    // because no trace names the case yet.
    EXPECT_TRUE(ReadImageDataFromBitmap(*each.Expected, bitmap.get())) << label;
  };
  for (const SFormatCase &c : kCases)
    add(
        c.Label, c.Source,
        [&](FIBITMAP *bitmap) { return Encode(bitmap, c.Format, c.Flags); },
        c.Tolerance);
  for (const SHandWrittenCase &c : kHandWritten)
    add(c.Label, c.Source, c.Write, 0.0);
  return written;
}

TEST(ImageFormats, EveryFormatDecodesToThePixelsItWasWrittenFrom) {
  for (const SWritten &c : WriteEveryCase()) {
    SCOPED_TRACE(c.Label);
    // Reported and skipped, so that one failed writer does not hide the results of the remaining
    // formats; a refused file below is handled in the same way.
    if (c.Bytes.empty()) {
      ADD_FAILURE() << "FreeImage could not write it";
      continue;
    }
    std::unique_ptr<CImageData> decoded;
    try {
      decoded = DecodeImageBytesContained(c.Bytes, c.Label, "Failed.");
    } catch (const CCausalException &exception) {
      ADD_FAILURE() << exception.FormatCauses();
      continue;
    }
    // Unlike the failures above, a null result without an exception ends the whole test, since the
    // next line dereferences it.
    ASSERT_TRUE(decoded);
    ExpectPixels(*c.Expected, *decoded, c.Tolerance);
  }
}

TEST(ImageFormats, EveryFormatCutShortIsRefused) {
  for (const SWritten &c : WriteEveryCase()) {
    SCOPED_TRACE(c.Label);
    // Integer division rounds down: the 1206 bytes of the run-length coded bitmap are cut to 1085
    // and to 603. The first cut falls within its pixel data, the second within its palette.
    for (const std::size_t keep :
         {c.Bytes.size() * 9 / 10, c.Bytes.size() / 2}) {
      // Here the exception is the expected outcome and the empty handler is the pass; returning
      // normally is the failure, whatever the decoded image looks like.
      try {
        DecodeImageBytesContained(
            std::vector<char>(c.Bytes.begin(), c.Bytes.begin() + keep), c.Label,
            "Failed.");
        ADD_FAILURE() << "decoded " << keep << " of " << c.Bytes.size()
                      << " bytes";
      } catch (const CCausalException &) {
      }
    }
  }
}

} // namespace
