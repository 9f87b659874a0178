// FirstFrameExpectation.cpp: the scene's contents through the reference
// rasteriser and the formulas.
#include "tests/d3d11/FirstFrameExpectation.h"

#include "tests/platform/support/ReferenceRasterizer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>

namespace d3d11test {
namespace {

using reftest::CReferenceRasterizer;
using reftest::EAddress;
using reftest::SVertex;

using Matrix3 = std::array<std::array<double, 3>, 3>;

// The clip-space position of a point of the quad's plane.
std::array<float, 4> Clip(const SFirstFrameContents &contents, float x,
                          float y) {
  // The point is the row vector (x, y, 0, 1) times the matrix, so row 2 drops out and row 3 is the
  // translation.
  const auto &m = contents.Transform;
  std::array<float, 4> clip{};
  for (int c = 0; c < 4; ++c)
    clip[c] = x * m[0][c] + y * m[1][c] + m[3][c];
  return clip;
}

// Takes a point of the quad's plane, (x, y, 1), to (X, Y, W) of clip space.
Matrix3 PlaneToClip(const SFirstFrameContents &contents) {
  // Leaving out the matrix's row for z, which is 0 on the plane, and the clip-space Z column
  // leaves a square matrix that can be inverted. It is stored transposed, to multiply column
  // vectors.
  const auto &m = contents.Transform;
  return {{{m[0][0], m[1][0], m[3][0]},
           {m[0][1], m[1][1], m[3][1]},
           {m[0][3], m[1][3], m[3][3]}}};
}

// The determinant must not be zero. It would be for a quad seen exactly edge-on, where a place on
// the target no longer names one point of the plane.
Matrix3 Inverse(const Matrix3 &a) {
  Matrix3 r{};
  const double det = a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
                     a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
                     a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      // The cofactor of (j, i), over the determinant.
      const int r0 = (j + 1) % 3, r1 = (j + 2) % 3;
      // Taking the indices cyclically builds the sign into the cofactor. For i = 0, j = 1 the rows
      // are 2, 0 and the columns 1, 2, which gives a[2][1] * a[0][2] - a[2][2] * a[0][1], already
      // negated.
      const int c0 = (i + 1) % 3, c1 = (i + 2) % 3;
      r[i][j] = (a[r0][c0] * a[r1][c1] - a[r0][c1] * a[r1][c0]) / det;
    }
  return r;
}

// The point of the quad's plane seen at a place of a size x size target.
std::array<float, 2> PlaneAt(const Matrix3 &toPlane, float size, double wx,
                             double wy) {
  // Target places run down from the top left, clip space runs up: on a target of size 8, the place
  // (4, 0) becomes (0, 1).
  const double nx = wx / size * 2.0 - 1.0, ny = 1.0 - wy / size * 2.0;
  double v[3];
  for (int i = 0; i < 3; ++i)
    v[i] = toPlane[i][0] * nx + toPlane[i][1] * ny + toPlane[i][2];
  // The place fixes the clip-space point only up to a factor, W being unknown; dividing by the
  // third component removes that factor.
  return {static_cast<float>(v[0] / v[2]), static_cast<float>(v[1] / v[2])};
}

// The point is inside when the three edge functions agree in sign. Both windings pass, and a point
// on an edge counts as inside, so the shared diagonal leaves no gap.
bool InTriangle(const std::array<float, 2> &p, const std::array<float, 2> &a,
                const std::array<float, 2> &b, const std::array<float, 2> &c) {
  auto edge = [&](const std::array<float, 2> &u,
                  const std::array<float, 2> &v) {
    return (v[0] - u[0]) * (p[1] - u[1]) - (v[1] - u[1]) * (p[0] - u[0]);
  };
  const float e0 = edge(a, b), e1 = edge(b, c), e2 = edge(c, a);
  return (e0 >= 0 && e1 >= 0 && e2 >= 0) || (e0 <= 0 && e1 <= 0 && e2 <= 0);
}

bool InQuad(const SFirstFrameContents &contents,
            const std::array<float, 2> &p) {
  const auto &i = contents.Indices;
  const auto &v = contents.Corners;
  // Writing the bound as t + 2 < size() ignores an incomplete last triple and avoids an unsigned
  // underflow when there are no indices.
  for (std::size_t t = 0; t + 2 < i.size(); t += 3)
    if (InTriangle(p, v[i[t]], v[i[t + 1]], v[i[t + 2]]))
      return true;
  return false;
}

// The texture as floats from its bytes, the way a UNORM texture reads.
std::vector<float> TextureTexels(const SFirstFrameContents &contents) {
  std::vector<float> texels;
  for (const auto &texel : contents.Texels)
    for (std::uint8_t byte : texel)
      texels.push_back(byte / 255.0f);
  return texels;
}

// A mode other than mirror and clamp is treated as wrap.
EAddress AddressOf(ORV_TEXTURE_ADDRESS_MODE mode) {
  switch (mode) {
  case ORVTA_MIRROR:
    return EAddress::Mirror;
  case ORVTA_CLAMP:
    return EAddress::Clamp;
  default:
    return EAddress::Wrap;
  }
}

// Pack A's paint: the texture at the texture coordinate (magnified, so
// level 0).
void PaintA(const SFirstFrameContents &contents,
            const std::vector<float> &texels, const float *texCoord,
            float colour[4]) {
  const EAddress address = AddressOf(contents.AddressMode);
  // A filter other than ORVTF_POINT is computed as bilinear, on the 2 x 2 texels of level 0.
  if (contents.Filter == ORVTF_POINT)
    reftest::SamplePoint(texels, 2, 2, texCoord[0], texCoord[1], address,
                         colour);
  else
    reftest::SampleBilinear(texels, 2, 2, texCoord[0], texCoord[1], address,
                            colour);
}

// The quad's two triangles in clip space with `attributes` at each corner.
std::vector<SVertex> QuadVertices(
    const SFirstFrameContents &contents,
    const std::function<std::vector<float>(const std::array<float, 2> &,
                                           const std::array<float, 4> &)>
        &attributes) {
  // Each index yields a vertex of its own, so a corner used by both triangles appears twice. The
  // callback gets the corner in the plane and in clip space, and may use either.
  std::vector<SVertex> vertices;
  for (std::uint16_t index : contents.Indices) {
    const auto &corner = contents.Corners[index];
    const std::array<float, 4> clip = Clip(contents, corner[0], corner[1]);
    vertices.push_back({clip, attributes(corner, clip)});
  }
  return vertices;
}

// With culling and the depth test off, both triangles are drawn whichever way the transform turns
// the quad.
reftest::SRasterState RasterState(float width, float height) {
  reftest::SRasterState state;
  state.viewport[2] = width;
  state.viewport[3] = height;
  state.cull = reftest::ECull::None;
  state.depthTest = false;
  state.depthWrite = false;
  return state;
}

} // namespace

