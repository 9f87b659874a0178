// LoaderFixtures.h: model files for the model loader's tests, written with
// the model writer's text form and changed chunk by chunk where a test
// needs what the writer refuses to write.
#ifndef GV_TESTS_MODEL_LOADERFIXTURES_H
#define GV_TESTS_MODEL_LOADERFIXTURES_H

#include "model/ORVBone.h"
#include "model/ORVFileHeader.h"
#include "model/ORVMaterial.h"
#include "model/ORVMesh.h"
#include "model/ORVModelHeader.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CApplicationData;
class CComponent;
class CModelDefinition;

namespace loadertest {

// The version the fixtures are written with.
inline constexpr SVersion kFixtureVersion{2, 1, 0};

// The model file of the description (the model writer's text form).
std::string WriteModel(const std::string &text);

// One triangle, one material "Plain", texture coordinate set 0 of 2
// floats; no bones.
extern const char *const kStaticText;
// Three bones "Hip" (root), "Knee" (child of Hip) and "Foot" (child of
// Knee), two skin weights, one triangle, one material.
extern const char *const kSkinnedText;
// Two frames of tweening; frame 1 shares frame 0's indices.
extern const char *const kTweenedText;
// Two frames of tweening of 4 vertices at x = 0, 1, 2, 3 (frame 0 at y = 0,
// frame 1 at y = 5); frame 0's triangles take the vertices out of order and
// share two of them between the materials 1 and 0.
extern const char *const kTweenedTwoMaterialsText;

// A chunk of the file: where it starts and ends, and its tag.
struct SChunkSpan {
  std::size_t Begin = 0;
  std::size_t End = 0;
  std::string Tag;
};
std::vector<SChunkSpan> ListChunks(const std::string &bytes);

// The bytes of the chunk written with the fixture version.
std::string WriteChunk(const CChunk &chunk,
                       const SVersion &version = kFixtureVersion);
// A chunk of any tag with the payload.
std::string RawChunk(const std::string &tag, const std::string &payload);

// Reads the n-th chunk of the tag (0 first) into a chunk of the class,
// lets change edit it and writes it back in its place. Mesh chunks are
// read with the file's model header.
std::string
ChangeFileHeader(const std::string &bytes,
                 const std::function<void(CORVFileHeader &)> &change);
std::string
ChangeModelHeader(const std::string &bytes,
                  const std::function<void(CORVModelHeader &)> &change);
std::string ChangeMesh(const std::string &bytes, std::size_t n,
                       const std::function<void(CORVMesh &)> &change);
std::string ChangeMaterial(const std::string &bytes, std::size_t n,
                           const std::function<void(CORVMaterial &)> &change);
std::string ChangeBone(const std::string &bytes, std::size_t n,
                       const std::function<void(CORVBone &)> &change);
// The file without the n-th chunk of the tag, and that chunk alone.
std::string RemoveChunk(const std::string &bytes, const std::string &tag,
                        std::size_t n);
std::string ChunkBytes(const std::string &bytes, const std::string &tag,
                       std::size_t n);
// Puts the chunk bytes in front of the n-th chunk of the tag.
std::string InsertBefore(const std::string &bytes, const std::string &tag,
                         std::size_t n, const std::string &chunk);

// Loads the model file into "/Definition/<name>" from the directories
// "models/<name>" and "Textures/<name>", and places a model of it at x in
// "/World/DefaultRoom" of the data object's tree.
void LoadAndPlace(CApplicationData &data, const std::string &name,
                  const std::string &bytes, float x);

} // namespace loadertest

#endif
