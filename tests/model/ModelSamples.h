// ModelSamples.h: chunk objects filled with values that differ from their
// defaults, and whole small model files written from them: a static, a
// tweened and a skinned model. The model tests use them, and so does the
// writer of the fuzz target's sample inputs.
#ifndef GV_TESTS_MODEL_MODELSAMPLES_H
#define GV_TESTS_MODEL_MODELSAMPLES_H

#include "model/ORVBone.h"
#include "model/ORVFileHeader.h"
#include "model/ORVMaterial.h"
#include "model/ORVMesh.h"
#include "model/ORVModelHeader.h"
#include "model/ORVTexture.h"

#include <cstdint>
#include <string>

namespace modelsamples {

// The version the samples are written with.
inline constexpr SVersion kSampleVersion{2, 1, 0};

// Every data set set to a value other than its default.
void FillFileHeader(CORVFileHeader &header);
// Every texture-coordinate set used, skinWeights weights per vertex, 3
// levels of detail.
void FillModelHeader(CORVModelHeader &header, std::uint32_t skinWeights);
// A texture with one file name, or with six for a cube.
void FillTexture(CORVTexture &texture, bool cube);
// Slot 0 with one file name, slot 1 a cube, the others without a texture.
void FillMaterial(CORVMaterial &material);
// vertices vertices and triangles triangles, with index data; the arrays
// sized by the header's counts.
void FillMesh(CORVMesh &mesh, std::uint32_t vertices, std::uint32_t triangles);
// Two meshes, three keys of each kind.
void FillBone(CORVBone &bone, std::uint32_t index, std::uint32_t parent);

// The bytes of the chunk written with the version.
std::string WriteChunk(const CChunk &chunk,
                       const SVersion &version = kSampleVersion);

// Whole model files: file header, model header, material, meshes (and
// bones).
std::string WriteStaticModel();
// Two frames of vertex tweening: frame 1 shares frame 0's index data.
std::string WriteTweenedModel();
// Two skin weights per vertex and two bones.
std::string WriteSkinnedModel();

} // namespace modelsamples

#endif
