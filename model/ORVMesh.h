// ORVMesh.h: the mesh chunk: the vertices and triangles of one frame of one
// level of detail of one part.
#ifndef GV_MODEL_ORVMESH_H
#define GV_MODEL_ORVMESH_H

#include "model/Chunk.h"
#include "model/DataSet.h"
#include "model/ORVModelHeader.h"

#include <cstdint>

// "$ORV_MESH". Constructed with the model header it belongs to, which must
// outlive it: the lengths of the texture-coordinate and skin arrays follow
// from the header's values when the mesh is read. V is VertexCount and T
// TriangleCount.
class CORVMesh : public CChunk {
public:
  explicit CORVMesh(const CORVModelHeader &header);
  const char *GetIdentifier() const override;

private:
  // Comes first: CChunkEnd is the last member.
  const CORVModelHeader &m_header;

public:
  CSimpleDataSet<std::uint32_t> PartIndex;
  CSimpleDataSet<std::uint32_t> LODIndex;
  CSimpleDataSet<std::uint32_t> FrameIndex;
  // Not interpreted.
  CStringDataSet Name;
  CSimpleDataSet<float> Unused5;
  // The texture-coordinate sets include a tangent and a bitangent set of
  // 3 floats each.
  CSimpleDataSet<bool> HasTangentFrame;
  CSimpleDataSet<std::uint32_t> VertexCount;
  // V mesh-space positions and normals.
  CArrayDataSet<C3DVector, 0> Positions;
  CArrayDataSet<SCompressedNormal, 0> Normals;
  // Set i holds the header's TexCoordSetSizes[i] floats per vertex, vertex
  // by vertex.
  CArrayDataSet<float, 0> TexCoords[8];
  // The header's SkinWeightCount weights per vertex.
  CArrayDataSet<float, 0> SkinWeights;
  // 4 bone indices per vertex when the header has skin weights, else none.
  CArrayDataSet<std::uint8_t, 0> SkinIndices;
  CSimpleDataSet<std::uint32_t> TriangleCount;
  // The mesh has index data of its own. Without, it is a further frame
  // that shares the index data of frame 0 of its level of detail.
  CSimpleDataSet<bool> HasIndices;
  // 3 T corner indices: 16-bit when V <= 65535, else 32-bit; both empty
  // without HasIndices.
  CArrayDataSet<std::uint16_t, 0> Indices16;
  CArrayDataSet<std::uint32_t, 0> Indices32;
  // The material of each of the T triangles; present with HasIndices.
  CArrayDataSet<std::uint16_t, 0> MaterialIndices;
  CSimpleDataSet<bool> Unused25;

private:
  CChunkEnd m_end;
};

#endif
