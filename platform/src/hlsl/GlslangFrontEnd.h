// GlslangFrontEnd.h: one HLSL compilation with glslang, and its reflection.
//
// Runs inside the compile worker (HlslCompiler.cpp). Rewrites the texts
// (ThinMatrixRewriter.h, then SourceRewriter.h), bounds their macros
// (MacroBudget.h), preprocesses them with glslang and checks the
// preprocessed text for what glslang would crash on (GlobalDeclarations.h),
// parses and links them with glslang's HLSL front end, generates legalized
// SPIR-V (unrolling [unroll] loops when the validator refuses it as it
// comes, so that their sample offsets become constant), and builds the
// container's reflection: types, names, declared inputs and outputs from
// glslang's tree; which resources and buffers are used from the legalized
// SPIR-V (through SPIRV-Cross); constant-buffer offsets by HLSL's packing rules
// (ConstantLayout.h).
#ifndef GV_PLATFORM_SRC_HLSL_GLSLANGFRONTEND_H
#define GV_PLATFORM_SRC_HLSL_GLSLANGFRONTEND_H

#include "platform/src/d3dx9/ShaderBlob.h"
#include "platform/src/hlsl/HlslCompiler.h"
#include "platform/src/hlsl/ShaderBytecode.h"

#include <cstdint>
#include <string>
#include <vector>

namespace platform::hlsl {

// The include requests of the front end. Texts are named by ids: 0 is the
// main text, every successful Open gives a new one.
class FrontEndIncludes {
public:
  virtual ~FrontEndIncludes() = default;
  virtual bool Open(bool system, const std::string &name, std::uint32_t parent,
                    std::uint32_t *id, std::string *text) = 0;
  virtual void Close(std::uint32_t id) = 0;
};

struct FrontEndResult {
  bool succeeded = false;
  std::string messages;
  ShaderBytecode code;
  // For a Direct3D 9 profile: the register map of the shader blob.
  std::vector<d3dx9::ShaderRegisters> direct3D9Registers;
};

// Builds glslang's tables of built-in functions for `stage` in this process,
// once per stage, so that processes forked afterwards start with them. Parses
// an empty text only.
void PrepareGlslang(ShaderStage stage);

// Compiles `request` (its include handler is not used; `includes` answers).
FrontEndResult RunGlslangFrontEnd(const CompileRequest &request,
                                  FrontEndIncludes &includes);

} // namespace platform::hlsl

#endif
