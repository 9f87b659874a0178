// ImageDecoderChannel.h: the messages between the image loader and the
// image decoder process, gv_image_decoder (image/decoder), over a contained
// worker's channel (platform/childprocess.h).
//
// The loader sends one request per decoder: a number of its own, the
// stream's path, the text of the failure to throw, the file's name (empty
// when the stream is no file), the most the file may cost (megabytes and
// milliseconds of processor time: what the scene has left) and the file's
// bytes. Every message of the decoder starts with the request's number: it
// tells the budget it set once the file's header stated its image, any
// number of times, then answers with one response: the decoded image, no
// image (an image type the readers do not cover), the causes of a refusal,
// or that decoding needs more than the budget. Integers are
// little-endian as the machine's.
#ifndef GV_IMAGE_IMAGEDECODERCHANNEL_H
#define GV_IMAGE_IMAGEDECODERCHANNEL_H

#include "image/ImageDecodingBudget.h"
#include "image/ImageFileCheck.h"

#include "foundation/CausalException.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The descriptor of the decoder's end of its channel.
inline constexpr int kImageDecoderFd = 3;
// The argument that starts gv_image_decoder as the fork server
// (platform/childprocess.h) that makes a decoder for each file.
inline constexpr const char kImageDecoderForkServerArgument[] = "--fork-server";

// The exit status of a decoder that ran out of its budget.
inline constexpr int kImageDecoderOverBudgetExit = 86;

enum EImageDecoderMessage : std::uint32_t {
  ORVIDM_REQUEST = 1,     // text length, number, path, failure, name, cap,
                          // file bytes
  ORVIDM_IMAGE = 2,       // number, width, height, format word, pixels
  ORVIDM_NO_IMAGE = 3,    // number
  ORVIDM_REFUSED = 4,     // number, the causes of the exception
  ORVIDM_OVER_BUDGET = 5, // number
  ORVIDM_BUDGET = 6, // number, megabytes, milliseconds of processor time
};

// The longest refusal the loader takes.
inline constexpr std::uint64_t kMaxImageDecoderRefusalBytes = 1u << 20;

// A payload under construction and its reader.
class CImageDecoderPayload {
public:
  void PutWord(std::uint32_t value);
  void PutString(const std::string &text);
  const std::vector<std::uint8_t> &Bytes() const { return m_bytes; }

  // Reading from a received payload; false past its end.
  explicit CImageDecoderPayload(std::vector<std::uint8_t> bytes = {})
      : m_bytes(std::move(bytes)) {}
  bool TakeWord(std::uint32_t *value);
  bool TakeString(std::string *text);

private:
  std::vector<std::uint8_t> m_bytes;
  std::size_t m_read = 0;
};

// The cause of an exception that holds one (its text and reason).
SCause SingleCauseOf(const CCausalException &exception);

// A refusal's causes, first cause first, and back.
CImageDecoderPayload
EncodeImageDecoderRefusal(const std::vector<SCause> &causes);
bool DecodeImageDecoderRefusal(CImageDecoderPayload payload,
                               std::vector<SCause> *causes);

#endif
