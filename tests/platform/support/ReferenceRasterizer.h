// ReferenceRasterizer.h: a small rasteriser on the CPU that follows
// Direct3D 11's rules, for the images the OpenGL executor's tests expect.
//
// Triangles come in clip space with float attributes. The viewport maps
// NDC y = +1 to its top row; pixel centres sit at +0.5 (at the integer
// coordinates under Direct3D 9's rules, when asked); the top-left rule
// decides edges; attributes are interpolated perspective-correctly and
// depth linearly in screen space; depth clip discards outside [0, 1] (or
// clamps without it); clockwise triangles in window space are front-facing
// unless counter-clockwise is asked for. Colours stay in float.
//
// Beside the image, the rasteriser keeps a mask of pixels whose centre
// lies within one pixel of an edge of any triangle it rasterised, or where
// two surfaces' depths nearly tie: there the executor's fixed-point
// rasterisation and 24-bit depth may fairly differ.
#ifndef GV_TESTS_PLATFORM_SUPPORT_REFERENCERASTERIZER_H
#define GV_TESTS_PLATFORM_SUPPORT_REFERENCERASTERIZER_H

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace reftest {

struct SVertex {
  std::array<float, 4> position; // clip space
  std::vector<float> attributes;
};

enum class ECull { None, Back, Front };

struct SRasterState {
  float viewport[6] = {0, 0, 1, 1, 0, 1}; // x, y, width, height, min, max depth
  ECull cull = ECull::Back;
  bool frontCounterClockwise = false;
  bool depthTest = true; // LESS
  bool depthWrite = true;
  bool depthClip = true;
  bool scissor = false;
  int scissorRect[4] = {0, 0, 0, 0}; // left, top, right, bottom
  // Direct3D 9: pixel (x, y) is covered, masked and shaded at (x, y).
  bool integerPixelCentres = false;
};

// Writes the colour of a fragment from its interpolated attributes and its
// position (the pixel's sample point, depth and 1 / w); false discards it.
using FragmentShader = std::function<bool(
    const float *attributes, const float position[4], float colour[4])>;

class CReferenceRasterizer {
public:
  CReferenceRasterizer(int width, int height);

  int Width() const { return m_width; }
  int Height() const { return m_height; }

  void Clear(const float colour[4], float depth = 1.0f);
  // Every three vertices one triangle.
  void DrawTriangles(const std::vector<SVertex> &vertices,
                     const SRasterState &state, const FragmentShader &shader);

  const float *Pixel(int x, int y) const { return &m_colour[Index(x, y) * 4]; }
  float Depth(int x, int y) const { return m_depth[Index(x, y)]; }
  bool Masked(int x, int y) const { return m_mask[Index(x, y)] != 0; }
  // Masks every pixel of a row or column band, for callers that know more.
  void MaskPixel(int x, int y) { m_mask[Index(x, y)] = 1; }
  const std::vector<float> &Colours() const { return m_colour; }

private:
  std::size_t Index(int x, int y) const { return std::size_t(y) * m_width + x; }
  void MaskEdges(const float (*window)[3], float centre);

  int m_width;
  int m_height;
  std::vector<float> m_colour;
  std::vector<float> m_depth;
  std::vector<std::uint8_t> m_mask;
};

// Bilinear, wrapped sampling of level 0 of an RGBA float image (rows of
// width * 4 floats), texel centres at +0.5.
void SampleBilinearWrap(const std::vector<float> &texels, int width, int height,
                        float u, float v, float out[4]);

// How a texel index outside the image is brought back inside, as
// Direct3D 11's address modes do.
enum class EAddress { Wrap, Mirror, Clamp };

// Sampling of an RGBA float image as above with an address mode: bilinear
// between the four nearest texel centres, or the texel the point lies in.
void SampleBilinear(const std::vector<float> &texels, int width, int height,
                    float u, float v, EAddress address, float out[4]);
void SamplePoint(const std::vector<float> &texels, int width, int height,
                 float u, float v, EAddress address, float out[4]);

// The next mip level of an RGBA float image with even sides: each texel
// the mean of its 2 x 2 texels.
std::vector<float> BoxFilteredLevel(const std::vector<float> &texels, int width,
                                    int height);

} // namespace reftest

#endif
