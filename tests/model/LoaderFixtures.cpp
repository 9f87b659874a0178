// LoaderFixtures.cpp: the model loader's fixture files and the chunk
// editing helpers.
#include "tests/model/LoaderFixtures.h"

#include "tools/modelwriter/ModelText.h"

#include "library/ApplicationData.h"
#include "library/Model.h"
#include "library/ModelDefinition.h"
#include "library/ModelLoader.h"

#include "model/Chunk.h"

#include "framework/Component.h"
#include "framework/ParentComponent.h"
#include "framework/Root.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <sstream>

namespace loadertest {

// Describes small models as text, turns the text into model file bytes and edits those bytes one
// chunk at a time. Editing works on whole strings: ListChunks measures the spans, FindSpan picks
// one by tag and number, and the string is cut at its offsets and joined again. Each edit returns
// a new string, so edits can be chained, but spans taken before an edit do not fit its result.
// LoadAndPlace hands such bytes to the model loader and places a model in a tree.
const char *const kStaticText = R"(version 2 1 0
header parts 1 lods 1 frames 1 materials 1 bones 0
layout sets 2 0 0 0 0 0 0 0 weights 0
material 0 "Plain" diffuse 1 1 1 1 specular 0 0 0 1 emitted 0 0 0 1 power 1
mesh part 0 lod 0 frame 0
vertex 0 0 0 normal 0 0 1 coords 0 0
vertex 1 0 0 normal 0 0 1 coords 1 0
vertex 0 1 0 normal 0 0 1 coords 0 1
triangle 0 1 2 material 0
)";

// Knee and Foot each lie 1 above their parent in y, so Foot rests at y = 2 and its matrix moves by
// -2 to undo that. The weights of each vertex sum to 1, such as 0.25 + 0.75 on bones 1 and 2.
const char *const kSkinnedText = R"(version 2 1 0
header parts 1 lods 1 frames 1 materials 1 bones 3
layout sets 2 0 0 0 0 0 0 0 weights 2
material 0 "Body" diffuse 1 1 1 1 specular 0 0 0 1 emitted 0 0 0 1 power 1
mesh part 0 lod 0 frame 0
vertex 0 0 0 normal 0 0 1 coords 0 0 weights 1 0 bones 0 0 0 0
vertex 0 1 0 normal 0 0 1 coords 0 0.5 weights 0.5 0.5 bones 0 1 0 0
vertex 0 2 0 normal 0 0 1 coords 0 1 weights 0.25 0.75 bones 1 2 0 0
triangle 0 1 2 material 0
bone 0 "Hip" parent none matrix 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1
scale 0 1 1 1
rotate 0 0 0 0 1
translate 0 0 0 0
translate 100 0 0.25 0
bone 1 "Knee" parent 0 matrix 1 0 0 0 0 1 0 0 0 0 1 0 0 -1 0 1
scale 0 1 1 1
rotate 0 0 0 0 1
translate 0 0 1 0
bone 2 "Foot" parent 1 matrix 1 0 0 0 0 1 0 0 0 0 1 0 0 -2 0 1
scale 0 1 1 1
rotate 0 0 0 0 1
translate 0 0 1 0
)";

const char *const kTweenedText = R"(version 2 1 0
header parts 1 lods 1 frames 2 materials 1 bones 0
layout sets 2 0 0 0 0 0 0 0 weights 0
material 0 "Skin" diffuse 1 0.5 0.5 1 specular 0 0 0 1 emitted 0 0 0 1 power 8
mesh part 0 lod 0 frame 0
vertex 0 0 0 normal 0 0 1 coords 0 0
vertex 1 0 0 normal 0 0 1 coords 1 0
vertex 0 1 0 normal 0 0 1 coords 0 1
triangle 0 1 2 material 0
mesh part 0 lod 0 frame 1 noindices
vertex 0 0 0.5 normal 0 0.6 0.8 coords 0 0
vertex 1 0 0.5 normal 0 0.6 0.8 coords 1 0
vertex 0 1 0.5 normal 0 0.6 0.8 coords 0 1
)";

