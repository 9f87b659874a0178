// ImageFileCheck.h: what the image loader checks before it lets FreeImage
// decode a file: the headers of formats whose decoder can be made to hang,
// and the stated size of every image.
#ifndef GV_IMAGE_IMAGEFILECHECK_H
#define GV_IMAGE_IMAGEFILECHECK_H

#include <FreeImage.h>

#include <cstdint>
#include <istream>
#include <string>

// The largest width and height an image file may state: the largest 2D
// texture of Direct3D 11. Larger images are refused before any pixel is
// decoded.
inline constexpr std::uint32_t kMaxImageFileSide = 16384;

// Checks the header of an OpenEXR file (the stream is read from its
// current position and left anywhere): version 2 single-part scan-line or
// tiled, every attribute within the file with the size its type needs, a
// channel list, a known compression, data and display windows that are not
// empty, and a data window (what is decoded) whose sides are at most
// kMaxImageFileSide. Returns "" when the header passes, otherwise the
// reason, a sentence.
std::string CheckOpenEXRHeader(std::istream &stream);

// Checks the header of a Photoshop file (the stream is read from its
// current position and left anywhere): signature, version 1 or 2, 1 to 56
// channels, a depth of 1, 8, 16 or 32 bits, a known colour mode, a size
// within kMaxImageFileSide, and section lengths (colour-mode data, image
// resources, layers and masks) that end within the file, followed by a
// known compression; run-length coded pixels must lie within the file and
// unpack to whole rows. Returns "" when the header passes, otherwise the
// reason, a sentence.
std::string CheckPhotoshopHeader(std::istream &stream);

// Checks that a file of a format that stores its pixels uncompressed holds
// the bytes its stated size needs, since the decoders fill an image of the
// stated size from a file that ends early (the stream is read from its
// current position and left anywhere): Windows bitmaps without run-length
// coding, uncompressed Targa files, binary portable maps and float maps
// need their whole pixel data (the last row's padding aside), run-length
// coded Targa files whole packets for every pixel,
// text portable maps at least one character per value. Raw Photoshop
// pixel data needs every row of every channel, uncompressed TIFF strips or
// tiles of the first directory every row (interleaved YCbCr as its
// chroma subsampling stores it) (what each holds of its byte
// count within the file), run-length coded Windows bitmaps (8 and 4 bits)
// two bytes per 255 pixels and run-length coded PCX files two bytes per 63
// bytes of rows. Portable map
// headers are read as FreeImage reads them: anything but a digit between
// the numbers is skipped ("#" to the end of the line), and the one
// character after each number is consumed. Returns "" when the file
// holds enough, for other formats and for headers it cannot make out (the
// decoder refuses those), otherwise the reason, a sentence.
std::string CheckStoredPixelData(FREE_IMAGE_FORMAT format,
                                 std::istream &stream);

// Checks the image a header states against the ceiling of a file's
// decoding budget (image/ImageDecodingBudget.h): the bitmap of the given
// image type and bits per pixel that the decoder makes, its 32-bit
// conversion (bitmaps of 16 bits per pixel or less), the image data the
// loader fills from it, which are all held at once, and the decoder's own
// buffers. Returns "" when they fit, otherwise the reason, a sentence
// naming the format. Whether a file within it decodes in its budget's
// memory and time is for the decoder process's limits to tell.
std::string CheckDecodingBudget(std::uint64_t width, std::uint64_t height,
                                FREE_IMAGE_TYPE type, unsigned bitsPerPixel,
                                const std::string &formatName);

// Checks a stated image size against kMaxImageFileSide: "" when it passes,
// otherwise the reason, a sentence; it names the format when one is given
// ("Its GIF header states a size of ...").
std::string CheckImageFileSize(std::uint64_t width, std::uint64_t height,
                               const std::string &formatName = "");

// Checks the size stated by the header of a file whose decoder allocates
// its image before it finds the pixel data, where FreeImage's header-only
// load cannot tell it (the stream is read from its current position and
// left anywhere): GIF (the logical screen and every image descriptor, and
// coded pixel data that can unpack to each frame), ICO (a directory within
// the file and each entry's bitmap or PNG header), DDS, SGI, WBMP, JPEG
// 2000 (the codestream's SIZ segment, or a JP2 file's image header), MNG
// (MHDR and the first IHDR), IFF (BMHD), PICT (the picture frame), WebP
// (the first chunk's canvas or frame, of which FreeImage's reader has no
// header-only load) and
// JPEG (the start of frame, which a progressive file's header-only load
// allocates coefficients for). Those sizes (of GIF the first frame, the
// one decoded) are held to the decoding budget (CheckDecodingBudget).
// KOALA images are always 320 x 200; XBM sizes are known only once
// decoded. Returns
// "" when the header passes and for other formats, otherwise the reason, a
// sentence naming the format and the stated size. The stated image, when
// one was read, is put in *stated.
struct SStatedImage {
  std::uint64_t Width = 0, Height = 0;
  unsigned BitsPerPixel = 32;
};
std::string CheckStatedImageSize(FREE_IMAGE_FORMAT format, std::istream &stream,
                                 SStatedImage *stated = nullptr);

// The most pixels the coded data of a file of the format can decode to,
// whatever its header states, from the file's bytes (the stream is read
// from its current position and left anywhere): deflate unpacks at most
// 1032 bytes from one, so a PNG's rows (a filter byte and the pixels'
// bits each) take at least their 1/1032; a Huffman-coded JPEG (baseline,
// extended or progressive) codes every 8 x 8 block of every component in
// at least one bit of its scans' entropy-coded data (its other segments do
// not count); a Radiance HDR scan line's run-length coding takes at
// least two bytes for 127 values of each of its four components.
// kUnboundedPixels for other formats and codings (arithmetic-coded JPEG,
// compressed TIFF, WebP, JPEG 2000, OpenEXR: their coding has no useful
// floor) and for headers it cannot make out.
inline constexpr std::uint64_t kUnboundedPixels = UINT64_MAX;
std::uint64_t CodedPixelCapacity(FREE_IMAGE_FORMAT format,
                                 std::istream &stream);

#endif
