// ContentModel.cpp: building the content models and writing their
// descriptions.
#include "tools/content/ContentModel.h"

#include <charconv>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// The shortest text that reads back as the same float.
void AppendFloat(std::string &text, float value) {
  // Given no precision, to_chars picks the shortest round-trip form, independent of the locale. A
  // float needs about 15 characters at most, as in -1.17549435e-38, so 32 are ample.
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  text.append(buffer, result.ptr);
}

void AppendFloats(std::string &text, std::initializer_list<float> values) {
  for (float value : values) {
    text += ' ';
    AppendFloat(text, value == 0.0f ? 0.0f : value); // no "-0"
  }
}

V3 Cross(const V3 &a, const V3 &b) { return a.cross(b); }

// The unit normal of the transformed surface: normals go through the
// inverse transpose of the matrix's 3x3 block.
V3 TransformNormal(const Imath::M44f &transform, const V3 &normal) {
  Imath::M44f inverse = transform.inverse();
  // Vectors are rows here, so multiplying by the transposed inverse means summing along each row
  // of the inverse. With a scale of (2, 1, 1), a normal along (1, 1, 0) becomes (0.5, 1, 0) and
  // then, normalized, about (0.447, 0.894, 0): it leans away from the stretched axis.
  V3 n(normal.x * inverse[0][0] + normal.y * inverse[0][1] +
           normal.z * inverse[0][2],
       normal.x * inverse[1][0] + normal.y * inverse[1][1] +
           normal.z * inverse[1][2],
       normal.x * inverse[2][0] + normal.y * inverse[2][1] +
           normal.z * inverse[2][2]);
  return n.normalized();
}

// Axis normals stay exact: a normal within rounding of an axis is snapped.
V3 Snap(const V3 &n) {
  // The limit takes in normals within about a quarter of a degree of an axis. At most one
  // component of a unit vector can pass it, so the first match settles the result.
  for (int axis = 0; axis < 3; ++axis)
    if (std::fabs(n[axis]) > 0.99999f) {
      V3 snapped(0, 0, 0);
      snapped[axis] = n[axis] > 0 ? 1.0f : -1.0f;
      return snapped;
    }
  return n;
}

// A triangle without area draws nothing and closes no solid.
bool Degenerate(const V3 (&p)[3]) {
  // The cross product's length is twice the area, so the limit on its square drops triangles with
  // an area below about 5e-8 in square model units.
  return Cross(p[1] - p[0], p[2] - p[0]).length2() < 1e-14f;
}

} // namespace

Imath::M44f Translation(const V3 &offset) {
  // Imath's default matrix is the identity and its points are row vectors, so the offset goes into
  // the last row. In a product A * B, A is therefore applied first.
  Imath::M44f m;
  m[3][0] = offset.x, m[3][1] = offset.y, m[3][2] = offset.z;
  return m;
}

Imath::M44f RotationX(float angle) {
  Imath::M44f m;
  const float c = std::cos(angle), s = std::sin(angle);
  // A positive angle turns y towards z: a quarter turn takes (0, 1, 0) to (0, 0, 1).
  m[1][1] = c, m[1][2] = s, m[2][1] = -s, m[2][2] = c;
  return m;
}

Imath::M44f RotationY(float angle) {
  Imath::M44f m;
  const float c = std::cos(angle), s = std::sin(angle);
  // A positive angle turns z towards x: a quarter turn takes (0, 0, 1) to (1, 0, 0).
  m[0][0] = c, m[0][2] = -s, m[2][0] = s, m[2][2] = c;
  return m;
}

Imath::M44f RotationZ(float angle) {
  Imath::M44f m;
  const float c = std::cos(angle), s = std::sin(angle);
  // A positive angle turns x towards y: a quarter turn takes (1, 0, 0) to (0, 1, 0).
  m[0][0] = c, m[0][1] = s, m[1][0] = -s, m[1][1] = c;
  return m;
}

Imath::M44f Scaling(const V3 &scale) {
  Imath::M44f m;
  m[0][0] = scale.x, m[1][1] = scale.y, m[2][2] = scale.z;
  return m;
}

std::uint32_t CContentModel::AddMaterial(const SContentMaterial &material) {
  m_materials.push_back(material);
  // The new material becomes the current one, which triangles added from now on refer to and whose
  // TextureScale their mapping uses.
  m_nMaterial = static_cast<std::uint32_t>(m_materials.size() - 1);
  return m_nMaterial;
}

