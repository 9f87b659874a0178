// ModelLoader.cpp: the chunk loop of the model loader, the mesh and batch
// trees, the vertex format and the vertex animation mode of a model.
#include "library/ModelLoader.h"

#include "library/Material.h"
#include "library/ShaderLibraryBuilding.h"
#include "library/TransformationLibrary.h"

#include "model/AnimationImage.h"
#include "model/Bone.h"
#include "model/Matrix4x4Math.h"
#include "model/ModelMesh.h"
#include "model/ORVBone.h"
#include "model/ORVFileHeader.h"
#include "model/ORVMaterial.h"
#include "model/ORVMesh.h"
#include "model/ORVModelHeader.h"

#include "foundation/VertexStructure.h"
#include "geometry/VertexFormat.h"

#include "render/MaterialBatchSet.h"
#include "render/ModelBatchSet.h"

#include "application/Directory.h"

#include "framework/Constant.h"
#include "framework/Define.h"
#include "framework/PathInstantiator.h"
#include "framework/PlainParentComponent.h"
#include "framework/UpdateManager.h"

#include "foundation/Logger.h"
#include "foundation/ScalarValue.h"

#include <algorithm>
#include <array>
#include <istream>
#include <limits>
#include <numeric>
#include <sstream>
#include <utility>

namespace {

// Both prefixes are followed directly by the definition's name, hence the space at their end.
const std::string kLoadPrefix = "The Orvalis model file being loaded to ";
const std::string kLoadInPrefix = "In the Orvalis model file being loaded to ";

void WarnLoad(const std::string &text) { GetLogger().LogWarning(text); }

std::string Decimal(std::uint32_t value) { return std::to_string(value); }

// The child of the name when it is a T.
template <class T>
T *LoaderChildAs(const CParentComponent *parent, const char *name) {
  // A null parent gives null, so lookups can be chained and only the last result tested: without
  // "Definition", the search for "Batch" and then for its child both end in null.
  return parent ? dynamic_cast<T *>(FindChild(parent, name)) : nullptr;
}

// The bytes of the chunk as written with the version: the least a chunk of
// its class occupies when its arrays and texts are empty.
std::uint64_t SmallestChunkBytes(const CChunk &chunk, const SVersion &version) {
  // Writing the chunk to memory lets the size follow the chunk's own layout for the version, with
  // no table of sizes to keep in step.
  std::ostringstream bytes;
  chunk.Write(bytes, version);
  return bytes.str().size();
}

// Adds count chunks of the size to the total; false once the total passes
// the limit.
bool AddChunks(std::uint64_t &total, std::uint64_t count, std::uint64_t size,
               std::uint64_t limit) {
  // Dividing the room left avoids the overflow that count * size could cause. With limit 100,
  // total 40 and size 20, three chunks fit and bring the total to 100, while four are refused. The
  // total never exceeds the limit, so the subtraction cannot wrap.
  if (size != 0 && count > (limit - total) / size)
    return false;
  total += count * size;
  return true;
}

// What the loader keeps between chunks.
struct SLoadState {
  SLoadState(CModelDefinition &definition, std::istream &stream)
      : Definition(definition), Stream(stream) {}

  // Definition and Stream are borrowed from the caller of LoadModelFile and must outlive the
  // state, which lives on that function's stack.
  CModelDefinition &Definition;
  std::istream &Stream;
  // Taken from the file header before the chunk loop starts; each chunk is read according to it.
  SVersion Version;
  // An absolute stream position, not a length. It bounds both the header's counts and the chunks
  // that are skipped.
  std::uint64_t StreamEnd = 0;
  CORVModelHeader Header;
  // Set once the header is read completely. Meshes and bones are refused before that, as they
  // depend on its counts and layout.
  bool bHeaderSeen = false;
  // Becomes true with the first mesh that has a tangent frame and stays true; FinishModel then
  // looks for the texture coordinate sets that hold it.
  bool bTangentFrames = false;
  // Built once from the model header, then used for every mesh and at the end for the vertex
  // format, so that the stored data and the declarations agree.
  CVertexStructure Structure;
  CModelVertexOrders VertexOrders;
  // The mesh chunk, read anew for each mesh: its arrays keep their memory
  // from one mesh to the next.
  std::unique_ptr<CORVMesh> Mesh;
  // One slot per bone of the header, indexed by bone index. A slot stays null until its chunk
  // arrives, which is how a missing bone is found after the loop.
  std::vector<std::unique_ptr<CORVBone>> Bones;

