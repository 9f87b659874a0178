// ImageFileDecoding.cpp: identifying, checking and decoding an image file
// with FreeImage, and filling image data from the bitmap.
#include "image/ImageFileDecoding.h"

#include "image/FreeImageStream.h"
#include "image/ImageFileCheck.h"

#include "texel/FreeImageImport.h"

#include "foundation/CausalException.h"
#include "foundation/TextFormat.h"

#include <cctype>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

struct SBitmapUnloader {
  void operator()(FIBITMAP *bitmap) const { FreeImage_Unload(bitmap); }
};
using BitmapPtr = std::unique_ptr<FIBITMAP, SBitmapUnloader>;

ImageFileEndHandler g_endHandler = nullptr;
ImageFileStatedHandler g_statedHandler = nullptr;

// Whether the file's name ends in the extension (".wbmp"), in any case.
bool HasExtension(const std::string &fileName, const std::string &extension) {
  if (fileName.size() < extension.size())
    return false;
  for (std::size_t i = 0; i < extension.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(
            fileName[fileName.size() - extension.size() + i])) != extension[i])
      return false;
  return true;
}

// The refusal of a file whose decoder ran out of data.
CCausalException EndedEarly(const std::string &failure,
                            const std::string &subject,
                            const std::string &how) {
  return CCausalException(failure, subject + " ends before its pixel data: " +
                                       how + "; it is refused.");
}

// The messages with which libjpeg reports data that ends early.
bool IsPrematureEndMessage(const std::string &message) {
  return message.find("Premature end") != std::string::npos ||
         message.find("premature end") != std::string::npos;
}

} // namespace

void SetImageFileEndHandler(ImageFileEndHandler handler) {
  g_endHandler = handler;
}

void SetImageFileStatedHandler(ImageFileStatedHandler handler) {
  g_statedHandler = handler;
}

bool ReadImageDataFromBitmap(CImageData &image, FIBITMAP *bitmap) {
  if (!bitmap)
    return false;
  const FREE_IMAGE_TYPE type = FreeImage_GetImageType(bitmap);
  if (type != FIT_BITMAP)
    return ConvertFreeImageBitmap(image, bitmap);

  BitmapPtr converted;
  unsigned depth = FreeImage_GetBPP(bitmap);
  if (depth <= 16) {
    if (!FreeImage_HasPixels(bitmap))
      return false;
    converted.reset(FreeImage_ConvertTo32Bits(bitmap));
    if (!converted)
      return false;
    bitmap = converted.get();
    depth = 32;
  }
  const SSize size{FreeImage_GetWidth(bitmap), FreeImage_GetHeight(bitmap)};
  image.Resize(
      size, SVectorType(ORVST_UNSIGNED_CHAR_NORMALIZED, depth == 24 ? 3 : 4));
  if (!FreeImage_HasPixels(bitmap) || !image.Pixels) {
    image.Resize(SSize{0, 0}, SVectorType());
    return false;
  }
  std::vector<const std::uint8_t *> rows(size.Height);
  for (std::uint32_t y = 0; y < size.Height; ++y)
    rows[y] =
        FreeImage_GetScanLine(bitmap, static_cast<int>(size.Height - 1 - y));
  const SScanlineTable table{rows, size.Height};
  const SImageRegion whole{0, 0, 0x7FFFFFFF, 0x7FFFFFFF};
  if (depth == 24)
    ReadFreeImageBGR8(image, table, whole);
  else
    ReadFreeImageBGRA8(image, table, whole);
  return true;
}

std::string ImageFileSubject(const std::string &streamPath,
                             const std::string &fileName) {
  return "The image file " +
         (fileName.empty() ? ""
                           : "\"" + EscapeFileText(fileName, 1024) + "\" ") +
         "provided by the context at " + streamPath;
}