// Each vertex has its own number as x and as first coordinate, so it can be recognised after a
// reordering: vertex 2 is at (2, 0, 0) in frame 0 and at (2, 5, 0) in frame 1.
const char *const kTweenedTwoMaterialsText = R"(version 2 1 0
header parts 1 lods 1 frames 2 materials 2 bones 0
layout sets 2 0 0 0 0 0 0 0 weights 0
material 0 "Skin" diffuse 1 0.5 0.5 1 specular 0 0 0 1 emitted 0 0 0 1 power 8
material 1 "Cloth" diffuse 0 0 1 1 specular 0 0 0 1 emitted 0 0 0 1 power 8
mesh part 0 lod 0 frame 0
vertex 0 0 0 normal 0 0 1 coords 0 0
vertex 1 0 0 normal 0 0 1 coords 1 0
vertex 2 0 0 normal 0 0 1 coords 2 0
vertex 3 0 0 normal 0 0 1 coords 3 0
triangle 1 2 3 material 1
triangle 2 0 3 material 0
mesh part 0 lod 0 frame 1 noindices
vertex 0 5 0 normal 0 1 0 coords 0 5
vertex 1 5 0 normal 0 1 0 coords 1 5
vertex 2 5 0 normal 0 1 0 coords 2 5
vertex 3 5 0 normal 0 1 0 coords 3 5
)";

std::string WriteModel(const std::string &text) {
  return WriteModelFromText(text);
}

// The position after the peek is taken as the chunk's start, and seeking to end skips the payload
// unread. The walk stops at the first failed peek, so bytes from there on are not listed.
std::vector<SChunkSpan> ListChunks(const std::string &bytes) {
  std::vector<SChunkSpan> spans;
  std::istringstream stream(bytes);
  std::string tag;
  std::streampos end;
  while (PeekChunk(stream, tag, end)) {
    const std::size_t begin = static_cast<std::size_t>(stream.tellg());
    spans.push_back({begin, static_cast<std::size_t>(end), tag});
    stream.seekg(end);
  }
  return spans;
}

std::string WriteChunk(const CChunk &chunk, const SVersion &version) {
  std::ostringstream stream;
  chunk.Write(stream, version);
  return stream.str();
}

// Layout: the tag, a zero byte, four bytes of payload size in the machine's byte order, the
// payload. The size leaves out the tag and itself: tag "AB" with payload "xyz" stores 3 and takes
// 2 + 1 + 4 + 3 = 10 bytes.
std::string RawChunk(const std::string &tag, const std::string &payload) {
  std::string bytes = tag;
  bytes.push_back('\0');
  const auto size = static_cast<std::uint32_t>(payload.size());
  char field[4];
  std::memcpy(field, &size, 4);
  // The explicit length keeps the zero bytes of the size, at which a plain C string would end.
  bytes.append(field, 4);
  return bytes + payload;
}

namespace {

// A missing chunk fails the test but still returns an empty span at the end of the bytes. The
// callers' substr calls then stay in range: RemoveChunk returns the bytes unchanged and
// InsertBefore appends.
SChunkSpan FindSpan(const std::string &bytes, const std::string &tag,
                    std::size_t n) {
  for (const SChunkSpan &span : ListChunks(bytes))
    if (span.Tag == tag && n-- == 0)
      return span;
  ADD_FAILURE() << "no chunk " << tag << " " << n;
  return {bytes.size(), bytes.size(), tag};
}

// The caller supplies the chunk object, since a mesh needs a header to be constructed. The new
// chunk may differ in length from the old one; the bytes around it are copied as they are, so
// counts in other chunks do not follow an edit.
template <class TChunk>
std::string Change(const std::string &bytes, const std::string &tag,
                   std::size_t n, TChunk &chunk,
                   const std::function<void(TChunk &)> &change,
                   const SVersion &version = kFixtureVersion) {
  const SChunkSpan span = FindSpan(bytes, tag, n);
  std::istringstream stream(bytes.substr(span.Begin, span.End - span.Begin));
  EXPECT_TRUE(chunk.Read(stream, version));
  EXPECT_TRUE(chunk.IsComplete()) << tag;
  change(chunk);
  return bytes.substr(0, span.Begin) + WriteChunk(chunk, version) +
         bytes.substr(span.End);
}

} // namespace

