// SingleScatteringTest.cpp: the unprefiltered single-scattering functions
// of the medium library, run in the harness on the GL executor, against
// values computed here: the view ray reconstructed from the depth buffer
// ends on the surface it came from; the closed form is the integral of the
// transmittance over the ray; ray marching through a shadow map gives the
// closed form where all is lit, nothing where all is shadowed and the
// integral over the lit part behind a half-plane occluder.
#include "tests/data/support/GlDeviceTest.h"
#include "tests/data/support/LibraryHarness.h"

#include "function/FXFile.h"
#include "function/FunctionDefinition.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace singlescatteringtest {

using namespace datatest;
using d3dtest::Ref;
using Values = std::vector<float>;

// The integral of exp(-sigma t) over t in [from, to], in double.
double TransmittanceIntegral(double sigma, double from, double to) {
  if (sigma == 0.0)
    return to - from;
  return (std::exp(-sigma * from) - std::exp(-sigma * to)) / sigma;
}

class SingleScattering : public GlDeviceTest {
protected:
  void SetUp() override {
    GlDeviceTest::SetUp();
    m_file = LoadLibraryFile(DataShaderDirectory() / "ParticipatingMedia.fx");
  }
  void TearDown() override {
    m_programs.clear();
    GlDeviceTest::TearDown();
  }

  // The outputs of the function for each input row, computed on the
  // device; the textures are the function's sampler pairs in order.
  std::vector<Values>
  Run(const std::string &function, const std::vector<Values> &inputs,
      const std::vector<ID3D11ShaderResourceView *> &textures = {}) {
    return RunLibraryFunction(m_device.Get(), m_context.Get(), *m_file,
                              function, inputs, m_programs, textures);
  }

  // A one-channel float texture of the given texels, rows packed.
  Ref<ID3D11ShaderResourceView> DepthView(UINT width, UINT height,
                                          const Values &depths) {
    const D3D11_TEXTURE2D_DESC desc = d3dtest::TextureDesc(
        width, height, DXGI_FORMAT_R32_FLOAT, D3D11_BIND_SHADER_RESOURCE);
    const D3D11_SUBRESOURCE_DATA data{depths.data(),
                                      width * UINT(sizeof(float)), 0};
    Ref<ID3D11Texture2D> texture = Texture2D(desc, &data);
    Ref<ID3D11ShaderResourceView> view;
    if (texture) {
      EXPECT_EQ(m_device->CreateShaderResourceView(texture.Get(), nullptr,
                                                   view.Out()),
                S_OK);
    }
    return view;
  }

  std::unique_ptr<CFXFile> m_file;
  std::map<std::string, std::vector<std::uint8_t>> m_programs;
};

