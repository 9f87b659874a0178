// ContentScenes.cpp: the eight scenes and the creature. Every scene has a
// ground over its whole box and casters in front of the start camera, whose
// shadows fall towards it.
#include "tools/content/ContentScenes.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <numbers>
#include <random>
#include <stdexcept>

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

const std::array<SContentExtents, 8> kScenes = {{
    {"Harbour", {-36.6f, -6.0f, -34.8f}, {68.8f, 34.4f, 68.4f}},
    {"Stairs", {-50.0f, 0.0f, -41.0f}, {82.0f, 37.0f, 82.0f}},
    {"Foliage", {-36.0f, 0.0f, -36.0f}, {58.8f, 30.0f, 65.4f}},
    {"Columns", {-9.0f, 0.0f, -9.0f}, {18.0f, 4.0f, 18.0f}},
    {"Pipes", {-5.0f, -5.0f, -7.5f}, {10.0f, 7.5f, 15.0f}},
    {"Figure", {-3.0f, 0.0f, -3.0f}, {6.0f, 1.8f, 6.0f}},
    {"Walker", {-6.0f, 0.0f, -5.4f}, {12.0f, 3.7f, 12.0f}},
    {"Planes", {-5.0f, 0.0f, -3.0f}, {10.0f, 1.0f, 7.0f}},
}};

// Numbers from a fixed start value; std::mt19937's sequence is fixed by the
// standard, and the conversion to float is ours.
class CFixedRandom {
public:
  explicit CFixedRandom(std::uint32_t start) : m_engine(start) {}
  float Uniform(float low, float high) {
    const float unit =
        static_cast<float>(m_engine() >> 8) * (1.0f / 16777216.0f);
    return low + (high - low) * unit;
  }

private:
  std::mt19937 m_engine;
};

// A point on the ground at the distance along the start camera's view and
// the offset to its right.
V3 At(float distance, float right, float y = 0.0f) {
  const SContentCamera camera;
  const V3 forward(std::sin(camera.Yaw), 0, std::cos(camera.Yaw));
  const V3 side(std::cos(camera.Yaw), 0, -std::sin(camera.Yaw));
  V3 p = camera.Position + forward * distance + side * right;
  p.y = y;
  return p;
}

// The turn about y that makes local +z point along the start view.
float ViewTurn() { return SContentCamera().Yaw; }

SContentMaterial Material(const std::string &name, float scale,
                          bool alphaTested = false) {
  SContentMaterial material;
  material.Name = name;
  material.TextureFile = name + ".png";
  material.Diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
  material.TextureScale = scale;
  material.AlphaTested = alphaTested;
  return material;
}

void Place(CContentModel &model, const V3 &position, float turn = 0.0f) {
  model.SetTransform(RotationY(turn) * Translation(position));
}

// The ground over x and z of min .. max at height y, facing up.
void AddGround(CContentModel &model, float y, const V3 &min, const V3 &max) {
  model.SetTransform(Imath::M44f());
  model.AddQuad(V3(min.x, y, min.z), V3(max.x, y, min.z), V3(max.x, y, max.z),
                V3(min.x, y, max.z), V3(0, 1, 0));
}

void AddGround(CContentModel &model, const SContentExtents &box) {
  AddGround(model, box.Min.y, box.Min, box.Max());
}

// A gabled roof over x in [-w, w], z in [-d, d], from y0 up to the ridge
// at y1 (along z): a closed prism.
void AddRoof(CContentModel &model, float w, float d, float y0, float y1) {
  const V3 a(-w, y0, -d), b(w, y0, -d), c(0, y1, -d);
  const V3 a2(-w, y0, d), b2(w, y0, d), c2(0, y1, d);
  model.AddTriangle(a, b, c, V3(0, 0, -1));
  model.AddTriangle(a2, c2, b2, V3(0, 0, 1));
  const V3 left = V3(-(y1 - y0), w, 0).normalized();
  const V3 right = V3(y1 - y0, w, 0).normalized();
  model.AddQuad(a, c, c2, a2, left);
  model.AddQuad(c, b, b2, c2, right);
  model.AddQuad(a, a2, b2, b, V3(0, -1, 0));
}

// A house of the given footprint and wall height with its roof.
void AddHouse(CContentModel &model, std::uint32_t walls, std::uint32_t roof,
              const V3 &position, float turn, float w, float d, float h) {
  Place(model, position, turn);
  model.SetMaterial(walls);
  model.AddBox(V3(-w, 0, -d), V3(w, h, d));
  model.SetMaterial(roof);
  AddRoof(model, w + 0.3f, d + 0.3f, h, h + w * 0.8f);
}

} // namespace

const std::array<SContentExtents, 8> &ContentScenes() { return kScenes; }

const SContentExtents &FindContentScene(const std::string &name) {
  for (const SContentExtents &scene : kScenes)
    if (name == scene.Name)
      return scene;
  throw std::invalid_argument("no scene named " + name);
}

V3 ContentLightDirection() {
  return V3(std::cos(1.0f) * std::sin(2.0f), -std::sin(1.0f),
            std::cos(1.0f) * std::cos(2.0f));
}

void ContentLightAxes(V3 &across, V3 &up) {
  const V3 light = ContentLightDirection();
  across = V3(light.z, 0.0f, -light.x).normalized();
  up = light.cross(across).normalized();
}

float ContentShadowMapTexel(const SContentExtents &scene) {
  V3 across, up;
  ContentLightAxes(across, up);
  constexpr float unbounded = std::numeric_limits<float>::infinity();
  float low[2] = {unbounded, unbounded};
  float high[2] = {-unbounded, -unbounded};
  const V3 max = scene.Max();
  for (int corner = 0; corner < 8; ++corner) {
    const V3 p((corner & 4) ? max.x : scene.Min.x,
               (corner & 2) ? max.y : scene.Min.y,
               (corner & 1) ? max.z : scene.Min.z);
    const float along[2] = {p.dot(across), p.dot(up)};
    for (int axis = 0; axis < 2; ++axis) {
      low[axis] = std::min(low[axis], along[axis]);
      high[axis] = std::max(high[axis], along[axis]);
    }
  }
  return std::max(high[0] - low[0], high[1] - low[1]) /
         kProbeShadowMapResolution;
}

