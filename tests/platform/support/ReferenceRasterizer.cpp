// ReferenceRasterizer.cpp: edge functions over pixel centres.
#include "tests/platform/support/ReferenceRasterizer.h"

#include <algorithm>
#include <cmath>

namespace reftest {
namespace {

// Depths closer than this count as a tie (a few steps of 24-bit depth).
constexpr float kDepthTie = 4.0f / 16777215.0f;

// Twice the signed area of the triangle a, b, (x, y), and zero when the point lies on the line
// through a and b. With y down, clockwise is negative: a = (0, 0), b = (4, 0) and the point (0, 4)
// give -16.
float Edge(const float *a, const float *b, float x, float y) {
  return (x - a[0]) * (b[1] - a[1]) - (y - a[1]) * (b[0] - a[0]);
}

// Top-left rule in window space with y down. Walking the edges clockwise,
// a top edge runs exactly to the right and a left edge runs up.
bool TopLeft(const float *a, const float *b, bool clockwise) {
  // A counter-clockwise triangle's edge is reversed first. Two neighbours then walk their shared
  // edge in opposite directions, so exactly one of them counts it as top or left.
  const float dx = clockwise ? b[0] - a[0] : a[0] - b[0];
  const float dy = clockwise ? b[1] - a[1] : a[1] - b[1];
  const bool top = dy == 0.0f && dx > 0.0f;
  const bool left = dy < 0.0f;
  return top || left;
}

// Projects the point onto the line and clamps to the segment, so that past an end the distance is
// to that end. For a = (0, 0), b = (4, 0) and the point (7, 4), t is 28 / 16, clamped to 1, and
// the distance is 5.
float SegmentDistance(const float *a, const float *b, float x, float y) {
  const float dx = b[0] - a[0], dy = b[1] - a[1];
  // This is the squared length, as the projection needs. It is zero when both ends coincide, and t
  // then stays 0 to avoid the division.
  const float length = dx * dx + dy * dy;
  float t = length > 0 ? ((x - a[0]) * dx + (y - a[1]) * dy) / length : 0.0f;
  t = std::clamp(t, 0.0f, 1.0f);
  const float px = a[0] + t * dx - x, py = a[1] + t * dy - y;
  return std::sqrt(px * px + py * py);
}

// The remainder in C++ takes the sign of i, hence the second step: with n = 4, -1 gives -1, then
// 3. n must be positive.
int Wrap(int i, int n) { return ((i % n) + n) % n; }

int Address(int i, int n, EAddress address) {
  switch (address) {
  case EAddress::Clamp:
    return std::clamp(i, 0, n - 1);
  case EAddress::Mirror: {
    // The pattern repeats every 2 * n texels, with its second half reversed. For n = 4, index 4
    // gives 3 and index -1 gives j = 7 and so 0: the border texel appears twice in a row.
    const int j = Wrap(i, 2 * n);
    return j < n ? j : 2 * n - 1 - j;
  }
  case EAddress::Wrap:
    break;
  }
  return Wrap(i, n);
}

} // namespace

CReferenceRasterizer::CReferenceRasterizer(int width, int height)
    : m_width(width), m_height(height),
      m_colour(std::size_t(width) * height * 4),
      m_depth(std::size_t(width) * height, 1.0f),
      m_mask(std::size_t(width) * height) {}

// Resets colour and depth but not the mask, which keeps collecting pixels over all images drawn
// with this object.
void CReferenceRasterizer::Clear(const float colour[4], float depth) {
  for (std::size_t i = 0; i < m_depth.size(); ++i) {
    std::copy(colour, colour + 4, &m_colour[i * 4]);
    m_depth[i] = depth;
  }
}

// `centre`: where a pixel's sample point lies past its integer corner.
void CReferenceRasterizer::MaskEdges(const float (*window)[3], float centre) {
  // The box grows by one pixel, the reach of the mask, and is cut to the image. Viewport and
  // scissor are not considered, so pixels outside them may be masked too.
  const float minX = std::min({window[0][0], window[1][0], window[2][0]}) - 1;
  const float maxX = std::max({window[0][0], window[1][0], window[2][0]}) + 1;
  const float minY = std::min({window[0][1], window[1][1], window[2][1]}) - 1;
  const float maxY = std::max({window[0][1], window[1][1], window[2][1]}) + 1;
  for (int y = std::max(0, int(std::floor(minY)));
       y < std::min(m_height, int(std::ceil(maxY)) + 1); ++y)
    for (int x = std::max(0, int(std::floor(minX)));
         x < std::min(m_width, int(std::ceil(maxX)) + 1); ++x) {
      const float cx = x + centre, cy = y + centre;
      for (int e = 0; e < 3; ++e)
        if (SegmentDistance(window[e], window[(e + 1) % 3], cx, cy) <= 1.0f)
          m_mask[Index(x, y)] = 1;
    }
}

// Draws in list order, and one or two vertices left over at the end are ignored. Vertices are
// divided by w without clipping, so triangles must lie wholly at w > 0.
void CReferenceRasterizer::DrawTriangles(const std::vector<SVertex> &vertices,
                                         const SRasterState &s,
                                         const FragmentShader &shader) {
  const float *vp = s.viewport;
  const float centre = s.integerPixelCentres ? 0.0f : 0.5f;
  for (std::size_t t = 0; t + 2 < vertices.size(); t += 3) {
    const SVertex *v[3] = {&vertices[t], &vertices[t + 1], &vertices[t + 2]};
    float window[3][3];
    float inverseW[3];
    for (int i = 0; i < 3; ++i) {
      const auto &p = v[i]->position;
      inverseW[i] = 1.0f / p[3];
      const float x = p[0] * inverseW[i], y = p[1] * inverseW[i],
                  z = p[2] * inverseW[i];
      // NDC -1 to 1 spans the viewport, with y flipped: in a viewport of 8 x 8 at the origin, x =
      // 0 lands at 4 and y = 1 at 0.
      window[i][0] = vp[0] + (x + 1.0f) * 0.5f * vp[2];
      window[i][1] = vp[1] + (1.0f - y) * 0.5f * vp[3];
      window[i][2] = vp[4] + z * (vp[5] - vp[4]);
    }
    // A triangle without area is skipped before it can mask anything or be divided by below.
    const float area = Edge(window[0], window[1], window[2][0], window[2][1]);
    if (area == 0.0f)
      continue;
    // Negative area: clockwise in window space (y down).
    const bool clockwise = area < 0.0f;
    const bool front = s.frontCounterClockwise ? !clockwise : clockwise;
    if ((s.cull == ECull::Back && !front) || (s.cull == ECull::Front && front))
      continue;
    // Comes after culling, so culled triangles mask nothing, but before the depth test, so the
    // edges of hidden triangles are masked as well.
    MaskEdges(window, centre);
    // Edge i is opposite vertex i.
    const float *a[3] = {window[1], window[2], window[0]};
    const float *b[3] = {window[2], window[0], window[1]};
    bool topLeft[3];
    for (int e = 0; e < 3; ++e)
      topLeft[e] = TopLeft(a[e], b[e], clockwise);
    const std::size_t count = v[0]->attributes.size();
    // Sized by the first vertex; the other two must carry at least as many attributes.
    std::vector<float> attributes(count);
    for (int y = 0; y < m_height; ++y) {
      for (int x = 0; x < m_width; ++x) {
        const float cx = x + centre, cy = y + centre;
        // Right and bottom are exclusive: left 2 and right 4 let columns 2 and 3 through.
        if (s.scissor && (x < s.scissorRect[0] || y < s.scissorRect[1] ||
                          x >= s.scissorRect[2] || y >= s.scissorRect[3]))
          continue;
        if (cx < vp[0] || cy < vp[1] || cx >= vp[0] + vp[2] ||
            cy >= vp[1] + vp[3])
          continue;
        float w[3];
        bool inside = true;
        for (int e = 0; e < 3; ++e) {
          // Inside a clockwise triangle the edge functions are negative.
          const float f = Edge(a[e], b[e], cx, cy) * (clockwise ? -1.0f : 1.0f);
          // A sample exactly on an edge belongs to the triangle only if that edge is top or left,
          // so triangles sharing it do not both draw the pixel.
          if (f < 0.0f || (f == 0.0f && !topLeft[e])) {
            inside = false;
            break;
          }
          // The share of the area opposite vertex e is that vertex's weight; the three weights add
          // up to 1.
          w[e] = f / std::fabs(area);
        }
        if (!inside)
          continue;
        float depth =
            w[0] * window[0][2] + w[1] * window[1][2] + w[2] * window[2][2];
        // The viewport may run from a larger to a smaller depth, while std::clamp needs its bounds
        // in order.
        const float lo = std::min(vp[4], vp[5]), hi = std::max(vp[4], vp[5]);
        if (s.depthClip && (depth < 0.0f || depth > 1.0f))
          continue;
        depth = std::clamp(depth, lo, hi);
        const std::size_t i = Index(x, y);
        // Must precede the depth test, so that a near tie is masked whether the fragment wins or
        // loses.
        if (std::fabs(depth - m_depth[i]) <= kDepthTie && s.depthTest)
          m_mask[i] = 1;
        if (s.depthTest && !(depth < m_depth[i]))
          continue;
        // Attribute / w and 1 / w are linear on the screen, the attribute itself is not. Halfway
        // between values 0 at w = 1 and 1 at w = 3, q is 2/3 and the result 0.25, not 0.5.
        const float q =
            w[0] * inverseW[0] + w[1] * inverseW[1] + w[2] * inverseW[2];
        for (std::size_t k = 0; k < count; ++k)
          attributes[k] = (w[0] * v[0]->attributes[k] * inverseW[0] +
                           w[1] * v[1]->attributes[k] * inverseW[1] +
                           w[2] * v[2]->attributes[k] * inverseW[2]) /
                          q;
        const float position[4] = {cx, cy, depth, q};
        float colour[4];
        // A discarded fragment leaves colour and depth alone, though a tie found above stays
        // masked.
        if (!shader(attributes.data(), position, colour))
          continue;
        std::copy(colour, colour + 4, &m_colour[i * 4]);
        if (s.depthWrite)
          m_depth[i] = depth;
      }
    }
  }
}

void SampleBilinearWrap(const std::vector<float> &texels, int width, int height,
                        float u, float v, float out[4]) {
  SampleBilinear(texels, width, height, u, v, EAddress::Wrap, out);
}

void SampleBilinear(const std::vector<float> &texels, int width, int height,
                    float u, float v, EAddress address, float out[4]) {
  // Subtracting 0.5 puts texel centres on whole numbers. With width 4, u = 0 gives x = -0.5, so x0
  // = -1 and fx = 0.5: Wrap mixes texels 3 and 0 equally, Clamp reads texel 0 twice.
  const float x = u * width - 0.5f, y = v * height - 0.5f;
  const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
  const float fx = x - x0, fy = y - y0;
  for (int c = 0; c < 4; ++c) {
    auto at = [&](int i, int j) {
      return texels[(std::size_t(Address(j, height, address)) * width +
                     Address(i, width, address)) *
                        4 +
                    c];
    };
    const float top = at(x0, y0) * (1 - fx) + at(x0 + 1, y0) * fx;
    const float bottom = at(x0, y0 + 1) * (1 - fx) + at(x0 + 1, y0 + 1) * fx;
    out[c] = top * (1 - fy) + bottom * fy;
  }
}

void SamplePoint(const std::vector<float> &texels, int width, int height,
                 float u, float v, EAddress address, float out[4]) {
  // No half-texel shift here, as the texel containing the point is wanted. With width 4, u = 1
  // gives index 4, which becomes 0 under Wrap and 3 under Mirror or Clamp.
  const int x = Address(int(std::floor(u * width)), width, address);
  const int y = Address(int(std::floor(v * height)), height, address);
  std::copy_n(&texels[(std::size_t(y) * width + x) * 4], 4, out);
}

std::vector<float> BoxFilteredLevel(const std::vector<float> &texels, int width,
                                    int height) {
  // Halving rounds down, so a side of 1 would give an empty level.
  const int w = width / 2, h = height / 2;
  std::vector<float> level(std::size_t(w) * h * 4, 0.0f);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 4; ++c) {
        auto at = [&](int i, int j) {
          return texels[(std::size_t(j) * width + i) * 4 + c];
        };
        level[(std::size_t(y) * w + x) * 4 + c] =
            (at(2 * x, 2 * y) + at(2 * x + 1, 2 * y) + at(2 * x, 2 * y + 1) +
             at(2 * x + 1, 2 * y + 1)) /
            4.0f;
      }
  return level;
}

} // namespace reftest