FIBITMAP *DecodeImageFile(std::istream *stream, const std::string &streamPath,
                          const std::string &failure,
                          const std::string &fileName) {
  const std::string subject = ImageFileSubject(streamPath, fileName);
  InitialiseFreeImageOnce();
  if (stream) {
    stream->clear();
    stream->seekg(0);
  }
  CFreeImageInputStream adapter(stream);
  FreeImageIO io{};
  adapter.FillIO(io);

  FREE_IMAGE_FORMAT format =
      stream ? FreeImage_GetFileTypeFromHandle(&io, &adapter, 0) : FIF_UNKNOWN;
  // WBMP has no signature: its name tells it.
  if (format == FIF_UNKNOWN && stream && HasExtension(fileName, ".wbmp"))
    format = FIF_WBMP;
  if (format == FIF_UNKNOWN)
    throw CCausalException(failure,
                           "The image file format of the file provided by "
                           "the context at " +
                               streamPath + " could not be determined.");
  if (!FreeImage_FIFSupportsReading(format))
    throw CCausalException(
        failure,
        "FreeImage has successfully identified the format of the image file "
        "provided by the context at " +
            streamPath +
            ", but it is not capable of reading this image file format.");
  const auto refuse = [&](const std::string &reason) {
    throw CCausalException(failure,
                           subject + " was refused before decoding. " + reason);
  };
  // The OpenEXR and Photoshop decoders can be made to run for minutes by a
  // damaged header, even when asked for the header only: those headers are
  // checked here first.
  if (format == FIF_EXR || format == FIF_PSD) {
    stream->clear();
    stream->seekg(0);
    const std::string reason = format == FIF_EXR
                                   ? CheckOpenEXRHeader(*stream)
                                   : CheckPhotoshopHeader(*stream);
    if (!reason.empty())
      refuse(reason);
  }
  // The stated size is checked before any pixel is decoded: from the
  // format's own header where the decoder would allocate more than the
  // header-only load tells, else where the format's reader can give the
  // header alone; a header that does not load is a file that cannot be
  // read.
  const std::string formatName = FreeImage_GetFormatFromFIF(format);
  stream->clear();
  stream->seekg(0, std::ios::end);
  const auto fileBytes = static_cast<std::uint64_t>(stream->tellg());
  stream->clear();
  stream->seekg(0);
  SStatedImage image;
  const std::string stated = CheckStatedImageSize(format, *stream, &image);
  if (!stated.empty())
    refuse(stated);
  stream->clear();
  stream->seekg(0);
  const std::uint64_t holdable = CodedPixelCapacity(format, *stream);
  // The limits follow the stated image as soon as it is known: libjpeg's
  // header-only load of a progressive file already allocates its
  // coefficients, and reads all its scans.
  const auto state = [&](std::uint64_t width, std::uint64_t height,
                         FREE_IMAGE_TYPE type, unsigned bits) {
    if (g_statedHandler && width != 0 && height != 0)
      g_statedHandler(width, height, type, bits, format, fileBytes, holdable);
  };
  state(image.Width, image.Height, FIT_BITMAP, image.BitsPerPixel);
  // Refused after the stored pixel data, whose reason is the more precise.
  std::string overBudget;
  if (FreeImage_FIFSupportsNoPixels(format)) {
    stream->clear();
    stream->seekg(0);
    BitmapPtr header(
        FreeImage_LoadFromHandle(format, &io, &adapter, FIF_LOAD_NOPIXELS));
    if (!header)
      throw CCausalException(failure, subject + " could not be read.");
    const unsigned width = FreeImage_GetWidth(header.get());
    const unsigned height = FreeImage_GetHeight(header.get());
    if (width != 0 && height != 0) {
      const std::string reason = CheckImageFileSize(width, height, formatName);
      if (!reason.empty())
        refuse(reason);
      overBudget = CheckDecodingBudget(
          width, height, FreeImage_GetImageType(header.get()),
          FreeImage_GetBPP(header.get()), formatName);
      if (overBudget.empty())
        state(width, height, FreeImage_GetImageType(header.get()),
              FreeImage_GetBPP(header.get()));
    }
  }
  // A file that ends before its uncompressed pixels do would be decoded
  // into an image of the stated size, the missing part made up.
  stream->clear();
  stream->seekg(0);
  const std::string truncated = CheckStoredPixelData(format, *stream);
  if (!truncated.empty())
    refuse(truncated);
  if (!overBudget.empty())
    refuse(overBudget);
  // OpenJPEG reads its stream in pieces and asks once more after a short
  // last one, which is no sign of a file cut short; it fails such a file
  // itself.
  const bool readsInPieces = format == FIF_J2K || format == FIF_JP2;
  // These decoders ask for exactly what the file is to hold: any read that
  // comes up short is a file cut short, also the last one (OpenEXR reads a
  // chunk whole and would decode the zeros of its missing part, the Koala
  // reader its whole picture at once).
  const bool readsExactly = format == FIF_EXR || format == FIF_PNG ||
                            format == FIF_TIFF || format == FIF_PSD ||
                            format == FIF_ICO || format == FIF_WEBP ||
                            format == FIF_KOALA;
  const std::string pastEnd =
      "the " + formatName + " decoder read past its end";
  stream->clear();
  stream->seekg(0);
  adapter.ResetReads();
  if (g_endHandler && !readsInPieces)
    adapter.StopAtEnd(
        [&] { g_endHandler(EndedEarly(failure, subject, pastEnd)); },
        readsExactly);
  TakeFreeImageMessages();
  BitmapPtr bitmap(FreeImage_LoadFromHandle(format, &io, &adapter, 0));
  adapter.StopAtEnd({}, false);
  const std::vector<std::string> messages = TakeFreeImageMessages();
  if (!bitmap)
    throw CCausalException(failure, subject + " could not be read.");
  // A decoder that runs out of data makes the rest of the image up (as
  // zeros, or the last row again); the image is refused.
  const auto ended = [&](const std::string &how) {
    throw EndedEarly(failure, subject, how);
  };
  if (adapter.HasReadPastEnd() && !readsInPieces)
    ended(pastEnd);
  if (adapter.HasReadShort() && readsExactly)
    ended(pastEnd);
  for (const std::string &message : messages)
    if (IsPrematureEndMessage(message))
      ended("the " + formatName + " decoder reports \"" + message + "\"");
  if (FreeImage_GetWidth(bitmap.get()) == 0 ||
      FreeImage_GetHeight(bitmap.get()) == 0)
    throw CCausalException(
        failure,
        "The image file was loaded successfully, but it does not contain any "
        "pixels.");
  // A decoder may still make an image larger than its header said (formats
  // whose headers are not read here): refused once decoded.
  const unsigned width = FreeImage_GetWidth(bitmap.get());
  const unsigned height = FreeImage_GetHeight(bitmap.get());
  if (!CheckImageFileSize(width, height).empty())
    throw CCausalException(
        failure, FormatString(true,
                              "%s was decoded as a %s image of %u x %u pixels, "
                              "larger than an image may be (at most %u "
                              "pixels in each direction); it is refused.",
                              subject.c_str(), formatName.c_str(), width,
                              height, kMaxImageFileSide));
  return bitmap.release();
}

CImageData *ImageDataFromDecodedBitmap(FIBITMAP *decoded,
                                       const std::string &failure) {
  const BitmapPtr bitmap(decoded);
  auto image = std::make_unique<CImageData>();
  try {
    if (!ReadImageDataFromBitmap(*image, bitmap.get()))
      return nullptr;
  } catch (CCausalException &exception) {
    exception.AddCause(failure, "");
    throw;
  }
  return image.release();
}
