// ContentRayCaster.h: rays against the content's own triangles on the CPU,
// to find pixels of the start view that are lit or in shadow.
#ifndef GV_TOOLS_CONTENT_CONTENTRAYCASTER_H
#define GV_TOOLS_CONTENT_CONTENTRAYCASTER_H

#include "tools/content/ContentModel.h"
#include "tools/content/ContentScenes.h"

#include <cstdint>
#include <string>
#include <vector>

// What a pixel of the start view shows.
enum class EContentPixel : std::uint8_t {
  Background, // no surface, or beyond the useful depth
  Unclear,    // a back face, a leaf card, a surface turned from the light,
              // or a shadow cast only by leaf cards (technique-dependent)
  Lit,
  Shadow,
};

struct SContentPixel {
  EContentPixel Kind = EContentPixel::Background;
  V3 Plane;            // the surface's normal ...
  float Offset = 0.0f; // ... and its plane's offset (n . p)
};

class CContentRayCaster {
public:
  // Adds the model's triangles, each point taken through the placement.
  void Add(const CContentModel &model,
           const Imath::M44f &placement = Imath::M44f());
  // Builds the hierarchy of boxes; call once after the last Add.
  void Build();

  // The first hit along the ray within the distance: its distance, the
  // triangle's index and whether the triangle belongs to a leaf card.
  bool FirstHit(const V3 &origin, const V3 &direction, float maxDistance,
                float &distance, std::uint32_t &triangle) const;
  // Whether any triangle of the kind (leaf cards or solid) lies on the ray;
  // the sky never does.
  bool AnyHit(const V3 &origin, const V3 &direction, bool leafCards) const;
  // Whether the start light reaches the point past solid triangles.
  bool InLight(const V3 &point) const {
    return !AnyHit(point, -ContentLightDirection(), false);
  }

  // The pixel (x, y) of the start view under the start light.
  SContentPixel Classify(const SContentCamera &camera, int x, int y) const;
  // Whether the start light reaches (lit) or is stopped by a solid
  // triangle (not lit) at every point of the plane through `point` whose
  // light ray passes within `radius` of the point's, across the light in
  // both directions of the shadow map: what a shadow filter of that reach
  // around the point sees, checked at (2 steps + 1)^2 points a square.
  bool HoldsAcrossTheLight(const V3 &point, const V3 &normal, bool lit,
                           float radius, int steps) const;

  // The share of the view ray through pixel (x, y), from the camera to the
  // surface it meets (or the far plane), that lies in the start light's
  // shadow, by solid triangles, at the middles of `steps` equal segments.
  float ShadowedShare(const SContentCamera &camera, int x, int y,
                      int steps) const;

  std::size_t GetTriangleCount() const { return m_triangles.size(); }

private:
  struct STriangle {
    V3 A, B, C;
    V3 Normal;
    bool Leaf;
    bool Sky;
  };
  struct SNode {
    V3 Min, Max;
    std::uint32_t Left = 0, Right = 0;  // children, when Count is 0
    std::uint32_t First = 0, Count = 0; // triangles of a leaf
  };
  // Calls visit(triangle index, distance) for each triangle of the tree at
  // `root` the ray may hit nearer than maxDistance, which visit may lower;
  // stops when visit returns false.
  template <class Visit>
  void Traverse(std::uint32_t root, const V3 &origin, const V3 &direction,
                float &maxDistance, Visit &&visit) const;
  std::uint32_t BuildNode(std::uint32_t first, std::uint32_t count);

  // The solid triangles first, then the sky's, each with a tree of its
  // own: the sky's large triangles would widen every box of a shared
  // tree, and only the view rays that meet no solid triangle reach it.
  std::vector<STriangle> m_triangles;
  std::vector<SNode> m_nodes;
  std::uint32_t m_solidRoot = kNoRoot;
  std::uint32_t m_skyRoot = kNoRoot;
  static constexpr std::uint32_t kNoRoot = 0xFFFFFFFFu;
};

// The direction of the ray through the centre of pixel (x, y).
V3 ContentPixelRay(const SContentCamera &camera, int x, int y);
// Where the point lies in the start view: x and y in pixels (the pixel's
// centre at + 0.5), and its depth along the view.
void ContentProjectToStartView(const V3 &point, float &x, float &y,
                               float &depth);

struct SContentProbe {
  int X, Y;
  bool Lit;
};

// The probe of a feature (SContentFeature): the pixel that shows its point.
// Throws std::runtime_error when that pixel shows another surface or the
// start light does not do there what the feature expects; a "thin"
// feature's shadow must hold `lightMargin` across the light.
SContentProbe FindFeatureProbe(const CContentRayCaster &caster,
                               const SContentFeature &feature,
                               float lightMargin);

// Up to perKind probes of each kind, each pixel at least margin pixels
// (in x and y) from any pixel that shows another surface or kind, the
// probes at least spacing pixels apart, and each probe's light or shadow
// holding within lightMargin (world units) across the light, so that
// shadow filters of that reach keep it. Deterministic.
std::vector<SContentProbe> FindContentProbes(const CContentRayCaster &caster,
                                             int perKind, int margin = 6,
                                             int spacing = 20,
                                             float lightMargin = 0.0f);

#endif
