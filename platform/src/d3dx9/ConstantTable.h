// ConstantTable.h: the D3DX constant table of a Direct3D 9 shader blob.
//
// The table is the published D3DXSHADER_CONSTANTTABLE form: the 28-byte
// header (Size 28, Creator and Target offsets to NUL-terminated texts,
// Version the shader's version token, Constants and ConstantInfo), then
// one 20-byte constant info per entry of the blob's register map, in its
// order, then their names, 16-byte type infos, 8-byte structure member
// infos and member names. Offsets count bytes from the header; every
// record starts on a 4-byte boundary. Types come from the container's
// reflection of the constant's variable: class, Bool, Int or Float, rows
// and columns as HLSL has them, Elements 1 for a single value, structure
// members in order. Samplers are objects of type SAMPLER1D, SAMPLER2D,
// SAMPLER3D or SAMPLERCUBE after the texture's dimension.
#ifndef GV_PLATFORM_SRC_D3DX9_CONSTANTTABLE_H
#define GV_PLATFORM_SRC_D3DX9_CONSTANTTABLE_H

#include "platform/src/d3dx9/ShaderBlob.h"

#include <cstdint>
#include <vector>

namespace platform::d3dx9 {

std::vector<std::uint8_t> WriteConstantTable(const ShaderBlob &blob);

} // namespace platform::d3dx9

#endif
