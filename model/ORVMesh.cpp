// ORVMesh.cpp: the mesh chunk and the count rules of its arrays.
#include "model/ORVMesh.h"

// Makes the length of each vertex and triangle array follow from counts in this mesh and in the
// model header. The pointers and functions set here refer to this object's own members, so they
// hold only while it stays at its address.
CORVMesh::CORVMesh(const CORVModelHeader &header) : m_header(header) {
  Positions.SetCountSource(&VertexCount.Get());
  Normals.SetCountSource(&VertexCount.Get());
  for (std::uint32_t set = 0; set < 8; ++set)
    TexCoords[set].SetCountFunction([this, set] {
      // One factor is widened first, so the product is formed in 64 bits and cannot wrap.
      return std::uint64_t{m_header.TexCoordSetSizes.Get()[set]} *
             VertexCount.Get();
    });
  SkinWeights.SetCountFunction([this] {
    return std::uint64_t{m_header.SkinWeightCount.Get()} * VertexCount.Get();
  });
  SkinIndices.SetCountFunction([this] {
    return m_header.SkinWeightCount.Get() != 0
               ? std::uint64_t{4} * VertexCount.Get()
               : 0;
  });
  Indices16.SetCountFunction([this] {
    // With 65535 vertices the highest index is 65534, which fits 16 bits.
    return HasIndices.Get() && VertexCount.Get() <= 65535
               ? std::uint64_t{3} * TriangleCount.Get()
               : 0;
  });
  Indices32.SetCountFunction([this] {
    return HasIndices.Get() && VertexCount.Get() > 65535
               ? std::uint64_t{3} * TriangleCount.Get()
               : 0;
  });
  MaterialIndices.SetCountSource(&TriangleCount.Get());
  MaterialIndices.SetPresenceFlag(&HasIndices.Get());
}

const char *CORVMesh::GetIdentifier() const { return "$ORV_MESH"; }
