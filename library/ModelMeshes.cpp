// ModelMeshes.cpp: the vertex and index arrays of mesh chunks, written as
// array files below the model's mesh directory, and the index sets that
// split a frame's triangles by material.
#include "library/ModelLoader.h"

#include "geometry/IndexSetCollection.h"
#include "model/ModelMesh.h"
#include "model/ORVMesh.h"
#include "model/ORVModelHeader.h"

#include "foundation/VertexArray.h"
#include "foundation/VertexStructure.h"
#include "geometry/IndexArray.h"
#include "geometry/IndexSet.h"
#include "geometry/MeshPartition.h"

#include "framework/Instantiator.h"
#include "framework/Placeholder.h"
#include "framework/UpdateManager.h"

#include "application/ReplacingFileStream.h"
#include "foundation/WidePath.h"

#include <boost/archive/binary_oarchive.hpp>
#include <boost/filesystem.hpp>

#include <algorithm>
#include <cstring>
#include <exception>
#include <filesystem>
#include <span>
#include <sstream>
#include <string>
#include <system_error>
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

// One member of the model layout filled from a chunk array: Size bytes of
// source element k (k below Count) go to Offset in the vertex that file
// vertex k becomes.
struct SMemberCopy {
  const std::uint8_t *Source = nullptr;
  std::size_t SourceStride = 0;
  std::uint64_t Count = 0;
  std::uint32_t Size = 0;
  std::uint32_t Offset = 0;
};

// Unit-sphere directions of compressed normals through two tables, one
// entry per value of each angle: the sine and cosine of the first angle,
// and of the second. Each product is the one SCompressedNormal::Decode
// forms, from the factors Decode gives for a normal with the other angle
// 0 (whose sine is 0 and cosine 1), so the result is Decode's to the bit.
class CNormalDecoder {
public:
  CNormalDecoder() : m_first(65536), m_second(65536) {
    for (int value = -32768; value < 32768; ++value) {
      const auto angle = static_cast<std::int16_t>(value);
      const C3DVector first = SCompressedNormal{angle, 0}.Decode();
      const C3DVector second = SCompressedNormal{0, angle}.Decode();
      m_first[Slot(angle)] = {-first.y, first.z};
      m_second[Slot(angle)] = {second.x, second.z};
    }
  }
  C3DVector Decode(const SCompressedNormal &normal) const {
    const SSineCosine &theta = m_first[Slot(normal.a)];
    const SSineCosine &phi = m_second[Slot(normal.b)];
    return C3DVector(phi.Sine * theta.Cosine, -theta.Sine,
                     phi.Cosine * theta.Cosine);
  }

private:
  struct SSineCosine {
    float Sine;
    float Cosine;
  };
  static std::size_t Slot(std::int16_t angle) {
    return static_cast<std::uint16_t>(angle);
  }
  std::vector<SSineCosine> m_first;
  std::vector<SSineCosine> m_second;
};

// The tables pay for themselves from this many normals on.
constexpr std::uint32_t kNormalTableVertices = 32768;

const CNormalDecoder &NormalDecoder() {
  static const CNormalDecoder decoder;
  return decoder;
}

