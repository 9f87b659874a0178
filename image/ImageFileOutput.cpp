// ImageFileOutput.cpp: exporting an image context into a file through
// FreeImage.
#include "image/ImageFileOutput.h"

#include "image/FreeImageStream.h"

#include "texel/FreeImageExport.h"

#include "application/ContextLockGuard.h"
#include "application/FileResourceArchive.h"
#include "application/ReplacingFileStream.h"
#include "application/Stream.h"

#include "framework/BoundContext.h"
#include "framework/ComponentArchive.h"

#include "foundation/CausalException.h"
#include "foundation/TextFormat.h"

#include "persistence/ArchiveBounds.h"

#include <array>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <streambuf>
#include <system_error>
#include <vector>

// This explicit instantiation makes the compiler emit every member of the binding here, so
// CImageContext must be a complete type at this point.
template class CTypedBinding<CImageContext, CComponent>;

// The table is chained to the one of CFileResource, which holds the File binding, and adds only
// Image to it. DoCompile therefore takes Image from this table and File from the base class's.
CImageFileOutput::CImageFileOutputTable::CImageFileOutputTable()
    : CBindingTable(
          &CFileResource<CParentComponent, 2>::GetStaticBindingTable()),
      Image("Image", false, ORVCS_RESOLVED, false) {
  // The binding is registered by its address, so the table has to stay where it was constructed;
  // GetStaticBindingTable sees to that with a static object.
  AddBinding(&Image);
}

// The extension is given without its dot, as "png": DoCompile puts "Image." in front of it to ask
// FreeImage for the format.
CImageFileOutput::CImageFileOutput(const std::string &name,
                                   const std::string &extension,
                                   const boost::filesystem::path &filePath)
    : CFileResource<CParentComponent, 2>(name, filePath),
      FileFormatExtension(extension) {}

CImageFileOutput::~CImageFileOutput() = default;

CImageFileOutput::CImageFileOutputTable &
CImageFileOutput::GetStaticBindingTable() {
  // Constructed on the first call and shared by all outputs. DoCompile looks its image up with the
  // Image member of this same object.
  static CImageFileOutputTable table;
  return table;
}

const CBindingTable &CImageFileOutput::GetBindingTable() const {
  return GetStaticBindingTable();
}

CContext *CImageFileOutput::CreateContext() {
  return new CImageFileOutputContext();
}

// Null for a null context, for one whose state is below ORVCS_COMPONENT_SET, and for one whose
// component is of another type. The state is tested before the component is asked for.
CImageFileOutput *GetBoundImageFileOutput(const CContext *context) {
  if (!context || context->GetState() < ORVCS_COMPONENT_SET)
    return nullptr;
  return dynamic_cast<CImageFileOutput *>(context->GetComponent());
}

// The strings given here name the fields in the archive, with the base class's part first.
// Renaming or reordering them changes the stored layout.
template <class Archive>
void CImageFileOutput::serialize(Archive &archive,
                                 const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType",
      boost::serialization::base_object<CFileResource<CParentComponent, 2>>(
          *this));
  SerializeStringField(archive, "FileFormatExtension", FileFormatExtension);
  archive &boost::serialization::make_nvp("FileFormatFlags", FileFormatFlags);
  archive &boost::serialization::make_nvp("PixelType", PixelType);
}

GV_REGISTER_COMPONENT("ImageFileOutput", CImageFileOutput);

// ---- export type ----

bool GetFreeImageTypeForPixelType(FREE_IMAGE_TYPE &imageType,
                                  std::uint32_t &bitsPerPixel,
                                  SVectorType pixelType,
                                  SChannelMap &channelMap) {
  // Reset first, because SelectFreeImageExportType passes the same map for one candidate after
  // another and the channel exchange of a rejected 8-bit candidate must not carry over.
  channelMap = SChannelMap();
  const std::uint32_t channels = pixelType.EntrySet;
  // Returns true so that "channels == 1 && set(...)" fills the outputs only when the channel count
  // fits; otherwise they keep their former values.
  auto set = [&](FREE_IMAGE_TYPE type, std::uint32_t bits) {
    imageType = type;
    bitsPerPixel = bits;
    return true;
  };
  switch (pixelType.ScalarType) {
  case ORVST_UNSIGNED_CHAR:
  case ORVST_UNSIGNED_CHAR_NORMALIZED:
    if (channels != 3 && channels != 4)
      return false;
    // FIT_BITMAP is the one type here that FreeImage keeps in blue, green, red order on
    // little-endian machines. The wider types are red first and use the default map.
    channelMap = SChannelMap::BlueRedExchange();
    channelMap.Invert();
    // Three channels give 24 bits per pixel and four give 32.
    return set(FIT_BITMAP, channels * 8);
  case ORVST_SHORT:
  case ORVST_SHORT_NORMALIZED:
    return channels == 1 && set(FIT_INT16, 16);
  case ORVST_UNSIGNED_SHORT:
  case ORVST_UNSIGNED_SHORT_NORMALIZED:
    if (channels == 1)
      return set(FIT_UINT16, 16);
    if (channels == 3)
      return set(FIT_RGB16, 48);
    return channels == 4 && set(FIT_RGBA16, 64);
  case ORVST_LONG:
  case ORVST_LONG_NORMALIZED:
    return channels == 1 && set(FIT_INT32, 32);
  case ORVST_UNSIGNED_LONG:
  case ORVST_UNSIGNED_LONG_NORMALIZED:
    return channels == 1 && set(FIT_UINT32, 32);
  // Four-channel floats are not accepted here; SelectFreeImageExportType then goes on to three
  // channels, which gives FIT_RGBF with 96 bits.
  case ORVST_FLOAT:
    if (channels == 1)
      return set(FIT_FLOAT, 32);
    return channels == 3 && set(FIT_RGBF, 96);
  case ORVST_DOUBLE:
    if (channels == 1)
      return set(FIT_DOUBLE, 64);
    return channels == 2 && set(FIT_COMPLEX, 128);
  default:
    return false;
  }
}

