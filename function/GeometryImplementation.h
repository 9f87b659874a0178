// GeometryImplementation.h: the fixed-function implementations around the
// geometry stage: gathering the vertices of one input primitive before it,
// and the stream of vertices it emits after it.
#ifndef GV_FUNCTION_GEOMETRYIMPLEMENTATION_H
#define GV_FUNCTION_GEOMETRYIMPLEMENTATION_H

#include "function/FunctionImplementation.h"

#include "foundation/Structure.h"

#include "persistence/Serializable.h"

#include <cstdint>
#include <string>

// Vertices of one primitive for the topology codes 0 point, 1 line,
// 2 triangle, 3 line with adjacency and 4 triangle with adjacency: 1, 2, 3,
// 4 and 6; 0 for any other code.
std::uint32_t GetPrimitiveVertexCount(std::uint32_t topology);

// "OutVertexList": the output parameter of the pre-geometry implementation.
std::string MakeOutVertexListName();
// "VertexStream": the stream parameter of the post-geometry implementation.
std::string MakeVertexStreamName();

// Gathers the vertices that reach the pre-geometry stage into the array
// that is the geometry shader's input. Parameters: "OutVertexList" (out, an
// array of GetPrimitiveVertexCount(topology) vertex structures), then one
// input per member of the vertex structure, in member order.
class CPreGeometryImplementation : public CFunctionImplementation {
public:
  // Copies the structure; the topology is 1 (lines).
  CPreGeometryImplementation(const std::string &name,
                             const CStructure &vertexType);
  ~CPreGeometryImplementation() override;

  // "FixedFunction".
  std::string GetLanguageName() const override;
  // The name is not empty and the vertex structure is valid with at least
  // one member.
  bool IsValid() const override;
  // The topologies (unsigned), then the vertex structures (CompareTypes).
  bool Compare(const CFunctionImplementation &other, bool &less) const override;

  std::uint32_t GetTopology() const { return m_Topology; }
  const CStructure &GetVertexType() const { return m_VertexType; }

private:
  CStructure m_VertexType;
  std::uint32_t m_Topology;

  GV_DECLARE_SERIALIZE();
  // Empty, for loading: no parameters, an empty structure, topology 0.
  CPreGeometryImplementation();
};

// Stands for what the geometry shader emits. Parameters: one output per
// member of the vertex structure, in member order, then "VertexStream"
// (inout, a stream of the vertex structure with the topology).
class CPostGeometryImplementation : public CFunctionImplementation {
public:
  // Copies the structure; at most 4 vertices, topology 2 (triangles).
  CPostGeometryImplementation(const std::string &name,
                              const CStructure &vertexType);
  ~CPostGeometryImplementation() override;

  // "FixedFunction".
  std::string GetLanguageName() const override;
  // The name is not empty and the vertex structure is valid with at least
  // one member.
  bool IsValid() const override;
  // The vertex counts, the topologies (both unsigned), then the vertex
  // structures (CompareTypes).
  bool Compare(const CFunctionImplementation &other, bool &less) const override;

  // The largest number of vertices one invocation emits.
  std::uint32_t GetMaxVertex() const { return m_nMaxVertex; }
  std::uint32_t GetTopology() const { return m_Topology; }
  const CStructure &GetVertexType() const { return m_VertexType; }

private:
  std::uint32_t m_nMaxVertex;
  CStructure m_VertexType;
  std::uint32_t m_Topology;

  GV_DECLARE_SERIALIZE();
  // Empty, for loading: no parameters, an empty structure, topology 0 and
  // no vertices.
  CPostGeometryImplementation();
};

GV_EXPORT_KEY(CPreGeometryImplementation)
GV_EXPORT_KEY(CPostGeometryImplementation)

#endif
