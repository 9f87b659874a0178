// ConstantLayout.h: HLSL packing of constant-buffer variables.
//
// The rules, as the Direct3D compiler packs constant buffers:
// - registers are 16 bytes; scalars and vectors take 4 bytes per component
//   (8 for double) and move to the next register when they would cross one;
// - arrays, matrices and structures start a register;
// - array elements are 16 bytes apart (each element's size rounded up to a
//   register), the last one not padded;
// - a column-major R x C matrix is C registers of R components, a row-major
//   one R registers of C components, the last register not padded;
// - a structure lays out its members by these rules from its own start and
//   ends where its last member ends;
// - the next variable may use the free part of the last register of an
//   array, a matrix or a structure;
// - the buffer's size is the end of its last variable rounded up to 16.
// A variable placed by packoffset(cN.c) (or, in "$Globals", register(cN))
// starts at byte 16N + 4c; arrays, matrices and structures only at a
// register's start, the others within one register. Placed variables may
// not overlap; the others follow the end of the last placed one. A cbuffer
// places all of its variables or none.
#ifndef GV_PLATFORM_SRC_HLSL_CONSTANTLAYOUT_H
#define GV_PLATFORM_SRC_HLSL_CONSTANTLAYOUT_H

#include "platform/src/hlsl/ShaderBytecode.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform::hlsl {

// Sizes are computed in 64 bits and saturate at 2^48 bytes, so that an
// array of any declared length gives a size the caller can refuse (a
// constant buffer holds at most kConstantBufferRegisters registers); the
// 32-bit offset and size fields of a buffer that large hold clamped values.

// Bytes that a value of `type` covers, all array elements included. Sets
// the offsets of structure members on the way.
std::uint64_t PackedSize(ShaderType &type);

// Lays the variables out in order: sets each one's offset and size and the
// offsets of structure members. Returns the size of the buffer.
std::uint64_t LayOutConstantBuffer(std::vector<ShaderVariable> &variables);

// A variable without an explicit place.
inline constexpr std::uint64_t kNotPlaced = UINT64_MAX;

// Why a layout is refused, and the variable it is refused at.
struct ConstantLayoutFault {
  std::size_t variable = 0;
  std::string message;
};

// Lays the variables out with the explicit places `placed` gives (bytes,
// one per variable, kNotPlaced for none); `mayMix` allows placed and other
// variables in one buffer ("$Globals"). Returns the size of the buffer, or
// the fault where Direct3D refuses the places.
std::uint64_t LayOutConstantBuffer(std::vector<ShaderVariable> &variables,
                                   const std::vector<std::uint64_t> &placed,
                                   bool mayMix,
                                   std::optional<ConstantLayoutFault> *fault);

} // namespace platform::hlsl

#endif
