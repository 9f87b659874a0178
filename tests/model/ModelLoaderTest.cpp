// ModelLoaderTest.cpp: model files read into detached model definitions:
// the trees, the array files, the skeleton and every warning a file or its
// mesh directory can provoke.
#include "library/ModelLoader.h"
#include "library/Material.h"
#include "library/ModelDefinition.h"

#include "tests/library/support/TreeDump.h"
#include "tests/model/LoaderFixtures.h"
#include "tests/support/ContextTree.h"
#include "tests/support/LogCapture.h"
#include "tests/support/VertexMembers.h"

#include "geometry/IndexSetCollection.h"
#include "model/AnimatedValue.h"
#include "model/Animation.h"
#include "model/AnimationImage.h"
#include "model/Bone.h"
#include "model/ModelMesh.h"

#include "foundation/VertexArray.h"
#include "geometry/IndexArray.h"
#include "geometry/IndexSet.h"
#include "geometry/VertexFormat.h"

#include "render/BatchSet.h"

#include "framework/PathInstantiator.h"
#include "framework/UpdateManager.h"

#include <boost/archive/binary_iarchive.hpp>
#include <boost/archive/binary_oarchive.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace loadertest {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;
using librarytest::ReferencePath;
using testsupport::MemberFloats;

// Runs LoadModelFile on model files made in memory and checks three results: the component tree of
// the definition "Ship", the array files below "mesh" and the logged warnings in order. WriteModel
// turns a text description into bytes, and the Change and chunk helpers then edit single chunks.
// Load builds a new definition on each call, while files on disk stay between loads of one test
// unless the test removes them. The reading helpers turn arrays, declarations and references into
// short values, so that one comparison covers both content and order.
const std::string kDamaged =
    "The Orvalis model file being loaded to Ship is damaged. Loading has "
    "failed.";
// Common start of many messages; the reason is appended directly, so the trailing space belongs to
// the text.
const std::string kFailed =
    "Failed to load the Orvalis model file being loaded to Ship. ";

// Owns the loaded definition between Load and the checks. Each Load replaces it, so a pointer
// obtained from Find is good until the next Load.
class ModelLoader : public testsupport::LogCaptureTest {
protected:
  void TearDown() override {
    {
      // The definition is destroyed inside an update scope, and the inner block closes that scope
      // before the base class tears down the log capture.
      CUpdateScope scope;
      definition.reset();
    }
    LogCaptureTest::TearDown();
  }

  // Loads the bytes into a new definition "Ship" with the mesh directory
  // "mesh" and the texture directory "tex".
  bool Load(const std::string &bytes) {
    // Covers the destruction of the previous definition as well as the load, and closes on return,
    // so the checks run with the scope ended.
    CUpdateScope scope;
    definition = std::make_unique<CModelDefinition>("Ship");
    std::istringstream stream(bytes);
    // Both directories are relative, so the array files land below the working directory, where
    // the tests look for "mesh".
    return LoadModelFile(*definition, stream, L"mesh", L"tex");
  }

  // The warnings logged since the last call, without "* Warning: "; a
  // message of several lines is one entry.
  Lines Warnings() {
    // The whole log is fetched each time and m_nSeen marks where the last call stopped; a test
    // that loads in a loop thus sees the messages of each load apart.
    const Lines lines = Log().Messages();
    Lines warnings;
    bool inWarning = false;
    for (std::size_t i = m_nSeen; i < lines.size(); ++i) {
      const std::string &line = lines[i];
      if (line.rfind("* Warning: ", 0) == 0) {
        // 11 is the length of "* Warning: ".
        warnings.push_back(line.substr(11));
        inWarning = true;
      } else if (line.rfind("* ", 0) == 0 || line.rfind("** ", 0) == 0) {
        // Other marked messages are kept with their marker, so they too break a comparison with an
        // empty list. They also end the warning above, so that their own further lines are not
        // joined to it.
        warnings.push_back(line);
        inWarning = false;
      } else if (inWarning) {
        // An unmarked line continues the latest warning. inWarning is true only after a push, so
        // back() has an element; unmarked lines elsewhere are dropped.
        warnings.back() += "\n" + line;
      }
    }
    m_nSeen = lines.size();
    return warnings;
  }

  // Gives null for a path without a component, which several tests use as proof that something was
  // not built. Needs an earlier Load, since it dereferences the definition.
  CComponent *Find(const std::string &path) const {
    return testsupport::ChildAt(*definition, path);
  }
  std::string Reference(const std::string &path) const {
    return ReferencePath(*definition, path);
  }

  // Null until the first Load.
  std::unique_ptr<CModelDefinition> definition;

private:
  // Number of log lines that Warnings has already gone through.
  std::size_t m_nSeen = 0;
};

// Reads an array file back through the persistence code. A file that cannot be opened records a
// failure and gives a default array; the archive is not constructed then, because its constructor
// already reads the archive header from the stream.
CVertexArray ReadVertexFile(const fs::path &path) {
  CVertexArray array;
  std::ifstream file(path, std::ios::binary);
  EXPECT_TRUE(file) << path;
  if (file) {
    boost::archive::binary_iarchive archive(file);
    LoadCVertexArrayBinary(archive, array);
  }
  return array;
}

// Works as ReadVertexFile does, with the loader of the index array.
CIndexArray ReadIndexFile(const fs::path &path) {
  CIndexArray array;
  std::ifstream file(path, std::ios::binary);
  EXPECT_TRUE(file) << path;
  if (file) {
    boost::archive::binary_iarchive archive(file);
    LoadCIndexArrayBinary(archive, array);
  }
  return array;
}

// The bytes of the file.
std::string FileBytes(const fs::path &path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file),
                     std::istreambuf_iterator<char>());
}

// The bytes of the array's file as SaveCVertexArrayBinary writes it.
std::string SavedBytes(const CVertexArray &array) {
  std::ostringstream stream;
  {
    // The archive lives in its own block, so it is finished and destroyed before the stream's text
    // is taken.
    boost::archive::binary_oarchive archive(stream);
    SaveCVertexArrayBinary(archive, array);
  }
  return stream.str();
}

// "name:size@offset" per member.
Lines Members(const CVertexStructure &structure) {
  // Sizes and offsets are in bytes: "TexCoord2:12@32" is a set of three floats that starts at byte
  // 32 of the vertex.
  Lines members;
  for (const CVertexStructure::SMember &member : structure.GetMembers())
    members.push_back(std::string(member.Name) + ":" +
                      std::to_string(member.GetSize()) + "@" +
                      std::to_string(member.Offset));
  return members;
}

// Gives 16-bit and 32-bit arrays the same element type, so tests can compare values whatever width
// was stored.
std::vector<std::uint32_t> Indices(const CIndexArray &array) {
  std::vector<std::uint32_t> indices;
  for (std::uint32_t i = 0; i < array.GetCount(); ++i)
    indices.push_back(array.GetIndex(i));
  return indices;
}

// "vertex buffer:member:vertex data" per declaration.
Lines Declarations(const CComponent *component) {
  Lines declared;
  // A null or differently typed component records a failure and gives an empty list, so the
  // comparison in the caller fails too and nothing is dereferenced.
  const auto *format = dynamic_cast<const CVertexFormat *>(component);
  EXPECT_NE(format, nullptr);
  if (format)
    for (const CVertexDataDeclaration &d : format->GetDeclarations())
      declared.push_back(std::to_string(d.iVertexBuffer) + ":" +
                         std::string(d.MemberName) + ":" +
                         d.GetVertexDataName());
  return declared;
}

std::string Range(const CComponent *component) {
  const auto *set = dynamic_cast<const CIndexSet *>(component);
  if (!set)
    return "<none>";
  return "[" + std::to_string(set->GetIndexBegin()) + ", " +
         std::to_string(set->GetIndexEnd()) + ")";
}

// The path as stored in the instantiator, not the component it leads to, so the tests can check
// paths in a definition that is not attached to an engine tree.
std::string StoredPath(const CComponent *component) {
  const auto *instantiator = dynamic_cast<const CPathInstantiator *>(component);
  return instantiator ? instantiator->GetPath().ToString() : "<none>";
}

// The dump line's last field of the component at the path.
std::string Value(const CComponent &root, const std::string &path) {
  const std::string line =
      librarytest::FindLine(librarytest::DumpTree(root), path);
  // The value is the text behind the last separator, and 3 is the length of " : ".
  const std::size_t last = line.rfind(" : ");
  return last == std::string::npos ? "<none>" : line.substr(last + 3);
}

// The mesh tree and the batch tree use collections of different element types, so both casts are
// tried. 0xFFFFFFFF marks null or any other component and cannot be mistaken for an expected count
// of 0.
std::uint32_t ElementCount(const CComponent *component) {
  if (const auto *c =
          dynamic_cast<const CCollection<CParentComponent> *>(component))
    return c->GetElementCount();
  if (const auto *c = dynamic_cast<const CCollection<CBatchSet> *>(component))
    return c->GetElementCount();
  return 0xFFFFFFFF;
}

