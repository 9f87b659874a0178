// ImageFileOutput.h: the component that writes a bound image into a file
// through FreeImage when its context compiles, its context, and the choice
// of the FreeImage type the file receives.
#ifndef GV_IMAGE_IMAGEFILEOUTPUT_H
#define GV_IMAGE_IMAGEFILEOUTPUT_H

#include "image/Image.h"

#include "texel/TexelConversionRequest.h"

#include "application/FileResource.h"

#include "framework/TypedBinding.h"

#include "foundation/ElementFormat.h"

#include <FreeImage.h>

#include <boost/filesystem/path.hpp>

#include <cstdint>
#include <string>

extern template class CTypedBinding<CImageContext, CComponent>;

// Writes the image bound at "Image" to its "File" each time its context
// compiles (lock and unlock it). Archives hold "BaseType",
// "FileFormatExtension", "FileFormatFlags" and "PixelType"; loading
// constructs it as ("ImageFileOutput", "png", no path).
class CImageFileOutput : public CFileResource<CParentComponent, 2> {
public:
  class CImageFileOutputTable : public CBindingTable {
  public:
    CImageFileOutputTable();
    CTypedBinding<CImageContext, CComponent> Image;
  };

  explicit CImageFileOutput(const std::string &name,
                            const std::string &extension = "png",
                            const boost::filesystem::path &filePath = {});
  ~CImageFileOutput() override;

  static CImageFileOutputTable &GetStaticBindingTable();
  const CBindingTable &GetBindingTable() const override;
  // A new CImageFileOutputContext.
  CContext *CreateContext() override;

  std::string FileFormatExtension;  // without the dot
  std::int32_t FileFormatFlags = 0; // passed to FreeImage's save unchanged
  // The file's texel format; no channels: the image's own format.
  SVectorType PixelType = SVectorType(ORVST_UNSIGNED_CHAR_NORMALIZED, 0);

private:
  GV_DECLARE_SERIALIZE();
};

GV_EXPORT_KEY(CImageFileOutput)

// Encodes the image in memory and then writes the file, so that a failed
// export leaves an existing file untouched. A file below the working
// directory is written beside its place and takes it once complete
// (application/ReplacingFileStream.h): a failed write leaves no empty or
// partial file either, and its error names the system's reason.
class CImageFileOutputContext : public CLockableContext {
public:
  ~CImageFileOutputContext() override;

  bool DoCompile() override;
};

// The context's component as an image file output; null for a null
// context, one without a component yet (below ORVCS_COMPONENT_SET) or one
// of another component.
CImageFileOutput *GetBoundImageFileOutput(const CContext *context);

// The FreeImage type, depth (for FIT_BITMAP) and channel map of a pixel
// type; false for a pair FreeImage has no type for. The map is reset to the
// identity first.
bool GetFreeImageTypeForPixelType(FREE_IMAGE_TYPE &imageType,
                                  std::uint32_t &bitsPerPixel,
                                  SVectorType pixelType,
                                  SChannelMap &channelMap);

// GetFreeImageTypeForPixelType, and the format accepts the type (and, for
// FIT_BITMAP, the depth).
bool AcceptFreeImageExportType(FREE_IMAGE_TYPE &imageType,
                               std::uint32_t &bitsPerPixel,
                               SVectorType pixelType, SChannelMap &channelMap,
                               FREE_IMAGE_FORMAT format);

// Searches the element types related to the pixel type's, and channel
// counts from its own up, for a pair the format accepts; the pixel type
// becomes that pair. False when none is accepted.
bool SelectFreeImageExportType(FREE_IMAGE_TYPE &imageType,
                               std::uint32_t &bitsPerPixel,
                               SVectorType &pixelType, SChannelMap &channelMap,
                               FREE_IMAGE_FORMAT format);

#endif
