// ContentRayCaster.cpp: a bounding-volume hierarchy over the triangles and
// the Moeller-Trumbore test.
#include "tools/content/ContentRayCaster.h"

#include "foundation/MatrixMath.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>

namespace {

// Turns placed models into a flat list of world-space triangles, sorts them into two trees of
// bounding boxes, and answers nearest-hit and any-hit queries on them. Pixel classification builds
// on those queries: one ray from the camera finds the surface, further rays towards the light
// decide between lit and shadow. The probe searches in turn pick pixels whose class also holds in
// their surroundings. The order of calls is Add for each model, then Build, then queries. Build
// reorders the triangles, so an index from FirstHit is good only until the next Build.
constexpr float kInfinity = std::numeric_limits<float>::infinity();
// Points on either side of a probe across the light, in each direction:
// at most a texel apart for the generator's margin.
constexpr int kLightMarginSteps = 6;

// The slab test of the ray against the box, up to the distance.
bool HitsBox(const V3 &min, const V3 &max, const V3 &origin, const V3 &inverse,
             float maxDistance) {
  // Starting at 0 rejects boxes wholly behind the origin, while an origin inside the box still
  // passes.
  float near = 0.0f, far = maxDistance;
  for (int axis = 0; axis < 3; ++axis) {
    // A zero direction component has an infinite inverse; with the origin strictly between the two
    // planes this gives minus and plus infinity, which narrows nothing.
    float t0 = (min[axis] - origin[axis]) * inverse[axis];
    float t1 = (max[axis] - origin[axis]) * inverse[axis];
    if (t0 > t1)
      std::swap(t0, t1);
    // Keeps the overlap of the slabs: 2..5 and 3..8 leave 3..5, and a third slab of 6..7 then
    // misses, as 6 > 5. Equal ends still count, or the flat box of a level ground would never be
    // hit.
    near = std::max(near, t0);
    far = std::min(far, t1);
    if (near > far)
      return false;
  }
  return true;
}

// The distance along the ray to the triangle, or infinity.
float HitsTriangle(const V3 &a, const V3 &b, const V3 &c, const V3 &origin,
                   const V3 &direction) {
  // Solves origin + t * direction = a + u * e1 + v * e2 for t, u and v, sharing the cross products
  // between them.
  const V3 e1 = b - a, e2 = c - a;
  const V3 p = direction.cross(e2);
  const float det = e1.dot(p);
  // Near zero the ray runs along the plane or the triangle has no area, and the division below
  // would blow up. Only the size is tested, not the sign, so both faces are hit; Classify sorts
  // out back faces itself.
  if (std::fabs(det) < 1e-12f)
    return kInfinity;
  const float inverse = 1.0f / det;
  const V3 s = origin - a;
  const float u = s.dot(p) * inverse;
  if (u < 0.0f || u > 1.0f)
    return kInfinity;
  const V3 q = s.cross(e1);
  // u and v are the weights of b and c, and the rest belongs to a: 0.7 and 0.4 sum to 1.1, which
  // is outside.
  const float v = direction.dot(q) * inverse;
  if (v < 0.0f || u + v > 1.0f)
    return kInfinity;
  const float t = e2.dot(q) * inverse;
  // Drops hits behind the origin or practically at it. t counts in lengths of the direction, so it
  // is a distance only for unit directions.
  return t > 1e-4f ? t : kInfinity;
}

} // namespace

// Copies the placed triangles, so the model isn't needed afterwards, and adding it again with
// another placement gives a second instance. Triangles added after Build are in no tree until
// Build runs again.
void CContentRayCaster::Add(const CContentModel &model,
                            const Imath::M44f &placement) {
  const auto &vertices = model.Vertices();
  for (const SContentTriangle &triangle : model.Triangles()) {
    STriangle t;
    placement.multVecMatrix(vertices[triangle.Index[0]].Position, t.A);
    placement.multVecMatrix(vertices[triangle.Index[1]].Position, t.B);
    // The normal is taken from the placed corners, so it stays perpendicular under uneven scaling;
    // a mirroring placement would reverse the winding and turn it inwards.
    placement.multVecMatrix(vertices[triangle.Index[2]].Position, t.C);
    // Wound clockwise seen from the front: the cross product points out.
    t.Normal = (t.B - t.A).cross(t.C - t.A).normalized();
    t.Leaf = model.Materials()[triangle.Material].AlphaTested;
    t.Sky = model.Materials()[triangle.Material].Sky;
    m_triangles.push_back(t);
  }
}

