// ContentGeometryTest.cpp: the generated meshes themselves: every vertex
// used, names that stay as they are, closed solids wound clockwise seen
// from outside, normals that survive their compression.
#include "tools/content/ContentScenes.h"
#include "tools/modelwriter/ModelText.h"

#include "framework/Component.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <tuple>

namespace {

std::vector<CContentModel> AllModels() {
  std::vector<CContentModel> models;
  for (const SContentExtents &scene : ContentScenes())
    models.push_back(BuildContentScene(scene.Name));
  models.push_back(BuildContentCreature());
  return models;
}

const std::vector<CContentModel> &Models() {
  static const std::vector<CContentModel> models = AllModels();
  return models;
}

TEST(ContentGeometry, EveryVertexIsUsedAndScenesStaySmall) {
  for (const CContentModel &model : Models()) {
    std::vector<bool> used(model.Vertices().size(), false);
    for (const SContentTriangle &t : model.Triangles())
      for (std::uint32_t i : t.Index)
        used.at(i) = true;
    EXPECT_EQ(std::count(used.begin(), used.end(), false), 0)
        << model.GetName();
    EXPECT_LT(model.Triangles().size(), 100000u) << model.GetName();
  }
}

TEST(ContentGeometry, NamesAreValidAndUnique) {
  for (const CContentModel &model : Models()) {
    std::set<std::string> materials, bones;
    for (const SContentMaterial &material : model.Materials()) {
      EXPECT_EQ(MakeValidComponentName(material.Name), material.Name);
      EXPECT_TRUE(materials.insert(material.Name).second) << material.Name;
    }
    for (const SContentBone &bone : model.Bones()) {
      EXPECT_EQ(MakeValidComponentName(bone.Name), bone.Name);
      EXPECT_TRUE(bones.insert(bone.Name).second) << bone.Name;
    }
  }
}

// The closed pieces of a mesh: triangles joined by edges between equal
// positions, where every edge is met once in each direction. For each, the
// enclosed volume: sum of a . (b x c) / 6. A triangle wound clockwise seen
// from its front (Direct3D's left-handed view: x right, y up, z away) has
// its cross product (b - a) x (c - a) pointing to the viewer, so a solid
// wound clockwise seen from outside encloses a positive volume.
std::vector<double> ClosedVolumes(const CContentModel &model) {
  using Point = std::tuple<float, float, float>;
  const auto &vertices = model.Vertices();
  const auto &triangles = model.Triangles();
  std::map<Point, std::uint32_t> ids;
  auto id = [&](std::uint32_t v) {
    const V3 &p = vertices[v].Position;
    return ids.try_emplace(Point{p.x, p.y, p.z}, ids.size()).first->second;
  };
  std::vector<std::array<std::uint32_t, 3>> welded;
  for (const SContentTriangle &t : triangles)
    welded.push_back({id(t.Index[0]), id(t.Index[1]), id(t.Index[2])});
  // Union of triangles sharing a point.
  std::vector<std::uint32_t> parent(ids.size());
  for (std::uint32_t i = 0; i < parent.size(); ++i)
    parent[i] = i;
  std::function<std::uint32_t(std::uint32_t)> find = [&](std::uint32_t i) {
    return parent[i] == i ? i : parent[i] = find(parent[i]);
  };
  for (const auto &t : welded) {
    parent[find(t[1])] = find(t[0]);
    parent[find(t[2])] = find(t[0]);
  }
  std::map<std::uint32_t,
           std::map<std::pair<std::uint32_t, std::uint32_t>, int>>
      edges;
  std::map<std::uint32_t, double> volumes;
  for (std::size_t i = 0; i < welded.size(); ++i) {
    const auto &t = welded[i];
    const std::uint32_t piece = find(t[0]);
    for (int k = 0; k < 3; ++k)
      ++edges[piece][{t[k], t[(k + 1) % 3]}];
    const V3 a = vertices[triangles[i].Index[0]].Position,
             b = vertices[triangles[i].Index[1]].Position,
             c = vertices[triangles[i].Index[2]].Position;
    volumes[piece] += (double(a.x) * (double(b.y) * c.z - double(b.z) * c.y) +
                       double(a.y) * (double(b.z) * c.x - double(b.x) * c.z) +
                       double(a.z) * (double(b.x) * c.y - double(b.y) * c.x)) /
                      6.0;
  }
  std::vector<double> closed;
  for (const auto &[piece, count] : edges) {
    bool isClosed = true;
    for (const auto &[edge, n] : count) {
      const auto back = count.find({edge.second, edge.first});
      isClosed = isClosed && n == 1 && back != count.end() && back->second == 1;
    }
    if (isClosed)
      closed.push_back(volumes[piece]);
  }
  return closed;
}

TEST(ContentGeometry, ClosedSolidsAreWoundClockwiseSeenFromOutside) {
  for (const CContentModel &model : Models()) {
    const std::vector<double> volumes = ClosedVolumes(model);
    EXPECT_FALSE(volumes.empty()) << model.GetName();
    // Both faces of a leaf card or a wing close a piece of no volume.
    for (double volume : volumes) {
      if (std::fabs(volume) > 1e-6) {
        EXPECT_GT(volume, 0.0) << model.GetName();
      }
    }
  }
}

TEST(ContentGeometry, ClosedVolumeSignFollowsTheWinding) {
  CContentModel box("Box");
  box.AddMaterial({"Stone", "Stone.png", {1, 1, 1, 1}, 1.0f, false});
  box.AddBox(V3(0, 0, 0), V3(1, 2, 3));
  const std::vector<double> volumes = ClosedVolumes(box);
  ASSERT_EQ(volumes.size(), 1u);
  EXPECT_NEAR(volumes[0], 6.0, 1e-9);
}

TEST(ContentGeometry, NormalsSurviveTheirCompression) {
  for (const CContentModel &model : Models())
    for (const SContentVertex &vertex : model.Vertices()) {
      const V3 n = vertex.Normal;
      ASSERT_NEAR(n.length(), 1.0f, 1e-5f) << model.GetName();
      std::int16_t a, b;
      EncodeNormal(n.x, n.y, n.z, a, b);
      const double elevation = a * (3.14159265358979 / 2 / 32767);
      const double azimuth = b * (3.14159265358979 / 32767);
      const double x = std::cos(elevation) * std::sin(azimuth),
                   y = -std::sin(elevation),
                   z = std::cos(elevation) * std::cos(azimuth);
      ASSERT_NEAR(x, n.x, 1e-4) << model.GetName();
      ASSERT_NEAR(y, n.y, 1e-4) << model.GetName();
      ASSERT_NEAR(z, n.z, 1e-4) << model.GetName();
    }
}

TEST(ContentGeometry, GenerationIsRepeatable) {
  for (const CContentModel &model : Models()) {
    const CContentModel again = model.GetName() == "AnimatedModel"
                                    ? BuildContentCreature()
                                    : BuildContentScene(model.GetName());
    EXPECT_EQ(again.ToText(), model.ToText()) << model.GetName();
  }
}

// Every scene's sky is a model of its own around its origin, where the
// program keeps the camera: its faces face the origin and lie between
// `Inner` and `Radius` from it, at the far plane's distance or within it,
// so that the medium's absorption along the way is nearly that of the far
// plane; the scene's own model holds no sky. Its colour changes in steps
// of at most two 8-bit levels from the nadir to the zenith, in few bands
// (each is a draw of the scene's pass).
TEST(ContentSky, SurroundsTheOriginAtTheFarPlaneInSmoothBands) {
  const SContentCamera camera;
  for (std::size_t s = 0; s < ContentScenes().size(); ++s) {
    const SContentExtents &scene = ContentScenes()[s];
    SCOPED_TRACE(scene.Name);
    for (const SContentMaterial &material : Models()[s].Materials())
      EXPECT_FALSE(material.Sky) << material.Name;
    const SContentSky sky = ContentSky(scene.Name);
    EXPECT_LE(sky.Radius, camera.Far);
    EXPECT_GE(sky.Inner, 0.97f * camera.Far);
    const CContentModel model = BuildContentSky(scene.Name);
    EXPECT_EQ(model.GetName(), std::string(scene.Name) + "Sky");
    // The polyhedron is convex, so the sphere of `Inner` lies inside it:
    // every direction from the origin meets it.
    std::size_t faces = 0;
    for (const SContentTriangle &triangle : model.Triangles()) {
      ASSERT_TRUE(model.Materials()[triangle.Material].Sky);
      ++faces;
      const SContentVertex &a = model.Vertices()[triangle.Index[0]];
      const V3 b = model.Vertices()[triangle.Index[1]].Position;
      const V3 c = model.Vertices()[triangle.Index[2]].Position;
      const V3 normal = (b - a.Position).cross(c - a.Position).normalized();
      ASSERT_GE(std::fabs(normal.dot(a.Position)), sky.Inner * 0.9999f)
          << "face " << faces;
      ASSERT_GT(a.Normal.dot(-a.Position), 0.0f) << "face " << faces;
      for (const V3 &p : {a.Position, b, c})
        ASSERT_LE(p.length(), sky.Radius * 1.0001f);
    }
    EXPECT_GT(faces, 0u);

    const std::vector<SContentSkyBand> bands = ContentSkyBands(sky);
    ASSERT_GE(bands.size(), 3u);
    EXPECT_LE(bands.size(), 20u);
    EXPECT_FLOAT_EQ(bands.front().Low, -0.5f * 3.14159265f);
    EXPECT_FLOAT_EQ(bands.back().High, 0.5f * 3.14159265f);
    float largest = 0.0f;
    for (std::size_t i = 0; i < bands.size(); ++i) {
      EXPECT_LT(bands[i].Low, bands[i].High) << i;
      if (i == 0)
        continue;
      EXPECT_FLOAT_EQ(bands[i].Low, bands[i - 1].High) << i;
      for (int c = 0; c < 3; ++c)
        largest = std::max(
            largest, std::fabs(bands[i].Emitted[c] - bands[i - 1].Emitted[c]));
    }
    EXPECT_LE(largest * 255.0f, 2.0f);
    // The horizon's band is the brightest; the haze below it is darker
    // than the horizon by several levels, never a band of the horizon's
    // grey.
    float horizon = 0.0f;
    for (const SContentSkyBand &band : bands)
      horizon = std::max(horizon, band.Emitted[1]);
    EXPECT_LT(bands.front().Emitted[1], horizon - 4.0f / 255.0f);
  }
}

} // namespace