void CContentModel::SetSkinOf(SContentVertex &vertex, const V3 &local) const {
  // The skin function, when set, takes precedence over the fixed skin. It is given the corner
  // before the transform, so its regions are laid out in the shape's own coordinates.
  const SContentSkin skin = m_skinOf ? m_skinOf(local) : m_skin;
  vertex.Bones = skin.Bones;
  vertex.Weights = skin.Weights;
}

std::uint32_t CContentModel::AddVertex(const SContentVertex &vertex) {
  // The offered index is the one the vertex would get if appended. An equal key keeps its earlier
  // index and nothing is appended, so the map and the vertex list must only grow together, here.
  const auto [it, inserted] = m_vertexIndex.try_emplace(
      vertex.Key(), static_cast<std::uint32_t>(m_vertices.size()));
  if (inserted)
    m_vertices.push_back(vertex);
  return it->second;
}

void CContentModel::AddTriangle(const V3 &a, const V3 &b, const V3 &c,
                                const V3 &facing) {
  const V3 n = Snap(TransformNormal(m_transform, facing));
  const V3 corners[3] = {a, b, c};
  // Planar mapping in model space, by the dominant axis of the normal.
  const SContentMaterial &material = m_materials.at(m_nMaterial);
  float uv[6];
  for (int k = 0; k < 3; ++k) {
    V3 p;
    m_transform.multVecMatrix(corners[k], p);
    float u, v;
    // On a tie y wins over both others, and x wins over z. For a normal along z, the corner (2, 3,
    // 5) with a TextureScale of 2 maps to u = 1, v = -1.5. On upright faces v is the negated
    // height, because v grows downwards in the picture.
    if (std::fabs(n.y) >= std::fabs(n.x) && std::fabs(n.y) >= std::fabs(n.z))
      u = p.x, v = p.z;
    else if (std::fabs(n.x) >= std::fabs(n.z))
      u = p.z, v = -p.y;
    else
      u = p.x, v = -p.y;
    uv[2 * k] = u / material.TextureScale;
    uv[2 * k + 1] = v / material.TextureScale;
  }
  const V3 normals[3] = {n, n, n};
  // The normal is in model space already, so this goes straight to AddWorldTriangle; the other
  // overload would transform it a second time.
  AddWorldTriangle(corners, normals, uv, n);
}

void CContentModel::AddTriangle(const V3 (&corners)[3], const V3 (&normals)[3],
                                const float (&uv)[6], const V3 &facing) {
  V3 transformed[3];
  // Normals and facing come in the shape's own space and are transformed here, while the texture
  // coordinates pass through unchanged. Only the vertex normals are snapped, as facing merely
  // decides the winding.
  for (int k = 0; k < 3; ++k)
    transformed[k] = Snap(TransformNormal(m_transform, normals[k]));
  AddWorldTriangle(corners, transformed, uv,
                   TransformNormal(m_transform, facing));
}

void CContentModel::AddWorldTriangle(const V3 (&corners)[3],
                                     const V3 (&normals)[3],
                                     const float (&uv)[6], const V3 &facing) {
  // The corners are still untransformed at this point, but normals and facing must already be in
  // model space.
  V3 world[3];
  for (int k = 0; k < 3; ++k)
    m_transform.multVecMatrix(corners[k], world[k]);
  // Tested after the transform and before any vertex is added, so a dropped triangle leaves no
  // unused vertices. Shapes rely on this where corners coincide, such as at the tip of a cone.
  if (Degenerate(world))
    return;
  std::array<std::uint32_t, 3> index;
  for (int k = 0; k < 3; ++k) {
    SContentVertex vertex;
    vertex.Position = world[k];
    vertex.Normal = normals[k];
    vertex.U = uv[2 * k];
    vertex.V = uv[2 * k + 1];
    SetSkinOf(vertex, corners[k]);
    index[k] = AddVertex(vertex);
  }
  // The winding is made to agree with facing, so callers need not order their corners and a
  // mirroring transform does not turn surfaces inside out. Swapping the indices keeps each
  // vertex's own normal and coordinates.
  if (Cross(world[1] - world[0], world[2] - world[0]).dot(facing) < 0)
    std::swap(index[1], index[2]);
  m_triangles.push_back({index, m_nMaterial});
}