// Copies the bytes of one member, of one of the sizes the model layout
// uses, with a fixed-size copy.
inline void CopyMember(std::uint8_t *target, const std::uint8_t *source,
                       std::uint32_t size) {
  switch (size) {
  case 4:
    std::memcpy(target, source, 4);
    break;
  case 8:
    std::memcpy(target, source, 8);
    break;
  case 12:
    std::memcpy(target, source, 12);
    break;
  case 16:
    std::memcpy(target, source, 16);
    break;
  default:
    std::memcpy(target, source, size);
    break;
  }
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

// Writes the array as an array file at the path; the system's error.
template <class TArray, class TSave>
std::error_code WriteArrayFile(const boost::filesystem::path &path,
                               const TArray &array, TSave save) {
  const std::filesystem::path target(path.native());
  return ReplaceFileWhole(target, [&](std::ostream &file) {
    boost::archive::binary_oarchive archive(file);
    save(archive, array);
  });
}

// The model-layout vertices of a mesh chunk, gathered from its arrays in
// any order of file vertices. A member whose chunk array is too short is
// left as it is, whole, or (positions and normals) from the first vertex
// it lacks on.
class CVertexGather {
public:
  CVertexGather(const CVertexStructure &structure, const CORVMesh &mesh,
                const CORVModelHeader &header);

  // Fills the count vertices at the target (stride bytes apart) from the
  // file vertices fileNumbers[0] to fileNumbers[count - 1], each below the
  // chunk's vertex count.
  void Fill(std::uint8_t *target, const std::uint32_t *fileNumbers,
            std::uint32_t count) const;

private:
  std::size_t m_stride = 0;
  std::vector<SMemberCopy> m_copies;
  const SCompressedNormal *m_normals = nullptr;
  std::uint64_t m_normalCount = 0;
  std::uint32_t m_normalOffset = 0;
  const CNormalDecoder *m_decoder = nullptr;
};

CVertexGather::CVertexGather(const CVertexStructure &structure,
                             const CORVMesh &mesh,
                             const CORVModelHeader &header)
    : m_stride(structure.GetStride()) {
  const std::uint64_t vertexCount = mesh.VertexCount.Get();
  // The first size bytes of each of count source elements, sourceStride
  // bytes apart, go to the member.
  auto addCopy = [this](const CVertexStructure::SMember *member,
                        const void *source, std::size_t sourceStride,
                        std::uint64_t count, std::uint32_t size) {
    if (member && count > 0 && size > 0)
      m_copies.push_back({static_cast<const std::uint8_t *>(source),
                          sourceStride, count, size, member->Offset});
  };
  // Count when the array holds count elements of the stride, else 0.
  auto whole = [vertexCount](std::size_t size, std::uint64_t stride) {
    return stride != 0 && size / stride >= vertexCount ? vertexCount : 0;
  };

  const std::vector<C3DVector> &positions = mesh.Positions.Get();
  addCopy(FindMember(structure, "MeshSpacePosition", 12), positions.data(),
          sizeof(C3DVector),
          std::min<std::uint64_t>(vertexCount, positions.size()), 12);
  const std::vector<std::uint32_t> &setSizes = header.TexCoordSetSizes.Get();
  for (std::uint32_t i = 0; i < 8; ++i) {
    const auto *member = FindMember(structure, "TexCoord" + std::to_string(i));
    const std::vector<float> &set = mesh.TexCoords[i].Get();
    if (member && setSizes[i] > 0)
      addCopy(
          member, set.data(), std::size_t{setSizes[i]} * sizeof(float),
          whole(set.size(), setSizes[i]),
          4 * std::min<std::uint32_t>({setSizes[i], 4, member->GetSize() / 4}));
  }
  const std::uint32_t weights = header.SkinWeightCount.Get();
  if (weights > 0) {
    const std::vector<std::uint8_t> &skinIndices = mesh.SkinIndices.Get();
    addCopy(FindMember(structure, "SkinIndices", 4), skinIndices.data(), 4,
            whole(skinIndices.size(), 4), 4);
    const std::vector<float> &skinWeights = mesh.SkinWeights.Get();
    if (const auto *member = FindMember(structure, "SkinWeights"))
      addCopy(member, skinWeights.data(), std::size_t{weights} * sizeof(float),
              whole(skinWeights.size(), weights),
              4 * std::min<std::uint32_t>({weights, 3, member->GetSize() / 4}));
  }
  const std::vector<SCompressedNormal> &normals = mesh.Normals.Get();
  if (const auto *member = FindMember(structure, "MeshSpaceNormal", 12)) {
    m_normals = normals.data();
    m_normalCount = std::min<std::uint64_t>(vertexCount, normals.size());
    m_normalOffset = member->Offset;
    if (m_normalCount >= kNormalTableVertices)
      m_decoder = &NormalDecoder();
  }
}

void CVertexGather::Fill(std::uint8_t *target, const std::uint32_t *fileNumbers,
                         std::uint32_t count) const {
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint32_t k = fileNumbers[i];
    for (const SMemberCopy &copy : m_copies)
      if (k < copy.Count)
        CopyMember(target + copy.Offset, copy.Source + k * copy.SourceStride,
                   copy.Size);
    if (k < m_normalCount) {
      const C3DVector normal =
          m_decoder ? m_decoder->Decode(m_normals[k]) : m_normals[k].Decode();
      std::memcpy(target + m_normalOffset, &normal, 12);
    }
    target += m_stride;
  }
}

// Bytes of the piece in which a vertex file's vertices are gathered and
// written.
constexpr std::size_t kVertexPieceBytes = 256 * 1024;

// Writes the vertex array file of the gathered vertices of the file
// numbers, as SaveCVertexArrayBinary writes an array of those vertices,
// without holding the array: the head of an empty array of the structure,
// whose last 4 bytes are its vertex count, with the count of the numbers
// in their place, then the vertex bytes piece by piece. The system's error
// when the file cannot be written.
std::error_code WriteVertexArrayFile(const boost::filesystem::path &path,
                                     const CVertexStructure &structure,
                                     const CVertexGather &gather,
                                     const std::uint32_t *fileNumbers,
                                     std::uint32_t count) {
  std::ostringstream head;
  try {
    boost::archive::binary_oarchive archive(head);
    SaveCVertexArrayBinary(archive, CVertexArray(structure, 0));
  } catch (const std::exception &) {
    return std::make_error_code(std::errc::io_error);
  }
  std::string bytes = head.str();
  if (bytes.size() < 4)
    return std::make_error_code(std::errc::io_error);
  for (std::size_t i = 0; i < 4; ++i)
    bytes[bytes.size() - 4 + i] = static_cast<char>(count >> (8 * i));

  const std::filesystem::path target(path.native());
  return ReplaceFileWhole(target, [&](std::ostream &file) {
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    const std::size_t stride = structure.GetStride();
    if (stride == 0 || count == 0)
      return;
    const auto perPiece = static_cast<std::uint32_t>(
        std::clamp<std::size_t>(kVertexPieceBytes / stride, 1, count));
    std::vector<std::uint8_t> piece(perPiece * stride);
    for (std::uint32_t first = 0; first < count && file; first += perPiece) {
      const std::uint32_t n = std::min(perPiece, count - first);
      gather.Fill(piece.data(), fileNumbers + first, n);
      file.write(reinterpret_cast<const char *>(piece.data()),
                 static_cast<std::streamsize>(n * stride));
    }
  });
}

} // namespace

