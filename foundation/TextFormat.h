// TextFormat.h: small text helpers for building names and messages and for
// reading numbers out of names.
#ifndef GV_FOUNDATION_TEXTFORMAT_H
#define GV_FOUNDATION_TEXTFORMAT_H

#include <cstddef>
#include <cstdint>
#include <string>

// The characters from min(begin, length) up to min(max(end, begin), length);
// an end that is negative as a signed 32-bit value stands for the length.
std::string SubstringBetween(const std::string &text, std::uint32_t begin,
                             std::uint32_t end);

// The printf-style result of the format and the arguments, or the format
// text itself when format is false. A format whose result is empty or
// fails gives the empty string.
std::string FormatString(bool format, const char *formatText, ...)
    __attribute__((format(printf, 2, 3)));

// Text read from a file, as a message may show it: every byte outside
// printable ASCII (below 32, 127 and above) and the backslash as \xNN, so
// that a garbled file leaves no control bytes in the log. At most `limit`
// bytes of the text are shown, "..." marks a cut.
std::string EscapeFileText(const std::string &text, std::size_t limit = 64);

// Appends the value formatted with "%d" (or "%f") through a buffer of
// length + 1 characters; callers measure the length with the same format.
void AppendFormattedInteger(std::string &text, int value, std::uint32_t length);
void AppendFormattedFloat(std::string &text, float value, std::uint32_t length);

// Reads the first number of the text, starting at the first character of
// "0123456789-", and removes everything up to the first character after it
// that is not of that set ("x12-3y" gives 12 and leaves "y"). Without a
// number, or with one that does not fit 32 bits, text and value are left
// unchanged. ExtractUnsigned takes a leading minus sign modulo 2^32
// ("-5" gives 4294967291). Both return the text.
std::string &ExtractInteger(std::string &text, std::int32_t &value);
std::string &ExtractUnsigned(std::string &text, std::uint32_t &value);

// Reads the first run of decimal digits of the text (a minus sign does not
// count) into value and returns true; false, value unchanged, when there is
// no digit or the number does not fit 32 bits.
bool ParseUnsigned(const std::string &text, std::uint32_t &value);

// Index of the first start, beginning at start and moving by step, at which
// pattern character i equals text character start + i * step for every i;
// -1 when none. A start outside the text begins at the last character; a
// step of 0 tests only the start.
int FindText(const std::string &text, const std::string &pattern, int start,
             int step);

#endif