// Set 0 has two floats, set 1 none and set 2 three, so each vertex lists five coordinates: two for
// TexCoord0, then three for TexCoord2. The texture samples set 2, and no triangle uses material 1,
// so the fixture also covers a material with an empty subset.
const char *const kTwoMaterialText = R"(version 2 1 0
header parts 1 lods 1 frames 1 materials 2 bones 0
layout sets 2 0 3 0 0 0 0 0 weights 0
material 0 "Stone wall" diffuse 0.8 0.7 0.6 1 specular 0 0 0 1 emitted 0 0 0 1 power 1
texture 0 op 4 set 2 "stone.png"
material 1 "Unused" diffuse 1 1 1 1 specular 0 0 0 1 emitted 0 0 0 1 power 1
mesh part 0 lod 0 frame 0
vertex 0 0 0 normal 0 0 1 coords 0 0 1 2 3
vertex 1 0 0 normal 0 0 1 coords 1 0 4 5 6
vertex 1 1 0 normal 0 0 1 coords 1 1 7 8 9
vertex 0 1 0 normal 0 0 1 coords 0 1 10 11 12
triangle 0 1 2 material 0
triangle 0 2 3 material 0
)";

TEST_F(ModelLoader, StaticModelWritesItsArraysAndBuildsItsTrees) {
  ASSERT_TRUE(Load(WriteModel(kTwoMaterialText)));
  EXPECT_EQ(Warnings(), Lines{});

  const CVertexArray vertices =
      ReadVertexFile("mesh/Part0/LOD0/Frame0/VertexData");
  // The empty set 1 gets no member, yet set 2 keeps its number. Position, normal and set 0 take 12
  // + 12 + 8 bytes, which puts TexCoord2 at 32.
  EXPECT_EQ(Members(vertices.GetVertexStructure()),
            (Lines{"MeshSpacePosition:12@0", "MeshSpaceNormal:12@12",
                   "TexCoord0:8@24", "TexCoord2:12@32"}));
  ASSERT_EQ(vertices.GetVertexCount(), 4u);
  EXPECT_EQ(MemberFloats(vertices, 2, "MeshSpacePosition"),
            (std::vector<float>{1, 1, 0}));
  EXPECT_EQ(MemberFloats(vertices, 2, "TexCoord0"), (std::vector<float>{1, 1}));
  EXPECT_EQ(MemberFloats(vertices, 3, "TexCoord2"),
            (std::vector<float>{10, 11, 12}));
  const std::vector<float> normal =
      MemberFloats(vertices, 1, "MeshSpaceNormal");
  ASSERT_EQ(normal.size(), 3u);
  EXPECT_NEAR(normal[2], 1.0f, 1e-6f);
  const CIndexArray indices = ReadIndexFile("mesh/Part0/LOD0/Frame0/IndexData");
  EXPECT_FALSE(indices.Is32Bit());
  // The triangles use the vertices in ascending order of first use and share one material, so
  // grouping by material leaves the numbers as they were in the text.
  EXPECT_EQ(Indices(indices), (std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3}));

  // Both subsets, the unused one empty at the end.
  const std::string frame = "Model/Mesh/Part0/LOD0/Frame0/";
  EXPECT_EQ(Range(Find(frame + "IndexSetCollection/Subset0")), "[0, 6)");
  EXPECT_EQ(Range(Find(frame + "IndexSetCollection/Subset1")), "[6, 6)");
  EXPECT_EQ(ElementCount(Find(frame + "IndexSetCollection")), 2u);
  EXPECT_EQ(Reference(frame + "IndexSetCollection/IndexSource"),
            "Parent/Parent/IndexBuffer/IndexSource");

  // One subset batch per material, each ordered by its index.
  for (const char *subset : {"Subset0", "Subset1"}) {
    const std::string path = std::string("Model/Batch/") + subset;
    EXPECT_EQ(StoredPath(Find(path)),
              "Parent/Parent/Parent/Definition/Batch/Model");
    // substr(6) cuts off "Subset", so the batch "Subset1" has to hold the index "int(1)".
    EXPECT_EQ(Value(*definition, path + "/SubsetIndex"),
              "int(" + std::string(subset).substr(6) + ")");
  }
  EXPECT_EQ(Reference("Model/Batch/Subset1/Shader"),
            "Parent/Parent/Parent/Material/Material1");
  EXPECT_EQ(Reference("Model/Batch/Superset"), "Parent/Parent/BatchSuperset");
  EXPECT_EQ(Reference("Model/BatchSuperset"), "/View/BatchSet/Scene");
  EXPECT_EQ(Value(*definition, "Model/LODIndex"), "int(0)");
  EXPECT_EQ(Value(*definition, "Model/FrameIndex"), "int(0)");
  EXPECT_NE(Find("Model/MeshDirectory"), nullptr);
  EXPECT_NE(Find("Model/TextureDirectory"), nullptr);
  EXPECT_EQ(Reference("Model/MeshDirectory/Directory"),
            "/Resource/WorkingDirectory");

  // The textured material samples coordinate set 2 and weights its
  // diffuse colour by the texture.
  EXPECT_EQ(Reference("Model/Material/Material0"),
            "Parent/Material/Stone_wall");
  // The space in "Stone wall" becomes an underscore in the component name, and the numbered slot
  // Material0 refers to the material by that name.
  const std::string material = "Model/Material/Material/Stone_wall/";
  EXPECT_NE(Find(material + "TexturePipeline/Texture0"), nullptr);
  const Lines pipeline =
      librarytest::DumpTree(*Find(material + "TexturePipeline"));
  bool samplesSet2 = false;
  for (const std::string &line : pipeline)
    samplesSet2 =
        samplesSet2 || line.find("Parent/TexCoord2") != std::string::npos;
  EXPECT_TRUE(samplesSet2) << ::testing::PrintToString(pipeline);
  EXPECT_EQ(Reference(material + "DiffuseAlbedo"),
            "Parent/ApplyDiffuseFactor/OutColor");
  EXPECT_EQ(Reference(material + "ApplyDiffuseFactor/Argument1"),
            "Parent/Parent/DiffuseAlbedoFactor");
  EXPECT_EQ(Reference(material + "ApplyDiffuseFactor/Argument2"),
            "Parent/Parent/TexturePipeline/FinalStageOutput");
  // The material without a texture has nothing to multiply its colour by, so it gets no such
  // stage.
  EXPECT_EQ(Find("Model/Material/Material/Unused/ApplyDiffuseFactor"), nullptr);
}

TEST_F(ModelLoader, MeshAndBatchTreesChainTheirDirectoriesAndIndices) {
  ASSERT_TRUE(Load(WriteModel(kStaticText)));
  EXPECT_EQ(StoredPath(Find("Definition/Mesh/Mesh")),
            "/Definition/Model/DefaultMesh");
  EXPECT_EQ(StoredPath(Find("Definition/Mesh/LOD/Frame0")),
            "Parent/Parent/Mesh");
  // The directories chain upwards: the frame refers to the directory of its level of detail, that
  // one to the directory of the part, and the part to the model's MeshDirectory. The part level is
  // the one that names MeshDirectory.
  EXPECT_EQ(Reference("Definition/Mesh/LOD/Frame0/Directory"),
            "Parent/FrameDirectory");
  EXPECT_EQ(Reference("Definition/Mesh/LOD/Frame0/FrameDirectory/Directory"),
            "Parent/Parent/Parent/LODDirectory");
  EXPECT_EQ(Reference("Definition/Mesh/Part/LOD0/LODDirectory/Directory"),
            "Parent/Parent/Parent/PartDirectory");
  EXPECT_EQ(Reference("Definition/Mesh/Model/Part0/PartDirectory/Directory"),
            "Parent/Parent/Parent/Parent/MeshDirectory");
  EXPECT_EQ(Reference("Definition/Batch/LOD/FrameIndex"),
            "Parent/Parent/Parent/Model/FrameIndex");
  EXPECT_EQ(Reference("Definition/Batch/Part/LODIndex"),
            "Parent/Parent/Model/LODIndex");
  // The meshes are handed down beside the batches: ModelMesh gives a PartMesh, that gives a
  // LODMesh, and that gives the frame's mesh. The indices must match at each level, or a batch
  // would draw the mesh of another part, level or frame.
  EXPECT_EQ(Reference("Definition/Batch/LOD/Frame0/Mesh"),
            "Parent/Parent/LODMesh/Frame0");
  EXPECT_EQ(Reference("Definition/Batch/Part/LOD0/LODMesh"),
            "Parent/Parent/PartMesh/LOD0");
  EXPECT_EQ(Reference("Definition/Batch/Model/Part0/PartMesh"),
            "Parent/Parent/ModelMesh/Part0");
  EXPECT_EQ(StoredPath(Find("Definition/Batch/Batch")),
            "/Definition/Model/DefaultBatch");
  EXPECT_EQ(StoredPath(Find("Model/Mesh")),
            "Parent/Parent/Definition/Mesh/Model");
  EXPECT_EQ(
      Declarations(Find("Model/VertexFormat")),
      (Lines{"0:MeshSpacePosition:MeshSpacePosition",
             "0:MeshSpaceNormal:MeshSpaceNormal", "0:TexCoord0:TexCoord0"}));
}

