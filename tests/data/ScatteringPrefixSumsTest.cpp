// ScatteringPrefixSumsTest.cpp: the prefiltered-map coordinates, the
// Fourier and linear-rectification prefix sums and the prefiltered
// convolution integrals of the participating-media library, run in the
// harness on the GL executor: the coordinates of a ray end give back its
// shadow-map position and its rectified distance, inclination and azimuth;
// each generator's rows equal the transmittance-weighted running means
// computed here; and the convolution integrals over the maps of a
// half-space occluder follow a ray march of the lit part of the ray at
// every map precision, growing with the lit length.
#include "tests/data/support/LibraryComputeTest.h"
#include "tests/data/support/LibraryHarness.h"
#include "tests/platform/D3DX9TestSupport.h"

#include "function/FXFile.h"
#include "function/FunctionCodeHLSL.h"

#include "foundation/MatrixMath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace scatteringprefixsumstest {

using namespace datatest;
using d3dtest::Ref;
using Row = std::vector<float>;
using Vector4 = std::array<double, 4>;

constexpr double kPi = 3.14159265358979323846;

// A matrix for row vectors, m[r][c], as the shaders see it.
struct SMatrix {
  double m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
};

SMatrix Multiply(const SMatrix &a, const SMatrix &b) {
  SMatrix p;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      p.m[r][c] = 0.0;
      for (int k = 0; k < 4; ++k)
        p.m[r][c] += a.m[r][k] * b.m[k][c];
    }
  return p;
}

SMatrix Inverse(const SMatrix &a) {
  float f[16];
  for (int i = 0; i < 16; ++i)
    f[i] = float(a.m[i / 4][i % 4]);
  EXPECT_TRUE(InvertMatrix(f));
  SMatrix inverse;
  for (int i = 0; i < 16; ++i)
    inverse.m[i / 4][i % 4] = f[i];
  return inverse;
}

Vector4 Transform(const Vector4 &v, const SMatrix &a) {
  Vector4 out{};
  for (int c = 0; c < 4; ++c)
    for (int k = 0; k < 4; ++k)
      out[c] += v[k] * a.m[k][c];
  return out;
}

// Appends the matrix to an input row, element (r, c) at 4 r + c.
void Append(Row &row, const SMatrix &a) {
  for (const auto &r : a.m)
    for (double v : r)
      row.push_back(float(v));
}

// A rotation about z by `angle`, then about x by `tilt`, then a move.
SMatrix RigidMotion(double angle, double tilt, double x, double y, double z) {
  SMatrix about, across;
  about.m[0][0] = about.m[1][1] = std::cos(angle);
  about.m[0][1] = std::sin(angle);
  about.m[1][0] = -std::sin(angle);
  across.m[1][1] = across.m[2][2] = std::cos(tilt);
  across.m[1][2] = std::sin(tilt);
  across.m[2][1] = -std::sin(tilt);
  SMatrix motion = Multiply(about, across);
  motion.m[3][0] = x;
  motion.m[3][1] = y;
  motion.m[3][2] = z;
  return motion;
}

// ---------------------------------------------------------------------------
// What the maps hold, computed here in double.

// The integral of e^(-sigma t) dt over [t0, t1].
double Transmittance(double t0, double t1, double sigma) {
  if (sigma == 0.0)
    return t1 - t0;
  return (std::exp(-sigma * t0) - std::exp(-sigma * t1)) / sigma;
}

// Fourier terms `order` and `order` + 1 of depth b, each (cos c b, sin c b)
// mapped by 0.5 v + 0.5, as the convolution shadow map stores them.
Vector4 FourierTerms(double b, double order) {
  const double c0 = (2 * order - 1) * kPi, c1 = (2 * order + 1) * kPi;
  return {0.5 * std::cos(c0 * b) + 0.5, 0.5 * std::sin(c0 * b) + 0.5,
          0.5 * std::cos(c1 * b) + 0.5, 0.5 * std::sin(c1 * b) + 0.5};
}