bool AcceptFreeImageExportType(FREE_IMAGE_TYPE &imageType,
                               std::uint32_t &bitsPerPixel,
                               SVectorType pixelType, SChannelMap &channelMap,
                               FREE_IMAGE_FORMAT format) {
  if (!GetFreeImageTypeForPixelType(imageType, bitsPerPixel, pixelType,
                                    channelMap))
    return false;
  // A type that FreeImage can hold in memory may still be one that the format's writer does not
  // take, so the format is asked separately.
  if (!FreeImage_FIFSupportsExportType(format, imageType))
    return false;
  // Only FIT_BITMAP comes in several depths; for the other types the image type already settles
  // the bits per pixel.
  return imageType != FIT_BITMAP ||
         FreeImage_FIFSupportsExportBPP(format, static_cast<int>(bitsPerPixel));
}

bool SelectFreeImageExportType(FREE_IMAGE_TYPE &imageType,
                               std::uint32_t &bitsPerPixel,
                               SVectorType &pixelType, SChannelMap &channelMap,
                               FREE_IMAGE_FORMAT format) {
  // Indexed by the channel count wanted, and searched from there to the end: 1 tries 1, 2, 3, 4,
  // 3, while 4 tries 4 and then 3, giving up a channel. Counts are thus raised before one is
  // dropped. A count above 5 tries nothing and the selection fails.
  static constexpr std::array<std::uint8_t, 6> kChannelCounts = {0, 1, 2,
                                                                 3, 4, 3};
  // The scalar type asked for comes first, so it is kept whenever the format takes it with one of
  // the channel counts.
  std::vector<std::uint8_t> elementTypes = {pixelType.ScalarType};
  // The numbers are scalar type values in order of preference; they go into SVectorType as they
  // are, so they must follow any change to the ORVST enumeration.
  switch (pixelType.ScalarType) {
  case ORVST_CHAR:
  case ORVST_SHORT:
  case ORVST_LONG:
    elementTypes.insert(elementTypes.end(), {10, 15, 6, 12, 8});
    break;
  case ORVST_CHAR_NORMALIZED:
  case ORVST_SHORT_NORMALIZED:
  case ORVST_LONG_NORMALIZED:
    elementTypes.insert(elementTypes.end(), {11, 15, 7, 13, 9});
    break;
  case ORVST_UNSIGNED_CHAR:
  case ORVST_UNSIGNED_SHORT:
  case ORVST_UNSIGNED_LONG:
    elementTypes.insert(elementTypes.end(), {12, 8, 15, 10, 6});
    break;
  case ORVST_UNSIGNED_CHAR_NORMALIZED:
  case ORVST_UNSIGNED_SHORT_NORMALIZED:
  case ORVST_UNSIGNED_LONG_NORMALIZED:
    elementTypes.insert(elementTypes.end(), {13, 9, 15, 11, 7});
    break;
  case ORVST_HALF:
  case ORVST_FLOAT:
  case ORVST_DOUBLE:
    elementTypes.insert(elementTypes.end(), {16, 15, 14, 13, 9});
    break;
  default:
    break;
  }
  // The last resort for every scalar type, also those without a list above. It may repeat an
  // earlier candidate, which only costs another test.
  elementTypes.push_back(ORVST_UNSIGNED_CHAR_NORMALIZED);

  const std::size_t first = pixelType.EntrySet;
  // The scalar type outranks the channel count, as all counts are tried before the next type. One
  // normalised unsigned char channel fails with 1 and 2, then becomes a 24-bit FIT_BITMAP with 3
  // if the format takes that.
  for (std::uint8_t elementType : elementTypes) {
    for (std::size_t i = first; i < kChannelCounts.size(); ++i) {
      const SVectorType candidate(elementType, kChannelCounts[i]);
      // A rejected candidate can leave its values in imageType, bitsPerPixel and channelMap, so
      // these mean something only when true is returned. pixelType is changed on success alone.
      if (AcceptFreeImageExportType(imageType, bitsPerPixel, candidate,
                                    channelMap, format)) {
        pixelType = candidate;
        return true;
      }
    }
  }
  return false;
}

