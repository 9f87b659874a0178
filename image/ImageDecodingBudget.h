// ImageDecodingBudget.h: what decoding one image file may cost the image
// decoder process (image/decoder), and what the textures of one scene may
// cost together.
//
// A file's budget follows the image its header states, as far as its coded
// data can hold it (image/ImageFileCheck.h, CodedPixelCapacity): the
// memory of the decoded bitmap, its 32-bit conversion and the image data
// filled from it (all held at once), as much again for the decoder's own
// buffers, the file's bytes and a base; processor time per million pixels
// and per megabyte of the file plus a base. Both stay under a ceiling, so
// that a valid texture of 8192 x 8192 decodes while a file of a few
// kilobytes stating a large image costs little: a decoder that allocates
// the stated image for such a file is refused at once. A file whose header
// states no size (or before it is read) has the base budget and its bytes.
#ifndef GV_IMAGE_IMAGEDECODINGBUDGET_H
#define GV_IMAGE_IMAGEDECODINGBUDGET_H

#include <FreeImage.h>

#include <cstdint>

struct SImageDecodingBudget {
  std::uint64_t Bytes = 0;   // memory the decoder may add to its idle size
  unsigned Milliseconds = 0; // processor time of the decoding
};

// The base of every file's budget.
inline constexpr std::uint64_t kImageDecodingBaseBytes = std::uint64_t{64}
                                                         << 20;
inline constexpr unsigned kImageDecodingBaseMilliseconds = 1000;
// The base of the processor time of a file whose header stated its image:
// the rest of its time follows its pixels and bytes.
inline constexpr unsigned kStatedImageBaseMilliseconds = 100;
// The most any one file may cost: an image of 8192 x 8192 of up to 16 bits
// per channel, or of three floats, fits; one of four floats does not.
inline constexpr std::uint64_t kImageDecodingCeilingBytes = std::uint64_t{3}
                                                            << 30;
inline constexpr unsigned kImageDecodingCeilingMilliseconds = 40000;
// The wall-clock backstop of a decoding is this many times its processor
// time (the decoder may wait for a busy machine's processors).
inline constexpr unsigned kImageDecodingWallClockFactor = 4;

// What the textures of one scene may cost in all: the image data the
// decoder hands back, and the decoder's processor time. Files past either
// are refused without decoding.
inline constexpr std::uint64_t kSceneImageBudgetBytes = std::uint64_t{2}
                                                        << 30;
inline constexpr unsigned kSceneImageBudgetMilliseconds = 30000;

// The bytes held at once for an image of the stated size: the bitmap of the
// given type and bits per pixel, its 32-bit conversion (bitmaps of 16 bits
// per pixel or less) and the image data filled from it. Saturates.
std::uint64_t DecodedImageBytes(std::uint64_t width, std::uint64_t height,
                                FREE_IMAGE_TYPE type, unsigned bitsPerPixel);

// The budget before a header is read: the base and the file's bytes, and
// the base time and the time per megabyte of the file.
SImageDecodingBudget BaseImageDecodingBudget(std::uint64_t fileBytes);

// The budget of a file whose header states the image (its size, type and
// bits per pixel) in the given format, of which its coded data can hold
// at most holdablePixels (the budget follows the fewer). Its Bytes may
// exceed the ceiling (the file is then refused); its Milliseconds are held
// to theirs.
SImageDecodingBudget
ImageDecodingBudgetFor(std::uint64_t width, std::uint64_t height,
                       FREE_IMAGE_TYPE type, unsigned bitsPerPixel,
                       FREE_IMAGE_FORMAT format, std::uint64_t fileBytes,
                       std::uint64_t holdablePixels = UINT64_MAX);

#endif
