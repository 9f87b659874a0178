// FileMesh.cpp: the mesh of a vertex-array file and an index-array file.
#include "tests/support/FileMesh.h"

#include "geometry/IndexSetCollection.h"

#include "geometry/IndexBuffer.h"
#include "geometry/IndexFileSource.h"
#include "geometry/IndexSet.h"
#include "geometry/VertexBuffer.h"
#include "geometry/VertexFileSource.h"

namespace testsupport {

std::unique_ptr<CMesh> MakeFileMesh(const std::string &vertexFile,
                                    const std::string &indexFile,
                                    std::uint32_t indexCount) {
  auto mesh = std::make_unique<CMesh>("Mesh");
  auto vertexSource =
      std::make_unique<CVertexFileSource>("VertexSource", vertexFile);
  // References are set before the source moves into the mesh, because the local pointer is null
  // afterwards.
  vertexSource->AddReferenceString("Directory", "/Resource/WorkingDirectory");
  mesh->AddChild(std::move(vertexSource));
  auto indexSource =
      std::make_unique<CIndexFileSource>("IndexSource", indexFile);
  indexSource->AddReferenceString("Directory", "/Resource/WorkingDirectory");
  mesh->AddChild(std::move(indexSource));
  auto vertexBuffer = std::make_unique<CVertexBuffer>("VertexBuffer");
  // The buffer names its source by path through the parent, so the path must match the name
  // "VertexSource" given to the sibling above. The index buffer follows the same pattern with
  // "IndexSource".
  vertexBuffer->AddReferenceString("VertexSource", "Parent/VertexSource");
  vertexBuffer->AddReferenceString("Device", "/Engine/Device");
  mesh->AddChild(std::move(vertexBuffer));
  auto indexBuffer = std::make_unique<CIndexBuffer>("IndexBuffer");
  indexBuffer->AddReferenceString("IndexSource", "Parent/IndexSource");
  indexBuffer->AddReferenceString("Device", "/Engine/Device");
  mesh->AddChild(std::move(indexBuffer));
  auto indexSets =
      std::make_unique<CIndexSetCollection>("IndexSetCollection", 1);
  // This path goes through the index buffer, whose own "IndexSource" reference was set above, and
  // not straight to the sibling source. Renaming the buffer or that reference would break it.
  indexSets->AddReferenceString("IndexSource",
                                "Parent/IndexBuffer/IndexSource");
  // The set starts at index 0; with an indexCount of 36 it covers indices 0 to 35.
  indexSets->AddChild(std::make_unique<CIndexSet>(0, 0, indexCount));
  mesh->AddChild(std::move(indexSets));
  return mesh;
}

} // namespace testsupport