// The polar frame of a non-linear map.
struct SPolarFrame {
  double Distance[2], Inclination[2], Azimuth[2];
  // The depth variable of an inclination: 1/4 + 1/2 of it over the range.
  double DepthVariable(double inclination) const {
    return std::clamp(0.25 + 0.5 * (inclination - Inclination[0]) /
                                 (Inclination[1] - Inclination[0]),
                      0.0, 1.0);
  }
  // The distance from the camera along the reference ray (the middle
  // inclination) of the texel edge at u.
  double ReferenceDistance(double u) const {
    const double sine =
        std::max(std::sin(0.5 * (Inclination[0] + Inclination[1])), 0.05);
    return (Distance[0] + u * (Distance[1] - Distance[0])) / sine;
  }
  void Append(Row &row) const {
    for (const double *range : {Distance, Inclination, Azimuth})
      row.insert(row.end(), {float(range[0]), float(range[1])});
  }
};

// A depth texture's texels, row by row, read as the samplers do: point or
// bilinear, a border of depth 1.
struct SDepthMap {
  int Width = 0, Height = 0;
  std::vector<float> Texels;
  double Fetch(int x, int y) const {
    if (x < 0 || y < 0 || x >= Width || y >= Height)
      return 1.0;
    return Texels[std::size_t(y) * Width + x];
  }
  double Sample(double u, double v, bool linear) const {
    const double px = u * Width - 0.5, py = v * Height - 0.5;
    if (!linear)
      return Fetch(int(std::floor(px + 0.5)), int(std::floor(py + 0.5)));
    const int x = int(std::floor(px)), y = int(std::floor(py));
    const double fx = px - x, fy = py - y;
    return (1 - fy) * ((1 - fx) * Fetch(x, y) + fx * Fetch(x + 1, y)) +
           fy * ((1 - fx) * Fetch(x, y + 1) + fx * Fetch(x + 1, y + 1));
  }
};

// Texel (x, y) of a four-channel image of `width` columns.
using SImage = std::vector<Vector4>;

// Four-channel values, texel by texel, as an image.
SImage Image(const std::vector<double> &values) {
  SImage image(values.size() / 4);
  for (std::size_t i = 0; i < image.size(); ++i)
    std::copy_n(&values[i * 4], 4, image[i].begin());
  return image;
}

// The running transmittance-weighted means of each row of `values`, with
// the weights of the texel spans of the row's reference distances from the
// camera.
SImage RunningMeans(int width, int height,
                    const std::function<Vector4(int, int)> &values,
                    const std::function<double(int, double)> &distance,
                    double sigma) {
  SImage means(std::size_t(width) * height);
  for (int y = 0; y < height; ++y) {
    Vector4 sum{};
    double weightSum = 0.0;
    for (int x = 0; x < width; ++x) {
      // The first texel reaches back to the camera.
      const double w = Transmittance(x ? distance(y, double(x) / width) : 0.0,
                                     distance(y, double(x + 1) / width), sigma);
      const Vector4 value = values(x, y);
      weightSum += w;
      for (int c = 0; c < 4; ++c) {
        sum[c] += w * value[c];
        means[std::size_t(y) * width + x][c] = sum[c] / weightSum;
      }
    }
  }
  return means;
}

// What the Fourier generator of `order` writes for a depth map seen
// through `rectificationToShadowMap`.
SImage ExpectedFourierMeans(int width, int height, const SDepthMap &depths,
                            bool linearSampling,
                            const SMatrix &rectificationToShadowMap,
                            const SPolarFrame &frame, double sigma,
                            double order) {
  auto values = [&](int x, int y) {
    const double r =
        frame.Distance[0] +
        (x + 0.5) / width * (frame.Distance[1] - frame.Distance[0]);
    const double phi =
        frame.Azimuth[0] +
        (y + 0.5) / height * (frame.Azimuth[1] - frame.Azimuth[0]);
    const Vector4 origin =
        Transform({r * std::cos(phi), r * std::sin(phi), 0.0, 1.0},
                  rectificationToShadowMap);
    const double *direction = rectificationToShadowMap.m[2];
    const double depth =
        depths.Sample(0.5 * origin[0] / origin[3] + 0.5,
                      0.5 - 0.5 * origin[1] / origin[3], linearSampling);
    const double z =
        (depth * origin[3] - origin[2]) / (direction[2] - depth * direction[3]);
    return FourierTerms(frame.DepthVariable(std::atan2(r, z)), order);
  };
  return RunningMeans(
      width, height, values,
      [&](int, double u) { return frame.ReferenceDistance(u); }, sigma);
}