// ---- export ----

namespace {

struct SOutputBitmapUnloader {
  void operator()(FIBITMAP *bitmap) const { FreeImage_Unload(bitmap); }
};

// The bytes of an encoded file in memory. Writers may seek anywhere at or
// after the start, also past the end: the gap reads as zeros.
class CMemoryFileBuffer : public std::streambuf {
public:
  const std::vector<char> &Bytes() const { return m_vBytes; }

protected:
  // No put area is ever set, so all output arrives here, directly or through overflow. Bytes at
  // the position are overwritten and the vector only grows, which lets a writer go back and
  // complete a header without losing what follows.
  std::streamsize xsputn(const char *data, std::streamsize count) override {
    const std::size_t end = m_nPosition + static_cast<std::size_t>(count);
    // resize fills a gap with zeros: with 4 bytes held and the position at 10, writing 2 bytes
    // gives 12, of which 4 to 9 are zero.
    if (end > m_vBytes.size())
      m_vBytes.resize(end);
    std::copy_n(data, count,
                m_vBytes.begin() + static_cast<std::ptrdiff_t>(m_nPosition));
    m_nPosition = end;
    return count;
  }
  int_type overflow(int_type c) override {
    // An end-of-file argument carries no character to store; not_eof reports success for it.
    if (traits_type::eq_int_type(c, traits_type::eof()))
      return traits_type::not_eof(c);
    const char byte = traits_type::to_char_type(c);
    xsputn(&byte, 1);
    return c;
  }
  // There is a single position, so the open mode is ignored. Seeking does not resize anything:
  // with 100 bytes held, -20 from the end gives 80, and 120 from the start is only a position
  // until something is written. tellp also comes here, with offset 0 from the current position.
  pos_type seekoff(off_type offset, std::ios_base::seekdir direction,
                   std::ios_base::openmode) override {
    const off_type base = direction == std::ios_base::beg ? 0
                          : direction == std::ios_base::cur
                              ? static_cast<off_type>(m_nPosition)
                              : static_cast<off_type>(m_vBytes.size());
    // -1 is how a stream buffer reports a failed seek; the position stays as it was.
    if (base + offset < 0)
      return pos_type(off_type(-1));
    m_nPosition = static_cast<std::size_t>(base + offset);
    return pos_type(base + offset);
  }
  // The base class's seekpos always fails, so seeking to an absolute position needs this override.
  pos_type seekpos(pos_type position, std::ios_base::openmode mode) override {
    return seekoff(off_type(position), std::ios_base::beg, mode);
  }

private:
  std::vector<char> m_vBytes;
  std::size_t m_nPosition = 0;
};

} // namespace

CImageFileOutputContext::~CImageFileOutputContext() = default;