void CContentModel::AddQuad(const V3 &a, const V3 &b, const V3 &c, const V3 &d,
                            const V3 &facing) {
  // The quad is cut along the diagonal from a to c, so the corners must be given in order around
  // its edge; crossed corners would make overlapping triangles.
  AddTriangle(a, b, c, facing);
  AddTriangle(a, c, d, facing);
}

void CContentModel::AddBox(const V3 &min, const V3 &max) {
  // Corners 0 to 3 go round the face at min.z, and 4 to 7 repeat them at max.z. The facings below
  // are fixed, so they point outwards only if min is below max on each axis.
  const V3 p[8] = {{min.x, min.y, min.z}, {max.x, min.y, min.z},
                   {max.x, max.y, min.z}, {min.x, max.y, min.z},
                   {min.x, min.y, max.z}, {max.x, min.y, max.z},
                   {max.x, max.y, max.z}, {min.x, max.y, max.z}};
  AddQuad(p[0], p[1], p[2], p[3], V3(0, 0, -1));
  AddQuad(p[5], p[4], p[7], p[6], V3(0, 0, 1));
  AddQuad(p[4], p[0], p[3], p[7], V3(-1, 0, 0));
  AddQuad(p[1], p[5], p[6], p[2], V3(1, 0, 0));
  AddQuad(p[3], p[2], p[6], p[7], V3(0, 1, 0));
  AddQuad(p[4], p[5], p[1], p[0], V3(0, -1, 0));
}

void CContentModel::AddCylinder(float y0, float y1, float r0, float r1,
                                int sides) {
  const SContentMaterial &material = m_materials.at(m_nMaterial);
  // How far the side normal leans up or down. With r0 = 2, r1 = 1 and a height of 2 it is 0.5, and
  // the normal (1, 0.5, 0) is square to the side's direction (-1, 2, 0). The division needs y1 to
  // differ from y0.
  const float slope = (r0 - r1) / (y1 - y0);
  for (int i = 0; i < sides; ++i) {
    const float a0 = 2 * kPi * i / sides, a1 = 2 * kPi * (i + 1) / sides;
    const V3 d0(std::cos(a0), 0, std::sin(a0)),
        d1(std::cos(a1), 0, std::sin(a1));
    const V3 corners[4] = {d0 * r0 + V3(0, y0, 0), d1 * r0 + V3(0, y0, 0),
                           d1 * r1 + V3(0, y1, 0), d0 * r1 + V3(0, y1, 0)};
    const V3 n0 = (d0 + V3(0, slope, 0)).normalized();
    const V3 n1 = (d1 + V3(0, slope, 0)).normalized();
    const V3 facing = ((d0 + d1) * 0.5f + V3(0, slope, 0)).normalized();
    // The texture coordinate runs from 0 to 4 around the side. The last side ends at 4 rather than
    // returning to 0, which would squeeze the whole picture backwards into it.
    const float u0 = static_cast<float>(i) / sides * 4.0f,
                u1 = static_cast<float>(i + 1) / sides * 4.0f;
    const float v0 = -y0 / material.TextureScale,
                v1 = -y1 / material.TextureScale;
    // For a cone one of these two triangles has coinciding corners and AddWorldTriangle drops it:
    // the second when r1 is 0, the first when r0 is 0.
    AddTriangle({corners[0], corners[1], corners[2]}, {n0, n1, n1},
                {u0, v0, u1, v0, u1, v1}, facing);
    AddTriangle({corners[0], corners[2], corners[3]}, {n0, n1, n0},
                {u0, v0, u1, v1, u0, v1}, facing);
    // The caps use the flat overload, so the rim keeps a hard edge against the smooth side. An end
    // with radius 0 has no cap.
    if (r1 > 0)
      AddTriangle(V3(0, y1, 0), corners[3], corners[2], V3(0, 1, 0));
    if (r0 > 0)
      AddTriangle(V3(0, y0, 0), corners[0], corners[1], V3(0, -1, 0));
  }
}

