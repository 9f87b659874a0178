// VertexSource.cpp: the vertex source bases, the empty vertex source and
// their archive layouts.
#include "geometry/VertexSource.h"

#include "framework/ComponentArchive.h"

CVertexSource::~CVertexSource() = default;

template <class Archive>
void CVertexSource::serialize(Archive &archive,
                              const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType", boost::serialization::base_object<CParentComponent>(*this));
}

GV_INSTANTIATE_ARCHIVES(CVertexSource);

CVertexSourceContext::~CVertexSourceContext() = default;

CEmptyVertexSource::CEmptyVertexSource(const std::string &name,
                                       const CVertexStructure &structure)
    : CVertexSource(name), m_vertexArray(structure, 0) {}

CEmptyVertexSource::~CEmptyVertexSource() = default;

CContext *CEmptyVertexSource::CreateContext() {
  return new CEmptyVertexSourceContext();
}

template <class Archive>
void CEmptyVertexSource::serialize(Archive &archive,
                                   const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType", boost::serialization::base_object<CVertexSource>(*this));
  // Saving writes the structure without a vertex count; loading sets the count to 0 again.
  if constexpr (Archive::is_saving::value) {
    archive &boost::serialization::make_nvp("VertexStructure",
                                            m_vertexArray.GetVertexStructure());
  } else {
    CVertexStructure structure;
    archive &boost::serialization::make_nvp("VertexStructure", structure);
    m_vertexArray.Reset(structure, 0);
  }
}

GV_REGISTER_COMPONENT("EmptyVertexSource", CEmptyVertexSource);

CEmptyVertexSourceContext::~CEmptyVertexSourceContext() = default;

bool CEmptyVertexSourceContext::DoCompile() {
  auto *source = dynamic_cast<CEmptyVertexSource *>(GetComponent());
  // The pointer is borrowed, with no copy and no cache reference; a component of another type
  // leaves it null and fails the compile.
  m_pVertexArray = source ? &source->GetVertexArray() : nullptr;
  return m_pVertexArray != nullptr;
}

// Dropping the pointer is enough, since the component owns the array.
void CEmptyVertexSourceContext::DoDecompile() { m_pVertexArray = nullptr; }