TEST_F(ModelLoader, TweenedModelSharesFrameZerosIndices) {
  ASSERT_TRUE(Load(WriteModel(kTweenedText)));
  EXPECT_EQ(Warnings(), Lines{});
  EXPECT_EQ(StoredPath(Find("Definition/Batch/Batch")),
            "/Definition/Model/TweeningBatch");
  // The second vertex stream refers to the first by default. Its position and normal are declared
  // under names ending in 2, while the texture coordinates come from stream 0 alone.
  EXPECT_EQ(Reference("Model/VertexFormat/VertexBuffer1"),
            "Parent/VertexBuffer0");
  EXPECT_EQ(Declarations(Find("Model/VertexFormat")),
            (Lines{"0:MeshSpacePosition:MeshSpacePosition",
                   "0:MeshSpaceNormal:MeshSpaceNormal", "0:TexCoord0:TexCoord0",
                   "1:MeshSpacePosition:MeshSpacePosition2",
                   "1:MeshSpaceNormal:MeshSpaceNormal2"}));
  // The next frame wraps around: frame 0 is followed by frame 1, and frame 1, the last one, by
  // frame 0.
  EXPECT_EQ(Reference("Definition/Batch/LOD/Frame0/NextMesh"),
            "Parent/Parent/LODMesh/Frame1");
  EXPECT_EQ(Reference("Definition/Batch/LOD/Frame1/NextMesh"),
            "Parent/Parent/LODMesh/Frame0");
  EXPECT_EQ(Reference("Model/Mesh/Part0/LOD0/Frame1/IndexSource"),
            "Parent/Parent/Frame0/IndexSource");
  EXPECT_EQ(Reference("Model/Mesh/Part0/LOD0/Frame1/IndexSetCollection"),
            "Parent/Parent/Frame0/IndexSetCollection");
  EXPECT_TRUE(fs::exists("mesh/Part0/LOD0/Frame1/VertexData"));
  // Frame 1 refers to the indices of frame 0 in the tree, so there is no index file of its own to
  // write.
  EXPECT_FALSE(fs::exists("mesh/Part0/LOD0/Frame1/IndexData"));
  const CVertexArray frame1 =
      ReadVertexFile("mesh/Part0/LOD0/Frame1/VertexData");
  EXPECT_EQ(MemberFloats(frame1, 0, "MeshSpacePosition"),
            (std::vector<float>{0, 0, 0.5f}));
}

// Grouping frame 0's triangles by material renumbers its vertices (and
// copies those two materials share); a frame that draws with frame 0's
// indices writes its vertices in the same order.
TEST_F(ModelLoader, SharedIndicesFramesFollowFrameZerosVertexOrder) {
  ASSERT_TRUE(Load(WriteModel(kTweenedTwoMaterialsText)));
  EXPECT_EQ(Warnings(), Lines{});
  // Material 0's triangle (2 0 3) first, then material 1's (1 2 3).
  const std::vector<float> order{2, 0, 3, 1, 2, 3};
  // Vertices 2 and 3 are used by both materials, so the four vertices of the text become six.
  // Numbered in order of use, the indices then simply count from 0 to 5.
  EXPECT_EQ(Indices(ReadIndexFile("mesh/Part0/LOD0/Frame0/IndexData")),
            (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5}));
  // The fixture's x coordinate is the vertex's number in the text and its y tells the frames
  // apart, 0 for frame 0 and 5 for frame 1. A frame written in the old order would give x values
  // of 0, 1, 2, 3 instead of 2, 0, 3, 1, 2, 3.
  for (const float y : {0.0f, 5.0f}) {
    const std::string frame = y == 0 ? "Frame0" : "Frame1";
    SCOPED_TRACE(frame);
    const CVertexArray vertices =
        ReadVertexFile("mesh/Part0/LOD0/" + frame + "/VertexData");
    ASSERT_EQ(vertices.GetVertexCount(), order.size());
    for (std::uint32_t k = 0; k < order.size(); ++k) {
      EXPECT_EQ(MemberFloats(vertices, k, "MeshSpacePosition"),
                (std::vector<float>{order[k], y, 0}))
          << "vertex " << k;
      EXPECT_EQ(MemberFloats(vertices, k, "TexCoord0"),
                (std::vector<float>{order[k], y}))
          << "vertex " << k;
    }
  }
}

// The first rotation key and the scaling track of "Hip" after its first
// scaling key is changed.
struct SSignRow {
  const char *Name;
  // Put into the file as the first scaling key; Rotation and Scale are the results expected from
  // it.
  C3DVector FirstScale;
  CQuaternion Rotation;
  float Scale;
};

TEST_F(ModelLoader, SkinnedModelBuildsItsSkeletonAndAnimation) {
  const std::string bytes = WriteModel(kSkinnedText);
  ASSERT_TRUE(Load(bytes));
  EXPECT_EQ(Warnings(), Lines{});

  const auto *skeleton =
      dynamic_cast<const CParentComponent *>(Find("Definition/Skeleton"));
  ASSERT_NE(skeleton, nullptr);
  EXPECT_EQ(testsupport::ChildNames(*skeleton),
            (Lines{"Animation", "AnimationImage", "AnimationSampler",
                   "AnimationTexture", "RootBone", "SkeletalAnimation"}));
  EXPECT_EQ(Reference("Definition/Skeleton/SkeletalAnimation/RootBone"),
            "Parent/Parent/RootBone");
  EXPECT_EQ(Reference("Definition/Skeleton/AnimationImage/Animation"),
            "Parent/Parent/SkeletalAnimation");
  EXPECT_NE(Find("Definition/Skeleton/AnimationImage/AnimationImageTimeRange"),
            nullptr);
  EXPECT_EQ(Reference("Definition/Skeleton/AnimationTexture/Image"),
            "Parent/Parent/AnimationImage");
  EXPECT_NE(Find("Definition/Skeleton/AnimationTexture/Size"), nullptr);
  EXPECT_EQ(StoredPath(Find("Model/Skeleton")),
            "Parent/Parent/Definition/Skeleton");
  const std::string library = "Model/BaseShader/Transformation/";
  // These references climb from the shader's transformation library to "Model" and go down into
  // its Skeleton, which instantiates Definition/Skeleton. That is how the animation built there
  // reaches the shader.
  EXPECT_EQ(
      Reference(library + "AnimationTextureTimeRange"),
      "Parent/Parent/Parent/Skeleton/AnimationImage/AnimationImageTimeRange");
  EXPECT_EQ(Reference(library + "AnimationTextureSize"),
            "Parent/Parent/Parent/Skeleton/AnimationTexture/Size");
  EXPECT_EQ(Reference(library + "AnimationTextureSampler"),
            "Parent/Parent/Parent/Skeleton/AnimationSampler/SamplerData");
  EXPECT_EQ(Reference(library + "ObjectToWorldSpace"),
            "Parent/ModelToWorldSpace");

  // R = inverse(M_B) x M_C: each bone one unit above its parent.
  const auto *hip =
      dynamic_cast<CBone *>(Find("Definition/Skeleton/RootBone/Hip"));
  const auto *knee =
      dynamic_cast<CBone *>(Find("Definition/Skeleton/RootBone/Hip/Knee"));
  const auto *foot =
      dynamic_cast<CBone *>(Find("Definition/Skeleton/RootBone/Hip/Knee/Foot"));
  ASSERT_TRUE(hip && knee && foot);
  EXPECT_EQ(hip->GetRestingBoneToParentSpace(), CMatrix4x4());
  CMatrix4x4 up;
  up.m[3][1] = 1.0f;
  // The mesh-to-bone matrices move y by 0, -1 and -2, as the image entries below show. Knee gives
  // 1 + 0 = 1 and Foot gives 2 - 1 = 1, so both rest one unit above their parent.
  EXPECT_EQ(knee->GetRestingBoneToParentSpace(), up);
  EXPECT_EQ(foot->GetRestingBoneToParentSpace(), up);

  // Tracks under the bone names; translations carried by inverse(R).
  const auto *animation =
      dynamic_cast<CPlainAnimation *>(Find("Definition/Skeleton/Animation"));
  ASSERT_NE(animation, nullptr);
  Lines tracks;
  for (const auto &entry : animation->GetAnimatedValueMap())
    tracks.push_back(entry.first);
  // Three tracks per bone, keyed by the bone's name plus a suffix. The map lists them by name, so
  // Foot comes first although its bone index is the highest.
  EXPECT_EQ(tracks, (Lines{"FootRotation", "FootScaling", "FootTranslation",
                           "HipRotation", "HipScaling", "HipTranslation",
                           "KneeRotation", "KneeScaling", "KneeTranslation"}));
  const auto *kneeTranslation =
      dynamic_cast<const CTypedAnimatedValue<C3DVector> *>(
          animation->GetAnimatedValueMap()
              .find(CString("KneeTranslation"))
              ->second.get());
  ASSERT_NE(kneeTranslation, nullptr);
  // A key equal to the resting offset (0, 1, 0) becomes zero once it is carried by inverse(R).
  EXPECT_EQ(kneeTranslation->GetValueAt(0.0f), C3DVector(0, 0, 0));
  const auto *hipTranslation =
      dynamic_cast<const CTypedAnimatedValue<C3DVector> *>(
          animation->GetAnimatedValueMap()
              .find(CString("HipTranslation"))
              ->second.get());
  ASSERT_NE(hipTranslation, nullptr);
  EXPECT_EQ(hipTranslation->GetValueAt(100.0f), C3DVector(0, 0.25f, 0));

  // One image entry per bone, in bone-index order.
  const auto *image = dynamic_cast<CAnimationImage *>(
      Find("Definition/Skeleton/AnimationImage"));
  ASSERT_NE(image, nullptr);
  Lines entries;
  for (const auto &entry : image->GetTransformations())
    entries.push_back(std::string(entry.first) + " " +
                      std::to_string(entry.second.m[3][1]));
  // Hip, Knee, Foot is the order of the bone indices that the vertices refer to; sorting by name
  // as in the track map would pair vertices with the wrong bones.
  EXPECT_EQ(entries,
            (Lines{"Hip 0.000000", "Knee -1.000000", "Foot -2.000000"}));

  // Skinning is on: the library blends the bones' transformations, and the
  // batches draw one vertex stream.
  EXPECT_NE(Reference(library + "MeshToWorldSpace").find("Skinned"),
            std::string::npos);
  EXPECT_EQ(StoredPath(Find("Definition/Batch/Batch")),
            "/Definition/Model/DefaultBatch");
  // Two weights take 8 bytes and the four bone indices one byte each, so TexCoord0 starts at 24 +
  // 8 + 4 = 36.
  EXPECT_EQ(Members(ReadVertexFile("mesh/Part0/LOD0/Frame0/VertexData")
                        .GetVertexStructure()),
            (Lines{"MeshSpacePosition:12@0", "MeshSpaceNormal:12@12",
                   "SkinWeights:8@24", "SkinIndices:4@32", "TexCoord0:8@36"}));
}

