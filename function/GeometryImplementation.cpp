// GeometryImplementation.cpp: the fixed-function implementations around the
// geometry stage.
#include "function/GeometryImplementation.h"

#include "foundation/ArrayType.h"
#include "foundation/GeometryStreamType.h"
#include "foundation/TypeNames.h"

#include "persistence/Archive.h"

#include <typeinfo>

namespace {

// Builds the parameter lists of the two fixed-function implementations from a vertex structure,
// and archives and orders what they add to the base class. The list is derived once, in the public
// constructors. Loading starts from the empty constructors instead and reads the stored list with
// the base part, so nothing is derived again. Each Compare looks only at the class's own fields,
// because CompareFunctionImplementation has dealt with names and parameters before.
const std::string kFixedFunction = "FixedFunction";

// The topology code is written as a signed integer.
template <class Archive>
void SerializeTopology(Archive &archive, std::uint32_t &topology) {
  // Holds the code to write when saving; when loading it is overwritten and copied back below. The
  // casts keep all 32 bits in both directions.
  std::int32_t code = static_cast<std::int32_t>(topology);
  archive &boost::serialization::make_nvp("Topology", code);
  if constexpr (Archive::is_loading::value)
    topology = static_cast<std::uint32_t>(code);
}

// A structure without members would leave the shader no vertex data to pass, so both classes count
// it as invalid.
bool IsValidVertexType(const CStructure &vertexType) {
  return vertexType.IsValid() && vertexType.GetMemberCount() > 0;
}

// One parameter per member of the structure, in member order.
void AppendMemberParameters(std::vector<SFunctionParameter> &parameters,
                            const CStructure &vertexType,
                            std::int32_t inputModifier) {
  for (std::uint32_t i = 0; i < vertexType.GetMemberCount(); ++i) {
    SFunctionParameter parameter;
    parameter.InputModifier = inputModifier;
    parameter.pType = vertexType.GetMemberType(i);
    parameter.Name = vertexType.GetMemberName(i);
    // Copying a parameter would clone its type; moving hands the type over.
    parameters.push_back(std::move(parameter));
  }
}

// Follows the convention of the other comparisons, so a caller can return false at once with
// `less` already set.
bool CompareNumbers(std::uint32_t a, std::uint32_t b, bool &less) {
  less = a < b;
  return a == b;
}

} // namespace

std::uint32_t GetPrimitiveVertexCount(std::uint32_t topology) {
  switch (topology) {
  case 0:
    return 1;
  case 1:
    return 2;
  case 2:
    return 3;
  // Adjacency adds the neighbouring vertices: 2 + 2 for this line, 3 + 3 for the triangle below.
  case 3:
    return 4;
  case 4:
    return 6;
  default:
    return 0;
  }
}

std::string MakeOutVertexListName() { return "OutVertexList"; }

std::string MakeVertexStreamName() { return "VertexStream"; }

// The array comes first and the inputs follow: members A and B give "OutVertexList", A, B.
// Topology 1 makes the array 2 vertices long. It gets its own clone of the structure, while
// m_VertexType stays behind for Compare and the archive.
CPreGeometryImplementation::CPreGeometryImplementation(
    const std::string &name, const CStructure &vertexType)
    : CFunctionImplementation(name), m_VertexType(vertexType), m_Topology(1) {
  SFunctionParameter vertexList;
  vertexList.InputModifier = 2;
  vertexList.pType = std::make_unique<CArrayType>(
      m_VertexType.Clone(), GetPrimitiveVertexCount(m_Topology));
  vertexList.Name = MakeOutVertexListName();
  m_vParameter.push_back(std::move(vertexList));
  AppendMemberParameters(m_vParameter, m_VertexType, 1);
}

// The empty name keeps the object invalid until serialize has filled it.
CPreGeometryImplementation::CPreGeometryImplementation()
    : CFunctionImplementation(""), m_VertexType("", 0), m_Topology(0) {}

CPreGeometryImplementation::~CPreGeometryImplementation() = default;

