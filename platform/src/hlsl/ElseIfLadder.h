// ElseIfLadder.h: long `else if` ladders made flat before glslang parses
// them. glslang nests each rung inside the one before it, and the SPIR-V
// validator's checks of structured control flow take time that grows with
// the cube of the nesting: a dispatch of a few hundred rungs takes seconds,
// and more than 1,023 rungs pass the validator's nesting limit.
//
// A ladder of kFlatLadderRungs to kFlatLadderLimit rungs whose bodies are
// blocks or simple statements (no directive inside it)
//   if (a) A else if (b) B ... else Z
// becomes, on the same lines, groups of about the square root of the
// number of rungs
//   {bool gv_ladderN=true; {bool gv_ladderN_0=true;
//    if (a) {gv_ladderN_0=false; A} if (gv_ladderN_0) if (b) {...} ...
//    gv_ladderN=gv_ladderN_0;}
//    if (gv_ladderN) {bool gv_ladderN_1=true; ...} ... if (gv_ladderN) Z}
// which evaluates the same conditions in the same order and runs the same
// body, with every rung at most two deep. The legalization passes still
// take time that grows faster than the rungs (with bodies that assign a
// component of one vector: 1,000 take 0.8 s, 2,000 take 1.8 s, 4,000 take
// 5 to 7 s in the release build; bodies that all add to one vector take
// several times as long, 2,000 of them 5 s, the dead-insert pass following
// the chain of values back through every rung): longer ladders stay as they
// are, for the check of nested statements to refuse (GlobalDeclarations.h).
#ifndef GV_PLATFORM_SRC_HLSL_ELSEIFLADDER_H
#define GV_PLATFORM_SRC_HLSL_ELSEIFLADDER_H

#include <cstddef>
#include <string>

namespace platform::hlsl {

constexpr std::size_t kFlatLadderRungs = 32;
constexpr std::size_t kFlatLadderLimit = 4096;

// `text` with its long ladders made flat; line breaks are kept.
std::string FlattenElseIfLadders(const std::string &text);

} // namespace platform::hlsl

#endif