TEST_F(ModelLoader, BonesUseOneFrameAndTweeningWinsOverSkinning) {
  ASSERT_TRUE(Load(
      ChangeModelHeader(WriteModel(kSkinnedText), [](CORVModelHeader &header) {
        // The header alone is changed, to three frames with tweening. With bones present both
        // trees still get one frame, while the tweening batch is chosen and the skinned
        // transformation is left out.
        header.FrameCount.Set(3);
        header.VertexTweening.Set(true);
      })));
  EXPECT_EQ(Warnings(), Lines{});
  EXPECT_EQ(ElementCount(Find("Definition/Mesh/LOD")), 1u);
  EXPECT_EQ(ElementCount(Find("Definition/Batch/LOD")), 1u);
  EXPECT_EQ(StoredPath(Find("Definition/Batch/Batch")),
            "/Definition/Model/TweeningBatch");
  EXPECT_EQ(Reference("Model/BaseShader/Transformation/MeshToWorldSpace")
                .find("Skinned"),
            std::string::npos);
}

TEST_F(ModelLoader, FirstScalingKeyGivesTheSignAndTheHalfTurn) {
  // A rotation and one scale factor have to stand for three signed factors. (-1, -1, 1) is a half
  // turn about z with scale 1, and (-1, 1, 1) is a half turn about x with scale -1. In (0, 1, 1)
  // the zero counts as negative, so x is the axis again and the size is the mean, (0 + 1 + 1) / 3
  // = 2/3, with a minus sign.
  const SSignRow rows[] = {
      {"two negative", {-1, -1, 1}, {0, 0, 1, 0}, 1.0f},
      {"one negative", {-1, 1, 1}, {1, 0, 0, 0}, -1.0f},
      {"zero component", {0, 1, 1}, {1, 0, 0, 0}, -2.0f / 3.0f},
      {"positive", {2, 2, 2}, {0, 0, 0, 1}, 2.0f},
  };
  for (const SSignRow &row : rows) {
    SCOPED_TRACE(row.Name);
    const std::string bytes =
        ChangeBone(WriteModel(kSkinnedText), 0, [&row](CORVBone &bone) {
          bone.ScalingKeys.Get() = {{0, row.FirstScale}, {10, {1, 1, 1}}};
          // The key list and its count are separate fields of the chunk, so an edit has to set
          // both.
          bone.ScalingKeyCount.Set(2);
        });
    ASSERT_TRUE(Load(bytes));
    const auto *animation =
        dynamic_cast<CPlainAnimation *>(Find("Definition/Skeleton/Animation"));
    ASSERT_NE(animation, nullptr);
    const auto &map = animation->GetAnimatedValueMap();
    const auto *rotation =
        dynamic_cast<const CTypedAnimatedValue<CQuaternion> *>(
            map.find(CString("HipRotation"))->second.get());
    const auto *scaling = dynamic_cast<const CTypedAnimatedValue<float> *>(
        map.find(CString("HipScaling"))->second.get());
    ASSERT_TRUE(rotation && scaling);
    // A half turn is the quaternion with a 1 on its axis and w = 0, while the last row's identity
    // has w = 1.
    EXPECT_EQ(rotation->GetValueAt(0.0f), row.Rotation);
    EXPECT_FLOAT_EQ(scaling->GetValueAt(0.0f), row.Scale);
    // The sign of every later key follows the first one.
    EXPECT_FLOAT_EQ(scaling->GetValueAt(10.0f), row.Scale > 0 ? 1.0f : -1.0f);
  }
}

TEST_F(ModelLoader, SecondRotationKeyOfOneTimeWins) {
  // A quarter turn about z, clearly different from the identity in the first key, so the test can
  // tell which of the two keys was kept.
  const CQuaternion second(0, 0, 0.70710677f, 0.70710677f);
  ASSERT_TRUE(
      Load(ChangeBone(WriteModel(kSkinnedText), 0, [&second](CORVBone &bone) {
        bone.RotationKeys.Get() = {{5, CQuaternion()}, {5, second}};
        bone.RotationKeyCount.Set(2);
      })));
  const auto *animation =
      dynamic_cast<CPlainAnimation *>(Find("Definition/Skeleton/Animation"));
  ASSERT_NE(animation, nullptr);
  const auto *rotation = dynamic_cast<const CTypedAnimatedValue<CQuaternion> *>(
      animation->GetAnimatedValueMap()
          .find(CString("HipRotation"))
          ->second.get());
  ASSERT_NE(rotation, nullptr);
  // Both keys have time 5 and the track is a map by time, so one entry remains and holds the later
  // value.
  EXPECT_EQ(rotation->GetTimeValueMap().size(), 1u);
  EXPECT_EQ(rotation->GetValueAt(5.0f), second);
}

// A later chunk of the same bone index replaces the earlier one silently;
// parent 65535 marks a root as 4294967295 does.
TEST_F(ModelLoader, LaterBoneChunkWinsAndParent65535IsARoot) {
  std::string bytes = WriteModel(kSkinnedText);
  // A renamed copy of bone 2's chunk is cut out of an edited file and appended to the unedited
  // one, which then holds two chunks for the same bone index.
  const std::string replacement = ChunkBytes(
      ChangeBone(bytes, 2, [](CORVBone &bone) { bone.Name.Set("Toe"); }),
      "$ORV_BONE", 2);
  bytes = ChangeBone(bytes + replacement, 0,
                     [](CORVBone &bone) { bone.ParentIndex.Set(65535); });
  ASSERT_TRUE(Load(bytes));
  EXPECT_EQ(Warnings(), Lines{});
  // The name "Toe" can come only from the appended chunk, and its place below Knee shows that the
  // parent link was kept.
  EXPECT_NE(Find("Definition/Skeleton/RootBone/Hip/Knee/Toe"), nullptr);
  EXPECT_EQ(Find("Definition/Skeleton/RootBone/Hip/Knee/Foot"), nullptr);
}

// One row of the vertex layout table: the description, and what the
// written vertex file holds.
struct SLayoutRow {
  // Label of the row in failure output. Members further down is the whole expected structure,
  // while Member picks the one set whose floats in vertex 0 are compared with FirstVertex.
  const char *Name;
  std::string Text;
  Lines Members;
  std::string Member;
  std::vector<float> FirstVertex;
};

// Describes a single triangle whose three vertices carry the same coordinates, so a row varies
// just the eight set sizes and the numbers. coords must hold as many numbers as the sizes add up
// to: "1 6 0 0 0 0 0 0" needs seven. extra is appended behind the triangle.
std::string LayoutText(const std::string &sets, const std::string &coords,
                       const std::string &extra = "") {
  return "version 2 1 0\n"
         "header parts 1 lods 1 frames 1 materials 1 bones 0\n"
         "layout sets " +
         sets +
         " weights 0\n"
         "material 0 \"M\" diffuse 1 1 1 1 specular 0 0 0 1 emitted 0 0 0 1 "
         "power 1\n"
         "mesh part 0 lod 0 frame 0\n"
         "vertex 0 0 0 normal 0 0 1 coords " +
         coords +
         "\n"
         "vertex 1 0 0 normal 0 0 1 coords " +
         coords +
         "\n"
         "vertex 0 1 0 normal 0 0 1 coords " +
         coords + "\ntriangle 0 1 2 material 0\n" + extra;
}

TEST_F(ModelLoader, VertexLayoutTakesAtMostFourFloatsPerSet) {
  // Floats after the fourth of a set are left out of the vertex but still have to be passed over.
  // In the second row set 0 takes the 9 and set 1 keeps 1 2 3 4 of its six numbers. The third row
  // fills eight sets: seven of 4 bytes from offset 24, then TexCoord7 with 8 bytes at 52.
  const SLayoutRow rows[] = {
      {"five floats",
       LayoutText("5 0 0 0 0 0 0 0", "1 2 3 4 5"),
       {"MeshSpacePosition:12@0", "MeshSpaceNormal:12@12", "TexCoord0:16@24"},
       "TexCoord0",
       {1, 2, 3, 4}},
      {"six floats",
       LayoutText("1 6 0 0 0 0 0 0", "9 1 2 3 4 5 6"),
       {"MeshSpacePosition:12@0", "MeshSpaceNormal:12@12", "TexCoord0:4@24",
        "TexCoord1:16@28"},
       "TexCoord1",
       {1, 2, 3, 4}},
      {"every set",
       LayoutText("1 1 1 1 1 1 1 2", "1 2 3 4 5 6 7 8 9"),
       {"MeshSpacePosition:12@0", "MeshSpaceNormal:12@12", "TexCoord0:4@24",
        "TexCoord1:4@28", "TexCoord2:4@32", "TexCoord3:4@36", "TexCoord4:4@40",
        "TexCoord5:4@44", "TexCoord6:4@48", "TexCoord7:8@52"},
       "TexCoord7",
       {8, 9}},
  };
  for (const SLayoutRow &row : rows) {
    SCOPED_TRACE(row.Name);
    ASSERT_TRUE(Load(WriteModel(row.Text)));
    EXPECT_EQ(Warnings(), Lines{});
    const CVertexArray vertices =
        ReadVertexFile("mesh/Part0/LOD0/Frame0/VertexData");
    EXPECT_EQ(Members(vertices.GetVertexStructure()), row.Members);
    EXPECT_EQ(MemberFloats(vertices, 0, row.Member), row.FirstVertex);
  }
}