// Draws the single-sampled image first and then, for a multisampled target, marks the pixels on
// the quad's outline and stores the two colours that meet there. ExpectedFor() later mixes these
// to suit the image actually read back.
SExpectedTargetA ExpectTargetA(const SFirstFrameContents &contents) {
  const int size = static_cast<int>(contents.TargetSize);
  const std::vector<float> texels = TextureTexels(contents);
  CReferenceRasterizer reference(size, size);
  reference.Clear(contents.BackgroundA.data());
  reference.DrawTriangles(
      QuadVertices(contents,
                   [&](const std::array<float, 2> &corner,
                       const std::array<float, 4> &) {
                     const std::array<float, 2> t =
                         contents.TexCoordAt(corner[0], corner[1]);
                     return std::vector<float>(t.begin(), t.end());
                   }),
      RasterState(float(size), float(size)),
      [&](const float *attributes, const float *, float colour[4]) {
        PaintA(contents, texels, attributes, colour);
        return true;
      });

  SExpectedTargetA expected;
  expected.Size = size;
  expected.Image = reference.Colours();
  const std::size_t pixels = std::size_t(size) * size;
  // Partial has one entry per pixel, while Inside and Outside have four floats per pixel; hence
  // the index p in the one and p * 4 in the others.
  expected.Partial.assign(pixels, 0);
  expected.Inside.assign(pixels * 4, 0.0f);
  expected.Outside.assign(pixels * 4, 0.0f);
  // Without multisampling no pixel is a mixture, so Partial stays zero and the drawn image stands
  // as it is.
  if (contents.SampleCountA <= 1)
    return expected;
  // A pixel is partial when points of a fine grid over it fall on both
  // sides of the quad's outline; the grid never meets a pixel's border or
  // middle, where the scene's edges lie.
  constexpr int kGrid = 8;
  // The inverse leads from the target back to the quad's plane, where the outline is fixed and
  // InQuad() can test it directly.
  const Matrix3 toPlane = Inverse(PlaneToClip(contents));
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      // Counts how many of the 64 grid points fall in the quad. Their offsets are 1/16, 3/16 and
      // so on up to 15/16, so none is 0 or 1/2.
      int inside = 0;
      for (int j = 0; j < kGrid; ++j)
        for (int i = 0; i < kGrid; ++i)
          inside += InQuad(contents,
                           PlaneAt(toPlane, float(size), x + (i + 0.5) / kGrid,
                                   y + (j + 0.5) / kGrid));
      // With none or all 64 points inside, the outline does not cross the pixel as far as the grid
      // can tell, and the drawn colour is kept.
      if (inside == 0 || inside == kGrid * kGrid)
        continue;
      const std::size_t p = std::size_t(y) * size + x;
      expected.Partial[p] = 1;
      // The paint is taken at the pixel's centre even if that lies outside the quad. This follows
      // Direct3D, which runs the pixel shader once per pixel and by default interpolates at the
      // centre.
      const std::array<float, 2> centre =
          PlaneAt(toPlane, float(size), x + 0.5, y + 0.5);
      const std::array<float, 2> t = contents.TexCoordAt(centre[0], centre[1]);
      PaintA(contents, texels, t.data(), &expected.Inside[p * 4]);
      std::copy(contents.BackgroundA.begin(), contents.BackgroundA.end(),
                &expected.Outside[p * 4]);
    }
  return expected;
}

