// ContainedImageDecoding.h: decoding untrusted image files in a process of
// their own, the image decoder gv_image_decoder (image/decoder).
//
// The decoder is a contained worker (platform/childprocess.h), found next to
// the library that holds this code (through dladdr), or at the path
// GV_IMAGE_DECODER names. Each file gets a decoder of its own, never used
// for another file, so that a file that took a decoder over cannot answer
// for the files that follow: the next file's decoder is started while a
// file decodes. A file may cost the decoder kImageDecodingBudgetBytes of
// memory and kImageDecodingMilliseconds of processor and wall-clock time
// (image/ImageFileCheck.h, image/ImageDecoderChannel.h) unless the caller
// gives other limits; the answer is checked (its request's number, its
// size, format and pixel count against the budget) before anything is
// allocated for it, and a decoder whose answer fails a check is ended.
#ifndef GV_IMAGE_CONTAINEDIMAGEDECODING_H
#define GV_IMAGE_CONTAINEDIMAGEDECODING_H

#include "foundation/CausalException.h"
#include "foundation/ImageData.h"

#include "platform/childprocess.h"

#include <istream>
#include <memory>
#include <string>
#include <vector>

// The refusal of a file that was not decoded, or not to its end, because
// the program is ending: the wait hook of the thread (platform/waithook.h),
// called before the file is sent and every 20 ms while the decoder works
// on it, said so. "The image file "Wood.png" provided by the context at ...
// was not decoded: the program is ending." It tells nothing of the file.
class CImageDecodingAbandoned : public CCausalException {
public:
  using CCausalException::CCausalException;
};

// Decodes the file's bytes into image data as DecodeImageFile and
// ReadImageDataFromBitmap do (image/ImageFileDecoding.h), in the decoder
// process. Null for an image type the readers do not cover. Throws
// CCausalException(failure, reason) with the decoder's own refusals, and
// with a reason naming the stream's path (and the file's name, when one is
// given: "The image file "Wood.png" provided by the context at ...") when
// the file needs more than the budget ("... was refused: decoding needs
// more than 256 MB."), does not decode in time ("... did not decode within
// 1 s."), ends the decoder otherwise or the decoder cannot be started;
// CImageDecodingAbandoned when the program is ending. Safe on any thread;
// files are decoded one at a time.
// The decoder's limits for a file: the budget's address space, a second of
// processor time, a wall-clock backstop of kImageDecodingMilliseconds.
platform::SWorkerLimits DefaultImageDecodingLimits();

std::unique_ptr<CImageData> DecodeImageBytesContained(
    const std::vector<char> &bytes, const std::string &streamPath,
    const std::string &failure, const std::string &fileName = "",
    const platform::SWorkerLimits &limits = DefaultImageDecodingLimits());

// The same for the whole stream, read from its start (none gives the
// unknown format's refusal).
std::unique_ptr<CImageData>
DecodeImageFileContained(std::istream *stream, const std::string &streamPath,
                         const std::string &failure,
                         const std::string &fileName = "");

// Decoder processes started so far in this process.
unsigned ImageDecoderStarts();
// The process id of the decoder that decoded the last file and is still to
// be ended, -1 without one (for tests).
int ImageDecoderProcessId();

#endif
