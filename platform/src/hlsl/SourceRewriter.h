// SourceRewriter.h: token-level rewriting of HLSL text before glslang sees
// it, for constructs its HLSL front end rejects, mistranslates or crashes on.
//
// Applied to the main text and to every include text. Line breaks are kept,
// so messages keep their line numbers. The rewrites:
// - one-component vector types (float1, int1, ...) become their scalar type
//   outside cbuffer and tbuffer bodies, since glslang refuses `.x` writes to
//   them but accepts them on scalars;
// - matrix swizzles with more than one component (M._m01_m11_m21,
//   M._12_22_32), which glslang crashes on or mistranslates, become row
//   accesses (M[1].yzw), column reads through transpose (transpose(M)[1].xyz)
//   or, for other reads, a float vector of single elements, which repeats
//   the matrix expression on one line (and so is not made for an expression
//   with ++, -- or an assignment, each expression being evaluated once, nor
//   for one holding a string, a token that belongs to no expression or
//   another such read, whose copies would multiply); a
//   vector swizzle that follows one (M._m00_m10_m20.y) is folded into it;
//   multi-component writes along a column stay as they are, which glslang
//   handles;
// - indexed system-value semantics (SV_POSITION0) lose the index 0 that
//   keeps glslang from recognising them, except the indexed ones (SV_Target,
//   SV_ClipDistance, SV_CullDistance);
// - `inout` on read-write resource parameters (inout RWTexture2D<float4> T)
//   goes: the resource is a handle either way, and glslang's copy back into
//   the global resource fails SPIR-V validation;
// - empty sampler-state blocks (SamplerState S{};) lose the braces, on which
//   glslang warns "unimplemented" where Direct3D is silent;
// - the state blocks of sampler declarations and legacy texture objects,
//   which Direct3D's compiler ignores outside effects, go
//   (SamplerStates.h);
// - static constants of structures become constants of a namespace of the
//   structure's name (StructConstants.h);
// - names in and into namespaces are written the way glslang finds them
//   (NamespaceNames.h);
// - long `else if` ladders become flat (ElseIfLadder.h).
#ifndef GV_PLATFORM_SRC_HLSL_SOURCEREWRITER_H
#define GV_PLATFORM_SRC_HLSL_SOURCEREWRITER_H

#include "platform/src/hlsl/ShaderBytecode.h"

#include <map>
#include <string>

namespace platform::hlsl {

// Returns the rewritten text. When `bufferKinds` is not null, adds the
// global structured, byte-address and texture buffers the text declares
// (name to kind), which glslang's tree does not tell apart.
std::string RewriteHlslSource(const std::string &text,
                              std::map<std::string, ResourceKind> *bufferKinds);

} // namespace platform::hlsl

#endif
