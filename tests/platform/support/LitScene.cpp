// LitScene.cpp: the test scene's geometry, shaders and reference drawing.
#include "tests/platform/support/LitScene.h"

#include <algorithm>
#include <cmath>

namespace reftest {
namespace {

// The texture has 64 / 8 = 8 cells each way. The even count lets the pattern continue without a
// seam where the sampler wraps. CLitSceneDraw::Create repeats the 64 as a literal, so the two must
// change together.
constexpr int kChecker = 64;
constexpr int kCell = 8;

// `out` must not be the same array as `a` or `b`: out[0] is written before a[0] and b[0] are read
// for the other components.
void Cross(const float a[3], const float b[3], float out[3]) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}

// The vector must not have zero length, since the length is divided by without a check.
void Normalise(float v[3]) {
  const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  for (int i = 0; i < 3; ++i)
    v[i] /= length;
}

float Dot(const float a[3], const float b[3]) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// One face: centre c, outward normal n = t1 x t2, half extents along the
// tangents, texture coordinates from `uvOffset` over `uvScale`.
void AddFace(SMesh &mesh, const float c[3], const float n[3], const float t1[3],
             const float t2[3], float uvScale, float uvOffset = 0.0f) {
  // A vertex takes 8 floats, so this is the index of the face's first new vertex. Indices count
  // from the start of the whole mesh: the ground uses 0 to 3, the near box 4 to 27 and the far box
  // 28 to 51.
  const auto first = static_cast<std::uint16_t>(mesh.vertices.size() / 8);
  const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  for (const auto &k : corners) {
    for (int i = 0; i < 3; ++i)
      mesh.vertices.push_back(c[i] + k[0] * t1[i] + k[1] * t2[i]);
    // All four corners get the face's normal, which keeps the face flat; this is why neighbouring
    // faces of a box cannot share vertices.
    mesh.vertices.insert(mesh.vertices.end(), {n[0], n[1], n[2]});
    // Maps a corner from -1..1 to 0..1 before scaling. A box face, with offset 0.0625 and scale
    // 0.125, runs from 0.0625 to 0.1875, which is texels 4 to 12 and crosses the cell boundary at
    // 8.
    mesh.vertices.push_back(uvOffset + (k[0] + 1) * 0.5f * uvScale);
    mesh.vertices.push_back(uvOffset + (k[1] + 1) * 0.5f * uvScale);
  }
  // (v1 - v0) x (v2 - v0) = 4 t1 x t2: clockwise on screen from outside.
  for (int i : {0, 1, 2, 0, 2, 3})
    mesh.indices.push_back(static_cast<std::uint16_t>(first + i));
}

// Appends 24 vertices and 36 indices; the index ranges in MakeLitScene rely on that count.
void AddBox(SMesh &mesh, const float centre[3], float half) {
  // Normal, then two tangents whose cross product is the normal.
  const float faces[6][3][3] = {
      {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
      {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}}, {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
      {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}}, {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
  };
  for (const auto &f : faces) {
    float c[3], t1[3], t2[3];
    for (int i = 0; i < 3; ++i) {
      c[i] = centre[i] + f[0][i] * half;
      t1[i] = f[1][i] * half;
      t2[i] = f[2][i] * half;
    }
    // Eight texels across, over one cell boundary: magnified even on the
    // faces seen at a slant.
    AddFace(mesh, c, f[0], t1, t2, 0.125f, 0.0625f);
  }
}

} // namespace

// With row vectors the product applies `a` first and then `b`, so the view matrix goes on the left
// and the projection on the right.
SMatrix Multiply(const SMatrix &a, const SMatrix &b) {
  SMatrix m{};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      float sum = 0;
      for (int k = 0; k < 4; ++k)
        sum += a[r * 4 + k] * b[k * 4 + c];
      m[r * 4 + c] = sum;
    }
  return m;
}

