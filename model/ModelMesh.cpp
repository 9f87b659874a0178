// ModelMesh.cpp: the element bindings and archive layouts of the model's
// mesh collections.
#include "model/ModelMesh.h"

#include "geometry/Mesh.h"

#include "framework/CollectionArchive.h"
#include "framework/TypedBinding.h"

#include "foundation/TextFormat.h"

// Implements three nested collections, model to parts to levels of detail to frames, that differ
// mainly in the prefix of their element names and in the type their elements are bound to. Each
// constructor passes its count to SetCount, and each CreateElementBinding builds the binding for
// one index through a shared helper. The instantiations here are the ones the header declares
// extern.
template class CTypedBinding<CContext, CModelPartMesh>;
template class CTypedBinding<CContext, CModelLODMesh>;
template class CTypedBinding<CMeshContext, CComponent>;

namespace {

// The pattern must hold exactly one conversion for an unsigned number: "Part%u" with index 2 names
// the element "Part2". The caller receives a new object that nothing here keeps or deletes.
template <class Binding>
CContextBinding *MakeElementBinding(const char *pattern, std::uint32_t index) {
  return new Binding(FormatString(true, pattern, index), false, ORVCS_DEFINED,
                     false);
}

} // namespace

CModelMesh::CModelMesh(const std::string &name, std::uint32_t count)
    : CCollection<CParentComponent>(name) {
  SetCount(count);
}

CModelMesh::~CModelMesh() = default;

CContextBinding *CModelMesh::CreateElementBinding(std::uint32_t index) {
  return MakeElementBinding<CTypedBinding<CContext, CModelPartMesh>>("Part%u",
                                                                     index);
}

CModelPartMesh::CModelPartMesh(const std::string &name, std::uint32_t count)
    : CCollection<CParentComponent>(name) {
  SetCount(count);
}

CModelPartMesh::~CModelPartMesh() = default;

CContextBinding *CModelPartMesh::CreateElementBinding(std::uint32_t index) {
  return MakeElementBinding<CTypedBinding<CContext, CModelLODMesh>>("LOD%u",
                                                                    index);
}

CModelLODMesh::CModelLODMesh(const std::string &name, std::uint32_t count)
    : CCollection<CParentComponent>(name) {
  SetCount(count);
}

CModelLODMesh::~CModelLODMesh() = default;

CContextBinding *CModelLODMesh::CreateElementBinding(std::uint32_t index) {
  // Here the context type is the specific one and the component type the general one; the two
  // collections above do it the other way round.
  return MakeElementBinding<CTypedBinding<CMeshContext, CComponent>>("Frame%u",
                                                                     index);
}

template <class Archive>
void CModelMesh::serialize(Archive &archive, const unsigned int /*version*/) {
  // The class adds no data of its own to the archive. The name "BaseType" is the tag in XML
  // archives and has to stay for those to load.
  archive &boost::serialization::make_nvp(
      "BaseType",
      boost::serialization::base_object<CCollection<CParentComponent>>(*this));
}

template <class Archive>
void CModelPartMesh::serialize(Archive &archive,
                               const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType",
      boost::serialization::base_object<CCollection<CParentComponent>>(*this));
}

template <class Archive>
void CModelLODMesh::serialize(Archive &archive,
                              const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType",
      boost::serialization::base_object<CCollection<CParentComponent>>(*this));
}

GV_REGISTER_COMPONENT("Model", CModelMesh);
GV_REGISTER_COMPONENT("Part", CModelPartMesh);
GV_REGISTER_COMPONENT("LOD", CModelLODMesh);