// ---------------------------------------------------------------------------
// The scenes: the camera at the origin of world space, which is
// rectification space; the light shines down -z.

// A directional light's orthographic shadow map over |x| <= extent,
// |y| <= extent, depth 0 at z = top and 1 at z = bottom.
SMatrix OrthographicShadowMap(double extent, double top, double bottom) {
  SMatrix p;
  p.m[0][0] = p.m[1][1] = 1.0 / extent;
  p.m[2][2] = -1.0 / (top - bottom);
  p.m[3][2] = top / (top - bottom);
  return p;
}

// The rectified light camera at the origin: view axes x, -y and the light
// direction -z; rows are the half-planes through the z axis (y / x fixed),
// depth the slope -z / x over [-1.5, 1.5], U the distance x over [1, 41]
// hyperbolically.
struct SRectifiedCamera {
  static constexpr double kNear = 1.0, kFar = 41.0, kSlope = 1.5,
                          kRowSlope = 0.6;
  SMatrix WorldToProjection() const {
    SMatrix view;
    view.m[1][1] = -1.0;
    view.m[2][2] = -1.0;
    const double a = (kFar + kNear) / (kFar - kNear);
    SMatrix p;
    for (auto &r : p.m)
      std::fill(std::begin(r), std::end(r), 0.0);
    p.m[0][0] = a;
    p.m[0][2] = 0.5;
    p.m[0][3] = 1.0;
    p.m[1][1] = kNear / kRowSlope;
    p.m[2][2] = kNear / (2 * kSlope);
    p.m[3][0] = (1.0 - a) * kFar;
    return Multiply(view, p);
  }
};

// The half-space occluder: the half-plane z = height over x >= edge. A
// point is lit unless it lies below the half-plane.
struct SHalfSpace {
  double Edge, Height;
  bool Lit(double x, double z) const { return x < Edge || z >= Height; }
};

// The integral of e^(-sigma t) dt over the lit part of the ray from the
// origin along the unit direction to `length`, by the midpoint rule.
double RayMarch(const SHalfSpace &occluder, const Vector4 &direction,
                double length, double sigma) {
  constexpr int kSteps = 4096;
  const double dt = length / kSteps;
  double sum = 0.0;
  for (int i = 0; i < kSteps; ++i) {
    const double t = (i + 0.5) * dt;
    if (occluder.Lit(t * direction[0], t * direction[2]))
      sum += std::exp(-sigma * t) * dt;
  }
  return sum;
}

// ---------------------------------------------------------------------------

struct SPrecision {
  const char *Name;
  DXGI_FORMAT Format;
};
const SPrecision kPrecisions[] = {{"8 bit", DXGI_FORMAT_R8G8B8A8_UNORM},
                                  {"16 bit", DXGI_FORMAT_R16G16B16A16_UNORM},
                                  {"32 bit", DXGI_FORMAT_R32G32B32A32_FLOAT}};

class ScatteringPrefixSums : public LibraryComputeTest {
protected:
  void SetUp() override {
    LibraryComputeTest::SetUp();
    Load(DataShaderDirectory() / "ParticipatingMedia.fx");
  }

  // The depth sampler of the generators: point or bilinear, border 1.
  Ref<ID3D11SamplerState> DepthSampler(bool linear) {
    return Sampler(linear ? D3D11_FILTER_MIN_MAG_MIP_LINEAR
                          : D3D11_FILTER_MIN_MAG_MIP_POINT,
                   D3D11_TEXTURE_ADDRESS_BORDER, D3D11_TEXTURE_ADDRESS_BORDER,
                   1.0f);
  }