void CContentRayCaster::Build() {
  m_nodes.clear();
  // Only an estimate: 40 triangles split into 16 leaves, hence 31 nodes, against 22 reserved. The
  // vector may therefore grow while the tree is being built.
  m_nodes.reserve(2 * m_triangles.size() / 4 + 2);
  // Each tree covers one unbroken range of indices, so the two kinds must be separated before
  // either is built.
  const auto sky =
      std::stable_partition(m_triangles.begin(), m_triangles.end(),
                            [](const STriangle &t) { return !t.Sky; });
  const auto solid = static_cast<std::uint32_t>(sky - m_triangles.begin());
  const auto total = static_cast<std::uint32_t>(m_triangles.size());
  // An empty range must not reach BuildNode: it would store a node with Count 0, which Traverse
  // reads as an inner node.
  m_solidRoot = solid > 0 ? BuildNode(0, solid) : kNoRoot;
  m_skyRoot = total > solid ? BuildNode(solid, total - solid) : kNoRoot;
}

std::uint32_t CContentRayCaster::BuildNode(std::uint32_t first,
                                           std::uint32_t count) {
  SNode node;
  // An inside-out box, so that the first corner sets both bounds.
  node.Min = V3(kInfinity);
  node.Max = V3(-kInfinity);
  for (std::uint32_t i = first; i < first + count; ++i)
    for (const V3 &p : {m_triangles[i].A, m_triangles[i].B, m_triangles[i].C})
      for (int axis = 0; axis < 3; ++axis) {
        node.Min[axis] = std::min(node.Min[axis], p[axis]);
        node.Max[axis] = std::max(node.Max[axis], p[axis]);
      }
  const std::uint32_t index = static_cast<std::uint32_t>(m_nodes.size());
  // The node takes its place before its children do. Their recursion may move the vector's
  // storage, so the node is reached by index afterwards, never through a kept reference.
  m_nodes.push_back(node);
  if (count <= 4) {
    m_nodes[index].First = first;
    m_nodes[index].Count = count;
    return index;
  }
  const V3 size = node.Max - node.Min;
  // Splits along the longest side; ties go to x, then y.
  const int axis = size.x >= size.y && size.x >= size.z ? 0
                   : size.y >= size.z                   ? 1
                                                        : 2;
  const auto begin = m_triangles.begin() + first;
  // Sums of corners order the triangles as their centroids would, without dividing. Only the two
  // halves matter, not the order within them. Splitting by count rather than position ends the
  // recursion even when all centroids coincide.
  std::nth_element(begin, begin + count / 2, begin + count,
                   [axis](const STriangle &l, const STriangle &r) {
                     return l.A[axis] + l.B[axis] + l.C[axis] <
                            r.A[axis] + r.B[axis] + r.C[axis];
                   });
  const std::uint32_t left = BuildNode(first, count / 2);
  const std::uint32_t right = BuildNode(first + count / 2, count - count / 2);
  m_nodes[index].Left = left;
  m_nodes[index].Right = right;
  return index;
}

// Walks the tree depth first with its own stack. maxDistance is a reference read again for every
// box, so a visitor that lowers it prunes the boxes still waiting.
template <class Visit>
void CContentRayCaster::Traverse(std::uint32_t root, const V3 &origin,
                                 const V3 &direction, float &maxDistance,
                                 Visit &&visit) const {
  if (root == kNoRoot)
    return;
  const V3 inverse(1.0f / direction.x, 1.0f / direction.y, 1.0f / direction.z);
  // Median splits halve every node, so the depth stays below 64 for any
  // count of triangles a vector can hold: one pending sibling per level.
  std::array<std::uint32_t, 128> stack;
  std::size_t top = 0;
  stack[top++] = root;
  while (top > 0) {
    const SNode &node = m_nodes[stack[--top]];
    if (!HitsBox(node.Min, node.Max, origin, inverse, maxDistance))
      continue;
    if (node.Count == 0) {
      // The right child is popped first, whatever the ray's direction. Hits thus come in no order
      // of distance, and a search for the nearest can't stop at its first one.
      stack[top++] = node.Left;
      stack[top++] = node.Right;
      continue;
    }
    for (std::uint32_t i = node.First; i < node.First + node.Count; ++i)
      if (!visit(i))
        return;
  }
}

