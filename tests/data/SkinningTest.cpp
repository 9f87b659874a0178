// SkinningTest.cpp: the skinned mesh-to-world matrix that the Skinning
// library computes from an animation image equals the composition
// evaluated on the CPU: per bone the rotation (quaternion row) of the
// uniformly scaled point plus the translation (second row), texels of
// neighbouring columns blended linearly with the quaternion normalised,
// the four bone transformations blended by the weights (the fourth 1 minus
// the three), then the object-to-world matrix.
#include "tests/data/support/GlDeviceTest.h"
#include "tests/data/support/LibraryHarness.h"

#include "model/Quaternion.h"

#include "function/FXFile.h"
#include "function/FunctionDefinition.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace datatest;

// The image has one column per key and two rows per bone, so it is 5 x 6 texels here. Case times
// ranging over 0 to 5 therefore advance one column per unit of time.
constexpr std::uint32_t kColumns = 5;
constexpr std::uint32_t kBones = 3;

using Point = std::array<float, 3>;

// Texel (column, row) of the image, rows of kColumns float4 texels.
std::array<float, 4> Texel(const std::vector<float> &image,
                           std::uint32_t column, std::uint32_t row) {
  // Four floats make a texel: column 2 of row 3 starts at float (3 * 5 + 2) * 4 = 68.
  const std::size_t at = (std::size_t(row) * kColumns + column) * 4;
  return {image[at], image[at + 1], image[at + 2], image[at + 3]};
}

// The bone's transformation of p at a fractional column.
Point TransformByBone(const std::vector<float> &image, float column,
                      std::uint32_t bone, const Point &p) {
  // The caller passes phase * 5, which reaches 5 at the end of the range, one past the last
  // column. Clamping to 4 holds the last key there, and c1 is limited as well so that the
  // neighbour of column 4 is column 4 itself. Column 2.25 gives c0 = 2, c1 = 3 and w = 0.25.
  const float clamped = std::clamp(column, 0.0f, float(kColumns - 1));
  const std::uint32_t c0 = std::uint32_t(std::floor(clamped));
  const std::uint32_t c1 = std::min(c0 + 1, kColumns - 1);
  const float w = clamped - float(c0);
  std::array<float, 4> q{}, x{};
  for (int i = 0; i < 4; ++i) {
    // Row 2 * bone holds the quaternion and the row after it the translation with the uniform
    // scale in its fourth component; both are blended before either is used.
    q[i] = Texel(image, c0, 2 * bone)[i] * (1 - w) +
           Texel(image, c1, 2 * bone)[i] * w;
    x[i] = Texel(image, c0, 2 * bone + 1)[i] * (1 - w) +
           Texel(image, c1, 2 * bone + 1)[i] * w;
  }
  // A linear blend of two different unit quaternions is shorter than one, so without this division
  // the rotation would also scale the point.
  const float length =
      std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
  const CQuaternion rotation(q[0] / length, q[1] / length, q[2] / length,
                             q[3] / length);
  // The scale applies to the point before the rotation, and the translation is added last, so the
  // translation is neither scaled nor rotated.
  const C3DVector r = CQuaternion::RotateVector(
      rotation, C3DVector(x[3] * p[0], x[3] * p[1], x[3] * p[2]));
  return {r.x + x[0], r.y + x[1], r.z + x[2]};
}

class Skinning : public GlDeviceTest {};