namespace {

// Places shapes at a local offset inside a placed group.
void PlaceLocal(CContentModel &model, const Imath::M44f &group,
                const Imath::M44f &local) {
  model.SetTransform(local * group);
}

Imath::M44f Group(const V3 &position, float turn) {
  return RotationY(turn) * Translation(position);
}

// Points of a circular arc in the plane spanned by two unit axes.
void AppendArc(std::vector<V3> &path, const V3 &centre, const V3 &axisA,
               const V3 &axisB, float radius, float from, float to, int steps) {
  for (int i = 0; i <= steps; ++i) {
    const float a = from + (to - from) * static_cast<float>(i) / steps;
    path.push_back(centre + axisA * (radius * std::cos(a)) +
                   axisB * (radius * std::sin(a)));
  }
}

// How each scene is lit and framed at its start view, and where its
// features stand.
//
// The features (see SContentFeature) are built together in front of the
// camera: a block on the ground, a lower and an upper plate a small gap
// apart, a board high on a post and, where the scene has no thin caster of
// its own, a thin rod on two posts. In the group's frame +z points along
// the view and +x to its right.
struct SSceneLook {
  const char *Scene;
  // The factor of the materials' diffuse colours: the light's 8.3 over pi
  // at the ground's cosine gives 2.2 times the albedo, which the brightest
  // texels must keep below 1.
  float Albedo;
  // How bright the sky is.
  float SkyBrightness;
  float Distance, Right; // the features' place in the start view
  float Scale;
  float Gap; // between the plates
  bool Rod;
};

// The Harbour's medium (half the light lost over 70 units, phase function
// times albedo 0.5) adds 8.3 x 0.5 x (1 - 2^(-d/70)) along d units of lit
// view ray: 0.7 at 18 units. Its sky is dim, a dusk.
//
// The gap stays above the depth bias of "Hard" (0.0005 of the light's
// depth range: 4 to 5 cm in the large scenes) and the rods at least 14
// texels of the start's shadow map wide, as the default 9 x 9 filter needs
// to keep a full shadow in the middle.
const SSceneLook kSceneLooks[] = {
    {"Harbour", 0.3f, 0.45f, 4.9f, 0.2f, 0.9f, 0.1f, false},
    {"Stairs", 0.4f, 1.0f, 5.1f, -0.6f, 0.4f, 0.1f, true},
    {"Foliage", 0.4f, 1.0f, 5.2f, 0.0f, 0.9f, 0.1f, true},
    {"Columns", 0.4f, 1.0f, 4.6f, 0.0f, 0.45f, 0.03f, true},
    {"Pipes", 0.4f, 1.0f, 4.8f, -2.2f, 0.45f, 0.03f, true},
    {"Figure", 0.4f, 1.0f, 4.7f, -2.1f, 0.35f, 0.03f, true},
    {"Walker", 0.4f, 1.0f, 4.5f, -0.7f, 0.45f, 0.03f, true},
    {"Planes", 0.4f, 1.0f, 4.6f, 0.2f, 0.35f, 0.03f, true},
};

const SSceneLook &SceneLook(const std::string &scene) {
  for (const SSceneLook &look : kSceneLooks)
    if (scene == look.Scene)
      return look;
  throw std::invalid_argument("no scene named " + scene);
}

Imath::M44f KitGroup(const SSceneLook &kit) {
  return Group(At(kit.Distance, kit.Right), ViewTurn());
}

// The kit's solid casters, the block and the board, span at least 16
// texels of the start's shadow map across the light (12 of
// ContentShadowMapTexel, which measures the scene's box seen along the
// light, larger than the light camera's box), so that the default 9 x 9
// filter, which blurs five to six texels to either side of an edge,
// leaves a full shadow in the middle. Where the kit's own size leaves
// them narrower, they grow by these amounts (0 otherwise, which keeps
// those kits as they were):
struct SKitGrowth {
  float Block = 0.0f;      // the block's width and height, leftwards
  float BlockDepth = 0.0f; // its depth: seen along the light, depth adds
                           // to height, so a block less deep than wide
                           // keeps 16 texels both ways
  float Clear = 0.0f; // the block moves left, so that its shadow, which
                      // reaches a quarter of its height past its right
                      // face, stays off the plates
  float BoardWidth = 0.0f; // the board's width, rightwards
  float BoardDepth = 0.0f; // and depth, away from the camera
};

SKitGrowth KitGrowth(const SSceneLook &kit) {
  const float texel = ContentShadowMapTexel(FindContentScene(kit.Scene));
  const float s = kit.Scale, side = 12.0f * texel;
  SKitGrowth growth;
  growth.Block = std::max(0.0f, side - 0.6f * s);
  growth.BlockDepth = std::max(0.0f, 5.4f * texel - 0.6f * s);
  growth.Clear = std::max(0.0f, 0.25f * side - 0.4f * s);
  growth.BoardWidth = std::max(0.0f, side - 0.8f * s);
  growth.BoardDepth = std::max(0.0f, 10.2f * texel - 0.6f * s);
  return growth;
}

// The rod's half width: 14 texels of the scene's shadow map across, or 5 %
// of the kit's size.
float RodHalfWidth(const SSceneLook &kit) {
  return std::max(7.0f * ContentShadowMapTexel(FindContentScene(kit.Scene)),
                  0.025f * kit.Scale);
}

// The rod's height above the ground.
float RodHeight(const SSceneLook &kit) {
  return 0.9f * kit.Scale + RodHalfWidth(kit);
}

// Side by side across the view, left to right: the block, the plates, the
// board on its post and the rod; their shadows fall towards the camera.
// The block and the board are solid casters whose shadows every technique
// shows; the post is thin, as only "Hard" shows.
void AddFeatureKit(CContentModel &model, const std::string &scene,
                   std::uint32_t material) {
  const SSceneLook &kit = SceneLook(scene);
  const float s = kit.Scale;
  const SKitGrowth grow = KitGrowth(kit);
  model.SetMaterial(material);
  PlaceLocal(model, KitGroup(kit), Imath::M44f());
  model.AddBox(V3(-2.2f * s - grow.Clear - grow.Block, 0.0f, 0.0f),
               V3(-1.6f * s - grow.Clear, 0.6f * s + grow.Block,
                  0.6f * s + grow.BlockDepth));
  model.AddBox(V3(-1.2f * s, 0.0f, 0.0f), V3(0.0f, 0.04f * s, 0.8f * s));
  const float upper = 0.04f * s + kit.Gap;
  model.AddBox(V3(-0.95f * s, upper, 0.3f * s),
               V3(-0.25f * s, upper + 0.02f * s, 0.8f * s));
  const V3 post(0.5f * grow.BoardWidth, 0.0f, 0.5f * grow.BoardDepth);
  model.AddBox(post + V3(0.77f * s, 0.0f, 0.57f * s),
               post + V3(0.83f * s, 1.6f * s, 0.63f * s));
  model.AddBox(V3(0.4f * s, 1.6f * s, 0.3f * s),
               V3(1.2f * s + grow.BoardWidth, 1.64f * s,
                  0.9f * s + grow.BoardDepth));
  if (kit.Rod) {
    // Along the shadow map's rows, as the filters' squares lie.
    V3 across, up, centre;
    ContentLightAxes(across, up);
    KitGroup(kit).multVecMatrix(V3(2.4f * s + grow.BoardWidth, 0.0f, 0.4f * s),
                                centre);
    PlaceLocal(model, Group(centre, std::atan2(-across.z, across.x)),
               Imath::M44f());
    const float w = RodHalfWidth(kit), h = RodHeight(kit);
    model.AddBox(V3(-1.2f * s, h - w, -w), V3(1.2f * s, h + w, w));
    for (float x : {-1.2f * s, 1.2f * s})
      model.AddBox(V3(x - 0.03f * s, 0.0f, -0.03f * s),
                   V3(x + 0.03f * s, h - w, 0.03f * s));
  }
}

// A point taken along the start light down to the height.
V3 AlongTheLight(const V3 &point, float height) {
  const V3 light = ContentLightDirection();
  return point + light * ((point.y - height) / -light.y);
}

CContentModel BuildFigure() {
  const SContentExtents &box = FindContentScene("Figure");
  CContentModel model("Figure");
  model.AddMaterial(Material("Paving", 1.0f));
  AddGround(model, box);
  const std::uint32_t clay = model.AddMaterial(Material("Clay", 0.5f));
  const std::uint32_t cloth = model.AddMaterial(Material("Cloth", 0.5f));
  // Facing the camera (local +z towards it), 1.8 units tall.
  const Imath::M44f group = Group(At(7.0f, -2.0f), ViewTurn() + kPi);
  for (float side : {-1.0f, 1.0f}) {
    model.SetMaterial(clay);
    PlaceLocal(model, group, Imath::M44f());
    model.AddBox(V3(side * 0.19f, 0, -0.09f), V3(side * 0.05f, 0.08f, 0.2f));
    model.SetMaterial(cloth);
    PlaceLocal(model, group, Translation(V3(side * 0.12f, 0, 0)));
    model.AddCylinder(0.08f, 0.86f, 0.075f, 0.095f, 12);
    model.SetMaterial(clay);
    PlaceLocal(model, group,
               RotationZ(side * 0.1f) * Translation(V3(side * 0.31f, 0, 0)));
    model.AddCylinder(0.78f, 1.42f, 0.05f, 0.065f, 10);
  }
  model.SetMaterial(cloth);
  PlaceLocal(model, group, Imath::M44f());
  model.AddBox(V3(-0.2f, 0.84f, -0.12f), V3(0.2f, 1.0f, 0.12f));
  model.AddBox(V3(-0.25f, 1.0f, -0.13f), V3(0.25f, 1.45f, 0.13f));
  model.SetMaterial(clay);
  model.AddCylinder(1.45f, 1.56f, 0.05f, 0.05f, 10);
  model.AddCylinder(1.55f, 1.8f, 0.1f, 0.075f, 12);
  // A low wall beside the figure.
  model.SetMaterial(model.AddMaterial(Material("Stone", 0.5f)));
  PlaceLocal(model, Group(At(5.2f, -0.6f), ViewTurn()), Imath::M44f());
  model.AddBox(V3(-0.6f, 0, -0.15f), V3(0.6f, 0.8f, 0.15f));
  return model;
}

CContentModel BuildPlanes() {
  const SContentExtents &box = FindContentScene("Planes");
  CContentModel model("Planes");
  model.AddMaterial(Material("Paving", 1.0f));
  AddGround(model, box);
  model.AddMaterial(Material("Panel", 1.0f));
  // A staircase of thin plates 0.2 apart, each further from the camera
  // than the one below, and a pair only 0.03 apart.
  const Imath::M44f stack = Group(At(5.2f, -2.0f), ViewTurn());
  PlaceLocal(model, stack, Imath::M44f());
  for (int i = 0; i < 4; ++i) {
    const float y = 0.25f + 0.2f * i, z = 0.25f * i;
    model.AddBox(V3(-0.8f, y, z - 0.6f), V3(0.8f, y + 0.012f, z + 0.6f));
  }
  const Imath::M44f pair = Group(At(6.0f, -0.2f), ViewTurn());
  PlaceLocal(model, pair, Imath::M44f());
  model.AddBox(V3(-0.4f, 0.4f, -0.3f), V3(0.4f, 0.41f, 0.3f));
  model.AddBox(V3(-0.45f, 0.44f, -0.2f), V3(0.35f, 0.45f, 0.35f));
  return model;
}

CContentModel BuildColumns() {
  const SContentExtents &box = FindContentScene("Columns");
  CContentModel model("Columns");
  model.AddMaterial(Material("Paving", 1.0f));
  AddGround(model, box);
  model.AddMaterial(Material("Marble", 1.0f));
  const Imath::M44f row = Group(At(8.0f, 0.0f), ViewTurn());
  for (int i = 0; i < 6; ++i) {
    const float x = -4.0f + 1.6f * i;
    PlaceLocal(model, row, Translation(V3(x, 0, 0)));
    model.AddBox(V3(-0.45f, 0, -0.45f), V3(0.45f, 0.25f, 0.45f));
    model.AddCylinder(0.25f, 3.35f, 0.32f, 0.27f, 16);
    model.AddBox(V3(-0.45f, 3.35f, -0.45f), V3(0.45f, 3.6f, 0.45f));
  }
  PlaceLocal(model, row, Imath::M44f());
  model.AddBox(V3(-4.6f, 3.6f, -0.5f), V3(4.6f, 4.0f, 0.5f));
  return model;
}

CContentModel BuildPipes() {
  const SContentExtents &box = FindContentScene("Pipes");
  CContentModel model("Pipes");
  model.AddMaterial(Material("Concrete", 1.0f));
  AddGround(model, 0.0f, box.Min, box.Max());
  model.AddMaterial(Material("Metal", 1.0f));
  const Imath::M44f group = Group(At(6.5f, 0.0f), ViewTurn());
  PlaceLocal(model, group, Imath::M44f());
  const V3 x(1, 0, 0), y(0, 1, 0), z(0, 0, 1);
  // An arch across the view, rising out of the ground and back into it.
  {
    std::vector<V3> path{V3(-2.4f, -4.4f, -0.5f)};
    AppendArc(path, V3(-1.6f, 1.0f, -0.5f), x, y, 0.8f, kPi, 0.0f, 12);
    path.push_back(V3(-0.8f, -4.4f, -0.5f));
    model.AddTube(path, 0.22f, 16);
  }
  // An arch along the view.
  {
    std::vector<V3> path{V3(0.8f, -4.0f, -1.4f)};
    AppendArc(path, V3(0.8f, 0.4f, 0.4f), z, y, 1.8f, kPi, 0.0f, 16);
    path.push_back(V3(0.8f, -4.0f, 2.2f));
    model.AddTube(path, 0.22f, 16);
  }
  // Half sunk in the ground, bending down at both ends.
  {
    std::vector<V3> path{V3(-2.6f, -3.0f, -1.3f)};
    AppendArc(path, V3(-1.8f, 0.05f - 0.8f, -1.3f), x, y, 0.8f, kPi, kPi * 0.5f,
              6);
    AppendArc(path, V3(1.8f, 0.05f - 0.8f, -1.3f), x, y, 0.8f, kPi * 0.5f, 0.0f,
              6);
    path.push_back(V3(2.6f, -3.0f, -1.3f));
    model.AddTube(path, 0.3f, 16);
  }
  // Up, over towards the back and down again.
  {
    std::vector<V3> path{V3(2.2f, -4.5f, 0.6f)};
    AppendArc(path, V3(2.2f, 1.0f, 1.3f), -z, y, 0.7f, 0.0f, kPi * 0.5f, 8);
    AppendArc(path, V3(2.2f, 1.0f, 1.9f), -z, y, 0.7f, kPi * 0.5f, kPi, 8);
    path.push_back(V3(2.2f, -4.5f, 2.6f));
    model.AddTube(path, 0.2f, 16);
  }
  return model;
}

CContentModel BuildWalker() {
  const SContentExtents &box = FindContentScene("Walker");
  CContentModel model("Walker");
  model.AddMaterial(Material("Paving", 1.0f));
  AddGround(model, box);
  model.AddMaterial(Material("Metal", 1.0f));
  const Imath::M44f group = Group(At(7.3f, -0.6f), ViewTurn());
  PlaceLocal(model, group, Imath::M44f());
  model.AddBox(V3(-1.6f, 1.7f, -0.7f), V3(1.6f, 2.5f, 0.7f));
  model.AddBox(V3(1.6f, 1.8f, -0.45f), V3(2.2f, 2.4f, 0.45f));
  for (int i = 0; i < 4; ++i) {
    const float x = -1.2f + 0.8f * i;
    for (float side : {-1.0f, 1.0f}) {
      const V3 hip(x, 2.0f, side * 0.7f), knee(x * 1.1f, 2.9f, side * 1.5f),
          foot(x * 1.2f, 0.12f, side * 2.3f);
      model.AddTube({hip, knee, foot}, 0.09f, 10);
      model.AddBox(foot + V3(-0.16f, -0.12f, -0.16f),
                   foot + V3(0.16f, -0.02f, 0.16f));
    }
  }
  PlaceLocal(model, group, Translation(V3(-1.0f, 0, 0)));
  model.AddCylinder(2.5f, 3.55f, 0.05f, 0.05f, 8);
  model.AddBox(V3(-0.3f, 3.55f, -0.3f), V3(0.3f, 3.7f, 0.3f));
  return model;
}

CContentModel BuildStairs() {
  const SContentExtents &box = FindContentScene("Stairs");
  CContentModel model("Stairs");
  model.AddMaterial(Material("Concrete", 2.0f));
  AddGround(model, box);
  model.AddMaterial(Material("Stone", 2.0f));
  const Imath::M44f group = Group(At(6.0f, 0.0f), ViewTurn());
  PlaceLocal(model, group, Imath::M44f());
  auto step = [&](float x0, float x1, float z0, float z1, float top,
                  bool solid) {
    model.AddBox(
        V3(std::min(x0, x1), solid ? 0.0f : top - 1.0f, std::min(z0, z1)),
        V3(std::max(x0, x1), top, std::max(z0, z1)));
  };
  auto landing = [&](float x0, float x1, float z0, float z1, float top) {
    step(x0, x1, z0, z1, top, false);
    for (float x : {x0 + 0.5f, x1 - 1.5f})
      for (float z : {z0 + 0.5f, z1 - 1.5f})
        model.AddBox(V3(x, 0, z), V3(x + 1.0f, top - 1.0f, z + 1.0f));
  };
  // Away from the camera, then left, then back towards it, then right
  // above the first flight, and up once more.
  for (int k = 0; k < 12; ++k)
    step(-2.5f, 2.5f, k, k + 1.0f, 0.5f * (k + 1), true);
  landing(-2.5f, 2.5f, 12, 17, 6);
  for (int k = 0; k < 12; ++k)
    step(-2.5f - k, -3.5f - k, 12, 17, 6.5f + 0.5f * k, false);
  landing(-20.5f, -14.5f, 12, 17, 12);
  for (int k = 0; k < 12; ++k)
    step(-20.5f, -15.5f, 12.0f - k, 11.0f - k, 12.5f + 0.5f * k, false);
  landing(-20.5f, -15.5f, -6, 0, 18);
  for (int k = 0; k < 12; ++k)
    step(-15.5f + k, -14.5f + k, -6, -1, 18.5f + 0.5f * k, false);
  landing(-3.5f, 3.5f, -6, -1, 24);
  for (int k = 0; k < 16; ++k)
    step(-1.0f, 3.0f, -1.0f + k, k, 24.5f + 0.5f * k, false);
  landing(-2.0f, 4.0f, 15, 21, 32.5f);
  // A tower with its top at the box's ceiling.
  model.AddBox(V3(4.0f, 0, 20.0f), V3(9.0f, 37.0f, 25.0f));
  return model;
}

CContentModel BuildFoliage() {
  const SContentExtents &box = FindContentScene("Foliage");
  CContentModel model("Foliage");
  model.AddMaterial(Material("Grass", 2.0f));
  AddGround(model, box);
  const std::uint32_t bark = model.AddMaterial(Material("Bark", 1.0f));
  const std::uint32_t leaves =
      model.AddMaterial(Material("Leaves", 1.0f, true));
  const std::uint32_t rock = model.AddMaterial(Material("Rock", 1.0f));
  CFixedRandom random(1871);
  struct STree {
    float Distance, Right, Height;
  };
  const STree trees[] = {{15.0f, -5.5f, 14.0f},  {15.5f, 4.5f, 18.0f},
                         {16.0f, -7.0f, 21.0f},  {22.0f, 1.0f, 27.0f},
                         {27.0f, -12.0f, 24.0f}, {19.0f, 10.0f, 16.0f},
                         {28.0f, 5.0f, 22.0f},   {11.0f, -9.0f, 12.0f}};
  for (const STree &tree : trees) {
    const Imath::M44f group =
        Group(At(tree.Distance, tree.Right), random.Uniform(0.0f, 2 * kPi));
    model.SetMaterial(bark);
    PlaceLocal(model, group, Imath::M44f());
    model.AddCylinder(0.0f, tree.Height * 0.8f, 0.55f, 0.2f, 12);
    const float crownLow = tree.Height * 0.4f;
    for (int b = 0; b < 5; ++b) {
      const float a = 2 * kPi * b / 5 + random.Uniform(0.0f, 0.8f);
      const float y = crownLow + random.Uniform(0.0f, tree.Height * 0.3f);
      const float reach = tree.Height * 0.18f;
      model.AddTube({V3(0, y, 0), V3(std::cos(a) * reach, y + reach * 0.7f,
                                     std::sin(a) * reach)},
                    0.12f, 6);
    }
    model.SetMaterial(leaves);
    const int cards = static_cast<int>(tree.Height * 6);
    for (int c = 0; c < cards; ++c) {
      const float y = random.Uniform(crownLow, tree.Height - 1.8f);
      const float spread = tree.Height * 0.22f *
                           std::sin(kPi * (y - crownLow + 1.0f) /
                                    (tree.Height - crownLow + 1.0f));
      const float a = random.Uniform(0.0f, 2 * kPi);
      const float r = spread * std::sqrt(random.Uniform(0.05f, 1.0f));
      PlaceLocal(model, group,
                 RotationX(random.Uniform(-0.5f, 0.5f)) *
                     RotationY(random.Uniform(0.0f, 2 * kPi)) *
                     Translation(V3(std::cos(a) * r, y, std::sin(a) * r)));
      model.AddCard(1.8f, 1.8f);
    }
  }
  // Rocks and a low wall: solid casters on the grass near the camera.
  model.SetMaterial(rock);
  const V3 rocks[] = {At(7.0f, 1.6f), At(8.5f, -0.8f), At(13.0f, -3.5f)};
  for (int i = 0; i < 3; ++i) {
    PlaceLocal(model, Imath::M44f(),
               RotationX(random.Uniform(-0.1f, 0.1f)) *
                   RotationY(random.Uniform(0.0f, kPi)) *
                   Translation(rocks[i] + V3(0, 0.7f, 0)));
    model.AddBox(V3(-0.7f, -0.6f, -0.6f), V3(0.7f, 0.6f, 0.5f));
  }
  PlaceLocal(model, Group(At(14.0f, 2.0f), ViewTurn()), Imath::M44f());
  model.AddBox(V3(-3.0f, 0, -0.3f), V3(3.0f, 1.3f, 0.3f));
  return model;
}

CContentModel BuildHarbour() {
  const SContentExtents &box = FindContentScene("Harbour");
  CContentModel model("Harbour");
  model.AddMaterial(Material("Water", 4.0f));
  AddGround(model, box);
  const std::uint32_t stone = model.AddMaterial(Material("Stone", 2.0f));
  const std::uint32_t plaster = model.AddMaterial(Material("Plaster", 2.0f));
  const std::uint32_t roof = model.AddMaterial(Material("Roof", 1.0f));
  const std::uint32_t wood = model.AddMaterial(Material("Wood", 1.0f));
  // The quay, six units above the water.
  model.SetMaterial(stone);
  model.SetTransform(Imath::M44f());
  model.AddBox(V3(-8.0f, -6.0f, -34.8f), V3(32.2f, 0.0f, 12.0f));
  // Bollards along the quay's edges, wide enough that every technique
  // shows their shadows.
  for (float x : {-6.0f, -3.0f, 0.0f, 3.0f}) {
    Place(model, V3(x, 0, 11.4f));
    model.AddCylinder(0.0f, 1.0f, 0.55f, 0.45f, 12);
  }
  for (float z : {-2.0f, 2.0f, 6.0f}) {
    Place(model, V3(-7.4f, 0, z));
    model.AddCylinder(0.0f, 1.0f, 0.55f, 0.45f, 12);
  }
  AddHouse(model, plaster, roof, At(9.0f, -6.5f), ViewTurn() + 0.2f, 1.4f, 2.0f,
           3.5f);
  AddHouse(model, plaster, roof, At(11.0f, 5.5f), ViewTurn() - 0.1f, 1.6f, 2.0f,
           5.5f);
  AddHouse(model, plaster, roof, At(16.0f, 6.5f), ViewTurn() + 0.4f, 1.6f, 2.0f,
           4.0f);
  // Crates on the quay behind the feature kit, clear of the creature's
  // legs: 1.6 units a side, 16 texels of the start's shadow map.
  model.SetMaterial(wood);
  for (const V3 &p : {At(8.0f, 2.4f), At(9.0f, -2.6f), At(11.6f, -1.4f)}) {
    Place(model, p, ViewTurn() + 0.3f);
    model.AddBox(V3(-0.8f, 0, -0.8f), V3(0.8f, 1.6f, 0.8f));
  }
  // Boats on the water, with masts.
  struct SBoat {
    V3 Position;
    float Turn, Mast;
  };
  const SBoat boats[] = {{At(12.5f, -7.5f, -6.0f), 0.05f, 24.0f},
                         {V3(-11.5f, -6.0f, 16.5f), 1.4f, 18.0f},
                         {V3(-18.0f, -6.0f, 4.0f), 0.2f, 20.0f},
                         {V3(-4.0f, -6.0f, 21.0f), 1.2f, 16.0f}};
  for (const SBoat &boat : boats) {
    Place(model, boat.Position, boat.Turn);
    model.SetMaterial(wood);
    model.AddBox(V3(-1.3f, 0.0f, -3.6f), V3(1.3f, 1.4f, 3.6f));
    model.AddBox(V3(-0.9f, 1.4f, -2.0f), V3(0.9f, 2.6f, 0.2f));
    model.AddCylinder(1.4f, boat.Mast, 0.16f, 0.08f, 8);
    model.SetMaterial(stone);
  }
  // A gantry over the quay, nine units up, its beams across the light:
  // above the start view, they cut the medium in front of the camera into
  // slabs of light and shadow, and their shadows fall behind the camera.
  {
    const V3 light = ContentLightDirection();
    const float across = std::atan2(light.x, light.z);
    model.SetMaterial(wood);
    // Three beams of 1.2 by 0.9 units, as wide as 16 texels of the
    // start's shadow map seen along the light, with as much light
    // between their shadows.
    for (int i = 0; i < 3; ++i) {
      Place(model, At(1.5f + 3.5f * i, 0.0f, 9.0f), across);
      model.AddBox(V3(-9.0f, -0.45f, -0.6f), V3(9.0f, 0.45f, 0.6f));
    }
    for (float side : {-1.0f, 1.0f}) {
      Place(model,
            At(5.0f, 0.0f) +
                V3(std::cos(across), 0.0f, -std::sin(across)) * (8.7f * side),
            across);
      model.AddBox(V3(-0.3f, 0.0f, -4.1f), V3(0.3f, 9.0f, 4.1f));
    }
  }
  // A lighthouse on a rock in the water ahead, to the left: the shaft of
  // its shadow crosses the view.
  Place(model, At(16.5f, -7.5f, -6.0f));
  model.SetMaterial(stone);
  model.AddBox(V3(-1.4f, 0.0f, -1.4f), V3(1.4f, 2.5f, 1.4f));
  model.SetMaterial(plaster);
  model.AddCylinder(2.5f, 27.5f, 0.8f, 0.55f, 16);
  model.SetMaterial(roof);
  model.AddCylinder(27.5f, 29.1f, 0.75f, 0.0f, 16);
  return model;
}

// The sky's colours: pale at the horizon, a little deeper and bluer
// towards the zenith and, below the horizon, a little darker towards a
// haze, which is what shows where a scene's ground ends. Each is a blend
// between two colours whose factor runs from 0 to 1 over its range of
// elevation. The blends are gentle: a band of colour is a material, a draw
// of its own in every pass, and the number of bands grows with the range
// of each blend (neighbours differ by less than two 8-bit levels).
constexpr std::array<float, 3> kHorizon{0.62f, 0.66f, 0.7f};
constexpr std::array<float, 3> kZenith{0.535f, 0.595f, 0.685f};
constexpr std::array<float, 3> kHaze{0.576f, 0.616f, 0.656f};
// Below the horizon the haze is reached this far down (radians).
constexpr float kHazeDepth = 0.35f;
// The sky's polyhedron: meridians, and rings at the bands' edges and
// between them no further apart than this (radians).
constexpr int kSkySides = 24;
constexpr float kSkyRingSpan = 15.0f * kPi / 180.0f;

std::array<float, 3> Blend(const std::array<float, 3> &from,
                           const std::array<float, 3> &to, float f,
                           float brightness) {
  std::array<float, 3> colour;
  for (int c = 0; c < 3; ++c)
    colour[c] = (from[c] + (to[c] - from[c]) * f) * brightness;
  return colour;
}

// The elevation (radians) at which the blend above the horizon reaches
// the factor f: the factor is 1 - (1 - t)^2 of t = elevation / (pi / 2),
// which changes fastest at the horizon, with a finite slope.
float ElevationAbove(float f) {
  return 0.5f * kPi * (1.0f - std::sqrt(std::max(0.0f, 1.0f - f)));
}

// Below the horizon the factor grows linearly down to the haze.
float ElevationBelow(float f) { return -kHazeDepth * f; }

float LargestStep(const std::array<float, 3> &from,
                  const std::array<float, 3> &to, float brightness) {
  float largest = 0.0f;
  for (int c = 0; c < 3; ++c)
    largest = std::max(largest, std::fabs(to[c] - from[c]) * brightness);
  return largest;
}

} // namespace