bool BuildModelMeshes(CModelDefinition &definition, const CORVMesh &mesh,
                      const CORVModelHeader &header,
                      const CVertexStructure &structure,
                      const std::wstring &meshDirectory,
                      CModelVertexOrders &orders) {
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
  const std::string where = " of part " + std::to_string(part) +
                            ", level of detail " + std::to_string(lod);
  if (!indexed && frame == 0) {
    LogModelLoadFailure(definition, ". Frame 0" + where +
                                        " has no indices; only the later "
                                        "frames share those of frame 0.");
    return false;
  }
  if (!indexed && !tree.Holds(part, lod, frame)) {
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
                                  const boost::filesystem::path &path,
                                  const std::error_code &error) {
    LogModelLoadFailure(
        definition, std::string(". The file for ") + what + " at path \"" +
                        path.string() +
                        "\" could not be written: " + error.message() + ".");
    return false;
  };

  // The vertex array must fit 32 bits; grouping by material, which may
  // copy vertices, can still make it too large.
  const std::uint32_t vertexCount = mesh.VertexCount.Get();
  if (std::uint64_t{vertexCount} * structure.GetStride() > 0xFFFFFFFFu)
    return notWritten("a vertex array", vertexPath,
                      std::make_error_code(std::errc::file_too_large));

  // The file's numbers of the vertices in the order they are written: a
  // mesh without indices follows frame 0, whose index data it draws with;
  // grouping by material orders those of a mesh with indices.
  const std::uint32_t *writeOrder = nullptr;
  std::uint32_t writeCount = 0;
  if (!indexed) {
    const auto found = orders.find({part, lod});
    const std::string frameText = ". Frame " + std::to_string(frame) + where;
    if (found == orders.end()) {
      LogModelLoadFailure(definition,
                          frameText + " shares the indices of frame 0, which "
                                      "the file holds only after it.");
      return false;
    }
    if (found->second.FileVertexCount != vertexCount) {
      LogModelLoadFailure(
          definition, frameText + " has " + std::to_string(vertexCount) +
                          " vertices, but frame 0, whose indices it shares, "
                          "has " +
                          std::to_string(found->second.FileVertexCount) + ".");
      return false;
    }
    writeOrder = found->second.FileNumbers.data();
    writeCount = static_cast<std::uint32_t>(found->second.FileNumbers.size());
  }

  CIndexArray indices;
  std::vector<std::uint32_t> sourceVertices;
  if (indexed) {
    const std::uint64_t triangles = mesh.TriangleCount.Get();
    const bool wide = vertexCount > 65535;
    const std::vector<std::uint16_t> &narrowIndices = mesh.Indices16.Get();
    const std::vector<std::uint32_t> &wideIndices = mesh.Indices32.Get();
    const std::vector<std::uint16_t> &materials = mesh.MaterialIndices.Get();
    std::vector<std::uint32_t> ends;
    bool partitioned = false;
    // The chunk's arrays are grouped where they are; the file's vertex
    // numbers come out in the order the vertices are written in.
    if ((wide ? wideIndices.size() : narrowIndices.size()) == 3 * triangles &&
        materials.size() == triangles) {
      partitioned = wide ? PartitionIndicesByMaterial(
                               std::span<const std::uint32_t>(wideIndices),
                               std::span<const std::uint16_t>(materials),
                               vertexCount, indices, sourceVertices, ends)
                         : PartitionIndicesByMaterial(
                               std::span<const std::uint16_t>(narrowIndices),
                               std::span<const std::uint16_t>(materials),
                               vertexCount, indices, sourceVertices, ends);
      writeOrder = sourceVertices.data();
      writeCount = static_cast<std::uint32_t>(sourceVertices.size());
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

  // Kept for the frames that share frame 0's index data.
  if (indexed && frame == 0 && tree.Frames->GetElementCount() > 1) {
    SModelVertexOrder &kept = orders[{part, lod}];
    kept.FileVertexCount = vertexCount;
    kept.FileNumbers = std::move(sourceVertices);
    writeOrder = kept.FileNumbers.data();
  }
  if (std::uint64_t{writeCount} * structure.GetStride() > 0xFFFFFFFFu)
    return notWritten("a vertex array", vertexPath,
                      std::make_error_code(std::errc::file_too_large));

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
  const CVertexGather gather(structure, mesh, header);
  if (const std::error_code error = WriteVertexArrayFile(
          vertexPath, structure, gather, writeOrder, writeCount))
    return notWritten("a vertex array", vertexPath, error);
  if (indexed)
    if (const std::error_code error =
            WriteArrayFile(indexPath, indices, SaveCIndexArrayBinary))
      return notWritten("an index array", indexPath, error);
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
