// HlslTokens.h: the tokens of an HLSL text as the layer's rewriters see
// them: identifiers, numbers, punctuation and strings with their byte
// ranges. Comments, white space and the file names of include directives
// are not tokens; other preprocessor lines are tokenized like code.
#ifndef GV_PLATFORM_SRC_HLSL_HLSLTOKENS_H
#define GV_PLATFORM_SRC_HLSL_HLSLTOKENS_H

#include <cstddef>
#include <string>
#include <vector>

namespace platform::hlsl {

enum class TokenKind { Identifier, Number, Punct, String };

struct Token {
  TokenKind kind;
  std::size_t begin;
  std::size_t end;
};

// The tokens of `text` in order. Any text gives tokens; nothing is checked.
std::vector<Token> Tokenize(const std::string &text);

// Whether the word may stand before the type of a declaration ("static",
// "row_major", "inout", ...).
bool IsDeclarationModifier(const std::string &word);

} // namespace platform::hlsl

#endif
