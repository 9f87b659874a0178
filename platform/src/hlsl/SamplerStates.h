// SamplerStates.h: the state blocks of sampler declarations and the legacy
// texture objects they name, which Direct3D's compiler ignores outside
// effects, taken out of a text before glslang sees it.
//
//   texture T;
//   sampler2D S = sampler_state { Texture = <T>; MinFilter = Linear; };
//   SamplerComparisonState C { ComparisonFunc = LESS_EQUAL; };
// become, on the same lines,
//   sampler2D S;
//   SamplerComparisonState C;
// Only declarations at the global scope are looked at.
#ifndef GV_PLATFORM_SRC_HLSL_SAMPLERSTATES_H
#define GV_PLATFORM_SRC_HLSL_SAMPLERSTATES_H

#include <string>

namespace platform::hlsl {

// `text` without sampler state blocks and legacy texture objects; line
// breaks are kept.
std::string DropSamplerStates(const std::string &text);

} // namespace platform::hlsl

#endif
