// Direct3D9Analysis.h: what a compilation for a Direct3D 9 profile needs
// beyond the container's reflection, taken from glslang's tree and the
// legalised SPIR-V in the compile server.
//
// - The uniform parameters of the entry function: glslang moves them into
//   "$Global", where they look like globals; the entry's definition
//   ("@Main") still tells them.
// - register(cN) of constants, register(sN) of samplers and the textures'
//   declaration order.
// - The (texture, sampler state) pairs the code samples through, found with
//   SPIRV-Cross's combined image samplers, and the legacy sampler2D
//   uniforms.
// - What Shader Models 2 and 3 lack, found by its SPIR-V opcodes and types:
//   read-write textures, buffers, groupshared memory, Texture2DMS,
//   SampleCmp, Load, GetDimensions, and integer bitwise and shift operators.
#ifndef GV_PLATFORM_SRC_D3DX9_DIRECT3D9ANALYSIS_H
#define GV_PLATFORM_SRC_D3DX9_DIRECT3D9ANALYSIS_H

#include "platform/src/d3dx9/RegisterAllocation.h"

#include <cstdint>
#include <string>
#include <vector>

namespace glslang {
class TIntermediate;
}

namespace platform::d3dx9 {

// Fills *uses. Returns the constructs the profile lacks, one compile error
// text each (empty when there are none).
std::vector<std::string>
AnalyseForDirect3D9(const glslang::TIntermediate &im,
                    const std::vector<std::uint32_t> &spirv,
                    const std::string &entryPoint, const std::string &profile,
                    Direct3D9Uses *uses);

} // namespace platform::d3dx9

#endif