SMatrix LookAt(const float eye[3], const float at[3], const float up[3]) {
  float z[3] = {at[0] - eye[0], at[1] - eye[1], at[2] - eye[2]};
  Normalise(z);
  float x[3];
  // `up` must not be parallel to the viewing direction, or this cross product is zero and
  // Normalise divides by zero.
  Cross(up, z, x);
  Normalise(x);
  float y[3];
  // z and x are already perpendicular unit vectors, so y has unit length without another
  // Normalise.
  Cross(z, x, y);
  // The axes stand in the columns, and the last row moves the eye to the origin.
  return {x[0], y[0], z[0], 0, x[1],         y[1],         z[1],         0,
          x[2], y[2], z[2], 0, -Dot(x, eye), -Dot(y, eye), -Dot(z, eye), 1};
}

SMatrix Perspective(float fovY, float aspect, float zNear, float zFar) {
  const float yScale = 1.0f / std::tan(fovY / 2);
  const float xScale = yScale / aspect;
  // With near 0.5 and far 20, q is about 1.0256. At z = 0.5 the depth is 0.5q - 0.5q = 0; at z =
  // 20 it is 19.5q = 20, which divided by w = 20 gives 1. The 1 in the third row below is what
  // copies z into w.
  const float q = zFar / (zFar - zNear);
  return {xScale, 0, 0, 0, 0, yScale, 0, 0, 0, 0, q, 1, 0, 0, -zNear * q, 0};
}

SLitScene MakeLitScene(int width, int height) {
  SLitScene scene;
  SMesh &mesh = scene.mesh;
  const float groundCentre[3] = {0, 0, 0}, up[3] = {0, 1, 0};
  // The order matters: gx x gz points along +y, like the normal. Swapped, the winding would turn
  // and the ground would be culled from above.
  const float gx[3] = {0, 0, 3.5f}, gz[3] = {3.5f, 0, 0};
  AddFace(mesh, groundCentre, up, gx, gz, 0.5f);
  // The ranges are literals that follow the order of the Add calls: 6 indices for a face and 36
  // for a box, hence starts at 0, 6 and 42.
  scene.ranges[0] = {0, 6};
  const float nearBox[3] = {-0.45f, 0.6f, -0.3f};
  AddBox(mesh, nearBox, 0.6f);
  scene.ranges[1] = {6, 36};
  // This box spans x from -0.35 to 1.05 and the near one from -1.05 to 0.15. They overlap in y and
  // z too, so the depth test has to settle visibility pixel by pixel.
  const float farBox[3] = {0.35f, 0.75f, 0.35f};
  AddBox(mesh, farBox, 0.7f);
  scene.ranges[2] = {42, 36};

  const float eye[3] = {2.8f, 3.4f, -4.0f}, at[3] = {0, 0.4f, 0};
  scene.viewProjection =
      Multiply(LookAt(eye, at, up),
               Perspective(0.9f, float(width) / height, 0.5f, 20.0f));
  float light[3] = {-0.45f, -1.0f, 0.35f};
  Normalise(light);
  std::copy(light, light + 3, scene.light);

  scene.checker.resize(kChecker * kChecker * 4);
  for (int y = 0; y < kChecker; ++y)
    for (int x = 0; x < kChecker; ++x) {
      // Cells alternate along both axes: texel (8, 0) gives 1 + 0, odd, while (8, 8) gives 1 + 1,
      // even.
      const bool odd = ((x / kCell) + (y / kCell)) % 2;
      std::uint8_t *p = &scene.checker[(y * kChecker + x) * 4];
      p[0] = odd ? 200 : 64;
      p[1] = odd ? 170 : 96;
      p[2] = odd ? 90 : 180;
      p[3] = 255;
    }
  return scene;
}

std::vector<float> LitSceneConstants(const SLitScene &scene) {
  std::vector<float> c(scene.viewProjection.begin(),
                       scene.viewProjection.end());
  // The ambient term fills the fourth component of the light's register, matching the packing of
  // the cbuffer in both shaders.
  c.insert(c.end(),
           {scene.light[0], scene.light[1], scene.light[2], scene.ambient});
  return c;
}

