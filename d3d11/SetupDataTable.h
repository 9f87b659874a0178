// SetupDataTable.h: what the reflection of one compiled stage of a
// Direct3D 11 shader leaves for the draws: the stage's constant buffer with
// the byte copies that fill it from the setup values, and the texture,
// sampler and read-write texture slots of the setup's resources.
#ifndef GV_D3D11_SETUPDATATABLE_H
#define GV_D3D11_SETUPDATATABLE_H

#include "foundation/ShaderScalarType.h"

#include <d3d11.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// The stage index of the Direct3D 11 back end, in the order of the pipeline
// stage names; every per-stage array of the back end is indexed by it. The
// pre- and post-geometry stages are never compiled by themselves: their code
// becomes part of the geometry stage's program.
enum ORV_SHADER_STAGE_D3D11 : std::int32_t {
  ORVSS11_VERTEX = 0,
  ORVSS11_PRE_GEOMETRY = 1,
  ORVSS11_GEOMETRY = 2,
  ORVSS11_POST_GEOMETRY = 3,
  ORVSS11_FRAGMENT = 4,
  ORVSS11_COMPUTE = 5,
  ORVSS11_COUNT = 6,
};

// Copies ByteCount bytes from the element storage of a setup value, starting
// at SourceOffset, to the constant buffer at DestinationOffset.
struct SConstantCopyOperation {
  std::uint32_t DestinationOffset = 0;
  std::uint32_t SourceOffset = 0;
  std::uint32_t ByteCount = 0;
};

inline bool operator==(const SConstantCopyOperation &a,
                       const SConstantCopyOperation &b) {
  return a.DestinationOffset == b.DestinationOffset &&
         a.SourceOffset == b.SourceOffset && a.ByteCount == b.ByteCount;
}

// One value of the setup (by setup data index) and the copies that place it
// in the stage's constant buffer. ElementType is the scalar type of the
// source's elements, which tells the fill where the value keeps them
// without asking the value; Name is the constant's name in the shader.
struct SConstantBufferMember {
  std::uint32_t SetupDataIndex = 0;
  std::vector<SConstantCopyOperation> vCopyOperation;
  ORV_SHADER_SCALAR_TYPE ElementType = ORVSST_VOID;
  std::string Name;
};

// One copy of the per-draw fill: a copy operation of a member together with
// the member's setup data index and element type, so that the fill walks one
// array instead of each member's own.
struct SConstantCopyD3D11 {
  std::uint32_t SetupDataIndex = 0;
  SConstantCopyOperation Operation;
  ORV_SHADER_SCALAR_TYPE ElementType = ORVSST_VOID;
};

// A sampler source of the setup: its texture's shader-resource slot and its
// sampler's slot, -1 when the shader samples the texture with no sampler.
struct STextureBindingD3D11 {
  std::uint32_t SetupDataIndex = 0;
  std::int32_t SamplerSlot = -1;
  std::uint32_t TextureSlot = 0;
};

// A read-write texture source of the setup and its unordered-access slot.
struct SReadWriteTextureBindingD3D11 {
  std::uint32_t SetupDataIndex = 0;
  std::uint32_t UnorderedAccessSlot = 0;
};

// One stage's table. The lists keep the order of the setup data references.
// The table owns one reference to its constant buffer (null when the stage
// has none): a copy adds a reference, destruction releases it. Tables are
// built once, when the shader is created, and read by every draw.
struct SetupDataTable {
  SetupDataTable() = default;
  SetupDataTable(const SetupDataTable &other);
  SetupDataTable(SetupDataTable &&other) noexcept;
  SetupDataTable &operator=(const SetupDataTable &other);
  SetupDataTable &operator=(SetupDataTable &&other) noexcept;
  ~SetupDataTable();

  // Releases the buffer and forgets it.
  void ReleaseConstantBuffer();
  // Makes vConstantCopy from vMember: every copy operation of every member,
  // in member order, except those of members whose element type no value
  // class stores (the fill would skip them). The layout calls it once the
  // members are complete; whoever changes vMember later calls it again.
  void PlanConstantCopies();

  ID3D11Buffer *pConstantBuffer = nullptr;
  std::vector<SConstantBufferMember> vMember;
  // What the per-draw fill copies, made from vMember by PlanConstantCopies.
  std::vector<SConstantCopyD3D11> vConstantCopy;
  std::vector<STextureBindingD3D11> vTextureBinding;
  std::vector<SReadWriteTextureBindingD3D11> vReadWriteTextureBinding;
};

// The six tables of a shader, indexed by ORV_SHADER_STAGE_D3D11.
using SetupDataTableArray = std::array<SetupDataTable, ORVSS11_COUNT>;

// The number of sampler slots the stage's texture bindings need: 1 + the
// largest sampler slot, 0 when every binding has -1 or there is none. A
// stage index outside the six gives 0.
std::uint32_t GetSamplerSlotCountD3D11(const SetupDataTableArray &tables,
                                       std::uint32_t stage);

#endif
