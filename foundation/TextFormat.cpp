// TextFormat.cpp: substring, printf-style formatting, number extraction and
// strided text search.
#include "foundation/TextFormat.h"

#include <algorithm>
#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <vector>

namespace {

// Cuts, formats, parses, searches and escapes strings. The two Extract functions look for the
// first character of this set, parse from there, and change value and text only after every check
// has passed, so a failed call leaves both as they were. ParseUnsigned searches for digits alone
// and never changes its text.
const char *const kNumberCharacters = "0123456789-";

// Reads a decimal number at text[pos] that may start with a minus sign.
// Returns false when there is no digit or the digits do not fit 32 bits.
bool ReadSignedMagnitude(const std::string &text, std::size_t pos,
                         bool &negative, std::uint32_t &magnitude) {
  const char *first = text.data() + pos;
  const char *last = text.data() + text.size();
  negative = first != last && *first == '-';
  if (negative)
    ++first;
  if (first == last || *first < '0' || *first > '9')
    return false;
  // from_chars takes no minus sign for an unsigned target, which is why the sign is consumed
  // above. It stops at the first non-digit and reports an error when the digits exceed 32 bits.
  return std::from_chars(first, last, magnitude).ec == std::errc();
}

// Removes the text up to the first character at or after pos that is not a
// digit or minus sign.
void RemoveThroughNumber(std::string &text, std::size_t pos) {
  std::size_t end = text.find_first_not_of(kNumberCharacters, pos);
  text.erase(0, end == std::string::npos ? text.size() : end);
}

} // namespace

std::string SubstringBetween(const std::string &text, std::uint32_t begin,
                             std::uint32_t end) {
  const std::size_t length = text.size();
  std::size_t from = std::min<std::size_t>(begin, length);
  // Taking the larger of begin and end keeps to from falling below from, so the subtraction cannot
  // wrap: begin 5 and end 2 in ten characters give 5 to 5, an empty string.
  std::size_t to = static_cast<std::int32_t>(end) < 0
                       ? length
                       : std::min<std::size_t>(std::max(end, begin), length);
  return text.substr(from, to - from);
}

std::string FormatString(bool format, const char *formatText, ...) {
  if (!formatText)
    return std::string();
  // Returned as it stands, so percent signs in it are not interpreted.
  if (!format)
    return formatText;
  va_list args;
  va_start(args, formatText);
  va_list measure;
  // vsnprintf uses up the argument list it is given. Measuring on a copy leaves args intact for
  // the second pass, which writes the text.
  va_copy(measure, args);
  int length = std::vsnprintf(nullptr, 0, formatText, measure);
  va_end(measure);
  if (length <= 0) {
    va_end(args);
    return std::string();
  }
  std::vector<char> buffer(static_cast<std::size_t>(length) + 1);
  std::vsnprintf(buffer.data(), buffer.size(), formatText, args);
  va_end(args);
  return std::string(buffer.data());
}

void AppendFormattedInteger(std::string &text, int value,
                            std::uint32_t length) {
  // The extra character holds the terminating null. snprintf cuts what does not fit: 1234 with
  // length 2 appends "12".
  std::vector<char> buffer(static_cast<std::size_t>(length) + 1);
  std::snprintf(buffer.data(), buffer.size(), "%d", value);
  text += buffer.data();
}

void AppendFormattedFloat(std::string &text, float value,
                          std::uint32_t length) {
  std::vector<char> buffer(static_cast<std::size_t>(length) + 1);
  std::snprintf(buffer.data(), buffer.size(), "%f", static_cast<double>(value));
  text += buffer.data();
}

std::string &ExtractInteger(std::string &text, std::int32_t &value) {
  std::size_t pos = text.find_first_of(kNumberCharacters);
  if (pos == std::string::npos)
    return text;
  bool negative = false;
  std::uint32_t magnitude = 0;
  // A minus sign with no digit after it ends the attempt, so "a-b5" stays whole.
  if (!ReadSignedMagnitude(text, pos, negative, magnitude))
    return text;
  // -2147483648 is the one magnitude beyond INT32_MAX that fits.
  const std::uint32_t limit = negative ? 2147483648u : 2147483647u;
  if (magnitude > limit)
    return text;
  // The negation is done unsigned because 2147483648 has no positive int32_t: 0u - 2147483648u is
  // 2147483648u again, which converts to -2147483648.
  value = negative ? static_cast<std::int32_t>(0u - magnitude)
                   : static_cast<std::int32_t>(magnitude);
  RemoveThroughNumber(text, pos);
  return text;
}

std::string &ExtractUnsigned(std::string &text, std::uint32_t &value) {
  std::size_t pos = text.find_first_of(kNumberCharacters);
  if (pos == std::string::npos)
    return text;
  bool negative = false;
  std::uint32_t magnitude = 0;
  if (!ReadSignedMagnitude(text, pos, negative, magnitude))
    return text;
  value = negative ? 0u - magnitude : magnitude;
  RemoveThroughNumber(text, pos);
  return text;
}

bool ParseUnsigned(const std::string &text, std::uint32_t &value) {
  std::size_t pos = text.find_first_of("0123456789");
  if (pos == std::string::npos)
    return false;
  std::uint32_t parsed = 0;
  if (std::from_chars(text.data() + pos, text.data() + text.size(), parsed)
          .ec != std::errc())
    return false;
  value = parsed;
  return true;
}

int FindText(const std::string &text, const std::string &pattern, int start,
             int step) {
  const std::int64_t length = static_cast<std::int64_t>(text.size());
  const std::int64_t patternLength = static_cast<std::int64_t>(pattern.size());
  std::int64_t at = start;
  if (at < 0 || at >= length)
    at = length - 1;
  // Reached only for an empty text, which gives -1 even for an empty pattern.
  if (at < 0)
    return -1;
  while (at + patternLength <= length) {
    bool match = true;
    for (std::int64_t i = 0; i < patternLength && match; ++i) {
      // A stride that leaves the text is no match.
      std::int64_t index = at + i * step;
      match = index >= 0 && index < length &&
              text[static_cast<std::size_t>(index)] ==
                  pattern[static_cast<std::size_t>(i)];
    }
    if (match)
      return static_cast<int>(at);
    // Without this return, a step of 0 would test the same start forever.
    if (step == 0)
      return -1;
    at += step;
    // A negative step walks towards the front and ends here; a positive one ends at the loop
    // condition.
    if (at < 0)
      return -1;
  }
  return -1;
}

std::string EscapeFileText(const std::string &text, std::size_t limit) {
  static const char kDigits[] = "0123456789ABCDEF";
  const std::size_t length = std::min(text.size(), limit);
  std::string shown;
  shown.reserve(length + 8);
  for (std::size_t i = 0; i < length; ++i) {
    // Where char is signed, bytes from 128 up would be negative and the shift below would index
    // outside kDigits.
    const auto byte = static_cast<unsigned char>(text[i]);
    // Escaping the backslash too keeps a literal "\x0A" in the text distinct from an escaped
    // newline, whose byte 10 splits into the digits 0 and A.
    if (byte < 32 || byte >= 127 || byte == '\\') {
      shown += "\\x";
      shown += kDigits[byte >> 4];
      shown += kDigits[byte & 15];
    } else {
      shown += static_cast<char>(byte);
    }
  }
  // The limit counts source bytes, so the result can reach four times the limit plus the three
  // dots.
  return text.size() > length ? shown + "..." : shown;
}