TEST_F(ModelLoader, FourSkinWeightsFillThreeAndKeepTheBoneIndices) {
  std::string text = kSkinnedText;
  // Changes the first occurrence of a text that must be present: with no match, find gives npos
  // and replace throws std::out_of_range, so a changed fixture cannot slip through unnoticed.
  const auto replace = [&text](const std::string &from, const std::string &to) {
    text.replace(text.find(from), from.size(), to);
  };
  replace("weights 2", "weights 4");
  // The four weights add up to 1, so the file can leave out the last: it is 1 - (0.5 + 0.25 +
  // 0.125) = 0.125. All four bone indices are still needed.
  replace("weights 1 0 bones 0 0 0 0",
          "weights 0.5 0.25 0.125 0.125 bones 2 1 0 1");
  replace("weights 0.5 0.5 bones", "weights 0.5 0.5 0 0 bones");
  replace("weights 0.25 0.75 bones", "weights 0.25 0.75 0 0 bones");
  ASSERT_TRUE(Load(WriteModel(text)));
  EXPECT_EQ(Warnings(), Lines{});
  const CVertexArray vertices =
      ReadVertexFile("mesh/Part0/LOD0/Frame0/VertexData");
  EXPECT_EQ(MemberFloats(vertices, 0, "SkinWeights"),
            (std::vector<float>{0.5f, 0.25f, 0.125f}));
  const auto &structure = vertices.GetVertexStructure();
  auto member = structure.FindMember("SkinIndices");
  ASSERT_NE(member, structure.GetMembers().end());
  // GetVertexData points at vertex 0, so adding the member's offset gives the four index bytes of
  // the first vertex.
  const std::uint8_t *bytes = vertices.GetVertexData() + member->Offset;
  EXPECT_EQ(std::vector<int>(bytes, bytes + 4), (std::vector<int>{2, 1, 0, 1}));
}

TEST_F(ModelLoader,
       SixtyFiveThousandFiveHundredThirtySixVerticesGiveWideIndices) {
  // The two sides of the limit: 65535 vertices have 65534 as their highest index and stay at 16
  // bits, while one more vertex brings in index 65535 and switches the array to 32 bits.
  for (const std::uint32_t count : {65535u, 65536u}) {
    SCOPED_TRACE(count);
    std::string text = "version 2 1 0\n"
                       "header parts 1 lods 1 frames 1 materials 1 bones 0\n"
                       "material 0 \"M\" diffuse 1 1 1 1 specular 0 0 0 1 "
                       "emitted 0 0 0 1 power 1\n"
                       "mesh part 0 lod 0 frame 0\n";
    for (std::uint32_t i = 0; i < count; ++i)
      text += "vertex " + std::to_string(i) + " 0 0 raw 0 0\n";
    // 65535 is a multiple of 3, so these triangles reach each vertex of the smaller model; with
    // 65536 vertices the last one is left over and needs the additional triangle below.
    for (std::uint32_t i = 0; i + 2 < count; i += 3)
      text += "triangle " + std::to_string(i) + " " + std::to_string(i + 1) +
              " " + std::to_string(i + 2) + " material 0\n";
    // The last vertices join the last triangle, so that every vertex is
    // used.
    const std::uint32_t last = count - 1;
    text += "triangle " + std::to_string(last - 1) + " " +
            std::to_string(last) + " 0 material 0\n";
    ASSERT_TRUE(Load(WriteModel(text)));
    EXPECT_EQ(Warnings(), Lines{});
    const CIndexArray indices =
        ReadIndexFile("mesh/Part0/LOD0/Frame0/IndexData");
    EXPECT_EQ(indices.Is32Bit(), count > 65535);
    // Written in several pieces, the file is the one the saved array makes.
    const fs::path vertexPath = "mesh/Part0/LOD0/Frame0/VertexData";
    const CVertexArray vertices = ReadVertexFile(vertexPath);
    EXPECT_EQ(vertices.GetVertexCount(), count);
    const std::string written = FileBytes(vertexPath);
    // 24 bytes are the position and the normal of one vertex, which makes this a lower bound
    // whatever else a vertex holds.
    EXPECT_GE(written.size(), std::size_t{count} * 24);
    // Compared with == inside EXPECT_TRUE, because EXPECT_EQ would print both files, each over a
    // megabyte, on a mismatch.
    EXPECT_TRUE(written == SavedBytes(vertices));
  }
}

TEST_F(ModelLoader, ExistingVertexFileIsOverwritten) {
  fs::create_directories("mesh/Part0/LOD0/Frame0");
  // The old content is plain text and no archive, so reading three vertices back proves that the
  // loader replaced it.
  std::ofstream("mesh/Part0/LOD0/Frame0/VertexData") << std::string(5000, 'x');
  ASSERT_TRUE(Load(WriteModel(kStaticText)));
  EXPECT_EQ(
      ReadVertexFile("mesh/Part0/LOD0/Frame0/VertexData").GetVertexCount(), 3u);
}

// The array files are replaced whole: a reader that opened the previous
// files (a second instance in the same folder) reads them to their end as
// they were, never a truncated or half-written one, and no temporary file
// stays beside them.
TEST_F(ModelLoader, ArrayFilesAreReplacedWhole) {
  const fs::path folder = "mesh/Part0/LOD0/Frame0";
  fs::create_directories(folder);
  const std::string previous(5000, 'x');
  std::ofstream(folder / "VertexData") << previous;
  std::ofstream(folder / "IndexData") << previous;
  // Both readers are opened before the load and read after it. They still see the old 5000 bytes
  // if the new file takes over the name, and would not if the loader truncated and rewrote the
  // open file.
  std::ifstream vertexReader(folder / "VertexData", std::ios::binary);
  std::ifstream indexReader(folder / "IndexData", std::ios::binary);
  ASSERT_TRUE(Load(WriteModel(kStaticText)));
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(vertexReader), {}),
            previous);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(indexReader), {}),
            previous);
  EXPECT_EQ(ReadVertexFile(folder / "VertexData").GetVertexCount(), 3u);
  EXPECT_EQ(ReadIndexFile(folder / "IndexData").GetCount(), 3u);
  std::vector<std::string> names;
  for (const fs::directory_entry &entry : fs::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  // A directory iterator gives its entries in no fixed order, so the names are sorted before the
  // comparison. A left-over temporary file would be a third name.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"IndexData", "VertexData"}));
}

TEST_F(ModelLoader, ChunksWithoutUseAreSkipped) {
  std::string bytes = WriteModel(kStaticText);
  // The chunks stand in front of the mesh and have bodies of 7, 3, 40 and 0 bytes. A skip by a
  // wrong length would lose the mesh chunk behind them.
  bytes = InsertBefore(bytes, "$ORV_MESH", 0,
                       RawChunk("$ORV_SHADER_PACK", std::string(7, '\1')) +
                           RawChunk("$ORV_D3D_SETTINGS", "abc") +
                           RawChunk("$ORV_TEXTURE", std::string(40, '\0')) +
                           RawChunk("$ORV_SOMETHING_ELSE", ""));
  bytes += RawChunk("Unknown", "tail");
  ASSERT_TRUE(Load(bytes));
  EXPECT_EQ(Warnings(), Lines{});
  // The index file shows that the mesh after the skipped chunks was still read.
  EXPECT_TRUE(fs::exists("mesh/Part0/LOD0/Frame0/IndexData"));
}

TEST_F(ModelLoader, NoFramesOrNoLevelsGiveNoIndexReference) {
  // Each pass leaves one dimension empty: first one level of detail without frames, then no level
  // of detail with a frame count of 1.
  for (const bool noFrames : {true, false}) {
    SCOPED_TRACE(noFrames ? "no frames" : "no levels of detail");
    std::string text = "version 2 1 0\nheader parts 1 lods ";
    text += noFrames ? "1 frames 0" : "0 frames 1";
    text += " materials 1 bones 0\nmaterial 0 \"M\" diffuse 1 1 1 1 specular 0 "
            "0 0 1 emitted 0 0 0 1 power 1\n";
    ASSERT_TRUE(Load(WriteModel(text)));
    EXPECT_EQ(Warnings(), Lines{});
    // Reads as "absent exactly when there are no frames": a batch level with no elements to choose
    // from gets no reference to the index that would choose one. The next line says the same of
    // the levels of detail.
    EXPECT_EQ(Find("Definition/Batch/LOD/FrameIndex") == nullptr, noFrames);
    EXPECT_EQ(Find("Definition/Batch/Part/LODIndex") == nullptr, !noFrames);
    EXPECT_EQ(ElementCount(Find("Definition/Mesh/LOD")), noFrames ? 0u : 1u);
    EXPECT_EQ(ElementCount(Find("Definition/Mesh/Part")), noFrames ? 1u : 0u);
  }
}