// Returns false while the component, the image or the stream is not available, and throws
// CCausalException when the export itself fails. The pixels go from the image context into a
// FreeImage bitmap, from there encoded into memory, and last into the file.
bool CImageFileOutputContext::DoCompile() {
  InitialiseFreeImageOnce();
  auto *output = dynamic_cast<CImageFileOutput *>(
      GetState() >= ORVCS_COMPONENT_SET ? GetComponent() : nullptr);
  if (!output)
    return false;
  const std::string failure =
      "Failed to compile the image file output context at " + GetPathString() +
      ".";
  const std::string &extension = output->FileFormatExtension;

  // FreeImage judges by the file name's ending, so any stem will do; no file of that name is
  // touched.
  const FREE_IMAGE_FORMAT format =
      FreeImage_GetFIFFromFilename(("Image." + extension).c_str());
  if (format == FIF_UNKNOWN)
    throw CCausalException(failure, "FreeImage does not know how to write "
                                    "files with file format extension " +
                                        extension + ".");
  if (!FreeImage_FIFSupportsWriting(format))
    throw CCausalException(
        failure, "FreeImage knows about the file format with file format "
                 "extension " +
                     extension +
                     ", but it does not support writing such files.");

  const auto &table = CImageFileOutput::GetStaticBindingTable();
  auto *imageContext = GetBoundContextAs<CImageContext>(this, table.Image);
  auto *streamContext = GetBoundContextAs<CStreamContext<2>>(
      this, CFileResource<CParentComponent, 2>::GetStaticBindingTable().File);
  if (!imageContext || !streamContext)
    return false;

  // Held until the file is written, since the image pointer below refers to data that belongs to
  // the context.
  CContextLockGuard imageLock(*imageContext);
  const std::string imagePath = imageContext->GetPathString();
  const CImageData *image = imageContext->GetImageData();
  if (!image || image->GetByteSize() == 0)
    throw CCausalException(failure, "The image data of the bound image "
                                    "context at " +
                                        imagePath + " is empty.");

  // An EntrySet of 0 means that the output asks for no pixel type, and the image's own is taken.
  // Either is only a starting point: the selection below replaces it with the type that is really
  // exported.
  SVectorType pixelType =
      output->PixelType.EntrySet != 0 ? output->PixelType : image->Format;
  SChannelMap channelMap;
  FREE_IMAGE_TYPE imageType = FIT_UNKNOWN;
  std::uint32_t bitsPerPixel = 0;
  if (!SelectFreeImageExportType(imageType, bitsPerPixel, pixelType, channelMap,
                                 format))
    throw CCausalException(
        failure,
        "No image type was found, which can be used to export the image "
        "context at " +
            imagePath + " to an image with file format extension " + extension +
            ". The best way to fix this is usually to use a different image "
            "format, e.g. png, exr or tiff.");

  std::unique_ptr<FIBITMAP, SOutputBitmapUnloader> bitmap(
      FreeImage_AllocateT(imageType, static_cast<int>(image->Size.Width),
                          static_cast<int>(image->Size.Height),
                          static_cast<int>(bitsPerPixel), 0, 0, 0));
  if (!bitmap)
    throw CCausalException(
        failure, FormatString(true,
                              "Constructing a FreeImage object with size "
                              "%u*%u failed.",
                              image->Size.Width, image->Size.Height));

  SFreeImageTarget target;
  target.Bitmap = bitmap.get();
  // The size of one exported pixel in bytes: three channels of one byte each give 3.
  target.TexelSize =
      pixelType.EntrySet * GetScalarTypeSize(pixelType.ScalarType);
  // FreeImage counts scan lines from the bottom up, while image data starts at the top; for 4 rows
  // the last row is 3.
  target.LastRow = static_cast<std::int32_t>(image->Size.Height) - 1;
  SImageRegion region{0, 0, 0x7FFFFFFF, 0x7FFFFFFF};
  // The region starts out larger than any image and is cut to the image's size here, before the
  // request takes it.
  ClampRectToImage(*image, region);
  const STexelConversionRequest<SFreeImageTarget> request{
      *image, pixelType.EntrySet, target, region, channelMap};
  // Converts to the selected pixel type. It has to be the one the bitmap was allocated for, or the
  // pixels would not match its layout.
  CopyConvertImageRegion(request, pixelType.ScalarType);

  const std::string exportFailure =
      "FreeImage failed to export the image context at " + imagePath +
      " to an image with file format extension " + extension +
      " for an unknown reason.";
  // Encode in memory first: the file is opened only once the encoded
  // image exists.
  CMemoryFileBuffer buffer;
  std::ostream encoded(&buffer);
  CFreeImageOutputStream adapter(&encoded);
  FreeImageIO io{};
  adapter.FillIO(io);
  // The stream's state is tested as well as FreeImage's result, so a failed write or seek counts
  // even if the encoder reports success.
  if (!FreeImage_SaveToHandle(format, bitmap.get(), &io, &adapter,
                              output->FileFormatFlags) ||
      !encoded)
    throw CCausalException(failure, exportFailure);
  // The encoded bytes no longer need the bitmap, so its memory is given back before the file is
  // written.
  bitmap.reset();

  const std::vector<char> &bytes = buffer.Bytes();
  // A file below the working directory is written whole or not at all,
  // beside its place, which it takes once complete: a full or read-only
  // disk leaves no empty or partial file, and the error names the system's
  // reason.
  if (const std::optional<std::filesystem::path> path =
          GetWorkingDirectoryFilePath(streamContext)) {
    std::error_code error;
    try {
      CReplacingFileStream file(*path);
      file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
      error = file.Commit();
    } catch (const std::system_error &opening) {
      error = opening.code();
    }
    if (error)
      throw CCausalException(
          failure, "The image file \"" + path->string() +
                       "\" could not be written: " + error.message() + ".");
    imageLock.Release();
    return true;
  }
  // Other streams are written through the context's own stream, under its lock, which is taken
  // after the image's and released before it.
  CContextLockGuard streamLock(*streamContext);
  std::ostream *file = streamContext->GetStream();
  if (!file)
    throw CCausalException(failure, exportFailure);
  file->write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Flushed before the test below, so that an error in writing out buffered bytes shows in the
  // stream's state.
  file->flush();
  if (!*file)
    throw CCausalException(failure, exportFailure);
  streamLock.Release();
  imageLock.Release();
  return true;
}