// A perspective camera at (1, 2, -3) turned about the y axis, and surface
// points in front of it: the texture coordinate and depth-buffer value of
// each point give back the camera position, the point and their distance.
TEST_F(SingleScattering, ViewRayEndsOnTheSurfaceOfTheDepthBuffer) {
  const double angle = 0.4, c = std::cos(angle), s = std::sin(angle);
  const double eye[3] = {1.0, 2.0, -3.0};
  // View to world: rows x, y, z axes and the position.
  const double viewToWorld[4][4] = {
      {c, 0, -s, 0}, {0, 1, 0, 0}, {s, 0, c, 0}, {eye[0], eye[1], eye[2], 1}};
  const double n = 0.5, f = 100.0, xs = 1.2, ys = 1.6;
  const double a = f / (f - n), b = -n * f / (f - n);
  const double projection[4][4] = {
      {xs, 0, 0, 0}, {0, ys, 0, 0}, {0, 0, a, 1}, {0, 0, b, 0}};
  // Projection to view, the inverse of the projection above.
  const double inverse[4][4] = {{1.0 / xs, 0, 0, 0},
                                {0, 1.0 / ys, 0, 0},
                                {0, 0, 0, 1.0 / b},
                                {0, 0, 1, -a / b}};
  // View-space points: centre, corners of the view and near the planes.
  const double points[][3] = {{0, 0, 10},      {3, -2, 7},    {-40, 30, 60},
                              {0.2, 0.1, 0.6}, {50, -50, 95}, {-1, 1, 2}};
  std::vector<Values> inputs;
  std::vector<std::array<double, 3>> ends;
  for (const auto &p : points) {
    double clip[4] = {};
    for (int col = 0; col < 4; ++col)
      clip[col] = p[0] * projection[0][col] + p[1] * projection[1][col] +
                  p[2] * projection[2][col] + projection[3][col];
    Values row = {float(0.5 + 0.5 * clip[0] / clip[3]),
                  float(0.5 - 0.5 * clip[1] / clip[3])};
    for (const auto &r : inverse)
      row.insert(row.end(),
                 {float(r[0]), float(r[1]), float(r[2]), float(r[3])});
    for (const auto &r : viewToWorld)
      row.insert(row.end(),
                 {float(r[0]), float(r[1]), float(r[2]), float(r[3])});
    row.push_back(float(clip[2] / clip[3]));
    inputs.push_back(row);
    std::array<double, 3> end{};
    for (int col = 0; col < 3; ++col)
      end[col] = p[0] * viewToWorld[0][col] + p[1] * viewToWorld[1][col] +
                 p[2] * viewToWorld[2][col] + viewToWorld[3][col];
    ends.push_back(end);
  }
  const auto outputs = Run("ComputeViewRayFromProjectionSpace", inputs);
  ASSERT_EQ(outputs.size(), inputs.size());
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    SCOPED_TRACE("point " + std::to_string(i));
    const auto &p = points[i];
    const double length = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
    // Depth-buffer precision far from the camera: relative 1e-3.
    const double tolerance = 1e-3 * length + 1e-4;
    ASSERT_EQ(outputs[i].size(), 7u);
    EXPECT_NEAR(outputs[i][0], length, tolerance);
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(outputs[i][1 + k], eye[k], 1e-5);
      EXPECT_NEAR(outputs[i][4 + k], ends[i][k], tolerance);
    }
  }
}

// The closed form over media from none to dense and rays from empty to
// long, within 1e-4 relative.
TEST_F(SingleScattering, ClosedFormIsTheTransmittanceIntegral) {
  const float sigmas[] = {0.0f, 1e-6f, 0.6931472f / 70.0f, 0.1f, 1.0f, 25.0f};
  const float lengths[] = {0.0f, 0.01f, 0.5f, 10.0f, 100.0f, 5000.0f};
  std::vector<Values> inputs;
  for (float sigma : sigmas)
    for (float length : lengths)
      // Irradiance, which the integral leaves out, then sigma and length.
      inputs.push_back({8.3f, 8.3f, 8.3f, 1.0f, sigma, length});
  const auto outputs =
      Run("ComputeSingleScatteringNoOcclusionDirectional", inputs);
  ASSERT_EQ(outputs.size(), inputs.size());
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const double expected =
        TransmittanceIntegral(inputs[i][4], 0.0, inputs[i][5]);
    EXPECT_NEAR(outputs[i][0], expected, 1e-4 * expected + 1e-7)
        << "sigma " << inputs[i][4] << ", length " << inputs[i][5];
  }
}

// Ray marching through a 32 x 32 shadow map of an orthographic light
// looking down z: world x, y in [-50, 50] cover the map (y up, so the top
// rows of the map), z in [0, 100] its depth. Rays run at depth 0.8.
class SingleScatteringRayMarching : public SingleScattering {
protected:
  static constexpr UINT kSize = 32;

  // A row per ray: the light's world-to-projection matrix, the ray's start
  // and end, sigma and the map's size.
  static Values Row(const double (&start)[3], const double (&end)[3],
                    float sigma) {
    Values row = {0.02f, 0, 0, 0, 0, 0.02f, 0, 0, 0, 0, 0.01f, 0, 0, 0, 0, 1};
    row.insert(row.end(),
               {float(start[0]), float(start[1]), float(start[2]),
                float(end[0]), float(end[1]), float(end[2]), sigma,
                float(kSize), float(kSize), 1.0f / kSize, 1.0f / kSize});
    return row;
  }

  // The integral for each row through the map of the given depths.
  std::vector<float> March(const std::vector<Values> &rows,
                           const Values &depths) {
    Ref<ID3D11ShaderResourceView> map = DepthView(kSize, kSize, depths);
    const auto outputs =
        Run("ComputeSingleScatteringRayMarchingDirectional", rows, {map.Get()});
    std::vector<float> integrals;
    for (const Values &output : outputs)
      integrals.push_back(output.at(0));
    return integrals;
  }
};