// One row of the failure table: the file (or what is done to the working
// directory first) and the warnings, in order.
struct SFailureRow {
  const char *Name;
  // Called when the row runs, after Prepare, so each row gets freshly made bytes and no edit
  // reaches another row.
  std::function<std::string()> File;
  Lines Warnings;
  // Does nothing unless a row needs the working directory changed first. It comes last with a
  // default, so most rows can leave it out.
  std::function<void()> Prepare = [] {};
};

// Makes new bytes on each call, so a row can edit its copy freely.
std::string Static() { return WriteModel(kStaticText); }
std::string Skinned() { return WriteModel(kSkinnedText); }

const std::string kHierarchy =
    "The Orvalis model file being loaded to Ship contains an invalid bone "
    "hierarchy. Some bones are not connected to a root bone.";
// Expected when a mesh that shares indices names a part or level for which the tree has no
// element.
const std::string kSharedIndices =
    kFailed + "The necessary components for setting up a shared index buffer "
              "were not found.";
const std::string kPartition =
    kFailed + "An index partition could not be applied.";

// Each row spoils one thing and leaves the rest of the file readable, so the warnings can be put
// down to that change. The groups are file headers, the order and indices of chunks, bones,
// meshes, the output directory and, last, damaged files. An empty warning list means that loading
// stops without a message.
std::vector<SFailureRow> FailureRows() {
  return {
      {"model header first",
       [] { return RemoveChunk(Static(), "$ORV_FILE_HEADER", 0); },
       {"A chunk has been skipped since the chunk identifier was wrong. It was "
        "supposed to be \"$ORV_FILE_HEADER\" but it is \"$ORV_MODEL_HEADER\".",
        "The Orvalis model file being loaded to Ship is of version 0.0.0. This "
        "version is not supported."}},
      {"empty file",
       [] { return std::string(); },
       {"The Orvalis model file being loaded to Ship is empty. Loading has "
        "failed."}},
      {"cut inside the file header's identifier",
       [] { return Static().substr(0, 10); },
       {"The Orvalis model file being loaded to Ship is truncated: it ends "
        "after 10 bytes, inside its file header. Loading has failed."}},
      {"cut inside the file header's values",
       [] { return Static().substr(0, 24); },
       {"The Orvalis model file being loaded to Ship is truncated: it ends "
        "after 24 bytes, inside its file header. Loading has failed."}},
      {"garbled first bytes are escaped",
       [] {
         // The length is passed because the text holds zero bytes, at which a plain character
         // pointer would end: seven identifier bytes, then four zeros. The message shows the
         // identifier up to the first zero, with the control bytes and the high byte written as
         // hexadecimal escapes.
         return std::string("\x01\x1b[31m\xff\0\0\0\0\0", 11) +
                std::string(60, 'x');
       },
       {"A chunk has been skipped since the chunk identifier was wrong. It was "
        "supposed to be \"$ORV_FILE_HEADER\" but it is "
        "\"\\x01\\x1B[31m\\xFF\".",
        "The Orvalis model file being loaded to Ship is of version 0.0.0. This "
        "version is not supported."}},
      {"version 3",
       [] {
         return ChangeFileHeader(Static(), [](CORVFileHeader &header) {
           header.Version.Set({3, 0, 1});
         });
       },
       {"The Orvalis model file being loaded to Ship is of version 3.0.1. This "
        "version is not supported."}},
      {"reserved number",
       [] {
         // A nonzero reserved number stops the load silently, which is why this row expects no
         // warning.
         return ChangeFileHeader(
             Static(), [](CORVFileHeader &header) { header.Reserved.Set(1); });
       },
       {}},
      {"second file header",
       [] { return Static() + ChunkBytes(Static(), "$ORV_FILE_HEADER", 0); },
       {"The Orvalis model file being loaded to Ship contains multiple file "
        "headers. This is invalid."}},
      {"second model header",
       [] { return Static() + ChunkBytes(Static(), "$ORV_MODEL_HEADER", 0); },
       {"The Orvalis model file being loaded to Ship contains multiple model "
        "headers. This is invalid."}},
      {"bones without skin weights",
       [] {
         // The static model has no skin weights, so a bone count of 1 asks for skeletal animation
         // without skinning. The single warning shows that the load stops there and does not go on
         // to report the absent bone chunk.
         return ChangeModelHeader(Static(), [](CORVModelHeader &header) {
           header.BoneCount.Set(1);
         });
       },
       {kFailed + "The model uses skeletal animation without skinning and "
                  "this is currently not supported."}},
      {"mesh before the model header",
       [] {
         // The mesh chunk is copied in front of the model header while the original stays where it
         // was, so the order is the one thing wrong with the file.
         const std::string bytes = Static();
         return InsertBefore(bytes, "$ORV_MODEL_HEADER", 0,
                             ChunkBytes(bytes, "$ORV_MESH", 0));
       },
       {"In the Orvalis model file being loaded to Ship the model header is "
        "placed after a model specific chunk."}},
      {"bone before the model header",
       [] {
         const std::string bytes = Skinned();
         return InsertBefore(bytes, "$ORV_MODEL_HEADER", 0,
                             ChunkBytes(bytes, "$ORV_BONE", 0));
       },
       {"In the Orvalis model file being loaded to Ship the model header is "
        "placed after a model specific chunk."}},
      {"material before the model header",
       [] {
         // Unlike a mesh or a bone, an early material is reported through the collection it cannot
         // find, so the text also names an invalid index as a possible cause.
         const std::string bytes = Static();
         return InsertBefore(bytes, "$ORV_MODEL_HEADER", 0,
                             ChunkBytes(bytes, "$ORV_MATERIAL", 0));
       },
       {kFailed + "A material collection was not available or not large "
                  "enough. Either the file contains a material with invalid "
                  "index or a material preceeds the model header."}},
      {"material index of the count",
       [] {
         // With one material the valid index is 0, so 1 is the first value out of range.
         return ChangeMaterial(Static(), 0, [](CORVMaterial &material) {
           material.MaterialIndex.Set(1);
         });
       },
       {kFailed + "A material collection was not available or not large "
                  "enough. Either the file contains a material with invalid "
                  "index or a material preceeds the model header."}},
      {"bone index of the count",
       [] {
         // Three bones have the indices 0 to 2, so 3, the count itself, is the first value out of
         // range.
         return ChangeBone(Skinned(), 2,
                           [](CORVBone &bone) { bone.BoneIndex.Set(3); });
       },
       {"In the Orvalis model file being loaded to Ship there is a bone index "
        "that should not exist according to the model header."}},
      {"parent index of the count",
       [] {
         return ChangeBone(Skinned(), 2,
                           [](CORVBone &bone) { bone.ParentIndex.Set(3); });
       },
       {"In the Orvalis model file being loaded to Ship there is a bone index "
        "that should not exist according to the model header."}},
      {"bone on two meshes",
       [] {
         return ChangeBone(Skinned(), 1, [](CORVBone &bone) {
           // The count, the index list and the matrix list grow together, so the chunk stays
           // readable and the second mesh is what gets reported.
           bone.MeshCount.Set(2);
           bone.MeshIndices.Get() = {0, 0};
           bone.MeshToBoneMatrices.Get().push_back(CMatrix4x4());
         });
       },
       {"In the Orvalis model file being loaded to Ship skeletal animation "
        "with skinning is being used, but one of the bones does not have the "
        "unique mesh of the model appended."}},
      {"bone missing",
       [] { return RemoveChunk(Skinned(), "$ORV_BONE", 1); },
       {"A bone is missing in the Orvalis model file being loaded to Ship. "
        "Loading has failed."}},
      {"no root bone",
       [] {
         // Hip gets Foot as its parent, which closes Hip, Knee and Foot into a ring without any
         // root.
         return ChangeBone(Skinned(), 0,
                           [](CORVBone &bone) { bone.ParentIndex.Set(2); });
       },
       {"The Orvalis model file being loaded to Ship contains bones but no "
        "root bone. Loading has failed."}},
      {"bones in a ring beside the root",
       [] {
         // Knee and Foot become each other's parent while Hip stays a root. Looking for a root is
         // therefore not enough; the loader has to notice that two bones are not reached from it.
         return ChangeBone(Skinned(), 1,
                           [](CORVBone &bone) { bone.ParentIndex.Set(2); });
       },
       {kHierarchy}},
      {"bone matrix without inverse",
       [] {
         return ChangeBone(Skinned(), 1, [](CORVBone &bone) {
           // Clears the y scale, which leaves the matrix with determinant 0 and so without the
           // inverse that the resting pose needs.
           bone.MeshToBoneMatrices.Get()[0].m[1][1] = 0.0f;
         });
       },
       {"The Orvalis model file being loaded to Ship could not be loaded. The "
        "mesh-to-bone matrix of the bone \"Knee\" cannot be inverted."}},
      {"triangle of no material",
       [] {
         return ChangeMesh(Static(), 0, [](CORVMesh &mesh) {
           // The file has one material, number 0, so the triangle names one that does not exist.
           mesh.MaterialIndices.Get()[0] = 1;
         });
       },
       {kFailed + "Some of the triangles have non-existant materials "
                  "assigned."}},
      {"vertex index out of range",
       [] {
         // The mesh has vertices 0 to 2, so index 3 lies just behind the last one.
         return ChangeMesh(Static(), 0,
                           [](CORVMesh &mesh) { mesh.Indices16.Get()[2] = 3; });
       },
       {kFailed + "The index array could not be partitioned into different "
                  "subsets for different materials."}},
      {"unused last vertex",
       [] {
         // The third index now repeats vertex 1, so no triangle uses vertex 2. All indices are in
         // range here, yet the partitioning fails with the same message.
         return ChangeMesh(Static(), 0,
                           [](CORVMesh &mesh) { mesh.Indices16.Get()[2] = 1; });
       },
       {kFailed + "The index array could not be partitioned into different "
                  "subsets for different materials."}},
      {"indexed mesh of a part out of range",
       [] {
         // The model has one part, so part 1 does not exist. An indexed mesh reports this as a
         // partition that could not be applied, unlike the sharing mesh below.
         return ChangeMesh(Static(), 0,
                           [](CORVMesh &mesh) { mesh.PartIndex.Set(1); });
       },
       {kPartition}},
      {"indexed mesh of a frame out of range",
       [] {
         return ChangeMesh(Static(), 0,
                           [](CORVMesh &mesh) { mesh.FrameIndex.Set(1); });
       },
       {kPartition}},
      {"shared indices of a level out of range",
       [] {
         // Mesh 1 of the tweened file is the frame that shares indices, so a wrong level shows up
         // as an index buffer that was not found.
         return ChangeMesh(WriteModel(kTweenedText), 1,
                           [](CORVMesh &mesh) { mesh.LODIndex.Set(1); });
       },
       {kSharedIndices}},
      {"shared indices before their frame 0",
       [] {
         // Moves the sharing frame in front of frame 0: its chunk is taken out at its old place
         // and put in again before the first mesh. The indices it needs have not been read at that
         // point.
         const std::string bytes = WriteModel(kTweenedText);
         return InsertBefore(RemoveChunk(bytes, "$ORV_MESH", 1), "$ORV_MESH", 0,
                             ChunkBytes(bytes, "$ORV_MESH", 1));
       },
       {kFailed + "Frame 1 of part 0, level of detail 0 shares the indices of "
                  "frame 0, which the file holds only after it."}},
      {"shared indices with another vertex count",
       [] {
         return ChangeMesh(WriteModel(kTweenedText), 1, [](CORVMesh &mesh) {
           // The arrays are shortened together with the count, so the chunk itself stays
           // consistent; four floats are the coordinates of two vertices with two each. Shared
           // indices would then reach vertex 2, which this frame does not have.
           mesh.VertexCount.Set(2);
           mesh.Positions.Get().resize(2);
           mesh.Normals.Get().resize(2);
           mesh.TexCoords[0].Get().resize(4);
         });
       },
       {kFailed + "Frame 1 of part 0, level of detail 0 has 2 vertices, but "
                  "frame 0, whose indices it shares, has 3."}},
      {"shared indices on frame 0",
       [] {
         return ChangeMesh(Static(), 0, [](CORVMesh &mesh) {
           // Frame 0 has no earlier frame to borrow from, so clearing the flag leaves the mesh
           // without any indices. The two lists are emptied to match the flag.
           mesh.HasIndices.Set(false);
           mesh.Indices16.Get().clear();
           mesh.MaterialIndices.Get().clear();
         });
       },
       {kFailed + "Frame 0 of part 0, level of detail 0 has no indices; only "
                  "the later frames share those of frame 0."}},
      {"mesh directory is a file",
       Static,
       {kFailed + "An output directory could not be created:\n"},
       [] { std::ofstream("mesh") << "file"; }},
      {"vertex file is a directory",
       Static,
       {kFailed + "The file for a vertex array at path \"mesh/Part0/LOD0/"
                  "Frame0/VertexData\" could not be written: Is a directory."},
       [] { fs::create_directories("mesh/Part0/LOD0/Frame0/VertexData"); }},
      {"index file is a directory",
       Static,
       {kFailed + "The file for an index array at path \"mesh/Part0/LOD0/"
                  "Frame0/IndexData\" could not be written: Is a directory."},
       [] { fs::create_directories("mesh/Part0/LOD0/Frame0/IndexData"); }},
      // Damaged files.
      {"mesh chunk cut short",
       [] {
         const std::string bytes = Static();
         // Ends the file five bytes before the end of its last chunk, the mesh. The reader first
         // reports the aborted chunk, then the loader reports the damaged file.
         return bytes.substr(0, ListChunks(bytes).back().End - 5);
       },
       {"Reading a chunk of type \"$ORV_MESH\" has been aborted. The chunk "
        "size "
        "was too small to hold all the expected data. The chunk has been "
        "partially read and the file pointer has been placed behind it.",
        kDamaged}},
      {"chunk head cut short", [] { return Static() + "$ORV_ME"; }, {kDamaged}},
      {"bone chunk cut short",
       [] {
         const std::string bytes = Skinned();
         // One byte less is enough to make the last chunk, a bone, incomplete.
         return bytes.substr(0, bytes.size() - 1);
       },
       {"Reading a chunk of type \"$ORV_BONE\" has been aborted. The chunk "
        "size "
        "was too small to hold all the expected data. The chunk has been "
        "partially read and the file pointer has been placed behind it.",
        kDamaged}},
      {"skipped chunk past the end",
       [] {
         std::string chunk = RawChunk("$ORV_SHADER_PACK", "abcd");
         // The body "abcd" takes the last four bytes, so size() - 5 is the byte just in front of
         // it. Setting that to 100 makes the stated size reach far beyond the end of the file,
         // which has to be noticed even for a chunk that is merely skipped.
         chunk[chunk.size() - 5] = 100;
         return Static() + chunk;
       },
       {kDamaged}},
      {"more parts than the file holds",
       [] {
         return ChangeModelHeader(Static(), [](CORVModelHeader &header) {
           // A count like this has to be refused by comparing it with the size of the file, before
           // a collection of that many elements is built.
           header.PartCount.Set(4000000000u);
         });
       },
       {kDamaged}},
      {"more frames than the file holds, no parts",
       [] {
         return ChangeModelHeader(Static(), [](CORVModelHeader &header) {
           // With no parts the product of parts, levels and frames is 0, so checking the product
           // alone would let the frame count through.
           header.PartCount.Set(0);
           header.FrameCount.Set(4000000000u);
         });
       },
       {kDamaged}},
      {"parts times levels times frames",
       [] {
         return ChangeModelHeader(Static(), [](CORVModelHeader &header) {
           // 65536 times 65536 is 2 to the power of 32, which is 0 in 32-bit arithmetic, so the
           // product has to be checked in a way that does not wrap.
           header.PartCount.Set(65536);
           header.FrameCount.Set(65536);
         });
       },
       {kDamaged}},
      {"more materials than the file holds",
       [] {
         return ChangeModelHeader(Static(), [](CORVModelHeader &header) {
           header.MaterialCount.Set(100);
         });
       },
       {kDamaged}},
      {"more bones than the file holds",
       [] {
         return ChangeModelHeader(Skinned(), [](CORVModelHeader &header) {
           header.BoneCount.Set(4000000000u);
         });
       },
       {kDamaged}},
  };
}

