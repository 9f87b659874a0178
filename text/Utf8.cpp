// Utf8.cpp: strict UTF-8 decoding and encoding after the well-formed byte
// sequences of the Unicode standard.
#include "text/Utf8.h"

#include "foundation/CausalException.h"

#include <cstdint>
#include <stdexcept>

namespace {

// Converts between UTF-8 bytes and 32-bit code points, refusing whatever is not well formed. The
// Try functions do the work and report failure by their result; DecodeUtf8 and EncodeUtf8 wrap
// them and throw, discarding partial output. ThrowBadUtf8Conversion words the same failure for
// context compiles.
bool IsContinuation(std::uint8_t byte) { return (byte & 0xC0u) == 0x80u; }

} // namespace

bool TryDecodeUtf8(std::string_view text, std::u32string &codePoints) {
  codePoints.clear();
  // Each code point takes at least one byte, so the byte count is enough room.
  codePoints.reserve(text.size());
  const std::size_t size = text.size();
  std::size_t i = 0;
  while (i < size) {
    const auto lead = static_cast<std::uint8_t>(text[i]);
    if (lead < 0x80u) {
      codePoints.push_back(lead);
      ++i;
      continue;
    }
    // The length of the sequence and the range of its second byte, which
    // shuts out overlong forms, surrogates and values above U+10FFFF.
    std::size_t length = 0;
    // The default is the whole continuation range, so the range test on the second byte also
    // replaces IsContinuation for it.
    std::uint8_t low = 0x80u, high = 0xBFu;
    char32_t value = 0;
    if (lead >= 0xC2u && lead <= 0xDFu) {
      length = 2;
      value = lead & 0x1Fu;
    } else if (lead >= 0xE0u && lead <= 0xEFu) {
      length = 3;
      value = lead & 0x0Fu;
      if (lead == 0xE0u)
        low = 0xA0u;
      else if (lead == 0xEDu)
        high = 0x9Fu;
    } else if (lead >= 0xF0u && lead <= 0xF4u) {
      length = 4;
      value = lead & 0x07u;
      if (lead == 0xF0u)
        low = 0x90u;
      else if (lead == 0xF4u)
        high = 0x8Fu;
    } else {
      // Reached by leads 80 to C1 and F5 to FF.
      return false;
    }
    // Must precede the reads at i + 1 and beyond; subtracting cannot wrap because i < size.
    if (size - i < length)
      return false;
    const auto second = static_cast<std::uint8_t>(text[i + 1]);
    if (second < low || second > high)
      return false;
    // Each continuation byte adds six bits: E2 82 AC goes from 2 to 82 to 20AC (hexadecimal), the
    // euro sign.
    value = value << 6 | (second & 0x3Fu);
    for (std::size_t k = 2; k < length; ++k) {
      const auto next = static_cast<std::uint8_t>(text[i + k]);
      if (!IsContinuation(next))
        return false;
      value = value << 6 | (next & 0x3Fu);
    }
    codePoints.push_back(value);
    i += length;
  }
  return true;
}

bool TryAppendUtf8(char32_t codePoint, std::string &text) {
  const auto byte = [&text](std::uint32_t value) {
    text.push_back(static_cast<char>(value));
  };
  const std::uint32_t c = codePoint;
  if (c < 0x80u) {
    byte(c);
  } else if (c < 0x800u) {
    // U+00E9 becomes C3 A9: the top bits 3 go into the lead, the low six bits 29 into the
    // continuation byte.
    byte(0xC0u | c >> 6);
    byte(0x80u | (c & 0x3Fu));
  } else if (c < 0x10000u) {
    // Tested before the first byte is appended, so a refusal leaves the text unchanged.
    if (c >= 0xD800u && c <= 0xDFFFu)
      return false;
    byte(0xE0u | c >> 12);
    byte(0x80u | (c >> 6 & 0x3Fu));
    byte(0x80u | (c & 0x3Fu));
  } else if (c <= 0x10FFFFu) {
    byte(0xF0u | c >> 18);
    byte(0x80u | (c >> 12 & 0x3Fu));
    byte(0x80u | (c >> 6 & 0x3Fu));
    byte(0x80u | (c & 0x3Fu));
  } else {
    return false;
  }
  return true;
}

std::u32string DecodeUtf8(std::string_view text) {
  std::u32string codePoints;
  if (!TryDecodeUtf8(text, codePoints))
    throw std::range_error(kBadUtf8Conversion);
  return codePoints;
}

std::string EncodeUtf8(std::u32string_view codePoints) {
  std::string text;
  // A lower bound, exact for ASCII; longer sequences make the string grow.
  text.reserve(codePoints.size());
  for (const char32_t codePoint : codePoints)
    if (!TryAppendUtf8(codePoint, text))
      throw std::range_error(kBadUtf8Conversion);
  return text;
}

void ThrowBadUtf8Conversion(const std::string &failureText) {
  throw CCausalException(failureText,
                         std::string("The following exception occurred:\n") +
                             kBadUtf8Conversion);
}
