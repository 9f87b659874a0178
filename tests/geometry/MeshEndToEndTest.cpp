// MeshEndToEndTest.cpp: a mesh partitioned by material, written as vertex
// and index files and read back by a tree like the default mesh, whose
// index sets follow a change of the index file.
#include "geometry/IndexBuffer.h"
#include "geometry/IndexSetCollection.h"
#include "geometry/Mesh.h"
#include "geometry/MeshPartition.h"

#include "tests/geometry/GeometryTreeSupport.h"
#include "tests/render/fakes/FakeGeometrySources.h"

#include <gtest/gtest.h>

using namespace geometrytest;

namespace {

class MeshEndToEnd : public GeometryTreeTest {
protected:
  // /Engine/DefaultMesh with the file sources "VertexSource" and
  // "IndexSource", "VertexBuffer", "IndexBuffer" and "IndexSetCollection"
  // with one index set per subset end.
  void AddDefaultMesh(const std::vector<std::uint32_t> &subsetEnds) {
    CUpdateScope scope;
    auto mesh = std::make_unique<CMesh>("DefaultMesh");
    mesh->AddChild(MakeFileSource("VertexSource", "Mesh.vtx"));
    mesh->AddChild(MakeFileSource<CIndexFileSource>("IndexSource", "Mesh.idx"));
    mesh->AddChild(MakeVertexBuffer("VertexBuffer", "Parent/VertexSource",
                                    "/Engine/Device"));
    auto indexBuffer = std::make_unique<CIndexBuffer>("IndexBuffer");
    indexBuffer->AddReferenceString("IndexSource", "Parent/IndexSource");
    indexBuffer->AddReferenceString("Device", "/Engine/Device");
    mesh->AddChild(std::move(indexBuffer));
    auto collection = std::make_unique<CIndexSetCollection>(
        "IndexSetCollection", static_cast<std::uint32_t>(subsetEnds.size()));
    collection->AddReferenceString("IndexSource",
                                   "Parent/IndexBuffer/IndexSource");
    std::uint32_t begin = 0;
    for (std::uint32_t k = 0; k < subsetEnds.size(); ++k) {
      collection->AddChild(
          std::make_unique<CIndexSet>(k, 3 * begin, 3 * subsetEnds[k]));
      begin = subsetEnds[k];
    }
    mesh->AddChild(std::move(collection));
    AddChildTo(*engine, std::move(mesh));
  }

  // first vertex and vertex end of each index set.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> VertexRanges() {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges;
    for (const char *name : {"Subset0", "Subset1", "Subset2"}) {
      auto *set = ContextAs<CIndexSetContext>(
          std::string("/Engine/DefaultMesh/IndexSetCollection/") + name);
      EXPECT_EQ(CompileFailure(set), "") << name;
      ranges.emplace_back(set->GetFirstVertex(), set->GetVertexEnd());
    }
    return ranges;
  }
};

TEST_F(MeshEndToEnd, PartitionedFilesCompileAndFollowANewIndexFile) {
  // A fan of three triangles over five vertices; materials 2, 0, 2.
  const CIndexArray source = MakeIndexArray({0, 1, 2, 0, 2, 3, 0, 3, 4}, false);
  CVertexArray vertices = MakeLine(5);
  CIndexArray partitioned;
  std::vector<std::uint32_t> ends;
  ASSERT_TRUE(
      PartitionMeshByMaterial(source, partitioned, vertices, ends, {2, 0, 2}));
  ASSERT_EQ(ends, (std::vector<std::uint32_t>{1, 1, 3}));
  ASSERT_EQ(vertices.GetVertexCount(), 8u);
  WriteVertexFile("Mesh.vtx", vertices);
  WriteIndexFile("Mesh.idx", partitioned);
  AddDefaultMesh(ends);

  auto *mesh = ContextAs<CMeshContext>("/Engine/DefaultMesh");
  auto *indexBuffer =
      ContextAs<CIndexBufferContext>("/Engine/DefaultMesh/IndexBuffer");
  ASSERT_TRUE(mesh && indexBuffer);
  EXPECT_EQ(CompileFailure(mesh), "");
  EXPECT_EQ(CompileFailure(indexBuffer), "");
  ASSERT_TRUE(indexBuffer->GetIndexBufferData());
  EXPECT_EQ(indexBuffer->GetIndexBufferData()->IndexCount, 9u);
  EXPECT_EQ(indexBuffer->GetIndexBufferData()->VertexCount, 8u);
  // Subset 0 draws vertices [0, 3), subset 1 is empty, subset 2 [3, 8).
  EXPECT_EQ(VertexRanges(),
            (std::vector<std::pair<std::uint32_t, std::uint32_t>>{
                {0, 3}, {0, 0}, {3, 8}}));

  // Another index file: the sets compile again over its indices.
  WriteIndexFile("Other.idx",
                 MakeIndexArray({5, 6, 7, 0, 1, 2, 3, 4, 0}, true));
  auto *stream = dynamic_cast<CFileStream<1> *>(ResolveComponentPath(
      root.get(), CComponentPath("/Engine/DefaultMesh/IndexSource/File")));
  ASSERT_TRUE(stream);
  stream->SetFilePath("Other.idx");
  EXPECT_EQ(CompileFailure(mesh), "");
  EXPECT_EQ(CompileFailure(indexBuffer), "");
  EXPECT_TRUE(indexBuffer->GetIndexBufferData()->Indices32Bit);
  EXPECT_EQ(VertexRanges(),
            (std::vector<std::pair<std::uint32_t, std::uint32_t>>{
                {5, 8}, {0, 0}, {0, 5}}));
}

} // namespace
