// RegisterAllocation.h: Direct3D 9 registers for a compiled shader's
// constants and samplers.
//
// glslang lays "$Globals" out the Direct3D 11 way; Direct3D 9 gives every
// constant registers of its own. The rules:
// - every constant starts a register; a scalar or vector takes one per
//   array element, a column-major R x C matrix C (one per column), a
//   row_major one R (one per row), a structure the sum of its members;
// - bool scalars and bool arrays live in the bool registers; every other
//   constant, int included, in the float4 registers, since Shader Models 2
//   and 3 compute integers in float registers;
// - register(cN) (and packoffset on a register boundary) and, for bool
//   constants, register(bN) keep register N;
//   the others take the lowest free run, in declaration order;
// - register counts are full, never trimmed to the columns the code reads;
// - only constants the shader uses get registers;
// - a texture used with a sampler state becomes one sampler register named
//   sampler + "+" + texture; the pairs take registers in the textures'
//   declaration order (the sampler's register(sN) is kept when free); a
//   legacy sampler2D keeps its own name and register(sN).
// Each register is mapped to the HLSL offset that the container's reflection
// gives the variable, never to the SPIR-V's offsets.
#ifndef GV_PLATFORM_SRC_D3DX9_REGISTERALLOCATION_H
#define GV_PLATFORM_SRC_D3DX9_REGISTERALLOCATION_H

#include "platform/src/d3dx9/ShaderBlob.h"
#include "platform/src/hlsl/ShaderBytecode.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace platform::d3dx9 {

// A sampler register the shader samples through.
struct SamplerUse {
  std::string texture; // the texture's resource (a legacy sampler's own)
  std::string sampler; // the sampler state's resource; empty: legacy sampler
  std::uint32_t order = 0; // of the texture's declaration
  std::uint32_t explicitRegister = kNoBindPoint;
};

// What the tree tells beyond the container's reflection.
struct Direct3D9Uses {
  // Uniform parameters of the entry function: "$" + name in the table.
  std::set<std::string> parameters;
  // Constants declared with register(cN): name to N.
  std::map<std::string, std::uint32_t> explicitRegisters;
  // Bool constants declared with register(bN): name to N.
  std::map<std::string, std::uint32_t> boolRegisters;
  std::vector<SamplerUse> samplers;
};

// The register files of a profile.
struct ProfileLimits {
  std::uint32_t float4 = 0;
  std::uint32_t bools = 0;
  std::uint32_t samplers = 0;
};

ProfileLimits LimitsOf(const hlsl::ShaderProfile &profile);

// Builds the register map of `code` ("$Globals" and the resources of its
// reflection). False, with the compile error's text in *error, when the
// profile's registers do not suffice.
bool AllocateRegisters(const hlsl::ShaderBytecode &code,
                       const Direct3D9Uses &uses,
                       std::vector<ShaderRegisters> *rows, std::string *error);

} // namespace platform::d3dx9

#endif
