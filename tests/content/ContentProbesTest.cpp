// ContentProbesTest.cpp: the ray caster on a fixture and the probe table
// of the prepared folder.
#include "tests/content/PreparedContent.h"

#include "tools/content/ContentRayCaster.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>

namespace contenttest {
namespace {

// The pixel of the start view that shows the point.
void Project(const V3 &point, int &x, int &y) {
  float px, py, depth;
  ProjectToStartView(point, px, py, depth);
  x = static_cast<int>(std::floor(px));
  y = static_cast<int>(std::floor(py));
}

TEST(ContentProbes, BoxOverAPlaneShadowsAKnownPixel) {
  CContentModel fixture("Fixture");
  fixture.AddMaterial({"Stone", "Stone.png", {1, 1, 1, 1}, 1.0f, false});
  fixture.AddQuad(V3(-30, 0, -30), V3(30, 0, -30), V3(30, 0, 30),
                  V3(-30, 0, 30), V3(0, 1, 0));
  // A box floating ahead of the camera, its centre 1.5 above the ground.
  const SContentCamera camera;
  const V3 forward(std::sin(camera.Yaw), 0, std::cos(camera.Yaw));
  const V3 centre = camera.Position + forward * 9.0f + V3(0, -0.7f, 0);
  fixture.AddBox(centre - V3(0.8f, 0.8f, 0.8f), centre + V3(0.8f, 0.8f, 0.8f));
  CContentRayCaster caster;
  caster.Add(fixture);
  caster.Build();

  // The centre's shadow on the ground: along the light down to y = 0.
  const V3 light = ContentLightDirection();
  const V3 shadow = centre + light * (centre.y / -light.y);
  int x, y;
  Project(shadow, x, y);
  ASSERT_TRUE(x >= 0 && x < camera.Width && y >= 0 && y < camera.Height);
  EXPECT_EQ(caster.Classify(camera, x, y).Kind, EContentPixel::Shadow);
  // Three units to the side of the shadow the ground is lit.
  const V3 side(std::cos(camera.Yaw), 0, -std::sin(camera.Yaw));
  Project(shadow + side * 3.0f, x, y);
  EXPECT_EQ(caster.Classify(camera, x, y).Kind, EContentPixel::Lit);
  // The sky above the box shows nothing.
  Project(centre + V3(0, 6, 0), x, y);
  EXPECT_EQ(caster.Classify(camera, x, y).Kind, EContentPixel::Background);

  // Probes found on the fixture keep their margin from the shadow's edge.
  const std::vector<SContentProbe> probes = FindContentProbes(caster, 6);
  int lit = 0, shadowed = 0;
  for (const SContentProbe &probe : probes) {
    (probe.Lit ? lit : shadowed) += 1;
    for (int dy = -6; dy <= 6; ++dy)
      for (int dx = -6; dx <= 6; ++dx)
        ASSERT_EQ(caster.Classify(camera, probe.X + dx, probe.Y + dy).Kind,
                  probe.Lit ? EContentPixel::Lit : EContentPixel::Shadow);
  }
  EXPECT_EQ(lit, 6);
  EXPECT_EQ(shadowed, 6);

  // With a margin across the light, as wide shadow filters need it, the
  // light rays of the ground around each probe (a square of that half
  // width across the light) all pass the box, or all meet it.
  constexpr float kMargin = 0.3f;
  V3 across, up;
  ContentLightAxes(across, up);
  const V3 low = centre - V3(0.8f, 0.8f, 0.8f);
  const V3 high = centre + V3(0.8f, 0.8f, 0.8f);
  const auto meetsBox = [&](const V3 &origin) {
    float near = 0.0f, far = 1e30f;
    for (int axis = 0; axis < 3; ++axis) {
      const float inverse = -1.0f / light[axis];
      float t0 = (low[axis] - origin[axis]) * inverse;
      float t1 = (high[axis] - origin[axis]) * inverse;
      if (t0 > t1)
        std::swap(t0, t1);
      near = std::max(near, t0);
      far = std::min(far, t1);
    }
    return near <= far;
  };
  const std::vector<SContentProbe> apart =
      FindContentProbes(caster, 6, 6, 20, kMargin);
  lit = shadowed = 0;
  for (const SContentProbe &probe : apart) {
    (probe.Lit ? lit : shadowed) += 1;
    // The probe's point on its surface's plane.
    const SContentPixel pixel = caster.Classify(camera, probe.X, probe.Y);
    const V3 ray = ContentPixelRay(camera, probe.X, probe.Y);
    const V3 point = camera.Position +
                     ray * ((pixel.Offset - pixel.Plane.dot(camera.Position)) /
                            pixel.Plane.dot(ray));
    for (int j = -20; j <= 20; ++j)
      for (int i = -20; i <= 20; ++i) {
        // Across the light, then along it back onto the plane.
        V3 q =
            point + across * (kMargin * i / 20.0f) + up * (kMargin * j / 20.0f);
        q = q - light * (pixel.Plane.dot(q - point) / pixel.Plane.dot(light));
        ASSERT_EQ(meetsBox(q), !probe.Lit)
            << probe.X << ", " << probe.Y << " at " << i << ", " << j;
      }
  }
  EXPECT_EQ(lit, 6);
  EXPECT_EQ(shadowed, 6);
}

// Six lit and six shadowed probes clear of every shadow edge, and one probe
// for each feature of the start view with the class it expects.
TEST(ContentProbes, EveryEnvironmentHasSixOfEachKindAndItsFeatures) {
  std::istringstream table(ReadBytes(PreparedFolder() / "models/Probes.txt"));
  std::map<std::string, std::pair<int, int>> counts;
  std::map<std::string, std::map<std::string, std::string>> features;
  std::string line;
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string environment, kind, feature, rest;
    int x = -1, y = -1;
    ASSERT_TRUE(fields >> environment >> x >> y >> kind) << line;
    EXPECT_TRUE(x >= 0 && x < 1024 && y >= 0 && y < 768) << line;
    if (fields >> feature) {
      EXPECT_FALSE(fields >> rest) << line;
      EXPECT_TRUE(features[environment].emplace(feature, kind).second) << line;
      continue;
    }
    ASSERT_TRUE(kind == "lit" || kind == "shadow") << line;
    (kind == "lit" ? counts[environment].first : counts[environment].second) +=
        1;
  }
  ASSERT_EQ(counts.size(), ContentScenes().size());
  const std::map<std::string, std::string> expected = {{"contact", "shadow"},
                                                       {"thin", "shadow"},
                                                       {"high", "penumbra"},
                                                       {"gap", "shadow"}};
  for (const SContentExtents &scene : ContentScenes()) {
    EXPECT_GE(counts[scene.Name].first, 6) << scene.Name;
    EXPECT_GE(counts[scene.Name].second, 6) << scene.Name;
    EXPECT_EQ(features[scene.Name], expected) << scene.Name;
  }
}

} // namespace
} // namespace contenttest
