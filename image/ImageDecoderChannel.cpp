// ImageDecoderChannel.cpp: reading and writing the image decoder's messages.
#include "image/ImageDecoderChannel.h"

#include <cstring>

// Packs words and length-prefixed strings into a byte buffer and carries a refusal's causes in
// that form. Values carry no type mark, so they must be taken in the order they were put. Words
// are copied in native byte order.
void CImageDecoderPayload::PutWord(std::uint32_t value) {
  const auto *bytes = reinterpret_cast<const std::uint8_t *>(&value);
  m_bytes.insert(m_bytes.end(), bytes, bytes + sizeof value);
}

void CImageDecoderPayload::PutString(const std::string &text) {
  PutWord(static_cast<std::uint32_t>(text.size()));
  m_bytes.insert(m_bytes.end(), text.begin(), text.end());
}

bool CImageDecoderPayload::TakeWord(std::uint32_t *value) {
  // m_read never passes the size, so subtracting cannot wrap as adding an untrusted length could.
  if (m_bytes.size() - m_read < sizeof *value)
    return false;
  std::memcpy(value, m_bytes.data() + m_read, sizeof *value);
  m_read += sizeof *value;
  return true;
}

bool CImageDecoderPayload::TakeString(std::string *text) {
  std::uint32_t size = 0;
  // When the text is cut short, its length word is already consumed; the position is not put back.
  if (!TakeWord(&size) || m_bytes.size() - m_read < size)
    return false;
  text->assign(reinterpret_cast<const char *>(m_bytes.data() + m_read), size);
  m_read += size;
  return true;
}

SCause SingleCauseOf(const CCausalException &exception) {
  SCause cause{exception.what(), ""};
  const std::string all = exception.FormatCauses();
  // With what() "Bad" and causes "Bad\nReason: Short\n", the prefix has 12 of 18 characters;
  // taking 18 - 12 - 1 = 5 leaves "Short" without the final character.
  const std::string prefix = cause.Text + "\nReason: ";
  if (all.size() > prefix.size() && all.compare(0, prefix.size(), prefix) == 0)
    cause.Reason = all.substr(prefix.size(), all.size() - prefix.size() - 1);
  return cause;
}

CImageDecoderPayload
EncodeImageDecoderRefusal(const std::vector<SCause> &causes) {
  CImageDecoderPayload payload;
  payload.PutWord(static_cast<std::uint32_t>(causes.size()));
  for (const SCause &cause : causes) {
    payload.PutString(cause.Text);
    payload.PutString(cause.Reason);
  }
  return payload;
}

bool DecodeImageDecoderRefusal(CImageDecoderPayload payload,
                               std::vector<SCause> *causes) {
  std::uint32_t count = 0;
  // Checked before the resize, so a damaged count cannot demand a huge allocation.
  if (!payload.TakeWord(&count) || count == 0 || count > 64)
    return false;
  // A false return further down leaves the list resized and perhaps partly filled.
  causes->resize(count);
  for (SCause &cause : *causes)
    if (!payload.TakeString(&cause.Text) || !payload.TakeString(&cause.Reason))
      return false;
  return true;
}