  // The Fourier generator of `order` over the depth map into `target`.
  void RunFourierGenerator(const STexture &target, const STexture &depths,
                           ID3D11SamplerState *sampler,
                           const SMatrix &rectificationToShadowMap,
                           const SPolarFrame &frame, double sigma,
                           double order) {
    std::vector<Row> rows;
    for (int y = 0; y < target.Height; ++y) {
      Row row = {0.0f, float(y), 0.0f, float(sigma)};
      Append(row, rectificationToShadowMap);
      frame.Append(row);
      row.push_back(float(order));
      rows.push_back(row);
    }
    Run("ApplyTransmittanceWeightedPrefixSumNonLinearRectificationCSM", rows,
        {depths.View.Get()}, {sampler, sampler}, {target.ReadWrite.Get()});
  }

  // The linear-rectification generator over the four-channel map.
  void RunLinearGenerator(const STexture &target, const STexture &source,
                          const SMatrix &shadowMapProjectionToWorld,
                          double sigma) {
    std::vector<Row> rows;
    for (int y = 0; y < target.Height; ++y) {
      Row row = {0.0f, float(y), 0.0f, float(sigma)};
      Append(row, shadowMapProjectionToWorld);
      row.insert(row.end(), {0.0f, 0.0f, 0.0f});
      rows.push_back(row);
    }
    Run("ApplyTransmittanceWeightedPrefixSumLinearRectification", rows,
        {source.View.Get()}, {}, {target.ReadWrite.Get()});
  }
};

// The largest difference between the texels of two images, with its place.
struct SDifference {
  double Largest = 0.0;
  std::size_t Texel = 0;
  int Channel = 0;
};
SDifference Compare(const SImage &actual, const SImage &expected) {
  SDifference d;
  for (std::size_t i = 0; i < actual.size(); ++i)
    for (int c = 0; c < 4; ++c) {
      const double e = std::fabs(actual[i][c] - expected[i][c]);
      if (e > d.Largest)
        d = {e, i, c};
    }
  return d;
}

const char *const kFunctions[] = {
    "ComputePrefilteredSingleScatteringCoordinatesLinearRectification",
    "ComputePrefilteredSingleScatteringCoordinatesNonLinearRectification",
    "ApplyTransmittanceWeightedPrefixSumNonLinearRectificationCSM",
    "ApplyTransmittanceWeightedPrefixSumLinearRectification",
    "ComputePrefilteredSingleScatteringConvolution8",
    "ComputePrefilteredSingleScatteringConvolution16"};

TEST_F(ScatteringPrefixSums, EachFunctionCompilesInItsStages) {
  for (const char *name : kFunctions) {
    const std::vector<EStage> stages = StagesOf(Library(), name);
    EXPECT_FALSE(stages.empty()) << name;
    for (EStage stage : stages)
      EXPECT_EQ(CheckFunctionProgram(m_device.Get(), Library(), name, stage,
                                     DataIncludeDirectory()),
                "")
          << name << " " << ProfileOf(stage);
  }
}

