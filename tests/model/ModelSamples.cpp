// ModelSamples.cpp: the sample chunk values and model files.
#include "tests/model/ModelSamples.h"

#include <sstream>

namespace modelsamples {

// Reserved is nonzero here for use as a single chunk; WriteHead sets it back to 0 for whole model
// files.
void FillFileHeader(CORVFileHeader &header) {
  header.Version.Set(kSampleVersion);
  header.Reserved.Set(0x01020304u);
  header.Unused3.Set(77u);
}

void FillModelHeader(CORVModelHeader &header, std::uint32_t skinWeights) {
  header.Unused1.Set(11u);
  header.PartCount.Set(1u);
  header.FrameCount.Set(1u);
  header.LODCount.Set(3u);
  header.MaterialCount.Set(1u);
  // Any nonzero weight count gives two bones, the number WriteSkinnedModel writes.
  header.BoneCount.Set(skinWeights ? 2u : 0u);
  header.VertexTweening.Set(true);
  // One value per level, so the list length has to agree with LODCount; WriteHead changes both
  // together.
  header.LODValues.Get() = {1.5f, 2.5f, 3.5f};
  header.TexCoordSetSizes.Get() = {2, 1, 3, 1, 2, 1, 1, 4};
  header.SkinWeightCount.Set(skinWeights);
  header.Unused11.Set(true);
}

void FillTexture(CORVTexture &texture, bool cube) {
  texture.HasTexture.Set(true);
  texture.Unused2.Set(2u);
  texture.Unused3.Set(3u);
  texture.IsCube.Set(cube);
  texture.SkipTexture.Set(true);
  texture.Unused6.Set(6.5f);
  const char *const names[6] = {"*Stone.png", "Face1.png", "Face2.png",
                                "Face3.png",  "Face4.png", "Face5.png"};
  // Without a cube only the first name is set and the other five entries are left untouched.
  for (int i = 0; i < (cube ? 6 : 1); ++i)
    texture.FileNames[i].Set(names[i]);
}

void FillMaterial(CORVMaterial &material) {
  material.MaterialIndex.Set(3u);
  material.Name.Set("Stone wall");
  material.Unused3.Set(SColor128Bit{0.1f, 0.2f, 0.3f, 0.4f});
  material.DiffuseColor.Set(SColor128Bit{0.8f, 0.7f, 0.6f, 1.0f});
  material.SpecularColor.Set(SColor128Bit{0.5f, 0.5f, 0.25f, 1.0f});
  material.EmittedColor.Set(SColor128Bit{0.0f, 0.125f, 0.0f, 1.0f});
  material.SpecularPower.Set(32.0f);
  material.Unused8.Set(8.5f);
  material.Unused9.Set(9.5f);
  material.Unused10.Set(10.5f);
  // The eight operations are consecutive enumerators starting at ORVLTO_MODULATE, and the
  // coordinate sets run 0, 1, 2, 0, 1, 2, 0, 1.
  for (std::uint32_t i = 0; i < 8; ++i) {
    material.TextureOperations.Get()[i] =
        static_cast<ORV_LEGACY_TEXTURE_OPERATION>(ORVLTO_MODULATE + i);
    material.TexCoordSets.Get()[i] = i % 3;
  }
  FillTexture(material.Textures[0].Get(), false);
  FillTexture(material.Textures[1].Get(), true);
  material.Unused21.Set(true);
}

// The header the mesh was constructed with must be filled before this call, since the
// texture-coordinate and skin arrays take their sizes from GetCount. The part, level and frame
// indices set here are 1, 2 and 3, so a caller building a whole file has to replace them.
void FillMesh(CORVMesh &mesh, std::uint32_t vertices, std::uint32_t triangles) {
  mesh.PartIndex.Set(1u);
  mesh.LODIndex.Set(2u);
  mesh.FrameIndex.Set(3u);
  mesh.Name.Set("Body");
  mesh.Unused5.Set(5.5f);
  mesh.HasTangentFrame.Set(true);
  mesh.VertexCount.Set(vertices);
  mesh.Positions.Get().resize(vertices);
  mesh.Normals.Get().resize(vertices);
  for (std::uint32_t v = 0; v < vertices; ++v) {
    const float f = static_cast<float>(v);
    mesh.Positions.Get()[v] = C3DVector(f, f + 0.5f, -f);
    // Vertex 2 gets position (2, 2.5, -2) and normal values 14 and -2. From vertex 4682 on, v * 7
    // exceeds the 16-bit range and the cast narrows it.
    mesh.Normals.Get()[v] =
        SCompressedNormal{static_cast<std::int16_t>(v * 7),
                          static_cast<std::int16_t>(-static_cast<int>(v))};
  }
  for (std::uint32_t set = 0; set < 8; ++set) {
    std::vector<float> &values = mesh.TexCoords[set].Get();
    values.resize(static_cast<std::size_t>(mesh.TexCoords[set].GetCount()));
    // Value 3 of set 2 is 0.75 + 2 = 2.75, so the sets start at different values.
    for (std::size_t i = 0; i < values.size(); ++i)
      values[i] = static_cast<float>(i) * 0.25f + static_cast<float>(set);
  }
  mesh.SkinWeights.Get().resize(
      static_cast<std::size_t>(mesh.SkinWeights.GetCount()));
  // With two weights per vertex, each vertex gets 0.75 and 0.25, which add up to 1, and the loop
  // below pairs them with bone indices 0 and 1.
  for (std::size_t i = 0; i < mesh.SkinWeights.Get().size(); ++i)
    mesh.SkinWeights.Get()[i] = i % 2 ? 0.25f : 0.75f;
  mesh.SkinIndices.Get().resize(
      static_cast<std::size_t>(mesh.SkinIndices.GetCount()));
  for (std::size_t i = 0; i < mesh.SkinIndices.Get().size(); ++i)
    mesh.SkinIndices.Get()[i] = static_cast<std::uint8_t>(i % 2);
  mesh.TriangleCount.Set(triangles);
  mesh.HasIndices.Set(true);
  // Exactly one index array holds data and the other is emptied: 65535 vertices still use 16-bit
  // indices, 65536 use 32-bit ones.
  const bool wide = vertices > 65535;
  mesh.Indices16.Get().resize(wide ? 0 : 3 * std::size_t{triangles});
  mesh.Indices32.Get().resize(wide ? 3 * std::size_t{triangles} : 0);
  for (std::uint32_t i = 0; i < 3 * triangles; ++i) {
    // For 4 vertices and 2 triangles the indices are 1, 2, 3, 0, 1, 2. The modulo keeps each one
    // below the vertex count, and a mesh without vertices gets zeros instead of a division by
    // zero.
    const std::uint32_t index = vertices ? (i * 5 + 1) % vertices : 0;
    if (wide)
      mesh.Indices32.Get()[i] = index;
    else
      mesh.Indices16.Get()[i] = static_cast<std::uint16_t>(index);
  }
  // One entry per triangle, all 0, the index WriteHead gives the only material.
  mesh.MaterialIndices.Get().assign(triangles, 0);
  mesh.Unused25.Set(true);
}

void FillBone(CORVBone &bone, std::uint32_t index, std::uint32_t parent) {
  bone.BoneIndex.Set(index);
  bone.Name.Set(index ? "Arm" : "Root");
  bone.ParentIndex.Set(parent);
  bone.Unused4.Set(4.5f);
  bone.Unused5.Set(true);
  bone.MeshCount.Set(2u);
  bone.MeshIndices.Get() = {0u, 1u};
  CMatrix4x4 translated;
  // Makes the matrices of different bones differ: 1 for bone 0, 2 for bone 1.
  translated.m[3][0] = 1.0f + static_cast<float>(index);
  translated.m[3][1] = 2.0f;
  bone.MeshToBoneMatrices.Get() = {translated, CMatrix4x4()};
  bone.ScalingKeyCount.Set(3u);
  bone.TranslationKeyCount.Set(3u);
  bone.RotationKeyCount.Set(3u);
  // The keys are appended, so the bone must arrive with empty key lists for their lengths to match
  // the counts of 3. Their first members are 0, 10 and 20.
  for (std::uint32_t k = 0; k < 3; ++k) {
    const float f = static_cast<float>(k);
    bone.ScalingKeys.Get().push_back({k * 10, C3DVector(1.0f + f, 1.0f, 1.0f)});
    bone.TranslationKeys.Get().push_back({k * 10, C3DVector(f, -f, 0.5f)});
    bone.RotationKeys.Get().push_back(
        {k * 10, CQuaternion(0.0f, 0.0f, 0.1f * f, 1.0f)});
  }
}

std::string WriteChunk(const CChunk &chunk, const SVersion &version) {
  std::ostringstream stream;
  chunk.Write(stream, version);
  return stream.str();
}

namespace {

// File header, model header and material of every sample model.
std::string WriteHead(CORVModelHeader &header, std::uint32_t skinWeights,
                      bool tweened) {
  CORVFileHeader file;
  FillFileHeader(file);
  file.Reserved.Set(0u);
  // The header belongs to the caller, which builds its meshes from it afterwards; this is why the
  // Write functions call WriteHead before constructing a mesh.
  FillModelHeader(header, skinWeights);
  // A sample file holds one level of detail, so the three levels from FillModelHeader are cut to
  // one, count and values alike.
  header.LODCount.Set(1u);
  header.LODValues.Get() = {1.0f};
  header.FrameCount.Set(tweened ? 2u : 1u);
  header.VertexTweening.Set(tweened);
  CORVMaterial material;
  FillMaterial(material);
  material.MaterialIndex.Set(0u);
  // Only the file header chunk is written with kGreatestVersion. The Version value inside it is
  // still kSampleVersion, which the other chunks are written with.
  return WriteChunk(file, kGreatestVersion) + WriteChunk(header) +
         WriteChunk(material);
}

} // namespace

std::string WriteStaticModel() {
  CORVModelHeader header;
  std::string bytes = WriteHead(header, 0, false);
  CORVMesh mesh(header);
  FillMesh(mesh, 4, 2);
  // The file has one part, one level and one frame, so the indices FillMesh left nonzero all
  // become 0.
  mesh.PartIndex.Set(0u);
  mesh.LODIndex.Set(0u);
  mesh.FrameIndex.Set(0u);
  return bytes + WriteChunk(mesh);
}

std::string WriteTweenedModel() {
  CORVModelHeader header;
  std::string bytes = WriteHead(header, 0, true);
  for (std::uint32_t frame = 0; frame < 2; ++frame) {
    CORVMesh mesh(header);
    FillMesh(mesh, 3, 1);
    mesh.PartIndex.Set(0u);
    mesh.LODIndex.Set(0u);
    mesh.FrameIndex.Set(frame);
    // Frame 1 carries only its vertex data. Indices32 needs no clearing, as three vertices already
    // leave it empty, and TriangleCount stays 1.
    if (frame == 1) {
      mesh.HasIndices.Set(false);
      mesh.Indices16.Get().clear();
      mesh.MaterialIndices.Get().clear();
    }
    bytes += WriteChunk(mesh);
  }
  return bytes;
}

std::string WriteSkinnedModel() {
  CORVModelHeader header;
  std::string bytes = WriteHead(header, 2, false);
  CORVMesh mesh(header);
  FillMesh(mesh, 3, 1);
  mesh.PartIndex.Set(0u);
  mesh.LODIndex.Set(0u);
  mesh.FrameIndex.Set(0u);
  bytes += WriteChunk(mesh);
  for (std::uint32_t index = 0; index < 2; ++index) {
    CORVBone bone;
    // Bone 1 hangs below bone 0, whose own parent value lies outside the two bone indices.
    FillBone(bone, index, index ? 0u : 4294967295u);
    // The file has a single mesh, so the two entries from FillBone become one. Count, indices and
    // matrices shrink together, leaving mesh 0 with the translated matrix.
    bone.MeshCount.Set(1u);
    bone.MeshIndices.Get().resize(1);
    bone.MeshToBoneMatrices.Get().resize(1);
    bytes += WriteChunk(bone);
  }
  return bytes;
}

} // namespace modelsamples