// With GV_WRITE_LOADER_SEEDS naming a directory, the rows' files are also
// written there as "failure_<row>.orv": the starting inputs of the model_loader
// fuzz target.
void WriteSeed(const char *rowName, const std::string &bytes) {
  // Without the variable the function returns at once and an ordinary run writes no seed files.
  const char *directory = std::getenv("GV_WRITE_LOADER_SEEDS");
  if (!directory)
    return;
  // Letters and digits are kept and the rest becomes "_", so "version 3" gives
  // "failure_version_3.orv". The cast is needed because isalnum is undefined for negative
  // character values.
  std::string name = "failure_";
  for (const char *c = rowName; *c; ++c)
    name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
  std::ofstream(fs::path(directory) / (name + ".orv"), std::ios::binary)
      << bytes;
}

TEST_F(ModelLoader, EveryFailureIsReportedAndLoadingStops) {
  for (const SFailureRow &row : FailureRows()) {
    SCOPED_TRACE(row.Name);
    // Clears what the previous row left, which may be a plain file called "mesh". It has to come
    // before Prepare, because some rows put their own obstacle in that place.
    fs::remove_all("mesh");
    row.Prepare();
    const std::string bytes = row.File();
    // Written before Load, so the input is on disk even if loading it ends the process.
    WriteSeed(row.Name, bytes);
    EXPECT_FALSE(Load(bytes));
    // A copy that can be shortened: "created:" and the line break are nine characters, so the
    // resize keeps both and drops the system's text, which differs between platforms.
    Lines warnings = Warnings();
    // The file system's own text follows the line break.
    for (std::string &warning : warnings)
      if (const std::size_t cut = warning.find("created:\n");
          cut != std::string::npos)
        warning.resize(cut + 9);
    // The whole list is compared, so a further message after the expected one fails the row too.
    EXPECT_EQ(warnings, row.Warnings);
  }
}