// The linear coordinates are the shadow-map texture coordinate and depth of
// the ray end; the non-linear ones give back the ray end's distance from
// the light's axis, its inclination and its azimuth in rectification space,
// also where the azimuth range runs past 2 pi.
TEST_F(ScatteringPrefixSums, CoordinatesGiveBackTheRayEndsPosition) {
  const SMatrix worldToShadowMap = SRectifiedCamera().WorldToProjection();
  const SMatrix worldToRectification = RigidMotion(0.7, -0.4, 3.0, -2.0, 1.5);
  const Vector4 ends[] = {{5.0, 0.5, -0.3, 1.0},
                          {20.0, -3.0, 4.0, 1.0},
                          {9.0, 6.0, -8.0, 1.0},
                          {-4.0, 7.5, 2.0, 1.0}};
  std::vector<Row> linearRows;
  for (const Vector4 &end : ends) {
    Row row;
    Append(row, worldToShadowMap);
    row.insert(row.end(), {float(end[0]), float(end[1]), float(end[2])});
    linearRows.push_back(row);
  }
  const auto linear = Run(kFunctions[0], linearRows, {}, {}, {});
  for (std::size_t i = 0; i < linear.size(); ++i) {
    const Vector4 p = Transform(ends[i], worldToShadowMap);
    EXPECT_NEAR(linear[i][0], 0.5 * p[0] / p[3] + 0.5, 1e-5) << "end " << i;
    EXPECT_NEAR(linear[i][1], 0.5 - 0.5 * p[1] / p[3], 1e-5) << "end " << i;
    EXPECT_NEAR(linear[i][2], p[2] / p[3], 1e-5) << "end " << i;
  }

  const SPolarFrame frames[] = {
      {{0.0, 30.0}, {0.3, 2.9}, {0.0, 2 * kPi}},
      {{0.0, 25.0}, {0.1, 3.0}, {5.5, 5.5 + 2.0 * kPi}},
      {{1.0, 40.0}, {0.5, 2.5}, {4.0, 8.0}}};
  for (const SPolarFrame &frame : frames) {
    std::vector<Row> rows;
    for (const Vector4 &end : ends) {
      Row row = {float(end[0]), float(end[1]), float(end[2])};
      Append(row, worldToRectification);
      frame.Append(row);
      rows.push_back(row);
    }
    const auto out = Run(kFunctions[1], rows, {}, {}, {});
    for (std::size_t i = 0; i < out.size(); ++i) {
      SCOPED_TRACE("azimuth from " + std::to_string(frame.Azimuth[0]) +
                   ", end " + std::to_string(i));
      const Vector4 p = Transform(ends[i], worldToRectification);
      const double r = std::hypot(p[0], p[1]);
      const double inclination = std::atan2(r, p[2]);
      const double azimuth = std::atan2(p[1], p[0]);
      const double d = frame.Distance[0] +
                       out[i][0] * (frame.Distance[1] - frame.Distance[0]);
      const double a =
          frame.Azimuth[0] + out[i][1] * (frame.Azimuth[1] - frame.Azimuth[0]);
      const double theta = frame.Inclination[0] +
                           (out[i][2] - 0.25) / 0.5 *
                               (frame.Inclination[1] - frame.Inclination[0]);
      EXPECT_NEAR(d, r, 1e-4 * r);
      EXPECT_NEAR(std::remainder(a - azimuth, 2 * kPi), 0.0, 1e-5);
      EXPECT_NEAR(theta, inclination, 1e-5);
    }
  }
}

// Each generator's rows are the running transmittance-weighted means
// computed here: the Fourier generator of the depth map's occluders (terms
// 1, 2 and 7, 8; a smooth map read bilinearly, so that both sides look up
// the same depth), the linear one of four channels along a rectified
// shadow map's rows; with and without extinction.
TEST_F(ScatteringPrefixSums, GeneratorsGiveTheWeightedMeansOfTheirRows) {
  constexpr int kWidth = 48, kHeight = 16;
  const SPolarFrame frame = {{0.0, 30.0}, {0.9, 2.4}, {5.8, 5.8 + 1.4}};
  const SMatrix rectificationToShadowMap =
      OrthographicShadowMap(32.0, 20.0, -25.0);
  SDepthMap depths{64, 64, {}};
  for (int y = 0; y < depths.Height; ++y)
    for (int x = 0; x < depths.Width; ++x)
      depths.Texels.push_back(float(0.45 + 0.4 * std::sin(0.11 * x + 0.3) *
                                               std::cos(0.07 * y - 0.2)));
  const STexture depthTexture = Texture(depths.Width, depths.Height,
                                        DXGI_FORMAT_R32_FLOAT, &depths.Texels);
  const auto bilinear = DepthSampler(true);

  std::mt19937 random(87);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  std::vector<float> channels(std::size_t(kWidth) * kHeight * 4);
  for (float &v : channels)
    v = unit(random);
  const STexture source =
      Texture(kWidth, kHeight, DXGI_FORMAT_R32G32B32A32_FLOAT, &channels);
  const SMatrix projectionToWorld =
      Inverse(SRectifiedCamera().WorldToProjection());

  for (double sigma : {0.0, 0.08}) {
    for (double order : {1.0, 7.0}) {
      SCOPED_TRACE("Fourier terms from " + std::to_string(order) + ", sigma " +
                   std::to_string(sigma));
      const STexture target =
          Texture(kWidth, kHeight, DXGI_FORMAT_R32G32B32A32_FLOAT);
      RunFourierGenerator(target, depthTexture, bilinear.Get(),
                          rectificationToShadowMap, frame, sigma, order);
      const SDifference d = Compare(
          Image(Read(target)),
          ExpectedFourierMeans(kWidth, kHeight, depths, true,
                               rectificationToShadowMap, frame, sigma, order));
      EXPECT_LE(d.Largest, 1e-4)
          << "texel " << d.Texel % kWidth << ", " << d.Texel / kWidth
          << " channel " << d.Channel;
    }
    SCOPED_TRACE("linear rectification, sigma " + std::to_string(sigma));
    const STexture target =
        Texture(kWidth, kHeight, DXGI_FORMAT_R32G32B32A32_FLOAT);
    RunLinearGenerator(target, source, projectionToWorld, sigma);
    auto value = [&](int x, int y) {
      const float *v = &channels[(std::size_t(y) * kWidth + x) * 4];
      return Vector4{v[0], v[1], v[2], v[3]};
    };
    auto distance = [&](int y, double u) {
      const double v = (y + 0.5) / kHeight;
      const Vector4 p =
          Transform({2 * u - 1, 1 - 2 * v, 0.5, 1.0}, projectionToWorld);
      return std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]) / p[3];
    };
    const SDifference d =
        Compare(Image(Read(target)),
                RunningMeans(kWidth, kHeight, value, distance, sigma));
    EXPECT_LE(d.Largest, 1e-4) << "texel " << d.Texel % kWidth << ", "
                               << d.Texel / kWidth << " channel " << d.Channel;
  }
}