bool CContentRayCaster::FirstHit(const V3 &origin, const V3 &direction,
                                 float maxDistance, float &distance,
                                 std::uint32_t &triangle) const {
  bool found = false;
  // Shared by the visitor, which lowers it, and Traverse, which tests boxes against it.
  float nearest = maxDistance;
  const auto visit = [&](std::uint32_t i) {
    const STriangle &t = m_triangles[i];
    const float d = HitsTriangle(t.A, t.B, t.C, origin, direction);
    // Strictly less: a miss (infinity) never passes, nor does a hit exactly at the limit, and of
    // equal hits the first visited stays.
    if (d < nearest) {
      nearest = d;
      triangle = i;
      found = true;
    }
    return true;
  };
  Traverse(m_solidRoot, origin, direction, nearest, visit);
  // The sky lies behind every solid triangle.
  if (!found)
    Traverse(m_skyRoot, origin, direction, nearest, visit);
  // On a miss this is maxDistance, which ShadowedShare relies on; the triangle index is then left
  // unwritten.
  distance = nearest;
  return found;
}

// The flag selects one kind and ignores the other, so a caller concerned with both asks twice. The
// ray has no end: a caster at any distance counts.
bool CContentRayCaster::AnyHit(const V3 &origin, const V3 &direction,
                               bool leafCards) const {
  bool found = false;
  float far = kInfinity;
  Traverse(m_solidRoot, origin, direction, far, [&](std::uint32_t i) {
    const STriangle &t = m_triangles[i];
    if (t.Leaf == leafCards && !t.Sky &&
        HitsTriangle(t.A, t.B, t.C, origin, direction) < kInfinity)
      found = true;
    return !found;
  });
  return found;
}

V3 ContentPixelRay(const SContentCamera &camera, int x, int y) {
  float rotation[16];
  CreateRotationMatrix(rotation, camera.Yaw, 0.0f, 0.0f);
  const float tanHalf = std::tan(camera.FieldOfView * 0.5f);
  const float aspect =
      static_cast<float>(camera.Width) / static_cast<float>(camera.Height);
  // Pixel centres map to -1..1: in a view 4 pixels wide, x = 0 gives 0.5 / 4 * 2 - 1 = -0.75. y is
  // flipped because rows count downwards.
  const float ndcX = (x + 0.5f) / camera.Width * 2.0f - 1.0f;
  const float ndcY = 1.0f - (y + 0.5f) / camera.Height * 2.0f;
  // A point on the plane at depth 1. The aspect widens x only, so the field of view is the
  // vertical one.
  const V3 view(ndcX * tanHalf * aspect, ndcY * tanHalf, 1.0f);
  V3 world;
  for (int c = 0; c < 3; ++c)
    world[c] = view.x * rotation[c] + view.y * rotation[4 + c] +
               view.z * rotation[8 + c];
  return world.normalized();
}

void ContentProjectToStartView(const V3 &point, float &x, float &y,
                               float &depth) {
  const SContentCamera camera;
  float rotation[16];
  CreateRotationMatrix(rotation, camera.Yaw, 0.0f, 0.0f);
  // Undoes ContentPixelRay: dot products with the rows turn a world offset back into view axes.
  const V3 d = point - camera.Position;
  // The rotation's rows are the view's axes in the world.
  const float vx = d.x * rotation[0] + d.y * rotation[1] + d.z * rotation[2];
  const float vy = d.x * rotation[4] + d.y * rotation[5] + d.z * rotation[6];
  // Negative for points behind the camera, whose x and y come out mirrored, so depth has to be
  // checked before the pixel is used.
  depth = d.x * rotation[8] + d.y * rotation[9] + d.z * rotation[10];
  const float tanHalf = std::tan(camera.FieldOfView * 0.5f);
  const float aspect = static_cast<float>(camera.Width) / camera.Height;
  const float ndcX = vx / depth / (tanHalf * aspect),
              ndcY = vy / depth / tanHalf;
  x = (ndcX + 1) * 0.5f * camera.Width;
  y = (1 - ndcY) * 0.5f * camera.Height;
}

SContentPixel CContentRayCaster::Classify(const SContentCamera &camera, int x,
                                          int y) const {
  SContentPixel pixel;
  const V3 direction = ContentPixelRay(camera, x, y);
  float distance;
  std::uint32_t index;
  // Hits stay well inside the far plane.
  if (!FirstHit(camera.Position, direction, camera.Far * 0.85f, distance,
                index))
    return pixel;
  const STriangle &t = m_triangles[index];
  if (t.Sky)
    return pixel;
  // Normal and offset let callers find the surface point again by meeting the pixel's ray with
  // this plane.
  pixel.Plane = t.Normal;
  pixel.Offset = t.Normal.dot(t.A);
  const V3 toLight = -ContentLightDirection();
  // The 0.3 also drops surfaces the light only grazes, more than about 72 degrees off their
  // normal.
  if (t.Leaf || t.Normal.dot(direction) >= 0.0f ||
      t.Normal.dot(toLight) < 0.3f) {
    pixel.Kind = EContentPixel::Unclear;
    return pixel;
  }
  // Lifted off the surface so that the light ray doesn't meet the triangle it starts on.
  const V3 point = camera.Position + direction * distance + t.Normal * 1e-3f;
  // Solid casters are asked first: their shadow stands whether or not leaf cards lie on the ray
  // too.
  if (AnyHit(point, toLight, false))
    pixel.Kind = EContentPixel::Shadow;
  else if (AnyHit(point, toLight, true))
    pixel.Kind = EContentPixel::Unclear;
  else
    pixel.Kind = EContentPixel::Lit;
  return pixel;
}

