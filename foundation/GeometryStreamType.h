// GeometryStreamType.h: the shader type of a geometry-shader output stream
// of points, lines or triangles.
#ifndef GV_FOUNDATION_GEOMETRYSTREAMTYPE_H
#define GV_FOUNDATION_GEOMETRYSTREAMTYPE_H

#include "foundation/Type.h"
#include "persistence/Serializable.h"

// Not copyable, without a register count; valid only with a vertex type.
class CGeometryStreamType : public CType {
public:
  // Topology 0 points, 1 lines, 2 triangles. Takes over the vertex type,
  // which may be none.
  CGeometryStreamType(std::unique_ptr<CType> vertexType,
                      std::uint32_t topology);
  CGeometryStreamType(const CGeometryStreamType &other);
  CGeometryStreamType &operator=(const CGeometryStreamType &) = delete;

  const CType *GetVertexType() const { return m_pVertexType.get(); }
  std::uint32_t GetTopology() const { return m_Topology; }

  // "PointStream<V>", "LineStream<V>" or "TriangleStream<V>" ("<>" without a
  // vertex type); "" for any other topology.
  std::string GetName() const override;
  bool IsUserDefined() const override;
  std::string GetDeclaration() const override;
  bool IsCopyable() const override;
  std::unique_ptr<CType> Clone() const override;
  ORV_SHADER_SCALAR_TYPE GetScalarType() const override;
  std::int32_t GetRegisterCount() const override;
  bool IsValid() const override;

private:
  std::unique_ptr<CType> m_pVertexType;
  std::uint32_t m_Topology;

private:
  GV_DECLARE_SERIALIZE();
  CGeometryStreamType() : m_Topology(0) {}
};

GV_EXPORT_KEY(CGeometryStreamType)

#endif
