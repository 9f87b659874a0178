// LoopExits.h: the early exits of loops that sample with offsets made into
// flags, so that the loops can be unrolled and their offsets become
// constants, as Direct3D's compiler unrolls them.
//
//   [unroll] for (int i = 0; i < 8; i++) {
//     if (d > Limit) break;
//     s += T.Sample(S, uv, int2(i - 4, 0));
//   }
// becomes, on the same lines,
//   { bool gvLoopStop_1_7 = false; [unroll] for (int i = 0; i < 8; i++) {
//     if (!gvLoopStop_1_7) { bool gvLoopSkip_1_7 = false;
//     if (d > Limit) { gvLoopSkip_1_7 = true; gvLoopStop_1_7 = true; }
//     if (!gvLoopSkip_1_7) {
//     s += T.Sample(S, uv, int2(i - 4, 0));
//   }} } }
// which glslang's optimizer unrolls: it unrolls no loop that leaves early,
// nor one around a loop it keeps. `continue` sets the skip flag alone;
// `return` and `discard` set flags of their own too and are done after
// the loop. Only `for` loops with a condition and a braced body are
// rewritten, not [loop] ones; a loop whose exits cannot be told apart (a
// `continue` or `return` inside a `switch` or another loop, a loop or
// switch without braces in its body) is left as it is. Loops inside
// rewritten ones are rewritten first.
#ifndef GV_PLATFORM_SRC_HLSL_LOOPEXITS_H
#define GV_PLATFORM_SRC_HLSL_LOOPEXITS_H

#include <string>

namespace platform::hlsl {

// `text` with the exits of its loops that sample with an offset, or that
// return or discard, made into flags; line breaks are kept.
std::string PredicateLoopExits(const std::string &text);

} // namespace platform::hlsl

#endif