float CContentRayCaster::ShadowedShare(const SContentCamera &camera, int x,
                                       int y, int steps) const {
  const V3 direction = ContentPixelRay(camera, x, y);
  float distance = camera.Far;
  std::uint32_t index;
  FirstHit(camera.Position, direction, camera.Far, distance, index);
  int shadowed = 0;
  for (int i = 0; i < steps; ++i) {
    // Middles of the segments: 10 units in 4 steps are sampled at 1.25, 3.75, 6.25 and 8.75. steps
    // must be positive.
    const float along = distance * (static_cast<float>(i) + 0.5f) / steps;
    shadowed += InLight(camera.Position + direction * along) ? 0 : 1;
  }
  return static_cast<float>(shadowed) / static_cast<float>(steps);
}

bool CContentRayCaster::HoldsAcrossTheLight(const V3 &point, const V3 &normal,
                                            bool lit, float radius,
                                            int steps) const {
  const V3 light = ContentLightDirection();
  V3 across, up;
  ContentLightAxes(across, up);
  const float facing = normal.dot(light);
  // With the light running along the plane, the shift back onto it below would divide by almost
  // nothing.
  if (std::fabs(facing) < 1e-6f)
    return false;
  for (int j = -steps; j <= steps; ++j)
    for (int i = -steps; i <= steps; ++i) {
      // Offsets lie square to the light, and the shift along the light that follows keeps their
      // place in that square. The plane is taken as endless, so points may lie beyond the real
      // surface's edge.
      const V3 offset = across * (radius * static_cast<float>(i) / steps) +
                        up * (radius * static_cast<float>(j) / steps);
      // Along the light back onto the plane, and off it a little.
      const V3 q = point + offset - light * (normal.dot(offset) / facing) +
                   normal * 1e-3f;
      const bool solid = AnyHit(q, -light, false);
      // Lit needs a ray free of solid triangles and leaf cards; shadow needs a solid triangle, as
      // leaf cards alone don't count.
      if (lit ? solid || AnyHit(q, -light, true) : !solid)
        return false;
    }
  return true;
}

namespace {

bool SameSurface(const SContentPixel &a, const SContentPixel &b) {
  // Triangles aren't compared, so the two halves of a quad count as one surface. The offset's
  // tolerance grows with its size: 0.001 up to 1, 0.02 at 20.
  return a.Kind == b.Kind && (a.Plane - b.Plane).length() < 1e-4f &&
         std::fabs(a.Offset - b.Offset) <
             1e-3f * std::max(1.0f, std::fabs(a.Offset));
}

} // namespace

