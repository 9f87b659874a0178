// ModelWriterTest.cpp: the modelwriter tool, run as a process in a temporary
// directory: round trips of the sample descriptions, reading its files back
// through the chunk classes, normal encoding, index width, rotation keys,
// refusals and damaged input.
#include "tools/modelwriter/ModelText.h"

#include "model/ORVBone.h"
#include "model/ORVFileHeader.h"
#include "model/ORVMaterial.h"
#include "model/ORVMesh.h"
#include "model/ORVModelHeader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// Copies the file through its stream buffer in binary mode, so zero bytes and line ends arrive
// unchanged. A file that cannot be opened gives an empty string rather than an error, so a caller
// that needs the file to exist must check the tool's exit code or the contents as well.
std::string ReadBytes(const fs::path &path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

// Replaces earlier contents. The length comes from the string, so embedded zero bytes are written
// too, and the stream closes on return, before the tool is started on the file.
void WriteBytes(const fs::path &path, const std::string &bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << bytes;
}

std::string Sample(const char *name) {
  return ReadBytes(fs::path(GV_MODELWRITER_SAMPLES) / name);
}

// The chunks of a model file, read back with the classes the loader uses.
struct SReadModel {
  CORVFileHeader file;
  // Meshes are constructed from this header, so it is declared before them: members are destroyed
  // in reverse order, and the header outlives the meshes.
  CORVModelHeader header;
  std::vector<std::unique_ptr<CORVMaterial>> materials;
  std::vector<std::unique_ptr<CORVMesh>> meshes;
  std::vector<std::unique_ptr<CORVBone>> bones;
  // Stays false once one chunk was incomplete, whatever the later chunks report.
  bool bComplete = true;
};

// Walks the chunks in file order and picks a class by the id of the tag that PeekChunk finds
// ahead. The result lives on the heap, so the address of its header, which the meshes were built
// from, does not change when it is returned.
std::unique_ptr<SReadModel> ReadModel(const std::string &bytes) {
  auto model = std::make_unique<SReadModel>();
  std::istringstream stream(bytes);
  // The version of the file is not known until this chunk has been read, so it is read with the
  // greatest one. The chunks after it use the version it holds.
  model->file.Read(stream, kGreatestVersion);
  model->bComplete = model->file.IsComplete();
  const SVersion version = model->file.Version.Get();
  std::string tag;
  std::streampos end;
  while (PeekChunk(stream, tag, end)) {
    CChunk *chunk = nullptr;
    switch (GetChunkId(tag)) {
    case 3:
      chunk = &model->header;
      break;
    case 4:
      // The mesh takes its array counts from the model header, so the header chunk has to come
      // earlier in the stream than the first mesh.
      model->meshes.push_back(std::make_unique<CORVMesh>(model->header));
      chunk = model->meshes.back().get();
      break;
    case 6:
      model->materials.push_back(std::make_unique<CORVMaterial>());
      chunk = model->materials.back().get();
      break;
    case 7:
      model->bones.push_back(std::make_unique<CORVBone>());
      chunk = model->bones.back().get();
      break;
    default:
      // FAIL cannot be used in a function that returns a value. The failure is recorded here and
      // the chunks read so far are returned.
      ADD_FAILURE() << "unexpected chunk " << tag;
      return model;
    }
    chunk->Read(stream, version);
    // The result of Read is not looked at. A chunk that was cut short shows up through IsComplete.
    model->bComplete = model->bComplete && chunk->IsComplete();
  }
  return model;
}

class ModelWriter : public ::testing::Test {
protected:
  void SetUp() override {
    // The process id separates test processes that run at the same time, and the counter separates
    // the tests within one process.
    static int counter = 0;
    m_dir = fs::temp_directory_path() /
            ("gv_modelwriter_" + std::to_string(getpid()) + "_" +
             std::to_string(counter++));
    // A process id can be used again, so a directory left by an earlier process is emptied first.
    fs::remove_all(m_dir);
    fs::create_directories(m_dir);
  }
  void TearDown() override { fs::remove_all(m_dir); }

  // Runs the tool; the exit code, with its standard error in m_error.
  int Run(const std::string &command, const std::string &input,
          const std::string &output) {
    // Standard error goes to a file in the test directory. It is removed again below, so tests
    // that count the files there see just their own.
    const fs::path error = m_dir / "stderr.txt";
    // The paths are quoted for the shell, so they may hold spaces but no single quote. The command
    // itself is passed unquoted and has to be a plain word such as write or dump.
    const std::string line = std::string("'") + GV_MODELWRITER_PATH + "' " +
                             command + " '" + (m_dir / input).string() + "' '" +
                             (m_dir / output).string() + "' 2>'" +
                             error.string() + "'";
    const int status = std::system(line.c_str());
    // Replaces the text of the run before, so m_error describes the latest run alone.
    m_error = ReadBytes(error);
    fs::remove(error);
    // Any status that is not a normal exit becomes -1, which matches neither of the codes 0 and 1
    // that the tests expect.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // Writes the text to a model file; its bytes.
  std::string WriteModel(const std::string &text) {
    WriteBytes(m_dir / "in.txt", text);
    // The expectation does not stop the test. After a failed first run there is no output file, so
    // an empty string is returned and the checks of the caller fail as well.
    EXPECT_EQ(Run("write", "in.txt", "out.orv"), 0) << m_error;
    return ReadBytes(m_dir / "out.orv");
  }

  fs::path m_dir;
  std::string m_error;
};

class ModelWriterRoundTrip
    : public ModelWriter,
      public ::testing::WithParamInterface<const char *> {};

// The path is a.txt to a.orv, then b.txt, then b.orv. The text files may differ in layout and
// comments, so the two model files are what is compared. The asserts stop at the first failing
// step, before missing files could compare as equal empty strings.
TEST_P(ModelWriterRoundTrip, WriteDumpWriteGivesTheSameBytes) {
  WriteBytes(m_dir / "a.txt", Sample(GetParam()));
  ASSERT_EQ(Run("write", "a.txt", "a.orv"), 0) << m_error;
  ASSERT_EQ(Run("dump", "a.orv", "b.txt"), 0) << m_error;
  ASSERT_EQ(Run("write", "b.txt", "b.orv"), 0) << m_error;
  EXPECT_EQ(ReadBytes(m_dir / "a.orv"), ReadBytes(m_dir / "b.orv"));
  EXPECT_TRUE(m_error.empty());
  const std::string dump = ReadBytes(m_dir / "b.txt");
  // The dump has to write normals in the raw form, as the stored pair of integers. Those are taken
  // over as they are, so no rounding of a second encoding can change the bytes.
  EXPECT_NE(dump.find(" raw "), std::string::npos);
  // The saved fuzz sample input is this very output.
  const std::string sample = std::string(GV_MODELWRITER_SAMPLES) +
                             "/../fuzz/model_chunks/modelwriter_" +
                             fs::path(GetParam()).stem().string() + ".orv";
  // For static.txt the saved file is modelwriter_static.orv. A change of the output bytes
  // therefore means saving these files anew, and a missing one reads as empty and fails here.
  EXPECT_EQ(ReadBytes(sample), ReadBytes(m_dir / "a.orv"));
  EXPECT_TRUE(ReadModel(ReadBytes(m_dir / "a.orv"))->bComplete);
}

// A sample added here also needs its saved model file among the fuzz inputs, named after its stem.
INSTANTIATE_TEST_SUITE_P(Samples, ModelWriterRoundTrip,
                         ::testing::Values("static.txt", "tweened.txt",
                                           "skinned.txt"));

// Whatever the writer accepts dumps to a description that writes the same
// bytes and dumps to itself again: the samples, the saved inputs of the
// description fuzz target and descriptions with unusual numbers and names.
TEST(ModelWriterProperty, EveryAcceptedDescriptionRoundTrips) {
  // Pairs of a label for failure messages and the description text.
  std::vector<std::pair<std::string, std::string>> inputs;
  for (const char *name : {"static.txt", "tweened.txt", "skinned.txt"})
    inputs.emplace_back(name, Sample(name));
  const fs::path corpus =
      fs::path(GV_MODELWRITER_SAMPLES) / "../fuzz/model_text";
  // The saved fuzz inputs are optional: without the directory the test runs on the samples and the
  // descriptions built below.
  if (fs::is_directory(corpus))
    for (const fs::directory_entry &entry : fs::directory_iterator(corpus))
      inputs.emplace_back(entry.path().filename().string(),
                          ReadBytes(entry.path()));
  const std::string base = Sample("static.txt");
  // Puts other position numbers into one vertex line of the static sample. The sample must hold
  // exactly this line: if find fails, replace throws std::out_of_range.
  const auto vertexWith = [&](const std::string &numbers) {
    std::string text = base;
    const std::string line = "vertex 1 1 0 raw 123 -456 coords 1 1";
    return text.replace(text.find(line), line.size(),
                        "vertex " + numbers + " raw 123 -456 coords 1 1");
  };
  const auto materialNamed = [&](const std::string &name) {
    std::string text = base;
    // The 7 characters are the five letters of the name and its two quotes. The caller's name
    // brings quotes of its own.
    return text.replace(text.find("\"Plain\""), 7, name);
  };
  // Covers not-a-number, infinities, negative zero, a subnormal, the largest float, the smallest
  // normal one, hexadecimal notation (0x1p3 is 8) and 1e-50, which is too small for a float. The
  // writer may refuse any of them; what it accepts must survive the round trip.
  for (const char *numbers :
       {"nan -nan inf", "-inf -0 +1.5", "1e-40 3.4028235e38 -1.17549435e-38",
        "0x1p3 1e-50 1"})
    inputs.emplace_back(numbers, vertexWith(numbers));
  // Covers a comment sign inside quotes, control characters, the empty name, an escaped backslash
  // followed by an escaped quote, UTF-8 letters and a byte that is not valid UTF-8.
  for (const std::string name :
       {"\"# not a comment\"", "\"tab\there\"", "\"\r\"", "\"\"",
        "\"\\\\\\\"\"", "\"\xc3\xa9t\xc3\xa9\"", "\"\xff\x01\""})
    inputs.emplace_back(name, materialNamed(name));
  int accepted = 0;
  for (const auto &[label, text] : inputs) {
    SCOPED_TRACE(label);
    std::string bytes;
    try {
      // Calls the writer in this process instead of starting the tool. A refusal is a valid
      // outcome here and just skips the input.
      bytes = WriteModelFromText(text);
    } catch (const CModelTextError &) {
      continue;
    }
    ++accepted;
    // From here the description has been accepted, so an exception from dumping or rewriting it is
    // a failure.
    try {
      const std::string dump = DumpModelAsText(bytes);
      EXPECT_EQ(WriteModelFromText(dump), bytes);
      // The first dump may differ from the input text, but dumping the rewritten model must give
      // that dump again, so the dump format is stable after one pass.
      EXPECT_EQ(DumpModelAsText(WriteModelFromText(dump)), dump);
    } catch (const CModelTextError &error) {
      ADD_FAILURE() << error.what();
    }
  }
  // Guards against a writer that refuses nearly everything and would pass without a check. The
  // samples and built descriptions alone give 3 + 4 + 7 = 14 inputs.
  EXPECT_GE(accepted, 10);
}

TEST_F(ModelWriter, StaticModelReadsBackWithTheTextsValues) {
  const auto model = ReadModel(WriteModel(Sample("static.txt")));
  ASSERT_TRUE(model->bComplete);
  // The values from here on repeat what static.txt says, so the sample and this test have to be
  // changed together.
  EXPECT_EQ(model->file.Version.Get(), (SVersion{2, 1, 0}));
  EXPECT_EQ(model->file.Reserved.Get(), 0u);
  EXPECT_EQ(model->header.PartCount.Get(), 1u);
  EXPECT_EQ(model->header.MaterialCount.Get(), 2u);
  EXPECT_FALSE(model->header.VertexTweening.Get());
  EXPECT_EQ(model->header.TexCoordSetSizes.Get()[0], 2u);
  ASSERT_EQ(model->materials.size(), 2u);
  const CORVMaterial &stone = *model->materials[0];
  EXPECT_EQ(stone.Name.Get(), "Stone \"wall\"");
  // Exact comparison works because 0.7 in the text and 0.7f here both become the nearest float.
  EXPECT_EQ(stone.DiffuseColor.Get().g, 0.7f);
  EXPECT_EQ(stone.EmittedColor.Get().g, 0.125f);
  EXPECT_EQ(stone.SpecularPower.Get(), 32.0f);
  EXPECT_EQ(stone.TextureOperations.Get()[1], ORVLTO_ADD);
  EXPECT_EQ(stone.TextureOperations.Get()[5], ORVLTO_DISABLE);
  const CORVTexture &cube = stone.Textures[1].Get();
  EXPECT_TRUE(cube.HasTexture.Get() && cube.IsCube.Get() &&
              cube.SkipTexture.Get());
  EXPECT_EQ(cube.FileNames[5].Get(), "nz\\x.png");
  EXPECT_EQ(stone.Textures[0].Get().FileNames[0].Get(), "stone.png");
  EXPECT_FALSE(model->materials[1]->Textures[2].Get().HasTexture.Get());
  EXPECT_EQ(model->materials[1]->TexCoordSets.Get()[2], 1u);
  ASSERT_EQ(model->meshes.size(), 1u);
  const CORVMesh &mesh = *model->meshes[0];
  EXPECT_TRUE(mesh.HasTangentFrame.Get());
  EXPECT_EQ(mesh.VertexCount.Get(), 4u);
  EXPECT_EQ(mesh.Positions.Get()[2], C3DVector(1, 1, 0));
  EXPECT_EQ(mesh.Normals.Get()[0], (SCompressedNormal{0, 0}));
  EXPECT_EQ(mesh.Normals.Get()[1], (SCompressedNormal{32767, 0}));
  // The third vertex gives its normal in raw form, and the two numbers come back untouched.
  EXPECT_EQ(mesh.Normals.Get()[2], (SCompressedNormal{123, -456}));
  // Two floats for each of the four vertices, in vertex order.
  EXPECT_EQ(mesh.TexCoords[0].Get(),
            (std::vector<float>{0, 0, 1, 0, 1, 1, 0, 1}));
  EXPECT_EQ(mesh.Indices16.Get(),
            (std::vector<std::uint16_t>{0, 1, 2, 0, 2, 3}));
  // One entry for each triangle: the first uses material 0, the second material 1.
  EXPECT_EQ(mesh.MaterialIndices.Get(), (std::vector<std::uint16_t>{0, 1}));
}

TEST_F(ModelWriter, TweenedFrameOneSharesTheIndexData) {
  const auto model = ReadModel(WriteModel(Sample("tweened.txt")));
  ASSERT_TRUE(model->bComplete);
  EXPECT_TRUE(model->header.VertexTweening.Get());
  ASSERT_EQ(model->meshes.size(), 2u);
  const CORVMesh &frame1 = *model->meshes[1];
  EXPECT_EQ(frame1.FrameIndex.Get(), 1u);
  // A mesh marked noindices stores no triangles of its own, so its count is 0 and its index array
  // empty, while the positions are still its own.
  EXPECT_FALSE(frame1.HasIndices.Get());
  EXPECT_EQ(frame1.TriangleCount.Get(), 0u);
  EXPECT_TRUE(frame1.Indices16.Get().empty());
  EXPECT_EQ(frame1.Positions.Get()[1], C3DVector(1, 0, 0.5f));
}

TEST_F(ModelWriter, SkinnedModelReadsBackWithBonesAndKeys) {
  const auto model = ReadModel(WriteModel(Sample("skinned.txt")));
  ASSERT_TRUE(model->bComplete);
  EXPECT_EQ(model->header.SkinWeightCount.Get(), 2u);
  const CORVMesh &mesh = *model->meshes[0];
  // Two weights for each of three vertices, one vertex after the other.
  EXPECT_EQ(mesh.SkinWeights.Get(),
            (std::vector<float>{1, 0, 0.5f, 0.5f, 0.25f, 0.75f}));
  // Four bone bytes for each vertex although the model has two weights. The third vertex has
  // weights 0.25 and 0.75, which belong to bones 1 and 2; the last two bytes are unused by them.
  EXPECT_EQ(mesh.SkinIndices.Get(),
            (std::vector<std::uint8_t>{0, 0, 0, 0, 0, 1, 0, 0, 1, 2, 0, 0}));
  ASSERT_EQ(model->bones.size(), 3u);
  const CORVBone &hip = *model->bones[0];
  EXPECT_EQ(hip.Name.Get(), "Hip");
  // The greatest 32-bit value stands for no parent, which makes this the root. The knee below has
  // parent 0, the hip.
  EXPECT_EQ(hip.ParentIndex.Get(), 4294967295u);
  EXPECT_EQ(hip.MeshCount.Get(), 1u);
  ASSERT_EQ(hip.ScalingKeys.Get().size(), 2u);
  EXPECT_EQ(hip.ScalingKeys.Get()[1].nTime, 100u);
  EXPECT_EQ(hip.ScalingKeys.Get()[1].Scaling, C3DVector(1.5f, 1.5f, 1.5f));
  EXPECT_EQ(hip.TranslationKeys.Get()[1].Translation, C3DVector(0, 0.25f, 0));
  // A quarter turn about z: the sine and the cosine of 45 degrees are both 0.7071.
  EXPECT_EQ(hip.RotationKeys.Get()[1].Rotation,
            CQuaternion(0, 0, 0.70710677f, 0.70710677f));
  const CORVBone &knee = *model->bones[1];
  EXPECT_EQ(knee.ParentIndex.Get(), 0u);
  // Translation in the fourth row.
  EXPECT_EQ(knee.MeshToBoneMatrices.Get()[0].m[3][1], -1.0f);
  // (0, 0, 0, 1) then (0, 0, 0, -1): the second key is flipped to the first.
  ASSERT_EQ(knee.RotationKeys.Get().size(), 2u);
  // Both signs describe the same rotation, but the dot product of the stored keys would be -1.
  // Slerp does not correct signs itself, so neighbouring keys have to be brought to the same side
  // when the model is written.
  EXPECT_EQ(knee.RotationKeys.Get()[1].Rotation,
            knee.RotationKeys.Get()[0].Rotation);
}

TEST_F(ModelWriter, RandomUnitNormalsDecodeWithinTolerance) {
  // The fixed seed gives the generator the same sequence in each run. Three normally distributed
  // components, scaled to length 1, spread the directions evenly over the sphere.
  std::mt19937 random(76);
  std::normal_distribution<float> gauss;
  std::string text = "version 2 1 0\nheader parts 1 lods 1 frames 1 "
                     "materials 1 bones 0\nmaterial 0 \"m\" diffuse 1 1 1 1 "
                     "specular 0 0 0 1 emitted 0 0 0 1 power 1\n"
                     "mesh part 0 lod 0 frame 0\n";
  std::vector<C3DVector> normals;
  for (int i = 0; i < 500; ++i) {
    C3DVector n(gauss(random), gauss(random), gauss(random));
    const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    n = n * (1.0f / length);
    normals.push_back(n);
    char line[160];
    // Nine significant digits are enough to restore a float exactly, so the tool starts from the
    // same normal that is kept for the comparison.
    std::snprintf(line, sizeof line, "vertex 0 0 0 normal %.9g %.9g %.9g\n",
                  n.x, n.y, n.z);
    text += line;
  }
  // Adds two directions along the axes, which random numbers would practically never hit. They are
  // appended to both the text and the vector, so index i still means vertex i.
  text += "vertex 0 0 0 normal 0 1 0\nvertex 0 0 0 normal 0 0 -1\n";
  normals.push_back(C3DVector(0, 1, 0));
  normals.push_back(C3DVector(0, 0, -1));
  const auto model = ReadModel(WriteModel(text));
  ASSERT_EQ(model->meshes.size(), 1u);
  for (std::size_t i = 0; i < normals.size(); ++i) {
    const C3DVector d = model->meshes[0]->Normals.Get()[i].Decode();
    const C3DVector &n = normals[i];
    EXPECT_NEAR(d.x, n.x, 2e-4) << i;
    EXPECT_NEAR(d.y, n.y, 2e-4) << i;
    EXPECT_NEAR(d.z, n.z, 2e-4) << i;
  }
}

TEST_F(ModelWriter, IndexWidthFollowsTheVertexCount) {
  // The width depends on the vertex count, not on the largest index used. With 65536 vertices the
  // largest index is 65535, which would still fit 16 bits, yet the wide array is used.
  for (const std::uint32_t vertices : {65535u, 65536u}) {
    std::string text = "version 2 1 0\nheader parts 1 lods 1 frames 1 "
                       "materials 1 bones 0\nmaterial 0 \"m\" diffuse 1 1 1 1 "
                       "specular 0 0 0 1 emitted 0 0 0 1 power 1\n"
                       "mesh part 0 lod 0 frame 0\n";
    // A vertex line here takes 21 characters, so 32 for each leaves room for the whole text
    // without regrowing it.
    text.reserve(text.size() + vertices * 32);
    for (std::uint32_t v = 0; v < vertices; ++v)
      text += "vertex 0 0 0 raw 0 0\n";
    // Uses the last vertex, so the greatest possible index passes through the chosen array.
    text += "triangle 0 1 " + std::to_string(vertices - 1) + " material 0\n";
    const auto model = ReadModel(WriteModel(text));
    ASSERT_TRUE(model->bComplete);
    const CORVMesh &mesh = *model->meshes[0];
    if (vertices < 65536) {
      EXPECT_EQ(mesh.Indices16.Get(),
                (std::vector<std::uint16_t>{0, 1, 65534}));
      EXPECT_TRUE(mesh.Indices32.Get().empty());
    } else {
      EXPECT_EQ(mesh.Indices32.Get(),
                (std::vector<std::uint32_t>{0, 1, 65535}));
      EXPECT_TRUE(mesh.Indices16.Get().empty());
    }
  }
}

struct SRefusal {
  const char *what;
  // The sample the line replaces or adds to; replaced: the line number
  // given is replaced, else the line is inserted before it.
  const char *sample;
  int line;
  bool replace;
  // A string rather than a pointer, so that a text can carry a zero byte.
  std::string text;
  // The line the message names and a part of the message.
  int errorLine;
  const char *message;
};

const SRefusal kRefusals[] = {
    {"more materials than the header", "static.txt", 3, true,
     "header parts 1 lods 1 frames 1 materials 3 bones 0", 3,
     "declares 3 materials"},
    {"fewer meshes than the header", "tweened.txt", 3, true,
     "header parts 1 lods 1 frames 3 materials 1 bones 0", 3, "meshes"},
    {"a vertex index beyond V", "static.txt", 16, true,
     "triangle 0 2 4 material 1", 16, "vertex index 4"},
    {"a material beyond M", "static.txt", 16, true, "triangle 0 2 3 material 2",
     16, "material 2"},
    {"a part beyond the header", "static.txt", 10, true,
     "mesh part 1 lod 0 frame 0", 10, "part 1"},
    {"a level of detail beyond the header", "static.txt", 10, true,
     "mesh part 0 lod 1 frame 0", 10, "level of detail 1"},
    {"a frame beyond the header", "tweened.txt", 12, true,
     "mesh part 0 lod 0 frame 2 noindices", 12, "frame 2"},
    {"a bone byte beyond the bones", "skinned.txt", 8, true,
     "vertex 0 1 0 normal 0 0 1 coords 0 0.5 weights 0.5 0.5 bones 0 3 0 0", 8,
     "bone 3"},
    {"bones without weights", "static.txt", 3, true,
     "header parts 1 lods 1 frames 1 materials 2 bones 1", 4,
     "bones without skin weights"},
    {"no root bone", "skinned.txt", 11, true,
     "bone 0 \"Hip\" parent 2 matrix 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1", 11,
     "no root bone"},
    {"bone names that clash once made valid", "skinned.txt", 23, true,
     "bone 2 \"Knee L\" parent 1 matrix 1 0 0 0 0 1 0 0 0 0 1 0 0 -2 0 1", 23,
     "clashes with line 18"},
    {"a default element name", "skinned.txt", 23, true,
     "bone 2 \"Child12\" parent 1 matrix 1 0 0 0 0 1 0 0 0 0 1 0 0 -2 0 1", 23,
     "\"Child\""},
    {"an unknown record", "static.txt", 5, false, "colour 1 2 3", 5,
     "unknown record \"colour\""},
    {"a bad number", "static.txt", 11, true,
     "vertex 0 0 0,5 normal 0 0 1 coords 0 0", 11, "bad number"},
    {"an unterminated name", "static.txt", 8, true,
     "material 1 \"Plain diffuse 1 1 1 1", 8, "unterminated name"},
    {"a wrong major version", "static.txt", 2, true, "version 3 0 0", 2,
     "major version"},
    // Model files end names with a zero byte: the dump refused what the
    // writer once accepted.
    {"a zero byte in a material name", "static.txt", 8, true,
     "material 1 \"Pl\0ain\" diffuse 1 1 1 1 specular 0 0 0 1 emitted 0 0 0 "
     "1 power 1"s,
     8, "the material name holds a zero byte"},
    {"a zero byte in a texture file name", "static.txt", 6, true,
     "texture 0 op 4 set 0 \"stone\0.png\""s, 6,
     "the texture file name holds a zero byte"},
    {"a zero byte in a bone name", "skinned.txt", 23, true,
     "bone 2 \"Fo\0t\" parent 1 matrix 1 0 0 0 0 1 0 0 0 0 1 0 0 -2 0 1"s, 23,
     "the bone name holds a zero byte"},
    {"the parent 65535, which reads as none", "skinned.txt", 18, true,
     "bone 1 \"Knee_L\" parent 65535 matrix 1 0 0 0 0 1 0 0 0 0 1 0 0 -1 0 "
     "1",
     18, "parent 65535 marks a root bone"},
};

TEST_F(ModelWriter, RefusalsNameTheLineAndLeaveTheOutputAlone) {
  for (const SRefusal &refusal : kRefusals) {
    SCOPED_TRACE(refusal.what);
    std::istringstream lines(Sample(refusal.sample));
    std::string text, line;
    for (int number = 1; std::getline(lines, line); ++number) {
      // The new text goes in first. When it replaces, the original line is skipped; otherwise the
      // original follows it and moves down by one, so an inserted record is reported under the
      // given number.
      if (number == refusal.line) {
        text += refusal.text + "\n";
        if (refusal.replace)
          continue;
      }
      text += line + "\n";
    }
    WriteBytes(m_dir / "in.txt", text);
    // Puts a file in the way of the output, to show that a refused description neither truncates
    // nor replaces it.
    WriteBytes(m_dir / "out.orv", "earlier contents");
    EXPECT_EQ(Run("write", "in.txt", "out.orv"), 1);
    EXPECT_NE(m_error.find("line " + std::to_string(refusal.errorLine) + ":"),
              std::string::npos)
        << m_error;
    EXPECT_NE(m_error.find(refusal.message), std::string::npos) << m_error;
    // The message has to be a single line, ended by one line break.
    EXPECT_EQ(std::count(m_error.begin(), m_error.end(), '\n'), 1) << m_error;
    EXPECT_EQ(ReadBytes(m_dir / "out.orv"), "earlier contents");
    // The two entries are in.txt and out.orv, so the tool has left no partial or temporary file
    // behind.
    EXPECT_EQ(
        std::distance(fs::directory_iterator(m_dir), fs::directory_iterator()),
        2);
  }
}

TEST_F(ModelWriter, DumpOfDamagedFilesFailsNamingTheChunk) {
  const std::string bytes = WriteModel(Sample("skinned.txt"));
  std::vector<std::string> damaged;
  // Cut in the middle of every top-level chunk, and inside a chunk's head.
  std::vector<std::size_t> starts;
  // Texture chunks lie inside material chunks and are left out: a cut is wanted for the top-level
  // chunks. The 12 is the length of the texture tag.
  for (std::size_t at = bytes.find("$ORV_"); at != std::string::npos;
       at = bytes.find("$ORV_", at + 1))
    if (bytes.compare(at, 12, "$ORV_TEXTURE") != 0)
      starts.push_back(at);
  // The end of the file closes the last chunk, so it gets a middle too.
  starts.push_back(bytes.size());
  // Keeps the bytes up to the midpoint between two starts: a chunk from 100 to 160 is cut at 130.
  for (std::size_t i = 0; i + 1 < starts.size(); ++i)
    damaged.push_back(bytes.substr(0, (starts[i] + starts[i + 1]) / 2));
  // Leaves three characters of the second chunk's tag.
  damaged.push_back(bytes.substr(0, starts[1] + 3));
  // A mesh whose payload size runs past the end of the file, and one whose
  // vertex count is huge within its payload.
  const std::size_t mesh = bytes.find("$ORV_MESH");
  ASSERT_NE(mesh, std::string::npos);
  std::string longer = bytes;
  // The size follows the nine characters of the tag and its zero byte, lowest byte first. Offset
  // 13 is its highest byte, and 0x7f there makes the size more than two billion.
  longer[mesh + 10 + 3] = '\x7f';
  damaged.push_back(longer);
  std::string huge = bytes;
  // Part, level, frame, empty name, float, tangent flag, then V.
  const std::size_t count = mesh + 14 + 12 + 1 + 4 + 1;
  // Writes 2147483647 as the vertex count. The head takes 14 bytes (tag, zero byte, size), and the
  // fields before the count another 18. The payload size stays right, so the count alone is wrong.
  huge.replace(count, 4, "\xff\xff\xff\x7f");
  damaged.push_back(huge);
  for (const std::string &file : damaged) {
    WriteBytes(m_dir / "bad.orv", file);
    EXPECT_EQ(Run("dump", "bad.orv", "out.txt"), 1) << file.size();
    EXPECT_NE(m_error.find("incomplete"), std::string::npos) << m_error;
    EXPECT_FALSE(fs::exists(m_dir / "out.txt"));
    // Has an effect just after a failed check, so that one bad file does not make the following
    // ones fail too.
    fs::remove(m_dir / "out.txt");
  }
  // Looks at the error of the last run, so the file with the huge vertex count has to stay last in
  // the list.
  EXPECT_NE(m_error.find("\"$ORV_MESH\""), std::string::npos) << m_error;
}

TEST_F(ModelWriter, ReadmeExampleLoadsWithItsStatedCounts) {
  const std::string readme = ReadBytes(GV_MODELWRITER_README);
  // Takes the first text block of the readme. The opening fence with its line break is 8
  // characters long, and the search for the closing fence starts behind it so as not to find the
  // opening one.
  const std::size_t begin = readme.find("```text\n");
  ASSERT_NE(begin, std::string::npos);
  const std::size_t end = readme.find("```", begin + 8);
  const auto model =
      ReadModel(WriteModel(readme.substr(begin + 8, end - begin - 8)));
  ASSERT_TRUE(model->bComplete);
  EXPECT_EQ(model->header.PartCount.Get(), 1u);
  EXPECT_EQ(model->header.BoneCount.Get(), 2u);
  EXPECT_EQ(model->materials.size(), 1u);
  ASSERT_EQ(model->meshes.size(), 1u);
  EXPECT_EQ(model->meshes[0]->VertexCount.Get(), 4u);
  EXPECT_EQ(model->meshes[0]->TriangleCount.Get(), 2u);
  EXPECT_EQ(model->bones.size(), 2u);
}

} // namespace
