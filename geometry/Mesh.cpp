// Mesh.cpp: the mesh's check of its parts, its table and archive layout.
#include "geometry/Mesh.h"

#include "geometry/IndexSetCollection.h"

#include "framework/BoundContext.h"
#include "framework/ComponentArchive.h"
#include "framework/TypedBinding.h"

#include "foundation/CausalException.h"

namespace {

// Checks at compile time that the parts of a mesh fit together. The compile fetches the three
// bound contexts, raises both sources to compiled again so that their arrays can be read, and then
// makes two tests: mesh and index set collection must use the same index source context, and the
// vertex source must have a vertex for the greatest index. A failed test throws with the paths of
// the contexts involved, where an unbound context shows as an empty path.
std::string PathOf(const CContext *context) {
  return context ? context->GetPathString() : std::string();
}

} // namespace

CMesh::CMeshTable::CMeshTable()
    : CBindingTable(&CComponent::GetStaticBindingTable()),
      VertexSource("VertexSource", false, ORVCS_COMPILED, false),
      IndexSource("IndexSource", false, ORVCS_COMPILED, false),
      IndexSetCollection("IndexSetCollection", false, ORVCS_COMPILED, false) {
  AddBinding(&VertexSource);
  AddBinding(&IndexSource);
  AddBinding(&IndexSetCollection);
}

CMesh::CMesh(const std::string &name) : CParentComponent(name) {}

CMesh::~CMesh() = default;

CMesh::CMeshTable &CMesh::GetStaticBindingTable() {
  static CMeshTable table;
  return table;
}

const CBindingTable &CMesh::GetBindingTable() const {
  return GetStaticBindingTable();
}

CContext *CMesh::CreateContext() { return new CMeshContext(); }

template <class Archive>
void CMesh::serialize(Archive &archive, const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType", boost::serialization::base_object<CParentComponent>(*this));
}

GV_REGISTER_COMPONENT("Mesh", CMesh);

CMeshContext::~CMeshContext() = default;

bool CMeshContext::DoCompile() {
  const CMesh::CMeshTable &table = CMesh::GetStaticBindingTable();
  auto *vertexSource =
      GetBoundContextAs<CVertexSourceContext>(this, table.VertexSource);
  auto *indexSource =
      GetBoundContextAs<CIndexSourceContext>(this, table.IndexSource);
  // The sources were compiled for this compile, but the index sets, which
  // the collection compiled after them, lock and unlock the index source,
  // and a last unlock lowers a source however it was compiled.
  for (CContext *source : {static_cast<CContext *>(vertexSource),
                           static_cast<CContext *>(indexSource)})
    if (source)
      source->RaiseState(ORVCS_COMPILED);
  const auto *collection = GetBoundContextAs<CIndexSetCollectionContext>(
      this, table.IndexSetCollection);
  const auto *collectionSource = GetBoundContextAs<CIndexSourceContext>(
      collection, CIndexSetCollection::GetStaticBindingTable().IndexSource);
  const std::string failure =
      "Failed to compile the mesh context at " + GetPathString() + ".";
  // Pointers are compared, so two separate source contexts are refused even if their arrays hold
  // equal indices. A collection without a source gives null and fails too when the mesh has one.
  if (indexSource != collectionSource)
    throw CCausalException(
        failure, "It uses the index source context at " + PathOf(indexSource) +
                     ", but the bound index set collection context at " +
                     PathOf(collection) + " uses the index source context at " +
                     PathOf(collectionSource) + ".");

  // An array without indices leaves the greatest index at 0xFFFFFFFF, which
  // no vertex count exceeds.
  std::uint32_t smallest = 0;
  std::uint32_t greatest = 0xFFFFFFFF;
  // Reading the arrays here depends on the raise above, as a source provides its array only while
  // compiled.
  const CIndexArray *indices =
      indexSource ? indexSource->GetIndexArray() : nullptr;
  // The end 0xFFFFFFFF is clamped to the count, so the whole array is searched. The result can be
  // ignored because a false return leaves the greatest index at its initial value.
  if (indices)
    indices->GetIndexRange(smallest, greatest, 0, 0xFFFFFFFF);
  const CVertexArray *vertices =
      vertexSource ? vertexSource->GetVertexArray() : nullptr;
  // The comparison is strict because vertices are numbered from 0: a greatest index of 7 needs 8
  // vertices, so a count of 8 passes and 7 throws. A missing vertex array ends in the exception as
  // well.
  if (vertices && vertices->GetVertexCount() > greatest)
    return true;
  throw CCausalException(
      failure, "The bound vertex source context at " + PathOf(vertexSource) +
                   " can not provide a vertex for every index in the bound "
                   "index source context at " +
                   PathOf(indexSource) + ".");
}