  void Damaged() const {
    WarnLoad(kLoadPrefix + Definition.GetName() +
             " is damaged. Loading has failed.");
  }
};

// Whether the header's counts leave room for their chunks in the rest of
// the stream, each chunk at its smallest: the meshes of every part, level
// of detail and frame, the materials and the bones together; and, since
// each of them sizes a level of the mesh tree on its own, no more parts,
// levels of detail or frames than there is room for meshes.
bool HeaderCountsFit(SLoadState &state, std::uint32_t frameCount) {
  // Runs before anything is built, so that a small file with huge counts cannot make the loader
  // create millions of components. The position is the one just behind the model header.
  const CORVModelHeader &header = state.Header;
  const std::streamoff position = state.Stream.tellg();
  if (position < 0 || std::uint64_t(position) > state.StreamEnd)
    return false;
  const std::uint64_t rest = state.StreamEnd - std::uint64_t(position);

  // The mesh is constructed from the header, so its smallest size is that of a mesh of this model.
  CORVMesh mesh(header);
  CORVMaterial material;
  CORVBone bone;
  const std::uint64_t meshBytes = SmallestChunkBytes(mesh, state.Version);
  const std::uint64_t parts = header.PartCount.Get();
  const std::uint64_t lods = header.LODCount.Get();
  // The product alone would miss this case: a million parts with no levels of detail need no mesh
  // chunk at all, yet the mesh tree would get a million part components.
  if (std::max({parts, lods, std::uint64_t{frameCount}}) > rest / meshBytes)
    return false;
  // Each count is below 2^32, so the first product fits 64 bits.
  std::uint64_t meshes = parts * lods;
  // The second product can pass 64 bits, so it is tested by division first. For 2 parts, 3 levels
  // and 4 frames the result is 24 meshes.
  if (frameCount != 0 &&
      meshes > std::numeric_limits<std::uint64_t>::max() / frameCount)
    return false;
  meshes *= frameCount;
  std::uint64_t total = 0;
  // The three kinds share one total: materials get only the room the meshes leave, and bones what
  // is left after both.
  return AddChunks(total, meshes, meshBytes, rest) &&
         AddChunks(total, header.MaterialCount.Get(),
                   SmallestChunkBytes(material, state.Version), rest) &&
         AddChunks(total, header.BoneCount.Get(),
                   SmallestChunkBytes(bone, state.Version), rest);
}

// The model header and everything it sizes. False when loading stops; the
// warning is logged.
bool ReadModelHeader(SLoadState &state) {
  // The order matters: the header is read, its counts are checked against the stream, and only
  // then are the trees, the vertex layout and the skeleton built from them. Later chunks rely on
  // all of it.
  CModelDefinition &definition = state.Definition;
  if (state.bHeaderSeen) {
    WarnLoad(kLoadPrefix + definition.GetName() +
             " contains multiple model headers. This is invalid.");
    return false;
  }
  CORVModelHeader &header = state.Header;
  if (!header.Read(state.Stream, state.Version) || !header.IsComplete()) {
    state.Damaged();
    return false;
  }
  state.bHeaderSeen = true;
  const std::uint32_t boneCount = header.BoneCount.Get();
  const std::uint32_t weights = header.SkinWeightCount.Get();
  // A model with bones gets a single frame whatever the header says: 12 bones and a frame count of
  // 30 build "Frame0" only.
  const std::uint32_t frameCount = boneCount != 0 ? 1 : header.FrameCount.Get();
  if (!HeaderCountsFit(state, frameCount)) {
    state.Damaged();
    return false;
  }

  definition.BuildModelMeshTree(header.PartCount.Get(), header.LODCount.Get(),
                                frameCount);
  definition.BuildModelMaterialBatches(header.MaterialCount.Get(),
                                       CComponentPath("/View/BatchSet/Scene"));

  // The layout takes at most 4 floats per set and 3 weights; the counts
  // are clamped before they are narrowed.
  std::array<std::uint8_t, 8> sets{};
  // Without the clamp, a size of 256 would narrow to 0 and the set would vanish from the layout;
  // with it, the size becomes 4.
  for (std::size_t i = 0; i < sets.size(); ++i)
    sets[i] = static_cast<std::uint8_t>(
        std::min<std::uint32_t>(header.TexCoordSetSizes.Get()[i], 4));
  CVertexStructure structure;
  structure.BuildModelLayout(
      static_cast<std::uint8_t>(std::min<std::uint32_t>(weights, 3)),
      weights != 0, sets);
  state.Structure = std::move(structure);

  // Without bones the header is done, and the empty bone list later tells FinishModel that there
  // is no skeleton to build.
  if (boneCount == 0)
    return true;
  if (weights == 0) {
    LogModelLoadFailure(definition,
                        ". The model uses skeletal animation without skinning "
                        "and this is currently not supported.");
    return false;
  }
  if (!BuildModelSkeleton(definition)) {
    LogModelLoadFailure(definition,
                        ". Initialization of the skeleton has failed.");
    return false;
  }
  // Creates the null slots that ReadBone fills. Their number is also the bound for the bone
  // indices, so no bone is accepted for a header without bones.
  state.Bones.resize(boneCount);
  return true;
}

bool ReadMesh(SLoadState &state, const std::wstring &meshDirectory) {
  if (!state.bHeaderSeen) {
    WarnLoad(kLoadInPrefix + state.Definition.GetName() +
             " the model header is placed after a model specific chunk.");
    return false;
  }
  // Every data set of the version is read again or the load fails, so
  // nothing of the previous mesh remains.
  if (!state.Mesh)
    state.Mesh = std::make_unique<CORVMesh>(state.Header);
  // One object serves all meshes of the file. It is created with the first one because its
  // constructor needs the header.
  CORVMesh &mesh = *state.Mesh;
  if (!mesh.Read(state.Stream, state.Version) || !mesh.IsComplete()) {
    state.Damaged();
    return false;
  }
  // The vertex orders are handed from mesh to mesh through the state, so what one call records
  // there is available to the next.
  if (!BuildModelMeshes(state.Definition, mesh, state.Header, state.Structure,
                        meshDirectory, state.VertexOrders))
    return false;
  // One mesh with a tangent frame is enough, since all meshes share the vertex format of the
  // model.
  state.bTangentFrames = state.bTangentFrames || mesh.HasTangentFrame.Get();
  return true;
}

bool ReadMaterial(SLoadState &state) {
  CORVMaterial material;
  if (!material.Read(state.Stream, state.Version) || !material.IsComplete()) {
    state.Damaged();
    return false;
  }
  return state.Definition.BuildModelMaterials(material);
}

bool ReadBone(SLoadState &state) {
  const std::string &name = state.Definition.GetName();
  if (!state.bHeaderSeen) {
    WarnLoad(kLoadInPrefix + name +
             " the model header is placed after a model specific chunk.");
    return false;
  }
  auto bone = std::make_unique<CORVBone>();
  if (!bone->Read(state.Stream, state.Version) || !bone->IsComplete()) {
    state.Damaged();
    return false;
  }
  const std::uint32_t count = static_cast<std::uint32_t>(state.Bones.size());
  const std::uint32_t index = bone->BoneIndex.Get();
  const std::uint32_t parent = bone->ParentIndex.Get();
  // The parent may be a valid index or one of the two root marks. With 10 bones, parent 9 and
  // parent 65535 pass, while parent 12 is refused. Later code indexes the bone list with these
  // values unchecked.
  if (index >= count || (parent >= count && !IsModelRootBoneParent(parent))) {
    WarnLoad(kLoadInPrefix + name +
             " there is a bone index that should not exist according to the "
             "model header.");
    return false;
  }
  // Exactly one matrix per bone is a condition for the end of the load, where BuildSkeletonBones
  // takes element 0 of each bone's matrices.
  if (bone->MeshCount.Get() != 1 ||
      bone->MeshToBoneMatrices.Get().size() != 1) {
    WarnLoad(kLoadInPrefix + name +
             " skeletal animation with skinning is being used, but one of the "
             "bones does not have the unique mesh of the model appended.");
    return false;
  }
  // A later chunk of the same index wins.
  state.Bones[index] = std::move(bone);
  return true;
}

// The chunk loop. False when loading stops; the warning is logged.
bool ReadChunks(SLoadState &state, const std::wstring &meshDirectory) {
  std::istream &stream = state.Stream;
  // Each round looks at the next chunk's tag and end position, then lets the matching function
  // read the chunk or seeks behind it. The chunks may come in any order, except that the model
  // header must precede meshes and bones.
  for (;;) {
    std::string tag;
    std::streampos end;
    if (!PeekChunk(stream, tag, end)) {
      // The end of the file, or a chunk head that breaks off.
      const bool bytesRemain = stream.peek() != std::char_traits<char>::eof();
      // Peeking at the end sets the end-of-file flag, which would make later operations on the
      // stream fail.
      stream.clear();
      if (bytesRemain) {
        state.Damaged();
        return false;
      }
      return true;
    }
    bool ok = true;
    switch (GetChunkId(tag)) {
    case 1:
      // LoadModelFile has already consumed the one file header allowed before the loop starts.
      WarnLoad(kLoadPrefix + state.Definition.GetName() +
               " contains multiple file headers. This is invalid.");
      return false;
    case 3:
      // The functions called here log their own warnings, so a false result only has to be passed
      // on.
      ok = ReadModelHeader(state);
      break;
    case 4:
      ok = ReadMesh(state, meshDirectory);
      break;
    case 6:
      ok = ReadMaterial(state);
      break;
    case 7:
      ok = ReadBone(state);
      break;
    default:
      // Shader packs, Direct3D settings, textures outside a material and
      // unknown chunks are skipped; one that runs past the end is damage.
      if (std::streamoff(end) < 0 ||
          std::uint64_t(std::streamoff(end)) > state.StreamEnd ||
          !stream.seekg(end)) {
        stream.clear();
        state.Damaged();
        return false;
      }
      break;
    }
    if (!ok)
      return false;
  }
}

// After the chunks: the skeleton's bones, tracks and image entries.
bool BuildSkeletonBones(SLoadState &state) {
  CModelDefinition &definition = state.Definition;
  const std::string &name = definition.GetName();
  std::vector<std::unique_ptr<CORVBone>> &bones = state.Bones;
  // A null slot means that the header announced a bone whose chunk never came. Everything below
  // dereferences the bones, so this check has to come first.
  for (const std::unique_ptr<CORVBone> &bone : bones)
    if (!bone) {
      WarnLoad("A bone is missing in the Orvalis model file being loaded to " +
               name + ". Loading has failed.");
      return false;
    }
  // A model without bones has nothing to build, which is a success.
  if (bones.empty())
    return true;

  // Sorted by parent index, roots last; a bone's children are its equal
  // range.
  auto key = [&bones](std::uint32_t index) -> std::uint64_t {
    const std::uint32_t parent = bones[index]->ParentIndex.Get();
    return IsModelRootBoneParent(parent)
               ? std::numeric_limits<std::uint64_t>::max()
               : parent;
  };
  // If bone 0 is a root, bones 1 and 2 have parent 0 and bone 3 has parent 1, the order becomes 1,
  // 2, 3, 0. The stable sort keeps siblings in the order of their indices.
  std::vector<std::uint32_t> sorted(bones.size());
  std::iota(sorted.begin(), sorted.end(), 0u);
  std::stable_sort(
      sorted.begin(), sorted.end(),
      [&key](std::uint32_t a, std::uint32_t b) { return key(a) < key(b); });
  // Because the roots are last, everything from this position to the end is a root.
  auto roots = std::find_if(sorted.begin(), sorted.end(), [&](std::uint32_t i) {
    return IsModelRootBoneParent(bones[i]->ParentIndex.Get());
  });
  if (roots == sorted.end()) {
    WarnLoad(kLoadPrefix + name +
             " contains bones but no root bone. Loading has failed.");
    return false;
  }
  auto *folder = LoaderChildAs<CParentComponent>(&definition, "Definition");
  auto *skeleton = LoaderChildAs<CParentComponent>(folder, "Skeleton");
  auto *root = LoaderChildAs<CBone>(skeleton, "RootBone");
  // Indexed like the bones. The skeleton and the animation image get the same names, so an image
  // entry can be matched to its bone.
  const std::vector<std::string> names = MakeModelBoneNames(bones);
  // A bone's rest transformation is the inverse of its mesh-to-bone matrix.
  for (std::size_t i = 0; i < bones.size(); ++i) {
    const auto &matrices = bones[i]->MeshToBoneMatrices.Get();
    if (matrices.empty())
      continue;
    // Works on a copy, because the original matrix goes into the animation image below. The
    // inverse is dropped; the loop only makes sure that each matrix can be inverted before the
    // skeleton is built.
    CMatrix4x4 inverse = matrices.front();
    if (!InvertAffineMatrix(inverse)) {
      WarnLoad(kLoadPrefix + name +
               " could not be loaded. The mesh-to-bone "
               "matrix of the bone \"" +
               names[i] + "\" cannot be inverted.");
      return false;
    }
  }
  // Adds up what the builder returns for each root and its descendants. Two bones that name each
  // other as parent are reached from no root, so the sum falls short of the bone count and loading
  // fails. It also stays 0 when "RootBone" is missing.
  std::uint64_t built = 0;
  if (root)
    for (auto i = roots; i != sorted.end(); ++i)
      built += BuildModelSkeletonAnimation(definition, *root, *i, bones, sorted,
                                           names);
  if (built != bones.size()) {
    WarnLoad(
        kLoadPrefix + name +
        " contains an invalid bone hierarchy. Some bones are not connected "
        "to a root bone.");
    return false;
  }
  auto *image = LoaderChildAs<CAnimationImage>(skeleton, "AnimationImage");
  if (!image) {
    WarnLoad(kLoadPrefix + name +
             " could not be loaded. The animation image is not available.");
    return false;
  }
  // Element 0 exists, because ReadBone refuses bones with any other number of matrices than one.
  for (std::size_t i = 0; i < bones.size(); ++i)
    image->AddTransformation(names[i], bones[i]->MeshToBoneMatrices.Get()[0]);
  return true;
}

// The tangent frame set n: the highest set above 0 whose size is not 0,
// when set n - 1 has at least 3 floats and set n exactly 3; else 0.
std::uint32_t FindTangentFrameSet(const CORVModelHeader &header) {
  const std::vector<std::uint32_t> &sizes = header.TexCoordSetSizes.Get();
  // Only the highest set in use is judged. Sizes 2, 3, 3, 0 give n = 2, as sets 1 and 2 both have
  // 3 floats; sizes 2, 3, 0 give 0, as set 0 is too small. The loop stops at 1, so n - 1 is never
  // below 0.
  for (std::uint32_t n = 7; n >= 1; --n)
    if (sizes[n] != 0)
      return sizes[n - 1] >= 3 && sizes[n] == 3 ? n : 0;
  return 0;
}

// Turns on the vertex animation of the mode: 1 tweening, 2 skinning.
// False, with the warning, when the definition refuses.
bool EnableVertexAnimation(CModelDefinition &definition, int mode) {
  if (definition.EnableModelVertexAnimation(mode))
    return true;
  WarnLoad(kLoadPrefix + definition.GetName() +
           " could not be loaded. Failed to enable vertex " +
           (mode == 1 ? "tweening." : "skinning."));
  return false;
}

// After the chunks, in the loader's update scope.
bool FinishModel(SLoadState &state, const std::wstring &meshDirectory,
                 const std::wstring &textureDirectory) {
  // Runs after all chunks, since only then are the bones complete and is it known whether any mesh
  // has a tangent frame.
  CModelDefinition &definition = state.Definition;
  const std::string &name = definition.GetName();
  // Not tested for null here, because LoadModelFile has checked that "Model" exists.
  auto *model = LoaderChildAs<CParentComponent>(&definition, "Model");
  for (const char *childName : {"MeshDirectory", "TextureDirectory"}) {
    // The first letter tells the two names apart. The part directories of the mesh tree refer to
    // "MeshDirectory" by name.
    const std::wstring &directory =
        childName[0] == 'M' ? meshDirectory : textureDirectory;
    auto subdirectory = std::make_unique<CSubdirectory>(
        childName, boost::filesystem::path(directory));
    subdirectory->AddReferenceString("Directory", "/Resource/WorkingDirectory");
    model->AddChild(std::move(subdirectory));
  }

  if (!BuildSkeletonBones(state))
    return false;

  // Two suitable sets alone are not enough: they could be plain texture coordinates, so at least
  // one mesh must have declared a tangent frame.
  const std::uint32_t tangentSet =
      state.bTangentFrames ? FindTangentFrameSet(state.Header) : 0;
  // Has to come before the vertex animation is enabled: it replaces every declaration, and so
  // would also remove those that tweening adds for buffer 1.
  if (!definition.ApplyModelVertexFormat(state.Structure, tangentSet)) {
    WarnLoad(kLoadPrefix + name +
             " could not be loaded. Applying a vertex format failed.");
    return false;
  }
  // Tweening wins when the model also has bones.
  const int animation = state.Header.VertexTweening.Get() ? 1
                        : state.Bones.empty()             ? 0
                                                          : 2;
  // Mode 0 needs no call, as the frame and the batch tree are built for a model without animation.
  if (animation != 0 && !EnableVertexAnimation(definition, animation))
    return false;
  // The batch trees built by BuildModelMeshTree refer to these two constants as "LODIndex" and
  // "FrameIndex" of the model; both start at 0.
  model->AddChild(std::make_unique<CConstant<CScalarValue<1>>>(
      "LODIndex", CScalarValue<1>(0)));
  model->AddChild(std::make_unique<CConstant<CScalarValue<1>>>(
      "FrameIndex", CScalarValue<1>(0)));
  return true;
}

} // namespace

