// FileImageContext.h: the context of a file image, which shares decoded
// images through a process-wide cache, and the FreeImage loader behind it.
#ifndef GV_IMAGE_FILEIMAGECONTEXT_H
#define GV_IMAGE_FILEIMAGECONTEXT_H

#include "image/Image.h"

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
// owned by the caller. Null below ORVCS_RESOLVED or for an image type the
// readers do not cover. Throws CCausalException when the file cannot be
// opened, identified, read or sized; the stream lock is released on every
// path. A file whose decoding was refused (DecodeImageFile) is refused again
// with the same exception, without decoding, while the stream's path and
// the file's bytes stay the same.
CImageData *LoadImageFileWithFreeImage(CFileImageContext *context);

// Fills the image from the bitmap, top row first: 8-bit colour bitmaps as
// 0x0303 (24 bits) or 0x0403 (others, those of 16 bits or less converted
// to 32 first), FIT_UINT16 to FIT_RGBAF in their own formats. False, with
// the image back in its default state, for another image type or a bitmap
// without pixels. Resize's CCausalException for an oversized bitmap passes
// through before anything is read. The bitmap stays the caller's.
bool ReadImageDataFromBitmap(CImageData &image, FIBITMAP *bitmap);

// Identifies and decodes the image file of the stream (read from its start;
// none gives the unknown format) and returns the new bitmap, owned by the
// caller. Before any pixel is decoded, OpenEXR and Photoshop headers are
// checked and the stated size of formats that can give their header alone
// must be at most kMaxImageFileSide (image/ImageFileCheck.h) in each
// direction; other formats are held to it once decoded. Files that store
// their pixels uncompressed must hold them all (CheckStoredPixelData). Throws
// CCausalException(failure, reason) when the file cannot be identified, read or
// is refused; the reason names the stream's path.
FIBITMAP *DecodeImageFile(std::istream *stream, const std::string &streamPath,
                          const std::string &failure);

// Takes the bitmap over (it is freed on every path) and fills new image
// data from it (ReadImageDataFromBitmap), owned by the caller; null for an
// image type the readers do not cover. A CCausalException of the image
// gets the cause failure added.
CImageData *ImageDataFromDecodedBitmap(FIBITMAP *bitmap,
                                       const std::string &failure);

#endif
