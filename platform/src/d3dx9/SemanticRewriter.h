// SemanticRewriter.h: Direct3D 9 semantics of the entry function, in the
// names glslang's HLSL front end understands.
//
// glslang takes a vertex output POSITION0 for a plain varying, and knows
// none of the pixel shader's VPOS, VFACE and DEPTH. Before parsing, the
// entry function's semantics are rewritten, in its parameters, its return
// value and the structures those are declared with:
// - vertex outputs POSITIONn become SV_Position (inputs named POSITION stay
//   varyings);
// - pixel inputs VPOS become SV_Position and VFACE SV_IsFrontFace; as
//   parameters they keep their Direct3D 9 types (VPOS float2, VFACE a float
//   that is negative on back faces) through a local of the declared type
//   and name that the body starts with, on its line;
// - pixel outputs DEPTHn become SV_Depth and COLORn SV_Targetn, so that
//   colour n is written to render target n whatever else is declared.
// A structure used both as input and output of the entry is left alone.
// Line breaks are kept, so messages keep their line numbers.
#ifndef GV_PLATFORM_SRC_D3DX9_SEMANTICREWRITER_H
#define GV_PLATFORM_SRC_D3DX9_SEMANTICREWRITER_H

#include "platform/src/hlsl/ShaderBytecode.h"

#include <cstdint>
#include <map>
#include <string>

namespace platform::d3dx9 {

std::string RewriteDirect3D9Semantics(const std::string &text,
                                      const std::string &entryPoint,
                                      hlsl::ShaderStage stage);

// The globals of `text` declared with register(bN), name to N. glslang
// keeps no trace of a b register on anything but a constant buffer, where
// Direct3D 9 puts bool constants in it.
std::map<std::string, std::uint32_t> FindBoolRegisters(const std::string &text);

} // namespace platform::d3dx9

#endif