// The convolution integrals over the maps of a half-space occluder, made by
// the generators as the scattering techniques make them, follow a ray march
// of the lit part of the ray within 5 %, for 8 and 16 terms, linear and
// non-linear rectification, at every precision of the maps; and they grow
// with the lit length of the ray.
TEST_F(ScatteringPrefixSums, ConvolutionIntegralsFollowARayMarch) {
  constexpr int kWidth = 256, kHeight = 32, kShadowMapSize = 256;
  constexpr double kSigma = 0.02, kHeightAbove = 20.0;
  const double edges[] = {6.0, 14.0, 22.0};
  const auto point = DepthSampler(false);
  const auto prefiltered =
      Sampler(D3D11_FILTER_MIN_MAG_MIP_LINEAR, D3D11_TEXTURE_ADDRESS_CLAMP,
              D3D11_TEXTURE_ADDRESS_WRAP);

  // Non-linear rectification: an orthographic shadow map; rays at azimuth
  // 0.2 (inside a range that runs past 2 pi), slightly downwards.
  const SPolarFrame frame = {{0.0, 40.0},
                             {0.5 * kPi - 0.5, 0.5 * kPi + 0.5},
                             {2 * kPi - 0.6, 2 * kPi + 0.6}};
  const SMatrix orthographic = OrthographicShadowMap(42.0, 25.0, -30.0);
  // Linear rectification: the rectified camera; rays in the row y / x = 0.1
  // at the slope -z / x = 0.1.
  const SRectifiedCamera camera;
  const SMatrix worldToShadowMap = camera.WorldToProjection();
  const SMatrix shadowMapToWorld = Inverse(worldToShadowMap);

  struct SRay {
    Vector4 Direction;
    double Length;
  };
  auto polarRay = [](double inclination, double azimuth, double length) {
    return SRay{{std::sin(inclination) * std::cos(azimuth),
                 std::sin(inclination) * std::sin(azimuth),
                 std::cos(inclination), 0.0},
                length};
  };
  auto slopeRay = [](double row, double slope, double x) {
    const double n = std::sqrt(1 + row * row + slope * slope);
    return SRay{{1 / n, row / n, -slope / n, 0.0}, x * n};
  };

  for (const bool linear : {false, true}) {
    const std::vector<SRay> rays =
        linear ? std::vector<SRay>{slopeRay(0.1, 0.1, 30.0),
                                   slopeRay(-0.2, 0.05, 36.0)}
               : std::vector<SRay>{polarRay(0.5 * kPi + 0.1, 0.2, 32.0),
                                   polarRay(0.5 * kPi + 0.3, 0.1, 34.0)};
    const SMatrix worldToMap = linear ? worldToShadowMap : orthographic;
    const SMatrix mapToWorld = Inverse(worldToMap);
    // The rays' ends in the maps.
    std::vector<Row> inputs;
    for (const SRay &ray : rays) {
      const Vector4 end = {ray.Direction[0] * ray.Length,
                           ray.Direction[1] * ray.Length,
                           ray.Direction[2] * ray.Length, 1.0};
      double u, v, depth;
      if (linear) {
        const Vector4 p = Transform(end, worldToShadowMap);
        u = 0.5 * p[0] / p[3] + 0.5;
        v = 0.5 - 0.5 * p[1] / p[3];
        depth = p[2] / p[3];
      } else {
        const double r = std::hypot(end[0], end[1]);
        double azimuth = std::atan2(end[1], end[0]);
        if (azimuth < frame.Azimuth[0])
          azimuth += 2 * kPi;
        u = r / frame.Distance[1];
        v = (azimuth - frame.Azimuth[0]) /
            (frame.Azimuth[1] - frame.Azimuth[0]);
        depth = frame.DepthVariable(std::atan2(r, end[2]));
      }
      inputs.push_back(
          {float(u), float(v), float(depth), float(kSigma), float(ray.Length)});
    }
    // integrals[terms, precision][ray][edge]
    std::map<std::string, std::vector<std::vector<double>>> integrals;
    for (double edge : edges) {
      const SHalfSpace occluder{edge, kHeightAbove};
      // The shadow map: the half-plane's depth where it covers the light
      // ray, else depth 1.
      SDepthMap depths{kShadowMapSize, kShadowMapSize, {}};
      for (int y = 0; y < kShadowMapSize; ++y)
        for (int x = 0; x < kShadowMapSize; ++x) {
          const double px = 2 * (x + 0.5) / kShadowMapSize - 1;
          const double py = 1 - 2 * (y + 0.5) / kShadowMapSize;
          // The light ray, where the map's depth 1/2 meets it.
          const Vector4 p = Transform({px, py, 0.5, 1.0}, mapToWorld);
          const double wx = p[0] / p[3], wy = p[1] / p[3];
          double depth = 1.0;
          if (wx >= edge) {
            const Vector4 q =
                Transform({wx, wy, kHeightAbove, 1.0}, worldToMap);
            depth = std::clamp(q[2] / q[3], 0.0, 1.0);
          }
          depths.Texels.push_back(float(depth));
        }
      const STexture depthTexture =
          Texture(kShadowMapSize, kShadowMapSize, DXGI_FORMAT_R32_FLOAT,
                  &depths.Texels);
      // Linear rectification sums the shadow map's Fourier encoding.
      std::vector<STexture> encoded;
      for (int i = 0; linear && i < 8; ++i) {
        std::vector<float> terms;
        for (float depth : depths.Texels)
          for (double v : FourierTerms(depth, 2 * i + 1))
            terms.push_back(float(v));
        encoded.push_back(Texture(kShadowMapSize, kShadowMapSize,
                                  DXGI_FORMAT_R32G32B32A32_FLOAT, &terms));
      }
      for (int terms : {8, 16})
        for (const SPrecision &precision : kPrecisions) {
          const std::string configuration =
              std::string(linear ? "linear" : "non-linear") + ", " +
              std::to_string(terms) + " terms, " + precision.Name;
          SCOPED_TRACE(configuration + ", edge at x = " + std::to_string(edge));
          std::vector<STexture> maps;
          std::vector<ID3D11ShaderResourceView *> views;
          std::vector<ID3D11SamplerState *> samplers;
          for (int i = 0; i < terms / 2; ++i) {
            maps.push_back(Texture(kWidth, kHeight, precision.Format));
            if (linear)
              RunLinearGenerator(maps.back(), encoded[i], shadowMapToWorld,
                                 kSigma);
            else
              RunFourierGenerator(maps.back(), depthTexture, point.Get(),
                                  orthographic, frame, kSigma, 2 * i + 1);
            views.push_back(maps.back().View.Get());
            samplers.insert(samplers.end(),
                            {prefiltered.Get(), prefiltered.Get()});
          }
          const auto out = Run("ComputePrefilteredSingleScatteringConvolution" +
                                   std::to_string(terms),
                               inputs, views, samplers, {});
          auto &integral = integrals[configuration];
          integral.resize(rays.size());
          for (std::size_t r = 0; r < out.size(); ++r) {
            const double expected =
                RayMarch(occluder, rays[r].Direction, rays[r].Length, kSigma);
            EXPECT_NEAR(out[r][0], expected, 0.05 * expected) << "ray " << r;
            integral[r].push_back(out[r][0]);
          }
        }
    }
    for (const auto &[configuration, integral] : integrals)
      for (std::size_t r = 0; r < integral.size(); ++r)
        for (std::size_t i = 1; i < integral[r].size(); ++i)
          EXPECT_GT(integral[r][i], integral[r][i - 1])
              << configuration << ", ray " << r << ", edge " << i;
  }
}