TEST_F(ModelLoader, MissingFramePartsFailWithoutAMessage) {
  // Declared before the definition, so it is destroyed after it; the definition is built, loaded
  // and deleted within one scope, as the fixture's own Load is not used here.
  CUpdateScope scope;
  // This constructor builds no children, so the loader finds none of the frame's components that
  // it is meant to fill.
  CModelDefinition bare("Bare", CModelDefinition::SForLoading{});
  std::istringstream stream(WriteModel(kStaticText));
  EXPECT_FALSE(LoadModelFile(bare, stream, L"mesh", L"tex"));
  EXPECT_EQ(Warnings(), Lines{});
}

// A failed load keeps what it built and wrote; nothing is written for a
// mesh that is out of range.
TEST_F(ModelLoader, FailedLoadKeepsItsComponentsAndFiles) {
  std::string bytes = WriteModel(kTweenedText);
  // Mesh 1 is the sharing frame, so its wrong part number is reported through the shared index
  // buffer. Mesh 0 has been read and written by then.
  bytes = ChangeMesh(bytes, 1, [](CORVMesh &mesh) { mesh.PartIndex.Set(4); });
  EXPECT_FALSE(Load(bytes));
  EXPECT_EQ(Warnings(), Lines{kSharedIndices});
  EXPECT_NE(Find("Model/Mesh/Part0/LOD0/Frame0/IndexSetCollection"), nullptr);
  EXPECT_TRUE(fs::exists("mesh/Part0/LOD0/Frame0/VertexData"));
  // The part number is refused before any directory is made for it.
  EXPECT_FALSE(fs::exists("mesh/Part4"));
  EXPECT_NE(Find("Model/Material/Material/Skin"), nullptr);
  // A complete load ends up with this constant, as the static model's test shows; a failed one
  // stops before it is added.
  EXPECT_EQ(Find("Model/LODIndex"), nullptr);
}

// Bones whose valid names clash, are empty or are numbered element names
// get "_" and their index; one name serves bone, tracks and image entry.
TEST_F(ModelLoader, ClashingBoneNamesGetTheirIndex) {
  std::string bytes = WriteModel(kSkinnedText);
  // "Leg.L" and "Leg L" both turn into Leg_L. The first bone keeps that name and the second gets
  // its index, 1. "Child12" clashes with no other bone but has the form of a numbered element
  // name, so it becomes Child12_2.
  bytes = ChangeBone(bytes, 0, [](CORVBone &bone) { bone.Name.Set("Leg.L"); });
  bytes = ChangeBone(bytes, 1, [](CORVBone &bone) { bone.Name.Set("Leg L"); });
  bytes =
      ChangeBone(bytes, 2, [](CORVBone &bone) { bone.Name.Set("Child12"); });
  ASSERT_TRUE(Load(bytes));
  EXPECT_EQ(Warnings(), Lines{});
  EXPECT_NE(Find("Definition/Skeleton/RootBone/Leg_L/Leg_L_1/Child12_2"),
            nullptr);
  const auto *image = dynamic_cast<CAnimationImage *>(
      Find("Definition/Skeleton/AnimationImage"));
  ASSERT_NE(image, nullptr);
  Lines entries;
  for (const auto &entry : image->GetTransformations())
    entries.push_back(entry.first);
  EXPECT_EQ(entries, (Lines{"Leg_L", "Leg_L_1", "Child12_2"}));
  const auto *animation =
      dynamic_cast<CPlainAnimation *>(Find("Definition/Skeleton/Animation"));
  ASSERT_NE(animation, nullptr);
  // Three bones with three tracks each. Two bones under one name would overwrite each other's
  // tracks and leave fewer than nine.
  EXPECT_EQ(animation->GetAnimatedValueMap().size(), 9u);
  for (const char *name :
       {"Leg_LTranslation", "Leg_L_1Translation", "Child12_2Translation"})
    EXPECT_EQ(animation->GetAnimatedValueMap().count(CString(name)), 1u)
        << name;

  // The three dots become three underscores, which is a usable name. The empty name becomes "_1"
  // from its index, and "Parent", the word for a step up in a path, becomes "Parent_2".
  bytes = ChangeBone(bytes, 0, [](CORVBone &bone) { bone.Name.Set("..."); });
  bytes = ChangeBone(bytes, 1, [](CORVBone &bone) { bone.Name.Set(""); });
  bytes = ChangeBone(bytes, 2, [](CORVBone &bone) { bone.Name.Set("Parent"); });
  ASSERT_TRUE(Load(bytes));
  EXPECT_NE(Find("Definition/Skeleton/RootBone/___/_1/Parent_2"), nullptr);
}

TEST_F(ModelLoader, ClashingMaterialNamesKeepBothSlots) {
  std::string text = kTwoMaterialText;
  // The length 8 includes the two quotation marks. "Stone.wall" and the first material's "Stone
  // wall" both turn into Stone_wall, so the second one gets its index.
  text.replace(text.find("\"Unused\""), 8, "\"Stone.wall\"");
  std::string bytes = WriteModel(text);
  ASSERT_TRUE(Load(bytes));
  EXPECT_EQ(Warnings(), Lines{});
  EXPECT_EQ(Reference("Model/Material/Material0"),
            "Parent/Material/Stone_wall");
  EXPECT_EQ(Reference("Model/Material/Material1"),
            "Parent/Material/Stone_wall_1");
  EXPECT_NE(Find("Model/Material/Material/Stone_wall/TexturePipeline/Texture0"),
            nullptr);

  // A slot used again replaces its material.
  bytes += ChunkBytes(
      ChangeMaterial(bytes, 0,
                     [](CORVMaterial &material) {
                       // A third spelling that also turns into Stone_wall. The material that held
                       // the name sits in the slot being replaced, so the new one takes it over
                       // without a suffix.
                       material.Name.Set("Stone-wall");
                       material.Textures[0].Get().HasTexture.Set(false);
                     }),
      "$ORV_MATERIAL", 0);
  ASSERT_TRUE(Load(bytes));
  EXPECT_EQ(Reference("Model/Material/Material0"),
            "Parent/Material/Stone_wall");
  // The new material has its texture switched off, so the absent texture shows that it really took
  // the old one's place.
  EXPECT_EQ(Find("Model/Material/Material/Stone_wall/TexturePipeline/Texture0"),
            nullptr);
}

TEST_F(ModelLoader, BlackDiffuseTextureAddsNoDiffuseFactor) {
  std::string text = kTwoMaterialText;
  // 21 is the length of the replaced text; the colour becomes black while the texture stays.
  text.replace(text.find("diffuse 0.8 0.7 0.6 1"), 21, "diffuse 0 0 0 1");
  ASSERT_TRUE(Load(WriteModel(text)));
  EXPECT_EQ(Warnings(), Lines{});
  const std::string material = "Model/Material/Material/Stone_wall/";
  EXPECT_NE(Find(material + "TexturePipeline/Texture0"), nullptr);
  // Black times any texture is black, so neither the multiplying stage nor a diffuse albedo is
  // built.
  EXPECT_EQ(Find(material + "ApplyDiffuseFactor"), nullptr);
  EXPECT_EQ(Find(material + "DiffuseAlbedo"), nullptr);
}

// Sets n - 1 and n of a tangent frame keep their member names in the
// files and reach the shaders as the tangent frame.
TEST_F(ModelLoader, TangentFrameSetsAreDeclaredUnderTheirDataNames) {
  struct SRow {
    const char *Name;
    std::string Sets;
    std::string Coords;
    Lines Declared;
  };
  // With tangents switched on, n is the last set in use. In the first row n is 2, and sets 1 and 2
  // have three floats each, so they are declared as tangent and bitangent. In the second row set 2
  // has two floats, too few for a vector, and both sets keep their plain names.
  const SRow rows[] = {
      {"uvs, tangent, bitangent",
       "2 3 3 0 0 0 0 0",
       "0 0 1 0 0 0 1 0",
       {"0:MeshSpacePosition:MeshSpacePosition",
        "0:MeshSpaceNormal:MeshSpaceNormal", "0:TexCoord0:TexCoord0",
        "0:TexCoord1:MeshSpaceTangent", "0:TexCoord2:MeshSpaceBitangent"}},
      {"last set of 2 floats",
       "2 3 2 0 0 0 0 0",
       "0 0 1 0 0 0 1",
       {"0:MeshSpacePosition:MeshSpacePosition",
        "0:MeshSpaceNormal:MeshSpaceNormal", "0:TexCoord0:TexCoord0",
        "0:TexCoord1:TexCoord1", "0:TexCoord2:TexCoord2"}},
  };
  for (const SRow &row : rows) {
    SCOPED_TRACE(row.Name);
    std::string text = LayoutText(row.Sets, row.Coords);
    // Appends the word to the mesh line. The header line has "frames 1" and does not match, so the
    // first hit is the right one, and 8 counts the line break.
    text.replace(text.find("frame 0\n"), 8, "frame 0 tangents\n");
    ASSERT_TRUE(Load(WriteModel(text)));
    EXPECT_EQ(Warnings(), Lines{});
    EXPECT_EQ(Declarations(Find("Model/VertexFormat")), row.Declared);
    const CVertexArray vertices =
        ReadVertexFile("mesh/Part0/LOD0/Frame0/VertexData");
    // The new name is a matter of the declaration alone: the file's structure still has to have
    // the member TexCoord2, since the declaration finds its data by that name.
    EXPECT_NE(vertices.GetVertexStructure().FindMember("TexCoord2"),
              vertices.GetVertexStructure().GetMembers().end());
  }
}

} // namespace
} // namespace loadertest