SContentSky ContentSky(const std::string &scene) {
  SContentSky sky;
  sky.Radius = SContentCamera().Far;
  // A face between two meridians and two rings lies at least the
  // vertices' radius times cos(half the meridians' angle) times cos(half
  // the rings' span) from the centre.
  sky.Inner =
      sky.Radius * std::cos(kPi / kSkySides) * std::cos(0.5f * kSkyRingSpan);
  sky.Brightness = SceneLook(scene).SkyBrightness;
  return sky;
}

std::string ContentSkyName(const std::string &scene) { return scene + "Sky"; }

std::vector<SContentSkyBand> ContentSkyBands(const SContentSky &sky) {
  // Enough bands that neighbours differ by less than two steps of an
  // 8-bit channel, which shows no edge, and no more.
  constexpr float kStep = 1.9f / 255.0f;
  const auto count = [&](const std::array<float, 3> &from,
                         const std::array<float, 3> &to) {
    return std::max(1, static_cast<int>(std::ceil(
                           LargestStep(from, to, sky.Brightness) / kStep)));
  };
  std::vector<SContentSkyBand> bands;
  // From the nadir up: the haze, then the bands below and above the
  // horizon.
  const int below = count(kHorizon, kHaze);
  const int above = count(kHorizon, kZenith);
  bands.push_back({-0.5f * kPi, ElevationBelow(1.0f),
                   Blend(kHorizon, kHaze, 1.0f, sky.Brightness)});
  for (int k = below; k > 0; --k)
    bands.push_back(
        {ElevationBelow(float(k) / below), ElevationBelow(float(k - 1) / below),
         Blend(kHorizon, kHaze, (float(k) - 0.5f) / below, sky.Brightness)});
  for (int k = 0; k < above; ++k)
    bands.push_back(
        {ElevationAbove(float(k) / above), ElevationAbove(float(k + 1) / above),
         Blend(kHorizon, kZenith, (float(k) + 0.5f) / above, sky.Brightness)});
  bands.back().High = 0.5f * kPi;
  return bands;
}