// Which samples an outline pixel covers depends on the sample positions, so one, two or three
// covered samples out of four are all accepted, and the mixture nearest to the actual pixel
// becomes the expected one. Other pixels keep the drawn colour, so errors there are not hidden.
std::vector<float> ExpectedFor(const SExpectedTargetA &expected,
                               const std::vector<float> &actual) {
  std::vector<float> image = expected.Image;
  // Images of different size cannot be matched pixel by pixel; the plain image goes back, and
  // CountDifferences() then reports the mismatch.
  if (actual.size() != image.size())
    return image;
  for (std::size_t p = 0; p < expected.Partial.size(); ++p) {
    if (!expected.Partial[p])
      continue;
    // Starting at infinity lets the first mixture in. With inside 1, outside 0 and an actual value
    // of 0.52, the candidates 0.25, 0.5 and 0.75 miss by 0.27, 0.02 and 0.23, so 0.5 is chosen.
    float best = INFINITY;
    for (int k = 1; k <= 3; ++k) {
      float blend[4], worst = 0.0f;
      for (int c = 0; c < 4; ++c) {
        blend[c] = (k * expected.Inside[p * 4 + c] +
                    (4 - k) * expected.Outside[p * 4 + c]) /
                   4.0f;
        // A mixture is judged by its worst channel, so one candidate has to fit all four channels
        // together.
        worst = std::max(worst, std::fabs(blend[c] - actual[p * 4 + c]));
      }
      if (worst < best) {
        best = worst;
        std::copy(blend, blend + 4, &image[p * 4]);
      }
    }
  }
  return image;
}