// row_major matches the way SMatrix is stored; HLSL would otherwise read the constants as columns
// and transpose the matrix.
const char kLitSceneVertexShader[] =
    "cbuffer Scene:register(b0){row_major float4x4 ViewProjection;float3 Light;"
    "float Ambient;};\n"
    "struct SOut{float4 Position:SV_Position;float3 Normal:NORMAL;"
    "float2 TexCoord:TEXCOORD0;};\n"
    "SOut Main(float3 p:POSITION,float3 n:NORMAL,float2 uv:TEXCOORD0){\n"
    "  SOut o;o.Position=mul(float4(p,1),ViewProjection);o.Normal=n;"
    "o.TexCoord=uv;return o;}\n";

// The `shade` function in DrawLitScene repeats this formula on the CPU, so a change to one needs
// the same change in the other.
const char kLitScenePixelShader[] =
    "cbuffer Scene:register(b0){row_major float4x4 ViewProjection;float3 Light;"
    "float Ambient;};\n"
    "Texture2D Checker:register(t0);SamplerState Linear:register(s0);\n"
    "float4 Main(float4 p:SV_Position,float3 n:NORMAL,float2 uv:TEXCOORD0)"
    ":SV_Target{\n"
    "  float lit=Ambient+max(0,dot(normalize(n),-Light));\n"
    "  return float4(Checker.Sample(Linear,uv).rgb*lit,1);}\n";

void DrawLitScene(CReferenceRasterizer &target, const SLitScene &scene,
                  const float clear[4], bool integerPixelCentres) {
  target.Clear(clear);
  std::vector<float> texels(scene.checker.size());
  // The same conversion the GPU applies to an R8G8B8A8_UNORM texel.
  for (std::size_t i = 0; i < texels.size(); ++i)
    texels[i] = scene.checker[i] / 255.0f;
  SRasterState state;
  state.viewport[2] = float(target.Width());
  state.viewport[3] = float(target.Height());
  state.integerPixelCentres = integerPixelCentres;
  const SMatrix &m = scene.viewProjection;
  const FragmentShader shade = [&](const float *a, const float *,
                                   float out[4]) {
    // Interpolation can change a normal's length, so it is normalised per pixel, as in the pixel
    // shader.
    float n[3] = {a[0], a[1], a[2]};
    Normalise(n);
    const float lit = scene.ambient + std::max(0.0f, -(n[0] * scene.light[0] +
                                                       n[1] * scene.light[1] +
                                                       n[2] * scene.light[2]));
    float texel[4];
    SampleBilinearWrap(texels, kChecker, kChecker, a[3], a[4], texel);
    out[0] = texel[0] * lit;
    out[1] = texel[1] * lit;
    out[2] = texel[2] * lit;
    out[3] = 1.0f;
    return true;
  };
  for (const auto &[first, count] : scene.ranges) {
    std::vector<SVertex> vertices;
    for (std::uint32_t i = first; i < first + count; ++i) {
      // Indices are resolved here, so DrawTriangles gets three separate vertices for each
      // triangle.
      const float *v = &scene.mesh.vertices[scene.mesh.indices[i] * 8];
      SVertex out;
      // The row vector (position, 1) times the matrix, as in the vertex shader; m[12 + c] is the
      // share of the implied w = 1.
      for (int c = 0; c < 4; ++c)
        out.position[c] =
            v[0] * m[c] + v[1] * m[4 + c] + v[2] * m[8 + c] + m[12 + c];
      // This order is what `shade` reads: the normal in 0 to 2, the texture coordinates in 3 and
      // 4.
      out.attributes = {v[3], v[4], v[5], v[6], v[7]};
      vertices.push_back(std::move(out));
    }
    target.DrawTriangles(vertices, state, shade);
  }
}

} // namespace reftest