namespace {

// A convex polyhedron around the origin, seen from inside, in bands of
// elevation that each emit their own colour: the frame's background. Its
// faces lie at least `Inner` from the origin and face it. The colour is
// constant along a band, so few meridians do: the facets show only in the
// medium's absorption, by less than 2 % of it.
void AddSky(CContentModel &model, const SContentSky &sky) {
  model.SetTransform(Imath::M44f());
  const std::vector<SContentSkyBand> bands = ContentSkyBands(sky);
  const auto at = [&](float azimuth, float elevation) {
    return V3(std::cos(elevation) * std::cos(azimuth), std::sin(elevation),
              std::cos(elevation) * std::sin(azimuth)) *
           sky.Radius;
  };
  for (std::size_t band = 0; band < bands.size(); ++band) {
    SContentMaterial material;
    material.Name = "Sky" + std::to_string(band);
    material.Diffuse = {0.0f, 0.0f, 0.0f, 1.0f};
    material.Sky = true;
    material.Emitted = bands[band].Emitted;
    model.AddMaterial(material);
    // The band in rings no wider than the polyhedron allows.
    const float span = bands[band].High - bands[band].Low;
    const int rings =
        std::max(1, static_cast<int>(std::ceil(span / kSkyRingSpan - 1e-4f)));
    for (int ring = 0; ring < rings; ++ring) {
      const float low = bands[band].Low + span * float(ring) / float(rings);
      const float high = ring + 1 == rings
                             ? bands[band].High
                             : bands[band].Low + span * float(ring + 1) / rings;
      const bool nadir = band == 0 && ring == 0;
      const bool zenith = band + 1 == bands.size() && ring + 1 == rings;
      for (int side = 0; side < kSkySides; ++side) {
        const float a0 = 2.0f * kPi * side / kSkySides;
        const float a1 = 2.0f * kPi * (side + 1) / kSkySides;
        const V3 p00 = at(a0, low), p10 = at(a1, low), p01 = at(a0, high),
                 p11 = at(a1, high);
        const V3 inward = -(p00 + p10 + p01 + p11) * 0.25f;
        if (!nadir)
          model.AddTriangle(p00, p10, p11, inward);
        if (!zenith)
          model.AddTriangle(p00, p11, p01, inward);
      }
    }
  }
}

CContentModel BuildSceneWithoutSky(const std::string &name) {
  if (name == "Harbour")
    return BuildHarbour();
  if (name == "Stairs")
    return BuildStairs();
  if (name == "Foliage")
    return BuildFoliage();
  if (name == "Columns")
    return BuildColumns();
  if (name == "Pipes")
    return BuildPipes();
  if (name == "Figure")
    return BuildFigure();
  if (name == "Walker")
    return BuildWalker();
  if (name == "Planes")
    return BuildPlanes();
  throw std::invalid_argument("no scene named " + name);
}

} // namespace