std::vector<SContentProbe> FindContentProbes(const CContentRayCaster &caster,
                                             int perKind, int margin,
                                             int spacing, float lightMargin) {
  const SContentCamera camera;
  // Candidates on a grid, visited in a fixed shuffled order so that the
  // probes spread over the view.
  std::vector<std::pair<int, int>> candidates;
  // Starting past the margin and ending before it keeps the whole neighbourhood tested below
  // inside the image.
  for (int y = margin + 4; y < camera.Height - margin; y += 12)
    for (int x = margin + 4; x < camera.Width - margin; x += 12)
      candidates.emplace_back(x, y);
  // Shuffled by hand from the raw generator, whose sequence the standard fixes; std::shuffle may
  // order differently between libraries. Another seed or loop order would select other probes.
  std::mt19937 order(20261213u);
  for (std::size_t i = candidates.size(); i > 1; --i)
    std::swap(candidates[i - 1], candidates[order() % i]);

  std::vector<SContentProbe> probes;
  int counts[2] = {0, 0};
  for (const auto &[x, y] : candidates) {
    if (counts[0] >= perKind && counts[1] >= perKind)
      break;
    const SContentPixel centre = caster.Classify(camera, x, y);
    if (centre.Kind != EContentPixel::Lit &&
        centre.Kind != EContentPixel::Shadow)
      continue;
    const bool lit = centre.Kind == EContentPixel::Lit;
    if (counts[lit ? 1 : 0] >= perKind)
      continue;
    bool apart = true;
    // Far enough in either x or y is enough: with a spacing of 20, (100, 100) and (125, 103) are
    // apart, (100, 100) and (110, 115) aren't.
    for (const SContentProbe &p : probes)
      apart = apart &&
              (std::abs(p.X - x) >= spacing || std::abs(p.Y - y) >= spacing);
    if (!apart)
      continue;
    bool clear = true;
    // The costly test comes after the cheap ones: a margin of 6 means up to 168 more pixels to
    // classify.
    for (int dy = -margin; dy <= margin && clear; ++dy)
      for (int dx = -margin; dx <= margin && clear; ++dx)
        clear = (dx == 0 && dy == 0) ||
                SameSurface(centre, caster.Classify(camera, x + dx, y + dy));
    if (!clear)
      continue;
    if (lightMargin > 0.0f) {
      const V3 direction = ContentPixelRay(camera, x, y);
      // Where the pixel's ray meets the surface's plane. The divisor can't be 0, as Classify calls
      // a pixel Lit or Shadow only if its surface faces the camera.
      const V3 point =
          camera.Position +
          direction * ((centre.Offset - centre.Plane.dot(camera.Position)) /
                       centre.Plane.dot(direction));
      if (!caster.HoldsAcrossTheLight(point, centre.Plane, lit, lightMargin,
                                      kLightMarginSteps))
        continue;
    }
    probes.push_back({x, y, lit});
    ++counts[lit ? 1 : 0];
  }
  // May hold fewer than perKind of a kind when the candidates run out.
  return probes;
}

SContentProbe FindFeatureProbe(const CContentRayCaster &caster,
                               const SContentFeature &feature,
                               float lightMargin) {
  const SContentCamera camera;
  float px, py, depth;
  ContentProjectToStartView(feature.Point, px, py, depth);
  // Rounding down, not towards zero, turns -0.3 into -1, so that a point just outside the view
  // isn't taken for pixel 0.
  const int x = static_cast<int>(std::floor(px)),
            y = static_cast<int>(std::floor(py));
  auto fail = [&](const std::string &why) {
    return std::runtime_error("the " + feature.Kind + " feature at pixel (" +
                              std::to_string(x) + ", " + std::to_string(y) +
                              ") " + why);
  };
  if (depth <= camera.Near || x < 0 || y < 0 || x >= camera.Width ||
      y >= camera.Height)
    throw fail("lies outside the start view");
  // The pixel shows a surface the light faces, and it is the feature's
  // own, close to its point.
  const V3 direction = ContentPixelRay(camera, x, y);
  const SContentPixel pixel = caster.Classify(camera, x, y);
  if (pixel.Kind != EContentPixel::Lit && pixel.Kind != EContentPixel::Shadow)
    throw fail("does not show the feature's receiver in the light");
  const V3 hit =
      camera.Position +
      direction * ((pixel.Offset - pixel.Plane.dot(camera.Position)) /
                   pixel.Plane.dot(direction));
  // The ray passes through the pixel's centre, not exactly through the point, and a pixel covers
  // more at a distance, so the tolerance grows with depth: 0.1 at 5 units.
  if ((hit - feature.Point).length() > 0.02f * depth)
    throw fail("does not show the feature's receiver in the light");
  if (feature.Class == EContentClass::Shadow &&
      pixel.Kind != EContentPixel::Shadow)
    throw fail("is not in shadow");
  // The shadow is the feature's own: beside it the light falls.
  const V3 lift = pixel.Plane * 1e-3f;
  if (!caster.InLight(feature.LitBeside + lift))
    throw fail("has no light beside its shadow");
  // LitBeside mirrored through the point: with the edge at 0.4 and the lit side at 0.25, this
  // tests 0.55, which must be in shadow.
  if (feature.Class == EContentClass::Penumbra &&
      caster.InLight(feature.Point * 2.0f - feature.LitBeside + lift))
    throw fail("has no shadow on the other side of its edge");
  if (feature.Class == EContentClass::Shadow && feature.Kind == "thin" &&
      !caster.HoldsAcrossTheLight(hit, pixel.Plane, false, lightMargin,
                                  kLightMarginSteps))
    throw fail("is not in shadow across the default filter's reach");
  // A penumbra probe is reported as not lit, like a shadow.
  return {x, y, feature.Class == EContentClass::Lit};
}