TEST_F(Skinning, SkinnedMatrixEqualsTheCompositionOnTheCPU) {
  // The fixed seed repeats the same sequence on each run, so a failing case can be reproduced.
  std::mt19937 random(16);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  std::vector<float> image(std::size_t(kColumns) * 2 * kBones * 4);
  for (std::uint32_t bone = 0; bone < kBones; ++bone)
    for (std::uint32_t c = 0; c < kColumns; ++c) {
      // Adding 2 keeps the fourth component at 1 or more before normalising. It stays positive
      // afterwards, so a blend of two columns cannot reach zero length and the division in
      // TransformByBone is defined.
      std::array<float, 4> q{unit(random), unit(random), unit(random),
                             unit(random) + 2.0f};
      const float n =
          std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
      for (int i = 0; i < 4; ++i)
        image[((2 * bone) * kColumns + c) * 4 + i] = q[i] / n;
      // The translation lies within 3 units on each axis and the scale between 0.5 and 1.5, so no
      // bone collapses or mirrors the points.
      const float x[4] = {3 * unit(random), 3 * unit(random), 3 * unit(random),
                          1.0f + 0.5f * unit(random)};
      for (int i = 0; i < 4; ++i)
        image[((2 * bone + 1) * kColumns + c) * 4 + i] = x[i];
    }

  const auto file = LoadLibraryFile(DataShaderDirectory() / "Skinning.fx");
  const CFunctionDefinition *definition =
      FunctionOf(*file, "ComputeMeshToWorldSpaceSkinned");
  ASSERT_NE(definition, nullptr);
  // Inputs: time range (3), texture size (4), object to world (16),
  // weights (3), indices (4), time (1).
  ASSERT_EQ(InputElementCount(*definition), 31u);
  const float inf = std::numeric_limits<float>::infinity();
  // Points are row vectors, so the translation (5, -1, 3) is the last row. The first two rows
  // rotate about z and the third doubles z, which makes a wrong multiplication order show in the
  // result.
  const std::array<float, 16> objectToWorld = {
      0.8f, 0.6f, 0, 0, -0.6f, 0.8f, 0, 0, 0, 0, 2, 0, 5, -1, 3, 1};
  struct SCase {
    float Begin, End, Inverse, Time;
    std::array<float, 3> Weights;
    std::array<float, 4> Indices;
  };
  // With time 2.25 the phase is 2.25 * 0.2 = 0.45 and the column 2.25, a true blend of two keys.
  // Time 2.9 in the range 1 to 3 gives phase 0.95 and column 4.75, which is held at column 4. In
  // the last case the three given weights are zero, so the fourth is 1 and bone 2 alone counts.
  const std::vector<SCase> cases = {
      {0, 5, 0.2f, 0, {1, 0, 0}, {0, 1, 2, 0}},          // first column
      {0, 5, 0.2f, 2, {0.5f, 0.3f, 0.1f}, {2, 1, 0, 1}}, // on column 2
      {0, 5, 0.2f, 2.25f, {0.2f, 0.3f, 0.4f}, {0, 1, 2, 2}},
      {1, 3, 0.5f, 2.9f, {0.25f, 0.25f, 0.25f}, {1, 2, 0, 1}},
      {0, 5, 0.2f, -4, {0, 1, 0}, {2, 0, 1, 0}},     // before the range
      {0, 5, 0.2f, 40, {0, 0, 1}, {0, 0, 1, 2}},     // after it
      {2, 2, inf, 7, {0.6f, 0.4f, 0}, {1, 2, 0, 0}}, // an empty range
      {0, 5, 0.2f, 4.6f, {0, 0, 0}, {0, 0, 0, 2}},   // the fourth weight
  };
  std::vector<std::vector<float>> inputs;
  for (const SCase &c : cases) {
    // The order of the values must follow the function's inputs. The texture size is width, height
    // and their reciprocals, here 5, 6, 1/5 and 1/6.
    std::vector<float> row = {
        c.Begin,           c.End,           c.Inverse,          float(kColumns),
        float(2 * kBones), 1.0f / kColumns, 1.0f / (2 * kBones)};
    row.insert(row.end(), objectToWorld.begin(), objectToWorld.end());
    row.insert(row.end(), c.Weights.begin(), c.Weights.end());
    row.insert(row.end(), c.Indices.begin(), c.Indices.end());
    row.push_back(c.Time);
    inputs.push_back(row);
  }

  D3D11_TEXTURE2D_DESC desc{};
  desc.Width = kColumns;
  desc.Height = 2 * kBones;
  desc.MipLevels = 1;
  desc.ArraySize = 1;
  desc.Format = DXGI_FORMAT_R32G32B32A32_FLOAT;
  desc.SampleDesc = {1, 0};
  desc.Usage = D3D11_USAGE_DEFAULT;
  desc.BindFlags = D3D11_BIND_SHADER_RESOURCE;
  // The row pitch is in bytes: 5 texels of four floats, 16 bytes each, make 80.
  const D3D11_SUBRESOURCE_DATA initial{image.data(), kColumns * 16, 0};
  const auto texture = Texture2D(desc, &initial);
  d3dtest::Ref<ID3D11ShaderResourceView> view;
  ASSERT_EQ(
      m_device->CreateShaderResourceView(texture.Get(), nullptr, view.Out()),
      S_OK);

  const SCompiled compiled = CompileProgram(
      WrapFunction(*file, "ComputeMeshToWorldSpaceSkinned", EStage::Compute),
      EStage::Compute, DataIncludeDirectory());
  ASSERT_TRUE(compiled.bCompiled) << compiled.Messages;
  std::string failure;
  // Each input row yields 16 floats, the elements of one matrix, in the order of the cases.
  const auto gpu = RunCompute(m_device.Get(), m_context.Get(), compiled.Code,
                              inputs, 16, &failure, {view.Get()});
  ASSERT_EQ(gpu.size(), cases.size()) << failure;

  for (std::size_t k = 0; k < cases.size(); ++k) {
    SCOPED_TRACE("case " + std::to_string(k));
    const SCase &c = cases[k];
    // An empty range has an infinite inverse, for which the product would be infinite, or not a
    // number when the time equals the start. The expected phase is then 0, the first column.
    const float phase =
        std::isfinite(c.Inverse)
            ? std::clamp((c.Time - c.Begin) * c.Inverse, 0.0f, 1.0f)
            : 0.0f;
    const float column = phase * kColumns;
    const float weights[4] = {c.Weights[0], c.Weights[1], c.Weights[2],
                              1 - c.Weights[0] - c.Weights[1] - c.Weights[2]};
    // The blended bone transformation of the origin and the axes, then the
    // object-to-world matrix.
    auto skinned = [&](const Point &p) {
      // Blending the transformed points equals blending the bone matrices, because each bone's
      // transformation is affine and the four weights add up to 1.
      Point sum{0, 0, 0};
      for (int i = 0; i < 4; ++i) {
        const Point b =
            TransformByBone(image, column, std::uint32_t(c.Indices[i]), p);
        for (int j = 0; j < 3; ++j)
          sum[j] += weights[i] * b[j];
      }
      Point world{};
      for (int j = 0; j < 3; ++j)
        world[j] = sum[0] * objectToWorld[j] + sum[1] * objectToWorld[4 + j] +
                   sum[2] * objectToWorld[8 + j] + objectToWorld[12 + j];
      return world;
    };
    // The matrix is recovered from points: the image of the origin is the translation row, and the
    // image of each unit axis minus that of the origin is the row of that axis. The fourth column
    // stays 0 except for the final 1.
    const Point origin = skinned({0, 0, 0});
    std::array<float, 16> expected{};
    for (int r = 0; r < 3; ++r) {
      Point axis{0, 0, 0};
      axis[r] = 1;
      const Point moved = skinned(axis);
      for (int j = 0; j < 3; ++j)
        expected[4 * r + j] = moved[j] - origin[j];
    }
    for (int j = 0; j < 3; ++j)
      expected[12 + j] = origin[j];
    expected[15] = 1;
    // The tolerance is absolute up to magnitude 1 and relative above it: an expected 8 may differ
    // by 8e-4.
    for (int e = 0; e < 16; ++e)
      EXPECT_NEAR(gpu[k][e], expected[e],
                  1e-4f * std::max(1.0f, std::fabs(expected[e])))
          << "element " << e;
  }
}

} // namespace
