// ContentScenes.h: the demonstration's scene models and its animated
// creature, built procedurally, with the boxes they fill, the start camera
// and the start light they are composed for.
#ifndef GV_TOOLS_CONTENT_CONTENTSCENES_H
#define GV_TOOLS_CONTENT_CONTENTSCENES_H

#include "tools/content/ContentModel.h"

#include <array>
#include <string>
#include <vector>

// The box a scene fills: min <= v <= min + size (single precision).
struct SContentExtents {
  const char *Name;
  V3 Min;
  V3 Size;
  V3 Max() const { return Min + Size; }
};

// The eight scenes in the demonstration's load order.
const std::array<SContentExtents, 8> &ContentScenes();
const SContentExtents &FindContentScene(const std::string &name);

// The start view: position, yaw, vertical field of view (radians), near and
// far distances, and the 1024 x 768 frame.
struct SContentCamera {
  V3 Position{5.0f, 2.2f, -0.7f};
  float Yaw = -0.84823006f;
  float FieldOfView = 0.9424778f;
  float Near = 0.1f;
  float Far = 70.0f;
  int Width = 1024;
  int Height = 768;
};

// The direction the start light travels: (cos 1 sin 2, -sin 1, cos 1 cos 2).
V3 ContentLightDirection();
// The axes of the shadow map across the start light, as the program's
// light camera takes them: (0, 1, 0) x light, normalised, and light x that.
void ContentLightAxes(V3 &across, V3 &up);

// The start's shadow map: 1024 texels a side over the scene's box.
constexpr float kProbeShadowMapResolution = 1024.0f;
// The size of a texel of that shadow map, in world units: the larger side
// of the scene's box seen along the light, over the resolution.
float ContentShadowMapTexel(const SContentExtents &scene);

// The placement of the animated model in the Harbour: the identity with
// its basis rows scaled to 0.2.
constexpr float kCreatureScale = 0.2f;
// Keys of the creature's loop: whole numbers 0 .. kCreatureLoopKeys, 30 per
// second; the last key repeats the first.
constexpr std::uint32_t kCreatureLoopKeys = 30;

// Every scene has a sky of its own, a model apart from the scene's: a
// polyhedron of latitude rings and meridians around its origin, convex,
// its faces towards the origin. The program places it at the camera every
// frame and draws it at the far plane's depth, behind everything, so it
// surrounds every view wherever the camera flies. Every face lies at least
// `Inner` from the origin, every vertex `Radius`: the far plane's distance,
// so the medium's absorption along the way to it is that of the far plane,
// whatever the camera's position.
struct SContentSky {
  float Inner = 0.0f;
  float Radius = 0.0f;
  float Brightness = 1.0f;
};
SContentSky ContentSky(const std::string &scene);
// The sky's model of a scene: named after the scene with "Sky" appended.
std::string ContentSkyName(const std::string &scene);
CContentModel BuildContentSky(const std::string &scene);
// The sky's bands of elevation (radians, from the centre) from the nadir
// up, each with the colour it emits: neighbours differ by less than 2/255
// in every channel; from the horizon down the colour darkens to a haze, up
// to the zenith it deepens to a greyish blue. Each band is a material of
// its own, one draw of the scene's pass, so the gradient is gentle enough
// for few bands.
struct SContentSkyBand {
  float Low, High;
  std::array<float, 3> Emitted;
};
std::vector<SContentSkyBand> ContentSkyBands(const SContentSky &sky);
CContentModel BuildContentScene(const std::string &name);
CContentModel BuildContentCreature();

// What the start light does at a feature's point.
enum class EContentClass { Lit, Shadow, Penumbra };

// A point of a scene's start view that shows a case the shadow techniques
// tell apart, on a receiver the start light reaches:
//   "contact": in the shadow where its caster stands on the receiver;
//   "thin": in the shadow of a thin caster (the creature in the Harbour),
//     wide enough for the default filters to keep;
//   "high": on the edge of the shadow of a caster high above the receiver,
//     where soft shadows have their widest penumbra;
//   "gap": in the shadow of a plate a few centimetres above another, where
//     filtered shadow maps leak light.
struct SContentFeature {
  std::string Kind;
  V3 Point;
  EContentClass Class;
  // A point of the same receiver beside the feature's shadow, which the
  // light reaches: the shadow is the feature's own. For a penumbra, the
  // point as far to the other side lies in the shadow.
  V3 LitBeside;
};
std::vector<SContentFeature> ContentFeatures(const std::string &scene);

#endif