CContentModel BuildContentSky(const std::string &scene) {
  CContentModel model(ContentSkyName(scene));
  AddSky(model, ContentSky(scene));
  return model;
}

CContentModel BuildContentScene(const std::string &name) {
  CContentModel model = BuildSceneWithoutSky(name);
  std::uint32_t panel = static_cast<std::uint32_t>(model.Materials().size());
  for (std::uint32_t i = 0; i < model.Materials().size(); ++i)
    if (model.Materials()[i].Name == "Panel")
      panel = i;
  if (panel == model.Materials().size())
    panel = model.AddMaterial(Material("Panel", 1.0f));
  AddFeatureKit(model, name, panel);
  const SSceneLook &look = SceneLook(name);
  model.ScaleDiffuse(look.Albedo);
  return model;
}

namespace {

// The creature's bones: name, parent (index into this table, -1 for the
// root) and joint in the creature's own frame (+z forward, +y up, wings
// along x).
struct SCreatureBone {
  const char *Name;
  int Parent;
  V3 Joint;
};

enum ECreatureBone {
  Pelvis,
  Spine,
  Chest,
  NeckLow,
  NeckHigh,
  Head,
  Jaw,
  Crest,
  TailA,
  TailB,
  TailC,
  TailD,
  TailE,
  LeftWingArm,
  LeftWingHand,
  LeftWingTip,
  RightWingArm,
  RightWingHand,
  RightWingTip,
  LeftThigh,
  LeftShin,
  RightThigh,
  RightShin,
};

const SCreatureBone kCreatureBones[] = {
    {"Pelvis", -1, {0.0f, 0.0f, 0.0f}},
    {"Spine", Pelvis, {0.0f, 0.1f, 1.2f}},
    {"Chest", Spine, {0.0f, 0.15f, 2.4f}},
    {"NeckLow", Chest, {0.0f, 0.35f, 3.4f}},
    {"NeckHigh", NeckLow, {0.0f, 0.6f, 4.2f}},
    {"Head", NeckHigh, {0.0f, 0.8f, 5.0f}},
    {"Jaw", Head, {0.0f, 0.65f, 5.2f}},
    {"Crest", Head, {0.0f, 1.1f, 5.1f}},
    {"TailA", Pelvis, {0.0f, 0.0f, -1.5f}},
    {"TailB", TailA, {0.0f, 0.0f, -2.8f}},
    {"TailC", TailB, {0.0f, 0.05f, -4.0f}},
    {"TailD", TailC, {0.0f, 0.1f, -5.2f}},
    {"TailE", TailD, {0.0f, 0.15f, -6.3f}},
    {"LeftWingArm", Chest, {0.6f, 0.3f, 2.2f}},
    {"LeftWingHand", LeftWingArm, {3.2f, 0.4f, 2.0f}},
    {"LeftWingTip", LeftWingHand, {5.8f, 0.4f, 1.6f}},
    {"RightWingArm", Chest, {-0.6f, 0.3f, 2.2f}},
    {"RightWingHand", RightWingArm, {-3.2f, 0.4f, 2.0f}},
    {"RightWingTip", RightWingHand, {-5.8f, 0.4f, 1.6f}},
    {"LeftThigh", Pelvis, {0.5f, -0.3f, 0.2f}},
    {"LeftShin", LeftThigh, {0.7f, -1.2f, 0.6f}},
    {"RightThigh", Pelvis, {-0.5f, -0.3f, 0.2f}},
    {"RightShin", RightThigh, {-0.7f, -1.2f, 0.6f}},
};

SContentSkin Rigid(int bone) {
  SContentSkin skin;
  const auto b = static_cast<std::uint8_t>(bone);
  skin.Bones = {b, b, b, b};
  skin.Weights = {1.0f, 0.0f, 0.0f, 0.0f};
  return skin;
}

// Two bones blended: weight w on the first.
SContentSkin Blend(int first, int second, float w) {
  if (w >= 1.0f)
    return Rigid(first);
  SContentSkin skin;
  const auto a = static_cast<std::uint8_t>(first),
             b = static_cast<std::uint8_t>(second);
  skin.Bones = {a, b, a, a};
  skin.Weights = {w, 1.0f - w, 0.0f, 0.0f};
  return skin;
}

// Along a chain of joints, ordered by the coordinate: each span belongs to
// the bone of its first entry, blended with the previous one near the
// joint.
struct SChainLink {
  float At;
  int Bone;
};

SContentSkin ChainSkin(const std::vector<SChainLink> &chain, float at) {
  std::size_t i = 0;
  while (i + 1 < chain.size() && at >= chain[i + 1].At)
    ++i;
  if (i == 0 || i + 1 >= chain.size())
    return Rigid(chain[i].Bone);
  const float t = (at - chain[i].At) / (chain[i + 1].At - chain[i].At);
  if (t >= 0.3f)
    return Rigid(chain[i].Bone);
  return Blend(chain[i].Bone, chain[i - 1].Bone, 0.5f + t / 0.6f);
}

// The spine from the tail's tip to the head, by z.
SContentSkin SpineSkin(const V3 &p) {
  static const std::vector<SChainLink> chain = {
      {-9.0f, TailE},  {-5.2f, TailD},   {-4.0f, TailC}, {-2.8f, TailB},
      {-1.5f, TailA},  {0.0f, Pelvis},   {1.2f, Spine},  {2.4f, Chest},
      {3.4f, NeckLow}, {4.2f, NeckHigh}, {5.0f, Head},   {9.0f, Head}};
  // The tail's bones own the span towards the tip: read them backwards.
  if (p.z < 0.0f) {
    static const std::vector<SChainLink> tail = {
        {0.0f, Pelvis}, {1.5f, TailA}, {2.8f, TailB}, {4.0f, TailC},
        {5.2f, TailD},  {6.3f, TailE}, {9.0f, TailE}};
    return ChainSkin(tail, -p.z);
  }
  return ChainSkin(chain, p.z);
}

SContentSkin WingSkin(const V3 &p) {
  if (p.x >= 0.0f) {
    static const std::vector<SChainLink> left = {{0.0f, Chest},
                                                 {0.6f, LeftWingArm},
                                                 {3.2f, LeftWingHand},
                                                 {5.8f, LeftWingTip},
                                                 {20.0f, LeftWingTip}};
    return ChainSkin(left, p.x);
  }
  static const std::vector<SChainLink> right = {{0.0f, Chest},
                                                {0.6f, RightWingArm},
                                                {3.2f, RightWingHand},
                                                {5.8f, RightWingTip},
                                                {20.0f, RightWingTip}};
  return ChainSkin(right, -p.x);
}

Imath::Quatf AxisAngle(const V3 &axis, float angle) {
  return Imath::Quatf(std::cos(angle * 0.5f), axis * std::sin(angle * 0.5f));
}

// The creature's frame in model space: the Harbour's start view, 9 units
// ahead and 3.2 above the quay, twice its own size (its wings wide enough
// for their shadow to keep through the default filter), undone by the
// placement's scale.
Imath::M44f CreatureFrame() {
  const V3 centre = At(9.0f, -0.3f, 3.2f) * (1.0f / kCreatureScale);
  return Scaling(V3(2.0f, 2.0f, 2.0f)) * RotationY(ViewTurn()) *
         Translation(centre);
}

} // namespace