// A degenerate ray end (coordinates that are not numbers, as a ray end on
// the rectified camera's plane gives) adds nothing instead of NaNs, and a
// ray of length 0 adds 0.
TEST_F(ScatteringPrefixSums, DegenerateRaysAddNothing) {
  const auto linear =
      Sampler(D3D11_FILTER_MIN_MAG_MIP_LINEAR, D3D11_TEXTURE_ADDRESS_CLAMP,
              D3D11_TEXTURE_ADDRESS_WRAP);
  std::vector<STexture> maps;
  std::vector<ID3D11ShaderResourceView *> views;
  std::vector<ID3D11SamplerState *> samplers;
  for (int i = 0; i < 4; ++i) {
    maps.push_back(Texture(8, 4, DXGI_FORMAT_R32G32B32A32_FLOAT));
    views.push_back(maps.back().View.Get());
    samplers.insert(samplers.end(), {linear.Get(), linear.Get()});
  }
  const float nan = std::nanf("");
  const auto out = Run("ComputePrefilteredSingleScatteringConvolution8",
                       {{nan, nan, nan, 0.02f, 10.0f},
                        {0.5f, 0.5f, nan, 0.02f, 10.0f},
                        {0.5f, 0.5f, 0.5f, 0.02f, 0.0f}},
                       views, samplers);
  for (std::size_t r = 0; r < out.size(); ++r)
    EXPECT_EQ(out[r][0], 0.0f) << "row " << r;
}

