// SpirvRepairs.h: mends of modules that glslang writes invalid for valid
// HLSL, applied to the legalized SPIR-V before it is refused.
//
// - A method called on a structure that is not a local variable (a
//   constant-buffer member, a structured-buffer element, a static global)
//   reaches the members of `this` through access chains whose result
//   pointers claim the Function storage class of a local: each chain gets
//   the storage class of its base, and the type its indices reach there (a
//   block's own declaration of a member structure, which a load then
//   copies member by member into the function's declaration).
// - A gather without an offset carries a Bias operand, which no gather
//   takes: it is dropped.
// - A sample whose offset is made of loop counters has no constant offset
//   until its loops are unrolled; the loops around it are marked for
//   unrolling, as Direct3D's compiler unrolls them, and what the unrolled
//   loops leave of it is folded to a constant.
#ifndef GV_PLATFORM_SRC_HLSL_SPIRVREPAIRS_H
#define GV_PLATFORM_SRC_HLSL_SPIRVREPAIRS_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform::hlsl {

// Access chains take the storage class of their bases; true when the module
// was mended, false (and `spirv` unchanged) when nothing needed it or a
// load could not be copied between two declarations.
bool MatchAccessChainStorage(std::vector<std::uint32_t> &spirv);

// Gathers lose the Bias operand; true when one had it.
bool DropGatherBias(std::vector<std::uint32_t> &spirv);

// Loops around a sample or fetch with a non-constant offset get the Unroll
// loop control (unless they ask not to be unrolled); true when one did.
bool MarkLoopsAroundOffsets(std::vector<std::uint32_t> &spirv);

// Offsets of samples and fetches that unrolled loops leave as integer
// arithmetic on constants (vector arithmetic, divisions, an element of a
// constant table a local holds) become constants of their value; true when
// one did.
bool FoldConstantOffsets(std::vector<std::uint32_t> &spirv);

// Where the image operands of a sample or fetch instruction start: the word
// of their mask, counted from the instruction's first word; 0 for other
// instructions.
std::size_t ImageOperandsWord(std::uint32_t op);

// The word of the Offset operand that follows an image operands mask at
// word `mask` holding `bits`.
std::size_t OffsetOperandWord(std::size_t mask, std::uint32_t bits);

} // namespace platform::hlsl

#endif
