// ImageFileDecoding.h: FreeImage's decoding of one image file into image
// data, as the image decoder process (image/decoder) runs it for the loader.
#ifndef GV_IMAGE_IMAGEFILEDECODING_H
#define GV_IMAGE_IMAGEFILEDECODING_H

#include "foundation/CausalException.h"
#include "foundation/ImageData.h"

#include <FreeImage.h>

#include <cstdint>
#include <istream>
#include <string>

// Fills the image from the bitmap, top row first: 8-bit colour bitmaps as
// 0x0303 (24 bits) or 0x0403 (others, those of 16 bits or less converted
// to 32 first), FIT_UINT16 to FIT_RGBAF in their own formats. False, with
// the image back in its default state, for another image type or a bitmap
// without pixels. Resize's CCausalException for an oversized bitmap passes
// through before anything is read. The bitmap stays the caller's.
bool ReadImageDataFromBitmap(CImageData &image, FIBITMAP *bitmap);

// How the messages about an image file name it: "The image file", the
// file's name in quotes when it is given (escaped, EscapeFileText), and
// "provided by the context at " with the stream's path.
std::string ImageFileSubject(const std::string &streamPath,
                             const std::string &fileName);

// Identifies and decodes the image file of the stream (read from its start;
// none gives the unknown format; a file whose content tells no format is
// taken as WBMP, which has no signature, when its name ends in ".wbmp")
// and returns the new bitmap, owned by the
// caller. Before any pixel is decoded, OpenEXR and Photoshop headers are
// checked and the stated size of formats that can give their header alone
// must be at most kMaxImageFileSide (image/ImageFileCheck.h) in each
// direction; other formats are held to it once decoded. Files that store
// their pixels uncompressed must hold them all (CheckStoredPixelData). Throws
// CCausalException(failure, reason) when the file cannot be identified, read or
// is refused; the reason names the stream's path, and the file's name when
// one is given (ImageFileSubject).
FIBITMAP *DecodeImageFile(std::istream *stream, const std::string &streamPath,
                          const std::string &failure,
                          const std::string &fileName = "");

// What the decodes of this process do with a file that a decoder reads
// past the end of (JPEG 2000 aside, whose decoder asks once more after a
// short last read): the handler gets the refusal DecodeImageFile would
// throw once the decoder returned and is called at once, from within the
// decoder's read; it must not return (the image decoder process answers
// with the refusal and ends). FreeImage's decoders cannot be stopped
// otherwise, and some of them loop at the end of a file. Without a handler
// the decoder reads zeros to its end.
using ImageFileEndHandler = void (*)(const CCausalException &refusal);
void SetImageFileEndHandler(ImageFileEndHandler handler);

// What the decodes of this process do once the image a file states is
// known, before its pixels are decoded: the handler gets the stated width,
// height, image type and bits per pixel (once for the format's own header
// and once for FreeImage's header-only load, where both tell), the format,
// the file's size and the most pixels its coded data can hold
// (CodedPixelCapacity, image/ImageFileCheck.h), and may set the limits of
// the decoding from them (image/ImageDecodingBudget.h). A file whose size
// cannot be told before decoding does not call it.
using ImageFileStatedHandler = void (*)(std::uint64_t width,
                                        std::uint64_t height,
                                        FREE_IMAGE_TYPE type,
                                        unsigned bitsPerPixel,
                                        FREE_IMAGE_FORMAT format,
                                        std::uint64_t fileBytes,
                                        std::uint64_t holdablePixels);
void SetImageFileStatedHandler(ImageFileStatedHandler handler);

// Takes the bitmap over (it is freed on every path) and fills new image
// data from it (ReadImageDataFromBitmap), owned by the caller; null for an
// image type the readers do not cover. A CCausalException of the image
// gets the cause failure added.
CImageData *ImageDataFromDecodedBitmap(FIBITMAP *bitmap,
                                       const std::string &failure);

#endif
