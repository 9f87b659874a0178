// MeshPartition.h: sorting the triangles of a mesh by material and giving
// each material's triangles a block of vertices of its own.
#ifndef GV_GEOMETRY_MESHPARTITION_H
#define GV_GEOMETRY_MESHPARTITION_H

#include "foundation/VertexArray.h"
#include "geometry/IndexArray.h"

#include <cstdint>
#include <span>
#include <vector>

// Material numbers from this value on are refused: they would size the
// table of counters (one per number up to the greatest).
constexpr std::uint32_t kMaterialNumberLimit = 1u << 24;

// A stable sort of the whole triangles of the source (three indices each;
// indices after the last whole triangle are ignored) by their material
// numbers, one per triangle, into the destination (32-bit for a non-empty
// 32-bit source, else 16-bit). Subset end k is the number of triangles of
// the materials 0 to k; there is one per number up to the greatest used.
// False, with nothing changed, when the material count differs from the
// triangle count, a material number reaches kMaterialNumberLimit, or the
// destination is the source.
bool SortTrianglesByMaterial(const CIndexArray &source,
                             CIndexArray &destination,
                             std::vector<std::uint32_t> &subsetEnds,
                             const std::vector<std::uint32_t> &materials);

// Sorts the triangles by material as above and renumbers the vertices so
// that each subset uses one block of new numbers of its own, in order of
// first use: vertices used by several subsets are copied into each, unused
// ones are dropped, and the vertex array is rebuilt in the new order. The
// destination widens to 32 bits only when a new number exceeds 0xFFFF.
// False, with destination, vertex array and subset ends unchanged, when
// the sort refuses, the source is empty, or the greatest index + 1 is not
// the vertex count (an unused last vertex among others).
bool PartitionMeshByMaterial(const CIndexArray &source,
                             CIndexArray &destination, CVertexArray &vertices,
                             std::vector<std::uint32_t> &subsetEnds,
                             const std::vector<std::uint32_t> &materials);

// The grouping of PartitionMeshByMaterial for the vertex numbers alone,
// over indices and materials held elsewhere (vertexCount vertices, which
// the indices must address up to the last): the sorted and renumbered
// indices go to the destination (16-bit for 16-bit indices until a new
// number exceeds 0xFFFF), and sourceVertices gives, for each new number,
// the vertex it copies. False, with the outputs unchanged, where
// PartitionMeshByMaterial refuses.
bool PartitionIndicesByMaterial(std::span<const std::uint16_t> indices,
                                std::span<const std::uint16_t> materials,
                                std::uint32_t vertexCount,
                                CIndexArray &destination,
                                std::vector<std::uint32_t> &sourceVertices,
                                std::vector<std::uint32_t> &subsetEnds);
bool PartitionIndicesByMaterial(std::span<const std::uint32_t> indices,
                                std::span<const std::uint16_t> materials,
                                std::uint32_t vertexCount,
                                CIndexArray &destination,
                                std::vector<std::uint32_t> &sourceVertices,
                                std::vector<std::uint32_t> &subsetEnds);

#endif
