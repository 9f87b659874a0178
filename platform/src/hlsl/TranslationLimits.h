// TranslationLimits.h: what a compiled shader may not hold, because the
// program that creates it could not take it.
//
// The arrays and group-shared memory of a parsed shader beyond what
// Direct3D 11's compiler takes. glslang accepts a static array
// of 2^28 floats or a local one of 2^24, which the program then allocates at
// the draw (gigabytes); Direct3D's compiler refuses an array of more than
// kTemporaryRegisterLimit temporary registers (an element takes at least
// one) and group-shared variables of more than 32 KB together (16 KB in
// Shader Model 4). Constant buffers are checked with the reflection.
#ifndef GV_PLATFORM_SRC_HLSL_TRANSLATIONLIMITS_H
#define GV_PLATFORM_SRC_HLSL_TRANSLATIONLIMITS_H

#include "platform/src/hlsl/GlobalDeclarations.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace glslang {
class TIntermediate;
}

namespace platform::hlsl {

constexpr std::uint64_t kTemporaryRegisterLimit = 4096;

// The refusals for the parsed shader `im`, whose group-shared memory holds
// `sharedBytes` at most.
std::vector<LocatedMessage> CheckStorageLimits(const glslang::TIntermediate &im,
                                               std::uint64_t sharedBytes);

// How deep the GL back end's translator (SPIRV-Cross) recurses into a
// function's blocks: it emits each block and then, recursively, the blocks
// its branches lead to, and after an `if`, a `switch` or a loop the block
// where they meet again. An `if` after another goes one level deeper, a
// block inside one returns before the next is emitted. A chain of about
// 1,700 levels (an unrolled loop of 900 samples, 2,000 `if`s in a row)
// overflows the stack of the program that creates the shader.
constexpr std::size_t kTranslationDepthLimit = 512;

// The first function of `spirv` whose blocks go deeper than
// kTranslationDepthLimit: its name (as the module names it) and its depth;
// none when all are within.
struct SDeepFunction {
  std::string name;
  std::size_t depth = 0;
};
std::optional<SDeepFunction>
FindDeepFunction(const std::vector<std::uint32_t> &spirv);

} // namespace platform::hlsl

#endif