std::string CPreGeometryImplementation::GetLanguageName() const {
  return kFixedFunction;
}

bool CPreGeometryImplementation::IsValid() const {
  return CFunctionImplementation::IsValid() && IsValidVertexType(m_VertexType);
}

bool CPreGeometryImplementation::Compare(const CFunctionImplementation &other,
                                         bool &less) const {
  const auto *pre = dynamic_cast<const CPreGeometryImplementation *>(&other);
  // CompareFunctionImplementation has matched the classes already; on a direct call with another
  // class, this orders by class instead of using a null pointer.
  if (!pre)
    return CompareTypeInfos(less, typeid(*this), typeid(other));
  // The topology decides before the structures: lines (1) order before triangles (2), whatever
  // their vertices hold.
  if (!CompareNumbers(m_Topology, pre->m_Topology, less))
    return false;
  return CompareTypes(m_VertexType, less, pre->m_VertexType);
}

template <class Archive>
void CPreGeometryImplementation::serialize(Archive &archive,
                                           const unsigned int /*version*/) {
  // The base part brings back the name and the parameter list. The structure is stored again on
  // its own, so both have to describe the same vertex.
  archive &boost::serialization::make_nvp(
      "BaseType",
      boost::serialization::base_object<CFunctionImplementation>(*this));
  archive &boost::serialization::make_nvp("VertexType", m_VertexType);
  SerializeTopology(archive, m_Topology);
}

GV_REGISTER_TYPE(CPreGeometryImplementation);

// The reverse of the pre-geometry order: members A and B give outputs A and B at 0 and 1, then
// "VertexStream" at 2. Member positions in the structure are thus also parameter indices.
CPostGeometryImplementation::CPostGeometryImplementation(
    const std::string &name, const CStructure &vertexType)
    : CFunctionImplementation(name), m_nMaxVertex(4), m_VertexType(vertexType),
      m_Topology(2) {
  AppendMemberParameters(m_vParameter, m_VertexType, 2);
  SFunctionParameter stream;
  stream.InputModifier = 3;
  // The stream type carries the topology itself, so the code is held both here and in m_Topology,
  // and the two have to agree.
  stream.pType =
      std::make_unique<CGeometryStreamType>(m_VertexType.Clone(), m_Topology);
  stream.Name = MakeVertexStreamName();
  m_vParameter.push_back(std::move(stream));
}

CPostGeometryImplementation::CPostGeometryImplementation()
    : CFunctionImplementation(""), m_nMaxVertex(0), m_VertexType("", 0),
      m_Topology(0) {}

CPostGeometryImplementation::~CPostGeometryImplementation() = default;

std::string CPostGeometryImplementation::GetLanguageName() const {
  return kFixedFunction;
}

bool CPostGeometryImplementation::IsValid() const {
  return CFunctionImplementation::IsValid() && IsValidVertexType(m_VertexType);
}

bool CPostGeometryImplementation::Compare(const CFunctionImplementation &other,
                                          bool &less) const {
  const auto *post = dynamic_cast<const CPostGeometryImplementation *>(&other);
  if (!post)
    return CompareTypeInfos(less, typeid(*this), typeid(other));
  // The vertex count weighs most: 4 vertices order before 6 even when the topology is higher.
  if (!CompareNumbers(m_nMaxVertex, post->m_nMaxVertex, less))
    return false;
  if (!CompareNumbers(m_Topology, post->m_Topology, less))
    return false;
  return CompareTypes(m_VertexType, less, post->m_VertexType);
}

template <class Archive>
void CPostGeometryImplementation::serialize(Archive &archive,
                                            const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType",
      boost::serialization::base_object<CFunctionImplementation>(*this));
  // Read back in exactly this order, between the base part and the structure; moving a field
  // changes the binary layout.
  archive &boost::serialization::make_nvp("nMaxVertex", m_nMaxVertex);
  archive &boost::serialization::make_nvp("VertexType", m_VertexType);
  SerializeTopology(archive, m_Topology);
}

GV_REGISTER_TYPE(CPostGeometryImplementation);