void CContentModel::AddTube(const std::vector<V3> &path, float radius,
                            int sides) {
  if (path.size() < 2)
    throw std::invalid_argument("a tube needs two points");
  // A frame carried along the path (parallel transport), one ring per
  // point.
  const std::size_t n = path.size();
  std::vector<V3> tangents(n);
  for (std::size_t i = 0; i < n; ++i) {
    // An inner point takes the direction from its predecessor to its successor, so its ring halves
    // the bend between equally long segments. The end points use their single segment.
    const V3 a = path[i == 0 ? 0 : i - 1], b = path[i + 1 == n ? i : i + 1];
    tangents[i] = (b - a).normalized();
  }
  // The starting direction must not run along the tube, or the projection below would leave
  // nothing to normalize. A path that starts straight up therefore begins from x instead of y.
  V3 side = std::fabs(tangents[0].y) < 0.9f ? V3(0, 1, 0) : V3(1, 0, 0);
  side = (side - tangents[0] * side.dot(tangents[0])).normalized();
  std::vector<std::vector<V3>> rings(n), normals(n);
  for (std::size_t i = 0; i < n; ++i) {
    // Removing the part along the new tangent turns the previous side as little as possible.
    // Corner k of one ring thus stays opposite corner k of the next, and the tube does not twist.
    side = (side - tangents[i] * side.dot(tangents[i])).normalized();
    const V3 other = tangents[i].cross(side);
    for (int k = 0; k < sides; ++k) {
      const float a = 2 * kPi * k / sides;
      const V3 d = side * std::cos(a) + other * std::sin(a);
      normals[i].push_back(d);
      rings[i].push_back(path[i] + d * radius);
    }
  }
  const SContentMaterial &material = m_materials.at(m_nMaterial);
  float length = 0;
  for (std::size_t i = 0; i + 1 < n; ++i) {
    // The length travelled so far gives v, so the texture is not stretched on long segments.
    // Segments of 1 and 2 with a TextureScale of 2 give v = 0, 0.5 and 1.5.
    const float next = length + (path[i + 1] - path[i]).length();
    for (int k = 0; k < sides; ++k) {
      // The corner index wraps to close the ring, but u1 does not: the last strip ends at 2, not
      // 0.
      const int k1 = (k + 1) % sides;
      const float u0 = static_cast<float>(k) / sides * 2.0f,
                  u1 = static_cast<float>(k + 1) / sides * 2.0f;
      const float v0 = length / material.TextureScale,
                  v1 = next / material.TextureScale;
      const V3 facing = (normals[i][k] + normals[i][k1] + normals[i + 1][k] +
                         normals[i + 1][k1])
                            .normalized();
      AddTriangle({rings[i][k], rings[i][k1], rings[i + 1][k1]},
                  {normals[i][k], normals[i][k1], normals[i + 1][k1]},
                  {u0, v0, u1, v0, u1, v1}, facing);
      AddTriangle({rings[i][k], rings[i + 1][k1], rings[i + 1][k]},
                  {normals[i][k], normals[i + 1][k1], normals[i + 1][k]},
                  {u0, v0, u1, v1, u0, v1}, facing);
    }
    length = next;
  }
  for (int k = 0; k < sides; ++k) {
    const int k1 = (k + 1) % sides;
    // Each end is closed by a fan around its path point, facing away from the tube. Its normals
    // are flat, unlike the smooth ones of the wall.
    AddTriangle(path[0], rings[0][k], rings[0][k1], -tangents[0]);
    AddTriangle(path[n - 1], rings[n - 1][k], rings[n - 1][k1],
                tangents[n - 1]);
  }
}

void CContentModel::AddCard(float width, float height) {
  const float w = width * 0.5f;
  const V3 p[4] = {{-w, 0, 0}, {w, 0, 0}, {w, height, 0}, {-w, height, 0}};
  // The card stands on the origin, centred in x, and gets a separate pair of triangles for each
  // side with opposite normals and winding. Both sides use the same coordinates, with v = 1 at the
  // foot, so the picture appears mirrored from behind.
  for (float side : {-1.0f, 1.0f}) {
    const V3 n(0, 0, side);
    AddTriangle({p[0], p[1], p[2]}, {n, n, n}, {0, 1, 1, 1, 1, 0}, n);
    AddTriangle({p[0], p[2], p[3]}, {n, n, n}, {0, 1, 1, 0, 0, 0}, n);
  }
}