bool IsModelRootBoneParent(std::uint32_t parent) {
  // The greatest 16-bit and the greatest 32-bit unsigned value both mark a bone without a parent.
  return parent == 65535 || parent == 4294967295u;
}

void LogModelLoadFailure(const CModelDefinition &definition,
                         const std::string &text) {
  WarnLoad("Failed to load the Orvalis model file being loaded to " +
           definition.GetName() + text);
}

namespace {

// The bytes from the stream's position to its end, the position kept; -1
// when the stream cannot tell.
std::streamoff StreamSizeFrom(std::istream &stream) {
  // A stream with a failure flag set reports no position, so the flags are cleared before the
  // first query and again before the return to the start.
  stream.clear();
  const std::streampos start = stream.tellg();
  stream.seekg(0, std::ios::end);
  const std::streampos end = stream.tellg();
  stream.clear();
  stream.seekg(start);
  if (std::streamoff(start) < 0 || std::streamoff(end) < 0)
    return -1;
  return std::streamoff(end) - std::streamoff(start);
}

// The size of a complete file header chunk, as the loader's version
// writes it.
std::streamoff FileHeaderBytes() {
  // Computed on the first call and kept. The version is set first so that the written header is a
  // complete one.
  static const std::streamoff bytes = [] {
    std::ostringstream text;
    CORVFileHeader header;
    header.Version.Set(kGreatestVersion);
    header.Write(text, kGreatestVersion);
    return std::streamoff(text.str().size());
  }();
  return bytes;
}

} // namespace

