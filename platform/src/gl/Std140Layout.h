// Std140Layout.h: a constant buffer laid out by GLSL's std140 rules, and
// the copies that move each member from its HLSL-packed offset there.
//
// Direct3D packs constant buffers more tightly than std140 (a float after
// a float3x3 sits at 44, not 48; array elements and matrices leave their
// last register open), so the executor rewrites the blocks of translated
// shaders to std140 and repacks the bytes at each draw. Both sides keep
// 16-byte registers for array elements and matrix rows or columns, so a
// member's bytes move in runs of at most one register, and runs that are
// contiguous on both sides merge.
#ifndef GV_PLATFORM_SRC_GL_STD140LAYOUT_H
#define GV_PLATFORM_SRC_GL_STD140LAYOUT_H

#include "platform/src/hlsl/ShaderBytecode.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform::gl {

// Where a type goes under std140.
struct SStd140Type {
  std::uint32_t size = 0; // all array elements included
  std::uint32_t align = 4;
  std::uint32_t arrayStride = 0;            // arrays only
  bool matrix = false;                      // matrix stride 16
  std::vector<std::uint32_t> memberOffsets; // structures
  std::vector<SStd140Type> members;         // structures
};

SStd140Type LayOutStd140(const hlsl::ShaderType &type);

struct SCopyRun {
  std::uint32_t source = 0; // HLSL offset
  std::uint32_t destination = 0;
  std::uint32_t bytes = 0;

  bool operator==(const SCopyRun &) const = default;
};

// One move of the fast repack: up to four registers' bytes. A `wide` move
// copies whole 16-byte registers, so that its last register may carry
// bytes past the run: those land on std140 padding, or on bytes a later
// move (moves go by destination) writes again.
struct SRegisterMove {
  std::uint16_t source = 0;
  std::uint16_t destination = 0;
  std::uint8_t bytes = 0;
  bool wide = false;
};

// A whole buffer: the std140 offset of each variable, the block's size and
// the copy runs, sorted by source and merged.
struct SStd140Block {
  std::vector<std::uint32_t> offsets;
  std::vector<SStd140Type> types;
  std::uint32_t size = 0;
  std::vector<SCopyRun> runs;
  std::uint32_t sourceEnd = 0;      // the last byte any run reads, plus one
  std::uint32_t sourceSize = 0;     // the HLSL buffer's size
  std::vector<SRegisterMove> moves; // by destination
};

// Bytes a destination of Repack needs beyond block.size.
inline constexpr std::size_t kRepackSlack = 16;

SStd140Block LayOutStd140Block(const hlsl::ConstantBufferInfo &buffer);

// Writes the std140 image of `source` (of `sourceSize` bytes, HLSL-packed)
// to `destination`, which holds block.size + kRepackSlack bytes. Padding
// bytes are undefined afterwards; runs reaching past the source read zeros
// there.
void Repack(const SStd140Block &block, const std::uint8_t *source,
            std::size_t sourceSize, std::uint8_t *destination);

} // namespace platform::gl

#endif
