// ContentModel.h: a model of the sample content as the generator builds it:
// materials, one mesh of flat or smooth faces, and for the animated model
// its bones and keys; written out as the model writer's text description.
#ifndef GV_TOOLS_CONTENT_CONTENTMODEL_H
#define GV_TOOLS_CONTENT_CONTENTMODEL_H

#include <Imath/ImathMatrix.h>
#include <Imath/ImathQuat.h>
#include <Imath/ImathVec.h>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

using V3 = Imath::V3f;

struct SContentMaterial {
  std::string Name;        // a valid component name
  std::string TextureFile; // a plain PNG file name below Textures/<model>/,
                           // or empty for no texture
  std::array<float, 4> Diffuse;
  float TextureScale = 1.0f; // world units per repeat of the texture
  bool AlphaTested = false;  // leaf cards: alpha 0 or 1 in the texture
  // The sky: emitted light only, no reflection; a model of its own around
  // the camera, facing inwards, which no shadow pass draws.
  bool Sky = false;
  std::array<float, 3> Emitted{0.0f, 0.0f, 0.0f};
};

struct SContentVertex {
  V3 Position;
  V3 Normal;
  float U = 0.0f, V = 0.0f;
  std::array<std::uint8_t, 4> Bones{0, 0, 0, 0};
  std::array<float, 4> Weights{1.0f, 0.0f, 0.0f, 0.0f};
  // Everything the vertex holds, for finding equal vertices.
  std::pair<std::array<float, 12>, std::array<std::uint8_t, 4>> Key() const {
    return {{Position.x, Position.y, Position.z, Normal.x, Normal.y, Normal.z,
             U, V, Weights[0], Weights[1], Weights[2], Weights[3]},
            Bones};
  }
};

struct SContentTriangle {
  std::array<std::uint32_t, 3> Index;
  std::uint32_t Material;
};

// One key of each kind per time, in the bone's parent space: the
// translation is the bone's origin there, the rotation turns the bone about
// its origin.
struct SContentKey {
  std::uint32_t Time;
  Imath::Quatf Rotation;
  V3 Translation;
};

struct SContentBone {
  std::string Name;
  int Parent = -1;
  V3 Joint; // origin of the bone in mesh space, at rest
  std::vector<SContentKey> Keys;
};

// The skin of a vertex: up to four bones and their weights (summing to 1).
struct SContentSkin {
  std::array<std::uint8_t, 4> Bones{0, 0, 0, 0};
  std::array<float, 4> Weights{1.0f, 0.0f, 0.0f, 0.0f};
};

class CContentModel {
public:
  explicit CContentModel(std::string name) : m_name(std::move(name)) {}

  const std::string &GetName() const { return m_name; }

  // Scales the diffuse colour (not alpha) of every material that reflects
  // light.
  void ScaleDiffuse(float factor) {
    for (SContentMaterial &material : m_materials)
      for (int c = 0; c < 3; ++c)
        material.Diffuse[c] *= factor;
  }
  // Adds a material and makes it current; returns its index.
  std::uint32_t AddMaterial(const SContentMaterial &material);
  void SetMaterial(std::uint32_t material) { m_nMaterial = material; }
  void SetSkin(const SContentSkin &skin) {
    m_skin = skin;
    m_skinOf = nullptr;
  }
  // The skin of each vertex from its position before the transform.
  void SetSkin(std::function<SContentSkin(const V3 &)> skinOf) {
    m_skinOf = std::move(skinOf);
  }

  // Places the shapes added next: points are transformed by the matrix
  // (row vectors), normals by its rotation.
  void SetTransform(const Imath::M44f &transform) { m_transform = transform; }
  const Imath::M44f &GetTransform() const { return m_transform; }

  // A triangle facing along the normal (in local space): the corners are
  // ordered so that it is wound clockwise seen from that side. Texture
  // coordinates come from the material's planar mapping unless given.
  void AddTriangle(const V3 &a, const V3 &b, const V3 &c, const V3 &facing);
  void AddTriangle(const V3 (&corners)[3], const V3 (&normals)[3],
                   const float (&uv)[6], const V3 &facing);
  void AddQuad(const V3 &a, const V3 &b, const V3 &c, const V3 &d,
               const V3 &facing);

  // Closed solids, wound clockwise seen from outside.
  void AddBox(const V3 &min, const V3 &max);
  // Along local y from y0 to y1, radii at both ends, with flat caps.
  void AddCylinder(float y0, float y1, float r0, float r1, int sides);
  // A tube of the given radius along the polyline (at least two points),
  // with flat caps at both ends.
  void AddTube(const std::vector<V3> &path, float radius, int sides);
  // A leaf card in the local xy plane, both faces, texture 0..1.
  void AddCard(float width, float height);

  std::uint32_t AddBone(const SContentBone &bone);
  std::vector<SContentBone> &Bones() { return m_bones; }
  const std::vector<SContentBone> &Bones() const { return m_bones; }

  const std::vector<SContentMaterial> &Materials() const { return m_materials; }
  const std::vector<SContentVertex> &Vertices() const { return m_vertices; }
  const std::vector<SContentTriangle> &Triangles() const { return m_triangles; }

  // The model writer's description of the model.
  std::string ToText() const;

private:
  std::uint32_t AddVertex(const SContentVertex &vertex);
  void SetSkinOf(SContentVertex &vertex, const V3 &local) const;
  // Corners in local space, normals already transformed.
  void AddWorldTriangle(const V3 (&corners)[3], const V3 (&normals)[3],
                        const float (&uv)[6], const V3 &facing);

  std::string m_name;
  std::vector<SContentMaterial> m_materials;
  std::vector<SContentVertex> m_vertices;
  std::vector<SContentTriangle> m_triangles;
  std::vector<SContentBone> m_bones;
  std::map<std::pair<std::array<float, 12>, std::array<std::uint8_t, 4>>,
           std::uint32_t>
      m_vertexIndex;
  std::uint32_t m_nMaterial = 0;
  SContentSkin m_skin;
  std::function<SContentSkin(const V3 &)> m_skinOf;
  Imath::M44f m_transform;
};

// Affine helpers for row vectors: the product applies the left factor
// first.
Imath::M44f Translation(const V3 &offset);
Imath::M44f RotationX(float angle);
Imath::M44f RotationY(float angle);
Imath::M44f RotationZ(float angle);
Imath::M44f Scaling(const V3 &scale);

#endif