bool LoadModelFile(CModelDefinition &definition, std::istream &stream,
                   const std::wstring &meshDirectory,
                   const std::wstring &textureDirectory) {
  // The frame must have been built, so a definition constructed for loading from an archive,
  // without children, is refused before the stream is touched.
  if (!LoaderChildAs<CParentComponent>(&definition, "Definition") ||
      !LoaderChildAs<CParentComponent>(&definition, "Model"))
    return false;
  // Held until the function returns, so that the edits of the chunk loop and of FinishModel fall
  // into one update.
  CUpdateScope scope;

  SLoadState state(definition, stream);
  // An empty file, or one that ends inside its file header, says so rather
  // than report a version 0.0.0 it never named.
  const std::streamoff size = StreamSizeFrom(stream);
  if (size == 0) {
    WarnLoad(kLoadPrefix + definition.GetName() +
             " is empty. Loading has failed.");
    return false;
  }
  CORVFileHeader fileHeader;
  // A size of -1, for a stream that cannot tell, passes this test and the one above; the position
  // check further down then decides.
  if (size > 0 && size < FileHeaderBytes()) {
    WarnLoad(kLoadPrefix + definition.GetName() + " is truncated: it ends " +
             "after " + std::to_string(size) +
             " bytes, inside its file header. Loading has failed.");
    return false;
  }
  // A file that starts with another chunk gets the chunk's skip warning
  // and then fails with the version 0.0.0.
  const bool headerRead = fileHeader.Read(stream, kGreatestVersion);
  if (headerRead && !fileHeader.IsComplete()) {
    state.Damaged();
    return false;
  }
  state.Version = fileHeader.Version.Get();
  // Only the major number decides; the minor parts go on with the version to each chunk's Read.
  if (state.Version.nMajor != 2) {
    WarnLoad(kLoadPrefix + definition.GetName() + " is of version " +
             FormatVersion(state.Version) + ". This version is not supported.");
    return false;
  }
  if (fileHeader.Reserved.Get() != 0)
    return false;

  // The length of the stream bounds what the header's counts may ask for.
  stream.clear();
  const std::streampos start = stream.tellg();
  stream.seekg(0, std::ios::end);
  const std::streampos end = stream.tellg();
  stream.seekg(start);
  if (std::streamoff(start) < 0 ||
      std::streamoff(end) < std::streamoff(start) || !stream) {
    stream.clear();
    state.Damaged();
    return false;
  }
  state.StreamEnd = std::uint64_t(std::streamoff(end));

  // The second step runs only if every chunk was read; otherwise the definition keeps what was
  // built up to the failure.
  return ReadChunks(state, meshDirectory) &&
         FinishModel(state, meshDirectory, textureDirectory);
}