std::string
ChangeFileHeader(const std::string &bytes,
                 const std::function<void(CORVFileHeader &)> &change) {
  CORVFileHeader chunk;
  // This header is read and written with kGreatestVersion, unlike the other chunks, which use the
  // fixture version.
  return Change(bytes, "$ORV_FILE_HEADER", 0, chunk, change, kGreatestVersion);
}

std::string
ChangeModelHeader(const std::string &bytes,
                  const std::function<void(CORVModelHeader &)> &change) {
  CORVModelHeader chunk;
  return Change(bytes, "$ORV_MODEL_HEADER", 0, chunk, change);
}

std::string ChangeMesh(const std::string &bytes, std::size_t n,
                       const std::function<void(CORVMesh &)> &change) {
  CORVModelHeader header;
  // Run for its side effect of filling header; the returned bytes are dropped. The template
  // argument is spelled out because a lambda does not take part in deducing a std::function
  // parameter. If an earlier edit changed the header, the mesh is read by the changed one.
  Change<CORVModelHeader>(bytes, "$ORV_MODEL_HEADER", 0, header,
                          [](CORVModelHeader &) {});
  CORVMesh chunk(header);
  return Change(bytes, "$ORV_MESH", n, chunk, change);
}

std::string ChangeMaterial(const std::string &bytes, std::size_t n,
                           const std::function<void(CORVMaterial &)> &change) {
  CORVMaterial chunk;
  return Change(bytes, "$ORV_MATERIAL", n, chunk, change);
}

std::string ChangeBone(const std::string &bytes, std::size_t n,
                       const std::function<void(CORVBone &)> &change) {
  CORVBone chunk;
  return Change(bytes, "$ORV_BONE", n, chunk, change);
}

std::string RemoveChunk(const std::string &bytes, const std::string &tag,
                        std::size_t n) {
  const SChunkSpan span = FindSpan(bytes, tag, n);
  return bytes.substr(0, span.Begin) + bytes.substr(span.End);
}

std::string ChunkBytes(const std::string &bytes, const std::string &tag,
                       std::size_t n) {
  const SChunkSpan span = FindSpan(bytes, tag, n);
  return bytes.substr(span.Begin, span.End - span.Begin);
}

// The inserted bytes are not checked. If they carry the same tag, they become chunk n and the old
// one becomes n + 1.
std::string InsertBefore(const std::string &bytes, const std::string &tag,
                         std::size_t n, const std::string &chunk) {
  const SChunkSpan span = FindSpan(bytes, tag, n);
  return bytes.substr(0, span.Begin) + chunk + bytes.substr(span.Begin);
}

// The tree must already have its "Definition" child. The function returns void because ASSERT_NE
// needs that; a failed assertion leaves this function but not the calling test.
void LoadAndPlace(CApplicationData &data, const std::string &name,
                  const std::string &bytes, float x) {
  auto *definitions = static_cast<CParentComponent *>(
      FindChild(data.pRoot.get(), "Definition"));
  auto definition = std::make_unique<CModelDefinition>(name);
  // Taken before the move, which leaves the pointer null.
  CModelDefinition &d = *definition;
  definitions->AddChild(std::move(definition));
  std::istringstream stream(bytes);
  // Widens char by char, which suits plain ASCII names.
  const std::wstring wide(name.begin(), name.end());
  EXPECT_TRUE(LoadModelFile(d, stream, L"models/" + wide, L"Textures/" + wide));
  auto *room = static_cast<CParentComponent *>(ResolveComponentPath(
      data.pRoot.get(), CComponentPath("/World/DefaultRoom")));
  ASSERT_NE(room, nullptr);
  CMatrix4x4 placement;
  // The translation is in the last row, as in the bone matrices of the fixture texts, so column 0
  // is x.
  placement.m[3][0] = x;
  room->AddChild(std::make_unique<CModel>(CComponentPath("/Definition/" + name),
                                          placement));
}

} // namespace loadertest