CContentModel BuildContentCreature() {
  CContentModel model("AnimatedModel");
  const std::uint32_t scales = model.AddMaterial(Material("Scales", 1.0f));
  const std::uint32_t wing = model.AddMaterial(Material("Wing", 2.0f));
  const Imath::M44f frame = CreatureFrame();

  // Body, tail and neck as tubes on the spine; head, jaw and crest rigid.
  model.SetMaterial(scales);
  model.SetTransform(frame);
  model.SetSkin(SpineSkin);
  model.AddTube({V3(0, 0.15f, -7.2f), V3(0, 0.12f, -5.8f), V3(0, 0.08f, -4.6f),
                 V3(0, 0.03f, -3.4f), V3(0, 0.0f, -2.2f), V3(0, 0.0f, -1.2f)},
                0.3f, 10);
  model.AddTube({V3(0, 0.0f, -1.6f), V3(0, 0.0f, -0.6f), V3(0, 0.05f, 0.6f),
                 V3(0, 0.1f, 1.8f), V3(0, 0.2f, 3.0f)},
                0.75f, 14);
  model.AddTube({V3(0, 0.25f, 2.8f), V3(0, 0.45f, 3.8f), V3(0, 0.7f, 4.6f),
                 V3(0, 0.8f, 5.1f)},
                0.3f, 10);
  model.SetSkin(Rigid(Head));
  model.SetTransform(RotationX(kPi * 0.5f) * Translation(V3(0, 0.85f, 0)) *
                     frame);
  model.AddCylinder(4.9f, 6.3f, 0.42f, 0.18f, 12);
  model.SetSkin(Rigid(Jaw));
  model.SetTransform(frame);
  model.AddBox(V3(-0.25f, 0.45f, 5.2f), V3(0.25f, 0.65f, 6.1f));
  model.SetSkin(Rigid(Crest));
  model.AddBox(V3(-0.05f, 1.0f, 4.7f), V3(0.05f, 1.45f, 5.3f));

  // Wings: an arm along the leading edge and a membrane of both faces.
  model.SetSkin(WingSkin);
  for (float side : {-1.0f, 1.0f}) {
    model.AddTube({V3(side * 0.6f, 0.3f, 2.2f), V3(side * 3.2f, 0.4f, 2.0f),
                   V3(side * 5.8f, 0.4f, 1.6f), V3(side * 8.0f, 0.4f, 1.2f)},
                  0.12f, 8);
    model.SetMaterial(wing);
    const int columns = 8;
    for (int i = 0; i < columns; ++i) {
      auto edge = [&](int k, bool leading) {
        const float x = 0.6f + 7.4f * static_cast<float>(k) / columns;
        const float lead = 2.2f - 0.13f * (x - 0.6f);
        const float trail = -1.2f + 0.33f * (x - 0.6f) +
                            0.35f * std::sin(kPi * (x - 0.6f) / 2.6f);
        return V3(side * x, 0.3f + 0.014f * x, leading ? lead : trail);
      };
      const V3 a = edge(i, true), b = edge(i + 1, true), c = edge(i + 1, false),
               d = edge(i, false);
      for (float face : {-1.0f, 1.0f}) {
        const V3 n(0, face, 0);
        const V3 quad[4] = {a, b, c, d};
        float uv[8];
        for (int k = 0; k < 4; ++k)
          uv[2 * k] = quad[k].x * 0.25f, uv[2 * k + 1] = quad[k].z * 0.25f;
        model.AddTriangle({a, b, c}, {n, n, n},
                          {uv[0], uv[1], uv[2], uv[3], uv[4], uv[5]}, n);
        model.AddTriangle({a, c, d}, {n, n, n},
                          {uv[0], uv[1], uv[4], uv[5], uv[6], uv[7]}, n);
      }
    }
    model.SetMaterial(scales);
    const int thigh = side > 0 ? LeftThigh : RightThigh;
    const int shin = side > 0 ? LeftShin : RightShin;
    model.SetSkin(Rigid(thigh));
    model.AddTube({V3(side * 0.5f, -0.3f, 0.2f), V3(side * 0.7f, -1.2f, 0.6f)},
                  0.2f, 8);
    model.SetSkin(Rigid(shin));
    model.AddTube({V3(side * 0.7f, -1.2f, 0.6f), V3(side * 0.7f, -1.9f, 0.0f)},
                  0.14f, 8);
    model.AddBox(V3(side * 0.7f - 0.2f, -2.05f, -0.35f),
                 V3(side * 0.7f + 0.2f, -1.9f, 0.15f));
    model.SetSkin(WingSkin);
  }

  // Bones: joints in model space; keys in the parent's space. One wing
  // beat per loop; every motion is a sine of the loop's phase, so time 0
  // is the resting pose and the last key equals the first.
  V3 forward, up(0, 1, 0), side;
  frame.multDirMatrix(V3(0, 0, 1), forward);
  frame.multDirMatrix(V3(1, 0, 0), side);
  for (const SCreatureBone &b : kCreatureBones) {
    SContentBone bone;
    bone.Name = b.Name;
    bone.Parent = b.Parent;
    frame.multVecMatrix(b.Joint, bone.Joint);
    model.AddBone(bone);
  }
  std::vector<SContentBone> &bones = model.Bones();
  for (std::size_t i = 0; i < bones.size(); ++i) {
    SContentBone &bone = bones[i];
    const V3 rest =
        bone.Parent < 0 ? bone.Joint : bone.Joint - bones[bone.Parent].Joint;
    // Angle amplitude and axis of the bone's turn; 0 keeps it still.
    float amplitude = 0.0f;
    V3 axis = forward;
    switch (static_cast<ECreatureBone>(i)) {
    case LeftWingArm:
      amplitude = 0.6f;
      break;
    case LeftWingHand:
      amplitude = 0.3f;
      break;
    case LeftWingTip:
      amplitude = 0.2f;
      break;
    case RightWingArm:
      amplitude = -0.6f;
      break;
    case RightWingHand:
      amplitude = -0.3f;
      break;
    case RightWingTip:
      amplitude = -0.2f;
      break;
    case TailA:
    case TailB:
    case TailC:
    case TailD:
    case TailE:
      amplitude = 0.08f, axis = up;
      break;
    case NeckLow:
    case Head:
      amplitude = 0.06f, axis = side;
      break;
    default:
      break;
    }
    const bool moving = amplitude != 0.0f || bone.Parent < 0;
    for (std::uint32_t t = 0; t <= kCreatureLoopKeys;
         t += moving ? 1 : kCreatureLoopKeys) {
      const float phase =
          t == kCreatureLoopKeys ? 0.0f : 2 * kPi * t / kCreatureLoopKeys;
      SContentKey key;
      key.Time = t;
      key.Rotation = AxisAngle(axis, amplitude * std::sin(phase));
      key.Translation = rest;
      if (bone.Parent < 0)
        key.Translation += up * (2.0f * std::sin(phase));
      bone.Keys.push_back(key);
    }
  }
  model.ScaleDiffuse(SceneLook("Harbour").Albedo);
  return model;
}