bool CModelDefinition::BuildModelMeshTree(std::uint32_t partCount,
                                          std::uint32_t lodCount,
                                          std::uint32_t frameCount) {
  // Each level is an instance of a shared template one level down, so the tree grows with the sum
  // of the counts and not with their product: 2 parts, 3 levels of detail and 4 frames take 9
  // instances here and stand for 24 meshes.
  auto *definition = LoaderChildAs<CParentComponent>(this, "Definition");
  auto *model = LoaderChildAs<CParentComponent>(this, "Model");
  if (!definition || !model)
    return false;
  CUpdateScope scope;

  auto meshes = std::make_unique<CPlainParentComponent>("Mesh");
  meshes->AddChild(std::make_unique<CPathInstantiator>(
      "Mesh", CComponentPath("/Definition/Model/DefaultMesh")));
  auto lodMesh = std::make_unique<CModelLODMesh>("LOD", frameCount);
  // A frame's path goes up past "LOD" to the folder and down to the template "Mesh". The
  // directories are chained through parents in the same way, giving a nesting such as "Part0",
  // "LOD1", "Frame2".
  for (std::uint32_t i = 0; i < frameCount; ++i) {
    auto frame = std::make_unique<CPathInstantiator>(
        "Frame" + Decimal(i), CComponentPath("Parent/Parent/Mesh"));
    auto directory =
        std::make_unique<CSubdirectory>("FrameDirectory", "Frame" + Decimal(i));
    directory->AddReferenceString("Directory", "Parent/Parent/LODDirectory");
    frame->AddChild(std::move(directory));
    frame->AddReferenceString("Directory", "FrameDirectory");
    lodMesh->AddChild(std::move(frame));
  }
  meshes->AddChild(std::move(lodMesh));
  auto partMesh = std::make_unique<CModelPartMesh>("Part", lodCount);
  for (std::uint32_t i = 0; i < lodCount; ++i) {
    auto lod = std::make_unique<CPathInstantiator>(
        "LOD" + Decimal(i), CComponentPath("Parent/Parent/LOD"));
    auto directory =
        std::make_unique<CSubdirectory>("LODDirectory", "LOD" + Decimal(i));
    directory->AddReferenceString("Directory", "Parent/Parent/PartDirectory");
    lod->AddChild(std::move(directory));
    partMesh->AddChild(std::move(lod));
  }
  meshes->AddChild(std::move(partMesh));
  auto modelMesh = std::make_unique<CModelMesh>("Model", partCount);
  for (std::uint32_t i = 0; i < partCount; ++i) {
    auto part = std::make_unique<CPathInstantiator>(
        "Part" + Decimal(i), CComponentPath("Parent/Parent/Part"));
    auto directory =
        std::make_unique<CSubdirectory>("PartDirectory", "Part" + Decimal(i));
    // Three steps up from the directory lie the part, the mesh and its owner. In the instance
    // "Model/Mesh" that owner is "Model", where FinishModel puts "MeshDirectory".
    directory->AddReferenceString("Directory",
                                  "Parent/Parent/Parent/MeshDirectory");
    part->AddChild(std::move(directory));
    modelMesh->AddChild(std::move(part));
  }
  meshes->AddChild(std::move(modelMesh));
  definition->AddChild(std::move(meshes));

  auto batches = std::make_unique<CPlainParentComponent>("Batch");
  batches->AddChild(std::make_unique<CPathInstantiator>(
      "Batch", CComponentPath("/Definition/Model/DefaultBatch")));
  auto lodBatches = std::make_unique<CModelLODBatchSet>(frameCount, "LOD");
  for (std::uint32_t i = 0; i < frameCount; ++i) {
    auto frame = std::make_unique<CPathInstantiator>(
        "Frame" + Decimal(i), CComponentPath("Parent/Parent/Batch"));
    frame->AddReferenceString("Mesh", "Parent/LODMesh/Frame" + Decimal(i));
    // The last frame is followed by the first: with 4 frames, frame 3 gets "Frame0". With a single
    // frame the next mesh is the frame's own.
    frame->AddReferenceString("NextMesh", "Parent/LODMesh/Frame" +
                                              Decimal((i + 1) % frameCount));
    frame->AddReferenceString("Superset", "Parent");
    lodBatches->AddChild(std::move(frame));
    lodBatches->AddReferenceString("FrameIndex",
                                   "Parent/Parent/Model/FrameIndex");
  }
  batches->AddChild(std::move(lodBatches));
  auto partBatches = std::make_unique<CModelPartBatchSet>(lodCount, "Part");
  for (std::uint32_t i = 0; i < lodCount; ++i) {
    auto lod = std::make_unique<CPathInstantiator>(
        "LOD" + Decimal(i), CComponentPath("Parent/Parent/LOD"));
    // Each batch level finds its mesh through its parent: the part batch holds "PartMesh", from
    // which the level takes "LOD<i>", and the frames go on from "LODMesh". The names have to match
    // those of the mesh tree.
    lod->AddReferenceString("LODMesh", "Parent/PartMesh/LOD" + Decimal(i));
    lod->AddReferenceString("Superset", "Parent");
    partBatches->AddChild(std::move(lod));
    partBatches->AddReferenceString("LODIndex", "Parent/Model/LODIndex");
  }
  batches->AddChild(std::move(partBatches));
  auto modelBatches = std::make_unique<CModelBatchSet>("Model");
  for (std::uint32_t i = 0; i < partCount; ++i) {
    auto part = std::make_unique<CPathInstantiator>(
        "Part" + Decimal(i), CComponentPath("Parent/Parent/Part"));
    part->AddReferenceString("PartMesh", "Parent/ModelMesh/Part" + Decimal(i));
    part->AddReferenceString("Superset", "Parent");
    modelBatches->AddChild(std::move(part));
  }
  batches->AddChild(std::move(modelBatches));
  definition->AddChild(std::move(batches));

  // The parts are instantiated a second time below "Model", and it is there that the loaded index
  // sets are attached. The path climbs from "Mesh" over "Model" to the root.
  model->AddChild(std::make_unique<CPathInstantiator>(
      "Mesh", CComponentPath("Parent/Parent/Definition/Mesh/Model")));
  return true;
}

