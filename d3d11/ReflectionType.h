// ReflectionType.h: the engine's shader type of a type that the shader
// compiler reflects for a constant-buffer variable.
#ifndef GV_D3D11_REFLECTIONTYPE_H
#define GV_D3D11_REFLECTIONTYPE_H

#include <d3d11shader.h>

#include <memory>

class CType;

// A new type owned by the caller: scalars, vectors, matrices of either
// packing class, and structures (and objects) with their members converted
// in order; a type with elements becomes an array of them. Throws
// CCausalException when the description cannot be read (a null type
// counts as such), when the variable type is not void, bool, int, uint,
// float or double, when the class lies above structures, and for a
// structure or object without a name. The reflected types belong to their
// reflection object; nothing is released here.
std::unique_ptr<CType>
ConvertReflectionTypeD3D11(ID3D11ShaderReflectionType *type);

#endif
