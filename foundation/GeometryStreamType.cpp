// GeometryStreamType.cpp: the shader type of a geometry-shader output stream.
#include "foundation/GeometryStreamType.h"
#include "persistence/Archive.h"
#include <boost/serialization/unique_ptr.hpp>

// Describes an output stream as a topology number around one owned vertex type. Name, declaration
// and the user-defined answer come from the vertex type, while scalar type and register count are
// fixed answers that mark the stream as no ordinary value. Clone goes through the copy
// constructor, which clones the vertex type in turn, so no two streams share one.
CGeometryStreamType::CGeometryStreamType(std::unique_ptr<CType> vertexType,
                                         std::uint32_t topology)
    : m_pVertexType(std::move(vertexType)), m_Topology(topology) {}

CGeometryStreamType::CGeometryStreamType(const CGeometryStreamType &other)
    : CType(other),
      m_pVertexType(other.m_pVertexType ? other.m_pVertexType->Clone()
                                        : nullptr),
      m_Topology(other.m_Topology) {}

std::string CGeometryStreamType::GetName() const {
  static constexpr const char *kPrefixes[3] = {"PointStream<", "LineStream<",
                                               "TriangleStream<"};
  // The constructor and the archive accept any number, so this check also keeps the index inside
  // kPrefixes.
  if (m_Topology > 2)
    return std::string();
  const std::string vertex = m_pVertexType ? m_pVertexType->GetName() : "";
  return kPrefixes[m_Topology] + vertex + ">";
}

bool CGeometryStreamType::IsUserDefined() const {
  return m_pVertexType && m_pVertexType->IsUserDefined();
}

std::string CGeometryStreamType::GetDeclaration() const {
  return m_pVertexType ? m_pVertexType->GetDeclaration() : std::string();
}

// This answer concerns the described shader type; the C++ object can still be duplicated through
// Clone.
bool CGeometryStreamType::IsCopyable() const { return false; }

std::unique_ptr<CType> CGeometryStreamType::Clone() const {
  return std::make_unique<CGeometryStreamType>(*this);
}

ORV_SHADER_SCALAR_TYPE CGeometryStreamType::GetScalarType() const {
  return ORVSST_VOID;
}

std::int32_t CGeometryStreamType::GetRegisterCount() const { return -1; }

// The register count test also refuses a stream as vertex type, since a stream reports -1.
bool CGeometryStreamType::IsValid() const {
  return m_pVertexType && m_pVertexType->IsValid() &&
         m_pVertexType->GetRegisterCount() >= 0;
}

template <class Archive>
void CGeometryStreamType::serialize(Archive &archive,
                                    const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType", boost::serialization::base_object<CType>(*this));
  archive &boost::serialization::make_nvp("pVertexType", m_pVertexType);
  // The archive holds a signed number, so a local stands in for the unsigned member and is copied
  // back only when loading.
  std::int32_t topology = static_cast<std::int32_t>(m_Topology);
  archive &boost::serialization::make_nvp("Topology", topology);
  if constexpr (Archive::is_loading::value)
    m_Topology = static_cast<std::uint32_t>(topology);
}

GV_REGISTER_TYPE(CGeometryStreamType);