bool CModelDefinition::BuildModelMaterialBatches(
    std::uint32_t materialCount, const CComponentPath &batchSuperset) {
  auto *model = LoaderChildAs<CParentComponent>(this, "Model");
  if (!model)
    return false;
  CUpdateScope scope;
  model->AddChild(
      std::make_unique<CMaterialCollection>(materialCount, "Material"));
  auto batch = std::make_unique<CModelMaterialBatchSet>("Batch");
  for (std::uint32_t i = 0; i < materialCount; ++i) {
    // The path climbs from the subset over "Batch" and "Model" to the root, then down to the batch
    // template that BuildModelMeshTree made.
    auto subset = std::make_unique<CPathInstantiator>(
        "Subset" + Decimal(i),
        CComponentPath("Parent/Parent/Parent/Definition/Batch/Model"));
    subset->AddReferenceString("Model", "Parent/Parent");
    subset->AddReferenceString("ModelMesh", "Parent/Parent/Mesh");
    subset->AddReferenceString("Superset", "Parent");
    // Links subset i to material i by name, so subset 2 draws with "Material2" whichever material
    // is stored in that slot.
    subset->AddReferenceString("Shader",
                               "Parent/Parent/Material/Material" + Decimal(i));
    subset->AddChild(std::make_unique<CDefine<CScalarValue<1>>>(
        "SubsetIndex", CScalarValue<1>(static_cast<int>(i))));
    batch->AddChild(std::move(subset));
    batch->AddReferenceString("Superset", "Parent/BatchSuperset");
  }
  model->AddChild(std::move(batch));
  // The batch reaches its superset through this one reference, so replacing it redirects all
  // subsets of the model at once.
  model->AddReference("BatchSuperset", batchSuperset);
  return true;
}