struct SRay {
  double Start[3];
  double End[3];
  float Sigma;
};

const SRay kRays[] = {
    {{-45, 3, 80}, {45, 3, 80}, 0.0f},
    {{-45, -45, 80}, {45, 45, 80}, 0.6931472f / 70.0f},
    {{-3, 45, 80}, {-3, -45, 80}, 0.05f},
    {{30, -10, 80}, {-45, 20, 80}, 0.2f},
    {{10, 10, 80}, {10.5f, 10, 80}, 0.6931472f / 70.0f},
};

double Length(const SRay &ray) {
  return std::hypot(ray.End[0] - ray.Start[0], ray.End[1] - ray.Start[1],
                    ray.End[2] - ray.Start[2]);
}

TEST_F(SingleScatteringRayMarching, LitMapGivesTheClosedFormShadowedNothing) {
  std::vector<Values> rows;
  for (const SRay &ray : kRays)
    rows.push_back(Row(ray.Start, ray.End, ray.Sigma));
  const std::vector<float> lit = March(rows, Values(kSize * kSize, 1.0f));
  const std::vector<float> shadowed = March(rows, Values(kSize * kSize, 0.0f));
  ASSERT_EQ(lit.size(), rows.size());
  ASSERT_EQ(shadowed.size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const double closedForm =
        TransmittanceIntegral(kRays[i].Sigma, 0.0, Length(kRays[i]));
    EXPECT_NEAR(lit[i], closedForm, 0.01 * closedForm) << "ray " << i;
    EXPECT_EQ(shadowed[i], 0.0f) << "ray " << i;
  }
}

// Occluders at depth 0.5 over one half of the map (left, right, top or
// bottom): the rays behind them are lit only over the other half, so the
// march gives the integral over that part, within one segment's share.
TEST_F(SingleScatteringRayMarching, HalfPlaneOccluderShadowsItsHalf) {
  struct SHalf {
    const char *Name;
    int Axis;      // 0: x, 1: y
    bool Negative; // the occluder covers the negative side
  };
  const SHalf halves[] = {{"left", 0, true},
                          {"right", 0, false},
                          {"bottom", 1, true},
                          {"top", 1, false}};
  for (const SHalf &half : halves) {
    SCOPED_TRACE(half.Name);
    Values depths(kSize * kSize);
    for (UINT row = 0; row < kSize; ++row)
      for (UINT column = 0; column < kSize; ++column) {
        // Texel centres in world units; rows run downwards in y.
        const double x = (column + 0.5) / kSize * 100.0 - 50.0;
        const double y = 50.0 - (row + 0.5) / kSize * 100.0;
        const double c = half.Axis == 0 ? x : y;
        depths[row * kSize + column] = (c < 0) == half.Negative ? 0.5f : 1.0f;
      }
    std::vector<Values> rows;
    std::vector<double> expected;
    std::vector<double> segment;
    for (const SRay &ray : kRays) {
      rows.push_back(Row(ray.Start, ray.End, ray.Sigma));
      // The lit part of the ray, a + (b - a) s for s in [0, 1]: where its
      // coordinate on the axis lies on the unoccluded side.
      const double a = ray.Start[half.Axis];
      const double b = ray.End[half.Axis];
      const double length = Length(ray);
      double from = 0.0, to = 1.0;
      if (a == b) {
        if ((a < 0) == half.Negative)
          to = 0.0;
      } else {
        const double crossing = -a / (b - a);
        // The side past the crossing is the positive one when b > a.
        if ((b > a) == half.Negative)
          from = std::max(crossing, 0.0);
        else
          to = std::min(crossing, 1.0);
      }
      expected.push_back(to > from ? TransmittanceIntegral(
                                         ray.Sigma, from * length, to * length)
                                   : 0.0);
      segment.push_back(length / 64.0);
    }
    const std::vector<float> integrals = March(rows, depths);
    ASSERT_EQ(integrals.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i)
      EXPECT_NEAR(integrals[i], expected[i], segment[i] + 1e-4) << "ray " << i;
  }
}

} // namespace singlescatteringtest
