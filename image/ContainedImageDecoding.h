// ContainedImageDecoding.h: decoding untrusted image files in a process of
// their own, the image decoder gv_image_decoder (image/decoder).
//
// The decoder is found next to the library that holds this code (through
// dladdr), or at the path GV_IMAGE_DECODER names, and started with
// posix_spawn on the first file; it lives on for the files that follow and
// is ended after a file it refused, crashed on or ran out of time or
// memory with, so that each such file leaves nothing behind for the next.
// A file may cost the decoder the budget its header states, capped by what
// the scene has left (image/ImageDecodingBudget.h, image/SceneImageBudget.h):
// the decoder holds itself to the memory and processor time, and the
// loader measures the processor time from outside and gives it a wall-clock
// backstop of kImageDecodingWallClockFactor times that from the moment the
// file was sent; the image it hands back is held to the ceiling as well.
#ifndef GV_IMAGE_CONTAINEDIMAGEDECODING_H
#define GV_IMAGE_CONTAINEDIMAGEDECODING_H

#include "foundation/CausalException.h"
#include "foundation/ImageData.h"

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

// The refusal of a file that did not decode within its processor time or
// its wall-clock backstop: "... did not decode within its 1.5 s of
// processor time." A busy machine can cause it, so it is not remembered
// past the scene.
class CImageDecodingLate : public CCausalException {
public:
  using CCausalException::CCausalException;
};

// The refusal of a file that came when the scene had used its total
// (image/SceneImageBudget.h): it was not decoded.
class CImageSceneBudgetSpent : public CCausalException {
public:
  using CCausalException::CCausalException;
};

// Decodes the file's bytes into image data as DecodeImageFile and
// ReadImageDataFromBitmap do (image/ImageFileDecoding.h), in the decoder
// process. Null for an image type the readers do not cover. Throws
// CCausalException(failure, reason) with the decoder's own refusals, and
// with a reason naming the stream's path (and the file's name, when one is
// given: "The image file "Wood.png" provided by the context at ...") when
// the file needs more than its budget ("... was refused: decoding needs
// more than 96 MB."), comes when the scene has used its total
// (SceneImageBudgetReason), ends the decoder otherwise or the decoder
// cannot be started; CImageDecodingLate when it does not decode in time;
// CImageDecodingAbandoned when the program is ending. The bytes are given
// up once sent. Safe on any thread; files are decoded one at a time.
std::unique_ptr<CImageData>
DecodeImageBytesContained(std::vector<char> bytes,
                          const std::string &streamPath,
                          const std::string &failure,
                          const std::string &fileName = "");

// Reads the stream from its start, at most kImageDecodingCeilingBytes: a
// stream that says it is longer, or holds more, is refused by its size
// ("... was refused: decoding needs more than 4096 MB.") without being
// read further. None gives the unknown format's refusal.
std::vector<char> ReadImageFileBytes(std::istream *stream,
                                     const std::string &streamPath,
                                     const std::string &failure,
                                     const std::string &fileName = "");

// Decodes the stream as read by ReadImageFileBytes.
std::unique_ptr<CImageData>
DecodeImageFileContained(std::istream *stream, const std::string &streamPath,
                         const std::string &failure,
                         const std::string &fileName = "");

// Decoder processes started so far in this process.
unsigned ImageDecoderStarts();
// The process id of the decoder that runs, -1 without one (for tests).
int ImageDecoderProcessId();

#endif