bool CModelDefinition::ApplyModelVertexFormat(const CVertexStructure &structure,
                                              std::uint32_t tangentFrameSet) {
  auto *model = LoaderChildAs<CParentComponent>(this, "Model");
  auto *format = LoaderChildAs<CVertexFormat>(model, "VertexFormat");
  if (!format)
    return false;
  CUpdateScope scope;
  // Drops the default declarations from the constructor, which would otherwise remain beside those
  // of the file.
  format->ClearDeclarations();
  // Returning here also keeps 0 away from the subtraction below, where it would wrap around.
  if (tangentFrameSet == 0) {
    format->DeclareStructure(structure, "");
    return true;
  }
  // The tangent and bitangent sets keep their member names, which the
  // array files hold, and reach the shaders under the names of a tangent
  // frame.
  const std::string tangent = "TexCoord" + Decimal(tangentFrameSet - 1);
  const std::string bitangent = "TexCoord" + Decimal(tangentFrameSet);
  for (const CVertexStructure::SMember &member : structure.GetMembers()) {
    const std::string memberName = member.Name;
    std::string dataName;
    if (memberName == tangent)
      dataName = "MeshSpaceTangent";
    else if (memberName == bitangent)
      dataName = "MeshSpaceBitangent";
    format->AddDeclaration(CVertexDataDeclaration(0, memberName, dataName));
  }
  return true;
}

