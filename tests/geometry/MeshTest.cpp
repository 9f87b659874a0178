// MeshTest.cpp: the mesh's checks that its index set collection uses its
// index source and that every index addresses a vertex.
#include "geometry/Mesh.h"
#include "geometry/IndexSetCollection.h"

#include "tests/geometry/GeometryTreeSupport.h"
#include "tests/render/fakes/FakeGeometrySources.h"

#include <gtest/gtest.h>

using namespace geometrytest;

namespace {

// Sources under /Resource: "Vertices<n>" with n text vertices for n = 0, 3
// and 4, "Indices" (0, 1, 2, 2, 1, 3), "NoIndices" (none), and the file
// sources "FileA" and "FileB" of one file with those indices.
class Meshes : public GeometryTreeTest {
protected:
  // The base SetUp runs first, because the sources below are added to the tree it leaves behind.
  void SetUp() override {
    GeometryTreeTest::SetUp();
    CUpdateScope scope;
    for (std::uint32_t count : {0u, 3u, 4u})
      AddChildTo(*resource, std::make_unique<CFakeVertexSource>(
                                "Vertices" + std::to_string(count),
                                GetTextVertexStructure(), count));
    // The largest index is 3, so a mesh over these needs at least four vertices: "Vertices4" (0 to
    // 3) just fits, while "Vertices3" (0 to 2) is one short.
    const std::vector<std::uint32_t> indices = {0, 1, 2, 2, 1, 3};
    AddChildTo(*resource,
               std::make_unique<CFakeIndexSource>("Indices", indices));
    AddChildTo(*resource, std::make_unique<CFakeIndexSource>(
                              "NoIndices", std::vector<std::uint32_t>{}));
    WriteIndexFile("mesh.idx", MakeIndexArray(indices, false));
    // Both sources read the same file, so they differ in path but not in content. The case
    // SameFileOtherSource depends on that.
    AddFileSource<CIndexFileSource>("FileA", "mesh.idx");
    AddFileSource<CIndexFileSource>("FileB", "mesh.idx");
  }

  // The mesh "/Engine/<name>" over the sources of those names, with a
  // collection of one subset over the collection's source (none when
  // empty).
  CMeshContext *AddMesh(const std::string &name, const std::string &vertices,
                        const std::string &indices,
                        const std::string &collectionIndices) {
    CUpdateScope scope;
    auto mesh = std::make_unique<CMesh>(name);
    mesh->AddReferenceString("VertexSource", "/Resource/" + vertices);
    mesh->AddReferenceString("IndexSource", "/Resource/" + indices);
    // This path is relative, unlike the two above: the collection becomes a child of the mesh, as
    // "/Engine/<name>/Collection".
    mesh->AddReferenceString("IndexSetCollection", "Collection");
    auto collection = std::make_unique<CIndexSetCollection>("Collection", 1);
    // With an empty name the reference is left out altogether, rather than pointing at
    // "/Resource/".
    if (!collectionIndices.empty())
      collection->AddReferenceString("IndexSource",
                                     "/Resource/" + collectionIndices);
    collection->AddChild(std::make_unique<CIndexSet>(0, 0, 0));
    mesh->AddChild(std::move(collection));
    AddChildTo(*engine, std::move(mesh));
    // The moves have emptied both pointers, so the context is looked up by its path.
    return ContextAs<CMeshContext>("/Engine/" + name);
  }
};

TEST_F(Meshes, CompileOnlyWhenThePartsFit) {
  struct SCase {
    // Also the mesh's name under /Engine. It must differ between cases, since the meshes of
    // earlier cases stay in the tree.
    std::string Title;
    std::string Vertices;
    std::string Indices;
    std::string CollectionIndices;
    // Empty when the lock must succeed, otherwise the exact text expected after "Reason: ".
    std::string Reason;
  };
  const std::string noVertex = " can not provide a vertex for every index in "
                               "the bound index source context at ";
  // Having no indices is refused even with four vertices, with the same message as too few
  // vertices. Equal file content does not make two sources interchangeable: FileA and FileB are
  // told apart by path. A collection without a source is reported with an empty path, hence "at ."
  // at the end.
  const std::vector<SCase> cases = {
      {"Fits", "Vertices4", "Indices", "Indices", ""},
      {"TooFewVertices", "Vertices3", "Indices", "Indices",
       "The bound vertex source context at /Resource/Vertices3" + noVertex +
           "/Resource/Indices."},
      {"NoIndicesNoVertices", "Vertices0", "NoIndices", "NoIndices",
       "The bound vertex source context at /Resource/Vertices0" + noVertex +
           "/Resource/NoIndices."},
      {"NoIndices", "Vertices4", "NoIndices", "NoIndices",
       "The bound vertex source context at /Resource/Vertices4" + noVertex +
           "/Resource/NoIndices."},
      {"SameFileOtherSource", "Vertices4", "FileA", "FileB",
       "It uses the index source context at /Resource/FileA, but the bound "
       "index set collection context at /Engine/SameFileOtherSource/"
       "Collection uses the index source context at /Resource/FileB."},
      {"CollectionWithoutSource", "Vertices4", "Indices", "",
       "It uses the index source context at /Resource/Indices, but the bound "
       "index set collection context at /Engine/CollectionWithoutSource/"
       "Collection uses the index source context at ."},
      {"FileFits", "Vertices4", "FileA", "FileA", ""},
  };
  for (const SCase &each : cases) {
    SCOPED_TRACE(each.Title);
    CMeshContext *mesh = AddMesh(each.Title, each.Vertices, each.Indices,
                                 each.CollectionIndices);
    ASSERT_TRUE(mesh);
    const std::string causes = LockFailure(mesh);
    if (each.Reason.empty()) {
      EXPECT_EQ(causes, "");
      continue;
    }
    // The text is searched for, not compared whole, because the causes may hold more around it.
    // The closing line break makes sure that the reason ends where expected.
    EXPECT_NE(causes.find("Failed to compile the mesh context at /Engine/" +
                          each.Title + ".\nReason: " + each.Reason + "\n"),
              std::string::npos)
        << causes;
    EXPECT_LT(mesh->GetState(), ORVCS_COMPILED);
  }
}

// A compiled mesh keeps its file source's array loaded.
TEST_F(Meshes, CompiledMeshHoldsItsArrays) {
  // The mesh and its collection name the same source, as they must for the lock to succeed.
  CMeshContext *mesh = AddMesh("Mesh", "Vertices4", "FileA", "FileA");
  mesh->Lock();
  auto *source = ContextAs<CIndexFileSourceContext>("/Resource/FileA");
  ASSERT_NE(source->GetIndexArray(), nullptr);
  // One entry, although both the mesh and its collection use the source.
  EXPECT_EQ(GetSharedIndexArrayCache().GetEntryCount(), 1u);
  mesh->Unlock();
  // Giving back the one lock takes the mesh from compiled down to resolved, no further.
  EXPECT_EQ(mesh->GetState(), ORVCS_RESOLVED);
}

} // namespace