// Every Direct3D 9 shader that uses the medium library reads its include
// files: they compile as ps_3_0 and vs_3_0 with D3D_VERSION 9, and so do
// the coordinate functions, whose bodies use nothing beyond shader model 3.
TEST(ScatteringPrefixSumsOnDirect3D9, IncludesAndCoordinatesCompile) {
  const auto file =
      LoadLibraryFile(DataShaderDirectory() / "ParticipatingMedia.fx");
  ASSERT_NE(file, nullptr);
  d3dx9test::RecordingInclude include;
  include.files = DataIncludeFiles();
  std::string text = IncludeLines(*file);
  for (const char *name : {kFunctions[0], kFunctions[1]})
    text += CodeOf(*file, name)->GetDefinition() + "\n";
  text += "float4x4 M;\nfloat2 D, I, A;\n"
          "float4 Main(float4 Input:TEXCOORD0):COLOR0{\n"
          "float2 linearTexCoord, nonLinearTexCoord;\n"
          "float linearDepth, nonLinearDepth;\n" +
          std::string(kFunctions[0]) +
          "(linearTexCoord,linearDepth,M,Input.xyz);\n" + kFunctions[1] +
          "(nonLinearTexCoord,nonLinearDepth,Input.xyz,M,D,I,A);\n"
          "return float4(linearTexCoord+nonLinearTexCoord,linearDepth,"
          "nonLinearDepth);}\n";
  for (const char *profile : {"ps_3_0", "vs_3_0"}) {
    const D3DXMACRO macros[] = {
        {"D3D_VERSION", "9"},
        {profile[0] == 'p' ? "SHADER_PROFILE_PS" : "SHADER_PROFILE_VS", ""},
        {nullptr, nullptr}};
    const d3dx9test::Compiled compiled =
        d3dx9test::Compile(text, profile, 0, macros, &include);
    EXPECT_EQ(compiled.hr, S_OK) << profile << "\n"
                                 << compiled.messages << "\n"
                                 << text;
  }
}

} // namespace scatteringprefixsumstest
