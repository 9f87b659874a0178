// ShaderReflection.h: ID3D11ShaderReflection over the bytecode container.
#ifndef GV_PLATFORM_SRC_HLSL_SHADERREFLECTION_H
#define GV_PLATFORM_SRC_HLSL_SHADERREFLECTION_H

#include "platform/src/hlsl/ShaderBytecode.h"

#include <d3d11shader.h>

namespace platform::hlsl {

// A new reflection object (count 1) answering from `code`, or null when
// memory runs out.
ID3D11ShaderReflection *CreateShaderReflection(ShaderBytecode code);

} // namespace platform::hlsl

#endif
