// ModelMeshes.cpp: the vertex and index arrays of mesh chunks, written as
// array files below the model's mesh directory, and the index sets that
// split a frame's triangles by material.
#include "library/ModelLoader.h"

#include "model/IndexSetCollection.h"
#include "model/ModelMesh.h"
#include "model/ORVMesh.h"
#include "model/ORVModelHeader.h"

#include "geometry/IndexArray.h"
#include "geometry/IndexSet.h"
#include "geometry/MeshPartition.h"
#include "geometry/VertexArray.h"
#include "geometry/VertexStructure.h"

#include "framework/Instantiator.h"
#include "framework/Placeholder.h"
#include "framework/UpdateManager.h"

#include "foundation/WidePath.h"

#include <boost/archive/binary_oarchive.hpp>
#include <boost/filesystem.hpp>
#include <boost/filesystem/fstream.hpp>

#include <algorithm>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

namespace {

template <class T>
T *MeshTreeChild(const CParentComponent *parent, const char *name) {
  return parent ? dynamic_cast<T *>(FindChild(parent, name)) : nullptr;
}

// The mesh tree of the definition: the collections of "Definition/Mesh"
// that number the parts, levels of detail and frames, and the instance
// "Model/Mesh" whose placeholders carry each frame's own components.
struct SMeshTree {
  CModelMesh *Parts = nullptr;
  CModelPartMesh *LODs = nullptr;
  CModelLODMesh *Frames = nullptr;
  CInstantiator *Instance = nullptr;

  explicit SMeshTree(const CModelDefinition &definition) {
    auto *folder = MeshTreeChild<CParentComponent>(&definition, "Definition");
    auto *model = MeshTreeChild<CParentComponent>(&definition, "Model");
    auto *meshes = MeshTreeChild<CParentComponent>(folder, "Mesh");
    Parts = MeshTreeChild<CModelMesh>(meshes, "Model");
    LODs = MeshTreeChild<CModelPartMesh>(meshes, "Part");
    Frames = MeshTreeChild<CModelLODMesh>(meshes, "LOD");
    Instance = MeshTreeChild<CInstantiator>(model, "Mesh");
  }
  bool IsComplete() const { return Parts && LODs && Frames && Instance; }
  // Each index below the count of its level.
  bool Holds(std::uint32_t part, std::uint32_t lod, std::uint32_t frame) const {
    return IsComplete() && part < Parts->GetElementCount() &&
           lod < LODs->GetElementCount() && frame < Frames->GetElementCount();
  }
};

std::string FramePath(std::uint32_t part, std::uint32_t lod,
                      std::uint32_t frame) {
  return "Part" + std::to_string(part) + "/LOD" + std::to_string(lod) +
         "/Frame" + std::to_string(frame);
}

std::wstring Widen(const std::string &text) {
  return std::wstring(text.begin(), text.end());
}

// Copies count floats per vertex from the array (stride floats apart) into
// the member at offset.
void CopyFloats(CVertexArray &vertices, std::uint32_t offset,
                const std::vector<float> &source, std::uint32_t stride,
                std::uint32_t count) {
  const std::uint32_t vertexStride = vertices.GetVertexStructure().GetStride();
  std::uint8_t *data = vertices.GetVertexData();
  const std::uint32_t n = vertices.GetVertexCount();
  if (stride == 0 || source.size() / stride < n)
    return;
  for (std::uint32_t k = 0; k < n; ++k)
    std::memcpy(data + std::size_t(k) * vertexStride + offset,
                source.data() + std::size_t(k) * stride, count * sizeof(float));
}

// The member of the name with exactly the size, or null.
const CVertexStructure::SMember *FindMember(const CVertexStructure &structure,
                                            const std::string &name,
                                            std::uint32_t size = 0) {
  auto member = structure.FindMember(name);
  if (member == structure.GetMembers().end() ||
      (size != 0 && member->GetSize() != size))
    return nullptr;
  return &*member;
}

// Writes the array as an array file at the path; false when the file
// cannot be opened or written.
template <class TArray, class TSave>
bool WriteArrayFile(const boost::filesystem::path &path, const TArray &array,
                    TSave save) {
  boost::filesystem::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (!file)
    return false;
  try {
    boost::archive::binary_oarchive archive(file);
    save(archive, array);
  } catch (const std::exception &) {
    return false;
  }
  file.close();
  return !file.fail();
}

} // namespace