// Counts pixels, not channels. The comparison is negated so that a NaN, for which <= is false,
// counts as a difference.
std::size_t CountDifferences(const std::vector<float> &expected,
                             const std::vector<float> &actual,
                             float tolerance) {
  // Images of unequal length differ by the pixel count of the larger one, so an empty readback
  // does not pass as equal.
  if (expected.size() != actual.size())
    return std::max(expected.size(), actual.size()) / 4;
  std::size_t count = 0;
  for (std::size_t p = 0; p < expected.size(); p += 4)
    for (int c = 0; c < 4; ++c)
      if (!(std::fabs(expected[p + c] - actual[p + c]) <= tolerance)) {
        // One bad channel is enough; leaving the loop keeps the pixel from being counted again.
        ++count;
        break;
      }
  return count;
}

std::vector<float> ExpectComputed(const SFirstFrameContents &contents) {
  const std::uint32_t size = contents.TargetSize;
  std::vector<float> texels;
  texels.reserve(std::size_t(size) * size * 4);
  // Rows run from the top and x runs fastest, the pixel order that the other images here use too.
  for (std::uint32_t y = 0; y < size; ++y)
    for (std::uint32_t x = 0; x < size; ++x)
      for (float value : contents.Computed(x, y))
        texels.push_back(value);
  return texels;
}

// Renderer B samples both targets through samplers without settings:
// bilinear, wrapped; target A magnified, so at level 0.
std::vector<float> ExpectBackBuffer(const SFirstFrameContents &contents,
                                    const std::vector<float> &targetA,
                                    const std::vector<float> &computed) {
  const int size = static_cast<int>(contents.TargetSize);
  // Renderer B reads a smaller level of the computed texture, so each pass halves the square
  // image: size 16 with ComputedLevel 2 ends at 4 x 4.
  std::vector<float> level = computed;
  int levelSize = size;
  for (std::uint32_t l = 0; l < contents.ComputedLevel; ++l) {
    level = reftest::BoxFilteredLevel(level, levelSize, levelSize);
    levelSize /= 2;
  }
  const int width = static_cast<int>(contents.BackBufferWidth);
  const int height = static_cast<int>(contents.BackBufferHeight);
  CReferenceRasterizer reference(width, height);
  reference.Clear(contents.BackgroundB.data());
  reference.DrawTriangles(
      QuadVertices(
          contents,
          [](const std::array<float, 2> &, const std::array<float, 4> &clip) {
            // Turns the corner's clip position into a texture coordinate across the screen: after
            // division by W, x from -1 to 1 becomes 0 to 1 and y is flipped, so the top left (-1,
            // 1) gives (0, 0).
            return std::vector<float>{0.5f * clip[0] / clip[3] + 0.5f,
                                      -0.5f * clip[1] / clip[3] + 0.5f};
          }),
      RasterState(float(width), float(height)),
      [&](const float *screen, const float *, float colour[4]) {
        // Both images are sampled at the same screen coordinate, whatever their sizes, and the
        // weights apply to alpha as well as to the colours.
        float a[4], c[4];
        reftest::SampleBilinear(targetA, size, size, screen[0], screen[1],
                                EAddress::Wrap, a);
        reftest::SampleBilinear(level, levelSize, levelSize, screen[0],
                                screen[1], EAddress::Wrap, c);
        for (int i = 0; i < 4; ++i)
          colour[i] = contents.WeightA * a[i] + contents.WeightC * c[i];
        return true;
      });
  return reference.Colours();
}

// Dividing by 255 maps 0 to 0 and 255 to exactly 1, as a UNORM format does. Count is the number of
// bytes, not of pixels.
std::vector<float> ToFloats(const std::uint8_t *bytes, std::size_t count) {
  std::vector<float> floats(count);
  for (std::size_t i = 0; i < count; ++i)
    floats[i] = bytes[i] / 255.0f;
  return floats;
}

} // namespace d3d11test
