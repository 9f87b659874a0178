// Utf8.h: the strict UTF-8 decoder and encoder of the text components, which
// hold their texts as UTF-8 and lay them out as 32-bit code points.
#ifndef GV_TEXT_UTF8_H
#define GV_TEXT_UTF8_H

#include <string>
#include <string_view>

// The text of every failed conversion, as the standard library's UTF-8
// converter words it.
inline constexpr char kBadUtf8Conversion[] = "bad conversion";

// Replaces codePoints with the code points of the text and returns true.
// Refuses (false, codePoints then unspecified) a sequence that is truncated,
// overlong, a surrogate (U+D800 to U+DFFF) or above U+10FFFF, and a stray
// continuation byte or a byte C0, C1 or F5 to FF.
bool TryDecodeUtf8(std::string_view text, std::u32string &codePoints);
// Appends the one to four bytes of the code point and returns true; a
// surrogate or a value above U+10FFFF appends nothing and gives false.
bool TryAppendUtf8(char32_t codePoint, std::string &text);

// As the Try forms; a refused text or code point throws std::range_error
// with kBadUtf8Conversion.
std::u32string DecodeUtf8(std::string_view text);
std::string EncodeUtf8(std::u32string_view codePoints);

// The failure of a context compile whose text did not convert: throws
// CCausalException with the text and the reason "The following exception
// occurred:\n" followed by kBadUtf8Conversion.
[[noreturn]] void ThrowBadUtf8Conversion(const std::string &failureText);

#endif