bool BuildModelMeshes(CModelDefinition &definition, const CORVMesh &mesh,
                      const CORVModelHeader &header,
                      const CVertexStructure &structure,
                      const std::wstring &meshDirectory) {
  const std::uint32_t part = mesh.PartIndex.Get();
  const std::uint32_t lod = mesh.LODIndex.Get();
  const std::uint32_t frame = mesh.FrameIndex.Get();
  const bool indexed = mesh.HasIndices.Get();

  // The mesh must have its place in the tree before anything is made or
  // written; a mesh without indices shares those of an earlier frame 0.
  const SMeshTree tree(definition);
  if (indexed && !tree.Holds(part, lod, frame)) {
    LogModelLoadFailure(definition,
                        ". An index partition could not be applied.");
    return false;
  }
  if (!indexed && (frame == 0 || !tree.Holds(part, lod, frame))) {
    LogModelLoadFailure(definition, ". The necessary components for setting "
                                    "up a shared index buffer were not found.");
    return false;
  }

  const std::string relative = FramePath(part, lod, frame);
  const boost::filesystem::path vertexPath(
      JoinWidePath(meshDirectory, Widen(relative + "/VertexData")));
  const boost::filesystem::path indexPath(
      JoinWidePath(meshDirectory, Widen(relative + "/IndexData")));
  auto notWritten = [&definition](const char *what,
                                  const boost::filesystem::path &path) {
    LogModelLoadFailure(definition, std::string(". The file for ") + what +
                                        " at path \"" + path.string() +
                                        "\" could not be written.");
    return false;
  };

  const std::uint32_t vertexCount = mesh.VertexCount.Get();
  CVertexArray vertices;
  try {
    vertices.Reset(structure, vertexCount);
  } catch (const std::exception &) {
    return notWritten("a vertex array", vertexPath);
  }
  const std::uint32_t stride = structure.GetStride();
  std::uint8_t *data = vertices.GetVertexData();
  const std::vector<C3DVector> &positions = mesh.Positions.Get();
  const std::vector<SCompressedNormal> &normals = mesh.Normals.Get();
  if (const auto *member = FindMember(structure, "MeshSpacePosition", 12))
    for (std::uint32_t k = 0; k < vertexCount && k < positions.size(); ++k)
      std::memcpy(data + std::size_t(k) * stride + member->Offset,
                  &positions[k], 12);
  if (const auto *member = FindMember(structure, "MeshSpaceNormal", 12))
    for (std::uint32_t k = 0; k < vertexCount && k < normals.size(); ++k) {
      const C3DVector normal = normals[k].Decode();
      std::memcpy(data + std::size_t(k) * stride + member->Offset, &normal, 12);
    }
  const std::vector<std::uint32_t> &setSizes = header.TexCoordSetSizes.Get();
  for (std::uint32_t i = 0; i < 8; ++i) {
    const auto *member = FindMember(structure, "TexCoord" + std::to_string(i));
    if (member && setSizes[i] > 0)
      CopyFloats(
          vertices, member->Offset, mesh.TexCoords[i].Get(), setSizes[i],
          std::min<std::uint32_t>({setSizes[i], 4, member->GetSize() / 4}));
  }
  const std::uint32_t weights = header.SkinWeightCount.Get();
  const std::vector<std::uint8_t> &skinIndices = mesh.SkinIndices.Get();
  if (const auto *member = FindMember(structure, "SkinIndices", 4);
      member && weights > 0 && skinIndices.size() / 4 >= vertexCount)
    for (std::uint32_t k = 0; k < vertexCount; ++k)
      std::memcpy(data + std::size_t(k) * stride + member->Offset,
                  &skinIndices[std::size_t(k) * 4], 4);
  if (const auto *member = FindMember(structure, "SkinWeights");
      member && weights > 0)
    CopyFloats(vertices, member->Offset, mesh.SkinWeights.Get(), weights,
               std::min<std::uint32_t>({weights, 3, member->GetSize() / 4}));

  CIndexArray indices;
  if (indexed) {
    const std::uint64_t triangles = mesh.TriangleCount.Get();
    const bool wide = vertexCount > 65535;
    const std::vector<std::uint16_t> &narrowIndices = mesh.Indices16.Get();
    const std::vector<std::uint32_t> &wideIndices = mesh.Indices32.Get();
    const std::vector<std::uint16_t> &materials16 = mesh.MaterialIndices.Get();
    std::vector<std::uint32_t> ends;
    bool partitioned = false;
    if ((wide ? wideIndices.size() : narrowIndices.size()) == 3 * triangles &&
        materials16.size() == triangles) {
      CIndexArray source(static_cast<std::uint32_t>(3 * triangles), wide);
      if (wide)
        std::copy(wideIndices.begin(), wideIndices.end(),
                  source.Get32BitIndices());
      else
        std::copy(narrowIndices.begin(), narrowIndices.end(),
                  source.Get16BitIndices());
      const std::vector<std::uint32_t> materials(materials16.begin(),
                                                 materials16.end());
      partitioned =
          PartitionMeshByMaterial(source, indices, vertices, ends, materials);
    }
    if (!partitioned) {
      LogModelLoadFailure(definition,
                          ". The index array could not be partitioned into "
                          "different subsets for different materials.");
      return false;
    }
    const std::uint32_t materialCount = header.MaterialCount.Get();
    if (ends.size() > materialCount) {
      LogModelLoadFailure(definition,
                          ". Some of the triangles have non-existant materials "
                          "assigned.");
      return false;
    }
    ends.resize(materialCount, static_cast<std::uint32_t>(triangles));
    auto collection = std::make_unique<CIndexSetCollection>(
        "IndexSetCollection", materialCount);
    std::uint32_t begin = 0;
    for (std::uint32_t j = 0; j < materialCount; ++j) {
      collection->AddChild(
          std::make_unique<CIndexSet>(j, 3 * begin, 3 * ends[j]));
      begin = ends[j];
    }
    if (!definition.AttachIndexSetCollection(std::move(collection), part, lod,
                                             frame)) {
      LogModelLoadFailure(definition,
                          ". An index partition could not be applied.");
      return false;
    }
  } else {
    CUpdateScope scope;
    auto *placeholder = dynamic_cast<CParentComponent *>(
        CreatePlaceholderPath(tree.Instance, CComponentPath(relative)));
    if (!placeholder) {
      LogModelLoadFailure(definition,
                          ". The necessary components for setting up a shared "
                          "index buffer were not found.");
      return false;
    }
    placeholder->AddReferenceString("IndexSource", "Parent/Frame0/IndexSource");
    placeholder->AddReferenceString("IndexSetCollection",
                                    "Parent/Frame0/IndexSetCollection");
  }

  boost::system::error_code error;
  boost::filesystem::create_directories(vertexPath.parent_path(), error);
  if (!error && indexed)
    boost::filesystem::create_directories(indexPath.parent_path(), error);
  if (error) {
    LogModelLoadFailure(definition,
                        ". An output directory could not be created:\n" +
                            error.message());
    return false;
  }
  if (!WriteArrayFile(vertexPath, vertices, SaveCVertexArrayBinary))
    return notWritten("a vertex array", vertexPath);
  if (indexed && !WriteArrayFile(indexPath, indices, SaveCIndexArrayBinary))
    return notWritten("an index array", indexPath);
  return true;
}

bool CModelDefinition::AttachIndexSetCollection(
    std::unique_ptr<CIndexSetCollection> collection, std::uint32_t part,
    std::uint32_t lod, std::uint32_t frame) {
  const SMeshTree tree(*this);
  if (!collection || !tree.Holds(part, lod, frame))
    return false;
  CUpdateScope scope;
  auto *placeholder = dynamic_cast<CParentComponent *>(CreatePlaceholderPath(
      tree.Instance, CComponentPath(FramePath(part, lod, frame))));
  if (!placeholder)
    return false;
  collection->SetName("IndexSetCollection");
  collection->AddReferenceString("IndexSource",
                                 "Parent/IndexBuffer/IndexSource");
  return placeholder->AddChild(std::move(collection));
}