std::uint32_t CContentModel::AddBone(const SContentBone &bone) {
  m_bones.push_back(bone);
  // The index is the bone's position in the list, and ToText writes bones under these same
  // numbers. They must stay stable, because parents and vertex weights refer to them.
  return static_cast<std::uint32_t>(m_bones.size() - 1);
}

std::string CContentModel::ToText() const {
  // A single bone makes the whole model skinned. The layout line and the vertex lines both follow
  // this flag, so the declared four weights are present on each vertex or on none.
  const bool skinned = !m_bones.empty();
  std::string text = "# " + m_name + ": generated sample content.\n";
  text += "version 2 1 0\n";
  text += "header parts 1 lods 1 frames 1 materials " +
          std::to_string(m_materials.size()) + " bones " +
          std::to_string(m_bones.size()) + "\n";
  text += std::string("layout sets 2 0 0 0 0 0 0 0 weights ") +
          (skinned ? "4" : "0") + "\n";
  for (std::size_t i = 0; i < m_materials.size(); ++i) {
    const SContentMaterial &m = m_materials[i];
    text += "material " + std::to_string(i) + " \"" + m.Name + "\" diffuse";
    AppendFloats(text,
                 {m.Diffuse[0], m.Diffuse[1], m.Diffuse[2], m.Diffuse[3]});
    text +=
        m.Sky ? " specular 0 0 0 1 emitted" : " specular 0.1 0.1 0.1 1 emitted";
    AppendFloats(text, {m.Emitted[0], m.Emitted[1], m.Emitted[2], 1.0f});
    text += " power 8\n";
    text += m.TextureFile.empty()
                ? std::string("texture 0 op 1 set 0 none\n")
                : "texture 0 op 4 set 0 \"" + m.TextureFile + "\"\n";
  }
  text += "mesh part 0 lod 0 frame 0\n";
  for (const SContentVertex &v : m_vertices) {
    text += "vertex";
    AppendFloats(text, {v.Position.x, v.Position.y, v.Position.z});
    text += " normal";
    AppendFloats(text, {v.Normal.x, v.Normal.y, v.Normal.z});
    text += " coords";
    AppendFloats(text, {v.U, v.V});
    if (skinned) {
      text += " weights";
      AppendFloats(text,
                   {v.Weights[0], v.Weights[1], v.Weights[2], v.Weights[3]});
      text += " bones";
      // The conversion turns the byte into an int, so the text holds its number; appending the
      // byte itself would add a raw character.
      for (std::uint8_t bone : v.Bones)
        text += " " + std::to_string(bone);
    }
    text += '\n';
  }
  for (const SContentTriangle &t : m_triangles)
    text += "triangle " + std::to_string(t.Index[0]) + " " +
            std::to_string(t.Index[1]) + " " + std::to_string(t.Index[2]) +
            " material " + std::to_string(t.Material) + "\n";
  for (std::size_t i = 0; i < m_bones.size(); ++i) {
    const SContentBone &bone = m_bones[i];
    // The twelve numbers are the first three rows of an identity matrix, and the line after
    // completes the fourth. A joint at (0, 2, 0) ends it with 0 -2 0 1, the negated zeros being
    // written plainly by AppendFloats.
    text +=
        "bone " + std::to_string(i) + " \"" + bone.Name + "\" parent " +
        (bone.Parent < 0 ? std::string("none") : std::to_string(bone.Parent)) +
        " matrix 1 0 0 0 0 1 0 0 0 0 1 0";
    // Mesh space into the bone's space: the joint moves to the origin.
    AppendFloats(text, {-bone.Joint.x, -bone.Joint.y, -bone.Joint.z, 1.0f});
    text += '\n';
    // Each key gives a scale, a rotation and a translation at the same time. The scale is fixed at
    // 1, and the quaternion is written with its vector part first and its real part last.
    for (const SContentKey &key : bone.Keys) {
      text += "scale " + std::to_string(key.Time) + " 1 1 1\n";
      text += "rotate " + std::to_string(key.Time);
      AppendFloats(text, {key.Rotation.v.x, key.Rotation.v.y, key.Rotation.v.z,
                          key.Rotation.r});
      text += "\ntranslate " + std::to_string(key.Time);
      AppendFloats(text,
                   {key.Translation.x, key.Translation.y, key.Translation.z});
      text += '\n';
    }
  }
  return text;
}
