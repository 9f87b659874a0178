// ContainedImageDecoding.h: decoding untrusted image files in a process of
// their own, the image decoder gv_image_decoder (image/decoder).
//
// The decoder is a contained worker (platform/childprocess.h), found next to
// the library that holds this code (through dladdr), or at the path
// GV_IMAGE_DECODER names. Each file gets a decoder of its own, never used
// for another file, so that a file that took a decoder over cannot answer
// for the files that follow. The decoders are forked from gv_image_decoder
// started as a fork server (it loads FreeImage once and never reads a
// file), one made ahead while a file decodes, so that a file does not wait
// for a decoder to start. A file may cost the decoder the budget its header states,
// capped by what the scene has left (image/ImageDecodingBudget.h,
// image/SceneImageBudget.h) and by the worker's limits: the decoder holds
// itself to the memory and processor time, and the loader measures the
// processor time from outside and gives it a wall-clock backstop of
// kImageDecodingWallClockFactor times that from the moment the file was
// sent. The answer is checked (its request's number, its size, format and
// pixel count against the cap) before anything is allocated for it, and a
// decoder whose answer fails a check is ended.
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
// The decoder's limits: the ceiling's address space and processor time as
// the worker's hard limits (a file's budget is set within them), and the
// base budget's wall-clock backstop for a decoder to become ready.
platform::SWorkerLimits DefaultImageDecodingLimits();

std::unique_ptr<CImageData> DecodeImageBytesContained(
    std::vector<char> bytes, const std::string &streamPath,
    const std::string &failure, const std::string &fileName = "",
    const platform::SWorkerLimits &limits = DefaultImageDecodingLimits());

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
// The process id of the decoder that decoded the last file and is still to
// be ended, -1 without one (for tests).
int ImageDecoderProcessId();

#endif