bool CModelDefinition::EnableModelVertexAnimation(int mode) {
  auto *model = LoaderChildAs<CParentComponent>(this, "Model");
  auto *definition = LoaderChildAs<CParentComponent>(this, "Definition");
  auto *format = LoaderChildAs<CVertexFormat>(model, "VertexFormat");
  auto *baseShader = LoaderChildAs<CParentComponent>(model, "BaseShader");
  auto *batches = LoaderChildAs<CParentComponent>(definition, "Batch");
  auto *batch = LoaderChildAs<CPathInstantiator>(batches, "Batch");
  auto *transformation =
      LoaderChildAs<CTransformationLibrary>(baseShader, "Transformation");
  // All components are looked up before the first change, so a false result leaves the definition
  // as it was.
  if (!format || !batch || !transformation)
    return false;
  CUpdateScope scope;
  if (mode == 1) {
    format->SetCount(2);
    // The second buffer starts out referring to the first, so both frames have data to read from
    // the beginning.
    format->AddReferenceString("VertexBuffer1", "VertexBuffer0");
    format->AddDeclaration(
        CVertexDataDeclaration(1, "MeshSpacePosition", "MeshSpacePosition2"));
    format->AddDeclaration(
        CVertexDataDeclaration(1, "MeshSpaceNormal", "MeshSpaceNormal2"));
    // Every frame batch is an instance of this one template, so changing its path switches all
    // frames, levels and parts together.
    batch->SetPath(CComponentPath("/Definition/Model/TweeningBatch"));
  } else {
    // Takes back what mode 1 adds, so that the mode can be changed again later. Skinning also
    // comes this way and uses the default batch.
    format->SetCount(1);
    RemoveChild(*format, "VertexBuffer1");
    format->RemoveBufferDeclarations();
    batch->SetPath(CComponentPath("/Definition/Model/DefaultBatch"));
  }
  // Mode 0 and mode 2 differ only in this call, which is why the mode itself is passed on.
  transformation->SelectVertexAnimation(mode);
  return true;
}
