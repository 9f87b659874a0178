// FileImageContext.h: the context of a file image, which shares decoded
// images through a process-wide cache, and the FreeImage loader behind it.
#ifndef GV_IMAGE_FILEIMAGECONTEXT_H
#define GV_IMAGE_FILEIMAGECONTEXT_H

#include "image/Image.h"
#include "image/ImageFileDecoding.h"

#include "render/SharedContextDataCache.h"

#include <FreeImage.h>

#include <istream>
#include <string>

// Holds a reference to image data of the shared image cache while
// compiled; equivalent contexts compiled at the same time share one image.
class CFileImageContext : public CImageContext {
public:
  ~CFileImageContext() override;

  // Finds an equivalent context's image or loads the file; true when the
  // context then holds image data. Loader errors pass through.
  bool DoCompile() override;
  // Gives the reference back; a reference the cache does not know is
  // logged.
  void DoDecompile() override;
};

// The cache of decoded file images; it owns the image data.
CSharedContextDataCache<CImageData> &GetSharedImageCache();

// Decodes the file of the context's "File" stream into new image data,
// owned by the caller, in the image decoder process
// (image/ContainedImageDecoding.h). Null below ORVCS_RESOLVED or for an
// image type the readers do not cover. Throws CCausalException when the
// file cannot be opened, identified, read or sized, or needs more than the
// decoder's memory or time; the stream lock is released on every path. A
// file whose decoding was refused is refused again with the same
// exception, without decoding, while the stream's path and the file's
// bytes stay the same.
CImageData *LoadImageFileWithFreeImage(CFileImageContext *context);

#endif
