// LitScene.h: the lit, textured, depth-tested test scene: two intersecting
// boxes on a ground quad under a directional light, with a 64 x 64 checker
// texture, and the same scene drawn by the reference rasteriser.
//
// Vertices are POSITION float3, NORMAL float3, TEXCOORD float2 (32 bytes);
// triangles are clockwise seen from outside. The boxes' and the ground's
// texture coordinates keep every visible surface magnified (texture LOD
// below 0), so that level 0 alone decides the colour. Matrices are row
// major, used as mul(float4(p, 1), M).
#ifndef GV_TESTS_PLATFORM_SUPPORT_LITSCENE_H
#define GV_TESTS_PLATFORM_SUPPORT_LITSCENE_H

#include "tests/platform/support/ReferenceRasterizer.h"

#include <array>
#include <cstdint>
#include <vector>

namespace reftest {

using SMatrix = std::array<float, 16>;

SMatrix Multiply(const SMatrix &a, const SMatrix &b);
// Direct3D's left-handed look-at and perspective (depth 0 to 1), for row
// vectors.
SMatrix LookAt(const float eye[3], const float at[3], const float up[3]);
SMatrix Perspective(float fovY, float aspect, float zNear, float zFar);

struct SMesh {
  std::vector<float> vertices; // 8 floats each
  std::vector<std::uint16_t> indices;
};

// The ground quad, then the near box, then the far box: three index
// ranges, in drawing order.
struct SLitScene {
  SMesh mesh;
  std::array<std::pair<std::uint32_t, std::uint32_t>, 3> ranges; // first, count
  SMatrix viewProjection{};
  float light[3] = {}; // direction the light travels, normalised
  float ambient = 0.2f;
  std::vector<std::uint8_t> checker; // 64 x 64 RGBA8
};

// The scene seen by a camera for a target of `width` x `height`.
SLitScene MakeLitScene(int width, int height);

// Its constant buffer: row_major float4x4 ViewProjection, float3 Light,
// float Ambient (80 bytes).
std::vector<float> LitSceneConstants(const SLitScene &scene);

extern const char kLitSceneVertexShader[];
extern const char kLitScenePixelShader[];

// The scene drawn by the reference rasteriser, cleared to `clear`, with
// Direct3D 9's integer pixel centres when asked.
void DrawLitScene(CReferenceRasterizer &target, const SLitScene &scene,
                  const float clear[4], bool integerPixelCentres = false);

} // namespace reftest

#endif
