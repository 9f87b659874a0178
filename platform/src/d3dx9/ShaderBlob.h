// ShaderBlob.h: the layer's Direct3D 9 shader blob and its reader.
//
// D3DXCompileShader hands out this blob as the compiled shader, and the
// Direct3D 9 device reads it to create vertex and pixel shaders. Layout, in
// little-endian 32-bit words:
//
//   version token   0xFFFE0000 | major << 8 | minor for vertex shaders,
//                   0xFFFF0000 | ... for pixel shaders (0xFFFE0300 is vs_3_0)
//   length          bytes of the whole blob, these two words included, since
//                   the device's create calls get only the pointer
//   container       the layer's compiled-shader container (ShaderBytecode.h):
//                   SPIR-V, signatures with semantics (vertex outputs link to
//                   pixel inputs by semantic, never by SPIR-V location), and
//                   the HLSL-packed reflection of "$Globals"
//   register map    one row per constant-table entry (ShaderRegisters)
//
// The register map tells how the Direct3D 9 register files feed the
// shader: each constant row names the "$Globals" variable it fills, and
// lists for each of its registers the HLSL byte offset and component count
// it lands on, so that a draw assembles the constant buffer's bytes from the
// float4, bool and sampler registers. A sampler row names the bind points of
// the texture and the sampler state that its register feeds.
//
// ParseShaderBlob checks every length and count against the bytes it is
// given, so arbitrary input gives false and a reason, never a crash.
#ifndef GV_PLATFORM_SRC_D3DX9_SHADERBLOB_H
#define GV_PLATFORM_SRC_D3DX9_SHADERBLOB_H

#include "platform/src/hlsl/ShaderBytecode.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform::d3dx9 {

// The register files of Direct3D 9, numbered as D3DXREGISTER_SET.
enum class RegisterSet : std::uint32_t {
  Bool = 0,
  Int4 = 1,
  Float4 = 2,
  Sampler = 3,
};

// Where one register of a constant lands in "$Globals": the byte offset and
// the number of 4-byte components (1 to 4) of `scalar` type.
struct RegisterSource {
  std::uint32_t offset = 0;
  std::uint32_t components = 0;
  hlsl::ScalarType scalar = hlsl::ScalarType::Float;
};

// No bind point: a legacy sampler2D has a texture but no separate sampler.
inline constexpr std::uint32_t kNoBindPoint = 0xffffffffu;

// One constant-table entry and what its registers feed.
struct ShaderRegisters {
  std::string name; // "$World", "C", "DiffuseSampler+DiffuseTexture"
  RegisterSet set = RegisterSet::Float4;
  std::uint32_t index = 0; // first register
  std::uint32_t count = 0;
  // Constants: the "$Globals" variable, its HLSL offset and shape.
  std::string variable;
  std::uint32_t offset = 0;
  std::uint32_t rows = 0;
  std::uint32_t columns = 0;
  hlsl::ScalarType scalar = hlsl::ScalarType::Float;
  std::vector<RegisterSource> sources; // one per register
  // Samplers: the bind points fed, and the texture's dimension.
  std::uint32_t textureBindPoint = kNoBindPoint;
  std::uint32_t samplerBindPoint = kNoBindPoint;
  hlsl::ResourceDimension dimension = hlsl::ResourceDimension::Unknown;
};

struct ShaderBlob {
  std::uint32_t version = 0;
  hlsl::ShaderBytecode code;
  std::vector<ShaderRegisters> registers; // in constant-table order
};

// The version token of a Direct3D 9 profile.
std::uint32_t VersionToken(const hlsl::ShaderProfile &profile);

std::vector<std::uint8_t> WriteShaderBlob(std::uint32_t version,
                                          const std::vector<std::uint8_t> &code,
                                          const std::vector<ShaderRegisters> &);

// The length word of a blob (CreateVertexShader gets no size). `data` must
// hold at least two words.
std::size_t ShaderBlobLength(const void *data);

// Reads a blob of at most `size` bytes. False, with a short reason in *error
// (when not null), for bytes that are not a complete, well-formed blob.
bool ParseShaderBlob(const void *data, std::size_t size, ShaderBlob *out,
                     std::string *error);

} // namespace platform::d3dx9

#endif