std::vector<SContentFeature> ContentFeatures(const std::string &scene) {
  const SSceneLook &kit = SceneLook(scene);
  const Imath::M44f group = KitGroup(kit);
  const float s = kit.Scale;
  auto local = [&](const V3 &point) {
    V3 world;
    group.multVecMatrix(point, world);
    return world;
  };
  std::vector<SContentFeature> features;
  // On the ground just before the block's face towards the camera; beside
  // the block, its left, the ground is lit.
  const SKitGrowth grow = KitGrowth(kit);
  const float block = -1.9f * s - grow.Clear - 0.5f * grow.Block;
  features.push_back(
      {"contact", local(V3(block, 0.0f, -0.05f * s)), EContentClass::Shadow,
       local(V3(-2.5f * s - grow.Clear - grow.Block, 0.0f, -0.05f * s))});
  // On the lower plate, under the upper plate's edge towards the camera,
  // where the camera sees below the upper plate and the upper plate's
  // shadow falls; to its left the lower plate is lit.
  features.push_back(
      {"gap", local(V3(-0.6f * s, 0.04f * s, 0.3f * s + 0.8f * kit.Gap)),
       EContentClass::Shadow,
       local(V3(-1.1f * s, 0.04f * s, 0.3f * s + 0.8f * kit.Gap))});
  // The shadow of the board's left edge, midway: lit to the left, shadowed
  // to the right.
  const float board = 0.6f * s + 0.5f * grow.BoardDepth;
  features.push_back(
      {"high", AlongTheLight(local(V3(0.4f * s, 1.6f * s, board)), 0.0f),
       EContentClass::Penumbra,
       AlongTheLight(local(V3(0.25f * s, 1.6f * s, board)), 0.0f)});
  if (kit.Rod) {
    // The middle of the rod's shadow; in front of it the ground is lit.
    const V3 rod =
        local(V3(2.4f * s + grow.BoardWidth, RodHeight(kit), 0.4f * s));
    V3 across, up;
    ContentLightAxes(across, up);
    features.push_back(
        {"thin", AlongTheLight(rod, 0.0f), EContentClass::Shadow,
         AlongTheLight(rod + up * (3.0f * RodHalfWidth(kit)), 0.0f)});
  } else {
    // At the root of the creature's right wing at time 0, where the
    // body's shadow widens the wing's, on the quay; in front of the wing
    // the quay is lit.
    const Imath::M44f placed =
        CreatureFrame() *
        Scaling(V3(kCreatureScale, kCreatureScale, kCreatureScale));
    V3 wing, before;
    placed.multVecMatrix(V3(-0.8f, 0.32f, 1.0f), wing);
    placed.multVecMatrix(V3(-0.8f, 0.32f, -2.9f), before);
    features.push_back({"thin", AlongTheLight(wing, 0.0f),
                        EContentClass::Shadow, AlongTheLight(before, 0.0f)});
  }
  return features;
}
